/*
 * Builds the dashboard dialog: a row of figure tiles, the monthly chart and a label for the chosen
 * month, all inside the base form's content area. Tiles and their value labels come from
 * tuilesTableauDeBord and descriptionTableauDeBord, and each value label is kept in m_valeurs by
 * figure name. actualiser, run on non-spontaneous shows, opens m_md, writes each figure's text
 * into the label of the same name and rebuilds the chart from m_md's monthly rows. A click on the
 * chart passes the month's index to afficherMois, which reads those same rows in the same order.
 * The window also widens when the side menu opens and narrows again once it has closed.
 */
#include "dashboard/ui/FTableauDeBord.h"

#include "base/Clock.h"
#include "base/UFormat.h"
#include "base/UserInterfacePort.h"
#include "base/ui/UComponents.h"
#include "base/ui/UHeritage.h"
#include "dashboard/ui/BarChart.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

const QString kTitreFenetre = u"Tableau de bord de mon activité"_s;
const QString kTitre = u"Tableau de bord de mon activité avance immédiate"_s;
const QString kTitreGraphique =
    u"Evolution du chiffre d'affaires \"Avance immédiate\" sur les 12 derniers mois"_s;
const QString kPeriodeEnCours = u"Période en cours"_s;
const QString kPeriodePrecedente = u"Période précédente"_s;
const QString kBientot = u"Bientôt disponible"_s;

constexpr int kCouleurTitre = 7566195;
constexpr int kCouleurBordure = 14737632;
constexpr int kCouleurLegende = 16119285;

// Scales a size given for 96 dpi to the screen: at 120 dpi, 1000 becomes 1250.
int echelle(const QWidget *w, int pixels)
{
    return qRound(pixels * w->logicalDpiX() / 96.0);
}

} // namespace

TFrmTableauDeBord::TFrmTableauDeBord(TMdBaseFactDev &data, UserInterfacePort &ui, const Clock &clock,
                                     QWidget *parent)
    : TFrmAjoutDataRef(parent), m_ui(ui), m_md(data, clock),
      m_suiviClients(ajouterAction(u"SUIVI CLIENTS"_s, {}, 1)),
      m_suiviDemandes(ajouterAction(u"SUIVI DEMANDES PAIEMENT"_s, {}, 1)), m_chart(new BarChart(content())),
      m_moisChoisi(new QLabel(content()))
{
    setObjectName(u"FrmTableauDeBord"_s);
    setWindowTitle(kTitreFenetre);
    lblTitle()->setText(kTitre);
    resize(echelle(this, 1000), echelle(this, 680));
    m_suiviClients->setObjectName(u"ActSuiviClients"_s);
    m_suiviDemandes->setObjectName(u"ActSuiviDemandes"_s);
    // Nothing is edited here: the base's save and cancel have no use.
    for (QAction *a : {ActSauvegarder(), ActAnnuler()}) {
        a->setEnabled(false);
        // Hidden only where the base form has a button for the action.
        if (QAbstractButton *b = boutonMenu(a))
            b->hide();
    }
    for (QAction *a : {m_suiviClients, m_suiviDemandes})
        connect(a, &QAction::triggered, this, [this] { MessageDlgInfo(m_ui, kBientot); });

    auto *tuiles = new QHBoxLayout;
    tuiles->setSpacing(echelle(this, 12));
    // One tile per title, all given equal stretch.
    for (const QString &t : tuilesTableauDeBord())
        tuiles->addWidget(creerTuile(t), 1);

    m_chart->setObjectName(u"ChartSuiviAnn"_s);
    m_chart->setMinimumHeight(echelle(this, 300));
    m_moisChoisi->setObjectName(u"LblMoisChoisi"_s);
    m_moisChoisi->setText(u"Cliquez sur les barres d'un mois pour lire ses montants."_s);
    m_moisChoisi->setAlignment(Qt::AlignCenter);

    m_chart->setTitre(kTitreGraphique);
    m_chart->setTitreAxeX(u"Mois/Année"_s);
    m_chart->policeTitre = ui::uiFont(9);
    m_chart->couleurTitre = ui::colorFromDelphi(kCouleurTitre);
    m_chart->couleurBordure = ui::colorFromDelphi(kCouleurBordure);
    m_chart->policeLegende = ui::uiFont(7);
    m_chart->couleurCadreLegende = ui::colorFromDelphi(kCouleurLegende);
    m_chart->policeAxes = ui::uiFont(8);
    m_chart->couleurGrille = Qt::gray;
    m_chart->penGrilleMineure = QPen(ui::colorFromDelphi(ui::palette::Silver), 1, Qt::DashLine);
    // Bar tooltips show euro amounts, while the axis keeps the chart's whole-number labels.
    m_chart->setFormatValeur([](double v) { return formatNumber(v, FormatMontantEuro); });
    // The category index is the row's position in CdsSuiviAnn, as construireGraphique adds them in
    // that order; the series index is not used.
    connect(m_chart, &BarChart::clicked, this, [this](int mois, int) { afficherMois(mois); });

    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(12, 12, 12, 8);
    layout->setSpacing(8);
    layout->addLayout(tuiles);
    // The chart takes all the vertical room the tiles and the month label leave.
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_moisChoisi);

    // The content keeps its width: the window widens before the menu opens into the room, and
    // narrows once the menu has closed.
    connect(this, &FramedDialog::menuBascule, this, [this](bool open) {
        // On closing, the narrowing waits until eventFilter sees the menu has actually shrunk.
        m_retrecir = !open;
        if (open)
            resize(width() + echelle(this, ElargissementMenu), height());
    });
    // Watching SV's resizes is how the form learns that the menu has finished closing.
    SV()->installEventFilter(this);
}

