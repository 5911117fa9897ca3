/*
 * Edits one appointment in a modal dialog and lets the user pick a service from a searchable list.
 * TFrmRendezVousSimple builds a two-column form around an EditeurRendezVous (m_ed), which holds
 * the data being edited. Every control handler follows the same round trip: lireControles copies
 * the free-text controls into m_ed, the handler applies one change through an m_ed method, and
 * afficher rewrites every control from m_ed. charger must run before exec; the first showEvent
 * afterwards takes the snapshot that modifie compares against, and sauvegarder accepts only after
 * the date, the provider and m_ed.verifier pass. TFrmAidePrestation runs RecherchePrestations
 * again on each filter change and keeps m_lignes in the same order as its model rows, so
 * SelectPrestation can map the chosen row back to a LignePrestation.
 */
#include "planning/ui/FRendezVousSimple.h"

#include "base/Clock.h"
#include "base/UFormat.h"
#include "base/UserInterfacePort.h"
#include "base/ui/UChampDate.h"
#include "base/ui/UComponents.h"
#include "base/ui/UHeritage.h"
#include "data/MBaseFactDev.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

using ui::colorFromDelphi;
namespace palette = ui::palette;

// Fixed heights of the daily/weekly and monthly/yearly panels when open; afficher sets the height
// to 0 and hides a panel when m_ed says it is closed, so its grid row takes no room.
constexpr int HauteurPanneauJS = 180;
constexpr int HauteurPanneauMA = 140;

// Shown by controlerIntervenant both as a tooltip under the combo and as a balloon through the UI
// port.
const QString kValeurAbsente = u"Valeur non présente dans la liste"_s;
// Question asked by abandonnerModifications; the answer of MessageDlgInfoAsk is returned as is.
const QString AbandonSaisie = u"Voulez-vous annuler votre saisie ?"_s;
// Tooltip of the tariff field, set in construirePrestation.
const QString kAideTarif =
    u"Le prix forfaitaire est le prix minimum facturé au client (ex : pour une prestation avec tarif horaire "
    u"à "
    u"50 €, si le temps passé est d'1/4 d'heure il sera facturé forfaitairement 30 € au client)"_s;

// Scales a size designed for 96 DPI to the widget's logical DPI, rounded: 114 px at 144 DPI gives
// qRound(114 * 144 / 96.0) = 171.
int echelle(const QWidget *w, int pixels)
{
    return qRound(pixels * w->logicalDpiX() / 96.0);
}

// Editable combo listing 1 to 99; because it is editable, other text can be typed, and
// lireControles passes it to m_ed as a plain string without any check here.
QComboBox *listeIntervalle(QWidget *parent, const char *nom)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(nom));
    c->setEditable(true);
    for (int i = 1; i <= 99; ++i)
        c->addItem(QString::number(i));
    c->setFixedWidth(64);
    return c;
}

QPushButton *interrupteur(QWidget *parent, const char *nom)
{
    auto *b = new QPushButton(u"Jusqu'au"_s, parent);
    b->setObjectName(QString::fromLatin1(nom));
    b->setCheckable(true);
    b->setFixedWidth(104);
    return b;
}

// Formats an amount the French way with two decimals, e.g. 30 gives "30,00" and 12.5 gives
// "12,50"; used for both the tariff field and the picker's price column.
QString montant(double v)
{
    return QLocale(QLocale::French).toString(v, 'f', 2);
}

// A plain QWidget paints its palette's Window colour only when autoFillBackground is on, so both
// settings are needed for the grey band.
void colorerPanneau(QWidget *w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colorFromDelphi(palette::BandGrey));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

TFrmRendezVousSimple::TFrmRendezVousSimple(TMdPlanning &md, UserInterfacePort &ui, const Clock &clock,
                                           QWidget *parent)
    : TFrmAjoutDataRef(parent), m_md(md), m_ui(ui)
{
    setObjectName(u"FrmRendezVousSimple"_s);
    setWindowTitle(u"Création / Modification d'un rendez-vous"_s);
    lblTitle()->setText(u"Création / Modification d'un rendez-vous"_s);
    resize(980, 600);
    // Save goes through sauvegarder, which accepts only after its checks; Cancel rejects directly.
    connect(ActSauvegarder(), &QAction::triggered, this, &TFrmRendezVousSimple::sauvegarder);
    connect(ActAnnuler(), &QAction::triggered, this, &QDialog::reject);

    QWidget *c = content();
    QLabel *marque = construireEntete(c, clock);
    construirePanneauJourSemaine(c);
    construirePanneauMoisAn(c);
    // Uses the end-date editors and switches created by both panel builders, so it must run after
    // them.
    construireFinsRepetition();
    QGroupBox *prestation = construirePrestation(c);
    // Runs last because it places every widget created by the builders above.
    construireDisposition(c, marque, prestation);
}

