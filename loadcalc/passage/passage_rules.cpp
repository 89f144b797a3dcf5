/*
 * Turns the raw outcome of a load-passage calculation into the state and rounded factors kept in a
 * protocol row, checks a vehicle's axle lists before posting, and builds the SQL of the
 * calculation list and of its bridge list. StoredCalcResult makes the stored form and
 * SameStoredResult compares it with a row already read; both round through StoredFactor, which
 * lets equal results be recognised with a plain comparison. Errors in the vehicle lists leave as
 * EBadFloatList carrying the editor and its line. The list statements are returned line by line,
 * with fixed places for a filter and for the sort columns.
 */
#include "loadcalc/passage/passage_rules.h"

#include "framework/routines/utils.h"
#include "loadcalc/loads/float_list.h"
#include "passport/navigator/bridge_list_sql.h"
#include "platform/text/format.h"

#include <cmath>

namespace {

const QString CorrectSuffix =
    QStringLiteral("\r\rДля сохранения данных необходимо исправить или удалить неверные данные");

// Halves go away from zero: 12.3456 becomes 12345.6, is rounded to 12346 and returned as 12.346.
// This hides the binary noise of summed decimals in the mass, length and width.
double Round3(double value)
{
    return std::round(value * 1000.0) / 1000.0;
}

// The callers rely on this not returning: after a wrong count they would otherwise go on and fill
// in the vehicle's length or width.
[[noreturn]] void CountError(const QString &message, TInpListBox *editor, int line)
{
    EBadFloatList error(message + CorrectSuffix, 0, 0);
    error.Editor = editor;
    error.LineIndex = line;
    throw error;
}

// Two nulls are equal, and a null never equals a number.
bool SameFactor(const QVariant &stored, const QVariant &value)
{
    if (stored.isNull() || value.isNull())
        return stored.isNull() == value.isNull();
    // Only the stored side is rounded here. The other value must already have passed through
    // StoredFactor, as StoredCalcResult sees to; an unrounded one such as 0.9504 would not match a
    // stored 0.950.
    return StoredFactor(stored.toDouble()) == value.toDouble();
}

} // namespace

QString PassStateText(int state)
{
    switch (state) {
    case psNotCalculated:
        return QStringLiteral("расчет не выполнен");
    case psForbidden:
        return QStringLiteral("проезд запрещен");
    case psForbiddenB:
        return QStringLiteral("проезд запрещен (B)");
    case psForbiddenH:
        return QStringLiteral("проезд запрещен (H)");
    case psNoData:
        return QStringLiteral("нет исходных данных");
    case psAxisOnly:
        return QStringLiteral("только по оси");
    case psAllowed:
        return QStringLiteral("проезд разрешен");
    default:
        return {};
    }
}

int PassStateImage(int state)
{
    // Indexed by the state less one, so the three forbidding states 2, 3 and 4 share picture 1 and
    // state 7 has picture 4. The range test must stay in step with the length of the table.
    static const int images[] = {0, 1, 1, 1, 2, 3, 4};
    return state >= 1 && state <= 7 ? images[state - 1] : -1;
}

// 1.23456 becomes the text "1.235" and then the number nearest to it, so two factors with the same
// three-decimal text compare equal.
double StoredFactor(double factor)
{
    // The text in the C locale has a point; the value read back is the same with either separator.
    return QString::asprintf("%5.3f", factor).trimmed().toDouble();
}

TStoredResult StoredCalcResult(int state, double risky, double axis)
{
    TStoredResult result;
    result.State = state;
    // The state is chosen from the unrounded factors, the risky position first: risky 1.10 with
    // axis 0.90 gives psAxisOnly, and both above 0.95 give psForbidden. The four excluded states
    // pass through unchanged.
    if (state != psNotCalculated && state != psForbiddenB && state != psForbiddenH && state != psNoData) {
        if (risky <= 0.95)
            result.State = psAllowed;
        else if (axis <= 0.95)
            result.State = psAxisOnly;
        else
            result.State = psForbidden;
    }
    // States 3 and 4 keep their factors although the thresholds did not decide them.
    if (result.State != psNotCalculated && result.State != psNoData) {
        result.Risky = StoredFactor(risky);
        result.Axis = StoredFactor(axis);
    }
    return result;
}

bool SameStoredResult(const TStoredResult &result, const QVariant &state, const QVariant &risky, const QVariant &axis)
{
    // A null state, as a bridge without a stored result has, matches nothing, so the result gets
    // written.
    return !state.isNull() && state.toInt() == result.State && SameFactor(risky, result.Risky)
           && SameFactor(axis, result.Axis);
}

