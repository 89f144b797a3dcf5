/*
 * Finds how a load is shared among the beams of a span structure, as the midspan bending moment of
 * each. The load is expanded into a series along the span, and each term has its own system of 2n
 * equations for n beams. AllocGrillage sets the sizes, BuildGrillageMatrices then makes one solver
 * per term, and SolveGrillage or SolveForces uses them for each load. After a change of the span's
 * data or factors the matrices must be built again, since the solvers keep the earlier ones.
 */
#include "grillage.h"

#include "coefficients_item.h"
#include "span_calc_data.h"

#include "loadcalc/loads/loads.h"

#include <QStringLiteral>

#include <algorithm>
#include <cmath>
#include <numbers>

void CheckFinite(double value, const QString &name)
{
    if (!std::isfinite(value))
        throw ESpanNotCalculable(QStringLiteral("Расчет не выполнен: значение %1 не является числом.").arg(name));
}

namespace {

// Refuses zero, NaN and infinity; the sign is not looked at.
void CheckDivisor(double value, const char *name)
{
    if (value == 0.0 || !std::isfinite(value))
        throw ESpanNotCalculable(
            QStringLiteral("Расчет не выполнен: нулевое или неверное значение %1.").arg(QString::fromUtf8(name)));
}

void CheckBeamCount(const TSpanCalcData &span)
{
    // The equations need at least one joint: with a single beam there would be no jointFactors[0]
    // to read.
    if (span.BeamCount < 2)
        throw ESpanNotCalculable(
            QStringLiteral("Расчет не выполнен: количество балок (%1) меньше двух.").arg(span.BeamCount));
    // Thirty dense systems of 2n unknowns: a damaged count must not ask for gigabytes.
    if (span.BeamCount > TGrillage::MaxBeams)
        throw ESpanNotCalculable(QStringLiteral("Расчет не выполнен: количество балок (%1) больше %2.")
                                     .arg(span.BeamCount)
                                     .arg(TGrillage::MaxBeams));
}

void CheckGrillageData(const TSpanCalcData &span)
{
    CheckBeamCount(span);
    CheckDivisor(span.SpanLength, "L");
    CheckDivisor(span.FlangeWidth, "a");
    // Every beam moment is proportional to Jy: without it all of them are 0 and the span would pass on its dead
    // load alone.
    CheckDivisor(span.Jy, "Jy");
    CheckDivisor(span.Jx, "Jx");
    CheckDivisor(span.Jxk, "Jxk");
    CheckDivisor(span.Eb, "Eb");
}

} // namespace

void CheckSpanCalcData(const TSpanCalcData &span)
{
    CheckGrillageData(span);
    // The column loads put an axle every few metres of the span and search the train over all of them: a damaged
    // length must not make that endless. No beam span comes near the bound.
    if (!(span.SpanLength > 0.0 && span.SpanLength <= MaxSpanLength))
        throw ESpanNotCalculable(QStringLiteral("Расчет не выполнен: расчетный пролет %1 м вне 0..%2 м.")
                                     .arg(span.SpanLength)
                                     .arg(MaxSpanLength));
    if (span.DeadMoments.size() != std::size_t(span.BeamCount))
        throw ESpanNotCalculable(QStringLiteral("Расчет не выполнен: моменты от постоянной нагрузки даны не для "
                                                "каждой балки."));
}

TGrillage::~TGrillage() = default;