// Title, day, times and repetition; returns the day's error mark, which the layout places.
QLabel *TFrmRendezVousSimple::construireEntete(QWidget *c, const Clock &clock)
{
    m_sujet = new QLineEdit(c);
    m_sujet->setObjectName(u"EdSujet"_s);
    m_sujet->setMaxLength(80);
    m_sujet->setPlaceholderText(u"Ajouter un titre"_s);
    // textEdited fires only on user typing, not on the setText below or in afficher, so this does
    // not loop; the cursor is restored because setText moves it to the end.
    connect(m_sujet, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = m_sujet->cursorPosition();
        m_sujet->setText(t.toUpper());
        m_sujet->setCursorPosition(pos);
    });
    m_date = new QLineEdit(c);
    m_date->setObjectName(u"EdDate"_s);
    m_date->setFixedWidth(100);
    QLabel *marque = creerMarqueErreur(c);
    // ChampDate handles the text field and its error mark; it reports a parsed date through
    // dateSaisie.
    m_champDate = new ChampDate(m_date, marque, m_ui, clock, this);
    connect(m_champDate, &ChampDate::dateSaisie, this, [this](QDate d) {
        // An invalid date leaves m_ed's day unchanged; the error itself is shown by ChampDate and
        // checked again in sauvegarder.
        if (!d.isValid())
            return;
        // Pending edits in the other controls are copied into m_ed first, because afficher then
        // rewrites every control from m_ed and would otherwise discard them.
        lireControles();
        m_ed.setJour(d);
        afficher();
    });
    m_heureDebut = new QTimeEdit(c);
    m_heureFin = new QTimeEdit(c);
    m_heureDebut->setObjectName(u"EdHeureDebut"_s);
    m_heureFin->setObjectName(u"EdHeureFin"_s);
    for (QTimeEdit *t : {m_heureDebut, m_heureFin}) {
        t->setDisplayFormat(u"HH:mm"_s);
        t->setFixedWidth(80);
    }
    m_freq = new QComboBox(c);
    m_freq->setObjectName(u"Freq"_s);
    m_freq->addItems({u"Ne pas répéter"_s, u"Tous les jours"_s, u"Toutes les semaines"_s, u"Tous les mois"_s,
                      u"Tous les ans"_s});
    // activated fires only on a user choice, not on afficher's setCurrentIndex, so redisplaying
    // does not re-enter this handler; choisirFrequence decides which panel afficher opens.
    connect(m_freq, &QComboBox::activated, this, [this](int i) {
        lireControles();
        m_ed.choisirFrequence(i);
        afficher();
    });

    return marque;
}

// Daily / weekly panel.
void TFrmRendezVousSimple::construirePanneauJourSemaine(QWidget *c)
{
    m_panneauJS = new QWidget(c);
    m_panneauJS->setObjectName(u"PnlJourSemaine"_s);
    m_intervalleJS = listeIntervalle(m_panneauJS, "CbxIntervalleJS");
    m_uniteJS = new QComboBox(m_panneauJS);
    m_uniteJS->setObjectName(u"CbxUniteJS"_s);
    m_uniteJS->addItems({u"Jour"_s, u"Semaine"_s});
    connect(m_uniteJS, &QComboBox::activated, this, [this](int i) {
        lireControles();
        // Index 1 is "Semaine", so true selects weekly repetition.
        m_ed.choisirUniteJourSemaine(i == 1);
        afficher();
    });
    auto *ligneIntervalleJS = new QHBoxLayout;
    ligneIntervalleJS->addWidget(new QLabel(u"Répéter chaque"_s, m_panneauJS));
    ligneIntervalleJS->addWidget(m_intervalleJS);
    ligneIntervalleJS->addWidget(m_uniteJS);
    ligneIntervalleJS->addStretch(1);
    auto *ligneJours = new QHBoxLayout;
    // Monday first; index j of these buttons matches m_ed.jours()[j] and basculerJour(j), and
    // object names run BtnJour1 to BtnJour7.
    const QString noms[7] = {u"L"_s, u"Ma"_s, u"Me"_s, u"J"_s, u"V"_s, u"S"_s, u"D"_s};
    for (int j = 0; j < 7; ++j) {
        m_jours[j] = new QToolButton(m_panneauJS);
        m_jours[j]->setObjectName(u"BtnJour%1"_s.arg(j + 1));
        m_jours[j]->setText(noms[j]);
        m_jours[j]->setCheckable(true);
        m_jours[j]->setFixedSize(34, 34);
        m_jours[j]->setCursor(Qt::PointingHandCursor);
        // The click toggles the button's own checked state, but afficher then sets it again from
        // m_ed.jours(), so m_ed stays the only source of the selection.
        connect(m_jours[j], &QToolButton::clicked, this, [this, j] {
            lireControles();
            m_ed.basculerJour(j);
            afficher();
        });
        ligneJours->addWidget(m_jours[j]);
    }
    ligneJours->addStretch(1);
    m_phraseJS = new QLabel(m_panneauJS);
    m_phraseJS->setObjectName(u"LblPhraseJS"_s);
    m_finJS = interrupteur(m_panneauJS, "CbxFinJS");
    m_dateFinJS = new QDateEdit(m_panneauJS);
    m_dateFinJS->setObjectName(u"EdDateFinJS"_s);
    auto *ligneFinJS = new QHBoxLayout;
    ligneFinJS->addWidget(m_finJS);
    ligneFinJS->addWidget(m_dateFinJS);
    ligneFinJS->addStretch(1);
    auto *colJS = new QVBoxLayout(m_panneauJS);
    colJS->addLayout(ligneIntervalleJS);
    colJS->addLayout(ligneJours);
    colJS->addWidget(m_phraseJS);
    colJS->addLayout(ligneFinJS);
}