TFrmTableauDeBord::~TFrmTableauDeBord() = default;

QWidget *TFrmTableauDeBord::creerTuile(const QString &titre)
{
    auto *tuile = new QFrame(content());
    tuile->setObjectName(u"PnlTuile"_s);
    tuile->setFrameShape(QFrame::StyledPanel);
    // The object-name selector limits the border and background to the tile frame, not the labels
    // inside it.
    tuile->setStyleSheet(u"#PnlTuile { border: 1px solid %1; border-radius: 5px; background: white; }"_s.arg(
        ui::colorFromDelphi(ui::palette::BorderGrey).name()));
    auto *grille = new QGridLayout(tuile);
    grille->setContentsMargins(10, 8, 10, 8);
    grille->setVerticalSpacing(2);
    auto *entete = new QLabel(titre, tuile);
    entete->setFont(ui::uiFont(10, true));
    QPalette p = entete->palette();
    p.setColor(QPalette::WindowText, ui::colorFromDelphi(ui::palette::Accent));
    entete->setPalette(p);
    grille->addWidget(entete, 0, 0, 1, 2);
    int ligne = 1;
    for (const ChiffreTableauDeBord &f : descriptionTableauDeBord()) {
        // Only the figures described for this tile become its rows.
        if (f.tuile != titre)
            continue;
        const QString &nom = f.nom;
        const QString &libelle = f.libelle;
        auto *valeur = new QLabel(u"-"_s, tuile);
        valeur->setObjectName(u"Lbl"_s + nom);
        valeur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // QMap::insert replaces an existing key, so for a repeated name only the last label gets
        // updated.
        m_valeurs.insert(nom, valeur);
        // A figure with no caption is the tile's main number: large, across both columns.
        if (libelle.isEmpty()) {
            // The tile's main figure, large.
            valeur->setFont(ui::uiFont(18, true));
            valeur->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            grille->addWidget(valeur, ligne++, 0, 1, 2);
        } else {
            grille->addWidget(new QLabel(libelle, tuile), ligne, 0);
            grille->addWidget(valeur, ligne++, 1);
        }
    }
    // The stretch row below the last figure keeps the rows packed at the top of the tile.
    grille->setRowStretch(ligne, 1);
    grille->setColumnStretch(0, 1);
    return tuile;
}

