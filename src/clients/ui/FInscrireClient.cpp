/*
 * Builds the client registration window in two columns: identity, birth and contact on the left,
 * address and bank account on the right. Line edits bound to a record column in m_colonnes are
 * pushed into the TMdInscrireClient record when the focus leaves them, through the event filter,
 * and the fields the record's rules may alter are read back afterwards. The street-type and letter
 * lists, the postal code and the town are checked on leaving as well. A postal-code or town
 * look-up with several answers swaps the edit for a drop-down until a row is chosen. Saving
 * applies every pending field, checks the date, pushes the address, then asks the record to
 * register the client and closes only when it reports success.
 */
#include "clients/ui/FInscrireClient.h"

#include "base/Clock.h"
#include "base/UStdDate.h"
#include "base/ui/UChampDate.h"
#include "base/ui/UHeritage.h"
#include "clients/ui/FAjoutCommune.h"
#include "clients/ui/FSAPSelCommuneNaiss.h"
#include "clients/ui/FSAPSelPaysNaiss.h"
#include "data/MBaseFactDev.h"
#include "urssaf/UClasses.h"

#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// Put on a list whose code is refused; an empty style sheet takes it off again, on a mouse press
// or a successful check.
const char *const ErreurBordure = "QComboBox { border: 1px solid rgb(200, 40, 40); }";

// The rows of the street-type and letter lists: the code, then its label.
class DelegueCodeLibelle : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QString texte(const QString &code, const QString &libelle)
    {
        // With no label the code stands alone, so a row without a label does not end in a dash.
        return libelle.isEmpty() ? code : code + u" — "_s + libelle;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The display role holds the code and the user role the label, as liste adds them with
        // addItem(code, label).
        option->text = texte(index.data(Qt::DisplayRole).toString(), index.data(Qt::UserRole).toString());
    }
};

