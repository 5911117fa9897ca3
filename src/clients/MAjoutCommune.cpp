/*
 * Keeps one pending SAP_COMMUNE row as named parameters, checks it field by field and inserts it
 * in one transaction. nouveau fills the row with empty texts and marks it pending, and the caller
 * sets texts with setTexte. sauvegarder runs poster, and after a successful insert it can hand the
 * département, commune code and name to a TMdInscrireClient. Each refusal carries a number and the
 * name of the control that should take the focus.
 */
#include "clients/MAjoutCommune.h"

#include "base/UStdCom1.h"
#include "data/ControleTexte.h"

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
    // nouveau marks the row pending, so the flag is cleared after it.
    nouveau();
    m_enAttente = false;
}

std::optional<RefusSaisie> TMdAjoutCommune::poster()
{
    using namespace ajoutcommune;
    // The text, as left by ErreurChampAlphaNonRenseigne, is written back into the row whether or
    // not the field is refused.
    const auto requis = [this](const QString &colonne, const QString &libelle) {
        QString text = texte(colonne);
        const bool manque = ErreurChampAlphaNonRenseigne(m_ui, libelle, text);
        m_row[colonne] = text;
        return !manque;
    };

    if (!requis(u"CODE"_s, u"Code INSEE"_s))
        return RefusSaisie{1, u"EdCodeInsee"_s};
    const QString code = texte(u"CODE"_s);
    // Length is counted in characters, so "2A04" is refused here while "2A004" passes.
    if (code.size() < 5) {
        MessageDlgErreur(m_ui, CodeInseeLongueur.toString());
        return RefusSaisie{2, u"EdCodeInsee"_s};
    }
    // 2A004: département 2A, commune 004. Overseas the département has three characters and the
    // commune keeps the last three, as the reference stores them: 97411 is 974 and 411.
    const bool outreMer = code.startsWith(u"97"_s) || code.startsWith(u"98"_s);
    // For 97411 this gives département "974", and for 75056 it gives "75". In both cases the
    // commune is characters 3 to 5: "411" and "056".
    m_row[u"CODE_DEPARTEMENT"_s] = code.left(outreMer ? 3 : 2);
    m_row[u"CODE_COMMUNE"_s] = code.mid(2, 3);
    if (!requis(u"CODE_POSTAL"_s, u"Code Postal"_s))
        return RefusSaisie{4, u"EdCodePostal"_s};
    if (texte(u"CODE_POSTAL"_s).size() < 5) {
        MessageDlgErreur(m_ui, CodePostalLongueur.toString());
        return RefusSaisie{5, u"EdCodePostal"_s};
    }
    if (!requis(u"LIBELLE_COMMUNE"_s, u"Libellé commune"_s))
        return RefusSaisie{6, u"EdSAPCommune"_s};
    // This runs only after the required checks. Each text that the database cannot hold as typed
    // is refused with number 0.
    for (const auto &[colonne, libelle, controle] :
         {std::tuple{u"CODE"_s, u"Code INSEE"_s, u"EdCodeInsee"_s},
          std::tuple{u"CODE_POSTAL"_s, u"Code Postal"_s, u"EdCodePostal"_s},
          std::tuple{u"LIBELLE_COMMUNE"_s, u"Libellé commune"_s, u"EdSAPCommune"_s}}) {
        if (const auto message = TexteNonEnregistrable(libelle, texte(colonne))) {
            MessageDlgErreur(m_ui, *message);
            return RefusSaisie{0, controle};
        }
    }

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
    // The question is asked even when no registration is open. The commune is passed on only after
    // a yes and with a non-null inscription.
    if (MessageDlgInfoAsk(m_ui, ajoutcommune::AffecterCommune.toString()) && inscription)
        inscription->affecterCommuneNaissance(texte(u"CODE_DEPARTEMENT"_s), texte(u"CODE_COMMUNE"_s),
                                              texte(u"LIBELLE_COMMUNE"_s));
    return std::nullopt;
}

} // namespace velora
