/*
 * A payment-request window with three pages, all drawn from one editor object (m_editeur) that
 * holds the list, the editing buffer, the history rows and the current page: a list with a search
 * band, a detail page of ten invoice lines, and a history page of URSSAF answers. Every user
 * action goes through agir, which runs one editor call under runAction and then redraws the whole
 * window from the editor in afficher. While afficher writes to widgets it sets m_maj, so the
 * selection and edit signals those writes raise are ignored. A zero-interval timer advances the
 * editor's index between events until the editor reports it done.
 */
#include "requests/ui/FDdePaiement.h"

#include "base/UFormat.h"
#include "base/UserInterfacePort.h"
#include "base/ui/Icons.h"
#include "base/ui/UComponents.h"
#include "data/MBaseFactDev.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// A grid column: header, width at 96 dpi, and the text of a row.
struct Colonne
{
    QString titre;
    int largeur;
    // Gives the cell's text for a row; data uses it for both the display and the tooltip roles.
    std::function<QString(const db::Row &)> texte;
    // Left and vertically centred unless a column sets its own alignment, as the list's N° column
    // does.
    Qt::Alignment alignement = Qt::AlignLeft | Qt::AlignVCenter;
};

// The field name is captured by value, so the lambda stays valid after the caller's string is
// gone.
Colonne colonneTexte(const QString &titre, int largeur, const QString &champ)
{
    return {titre, largeur, [champ](const db::Row &r) { return r.text(champ); }};
}

// Shows only the date part of the field, through formatDate.
Colonne colonneDate(const QString &titre, int largeur, const QString &champ)
{
    return {titre, largeur, [champ](const db::Row &r) { return formatDate(r.date(champ)); }};
}

// Read-only rows of the editor, re-read at every reset.
class ModeleLignes : public QAbstractTableModel
{
public:
    // `lignes` returns a reference to a vector the editor owns; the model keeps no copy, so every
    // rowCount and data call reads the vector as it is at that moment.
    ModeleLignes(std::function<const std::vector<db::Row> &()> lignes, std::vector<Colonne> colonnes,
                 QObject *parent)
        : QAbstractTableModel(parent), m_lignes(std::move(lignes)), m_colonnes(std::move(colonnes))
    {
    }

    // Rows read on demand: `suite` reads the next page and says whether there was one.
    std::function<bool()> plusDeLignes;
    // Either callback may be left unset; canFetchMore then answers false and fetchMore does
    // nothing.
    std::function<bool()> suite;

    const std::vector<Colonne> &colonnes() const { return m_colonnes; }
    // Only the root has children in this flat table, so a valid parent never fetches.
    bool canFetchMore(const QModelIndex &parent) const override
    {
        return !parent.isValid() && plusDeLignes && plusDeLignes();
    }
    void fetchMore(const QModelIndex &parent) override
    {
        if (parent.isValid() || !suite)
            return;
        // The row count is taken before `suite`, because `suite` appends straight into the
        // editor's vector; for example 50 rows before and 100 after announces rows 50 to 99.
        const int avant = rowCount();
        // Nothing is announced when no page was read or the page was empty, since an insertion
        // with a last row before its first row is not valid.
        if (!suite() || rowCount() == avant)
            return;
        const int apres = rowCount();
        // The rows are already appended below the ones the views know: announce them.
        beginInsertRows({}, avant, apres - 1);
        endInsertRows();
    }
    // A full reset makes the views drop their current index and re-read everything; afficher calls
    // this on every redraw and then puts the current row back.
    void recharger()
    {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_lignes().size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_colonnes.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row is checked against the live vector, which can shrink between two resets.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Colonne &c = m_colonnes.at(std::size_t(index.column()));
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return c.texte(m_lignes().at(std::size_t(index.row())));
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(c.alignement);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal headers have text; preparerGrille hides the vertical header.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount())
            return m_colonnes.at(std::size_t(section)).titre;
        return {};
    }

private:
    std::function<const std::vector<db::Row> &()> m_lignes;
    std::vector<Colonne> m_colonnes;
};

// Scales a width designed at 96 dpi to the widget's logical dpi: 100 pixels at 144 dpi gives 150,
// with integer division dropping any fraction.
int echelle(const QWidget *w, int pixels)
{
    return pixels * w->logicalDpiX() / 96;
}

