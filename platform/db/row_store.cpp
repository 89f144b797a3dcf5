/*
 * Holds rows in memory as 8-byte payloads with one type byte per cell. A row position leads
 * through m_order to a slot in a chunk, so inserting, removing and moving rows shifts slot
 * numbers, not cell data. Texts and blobs are appended to heap blocks and addressed by block and
 * offset; the live ones are copied together once they fill less than half of a large heap. Blocks
 * come from and return to one pool shared by all stores under a mutex, while the stores' own data
 * has no lock here. A row must be inserted before its values are set.
 */
#include "platform/db/row_store.h"

#include <sqlite3.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Once a store is large it will be filled: its new blocks are mapped in with one call instead of a page
// fault per page, which is most of the time a long read takes. Only a hint; an older kernel ignores it.
void Prefault(void *data, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t Page = 4096;
    // The start is rounded up and the end down, so only whole pages inside the block are touched:
    // 0x3000 bytes at 0x1010 give 0x2000 to 0x4000.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + Page - 1) & ~(Page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(Page - 1);
    // A block without a whole page leaves end at or below begin, and the unsigned length would
    // wrap.
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

// Blocks of dropped stores by size. Their pages stay mapped, so a store filled from them
// pays no page faults; past the limit the rest go back to the allocator.
struct TSpareBlocks
{
    // 256 MiB for all stores together.
    static constexpr std::size_t Limit = std::size_t(256) << 20;
    std::mutex Mutex;
    std::multimap<std::size_t, std::unique_ptr<char[]>> Blocks;
    // The sum of the keys in Blocks; both change together under Mutex.
    std::size_t Bytes = 0;
};

TSpareBlocks &Spares()
{
    // Never destroyed: a store dropped during exit still finds it.
    static auto *spares = new TSpareBlocks;
    return *spares;
}

} // namespace

// Prefers the smallest kept block that fits and allocates only when none is close enough in size.
// The bytes are uninitialised or left from an earlier user, so the caller must write before it
// reads.
TRowStore::TBlock TRowStore::TakeBlock(std::size_t size)
{
    TSpareBlocks &spares = Spares();
    {
        const std::lock_guard lock(spares.Mutex);
        // A block up to a quarter larger will do (a chunk of a few more columns).
        const auto it = spares.Blocks.lower_bound(size);
        // A request for 1000 bytes accepts a block of up to 1250. The lower bound is the closest
        // fit, so if it is too large, no other kept block will do.
        if (it != spares.Blocks.end() && it->first - size <= size / 4) {
            // The block keeps its full size, not the requested one, so the pool's byte count stays
            // right when it comes back.
            TBlock block{std::move(it->second), it->first, true};
            spares.Bytes -= it->first;
            spares.Blocks.erase(it);
            return block;
        }
    }
    return TBlock{std::make_unique_for_overwrite<char[]>(size), size, false};
}

void TRowStore::GiveBlock(TBlock block)
{
    // A key list of an empty store and the first Grow of a list hand in a block without data.
    if (!block.Data)
        return;
    TSpareBlocks &spares = Spares();
    const std::lock_guard lock(spares.Mutex);
    if (spares.Bytes + block.Size > TSpareBlocks::Limit)
        return; // freed with the block
    spares.Bytes += block.Size;
    spares.Blocks.emplace(block.Size, std::move(block.Data));
}

void TRowStore::ReleaseSpareMemory()
{
    TSpareBlocks &spares = Spares();
    // The blocks are swapped into a local map and freed after the lock is released, so other
    // threads do not wait for the freeing. Blocks held by stores are not touched.
    std::multimap<std::size_t, std::unique_ptr<char[]>> blocks;
    {
        const std::lock_guard lock(spares.Mutex);
        blocks.swap(spares.Blocks);
        spares.Bytes = 0;
    }
}

TRowStore::TRowStore(int columns)
    : m_columns(columns)
{}

TRowStore::~TRowStore()
{
    DropBlocks();
}

void TRowStore::DropBlocks()
{
    for (TChunk &chunk : m_chunks)
        GiveBlock(std::move(chunk.Block));
    m_chunks.clear();
    for (TBlock &block : m_heap)
        GiveBlock(std::move(block));
    m_heap.clear();
}

