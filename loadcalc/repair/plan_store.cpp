/*
 * Holds the database side of repair plans: the bridge list query, the protocol table RPlanPrt with
 * one row per plan and bridge, the deletion of plans and the choice of bridges against a budget.
 * An evaluation run first reads all its inputs through the reader, then computes bridge by bridge
 * and stores the results in timed groups through the writer. Writing only updates protocol rows,
 * so these must exist before a run. The bridges of a plan are found through BrdList and BrdLItem,
 * and statements touching several tables run inside one transaction.
 */
#include "loadcalc/repair/plan_store.h"

#include "framework/routines/utils.h"
#include "passport/navigator/bridge_list_sql.h"
#include "platform/db/database.h"
#include "platform/db/lock_wait.h"
#include "platform/db/sql_cursor.h"

#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

namespace {

// An empty list gives an empty string; DeletePlans returns before it gets that far.
QString InList(const QList<qint32> &numbers)
{
    // Only integers go into the IN list, so it is safe to write it out.
    QStringList texts;
    texts.reserve(numbers.size());
    for (qint32 number : numbers)
        texts << QString::number(number);
    return texts.join(u',');
}

} // namespace

// In this result the field RP_No carries the protocol state and RP_Name the state's text from
// RPState, not the number and name of the plan. The plan number is the parameter :RepPlan.
QStringList PlanBridgeListSql()
{
    // Every listed bridge appears: the dictionaries and the state are joined to the left.
    return {
        QStringLiteral("SELECT I.Bridge, ") + BridgeColumnsSql(PlanBridgeColumns)
            + QStringLiteral(", R.RPP_ProtocolState AS RP_No, T.RP_Name,"),
        QStringLiteral("R.RPP_Speed, R.RPP_VolumeOfTraffic, R.RPP_Damage, A.Ac_Name, R.RPP_Money,"),
        QStringLiteral("R.RPP_TotalScore, R.RPP_TonnageScore, R.RPP_AgeScore, R.RPP_DamageScore, R.RPP_SpeedScore,"),
        QStringLiteral("S.St_InpTrafficDaily, S.St_InpTrafficHourly, S.St_InpTrafficYear, S.St_InpTrafficYearlyAdd, "
                       "S.St_InpMaxDiffGradient, S.St_TonnageStreamCommon, S.St_PriceNo, C.Cm_WayCategory, "
                       "C.Cm_WayType, C.Cm_TraceNum, C.Cm_Width_B, C.Cm_Width_G, C.Cm_Width_G2, C.Cm_BuildingYear"),
        QStringLiteral("FROM BrdList L JOIN BrdLItem I ON (L.Lst_No = I.List) "
                       "JOIN RPlanPrt R ON (R.RPP_RPNo = L.Lst_Object AND R.RPP_Bridge = I.Bridge) ")
            + BridgeItemJoins()
            + QStringLiteral(" LEFT JOIN PSystemDB.Actions A ON (R.RPP_ActionNo = A.Ac_No) "
                             "LEFT JOIN PSystemDB.RPState T ON (T.RP_No = R.RPP_ProtocolState)"),
        QStringLiteral("WHERE L.Lst_ObjectType = 3 AND R.RPP_RPNo = :RepPlan"),
        QStringLiteral("ORDER BY W.Way_Name, C.Cm_Kilometer, I.Bridge")};
}

QString PlanListName(const QString &planName)
{
    return QStringLiteral("К плану ") + LineBreaksToBlanks(planName);
}

// The rows themselves stay, set back to state 1 (not evaluated) with every result emptied, because
// later results are stored by updating them.
void ResetPlanProtocol(TDatabase *database, qint32 planNo)
{
    database->ExecSQL(QStringLiteral("UPDATE RPlanPrt SET RPP_ProtocolState=1,RPP_Speed=NULL,RPP_VolumeOfTraffic=NULL,"
                                     "RPP_Damage=NULL,RPP_ActionNo=NULL,RPP_Money=NULL,RPP_TonnageScore=NULL,"
                                     "RPP_AgeScore=NULL,RPP_DamageScore=NULL,RPP_SpeedScore=NULL,RPP_TotalScore=NULL "
                                     "WHERE RPP_RPNo=?"),
                      {planNo});
}

