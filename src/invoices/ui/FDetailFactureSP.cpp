/*
 * Invoice detail window: the invoice's lines in one grid and the current line's interventions in
 * another, each with a navigation bar, fed from TMdDetailFactureSP. The module moves the current
 * line through its lignesDeplacees and interventionsDeplacees callbacks, and the grids move it
 * back through allerLigne and allerIntervention. m_synchro is raised while the window itself moves
 * or refills a grid, so those moves are not echoed to the module. Closing, by FERMER or by the
 * window's close box, first asks the module and may be refused.
 */
#include "invoices/ui/FDetailFactureSP.h"

#include "base/UFormat.h"
#include "invoices/ui/UGrilleSP.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

struct Colonne
{
    const char *entete;
    int largeur;
    bool droite;
};

// Nine columns, in the order remplirLignes appends its cells; droite right-aligns the header's
// column cells.
const Colonne ColonnesLignes[] = {
    {"Prestation", 87, false}, {"Désignation", 221, false}, {"Quantité", 64, true},
    {"Unité", 64, false},      {"Prix. Unit.", 64, true},   {"Total brut", 64, true},
    {"Remise", 64, false},     {"Montant", 64, true},       {"Total remisé", 73, true},
};
// Six columns, in the order remplirInterventions appends its cells.
const Colonne ColonnesInterventions[] = {
    {"Intervenant", 88, false},       {"Nom", 205, false},           {"Prénom", 167, false},
    {"Début prestation", 115, false}, {"Fin prestation", 115, true}, {"Durée", 94, true},
};
// The columns that take the width the side menu leaves.
constexpr int ColDesignation = 1;
constexpr int ColNom = 1;
constexpr int ColPrenom = 2;

// Builds headers from the first n entries of colonnes; n must not exceed the array's length.
QTableView *grille(QWidget *parent, const char *nom, QStandardItemModel *model, const Colonne *colonnes,
                   int n)
{
    auto *vue = new QTableView(parent);
    vue->setObjectName(QString::fromLatin1(nom));
    vue->setSelectionBehavior(QAbstractItemView::SelectRows);
    vue->setSelectionMode(QAbstractItemView::SingleSelection);
    vue->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vue->setAlternatingRowColors(true);
    vue->setWordWrap(false);
    vue->verticalHeader()->hide();
    QStringList entetes;
    for (int c = 0; c < n; ++c)
        entetes << QString::fromUtf8(colonnes[c].entete);
    model->setHorizontalHeaderLabels(entetes);
    vue->setModel(model);
    return vue;
}

// A bold title strip with small margins, placed above each grid.
QWidget *bandeau(QWidget *parent, const char *nom, const QString &texte)
{
    auto *panneau = new QWidget(parent);
    panneau->setObjectName(QString::fromLatin1(nom));
    auto *label = new QLabel(texte, panneau);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    auto *l = new QVBoxLayout(panneau);
    l->setContentsMargins(8, 4, 8, 4);
    l->addWidget(label);
    return panneau;
}

QStandardItem *cellule(const QString &texte, bool droite)
{
    auto *item = new QStandardItem(texte);
    item->setTextAlignment((droite ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return item;
}

// An invalid date gives an empty cell rather than a formatted one.
QString date(const QDateTime &d)
{
    return d.isValid() ? formatDate(d.date()) : QString();
}

} // namespace

TFrmDetailFactureSP::TFrmDetailFactureSP(ContexteFactures contexte, const FactureAfficher &facture,
                                         QWidget *parent)
    : TFrmAjoutDataRef(parent), m_contexte(contexte), m_md(contexte, facture),
      m_modelLignes(new QStandardItemModel(this)), m_modelInterventions(new QStandardItemModel(this)),
      m_lignes(grille(content(), "DbgLignes", m_modelLignes, ColonnesLignes, int(std::size(ColonnesLignes)))),
      m_interventions(grille(content(), "DbgInterventions", m_modelInterventions, ColonnesInterventions,
                             int(std::size(ColonnesInterventions)))),
      m_navLignes(new BarreNavigation(content())), m_navInterventions(new BarreNavigation(content()))
{
    setObjectName(u"FrmDetailFactureSP"_s);
    setWindowTitle(u"Détail de la facture "_s + facture.numFact);
    lblTitle()->setText(u"Détail de la facture "_s + facture.numFact);
    m_navLignes->setObjectName(u"NavLignes"_s);
    m_navInterventions->setObjectName(u"NavInterventions"_s);

    // The side menu holds "FERMER" only.
    for (QAction *a : {ActSauvegarder(), ActAnnuler()}) {
        a->setEnabled(false);
        if (QAbstractButton *b = boutonMenu(a))
            b->hide();
    }
    // Any direct link from FERMER to close is removed, so a click always passes through
    // fermerParBouton first.
    disconnect(ActFermer(), &QAction::triggered, this, &QDialog::close);
    connect(ActFermer(), &QAction::triggered, this, &TFrmDetailFactureSP::ActFermerExecute);

    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bandeau(content(), "AdvPanelBtnHaut", u"Détails des lignes de la facture"_s));
    layout->addWidget(m_lignes, 3);
    layout->addWidget(m_navLignes);
    layout->addWidget(
        bandeau(content(), "AdvPanelBtnBas", u"Liste des interventions associées à la ligne de facture"_s));
    layout->addWidget(m_interventions, 2);
    layout->addWidget(m_navInterventions);
    m_navLignes->lier(m_lignes);
    m_navInterventions->lier(m_interventions);

    // These callbacks are how the module moves the window's grids.
    m_md.lignesDeplacees = [this] { suivreLigne(); };
    m_md.interventionsDeplacees = [this] { remplirInterventions(); };
    connect(m_lignes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &index) {
                // Skips the window's own moves, and skips invalid indexes such as those seen while
                // rows are cleared.
                if (!m_synchro && index.isValid())
                    runAction(m_contexte.ui, [&] { m_md.allerLigne(index.row()); });
            });
    connect(m_interventions->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &index) {
                if (!m_synchro && index.isValid())
                    m_md.allerIntervention(index.row());
            });
    // Nine columns need the room: the side menu starts folded, its single action still at hand.
    setMenuOuvert(false);
    largeurs();
}

