#include "clients/MAjoutCommune.h"

#include "base/UStdCom1.h"

namespace velora {

using namespace Qt::StringLiterals;

TMdAjoutCommune::TMdAjoutCommune(db::Database &database, UserInterfacePort &ui) : m_db(database), m_ui(ui) {}

void TMdAjoutCommune::nouveau()
{
    m_row = {{u"CODE"_s, QString()},
             {u"CODE_POSTAL"_s, QString()},
             {u"LIBELLE_COMMUNE"_s, QString()},
             {u"CODE_DEPARTEMENT"_s, QString()},
             {u"CODE_COMMUNE"_s, QString()},
             {u"REFERENTIEL"_s, u"F"_s}};
    m_enAttente = true;
}

void TMdAjoutCommune::annuler()
{
    nouveau();
    m_enAttente = false;
}

std::optional<RefusSaisie> TMdAjoutCommune::poster()
{
    using namespace ajoutcommune;
    const auto requis = [this](const QString &colonne) {
        QString text = texte(colonne);
        const bool manque = ErreurChampAlphaNonRenseigne(m_ui, colonne, text);
        m_row[colonne] = text;
        return !manque;
    };

    if (!requis(u"CODE"_s))
        return RefusSaisie{1, u"EdCodeInsee"_s};
    const QString code = texte(u"CODE"_s);
    if (code.size() < 5) {
        MessageDlgErreur(m_ui, CodeInseeLongueur.toString());
        return RefusSaisie{2, u"EdCodeInsee"_s};
    }
    // 2A004: département 2A, commune 004.
    m_row[u"CODE_DEPARTEMENT"_s] = code.left(2);
    m_row[u"CODE_COMMUNE"_s] = code.mid(2, 3);
    if (!requis(u"CODE_POSTAL"_s))
        return RefusSaisie{4, u"EdCodePostal"_s};
    if (texte(u"CODE_POSTAL"_s).size() < 5) {
        MessageDlgErreur(m_ui, CodePostalLongueur.toString());
        return RefusSaisie{5, u"EdCodePostal"_s};
    }
    if (!requis(u"LIBELLE_COMMUNE"_s))
        return RefusSaisie{6, u"EdSAPCommune"_s};

    db::Transaction tr(m_db);
    tr.execute(
        u"INSERT INTO SAP_COMMUNE (CODE, LIBELLE_COMMUNE, CODE_COMMUNE, CODE_DEPARTEMENT, CODE_POSTAL, "
        u"REFERENTIEL) VALUES (:CODE, :LIBELLE_COMMUNE, :CODE_COMMUNE, :CODE_DEPARTEMENT, :CODE_POSTAL, "
        u":REFERENTIEL)"_s,
        m_row);
    tr.commit();
    m_enAttente = false;
    return std::nullopt;
}

std::optional<RefusSaisie> TMdAjoutCommune::sauvegarder(TMdInscrireClient *inscription)
{
    if (auto refus = poster())
        return refus;
    if (MessageDlgInfoAsk(m_ui, ajoutcommune::AffecterCommune.toString()) && inscription)
        inscription->affecterCommuneNaissance(texte(u"CODE_DEPARTEMENT"_s), texte(u"CODE_COMMUNE"_s),
                                              texte(u"LIBELLE_COMMUNE"_s));
    return std::nullopt;
}

} // namespace velora
