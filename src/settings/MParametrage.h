#pragma once
// The URSSAF connection settings: the switch, the client-id and the client-secret kept in the first
// row of SERV_PERS, their checks on save, and the connection test on the values being edited.

#include "db/Database.h"

#include <QString>

namespace velora {

class HttpClient;
class TMdBaseFactDev;
class UserInterfacePort;

// Outcome of "SAUVEGARDER": which check failed (0 when the save went through), its message and
// the edit that takes the focus.
struct ResultatSauvegarde
{
    enum class Champ { Aucun, EdClientId, EdClientSecret };
    int controle = 0; // 1 client-id empty, 2 client-id length, 3 client-secret empty, 4 its length,
                      // 5 and 6 a character the database cannot hold in either
    QString message;
    Champ focus = Champ::Aucun;

    bool ok() const { return controle == 0; }
};

class TMdParametrage
{
public:
    TMdParametrage(TMdBaseFactDev &data, UserInterfacePort &ui);

    // Reads the first SERV_PERS row again and forgets the pending changes. Throws velora::Error
    // with a French message when the table has no row.
    void open();

    // Edited values.
    bool connexion() const { return m_connexion == QLatin1String("T"); }
    QString clientId() const { return m_clientId; }
    QString clientSecret() const { return m_clientSecret; }
    // The whole row as read; the other columns belong to the host application and are never written.
    const db::Row &row() const { return m_row; }

    // The switch: on sets "T", enables the edits and marks the labels with " *"; off sets "F" and
    // disables the edits, which keep their values until a save stores both credentials empty.
    void setConnexion(bool on);
    // Typing in an edit.
    void setClientId(const QString &value);
    void setClientSecret(const QString &value);

    bool editsEnabled() const { return connexion(); }
    QString labelClientId() const { return m_labelClientId; }
    QString labelClientSecret() const { return m_labelClientSecret; }
    bool isEditing() const { return m_editing; }
    bool hasPendingChanges() const { return m_editing || m_posted; }

    // "SAUVEGARDER": with the switch on, the checks in their order (the first failure is shown and
    // returned, the row stays in edit mode); then the change is written in one transaction.
    // A database error is rolled back and thrown; the change then stays pending.
    ResultatSauvegarde save();
    // "ANNULER": back to the stored values.
    void cancel();

    // "TESTER MA CONNEXION" on the edited values, saved or not: asks URSSAF for a token and says
    // whether it came. Returns true when it did. Writes nothing. A transport failure throws.
    bool testConnexion(HttpClient &http, const QString &baseUrl);

    // The checks of the save, in their order, without showing anything.
    static ResultatSauvegarde verifier(bool connexion, const QString &clientId, const QString &clientSecret);

private:
    void load();

    TMdBaseFactDev &m_data;
    UserInterfacePort &m_ui;
    db::Row m_row;
    QVariant m_id;
    QString m_connexion;
    QString m_clientId;
    QString m_clientSecret;
    QString m_labelClientId;
    QString m_labelClientSecret;
    bool m_editing = false;
    bool m_posted = false; // checked, not yet written
};

} // namespace velora
