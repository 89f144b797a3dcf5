#pragma once

// "Планирование ремонта на %d год": the run of the evaluation over the marked bridges of the plan form's list,
// with its counters, progress and stop question. Shown modally by the plan form, which outlives it.

#include "framework/forms/form_frames.h"
#include "loadcalc/repair/plan_eval.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class TFormRepairPlan;

class TFormEvalRepairPlan : public TFormAnyAction
{
    Q_OBJECT
public:
    TFormEvalRepairPlan(TFormRepairPlan *plan, QWidget *parent = nullptr);

    void BtnStartClick();
    bool Running() const noexcept { return m_running; }
    // The counter lines as shown.
    QString LinesText() const;
    void done(int result) override;

    QLabel *LabelTitle = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPlainTextEdit *Lines = nullptr;

private:
    void ShowCounters(const TPlanRunCounters &counters);
    bool AskStop();

    TFormRepairPlan *m_plan;
    int m_count = 0;
    bool m_running = false;
    bool m_closeAsked = false;
};
