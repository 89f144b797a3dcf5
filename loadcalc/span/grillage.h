#pragma once

// The grillage of one span structure: the beams side by side, joined by longitudinal joints, solved term by term
// of a sine series along the span. One object per calculation, used on one thread: AllocGrillage,
// BuildGrillageMatrices, then SolveGrillage any number of times, then FreeGrillage (or destruction).

#include "platform/base/exceptions.h"
#include "wear/numeric/matrix.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct TSpanCalcData;
class TLoad;

// The span cannot be calculated from its data (fewer than two beams, a zero divisor, a force outside the
// flanges, a result that is not a number). Message: the log line saying why. The span ends as not performed.
class ESpanNotCalculable : public Exception
{
public:
    using Exception::Exception;
};

// A term's system cannot be solved (ESingularSystem of the solver). Message: which term and why, for the caller
// to put the variant and the span in front.
class ESingularGrillage : public Exception
{
public:
    using Exception::Exception;
};

// One force as the load vector sees it: lateral position y (from the left edge of the outermost flange) and its
// series coefficient of every term, term 1 first. A force that does not act (a wheel off the span) is not listed.
struct TGrillageForce
{
    double Y = 0.0;
    std::array<double, 30> Terms{};
};

class TGrillage
{
public:
    static constexpr int MaxTerms = 30;
    static constexpr int MaxBeams = 100;

    TGrillage() = default;
    ~TGrillage();
    TGrillage(const TGrillage &) = delete;
    TGrillage &operator=(const TGrillage &) = delete;

    // Raises ESpanNotCalculable for fewer than two beams, more than MaxBeams, or more terms than there is room for.
    void AllocGrillage(TSpanCalcData &span);
    // The variant's factors, then one factorised system per term. Raises ESpanNotCalculable for a zero divisor,
    // ESingularGrillage for a system that cannot be solved.
    void BuildGrillageMatrices(const TSpanCalcData &span);
    // Beam moments of the load (span.BeamCount of them), scaled to add up to its static mid-span moment.
    void SolveGrillage(const TLoad &load, const TSpanCalcData &span, std::span<double> moments);
    void FreeGrillage(TSpanCalcData &span);

    // The forces of a load as the load vector takes them; raises ESpanNotCalculable for one outside the flanges.
    static std::vector<TGrillageForce> GrillageForces(const TLoad &load, const TSpanCalcData &span);
    // SolveGrillage over forces already taken, for a load whose static moment is known.
    void SolveForces(std::span<const TGrillageForce> forces, double midspanMoment, const TSpanCalcData &span,
                     std::span<double> moments);

    // The system of term K (1-based) for the given factors, before factorisation.
    static std::unique_ptr<TMatrix> TermMatrix(const TSpanCalcData &span, int k, std::span<const double> beamFactors,
                                               std::span<const double> jointFactors);
    // The load block of term K (1-based) for the forces, before solving.
    static std::vector<double> TermLoad(std::span<const TGrillageForce> forces, const TSpanCalcData &span, int k,
                                        std::span<const double> jointFactors);
    // Beam moments from the solutions of every term, term after term, before scaling.
    static std::vector<double> BeamMoments(std::span<const double> solutions, const TSpanCalcData &span,
                                           std::span<const double> beamFactors);

    const std::vector<double> &BeamFactors() const noexcept { return m_beamFactors; }
    const std::vector<double> &JointFactors() const noexcept { return m_jointFactors; }
    const TSolveSystem *TermSolver(int k) const { return m_termSolvers.at(std::size_t(k - 1)).get(); }
    bool Allocated() const noexcept { return m_allocated; }

private:
    void CheckBuilt() const;

    std::array<std::unique_ptr<TSolveSystem>, MaxTerms> m_termSolvers;
    std::vector<double> m_beamFactors;
    std::vector<double> m_jointFactors;
    std::vector<double> m_loadBlock;
    std::int32_t m_nn = 0;
    std::int32_t m_mm = 0;
    bool m_allocated = false;
    bool m_built = false;
};

// Raises ESpanNotCalculable naming the value unless it is finite.
void CheckFinite(double value, const QString &name);
// The longest span the load-passage check takes, m.
inline constexpr double MaxSpanLength = 1000.0;

// Raises ESpanNotCalculable for data the grillage cannot take: fewer than two beams or more than MaxBeams, a
// dead-load moment missing for a beam, a zero or non-finite L, a, Jy, Jx, Jxk or Eb, an L outside 0 < L <=
// MaxSpanLength.
void CheckSpanCalcData(const TSpanCalcData &span);
