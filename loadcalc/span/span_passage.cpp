/*
 * Checks whether a vehicle can pass over one span and rates the load it causes. Data flows from
 * the two records into one TSpanCalcData, then through a grillage built once per coefficient
 * variant and once more with none, and ends as two factors and a state code. The grillage takes
 * its weakening from the borrowed pointer in span.Variant, so that pointer must be set before each
 * build. Carriageway width is tested before any grillage work. ESpanNotCalculable becomes a logged
 * state 1 here, while ESingularGrillage goes on to the caller.
 */
#include "span_passage.h"

#include "calc_log.h"
#include "grillage.h"

#include "loadcalc/adddata/add_data_blobs.h"
#include "loadcalc/adddata/add_data_values.h"
#include "loadcalc/loads/loads.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"

#include <QBuffer>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// A field absent from the record comes back as an invalid QVariant, which counts as null, so
// absent and empty fields both read as 0.
double Num(const TRecordValues &values, const char *name)
{
    const QVariant value = values.value(QString::fromLatin1(name));
    return value.isNull() ? 0.0 : value.toDouble();
}

int Int(const TRecordValues &values, const char *name)
{
    const QVariant value = values.value(QString::fromLatin1(name));
    return value.isNull() ? 0 : value.toInt();
}

// Largest magnitude regardless of sign; an empty row gives 0.
double MaxAbs(std::span<const double> values)
{
    double result = 0.0;
    for (double value : values)
        result = std::max(result, std::fabs(value));
    return result;
}

void LogHeading(TCalcLog &log, const TSpanCalcData &span)
{
    if (!log.IsOpen())
        return;
    const TCarriagewayData &way = span.Carriageway;
    // The arguments are matched to the placeholders by position, so adding or moving a line in the
    // text means changing the list below in the same place.
    log.Writeln(Format(
        QStringLiteral(
            "%s:\r\n\r\n%9d // количество балок (n)\r\n%9d // количество диафрагм (k)\r\n%9.3f // расчетный пролет, "
            "м (L)\r\n%9.3f // ширина полки балки, м (a)\r\n%9.3f // расст. от центра полки на конце консоли до "
            "арматуры диафр., м (c)\r\n%9.7f // приведенная погонная площадь арматуры диафрагм (Fci)\r\n%9.7f // "
            "момент инерции поперечного сечения балки, м4 (Jy)\r\n%9.7f // момент инерции при кручении балки, м4 "
            "(Jk)\r\n%9.7f // погонный момент инерции продольного стыка между балками, м4 (Jx)\r\n%9.7f // то же "
            "для крайних балок, м4 (Jxk)\r\n%9.2f // модуль упругости стали, кПа (Ea)\r\n%9.3f // модуль "
            "упругости бетона, кПа (Eb)\r\n%9.3f // модуль сдвига бетона, кПа (Gb)\r\n             Габарит по "
            "ширине (м):\r\nB=%6.3f; Г-%6.3f; Т1=%6.3f; С1=%6.3f; С2=%6.3f; Т2=%6.3f\r\n%9.3f // полоса "
            "безопасности, м (SafetyStripe)\r\n%9.3f // координата начала проезжей части, м (YWay)\r\n\r\n%9d // "
            "число членов ряда (MM)\r\n%9d // размерность матриц (NN)\r\n\r\n    Изгибающие моменты от "
            "собственного веса (кН·м):\r\n"),
        {log.Title,       span.BeamCount,   span.DiaphragmCount,
         span.SpanLength, span.FlangeWidth, span.DiaphragmArm,
         span.Fci,        span.Jy,          span.Jk,
         span.Jx,         span.Jxk,         span.Ea,
         span.Eb,         span.Gb,          way.B,
         way.G,           way.T1,           way.C1,
         way.C2,          way.T2,           way.SafetyStripe,
         way.YWay,        span.MM,          span.NN}));
    for (std::size_t i = 0; i < span.DeadMoments.size(); ++i)
        log.Writeln(Format(QStringLiteral("\tБ-%d:\t%4.2f"), {int(i + 1), span.DeadMoments[i]}));
    log.Writeln(Format(QStringLiteral("\t---------------\r\n\tMax:\t%4.2f\r\n"), {span.MaxDeadMoment}));
}

