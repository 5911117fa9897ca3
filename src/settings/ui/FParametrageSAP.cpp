/*
 * Builds the URSSAF connection settings window and its on/off switch widget, and drives
 * TMdParametrage from them. Data flows one way: a click on the switch or typing in an edit goes to
 * the model, then afficher copies the model's values, enable state and labels back to the widgets,
 * so what is shown always comes from the model. Saving, cancelling and the connection test run
 * through runAction, which reports what they throw, and after a successful read, save or cancel
 * the form takes a new snapshot. The window also widens and narrows around its side menu so the
 * content keeps its width.
 */
#include "settings/ui/FParametrageSAP.h"

#include "base/UserInterfacePort.h"
#include "base/ui/UComponents.h"
#include "urssaf/HttpClient.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

#include <memory>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

const QString kTitre = u"Paramétrage"_s;
const QString kActive = u"Activé"_s;
const QString kDesactive = u"Désactivé"_s;
const QString kAideConnexion =
    u"Activez la connexion pour saisir le client-id et le client-secret fournis par l'Urssaf."_s;
const QString kLibelleConnexion =
    u"Identifiants de connexion au service Urssaf pour l'API Tiers de prestation"_s;
const QString kSaisirClientId = u"Saisir le client-id fourni par l'Urssaf"_s;
const QString kSaisirClientSecret = u"Saisir le client-secret fourni par l'Urssaf"_s;
const QString kTesterConnexion = u"TESTER MA CONNEXION"_s;
const QString kQuestionAbandon = u"Voulez-vous annuler votre saisie ?"_s;
const QString kAttenteTest = u"Test de votre connexion à l'API Tiers de prestation en cours..."_s;

// Both the maximum length typed in each edit and the number of characters the edits' width is
// planned for.
constexpr int kLongueurIdentifiant = 36;
constexpr int kLargeurPiste = 40;
constexpr int kHauteurPiste = 20;
// With the track 20 pixels high and the thumb 12, the thumb keeps a margin of (20 - 12) / 2 = 4
// pixels inside the track.
constexpr int kDiametreCurseur = 12;
constexpr int kEcartLegende = 8;

// The HTTP client of the connection test: the waiting window stays up only while the request runs,
// so it is gone before the result's message opens.
class HttpAvecAttente : public HttpClient
{
public:
    HttpAvecAttente(HttpClient &inner, UserInterfacePort &ui, QString text)
        : m_inner(inner), m_ui(ui), m_text(std::move(text))
    {
    }
    HttpResponse send(const HttpRequest &request) override
    {
        // The waiting window lives exactly as long as this scope, so it closes as soon as send
        // returns or throws.
        WaitScope attente(m_ui, m_text);
        return m_inner.send(request);
    }

private:
    HttpClient &m_inner;
    UserInterfacePort &m_ui;
    QString m_text;
};

// The placeholder is drawn in italics; typed text is not.
void placeholderItalique(QLineEdit *edit)
{
    const auto appliquer = [edit](const QString &text) {
        QFont font = edit->font();
        // Compares first so the font is only replaced when the italic state must actually change:
        // empty text gives italic, any text gives upright.
        if (font.italic() != text.isEmpty()) {
            font.setItalic(text.isEmpty());
            edit->setFont(font);
        }
    };
    // textChanged also fires on setText, so values loaded by the form switch the style too, not
    // only typing.
    QObject::connect(edit, &QLineEdit::textChanged, edit, appliquer);
    // Applies the style once for the text already present, since no signal has fired yet.
    appliquer(edit->text());
}

} // namespace

// --- InterrupteurSAP ------------------------------------------------------------------------------

InterrupteurSAP::InterrupteurSAP(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void InterrupteurSAP::setLegendes(const QString &on, const QString &off)
{
    m_on = on;
    m_off = off;
    // The caption width enters sizeHint, so the layout must ask for the size again.
    updateGeometry();
    update();
}

void InterrupteurSAP::setCouleurs(const QColor &frame, const QColor &frameOn, const QColor &thumb)
{
    m_frame = frame;
    m_frameOn = frameOn;
    m_thumb = thumb;
    update();
}

QRect InterrupteurSAP::rectPiste() const
{
    // The track starts one pixel in from the left and is centred vertically, whatever the widget's
    // height.
    return QRect(1, (height() - kHauteurPiste) / 2, kLargeurPiste, kHauteurPiste);
}

QRect InterrupteurSAP::rectCurseur() const
{
    const QRect piste = rectPiste();
    const int marge = (kHauteurPiste - kDiametreCurseur) / 2;
    // Checked example: the track spans x 1 to 40, so x = 40 - 4 - 12 + 1 = 25 and the thumb covers
    // 25 to 36, 4 pixels from the right end; unchecked, x = 1 + 4 = 5.
    const int x = isChecked() ? piste.right() - marge - kDiametreCurseur + 1 : piste.left() + marge;
    return QRect(x, piste.top() + marge, kDiametreCurseur, kDiametreCurseur);
}

QSize InterrupteurSAP::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // Sized for the wider of the two captions so the widget does not resize when the state flips.
    const int texte = std::max(fm.horizontalAdvance(m_on), fm.horizontalAdvance(m_off));
    // Track, the 1-pixel offset on each side, the gap and the caption, plus 4 spare pixels; the
    // height is the larger of the track or text with 4 pixels of room.
    return QSize(kLargeurPiste + 2 + kEcartLegende + texte + 4, std::max(kHauteurPiste + 4, fm.height() + 4));
}

