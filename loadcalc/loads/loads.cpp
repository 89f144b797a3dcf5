/*
 * Builds the sets of load placements for a design-load code or for the crowd on the sidewalks, and
 * keeps and logs their beam moments. The constructors of the derived sets add one TLoad per
 * placement, write the Title and size the matrix to match; the caller then fills the rows through
 * GetMomentRow. For the crowd to count, its maximum row has to be up to date before
 * AddCrowdMoments, and that call has to come before the receiving set's own CalcAndLogMoments,
 * which takes the maxima and prints the table.
 */
#include "loadcalc/loads/loads.h"

#include "loadcalc/loads/get_x_position.h"
#include "platform/base/exceptions.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"

#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// ---- Single heavy loads ----

enum class TSingleModel
{
    NK80,
    NG60,
    NG30
};

std::unique_ptr<TLoad> MakeSingleLoad(TSingleModel model, double l)
{
    auto load = std::make_unique<TLoad>();
    switch (model) {
    case TSingleModel::NK80: {
        // Falls linearly from 1.3 at a span of 1 to 1.1 at 5, so 3 gives 1.2; the two tests below
        // hold it at the ends.
        double k = 1.1 + (5 - l) * 0.2 / 4;
        if (l <= 1)
            k = 1.3;
        else if (l >= 5)
            k = 1.1;
        const double wheel = 98.1 * k;
        // The second axle stands at mid-span. Axles on or beyond a support are left out: a span of
        // 4 keeps 3.2, 2 and 0.8 and skips -0.4.
        for (double x : {l / 2 + 1.2, l / 2, l / 2 - 1.2, l / 2 - 2.4}) {
            if (!(x > 0 && x < l))
                continue;
            load->Add(std::make_unique<TPower>(x, 0.4, wheel));
            load->Add(std::make_unique<TPower>(x, 3.1, wheel));
        }
        load->Width = 3.5;
        break;
    }
    case TSingleModel::NG60:
        load->Add(std::make_unique<TDivided>(5.0, 0.35, 59 * 1.1));
        load->Add(std::make_unique<TDivided>(5.0, 2.95, 59 * 1.1));
        load->Width = 3.3;
        break;
    case TSingleModel::NG30:
        load->Add(std::make_unique<TDivided>(4.0, 0.25, 36.8 * 1.1));
        load->Add(std::make_unique<TDivided>(4.0, 2.75, 36.8 * 1.1));
        load->Width = 3.0;
        break;
    }
    return load;
}

void AddSingleLoads(TLoads &loads, TSingleModel model, bool onSafetyBand, const TCarriagewayData &way)
{
    const double e = onSafetyBand ? way.SafetyStripe : 0.25;
    const QString placementText = onSafetyBand ? QStringLiteral("на край полосы безопасности")
                                               : QStringLiteral("0.25м от ограждения до края обода");
    const QString name = model == TSingleModel::NK80   ? QStringLiteral("НК-80")
                         : model == TSingleModel::NG60 ? QStringLiteral("НГ-60")
                                                       : QStringLiteral("НГ-30");
    for (int placement = 1; placement <= 3; ++placement) {
        auto load = MakeSingleLoad(model, way.SpanLength);
        if (placement == 1)
            load->OffsetY = (way.G - load->Width) / 2 + way.YWay;
        else if (placement == 2)
            load->OffsetY = way.YWay + e;
        else
            load->OffsetY = way.YWay + way.G - e - load->Width;
        loads.Add(std::move(load));
    }
    loads.Title = Format(QStringLiteral("\tИзгибающие моменты от одиночной нагрузки %s (кН·м):\r\n\r\n"
                                        "1. установка на ось проезжей части\r\n"
                                        "2. смещение влево (%s)\r\n"
                                        "3. смещение вправо (%s)\r\n"),
                         {name, placementText, placementText});
}

