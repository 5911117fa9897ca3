/*
 * Gives every window its common look. InitComposant walks a window and its descendants, setting
 * dynamic properties (title, mandatory, glow, toolbar, band) from object names and texts for the
 * application style sheet to select on. It applies per-type settings and installs the
 * Enter-moves-on filter once per edit. applicationStyleSheet loads the sheet from resources and
 * replaces @colour names with palette colours. The hover helpers install filters that call
 * ColorGlassButton or ColorGlassBtnListe, which also set properties. setFlag and installOnce make
 * repeated calls change nothing, so restyling runs at every show.
 */
#include "base/ui/UComponents.h"

#include "base/ui/Icons.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace velora::ui {

namespace {

// Component-pack panels drawn in band grey (upper-cased names).
const QStringList BandPanels = {
    u"ADVPANELBTNHAUT"_s,
    u"ADVPANELBTNBAS"_s,
    u"PNLSEPARATION"_s,
    u"PNLPCHIFFRESCLES"_s,
    u"PNLCHIFFRESCLESFACT"_s,
    u"PNLCHRGMOISGLOBAL1"_s,
    u"PNLCHRGMOISGLOBAL3"_s,
    u"PNLCHRGANNEEGLOBAL1"_s,
    u"PNLCHRGANNEEGLOBAL3"_s,
    u"PNLFACTENATTENTE1"_s,
    u"PNLFACTENATTENTE3"_s,
    u"PNLFACTENATTENTE5"_s,
    u"PNLCHIFFRESCLES1"_s,
    u"PNLCHIFFRESCLES3"_s,
    u"PNLCHIFFRESCLES5"_s,
    u"PNLTOPCLIENTS1"_s,
    u"PNLTOPCLIENTS3"_s,
    u"PNLTOPCLIENTS5"_s,
    u"PNLTOPARTICLES1"_s,
    u"PNLTOPARTICLES3"_s,
    u"PNLTOPARTICLES5"_s,
    u"PNLCOMPTACHARGESMOIS1"_s,
    u"PNLCOMPTACHARGESMOIS3"_s,
    u"PNLCOMPTACHARGESMOIS5"_s,
    u"PNLCOMPTACHARGESANNEE1"_s,
    u"PNLCOMPTACHARGESANNEE3"_s,
    u"PNLCOMPTACHARGESANNEE5"_s,
    u"PNLCPTTRESO1"_s,
    u"PNLCPTTRESO3"_s,
    u"PNLTVA1"_s,
    u"PNLTVA3"_s,
    u"PNLRECHERCHE"_s,
};

// Glow buttons drawn quiet; the list is shared with the host application's windows.
const QStringList QuietGlowButtons = {
    u"BtnParametrage"_s,
    u"BtnParametrage_Appli"_s,
    u"BtnParametrageMessagerie"_s,
    u"BtnExercice"_s,
    u"BtnParamTVA"_s,
    u"BtnTaux"_s,
    u"BtnContFormPro"_s,
    u"BtnACRE"_s,
    u"BtnPosteTreso"_s,
    u"BtnBanque"_s,
    u"BtnUnite"_s,
    u"BtnCatJur"_s,
    u"BtnCodePostaux"_s,
    u"BtnTypeSuivi"_s,
    u"BtnFamille"_s,
    u"BtnSousFamille"_s,
    u"BtnEcoPart"_s,
    u"BtnEcheancePai"_s,
    u"BtnModePaiement"_s,
    u"BtnArticlesPrestations"_s,
    u"BtnGestionDeStock"_s,
    u"BtnGestionClients"_s,
    u"BtnGestionContacts"_s,
    u"BtnMnuHistoriqueClient"_s,
    u"BtnMnuExporterCli"_s,
    u"BtnMnuImporterCli"_s,
    u"BtnMnuNote"_s,
    u"BtnMnuCarte"_s,
    u"BtnMnuMailCli"_s,
    u"BtnMnuPrepaDeclaTVA"_s,
    u"BtnMnuPrepaAcompteTVA"_s,
    u"BtnMnuRapportParTauxTVA"_s,
    u"BtnMnuRapportDetailleTVA"_s,
    u"BtnMntGrandLivre"_s,
    u"BtnMnuBordereauxChq"_s,
    u"BtnMnuChargesSociales"_s,
    u"BtnMnuReglementChargesSoc"_s,
    u"BtnMnuJournaux"_s,
    u"BtnMnuResultatCA"_s,
    u"BtnPlanComptable"_s,
    u"BtnMnuRecettes"_s,
    u"BtnMnuDepenses"_s,
    u"BtnMnuLivreTreso"_s,
    u"BtnMnuReglementEnAtt"_s,
    u"BtnMnuReglementseffectues"_s,
    u"BtnMnuVirement"_s,
    u"BtnBordereauRemiseChq"_s,
    u"BtnMnuGestionChargesSociales"_s,
    u"BtnMnuGestionRgltChargesSoc"_s,
    u"BtnMnuGestListeAttestations"_s,
    u"BtnMnuGestResultatCA"_s,
    u"BtnMnuGestAttestationSP"_s,
};

// The image shown by every button that goes back to a list.
constexpr int BackImageIndex = 9;

// Style sheet selectors on dynamic properties are only evaluated again when the widget is
// unpolished and polished; update then schedules the repaint.
void repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// Sets a dynamic property and reports whether it changed, so that repeated styling is cheap.
bool setFlag(QWidget *w, const char *name, const QVariant &value)
{
    // Returns false only when the stored value already compares equal, so callers repolish just
    // the widgets whose look really changed.
    if (w->property(name) == value)
        return false;
    w->setProperty(name, value);
    return true;
}

// Enter in an edit field moves the focus on, unless the window previews keys itself.
class EnterMovesOn : public QObject
{
public:
    using QObject::QObject;

protected:
    // Turns Return or Enter into a Tab press on the same widget, so the widget's own focus
    // handling moves on to the next control.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        // A window sets its "keyPreview" property to true to keep Enter for its own key handling.
        if (!w || w->window()->property("keyPreview").toBool())
            return false;
        // An open completer or drop-down takes Enter as the choice.
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->view()->isVisible())
            return false;
        // The Tab is sent synchronously and passes back through this filter, which lets it go
        // because it is not Enter; returning true then swallows the Enter.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &tab);
        return true;
    }
};