struct TVariantMoments
{
    // Largest magnitude over all beams and all three placements. It is at least Axis, because the
    // envelope starts from the axis row.
    double Risky = 0.0;
    // Largest magnitude over all beams for placement 1 alone.
    double Axis = 0.0;
};

// The three lateral placements of the vehicle on a built grillage; logs the variant table.
TVariantMoments CalcVariant(TGrillage &grillage, TMovingLoad &vehicle, TSpanCalcData &span, int number, TCalcLog &log)
{
    const auto n = std::size_t(span.BeamCount);
    std::vector<double> axis(n), left(n), right(n), envelope(n);
    // Indexed by placement - 1, so this order must match the placement numbers passed to
    // PlaceAcross: 1 axis, 2 left, 3 right.
    std::vector<double> *rows[3] = {&axis, &left, &right};
    for (int placement = 1; placement <= 3; ++placement) {
        // The vehicle keeps its lateral position between calls, so it has to be placed before each
        // solve.
        vehicle.PlaceAcross(placement, span.Carriageway);
        grillage.SolveGrillage(vehicle, span, *rows[placement - 1]);
    }
    // The envelope keeps the sign of the value with the largest magnitude: 120 on the axis, -150
    // left and 140 right give -150. On equal magnitudes the earlier placement stays.
    for (std::size_t i = 0; i < n; ++i) {
        double value = axis[i];
        if (std::fabs(left[i]) > std::fabs(value))
            value = left[i];
        if (std::fabs(right[i]) > std::fabs(value))
            value = right[i];
        envelope[i] = value;
    }
    TVariantMoments result{MaxAbs(envelope), MaxAbs(axis)};
    if (log.IsOpen()) {
        // The table heading and the vehicle's offset go out once, before the first table. With no
        // variants the unweakened pass is number 1, so the heading still appears.
        if (number == 1)
            log.Writeln(Format(QStringLiteral("Изгибающие моменты в балках при движении СНН (кН·м):\r\nX = %4.3fм\r\n"),
                               {vehicle.OffsetX}));
        log.Writeln(QStringLiteral("\tВариант ") + QString::number(number)
                    + QStringLiteral(":\r\n\r\n\tПо оси\tслева\tсправа\tмаксимум\r\n"));
        // Signed sums per placement over the beams. SolveGrillage scales each row to the load's
        // static mid-span moment, so the sums let a reader of the log check the distribution.
        double sums[3] = {0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < n; ++i) {
            log.Writeln(
                Format(QStringLiteral("Б-%d:\t%f\t%f\t%f\t%f"), {int(i + 1), axis[i], left[i], right[i], envelope[i]}));
            sums[0] += axis[i];
            sums[1] += left[i];
            sums[2] += right[i];
        }
        log.Writeln(QStringLiteral("--------------------------------------"));
        log.Writeln(
            Format(QStringLiteral("Сумма:\t%f\t%f\t%f\tMax=%f\r\n"), {sums[0], sums[1], sums[2], result.Risky}));
    }
    return result;
}

// One grillage at a time, freed on every way out.
class TGrillageScope
{
public:
    TGrillageScope(TGrillage &grillage, TSpanCalcData &span)
        : m_grillage(grillage)
        , m_span(span)
    {
        // If this throws, the object was never constructed and its destructor does not run.
        m_grillage.AllocGrillage(m_span);
    }
    ~TGrillageScope() { m_grillage.FreeGrillage(m_span); }
    // A copy would free the same grillage a second time.
    TGrillageScope(const TGrillageScope &) = delete;
    TGrillageScope &operator=(const TGrillageScope &) = delete;

private:
    // Both references are borrowed, so the grillage and the span must outlive the scope.
    TGrillage &m_grillage;
    TSpanCalcData &m_span;
};

