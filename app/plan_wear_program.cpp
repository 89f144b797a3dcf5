#include "app/plan_wear_program.h"

#include "app/plan_scores_program.h"
#include "framework/forms/tree_nodes.h"
#include "wear/dialogs/year_change.h"
#include "wear/model/wear_function.h"
#include "wear/norms/norm_files.h"
#include "wear/norms/req_gabarit_calc.h"
#include "wear/norms/safe_speed_calc.h"
#include "wear/norms/scores_calc.h"
#include "wear/page/form_damage.h"

namespace {

class TProgramPlanWear : public IPlanWear
{
public:
    explicit TProgramPlanWear(TFormDamage *form)
        : m_form(form)
        , m_root(std::make_unique<TObjectNode>(QString()))
    {
        m_form->BeginBridgeLoop();
    }
    ~TProgramPlanWear() override
    {
        DeleteChildNodes(m_root.get());
        m_form->EndBridgeLoop();
        m_form->ResetBridge();
    }
    TProgramPlanWear(const TProgramPlanWear &) = delete;
    TProgramPlanWear &operator=(const TProgramPlanWear &) = delete;

    double BridgeWear(qint32 bridge, const QVariant &roadCategory) override
    {
        return CalcBridgeDamage(m_form, m_root.get(), bridge, roadCategory);
    }
    int DamageActionNo(double wear) override { return GetDamageActionNo(wear); }
    QVariant SafeSpeed(const TPlanSpeedInput &input) override
    {
        // The root is the structure's node of the last wear; without one no deck element limits the speed.
        return CalcSafeSpeed(SafeSpeedInputOf(input.Category, input.RoadKind, input.Lanes, input.MaxGradientDiff,
                                              input.Width, input.Width2, input.HourlyTraffic, input.BridgeLength),
                             m_root.get(), false);
    }
    QVariant RequiredGabarit(const QVariant &dailyTraffic, const QVariant &roadKind, const QVariant &lanes,
                             int category, bool showMessage) override
    {
        // No jump to the traffic field: the run goes on with the next bridge.
        return CalcRequiredGabarit(dailyTraffic, roadKind, lanes, category, showMessage);
    }
    IPlanScores *Scores(bool showMessage) override
    {
        TCalculatorScore *calculator = PrepareCalculatorScore(showMessage);
        if (!calculator)
            return nullptr;
        m_scores = std::make_unique<TProgramPlanScores>(calculator);
        return m_scores.get();
    }
    double RepairFactor(double wear) override
    {
        TCalculatorScore *calculator = RepairFactorCalculator();
        if (!calculator)
            return -1.0;
        calculator->CalcRepairFactor(wear);
        return calculator->RepairFactor;
    }
    void ResetBridge() override
    {
        DeleteChildNodes(m_root.get());
        m_form->ResetBridge();
    }

private:
    // The tables of the last passed check; without any, the file as it stands, read once in the run: a file that
    // fails its check empties the scores, not the cost.
    TCalculatorScore *RepairFactorCalculator()
    {
        if (TCalculatorScore *checked = KeptCalculatorScore())
            return checked;
        if (!m_uncheckedRead) {
            m_uncheckedRead = true;
            m_unchecked = ReadUncheckedCalculatorScore();
        }
        return m_unchecked.get();
    }

    TFormDamage *m_form;
    bool m_uncheckedRead = false;
    std::unique_ptr<TCalculatorScore> m_unchecked;
    std::unique_ptr<TObjectNode> m_root;
    std::unique_ptr<TProgramPlanScores> m_scores;
    // A spoiled normative file is reported once in the run.
    TNormBatch m_batch;
};

} // namespace

std::unique_ptr<IPlanWear> CreateProgramPlanWear(TFormDamage *form)
{
    if (!form)
        return nullptr;
    return std::make_unique<TProgramPlanWear>(form);
}
