/*
 * Window for picking the invoice that goes on a payment request. A period bar with two date fields
 * and calendar buttons sits above a seven-column list filled from the TMdDdeLstFacturesSP module.
 * ouvrir must run before exec: it opens the module, copies its period into the fields and fills
 * the list. "Rechercher" checks the typed period, hands it to the module and refills the list. The
 * actions and factureChoisie find the current invoice by row index in QrSelect, so list rows must
 * keep the module's order. SelectFactureDdePaiement runs the dialog and returns an invoice only
 * when it is accepted.
 */
#include "invoices/ui/FDdeLstFacturesSP.h"

#include "base/Clock.h"
#include "base/UFormat.h"
#include "base/ui/UChampDate.h"
#include "base/ui/UComponents.h"
#include "invoices/ui/UGrilleSP.h"

#include <QAction>
#include <QCalendarWidget>
#include <QHBoxLayout>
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

struct Colonne
{
    const char *entete;
    int largeur;
    Qt::Alignment alignement;
};

// Column order here is the order remplir appends cells in. The widths are passed to
// ajusterColonnes, and ColObjet, ColValidee and ColReglee index into this table.
const Colonne Colonnes[] = {
    {"N° facture", 114, Qt::AlignLeft}, {"Objet", 279, Qt::AlignLeft},    {"Date", 64, Qt::AlignLeft},
    {"Montant", 81, Qt::AlignRight},    {"Validée", 64, Qt::AlignCenter}, {"Réglée", 64, Qt::AlignCenter},
    {"le...", 81, Qt::AlignLeft},
};
// The Objet column is the one named to ajusterColonnes alongside the widths.
constexpr int ColObjet = 1;
// Columns 4 and 5 get the centred check box delegate, since they show a flag rather than text.
constexpr int ColValidee = 4;
constexpr int ColReglee = 5;

QList<int> largeurs()
{
    QList<int> l;
    for (const Colonne &c : Colonnes)
        l << c.largeur;
    return l;
}

} // namespace

// m_champDebut and m_champFin start null because their error marks are only created in the body.
// Both actions are added through ajouterAction with the same last argument, 1.
TFrmDdeLstFacturesSP::TFrmDdeLstFacturesSP(ContexteFactures contexte, const QString &cliCode, QWidget *parent)
    : TFrmSelection_Aide(parent), m_contexte(contexte), m_md(contexte, cliCode),
      m_model(new QStandardItemModel(this)), m_edDebut(new QLineEdit), m_edFin(new QLineEdit),
      m_champDebut(nullptr), m_champFin(nullptr), m_rechercher(new QPushButton(u"Rechercher"_s)),
      m_visualiser(ajouterAction(u"VISUALISER"_s, {}, 1)), m_verifier(ajouterAction(u"VERIFIER"_s, {}, 1))
{
    setObjectName(u"FrmDdeLstFacturesSP"_s);
    setWindowTitle(u"Sélection d'une facture"_s);
    lblTitle()->setText(u"Factures du client "_s + cliCode + u" pour une demande de paiement"_s);
    m_visualiser->setObjectName(u"ActVisualiser"_s);
    m_verifier->setObjectName(u"ActVerifier"_s);

    auto *panneau = new QWidget(content());
    panneau->setObjectName(u"PnlPeriode"_s);
    auto *ligne = new QHBoxLayout(panneau);
    ligne->setContentsMargins(8, 8, 8, 8);
    // Moves the edit into the panel and sizes it by the window's scale. It lays out label, edit,
    // calendar button and error mark in that order. setBuddy lets the label's mnemonic move focus
    // to the edit.
    const auto champ = [&](QLineEdit *edit, const char *nom, const QString &libelle, QLabel *marque,
                           ChampDate *date) {
        edit->setParent(panneau);
        edit->setObjectName(QString::fromLatin1(nom));
        edit->setFixedWidth(echelleSP(this, 90));
        auto *label = new QLabel(libelle, panneau);
        label->setBuddy(edit);
        ligne->addWidget(label);
        ligne->addWidget(edit);
        ligne->addWidget(boutonCalendrier(date, nom));
        ligne->addWidget(marque);
        ligne->addSpacing(12);
    };
    QLabel *marqueDebut = creerMarqueErreur(panneau);
    QLabel *marqueFin = creerMarqueErreur(panneau);
    marqueDebut->setObjectName(u"LblErreurDateDebut"_s);
    marqueFin->setObjectName(u"LblErreurDateFin"_s);
    // The ChampDate objects must exist before champ() runs, because boutonCalendrier reads the
    // edit and date through them.
    m_champDebut = new ChampDate(m_edDebut, marqueDebut, contexte.ui, contexte.clock, this);
    m_champFin = new ChampDate(m_edFin, marqueFin, contexte.ui, contexte.clock, this);
    champ(m_edDebut, "EdDateDebut", u"Période du"_s, marqueDebut, m_champDebut);
    champ(m_edFin, "EdDateFin", u"au"_s, marqueFin, m_champFin);
    m_rechercher->setParent(panneau);
    m_rechercher->setObjectName(u"BtnRechercher"_s);
    m_rechercher->setAutoDefault(false);
    ui::attachListHover(m_rechercher);
    ligne->addWidget(m_rechercher);
    ligne->addStretch(1);
    // Puts the period bar above the list. This relies on content() having a QVBoxLayout, which the
    // static_cast does not check.
    static_cast<QVBoxLayout *>(content()->layout())->insertWidget(0, panneau);

    QStringList entetes;
    for (const Colonne &c : Colonnes)
        entetes << QString::fromUtf8(c.entete);
    m_model->setHorizontalHeaderLabels(entetes);
    setModel(m_model);
    // The delegates are parented to the list, so they are deleted with it.
    DbgListe()->setItemDelegateForColumn(ColValidee, new CaseCocheeCentree(DbgListe()));
    DbgListe()->setItemDelegateForColumn(ColReglee, new CaseCocheeCentree(DbgListe()));
    ajusterColonnes(DbgListe(), largeurs(), {ColObjet});

    connect(m_rechercher, &QPushButton::clicked, this, &TFrmDdeLstFacturesSP::rechercher);
    connect(m_visualiser, &QAction::triggered, this, &TFrmDdeLstFacturesSP::ActVisualiserExecute);
    connect(m_verifier, &QAction::triggered, this, &TFrmDdeLstFacturesSP::ActVerifierExecute);
}

