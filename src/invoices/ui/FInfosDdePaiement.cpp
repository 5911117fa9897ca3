/*
 * Window listing payment requests over a period. It shows a search bar with two date fields and
 * calendar popups, an eight-column grid, a navigation bar and a foldable panel of eleven details
 * for the grid's current row. The module m_md holds the period and the rows (TblDdePaiement).
 * Every refill goes through afficherListe, which rebuilds the grid from those rows and then the
 * panel. The first show loads the period from debutPeriodeSuivi(today) to today. Rechercher
 * validates both fields before searching, and LANCER TRAITEMENT reloads if the fields differ from
 * the module's period, then runs the processing. Column widths follow the side menu: folding it
 * widens the two name columns.
 */
#include "invoices/ui/FInfosDdePaiement.h"

#include "base/Clock.h"
#include "base/UFormat.h"
#include "base/UserInterfacePort.h"
#include "base/ui/UChampDate.h"
#include "base/ui/UComponents.h"
#include "base/ui/UHeritage.h"
#include "data/StatutDemande.h"

#include <QAction>
#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// The same text serves as the window title and the title label.
const QString kTitre = u"Obtenir les informations des demandes de paiement"_s;

struct Colonne
{
    const char16_t *entete;
    const char16_t *champ;
    int largeur; // at 96 dots per inch
};
// Each column has a header, the row field it shows, and a width. The field name also picks the
// formatting used in texte().
constexpr Colonne kColonnes[] = {
    {u"Date facture", u"DATEFACTURE", 81},  {u"Envoi demande", u"DATE_ENVOI_DEMANDE", 128},
    {u"Facture", u"NUMFACTURECLIENT", 100}, {u"Code client", u"CLI_CODE", 80},
    {u"Nom d'usage", u"NOMUSAGE", 105},     {u"Prénoms", u"PRENOMS", 100},
    {u"Statut", u"STATUTDEMANDE", 51},      {u"Libellé statut", u"LIBSTATUTDEMANDE", 117},
};
// Nom d'usage and Prénoms, the two columns that take the width freed when the side menu folds.
constexpr int kColonneNom = 4;
constexpr int kColonnePrenoms = 5;

// The width is unused here. Order matters: it sets each value's place in the panel and its index
// in m_valeurs.
constexpr Colonne kDetails[] = {
    {u"Id demande de paiement URSSAF", u"IDDEMANDEPAIEMENT", 0},
    {u"Date dernière mise à jour", u"DATEMISEAJOUR", 0},
    {u"Statut de la demande", u"LIBSTATUTDEMANDE", 0},
    {u"Date début emploi", u"DATEDEBUTEMPLOI", 0},
    {u"Date fin emploi", u"DATEFINEMPLOI", 0},
    {u"Montant acompte", u"MNTACOMPTE", 0},
    {u"Date versement acompte", u"DATEVERSEMENTACOMPTE", 0},
    {u"Code rejet", u"CODEREJET", 0},
    {u"Libellé rejet", u"LIBELLEREJET", 0},
    {u"Montant virement", u"MNTVIREMENT", 0},
    {u"Date virement", u"DATEVIREMENT", 0},
};

int echelle(const QWidget *w, int pixels)
{
    // At 144 dpi, 100 design pixels become 150; at 96 dpi they stay 100.
    return qRound(pixels * w->logicalDpiX() / 96.0);
}

// A cell as the grid and the panel show it: dates dd/mm/yyyy (with the time of day when there is one),
// amounts in the three-section format.
QString texte(const db::Row &row, const QString &champ)
{
    // Formatting is chosen by field name. A name starting with MNT is an amount. LIBSTATUTDEMANDE
    // is built from the status code plus its text. A name starting with DATE is a date. Anything
    // else is raw text.
    if (champ.startsWith(u"MNT"_s))
        return formatMontant(row.number(champ));
    if (champ == u"LIBSTATUTDEMANDE"_s)
        return libelleStatutDemande(row.integer(u"STATUTDEMANDE"_s), row.text(champ));
    if (champ.startsWith(u"DATE"_s)) {
        const QDateTime d = row.dateTime(champ);
        // An invalid date, or one formatDate writes as empty, shows as an empty cell.
        if (!d.isValid() || formatDate(d.date()).isEmpty())
            return {};
        // Only these two fields show a time of day, and only when it isn't midnight. 14:05 gives
        // the date plus "14:05"; 00:00 gives the date alone.
        if ((champ == u"DATE_ENVOI_DEMANDE"_s || champ == u"DATEMISEAJOUR"_s) && d.time() != QTime(0, 0))
            return formatDate(d.date()) + u' ' + d.time().toString(u"hh:mm"_s);
        return formatDate(d.date());
    }
    return row.text(champ);
}

