/*
 * A client picker dialog with a paged table. ModeleClients shows rows taken page by page from a
 * PagesClients reader, which reads from the database query or from an in-memory IndexClients once
 * that index is fully read. The index is filled in slices by a zero-interval timer after the
 * window shows. The filter fields restart a single-shot pause on each keystroke, and a radio
 * choice searches at once. SelectClient runs the dialog modally and returns the chosen row's code
 * and name, and can refuse clients that are already registered.
 */
#include "clients/ui/FAideClient.h"

#include "base/Error.h"
#include "base/ui/FMessage.h"
#include "base/ui/UComponents.h"
#include "base/ui/UPanneauFiltre.h"
#include "clients/MInscrireClient.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// The order fixes the header titles in `entete` and the filter fields in `alignerChamps`, whose
// four fields are indexed by the first four values.
enum Colonne { ColCode, ColRaisoc, ColCp, ColVille, ColInscrit, NbColonnes };

// `colonne` must lie in [0, NbColonnes); `headerData` checks the range before calling.
const QString &entete(int colonne)
{
    static const QString titres[NbColonnes] = {u"Code"_s, u"Nom / Prénom"_s, u"Code Postal"_s, u"Commune"_s,
                                               u"Inscrit"_s};
    return titres[colonne];
}

QLineEdit *champRecherche(QWidget *parent, const char *name, const QString &court, const QString &hint)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // At most 7 characters in each filter field.
    edit->setMaxLength(7);
    edit->setToolTip(hint);
    // The whole sentence does not fit the narrow fields: the hint stays in the tooltip.
    edit->setPlaceholderText(court);
    return edit;
}

} // namespace

// --- ModeleClients ------------------------------------------------------------------------------------

ModeleClients::~ModeleClients() = default;

// Replaces every row with the first page. When that page exhausts the reader, the reader is
// dropped at once so `canFetchMore` turns false. A null argument empties the table and releases
// the previous reader.
void ModeleClients::afficher(std::unique_ptr<PagesClients> pages)
{
    beginResetModel();
    m_pages = std::move(pages);
    m_lignes = m_pages ? m_pages->suivantes(PremierePage) : std::vector<LigneClient>{};
    if (m_pages && m_pages->finies())
        m_pages.reset(); // nothing more to read: the query and its transaction end now
    endResetModel();
}

int ModeleClients::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lignes.size());
}

int ModeleClients::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : NbColonnes;
}

QVariant ModeleClients::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_lignes.size()))
        return {};
    const LigneClient &l = m_lignes[size_t(index.row())];
    const bool inscrit = l.inscrit == u"T";
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColCode:
            return l.code;
        case ColRaisoc:
            return l.raisoc;
        case ColCp:
            return l.cp;
        case ColVille:
            return l.ville;
        default:
            return {};
        }
    case Qt::CheckStateRole:
        // Only the Inscrit column has a check box, and it has no display text.
        return index.column() == ColInscrit ? QVariant(inscrit ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::UserRole:
        // UserRole gives that column's raw value, "T" for a registered client.
        return index.column() == ColInscrit ? QVariant(l.inscrit) : QVariant();
    case Qt::ForegroundRole:
        // Every column of a registered client's row shows in dark green.
        return inscrit ? QVariant(QBrush(Qt::darkGreen)) : QVariant();
    default:
        return {};
    }
}

QVariant ModeleClients::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < NbColonnes)
        return entete(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ModeleClients::canFetchMore(const QModelIndex &parent) const
{
    // True while a reader is held; the view calls `fetchMore` as the user scrolls to the end.
    return !parent.isValid() && m_pages != nullptr;
}

void ModeleClients::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_pages)
        return;
    std::vector<LigneClient> suite = m_pages->suivantes(PageSuivante);
    // The reader is dropped before the empty test, so an exhausted reader goes even when its last
    // page is empty.
    if (m_pages->finies())
        m_pages.reset();
    if (suite.empty())
        return;
    // New rows go at the end: with 50 rows and a page of 50, rows 50 to 99 are inserted.
    const int debut = int(m_lignes.size());
    beginInsertRows({}, debut, debut + int(suite.size()) - 1);
    m_lignes.insert(m_lignes.end(), std::make_move_iterator(suite.begin()),
                    std::make_move_iterator(suite.end()));
    endInsertRows();
}

