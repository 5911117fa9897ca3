#pragma once
// The URSSAF API client: routines shared by the exchanges (dates of the JSON bodies, exchange log
// lines).

#include <QDate>
#include <QDateTime>
#include <QString>

namespace velora {

// Local calendar date of the value, then a fixed time; no time-zone conversion ("Z" is a constant).
// An invalid date gives the empty text.
QString FormaterDateJSON(const QDate &date); // 2024-03-05T00:00:00Z
QString FormaterDateJSON(const QDateTime &value);
QString FormaterDateJSONInfosDdeDebut(const QDateTime &value); // 2024-03-01T00:00:00Z
QString FormaterDateJSONInfosDdeFin(const QDateTime &value);   // 2024-03-31T23:59:59Z

// Calendar date of a date text of an answer, "2024-03-05" or "2024-03-05T10:00:00Z" (surrounding
// double quotes are tolerated). Throws velora::Error when the text holds no valid date.
QDate ExtraireDateJSON(const QString &text);

// Appends one line and CR LF to the text file at path (created when missing), in the system's ANSI
// code page, and closes it again so that the line is on disk when the call returns.
// Throws velora::Error when the file cannot be written.
void LogLineArticle(const QString &path, const QString &line);

} // namespace velora
