// The page computing other bridges than the one it shows: the year change and the plan evaluation.

#include "wear/forms/form_damage.h"

#include "framework/routines/utils.h"
#include "passport/bridge/module_bridge.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/sql_cursor.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>

namespace {

// sqlite3_column_int returns 0 for a NULL, so the type is asked first; a null year or method stays
// apart from a stored 0.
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

// One joined read fills both containers the loop computes from: m_loopData by structure and
// element, m_loopTreeRows in the order of the query. The cursor is prepared at the first bridge
// and serves the following ones, with only the bridge number bound anew, until EndBridgeLoop drops
// it. m_loopClasses is not cleared here, so it gathers the classes of all bridges read so far.
void TFormDamage::ReadLoopRows(qint32 bridge)
{
    m_loopData.clear();
    m_loopTreeRows.clear();
    if (!m_loopRead)
        m_loopRead = std::make_unique<TSqlCursor>(
            OpenDatabaseByAlias(MainDatabaseName()),
            QStringLiteral("SELECT DD_BldSup, DD_Element, DD_SubElement, DD_StartYear, DD_InputYear, DD_InputMethod, "
                           "DD_InputDamage, DD_Factor, DD_CalcDamage, DD_Uo, DD_To, DD_Lambda, DD_ChangeOfDamage, "
                           "E.ID, E.Owner, E.DmgClass, E.Name FROM DmgData LEFT JOIN PSystemDB.\"$DmgElem\" E ON "
                           "E.ID = DD_Element WHERE DD_Bridge = ? ORDER BY E.Owner, DD_BldSup, E.ID"));
    TSqlCursor &read = *m_loopRead;
    // SQLite refuses to bind a parameter of a statement that has been stepped and not reset, so
    // this must come before the bind.
    read.Reset();
    sqlite3_bind_int64(read.Stmt, 1, bridge);
    // Reset however the read ends, so that no read stays open between two bridges.
    const auto done = qScopeGuard([&read] { read.Reset(); });
    sqlite3_stmt *stmt = read.Stmt;
    // Stays -1 when no row has an input year. Input years 1998, null and 2007 give 2007.
    int calcYear = -1;
    while (read.Step()) {
        TDmgDataRow row;
        row.Key = {bridge, qint16(sqlite3_column_int(stmt, 0)), qint16(sqlite3_column_int(stmt, 1))};
        row.SubElement = qint16(sqlite3_column_int(stmt, 2));
        row.StartYear = ColumnInt(stmt, 3);
        row.InputYear = ColumnInt(stmt, 4);
        row.InputMethod = ColumnInt(stmt, 5);
        row.InputDamage = ColumnDouble(stmt, 6);
        row.Factor = ColumnDouble(stmt, 7);
        row.CalcDamage = ColumnDouble(stmt, 8);
        row.Uo = ColumnDouble(stmt, 9);
        row.To = ColumnDouble(stmt, 10);
        row.Lambda = ColumnDouble(stmt, 11);
        row.ChangeOfDamage = ColumnInt(stmt, 12);
        if (row.InputYear)
            calcYear = std::max(calcYear, *row.InputYear);
        m_loopData.insert(LoopRowKey(row.Key.BldSup, row.Key.Element), row);
        // The LEFT JOIN leaves E.ID null when the element is not in the element table: its data
        // row is kept, but it gets no tree row and no class.
        if (sqlite3_column_type(stmt, 13) == SQLITE_NULL)
            continue;
        TDmgTreeRow tree;
        tree.Element = qint16(sqlite3_column_int(stmt, 13));
        if (sqlite3_column_type(stmt, 14) != SQLITE_NULL)
            tree.Owner = qint16(sqlite3_column_int(stmt, 14));
        tree.BldSup = row.Key.BldSup;
        tree.SubElement = row.SubElement;
        tree.DmgClass = sqlite3_column_int(stmt, 15);
        tree.Name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 16)));
        m_loopClasses.insert(tree.Element, tree.DmgClass);
        m_loopTreeRows << tree;
    }
    // The calculation year: the latest input year of the structure.
    m_calcYear = calcYear;
}

// Makes a bridge the current one in either mode. Inside a loop only the loop containers, the year
// and the road class change; outside it the page's own query and tables move as well.
void TFormDamage::PrepareBridge(qint32 bridge, const QVariant &roadCategory)
{
    m_bridge = bridge;
    if (m_inBridgeLoop) {
        // The page's tables stay on the bridge shown; EndBridgeLoop gives it back its year.
        ReadLoopRows(bridge);
    } else {
        QryCalc_CalcYear->Close();
        QryCalc_CalcYear->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(bridge);
        RangeBridgeTables(bridge);
        m_calcYear = -1;
        UpdateCalcYear(false, false);
    }
    m_roadCategoryClass = RoadCategoryClassOf(roadCategory);
}

// Must be paired with EndBridgeLoop: until then the table's controls stay disabled and m_batch
// stays set. The bridge and road class are saved because each PrepareBridge overwrites them.
void TFormDamage::BeginBridgeLoop()
{
    // A pending edit of the shown bridge's row counts in the loop, as a move would post it.
    if (TblDmgData->Active() && TblDmgData->Editing())
        PostDmgDataWithoutPrompt();
    m_loopBookmark = TblDmgData->GetBookmark();
    TblDmgData->DisableControls();
    m_batch = true;
    m_loopBridge = m_bridge;
    m_loopRoadCategoryClass = m_roadCategoryClass;
    m_inBridgeLoop = true;
}

// Undoes BeginBridgeLoop and frees what the loop gathered, then returns the view kind it found.
quint8 TFormDamage::EndBridgeLoop()
{
    m_inBridgeLoop = false;
    m_loopRead.reset();
    m_loopData.clear();
    m_loopTreeRows.clear();
    m_loopNorms.clear();
    m_loopClasses.clear();
    m_bridge = m_loopBridge;
    // The range goes back to the shown bridge before the bookmark is tried, so that it is tested
    // against that bridge's rows.
    RangeBridgeTables(m_bridge);
    QryCalc_CalcYear->Close();
    QryCalc_CalcYear->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(m_bridge);
    if (TblDmgData->BookmarkValid(m_loopBookmark))
        TblDmgData->GotoBookmark(m_loopBookmark);
    m_loopBookmark = TBookmark();
    m_batch = false;
    TblDmgData->EnableControls();
    const quint8 view = GetViewKind();
    if (view != 4) {
        // In the other views no bridge stays current, so the year and the road class are not
        // restored.
        m_bridge = -1;
        return view;
    }
    // The loop computed other bridges with their own year and road class; the shown one gets its own back.
    m_roadCategoryClass = m_loopRoadCategoryClass;
    m_calcYear = -1;
    UpdateCalcYear(false, false);
    return view;
}
