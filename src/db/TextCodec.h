#pragma once
// Conversion between QString and the bytes of a Firebird character set. Windows-1252 has its own
// table: it differs from Latin-1 in 0x80–0x9F, where € œ Œ ’ « … live.

#include <QByteArray>
#include <QString>

namespace velora::db {

QByteArray encodeWin1252(const QString &text); // characters it lacks become '?'
bool inWin1252(char32_t codePoint);            // whether encodeWin1252 keeps it
QString decodeWin1252(const QByteArray &bytes);

// charset: WIN1252, UTF8, UNICODE_FSS, ISO8859_1, NONE, … (case-insensitive)
QByteArray encodeText(const QString &charset, const QString &text);
QString decodeText(const QString &charset, const QByteArray &bytes);

// The same conversions with the character set resolved once, for code that converts many values.
enum class TextKind : unsigned char { Win1252, Utf8, Latin1 };
TextKind textKind(const QString &charset);
QByteArray encodeText(TextKind kind, const QString &text);
QString decodeWin1252(const char *bytes, qsizetype size);
void encodeWin1252(const QString &text, char *out); // writes text.size() bytes

} // namespace velora::db