// Returns true only when this call took the lock, which tells the caller whether it has to unlock.
// A table that was already locked gives false and must stay locked for whoever holds it.
bool LockPlanProtocol(TDatabase *database, const QList<qint32> &planNos)
{
    const QString table = QStringLiteral("RPlanPrt");
    if (database->TableLocked(table))
        return false;
    try {
        LockTableWaiting(database, table);
    } catch (const EDatabaseError &error) {
        // Only a lock conflict is reworded; other database errors pass through unchanged.
        if (error.Kind() != TDbErrorKind::FileLocked)
            throw;
        // The user knows the plan, not its protocol table.
        QStringList names;
        for (const qint32 planNo : planNos)
            names << QStringLiteral("План ремонта \"%1\"")
                         .arg(LineBreaksToBlanks(
                             database
                                 ->SelectValue(QStringLiteral("SELECT RP_Name FROM RepPlan WHERE RP_No = ?"), {planNo})
                                 .toString()));
        // The error kind is kept, so that a handler can still recognise the lock conflict by it.
        throw EDatabaseError(error.Kind(), DbErrorText(error.Kind()) + u'\n' + names.join(u'\n'),
                             QStringLiteral("RepPlan"));
    }
    return true;
}

void DeletePlans(TDatabase *database, const QList<qint32> &planNos)
{
    if (planNos.isEmpty())
        return;
    const bool locked = LockPlanProtocol(database, planNos);
    // Declared before the transaction and therefore destroyed after it: the table is unlocked only
    // once the transaction has ended, on an exception too. A lock that existed before the call is
    // left alone.
    const auto unlock = qScopeGuard([database, locked] {
        if (locked)
            database->UnlockTable(QStringLiteral("RPlanPrt"));
    });
    const QString in = InList(planNos);
    TTransaction transaction(database);
    // The list items have to go first, since they are found through the BrdList rows that the next
    // statement deletes.
    database->ExecSQL(QStringLiteral("DELETE FROM BrdLItem WHERE List IN (SELECT Lst_No FROM BrdList "
                                     "WHERE Lst_ObjectType = ? AND Lst_Object IN (%1))")
                          .arg(in),
                      {PlanListKind});
    database->ExecSQL(QStringLiteral("DELETE FROM BrdList WHERE Lst_ObjectType = ? AND Lst_Object IN (%1)").arg(in),
                      {PlanListKind});
    database->ExecSQL(QStringLiteral("DELETE FROM RPlanPrt WHERE RPP_RPNo IN (%1)").arg(in));
    database->ExecSQL(QStringLiteral("DELETE FROM RepPlan WHERE RP_No IN (%1)").arg(in));
    transaction.Commit();
}

// The statement is prepared once and reused for each bridge. Its placeholders are filled by
// position in Write, so a change to the column order here needs the same change there.
TPlanResultWriter::TPlanResultWriter(TDatabase *database, qint32 planNo)
    : m_update(std::make_unique<TSqlCursor>(
        database, QStringLiteral("UPDATE RPlanPrt SET RPP_ProtocolState=?,RPP_VolumeOfTraffic=?,RPP_Damage=?,"
                                 "RPP_ActionNo=?,RPP_Speed=?,RPP_TonnageScore=?,RPP_AgeScore=?,RPP_DamageScore=?,"
                                 "RPP_SpeedScore=?,RPP_TotalScore=?,RPP_Money=? WHERE RPP_RPNo=? AND RPP_Bridge=?")))
    , m_database(database)
    , m_planNo(planNo)
{}

// Defined here because destroying the unique_ptr needs the complete type TSqlCursor.
TPlanResultWriter::~TPlanResultWriter() = default;

