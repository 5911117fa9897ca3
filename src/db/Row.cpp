// The rows of a result: their records laid out and stored, and read back by column.
#include "db/detail/Rows.h"

#include <firebird/Interface.h>

#include <cmath>

using namespace Firebird;

namespace velora::db {

using namespace detail;

namespace detail {

namespace {

unsigned fixedSizeOf(unsigned type)
{
    switch (type) {
    case SQL_SHORT:
        return sizeof(ISC_SHORT);
    case SQL_LONG:
        return sizeof(ISC_LONG);
    case SQL_INT64:
        return sizeof(ISC_INT64);
    case SQL_FLOAT:
        return sizeof(float);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return sizeof(double);
    case SQL_TIMESTAMP:
        return sizeof(ISC_TIMESTAMP);
    case SQL_TYPE_DATE:
        return sizeof(ISC_DATE);
    case SQL_TYPE_TIME:
        return sizeof(ISC_TIME);
    case SQL_BOOLEAN:
        return sizeof(FB_BOOLEAN);
    default:
        return 0;
    }
}

} // namespace

// A record holds a NULL bitmap of one bit per column, then one slot per column in order. Fixed
// columns hold their value in the slot; variable ones hold where their bytes end, and those bytes
// follow the fixed part. Example: INT, VARCHAR(100), DATE gives a 1-byte bitmap, slots at 1, 5 and
// 7, and a fixed part of 11 bytes.
std::shared_ptr<const RowLayout> layoutOf(const std::vector<Field> &fields,
                                          std::shared_ptr<const QStringList> names)
{
    auto layout = std::make_shared<RowLayout>();
    layout->names = std::move(names);
    // Ends take two bytes when no record can reach 64 KiB: no BLOB, and text of bounded length.
    size_t largest = fields.size() * 8 + (fields.size() + 7) / 8;
    for (const Field &f : fields)
        largest += f.type == SQL_BLOB ? 65536 : (f.type == SQL_TEXT || f.type == SQL_VARYING) ? f.length : 0;
    // The estimate allows 8 bytes per column, plus the bitmap and each text's declared length. Any
    // BLOB adds 65536 and so forces four-byte ends.
    layout->narrow = largest < 65536;
    const unsigned endSize = layout->narrow ? sizeof(quint16) : sizeof(quint32);
    unsigned slot = unsigned(fields.size() + 7) / 8; // the NULL bitmap
    int previousEnd = -1;
    for (const Field &f : fields) {
        RowLayout::Column c;
        c.field = f;
        c.slot = slot;
        c.variable = f.type == SQL_TEXT || f.type == SQL_VARYING || f.type == SQL_BLOB;
        if (c.variable) {
            c.size = endSize;
            // Each variable column keeps the slot of the previous variable column's end, which is
            // where its own bytes begin. The first one begins right after the fixed part.
            c.previousEnd = previousEnd;
            previousEnd = int(slot);
            ++layout->variableCount;
        } else {
            c.size = fixedSizeOf(f.type);
        }
        slot += c.size;
        layout->columns.push_back(c);
    }
    layout->fixedSize = std::max(slot, 1u); // never an empty record: records are walked by size
    layout->lastEnd = previousEnd;
    return layout;
}

} // namespace detail

namespace {

QString decodeField(TextKind kind, const char *bytes, qsizetype size)
{
    switch (kind) {
    case TextKind::Utf8:
        return QString::fromUtf8(bytes, size);
    case TextKind::Latin1:
        return QString::fromLatin1(bytes, size);
    case TextKind::Win1252:
        break;
    }
    return decodeWin1252(bytes, size);
}

inline QDate dateOf(ISC_DATE d)
{
    return QDate::fromJulianDay(qint64(d) + kFirebirdEpoch);
}

inline QTime timeOf(ISC_TIME t)
{
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

const QDate kZeroDate(1899, 12, 30);

// A local date and time: Database::open names the zone's file in TZ once, so that glibc does not read
// /etc/localtime again for each value.
QDateTime localDateTime(const QDate &d, const QTime &t)
{
    return QDateTime(d, t);
}

// The value of column `i` of a stored record, as the rest of the program reads it.
QVariant storedValue(const RowLayout &layout, const unsigned char *record, unsigned i)
{
    // Bit i&7 of byte i>>3 is the NULL flag, so column 10 is bit 2 of byte 1.
    if (record[i >> 3] & (1u << (i & 7)))
        return {};
    const RowLayout::Column &c = layout.columns[i];
    const Field &f = c.field;
    const unsigned char *data = record + c.slot;
    if (c.variable) {
        const quint32 begin = c.previousEnd < 0 ? layout.fixedSize : layout.endAt(record + c.previousEnd);
        const quint32 end = layout.endAt(data);
        const char *bytes = reinterpret_cast<const char *>(record + begin);
        // Text columns and BLOBs of subtype 1 are decoded with the column's character set; other
        // BLOBs come back as raw bytes.
        if (f.type != SQL_BLOB || f.subType == 1)
            return decodeField(f.text, bytes, qsizetype(end - begin));
        return QByteArray(bytes, qsizetype(end - begin));
    }
    switch (f.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 n = f.type == SQL_SHORT  ? qint64(load<ISC_SHORT>(data))
                         : f.type == SQL_LONG ? qint64(load<ISC_LONG>(data))
                                              : qint64(load<ISC_INT64>(data));
        // Scaled integers are returned as doubles, so 12345 with scale -2 reads as 123.45.
        // Unscaled INT64 stays a qlonglong and the smaller types become int.
        if (f.scale < 0)
            return double(n) / std::pow(10.0, -f.scale);
        if (f.type == SQL_INT64)
            return QVariant::fromValue<qlonglong>(n);
        return int(n);
    }
    case SQL_FLOAT:
        return double(load<float>(data));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return load<double>(data);
    case SQL_TIMESTAMP: {
        const auto v = load<ISC_TIMESTAMP>(data);
        const QDate d = dateOf(v.timestamp_date);
        if (d == kZeroDate) // the host's "no date"
            return {};
        return localDateTime(d, timeOf(v.timestamp_time));
    }
    case SQL_TYPE_DATE: {
        const QDate d = dateOf(load<ISC_DATE>(data));
        if (d == kZeroDate)
            return {};
        return d;
    }
    case SQL_TYPE_TIME:
        return timeOf(load<ISC_TIME>(data));
    case SQL_BOOLEAN:
        return bool(load<FB_BOOLEAN>(data));
    default:
        return {}; // never stored: a value of such a column is refused when fetched
    }
}
} // namespace

Row::Row(std::shared_ptr<const QStringList> names, QVariantList values)
{
    // A row of plain values with no layout, so value() reads from the list. The store starts with
    // this row's reference.
    auto *store = new RowStore();
    store->names = std::move(names);
    store->values = std::move(values);
    retain(store);
    m_store = store;
}

// Rows of a result share one store, and each holds a reference so that the record it points into
// stays alive.
Row::Row(const RowStore *store, const unsigned char *record) noexcept : m_store(store), m_record(record)
{
    retain(m_store);
}

Row::Row(const Row &other) noexcept : m_store(other.m_store), m_record(other.m_record)
{
    retain(m_store);
}

Row::Row(Row &&other) noexcept
    : m_store(std::exchange(other.m_store, nullptr)), m_record(std::exchange(other.m_record, nullptr))
{
}

Row &Row::operator=(const Row &other) noexcept
{
    // Retaining before releasing keeps a self-assignment from freeing the store it is about to
    // keep.
    retain(other.m_store);
    release(m_store);
    m_store = other.m_store;
    m_record = other.m_record;
    return *this;
}

Row &Row::operator=(Row &&other) noexcept
{
    // The moved-from row is left with no store and no record, so its size() is 0 and its value()
    // is an invalid QVariant.
    if (this != &other) {
        release(m_store);
        m_store = std::exchange(other.m_store, nullptr);
        m_record = std::exchange(other.m_record, nullptr);
    }
    return *this;
}

Row::~Row()
{
    release(m_store);
}

const QStringList &Row::columns() const
{
    static const QStringList none;
    return m_store && m_store->names ? *m_store->names : none;
}

int Row::size() const
{
    if (!m_store)
        return 0;
    return m_store->layout ? int(m_store->layout->columns.size()) : int(m_store->values.size());
}

int Row::indexOf(const QString &column) const
{
    if (!m_store || !m_store->names)
        return -1;
    // The request is upper-cased before the lookup, so it finds only names stored upper-case.
    const QString key = column.toUpper();
    return int(m_store->names->indexOf(key));
}

int Row::require(const QString &column) const
{
    const int i = indexOf(column);
    if (i < 0)
        throw DbError(QStringLiteral("Colonne inconnue : %1 (colonnes lues : %2)")
                          .arg(column, columns().join(QStringLiteral(", "))));
    return i;
}

QVariant Row::value(int index) const
{
    if (!m_store)
        return {};
    // Without a layout the row holds plain values, and an index out of range gives an invalid
    // QVariant here too, as the stored path does explicitly.
    if (!m_store->layout)
        return m_store->values.value(index);
    if (index < 0 || index >= int(m_store->layout->columns.size()))
        return {};
    return storedValue(*m_store->layout, m_record, unsigned(index));
}

QVariant Row::value(const QString &column) const
{
    return value(require(column));
}

bool Row::isNull(const QString &column) const
{
    return value(require(column)).isNull();
}

QString Row::text(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return {};
    // Doubles are printed in g form with up to 15 significant digits.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

int Row::integer(const QString &column) const
{
    const QVariant v = value(column);
    // Doubles, such as scaled columns, are rounded rather than truncated: 2.5 gives 3 and -2.5
    // gives -3.
    if (v.typeId() == QMetaType::Double)
        return int(std::llround(v.toDouble()));
    return v.toInt();
}

qint64 Row::bigint(const QString &column) const
{
    return value(column).toLongLong();
}

double Row::number(const QString &column) const
{
    return value(column).toDouble();
}

// A timestamp gives its date part; any other type, NULL included, gives an invalid QDate.
QDate Row::date(const QString &column) const
{
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return {};
}

QDateTime Row::dateTime(const QString &column) const
{
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    // A plain date becomes the start of that day in local time.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return {};
}

} // namespace velora::db
