// The span calculation of a ten-beam span with three variants, its data in memory, against the same term systems
// factored and solved by a plain dense LU with partial pivoting.
//   ratio solve: the grillage solvers' work (factorising every term system, solving every load) over the plain LU
//                of the same systems and right-hand sides;
//   ratio span:  the whole span calculation over the same plain LU work.

#include "median_reporter.h"

#include "loadcalc/loads/load_record.h"
#include "loadcalc/span/calc_log.h"
#include "loadcalc/span/grillage.h"
#include "loadcalc/span/span_passage.h"
#include "platform/ui/message_box.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr int Beams = 10;

TSpanCalcData MakeSpan()
{
    TSpanCalcData span;
    span.BeamCount = Beams;
    span.DiaphragmCount = 5;
    span.SpanLength = 18.0;
    span.FlangeWidth = 1.2;
    span.DiaphragmArm = 0.9;
    span.Fci = 0.00003;
    span.Jy = 0.09;
    span.Jk = 0.006;
    span.Jx = 0.0004;
    span.Jxk = 0.0003;
    span.Ea = 2.06e8;
    span.Eb = 3.25e7;
    span.Gb = 0.4 * span.Eb;
    span.MM = 30;
    span.NN = 2 * Beams;
    TCarriagewayData &way = span.Carriageway;
    way.B = Beams * span.FlangeWidth;
    way.T1 = 0.75;
    way.C1 = 0.25;
    way.G = 10.0;
    way.C2 = 0.25;
    way.T2 = 0.75;
    way.SpanLength = span.SpanLength;
    way.SafetyStripe = 1.5;
    way.YWay = way.T1 + way.C1;
    way.StripeCount = 2;
    span.ClearWidth = way.G - 2 * way.SafetyStripe;
    span.FlangesWidth = Beams * span.FlangeWidth;
    for (int i = 0; i < Beams; ++i)
        span.DeadMoments.push_back(420.0 + 3.0 * i);
    span.MaxDeadMoment = 447.0;
    span.LimitMoment = 2600.0;
    span.DesignLoads = 1;
    return span;
}

TCoeffiicientsList MakeVariants()
{
    TCoeffiicientsList variants;
    for (int v = 0; v < 3; ++v) {
        auto item = std::make_unique<TCoeffiicientsItem>();
        item->SetBeamCount(Beams);
        item->SetBeamFactor(v + 1, 0.8 - 0.1 * v);
        item->SetJointFactor(v + 3, 0.5);
        variants.push_back(std::move(item));
    }
    return variants;
}

std::unique_ptr<TMovingLoad> MakeVehicle()
{
    TLoadRecord record;
    record.Load_NumberAxes = 4;
    record.Load_DistanceOfAxes = QStringLiteral("3.5+1.4+1.4");
    record.Load_LoadOfAxes = QStringLiteral("9+13+13+13");
    record.Load_WheelsTrack = QStringLiteral("2.1*4");
    record.Load_Width = 2.6;
    record.Load_SafetyFactor = 1.1;
    record.Load_DynamicFactor = 1.2;
    return CreateMovingLoad(record);
}

// The systems the span calculation factors (three variants, the unweakened one, the normative one), with the
// number of right-hand sides each is solved for, and the loads' blocks.
struct TWorkload
{
    std::vector<std::vector<double>> Matrices; // per grillage and term, row after row
    std::vector<int> RightHandSides;           // per grillage and term
    std::vector<std::vector<double>> Loads;    // per term: one right-hand side
};

TWorkload MakeWorkload()
{
    TWorkload work;
    TSpanCalcData span = MakeSpan();
    const TCoeffiicientsList variants = MakeVariants();
    std::unique_ptr<TMovingLoad> vehicle = MakeVehicle();
    vehicle->PlaceForMaxMoment(span.SpanLength);
    vehicle->PlaceAcross(1, span.Carriageway);
    const std::vector<TGrillageForce> forces = TGrillage::GrillageForces(*vehicle, span);
    const std::vector<double> ones(Beams, 1.0);
    const std::vector<double> joints(Beams - 1, 1.0);
    for (int g = 0; g < 5; ++g) {
        const TCoeffiicientsItem *variant = g < 3 ? variants[std::size_t(g)].get() : nullptr;
        std::vector<double> jointFactors = variant ? variant->JointFactors() : joints;
        for (double &factor : jointFactors)
            if (factor == 0.0)
                factor = 0.0001;
        for (int k = 1; k <= 30; ++k) {
            const auto matrix = TGrillage::TermMatrix(span, k, variant ? variant->BeamFactors() : ones, jointFactors);
            work.Matrices.emplace_back(matrix->Data(), matrix->Data() + 4 * Beams * Beams);
            // 3 placements per variant; the normative grillage: 3 crowd, 5 stream (class А), 3 single loads.
            work.RightHandSides.push_back(g < 4 ? 3 : 11);
        }
    }
    for (int k = 1; k <= 30; ++k)
        work.Loads.push_back(TGrillage::TermLoad(forces, span, k, joints));
    return work;
}