void InterrupteurSAP::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Shrunk by one pixel on each side so the 2-pixel pen stays inside the widget; a radius of
    // half the height rounds the ends fully.
    const QRectF piste = QRectF(rectPiste()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(couleurCadre(), 2));
    p.setBrush(isEnabled() ? QColor(Qt::white) : ui::colorFromDelphi(ui::palette::BandGrey));
    p.drawRoundedRect(piste, piste.height() / 2, piste.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(m_thumb);
    p.drawEllipse(rectCurseur());

    const QRect texte(kLargeurPiste + 2 + kEcartLegende, 0, width() - kLargeurPiste - 2 - kEcartLegende,
                      height());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.setFont(font());
    QRect ecrit;
    // The caption sits right of the track and gap; ecrit receives the rectangle actually covered
    // by the text, which the focus frame then surrounds.
    p.drawText(texte, Qt::AlignLeft | Qt::AlignVCenter, legende(), &ecrit);
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(ecrit.adjusted(-2, 0, 1, 0));
    }
}

bool InterrupteurSAP::hitButton(const QPoint &pos) const
{
    // The caption is part of the switch, as with a check box.
    return rect().contains(pos);
}

// --- TFrmParametrageSAP ---------------------------------------------------------------------------

TFrmParametrageSAP::TFrmParametrageSAP(TMdBaseFactDev &data, UserInterfacePort &ui, HttpClient &http,
                                       QString baseUrl, QWidget *parent)
    : TFrmAjoutDataRef(parent), m_ui(ui), m_http(http), m_baseUrl(std::move(baseUrl)), m_md(data, ui),
      m_tester(ajouterAction(kTesterConnexion, {}, 2)), m_cbxConnexion(new InterrupteurSAP(content())),
      m_lblConnexion(new QLabel(kLibelleConnexion, content())), m_lblClientId(new QLabel(content())),
      m_edClientId(new QLineEdit(content())), m_lblClientSecret(new QLabel(content())),
      m_edClientSecret(new QLineEdit(content()))
{
    setObjectName(u"FrmParametrageSAP"_s);
    setWindowTitle(kTitre);
    lblTitle()->setText(kTitre);
    m_tester->setObjectName(u"ActTesterConnexion"_s);

    // The base's menu has two groups; the test gets one of its own, between them, above "FERMER".
    if (QAbstractButton *fermer = boutonMenu(ActFermer())) {
        // Searches the side view's box layouts for the one holding FERMER; only the first match is
        // moved.
        for (QBoxLayout *groupe : SV()->findChildren<QBoxLayout *>()) {
            if (groupe->indexOf(fermer) >= 0) {
                // Removing and adding back puts FERMER last in its group, after a 16-pixel gap.
                groupe->removeWidget(fermer);
                groupe->addSpacing(16);
                groupe->addWidget(fermer);
                break;
            }
        }
    }

    m_cbxConnexion->setObjectName(u"CbxConnexionUrssaf"_s);
    m_cbxConnexion->setLegendes(kActive, kDesactive);
    m_cbxConnexion->setToolTip(kAideConnexion);
    m_lblConnexion->setObjectName(u"LblConnexionUrssaf"_s);
    m_lblConnexion->setBuddy(m_cbxConnexion);
    m_lblConnexion->setWordWrap(true);

    const struct
    {
        QLineEdit *edit;
        QLabel *label;
        const char *editName;
        const char *labelName;
        // References the namespace constants, which outlive this local table.
        const QString &hint;
    } champs[] = {
        {m_edClientId, m_lblClientId, "EdClientId", "LblClientId", kSaisirClientId},
        {m_edClientSecret, m_lblClientSecret, "EdClientSecret", "LblClientSecret", kSaisirClientSecret},
    };
    // Wide enough for a full identifier (it has the shape of a UUID), typed or masked.
    const QFontMetrics fm = m_edClientId->fontMetrics();
    const QChar masque(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, m_edClientSecret));
    // The sample string is just a 36-character text in identifier form, measured against 38 mask
    // characters so the secret edit fits too; 24 pixels are added for the frame and margins.
    const int largeur = std::max(fm.horizontalAdvance(u"3f2c8a41-5b7e-4d09-9c1a-0e6b2d4f8a17"_s),
                                 fm.horizontalAdvance(QString(kLongueurIdentifiant + 2, masque))) +
                        24;
    for (const auto &c : champs) {
        c.edit->setObjectName(QLatin1String(c.editName));
        c.label->setObjectName(QLatin1String(c.labelName));
        c.label->setBuddy(c.edit);
        c.edit->setMaxLength(kLongueurIdentifiant);
        c.edit->setPlaceholderText(c.hint);
        c.edit->setToolTip(c.hint);
        c.edit->setFixedWidth(largeur);
        placeholderItalique(c.edit);
    }
    m_edClientSecret->setEchoMode(QLineEdit::Password);

    auto *ligneConnexion = new QHBoxLayout;
    ligneConnexion->setSpacing(16);
    ligneConnexion->addWidget(m_cbxConnexion);
    ligneConnexion->addWidget(m_lblConnexion, 1);
    auto *grille = new QGridLayout(content());
    grille->setContentsMargins(32, 32, 32, 24);
    grille->setHorizontalSpacing(16);
    grille->setVerticalSpacing(14);
    // Row 0 holds the switch and its caption across all three columns, row 1 is an empty 12-pixel
    // gap, rows 2 and 3 hold the credentials.
    grille->addLayout(ligneConnexion, 0, 0, 1, 3);
    grille->setRowMinimumHeight(1, 12);
    grille->addWidget(m_lblClientId, 2, 0);
    grille->addWidget(m_edClientId, 2, 1);
    grille->addWidget(m_lblClientSecret, 3, 0);
    grille->addWidget(m_edClientSecret, 3, 1);
    // Column 2 takes all extra width so the fixed-width edits stay next to their labels.
    grille->setColumnStretch(2, 1);
    // The labels gain " *" with the switch on; the edits must not move when they do.
    int largeurLibelles = 0;
    // Measures every caption form the labels can show, with and without " *", and reserves the
    // widest.
    for (const QString &libelle :
         {u"Client-id"_s, u"Client-secret"_s, u"client-id *"_s, u"client-secret *"_s})
        largeurLibelles =
            std::max(largeurLibelles, m_lblClientSecret->fontMetrics().horizontalAdvance(libelle));
    grille->setColumnMinimumWidth(0, largeurLibelles + 4);
    // Row 4 takes the extra height so the fields stay at the top.
    grille->setRowStretch(4, 1);
    setTabOrder(m_cbxConnexion, m_edClientId);
    setTabOrder(m_edClientId, m_edClientSecret);

    connect(m_cbxConnexion, &QAbstractButton::clicked, this, &TFrmParametrageSAP::connexionModifiee);
    // textEdited, unlike textChanged, fires only for user typing, so afficher's setText calls
    // never reach the model.
    connect(m_edClientId, &QLineEdit::textEdited, this, [this](const QString &v) { m_md.setClientId(v); });
    connect(m_edClientSecret, &QLineEdit::textEdited, this,
            [this](const QString &v) { m_md.setClientSecret(v); });
    connect(ActSauvegarder(), &QAction::triggered, this, &TFrmParametrageSAP::sauvegarder);
    connect(ActAnnuler(), &QAction::triggered, this, &TFrmParametrageSAP::annuler);
    connect(m_tester, &QAction::triggered, this, &TFrmParametrageSAP::testerConnexion);
    // The content keeps its width: the window widens before the menu opens into the room, and
    // narrows once the menu has closed (sooner, the content's minimum width would stop it).
    connect(this, &FramedDialog::menuBascule, this, [this](bool open) {
        // On open the window widens at once; on close it waits for the side view to report its
        // closed width in eventFilter.
        m_retrecir = !open;
        if (open)
            resize(width() + ElargissementMenu, height());
    });
    SV()->installEventFilter(this);

    // Colours the switch before any row is read, from the model's initial state.
    colorerInterrupteur();
}

