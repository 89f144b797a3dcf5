/*
 * Works out the required clearance from a road's category, kind, lanes and daily traffic. The
 * QVariant entry points run the file check first, since the tables are made from the bytes of the
 * last passed check, then turn the traffic into an integer and turn the errors of
 * GetRequiredGabarit into a null result. The tables are shared by all calls, so calling
 * GetRequiredGabarit directly relies on an earlier check.
 */
#include "wear/norms/req_gabarit_calc.h"

#include "platform/ui/message_box.h"
#include "wear/norms/norm_files.h"

#include <cmath>
#include <limits>

namespace {

TNormTables<TReqGabarit> &Tables()
{
    static TNormTables<TReqGabarit> tables(TNormFile::ReqGabarit);
    return tables;
}

const QString Caption = QStringLiteral("Нельзя вычислить требуемый габарит");

// The traffic as the integer the tables compare; a value beyond them is beyond every row.
std::int32_t TrafficOf(const QVariant &value)
{
    // Halves round away from zero, so 1250.5 becomes 1251. The limits are tested before the cast
    // because casting a double outside the integer's range is undefined; the negated comparison
    // also sends NaN to the upper limit.
    const double traffic = std::round(value.toDouble());
    if (!(traffic < double(std::numeric_limits<std::int32_t>::max())))
        return std::numeric_limits<std::int32_t>::max();
    if (!(traffic > double(std::numeric_limits<std::int32_t>::min())))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(traffic);
}

} // namespace

std::shared_ptr<TReqGabarit> GetReqGabaritTables()
{
    return Tables().Get();
}

void ReleaseReqGabaritTables()
{
    Tables().Release();
}

double GetRequiredGabarit(int category, int roadKind, int lanes, std::int32_t traffic, bool showMessage)
{
    // Held for the whole call, so that the tables outlive the raw variant pointer taken from them.
    const std::shared_ptr<TReqGabarit> tables = GetReqGabaritTables();
    const TReqGabaritVariant *variant = tables->FindVariant(category, roadKind, lanes);
    if (!variant)
        throw EReqGabaritError(Caption);
    const std::optional<double> gabarit = variant->Lookup(traffic);
    if (!gabarit) {
        if (showMessage)
            ShowMessageBox(QStringLiteral("Слишком большая интенсивность движения.\r\nПроверьте исходные данные."),
                           Caption, MB_OK | MB_ICONWARNING);
        throw EReqGabaritError(QString());
    }
    return *gabarit;
}

QVariant CalcRequiredGabarit(const QVariant &dailyTraffic, const QVariant &roadKind, const QVariant &lanes,
                             int category, bool showMessage, const std::function<void()> &showTrafficField)
{
    if (!CheckNormFileOfSettings(TNormFile::ReqGabarit, showMessage))
        return {};
    // An empty traffic ends quietly, while an infinite one below is named to the user.
    if (dailyTraffic.isNull())
        return {};
    if (!std::isfinite(dailyTraffic.toDouble())) {
        if (showMessage)
            ShowMessageBox(SpoiledInputText(QStringLiteral("Суточная интенсивность движения")), Caption,
                           MB_OK | MB_ICONWARNING);
        return {};
    }
    try {
        return GetRequiredGabarit(category, roadKind.toInt(), lanes.toInt(), TrafficOf(dailyTraffic), showMessage);
    } catch (const ENormFileError &e) {
        ReportNormFileError(e);
    } catch (const EReqGabaritError &) {
        // The callback is empty by default, and calling an empty std::function would throw.
        if (showMessage && showTrafficField)
            showTrafficField();
    }
    return {};
}

QVariant CalcRequiredGabarit(const TReqGabaritInput &input, bool showMessage,
                             const std::function<void()> &showTrafficField)
{
    return CalcRequiredGabarit(input.DailyTraffic, input.RoadKind, input.Lanes, input.Category, showMessage,
                               showTrafficField);
}