// Monthly / yearly panel.
void TFrmRendezVousSimple::construirePanneauMoisAn(QWidget *c)
{
    m_panneauMA = new QWidget(c);
    m_panneauMA->setObjectName(u"PnlMoisAn"_s);
    m_intervalleMA = listeIntervalle(m_panneauMA, "CbxIntervalleMA");
    m_uniteMA = new QComboBox(m_panneauMA);
    m_uniteMA->setObjectName(u"CbxUniteMA"_s);
    m_uniteMA->addItems({u"Mois"_s, u"Année"_s});
    connect(m_uniteMA, &QComboBox::activated, this, [this](int i) {
        lireControles();
        // Index 1 is "Année", so true selects yearly repetition.
        m_ed.choisirUniteMoisAn(i == 1);
        afficher();
    });
    auto *ligneIntervalleMA = new QHBoxLayout;
    ligneIntervalleMA->addWidget(new QLabel(u"Répéter chaque"_s, m_panneauMA));
    ligneIntervalleMA->addWidget(m_intervalleMA);
    ligneIntervalleMA->addWidget(m_uniteMA);
    ligneIntervalleMA->addStretch(1);
    m_rbLe = new QRadioButton(m_panneauMA);
    m_rbPremier = new QRadioButton(m_panneauMA);
    m_rbLe->setObjectName(u"RbLe"_s);
    m_rbPremier->setObjectName(u"RbPremier"_s);
    // The group makes the two options exclusive; their texts come from m_ed.legendeLe /
    // legendePremier in afficher.
    auto *options = new QButtonGroup(m_panneauMA);
    options->addButton(m_rbLe);
    options->addButton(m_rbPremier);
    for (QRadioButton *rb : {m_rbLe, m_rbPremier})
        connect(rb, &QRadioButton::clicked, this, [this] {
            lireControles();
            m_ed.choisirPremier(m_rbPremier->isChecked());
            afficher();
        });
    auto *ligneOptions = new QHBoxLayout;
    ligneOptions->addWidget(m_rbLe);
    ligneOptions->addWidget(m_rbPremier);
    ligneOptions->addStretch(1);
    m_phraseMA = new QLabel(m_panneauMA);
    m_phraseMA->setObjectName(u"LblPhraseMA"_s);
    m_finMA = interrupteur(m_panneauMA, "CbxFinMA");
    m_dateFinMA = new QDateEdit(m_panneauMA);
    m_dateFinMA->setObjectName(u"EdDateFinMA"_s);
    auto *ligneFinMA = new QHBoxLayout;
    ligneFinMA->addWidget(m_finMA);
    ligneFinMA->addWidget(m_dateFinMA);
    ligneFinMA->addStretch(1);
    auto *colMA = new QVBoxLayout(m_panneauMA);
    colMA->addLayout(ligneIntervalleMA);
    colMA->addLayout(ligneOptions);
    colMA->addWidget(m_phraseMA);
    colMA->addLayout(ligneFinMA);
}

// The end dates of both panels.
void TFrmRendezVousSimple::construireFinsRepetition()
{
    for (QDateEdit *d : {m_dateFinJS, m_dateFinMA}) {
        d->setDisplayFormat(u"dd/MM/yyyy"_s);
        d->setCalendarPopup(true);
        d->setFixedWidth(120);
    }
    // The switches have no m_ed setter of their own: lireControles reads isChecked into finJS /
    // finMA, and afficher then restyles the switch and enables or disables its date.
    for (QPushButton *b : {m_finJS, m_finMA})
        connect(b, &QPushButton::clicked, this, [this] {
            lireControles();
            afficher();
        });
}

