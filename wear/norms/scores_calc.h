#pragma once

// The priority scores of repair planning from the checked "Scores.Dat", and the calculator that keeps the last
// result of each.

#include "wear/numeric/scores.h"

#include <memory>

inline constexpr std::int32_t TonnageScoreId = 1;
inline constexpr std::int32_t AgeScoreId = 2;
inline constexpr std::int32_t DamageScoreId = 3;
inline constexpr std::int32_t SpeedScoreId = 4;
inline constexpr std::int32_t RepairFactorId = 5;

// New score tables from the last passed check of "Scores.Dat"; ENormFileError when they cannot be made.
std::shared_ptr<IScores> CreateScores();

class TCalculatorScore
{
public:
    explicit TCalculatorScore(std::shared_ptr<IScores> scores);

    double TonnageScore = 0.0;
    double AgeScore = 0.0;
    double DamageScore = 0.0;
    double SpeedScore = 0.0;
    double RepairFactor = 0.0;

    void CalcTonnageScore(double x);
    void CalcAgeScore(int years);
    void CalcDamageScore(double x);
    // The allowed speed divided by the road's design speed.
    void CalcSpeedScore(double x);
    void CalcRepairFactor(double x);

    const IScores &Scores() const noexcept { return *m_scores; }

private:
    std::shared_ptr<IScores> m_scores;
};

// The program-wide calculator over the tables of the last passed check, made anew when they were read anew;
// ENormFileError when they cannot be made.
TCalculatorScore *GetCalculatorScore();
void ReleaseCalculatorScore();

// The program-wide calculator when one was made from a passed check; null otherwise. No check is made.
TCalculatorScore *KeptCalculatorScore();
// A calculator over "Scores.Dat" at its settings path as it stands, unchecked; null when it cannot be read or
// does not parse. For the repair cost, which is written also when the file fails its check.
std::unique_ptr<TCalculatorScore> ReadUncheckedCalculatorScore();

// The check and the calculator: null when the file fails its check (with the warning, when asked) or its tables
// cannot be made (reported once per batch).
TCalculatorScore *PrepareCalculatorScore(bool showMessage);