void TFrmDetailFactureSP::largeurs()
{
    QList<int> lignes, interventions;
    for (const Colonne &c : ColonnesLignes)
        lignes << c.largeur;
    for (const Colonne &c : ColonnesInterventions)
        interventions << c.largeur;
    ajusterColonnes(m_lignes, lignes, {ColDesignation});
    ajusterColonnes(m_interventions, interventions, {ColNom, ColPrenom});
}

void TFrmDetailFactureSP::ouvrir()
{
    // Callbacks fired while the module opens are ignored, and suivreLigne returns early anyway
    // because the line model is still empty.
    m_synchro = true;
    m_md.ouvrir();
    m_synchro = false;
    // Lines are filled before suivreLigne, which needs the model's row count to match the
    // module's.
    remplirLignes();
    suivreLigne();
    remplirInterventions();
}

void TFrmDetailFactureSP::remplirLignes()
{
    m_synchro = true;
    m_modelLignes->removeRows(0, m_modelLignes->rowCount());
    for (const LigneFactureSP &l : m_md.TblLigneDF()) {
        m_modelLignes->appendRow(
            {cellule(l.ART_CODE, false), cellule(l.ART_LIBCOURT, false),
             cellule(formatMontant(l.ART_QTE), true), cellule(l.UNITE, false),
             cellule(formatMontant(l.ART_PU), true), cellule(formatMontant(l.DF_MNT_LIG), true),
             cellule(TexteTypeRemise(l.DF_TYPE_REMISE), false), cellule(formatMontant(l.DF_REMISE), true),
             cellule(formatMontant(l.DF_MNT_LIG_TTC), true)});
    }
    m_synchro = false;
}

void TFrmDetailFactureSP::suivreLigne()
{
    // If the module holds 5 lines while the model still has 0, nothing is selected yet.
    if (m_modelLignes->rowCount() != int(m_md.TblLigneDF().size()))
        return; // still being read
    m_synchro = true;
    const int ligne = m_md.ligneCourante();
    // -1 means no current line, and the selection is left alone. If the grid is already on that
    // row, it is not set again.
    if (ligne >= 0 && m_lignes->currentIndex().row() != ligne)
        m_lignes->setCurrentIndex(m_modelLignes->index(ligne, 0));
    m_synchro = false;
    m_navLignes->majBoutons();
}

void TFrmDetailFactureSP::remplirInterventions()
{
    m_synchro = true;
    // The interventions grid is rebuilt each time the module moves to another line.
    m_modelInterventions->removeRows(0, m_modelInterventions->rowCount());
    for (const InterventionSP &i : m_md.TblInterventions())
        m_modelInterventions->appendRow({cellule(i.INT_CODE, false), cellule(i.NOM, false),
                                         cellule(i.PRENOM, false), cellule(date(i.DATE_PRESTA_DEBUT), false),
                                         cellule(date(i.DATE_PRESTA), true),
                                         cellule(formatMontant(i.INT_DUREE), true)});
    // Widths are applied again after each refill.
    largeurs();
    // A negative interventionCourante leaves no current row in the lower grid.
    if (m_md.interventionCourante() >= 0)
        m_interventions->setCurrentIndex(m_modelInterventions->index(m_md.interventionCourante(), 0));
    m_synchro = false;
    m_navInterventions->majBoutons();
}

void TFrmDetailFactureSP::ActFermerExecute()
{
    runAction(m_contexte.ui, [this] {
        // close() only happens when fermerParBouton returns true. close() then enters closeEvent,
        // which also asks fermerParCase.
        if (m_md.fermerParBouton())
            close();
    });
}

void TFrmDetailFactureSP::closeEvent(QCloseEvent *event)
{
    bool fermer = false;
    // A false result from runAction means the check failed. The user then decides whether to
    // leave.
    if (!runAction(m_contexte.ui, [&] { fermer = m_md.fermerParCase(); })) {
        // A check that could not run must not keep the user in the window.
        fermer = MessageDlgInfoAsk(m_contexte.ui, TexteFermerSansCorriger.toString());
    }
    if (!fermer) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    TFrmAjoutDataRef::closeEvent(event);
}

void DetailFactureSP(const ContexteFactures &contexte, const FactureAfficher &facture, QWidget *parent)
{
    // ouvrir runs before exec, so a reading failure leaves without ever showing the window.
    TFrmDetailFactureSP fenetre(contexte, facture, parent);
    fenetre.ouvrir();
    fenetre.exec();
}

} // namespace velora
