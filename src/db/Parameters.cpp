// The values of a statement's parameters, written into its input message with the column's type.
#include "db/detail/Statements.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

using namespace Firebird;

namespace velora::db {

using namespace detail;

// Matches named values to the prepared inputs and writes each into the input message. The whole
// buffer is zeroed first so nothing from the previous run stays. Keys that name no input are
// skipped. Any input left without a value ends the call with a DbError, after the values before it
// were already written.
void Statement::Impl::bind(const Params &params)
{
    Prepared &prep = *p;
    // A statement without parameters has no input message, so any params given are ignored.
    if (prep.inputs.empty())
        return;
    std::fill(prep.inBuffer.begin(), prep.inBuffer.end(), 0);
    // Which inputs got a value; statements have few parameters, so a word of bits is plenty and the
    // rare longer ones fall back to a vector.
    const size_t count = prep.inputs.size();
    quint64 filled = 0;
    std::vector<bool> filledBeyond(count > 64 ? count : 0);
    // Tries an exact name first, then a case-insensitive one, so a key that differs only in case
    // still finds its input. Returns -1 when neither matches.
    const auto inputOf = [&](const QString &key) {
        auto input = std::find_if(prep.inputs.begin(), prep.inputs.end(),
                                  [&](const Prepared::Input &in) { return in.name == key; });
        if (input == prep.inputs.end())
            input = std::find_if(prep.inputs.begin(), prep.inputs.end(), [&](const Prepared::Input &in) {
                return in.name.compare(key, Qt::CaseInsensitive) == 0;
            });
        return input == prep.inputs.end() ? -1 : int(input - prep.inputs.begin());
    };
    Status st;
    try {
        size_t k = 0;
        for (auto it = params.cbegin(); it != params.cend(); ++it, ++k) {
            const QString &key = it.key();
            int index;
            // Callers pass the same keys in the same order run after run, mostly the very same
            // string data (literals, shared copies): equal data pointers spare the comparison.
            if (k < prep.lastKeys.size() &&
                (prep.lastKeys[k].constData() == key.constData() ? prep.lastKeys[k].size() == key.size()
                                                                 : prep.lastKeys[k] == key)) {
                index = prep.lastInputs[k];
            } else {
                // A miss records the key and its input at position k, growing both vectors
                // together, so the next call with the same order takes the fast path. A key with
                // no input is remembered as -1 as well.
                index = inputOf(key);
                prep.lastKeys.resize(std::max(prep.lastKeys.size(), k + 1));
                prep.lastInputs.resize(prep.lastKeys.size());
                prep.lastKeys[k] = key;
                prep.lastInputs[k] = index;
            }
            if (index < 0)
                continue;
            // Inputs 0 to 63 are marked in the word and later ones in filledBeyond, which is sized
            // only when there are more than 64 inputs.
            if (index < 64)
                filled |= quint64(1) << index;
            else
                filledBeyond[size_t(index)] = true;
            // A named input may occupy several positions of the message, and the same value is
            // written into each.
            for (unsigned position : prep.inputs[size_t(index)].positions)
                writeValue(position, it.value(), &st);
        }
    } catch (const FbException &e) {
        rethrow(e);
    }
    // Example: with inputs A, B, C and params {A, C}, bits 0 and 2 are set, and the loop throws at
    // B, naming :B.
    for (size_t i = 0; i < count; ++i)
        if (i < 64 ? !(filled & (quint64(1) << i)) : !filledBeyond[i])
            throw DbError(QStringLiteral("Paramètre :%1 non renseigné.").arg(prep.inputs[i].name));
}

// The positional variant: values[i] goes to input i in declared order. The count must match
// exactly, so no input is left unset and no names are compared.
void Statement::Impl::bindRow(const QVariantList &values)
{
    Prepared &prep = *p;
    if (size_t(values.size()) != prep.inputs.size())
        throw DbError(QStringLiteral("%1 valeurs données pour les %2 paramètres de l'instruction.")
                          .arg(values.size())
                          .arg(prep.inputs.size()));
    std::fill(prep.inBuffer.begin(), prep.inBuffer.end(), 0);
    Status st;
    try {
        for (size_t i = 0; i < prep.inputs.size(); ++i)
            for (unsigned position : prep.inputs[i].positions)
                writeValue(position, values[qsizetype(i)], &st);
    } catch (const FbException &e) {
        rethrow(e);
    }
}

// Writes one value at message position i: its NULL flag first, then the data converted to the
// column's SQL type. Errors name the parameter and, where it applies, the limit.
void Statement::Impl::writeValue(unsigned i, const QVariant &value, ThrowStatusWrapper *st)
{
    const Field &f = p->inFields[i];
    unsigned char *base = p->inBuffer.data();
    const unsigned type = f.type;
    const unsigned length = f.length;
    auto *nullFlag = reinterpret_cast<short *>(base + f.nullOffset);
    unsigned char *data = base + f.offset;
    const QString &name = p->names[int(i)];

    const int valueType = value.typeId();
    // An invalid QDate or QDateTime counts as NULL, like an empty QVariant. A column of type
    // SQL_NULL only ever gets the flag.
    const bool isNull =
        value.isNull() || !value.isValid() ||
        (valueType == QMetaType::QDate && !static_cast<const QDate *>(value.constData())->isValid()) ||
        (valueType == QMetaType::QDateTime && !static_cast<const QDateTime *>(value.constData())->isValid());
    if (isNull || type == SQL_NULL) {
        *nullFlag = -1;
        return;
    }
    *nullFlag = 0;

    auto tooLong = [&](qsizetype got) {
        return DbError(QStringLiteral("Texte trop long pour le paramètre :%1 (%2 octets, %3 au plus).")
                           .arg(name)
                           .arg(got)
                           .arg(length));
    };
    auto notConvertible = [&](const char *what) {
        return DbError(QStringLiteral("Valeur « %1 » impossible à convertir en %2 pour le paramètre :%3.")
                           .arg(value.toString(), QLatin1String(what), name));
    };
    // The bounds are shown in the column's own units: for SQL_LONG with scale -2 the message reads
    // from -21474836.48 to 21474836.47.
    auto outOfRange = [&](qint64 low, qint64 high) {
        const int decimals = std::max(0, -f.scale);
        const double unit = std::pow(10.0, decimals);
        return DbError(QStringLiteral("Valeur « %1 » hors des limites du paramètre :%2 (de %3 à %4).")
                           .arg(value.toString(), name)
                           .arg(double(low) / unit, 0, 'f', decimals)
                           .arg(double(high) / unit, 0, 'f', decimals));
    };

    switch (type) {
    case SQL_TEXT:
    case SQL_VARYING: {
        // The Win1252 path checks the length in UTF-16 units, which equals the byte count because
        // each unit becomes one byte.
        if (valueType == QMetaType::QString && f.text == TextKind::Win1252) {
            // One byte per UTF-16 unit, written straight into the message.
            const auto &text = *static_cast<const QString *>(value.constData());
            const qsizetype size = text.size();
            if (unsigned(size) > length)
                throw tooLong(size);
            char *to = reinterpret_cast<char *>(type == SQL_TEXT ? data : data + sizeof(ISC_USHORT));
            encodeWin1252(text, to);
            // CHAR values are padded with spaces to the declared length, while VARCHAR values get
            // their byte count in the leading ISC_USHORT instead.
            if (type == SQL_TEXT) {
                std::memset(to + size, ' ', length - size_t(size));
            } else {
                const auto len = ISC_USHORT(size);
                std::memcpy(data, &len, sizeof len);
            }
            return;
        }
        // Other values become text: doubles with 15 significant digits, booleans as T or F, and
        // anything else through encodeText in the column's character set. The length is then
        // checked in bytes, after encoding.
        QByteArray bytes;
        if (valueType == QMetaType::Double)
            bytes = QByteArray::number(value.toDouble(), 'g', 15);
        else if (valueType == QMetaType::Bool)
            bytes = value.toBool() ? QByteArrayLiteral("T") : QByteArrayLiteral("F");
        else
            bytes = encodeText(f.text, valueType == QMetaType::QString
                                           ? *static_cast<const QString *>(value.constData())
                                           : value.toString());
        if (unsigned(bytes.size()) > length)
            throw tooLong(bytes.size());
        if (type == SQL_TEXT) {
            std::memcpy(data, bytes.constData(), size_t(bytes.size()));
            std::memset(data + bytes.size(), ' ', length - size_t(bytes.size()));
        } else {
            const auto len = ISC_USHORT(bytes.size());
            std::memcpy(data, &len, sizeof len);
            std::memcpy(data + sizeof len, bytes.constData(), size_t(bytes.size()));
        }
        return;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const int scale = f.scale;
        bool ok = true;
        qint64 n = 0;
        // What the column can hold once scaled; an out-of-range value is refused, never wrapped.
        const qint64 low = type == SQL_SHORT  ? std::numeric_limits<ISC_SHORT>::min()
                           : type == SQL_LONG ? std::numeric_limits<ISC_LONG>::min()
                                              : std::numeric_limits<ISC_INT64>::min();
        const qint64 high = type == SQL_SHORT  ? std::numeric_limits<ISC_SHORT>::max()
                            : type == SQL_LONG ? std::numeric_limits<ISC_LONG>::max()
                                               : std::numeric_limits<ISC_INT64>::max();
        // Rounds half away from zero and refuses anything at or beyond -low, which for these types
        // is high + 1, before the cast can overflow. Example: 3.14159 for scale -2 becomes
        // 314.159, then 314.
        const auto fromDouble = [&](double v) {
            if (!std::isfinite(v))
                throw notConvertible("nombre");
            const double r = std::round(v);
            if (r < double(low) || r >= -double(low))
                throw outOfRange(low, high);
            return qint64(r);
        };
        switch (valueType) {
        case QMetaType::Int:
            if (scale >= 0) { // the common case, without QVariant's conversions
                n = *static_cast<const int *>(value.constData());
                break;
            }
            // With a negative scale an int takes the scaled conversion below: 5 for scale -2 is
            // stored as 500.
            [[fallthrough]];
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // Unsigned 64-bit values are compared before the cast to qint64, since one above 2^63
            // - 1 would otherwise turn negative.
            if (scale < 0) {
                n = fromDouble(value.toDouble() * std::pow(10.0, -scale));
            } else if (valueType == QMetaType::ULongLong || valueType == QMetaType::ULong) {
                const qulonglong u = value.toULongLong();
                if (u > qulonglong(high))
                    throw outOfRange(low, high);
                n = qint64(u);
            } else {
                n = value.toLongLong();
            }
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double v = valueType == QMetaType::Double ? *static_cast<const double *>(value.constData())
                                                            : value.toDouble();
            n = fromDouble(v * (scale < 0 ? std::pow(10.0, -scale) : 1.0));
            break;
        }
        case QMetaType::Bool:
            n = value.toBool() ? 1 : 0;
            break;
        // Strings and other types are handled here. With a scale they are parsed as decimals and
        // scaled; without one they must be whole numbers. A digit string too long for 64 bits is
        // reported as out of range rather than as not a number.
        default:
            if (scale < 0) {
                const double v = value.toString().trimmed().toDouble(&ok);
                if (!ok)
                    throw notConvertible("nombre");
                n = fromDouble(v * std::pow(10.0, -scale));
            } else {
                const QString s = value.toString().trimmed();
                n = s.toLongLong(&ok);
                if (!ok) {
                    // Digits beyond 64 bits still are a number, just one too large for the column.
                    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
                    if (digits.match(s).hasMatch())
                        throw outOfRange(low, high);
                    throw notConvertible("nombre");
                }
            }
        }
        // This catches values that fit in 64 bits but not in the column, such as 40000 for a
        // SMALLINT.
        if (n < low || n > high)
            throw outOfRange(low, high);
        if (type == SQL_SHORT) {
            const auto v = ISC_SHORT(n);
            std::memcpy(data, &v, sizeof v);
        } else if (type == SQL_LONG) {
            const auto v = ISC_LONG(n);
            std::memcpy(data, &v, sizeof v);
        } else {
            const auto v = ISC_INT64(n);
            std::memcpy(data, &v, sizeof v);
        }
        return;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        bool ok = true;
        // Strings are trimmed before parsing, so " 1.5 " is accepted. SQL_FLOAT stores the value
        // narrowed to float.
        const double v =
            valueType == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        if (!ok)
            throw notConvertible("nombre");
        if (type == SQL_FLOAT) {
            const float fl = float(v);
            std::memcpy(data, &fl, sizeof fl);
        } else {
            std::memcpy(data, &v, sizeof v);
        }
        return;
    }
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: {
        QDate date;
        QTime time(0, 0);
        // A QTime alone gets the placeholder date 2000-01-01, which only a TIMESTAMP column keeps.
        // Any other type is read as an ISO date-time string.
        if (valueType == QMetaType::QDate) {
            date = value.toDate();
        } else if (valueType == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            date = dt.date();
            time = dt.time();
        } else if (valueType == QMetaType::QTime) {
            date = QDate(2000, 1, 1);
            time = value.toTime();
        } else {
            const QDateTime dt = QDateTime::fromString(value.toString(), Qt::ISODate);
            date = dt.date();
            time = dt.time();
        }
        if (!date.isValid() || !time.isValid())
            throw notConvertible("date");
        // Dates are Julian days offset by kFirebirdEpoch. Times are in tenths of a millisecond:
        // 12:00 is 43,200,000 ms, stored as 432,000,000.
        const auto d = ISC_DATE(date.toJulianDay() - kFirebirdEpoch);
        const auto t = ISC_TIME(time.msecsSinceStartOfDay()) * 10;
        if (type == SQL_TYPE_DATE) {
            std::memcpy(data, &d, sizeof d);
        } else if (type == SQL_TYPE_TIME) {
            std::memcpy(data, &t, sizeof t);
        } else {
            ISC_TIMESTAMP v;
            v.timestamp_date = d;
            v.timestamp_time = t;
            std::memcpy(data, &v, sizeof v);
        }
        return;
    }
    case SQL_BOOLEAN: {
        // A string counts as true only when it is exactly T, matching how booleans are written
        // into text columns above.
        const FB_BOOLEAN b = valueType == QMetaType::QString ? FB_BOOLEAN(value.toString() == u"T")
                                                             : FB_BOOLEAN(value.toBool());
        std::memcpy(data, &b, sizeof b);
        return;
    }
    // A BLOB is created in the statement's transaction and filled before the statement runs; the
    // message holds only its id. A QByteArray goes in unchanged and other values as text through
    // db.encode. Segments are at most 32768 bytes, so 70000 bytes go in as 32768, 32768 and 4464.
    case SQL_BLOB: {
        const QByteArray bytes =
            valueType == QMetaType::QByteArray ? value.toByteArray() : db.encode(value.toString());
        ISC_QUAD id;
        IBlob *blob = db.d->attachment->createBlob(st, transaction, &id, 0, nullptr);
        for (qsizetype pos = 0; pos < bytes.size(); pos += 32768) {
            const auto chunk = unsigned(std::min<qsizetype>(32768, bytes.size() - pos));
            blob->putSegment(st, chunk, bytes.constData() + pos);
        }
        blob->close(st);
        std::memcpy(data, &id, sizeof id);
        return;
    }
    // Types not handled above are refused with their numeric code rather than written as NULL.
    default:
        throw DbError(
            QStringLiteral("Type de paramètre non pris en charge (%1) pour :%2.").arg(type).arg(name));
    }
}

} // namespace velora::db
