/*
 * Serves the damage rows of one bridge at a time from blocks of consecutive bridges, so a run in
 * ascending order needs few queries. The constructor loads the element catalogue once. Prepare
 * then selects a bridge, reading a new block when the bridge lies outside the current one, and
 * builds its tree rows and calculation year. Find looks only among the rows of the bridge prepared
 * last, so Prepare must come first, and a pointer from Find does not outlive the next block read.
 */
#include "wear/page/wear_loop_rows.h"

#include "platform/db/database.h"
#include "platform/db/sql_cursor.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>

namespace {

// A block holds at most this many bridges; a run that asks for the bridges in order soon reads blocks this large.
constexpr int MaxBlockBridges = 1024;

// SQLite reads NULL as 0, so the type is checked first to keep a missing value apart from a stored
// 0.
std::optional<int> ColumnInt(sqlite3_stmt *stmt, int column)
{
    return sqlite3_column_type(stmt, column) == SQLITE_NULL ? std::nullopt
                                                            : std::optional<int>(sqlite3_column_int(stmt, column));
}

std::optional<double> ColumnDouble(sqlite3_stmt *stmt, int column)
{
    return sqlite3_column_type(stmt, column) == SQLITE_NULL
               ? std::nullopt
               : std::optional<double>(sqlite3_column_double(stmt, column));
}

} // namespace

// The ORDER BY is required: the grouping by bridge and both binary searches rely on it. The query
// has no upper limit, as ReadBlock simply stops stepping when its block is full.
TWearLoopRows::TWearLoopRows(TDatabase *database)
    : m_read(std::make_unique<TSqlCursor>(
        database, QStringLiteral("SELECT DD_Bridge, DD_BldSup, DD_Element, DD_SubElement, DD_StartYear, "
                                 "DD_InputYear, DD_InputMethod, DD_InputDamage, DD_Factor, DD_CalcDamage, DD_Uo, "
                                 "DD_To, DD_Lambda, DD_ChangeOfDamage FROM DmgData WHERE DD_Bridge >= ? ORDER BY "
                                 "DD_Bridge, DD_BldSup, DD_Element")))
{
    ReadElements(database);
}

TWearLoopRows::~TWearLoopRows() = default;

QList<TDmgTreeRow> TWearLoopRows::TreeRowsOf(TDatabase *database, qint32 bridge)
{
    TWearLoopRows rows(database);
    rows.Prepare(bridge);
    return rows.TreeRows();
}

void TWearLoopRows::ReadElements(TDatabase *database)
{
    TSqlCursor read(database, QStringLiteral("SELECT ID, Owner, DmgClass, Name FROM PSystemDB.\"$DmgElem\""));
    sqlite3_stmt *stmt = read.Stmt;
    while (read.Step()) {
        TElement element;
        // Owner keeps its default when the column is NULL, whereas a NULL DmgClass reads as 0.
        if (sqlite3_column_type(stmt, 1) != SQLITE_NULL)
            element.Owner = qint16(sqlite3_column_int(stmt, 1));
        element.DmgClass = sqlite3_column_int(stmt, 2);
        element.Name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
        const auto id = qint16(sqlite3_column_int(stmt, 0));
        m_classes.insert(id, element.DmgClass);
        m_elements.insert(id, element);
    }
}