TFrmDdeLstFacturesSP::~TFrmDdeLstFacturesSP()
{
    // A field losing the focus while the window is torn down must not reach its mark, gone already.
    delete m_champDebut;
    delete m_champFin;
}

QToolButton *TFrmDdeLstFacturesSP::boutonCalendrier(ChampDate *champ, const char *nom)
{
    auto *bouton = new QToolButton(champ->edit()->parentWidget());
    // For "EdDateDebut", mid(2) drops "Ed" and the button is named "BtnCalendrierDateDebut".
    bouton->setObjectName(u"BtnCalendrier"_s + QString::fromLatin1(nom).mid(2));
    bouton->setText(u"\u25BE"_s);
    // With NoFocus, a click leaves the keyboard focus in the date field.
    bouton->setFocusPolicy(Qt::NoFocus);
    connect(bouton, &QToolButton::clicked, this, [this, champ] {
        // Each click builds a new popup. WA_DeleteOnClose frees it once a date is picked or the
        // popup is dismissed.
        auto *calendrier = new QCalendarWidget(this);
        calendrier->setWindowFlags(Qt::Popup);
        calendrier->setAttribute(Qt::WA_DeleteOnClose);
        calendrier->setFirstDayOfWeek(Qt::Monday);
        calendrier->setGridVisible(true);
        const QDate actuelle = champ->date();
        // An empty or invalid field opens the calendar on today, as given by the context's clock.
        calendrier->setSelectedDate(actuelle.isValid() ? actuelle : m_contexte.clock.today());
        connect(calendrier, &QCalendarWidget::clicked, this, [champ, calendrier](QDate d) {
            champ->setDate(d);
            calendrier->close();
            champ->edit()->setFocus();
        });
        // Placed just below the edit's bottom-left corner, in screen coordinates.
        calendrier->move(champ->edit()->mapToGlobal(QPoint(0, champ->edit()->height())));
        calendrier->show();
    });
    return bouton;
}

