#pragma once

// The wear rows of the bridges a batch computes (the year change, the plan evaluation), read in bridge order by one
// prepared statement a block of bridges at a time, and the elements of "$DmgElem" read once: a bridge's rows are
// served from memory, without a statement of their own. Each block is read whole before its bridges are computed,
// so that no read stays open while the batch works. Main thread only.

#include "wear/model/wear_data.h"
#include "wear/model/wear_tree.h"

#include <QHash>
#include <QList>

#include <memory>
#include <vector>

class TDatabase;
struct TSqlCursor;

class TWearLoopRows
{
public:
    explicit TWearLoopRows(TDatabase *database);
    ~TWearLoopRows();
    TWearLoopRows(const TWearLoopRows &) = delete;
    TWearLoopRows &operator=(const TWearLoopRows &) = delete;

    // One bridge's tree rows (as TreeRows), by a reader of their own: a computation outside a batch, the wear
    // page's tree.
    static QList<TDmgTreeRow> TreeRowsOf(TDatabase *database, qint32 bridge);

    // The bridge's rows become the current ones; read with the bridges after it when the block does not hold it.
    void Prepare(qint32 bridge);
    // The current bridge's row of (part, element); null when it has none.
    const TDmgDataRow *Find(qint16 bldSup, qint16 element) const;
    // The current bridge's rows whose element "$DmgElem" knows, in key order (part, element).
    const QList<TDmgTreeRow> &TreeRows() const noexcept { return m_treeRows; }
    // The latest input year of the current bridge's rows; -1 without one.
    int CalcYear() const noexcept { return m_calcYear; }
    // The class of every element of "$DmgElem".
    const QHash<qint16, int> &Classes() const noexcept { return m_classes; }

private:
    struct TElement
    {
        std::optional<qint16> Owner;
        int DmgClass = 0;
        QString Name;
    };
    void ReadElements(TDatabase *database);
    void ReadBlock(qint32 from);

    std::unique_ptr<TSqlCursor> m_read;
    QHash<qint16, TElement> m_elements;
    QHash<qint16, int> m_classes;
    // The block: the rows of the bridges from m_from to m_to in key order, and where each bridge's rows start.
    std::vector<TDmgDataRow> m_rows;
    std::vector<std::pair<qint32, std::size_t>> m_starts;
    qint32 m_from = 0;
    qint32 m_to = -1;
    bool m_toEnd = false; // the block reached the table's last bridge
    int m_blockBridges = 16;
    int m_served = 0; // bridges of the block asked for
    // The current bridge.
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    QList<TDmgTreeRow> m_treeRows;
    int m_calcYear = -1;
};