// The appointment's parties.
QGroupBox *TFrmRendezVousSimple::construirePrestation(QWidget *c)
{
    auto *prestation = new QGroupBox(u"Prestation"_s, c);
    prestation->setObjectName(u"GbPrestation"_s);
    m_btnClient = new QPushButton(u"Client *"_s, prestation);
    m_btnClient->setObjectName(u"BtnClient"_s);
    m_lblClient = new QLabel(prestation);
    m_lblClient->setObjectName(u"LblClient"_s);
    m_lblClient->setFont(ui::uiFont(9, true));
    m_adresse1 = new QLabel(prestation);
    m_adresse2 = new QLabel(prestation);
    m_adresse1->setObjectName(u"LblAdresse1"_s);
    m_adresse2->setObjectName(u"LblAdresse2"_s);
    m_mobile = new QLabel(prestation);
    m_courriel = new QLabel(prestation);
    m_mobile->setObjectName(u"LblMobile"_s);
    m_courriel->setObjectName(u"LblCourriel"_s);
    m_btnPrestation = new QPushButton(u"Prestation *"_s, prestation);
    m_btnPrestation->setObjectName(u"BtnPrestation"_s);
    m_lblPrestation = new QLabel(prestation);
    m_lblPrestation->setObjectName(u"LblPrestation"_s);
    m_lblPrestation->setWordWrap(true);
    m_tarif = new QLineEdit(prestation);
    m_tarif->setObjectName(u"EdTarif"_s);
    // Together with the validator (0 to 999999, three decimals, French locale, so a comma is the
    // decimal sign), this allows e.g. "45,5" or "120" but not letters.
    m_tarif->setMaxLength(6);
    m_tarif->setFixedWidth(80);
    m_tarif->setAlignment(Qt::AlignRight);
    auto *validateur = new QDoubleValidator(0, 999999, 3, m_tarif);
    validateur->setLocale(QLocale(QLocale::French));
    validateur->setNotation(QDoubleValidator::StandardNotation);
    m_tarif->setValidator(validateur);
    m_tarif->setToolTip(kAideTarif);
    m_intervenant = new QComboBox(prestation);
    m_intervenant->setObjectName(u"CbxIntervenant"_s);
    // Editable without insertion, so a code outside the list can be typed; the event filter
    // installed on its line edit runs controlerIntervenant when that field loses focus.
    m_intervenant->setEditable(true);
    m_intervenant->setInsertPolicy(QComboBox::NoInsert);
    m_intervenant->setFixedWidth(110);
    m_intervenant->lineEdit()->installEventFilter(this);
    m_nomIntervenant = new QLabel(prestation);
    m_nomIntervenant->setObjectName(u"LblIntervenant"_s);
    // Fires on every keystroke as well; the name is found by a linear scan, the last matching code
    // wins, and an unknown code shows a blank name.
    connect(m_intervenant, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        QString nom;
        for (const Intervenant &i : m_intervenants)
            if (i.INT_CODE == t)
                nom = i.PRENOM_NOM;
        m_nomIntervenant->setText(nom);
    });
    connect(m_btnClient, &QPushButton::clicked, this, &TFrmRendezVousSimple::choisirClient);
    connect(m_btnPrestation, &QPushButton::clicked, this, &TFrmRendezVousSimple::choisirPrestation);

    // Rows 0 to 7 hold the fields; the stretch on row 8 keeps them at the top, and column 2 takes
    // the spare width.
    auto *grilleP = new QGridLayout(prestation);
    grilleP->addWidget(m_btnClient, 0, 0);
    grilleP->addWidget(m_lblClient, 0, 1, 1, 2);
    grilleP->addWidget(m_adresse1, 1, 1, 1, 2);
    grilleP->addWidget(m_adresse2, 2, 1, 1, 2);
    grilleP->addWidget(new QLabel(u"Mobile"_s, prestation), 3, 0);
    grilleP->addWidget(m_mobile, 3, 1, 1, 2);
    grilleP->addWidget(new QLabel(u"courriel"_s, prestation), 4, 0);
    grilleP->addWidget(m_courriel, 4, 1, 1, 2);
    grilleP->addWidget(m_btnPrestation, 5, 0);
    grilleP->addWidget(m_lblPrestation, 5, 1, 1, 2);
    grilleP->addWidget(new QLabel(u"Tarif  *"_s, prestation), 6, 0);
    auto *ligneTarif = new QHBoxLayout;
    ligneTarif->addWidget(m_tarif);
    ligneTarif->addWidget(new QLabel(u"€"_s, prestation));
    ligneTarif->addStretch(1);
    grilleP->addLayout(ligneTarif, 6, 1, 1, 2);
    grilleP->addWidget(new QLabel(u"Intervenant *"_s, prestation), 7, 0);
    grilleP->addWidget(m_intervenant, 7, 1);
    grilleP->addWidget(m_nomIntervenant, 7, 2);
    grilleP->setColumnStretch(2, 1);
    grilleP->setRowStretch(8, 1);
    return prestation;
}