// Gives every beam two unknowns: 6 beams and 5 terms make NN 12 and a load block of 60 entries,
// where term k starts at (k - 1) * 12. The old solvers are dropped, so BuildGrillageMatrices must
// follow before anything is solved.
void TGrillage::AllocGrillage(TSpanCalcData &span)
{
    CheckBeamCount(span);
    if (span.MM < 1 || span.MM > MaxTerms)
        throw ESpanNotCalculable(
            QStringLiteral("Расчет не выполнен: число членов ряда %1 вне 1..%2.").arg(span.MM).arg(MaxTerms));
    span.NN = 2 * span.BeamCount;
    m_nn = span.NN;
    m_mm = span.MM;
    for (auto &solver : m_termSolvers)
        solver.reset();
    m_beamFactors.assign(std::size_t(span.BeamCount), 1.0);
    m_jointFactors.assign(std::size_t(span.BeamCount - 1), 1.0);
    m_loadBlock.assign(std::size_t(m_mm) * std::size_t(m_nn), 0.0);
    m_allocated = true;
    m_built = false;
}

void TGrillage::FreeGrillage(TSpanCalcData &)
{
    for (auto &solver : m_termSolvers)
        solver.reset();
    m_beamFactors.clear();
    m_jointFactors.clear();
    m_loadBlock.clear();
    m_allocated = false;
    m_built = false;
}

std::unique_ptr<TMatrix> TGrillage::TermMatrix(const TSpanCalcData &span, int k, std::span<const double> beamFactors,
                                               std::span<const double> jointFactors)
{
    CheckGrillageData(span);
    const int n = span.BeamCount;
    const int nn = 2 * n;
    const double a = span.FlangeWidth;
    const double A = span.Fci * span.Ea * span.DiaphragmArm * span.DiaphragmArm / (a * a * a);
    const double h = a / (12.0 * span.Eb * span.Jx);
    const double t = k * std::numbers::pi / span.SpanLength;
    // Bending grows with the fourth power of k and torsion with the square: for k = 2 they are 16
    // and 4 times their values for k = 1.
    const double bt = (span.Eb / 4.0) * span.Jy * t * t * t * t;
    const double tt = (span.Gb / (a * a)) * span.Jk * t * t;

    auto matrix = std::make_unique<TMatrix>(nn, nn);
    double *cells = matrix->Data();
    const auto m = [cells, nn](int row, int col) -> double & {
        return cells[row * nn + col];
    };

    for (int j = 0; j < n; ++j) {
        // Bending resists the sum of the two edge deflections and torsion their difference, hence
        // bt + tt on the diagonal and bt - tt beside it. An inner line borders two beams and
        // collects from both, so the cells are added to.
        const double beta = beamFactors[std::size_t(j)];
        m(j, j) += (bt + tt) * beta;
        m(j + 1, j + 1) += (bt + tt) * beta;
        m(j, j + 1) += (bt - tt) * beta;
        m(j + 1, j) += (bt - tt) * beta;
    }
    static constexpr double Pattern[3][3] = {{1, -2, 1}, {-2, 4, -2}, {1, -2, 1}};
    for (int j = 0; j <= n - 2; ++j) {
        // Pattern is the second difference 1, -2, 1 multiplied by itself, so this stiffness
        // resists a change of slope across the joint's line j + 1.
        const double gamma = A * jointFactors[std::size_t(j)];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m(j + r, j + c) += gamma * Pattern[r][c];
    }
    for (int j = 0; j <= n - 2; ++j) {
        // Row and column of joint j, which lies on line j + 1. The two coupling blocks have
        // opposite signs, and each of their cells is written once, so plain assignment is enough.
        const int r = n + 1 + j;
        m(j, r) = -1.0 / a;
        m(j + 1, r) = 2.0 / a;
        m(j + 2, r) = -1.0 / a;
        m(r, j) = 1.0 / a;
        m(r, j + 1) = -2.0 / a;
        m(r, j + 2) = 1.0 / a;
    }
    // Takes neighbouring joints in pairs, so with two beams it does not run. An inner joint gets
    // 14 and 1 from the pair it opens and another 1 from the pair it closes.
    for (int j = 0; j <= n - 3; ++j) {
        const int r = n + 1 + j;
        const double f0 = jointFactors[std::size_t(j)];
        const double f1 = jointFactors[std::size_t(j + 1)];
        // Fourteen, not one: the three-moment pattern of the joints sums to 16 h/2 on the diagonal.
        m(r, r) += (h / 2.0) * (14.0 / f0 + 1.0 / f1);
        m(r, r + 1) += h * (1.0 / f0 + 1.0 / f1);
        m(r + 1, r) += h * (1.0 / f0 + 1.0 / f1);
        m(r + 1, r + 1) += (h / 2.0) / f0;
    }
    // The end joints border the outer beams, whose stiffness is Jxk: the ratio Jx / Jxk replaces
    // the Jx contained in h. The last joint opens no pair in the loop above, so it gets its 14
    // here. With two beams both lines add to the same cell, that of the only joint.
    m(n + 1, n + 1) += (h / 2.0) * span.Jx / (jointFactors[0] * span.Jxk);
    const double f = jointFactors[std::size_t(n - 2)];
    m(2 * n - 1, 2 * n - 1) += (h / 2.0) * (14.0 / f + span.Jx / (f * span.Jxk));

    // Catches what the divisor checks do not cover, such as a NaN in Ea, Gb or a factor, or an
    // overflow, before it reaches the solver.
    for (int i = 0; i < nn * nn; ++i)
        if (!std::isfinite(cells[i]))
            throw ESpanNotCalculable(
                QStringLiteral("Расчет не выполнен: матрица члена ряда %1 содержит не число.").arg(k));
    return matrix;
}

