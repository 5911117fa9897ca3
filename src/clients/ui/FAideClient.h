#pragma once
// "Sélection client": the clients of the host application, the registered ones in green.

#include "base/UserInterfacePort.h"
#include "base/ui/FSelection_Aide.h"
#include "clients/MAideClient.h"

class QLineEdit;
class QRadioButton;
class QStandardItemModel;

namespace velora {

namespace db {
class Database;
}

class TFrmAideClient : public TFrmSelection_Aide
{
    Q_OBJECT
public:
    TFrmAideClient(db::Database &database, QWidget *parent = nullptr);

    QLineEdit *EdRechClient() const { return m_client; }
    QLineEdit *EdRechRaisoc() const { return m_raisoc; }
    QLineEdit *EdRechCP() const { return m_cp; }
    QLineEdit *EdRechVille() const { return m_ville; }
    QRadioButton *RbTous() const { return m_tous; }
    QRadioButton *RbInscrits() const { return m_inscrits; }
    QRadioButton *RbNonInscrits() const { return m_nonInscrits; }

    // Runs the search with the fields and radio buttons as they are.
    void rechercher();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void largeurs(bool menuOuvert);

    db::Database &m_db;
    QStandardItemModel *m_model;
    QLineEdit *m_client;
    QLineEdit *m_raisoc;
    QLineEdit *m_cp;
    QLineEdit *m_ville;
    QRadioButton *m_tous;
    QRadioButton *m_inscrits;
    QRadioButton *m_nonInscrits;
};

// SelectClient: the code and company name of the client accepted, nullopt when the window was closed.
std::optional<ClientChoisi> SelectClient(db::Database &database, QWidget *parent = nullptr);

} // namespace velora