void TFrmDdeLstFacturesSP::ouvrir()
{
    m_md.ouvrir();
    m_champDebut->setDate(m_md.periode().debut);
    m_champFin->setDate(m_md.periode().fin);
    remplir();
}

void TFrmDdeLstFacturesSP::remplir()
{
    // The model is rebuilt from scratch each time, so model row i is always QrSelect()[i].
    m_model->removeRows(0, m_model->rowCount());
    const auto texte = [](const QString &t, Qt::Alignment a = Qt::AlignLeft) {
        auto *item = new QStandardItem(t);
        item->setTextAlignment(a | Qt::AlignVCenter);
        return item;
    };
    const auto coche = [](const QString &flag) {
        auto *item = new QStandardItem;
        // Only "T" ticks the box; any other flag, empty included, leaves it clear.
        item->setData(flag == u"T" ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        return item;
    };
    for (const FactureEligible &f : m_md.QrSelect()) {
        m_model->appendRow({texte(f.DF_NUM), texte(f.DF_REF), texte(formatDate(f.DF_DATE.date())),
                            texte(formatMontant(f.DF_MONTANT), Qt::AlignRight), coche(f.DF_VALIDE),
                            coche(f.DF_REGLEE), texte(formatDate(f.DF_DATE_REGLEE.date()))});
    }
    ajusterColonnes(DbgListe(), largeurs(), {ColObjet});
    // With an empty list no row is current, so courante() returns nullptr and both actions do
    // nothing.
    if (m_model->rowCount() > 0)
        DbgListe()->setCurrentIndex(m_model->index(0, 0));
    // The navigation buttons are refreshed after the current row is set, so they reflect the new
    // list.
    navigation()->majBoutons();
}

void TFrmDdeLstFacturesSP::rechercher()
{
    runAction(m_contexte.ui, [this] {
        const PeriodeControlee r =
            ControlePeriode(m_contexte.ui, m_edDebut->text(), m_edFin->text(), m_contexte.clock.today());
        if (!r.periode) {
            (r.focus == PeriodeControlee::DateFin ? m_edFin : m_edDebut)->setFocus();
            return;
        }
        m_md.rechercher(*r.periode);
        remplir();
    });
}

const FactureEligible *TFrmDdeLstFacturesSP::courante() const
{
    const int ligne = ligneChoisie();
    // This rejects -1 (no selection) and any row the module no longer has.
    if (ligne < 0 || ligne >= int(m_md.QrSelect().size()))
        return nullptr;
    // The pointer refers into QrSelect, so it is only valid until the next search refills it.
    return &m_md.QrSelect()[ligne];
}

std::optional<FactureChoisie> TFrmDdeLstFacturesSP::factureChoisie() const
{
    const FactureEligible *f = courante();
    if (!f)
        return std::nullopt;
    return FactureChoisie{f->DF_NUM, f->CLI_CODE, f->DF_DATE};
}

void TFrmDdeLstFacturesSP::ActVisualiserExecute()
{
    const FactureEligible *f = courante();
    if (!f)
        return;
    // The invoice's keys are copied into a local before the detail window runs.
    const FactureAfficher facture{f->DF_DATE, f->DF_TYPE, f->DF_NUM, f->CLI_CODE};
    runAction(m_contexte.ui, [&] { m_contexte.ui.detailFactureSP(facture); });
}

void TFrmDdeLstFacturesSP::ActVerifierExecute()
{
    const FactureEligible *f = courante();
    if (!f)
        return;
    // Number and type are copied, so the call does not read through f while Verifier runs.
    const QString num = f->DF_NUM;
    const QString type = f->DF_TYPE;
    runAction(m_contexte.ui, [&] { m_md.Verifier(num, type); });
}

std::optional<FactureChoisie> SelectFactureDdePaiement(const ContexteFactures &contexte,
                                                       const QString &cliCode, QWidget *parent)
{
    // The window lives on the stack. A failure in ouvrir propagates before exec, so the window is
    // never shown.
    TFrmDdeLstFacturesSP fenetre(contexte, cliCode, parent);
    fenetre.ouvrir();
    if (fenetre.exec() != QDialog::Accepted)
        return std::nullopt;
    // An accepted dialog with no current row still yields nullopt, through courante().
    return fenetre.factureChoisie();
}

} // namespace velora