void TGrillage::BuildGrillageMatrices(const TSpanCalcData &span)
{
    if (!m_allocated)
        throw ESpanNotCalculable(QStringLiteral("Расчет не выполнен: ростверк не подготовлен."));
    CheckGrillageData(span);
    const auto n = std::size_t(span.BeamCount);
    const TCoeffiicientsItem *variant = span.Variant;
    // A variant made for another number of beams is passed over, and the span is calculated
    // unweakened.
    if (variant && variant->BeamCount() == span.BeamCount) {
        for (std::size_t j = 0; j < n; ++j)
            m_beamFactors[j] = variant->BeamFactor(int(j));
        for (std::size_t j = 0; j + 1 < n; ++j) {
            const double factor = variant->JointFactor(int(j));
            // The matrix and the loads divide by joint factors, so 0 becomes 0.0001, which makes
            // the joint 10000 times as compliant as an unweakened one. Beam factors only multiply
            // and may stay 0.
            m_jointFactors[j] = factor == 0.0 ? 0.0001 : factor;
        }
    } else {
        std::fill(m_beamFactors.begin(), m_beamFactors.end(), 1.0);
        std::fill(m_jointFactors.begin(), m_jointFactors.end(), 1.0);
    }
    // Stays false until every term has its solver, so after an exception part-way CheckBuilt
    // refuses to solve with a mixed set.
    m_built = false;
    for (int k = 1; k <= m_mm; ++k) {
        try {
            m_termSolvers[std::size_t(k - 1)] =
                std::make_unique<TSolveSystem>(m_nn, TermMatrix(span, k, m_beamFactors, m_jointFactors));
        } catch (const ESingularSystem &) {
            // Beams without stiffness leave the deflection lines free to move together: nothing holds them.
            const bool noBeams =
                std::all_of(m_beamFactors.begin(), m_beamFactors.end(), [](double f) { return f == 0.0; });
            throw ESingularGrillage(QStringLiteral("система уравнений ростверка вырождена (член ряда %1): %2")
                                        .arg(k)
                                        .arg(noBeams ? QStringLiteral("коэффициенты жесткости всех балок равны 0")
                                                     : QStringLiteral("жесткости балок и стыков не хватает для "
                                                                      "решения")));
        }
    }
    m_built = true;
}

void TGrillage::CheckBuilt() const
{
    if (!m_built)
        throw ESpanNotCalculable(QStringLiteral("Расчет не выполнен: матрицы ростверка не построены."));
}

