/*
 * Resolves the application's settings from three sources: environment variables, which win when
 * set and non-empty; values in a group of its own under the host application's settings key; and
 * that host's own keys such as Version/Data. The database connection is assembled from these: a
 * path from the environment or from the host's data folder, turned into a connection string by
 * access mode, the user and charset, and a password read only when it will be used. Per-database
 * state is kept under a group named by a hash of the database path. completerChemins fills in the
 * host's Chemins group but never creates the host key.
 */
#include "data/AppSettings.h"

#include "base/Secrets.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// Used both as the settings key name and as the service name for stored secrets.
const QString kOrganisation = u"OSTREL-Devis-Factures"_s;
// Our own group beside the host's Version and Chemins.
const QString kOwnGroup = u"VeloraSAP"_s;

} // namespace

// Chosen at compile time, not at run time.
Systeme systemeCourant()
{
#ifdef Q_OS_WIN
    return Systeme::Windows;
#else
    return Systeme::Autre;
#endif
}

// The setting is trimmed and lower-cased, so " Serveur " selects the local server. Unknown or
// empty values fall back to the platform: server on Windows, embedded elsewhere.
AccesBase accesBase(const QString &reglage, Systeme systeme)
{
    const QString r = reglage.trimmed().toLower();
    if (r == "serveur"_L1)
        return AccesBase::ServeurLocal;
    if (r == "embarque"_L1 || r == u"embarqué"_s)
        return AccesBase::Embarque;
    return systeme == Systeme::Windows ? AccesBase::ServeurLocal : AccesBase::Embarque;
}

// Only a local path used through a server gets a host prefix; embedded access and blank paths are
// returned as given.
QString chaineConnexion(const QString &chemin, AccesBase acces)
{
    if (acces == AccesBase::Embarque || chemin.trimmed().isEmpty())
        return chemin;
    if (db::ConnectionParams{chemin}.isRemote())
        return chemin;
    // Network share paths, with either slash style, are returned unchanged.
    if (chemin.startsWith("\\\\"_L1) || chemin.startsWith("//"_L1))
        return chemin;
    // Example: D:\Base\F.GDB, when isRemote reports false, becomes localhost:D:\Base\F.GDB.
    return "localhost:"_L1 + chemin;
}

AppSettings::AppSettings(QSettings &settings, QProcessEnvironment env)
    : m_settings(settings), m_env(std::move(env))
{
}

std::unique_ptr<QSettings> AppSettings::openHostSettings()
{
#ifdef Q_OS_WIN
    // HKEY_CURRENT_USER\Software\OSTREL-Devis-Factures, the host application's own key, named by
    // its path: an organisation without an application name is Qt's ...\OrganizationDefaults sub-key.
    return std::make_unique<QSettings>(u"HKEY_CURRENT_USER\\Software\\"_s + kOrganisation,
                                       QSettings::NativeFormat);
#else
    // Elsewhere an INI file in the user scope, named by the organisation with no application name.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kOrganisation);
#endif
}

bool AppSettings::hostKeyExists() const
{
    // Our own group lives under the same key and says nothing of the host's installation.
    QStringList groups = m_settings.childGroups();
    // Removed so that a key holding only this program's own settings does not count as the host
    // being installed.
    groups.removeAll(kOwnGroup);
    return !groups.isEmpty() || !m_settings.childKeys().isEmpty();
}

QString AppSettings::cheminBDD() const
{
    if (!hostKeyExists())
        return {};
    // Upper-cased, so c:\app\data becomes C:\APP\DATA and then gets the database file name
    // appended.
    const QString data = m_settings.value(u"Version/Data"_s).toString().toUpper();
    // A value that already names the database file is used as is.
    if (data.contains("KORAL.GDB"_L1))
        return data;
#ifdef Q_OS_WIN
    return data + "\\KORAL.GDB"_L1;
#else
    // The host writes Windows paths; a folder written with slashes here gets a slash.
    const bool slashes = data.contains(u'/') && !data.contains(u'\\');
    return data + (slashes ? "/KORAL.GDB"_L1 : "\\KORAL.GDB"_L1);
#endif
}

QString AppSettings::fromEnv(const char *name) const
{
    return m_env.value(QLatin1String(name));
}

QString AppSettings::own(const char *key, const QString &fallback) const
{
    const QString v = m_settings.value(kOwnGroup + u'/' + QLatin1String(key)).toString();
    // An empty stored value counts as missing and gives the fallback.
    return v.isEmpty() ? fallback : v;
}

QString AppSettings::envOrOwn(const char *name, const char *key, const QString &fallback) const
{
    const QString env = fromEnv(name);
    return env.isEmpty() ? own(key, fallback) : env;
}