// Solves each load of the set into its own moment row. Indexes without a load, or whose row is
// shorter than the beam count, are passed over, since the solver writes BeamCount values. The
// grillage must already be built.
void SolveSet(TGrillage &grillage, TLoads &set, const TSpanCalcData &span)
{
    for (int i = 0; i < set.RowCount(); ++i) {
        TLoad *load = set.GetLoad(i);
        const std::span<double> row = set.GetMomentRow(i);
        if (load && row.size() >= std::size_t(span.BeamCount))
            grillage.SolveGrillage(*load, span, row);
    }
}

double MaxRowAbs(TLoads &set, const TSpanCalcData &span)
{
    // Reads the row at index RowCount, one past the load rows that SolveSet fills. NormativeMoment
    // calls this only after CalcAndLogMoments has run on the set.
    return MaxAbs(set.GetMomentRow(set.RowCount()));
}

bool TooNarrow(const TMovingLoad &vehicle, const TSpanCalcData &span)
{
    // Either test refuses the vehicle: its track must fit between the safety stripes, and its
    // width plus 1.0 must fit in G. A Width of 3.2 is refused on a G of 4.0, as 4.2 > 4.0; an
    // exact fit passes.
    return span.ClearWidth < vehicle.MaxTrack || vehicle.Width + 1.0 > span.Carriageway.G;
}

// The reason goes under the span's heading; one not written yet is written first, so the log says which span.
void LogNotCalculable(TCalcLog &log, const Exception &e, bool headingWritten)
{
    if (!headingWritten && !log.Title.isEmpty())
        log.Writeln(log.Title + u':');
    log.Writeln(e.Message());
}

TPassageResult TooNarrowResult()
{
    return TPassageResult{PassageTooNarrow, TooNarrowFactor, TooNarrowFactor};
}

} // namespace