QString StreamTitle(const QString &name, const QString &columnsLine, const QString &placementText)
{
    return Format(QStringLiteral("\tИзгибающие моменты от автомобильной нагрузки %s (кН·м)\r\n\r\n"
                                 "%s1. установка на ось проезжей части\r\n"
                                 "2. смещение влево (%s)\r\n"
                                 "3. смещение вправо (%s)\r\n"),
                  {name, columnsLine, placementText, placementText});
}

// ---- Class А lanes ----

// m lanes, lane f at the full lane intensity.
std::unique_ptr<TLoad> MakeLaneLoad(double k, double l, int m, int f)
{
    // Falls to 1 at a span of 45 and stays there; a span of 18 gives 1.2.
    const double d = std::max(1.0, 1 + (45 - l) / 135);
    // From 1.5 at a span of 0 down to 1.2 from 30 on; 15 gives 1.35. It enters the axle force p
    // but not q, which has its own fixed 1.2.
    const double t = l >= 30 ? 1.2 : 1.2 + (30 - l) * 0.3 / 30;
    const double p = t * d * 4.905 * k;
    const double q = 1.2 * d * 0.49 * k;
    auto load = std::make_unique<TLoad>();
    load->Width = 3.0 + 3.0 * (m - 1);
    const double first = l / 2;
    const double second = l / 2 + 1.5;
    for (int j = 1; j <= m; ++j) {
        const double left = 0.55 + 3.0 * (j - 1);
        const double right = left + 1.9;
        // The 0.6 applies to the distributed part only; the axle forces p stay whole in every
        // lane.
        const double intensity = (j == f ? 1.0 : 0.6) * q;
        load->Add(std::make_unique<TPower>(first, left, p));
        load->Add(std::make_unique<TPower>(first, right, p));
        load->Add(std::make_unique<TDivided>(l, left, intensity));
        load->Add(std::make_unique<TDivided>(l, right, intensity));
        // The second axle is 1.5 past mid-span, so it is inside only for spans above 3.
        if (second < l) {
            load->Add(std::make_unique<TPower>(second, left, p));
            load->Add(std::make_unique<TPower>(second, right, p));
        }
    }
    return load;
}

void AddLaneLoads(TLoads &loads, double k, const TCarriagewayData &way)
{
    const double l = way.SpanLength;
    const int lanes = std::max(0, way.StripeCount);
    const int pair = std::min(lanes, 2);
    const double left = way.YWay;
    const double right = way.YWay + way.G;
    struct TPlacement
    {
        int m;
        int f;
        int side; // 0 centred, 1 left, 2 right
        double e;
    };
    // In the shifted rows the lane at full intensity is the one nearest the edge the load is moved
    // to: lane 1 on the left, the last lane on the right. The final two rows use at most two lanes
    // and no safety strip.
    const TPlacement placements[] = {{lanes, 1, 0, 0.0},
                                     {lanes, 1, 1, way.SafetyStripe},
                                     {lanes, lanes, 2, way.SafetyStripe},
                                     {pair, 1, 1, 0.0},
                                     {pair, pair, 2, 0.0}};
    for (const TPlacement &placement : placements) {
        TLoad *load = loads.Add(MakeLaneLoad(k, l, placement.m, placement.f));
        if (placement.side == 0)
            load->OffsetY = (way.G - load->Width) / 2 + way.YWay;
        else if (placement.side == 1)
            load->OffsetY = left + placement.e;
        else
            load->OffsetY = right - placement.e - load->Width;
    }
    const QString placementText = QStringLiteral("на край полосы безопасности");
    loads.Title =
        StreamTitle(
            k == 11 ? QStringLiteral("А11") : QStringLiteral("А8"),
            Format(QStringLiteral("\tКоличество колонн автомобилей = %d (при загруженных тротуарах):\r\n"), {lanes}),
            placementText)
        + Format(QStringLiteral("\tКоличество колонн автомобилей = %d (при незагруженных тротуарах):\r\n"
                                "4. смещение влево (на край проезжей части)\r\n"
                                "5. смещение вправо (на край проезжей части)\r\n"),
                 {pair});
    // The crowd is added to the first three rows only; rows 4 and 5 are the ones the title lists
    // with unloaded sidewalks.
    loads.CrowdRows = 3;
}