QLineEdit *champDate(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // 100 design pixels, scaled to the parent's DPI.
    edit->setFixedWidth(echelle(parent, 100));
    return edit;
}

QToolButton *boutonCalendrier(QWidget *parent, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(u"\u25BE"_s);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// Each ChampDate wraps an edit and an error mark that were built earlier in this same list. The
// grid's model is only attached in the body.
TFrmInfosDdePaiement::TFrmInfosDdePaiement(UrssafContext context, QWidget *parent)
    : TFrmAjoutDataRef(parent), m_context(std::move(context)), m_md(m_context),
      m_lancer(ajouterAction(u"LANCER TRAITEMENT"_s, {}, 1)), m_edDebut(champDate(content(), "EdDateDebut")),
      m_edFin(champDate(content(), "EdDateFin")), m_calDebut(boutonCalendrier(content(), "BtnCalDebut")),
      m_calFin(boutonCalendrier(content(), "BtnCalFin")), m_erreurDebut(creerMarqueErreur(content())),
      m_erreurFin(creerMarqueErreur(content())),
      m_champDebut(new ChampDate(m_edDebut, m_erreurDebut, m_context.ui, m_context.clock, this)),
      m_champFin(new ChampDate(m_edFin, m_erreurFin, m_context.ui, m_context.clock, this)),
      m_rechercher(new QPushButton(u"Rechercher"_s, content())), m_model(new QStandardItemModel(this)),
      m_grid(new QTableView(content())), m_navigation(new BarreNavigation(content())),
      m_titreDetails(new QToolButton(content())), m_details(new QWidget(content()))
{
    setObjectName(u"FrmInfosDdePaiement"_s);
    setWindowTitle(kTitre);
    lblTitle()->setText(kTitre);
    // The starting size of 1080 by 660 is scaled like the columns.
    resize(echelle(this, 1080), echelle(this, 660));
    m_lancer->setObjectName(u"ActLancerTraitement"_s);
    // Nothing is edited here: the base's save and cancel have no use.
    for (QAction *a : {ActSauvegarder(), ActAnnuler()}) {
        a->setEnabled(false);
        if (QAbstractButton *b = boutonMenu(a))
            b->hide();
    }

    // Search bar.
    m_rechercher->setObjectName(u"BtnRechercher"_s);
    m_rechercher->setCursor(Qt::PointingHandCursor);
    ui::attachListHover(m_rechercher);
    // Widgets run in this order: label, date field, calendar button, error mark, for each end of
    // the period, then Rechercher.
    auto *barre = new QHBoxLayout;
    barre->setSpacing(6);
    auto *du = new QLabel(u"Factures du"_s, content());
    du->setBuddy(m_edDebut);
    auto *au = new QLabel(u"au"_s, content());
    au->setBuddy(m_edFin);
    barre->addWidget(du);
    barre->addWidget(m_edDebut);
    barre->addWidget(m_calDebut);
    barre->addWidget(m_erreurDebut);
    barre->addSpacing(8);
    barre->addWidget(au);
    barre->addWidget(m_edFin);
    barre->addWidget(m_calFin);
    barre->addWidget(m_erreurFin);
    barre->addSpacing(12);
    barre->addWidget(m_rechercher);
    barre->addStretch(1);

    // Grid.
    QStringList entetes;
    for (const Colonne &c : kColonnes)
        entetes << QString::fromUtf16(c.entete);
    m_model->setHorizontalHeaderLabels(entetes);
    m_grid->setObjectName(u"DbgDdePaiement"_s);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->hide();
    // The last column, Libellé statut, absorbs any width left after the others.
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_navigation->lier(m_grid);

    // Details of the row under the cursor, in a panel that folds away.
    m_titreDetails->setObjectName(u"BtnDetails"_s);
    m_titreDetails->setText(u"Détails de la demande de paiement"_s);
    m_titreDetails->setCheckable(true);
    // The panel starts open, with its arrow pointing down.
    m_titreDetails->setChecked(true);
    m_titreDetails->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_titreDetails->setArrowType(Qt::DownArrow);
    m_titreDetails->setAutoRaise(true);
    QFont gras = m_titreDetails->font();
    gras.setBold(true);
    m_titreDetails->setFont(gras);
    m_details->setObjectName(u"PnlDetails"_s);
    auto *grille = new QGridLayout(m_details);
    grille->setContentsMargins(12, 4, 12, 4);
    grille->setHorizontalSpacing(12);
    grille->setVerticalSpacing(4);
    // 11 entries give (11 + 1) / 2 = 6 rows. Entries 0–5 go in grid columns 0–1 and entries 6–10
    // in columns 2–3.
    const int parColonne = (int(std::size(kDetails)) + 1) / 2;
    for (int i = 0; i < int(std::size(kDetails)); ++i) {
        auto *libelle = new QLabel(QString::fromUtf16(kDetails[i].entete) + u" :"_s, m_details);
        auto *valeur = new QLabel(m_details);
        valeur->setObjectName(u"LblDetail_"_s + QString::fromUtf16(kDetails[i].champ));
        valeur->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Room for a whole URSSAF identifier.
        valeur->setMinimumWidth(
            i == 0 ? valeur->fontMetrics().horizontalAdvance(u"d9cd845d-0c07-533f-959f-aee3b0b9a1fe"_s) +
                         2 * valeur->fontMetrics().averageCharWidth()
                   : echelle(this, 140));
        // URSSAF's rejection label may be a sentence: it wraps rather than runs off the window.
        if (QString::fromUtf16(kDetails[i].champ) == u"LIBELLEREJET"_s)
            valeur->setWordWrap(true);
        grille->addWidget(libelle, i % parColonne, (i / parColonne) * 2);
        grille->addWidget(valeur, i % parColonne, (i / parColonne) * 2 + 1);
        // Pairs are stored in kDetails order, so afficherDetails can index m_valeurs by i, while
        // valeurDetail looks a value up by its label.
        m_valeurs << qMakePair(QString::fromUtf16(kDetails[i].entete), valeur);
    }
    // Only the value columns, 1 and 3, take extra width.
    grille->setColumnStretch(1, 1);
    grille->setColumnStretch(3, 1);
    // Unchecking hides the panel and turns the arrow to the right.
    connect(m_titreDetails, &QToolButton::toggled, this, [this](bool ouvert) {
        m_details->setVisible(ouvert);
        m_titreDetails->setArrowType(ouvert ? Qt::DownArrow : Qt::RightArrow);
    });

    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(4);
    layout->addLayout(barre);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_navigation);
    layout->addWidget(m_titreDetails);
    layout->addWidget(m_details);

    connect(m_rechercher, &QPushButton::clicked, this, &TFrmInfosDdePaiement::BtnRechercherClick);
    connect(m_lancer, &QAction::triggered, this, &TFrmInfosDdePaiement::ActLancerTraitementExecute);
    connect(m_calDebut, &QToolButton::clicked, this, [this] { ouvrirCalendrier(m_champDebut); });
    connect(m_calFin, &QToolButton::clicked, this, [this] { ouvrirCalendrier(m_champFin); });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFrmInfosDdePaiement::afficherDetails);
    // menuBascule carries the menu's new state to largeurs. The call below sets the widths once at
    // construction.
    connect(this, &FramedDialog::menuBascule, this, &TFrmInfosDdePaiement::largeurs);
    largeurs(menuOuvert());
}