// The two columns: the appointment on the left, its parties on the right.
void TFrmRendezVousSimple::construireDisposition(QWidget *c, QLabel *marque, QGroupBox *prestation)
{
    // Six columns, the last one stretching; both repetition panels span all six.
    auto *grille = new QGridLayout;
    grille->addWidget(new QLabel(u"Titre"_s, c), 0, 0);
    grille->addWidget(m_sujet, 0, 1, 1, 5);
    grille->addWidget(new QLabel(u"Date"_s, c), 1, 0);
    grille->addWidget(m_date, 1, 1);
    grille->addWidget(marque, 1, 2);
    auto *heures = new QHBoxLayout;
    heures->addWidget(new QLabel(u"De"_s, c));
    heures->addWidget(m_heureDebut);
    heures->addWidget(new QLabel(u"à"_s, c));
    heures->addWidget(m_heureFin);
    heures->addStretch(1);
    grille->addLayout(heures, 1, 3, 1, 3);
    grille->addWidget(new QLabel(u"Répétition"_s, c), 2, 0);
    grille->addWidget(m_freq, 2, 1, 1, 3);
    grille->addWidget(m_panneauJS, 3, 0, 1, 6);
    grille->addWidget(m_panneauMA, 4, 0, 1, 6);
    grille->setRowStretch(5, 1);
    grille->setColumnStretch(5, 1);

    // The appointment column and the parties box share the width 3 to 2.
    auto *principal = new QHBoxLayout(c);
    principal->setContentsMargins(12, 10, 12, 10);
    principal->addLayout(grille, 3);
    principal->addWidget(prestation, 2);
    colorerPanneau(m_panneauJS);
    colorerPanneau(m_panneauMA);
}

TFrmRendezVousSimple::~TFrmRendezVousSimple()
{
    // The fields lose the focus while they are destroyed: their checks must not run on a window half
    // gone.
    delete m_champDate;
    // Removing the filter stops focus-out events from the dying line edit reaching eventFilter
    // while this window is being destroyed.
    m_intervenant->lineEdit()->removeEventFilter(this);
}

void TFrmRendezVousSimple::charger(const RendezVous &row, const QDate &jour, const QTime &debut,
                                   const QTime &fin)
{
    // Reloads the provider list on each load; the blocker stops clear and addItem from firing the
    // name lookup while the list is half filled.
    m_intervenants = m_md.QrIntervenant();
    {
        const QSignalBlocker b(m_intervenant);
        m_intervenant->clear();
        for (const Intervenant &i : m_intervenants)
            m_intervenant->addItem(i.INT_CODE);
    }
    m_ed.charger(row, jour, debut, fin);
    afficher();
    // Client and service are shown in labels, not editable fields, so their codes at load are kept
    // here for modifie to compare.
    m_clientCharge = m_ed.cliCode;
    m_prestationChargee = m_ed.artCode;
    // Makes the next showEvent take a new snapshot of the fields as loaded.
    m_instantanePris = false;
}

bool TFrmRendezVousSimple::modifie() const
{
    // Besides the base class's check, changing the client or the service counts as a change when
    // its code differs from the one recorded by charger.
    return TFrmAjoutDataRef::modifie() || m_ed.cliCode != m_clientCharge ||
           m_ed.artCode != m_prestationChargee;
}

bool TFrmRendezVousSimple::abandonnerModifications()
{
    return MessageDlgInfoAsk(m_ui, AbandonSaisie);
}