bool TFrmParametrageSAP::ouvrir()
{
    // The snapshot is taken only when reading succeeded and the values are shown, so it reflects
    // the stored row.
    const bool ok = runAction(m_ui, [this] { m_md.open(); });
    if (ok) {
        afficher();
        prendreInstantane();
    }
    return ok;
}

void TFrmParametrageSAP::showEvent(QShowEvent *event)
{
    // Components are set up before the values are pushed in, and both before the base shows the
    // window.
    ui::InitComposant(this);
    afficher();
    TFrmAjoutDataRef::showEvent(event);
}

bool TFrmParametrageSAP::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SV() && event->type() == QEvent::Resize && m_retrecir &&
        SV()->width() <= LargeurMenuFerme) {
        m_retrecir = false;
        resize(width() - ElargissementMenu, height());
    }
    return TFrmAjoutDataRef::eventFilter(watched, event);
}

void TFrmParametrageSAP::afficher()
{
    colorerInterrupteur();
    // setText does not count as typing: the row does not go into edit mode.
    if (m_edClientId->text() != m_md.clientId())
        m_edClientId->setText(m_md.clientId());
    if (m_edClientSecret->text() != m_md.clientSecret())
        m_edClientSecret->setText(m_md.clientSecret());
    // The edits follow the switch; disabled edits keep their text.
    m_edClientId->setEnabled(m_md.editsEnabled());
    m_edClientSecret->setEnabled(m_md.editsEnabled());
    m_lblClientId->setText(m_md.labelClientId());
    m_lblClientSecret->setText(m_md.labelClientSecret());
}