// Mouse-over feedback for a button: Glass marks it hot on enter, List passes hover blue on enter
// and white on leave, which ColorGlassBtnListe compares against hover blue.
class HoverFeedback : public QObject
{
public:
    enum Kind { Glass, List };
    HoverFeedback(QAbstractButton *button, Kind kind) : QObject(button), m_kind(kind) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || (event->type() != QEvent::Enter && event->type() != QEvent::Leave))
            return false;
        const bool hot = event->type() == QEvent::Enter;
        if (m_kind == Glass)
            ColorGlassButton(button, hot);
        else
            ColorGlassBtnListe(button, colorFromDelphi(hot ? palette::HoverBlue : palette::White));
        // The events are only observed, never consumed.
        return false;
    }

private:
    Kind m_kind;
};

// The property marks the widget as already filtered, so a second call deletes the new filter
// instead of stacking it; callers may pass a fresh filter every time. The filter becomes the
// widget's child and dies with it.
void installOnce(QWidget *w, const char *flag, QObject *filter)
{
    if (w->property(flag).toBool()) {
        delete filter;
        return;
    }
    w->setProperty(flag, true);
    filter->setParent(w);
    w->installEventFilter(filter);
}

// Quiet or filled comes from the exact name; the aqua list serves uncaptioned buttons and the
// black list captioned ones. An absent "imageIndex" gives -1, which leaves the icon alone, unless
// the name starts with BTNRETOUR in any case.
void styleGlowButton(GlowButton *button)
{
    const QString name = button->objectName();
    setFlag(button, "glow", isQuietGlowButton(name) ? u"quiet"_s : u"filled"_s);
    const ImageList list = button->text().isEmpty() ? ImageList::Aqua : ImageList::Black;
    int index = button->property("imageIndex").isValid() ? button->property("imageIndex").toInt() : -1;
    if (name.startsWith(u"BTNRETOUR"_s, Qt::CaseInsensitive))
        index = BackImageIndex;
    // "shownImage" holds index + 1 so an unset property (reading 0) means nothing shown: index 0
    // is stored as 1, and a later run with index 0 skips setIcon.
    if (index >= 0 && button->property("shownImage").toInt() != index + 1) {
        button->setIcon(listIcon(list, index));
        button->setProperty("shownImage", index + 1);
    }
    button->setToolButtonStyle(button->text().isEmpty() ? Qt::ToolButtonIconOnly
                                                        : Qt::ToolButtonTextBesideIcon);
}