void TWearLoopRows::ReadBlock(qint32 from)
{
    // A run that asked for most bridges of the last block reads a larger one; one that jumps reads few.
    m_blockBridges = std::clamp(m_served * 2, 2, MaxBlockBridges);
    m_served = 0;
    m_rows.clear();
    m_starts.clear();
    m_from = from;
    // The range stays empty until the loop finds where the block ends.
    m_to = from - 1;
    m_toEnd = false;
    TSqlCursor &read = *m_read;
    read.Reset();
    // SQLite refuses to bind to a statement that is still being stepped, hence the Reset before
    // this.
    sqlite3_bind_int64(read.Stmt, 1, from);
    // Reset however the read ends: no read stays open while the bridges are computed.
    const auto done = qScopeGuard([&read] { read.Reset(); });
    sqlite3_stmt *stmt = read.Stmt;
    for (;;) {
        if (!read.Step()) {
            m_toEnd = true;
            break;
        }
        const qint32 bridge = sqlite3_column_int(stmt, 0);
        if (m_starts.empty() || m_starts.back().first != bridge) {
            // Checked before the row is stored, so a block never holds part of a bridge.
            if (int(m_starts.size()) == m_blockBridges) {
                // The block ends before this bridge, whose rows the next block reads.
                m_to = bridge - 1;
                break;
            }
            // Pairs the bridge with the index of its first row; its rows end where the next pair
            // starts.
            m_starts.emplace_back(bridge, m_rows.size());
        }
        TDmgDataRow &row = m_rows.emplace_back();
        row.Key = {bridge, qint16(sqlite3_column_int(stmt, 1)), qint16(sqlite3_column_int(stmt, 2))};
        row.SubElement = qint16(sqlite3_column_int(stmt, 3));
        row.StartYear = ColumnInt(stmt, 4);
        row.InputYear = ColumnInt(stmt, 5);
        row.InputMethod = ColumnInt(stmt, 6);
        row.InputDamage = ColumnDouble(stmt, 7);
        row.Factor = ColumnDouble(stmt, 8);
        row.CalcDamage = ColumnDouble(stmt, 9);
        row.Uo = ColumnDouble(stmt, 10);
        row.To = ColumnDouble(stmt, 11);
        row.Lambda = ColumnDouble(stmt, 12);
        row.ChangeOfDamage = ColumnInt(stmt, 13);
    }
}

// A bridge without rows is valid: it leaves no tree rows, a year of -1 and an empty range, so Find
// returns null.
void TWearLoopRows::Prepare(qint32 bridge)
{
    if (bridge < m_from || (!m_toEnd && bridge > m_to))
        ReadBlock(bridge);
    ++m_served;
    m_treeRows.resize(0);
    m_calcYear = -1;
    const auto at = std::lower_bound(m_starts.cbegin(), m_starts.cend(), bridge,
                                     [](const auto &start, qint32 b) { return start.first < b; });
    if (at == m_starts.cend() || at->first != bridge) {
        m_begin = m_end = 0;
        return;
    }
    m_begin = at->second;
    m_end = at + 1 == m_starts.cend() ? m_rows.size() : (at + 1)->second;
    for (std::size_t i = m_begin; i < m_end; ++i) {
        const TDmgDataRow &row = m_rows[i];
        // The calculation year: the latest input year of the structure.
        if (row.InputYear)
            m_calcYear = std::max(m_calcYear, *row.InputYear);
        // A row whose element is not in the catalogue gets no tree row, yet its input year has
        // counted and Find still returns it.
        const auto element = m_elements.constFind(row.Key.Element);
        if (element == m_elements.cend())
            continue;
        TDmgTreeRow tree;
        tree.Element = row.Key.Element;
        tree.Owner = element->Owner;
        tree.BldSup = row.Key.BldSup;
        tree.SubElement = row.SubElement;
        tree.DmgClass = element->DmgClass;
        tree.Name = element->Name;
        m_treeRows.append(tree);
    }
}

// Compares support first, then element, as the query sorts them. If several rows share the key,
// the first one read is returned.
const TDmgDataRow *TWearLoopRows::Find(qint16 bldSup, qint16 element) const
{
    const auto begin = m_rows.cbegin() + std::ptrdiff_t(m_begin);
    const auto end = m_rows.cbegin() + std::ptrdiff_t(m_end);
    const auto at =
        std::lower_bound(begin, end, std::pair{bldSup, element}, [](const TDmgDataRow &row, const auto &key) {
            return std::pair{row.Key.BldSup, row.Key.Element} < key;
        });
    if (at == end || at->Key.BldSup != bldSup || at->Key.Element != element)
        return nullptr;
    return &*at;
}