bool quitteLeChamp(QEvent *event)
{
    // Only a loss of focus can count as leaving the field; every other event is false.
    if (event->type() != QEvent::FocusOut)
        return false;
    // Leaving for a dialog or another window is not leaving the field.
    const auto reason = static_cast<QFocusEvent *>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

// A column of the form: labels on the left, right-aligned, fields stretching on the right.
QGridLayout *grille()
{
    auto *g = new QGridLayout;
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(7);
    // Column 1, the fields, takes all the extra width; column 0 keeps the labels at their own
    // size.
    g->setColumnStretch(1, 1);
    return g;
}

// A row of `g`: its label, then the field.
void ligne(QGridLayout *g, const QString &label, QWidget *w, QLabel **lbl = nullptr)
{
    // rowCount is the next free row, so each call adds its row under the last.
    const int r = g->rowCount();
    auto *l = new QLabel(label);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(l, r, 0);
    g->addWidget(w, r, 1);
    // The caller may keep the label to change its text later, as with the birth commune.
    if (lbl)
        *lbl = l;
}

// Several controls in one cell, from the left.
QWidget *rangee(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    for (QWidget *c : widgets)
        h->addWidget(c);
    // The trailing stretch keeps the controls packed to the left of the cell.
    h->addStretch(1);
    return w;
}

// A small button beside a field ("?", "+"), out of the tab order.
QToolButton *bouton(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    // With no focus policy a click leaves the focus in the field, so the field gets no focus-out
    // and its leaving checks do not run.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TFrmInscrireClient::TFrmInscrireClient(TMdBaseFactDev &data, UrssafContext &urssaf, const QString &raisoc,
                                       const QString &cliCode, QWidget *parent)
    : TFrmAjoutDataRef(parent), m_data(data), m_ui(data.ui()), m_urssaf(urssaf), m_md(data)
{
    setObjectName(u"FrmInscrireClient"_s);
    setWindowTitle(u"Inscrire client"_s);
    lblTitle()->setText(u"Inscrire votre client"_s);
    ActSauvegarder()->setText(u"INSCRIRE CLIENT"_s);
    if (auto *b = boutonMenu(ActSauvegarder()))
        b->setText(u"INSCRIRE CLIENT"_s);
    resize(1120, 640);
    // The client's record is loaded before the fields are built, since the builders read the
    // birth-commune label and the street lists from it.
    m_md.ouvrir(cliCode);

    QGridLayout *gauche = grille();
    construireIdentite(gauche, cliCode, raisoc);
    construireNaissance(gauche);
    construireContact(gauche);
    QGridLayout *droite = grille();
    construireAdresse(droite);
    construireBanque(droite);
    construireDisposition(gauche, droite);

    m_md.setVue(this);
    connect(ActSauvegarder(), &QAction::triggered, this, &TFrmInscrireClient::ActSauvegarderExecute);
    connect(ActAnnuler(), &QAction::triggered, this, &TFrmInscrireClient::ActAnnulerExecute);
    // The window grows and shrinks with its side panel.
    connect(this, &FramedDialog::menuBascule, this, [this](bool open) {
        // 140 pixels at 96 dpi, scaled to the screen: 210 at 144 dpi, the same amount added on
        // opening and taken off on closing.
        const int delta = qRound(140 * logicalDpiX() / 96.0);
        resize(width() + (open ? delta : -delta), height());
    });
    // Fills every field from the record with its signals blocked.
    afficher();
    // The look-up lists come and go with what is typed beside them: they are no input of their own.
    m_listCP->setProperty("veloraHorsInstantane", true);
    m_listVille->setProperty("veloraHorsInstantane", true);
    // Taken last, once the fields hold the record's values and the two look-up lists are marked.
    prendreInstantane();
}

// Code, civility and names.
void TFrmInscrireClient::construireIdentite(QGridLayout *gauche, const QString &cliCode,
                                            const QString &raisoc)
{
    auto *lblCode = new QLabel(cliCode, content());
    lblCode->setObjectName(u"LblCliCode"_s);
    auto *lblRaisoc = new QLabel(raisoc, content());
    lblRaisoc->setObjectName(u"LblRaisoc"_s);
    QFont gras = lblCode->font();
    gras.setBold(true);
    lblCode->setFont(gras);
    lblRaisoc->setFont(gras);
    ligne(gauche, u"Code client"_s, rangee(content(), {lblCode, lblRaisoc}));

    m_civ1 = new QRadioButton(u"Monsieur"_s, content());
    m_civ1->setObjectName(u"RbCliCiv1"_s);
    m_civ2 = new QRadioButton(u"Madame"_s, content());
    m_civ2->setObjectName(u"RbCliCiv2"_s);
    auto *civilites = new QButtonGroup(this);
    // Button ids 1 and 2 are the CIVILITE values written to the record and read back in afficher.
    civilites->addButton(m_civ1, 1);
    civilites->addButton(m_civ2, 2);
    // idClicked fires on a click, not on setChecked, so loading the civility in afficher writes
    // nothing back.
    connect(civilites, &QButtonGroup::idClicked, this, [this](int id) { m_md.setValeur(u"CIVILITE"_s, id); });
    ligne(gauche, QString(), rangee(content(), {m_civ1, m_civ2}));

    ligne(gauche, u"Nom de naissance *"_s, edit("EdSAPNomNaiss", 80, "NOMNAISSANCE"));
    ligne(gauche, u"Nom d'usage *"_s, edit("EdSAPNomUsage", 80, "NOMUSAGE"));
    ligne(gauche, u"Prénoms *"_s, edit("EdSAPPrenoms", 80, "PRENOMS"));
}

// Date, country and commune of birth, with their pickers.
void TFrmInscrireClient::construireNaissance(QGridLayout *gauche)
{
    // No column: the date reaches the record through ChampDate's dateSaisie signal, not through
    // appliquer.
    QLineEdit *date = edit("EdSAPDateNaiss", 10);
    date->setFixedWidth(110);
    auto *erreurDate = creerMarqueErreur(content());
    erreurDate->setObjectName(u"LblErreurDate"_s);
    m_date = new ChampDate(date, erreurDate, m_ui, m_data.clock(), this);
    connect(m_date, &ChampDate::dateSaisie, this, [this](QDate d) { m_md.setValeur(u"DATENAISSANCE"_s, d); });
    ligne(gauche, u"Date de naissance *"_s, rangee(content(), {date, erreurDate}));

    m_pays = edit("EdSAPPaysNaiss", 50, "LIBPAYSNAISSANCE");
    auto *btnPays = bouton(content(), "BtnAidePaysNaissance", u"?"_s, u"Rechercher le pays de naissance"_s);
    connect(btnPays, &QToolButton::clicked, this, &TFrmInscrireClient::choisirPays);
    ligne(gauche, u"Pays de naissance *"_s, rangee(content(), {m_pays, btnPays}));
    m_communeNaiss = edit("EdSAPCommuneNaiss", 64, "LIBELLECOMMUNENAISSANCE");
    m_btnAide = bouton(content(), "BtnAide", u"?"_s, u"Rechercher la commune de naissance"_s);
    m_btnAjoutCommune = bouton(content(), "BtnAjoutCommune", u"+"_s,
                               u"Créer une commune de naissance absente du référentiel"_s);
    connect(m_btnAide, &QToolButton::clicked, this, &TFrmInscrireClient::choisirCommune);
    connect(m_btnAjoutCommune, &QToolButton::clicked, this, &TFrmInscrireClient::ajouterCommune);
    // The label text comes from the record; the label is kept because communeNaissanceActive
    // changes its text later.
    ligne(gauche, m_md.libelleCommuneNaissance(),
          rangee(content(), {m_communeNaiss, m_btnAide, m_btnAjoutCommune}), &m_lblCommuneNaiss);
    m_lblCommuneNaiss->setObjectName(u"LblCommuneNaiss"_s);
    for (QLineEdit *e : {m_pays, m_communeNaiss})
        e->setFixedWidth(300);
}

// Mobile phone and e-mail, the address typed twice.
void TFrmInscrireClient::construireContact(QGridLayout *gauche)
{
    // Room for the blanks of a number typed in pairs; they are taken out.
    ligne(gauche, u"Téléphone portable *"_s, edit("EdSAPTelPort", 20, "TELEPHONEPORTABLE"));
    ligne(gauche, u"Courriel *"_s, edit("EdSAPMail", 100, "ADRESSEMAIL"));
    // No column: the confirmation is never stored, only passed to inscrire at save time.
    m_confirmer = edit("EdConfirmerMail", 100);
    // The address is typed twice, not copied.
    m_confirmer->setContextMenuPolicy(Qt::NoContextMenu);
    m_confirmer->setDragEnabled(false);
    m_confirmer->setAcceptDrops(false);
    ligne(gauche, u"Confirmer le courriel *"_s, m_confirmer);
    // A stretch row under the last field keeps the rows at the top of the column.
    gauche->setRowStretch(gauche->rowCount(), 1);
}

// The postal address, and its look-up in the postal codes.
void TFrmInscrireClient::construireAdresse(QGridLayout *droite)
{
    ligne(droite, u"Numéro de voie *"_s, edit("EdSAPNumVoie", 20, "NUMEROVOIE"));
    // The letter takes a one-character code, the street type up to four.
    m_lettre = liste("EdSAPLettreVoie", m_md.lettresVoie(), 1);
    ligne(droite, u"Mention"_s, m_lettre);
    m_type = liste("EdSAPTypeVoie", m_md.typesVoie(), 4);
    ligne(droite, u"Type de voie"_s, m_type);
    QLineEdit *libelleVoie = edit("EdSAPLibelleVoie", 28, "LIBELLEVOIE");
    libelleVoie->setToolTip(u"Saisir le libellé de la voie sans le type de voie"_s);
    ligne(droite, u"Libellé de voie *"_s, libelleVoie);
    ligne(droite, u"Complément"_s, edit("EdSAPComplement", 38, "COMPLEMENT"));
    ligne(droite, u"Lieu-dit"_s, edit("EdSAPLieuDit", 38, "LIEUDIT"));

    // Postal code and town have no column: their text reaches the record through saisieCodePostal
    // and saisieVille and is read back from CODEPOSTAL and LIBELLECOMMUNE.
    m_cp = edit("EdCodePostal", 5);
    m_cp->setFixedWidth(70);
    m_ville = edit("EdVille", 50);
    m_listCP = new QComboBox(content());
    m_listCP->setObjectName(u"EdListCP"_s);
    m_listCP->setFixedWidth(70);
    m_listVille = new QComboBox(content());
    m_listVille->setObjectName(u"EdListVille"_s);
    m_listVille->setMinimumWidth(260);
    // Focus leaving a drop-down is what takes its highlighted row as the choice, in eventFilter.
    m_listCP->installEventFilter(this);
    m_listVille->installEventFilter(this);
    m_ville->setFixedWidth(260);
    // textEdited, unlike textChanged, does not fire on setText, so the values put back from the
    // record do not reach the record again.
    connect(m_cp, &QLineEdit::textEdited, this, [this](const QString &t) { m_md.saisieCodePostal(t); });
    connect(m_ville, &QLineEdit::textEdited, this, [this](const QString &t) {
        // setText moves the cursor to the end; saving and restoring its position keeps the place
        // when typing in the middle. The record gets the same upper-cased text.
        const int pos = m_ville->cursorPosition();
        m_ville->setText(t.toUpper());
        m_ville->setCursorPosition(pos);
        m_md.saisieVille(t.toUpper());
    });
    ligne(droite, u"C.P. / Commune"_s, rangee(content(), {m_cp, m_listCP, m_ville, m_listVille}));
    m_forcer = new QCheckBox(u"Forcer le code postal et la commune"_s, content());
    m_forcer->setObjectName(u"CbxForcerCP"_s);
    m_forcer->setToolTip(
        u"Cochez cette case pour forcer le code postal et la commune : aucun rapprochement avec la "
        u"base des codes postaux ne sera fait."_s);
    // toggled fires on setChecked too, which is why afficher blocks it while loading.
    connect(m_forcer, &QCheckBox::toggled, this, &TFrmInscrireClient::forcerCP);
    ligne(droite, QString(), m_forcer);
}

// The bank account, and the notice that it is not kept.
void TFrmInscrireClient::construireBanque(QGridLayout *droite)
{
    // 34 characters at most, typed in groups of four as printed on a bank slip.
    m_iban = edit("EdSAPIBAN", 42);
    m_bic = edit("EdSAPBIC", 11);
    m_bic->setFixedWidth(130);
    m_titulaire = edit("EdSAPTitulaire", 100);
    ligne(droite, u"IBAN *"_s, m_iban);
    ligne(droite, u"BIC *"_s, m_bic);
    ligne(droite, u"Titulaire du compte *"_s, m_titulaire);
    auto *alerte =
        new QLabel(u"Les données bancaires sont nécessaires à l'inscription au service de l'Urssaf, "
                   u"mais elles ne sont pas conservées par votre prestataire."_s,
                   content());
    alerte->setObjectName(u"LblAlerte"_s);
    alerte->setWordWrap(true);
    alerte->setStyleSheet(u"color: red;"_s);
    // The notice spans both the label and the field column.
    droite->addWidget(alerte, droite->rowCount(), 0, 1, 2);
    droite->setRowStretch(droite->rowCount(), 1);
}

// The two columns side by side, the note on required fields under them.
void TFrmInscrireClient::construireDisposition(QGridLayout *gauche, QGridLayout *droite)
{
    auto *colonnes = new QHBoxLayout;
    colonnes->setSpacing(28);
    colonnes->addLayout(gauche, 1);
    colonnes->addLayout(droite, 1);
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(20, 16, 20, 10);
    layout->addLayout(colonnes, 1);
    layout->addWidget(new QLabel(u"* Champs obligatoires"_s, content()));
}

QLineEdit *TFrmInscrireClient::edit(const char *name, int maxLength, const char *colonne)
{
    auto *e = new QLineEdit(content());
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    e->installEventFilter(this);
    if (colonne)
        m_colonnes.insert(e, QString::fromLatin1(colonne));
    return e;
}

QComboBox *TFrmInscrireClient::liste(const char *name, const std::vector<CodeLibelle> &lignes, int maxLength)
{
    auto *combo = new QComboBox(content());
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    // Typing a code does not add it as a row.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setMaxLength(maxLength);
    // The empty first row lets the list stand for no value.
    combo->addItem(QString());
    for (const CodeLibelle &l : lignes)
        combo->addItem(l.code, l.libelle);
    // Starts at 1 to skip the empty row; each tooltip reads the code, a hyphen, then the label.
    for (int i = 1; i < combo->count(); ++i)
        combo->setItemData(i, QString(combo->itemText(i) + u" - "_s + combo->itemData(i).toString()),
                           Qt::ToolTipRole);
    combo->setFixedWidth(90);
    // The field holds the code, as stored; the open list reads "AV — Avenue".
    combo->setItemDelegate(new DelegueCodeLibelle(combo));
    // The open list is as wide as the longest code-and-label text plus 48 pixels, while the closed
    // field stays 90 wide.
    int largeur = 0;
    for (const CodeLibelle &l : lignes)
        largeur = std::max(
            largeur, combo->fontMetrics().horizontalAdvance(DelegueCodeLibelle::texte(l.code, l.libelle)));
    combo->view()->setMinimumWidth(largeur + 48);
    combo->installEventFilter(this);
    // Both the list and its inner edit are watched, since focus loss and mouse presses may reach
    // either; eventFilter finds the list from the edit through its parent.
    combo->lineEdit()->installEventFilter(this);
    return combo;
}

void TFrmInscrireClient::afficher()
{
    for (auto it = m_colonnes.cbegin(); it != m_colonnes.cend(); ++it) {
        const QSignalBlocker block(it.key());
        it.key()->setText(m_md.texte(it.value()));
    }
    // 1 checks Monsieur, 2 Madame; any other value leaves both unchecked.
    const int civ = m_md.civilite();
    m_civ1->setChecked(civ == 1);
    m_civ2->setChecked(civ == 2);
    if (civ != 1 && civ != 2) {
        // Neither checked: an exclusive group keeps one, so it lets go for a moment.
        m_civ1->group()->setExclusive(false);
        m_civ1->setChecked(false);
        m_civ2->setChecked(false);
        m_civ1->group()->setExclusive(true);
    }
    m_date->setDate(m_md.dateNaissance());
    m_lettre->setEditText(m_md.texte(u"LETTREVOIE"_s));
    m_type->setEditText(m_md.texte(u"CODETYPEVOIE"_s));
    m_cp->setText(m_md.texte(u"CODEPOSTAL"_s));
    m_ville->setText(m_md.texte(u"LIBELLECOMMUNE"_s));
    {
        const QSignalBlocker block(m_forcer);
        m_forcer->setChecked(m_md.forcerCP());
    }
    // The look-up lists start hidden, the edits shown, whatever the state of an earlier look-up.
    m_listCP->hide();
    m_listVille->hide();
    m_cp->show();
    m_ville->show();
    communeNaissanceActive(m_md.communeNaissanceActive(), m_md.libelleCommuneNaissance());
}

void TFrmInscrireClient::showEvent(QShowEvent *event)
{
    TFrmAjoutDataRef::showEvent(event);
    // The focus goes to Monsieur only when no field has it yet, so a field already focused keeps
    // it.
    if (!focusWidget())
        m_civ1->setFocus();
}

void TFrmInscrireClient::focusSur(const QString &name)
{
    if (QWidget *w = findChild<QWidget *>(name)) {
        w->setFocus(Qt::OtherFocusReason);
        // The whole value is selected so the refused text can be typed over at once.
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->selectAll();
    }
}

void TFrmInscrireClient::communeNaissanceActive(bool active, const QString &libelle)
{
    // Does nothing while the birth-commune label has not been built.
    if (!m_lblCommuneNaiss)
        return;
    m_lblCommuneNaiss->setText(libelle);
    // Label, field and both picker buttons are enabled or disabled together.
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_lblCommuneNaiss, m_communeNaiss, m_btnAide, m_btnAjoutCommune})
        w->setEnabled(active);
    const QSignalBlocker block(m_communeNaiss);
    m_communeNaiss->setText(m_md.texte(u"LIBELLECOMMUNENAISSANCE"_s));
}

