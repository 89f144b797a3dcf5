#pragma once

// The repair-plan evaluation's priority scores over the checked "Scores.Dat" of the wear norms: the program's wear
// gives them, and the benchmark's plain loop asks the same calculator through them.

#include "loadcalc/repair/plan_wear.h"

class TCalculatorScore;

class TProgramPlanScores : public IPlanScores
{
public:
    explicit TProgramPlanScores(TCalculatorScore *calculator)
        : m_calculator(calculator)
    {}
    double AgeScore(int years) override;
    double DamageScore(double wear) override;
    double TonnageScore(double tonnage) override;
    double SpeedScore(double ratio) override;

private:
    TCalculatorScore *m_calculator;
};
