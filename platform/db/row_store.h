#pragma once

// The rows a dataset read, kept compact: a number is its 8 bytes, a text or
// blob its bytes in a shared heap, a null only its type byte. Cells become
// QVariants (the stored forms qint64, double, QString, QByteArray) only when
// a field or the grid asks for one.
//
// Rows are addressed by position (0-based, in the dataset's order); each row
// lives in a slot that never moves, so inserting, removing and reordering
// rows shifts only 4-byte slot numbers. Each row carries its serial, the
// identity bookmarks keep. Not thread-safe.
//
// The memory of a dropped store is kept, up to a limit, for the next store to
// fill: mapping fresh pages costs more than reading the rows into them, and a
// list is mostly read again (a refresh, a return to it).

#include <QByteArray>
#include <QVariant>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

struct sqlite3_stmt;

class TRowStore
{
public:
    enum TCellType : quint8
    {
        ctNull,
        ctInteger,
        ctFloat,
        ctText,
        ctBlob
    };

    explicit TRowStore(int columns = 0);
    ~TRowStore();
    TRowStore(const TRowStore &) = delete;
    TRowStore &operator=(const TRowStore &) = delete;

    // Drops every row and sets the columns per row.
    void Reset(int columns);
    int ColumnCount() const noexcept { return m_columns; }
    int RowCount() const noexcept { return int(m_order.size()); }

    // A row of nulls at the position (RowCount() appends); returns the position.
    int InsertRow(int position, quint64 serial);
    void RemoveRow(int position);
    void MoveRow(int from, int to);
    quint64 Serial(int row) const { return SerialOf(m_order[std::size_t(row)]); }
    void SetSerial(int row, quint64 serial) { SerialOf(m_order[std::size_t(row)]) = serial; }

    // The rows' slots in order, for taking rows out of view and back (a filter).
    const std::vector<quint32> &Order() const noexcept { return m_order; }
    void SetOrder(std::vector<quint32> order) { m_order = std::move(order); }
    // Reads a slot's cell regardless of whether it is in the order.
    QVariant SlotValue(quint32 slot, int column) const;

    TCellType Type(int row, int column) const { return TCellType(TypeOf(m_order[std::size_t(row)], column)); }
    bool IsNull(int row, int column) const { return Type(row, column) == ctNull; }
    // The stored form: qint64, double, QString, QByteArray, or null.
    QVariant Value(int row, int column) const { return SlotValue(m_order[std::size_t(row)], column); }
    void SetValue(int row, int column, const QVariant &value);
    // A cell as stored, without a QVariant (a pass over every row of a large list): a number, or the bytes of a
    // text (UTF-8) or blob, which stay where they are until the store changes.
    struct TCell
    {
        TCellType Type = ctNull;
        qint64 Integer = 0;
        double Real = 0;
        QByteArrayView Bytes;
    };
    TCell Cell(int row, int column) const
    {
        const quint32 slot = m_order[std::size_t(row)];
        const quint64 payload = PayloadOf(slot, column);
        TCell cell;
        cell.Type = TCellType(TypeOf(slot, column));
        if (cell.Type == ctInteger) {
            cell.Integer = qint64(payload);
        } else if (cell.Type == ctFloat) {
            std::memcpy(&cell.Real, &payload, sizeof cell.Real);
        } else if (cell.Type == ctText || cell.Type == ctBlob) {
            quint32 size;
            const char *data = BytesOf(payload, &size);
            cell.Bytes = QByteArrayView(data, qsizetype(size));
        }
        return cell;
    }
    // The first `count` columns of a row of nulls (as InsertRow made it): the column values of a
    // statement's current row, as stepped.
    void SetSqlRow(int row, sqlite3_stmt *stmt, int count);

    // Appends the cells of the columns as bytes that are equal exactly when the cells are.
    void AppendKey(int row, const std::vector<int> &columns, QByteArray &out) const;
    // Whether the row's cells of the columns are the key (bytes as AppendKey gives them).
    bool KeyEquals(int row, const std::vector<int> &columns, QByteArrayView key) const;

    // The keys (AppendKey's bytes) and serials of every row of a store, taken before it is read again: the
    // records read again are found among them and keep their serials.
    class TKeys;

