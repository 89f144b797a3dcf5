#include "loadcalc/repair/plan_store.h"

#include "framework/routines/utils.h"
#include "platform/db/database.h"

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

bool WritePlanResult(TDatabase *database, qint32 planNo, qint32 bridge, const TPlanBridgeResult &result)
{
    return database->ExecSQL(
               QStringLiteral("UPDATE RPlanPrt SET RPP_ProtocolState=?,RPP_VolumeOfTraffic=?,RPP_Damage=?,"
                              "RPP_ActionNo=?,RPP_Speed=?,RPP_TonnageScore=?,RPP_AgeScore=?,RPP_DamageScore=?,"
                              "RPP_SpeedScore=?,RPP_TotalScore=?,RPP_Money=? WHERE RPP_RPNo=? AND RPP_Bridge=?"),
               {result.ProtocolState, Opt(result.VolumeOfTraffic), Opt(result.Damage), result.ActionNo,
                Opt(result.Speed), Opt(result.Scores.Tonnage), Opt(result.Scores.Age), Opt(result.Scores.Damage),
                Opt(result.Scores.Speed), Opt(result.TotalScore), Opt(result.Money), planNo, bridge})
           > 0;
}

TPlanBridgeInput PlanInputOfRow(const TDataSet *list, double price)
{
    auto value = [list](const char *field) {
        return list->FieldByName(QLatin1String(field))->Value();
    };
    TPlanBridgeInput input;
    input.Bridge = list->FieldByName(QStringLiteral("Bridge"))->AsInteger();
    input.InpTrafficDaily = value("St_InpTrafficDaily");
    input.InpTrafficHourly = value("St_InpTrafficHourly");
    input.InpTrafficYear = value("St_InpTrafficYear");
    input.InpTrafficYearlyAdd = value("St_InpTrafficYearlyAdd");
    input.InpMaxDiffGradient = value("St_InpMaxDiffGradient");
    input.TonnageStreamCommon = value("St_TonnageStreamCommon");
    input.BuildPrice = price;
    input.Estimation = list->FieldByName(QStringLiteral("St_Estimation"))->AsString();
    input.WayCategory = value("Cm_WayCategory");
    input.WayType = value("Cm_WayType");
    input.TraceNum = value("Cm_TraceNum");
    input.WidthB = value("Cm_Width_B");
    input.WidthG = value("Cm_Width_G");
    input.WidthG2 = value("Cm_Width_G2");
    input.BuildingYear = value("Cm_BuildingYear");
    input.BridgeLength = value("Cm_BridgeLength");
    return input;
}

TPlanRunCounters EvaluatePlanList(TDataSet *list, const QList<qint32> &bridges, int year, qint32 planNo,
                                  IPlanWear &wear, const TPlanPrice &price, const TPlanStep &step)
{
    QList<TPlanBridgeInput> inputs;
    inputs.reserve(bridges.size());
    for (qint32 bridge : bridges) {
        if (!list->Locate(QStringLiteral("Bridge"), bridge))
            continue;
        const QVariant priceNo = list->FieldByName(QStringLiteral("St_PriceNo"))->Value();
        inputs << PlanInputOfRow(list, priceNo.isNull() || !price ? 0.0 : price(priceNo));
    }
    TDatabase *database = OpenDatabaseByAlias(list->DatabaseName());
    // Groups of bridges share a transaction: what was written stays when a later bridge fails.
    constexpr int GroupSize = 50;
    int inGroup = 0;
    std::optional<TTransaction> group;
    auto flush = [&] {
        if (group) {
            group->Commit();
            group.reset();
        }
        inGroup = 0;
    };
    try {
        const TPlanRunCounters counters = RunPlanEvaluation(
            inputs, year, wear,
            [&](const TPlanBridgeInput &input, const TPlanBridgeResult &result) {
                if (!group)
                    group.emplace(database);
                WritePlanResult(database, planNo, input.Bridge, result);
                if (++inGroup >= GroupSize)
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