// --- TFrmAideClient -----------------------------------------------------------------------------------

TFrmAideClient::TFrmAideClient(db::Database &database, QWidget *parent)
    : TFrmSelection_Aide(parent), m_db(database), m_model(new ModeleClients(this)), m_pause(new QTimer(this)),
      m_lecture(new QTimer(this))
{
    setObjectName(u"FrmAideClient"_s);
    setWindowTitle(u"Sélection client"_s);
    lblTitle()->setText(u"Sélection client"_s);

    m_filtre = new PanneauFiltre({{u"Tous les clients"_s, u"RbTous"_s},
                                  {u"Inscrits"_s, u"RbInscrits"_s},
                                  {u"Non inscrits"_s, u"RbNonInscrits"_s}},
                                 0, content());
    // A radio choice searches at once, without the typing pause.
    connect(m_filtre, &PanneauFiltre::choixClique, this, &TFrmAideClient::rechercher);

    m_client = champRecherche(m_filtre, "EdRechClient", u"Code"_s,
                              u"Saisir le code client ou une partie de celui-ci"_s);
    m_raisoc = champRecherche(m_filtre, "EdRechRaisoc", u"Nom / Prénom"_s,
                              u"Saisir la raison sociale du client ou une partie de celle-ci"_s);
    m_cp = champRecherche(m_filtre, "EdRechCP", u"Code postal"_s,
                          u"Saisir le code postal ou une partie de celui-ci"_s);
    m_ville = champRecherche(m_filtre, "EdRechVille", u"Commune"_s,
                             u"Saisir la commune ou une partie de celle-ci"_s);
    // Each keystroke restarts the single-shot timer, so the search runs once typing has paused for
    // PauseSaisie.
    m_pause->setSingleShot(true);
    m_pause->setInterval(PauseSaisie);
    connect(m_pause, &QTimer::timeout, this, &TFrmAideClient::rechercher);
    // With a zero interval the index reads a slice each time the event loop is idle, so the window
    // stays responsive.
    m_lecture->setInterval(0);
    connect(m_lecture, &QTimer::timeout, this, &TFrmAideClient::lireIndex);
    for (QLineEdit *e : {m_client, m_raisoc, m_cp, m_ville})
        connect(e, &QLineEdit::textChanged, m_pause, qOverload<>(&QTimer::start));
    m_filtre->ajouterChamps({m_client, m_raisoc, m_cp, m_ville});
    static_cast<QVBoxLayout *>(content()->layout())->insertWidget(0, m_filtre);

    setModel(m_model);
    // The navigation bar goes back to the first row whenever rows arrive; rows read on as the user
    // scrolls must leave the current row and the view where they were.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        // -1 when no row is current; the handler below then leaves the current row alone.
        m_ligneAvantSuite = DbgListe()->currentIndex().row();
        m_defilement = DbgListe()->verticalScrollBar()->value();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_ligneAvantSuite >= 0)
            DbgListe()->setCurrentIndex(m_model->index(m_ligneAvantSuite, 0));
        DbgListe()->verticalScrollBar()->setValue(m_defilement);
    });
    // The code, postal code and check columns take what their contents need; the name and the
    // commune share the rest, so every column shows in the window whatever its width.
    QHeaderView *h = DbgListe()->horizontalHeader();
    const QFontMetrics fm(DbgListe()->font());
    // Each fixed column gets the width of "MM" beyond its sample text.
    const int marge = fm.horizontalAdvance(u"MM"_s);
    h->setStretchLastSection(false);
    h->setSectionResizeMode(ColCode, QHeaderView::Fixed);
    h->setSectionResizeMode(ColRaisoc, QHeaderView::Stretch);
    h->setSectionResizeMode(ColCp, QHeaderView::Fixed);
    h->setSectionResizeMode(ColVille, QHeaderView::Stretch);
    h->setSectionResizeMode(ColInscrit, QHeaderView::Fixed);
    DbgListe()->setColumnWidth(ColCode, fm.horizontalAdvance(u"CL00000"_s) + marge);
    DbgListe()->setColumnWidth(
        ColCp, std::max(fm.horizontalAdvance(u"Code Postal"_s), fm.horizontalAdvance(u"00000"_s)) + marge);
    DbgListe()->setColumnWidth(ColInscrit, fm.horizontalAdvance(u"Inscrit"_s) + marge);
    // The filter fields follow every change of column width.
    connect(h, &QHeaderView::sectionResized, this, &TFrmAideClient::alignerChamps);
    connect(h, &QHeaderView::geometriesChanged, this, &TFrmAideClient::alignerChamps);
}

