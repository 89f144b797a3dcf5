/*
 * Turns the calculator's compute-then-read calls into plain return values; the calculator is
 * borrowed, not owned.
 */
#include "app/plan_scores_program.h"

#include "wear/norms/scores_calc.h"

double TProgramPlanScores::AgeScore(int years)
{
    // The result arrives in the calculator's field, so the read must follow the call.
    m_calculator->CalcAgeScore(years);
    return m_calculator->AgeScore;
}

double TProgramPlanScores::DamageScore(double wear)
{
    m_calculator->CalcDamageScore(wear);
    return m_calculator->DamageScore;
}

double TProgramPlanScores::TonnageScore(double tonnage)
{
    m_calculator->CalcTonnageScore(tonnage);
    return m_calculator->TonnageScore;
}

double TProgramPlanScores::SpeedScore(double ratio)
{
    m_calculator->CalcSpeedScore(ratio);
    return m_calculator->SpeedScore;
}
