/*
 * Fills the birth-country picker from RecherchePaysNaissance, searching on the INSEE code and
 * country name fields. The countries are kept in m_lignes so that paysChoisi can map the current
 * list row back to its country. SelectPaysNaissance runs the picker modally, pre-filtered on a
 * name, and copies out the code and name.
 */
#include "clients/ui/FSAPSelPaysNaiss.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace velora {

// Neither field has a tooltip; the country field is last, so it takes the side menu's width.
TFrmSAPSelPaysNaiss::TFrmSAPSelPaysNaiss(db::Database &database, QWidget *parent)
    : TFrmSAPSelNaissance(
          u"FrmSAPSelPaysNaiss"_s, u"Sélection du pays de naissance de votre client"_s,
          {{"EdRechInsee", 5, {}, 103, u"Code INSEE"_s}, {"EdRechPays", 30, {}, 508, u"Pays"_s}}, parent),
      m_db(database)
{
}

std::vector<QStringList> TFrmSAPSelPaysNaiss::chercher()
{
    m_lignes = RecherchePaysNaissance(m_db, EdRechInsee()->text(), EdRechPays()->text());
    std::vector<QStringList> out;
    for (const PaysNaissance &p : m_lignes)
        out.push_back({p.cog, p.libelle});
    return out;
}

std::optional<PaysNaissance> TFrmSAPSelPaysNaiss::paysChoisi() const
{
    // A negative row or one past the kept results gives no country.
    const int row = ligneChoisie();
    if (row < 0 || row >= int(m_lignes.size()))
        return std::nullopt;
    return m_lignes[size_t(row)];
}

bool SelectPaysNaissance(db::Database &database, QString &code, QString &nom, QWidget *parent,
                         const QString &filtre)
{
    TFrmSAPSelPaysNaiss fenetre(database, parent);
    // This fires textChanged, so a first search runs before the window is shown.
    fenetre.EdRechPays()->setText(filtre);
    if (fenetre.exec() != QDialog::Accepted)
        return false;
    const auto p = fenetre.paysChoisi();
    // Accepted with no current row returns false and leaves code and nom unchanged.
    if (!p)
        return false;
    code = p->cog;
    nom = p->libelle;
    return true;
}

} // namespace velora