// Every grid selects one whole row at a time, never edits in place and never sorts, so the rows
// keep the order the editor gives them; row heights and column widths are scaled from the 96-dpi
// design.
void preparerGrille(QTableView *grille, ModeleLignes *modele)
{
    grille->setModel(modele);
    grille->setSelectionBehavior(QAbstractItemView::SelectRows);
    grille->setSelectionMode(QAbstractItemView::SingleSelection);
    grille->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grille->setSortingEnabled(false);
    // The headers may ask more than the designed widths: the grid then scrolls sideways.
    grille->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grille->verticalHeader()->hide();
    grille->setWordWrap(false);
    grille->setTextElideMode(Qt::ElideRight);
    grille->verticalHeader()->setDefaultSectionSize(echelle(grille, 24));
    for (int c = 0; c < modele->columnCount(); ++c)
        grille->setColumnWidth(c, echelle(grille, modele->colonnes().at(std::size_t(c)).largeur));
}

// A column is never narrower than its header: the designed widths were made for one font and scale.
void elargirAuxEntetes(QTableView *grille)
{
    QHeaderView *h = grille->horizontalHeader();
    // The header is polished first so that sectionSizeHint is measured with its final font and
    // style.
    h->ensurePolished();
    // Widths only ever grow here, so calling it again on a later show keeps any earlier widening.
    for (int c = 0; c < grille->model()->columnCount(); ++c)
        grille->setColumnWidth(c, std::max(grille->columnWidth(c), h->sectionSizeHint(c)));
}

// A read-only value shown as a bordered label, greyed when disabled, with the given alignment.
QLabel *valeur(QWidget *parent, const QString &name, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(align);
    l->setMinimumHeight(24);
    // The grid's stretch shares the width, whatever the text.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    l->setStyleSheet(u"QLabel { border: 1px solid rgb(224, 224, 224); padding: 0 4px; background: white; }"
                     u"QLabel:disabled { background: rgb(245, 245, 245); color: gray; }"_s);
    return l;
}

// A bold 9-point heading label, used above the columns of each band.
QLabel *titreBande(const QString &texte, QWidget *parent)
{
    auto *l = new QLabel(texte, parent);
    l->setFont(ui::uiFont(9, true));
    return l;
}

} // namespace

// The nine widgets of one line, in the column order of the detail grid: construireDetail places
// them at these column indexes, and afficher shows and enables the whole line through the same
// list.
QList<QWidget *> TFrmDdePaiement::Ligne::controles() const
{
    return {numFact, loupe, dateFacture, dateDebut, dateFin, acompte, montant, statut, supprimer};
}