namespace {

// Adds the forces' share of term K into its block of 2n entries.
void AddTermLoad(std::span<const TGrillageForce> forces, const TSpanCalcData &span, int k,
                 std::span<const double> jointFactors, double *block)
{
    const int n = span.BeamCount;
    const double a = span.FlangeWidth;
    const double eb = span.Eb;
    for (const TGrillageForce &force : forces) {
        const double y = force.Y;
        const double e = force.Terms[std::size_t(k - 1)];
        // GrillageForces keeps y within the flanges, so i + 1 <= n and every entry below lies in the block.
        const int i = int(std::trunc(y / a));
        const double o = y - i * a;
        block[i] += (a - o) * e;
        block[i + 1] += o * e;
        // s goes to the joint on the far side of the loaded beam and s1 to the one on the near
        // side. They are mirror images, each the other with o and a - o exchanged; both are 0 for
        // a force right on an edge line and equal at mid-flange.
        const double s = (o * o + (a - o) * (2 * o + a) / 2) * (a - o) * o / 3 / (a * a) / eb;
        const double s1 = (((a - o) * (a - o) + (3 * a - 2 * o) * o / 2) * o * (a - o) / 3) / (a * a) / eb;
        // The loaded beam counted from 1. An outer beam has one joint and uses Jxk; an inner one
        // has two and uses Jx with the mean of their factors. For y at the full width w is n + 1
        // and no branch applies, which loses nothing because o, s and s1 are 0 there.
        const int w = i + 1;
        if (w == 1) {
            block[n + 1] += s / (jointFactors[0] * span.Jxk) * e;
        } else if (w > 1 && w < n) {
            const double joint = ((jointFactors[std::size_t(w - 2)] + jointFactors[std::size_t(w - 1)]) / 2) * span.Jx;
            block[n + w] += s / joint * e;
            block[n + w - 1] += s1 / joint * e;
        } else if (w == n) {
            block[2 * n - 1] += s1 / (jointFactors[std::size_t(n - 2)] * span.Jxk) * e;
        }
    }
}

} // namespace

std::vector<double> TGrillage::TermLoad(std::span<const TGrillageForce> forces, const TSpanCalcData &span, int k,
                                        std::span<const double> jointFactors)
{
    std::vector<double> block(std::size_t(2 * span.BeamCount), 0.0);
    AddTermLoad(forces, span, k, jointFactors, block.data());
    return block;
}

// Takes the solved terms one after another, 2n values each, and sums them into the moment of each
// beam at midspan.
std::vector<double> TGrillage::BeamMoments(std::span<const double> solutions, const TSpanCalcData &span,
                                           std::span<const double> beamFactors)
{
    const int n = span.BeamCount;
    const std::size_t nn = std::size_t(2 * n);
    const double pl = std::numbers::pi / span.SpanLength;
    const std::size_t terms = solutions.size() / nn;
    std::vector<double> moments(std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::size_t kk = 0; kk < terms; ++kk) {
            const double k = double(kk + 1);
            const double *u = solutions.data() + kk * nn;
            // The sine at midspan runs 1, 0, -1, 0, so even terms add nothing beyond rounding. k *
            // k comes from differentiating the deflection twice; the mean of the two edge
            // deflections, through the 0.5 below, is that of the beam's axis.
            sum += std::sin(k * std::numbers::pi / 2) * k * k * (u[i] + u[i + 1]);
        }
        moments[std::size_t(i)] = pl * pl * sum * span.Eb * span.Jy * beamFactors[std::size_t(i)] * 0.5;
    }
    return moments;
}

