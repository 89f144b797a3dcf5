#pragma once

// The rules of the load-passage calculations that need no window: the result states with their texts and
// pictures, how a bridge's result is stored, the checks of the vehicle's number lists, the date filter of the
// calculation list and the statements of the two lists.

#include "passport/navigator/bridge_list_sql.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

class TInpListBox;

// Prt_State of a bridge in a calculation.
enum TPassState : int
{
    psNotCalculated = 1,
    psForbidden = 2,
    psForbiddenB = 3,
    psForbiddenH = 4,
    psNoData = 5,
    psAxisOnly = 6,
    psAllowed = 7,
};

// Not a stored state: another copy held what the calculation needed past the busy timeout, and the bridge keeps
// its previous result.
inline constexpr int psBusy = -1;
inline QString PassBusyText()
{
    return QStringLiteral("занято другим пользователем");
}

// "расчет не выполнен" ... "проезд разрешен"; empty for another value.
QString PassStateText(int state);
// The picture of a state in the state column's list (0 to 4); -1 for another value.
int PassStateImage(int state);

// The factor as the protocol stores it: the value of its "%5.3f" text, whatever the decimal separator.
double StoredFactor(double factor);

// A result as the protocol row holds it: factors null for states 1 and 5.
struct TStoredResult
{
    int State = psNotCalculated;
    QVariant Risky;
    QVariant Axis;
};

// The calculation's state (0, 3 or 5; 1 for an exception) turned into the stored one: 0 (or any state but 1, 3,
// 4 and 5) becomes 7 with the risky factor at most 0.95, else 6 with the axis factor at most 0.95, else 2.
TStoredResult StoredCalcResult(int state, double risky, double axis);
// Whether the row already holds the result (nothing is to be written then).
bool SameStoredResult(const TStoredResult &result, const QVariant &state, const QVariant &risky, const QVariant &axis);

// The lines of the vehicle editor ("Load" of "$FIELDS"), from 0.
inline constexpr int LoadOfAxesLine = 5;
inline constexpr int DistanceOfAxesLine = 6;
inline constexpr int WheelsTrackLine = 7;

// The fields of the Load row that the posting checks read and set.
struct TVehicleFields
{
    QString LoadOfAxes;
    QString DistanceOfAxes;
    QString WheelsTrack;
    QVariant NumberAxes;
    QVariant FullMass;
    QVariant Length;
    QVariant Width;
};

// The checks before the vehicle is posted: the three texts trimmed; the axle loads give the number of axles and
// the mass (both cleared when the loads are empty or do not parse); the distances must be one fewer than the
// axles and give an empty length; the tracks must be as many as the axles, an empty width takes the largest
// track and a smaller width is raised to it. EBadFloatList on the line of the error, with the editor given.
void CheckVehicleFields(TVehicleFields &fields, TInpListBox *editor = nullptr);

// The date filter of the calculation list: 0 none, 1 without a date, 2 a range.
enum TDateFilterKind : int
{
    dfNone = 0,
    dfNoDate = 1,
    dfRange = 2,
};
// The WHERE line of the filter over the column, with the range bound as :DateFrom and :DateTo; empty for none.
QString DateFilterWhere(int filter, const QString &column);
// The dates of a range in order: a start after the end swaps them.
void OrderDateRange(QDate &from, QDate &to);

// The calculations (level 16): the third line is the filter's WHERE line (empty without one).
QStringList PassLoadListSql();
inline constexpr int PassLoadFilterLine = 2;
// The bridges of a calculation's list with their results, named with their obstacles, the factors with the
// program's decimal separator; parameter :PassLoad. The bridge columns before the tonnages, and after them the
// design loads.
QStringList PassLoadBridgesSql();
inline constexpr TBridgeColumns PassLoadBridgeColumns = {brcWayNo,     brcWayName, brcName,
                                                         brcKilometer, brcLength,  brcEstimation};
inline constexpr TBridgeColumns PassLoadLoadsColumns = {brcDesignLoads};

// "К расчету " + the name with line breaks as blanks.
QString PassLoadListName(const QString &name);