// Chunks are laid out for one column count, so a new count comes with dropping every chunk, slot
// and heap counter. Without clearing m_slotCount, NewSlot would hand out slots whose chunk is
// gone.
void TRowStore::Reset(int columns)
{
    DropBlocks();
    m_columns = columns;
    m_order.clear();
    m_freeSlots.clear();
    m_slotCount = 0;
    m_heapUsed = 0;
    m_heapLive = 0;
    m_heapTotal = 0;
}

quint32 TRowStore::NewSlot()
{
    if (!m_freeSlots.empty()) {
        const quint32 slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        // Already null in every column, because RemoveRow released its cells.
        return slot;
    }
    const quint32 slot = m_slotCount;
    if (slot % SlotsPerChunk == 0) {
        // At least one column, so a store without columns still gets a usable chunk.
        const std::size_t cells = std::size_t(SlotsPerChunk) * std::size_t(std::max(m_columns, 1));
        TChunk chunk;
        // One block holds the payloads, then the serials, then the type bytes; with 3 columns a
        // slot takes 24 + 8 + 3 = 35 bytes. The 8-byte parts come first so that they stay aligned.
        chunk.Block = TakeBlock((cells + SlotsPerChunk) * sizeof(quint64) + cells);
        if (!chunk.Block.Mapped && m_chunks.size() >= LargeChunks)
            Prefault(chunk.Block.Data.get(), chunk.Block.Size);
        chunk.Cells = reinterpret_cast<quint64 *>(chunk.Block.Data.get());
        chunk.Serials = chunk.Cells + cells;
        chunk.Types = reinterpret_cast<quint8 *>(chunk.Serials + SlotsPerChunk);
        // Needed for recycled blocks too; payloads stay unset, since a null type says they hold
        // nothing.
        std::memset(chunk.Types, ctNull, cells); // every cell null
        m_chunks.push_back(std::move(chunk));
    }
    ++m_slotCount;
    return slot;
}

// Returns the position used, which may differ from the one asked for: 99 in a store of 3 rows
// becomes 3. The new row is null in every column.
int TRowStore::InsertRow(int position, quint64 serial)
{
    const quint32 slot = NewSlot();
    SerialOf(slot) = serial;
    position = std::clamp(position, 0, RowCount());
    if (position == RowCount())
        m_order.push_back(slot);
    else
        m_order.insert(m_order.begin() + position, slot);
    return position;
}

void TRowStore::RemoveRow(int position)
{
    const quint32 slot = m_order[std::size_t(position)];
    // Releasing keeps m_heapLive right and leaves the slot null for its next use by NewSlot.
    for (int c = 0; c < m_columns; ++c)
        Release(slot, c);
    m_order.erase(m_order.begin() + position);
    m_freeSlots.push_back(slot);
}

// The target is the position after the move: in a b c d, moving 0 to 2 shifts b and c left and
// gives b c a d. Moving right to left shifts backward, so no slot number is overwritten before it
// is copied.
void TRowStore::MoveRow(int from, int to)
{
    if (from == to)
        return;
    const quint32 slot = m_order[std::size_t(from)];
    if (from < to)
        std::move(m_order.begin() + from + 1, m_order.begin() + to + 1, m_order.begin() + from);
    else
        std::move_backward(m_order.begin() + to, m_order.begin() + from, m_order.begin() + from + 1);
    m_order[std::size_t(to)] = slot;
}

// Integers come back as qint64 whatever type was stored, so a stored true returns as 1. Texts and
// blobs are copied out of the heap and stay valid when it is compacted.
QVariant TRowStore::SlotValue(quint32 slot, int column) const
{
    const quint64 payload = PayloadOf(slot, column);
    switch (TCellType(TypeOf(slot, column))) {
    case ctInteger:
        return QVariant(qint64(payload));
    case ctFloat: {
        double value;
        std::memcpy(&value, &payload, sizeof value);
        return QVariant(value);
    }
    case ctText: {
        quint32 size;
        const char *data = BytesOf(payload, &size);
        return QVariant(QString::fromUtf8(data, qsizetype(size)));
    }
    case ctBlob: {
        quint32 size;
        const char *data = BytesOf(payload, &size);
        return QVariant(QByteArray(data, qsizetype(size)));
    }
    case ctNull:
        break;
    }
    return QVariant();
}

