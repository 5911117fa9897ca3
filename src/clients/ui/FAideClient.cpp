#include "clients/ui/FAideClient.h"

#include "base/ui/UComponents.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// Widths at 96 dots per inch; the screen's resolution scales them.
int echelle(const QWidget *w, int pixels)
{
    return qRound(pixels * w->logicalDpiX() / 96.0);
}

constexpr int DecalageMenu = 140;

QLineEdit *champRecherche(QWidget *parent, const char *name, const QString &hint, int largeur)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(7);
    edit->setToolTip(hint);
    edit->setPlaceholderText(hint);
    edit->setFixedWidth(largeur);
    return edit;
}

} // namespace

TFrmAideClient::TFrmAideClient(db::Database &database, QWidget *parent)
    : TFrmSelection_Aide(parent), m_db(database), m_model(new QStandardItemModel(this))
{
    setObjectName(u"FrmAideClient"_s);
    setWindowTitle(u"Sélection client"_s);
    lblTitle()->setText(u"Sélection client"_s);

    auto *panneau = new QWidget(content());
    panneau->setObjectName(u"PnlRecherche"_s);
    auto *radios = new QHBoxLayout;
    m_tous = new QRadioButton(u"Tous les clients"_s, panneau);
    m_inscrits = new QRadioButton(u"Inscrits"_s, panneau);
    m_nonInscrits = new QRadioButton(u"Non inscrits"_s, panneau);
    m_tous->setObjectName(u"RbTous"_s);
    m_inscrits->setObjectName(u"RbInscrits"_s);
    m_nonInscrits->setObjectName(u"RbNonInscrits"_s);
    m_tous->setChecked(true);
    auto *groupe = new QButtonGroup(panneau);
    for (QRadioButton *rb : {m_tous, m_inscrits, m_nonInscrits}) {
        groupe->addButton(rb);
        radios->addWidget(rb);
        connect(rb, &QRadioButton::clicked, this, &TFrmAideClient::rechercher);
    }
    radios->addStretch(1);

    m_client = champRecherche(panneau, "EdRechClient", u"Saisir le code client ou une partie de celui-ci"_s,
                              echelle(this, 71));
    m_raisoc =
        champRecherche(panneau, "EdRechRaisoc",
                       u"Saisir la raison sociale du client ou une partie de celle-ci"_s, echelle(this, 249));
    m_cp = champRecherche(panneau, "EdRechCP", u"Saisir le code postal ou une partie de celui-ci"_s,
                          echelle(this, 90));
    m_ville = champRecherche(panneau, "EdRechVille", u"Saisir la commune ou une partie de celle-ci"_s,
                             echelle(this, 230));
    auto *champs = new QHBoxLayout;
    champs->setSpacing(0);
    for (QLineEdit *e : {m_client, m_raisoc, m_cp, m_ville}) {
        champs->addWidget(e);
        connect(e, &QLineEdit::textChanged, this, &TFrmAideClient::rechercher);
    }
    champs->addStretch(1);

    auto *colonne = new QVBoxLayout(panneau);
    colonne->setContentsMargins(8, 8, 8, 6);
    colonne->addLayout(radios);
    colonne->addLayout(champs);
    static_cast<QVBoxLayout *>(content()->layout())->insertWidget(0, panneau);

    m_model->setHorizontalHeaderLabels(
        {u"Code"_s, u"Nom / Prénom"_s, u"Code Postal"_s, u"Commune"_s, u"Inscrit"_s});
    setModel(m_model);
    connect(this, &FramedDialog::menuBascule, this, &TFrmAideClient::largeurs);
    largeurs(menuOuvert());
}

void TFrmAideClient::largeurs(bool menuOuvert)
{
    // The name column and its field take the width the side panel gives back.
    const int extra = menuOuvert ? 0 : echelle(this, DecalageMenu);
    const int widths[] = {71, 249, 90, 230, 112};
    for (int c = 0; c < 5; ++c)
        DbgListe()->setColumnWidth(c, echelle(this, widths[c]) + (c == 1 ? extra : 0));
    m_raisoc->setFixedWidth(echelle(this, 249) + extra);
}

void TFrmAideClient::rechercher()
{
    RechercheClient r;
    r.inscription = m_inscrits->isChecked()      ? RechercheClient::Inscrits
                    : m_nonInscrits->isChecked() ? RechercheClient::NonInscrits
                                                 : RechercheClient::Tous;
    r.client = m_client->text();
    r.raisoc = m_raisoc->text();
    r.cp = m_cp->text();
    r.ville = m_ville->text();
    m_model->removeRows(0, m_model->rowCount());
    const QBrush vert(Qt::darkGreen);
    for (const LigneClient &l : RechercheClients(m_db, r)) {
        QList<QStandardItem *> items;
        for (const QString &t : {l.code, l.raisoc, l.cp, l.ville})
            items << new QStandardItem(t);
        auto *inscrit = new QStandardItem;
        inscrit->setData(l.inscrit == u"T" ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        inscrit->setData(l.inscrit, Qt::UserRole);
        items << inscrit;
        if (l.inscrit == u"T")
            for (QStandardItem *i : items)
                i->setForeground(vert);
        m_model->appendRow(items);
    }
    if (m_model->rowCount() > 0)
        DbgListe()->setCurrentIndex(m_model->index(0, 0));
    navigation()->majBoutons();
}

void TFrmAideClient::showEvent(QShowEvent *event)
{
    TFrmSelection_Aide::showEvent(event);
    rechercher();
    m_client->setFocus();
}

std::optional<ClientChoisi> SelectClient(db::Database &database, QWidget *parent)
{
    TFrmAideClient fenetre(database, parent);
    if (fenetre.exec() != QDialog::Accepted || fenetre.ligneChoisie() < 0)
        return std::nullopt;
    return ClientChoisi{fenetre.valeurChoisie(u"Code"_s).toString(),
                        fenetre.valeurChoisie(u"Nom / Prénom"_s).toString()};
}

} // namespace velora
