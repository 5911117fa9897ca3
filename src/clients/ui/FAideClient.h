#pragma once
// "Sélection client": the clients of the host application, the registered ones in green.

#include "base/UserInterfacePort.h"
#include "base/ui/FSelection_Aide.h"
#include "base/ui/UPanneauFiltre.h"
#include "clients/MAideClient.h"

#include <QAbstractTableModel>

#include <memory>

class QLineEdit;
class QRadioButton;
class QTimer;

namespace velora {

namespace db {
class Database;
}

// The rows of a client search, read a page at a time as the grid scrolls.
class ModeleClients : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    ~ModeleClients() override;

    static constexpr int PremierePage = 100; // a screenful and then some
    static constexpr int PageSuivante = 500;

    // Replaces the rows by the first page of `pages`, in one reset.
    void afficher(std::unique_ptr<PagesClients> pages);
    const LigneClient &ligne(int row) const { return m_lignes[size_t(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    std::vector<LigneClient> m_lignes;
    std::unique_ptr<PagesClients> m_pages;
};

class TFrmAideClient : public TFrmSelection_Aide
{
    Q_OBJECT
public:
    TFrmAideClient(db::Database &database, QWidget *parent = nullptr);

    QLineEdit *EdRechClient() const { return m_client; }
    QLineEdit *EdRechRaisoc() const { return m_raisoc; }
    QLineEdit *EdRechCP() const { return m_cp; }
    QLineEdit *EdRechVille() const { return m_ville; }
    QRadioButton *RbTous() const { return m_filtre->bouton(0); }
    QRadioButton *RbInscrits() const { return m_filtre->bouton(1); }
    QRadioButton *RbNonInscrits() const { return m_filtre->bouton(2); }
    ModeleClients *modele() const { return m_model; }
    // The rows read into memory for the keystrokes; complete once the background read is over.
    const IndexClients *index() const { return m_index.get(); }

    // Runs the search with the fields and radio buttons as they are.
    void rechercher();
    // The pause after a keystroke before the search runs, so typing a word runs it once.
    static constexpr int PauseSaisie = 150;
    // The rows of the index read between two events.
    static constexpr int TrancheIndex = 1000;

    // A client URSSAF already knows cannot be chosen again: the list stays open with the message.
    void setRefuserInscrits(bool refuser) { m_refuserInscrits = refuser; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void alignerChamps();
    void lireIndex();

    db::Database &m_db;
    ModeleClients *m_model;
    QTimer *m_pause;
    // Reads the index a slice at a time between events, so the window answers meanwhile.
    QTimer *m_lecture;
    std::shared_ptr<IndexClients> m_index;
    QLineEdit *m_client;
    QLineEdit *m_raisoc;
    QLineEdit *m_cp;
    QLineEdit *m_ville;
    PanneauFiltre *m_filtre;
    bool m_refuserInscrits = false;
    int m_ligneAvantSuite = -1;
    int m_defilement = 0;
};

// SelectClient: the code and company name of the client accepted, nullopt when the window was closed.
// Under RegleChoixClient::NonInscrits a client already registered is refused in the window itself.
std::optional<ClientChoisi> SelectClient(db::Database &database, RegleChoixClient regle,
                                         QWidget *parent = nullptr);

} // namespace velora
