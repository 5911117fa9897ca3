#include "db/TextCodec.h"

#include <cstring>

namespace velora::db {

namespace {

// Code points of bytes 0x80–0x9F in Windows-1252; 0 where the byte is undefined.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of a character of 0x80–0x9F, or 0: a scan of 32 values beats hashing at this size.
char highByte(char16_t u)
{
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return char(0x80 + i);
    return 0;
}

// Byte to code point for the whole range, so decoding is one lookup per byte.
struct DecodeTable
{
    char16_t unit[256];
    constexpr DecodeTable() : unit()
    {
        for (int b = 0; b < 256; ++b)
            unit[b] = (b >= 0x80 && b < 0xA0) ? (kHigh[b - 0x80] ? kHigh[b - 0x80] : char16_t(0xFFFD))
                                              : char16_t(b);
    }
};
constexpr DecodeTable kDecode;

} // namespace

bool inWin1252(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return true;
    return codePoint >= 0x100 && codePoint <= 0xFFFF && highByte(char16_t(codePoint)) != 0;
}

namespace {

char encodeUnit(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    const char b = u >= 0x100 ? highByte(u) : 0;
    return b ? b : '?';
}

} // namespace

void encodeWin1252(const QString &text, char *out)
{
    const qsizetype n = text.size();
    const auto *in = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype i = 0;
    // Four units at a time while they are plain ASCII, the bulk of any French text.
    for (; i + 4 <= n; i += 4) {
        quint64 w;
        std::memcpy(&w, in + i, sizeof w);
        if ((w & Q_UINT64_C(0xFF80FF80FF80FF80)) == 0) {
            for (int k = 0; k < 4; ++k)
                out[i + k] = char(in[i + k]);
        } else {
            for (int k = 0; k < 4; ++k)
                out[i + k] = encodeUnit(in[i + k]);
        }
    }
    for (; i < n; ++i)
        out[i] = encodeUnit(in[i]);
}

QByteArray encodeWin1252(const QString &text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    encodeWin1252(text, out.data());
    return out;
}

QString decodeWin1252(const char *bytes, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    const auto *src = reinterpret_cast<const unsigned char *>(bytes);
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = kDecode.unit[src[i]];
    return out;
}

QString decodeWin1252(const QByteArray &bytes)
{
    return decodeWin1252(bytes.constData(), bytes.size());
}

TextKind textKind(const QString &charset)
{
    if (charset.compare(u"UTF8", Qt::CaseInsensitive) == 0 ||
        charset.compare(u"UNICODE_FSS", Qt::CaseInsensitive) == 0)
        return TextKind::Utf8;
    if (charset.compare(u"ISO8859_1", Qt::CaseInsensitive) == 0)
        return TextKind::Latin1;
    return TextKind::Win1252; // WIN1252, NONE and anything we do not know
}

QByteArray encodeText(TextKind kind, const QString &text)
{
    switch (kind) {
    case TextKind::Utf8:
        return text.toUtf8();
    case TextKind::Latin1:
        return text.toLatin1();
    case TextKind::Win1252:
        break;
    }
    return encodeWin1252(text);
}

QByteArray encodeText(const QString &charset, const QString &text)
{
    const QString cs = charset.toUpper();
    if (cs == u"UTF8" || cs == u"UNICODE_FSS")
        return text.toUtf8();
    if (cs == u"ISO8859_1")
        return text.toLatin1();
    return encodeWin1252(text); // WIN1252, NONE and anything we do not know
}

QString decodeText(const QString &charset, const QByteArray &bytes)
{
    const QString cs = charset.toUpper();
    if (cs == u"UTF8" || cs == u"UNICODE_FSS")
        return QString::fromUtf8(bytes);
    if (cs == u"ISO8859_1")
        return QString::fromLatin1(bytes);
    return decodeWin1252(bytes);
}

} // namespace velora::db