TFrmDdePaiement::TFrmDdePaiement(TMdBaseFactDev &data, const UrssafContext &urssaf, QWidget *parent)
    : TFrmListeDetail(parent), m_editeur(data), m_urssaf(urssaf),
      m_actEnvoyer(ajouterAction(u"TRANSMETTRE DEMANDE"_s, {}, 1)),
      m_actHistorique(ajouterAction(u"HISTORIQUE"_s, {}, 1))
{
    setObjectName(u"FrmDdePaiement"_s);
    setWindowTitle(demande::TitreFenetre.toString());
    // With a zero interval the timer fires whenever the event loop is idle; each tick advances the
    // index by 1000 and stops once the editor returns true.
    m_lectureIndex = new QTimer(this);
    m_lectureIndex->setInterval(0);
    connect(m_lectureIndex, &QTimer::timeout, this, [this] {
        if (m_editeur.avancerIndex(1000))
            m_lectureIndex->stop();
    });
    m_actEnvoyer->setObjectName(u"ActEnvoyerDde"_s);
    m_actHistorique->setObjectName(u"ActHistorique"_s);

    // The list columns read the editor's rows; the N° column shows ID aligned to the right.
    auto *liste = new ModeleLignes(
        [this]() -> const std::vector<db::Row> & { return m_editeur.liste(); },
        {{u"N°"_s, 64, [](const db::Row &r) { return r.text(u"ID"_s); }, Qt::AlignRight | Qt::AlignVCenter},
         colonneTexte(u"Code client"_s, 70, u"CLI_CODE"_s),
         colonneTexte(u"Nom d'usage"_s, 98, u"NOMUSAGE"_s),
         colonneTexte(u"Prénoms"_s, 90, u"PRENOMS"_s),
         colonneTexte(u"Facture"_s, 101, u"NUMFACTURECLIENT"_s),
         colonneDate(u"Date envoi demande"_s, 114, u"DATE_ENVOI_DEMANDE"_s),
         colonneTexte(u"N° demande URSSAF"_s, 223, u"IDDEMANDEPAIEMENT"_s)},
        this);
    // More rows are offered while the editor says its list is incomplete; each fetch reads the
    // next page through lireSuite.
    liste->plusDeLignes = [this] { return !m_editeur.listeComplete(); };
    liste->suite = [this] { return m_editeur.lireSuite(); };
    m_modeleListe = liste;
    setModel(liste);
    preparerGrille(DbgListe(), liste);
    // The search band goes above the grid.
    if (auto *layout = qobject_cast<QVBoxLayout *>(TabListe()->layout()))
        layout->insertWidget(0, construireRecherche());

    // Unlike the other date columns, Date retour shows the full date and time, down to the
    // seconds.
    auto *histo = new ModeleLignes(
        [this]() -> const std::vector<db::Row> & { return m_editeur.historique(); },
        {colonneTexte(u"N° facture"_s, 81, u"NUMFACTURETIERS"_s),
         colonneTexte(u"Retour connexion API"_s, 128, u"STATUT_RETOUR"_s),
         colonneTexte(u"Libellé retour connexion API"_s, 236, u"STATUT_RETOUR_LIB"_s),
         colonneTexte(u"Identifiant demande de paiement"_s, 197, u"IDDEMANDEDEPAIEMENT"_s),
         {u"Date retour"_s, 126,
          [](const db::Row &r) { return r.dateTime(u"DATE_RETOUR"_s).toString(u"dd/MM/yyyy HH:mm:ss"_s); }}},
        this);
    m_modeleHisto = histo;
    construireDetail();
    // The history page must be built before preparerGrille is called for it, because
    // construireHistorique is what creates m_dbgHistorique.
    PgControl()->addWidget(construireHistorique());
    preparerGrille(m_dbgHistorique, histo);

    // Moving in the list makes that row the editor's current request; the moves afficher makes
    // itself (m_maj set) and invalid indexes are ignored.
    connect(DbgListe()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_maj || !current.isValid())
                    return;
                agir([this, row = current.row()] { m_editeur.setCourant(row); });
            });
    // A new history row only redraws the window, because afficher reads the history grid's current
    // row to fill the details.
    connect(m_dbgHistorique->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_maj)
            afficher();
    });

    // Each action and button below wraps its editor call in agir, so the window is redrawn after
    // it whatever the result.
    connect(ActCreer(), &QAction::triggered, this, [this] { agir([this] { m_editeur.creer(); }); });
    connect(ActModifier(), &QAction::triggered, this,
            [this] { agir([this] { m_editeur.modifier(); }); });
    connect(ActSupprimer(), &QAction::triggered, this,
            [this] { agir([this] { m_editeur.supprimer(); }); });
    connect(m_actEnvoyer, &QAction::triggered, this,
            [this] { agir([this] { m_editeur.envoyer(m_urssaf); }); });
    connect(m_actHistorique, &QAction::triggered, this,
            [this] { agir([this] { m_editeur.ouvrirHistorique(); }); });
    connect(BtnEnregistrer(), &QPushButton::clicked, this,
            [this] { agir([this] { m_editeur.enregistrer(); }); });
    connect(BtnAnnuler(), &QPushButton::clicked, this,
            [this] { agir([this] { m_editeur.annulerSaisie(); }); });
    // abandonnerSaisie is told whether typed input is pending and answers whether leaving is
    // allowed; only then does the editor go back to the list.
    connect(BtnRetourListe(), &QPushButton::clicked, this, [this] {
        agir([this] {
            if (m_editeur.abandonnerSaisie(saisieEnCours()))
                m_editeur.retourListe();
        });
    });
    connect(this, &FramedDialog::menuBascule, this, &TFrmDdePaiement::menuBascule);
}

TFrmDdePaiement::~TFrmDdePaiement() = default;

QWidget *TFrmDdePaiement::construireRecherche()
{
    auto *bande = new QWidget(TabListe());
    bande->setObjectName(u"pnlRecherche"_s);
    bande->setAutoFillBackground(true);
    bande->setStyleSheet(u"#pnlRecherche { background: rgb(245, 245, 245); }"_s);
    auto *layout = new QHBoxLayout(bande);
    // Every search field accepts at most 7 characters, and its hint serves as both tooltip and
    // placeholder.
    const auto edit = [bande](const QString &name, const QString &hint) {
        auto *e = new QLineEdit(bande);
        e->setObjectName(name);
        e->setMaxLength(7);
        e->setToolTip(hint);
        e->setPlaceholderText(hint);
        return e;
    };
    m_edRechClient = edit(u"EdRechClient"_s, u"Saisir le code client ou une partie de celui-ci"_s);
    m_edRechNomNaissance =
        edit(u"EdRechNomNaissance"_s, u"Saisir la raison sociale du client ou une partie de celle-ci"_s);
    m_edRechPrenoms =
        edit(u"EdRechPrenoms"_s, u"Saisir la raison sociale du client ou une partie de celle-ci"_s);
    layout->addWidget(new QLabel(u"Client"_s, bande));
    layout->addWidget(m_edRechClient, 1);
    layout->addWidget(new QLabel(u"Nom d'usage"_s, bande));
    layout->addWidget(m_edRechNomNaissance, 1);
    layout->addWidget(new QLabel(u"Prénoms"_s, bande));
    layout->addWidget(m_edRechPrenoms, 1);
    // Every keystroke in any of the three fields runs the search again.
    for (QLineEdit *e : {m_edRechClient, m_edRechNomNaissance, m_edRechPrenoms})
        connect(e, &QLineEdit::textChanged, this, &TFrmDdePaiement::rechercher);
    return bande;
}

