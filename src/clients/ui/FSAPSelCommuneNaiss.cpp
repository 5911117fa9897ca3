/*
 * Fills the birth-commune picker. The three search fields' texts go to RechercheCommunesNaissance,
 * and the matching communes are kept in m_lignes. They are also turned into rows of postal code,
 * code and name for the shared list. communeChoisie reads a commune back from m_lignes by the
 * list's current row, so each search replaces both together. SelectCommuneNaissance runs the
 * picker modally with a name filter and copies out the chosen commune.
 */
#include "clients/ui/FSAPSelCommuneNaiss.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace velora {

// Widths are in pixels at 96 dpi. The commune field comes last, so it is the one that also takes
// the width the side menu gives back.
TFrmSAPSelCommuneNaiss::TFrmSAPSelCommuneNaiss(db::Database &database, QWidget *parent)
    : TFrmSAPSelNaissance(
          u"FrmSAPSelCommuneNaiss"_s, u"Sélection de la commune de naissance de votre client"_s,
          {{"EdRechCP", 5, u"Saisir le code postal de la commune recherchée ou une partie de celui-ci"_s, 102,
            u"Code postal"_s},
           {"EdRechInsee", 5, u"Saisir le code INSEE de la commune recherchée ou une partie de celui-ci"_s,
            102, u"Code INSEE"_s},
           {"EdRechCommune", 30, u"Saisir le nom de la commune recherchée ou une partie de celui-ci"_s, 510,
            u"Commune"_s}},
          parent),
      m_db(database)
{
}

std::vector<QStringList> TFrmSAPSelCommuneNaiss::chercher()
{
    // Replaced on every search so that a row index in the list is also an index into the kept
    // communes.
    m_lignes =
        RechercheCommunesNaissance(m_db, EdRechCP()->text(), EdRechInsee()->text(), EdRechCommune()->text());
    std::vector<QStringList> out;
    for (const CommuneNaissance &c : m_lignes)
        out.push_back({c.codePostal, c.code, c.libelle});
    return out;
}

std::optional<CommuneNaissance> TFrmSAPSelCommuneNaiss::communeChoisie() const
{
    // A negative row, meaning none is current, or one past the kept results gives no commune
    // rather than reading out of range.
    const int row = ligneChoisie();
    if (row < 0 || row >= int(m_lignes.size()))
        return std::nullopt;
    return m_lignes[size_t(row)];
}

bool SelectCommuneNaissance(db::Database &database, QString &code, QString &nom, QString &departement,
                            QWidget *parent, const QString &filtre)
{
    TFrmSAPSelCommuneNaiss fenetre(database, parent);
    // Setting the filter fires textChanged, which already runs a search; showEvent searches again
    // and, since the name field is then non-empty, puts the focus there.
    fenetre.EdRechCommune()->setText(filtre);
    if (fenetre.exec() != QDialog::Accepted)
        return false;
    const auto c = fenetre.communeChoisie();
    // Accepted with no current row still returns false and leaves code, nom and departement
    // unchanged.
    if (!c)
        return false;
    code = c->codeCommune;
    nom = c->libelle;
    departement = c->departement;
    return true;
}

} // namespace velora