const TWorkload &Work()
{
    static const TWorkload work = MakeWorkload();
    return work;
}

// Dense LU with partial pivoting, in place, then forward and back substitution.
void PlainLU(std::vector<double> &a, std::vector<int> &pivot, int n)
{
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[i * n + k]) > std::fabs(a[p * n + k]))
                p = i;
        pivot[k] = p;
        if (p != k)
            for (int j = 0; j < n; ++j)
                std::swap(a[k * n + j], a[p * n + j]);
        const double d = a[k * n + k];
        for (int i = k + 1; i < n; ++i) {
            const double f = a[i * n + k] /= d;
            for (int j = k + 1; j < n; ++j)
                a[i * n + j] -= f * a[k * n + j];
        }
    }
}

void PlainSolve(const std::vector<double> &a, const std::vector<int> &pivot, int n, double *b)
{
    for (int k = 0; k < n; ++k) {
        std::swap(b[k], b[pivot[k]]);
        for (int i = k + 1; i < n; ++i)
            b[i] -= a[i * n + k] * b[k];
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < n; ++j)
            s -= a[i * n + j] * b[j];
        b[i] = s / a[i * n + i];
    }
}

void BM_PlainLU(benchmark::State &state)
{
    const TWorkload &work = Work();
    const int n = 2 * Beams;
    std::vector<double> a;
    std::vector<int> pivot(static_cast<std::size_t>(n));
    std::vector<double> b;
    for (auto _ : state) {
        for (std::size_t s = 0; s < work.Matrices.size(); ++s) {
            a = work.Matrices[s];
            PlainLU(a, pivot, n);
            for (int r = 0; r < work.RightHandSides[s]; ++r) {
                b = work.Loads[s % 30];
                PlainSolve(a, pivot, n, b.data());
                benchmark::DoNotOptimize(b.data());
            }
        }
    }
}

void BM_TermSolvers(benchmark::State &state)
{
    const TWorkload &work = Work();
    const int n = 2 * Beams;
    std::vector<double> b;
    for (auto _ : state) {
        for (std::size_t s = 0; s < work.Matrices.size(); ++s) {
            auto matrix = std::make_unique<TMatrix>(n, n, false);
            std::copy(work.Matrices[s].begin(), work.Matrices[s].end(), matrix->Data());
            TSolveSystem solver(n, std::move(matrix));
            for (int r = 0; r < work.RightHandSides[s]; ++r) {
                b = work.Loads[s % 30];
                solver.Solve(b);
                benchmark::DoNotOptimize(b.data());
            }
        }
    }
}

void BM_SpanPassage(benchmark::State &state)
{
    const TCoeffiicientsList variants = MakeVariants();
    std::unique_ptr<TMovingLoad> vehicle = MakeVehicle();
    TCalcLog log; // closed: the calculation writes nothing
    for (auto _ : state) {
        TSpanCalcData span = MakeSpan();
        const TPassageResult result = CalcSpanPassageData(*vehicle, span, variants, TStateFactors{}, log);
        if (result.State != PassageCalculated)
            state.SkipWithError("the span was not calculated");
        benchmark::DoNotOptimize(result.RiskyFactor);
    }
}

} // namespace

BENCHMARK(BM_PlainLU)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TermSolvers)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpanPassage)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // A message of the calculation must never wait for an answer here.
    SetMessageBoxAnswerer([](const QString &, const QString &, unsigned) { return int(IDOK); });
    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ratio solve %.2f\n", reporter.Ratio("BM_TermSolvers", "BM_PlainLU"));
    std::printf("ratio span %.2f\n", reporter.Ratio("BM_SpanPassage", "BM_PlainLU"));
    return 0;
}
