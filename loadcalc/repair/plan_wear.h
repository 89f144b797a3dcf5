#pragma once

// What the repair-plan evaluation asks of the wear subsystem, which loadcalc may not include: app/ fills it from
// the wear norms and the year-change routines, tests from fakes. One object serves one run on the GUI thread.

#include <QVariant>

#include <QtGlobal>

#include <functional>
#include <memory>

// The priority scores of the checked "Scores.Dat", unrounded (-1 outside the tables).
class IPlanScores
{
public:
    virtual ~IPlanScores() = default;
    virtual double AgeScore(int years) = 0;
    virtual double DamageScore(double wear) = 0;
    virtual double TonnageScore(double tonnage) = 0;
    // The allowed speed divided by the road's design speed.
    virtual double SpeedScore(double ratio) = 0;
};

// The bridge's values the allowed speed reads, as the plan's list holds them (empty reads as 0).
struct TPlanSpeedInput
{
    QVariant Category;
    QVariant RoadKind;
    QVariant Lanes;
    QVariant MaxGradientDiff;
    QVariant Width;
    QVariant Width2;
    QVariant HourlyTraffic;
    QVariant BridgeLength;
};

class IPlanWear
{
public:
    virtual ~IPlanWear() = default;
    // The bridge's wear for the in-memory current year over a tree kept for SafeSpeed; -1 without wear data.
    virtual double BridgeWear(qint32 bridge, const QVariant &roadCategory) = 0;
    // The repair action of a wear (1 to 5).
    virtual int DamageActionNo(double wear) = 0;
    // The allowed speed over the tree of the last BridgeWear; Null when none can be given.
    virtual QVariant SafeSpeed(const TPlanSpeedInput &input) = 0;
    // The required clearance; Null when none can be given (the warning shown when asked).
    virtual QVariant RequiredGabarit(const QVariant &dailyTraffic, const QVariant &roadKind, const QVariant &lanes,
                                     int category, bool showMessage) = 0;
    // The checked scores; null when "Scores.Dat" fails its check (with the warning, when asked).
    virtual IPlanScores *Scores(bool showMessage) = 0;
    // The repair factor of a wear from the cost table of "Scores.Dat", asked also when the file failed its check
    // (the cost is still written then); -1 when no table can be read.
    virtual double RepairFactor(double wear) = 0;
    // The wear page forgets its bridge and the kept tree goes.
    virtual void ResetBridge() = 0;
};

// The program's wear for one run, given by app/ at start-up; CreatePlanWear raises without one.
using TPlanWearFactory = std::function<std::unique_ptr<IPlanWear>()>;
void SetPlanWearFactory(TPlanWearFactory factory);
std::unique_ptr<IPlanWear> CreatePlanWear();