TFrmInfosDdePaiement::~TFrmInfosDdePaiement() = default;

QLabel *TFrmInfosDdePaiement::valeurDetail(const QString &libelle) const
{
    // Linear search on the header text without " :", such as "Code rejet"; an unknown label gives
    // nullptr.
    for (const auto &[l, valeur] : m_valeurs)
        if (l == libelle)
            return valeur;
    return nullptr;
}

void TFrmInfosDdePaiement::showEvent(QShowEvent *event)
{
    TFrmAjoutDataRef::showEvent(event);
    // InitComposant runs on every show; the period is loaded only on the first.
    ui::InitComposant(this);
    if (m_premiereFois) {
        m_premiereFois = false;
        const QDate today = m_context.clock.today();
        // The initial period runs from debutPeriodeSuivi(today) to today.
        runAction(m_context.ui, [&] { setPeriode(debutPeriodeSuivi(today), today); });
    }
}

void TFrmInfosDdePaiement::setPeriode(const QDate &debut, const QDate &fin)
{
    m_champDebut->setDate(debut);
    m_champFin->setDate(fin);
    // The fields are set first, then the module loads that period, and only then is the grid
    // rebuilt.
    m_md.recharger(debut, fin);
    afficherListe();
}

void TFrmInfosDdePaiement::largeurs(bool menuOuvert)
{
    // The menu's room goes to the two name columns.
    const int extra = menuOuvert ? 0 : echelle(this, ElargissementColonnes);
    // A header is never cut, whatever the font the system gives in place of the designed one.
    const QFontMetrics fm(m_grid->horizontalHeader()->font());
    // width = max(scaled design width, header text width + 20) + extra. "Statut" at 51 design
    // pixels becomes 60 if its header text measures 40.
    for (int c = 0; c < int(std::size(kColonnes)); ++c)
        m_grid->setColumnWidth(c,
                               std::max(echelle(this, kColonnes[c].largeur),
                                        fm.horizontalAdvance(QString::fromUtf16(kColonnes[c].entete)) + 20) +
                                   (c == kColonneNom || c == kColonnePrenoms ? extra : 0));
}

