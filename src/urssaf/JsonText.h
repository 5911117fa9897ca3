#pragma once
// JSON of the URSSAF exchanges. Documents are nlohmann ordered_json, so members keep the order in
// which they were added; the text is written by our own writer because its form is fixed to the
// byte: it is the body sent, the text logged and the text stored in the return tables.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace velora {

using JsonValue = nlohmann::ordered_json;

// A JSON string holding text (stored as UTF-8).
JsonValue jsonString(const QString &text);

// Pretty text of a body: CR LF line breaks, one blank of indentation per level, one blank after
// each colon, "[]" and "{}" for empty containers, no line break after the last bracket.
QString jsonText(const JsonValue &value);

// Compact text of one value, the form in which an answer's member is read: a string keeps its
// double quotes (and its escapes), an object or array is written on one line without blanks.
QString jsonValueText(const JsonValue &value);

// A number with a decimal point and no trailing zeros: 52.5, 21, 0 (15 significant digits).
QString jsonNumberText(double value);

// Deepest nesting of arrays and objects an answer may have. The service's answers use four levels;
// a deeper one is hostile or broken, and walking it recursively could exhaust the stack.
inline constexpr int kMaxJsonDepth = 64;

// Parses an answer; std::nullopt when the bytes are not JSON (empty body, HTML page, cut text) or
// nest deeper than kMaxJsonDepth.
std::optional<JsonValue> parseJson(const QByteArray &bytes);

// Reading an answer. A missing member, or a value that is not an object, reads as empty.
const JsonValue *jsonMember(const JsonValue &object, std::string_view name);
// The member's JSON text: "\"ERR_CONTACT\"" for a string, "52.5" for a number, "" when missing.
QString jsonMemberText(const JsonValue &object, std::string_view name);
// The member's JSON text without any double quote, for identifiers and statuses.
QString jsonMemberId(const JsonValue &object, std::string_view name);
// An identifier or a token: the member's decoded text when it is a non-empty JSON string (blanks
// around it removed), std::nullopt for anything else (missing, null, number, object, "").
std::optional<QString> jsonIdentifier(const JsonValue &object, std::string_view name);
// The member at a given position (from 0), read only when it carries that name.
QString jsonMemberTextAt(const JsonValue &object, std::size_t position, std::string_view name);
// The error list of an answer element: member "errors" (or "Errors", as the service sometimes
// spells it) when it is an array; nullptr otherwise.
const JsonValue *jsonErrors(const JsonValue &element);

} // namespace velora