// The loads are parsed first because the two later checks need the number of axles. Loads of 6, 10
// and 10 give three axles and a mass of 26, and then call for two distances and three tracks. The
// fields change in place, so those set before an error keep their new values when it is thrown.
void CheckVehicleFields(TVehicleFields &fields, TInpListBox *editor)
{
    fields.LoadOfAxes = fields.LoadOfAxes.trimmed();
    fields.DistanceOfAxes = fields.DistanceOfAxes.trimmed();
    fields.WheelsTrack = fields.WheelsTrack.trimmed();
    fields.NumberAxes.clear();
    fields.FullMass.clear();
    if (!fields.LoadOfAxes.isEmpty()) {
        const TFloatList loads = ParseFloatListField(editor, LoadOfAxesLine, fields.LoadOfAxes);
        fields.NumberAxes = loads.Count();
        fields.FullMass = Round3(loads.Sum());
    }
    if (!fields.DistanceOfAxes.isEmpty()) {
        const TFloatList distances = ParseFloatListField(editor, DistanceOfAxesLine, fields.DistanceOfAxes);
        // Without loads the number of axles is null and the distances are accepted in whatever
        // number they come.
        if (!fields.NumberAxes.isNull() && fields.NumberAxes.toInt() != distances.Count() + 1)
            CountError(QStringLiteral("Количество расстояний между осями должно быть на одно меньше, чем количество "
                                      "осей."),
                       editor, DistanceOfAxesLine);
        // A length already entered is kept, even when it differs from the sum of the distances.
        if (fields.Length.isNull())
            fields.Length = Round3(distances.Sum());
    }
    if (!fields.WheelsTrack.isEmpty()) {
        const TFloatList tracks = ParseFloatListField(editor, WheelsTrackLine, fields.WheelsTrack);
        // Here a null number of axles reads as 0, so tracks entered without loads are refused.
        if (tracks.Count() != fields.NumberAxes.toInt())
            CountError(QStringLiteral("Количество введенных размеров в поле \"Колея колес\" не равно количеству осей."),
                       editor, WheelsTrackLine);
        const double largest = Round3(tracks.MaxValue());
        // With tracks of 1.9 and 2.7 a width of 2.5 is raised to 2.7, while a width of 3 stays.
        if (fields.Width.isNull() || fields.Width.toDouble() < largest)
            fields.Width = largest;
    }
}

QString DateFilterWhere(int filter, const QString &column)
{
    if (filter == dfNoDate)
        return QStringLiteral("WHERE %1 IS NULL").arg(column);
    // BETWEEN takes in both end dates. The column goes into the text as it stands; the dates
    // remain parameters that the caller has to bind before opening the query.
    if (filter == dfRange)
        return QStringLiteral("WHERE %1 BETWEEN :DateFrom AND :DateTo").arg(column);
    return {};
}

void OrderDateRange(QDate &from, QDate &to)
{
    // With one date missing there is nothing to order, and both stay as they are.
    if (from.isValid() && to.isValid() && from > to)
        std::swap(from, to);
}

QStringList PassLoadListSql()
{
    // The smallest state of the protocol rows stands for the calculation: bridges with 7, 7 and 2
    // show 2, and one uncalculated bridge shows 1. COUNT over the joined column gives 0 for a
    // calculation without rows. The empty third line must stay in place for the filter.
    return {QStringLiteral("SELECT P.Pld_No, P.Pld_Name, P.Pld_Date, P.Pld_Note, L.Load_Name, L.Load_FullMass, "
                           "MIN(R.Prt_State) AS Pld_State, COUNT(R.Prt_Bridge) AS BrdCount"),
            QStringLiteral("FROM PassLoad P LEFT JOIN Load L ON P.Pld_No = L.Load_No "
                           "LEFT JOIN Protocol R ON P.Pld_No = R.Prt_PldNo"),
            QString(),
            QStringLiteral("GROUP BY P.Pld_No, P.Pld_Name, P.Pld_Date, P.Pld_Note, L.Load_Name, L.Load_FullMass"),
            QStringLiteral("ORDER BY"),
            QStringLiteral("Pld_Name")};
}

QStringList PassLoadBridgesSql()
{
    // Every bridge of the list is listed, whatever dictionary row or State row it lacks. SQLite does not cut a
    // CAST to CHAR(5): the tonnages are cut to five characters and the factors written with three decimals.
    // The bridge is named with its obstacle, as in every bridge list, so that rows of alike names differ. The
    // factors show the program's decimal separator, written into the text as a quoted literal.
    const QString separator = u'\'' + QString(DecimalSeparator()).replace(u'\'', QStringLiteral("''")) + u'\'';
    // arg() applies only to the literal right before it, so percent signs in the column text are
    // not touched, and '%.3f' is no place marker because no digit follows its percent sign. In SQL
    // a null operand makes the joined text null, so one missing tonnage empties all three.
    return {QStringLiteral("SELECT I.Bridge, ") + BridgeColumnsSql(PassLoadBridgeColumns)
                + QStringLiteral(", substr(CAST(S.St_TonnageSingleCommon AS TEXT), 1, 5) || '/' || "
                                 "substr(CAST(S.St_TonnageStreamCommon AS TEXT), 1, 5) || '/' || "
                                 "substr(CAST(S.St_TonnageStreamAxial AS TEXT), 1, 5) AS Tonnage, ")
                + BridgeColumnsSql(PassLoadLoadsColumns)
                + QStringLiteral(", R.Prt_State AS PS_No, T.PS_Name, "
                                 "CASE WHEN R.Prt_AxisPosFactor IS NULL OR R.Prt_RiskyPosFactor IS NULL THEN NULL "
                                 "ELSE replace(printf('%.3f', R.Prt_AxisPosFactor), '.', %1) || '/' || "
                                 "replace(printf('%.3f', R.Prt_RiskyPosFactor), '.', %1) END AS Factors")
                      .arg(separator),
            QStringLiteral("FROM BrdList L JOIN BrdLItem I ON L.Lst_No = I.List ") + BridgeItemJoins()
                + QStringLiteral(" LEFT JOIN Protocol R ON R.Prt_PldNo = L.Lst_Object AND R.Prt_Bridge = I.Bridge "
                                 "LEFT JOIN PSystemDB.PrtState T ON R.Prt_State = T.PS_No"),
            QStringLiteral("WHERE L.Lst_ObjectType = 2 AND L.Lst_Object = :PassLoad"), QStringLiteral("ORDER BY"),
            QStringLiteral("Way_Name, Cm_Kilometer, I.Bridge")};
}

QString PassLoadListName(const QString &name)
{
    return QStringLiteral("К расчету ") + LineBreaksToBlanks(name);
}
