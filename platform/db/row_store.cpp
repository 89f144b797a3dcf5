#include "platform/db/row_store.h"

#include <sqlite3.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Once a store is large it will be filled: its new blocks are mapped in with one call instead of a page
// fault per page, which is most of the time a long read takes. Only a hint; an older kernel ignores it.
void Prefault(void *data, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t Page = 4096;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + Page - 1) & ~(Page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(Page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace

TRowStore::TRowStore(int columns)
    : m_columns(columns)
{}

TRowStore::~TRowStore() = default;

void TRowStore::Reset(int columns)
{
    m_columns = columns;
    m_chunks.clear();
    m_serials.clear();
    m_order.clear();
    m_freeSlots.clear();
    m_slotCount = 0;
    m_heap.clear();
    m_heapSizes.clear();
    m_heapUsed = 0;
    m_heapLive = 0;
    m_heapTotal = 0;
}

quint32 TRowStore::NewSlot()
{
    if (!m_freeSlots.empty()) {
        const quint32 slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        return slot;
    }
    const quint32 slot = m_slotCount;
    if (slot % SlotsPerChunk == 0) {
        const std::size_t cells = std::size_t(SlotsPerChunk) * std::size_t(std::max(m_columns, 1));
        TChunk chunk;
        chunk.Cells = std::make_unique_for_overwrite<quint64[]>(cells);
        chunk.Types = std::make_unique_for_overwrite<quint8[]>(cells);
        if (m_chunks.size() >= LargeChunks) {
            Prefault(chunk.Cells.get(), cells * sizeof(quint64));
            Prefault(chunk.Types.get(), cells);
        }
        std::memset(chunk.Types.get(), ctNull, cells); // every cell null
        m_chunks.push_back(std::move(chunk));
        m_serials.resize(m_chunks.size() * SlotsPerChunk);
    }
    ++m_slotCount;
    return slot;
}

int TRowStore::InsertRow(int position, quint64 serial)
{
    const quint32 slot = NewSlot();
    m_serials[slot] = serial;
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
    for (int c = 0; c < m_columns; ++c)
        Release(slot, c);
    m_order.erase(m_order.begin() + position);
    m_freeSlots.push_back(slot);
}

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

const char *TRowStore::BytesOf(quint64 payload, quint32 *size) const
{
    const char *at = m_heap[std::size_t(payload >> 32)].get() + (payload & 0xffffffffu);
    std::memcpy(size, at, sizeof(quint32));
    return at + sizeof(quint32);
}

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
    if (m_heap.empty() || m_heapUsed + need > m_heapSizes.back()) {
        const std::size_t block = std::max(HeapBlock, need);
        m_heap.push_back(std::make_unique_for_overwrite<char[]>(block));
        if (m_heapTotal >= LargeHeap)
            Prefault(m_heap.back().get(), block);
        m_heapSizes.push_back(block);
        m_heapTotal += block;
        m_heapUsed = 0;
    }
    char *at = m_heap.back().get() + m_heapUsed;
    const auto length = quint32(size);
    std::memcpy(at, &length, sizeof length);
    if (size)
        std::memcpy(at + sizeof length, data, size);
    const quint64 payload = (quint64(m_heap.size() - 1) << 32) | quint64(m_heapUsed);
    m_heapUsed += need;
    m_heapLive += need;
    return payload;
}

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
    std::vector<std::unique_ptr<char[]>> old;
    old.swap(m_heap);
    std::vector<std::size_t> oldSizes;
    oldSizes.swap(m_heapSizes);
    m_heapUsed = m_heapLive = m_heapTotal = 0;
    for (quint32 slot = 0; slot < m_slotCount; ++slot)
        for (int c = 0; c < m_columns; ++c) {
            const quint8 type = TypeOf(slot, c);
            if (type != ctText && type != ctBlob)
                continue;
            const quint64 payload = PayloadOf(slot, c);
            const char *at = old[std::size_t(payload >> 32)].get() + (payload & 0xffffffffu);
            quint32 size;
            std::memcpy(&size, at, sizeof size);
            PayloadOf(slot, c) = StoreBytes(at + sizeof size, size);
        }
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
        Release(slot, column);
        std::memcpy(&PayloadOf(slot, column), &number, sizeof number);
        TypeOf(slot, column) = ctFloat;
        return;
    }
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
    quint64 *cells = chunk.Cells.get() + Index(slot, 0);
    quint8 *types = chunk.Types.get() + Index(slot, 0);
    // As SetBytes would before each text; nothing is released here, so once a row is enough.
    if (m_heapTotal > 4 * HeapBlock && m_heapLive * 2 < m_heapTotal)
        CompactHeap();
    for (int c = 0; c < count; ++c) {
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

void TRowStore::AppendKey(int row, const std::vector<int> &columns, QByteArray &out) const
{
    const quint32 slot = m_order[std::size_t(row)];
    for (const int c : columns) {
        const quint8 type = TypeOf(slot, c);
        const quint64 payload = PayloadOf(slot, c);
        out.append(char(type));
        if (type == ctInteger || type == ctFloat) {
            out.append(reinterpret_cast<const char *>(&payload), sizeof payload);
        } else if (type == ctText || type == ctBlob) {
            quint32 size;
            const char *data = BytesOf(payload, &size);
            out.append(reinterpret_cast<const char *>(&size), sizeof size);
            out.append(data, qsizetype(size));
        }
    }
}

std::size_t TRowStore::MemoryUsage() const
{
    const std::size_t cells = m_chunks.size() * std::size_t(SlotsPerChunk) * std::size_t(m_columns);
    return cells * (sizeof(quint64) + 1) + m_serials.capacity() * sizeof(quint64) + m_order.capacity() * sizeof(quint32)
           + m_freeSlots.capacity() * sizeof(quint32) + m_heapTotal;
}