bool TFrmInscrireClient::appliquer(QLineEdit *e)
{
    const QString colonne = m_colonnes.value(e);
    // An unbound edit or an unchanged value has nothing to apply and counts as success, so the
    // save loop passes over it.
    if (colonne.isEmpty() || e->text() == m_md.texte(colonne))
        return true;
    // On failure the field gets the record's value back and the focus, so it can be corrected.
    const bool ok = runAction(m_ui, [&] { m_md.setValeur(colonne, e->text()); });
    if (!ok) {
        e->setText(m_md.texte(colonne));
        e->setFocus();
    }
    // The birth-place rules may have changed other fields.
    const QSignalBlocker b1(m_pays), b2(m_communeNaiss);
    // Both birth-place fields are refreshed whether the value was taken or not.
    m_pays->setText(m_md.texte(u"LIBPAYSNAISSANCE"_s));
    m_communeNaiss->setText(m_md.texte(u"LIBELLECOMMUNENAISSANCE"_s));
    return ok;
}

QString TFrmInscrireClient::codeListe(const QComboBox *combo)
{
    // The code is the text as typed, trimmed; the delegate only changes how the open rows read.
    return combo->currentText().trimmed();
}

bool TFrmInscrireClient::sortieListe(QComboBox *combo)
{
    const QString text = codeListe(combo);
    // Only the two lists reach this: the street type uses its own rule, any other list the letter
    // rule.
    const bool ok = combo == m_type ? m_md.sortieTypeVoie(text) : m_md.sortieLettreVoie(text);
    // The red border is set or removed according to the result.
    combo->setStyleSheet(ok ? QString() : QString::fromLatin1(ErreurBordure));
    if (!ok)
        combo->setFocus();
    return ok;
}