// ---- Class Н columns ----

enum class TColumnModel
{
    // The order is tied to the names array in AddColumnLoads, which is indexed by these values.
    N8,
    N10,
    N13,
    N18,
    N30
};

struct TPatternAxle
{
    double Spacing;   // to the next axle, m
    double WheelLoad; // kN
};

const std::vector<TPatternAxle> &ColumnPattern(TColumnModel model)
{
    static const std::vector<TPatternAxle> n30 = {{6.0, 29.43}, {1.6, 58.86}, {10.0, 58.86}};
    static const std::vector<TPatternAxle> n18 = {{6.0, 29.43}, {10.0, 58.86}, {6.0, 29.43}, {10.0, 58.86},
                                                  {6.0, 29.43}, {1.6, 58.86},  {10.0, 58.86}};
    static const std::vector<TPatternAxle> n10 = {{4, 14.715}, {8, 34.335},  {4, 14.715},  {8, 34.335}, {4, 14.715},
                                                  {8, 34.335}, {4, 17.1675}, {4, 46.5975}, {4, 14.715}, {8, 34.335}};
    switch (model) {
    case TColumnModel::N30:
        return n30;
    case TColumnModel::N18:
        return n18;
    // N8 and N13 use the N10 axles as well; MakeColumnsLoad scales their forces by 0.8 and 1.3.
    default:
        return n10;
    }
}

// The search pattern: cumulative distances, the last one the period.
std::vector<TAxleEntry> SearchPattern(TColumnModel model)
{
    // Loads 6, 12, 12 stand in the ratio of the wheel loads 29.43, 58.86, 58.86, which is enough
    // for the search. The entries have to keep the order and number of ColumnPattern, because
    // MakeColumnsLoad uses their count to step through that pattern.
    if (model == TColumnModel::N30)
        return {{6.0, 6}, {7.6, 12}, {17.6, 12}};
    std::vector<TAxleEntry> entries;
    double distance = 0;
    for (const TPatternAxle &axle : ColumnPattern(model)) {
        // Adding before storing makes each entry the distance to the next axle: N18 starts with 6
        // and 16, and its last entry is the period 49.6.
        distance += axle.Spacing;
        entries.push_back({distance, axle.WheelLoad});
    }
    return entries;
}

bool IsWideColumn(TColumnModel model)
{
    return model == TColumnModel::N18 || model == TColumnModel::N30;
}

int ColumnCount(TColumnModel model, double g)
{
    // In MakeColumnsLoad n columns take a width of 3n - 0.1 or 2.8n - 0.1, hence the 0.1 added
    // here: a carriageway of 7 holds two of either kind. A negative or NaN width gives 0.
    const double columns = std::trunc((g + 0.1) / (IsWideColumn(model) ? 3.0 : 2.8));
    // No carriageway holds a thousand columns; the bound keeps the conversion defined for a damaged width.
    return columns > 0 ? int(std::min(columns, 1000.0)) : 0;
}