void TFrmRendezVousSimple::afficher()
{
    // While this flag is set, lireControles returns at once, so a handler triggered by the setters
    // below cannot copy half-updated controls back into m_ed.
    m_affichage = true;
    // Blocks the combos' signals, so setCurrentIndex and setEditText here do not run their
    // handlers.
    const QSignalBlocker b1(m_intervenant), b2(m_freq), b3(m_uniteJS), b4(m_uniteMA);
    m_sujet->setText(m_ed.sujet);
    m_champDate->setDate(m_ed.jour());
    m_heureDebut->setTime(m_ed.heureDebut);
    m_heureFin->setTime(m_ed.heureFin);
    m_freq->setCurrentIndex(m_ed.frequence());

    m_panneauJS->setVisible(m_ed.panneauJSOuvert());
    // The fixed height of 0 keeps the hidden panel's grid row from taking room; the open panel
    // gets its constant height.
    m_panneauJS->setFixedHeight(m_ed.panneauJSOuvert() ? HauteurPanneauJS : 0);
    m_panneauMA->setVisible(m_ed.panneauMAOuvert());
    m_panneauMA->setFixedHeight(m_ed.panneauMAOuvert() ? HauteurPanneauMA : 0);

    m_intervalleJS->setEditText(m_ed.intervalleJS);
    m_intervalleMA->setEditText(m_ed.intervalleMA);
    // The unit combos follow the frequency: weekly selects "Semaine", yearly selects "Année", and
    // anything else selects index 0.
    m_uniteJS->setCurrentIndex(m_ed.frequence() == ToutesLesSemaines ? 1 : 0);
    m_uniteMA->setCurrentIndex(m_ed.frequence() == TousLesAns ? 1 : 0);
    const QColor accent = colorFromDelphi(palette::Accent);
    for (int j = 0; j < 7; ++j) {
        const bool on = m_ed.jours()[size_t(j)];
        m_jours[j]->setChecked(on);
        m_jours[j]->setStyleSheet(
            on ? u"QToolButton { background: %1; color: white; border: none; border-radius: 17px; font-weight: bold; }"_s
                     .arg(accent.name())
               : u"QToolButton { background: #d6d6d6; color: #707070; border: none; border-radius: 17px; }"_s);
    }
    // m_ed.phrase() is shown only on the open panel; the closed panel's label is cleared.
    m_phraseJS->setText(m_ed.panneauJSOuvert() ? m_ed.phrase() : QString());
    m_rbLe->setText(m_ed.legendeLe());
    m_rbPremier->setText(m_ed.legendePremier());
    m_rbPremier->setChecked(m_ed.premier());
    m_rbLe->setChecked(!m_ed.premier());
    m_phraseMA->setText(m_ed.panneauMAOuvert() ? m_ed.phrase() : QString());
    m_dateFinJS->setDate(m_ed.dateFinJS);
    m_dateFinMA->setDate(m_ed.dateFinMA);
    for (auto [bouton, on] : {std::pair{m_finJS, m_ed.finJS}, std::pair{m_finMA, m_ed.finMA}}) {
        ui::ColorSwitch(bouton, on);
        // The dot moves to the right when the switch is on, like a toggle slider.
        bouton->setText(on ? u"Jusqu'au  ●"_s : u"●  Jusqu'au"_s);
        bouton->setStyleSheet(
            on ? u"QPushButton { background: %1; color: white; border: none; border-radius: 11px; padding: 3px; }"_s
                     .arg(accent.name())
               : u"QPushButton { background: #d6d6d6; color: #505050; border: none; border-radius: 11px; padding: 3px; }"_s);
    }
    m_dateFinJS->setEnabled(m_ed.finJS);
    m_dateFinMA->setEnabled(m_ed.finMA);

    m_lblClient->setText(m_md.raisonSociale(m_ed.cliCode));
    const LignesAdresse adresse = m_md.adresseClient(m_ed.cliCode);
    m_adresse1->setText(adresse.ligne1);
    m_adresse2->setText(adresse.ligne2);
    // A client without this row shows a blank mobile number and email address.
    const std::optional<db::Row> sap = m_md.QrCliSAP(m_ed.cliCode);
    m_mobile->setText(sap ? sap->text(u"TELEPHONEPORTABLE"_s) : QString());
    m_courriel->setText(sap ? sap->text(u"ADRESSEMAIL"_s) : QString());
    m_lblPrestation->setText(m_md.libelleArticle(m_ed.artCode));
    m_tarif->setText(m_ed.tarif);
    m_intervenant->setEditText(m_ed.intCode);
    // m_intervenant's signals are blocked above, so its currentTextChanged lookup does not run and
    // the name is found here instead.
    QString nom;
    for (const Intervenant &i : m_intervenants)
        if (i.INT_CODE == m_ed.intCode)
            nom = i.PRENOM_NOM;
    m_nomIntervenant->setText(nom);
    m_affichage = false;
}

void TFrmRendezVousSimple::lireControles()
{
    // Skipped while afficher is running (see m_affichage).
    if (m_affichage)
        return;
    // Only free-text and toggle state is read here; the day, frequency, units, weekdays and
    // monthly option reach m_ed through their own m_ed calls.
    m_ed.sujet = m_sujet->text();
    m_ed.heureDebut = m_heureDebut->time();
    m_ed.heureFin = m_heureFin->time();
    m_ed.intervalleJS = m_intervalleJS->currentText();
    m_ed.intervalleMA = m_intervalleMA->currentText();
    m_ed.finJS = m_finJS->isChecked();
    m_ed.finMA = m_finMA->isChecked();
    m_ed.dateFinJS = m_dateFinJS->date();
    m_ed.dateFinMA = m_dateFinMA->date();
    m_ed.tarif = m_tarif->text();
    // Trimmed, so "  ABC " is stored and compared as "ABC".
    m_ed.intCode = m_intervenant->currentText().trimmed();
}

void TFrmRendezVousSimple::choisirClient()
{
    runAction(m_ui, [this] {
        const std::optional<ClientChoisi> client = m_ui.selectClient(RegleChoixClient::Tous);
        // Cancelling the client picker leaves the form untouched.
        if (!client)
            return;
        lireControles();
        m_ed.cliCode = client->code;
        afficher();
    });
}

void TFrmRendezVousSimple::choisirPrestation()
{
    runAction(m_ui, [this] {
        // Opens the service picker modally on the same database; cancelling it changes nothing.
        if (const std::optional<LignePrestation> ligne = SelectPrestation(m_md.data().db(), this))
            prestationChoisie(*ligne);
    });
}

