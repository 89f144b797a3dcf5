/*
 * Keeps one program-wide calculator over the checked score tables and replaces it when the tables
 * are read anew. PrepareCalculatorScore is the full path: check the file, make or reuse the
 * tables, return the calculator. ReadUncheckedCalculatorScore stands apart, with tables of its own
 * that never enter the shared ones.
 */
#include "wear/norms/scores_calc.h"

#include "wear/norms/norm_files.h"

#include <QFile>

namespace {

TNormTables<TScores> &Tables()
{
    static TNormTables<TScores> tables(TNormFile::Scores);
    return tables;
}

std::unique_ptr<TCalculatorScore> &Calculator()
{
    static std::unique_ptr<TCalculatorScore> calculator;
    return calculator;
}

} // namespace

std::shared_ptr<IScores> CreateScores()
{
    return Tables().Get();
}

TCalculatorScore::TCalculatorScore(std::shared_ptr<IScores> scores)
    : m_scores(std::move(scores))
{}

void TCalculatorScore::CalcTonnageScore(double x)
{
    TonnageScore = m_scores->GetScore(TonnageScoreId, x);
}

void TCalculatorScore::CalcAgeScore(int years)
{
    AgeScore = m_scores->GetScore(AgeScoreId, years);
}

void TCalculatorScore::CalcDamageScore(double x)
{
    DamageScore = m_scores->GetScore(DamageScoreId, x);
}

void TCalculatorScore::CalcSpeedScore(double x)
{
    SpeedScore = m_scores->GetScore(SpeedScoreId, x);
}

void TCalculatorScore::CalcRepairFactor(double x)
{
    RepairFactor = m_scores->GetScore(RepairFactorId, x);
}

TCalculatorScore *GetCalculatorScore()
{
    std::shared_ptr<IScores> scores = CreateScores();
    std::unique_ptr<TCalculatorScore> &calculator = Calculator();
    // The calculator shares ownership of its tables, so their address cannot be reused while it
    // lives and a different address means new tables. Replacing it resets the kept scores to 0 and
    // invalidates pointers returned earlier.
    if (!calculator || &calculator->Scores() != scores.get())
        calculator = std::make_unique<TCalculatorScore>(std::move(scores));
    return calculator.get();
}

TCalculatorScore *KeptCalculatorScore()
{
    return Calculator().get();
}

std::unique_ptr<TCalculatorScore> ReadUncheckedCalculatorScore()
{
    QFile file(NormFilePath(TNormFile::Scores));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    try {
        return std::make_unique<TCalculatorScore>(std::make_shared<TScores>(file.readAll()));
    } catch (const EDatFormatError &) {
        return nullptr;
    }
}

void ReleaseCalculatorScore()
{
    // Both owners must let go, or the tables stay in memory. Pointers from GetCalculatorScore are
    // invalid afterwards.
    Calculator().reset();
    Tables().Release();
}

TCalculatorScore *PrepareCalculatorScore(bool showMessage)
{
    if (!CheckNormFileOfSettings(TNormFile::Scores, showMessage))
        return nullptr;
    try {
        return GetCalculatorScore();
    } catch (const ENormFileError &e) {
        ReportNormFileError(e);
        return nullptr;
    }
}