// The span is reset first, so after a false return or an exception it holds defaults and BeamCount
// only.
bool ReadSpanCalcData(const TRecordValues &building, const TRecordValues &buildAdd, TSpanCalcData &span)
{
    span = TSpanCalcData();
    span.BeamCount = Int(building, "Bld_MainBeamCount");
    const int n = span.BeamCount;
    QList<double> dead;
    QString problem;
    // Without at least one beam there is no length to decode against, so the field is treated as
    // empty.
    const TBlobRead read =
        n >= 1 ? DecodeFixedData(buildAdd.value(QStringLiteral("FixedData")).toByteArray(), n, dead, &problem)
               : TBlobRead::Empty;
    if (read == TBlobRead::Damaged)
        throw ESpanNotCalculable(QStringLiteral("Расчет не выполнен. ") + FixedDataDamagedText(problem));
    // An all-zero set counts as missing, and so does an empty list, for which all_of is true.
    if (read != TBlobRead::Ok || std::all_of(dead.begin(), dead.end(), [](double value) { return value == 0.0; })) {
        ShowMessageBox(QStringLiteral("Расчет не выполнен.\r\rНельзя прочитать сведения о постоянной нагрузке. "
                                      "Возможно изменилось количество балок после ввода дополнительных данных для "
                                      "расчета."),
                       QStringLiteral("Внимание"), MB_OK | MB_ICONERROR);
        return false;
    }
    span.DeadMoments.assign(dead.begin(), dead.end());
    span.MaxDeadMoment = MaxAbs(span.DeadMoments);
    span.DiaphragmCount = Int(building, "Bld_CrossBeamCount");
    span.SpanLength = Num(building, "Bld_Lmax");
    span.FlangeWidth = Num(buildAdd, "Add_FlangeWidth");
    const double area = Num(buildAdd, "Add_DiaphArmatureArea");
    // Kept as it is when the area is not positive; DiaphragmArm then stays 0.
    span.Fci = area;
    if (area > 0.0) {
        // For a slab thickness of 0.2, a cross-beam height of 1.0 and a fix of 5, the arm is 0.1 +
        // (1.0 - 0.05) = 1.05.
        span.DiaphragmArm = 0.5 * Num(buildAdd, "Add_ConsoleSlabThickness")
                            + (Num(building, "Bld_CrossBeamHeight") - 0.01 * Num(buildAdd, "Add_DiaphArmatureFix"));
        // Fewer than two diaphragms leave no inner diaphragm to reinforce, never a negative area.
        const int inner = std::max(span.DiaphragmCount - 2, 0);
        // An area of 20 with 5 diaphragms on a 15 m span gives 20 * 0.0001 * 3 / 15 = 0.0004. A
        // zero span length only avoids the division here; CheckSpanCalcData rejects it later.
        span.Fci = span.SpanLength != 0.0 ? area * 0.0001 * inner / span.SpanLength : 0.0;
    }
    span.Jy = Num(buildAdd, "Add_Jz");
    span.Jk = Num(buildAdd, "Add_Jk");
    span.Jx = Num(buildAdd, "Add_Jx");
    span.Jxk = Num(buildAdd, "Add_Jxk");
    span.NN = 2 * n;
    // AllocGrillage raises ESpanNotCalculable for more terms than TGrillage::MaxTerms, so raising
    // this means raising that limit and the size of TGrillageForce::Terms too.
    span.MM = 30;
    TCarriagewayData &way = span.Carriageway;
    way.B = Num(building, "Bld_Width_B");
    way.T1 = Num(building, "Bld_Width_T1");
    way.C1 = Num(building, "Bld_Width_C1");
    way.G = Num(building, "Bld_Width_G");
    way.C2 = Num(building, "Bld_Width_C2");
    way.T2 = Num(building, "Bld_Width_T2");
    way.SpanLength = span.SpanLength;
    way.StripeCount = Int(buildAdd, "Add_StripeCount");
    way.SafetyStripe = SafetyBandWidth(way.G);
    // Moves the start of the roadway from the edge of the full width B to the left edge of the
    // outermost flange, taking the beams as centred under B. With T1 = 1, C1 = 0.5, B = 11 and six
    // flanges of 1.7, it is 1.5 - (11 - 10.2) / 2 = 1.1.
    way.YWay = way.T1 + way.C1 - (way.B - n * span.FlangeWidth) / 2;
    span.FlangesWidth = n * span.FlangeWidth;
    // Needs way.G and way.SafetyStripe set above; TooNarrow compares it with the vehicle's track.
    span.ClearWidth = way.G - 2 * way.SafetyStripe;
    span.Ea = Num(buildAdd, "Add_Es");
    span.Eb = Num(buildAdd, "Add_Eb");
    span.Gb = 0.4 * span.Eb;
    span.LimitMoment = Num(buildAdd, "Add_LimitMoment");
    span.DesignLoads = Int(building, "Bld_ProjectLoads");
    return true;
}

double NormativeMoment(TGrillage &grillage, const TStateFactors &stateFactors, const TSpanCalcData &span, TCalcLog &log)
{
    // Any other code returns 0 before anything is solved or logged, and the caller then relies on
    // the limit moment alone.
    static constexpr int Codes[] = {1, 2, 3, 4, 5, 6, 8, 10};
    if (std::find(std::begin(Codes), std::end(Codes), span.DesignLoads) == std::end(Codes))
        return 0.0;
    const double kg = stateFactors.Kg;
    const double ks = stateFactors.Ks;
    QIODevice *file = log.File();
    // The crowd is solved first because its moments are added to the stream's rows below.
    TCrowdLoads crowd(span.BeamCount, span.Carriageway, span.FlangesWidth);
    SolveSet(grillage, crowd, span);
    crowd.CalcAndLogMoments(file);
    TDesignedLoads stream(span.DesignLoads, span.Carriageway, kg, span.BeamCount, 1);
    SolveSet(grillage, stream, span);
    // Has to come after the stream's own rows are solved and before its moments are totalled and
    // logged.
    stream.AddCrowdMoments(crowd);
    stream.CalcAndLogMoments(file);
    TDesignedLoads single(span.DesignLoads, span.Carriageway, ks, span.BeamCount, 2);
    SolveSet(grillage, single, span);
    single.CalcAndLogMoments(file);
    // Each maximum is multiplied by its factor before the comparison: 800 * 1.2 = 960 wins over
    // 900 * 1.0 = 900.
    return std::max(MaxRowAbs(stream, span) * kg, MaxRowAbs(single, span) * ks);
}