void TFrmDdePaiement::construireDetail()
{
    QWidget *page = detailContenu();
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *entete = new QWidget(page);
    entete->setObjectName(u"pnlEnteteDetail"_s);
    entete->setStyleSheet(u"#pnlEnteteDetail { background: rgb(245, 245, 245); border-bottom: 1px solid "
                          u"rgb(224, 224, 224); }"_s);
    auto *enteteLayout = new QVBoxLayout(entete);
    auto *ligne1 = new QLabel(
        u"Préparation de la demande de paiement (10 factures maximum par demande de paiement)"_s, entete);
    ligne1->setFont(ui::uiFont(11, true));
    auto *ligne2 = new QLabel(
        u"Une fois les factures sélectionnées, cliquez sur le bouton \"Transmettre ma demande de paiement\""_s,
        entete);
    ligne2->setFont(ui::uiFont(9, true));
    ligne2->setStyleSheet(u"color: rgb(96, 96, 96);"_s);
    enteteLayout->addWidget(ligne1);
    enteteLayout->addWidget(ligne2);
    layout->addWidget(entete);

    auto *client = new QGridLayout;
    const QStringList titres = {u"Client"_s, u"Nom de naissance"_s, u"Nom d'usage"_s, u"Prénoms"_s};
    m_clientCode = valeur(page, u"EdCliCode"_s);
    m_clientNomNaissance = valeur(page, u"EdNomNaissance"_s);
    m_clientNomUsage = valeur(page, u"EdNomUsage"_s);
    m_clientPrenoms = valeur(page, u"EdPrenoms"_s);
    const QList<QLabel *> champs = {m_clientCode, m_clientNomNaissance, m_clientNomUsage, m_clientPrenoms};
    // Headings go in row 0 and values in row 1; the stretches share the width 1:2:2:2 between
    // code, birth name, usage name and first names.
    for (int i = 0; i < 4; ++i) {
        client->addWidget(titreBande(titres.at(i), page), 0, i);
        client->addWidget(champs.at(i), 1, i);
    }
    client->setColumnStretch(0, 1);
    client->setColumnStretch(1, 2);
    client->setColumnStretch(2, 2);
    client->setColumnStretch(3, 2);
    layout->addLayout(client);

    auto *grille = new QGridLayout;
    grille->setVerticalSpacing(2);
    const QStringList colonnes = {u"Facture"_s,
                                  u""_s,
                                  u"Date facture"_s,
                                  u"Date début emploi"_s,
                                  u"Date fin emploi"_s,
                                  u"Acompte versé"_s,
                                  u"Montant"_s,
                                  u"Statut"_s,
                                  u""_s};
    for (int c = 0; c < colonnes.size(); ++c)
        grille->addWidget(titreBande(colonnes.at(c), page), 0, c);
    // Each widget is named with the line number as a suffix; the EdNumFact_ prefix is what
    // previewKey checks to let Enter move on.
    for (int n = 1; n <= demande::NbLignesMax; ++n) {
        Ligne &l = m_lignes.at(std::size_t(n - 1));
        const QString s = QString::number(n);
        l.numFact = new QLineEdit(page);
        l.numFact->setObjectName(u"EdNumFact_"_s + s);
        l.numFact->setMaxLength(15);
        l.numFact->setMinimumWidth(echelle(l.numFact, 100));
        l.loupe = new QToolButton(page);
        l.loupe->setObjectName(u"BtnLoupe"_s + s);
        l.loupe->setIcon(ui::makeIcon(ui::Icon::Search, ui::listColour(ui::ImageList::Aqua)));
        l.loupe->setAutoRaise(true);
        l.loupe->setToolTip(u"Sélectionner ou visualiser la facture"_s);
        l.dateFacture = valeur(page, u"EdDateFacture"_s + s, Qt::AlignCenter);
        l.dateDebut = valeur(page, u"EdDateDebEmploi"_s + s, Qt::AlignCenter);
        l.dateFin = valeur(page, u"EdDateFinEmploi"_s + s, Qt::AlignCenter);
        l.acompte = valeur(page, u"EdAcptVerse"_s + s, Qt::AlignRight | Qt::AlignVCenter);
        l.montant = valeur(page, u"EdMontant"_s + s, Qt::AlignRight | Qt::AlignVCenter);
        l.statut = valeur(page, u"EdStatut"_s + s);
        l.supprimer = new QToolButton(page);
        l.supprimer->setObjectName(u"BtnSupprimerLigne"_s + s);
        l.supprimer->setIcon(ui::makeIcon(ui::Icon::Delete, ui::listColour(ui::ImageList::Aqua)));
        l.supprimer->setAutoRaise(true);
        l.supprimer->setToolTip(u"Supprimer les données de la ligne"_s);
        const QList<QWidget *> controles = l.controles();
        for (int c = 0; c < controles.size(); ++c)
            grille->addWidget(controles.at(c), n, c);
        // An invoice number goes to numFactSaisi rather than straight to agir, because a refused
        // number needs its own handling; the lambda captures n by value.
        connect(l.numFact, &QLineEdit::editingFinished, this, [this, n] { numFactSaisi(n); });
        // The magnifier receives the edit's current text, which may be a refused number that
        // numFactSaisi left in the edit.
        connect(l.loupe, &QToolButton::clicked, this,
                [this, n] { agir([this, n] { m_editeur.choisirFacture(n, EdNumFact(n)->text()); }); });
        connect(l.supprimer, &QToolButton::clicked, this,
                [this, n] { agir([this, n] { m_editeur.SupprimerLigne(n); }); });
    }
    // The invoice and status columns get stretch 3 and the five date and amount columns stretch 2;
    // the two button columns, 1 and 8, do not stretch.
    grille->setColumnStretch(0, 3);
    grille->setColumnStretch(7, 3);
    for (int c : {2, 3, 4, 5, 6})
        grille->setColumnStretch(c, 2);
    layout->addLayout(grille);
    // The trailing stretch keeps the lines at the top of the page when it is taller than its
    // content.
    layout->addStretch(1);

    auto *barre = new QHBoxLayout;
    m_btnAdd = new QPushButton(u"Ajouter une ligne"_s, page);
    m_btnAdd->setObjectName(u"BtnAddLigne"_s);
    m_btnDelete = new QPushButton(u"Supprimer une ligne"_s, page);
    m_btnDelete->setObjectName(u"BtnDeleteLigne"_s);
    m_btnRafraichir = new QPushButton(u"Rafraichir"_s, page);
    m_btnRafraichir->setObjectName(u"BtnRafraichir"_s);
    m_btnRafraichir->setToolTip(u"Rafraichir le calcul des factures en erreur"_s);
    // With autoDefault off, pressing Enter in a field never presses these buttons; previewKey
    // gives Enter its own meaning.
    for (QPushButton *b : {m_btnAdd, m_btnDelete, m_btnRafraichir}) {
        b->setAutoDefault(false);
        ui::attachGlassHover(b);
        barre->addWidget(b);
    }
    barre->addStretch(1);
    layout->addLayout(barre);
    connect(m_btnAdd, &QPushButton::clicked, this,
            [this] { agir([this] { m_editeur.ajouterLigne(); }); });
    connect(m_btnDelete, &QPushButton::clicked, this,
            [this] { agir([this] { m_editeur.retirerDerniereLigne(); }); });
    connect(m_btnRafraichir, &QPushButton::clicked, this,
            [this] { agir([this] { m_editeur.recalculer(); }); });
}

