#pragma once

// The required clearance of a bridge from its road's category, kind, lanes and daily traffic; the tables come
// from the checked "ReqGabarit.Dat".

#include "platform/base/exceptions.h"
#include "wear/numeric/req_gabarit.h"

#include <QVariant>

#include <functional>
#include <memory>

// No variant or no row for the road: the message says which (empty after the warning of a too large traffic).
class EReqGabaritError : public Exception
{
public:
    using Exception::Exception;
};

std::shared_ptr<TReqGabarit> GetReqGabaritTables();
void ReleaseReqGabaritTables();

// The clearance; EReqGabaritError "Нельзя вычислить требуемый габарит" without a variant, and after the warning
// (when asked) with an empty message when the traffic is above every row; ENormFileError when the tables cannot
// be made.
double GetRequiredGabarit(int category, int roadKind, int lanes, std::int32_t traffic, bool showMessage);

// Null when the file fails its check (with the warning, when asked), for an empty traffic, or when no clearance
// can be given; then, with ShowMessage, ShowTrafficField lets the user correct the traffic. Empty kind or lanes
// read as 0.
QVariant CalcRequiredGabarit(const QVariant &dailyTraffic, const QVariant &roadKind, const QVariant &lanes,
                             int category, bool showMessage, const std::function<void()> &showTrafficField = {});

// The quantities of one evaluation, filled by name: the callers keep them in different orders.
struct TReqGabaritInput
{
    QVariant DailyTraffic; // the current daily traffic; empty leaves the clearance Null
    QVariant RoadKind;     // Cm_WayType; empty reads as 0
    QVariant Lanes;        // Cm_TraceNum; empty reads as 0
    int Category = 0;      // Cm_WayCategory
};

QVariant CalcRequiredGabarit(const TReqGabaritInput &input, bool showMessage,
                             const std::function<void()> &showTrafficField = {});