// Turns the load's items into forces with a position across the span and their series terms. Items
// that are not a TPower are skipped.
std::vector<TGrillageForce> TGrillage::GrillageForces(const TLoad &load, const TSpanCalcData &span)
{
    CheckGrillageData(span);
    const double length = span.SpanLength;
    const double a = span.FlangeWidth;
    const double width = span.BeamCount * a;
    const auto *moving = dynamic_cast<const TMovingLoad *>(&load);
    const double offsetX = moving ? moving->OffsetX : 0.0;
    std::vector<TGrillageForce> forces;
    forces.reserve(std::size_t(load.Count()));
    for (int index = 0; index < load.Count(); ++index) {
        const TAnyPower *any = load.Items(index);
        const auto *power = dynamic_cast<const TPower *>(any);
        if (!power)
            continue;
        const bool divided = dynamic_cast<const TDivided *>(power) != nullptr;
        const double x = power->X + offsetX;
        // A single force on or beyond a support bends nothing and is left out; a TDivided is kept
        // whatever its X.
        if (!divided && (x <= 0.0 || x >= length))
            continue;
        TGrillageForce force;
        force.Y = power->Y;
        // A TDivided with X of exactly -1.0 keeps its own Y; the others shift with the load.
        if (!(divided && power->X == -1.0))
            force.Y += load.OffsetY;
        // Written as a negation so that a NaN is refused too. Six beams with a = 2 accept 0 to 12,
        // both ends included.
        if (!(force.Y >= 0.0 && force.Y <= width))
            throw ESpanNotCalculable(
                QStringLiteral("Расчет не выполнен: сила в точке y = %1 м лежит вне полок балок (0 .. %2 м).")
                    .arg(force.Y, 0, 'f', 3)
                    .arg(width, 0, 'f', 3));
        // All MaxTerms terms are filled, so the forces can be used with whatever number of terms
        // the grillage was allocated for.
        for (int k = 1; k <= MaxTerms; ++k)
            force.Terms[std::size_t(k - 1)] = any->GetSeriesTerm(k, length, a, offsetX);
        forces.push_back(force);
    }
    return forces;
}

void TGrillage::SolveForces(std::span<const TGrillageForce> forces, double midspanMoment, const TSpanCalcData &span,
                            std::span<double> moments)
{
    CheckBuilt();
    const std::size_t nn = std::size_t(m_nn);
    if (moments.size() < std::size_t(span.BeamCount) || span.BeamCount * 2 != m_nn)
        throw ESpanNotCalculable(QStringLiteral("Расчет не выполнен: размеры ростверка не совпадают с данными."));
    // AddTermLoad adds to the block, which still holds the solutions of the previous call.
    std::fill(m_loadBlock.begin(), m_loadBlock.end(), 0.0);
    for (int k = 1; k <= m_mm; ++k) {
        double *target = m_loadBlock.data() + std::size_t(k - 1) * nn;
        AddTermLoad(forces, span, k, m_jointFactors, target);
        // Solves in place: the term's loads are replaced by its deflections and joint unknowns,
        // which BeamMoments reads below.
        m_termSolvers[std::size_t(k - 1)]->Solve(std::span<double>(target, nn));
    }
    const std::vector<double> result = BeamMoments(m_loadBlock, span, m_beamFactors);
    double sum = 0.0;
    for (double value : result)
        sum += value;
    // The series is cut off after m_mm terms, so its moments are scaled to add up to the given
    // midspan moment: 30, 50 and 20 with a midspan moment of 120 become 36, 60 and 24. A sum that
    // is not positive leaves them unscaled.
    const double scale = sum > 0.0 ? midspanMoment / sum : 1.0;
    for (std::size_t i = 0; i < result.size(); ++i) {
        moments[i] = result[i] * scale;
        // An exception here leaves the moments of the earlier beams already written.
        CheckFinite(moments[i], QStringLiteral("изгибающего момента балки Б-%1").arg(i + 1));
    }
}

void TGrillage::SolveGrillage(const TLoad &load, const TSpanCalcData &span, std::span<double> moments)
{
    CheckBuilt();
    const std::vector<TGrillageForce> forces = GrillageForces(load, span);
    // The total comes from the load itself, not from the forces, so the beam shares are matched to
    // a value that does not depend on the series.
    SolveForces(forces, load.GetMidspanMoment(span.SpanLength), span, moments);
}