std::unique_ptr<TLoad> MakeColumnsLoad(TColumnModel model, double l, double g)
{
    const bool wide = IsWideColumn(model);
    const int columns = ColumnCount(model, g);
    // 1.3 up to a span of 5, 1.0 from 45 on and linear between: 25 gives 1.15.
    double d = 1 + 0.3 * (45 - l) / 40;
    if (l <= 5)
        d = 1.3;
    else if (l >= 45)
        d = 1.0;
    double reduction = 1.0;
    if (l > 25)
        reduction = columns <= 1 ? 1.0 : columns == 2 ? 0.9 : columns == 3 ? 0.8 : 0.7;
    double typeFactor = 1.0;
    if (model == TColumnModel::N8)
        typeFactor = 0.8;
    else if (model == TColumnModel::N13)
        typeFactor = 1.3;
    const double track = wide ? 1.9 : 1.7;
    const double firstY = 0.5;
    const double step = wide ? 3.0 : 2.8;

    auto load = std::make_unique<TLoad>();
    // Leaves 0.5 outside the last wheel, as firstY does before the first: 0.5 + 1.9 + 0.5 = 2.9.
    // Without columns it comes out as -0.1 and no force is added.
    load->Width = wide ? 2.9 + 3.0 * (columns - 1) : 2.7 + 2.8 * (columns - 1);
    const std::vector<TPatternAxle> &pattern = ColumnPattern(model);
    std::vector<TAxleEntry> entries = SearchPattern(model);
    // Read before entries is moved into the search.
    const int count = int(entries.size());
    TGetXPosition search(l, true, count, std::move(entries));
    double x = search.FindMaxMomentPosition();
    // Walks from the front axle towards the left support, repeating the pattern, until a position
    // reaches it. Axles at or beyond the right support get no force but still use up their
    // spacing. N30 from x = 10 on a span of 20 gives axles at 10, 4 and 2.4.
    for (int i = 1; x > 0; ++i) {
        const TPatternAxle &axle = pattern[std::size_t((i - 1) % count)];
        if (x < l) {
            const double force = d * 1.4 * reduction * typeFactor * axle.WheelLoad;
            for (int j = 1; j <= columns; ++j) {
                const double y = firstY + step * (j - 1);
                load->Add(std::make_unique<TPower>(x, y, force));
                load->Add(std::make_unique<TPower>(x, y + track, force));
            }
        }
        const double next = x - axle.Spacing;
        // A position so large that the spacing no longer shows would never reach the support.
        if (!(next < x))
            break;
        x = next;
    }
    return load;
}

void AddColumnLoads(TLoads &loads, TColumnModel model, const TCarriagewayData &way)
{
    for (int placement = 1; placement <= 3; ++placement) {
        TLoad *load = loads.Add(MakeColumnsLoad(model, way.SpanLength, way.G));
        if (placement == 1)
            load->OffsetY = (way.G - load->Width) / 2 + way.YWay;
        else if (placement == 2)
            load->OffsetY = way.YWay;
        else
            load->OffsetY = way.YWay + way.G - load->Width;
    }
    const int columns = ColumnCount(model, way.G);
    static const char *const names[] = {"Н-8", "Н-10", "Н-13", "Н-18", "Н-30"};
    loads.Title = StreamTitle(QString::fromUtf8(names[int(model)]),
                              Format(QStringLiteral("\tКоличество колонн автомобилей = %d:\r\n"), {columns}),
                              QStringLiteral("на край проезжей части"));
    loads.CrowdRows = 3;
}

} // namespace

// ---- TLoads ----

TLoads::TLoads(int beamCount)
    : m_beamCount(std::max(0, beamCount))
{}

TLoad *TLoads::Add(std::unique_ptr<TLoad> load)
{
    // The vector holds pointers, so the address returned stays valid as the set grows. No moment
    // row is added; SetRowCount does that.
    m_items.push_back(std::move(load));
    return m_items.back().get();
}

void TLoads::SetRowCount(int n)
{
    m_rowCount = std::max(0, n);
    // The one extra row holds the maxima. Assigning also clears old moments and can invalidate
    // spans taken earlier from GetMomentRow.
    m_moments.assign(std::size_t(m_rowCount + 1) * std::size_t(m_beamCount), 0.0);
}

std::span<double> TLoads::GetMomentRow(int i)
{
    // The matrix is empty before SetRowCount and also for a set without beams.
    if (m_moments.empty() || i < 0 || i > m_rowCount)
        return {};
    return std::span<double>(m_moments).subspan(std::size_t(i) * std::size_t(m_beamCount), std::size_t(m_beamCount));
}