// Makes a cell null and takes its bytes off the live count; a 10-byte text counts 14 with its
// length prefix. The bytes stay in the heap until it is compacted. Releasing a null cell changes
// nothing.
void TRowStore::Release(quint32 slot, int column)
{
    quint8 &type = TypeOf(slot, column);
    if (type == ctText || type == ctBlob) {
        quint32 size;
        BytesOf(PayloadOf(slot, column), &size);
        m_heapLive -= sizeof(quint32) + size;
    }
    type = ctNull;
}

quint64 TRowStore::StoreBytes(const char *data, std::size_t size)
{
    const std::size_t need = sizeof(quint32) + size;
    // An entry is not split over blocks; the unused tail of the last block is given up.
    if (m_heap.empty() || m_heapUsed + need > m_heap.back().Size) {
        // An entry larger than HeapBlock gets a block of its own size.
        m_heap.push_back(TakeBlock(std::max(HeapBlock, need)));
        const TBlock &block = m_heap.back();
        if (!block.Mapped && m_heapTotal >= LargeHeap)
            Prefault(block.Data.get(), block.Size);
        m_heapTotal += block.Size;
        m_heapUsed = 0;
    }
    char *at = m_heap.back().Data.get() + m_heapUsed;
    const auto length = quint32(size);
    std::memcpy(at, &length, sizeof length);
    // An empty blob may come with a null pointer, which memcpy must not get.
    if (size)
        std::memcpy(at + sizeof length, data, size);
    // The block index is in the upper 32 bits and the offset in the lower: block 2, offset 100
    // gives 0x0000000200000064.
    const quint64 payload = (quint64(m_heap.size() - 1) << 32) | quint64(m_heapUsed);
    m_heapUsed += need;
    m_heapLive += need;
    return payload;
}

// The old value is released first, so that compaction does not copy it. Compaction gives the old
// blocks away, so data must not point into this store's heap.
void TRowStore::SetBytes(quint32 slot, int column, TCellType type, const char *data, std::size_t size)
{
    Release(slot, column);
    // Rewritten texts leave their old bytes behind; past half the heap they are dropped.
    if (m_heapTotal > 4 * HeapBlock && m_heapLive * 2 < m_heapTotal)
        CompactHeap();
    PayloadOf(slot, column) = StoreBytes(data, size);
    TypeOf(slot, column) = type;
}

void TRowStore::CompactHeap()
{
    std::vector<TBlock> old;
    old.swap(m_heap);
    // StoreBytes counts all three up again while it copies.
    m_heapUsed = m_heapLive = m_heapTotal = 0;
    // Slots of removed rows are visited too, but their cells are null and are skipped.
    for (quint32 slot = 0; slot < m_slotCount; ++slot)
        for (int c = 0; c < m_columns; ++c) {
            const quint8 type = TypeOf(slot, c);
            if (type != ctText && type != ctBlob)
                continue;
            const quint64 payload = PayloadOf(slot, c);
            const char *at = old[std::size_t(payload >> 32)].Data.get() + (payload & 0xffffffffu);
            quint32 size;
            std::memcpy(&size, at, sizeof size);
            PayloadOf(slot, c) = StoreBytes(at + sizeof size, size);
        }
    // Given back only now, since the loop reads from them; until then both heaps take memory.
    for (TBlock &block : old)
        GiveBlock(std::move(block));
}

void TRowStore::SetValue(int row, int column, const QVariant &value)
{
    const quint32 slot = m_order[std::size_t(row)];
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        Release(slot, column);
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Must come before the payload is overwritten, because Release reads a text's length
        // through it.
        Release(slot, column);
        std::memcpy(&PayloadOf(slot, column), &number, sizeof number);
        TypeOf(slot, column) = ctFloat;
        return;
    }
    // A null QString is stored as empty text, not as null.
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        SetBytes(slot, column, ctText, utf8.constData(), std::size_t(utf8.size()));
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        SetBytes(slot, column, ctBlob, bytes.constData(), std::size_t(bytes.size()));
        return;
    }
    default:
        if (value.isNull()) {
            Release(slot, column);
            return;
        }
        Release(slot, column);
        PayloadOf(slot, column) = quint64(value.toLongLong());
        TypeOf(slot, column) = ctInteger;
        return;
    }
}

