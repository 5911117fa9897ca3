#include "clients/ui/FSAPSelCommuneNaiss.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

int echelle(const QWidget *w, int pixels)
{
    return qRound(pixels * w->logicalDpiX() / 96.0);
}

QLineEdit *champ(QWidget *parent, const char *name, int maxLength, const QString &hint, int largeur)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    edit->setToolTip(hint);
    edit->setFixedWidth(largeur);
    return edit;
}

} // namespace

TFrmSAPSelCommuneNaiss::TFrmSAPSelCommuneNaiss(db::Database &database, QWidget *parent)
    : TFrmSelection_Aide(parent), m_db(database), m_model(new QStandardItemModel(this))
{
    setObjectName(u"FrmSAPSelCommuneNaiss"_s);
    const QString titre = u"Sélection de la commune de naissance de votre client"_s;
    setWindowTitle(titre);
    lblTitle()->setText(titre);

    auto *panneau = new QWidget(content());
    m_cp = champ(panneau, "EdRechCP", 5,
                 u"Saisir le code postal de la commune recherchée ou une partie de celui-ci"_s,
                 echelle(this, 102));
    m_insee = champ(panneau, "EdRechInsee", 5,
                    u"Saisir le code INSEE de la commune recherchée ou une partie de celui-ci"_s,
                    echelle(this, 102));
    m_commune =
        champ(panneau, "EdRechCommune", 30,
              u"Saisir le nom de la commune recherchée ou une partie de celui-ci"_s, echelle(this, 510));
    auto *row = new QHBoxLayout(panneau);
    row->setContentsMargins(0, 8, 0, 6);
    row->setSpacing(0);
    for (QLineEdit *e : {m_cp, m_insee, m_commune}) {
        row->addWidget(e);
        connect(e, &QLineEdit::textChanged, this, &TFrmSAPSelCommuneNaiss::rechercher);
    }
    row->addStretch(1);
    static_cast<QVBoxLayout *>(content()->layout())->insertWidget(0, panneau);

    m_model->setHorizontalHeaderLabels({u"Code postal"_s, u"Code INSEE"_s, u"Commune"_s});
    setModel(m_model);
    connect(this, &FramedDialog::menuBascule, this, &TFrmSAPSelCommuneNaiss::largeurs);
    largeurs(menuOuvert());
}

void TFrmSAPSelCommuneNaiss::largeurs(bool menuOuvert)
{
    const int extra = menuOuvert ? 0 : echelle(this, 140);
    DbgListe()->setColumnWidth(0, echelle(this, 102));
    DbgListe()->setColumnWidth(1, echelle(this, 102));
    DbgListe()->setColumnWidth(2, echelle(this, 510) + extra);
    m_commune->setFixedWidth(echelle(this, 510) + extra);
}

void TFrmSAPSelCommuneNaiss::rechercher()
{
    m_lignes = RechercheCommunesNaissance(m_db, m_cp->text(), m_insee->text(), m_commune->text());
    m_model->removeRows(0, m_model->rowCount());
    for (const CommuneNaissance &c : m_lignes)
        m_model->appendRow(
            {new QStandardItem(c.codePostal), new QStandardItem(c.code), new QStandardItem(c.libelle)});
    if (m_model->rowCount() > 0)
        DbgListe()->setCurrentIndex(m_model->index(0, 0));
    navigation()->majBoutons();
}

std::optional<CommuneNaissance> TFrmSAPSelCommuneNaiss::communeChoisie() const
{
    const int row = ligneChoisie();
    if (row < 0 || row >= int(m_lignes.size()))
        return std::nullopt;
    return m_lignes[size_t(row)];
}

void TFrmSAPSelCommuneNaiss::showEvent(QShowEvent *event)
{
    TFrmSelection_Aide::showEvent(event);
    rechercher();
    (m_commune->text().isEmpty() ? m_cp : m_commune)->setFocus();
}

bool SelectCommuneNaissance(db::Database &database, QString &code, QString &nom, QString &departement,
                            QWidget *parent, const QString &filtre)
{
    TFrmSAPSelCommuneNaiss fenetre(database, parent);
    fenetre.EdRechCommune()->setText(filtre);
    if (fenetre.exec() != QDialog::Accepted)
        return false;
    const auto c = fenetre.communeChoisie();
    if (!c)
        return false;
    code = c->codeCommune;
    nom = c->libelle;
    departement = c->departement;
    return true;
}

} // namespace velora