bool TFrmTableauDeBord::actualiser()
{
    // The result is runAction's.
    return runAction(m_ui, [this] {
        m_md.ouvrir();
        for (const ChiffreTableauDeBord &c : m_md.chiffres())
            if (QLabel *l = m_valeurs.value(c.nom))
                l->setText(c.texte());
        construireGraphique();
    });
}

void TFrmTableauDeBord::construireGraphique()
{
    // Colour tells the two periods apart, and so do fill and outline for a grey-scale print or a
    // reader who does not see the colours: the current period is solid with a dark edge, the
    // previous one hatched with a dashed edge.
    BarChart::Serie enCours{
        kPeriodeEnCours, {}, ui::colorFromDelphi(ui::palette::Accent), QPen(QColor(90, 30, 30), 1.2)};
    QPen tirets(ui::colorFromDelphi(ui::palette::MenuTeal).darker(170), 1.2);
    tirets.setStyle(Qt::DashLine);
    BarChart::Serie precedente{
        kPeriodePrecedente,
        {},
        QBrush(ui::colorFromDelphi(ui::palette::MenuTeal).darker(130), Qt::BDiagPattern),
        tirets};
    QStringList mois;
    // Month names and both series are filled in one pass, so they have the same length and order.
    for (const MoisSuivi &m : m_md.CdsSuiviAnn()) {
        mois << m.MOISANNEE;
        enCours.valeurs << m.MNT_CA;
        precedente.valeurs << m.MNT_CA_MOINS1;
    }
    m_chart->setDonnees(mois, {enCours, precedente});
}

void TFrmTableauDeBord::afficherMois(int ordre)
{
    const auto &mois = m_md.CdsSuiviAnn();
    // An index outside the rows leaves the label as it was.
    if (ordre < 0 || ordre >= int(mois.size()))
        return;
    const MoisSuivi &m = mois.at(ordre);
    m_moisChoisi->setText(u"%1 : %2 %3 — %4 %5"_s.arg(
        m.MOISANNEE, kPeriodeEnCours.toLower(), formatNumber(m.MNT_CA, FormatMontantEuro),
        kPeriodePrecedente.toLower(), formatNumber(m.MNT_CA_MOINS1, FormatMontantEuro)));
}

void TFrmTableauDeBord::showEvent(QShowEvent *event)
{
    TFrmAjoutDataRef::showEvent(event);
    ui::InitComposant(this);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // shows the program asks for refresh the data.
    if (!event->spontaneous())
        actualiser();
}

bool TFrmTableauDeBord::eventFilter(QObject *watched, QEvent *event)
{
    // Shrinks only after the menu was closed and SV has come down to its closed width.
    if (watched == SV() && event->type() == QEvent::Resize && m_retrecir &&
        SV()->width() <= LargeurMenuFerme) {
        // Cleared first so later resizes of SV do not narrow the window again.
        m_retrecir = false;
        resize(width() - echelle(this, ElargissementMenu), height());
    }
    // The event always goes on to the base filter.
    return TFrmAjoutDataRef::eventFilter(watched, event);
}

void ouvrirTableauDeBord(TMdBaseFactDev &data, UserInterfacePort &ui, const Clock &clock, QWidget *parent)
{
    runAction(ui, [&] {
        // Lets CreerFicheSelect tell whether the window still exists; the form is built only by
        // the factory lambda, whose arguments are captured by reference.
        QPointer<TFrmTableauDeBord> fenetre;
        CreerFicheSelect<TFrmTableauDeBord>(FichesOuvertes::application(), fenetre, false,
                                            [&] { return new TFrmTableauDeBord(data, ui, clock, parent); });
    });
}

} // namespace velora