TPassageResult CalcSpanPassageData(TMovingLoad &vehicle, TSpanCalcData &span, const TCoeffiicientsList &variants,
                                   const TStateFactors &stateFactors, TCalcLog &log)
{
    TPassageResult result;
    // Repeated here because this function can also be called directly with data already read.
    // Nothing is logged in this case.
    if (TooNarrow(vehicle, span))
        return TooNarrowResult();
    bool headingWritten = false;
    try {
        CheckSpanCalcData(span);
        // Comes after the data check, so the length is already known to be finite and within 0 < L
        // <= MaxSpanLength.
        vehicle.PlaceForMaxMoment(span.SpanLength);
        LogHeading(log, span);
        headingWritten = true;
        TGrillage grillage;
        double mr = 0.0;
        double ma = 0.0;
        const int count = int(variants.size());
        // A system that cannot be solved says which variant; the caller adds the span.
        const auto build = [&](int number) {
            try {
                // Reads span.Variant, which must match the number passed in; 0 stands for the
                // unweakened grillage. The rethrown exception is not caught by the handler at the
                // end, so it leaves the function while the scope frees the grillage.
                grillage.BuildGrillageMatrices(span);
            } catch (const ESingularGrillage &e) {
                const QString which = number > 0 ? QStringLiteral("вариант коэффициентов %1").arg(number)
                                                 : QStringLiteral("без ослаблений");
                const QString text = QStringLiteral("Расчет не выполнен, %1: %2.").arg(which, e.Message());
                log.Writeln(text);
                throw ESingularGrillage(text);
            }
        };
        // One pass more than there are variants: with two, v = 0 and 1 use them and v = 2 runs
        // unweakened, logged as number 3.
        for (int v = 0; v <= count; ++v) {
            span.Variant = v < count ? variants[std::size_t(v)].get() : nullptr;
            TGrillageScope scope(grillage, span);
            build(v < count ? v + 1 : 0);
            const TVariantMoments moments = CalcVariant(grillage, vehicle, span, v + 1, log);
            // The two maxima are kept apart, so they may come from different variants.
            mr = std::max(mr, moments.Risky);
            ma = std::max(ma, moments.Axis);
        }
        span.Variant = nullptr;
        double mn = 0.0;
        {
            // The loop's last scope has freed its grillage, so the unweakened one is built again
            // for the design loads.
            TGrillageScope scope(grillage, span);
            build(0);
            mn = NormativeMoment(grillage, stateFactors, span, log);
        }
        // Must precede the test below: a NaN would fail mn > 0.0 and pass for a span without a
        // normative moment.
        CheckFinite(mn, QStringLiteral("нормативного момента"));
        const double md = span.MaxDeadMoment;
        double risky = 0.0;
        double axisFactor = 0.0;
        QString riskyFormula;
        QString axisFormula;
        // Without a normative moment both factors stay 0 and the formulas stay empty, so the log
        // shows the bare factors.
        if (mn > 0.0) {
            // The dead-load moment counts on both sides. With mr = 900, ma = 700, mn = 1000 and md
            // = 500 the factors are 1400 / 1500 = 0.933 and 1200 / 1500 = 0.8.
            risky = (mr + md) / (mn + md);
            axisFactor = (ma + md) / (mn + md);
            riskyFormula = Format(QStringLiteral("(%f + %f)/(%f + %f) = "), {mr, md, mn, md});
            axisFormula = Format(QStringLiteral("(%f + %f)/(%f + %f) = "), {ma, md, mn, md});
        }
        // The formulas are already formatted and hold no percent signs, so joining them into the
        // format adds no placeholders; the arguments serve only the three written here.
        log.Writeln(Format(QStringLiteral("Принятый момент от нормативной нагрузки: %f\r\nКоэффициент загружения:\t")
                               + riskyFormula + QStringLiteral("%4.3f\r\n") + QStringLiteral("При движении по оси:\t")
                               + axisFormula + QStringLiteral("%4.3f\r\n"),
                           {mn, risky, axisFactor}));
        const double ml = span.LimitMoment;
        if (ml > 0.0) {
            // The limit moment is compared with the whole load, dead part included: 1400 against a
            // limit of 1600 gives 0.875.
            const double u = (mr + md) / ml;
            const double w = (ma + md) / ml;
            log.Writeln(Format(QStringLiteral("Предельный момент из условия прочности (трещиностойкости): %fкН·м\r\n"
                                              "Коэффициент загружения:\t(%f + %f)/%f = %4.3f\r\nПри движении по "
                                              "оси:\t(%f + %f)/%f = %4.3f\r\n"),
                               {ml, mr, md, ml, u, ma, md, ml, w}));
            // The less favourable check decides: 0.933 from the normative load stays over 0.875
            // from the limit.
            risky = std::max(risky, u);
            axisFactor = std::max(axisFactor, w);
            log.Writeln(Format(QStringLiteral("Принятые значения:\r\nКоэффициент загружения:\t%4.3f\r\nПри движении по "
                                              "оси:\t%4.3f\r\n"),
                               {risky, axisFactor}));
        } else if (risky == 0.0 && axisFactor == 0.0) {
            // With neither moment to compare against, factors of 0 would read as an unloaded span,
            // so the calculation is refused.
            throw ESpanNotCalculable(QStringLiteral("Расчет не выполнен: нет ни момента от нормативной нагрузки, ни "
                                                    "предельного момента."));
        }
        CheckFinite(risky, QStringLiteral("коэффициента загружения"));
        CheckFinite(axisFactor, QStringLiteral("коэффициента загружения при движении по оси"));
        result.RiskyFactor = risky;
        result.AxisFactor = axisFactor;
    } catch (const ESpanNotCalculable &e) {
        // Drops the borrowed pointer, since the caller's span may outlive the variant list.
        span.Variant = nullptr;
        LogNotCalculable(log, e, headingWritten);
        result = TPassageResult{PassageNotPerformed, 0.0, 0.0};
    }
    return result;
}