TLoad *TLoads::GetLoad(int i) const
{
    return i >= 0 && i < Count() ? m_items[std::size_t(i)].get() : nullptr;
}

void TLoads::UpdateMaxRow(int i)
{
    // The maximum row itself is refused as a source.
    if (i < 0 || i >= m_rowCount)
        return;
    const std::span<double> row = GetMomentRow(i);
    const std::span<double> maxRow = GetMomentRow(m_rowCount);
    // The maximum row starts at 0 and only grows, so a beam with negative moments alone keeps 0,
    // and a row lowered later leaves its old maximum in place.
    for (std::size_t j = 0; j < row.size(); ++j)
        if (row[j] > maxRow[j])
            maxRow[j] = row[j];
}

void TLoads::AddCrowdMoments(TLoads &crowd)
{
    // Still all zeros unless the crowd's maxima were updated first. Every call adds them once
    // more.
    const std::span<double> crowdMax = crowd.GetMomentRow(crowd.RowCount());
    const int rows = std::min(CrowdRows, m_rowCount);
    for (int i = 0; i < rows; ++i) {
        const std::span<double> row = GetMomentRow(i);
        for (std::size_t j = 0; j < row.size() && j < crowdMax.size(); ++j)
            row[j] += crowdMax[j];
    }
}

void TLoads::CalcAndLogMoments(QIODevice *logFile)
{
    // Done before the log test, so the maximum row is filled with or without a log.
    for (int i = 0; i < m_rowCount; ++i)
        UpdateMaxRow(i);
    if (!logFile || !logFile->isOpen())
        return;
    const QString lineEnd = QStringLiteral("\r\n");
    QString text = Title + lineEnd;

    QString header = QStringLiteral("\t");
    for (int i = 1; i <= m_rowCount; ++i)
        header += QString::number(i) + u'\t';
    text += header + QStringLiteral("максимум\r\n") + lineEnd;

    for (int j = 0; j < m_beamCount; ++j) {
        QString line = Format(QStringLiteral("Б-%d:"), {j + 1});
        for (int i = 0; i <= m_rowCount; ++i)
            line += Format(QStringLiteral("\t%f"), {GetMomentRow(i)[std::size_t(j)]});
        text += line + lineEnd;
    }
    text += QStringLiteral("--------").repeated(m_rowCount + 2) + lineEnd;

    QString sums = QStringLiteral("Сумма:");
    double largest = 0;
    // Each sum covers all beams of one placement, while largest runs over the placement rows by
    // absolute value, so a negative moment can make it exceed the maximum row.
    for (int i = 0; i < m_rowCount; ++i) {
        double sum = 0;
        for (double moment : GetMomentRow(i)) {
            sum += moment;
            largest = std::max(largest, std::abs(moment));
        }
        sums += Format(QStringLiteral("\t%f"), {sum});
    }
    // Factor enters only the printed line here; the matrix keeps the moments without it. A largest
    // of 250 with 1.2 prints 300.
    if (Factor != 1)
        sums += Format(QStringLiteral("\tMax=%f·%4.3f = %f\r\n"), {largest, Factor, largest * Factor});
    else
        sums += Format(QStringLiteral("\tMax=%f\r\n"), {largest});
    text += sums + lineEnd;
    logFile->write(text.toUtf8());
}

// ---- TDesignedLoads ----