void styleGrid(QAbstractItemView *view)
{
    view->setAlternatingRowColors(true);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Horizontal scrolling per pixel is set though the bar is hidden.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // grids scroll vertically only
    if (auto *table = qobject_cast<QTableView *>(view)) {
        table->setShowGrid(true);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->horizontalHeader()->setHighlightSections(false);
        table->setCornerButtonEnabled(false);
    }
}

void styleDateEdit(QDateEdit *edit)
{
    edit->setCalendarPopup(true);
    // The format is only reset when it differs.
    if (edit->displayFormat() != u"dd/MM/yyyy"_s)
        edit->setDisplayFormat(u"dd/MM/yyyy"_s);
    if (QCalendarWidget *calendar = edit->calendarWidget()) {
        calendar->setLocale(QLocale(QLocale::French, QLocale::France));
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setGridVisible(true);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    }
}

} // namespace

// A missing or unreadable resource returns an empty sheet.
QString applicationStyleSheet()
{
    QFile f(u":/styles/velora.qss"_s);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString sheet = QString::fromUtf8(f.readAll());
    const std::pair<QString, int> names[] = {
        {u"white"_s, palette::White},
        {u"accent"_s, palette::Accent},
        {u"textColour"_s, palette::TextColour},
        {u"borderGrey"_s, palette::BorderGrey},
        {u"bandGrey"_s, palette::BandGrey},
        {u"menuTeal"_s, palette::MenuTeal},
        {u"titleText"_s, palette::TitleText},
        {u"highlightOrange"_s, palette::HighlightOrange},
        {u"darkNavy"_s, palette::DarkNavy},
        {u"hoverBlue"_s, palette::HoverBlue},
        {u"lightButtonGrey"_s, palette::LightButtonGrey},
        {u"hotButtonGrey"_s, palette::HotButtonGrey},
        {u"groupBoxGrey"_s, palette::GroupBoxGrey},
        {u"gridActiveRow"_s, palette::GridActiveRow},
        {u"gridLine"_s, palette::GridLine},
        {u"silver"_s, palette::Silver},
    };
    // Names are letters only and case-sensitive: in "@borderGrey2" only "borderGrey" is taken, and
    // the 2 stays in the text.
    static const QRegularExpression word(u"@([A-Za-z]+)"_s);
    QString out;
    qsizetype last = 0;
    for (auto it = word.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        // The text between two matches is copied unchanged.
        out += QStringView(sheet).mid(last, m.capturedStart() - last);
        // An unknown name keeps its full "@name" text; a known one becomes the colour's #rrggbb
        // name.
        QString replacement = m.captured(0);
        for (const auto &[name, value] : names)
            if (name == m.captured(1))
                replacement = colorFromDelphi(value).name();
        out += replacement;
        last = m.capturedEnd();
    }
    out += QStringView(sheet).mid(last);
    return out;
}

// Style, palette and font are set before the sheet, which is applied last.
void applyApplicationStyle(QApplication &app)
{
    // Fusion draws the style sheet the same way on every platform.
    app.setStyle(u"Fusion"_s);
    QPalette pal = app.palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, colorFromDelphi(palette::BandGrey));
    pal.setColor(QPalette::WindowText, colorFromDelphi(palette::TextColour));
    pal.setColor(QPalette::Text, colorFromDelphi(palette::TextColour));
    pal.setColor(QPalette::ButtonText, Qt::black);
    pal.setColor(QPalette::Button, Qt::white);
    pal.setColor(QPalette::Highlight, colorFromDelphi(palette::Accent));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::PlaceholderText, colorFromDelphi(palette::BorderGrey));
    app.setPalette(pal);
    app.setFont(uiFont(9));
    app.setStyleSheet(applicationStyleSheet());
}

// The default locale is French even when the translations fail to load.
bool applyFrenchLocale(QApplication &app)
{
    const QLocale francais(QLocale::French, QLocale::France);
    QLocale::setDefault(francais);
    auto *traductions = new QTranslator(&app);
    if (!traductions->load(francais, u"qtbase"_s, u"_"_s,
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // On failure the translator is released and nothing is installed.
        delete traductions;
        return false;
    }
    app.installTranslator(traductions);
    return true;
}

// Pointing-hand cursor, no auto-raise and strong focus for every glow button.
GlowButton::GlowButton(QWidget *parent) : QToolButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(false);
    setFocusPolicy(Qt::StrongFocus);
}

