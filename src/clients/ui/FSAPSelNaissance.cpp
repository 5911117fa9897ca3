/*
 * Builds the shared search-and-list layout of the birth pickers, with one line edit per Colonne in
 * a row above the list and one header per column. Every edit's textChanged runs rechercher.
 * rechercher asks the subclass's chercher for the rows, refills the model and makes the first row
 * current. largeurs keeps the last field and the last column equally wide, widening both when the
 * side menu is closed. It runs once at construction and again on each menuBascule.
 */
#include "clients/ui/FSAPSelNaissance.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace velora {

namespace {

// Scales a width given at 96 dpi to the widget's logical dpi; for example, 102 pixels at 144 dpi
// gives qRound(102 * 1.5) = 153.
int echelle(const QWidget *w, int pixels)
{
    return qRound(pixels * w->logicalDpiX() / 96.0);
}

} // namespace

TFrmSAPSelNaissance::TFrmSAPSelNaissance(const QString &nom, const QString &titre,
                                         const std::vector<Colonne> &colonnes, QWidget *parent)
    : TFrmSelection_Aide(parent), m_model(new QStandardItemModel(this))
{
    setObjectName(nom);
    setWindowTitle(titre);
    lblTitle()->setText(titre);

    auto *panneau = new QWidget(content());
    auto *row = new QHBoxLayout(panneau);
    row->setContentsMargins(0, 8, 0, 6);
    row->setSpacing(0);
    QStringList entetes;
    for (const Colonne &c : colonnes) {
        auto *edit = new QLineEdit(panneau);
        edit->setObjectName(QString::fromLatin1(c.champ));
        edit->setMaxLength(c.longueur);
        edit->setToolTip(c.aide);
        // The same scaled width is given to the list column in largeurs, so the field sits over
        // the column it searches.
        edit->setFixedWidth(echelle(this, c.largeur));
        row->addWidget(edit);
        connect(edit, &QLineEdit::textChanged, this, &TFrmSAPSelNaissance::rechercher);
        m_champs << edit;
        m_largeurs.push_back(c.largeur);
        entetes << c.entete;
    }
    row->addStretch(1);
    // The search row goes in front of whatever the content already holds; the cast takes content's
    // layout to be a QVBoxLayout.
    static_cast<QVBoxLayout *>(content()->layout())->insertWidget(0, panneau);

    m_model->setHorizontalHeaderLabels(entetes);
    setModel(m_model);
    connect(this, &FramedDialog::menuBascule, this, &TFrmSAPSelNaissance::largeurs);
    largeurs(menuOuvert());
}

void TFrmSAPSelNaissance::largeurs(bool menuOuvert)
{
    // With the menu closed at 96 dpi, a last width of 510 gives the last column and its field 510
    // + 140 = 650 pixels.
    const int extra = menuOuvert ? 0 : echelle(this, 140);
    const int derniere = int(m_largeurs.size()) - 1;
    for (int c = 0; c <= derniere; ++c)
        DbgListe()->setColumnWidth(c, echelle(this, m_largeurs[size_t(c)]) + (c == derniere ? extra : 0));
    m_champs.at(derniere)->setFixedWidth(echelle(this, m_largeurs.back()) + extra);
}

void TFrmSAPSelNaissance::rechercher()
{
    const std::vector<QStringList> lignes = chercher();
    // Old rows are cleared before the new ones are added, so an empty result leaves an empty list.
    m_model->removeRows(0, m_model->rowCount());
    for (const QStringList &ligne : lignes) {
        QList<QStandardItem *> items;
        for (const QString &texte : ligne)
            items << new QStandardItem(texte);
        m_model->appendRow(items);
    }
    if (m_model->rowCount() > 0)
        DbgListe()->setCurrentIndex(m_model->index(0, 0));
    // The navigation buttons are refreshed once the rows and the current row are in place,
    // including when there are no rows.
    navigation()->majBoutons();
}

void TFrmSAPSelNaissance::showEvent(QShowEvent *event)
{
    TFrmSelection_Aide::showEvent(event);
    // Searches on every show so the list is filled even when no field was set; the focus goes to
    // the last field when it holds a filter, otherwise to the first.
    rechercher();
    (m_champs.back()->text().isEmpty() ? m_champs.front() : m_champs.back())->setFocus();
}

} // namespace velora