void TFrmInscrireClient::sortieCodePostal()
{
    // No look-up when the postal code is forced or the record already holds a match.
    if (m_md.forcerCP() || m_md.trouve())
        return;
    runAction(m_ui, [this] {
        const ResultatRecherche r = m_md.sortieCodePostal();
        // Several towns for the code: the town edit is replaced by a list of them, and the choice
        // is taken when that list loses focus.
        if (r.issue == ResultatRecherche::Plusieurs) {
            m_lignesVille = r.lignes;
            const QSignalBlocker block(m_listVille);
            m_listVille->clear();
            for (const LigneCodePostal &l : m_lignesVille)
                m_listVille->addItem(l.ville);
            m_ville->hide();
            m_listVille->show();
            return;
        }
        // Otherwise the edits show the record's values as the look-up left them.
        m_cp->setText(m_md.texte(u"CODEPOSTAL"_s));
        m_ville->setText(m_md.texte(u"LIBELLECOMMUNE"_s));
        m_listVille->hide();
        m_ville->show();
    });
}

void TFrmInscrireClient::sortieVille()
{
    if (m_md.forcerCP() || m_md.trouve())
        return;
    runAction(m_ui, [this] {
        const ResultatRecherche r = m_md.sortieVille();
        // The record wants the town typed again: the focus goes back to it and nothing else
        // changes.
        if (r.refocus) {
            m_ville->setFocus();
            return;
        }
        if (r.issue == ResultatRecherche::Plusieurs) {
            m_lignesCP = r.lignes;
            const QSignalBlocker block(m_listCP);
            m_listCP->clear();
            for (const LigneCodePostal &l : m_lignesCP)
                m_listCP->addItem(l.codePostal);
            m_cp->hide();
            m_listCP->show();
            // The focus moves into the list so that leaving it later takes the choice.
            m_listCP->setFocus();
            return;
        }
        // With one match the postal code is filled; any other result leaves it as typed.
        if (r.issue == ResultatRecherche::Un)
            m_cp->setText(m_md.texte(u"CODEPOSTAL"_s));
    });
}