// Returns false when the plan has no protocol row for the bridge; no row is inserted then.
bool TPlanResultWriter::Write(qint32 bridge, const TPlanBridgeResult &result)
{
    // Bound straight from the results: a run writes a row per bridge, and a list of variants each time costs more
    // than the statement.
    sqlite3_stmt *stmt = m_update->Stmt;
    m_update->Reset();
    int column = 0;
    const auto bindInt = [&](qint64 value) {
        sqlite3_bind_int64(stmt, ++column, value);
    };
    // An empty result is bound as NULL, so it clears the value an earlier run left in the column.
    const auto bindOpt = [&](const auto &value) {
        ++column;
        if (!value)
            sqlite3_bind_null(stmt, column);
        else if constexpr (std::is_floating_point_v<std::decay_t<decltype(*value)>>)
            sqlite3_bind_double(stmt, column, *value);
        else
            sqlite3_bind_int64(stmt, column, *value);
    };
    // The order follows the placeholders: eleven values for SET, then the plan and the bridge as
    // parameters 12 and 13 for WHERE.
    bindInt(result.ProtocolState);
    bindOpt(result.VolumeOfTraffic);
    bindOpt(result.Damage);
    bindInt(result.ActionNo);
    bindOpt(result.Speed);
    bindOpt(result.Scores.Tonnage);
    bindOpt(result.Scores.Age);
    bindOpt(result.Scores.Damage);
    bindOpt(result.Scores.Speed);
    bindOpt(result.TotalScore);
    bindOpt(result.Money);
    bindInt(m_planNo);
    bindInt(bridge);
    while (m_update->Step()) {
    }
    // sqlite3_changes reports on the connection's latest completed data change, so no other write
    // may come between the step and this call. Matched rows count even when their values stay the
    // same.
    return sqlite3_changes(m_database->Handle()) > 0;
}

bool WritePlanResult(TDatabase *database, qint32 planNo, qint32 bridge, const TPlanBridgeResult &result)
{
    return TPlanResultWriter(database, planNo).Write(bridge, result);
}