TPassageResult CalcSpanPassage(TMovingLoad &vehicle, const TRecordValues &building, const TRecordValues &buildAdd,
                               const TStateFactors &stateFactors, TCalcLog &log)
{
    TSpanCalcData span;
    TCoeffiicientsList variants;
    try {
        // The user has already seen the message box, so no log line is written.
        if (!ReadSpanCalcData(building, buildAdd, span))
            return TPassageResult{PassageNoData, 0.0, 0.0};
        // Tested before the coefficients are decoded, so a damaged coefficient field does not hide
        // a carriageway that is too narrow.
        if (TooNarrow(vehicle, span))
            return TooNarrowResult();
        bool changed = false;
        QByteArray field = buildAdd.value(QStringLiteral("Coeffiicients")).toByteArray();
        qsizetype stored = 0;
        try {
            // Checks the field against the beam count; only the number of variants is kept, and
            // the items are loaded from the same bytes below.
            stored = ReadCoefficientVariants(field, span.BeamCount, changed).size();
        } catch (const EDamagedBlob &e) {
            // Rethrown as ESpanNotCalculable so that the handler below logs it and returns state
            // 1.
            throw ESpanNotCalculable(QStringLiteral("Расчет не выполнен. ") + e.Message());
        }
        // The checked field's variants follow its two counts in the items' own stream layout.
        QBuffer stream(&field);
        stream.open(QIODevice::ReadOnly);
        // Skips the two counts, 8 bytes in all.
        if (stored > 0)
            stream.seek(8);
        for (qsizetype i = 0; i < stored; ++i) {
            auto item = std::make_unique<TCoeffiicientsItem>();
            item->SetBeamCount(span.BeamCount);
            item->LoadFromStream(stream);
            // The list owns the items and lives until the calculation returns, which span.Variant
            // relies on.
            variants.push_back(std::move(item));
        }
    } catch (const ESpanNotCalculable &e) {
        // No heading has been logged at this stage, so the title goes out with the reason.
        LogNotCalculable(log, e, false);
        return TPassageResult{PassageNotPerformed, 0.0, 0.0};
    }
    return CalcSpanPassageData(vehicle, span, variants, stateFactors, log);
}