void TRowStore::SetSqlRow(int row, sqlite3_stmt *stmt, int count)
{
    const quint32 slot = m_order[std::size_t(row)];
    TChunk &chunk = m_chunks[slot / SlotsPerChunk];
    // These pointers survive a compaction, which replaces heap blocks and rewrites payloads but
    // does not move chunks.
    quint64 *cells = chunk.Cells + Index(slot, 0);
    quint8 *types = chunk.Types + Index(slot, 0);
    // As SetBytes would before each text; nothing is released here, so once a row is enough.
    if (m_heapTotal > 4 * HeapBlock && m_heapLive * 2 < m_heapTotal)
        CompactHeap();
    for (int c = 0; c < count; ++c) {
        // The row must be fresh: writing over a text here would leave its bytes in the live count
        // for good.
        Q_ASSERT(types[c] == ctNull);
        sqlite3_value *value = sqlite3_column_value(stmt, c);
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            cells[c] = quint64(sqlite3_value_int64(value));
            types[c] = ctInteger;
            break;
        case SQLITE_FLOAT: {
            const double number = sqlite3_value_double(value);
            std::memcpy(&cells[c], &number, sizeof number);
            types[c] = ctFloat;
            break;
        }
        case SQLITE_TEXT: {
            // The pointer is fetched before the byte count, because fetching can convert the text
            // to UTF-8 and change its length.
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
            cells[c] = StoreBytes(text, std::size_t(sqlite3_value_bytes(value)));
            types[c] = ctText;
            break;
        }
        case SQLITE_BLOB: {
            const auto *data = static_cast<const char *>(sqlite3_value_blob(value));
            cells[c] = StoreBytes(data, std::size_t(sqlite3_value_bytes(value)));
            types[c] = ctBlob;
            break;
        }
        default:
            break; // null already
        }
    }
}

// Writes a type byte per column, then 8 payload bytes for a number, or a 4-byte length and the
// bytes for a text or blob; an integer, a 3-byte text and a null take 9 + 8 + 1 = 18. The length
// keeps "ab","c" apart from "a","bc". The full length is returned even when room is too small, so
// a call without a buffer measures.
std::size_t TRowStore::CopyKey(int row, const std::vector<int> &columns, char *out, std::size_t room) const
{
    const quint32 slot = m_order[std::size_t(row)];
    std::size_t at = 0;
    for (const int c : columns) {
        const quint8 type = TypeOf(slot, c);
        const quint64 payload = PayloadOf(slot, c);
        const char *data = nullptr;
        quint32 size = 0;
        std::size_t need = 1;
        if (type == ctInteger || type == ctFloat) {
            need += sizeof payload;
        } else if (type == ctText || type == ctBlob) {
            data = BytesOf(payload, &size);
            need += sizeof size + size;
        }
        if (at + need > room) {
            // Otherwise a shorter later column could still fit and be written behind a gap.
            room = 0; // counted only from here on
        } else {
            out[at] = char(type);
            if (type == ctInteger || type == ctFloat) {
                std::memcpy(out + at + 1, &payload, sizeof payload);
            } else if (data) {
                std::memcpy(out + at + 1, &size, sizeof size);
                std::memcpy(out + at + 1 + sizeof size, data, size);
            }
        }
        at += need;
    }
    return at;
}

void TRowStore::AppendKey(int row, const std::vector<int> &columns, QByteArray &out) const
{
    const qsizetype start = out.size();
    // Measured first, so out grows once and keeps what it already holds.
    const std::size_t need = CopyKey(row, columns, nullptr, 0);
    out.resize(start + qsizetype(need));
    CopyKey(row, columns, out.data() + start, need);
}

