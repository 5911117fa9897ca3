#pragma once
// Dated log files of the URSSAF exchanges, in the shared folder. The file name carries the second
// at which the exchange started, so exchanges started within the same second share one file.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace velora {

namespace logprefix {
inline constexpr QLatin1StringView Inscription{"log_inscription_client"};
inline constexpr QLatin1StringView EnvoiDemandes{"log_Envoi_demandes"};
inline constexpr QLatin1StringView SearchDemandes{"log_search_demandes"};
inline constexpr QLatin1StringView ErreursSP{"log_erreurs_SP"};
} // namespace logprefix

namespace logtitle {
inline constexpr QLatin1StringView Inscription{" DEBUT DU TRAITEMENT D'INSCRIPTION DU CLIENTS"};
inline constexpr QLatin1StringView EnvoiDemande{" DEBUT DU TRAITEMENT D'ENVOI DE LA DEMANDE DE PAIEMENT"};
inline constexpr QLatin1StringView EnvoiDemandes{" DEBUT DU TRAITEMENT D'ENVOI DES DEMANDES DE PAIEMENT"};
inline constexpr QLatin1StringView ErreursSP{" FICHIERS DES ERREURS SUR LES SERVICES A LA PERSONNE  "};
} // namespace logtitle

// File name of an exchange started at startedAt: prefix-YYYYMMDD-HHMMss.log where the second is
// padded with a blank below 10 ("log_inscription_client-20240305-0907 3.log").
QString exchangeLogFileName(const QString &prefix, const QDateTime &startedAt);

// Appends one line and CR LF to the text file at path (created when missing), in the system's ANSI
// code page, and closes it again so that the line is on disk when the call returns.
// Throws velora::Error when the file cannot be written.
void LogLineArticle(const QString &path, const QString &line);

class ExchangeLog
{
public:
    // Creates folder when missing (throws velora::Error when it cannot) and fixes the file path.
    ExchangeLog(const QString &folder, const QString &prefix, const QDateTime &startedAt);

    const QString &path() const { return m_path; }

    // A line of 75 dashes, "dd/MM/yyyy hh:mm:ss" followed by title, and the dashes again.
    void writeHeader(const QDateTime &now, const QString &title) const;
    // One line through LogLineArticle; a pretty JSON body may be passed whole (its CR LF stay).
    void writeLine(const QString &line) const;

    // Any later line holding this text gets it replaced by asterisks: tokens and secrets handled
    // by an exchange are registered here so that no log can ever hold them.
    void hideSecret(const QString &secret);

private:
    QString m_path;
    QStringList m_secrets;
};

} // namespace velora