void TFrmRendezVousSimple::prestationChoisie(const LignePrestation &ligne)
{
    lireControles();
    m_ed.artCode = ligne.ART_CODE;
    // Choosing a service replaces both the provider and the tariff with the service's own; a
    // service without a price clears the tariff, and a price of 30 shows as "30,00".
    m_ed.intCode = ligne.INT_CODE;
    m_ed.tarif = ligne.ART_PRIX_BRUT ? montant(*ligne.ART_PRIX_BRUT) : QString();
    afficher();
}

bool TFrmRendezVousSimple::controlerIntervenant()
{
    const QString texte = m_intervenant->currentText().trimmed();
    // An empty field counts as known here, so this check only rejects codes that are not in the
    // loaded list; "XYZ" not in the list gets the focus, a tooltip under the combo, a balloon and
    // false.
    const bool connu =
        texte.isEmpty() || std::any_of(m_intervenants.begin(), m_intervenants.end(),
                                       [&](const Intervenant &i) { return i.INT_CODE == texte; });
    if (connu) {
        QToolTip::hideText();
        return true;
    }
    m_intervenant->setFocus();
    QToolTip::showText(m_intervenant->mapToGlobal(QPoint(0, m_intervenant->height())), kValeurAbsente,
                       m_intervenant);
    m_ui.balloon(u"Intervenant"_s, kValeurAbsente);
    return false;
}

void TFrmRendezVousSimple::focusSur(EditeurRendezVous::Champ champ)
{
    switch (champ) {
    case EditeurRendezVous::Champ::Jours:
        // The weekday error focuses the Monday button.
        m_jours[0]->setFocus();
        break;
    case EditeurRendezVous::Champ::Client:
        m_btnClient->setFocus();
        break;
    case EditeurRendezVous::Champ::Prestation:
        m_btnPrestation->setFocus();
        break;
    case EditeurRendezVous::Champ::Tarif:
        m_tarif->setFocus();
        break;
    case EditeurRendezVous::Champ::Intervenant:
        m_intervenant->setFocus();
        break;
    case EditeurRendezVous::Champ::Intervalle:
        (m_ed.panneauJSOuvert() ? m_intervalleJS : m_intervalleMA)->setFocus();
        break;
    case EditeurRendezVous::Champ::HeureFin:
        m_heureFin->setFocus();
        break;
    case EditeurRendezVous::Champ::Aucun:
        break;
    }
}

void TFrmRendezVousSimple::sauvegarder()
{
    runAction(m_ui, [this] {
        // Checks run in order: date field first, then the provider code, then m_ed.verifier; the
        // first failure stops the save and the dialog stays open.
        if (!m_champDate->controler())
            return;
        lireControles();
        if (!controlerIntervenant())
            return;
        const EditeurRendezVous::Verification v = m_ed.verifier();
        if (!v.ok()) {
            // Shows verifier's message, then puts the focus on the field it names.
            MessageDlgErreur(m_ui, v.message);
            focusSur(v.focus);
            return;
        }
        accept();
    });
}

void TFrmRendezVousSimple::showEvent(QShowEvent *event)
{
    TFrmAjoutDataRef::showEvent(event);
    // The fields as shown are the starting point: showing them rewrites some texts in their format.
    if (!m_instantanePris) {
        m_instantanePris = true;
        prendreInstantane();
    }
    m_sujet->setFocus();
}

bool TFrmRendezVousSimple::eventFilter(QObject *watched, QEvent *event)
{
    // The isVisible guard keeps a focus loss while the window is hidden or closing from showing
    // the error.
    if (watched == m_intervenant->lineEdit() && event->type() == QEvent::FocusOut && isVisible())
        controlerIntervenant();
    return TFrmAjoutDataRef::eventFilter(watched, event);
}

std::optional<RendezVous> CreerRendezvousSimple(TMdPlanning &md, UserInterfacePort &ui, const Clock &clock,
                                                const RendezVous &row, const QDate &jour, const QTime &debut,
                                                const QTime &fin, QWidget *parent)
{
    // The dialog lives on the stack; on cancel nullopt is returned, otherwise the editor builds
    // the result.
    TFrmRendezVousSimple fenetre(md, ui, clock, parent);
    fenetre.charger(row, jour, debut, fin);
    if (fenetre.exec() != QDialog::Accepted)
        return std::nullopt;
    return fenetre.editeur().resultat();
}

// --- Service picker --------------------------------------------------------------------------------

