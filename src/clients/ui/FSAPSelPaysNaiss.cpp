#include "clients/ui/FSAPSelPaysNaiss.h"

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

} // namespace

TFrmSAPSelPaysNaiss::TFrmSAPSelPaysNaiss(db::Database &database, QWidget *parent)
    : TFrmSelection_Aide(parent), m_db(database), m_model(new QStandardItemModel(this))
{
    setObjectName(u"FrmSAPSelPaysNaiss"_s);
    setWindowTitle(u"Sélection du pays de naissance de votre client"_s);
    lblTitle()->setText(u"Sélection du pays de naissance de votre client"_s);

    auto *panneau = new QWidget(content());
    m_insee = new QLineEdit(panneau);
    m_insee->setObjectName(u"EdRechInsee"_s);
    m_insee->setMaxLength(5);
    m_insee->setFixedWidth(echelle(this, 103));
    m_pays = new QLineEdit(panneau);
    m_pays->setObjectName(u"EdRechPays"_s);
    m_pays->setMaxLength(30);
    auto *row = new QHBoxLayout(panneau);
    row->setContentsMargins(0, 8, 0, 6);
    row->setSpacing(0);
    for (QLineEdit *e : {m_insee, m_pays}) {
        row->addWidget(e);
        connect(e, &QLineEdit::textChanged, this, &TFrmSAPSelPaysNaiss::rechercher);
    }
    row->addStretch(1);
    static_cast<QVBoxLayout *>(content()->layout())->insertWidget(0, panneau);

    m_model->setHorizontalHeaderLabels({u"Code INSEE"_s, u"Pays"_s});
    setModel(m_model);
    connect(this, &FramedDialog::menuBascule, this, &TFrmSAPSelPaysNaiss::largeurs);
    largeurs(menuOuvert());
}

void TFrmSAPSelPaysNaiss::largeurs(bool menuOuvert)
{
    const int extra = menuOuvert ? 0 : echelle(this, 140);
    DbgListe()->setColumnWidth(0, echelle(this, 103));
    DbgListe()->setColumnWidth(1, echelle(this, 508) + extra);
    m_pays->setFixedWidth(echelle(this, 508) + extra);
}

void TFrmSAPSelPaysNaiss::rechercher()
{
    m_lignes = RecherchePaysNaissance(m_db, m_insee->text(), m_pays->text());
    m_model->removeRows(0, m_model->rowCount());
    for (const PaysNaissance &p : m_lignes)
        m_model->appendRow({new QStandardItem(p.cog), new QStandardItem(p.libelle)});
    if (m_model->rowCount() > 0)
        DbgListe()->setCurrentIndex(m_model->index(0, 0));
    navigation()->majBoutons();
}

std::optional<PaysNaissance> TFrmSAPSelPaysNaiss::paysChoisi() const
{
    const int row = ligneChoisie();
    if (row < 0 || row >= int(m_lignes.size()))
        return std::nullopt;
    return m_lignes[size_t(row)];
}

void TFrmSAPSelPaysNaiss::showEvent(QShowEvent *event)
{
    TFrmSelection_Aide::showEvent(event);
    rechercher();
    m_insee->setFocus();
}

bool SelectPaysNaissance(db::Database &database, QString &code, QString &nom, QWidget *parent)
{
    TFrmSAPSelPaysNaiss fenetre(database, parent);
    if (fenetre.exec() != QDialog::Accepted)
        return false;
    const auto p = fenetre.paysChoisi();
    if (!p)
        return false;
    code = p->cog;
    nom = p->libelle;
    return true;
}

} // namespace velora