TDesignedLoads::TDesignedLoads(int designLoadCode, const TCarriagewayData &carriageway, double factor, int beamCount,
                               int kind)
    : TLoads(beamCount)
{
    Factor = factor;
    if (kind == 1) {
        switch (designLoadCode) {
        case 1:
            AddLaneLoads(*this, 11, carriageway);
            break;
        case 2:
            AddColumnLoads(*this, TColumnModel::N30, carriageway);
            break;
        case 3:
        case 10:
            AddColumnLoads(*this, TColumnModel::N18, carriageway);
            break;
        case 4:
            AddColumnLoads(*this, TColumnModel::N13, carriageway);
            break;
        case 5:
            AddColumnLoads(*this, TColumnModel::N10, carriageway);
            break;
        case 6:
            AddColumnLoads(*this, TColumnModel::N8, carriageway);
            break;
        case 8:
            AddLaneLoads(*this, 8, carriageway);
            break;
        default:
            break;
        }
    } else {
        // The two tables are separate: codes 3 and 10 share a column model above but not a single
        // load here. Codes missing from a table add nothing and fall to the count test below.
        switch (designLoadCode) {
        case 1:
            AddSingleLoads(*this, TSingleModel::NK80, true, carriageway);
            break;
        case 2:
        case 3:
            AddSingleLoads(*this, TSingleModel::NK80, false, carriageway);
            break;
        case 4:
        case 5:
        case 10:
            AddSingleLoads(*this, TSingleModel::NG60, false, carriageway);
            break;
        case 6:
            AddSingleLoads(*this, TSingleModel::NG30, false, carriageway);
            break;
        case 8:
            AddSingleLoads(*this, TSingleModel::NG60, true, carriageway);
            break;
        default:
            break;
        }
    }
    // Every recognised code adds three or five loads, even with no lanes or columns, so an empty
    // set means an unknown code.
    if (Count() == 0)
        throw Exception(QStringLiteral("Этого не бывает"));
    // One row per load, so row i belongs to GetLoad(i).
    SetRowCount(Count());
}

// ---- TCrowdLoads ----

TCrowdLoads::TCrowdLoads(int beamCount, const TCarriagewayData &carriageway, double flangesWidth)
    : TLoads(beamCount)
{
    const TCarriagewayData &way = carriageway;
    // The lower bound is reached at a span of 100; a span of 50 gives 2.94 * 1.2 = 3.528.
    const double p = std::max(1.96, 3.92 - 0.0196 * way.SpanLength) * 1.2;
    // The middle of the sidewalk from the left flange edge: YWay 1.5, C1 0.5 and T1 1 give 0.5.
    const double leftY = way.YWay - way.C1 - way.T1 / 2;
    const double rightY = way.YWay + way.G + way.C2 + way.T2 / 2;
    const QString message =
        QStringLiteral("Середина %sвого тротуара висит в воздухе!\rНе хватает %4.3fм.\r\rРасчет не выполнен.");
    // Both sides are checked before any load is built, so no set comes into being with the middle
    // of a sidewalk off the beams.
    if (leftY < 0) {
        ShowMessageBox(Format(message, {QStringLiteral("ле"), -leftY}), QStringLiteral("Внимание"), MB_OK);
        Abort();
    }
    if (rightY > flangesWidth) {
        ShowMessageBox(Format(message, {QStringLiteral("пра"), rightY - flangesWidth}), QStringLiteral("Внимание"),
                       MB_OK);
        Abort();
    }
    auto left = std::make_unique<TLoad>();
    // Multiplying by the sidewalk's width turns a load per area into one per length. Width and
    // OffsetY stay 0, so leftY already counts from the flange edge.
    left->Add(std::make_unique<TDivided>(-1, leftY, p * way.T1));
    Add(std::move(left));
    auto right = std::make_unique<TLoad>();
    right->Add(std::make_unique<TDivided>(-1, rightY, p * way.T2));
    Add(std::move(right));
    auto both = std::make_unique<TLoad>();
    both->Add(std::make_unique<TDivided>(-1, leftY, p * way.T1));
    both->Add(std::make_unique<TDivided>(-1, rightY, p * way.T2));
    Add(std::move(both));
    Title = QStringLiteral("\tИзгибающие моменты от временной нагрузки на тротуарах (кН·м):\r\n\r\n"
                           "1. толпа на левом тротуаре\r\n"
                           "2. толпа на правом тротуаре\r\n"
                           "3. загружены оба тротуара\r\n");
    SetRowCount(3);
}