void TFrmParametrageSAP::colorerInterrupteur()
{
    const bool on = m_md.connexion();
    ui::ColorSwitch(m_cbxConnexion, on);
    const QColor accent = ui::colorFromDelphi(ui::palette::Accent);
    const QColor gris = ui::colorFromDelphi(ui::palette::HotButtonGrey);
    // On: frame in the text colour, the checked frame and thumb in the accent colour; off: frame
    // and thumb grey. couleurCadre picks the checked frame only while the button is checked.
    m_cbxConnexion->setCouleurs(on ? palette().color(QPalette::WindowText) : gris, accent,
                                on ? accent : gris);
}

void TFrmParametrageSAP::connexionModifiee(bool on)
{
    // The button has already flipped its own checked state; the model then sets the enable state
    // and labels that afficher shows.
    m_md.setConnexion(on);
    afficher();
}

void TFrmParametrageSAP::sauvegarder()
{
    runAction(m_ui, [this] {
        const ResultatSauvegarde r = m_md.save();
        if (r.ok()) {
            // What is stored now is what the form starts from.
            afficher();
            prendreInstantane();
            return;
        }
        // Any focus other than the secret, including Aucun, lands on the client-id edit.
        QLineEdit *champ =
            r.focus == ResultatSauvegarde::Champ::EdClientSecret ? m_edClientSecret : m_edClientId;
        champ->setFocus(Qt::OtherFocusReason);
        // Selecting the text lets the user retype the rejected value directly.
        champ->selectAll();
    });
}

void TFrmParametrageSAP::annuler()
{
    m_md.cancel();
    afficher();
    prendreInstantane();
}

bool TFrmParametrageSAP::abandonnerModifications()
{
    // When the user declines, nothing is changed and false is returned.
    if (!MessageDlgInfoAsk(m_ui, kQuestionAbandon))
        return false;
    annuler();
    return true;
}

void TFrmParametrageSAP::testerConnexion()
{
    runAction(m_ui, [this] {
        // Wraps the shared client only for this call, so the waiting window appears during the
        // request alone.
        HttpAvecAttente http(m_http, m_ui, kAttenteTest);
        // The boolean result is not used here; a thrown transport failure is reported by
        // runAction.
        m_md.testConnexion(http, m_baseUrl);
    });
}

void ouvrirParametrage(TMdBaseFactDev &data, UserInterfacePort &ui, HttpClient &http, const QString &baseUrl,
                       QWidget *parent)
{
    runAction(ui, [&] {
        // QPointer is cleared automatically if the window is destroyed.
        QPointer<TFrmParametrageSAP> fenetre;
        CreerFicheSelect<TFrmParametrageSAP>(FichesOuvertes::application(), fenetre, false, [&] {
            // Owned by the unique_ptr until ouvrir succeeds, so a failed read deletes the window
            // before the abort is thrown.
            auto nouvelle = std::make_unique<TFrmParametrageSAP>(data, ui, http, baseUrl, parent);
            if (!nouvelle->ouvrir())
                throw SilentAbort{}; // the reason is already shown
            return nouvelle.release();
        });
    });
}

} // namespace velora