// The history page, from top to bottom: the client's values with a return button, the navigation
// buttons, the answers grid, and a collapsible group with the details of the selected answer.
QWidget *TFrmDdePaiement::construireHistorique()
{
    m_historique = new QWidget(PgControl());
    m_historique->setObjectName(u"AdvHistorique"_s);
    auto *layout = new QVBoxLayout(m_historique);

    auto *entete = new QGridLayout;
    m_histoClient = valeur(m_historique, u"EdHistoClient"_s);
    m_histoNom = valeur(m_historique, u"EdHistoNomNaissance"_s);
    m_histoPrenoms = valeur(m_historique, u"EdHistoPrenoms"_s);
    entete->addWidget(titreBande(u"Client"_s, m_historique), 0, 0);
    entete->addWidget(titreBande(u"Nom de naissance"_s, m_historique), 0, 1);
    entete->addWidget(titreBande(u"Prénoms"_s, m_historique), 0, 2);
    entete->addWidget(m_histoClient, 1, 0);
    entete->addWidget(m_histoNom, 1, 1);
    entete->addWidget(m_histoPrenoms, 1, 2);
    auto *retour = new QPushButton(u"Retour à la liste"_s, m_historique);
    retour->setObjectName(u"BtnRetourListeHisto"_s);
    retour->setAutoDefault(false);
    ui::attachListHover(retour);
    entete->addWidget(retour, 1, 3);
    layout->addLayout(entete);

    // The four buttons move the list, as those of the list page do.
    auto *boutons = new QHBoxLayout;
    // `action` is a pointer to a member function of EditeurDdePaiement, called on m_editeur inside
    // agir; both lambdas capture it by value.
    const auto nav = [this, boutons](ui::Icon icon, const QString &name, const QString &hint, auto action) {
        auto *b = new QToolButton(m_historique);
        b->setObjectName(name);
        b->setIcon(ui::makeIcon(icon, ui::listColour(ui::ImageList::Black)));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        boutons->addWidget(b);
        connect(b, &QToolButton::clicked, this,
                [this, action] { agir([this, action] { (m_editeur.*action)(); }); });
    };
    nav(ui::Icon::First, u"BtnFirstHisto"_s, u"Premier enregistrement"_s, &EditeurDdePaiement::premiere);
    nav(ui::Icon::Prior, u"BtnPriorHisto"_s, u"Enregistrement précédent"_s,
        &EditeurDdePaiement::precedente);
    nav(ui::Icon::Next, u"BtnNextHisto"_s, u"Enregistrement suivant"_s, &EditeurDdePaiement::suivante);
    nav(ui::Icon::Last, u"BtnLastHisto"_s, u"Dernier enregistrement"_s, &EditeurDdePaiement::derniere);
    boutons->addStretch(1);
    auto *rafraichir = new QPushButton(u"Rafraichir"_s, m_historique);
    rafraichir->setObjectName(u"AdvGlassButton1"_s);
    rafraichir->setToolTip(u"Rechercher si erreur d'affectation"_s);
    rafraichir->setAutoDefault(false);
    ui::attachGlassHover(rafraichir);
    boutons->addWidget(rafraichir);
    layout->addLayout(boutons);

    m_dbgHistorique = new QTableView(m_historique);
    m_dbgHistorique->setObjectName(u"DbgHistorique"_s);
    layout->addWidget(m_dbgHistorique, 1);

    m_details = new QGroupBox(u"Détails"_s, m_historique);
    m_details->setObjectName(u"PnlDetails"_s);
    // Unchecking a checkable group box only disables its contents; the toggled handler also hides
    // its direct child widgets, so the group collapses.
    m_details->setCheckable(true);
    m_details->setChecked(true);
    auto *details = new QGridLayout(m_details);
    m_detStatut = valeur(m_details, u"EdStatutHisto"_s);
    m_detCode = valeur(m_details, u"EdErrCode"_s);
    m_detMessage = valeur(m_details, u"EdErrMessage"_s);
    m_detDescription = new QPlainTextEdit(m_details);
    m_detDescription->setObjectName(u"EdErrDescription"_s);
    m_detDescription->setReadOnly(true);
    m_detDescription->setMaximumHeight(60);
    details->addWidget(new QLabel(u"Statut de la demande"_s, m_details), 0, 0);
    details->addWidget(m_detStatut, 0, 1);
    details->addWidget(new QLabel(u"Code erreur"_s, m_details), 1, 0);
    details->addWidget(m_detCode, 1, 1);
    details->addWidget(new QLabel(u"Message d'erreur"_s, m_details), 2, 0);
    details->addWidget(m_detMessage, 2, 1);
    details->addWidget(new QLabel(u"Description de l'erreur"_s, m_details), 3, 0);
    details->addWidget(m_detDescription, 3, 1);
    connect(m_details, &QGroupBox::toggled, this, [this](bool ouvert) {
        for (QWidget *w : m_details->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->setVisible(ouvert);
    });
    layout->addWidget(m_details);

    connect(rafraichir, &QPushButton::clicked, this,
            [this] { agir([this] { m_editeur.reparerIdentifiant(); }); });
    connect(retour, &QPushButton::clicked, this,
            [this] { agir([this] { m_editeur.retourListeDepuisHistorique(); }); });
    return m_historique;
}

// The window is drawn even when opening fails; the returned flag is what lets ouvrirDdePaiement
// throw the window away.
bool TFrmDdePaiement::ouvrir()
{
    const bool ok = runAction(m_editeur.ui(), [this] { m_editeur.ouvrir(); });
    afficher();
    return ok;
}

// Ignored while afficher is writing to widgets, so a signal raised by that writing never starts
// another action.
void TFrmDdePaiement::agir(const std::function<void()> &action)
{
    if (m_maj)
        return;
    runAction(m_editeur.ui(), action);
    // The redraw follows every action, succeeded or refused, so the widgets always match the
    // editor's state.
    afficher();
}

// editingFinished also fires when focus merely leaves the edit; when its text equals the buffer's
// DF_NUM for line n, nothing is validated again.
void TFrmDdePaiement::numFactSaisi(int n)
{
    if (m_maj)
        return;
    QLineEdit *edit = EdNumFact(n);
    if (edit->text() == m_editeur.cds().ligne(n).DF_NUM)
        return;
    // `pris` is runAction's result: true when saisirNumFact went through without a refusal.
    const bool pris = runAction(m_editeur.ui(), [&] { m_editeur.saisirNumFact(n, edit->text()); });
    if (pris) {
        afficher();
        return;
    }
    // The refused text stays in the edit, where the magnifier reads it.
    const QString saisi = edit->text();
    afficher();
    m_maj = true;
    edit->setText(saisi);
    m_maj = false;
    // Focus returns to the edit only for the lines focusApresRefus(n) accepts.
    if (EditeurDdePaiement::focusApresRefus(n))
        edit->setFocus();
}

void TFrmDdePaiement::rechercher()
{
    if (m_maj)
        return;
    // The filter takes the three fields in this order: client code, then the field named for the
    // birth name, then the first names.
    m_editeur.setFiltre({m_edRechClient->text(), m_edRechNomNaissance->text(), m_edRechPrenoms->text()});
    agir([this] { m_editeur.RechercheSaisie(); });
}

// Redraws in a fixed order: index timer, title, list and its current row, navigation, client and
// lines, button states, history and details, and last the visible page, all under m_maj.
void TFrmDdePaiement::afficher()
{
    // The timer is started again whenever it is idle and a call with 0 returns false.
    if (!m_lectureIndex->isActive() && !m_editeur.avancerIndex(0))
        m_lectureIndex->start();
    m_maj = true;
    lblTitle()->setText(m_editeur.titre());
    ActModifier()->setText(m_editeur.captionModifier());

    // The cast holds because m_modeleListe is always the ModeleLignes made in the constructor.
    static_cast<ModeleLignes *>(m_modeleListe)->recharger();
    // -1 means no current request, in which case the reset list is left without a current row.
    if (m_editeur.courant() >= 0)
        DbgListe()->setCurrentIndex(m_modeleListe->index(m_editeur.courant(), 0));
    navigation()->majBoutons();

    const CdsDdePaiement &cds = m_editeur.cds();
    m_clientCode->setText(cds.CLI_CODE);
    m_clientNomNaissance->setText(cds.NOMNAISSANCE);
    m_clientNomUsage->setText(cds.NOMUSAGE);
    m_clientPrenoms->setText(cds.PRENOMS);
    for (int n = 1; n <= demande::NbLignesMax; ++n) {
        const Ligne &l = m_lignes.at(std::size_t(n - 1));
        const LigneDemande &d = cds.ligne(n);
        // All nine widgets of a line follow the editor's visibility and enablement for line n.
        for (QWidget *w : l.controles()) {
            w->setVisible(m_editeur.ligneVisible(n));
            w->setEnabled(m_editeur.ligneActive(n));
        }
        l.numFact->setText(d.DF_NUM);
        l.dateFacture->setText(formatDate(d.DATE_FACT.date()));
        l.dateDebut->setText(formatDate(d.DATE_DEB_EMPLOI.date()));
        l.dateFin->setText(formatDate(d.DATE_FIN_EMPLOI.date()));
        l.acompte->setText(formatMontant(d.ACPTE_VERSE));
        l.montant->setText(formatMontant(d.MONTANT_TTC));
        l.statut->setText(d.STATUT);
    }
    for (QPushButton *b : {m_btnAdd, m_btnDelete, BtnEnregistrer(), BtnAnnuler()})
        b->setEnabled(m_editeur.boutonsSaisieActifs());
    m_btnRafraichir->setEnabled(m_editeur.rafraichirActif());
    m_actEnvoyer->setEnabled(m_editeur.transmettreActif());

    // The history row is read before the reset clears it, then restored clamped to the new size:
    // row 4 with only 3 rows left becomes row 2, and no rows gives -1.
    const int histo = m_dbgHistorique->currentIndex().isValid() ? m_dbgHistorique->currentIndex().row() : 0;
    static_cast<ModeleLignes *>(m_modeleHisto)->recharger();
    const auto &rows = m_editeur.historique();
    const int courant = rows.empty() ? -1 : std::min(histo, int(rows.size()) - 1);
    if (courant >= 0)
        m_dbgHistorique->setCurrentIndex(m_modeleHisto->index(courant, 0));
    const db::Row r = courant >= 0 ? rows.at(std::size_t(courant)) : db::Row();
    // With no row, every history and detail field is cleared.
    const auto texte = [&r](const QString &c) { return r.size() > 0 ? r.text(c) : QString(); };
    m_histoClient->setText(texte(u"IDCLIENT"_s));
    m_histoNom->setText(texte(u"NOMNAISSANCE"_s));
    m_histoPrenoms->setText(texte(u"PRENOMS"_s));
    // The status code and its label are joined by one space; trimming drops that space when either
    // half is empty.
    m_detStatut->setText(QString(texte(u"STATUT"_s) + u' ' + texte(u"LIB_STATUT"_s)).trimmed());
    m_detCode->setText(texte(u"ERRCODE"_s));
    m_detMessage->setText(texte(u"ERRMESSAGE"_s));
    m_detDescription->setPlainText(texte(u"ERRDESCRIPTION"_s));

    // The page is switched last, after every widget of every page has been filled.
    switch (m_editeur.page()) {
    case EditeurDdePaiement::Page::Liste:
        afficherListe();
        break;
    case EditeurDdePaiement::Page::Detail:
        afficherDetail();
        break;
    case EditeurDdePaiement::Page::Historique:
        PgControl()->setCurrentWidget(m_historique);
        break;
    }
    m_maj = false;
}

// Header widths are measured only once the window is shown, when its font and style are final; the
// window is then redrawn.
void TFrmDdePaiement::showEvent(QShowEvent *event)
{
    TFrmListeDetail::showEvent(event);
    elargirAuxEntetes(DbgListe());
    elargirAuxEntetes(m_dbgHistorique);
    afficher();
}

// Only the detail page can hold pending input: either the editor reports a modified buffer, or a
// visible, enabled invoice edit holds text that was typed but not taken into the buffer, such as a
// refused number.
bool TFrmDdePaiement::saisieEnCours() const
{
    if (m_editeur.page() != EditeurDdePaiement::Page::Detail)
        return false;
    if (m_editeur.saisieModifiee())
        return true;
    for (int n = 1; n <= demande::NbLignesMax; ++n) {
        const QLineEdit *edit = EdNumFact(n);
        if (edit->isVisibleTo(this) && edit->isEnabled() && edit->text() != m_editeur.cds().ligne(n).DF_NUM)
            return true;
    }
    return false;
}

void TFrmDdePaiement::reject()
{
    if (m_maj)
        return;
    bool abandon = false;
    // When the editor's call fails, `abandon` stays false and the window stays open.
    runAction(m_editeur.ui(), [this, &abandon] { abandon = m_editeur.abandonnerSaisie(saisieEnCours()); });
    if (abandon)
        TFrmListeDetail::reject();
}

// Returning true consumes the key so the base class never sees it.
bool TFrmDdePaiement::previewKey(QWidget *receiver, QKeyEvent *event)
{
    // Escape closes the window as in the other windows, asking first over typed lines.
    if (event->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress) {
        reject();
        return true;
    }
    // Enter moves on like Tab in the invoice numbers and the search fields.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->type() == QEvent::KeyPress) {
        auto *edit = qobject_cast<QLineEdit *>(receiver);
        if (edit &&
            (edit->objectName().startsWith(u"EdNumFact_"_s) || edit->objectName().startsWith(u"EdRech"_s))) {
            focusNextChild();
            return true;
        }
    }
    return TFrmListeDetail::previewKey(receiver, event);
}