// Compares against the form CopyKey writes without building a key. Type and bits must match, so
// integer 1 differs from float 1.0.
bool TRowStore::KeyEquals(int row, const std::vector<int> &columns, QByteArrayView key) const
{
    const quint32 slot = m_order[std::size_t(row)];
    const char *at = key.data();
    const char *const end = at + key.size();
    for (const int c : columns) {
        const quint8 type = TypeOf(slot, c);
        if (at == end || quint8(*at++) != type)
            return false;
        const quint64 payload = PayloadOf(slot, c);
        if (type == ctInteger || type == ctFloat) {
            // The remaining length is checked before the bytes, so a key cut short gives false and
            // is not read past its end.
            if (std::size_t(end - at) < sizeof payload || std::memcmp(at, &payload, sizeof payload) != 0)
                return false;
            at += sizeof payload;
        } else if (type == ctText || type == ctBlob) {
            quint32 size;
            const char *data = BytesOf(payload, &size);
            if (std::size_t(end - at) < sizeof size + size || std::memcmp(at, &size, sizeof size) != 0
                || std::memcmp(at + sizeof size, data, size) != 0)
                return false;
            at += sizeof size + size;
        }
    }
    // Bytes left over mean the key has more columns than were asked for.
    return at == end;
}

TRowStore::TKeys::TKeys(const TRowStore &store, const std::vector<int> &columns)
    : m_count(std::size_t(store.RowCount()))
{
    if (m_count == 0)
        return;
    m_length = store.CopyKey(0, columns, nullptr, 0);
    m_firstSerial = store.Serial(0);
    // A guess that every key is as long as the first; the loop grows the buffer when it is too
    // small.
    Grow(m_length * m_count);
    for (std::size_t r = 0; r < m_count; ++r) {
        const quint64 serial = store.Serial(int(r));
        // Serials are listed only once they stop being consecutive: for 5, 6, 9 the third row
        // fills in 5 and 6, then adds 9. Row 0 cannot differ, so an empty list reliably means no
        // gap so far.
        if (m_serials.empty() && serial != m_firstSerial + r) {
            m_serials.reserve(m_count);
            for (std::size_t o = 0; o < r; ++o)
                m_serials.push_back(m_firstSerial + o);
        }
        if (!m_serials.empty())
            m_serials.push_back(serial);
        std::size_t length = store.CopyKey(int(r), columns, m_bytes.Data.get() + m_used, m_bytes.Size - m_used);
        // The key did not fit and was at most partly written, so it is written again after
        // growing.
        if (m_used + length > m_bytes.Size) {
            Grow(m_used + length);
            store.CopyKey(int(r), columns, m_bytes.Data.get() + m_used, m_bytes.Size - m_used);
        }
        m_used += length;
        // Ends are listed only once a length differs: lengths 9, 9, 12 give 9, 18 and then 30.
        if (m_ends.empty() && length != m_length) {
            m_ends.reserve(m_count);
            for (std::size_t o = 1; o <= r; ++o)
                m_ends.push_back(o * m_length);
        }
        if (!m_ends.empty())
            m_ends.push_back(m_used);
    }
}

TRowStore::TKeys::~TKeys()
{
    GiveBlock(std::move(m_bytes));
}

void TRowStore::TKeys::Grow(std::size_t need)
{
    // Whole heap blocks, so a store's texts take them from the kept memory after the list.
    const std::size_t size = std::max({need, m_bytes.Size * 2, std::size_t(1)});
    TBlock block = TakeBlock((size + HeapBlock - 1) / HeapBlock * HeapBlock);
    // Before the first key there is nothing to copy, and the old block may have no data.
    if (m_used)
        std::memcpy(block.Data.get(), m_bytes.Data.get(), m_used);
    GiveBlock(std::exchange(m_bytes, std::move(block)));
}

std::size_t TRowStore::MemoryUsage() const
{
    std::size_t chunks = 0;
    for (const TChunk &chunk : m_chunks)
        chunks += chunk.Block.Size;
    // Counts reserved memory, including dead heap bytes, but not the spare blocks shared by all
    // stores.
    return chunks + m_order.capacity() * sizeof(quint32) + m_freeSlots.capacity() * sizeof(quint32) + m_heapTotal;
}