bool isQuietGlowButton(const QString &objectName)
{
    return QuietGlowButtons.contains(objectName, Qt::CaseSensitive);
}

// The window itself is styled first, then its descendants in the order findChildren returns them.
// A null window does nothing.
void InitComposant(QWidget *window)
{
    if (!window)
        return;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : std::as_const(widgets)) {
        // Drop-down lists and calendars are windows of their own, styled by the sheet alone.
        if (w->window() != window)
            continue;
        bool changed = false;
        const QString upper = w->objectName().toUpper();

        // Branch order matters: QLabel and QAbstractItemView both derive from QFrame, so they must
        // be tested before the frame branch, and each widget gets one branch only.
        if (auto *label = qobject_cast<QLabel *>(w)) {
            changed |= setFlag(label, "title", upper == u"LBLTITLE"_s);
            // The mandatory-fields label is recognised by its text, compared upper-cased.
            changed |= setFlag(label, "mandatory", label->text().toUpper() == u"* CHAMPS OBLIGATOIRES"_s);
        } else if (auto *glow = qobject_cast<GlowButton *>(w)) {
            // Only the glow property affects the selectors; a new icon needs no repolish.
            const QVariant before = glow->property("glow");
            styleGlowButton(glow);
            changed |= before != glow->property("glow");
        } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            styleGrid(view);
        } else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            // Pagers switch pages from code; their tabs are never shown.
            tabs->tabBar()->hide();
            tabs->setDocumentMode(true);
        } else if (auto *date = qobject_cast<QDateEdit *>(w)) {
            styleDateEdit(date);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            combo->setMaxVisibleItems(8);
        } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            spin->setAlignment(Qt::AlignCenter);
        } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
            check->setTristate(false);
        } else if (qobject_cast<QFrame *>(w) || w->metaObject() == &QWidget::staticMetaObject) {
            const bool toolbar = upper == u"PNLTOOLBAR"_s;
            const bool band = BandPanels.contains(upper);
            changed |= setFlag(w, "toolbar", toolbar);
            changed |= setFlag(w, "band", band);
            // Without WA_StyledBackground a plain QWidget does not paint its style-sheet
            // background.
            if (toolbar || band)
                w->setAttribute(Qt::WA_StyledBackground, true);
        }

        // Spin boxes include date edits; installOnce keeps repeated runs from stacking filters.
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
            qobject_cast<QComboBox *>(w))
            installOnce(w, "enterMovesOn", new EnterMovesOn);

        // Repolishing only on a change keeps repeated calls cheap.
        if (changed)
            repolish(w);
    }
}

void ColorGlassButton(QAbstractButton *button, bool hot)
{
    if (!button)
        return;
    // The 8-point font is set at every call, even when no property changed.
    button->setFont(uiFont(8));
    bool changed = setFlag(button, "glass", true);
    changed |= setFlag(button, "hot", hot);
    if (changed)
        repolish(button);
}

void ColorGlassBtnListe(QAbstractButton *button, const QColor &colour)
{
    if (!button)
        return;
    bool changed = setFlag(button, "listButton", true);
    // listHot is true only for a colour exactly equal to hover blue; any other colour draws the
    // white faces.
    changed |= setFlag(button, "listHot", colour == colorFromDelphi(palette::HoverBlue));
    if (changed)
        repolish(button);
}

void ColorSwitch(QAbstractButton *button, bool on)
{
    if (!button)
        return;
    // The button is made checkable first so setChecked takes effect.
    button->setCheckable(true);
    button->setChecked(on);
    bool changed = setFlag(button, "switch", true);
    changed |= setFlag(button, "switchOn", on);
    if (changed)
        repolish(button);
}

// Each hover kind has its own flag, so one button may get both filters, each only once.
void attachGlassHover(QAbstractButton *button)
{
    installOnce(button, "glassHover", new HoverFeedback(button, HoverFeedback::Glass));
}

void attachListHover(QAbstractButton *button)
{
    installOnce(button, "listHover", new HoverFeedback(button, HoverFeedback::List));
}

} // namespace velora::ui
