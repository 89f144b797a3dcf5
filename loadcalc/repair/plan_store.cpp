#include "loadcalc/repair/plan_store.h"

#include "framework/routines/utils.h"
#include "platform/db/database.h"
#include "platform/db/sql_cursor.h"

#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>

#include <sqlite3.h>

#include <optional>

namespace {

QString InList(const QList<qint32> &numbers)
{
    // Only integers go into the IN list, so it is safe to write it out.
    QStringList texts;
    texts.reserve(numbers.size());
    for (qint32 number : numbers)
        texts << QString::number(number);
    return texts.join(u',');
}

QVariant Opt(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant Opt(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant Opt(const std::optional<qint32> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

QStringList PlanBridgeListSql()
{
    // Every listed bridge appears: the dictionaries and the state are joined to the left.
    return {
        QStringLiteral("SELECT I.Bridge, W.Way_No, W.Way_Name, C.Cm_Name AS Cm_Name, C.Cm_Kilometer, "
                       "C.Cm_BridgeLength, S.St_Estimation, S.St_Damage, P.Pwr_Name, R.RPP_ProtocolState AS RP_No, "
                       "T.RP_Name,"),
        QStringLiteral("R.RPP_Speed, R.RPP_VolumeOfTraffic, R.RPP_Damage, A.Ac_Name, R.RPP_Money,"),
        QStringLiteral("R.RPP_TotalScore, R.RPP_TonnageScore, R.RPP_AgeScore, R.RPP_DamageScore, R.RPP_SpeedScore,"),
        QStringLiteral("S.St_InpTrafficDaily, S.St_InpTrafficHourly, S.St_InpTrafficYear, S.St_InpTrafficYearlyAdd, "
                       "S.St_InpMaxDiffGradient, S.St_TonnageStreamCommon, S.St_PriceNo, C.Cm_WayCategory, "
                       "C.Cm_WayType, C.Cm_TraceNum, C.Cm_Width_B, C.Cm_Width_G, C.Cm_Width_G2, C.Cm_BuildingYear"),
        QStringLiteral("FROM BrdList L JOIN BrdLItem I ON (L.Lst_No = I.List) "
                       "JOIN RPlanPrt R ON (R.RPP_RPNo = L.Lst_Object AND R.RPP_Bridge = I.Bridge) "
                       "JOIN Bridge B ON (B.Brd_No = I.Bridge) LEFT JOIN Way W ON (W.Way_No = B.Brd_WayNo) "
                       "LEFT JOIN Common C ON (C.Cm_Bridge = I.Bridge) LEFT JOIN State S ON (S.St_Bridge = I.Bridge) "
                       "LEFT JOIN PSystemDB.Actions A ON (R.RPP_ActionNo = A.Ac_No) "
                       "LEFT JOIN PSystemDB.Powers P ON (P.Pwr_No = C.Cm_ProjectLoads) "
                       "LEFT JOIN PSystemDB.RPState T ON (T.RP_No = R.RPP_ProtocolState)"),
        QStringLiteral("WHERE L.Lst_ObjectType = 3 AND R.RPP_RPNo = :RepPlan"),
        QStringLiteral("ORDER BY W.Way_Name, C.Cm_Kilometer, I.Bridge")};
}

QString PlanListName(const QString &planName)
{
    return QStringLiteral("К плану ") + LineBreaksToBlanks(planName);
}

void ResetPlanProtocol(TDatabase *database, qint32 planNo)
{
    database->ExecSQL(QStringLiteral("UPDATE RPlanPrt SET RPP_ProtocolState=1,RPP_Speed=NULL,RPP_VolumeOfTraffic=NULL,"
                                     "RPP_Damage=NULL,RPP_ActionNo=NULL,RPP_Money=NULL,RPP_TonnageScore=NULL,"
                                     "RPP_AgeScore=NULL,RPP_DamageScore=NULL,RPP_SpeedScore=NULL,RPP_TotalScore=NULL "
                                     "WHERE RPP_RPNo=?"),
                      {planNo});
}

void DeletePlans(TDatabase *database, const QList<qint32> &planNos)
{
    if (planNos.isEmpty())
        return;
    const QString in = InList(planNos);
    TTransaction transaction(database);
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

TPlanResultWriter::TPlanResultWriter(TDatabase *database, qint32 planNo)
    : m_update(std::make_unique<TSqlCursor>(
        database, QStringLiteral("UPDATE RPlanPrt SET RPP_ProtocolState=?,RPP_VolumeOfTraffic=?,RPP_Damage=?,"
                                 "RPP_ActionNo=?,RPP_Speed=?,RPP_TonnageScore=?,RPP_AgeScore=?,RPP_DamageScore=?,"
                                 "RPP_SpeedScore=?,RPP_TotalScore=?,RPP_Money=? WHERE RPP_RPNo=? AND RPP_Bridge=?")))
    , m_database(database)
    , m_planNo(planNo)
{}

TPlanResultWriter::~TPlanResultWriter() = default;

bool TPlanResultWriter::Write(qint32 bridge, const TPlanBridgeResult &result)
{
    m_update->Reset();
    m_update->BindAll({result.ProtocolState, Opt(result.VolumeOfTraffic), Opt(result.Damage), result.ActionNo,
                       Opt(result.Speed), Opt(result.Scores.Tonnage), Opt(result.Scores.Age), Opt(result.Scores.Damage),
                       Opt(result.Scores.Speed), Opt(result.TotalScore), Opt(result.Money), m_planNo, bridge});
    while (m_update->Step()) {
    }
    return sqlite3_changes(m_database->Handle()) > 0;
}

bool WritePlanResult(TDatabase *database, qint32 planNo, qint32 bridge, const TPlanBridgeResult &result)
{
    return TPlanResultWriter(database, planNo).Write(bridge, result);
}

QList<TPlanBridgeInput> ReadPlanInputs(TDatabase *database, qint32 planNo, const TPlanPrice &price)
{
    const QList<QVariantList> rows = database->SelectRows(
        QStringLiteral("SELECT I.Bridge, S.St_InpTrafficDaily, S.St_InpTrafficHourly, S.St_InpTrafficYear, "
                       "S.St_InpTrafficYearlyAdd, S.St_InpMaxDiffGradient, S.St_TonnageStreamCommon, S.St_PriceNo, "
                       "S.St_Estimation, C.Cm_WayCategory, C.Cm_WayType, C.Cm_TraceNum, C.Cm_Width_B, C.Cm_Width_G, "
                       "C.Cm_Width_G2, C.Cm_BuildingYear, C.Cm_BridgeLength "
                       "FROM BrdList L JOIN BrdLItem I ON (I.List = L.Lst_No) "
                       "JOIN RPlanPrt R ON (R.RPP_RPNo = L.Lst_Object AND R.RPP_Bridge = I.Bridge) "
                       "LEFT JOIN State S ON (S.St_Bridge = I.Bridge) LEFT JOIN Common C ON (C.Cm_Bridge = I.Bridge) "
                       "WHERE L.Lst_ObjectType = ? AND L.Lst_Object = ?"),
        {PlanListKind, planNo});
    QHash<qint32, double> prices;
    QList<TPlanBridgeInput> inputs;
    inputs.reserve(rows.size());
    for (const QVariantList &row : rows) {
        TPlanBridgeInput input;
        input.Bridge = row.at(0).toInt();
        input.InpTrafficDaily = row.at(1);
        input.InpTrafficHourly = row.at(2);
        input.InpTrafficYear = row.at(3);
        input.InpTrafficYearlyAdd = row.at(4);
        input.InpMaxDiffGradient = row.at(5);
        input.TonnageStreamCommon = row.at(6);
        const QVariant &priceNo = row.at(7);
        if (!priceNo.isNull() && price) {
            const auto known = prices.constFind(priceNo.toInt());
            input.BuildPrice = known != prices.cend() ? *known : prices.insert(priceNo.toInt(), price(priceNo)).value();
        }
        input.Estimation = row.at(8).toString();
        input.WayCategory = row.at(9);
        input.WayType = row.at(10);
        input.TraceNum = row.at(11);
        input.WidthB = row.at(12);
        input.WidthG = row.at(13);
        input.WidthG2 = row.at(14);
        input.BuildingYear = row.at(15);
        input.BridgeLength = row.at(16);
        inputs.append(std::move(input));
    }
    return inputs;
}

TPlanRunCounters EvaluatePlanList(TDatabase *database, qint32 planNo, const QList<qint32> &bridges, int year,
                                  IPlanWear &wear, const TPlanPrice &price, const TPlanStep &step)
{
    // The bridges go in the asked order; those gone from the list are skipped.
    QList<TPlanBridgeInput> all = ReadPlanInputs(database, planNo, price);
    QHash<qint32, qsizetype> at;
    at.reserve(all.size());
    for (qsizetype i = 0; i < all.size(); ++i)
        at.insert(all.at(i).Bridge, i);
    QList<TPlanBridgeInput> inputs;
    inputs.reserve(bridges.size());
    for (qint32 bridge : bridges) {
        // Each row goes once, however often its bridge is asked for.
        const auto row = at.constFind(bridge);
        if (row == at.cend())
            continue;
        inputs.append(std::move(all[*row]));
        at.erase(row);
    }
    all.clear();
    // The writes share a transaction for a second at most: what was written stays when a later bridge fails, and
    // a long run does not hold the database for its whole time.
    constexpr qint64 GroupMilliseconds = 1000;
    QElapsedTimer clock;
    std::optional<TTransaction> group;
    std::optional<TPlanResultWriter> writer;
    auto flush = [&] {
        writer.reset();
        if (group) {
            group->Commit();
            group.reset();
        }
    };
    try {
        const TPlanRunCounters counters = RunPlanEvaluation(
            inputs, year, wear,
            [&](const TPlanBridgeInput &input, const TPlanBridgeResult &result) {
                if (!group) {
                    group.emplace(database);
                    writer.emplace(database, planNo);
                    clock.start();
                }
                writer->Write(input.Bridge, result);
                if (clock.elapsed() >= GroupMilliseconds)
                    flush();
            },
            [&](const TPlanRunCounters &done) { return !step || step(done); });
        flush();
        return counters;
    } catch (...) {
        flush();
        throw;
    }
}

TRepPlanTable::TRepPlanTable(QObject *parent)
    : TTable(parent)
{
    SetTableName(QStringLiteral("RepPlan"));
}

void TRepPlanTable::InternalPost(std::vector<QVariant> &buffer, const QVariant *old)
{
    TDatabase *database = OpenDatabaseByAlias(DatabaseName());
    TTransaction transaction(database);
    TTable::InternalPost(buffer, old);
    const qint32 planNo = old ? FieldByName(QStringLiteral("RP_No"))->AsInteger() : qint32(database->LastInsertRowId());
    if (OnWritten)
        OnWritten(planNo, !old);
    transaction.Commit();
}

QString SumUpOrderSql()
{
    return QStringLiteral("ORDER BY (R.RPP_TotalScore IS NULL), R.RPP_TotalScore, I.Bridge");
}

QList<qint32> SumUpMarkedBridges(const QList<TSumUpRow> &rows, double budget)
{
    QList<qint32> marked;
    double sum = 0.0;
    for (const TSumUpRow &row : rows) {
        if (row.Money && sum + *row.Money <= budget)
            sum += *row.Money;
        else
            marked << row.Bridge;
    }
    return marked;
}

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
        if (!row.at(1).isNull())
            sumUp.Money = row.at(1).toDouble();
        result << sumUp;
    }
    return result;
}