// For the bridges 7, 3, 7 the array becomes [7,3]. The price function is kept and called later,
// while rows are read.
TPlanInputReader::TPlanInputReader(TDatabase *database, qint32 planNo, const QList<qint32> &bridges, TPlanPrice price)
    : m_price(std::move(price))
{
    // The asked bridges go in as a JSON array of integers, bound as one value: the rows come in the asked order,
    // each bridge once (its first place), through one statement however long the list is.
    QByteArray order;
    order.reserve(bridges.size() * 6 + 2);
    order += '[';
    QSet<qint32> seen;
    seen.reserve(bridges.size());
    for (qint32 bridge : bridges) {
        if (seen.contains(bridge))
            continue;
        seen.insert(bridge);
        if (order.size() > 1)
            order += ',';
        order += QByteArray::number(bridge);
    }
    order += ']';
    // CROSS JOIN makes SQLite walk the array as the outer loop and look up the protocol row for
    // each element. EXISTS tests list membership without multiplying rows, so a bridge listed
    // twice still comes once. A bridge without a State or Common row comes with Null fields
    // instead of dropping out.
    m_select = std::make_unique<TSqlCursor>(
        database,
        QStringLiteral("SELECT R.RPP_Bridge, S.St_InpTrafficDaily, S.St_InpTrafficHourly, S.St_InpTrafficYear, "
                       "S.St_InpTrafficYearlyAdd, S.St_InpMaxDiffGradient, S.St_TonnageStreamCommon, S.St_PriceNo, "
                       "S.St_Estimation, C.Cm_WayCategory, C.Cm_WayType, C.Cm_TraceNum, C.Cm_Width_B, C.Cm_Width_G, "
                       "C.Cm_Width_G2, C.Cm_BuildingYear, C.Cm_BridgeLength "
                       "FROM json_each(?) J CROSS JOIN RPlanPrt R ON (R.RPP_RPNo = ? AND R.RPP_Bridge = J.value) "
                       "LEFT JOIN State S ON (S.St_Bridge = R.RPP_Bridge) "
                       "LEFT JOIN Common C ON (C.Cm_Bridge = R.RPP_Bridge) "
                       "WHERE EXISTS (SELECT 1 FROM BrdList L JOIN BrdLItem I ON (I.List = L.Lst_No) "
                       "WHERE L.Lst_ObjectType = ? AND L.Lst_Object = R.RPP_RPNo AND I.Bridge = R.RPP_Bridge) "
                       "ORDER BY J.id"));
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the array is local to
    // the constructor while the statement is stepped later.
    sqlite3_bind_text(m_select->Stmt, 1, order.constData(), int(order.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(m_select->Stmt, 2, planNo);
    sqlite3_bind_int(m_select->Stmt, 3, PlanListKind);
}

TPlanInputReader::~TPlanInputReader() = default;

// Fills every field of the caller's input, so one object can be reused for all rows. After the
// end, further calls keep returning false.
bool TPlanInputReader::Next(TPlanBridgeInput &input)
{
    if (!m_select || !m_select->Step()) {
        // Done: the statement goes, so that no read stays open behind the run's writes.
        m_select.reset();
        return false;
    }
    sqlite3_stmt *stmt = m_select->Stmt;
    const auto value = [stmt](int column) {
        return ColumnValue(stmt, column);
    };
    input.Bridge = sqlite3_column_int(stmt, 0);
    input.InpTrafficDaily = value(1);
    input.InpTrafficHourly = value(2);
    input.InpTrafficYear = value(3);
    input.InpTrafficYearlyAdd = value(4);
    input.InpMaxDiffGradient = value(5);
    input.TonnageStreamCommon = value(6);
    // Must be cleared for each row, or a bridge without a price number would inherit the price of
    // the bridge before it.
    input.BuildPrice = 0.0;
    if (sqlite3_column_type(stmt, 7) != SQLITE_NULL && m_price) {
        const QVariant priceNo = value(7);
        const qint32 key = priceNo.toInt();
        const auto known = m_prices.constFind(key);
        // The price function is asked once per distinct price number; bridges sharing that number
        // take the stored price, even if it is 0.
        input.BuildPrice = known != m_prices.cend() ? *known : m_prices.insert(key, m_price(priceNo)).value();
    }
    input.Estimation = value(8).toString();
    input.WayCategory = value(9);
    input.WayType = value(10);
    input.TraceNum = value(11);
    input.WidthB = value(12);
    input.WidthG = value(13);
    input.WidthG2 = value(14);
    input.BuildingYear = value(15);
    input.BridgeLength = value(16);
    return true;
}

TPlanRunCounters EvaluatePlanList(TDatabase *database, qint32 planNo, const QList<qint32> &bridges, int year,
                                  IPlanWear &wear, const TPlanPrice &price, const TPlanStep &step)
{
    // The inputs are read before the run, so that no read stays open through it: an open read would keep another
    // copy from committing its write for the whole run. Bridges gone from the list are left out.
    QList<TPlanBridgeInput> inputs;
    {
        // The block ends the reader's life before the evaluation starts, even if reading stopped
        // early.
        TPlanInputReader reader(database, planNo, bridges, price);
        TPlanBridgeInput input;
        while (reader.Next(input))
            inputs << input;
    }
    // The results are kept for a second at most and then written in one short transaction: between two groups
    // the database is free for another copy's write, and a group's start waits for such a write in turn (the busy
    // timeout). What was written stays when a later bridge fails.
    constexpr qint64 GroupMilliseconds = 1000;
    QElapsedTimer clock;
    QList<std::pair<qint32, TPlanBridgeResult>> pending;
    TPlanResultWriter writer(database, planNo);
    const auto flush = [&] {
        if (pending.isEmpty())
            return;
        // The group is taken out of the pending list before it is written. If the write fails, the
        // flush in the error handler below finds the list empty and does not try the same group
        // again.
        const auto group = std::exchange(pending, {});
        TTransaction transaction(database);
        for (const auto &[bridge, result] : group)
            writer.Write(bridge, result);
        transaction.Commit();
    };
    try {
        const TPlanRunCounters counters = RunPlanEvaluation(
            inputs, year, wear,
            [&](const TPlanBridgeInput &bridge, const TPlanBridgeResult &result) {
                // The clock runs from a group's first result and is looked at only when a result
                // arrives. With results at 0, 400 and 1100 ms, all three are written together at
                // the third.
                if (pending.isEmpty())
                    clock.start();
                pending.append({bridge.Bridge, result});
                if (clock.elapsed() >= GroupMilliseconds)
                    flush();
            },
            [&](const TPlanRunCounters &done) { return !step || step(done); });
        // Writes the last group, which has not reached the time limit; this also covers a run
        // ended early by the step function.
        flush();
        return counters;
    } catch (...) {
        // Results computed before the failure are still stored, then the original exception goes
        // on to the caller.
        try {
            flush();
        } catch (...) {
            // The bridge's own error is the one to report; the group it could not write is not stored.
        }
        throw;
    }
}

TRepPlanTable::TRepPlanTable(QObject *parent)
    : TTable(parent)
{
    SetTableName(QStringLiteral("RepPlan"));
}

// The plan's row and whatever OnWritten stores on the same database belong to one transaction: if
// the callback throws, the commit is not reached. The callback's second argument is true for a new
// plan.
void TRepPlanTable::InternalPost(std::vector<QVariant> &buffer, const QVariant *old)
{
    TDatabase *database = OpenDatabaseByAlias(DatabaseName());
    TTransaction transaction(database);
    TTable::InternalPost(buffer, old);
    // A new plan gets its number from the insert, so it has to be read before OnWritten, whose own
    // inserts would change the last row id.
    const qint32 planNo = old ? FieldByName(QStringLiteral("RP_No"))->AsInteger() : qint32(database->LastInsertRowId());
    if (OnWritten)
        OnWritten(planNo, !old);
    transaction.Commit();
}

// The first key is 0 for a bridge with a total and 1 without, so unscored bridges come last. Among
// the others the lowest total comes first, and the bridge number settles ties, keeping the order
// repeatable.
QString SumUpOrderSql()
{
    return QStringLiteral("ORDER BY (R.RPP_TotalScore IS NULL), R.RPP_TotalScore, I.Bridge");
}

// Marks the bridges the budget does not cover, in the order given. One that does not fit is passed
// over and the search goes on: with a budget of 100 and costs 60, 50, 40, the second is marked
// (110) while the third still fits (exactly 100). A bridge without a cost is marked too.
QList<qint32> SumUpMarkedBridges(const QList<TSumUpRow> &rows, double budget)
{
    QList<qint32> marked;
    double sum = 0.0;
    for (const TSumUpRow &row : rows) {
        // A negative or non-finite cost is no cost: it would free budget for the bridges after it.
        if (row.Money && std::isfinite(*row.Money) && *row.Money >= 0.0 && sum + *row.Money <= budget)
            sum += *row.Money;
        else
            marked << row.Bridge;
    }
    return marked;
}

// Rows come in the order in which the budget is to be spent, so they can go straight to
// SumUpMarkedBridges. A bridge needs both a State row and a protocol row to appear.
QList<TSumUpRow> ReadSumUpRows(TDatabase *database, qint32 planNo)
{
    const QList<QVariantList> rows = database->SelectRows(
        QStringLiteral("SELECT I.Bridge, R.RPP_Money FROM BrdList L, BrdLItem I, State S, RPlanPrt R "
                       "WHERE L.Lst_ObjectType = ? AND R.RPP_RPNo = ? AND L.Lst_Object = R.RPP_RPNo AND "
                       "L.Lst_No = I.List AND I.Bridge = S.St_Bridge AND I.Bridge = R.RPP_Bridge ")
            + SumUpOrderSql(),
        {PlanListKind, planNo});
    QList<TSumUpRow> result;
    result.reserve(rows.size());
    for (const QVariantList &row : rows) {
        TSumUpRow sumUp;
        sumUp.Bridge = row.at(0).toInt();
        // A NULL cost stays empty instead of becoming 0: an empty cost gets the bridge marked,
        // whereas 0 would count as affordable.
        if (!row.at(1).isNull())
            sumUp.Money = row.at(1).toDouble();
        result << sumUp;
    }
    return result;
}
