/*
 * Turns nlohmann ordered_json values into text in two fixed forms and reads answers back.
 * writePretty and writeCompact walk containers recursively and share writeScalar for leaves, which
 * relies on writeString for escaping and numberText for floating numbers, so both forms escape and
 * round alike. parseJson first runs nestsTooDeep over the raw bytes, then parses without
 * exceptions. The member readers return null, empty text or std::nullopt instead of failing when a
 * member is missing or of another type.
 */
#include "urssaf/JsonText.h"

#include "base/Error.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

const char *const lineBreak = "\r\n";

void writeString(std::string &out, const std::string &text)
{
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out += buf;
            } else {
                // Accented letters go out as they are, in UTF-8.
                out += c;
            }
        }
    }
    out += '"';
}

// Prints with as many decimals as leave 15 significant digits, then strips trailing zeros and a
// bare point. For 52.5, log10 gives 1.72, so 2 integer digits and 13 decimals: "52.5000000000000"
// becomes "52.5". 21.0 gives "21." and then "21". Below 1, the leading 0 counts as the one integer
// digit, so 0.1 is printed with 14 decimals.
std::string numberText(double value)
{
    if (!std::isfinite(value))
        throw Error(u"Un montant ou une quantité de la demande n'est pas un nombre : corrigez la "
                    u"valeur saisie puis recommencez."_s);
    // Also catches -0.0, which compares equal to 0.
    if (value == 0)
        return "0";
    const double magnitude = std::fabs(value);
    const int intDigits = magnitude < 1 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    const int decimals = intDigits >= 15 ? 0 : 15 - intDigits;
    // A finite double has at most 309 integer digits, so 400 bytes hold any printout with its sign
    // and point.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string text = buf;
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A tiny negative such as -1e-20 prints as "-0.00000000000000" and is stripped down to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

void writeScalar(std::string &out, const JsonValue &value)
{
    switch (value.type()) {
    case JsonValue::value_t::string:
        writeString(out, value.get_ref<const std::string &>());
        break;
    case JsonValue::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    case JsonValue::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case JsonValue::value_t::number_float:
        out += numberText(value.get<double>());
        break;
    case JsonValue::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    // Null and any other kind of value are written as null.
    default:
        out += "null";
    }
}

// Indents each member by its depth in blanks: {"a":[]} at level 0 gives '{', CR LF, one blank,
// "a": [], CR LF, then '}'.
void writePretty(std::string &out, const JsonValue &value, int level)
{
    const bool isObject = value.is_object();
    if (!isObject && !value.is_array()) {
        writeScalar(out, value);
        return;
    }
    out += isObject ? '{' : '[';
    if (value.empty()) {
        out += isObject ? '}' : ']';
        return;
    }
    out += lineBreak;
    std::size_t left = value.size();
    for (auto it = value.begin(); it != value.end(); ++it) {
        out.append(static_cast<std::size_t>(level + 1), ' ');
        if (isObject) {
            writeString(out, it.key());
            out += ": ";
        }
        writePretty(out, it.value(), level + 1);
        // left counts the members still to write, so a comma follows every member but the last.
        if (--left > 0)
            out += ',';
        out += lineBreak;
    }
    out.append(static_cast<std::size_t>(level), ' ');
    out += isObject ? '}' : ']';
}

// Same walk as writePretty without blanks or line breaks: {"a":[1,2]} is written as {"a":[1,2]}.
void writeCompact(std::string &out, const JsonValue &value)
{
    const bool isObject = value.is_object();
    if (!isObject && !value.is_array()) {
        writeScalar(out, value);
        return;
    }
    out += isObject ? '{' : '[';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        if (isObject) {
            writeString(out, it.key());
            out += ':';
        }
        writeCompact(out, it.value());
    }
    out += isObject ? '}' : ']';
}

} // namespace

JsonValue jsonString(const QString &text)
{
    // toStdString encodes as UTF-8, which writeString then copies byte for byte.
    return JsonValue(text.toStdString());
}

QString jsonText(const JsonValue &value)
{
    std::string out;
    writePretty(out, value, 0);
    return QString::fromStdString(out);
}

QString jsonValueText(const JsonValue &value)
{
    std::string out;
    writeCompact(out, value);
    return QString::fromStdString(out);
}

QString jsonNumberText(double value)
{
    return QString::fromStdString(numberText(value));
}

namespace {

// Brackets are counted outside strings before the parser builds anything, so that the values the
// program walks afterwards are never deeper than the limit.
bool nestsTooDeep(const QByteArray &bytes)
{
    // escaped marks the byte after a backslash, so \" inside a string does not end it. A stray
    // closing bracket can take depth below zero; the parser then rejects such text. Sixty-five
    // opening brackets in a row return true at the 65th.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<JsonValue> parseJson(const QByteArray &bytes)
{
    if (nestsTooDeep(bytes))
        return std::nullopt;
    // With no callback and exceptions disabled, malformed text yields a discarded value instead of
    // throwing.
    JsonValue value = JsonValue::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

const JsonValue *jsonMember(const JsonValue &object, std::string_view name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

QString jsonMemberText(const JsonValue &object, std::string_view name)
{
    const JsonValue *member = jsonMember(object, name);
    return member ? jsonValueText(*member) : QString();
}

QString jsonMemberId(const JsonValue &object, std::string_view name)
{
    // Every double quote goes, including escaped ones inside the text: the string "ERR" reads ERR,
    // and the number 12 reads 12.
    return jsonMemberText(object, name).remove(u'"');
}

std::optional<QString> jsonIdentifier(const JsonValue &object, std::string_view name)
{
    const JsonValue *member = jsonMember(object, name);
    if (!member || !member->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(member->get_ref<const std::string &>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString jsonMemberTextAt(const JsonValue &object, std::size_t position, std::string_view name)
{
    // Members keep the answer's order in ordered_json, so position counts them as written, and
    // std::advance walks there one by one. A different name at that position reads as empty.
    if (!object.is_object() || position >= object.size())
        return {};
    auto it = object.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(position));
    return it.key() == name ? jsonValueText(it.value()) : QString();
}

const JsonValue *jsonErrors(const JsonValue &element)
{
    // An "errors" member that is not an array does not stop the search: "Errors" is tried next.
    for (const std::string_view name : {"errors", "Errors"}) {
        const JsonValue *member = jsonMember(element, name);
        if (member && member->is_array())
            return member;
    }
    return nullptr;
}

} // namespace velora