void TFrmInfosDdePaiement::afficherListe()
{
    // Painting is paused while every row is removed and appended again.
    m_grid->setUpdatesEnabled(false);
    m_model->removeRows(0, m_model->rowCount());
    for (const db::Row &row : m_md.TblDdePaiement()) {
        QList<QStandardItem *> items;
        for (const Colonne &c : kColonnes) {
            auto *item = new QStandardItem(texte(row, QString::fromUtf16(c.champ)));
            if (QString::fromUtf16(c.champ) == u"STATUTDEMANDE"_s)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        m_model->appendRow(items);
    }
    m_grid->setUpdatesEnabled(true);
    // The first row becomes current when there is one. That fires currentRowChanged, which
    // refreshes the panel.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
    // The navigation bar is linked again after the refill.
    m_navigation->lier(m_grid);
    // This call also covers an empty list, clearing every value in the panel.
    afficherDetails();
}

void TFrmInfosDdePaiement::afficherDetails()
{
    // No current row, or a row beyond TblDdePaiement, blanks every value.
    const int ligne = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
    const auto &rows = m_md.TblDdePaiement();
    for (int i = 0; i < int(std::size(kDetails)); ++i) {
        const QString champ = QString::fromUtf16(kDetails[i].champ);
        m_valeurs[i].second->setText(ligne >= 0 && ligne < int(rows.size()) ? texte(rows[ligne], champ)
                                                                            : QString());
    }
}

void TFrmInfosDdePaiement::BtnRechercherClick()
{
    // A date still being typed is checked as if the field had been left.
    if (!m_champDebut->controler() || !m_champFin->controler())
        return;
    runAction(m_context.ui, [this] {
        const VerificationPeriode r = m_md.Rechercher(m_champDebut->date(), m_champFin->date());
        if (!r.ok()) {
            // The field Rechercher flagged takes the focus, and the grid keeps its old rows.
            QLineEdit *champ = r.focus == VerificationPeriode::Champ::EdDateFin ? m_edFin : m_edDebut;
            champ->setFocus(Qt::OtherFocusReason);
            return;
        }
        afficherListe();
    });
}

void TFrmInfosDdePaiement::ActLancerTraitementExecute()
{
    // The period as the two fields show it, unchecked.
    const QDate debut = m_champDebut->date();
    const QDate fin = m_champFin->date();
    runAction(m_context.ui, [&] {
        // The module reloads only when a field differs from its period, so unchanged dates keep
        // the rows already read.
        if (debut != m_md.dateDebut() || fin != m_md.dateFin())
            m_md.recharger(debut, fin);
        // The grid is refilled even when the processing throws, and the exception is rethrown so
        // runAction reports it.
        try {
            m_md.LancerTraitement();
        } catch (...) {
            afficherListe();
            throw;
        }
        afficherListe();
    });
}

void TFrmInfosDdePaiement::ouvrirCalendrier(ChampDate *champ)
{
    // A new popup on each click, deleted when closed through WA_DeleteOnClose.
    auto *calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(true);
    const QDate current = champ->date();
    // An empty or invalid field opens on today from the context's clock.
    calendar->setSelectedDate(current.isValid() ? current : m_context.clock.today());
    connect(calendar, &QCalendarWidget::clicked, this, [champ, calendar](QDate d) {
        champ->setDate(d);
        calendar->close();
        champ->edit()->setFocus();
    });
    // Placed just below the edit, in screen coordinates.
    calendar->move(champ->edit()->mapToGlobal(QPoint(0, champ->edit()->height())));
    calendar->show();
}

void ouvrirInfosDdePaiement(const UrssafContext &context, QWidget *parent)
{
    runAction(context.ui, [&] {
        // The lambda passed to CreerFicheSelect is what builds the window, along with
        // FichesOuvertes::application() and false. Errors from the whole call go through
        // runAction.
        QPointer<TFrmInfosDdePaiement> fenetre;
        CreerFicheSelect<TFrmInfosDdePaiement>(FichesOuvertes::application(), fenetre, false,
                                               [&] { return new TFrmInfosDdePaiement(context, parent); });
    });
}

} // namespace velora