TFrmAidePrestation::TFrmAidePrestation(db::Database &database, QWidget *parent)
    : TFrmSelection_Aide(parent), m_db(database), m_model(new QStandardItemModel(this))
{
    // The picker's filters sit above the list, and each change runs the search again.
    setObjectName(u"FrmAidePrestation"_s);
    setWindowTitle(u"Sélection prestation"_s);
    lblTitle()->setText(u"Sélection prestation"_s);

    m_filtre = new PanneauFiltre(
        {{u"Actifs"_s, u"RbActifs"_s}, {u"Inactifs"_s, u"RbInactifs"_s}, {u"Tous"_s, u"RbTous"_s}}, 2,
        content());
    // Clicking a state choice runs the search again at once.
    connect(m_filtre, &PanneauFiltre::choixClique, this, &TFrmAidePrestation::rechercher);
    m_code = new QLineEdit(m_filtre);
    m_code->setObjectName(u"EdRechCode"_s);
    m_code->setMaxLength(15);
    m_code->setPlaceholderText(u"Référence"_s);
    m_code->setToolTip(u"Saisir la référence de la prestation ou une partie de celle-ci"_s);
    m_code->setFixedWidth(echelle(this, 114));
    m_libelle = new QLineEdit(m_filtre);
    m_libelle->setObjectName(u"EdRechLibelle"_s);
    m_libelle->setPlaceholderText(u"Libellé"_s);
    m_libelle->setToolTip(u"Saisir le libellé de la prestation ou une partie de celui-ci"_s);
    for (QLineEdit *e : {m_code, m_libelle})
        connect(e, &QLineEdit::textChanged, this, &TFrmAidePrestation::rechercher);
    m_filtre->ajouterChamps({m_code, m_libelle});
    // The filter is put at the top of the content area; the cast expects that content's layout to
    // be a QVBoxLayout.
    static_cast<QVBoxLayout *>(content()->layout())->insertWidget(0, m_filtre);

    m_model->setHorizontalHeaderLabels(
        {u"Réf. prestation"_s, u"Libellé"_s, u"Libellé tarif"_s, u"Prix de vente"_s});
    setModel(m_model);
    // Column widths are recomputed whenever the side menu opens or closes, and once now for the
    // current state.
    connect(this, &FramedDialog::menuBascule, this, &TFrmAidePrestation::largeurs);
    largeurs(menuOuvert());
}

void TFrmAidePrestation::largeurs(bool menuOuvert)
{
    // The label column and its field take the width the side menu gives back.
    const int extra = menuOuvert ? 0 : echelle(this, 298);
    const int widths[] = {114, 298, 105, 94};
    for (int c = 0; c < 4; ++c)
        DbgListe()->setColumnWidth(c, echelle(this, widths[c]) + (c == 1 ? extra : 0));
    m_libelle->setFixedWidth(echelle(this, 298) + extra);
}

void TFrmAidePrestation::rechercher()
{
    FiltrePrestation f;
    // The state comes from the radio buttons; when neither Actifs nor Inactifs is checked, the
    // filter is Tous.
    f.etat = RbActifs()->isChecked()     ? FiltrePrestation::Actifs
             : RbInactifs()->isChecked() ? FiltrePrestation::Inactifs
                                         : FiltrePrestation::Tous;
    f.code = m_code->text();
    f.libelle = m_libelle->text();
    // m_lignes keeps the same order as the model rows, so a row index from the list maps straight
    // back to its LignePrestation.
    m_lignes = RecherchePrestations(m_db, f);
    m_model->removeRows(0, m_model->rowCount());
    for (const LignePrestation &l : m_lignes) {
        auto *prix = new QStandardItem(l.ART_PRIX_BRUT ? montant(*l.ART_PRIX_BRUT) : QString());
        prix->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_model->appendRow({new QStandardItem(l.ART_CODE), new QStandardItem(l.ART_LIBCOURT),
                            new QStandardItem(l.ART_TAR_LIB), prix});
    }
    // Selects the first result when there is one, then updates the navigation buttons for the new
    // row count.
    if (m_model->rowCount() > 0)
        DbgListe()->setCurrentIndex(m_model->index(0, 0));
    navigation()->majBoutons();
}

std::optional<LignePrestation> TFrmAidePrestation::ligneCourante() const
{
    const int i = ligneChoisie();
    // Rejects no selection (-1) and an index outside the current results.
    if (i < 0 || i >= int(m_lignes.size()))
        return std::nullopt;
    return m_lignes[size_t(i)];
}

void TFrmAidePrestation::showEvent(QShowEvent *event)
{
    TFrmSelection_Aide::showEvent(event);
    // Searches on showing, so the list is filled when the picker opens.
    rechercher();
    m_code->setFocus();
}

std::optional<LignePrestation> SelectPrestation(db::Database &database, QWidget *parent)
{
    // The picker lives on the stack; nullopt on cancel, otherwise the selected row, which can
    // still be empty.
    TFrmAidePrestation fenetre(database, parent);
    if (fenetre.exec() != QDialog::Accepted)
        return std::nullopt;
    return fenetre.ligneCourante();
}

} // namespace velora