// At 96 dpi, opening the menu takes 70 pixels from the minimum width of the two name search fields
// (never below 0) and, on the list page only, from list columns 2 and 3 (never below 20); closing
// it gives the room back.
void TFrmDdePaiement::menuBascule(bool ouvert)
{
    // The room the side menu takes or gives back goes to the names.
    const int delta = echelle(this, 70) * (ouvert ? -1 : 1);
    for (QLineEdit *e : {m_edRechNomNaissance, m_edRechPrenoms})
        e->setMinimumWidth(std::max(0, e->minimumWidth() + delta));
    if (m_editeur.page() == EditeurDdePaiement::Page::Liste)
        for (int c : {2, 3})
            DbgListe()->setColumnWidth(c, std::max(20, DbgListe()->columnWidth(c) + delta));
}

// The factory builds the window and opens it; if opening fails, SilentAbort ends the action
// without a message and the unique_ptr deletes the window; otherwise ownership goes to
// CreerFicheSelect.
void ouvrirDdePaiement(TMdBaseFactDev &data, const UrssafContext &urssaf, QWidget *parent)
{
    runAction(data.ui(), [&] {
        QPointer<TFrmDdePaiement> fenetre;
        CreerFicheSelect<TFrmDdePaiement>(FichesOuvertes::application(), fenetre, false, [&] {
            auto nouvelle = std::make_unique<TFrmDdePaiement>(data, urssaf, parent);
            if (!nouvelle->ouvrir())
                throw SilentAbort{};
            return nouvelle.release();
        });
    });
}

} // namespace velora