QString AppSettings::baseUrl(const char *name, const char *key, const QString &fallback) const
{
    QString url = envOrOwn(name, key, fallback);
    // Every trailing slash goes, so a value ending in two slashes loses both.
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

void AppSettings::setOwn(const char *key, const QString &value)
{
    m_settings.setValue(kOwnGroup + u'/' + QLatin1String(key), value);
}

QString AppSettings::databasePath() const
{
    // A path given by hand is taken as written: a file for the embedded engine, host:path for a server.
    const QString env = fromEnv("VELORA_SAP_DATABASE");
    // With no host key, cheminBDD is empty and chaineConnexion passes the empty path through.
    return env.isEmpty() ? chaineConnexion(cheminBDD(), accesBase()) : env;
}

AccesBase AppSettings::accesBase() const
{
    // No stored mode means an empty string, so the platform default applies.
    return velora::accesBase(own("AccesBDD", {}), systemeCourant());
}

void AppSettings::setAccesBase(AccesBase acces)
{
    setOwn("AccesBDD", acces == AccesBase::ServeurLocal ? u"serveur"_s : u"embarque"_s);
}

QString AppSettings::databaseUser() const
{
    // SYSDBA when neither the environment nor the own group names a user.
    return envOrOwn("VELORA_SAP_DB_USER", "UtilisateurBDD", u"SYSDBA"_s);
}

QString AppSettings::databaseCharset() const
{
    return own("JeuCaracteresBDD", u"WIN1252"_s);
}

QString AppSettings::databasePassword() const
{
    // Tests presence, not emptiness: a variable set to an empty string gives an empty password
    // instead of the stored secret.
    if (m_env.contains(u"VELORA_SAP_DB_PASSWORD"_s))
        return fromEnv("VELORA_SAP_DB_PASSWORD");
    return secrets::readStored(kOrganisation, u"VeloraSAP/database"_s);
}

db::ConnectionParams AppSettings::connectionParams() const
{
    db::ConnectionParams p;
    p.database = databasePath();
    p.user = databaseUser();
    p.charset = databaseCharset();
    // The embedded engine takes no password: the key chain is not bothered for it.
    if (p.isRemote() || m_env.contains(u"VELORA_SAP_DB_PASSWORD"_s))
        p.password = databasePassword();
    return p;
}

QString AppSettings::urssafBaseUrl() const
{
    return baseUrl("VELORA_SAP_URSSAF_URL", "UrlApiUrssaf", u"https://api.urssaf.fr"_s);
}

QString AppSettings::publisherUrl() const
{
    return baseUrl("VELORA_SAP_PUBLISHER_URL", "SiteEditeur", u"https://www.velora-logiciels.fr"_s);
}

QString AppSettings::supportAddress() const
{
    return own("AdresseSupport", u"support@velora-logiciels.fr"_s);
}

QString AppSettings::sharedFolder() const
{
#ifdef Q_OS_WIN
    return envOrOwn("VELORA_SAP_FOLDER", "DossierPartage", u"C:\\OSTREL-Devis-Factures"_s);
#else
    return envOrOwn("VELORA_SAP_FOLDER", "DossierPartage", QDir::homePath() + "/OSTREL-Devis-Factures"_L1);
#endif
}

void AppSettings::setUrssafBaseUrl(const QString &url)
{
    setOwn("UrlApiUrssaf", url);
}
void AppSettings::setPublisherUrl(const QString &url)
{
    setOwn("SiteEditeur", url);
}
void AppSettings::setSupportAddress(const QString &address)
{
    setOwn("AdresseSupport", address);
}
void AppSettings::setDatabaseUser(const QString &user)
{
    setOwn("UtilisateurBDD", user);
}
void AppSettings::setDatabaseCharset(const QString &charset)
{
    setOwn("JeuCaracteresBDD", charset);
}
void AppSettings::setSharedFolder(const QString &folder)
{
    setOwn("DossierPartage", folder);
}

namespace {

// The same file named through another path (relative, a link) is the same database.
QString groupeBase(const QString &database)
{
    const QFileInfo fichier(database);
    // An existing file is keyed by its canonical path; a missing one by its trimmed text.
    const QString chemin = fichier.exists() ? fichier.canonicalFilePath() : database.trimmed();
    // The SHA-1 hex digest gives a fixed 40-character group name, whatever characters the path
    // holds.
    return kOwnGroup + u"/Bases/"_s +
           QString::fromLatin1(QCryptographicHash::hash(chemin.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

QVariant AppSettings::etatBase(const QString &database, const char *key) const
{
    return m_settings.value(groupeBase(database) + u'/' + QLatin1String(key));
}

void AppSettings::setEtatBase(const QString &database, const char *key, const QVariant &value)
{
    m_settings.setValue(groupeBase(database) + u'/' + QLatin1String(key), value);
    // Written at once, not left for QSettings to flush later.
    m_settings.sync();
}

const QStringList &AppSettings::cheminsNames()
{
    // Eleven folder names, built once on first use.
    static const QStringList names = {u"Devis"_s,
                                      u"Factures"_s,
                                      u"Avoirs"_s,
                                      u"Acomptes"_s,
                                      u"Avoirs Acomptes"_s,
                                      u"Résultats"_s,
                                      u"Contacts"_s,
                                      u"Sauvegarde"_s,
                                      u"Bons de commandes"_s,
                                      u"Commandes Fournisseurs"_s,
                                      u"Exports Excel"_s};
    return names;
}

QString AppSettings::cheminParDefaut()
{
    return u"c:\\OSTREL-Devis-Factures\\"_s;
}

void AppSettings::completerChemins()
{
    // The key is the host's: it is never created here.
    if (!hostKeyExists())
        return;
    m_settings.beginGroup(u"Chemins"_s);
    // Counts only the keys directly in Chemins.
    const qsizetype count = m_settings.childKeys().size();
    // An empty group gets every folder set to the default path.
    if (count == 0) {
        for (const QString &name : cheminsNames())
            m_settings.setValue(name, cheminParDefaut());
    } else if (count != cheminsNames().size()) {
        for (const QString &name : cheminsNames())
            if (m_settings.value(name).toString().isEmpty())
                m_settings.setValue(name, cheminParDefaut());
    }
    // Closes the Chemins group opened above, so later keys are not read from inside it.
    m_settings.endGroup();
}

} // namespace velora