void TFrmInscrireClient::sortieListeVille()
{
    const int i = m_listVille->currentIndex();
    // The index is checked against the rows kept from the look-up; out of range, as -1 on an empty
    // list, the record is left alone but the edits still come back.
    if (i >= 0 && i < int(m_lignesVille.size()))
        m_md.choixVille(m_lignesVille[size_t(i)]);
    m_listVille->hide();
    m_ville->show();
    m_ville->setText(m_md.texte(u"LIBELLECOMMUNE"_s));
    m_cp->setText(m_md.texte(u"CODEPOSTAL"_s));
}

void TFrmInscrireClient::sortieListeCP()
{
    const int i = m_listCP->currentIndex();
    if (i >= 0 && i < int(m_lignesCP.size()))
        m_md.choixCodePostal(m_lignesCP[size_t(i)]);
    m_listCP->hide();
    m_cp->show();
    m_cp->setText(m_md.texte(u"CODEPOSTAL"_s));
    m_ville->setText(m_md.texte(u"LIBELLECOMMUNE"_s));
}

void TFrmInscrireClient::forcerCP(bool forcer)
{
    m_md.setForcerCP(forcer);
    // Unticked, the edits stay until a look-up needs a list.
    m_listCP->hide();
    m_listVille->hide();
    m_cp->show();
    m_ville->show();
}

