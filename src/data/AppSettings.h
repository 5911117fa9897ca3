#pragma once
// The program's configuration. The host application's values (its database folder, its document
// folders) and our own group live in the settings of organisation "OSTREL-Devis-Factures": on
// Windows the host's registry key HKCU\Software\OSTREL-Devis-Factures, elsewhere an INI file.
// The environment variables of the headless program win over the settings. The database password
// is never kept in the settings.

#include "db/Database.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;

namespace velora {

// How the program reaches the host's database file: through the Firebird server of this machine, as
// the host application does on Windows, or by opening the file with the embedded engine.
enum class AccesBase { ServeurLocal, Embarque };
enum class Systeme { Windows, Autre };
Systeme systemeCourant();

// The setting AccesBDD ("serveur" or "embarque", any case): when empty or unknown, the local server
// on Windows and the embedded engine elsewhere.
AccesBase accesBase(const QString &reglage, Systeme systeme);

// The connection string for the host's database file `chemin`: "localhost:" + chemin through the
// local server; unchanged for the embedded engine, for an empty path, for a path that already names
// a server (host[/port]:path) and for a network path (\\server\share\..., which Firebird reads as a
// named-pipe address, and which a local server must not open over the network).
QString chaineConnexion(const QString &chemin, AccesBase acces);

class AppSettings
{
public:
    AppSettings(QSettings &settings, QProcessEnvironment env = QProcessEnvironment::systemEnvironment());

    // The settings the program uses outside the tests.
    static std::unique_ptr<QSettings> openHostSettings();

    // The host's database file from Version/Data, upper-cased, "\KORAL.GDB" appended when absent;
    // empty when the host's key does not exist.
    QString cheminBDD() const;

    // VELORA_SAP_DATABASE as given, else cheminBDD() reached as the setting AccesBDD says
    // (chaineConnexion).
    QString databasePath() const;
    AccesBase accesBase() const;
    QString databaseUser() const;    // VELORA_SAP_DB_USER, else the setting, else SYSDBA
    QString databaseCharset() const; // the setting, else WIN1252
    // VELORA_SAP_DB_PASSWORD, else the system key chain when there is one; empty when none.
    QString databasePassword() const;
    // The connection to open; the password is looked up only for a server connection.
    db::ConnectionParams connectionParams() const;

    QString urssafBaseUrl() const; // VELORA_SAP_URSSAF_URL, else the setting, else https://api.urssaf.fr
    QString publisherUrl() const;  // the publisher's web server (version file)
    QString supportAddress() const;
    QString sharedFolder() const; // VELORA_SAP_FOLDER, else the setting, else the platform's default

    void setUrssafBaseUrl(const QString &url);
    void setPublisherUrl(const QString &url);
    void setSupportAddress(const QString &address);
    void setDatabaseUser(const QString &user);
    void setDatabaseCharset(const QString &charset);
    void setSharedFolder(const QString &folder);
    void setAccesBase(AccesBase acces);

    // The host's document folders (Chemins): when the host's key exists, fills in the missing
    // ones with "c:\OSTREL-Devis-Factures\" (all eleven when none exists, none when eleven exist).
    void completerChemins();
    static const QStringList &cheminsNames();
    static QString cheminParDefaut();

    // The host's key exists (the host application has been installed for this user).
    bool hostKeyExists() const;

    // What the program remembers of one database between runs (the follow-up's last period, the
    // user's last look at the statuses). The keys live in a group of the database's own, named from
    // a digest of its path, so that two databases never share them. Null when never stored.
    QVariant etatBase(const QString &database, const char *key) const;
    void setEtatBase(const QString &database, const char *key, const QVariant &value);

private:
    QString own(const char *key, const QString &fallback) const;
    void setOwn(const char *key, const QString &value);
    QString fromEnv(const char *name) const;
    // The environment variable when set, else our own setting.
    QString envOrOwn(const char *name, const char *key, const QString &fallback) const;
    // A base address without the trailing slashes the paths are appended after.
    QString baseUrl(const char *name, const char *key, const QString &fallback) const;

    QSettings &m_settings;
    QProcessEnvironment m_env;
};

} // namespace velora
