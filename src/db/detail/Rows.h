#pragma once
// How the rows of a result are stored: the layout of a record and the store that holds the records
// its rows point at. Shared by the rows, the statements and the cursors of src/db.

#include "db/Database.h"
#include "db/TextCodec.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace velora::db {

namespace detail {

// Where one value lives in a message buffer, read from the metadata once per statement.
struct Field
{
    unsigned type = 0; // SQL type, nullable bit removed
    unsigned offset = 0;
    unsigned nullOffset = 0;
    unsigned length = 0;
    int scale = 0;
    int subType = 0;
    TextKind text = TextKind::Win1252;
};

constexpr int kFirebirdEpoch = 2400001; // Julian day of 17 November 1858, day 0 of ISC_DATE

} // namespace detail

// Where each column of a result lives in a stored record. A record holds a bitmap of the NULLs, a
// slot per column — the value's own bytes for numbers, dates and times; for text and BLOBs the
// offset where their bytes end — then the bytes of the text and BLOBs one after the other, as the
// engine sent them. A result of 100 000 rows then costs a few allocations instead of a QVariant and
// a QString per value, and text is decoded only when it is read.
struct RowLayout
{
    struct Column
    {
        detail::Field field;
        unsigned slot = 0;
        unsigned size = 0;     // bytes of a fixed value; 0 for a type we cannot read
        bool variable = false; // text or BLOB
        int previousEnd = -1;  // slot of the previous variable column, where this one starts
    };
    std::vector<Column> columns;
    std::shared_ptr<const QStringList> names;
    unsigned fixedSize = 0;
    unsigned variableCount = 0;
    int lastEnd = -1;   // slot of the last variable column, where the record ends
    bool narrow = true; // records always under 64 KiB: ends take two bytes

    quint32 endAt(const unsigned char *slot) const
    {
        if (narrow) {
            quint16 v;
            std::memcpy(&v, slot, sizeof v);
            return v;
        }
        quint32 v;
        std::memcpy(&v, slot, sizeof v);
        return v;
    }
    void setEnd(unsigned char *slot, quint32 end) const
    {
        if (narrow) {
            const auto v = quint16(end);
            std::memcpy(slot, &v, sizeof v);
        } else {
            std::memcpy(slot, &end, sizeof end);
        }
    }
    size_t sizeOf(const unsigned char *record) const
    {
        return lastEnd < 0 ? fixedSize : endAt(record + lastEnd);
    }
};

struct RowStore
{
    std::shared_ptr<const RowLayout> layout; // none for a row built from values
    std::shared_ptr<const QStringList> names;
    QVariantList values;

    mutable std::atomic<long> refs{0}; // the rows and StoreRefs sharing it

    RowStore() = default;
    RowStore(std::shared_ptr<const RowLayout> l, size_t firstChunk)
        : layout(std::move(l)), names(layout->names), m_next(firstChunk)
    {
    }

    // Room for one record. Records never move: rows point at them.
    unsigned char *allocate(size_t size)
    {
        if (size > m_room) {
            if (!m_chunks.empty())
                m_chunks.back().used = m_chunks.back().size - m_room;
            const size_t chunk = std::max(size, m_next);
            m_next = std::min<size_t>(std::max<size_t>(m_next * 2, 4096), kLargestChunk);
            m_chunks.push_back({std::make_unique_for_overwrite<unsigned char[]>(chunk), chunk, 0});
            m_free = m_chunks.back().bytes.get();
            m_room = chunk;
        }
        unsigned char *out = m_free;
        m_free += size;
        m_room -= size;
        return out;
    }

    // Forgets every record, keeping the latest chunk, the largest, for the next ones.
    void reuse()
    {
        if (m_chunks.empty())
            return;
        std::swap(m_chunks.front(), m_chunks.back());
        m_chunks.resize(1);
        m_free = m_chunks.front().bytes.get();
        m_room = m_chunks.front().size;
    }

    // Calls `each` with every record, in the order they were stored.
    template <typename F> void forEachRecord(F &&each) const
    {
        for (size_t i = 0; i < m_chunks.size(); ++i) {
            const Chunk &c = m_chunks[i];
            const unsigned char *p = c.bytes.get();
            const unsigned char *end = p + (i + 1 == m_chunks.size() ? c.size - m_room : c.used);
            while (p < end) {
                each(p);
                p += layout->sizeOf(p);
            }
        }
    }

private:
    struct Chunk
    {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size;
        size_t used;
    };
    static constexpr size_t kLargestChunk = size_t(1) << 20;
    std::vector<Chunk> m_chunks;
    unsigned char *m_free = nullptr;
    size_t m_room = 0;
    size_t m_next = 0;
};

namespace detail {

inline void retain(const RowStore *store) noexcept
{
    if (store)
        store->refs.fetch_add(1, std::memory_order_relaxed);
}

inline void release(const RowStore *store) noexcept
{
    if (store && store->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete store;
}

// A counted reference to a store, for the code that fills it.
class StoreRef
{
public:
    explicit StoreRef(RowStore *store = nullptr) noexcept : m(store) { retain(m); }
    StoreRef(const StoreRef &other) noexcept : m(other.m) { retain(m); }
    StoreRef &operator=(StoreRef other) noexcept
    {
        std::swap(m, other.m);
        return *this;
    }
    ~StoreRef() { release(m); }

    RowStore *get() const { return m; }
    RowStore *operator->() const { return m; }
    RowStore &operator*() const { return *m; }
    explicit operator bool() const { return m != nullptr; }
    long use_count() const { return m ? m->refs.load(std::memory_order_acquire) : 0; }

private:
    RowStore *m;
};

template <typename... Args> StoreRef makeStore(Args &&...args)
{
    return StoreRef(new RowStore(std::forward<Args>(args)...));
}

std::shared_ptr<const RowLayout> layoutOf(const std::vector<Field> &fields,
                                          std::shared_ptr<const QStringList> names);

template <typename T> inline T load(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace detail

} // namespace velora::db