void TFrmAideClient::alignerChamps()
{
    // Each filter field sits above its column.
    QHeaderView *h = DbgListe()->horizontalHeader();
    const QList<QLineEdit *> champs{m_client, m_raisoc, m_cp, m_ville};
    for (int c = 0; c < champs.size(); ++c)
        champs[c]->setFixedWidth(
            std::max(h->sectionSize(c), champs[c]->fontMetrics().horizontalAdvance(u"00000"_s)));
}

void TFrmAideClient::resizeEvent(QResizeEvent *event)
{
    TFrmSelection_Aide::resizeEvent(event);
    alignerChamps();
}

void TFrmAideClient::rechercher()
{
    // Stopped so a pending pause does not repeat a search already started.
    m_pause->stop();
    RechercheClient r;
    r.inscription = RbInscrits()->isChecked()      ? RechercheClient::Inscrits
                    : RbNonInscrits()->isChecked() ? RechercheClient::NonInscrits
                                                   : RechercheClient::Tous;
    r.client = m_client->text();
    r.raisoc = m_raisoc->text();
    r.cp = m_cp->text();
    r.ville = m_ville->text();
    m_model->afficher(nullptr); // the previous query's transaction ends before the next one starts
    std::optional<std::vector<int>> lignes;
    // The index serves only once complete; a nullopt answer from it falls back to the database
    // query.
    if (m_index && m_index->complet())
        lignes = m_index->lignes(r);
    m_model->afficher(lignes ? std::make_unique<PagesClients>(m_index, std::move(*lignes))
                             : std::make_unique<PagesClients>(m_db, r));
    // The first row is made current when there is one.
    if (m_model->rowCount() > 0)
        DbgListe()->setCurrentIndex(m_model->index(0, 0));
    navigation()->majBoutons();
}

void TFrmAideClient::lireIndex()
{
    // A failed read leaves the searches to the engine, as without the index.
    try {
        // `lire` reads TrancheIndex entries per tick and returns true once the index is complete,
        // which ends the timer.
        if (m_index->lire(TrancheIndex))
            m_lecture->stop();
    } catch (const Error &) {
        m_lecture->stop();
        m_index.reset();
    }
}

void TFrmAideClient::accept()
{
    const int row = ligneChoisie();
    // Refused only when the window was set to refuse registered clients and a row is chosen; the
    // dialog stays open after the message.
    if (m_refuserInscrits && row >= 0 && m_model->ligne(row).inscrit == u"T") {
        ui::TFrmMessagesErreur::execute(inscription::DejaInscrit.toString(), this);
        return;
    }
    TFrmSelection_Aide::accept();
}

void TFrmAideClient::showEvent(QShowEvent *event)
{
    TFrmSelection_Aide::showEvent(event);
    rechercher();
    // The index is built once per window, after the first search, so the first page shows before
    // it is read.
    if (!m_index) {
        // The window shows its first page first; the rest is read behind it.
        try {
            m_index = std::make_shared<IndexClients>(m_db);
            m_lecture->start();
        } catch (const Error &) {
            m_index.reset();
        }
    }
    alignerChamps();
    m_client->setFocus();
}

std::optional<ClientChoisi> SelectClient(db::Database &database, RegleChoixClient regle, QWidget *parent)
{
    TFrmAideClient fenetre(database, parent);
    fenetre.setRefuserInscrits(regle == RegleChoixClient::NonInscrits);
    // A cancelled dialog, or one accepted without a chosen row, gives nullopt.
    if (fenetre.exec() != QDialog::Accepted || fenetre.ligneChoisie() < 0)
        return std::nullopt;
    // The values are taken by column title, matching the titles of `entete`.
    return ClientChoisi{fenetre.valeurChoisie(u"Code"_s).toString(),
                        fenetre.valeurChoisie(u"Nom / Prénom"_s).toString()};
}

} // namespace velora
