#pragma once

// The writes of the repair plans, each in one transaction, so a failure changes no table: the plan row with its
// owned list or with its protocol reset, the deletion of plans, the evaluation's protocol rows; and the sum-up's
// choice of the bridges the budget cannot pay for.

#include "loadcalc/repair/plan_eval.h"
#include "passport/navigator/bridge_list_sql.h"
#include "platform/db/dataset.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TDatabase;

// The owner kind of a plan's bridge list (Lst_ObjectType).
inline constexpr int PlanListKind = 3;

// The plan's bridges with their protocol rows and the inputs of the evaluation (parameter :RepPlan); its bridge
// columns come first, named with their obstacles.
QStringList PlanBridgeListSql();
inline constexpr TBridgeColumns PlanBridgeColumns = {brcWayNo,  brcWayName,    brcName,   brcKilometer,
                                                     brcLength, brcEstimation, brcDamage, brcDesignLoads};

// "К плану " + the plan's name with line breaks as blanks.
QString PlanListName(const QString &planName);

// Every protocol row of the plan back to state 1 with its results empty.
void ResetPlanProtocol(TDatabase *database, qint32 planNo);

// Write-locks the plans' protocol table for a run or a deletion, waiting for another copy's hold within the busy
// timeout; that hold is then refused with the lock error naming the plans (RepPlan), not the table. True when the
// lock was taken here, false when this program held it already.
bool LockPlanProtocol(TDatabase *database, const QList<qint32> &planNos);

// The plans, their protocols, their owned lists and the lists' items, under the protocol table's lock: a plan
// another copy evaluates is refused as LockPlanProtocol says, nothing deleted.
void DeletePlans(TDatabase *database, const QList<qint32> &planNos);

// Bridges' results into their protocol rows of one plan, through one prepared statement.
struct TSqlCursor;
class TPlanResultWriter
{
public:
    TPlanResultWriter(TDatabase *database, qint32 planNo);
    ~TPlanResultWriter();
    TPlanResultWriter(const TPlanResultWriter &) = delete;
    TPlanResultWriter &operator=(const TPlanResultWriter &) = delete;
    // False when the row is gone.
    bool Write(qint32 bridge, const TPlanBridgeResult &result);

private:
    std::unique_ptr<TSqlCursor> m_update;
    TDatabase *m_database;
    qint32 m_planNo;
};

// One bridge's results into its protocol row; false when the row is gone.
bool WritePlanResult(TDatabase *database, qint32 planNo, qint32 bridge, const TPlanBridgeResult &result);

// The building price (roubles per square metre) of a St_PriceNo.
using TPlanPrice = std::function<double(const QVariant &priceNo)>;

// The inputs of the evaluation for the given bridges of the plan's list, read one by one in the given order
// through one statement: each bridge once, those not on the list or without a protocol row left out. The prices are
// asked once per St_PriceNo.
class TPlanInputReader
{
public:
    TPlanInputReader(TDatabase *database, qint32 planNo, const QList<qint32> &bridges, TPlanPrice price);
    ~TPlanInputReader();
    TPlanInputReader(const TPlanInputReader &) = delete;
    TPlanInputReader &operator=(const TPlanInputReader &) = delete;
    // The next bridge's inputs; false when none is left.
    bool Next(TPlanBridgeInput &input);

private:
    std::unique_ptr<TSqlCursor> m_select;
    TPlanPrice m_price;
    QHash<qint32, double> m_prices;
};

// The run over the given bridges of the plan's list (a bridge gone from the list is skipped), each result written
// into its protocol row. The writes commit in groups and at the end, also when a bridge fails or the run stops.
TPlanRunCounters EvaluatePlanList(TDatabase *database, qint32 planNo, const QList<qint32> &bridges, int year,
                                  IPlanWear &wear, const TPlanPrice &price, const TPlanStep &step = {});

// The plan table: the row's own write and what goes with it (OnWritten: the plan's number, whether it was
// inserted) commit together or not at all; on a failure the record stays in edit or insert.
class TRepPlanTable : public TTable
{
    Q_OBJECT
public:
    explicit TRepPlanTable(QObject *parent = nullptr);
    std::function<void(qint32 planNo, bool inserted)> OnWritten;

protected:
    void InternalPost(std::vector<QVariant> &buffer, const QVariant *old) override;
};

// The sum-up query's order: ascending total score, rows without a total last, ties by bridge.
QString SumUpOrderSql();

struct TSumUpRow
{
    qint32 Bridge = 0;
    std::optional<double> Money;
};

// In the given order: a bridge whose cost fits into what is left of the budget is paid, any other (no cost, a
// negative or non-finite one, or too dear) is to be marked. A later, cheaper bridge can still fit after a dearer one
// did not.
QList<qint32> SumUpMarkedBridges(const QList<TSumUpRow> &rows, double budget);

// The sum-up's rows of the plan in SumUpOrderSql order, read from the database.
QList<TSumUpRow> ReadSumUpRows(TDatabase *database, qint32 planNo);