    // Bytes the store holds (cells, types, heap, order), for the memory figures.
    std::size_t MemoryUsage() const;
    // Frees the memory kept from dropped stores (the last database closed, or a memory figure to take).
    static void ReleaseSpareMemory();

private:
    static constexpr quint32 SlotsPerChunk = 1024;
    static constexpr std::size_t HeapBlock = std::size_t(1) << 20;
    // From these sizes on, a store is taken to be a large read (see Prefault).
    static constexpr std::size_t LargeChunks = 4;
    static constexpr std::size_t LargeHeap = 4 * HeapBlock;
    // A block of memory, from the spare ones when one fits.
    struct TBlock
    {
        std::unique_ptr<char[]> Data;
        std::size_t Size = 0;
        bool Mapped = false; // its pages were used before
    };
    static TBlock TakeBlock(std::size_t size);
    static void GiveBlock(TBlock block);
    // The cells, serials and types of SlotsPerChunk slots, in one block.
    struct TChunk
    {
        TBlock Block;
        quint64 *Cells = nullptr;
        quint64 *Serials = nullptr;
        quint8 *Types = nullptr;
    };
    std::size_t Index(quint32 slot, int column) const
    {
        return std::size_t(slot % SlotsPerChunk) * std::size_t(m_columns) + std::size_t(column);
    }
    quint64 &PayloadOf(quint32 slot, int column) { return m_chunks[slot / SlotsPerChunk].Cells[Index(slot, column)]; }
    quint64 PayloadOf(quint32 slot, int column) const
    {
        return m_chunks[slot / SlotsPerChunk].Cells[Index(slot, column)];
    }
    quint8 &TypeOf(quint32 slot, int column) { return m_chunks[slot / SlotsPerChunk].Types[Index(slot, column)]; }
    quint8 TypeOf(quint32 slot, int column) const { return m_chunks[slot / SlotsPerChunk].Types[Index(slot, column)]; }
    quint64 &SerialOf(quint32 slot) { return m_chunks[slot / SlotsPerChunk].Serials[slot % SlotsPerChunk]; }
    quint64 SerialOf(quint32 slot) const { return m_chunks[slot / SlotsPerChunk].Serials[slot % SlotsPerChunk]; }
    quint32 NewSlot();
    void DropBlocks();
    void Release(quint32 slot, int column);
    void SetBytes(quint32 slot, int column, TCellType type, const char *data, std::size_t size);
    quint64 StoreBytes(const char *data, std::size_t size);
    const char *BytesOf(quint64 payload, quint32 *size) const
    {
        const char *at = m_heap[std::size_t(payload >> 32)].Data.get() + (payload & 0xffffffffu);
        std::memcpy(size, at, sizeof(quint32));
        return at + sizeof(quint32);
    }
    // Writes AppendKey's bytes of the row at `out` when they fit in `room`; returns how many they are.
    std::size_t CopyKey(int row, const std::vector<int> &columns, char *out, std::size_t room) const;
    void CompactHeap();

    int m_columns = 0;
    // Cells of SlotsPerChunk slots per chunk, so growing never copies cells.
    std::vector<TChunk> m_chunks;
    std::vector<quint32> m_order; // slot of each row
    std::vector<quint32> m_freeSlots;
    quint32 m_slotCount = 0;
    // Text and blob bytes, each a 4-byte length then the bytes, in blocks that never move.
    std::vector<TBlock> m_heap;
    std::size_t m_heapUsed = 0; // of the last block
    std::size_t m_heapLive = 0; // bytes of cells still holding their text
    std::size_t m_heapTotal = 0;
};

// The bytes lie in a block of the kept memory, which goes back to it with the list.
class TRowStore::TKeys
{
public:
    TKeys(const TRowStore &store, const std::vector<int> &columns);
    ~TKeys();
    TKeys(const TKeys &) = delete;
    TKeys &operator=(const TKeys &) = delete;
    std::size_t Count() const noexcept { return m_count; }
    QByteArrayView Key(std::size_t row) const
    {
        if (m_ends.empty())
            return QByteArrayView(m_bytes.Data.get() + row * m_length, qsizetype(m_length));
        const std::size_t start = row ? m_ends[row - 1] : 0;
        return QByteArrayView(m_bytes.Data.get() + start, qsizetype(m_ends[row] - start));
    }
    quint64 Serial(std::size_t row) const { return m_serials.empty() ? m_firstSerial + row : m_serials[row]; }

private:
    void Grow(std::size_t need);

    std::size_t m_count = 0;
    TBlock m_bytes;
    std::size_t m_used = 0;
    // Keys are mostly of one length and serials mostly a run (as a read numbers its rows): the ends and
    // serials are listed only from the first row that breaks the pattern on (before it they are filled in).
    std::size_t m_length = 0;
    std::vector<std::size_t> m_ends;
    quint64 m_firstSerial = 0;
    std::vector<quint64> m_serials;
};