void TFrmInscrireClient::choisirPays()
{
    QString code, nom;
    // The picker returns false when closed without a choice, and nothing changes.
    if (!SelectPaysNaissance(m_data.db(), code, nom, this))
        return;
    // The record may change the birth commune along with the country, so both fields are read
    // back.
    runAction(m_ui, [&] { m_md.choisirPaysNaissance(code, nom); });
    {
        const QSignalBlocker b1(m_pays), b2(m_communeNaiss);
        m_pays->setText(m_md.texte(u"LIBPAYSNAISSANCE"_s));
        m_communeNaiss->setText(m_md.texte(u"LIBELLECOMMUNENAISSANCE"_s));
    }
    apresChoix(m_pays);
}

void TFrmInscrireClient::apresChoix(QWidget *champ)
{
    // The field is filled: the typing goes on with the next one. The window is not active again
    // yet when the picker has just closed, so the next field is found here rather than by Tab.
    for (QWidget *w = champ->nextInFocusChain(); w && w != champ; w = w->nextInFocusChain()) {
        if (w->window() == this && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

std::optional<CommuneNaissance> TFrmInscrireClient::choisirCommuneNaissance(const QString &filtre)
{
    CommuneNaissance c;
    // nullopt when the picker is closed without a choice; the filter is handed to the picker.
    if (!SelectCommuneNaissance(m_data.db(), c.codeCommune, c.libelle, c.departement, this, filtre))
        return std::nullopt;
    return c;
}

std::optional<PaysNaissance> TFrmInscrireClient::choisirPaysNaissance(const QString &filtre)
{
    PaysNaissance p;
    if (!SelectPaysNaissance(m_data.db(), p.cog, p.libelle, this, filtre))
        return std::nullopt;
    return p;
}

void TFrmInscrireClient::choisirCommune()
{
    QString code, nom, departement;
    if (!SelectCommuneNaissance(m_data.db(), code, nom, departement, this))
        return;
    runAction(m_ui, [&] { m_md.choisirCommuneNaissance(code, nom, departement); });
    {
        const QSignalBlocker block(m_communeNaiss);
        m_communeNaiss->setText(m_md.texte(u"LIBELLECOMMUNENAISSANCE"_s));
    }
    apresChoix(m_communeNaiss);
}

void TFrmInscrireClient::ajouterCommune()
{
    // Modal; the record is passed so that a commune created there can be given to this client.
    TFrmAjoutCommune fenetre(m_data.db(), m_ui, &m_md, this);
    fenetre.exec();
    // Whatever the outcome, the field shows the record's value afterwards.
    const QSignalBlocker block(m_communeNaiss);
    m_communeNaiss->setText(m_md.texte(u"LIBELLECOMMUNENAISSANCE"_s));
}

void TFrmInscrireClient::ActSauvegarderExecute()
{
    // Fields still being typed in count as left.
    for (auto it = m_colonnes.cbegin(); it != m_colonnes.cend(); ++it)
        if (!appliquer(it.key()))
            return;
    // A date that fails its check stops the save.
    if (!m_date->controler())
        return;
    // The edits are pushed again, since a look-up may not have run if the focus never left them.
    m_md.saisieCodePostal(m_cp->text());
    m_md.saisieVille(m_ville->text());
    // A list whose focus never left still holds what was picked or typed in it.
    m_md.setValeur(u"CODETYPEVOIE"_s, codeListe(m_type));
    m_md.setValeur(u"LETTREVOIE"_s, codeListe(m_lettre));
    bool inscrit = false;
    runAction(m_ui, [&] {
        // The confirmation and the bank details go only to inscrire, never into the record's
        // columns.
        const ResultatInscription r = m_md.inscrire(m_urssaf, m_confirmer->text(),
                                                    {m_iban->text(), m_bic->text(), m_titulaire->text()});
        // The checks may have taken blanks or accents out.
        for (auto it = m_colonnes.cbegin(); it != m_colonnes.cend(); ++it) {
            const QSignalBlocker block(it.key());
            it.key()->setText(m_md.texte(it.value()));
        }
        if (r.issue == ResultatInscription::Refuse) {
            // The refusal names a widget by object name; a list also gets the red border, and
            // focusSur selects a line edit's text.
            if (auto *combo = findChild<QComboBox *>(r.refus.champ))
                combo->setStyleSheet(QString::fromLatin1(ErreurBordure));
            focusSur(r.refus.champ);
        }
        // Any result other than Inscrit leaves the window open.
        inscrit = r.issue == ResultatInscription::Inscrit;
    });
    if (inscrit)
        accept();
}

void TFrmInscrireClient::ActAnnulerExecute()
{
    if (abandonnerModifications())
        fermerSansQuestion();
}

bool TFrmInscrireClient::abandonnerModifications()
{
    // A "no" keeps the typing and the window.
    if (!MessageDlgInfoAsk(m_ui, inscription::AnnulerSaisie.toString()))
        return false;
    m_md.annuler();
    return true;
}

bool TFrmInscrireClient::previewKey(QWidget *receiver, QKeyEvent *event)
{
    // On the confirmation field the paste, copy and cut shortcuts are swallowed; with its context
    // menu and drag-and-drop off, the address has to be typed.
    if (receiver == m_confirmer && (event->matches(QKeySequence::Paste) ||
                                    event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)))
        return true;
    return TFrmAjoutDataRef::previewKey(receiver, event);
}

bool TFrmInscrireClient::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse press on a list clears its red border and tooltip; the letter list only when it
    // holds text.
    if (event->type() == QEvent::MouseButtonPress) {
        QWidget *w = qobject_cast<QWidget *>(watched);
        QComboBox *combo = w ? qobject_cast<QComboBox *>(w) : nullptr;
        // The press may reach the list's inner edit, so its parent is tried too.
        if (!combo && w)
            combo = qobject_cast<QComboBox *>(w->parentWidget());
        if (combo == m_type || (combo == m_lettre && !m_lettre->currentText().isEmpty())) {
            combo->setStyleSheet(QString());
            QToolTip::hideText();
        }
    }
    if (quitteLeChamp(event)) {
        if (watched == m_type || watched == m_type->lineEdit()) {
            // Focus-out arrives for the list and its edit in turn; the check runs only once the
            // focus is outside both.
            if (!m_type->hasFocus())
                sortieListe(m_type);
        } else if (watched == m_lettre || watched == m_lettre->lineEdit()) {
            if (!m_lettre->hasFocus())
                sortieListe(m_lettre);
        } else if (watched == m_cp && m_cp->isVisible()) {
            sortieCodePostal();
        } else if (watched == m_ville && m_ville->isVisible()) {
            sortieVille();
        } else if (watched == m_listVille && m_listVille->isVisible()) {
            sortieListeVille();
        } else if (watched == m_listCP && m_listCP->isVisible()) {
            sortieListeCP();
        } else if (auto *e = qobject_cast<QLineEdit *>(watched); e && m_colonnes.contains(e)) {
            appliquer(e);
        }
    }
    // The event is always passed on.
    return TFrmAjoutDataRef::eventFilter(watched, event);
}

void ouvrirInscriptionClient(TMdBaseFactDev &data, UrssafContext &urssaf, const ClientChoisi &client,
                             QWidget *parent)
{
    // A failure while building the window comes back through runAction with the data's UI port.
    runAction(data.ui(), [&] {
        QPointer<TFrmInscrireClient> fenetre;
        CreerFicheSelect<TFrmInscrireClient>(FichesOuvertes::application(), fenetre, false, [&] {
            return new TFrmInscrireClient(data, urssaf, client.raisoc, client.code, parent);
        });
    });
}

} // namespace velora
