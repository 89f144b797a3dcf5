#pragma once

// "Расчет сооружений": the progress of the batch over the bridges from the current one to the end of the list.
// "З&апуск" runs it; closing the window while it runs asks whether to stop (a stop ends after the current bridge).

#include "framework/forms/form_frames.h"

#include <functional>

class QLabel;
class QProgressBar;

class TFormCalcBridges : public TFormAnyAction
{
    Q_OBJECT
public:
    explicit TFormCalcBridges(QWidget *parent = nullptr);

    // The bridges to calculate; the calculation of the current one (its stored state) and the move to the next.
    int Total = 0;
    std::function<int()> CalcCurrent;
    std::function<void()> MoveNext;
    // Called after every bridge: a group of results may be committed there.
    std::function<void(int done)> AfterBridge;
    // Called when the run ends, before the dialog waits for the user: the last results are committed there.
    std::function<void()> AfterRun;

    // The counters of the last run.
    int Checked() const noexcept { return m_checked; }
    int Allowed() const noexcept { return m_allowed; }
    int Forbidden() const noexcept { return m_forbidden; }
    int NotCalculated() const noexcept { return m_notCalculated; }
    // Of those not calculated, the bridges another copy held (CalcCurrent answered -1).
    int Busy() const noexcept { return m_busy; }
    bool Running() const noexcept { return m_running; }
    // The picture shown: 2 at first, 1 after a state 6, 0 after a state below 6.
    int PictureIndex() const noexcept { return m_picture; }

    void BtnStartClick();
    void done(int result) override;

    QLabel *LabelTotal = nullptr;
    QLabel *LabelChecked = nullptr;
    QLabel *LabelAllowed = nullptr;
    QLabel *LabelForbidden = nullptr;
    QLabel *LabelNotCalculated = nullptr;
    QLabel *Picture = nullptr;
    QProgressBar *ProgressBar = nullptr;
    // Shown after a run that failed: what was and was not written.
    QLabel *LabelResult = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowPicture();

    int m_checked = 0;
    int m_allowed = 0;
    int m_forbidden = 0;
    int m_notCalculated = 0;
    int m_busy = 0;
    int m_picture = 2;
    bool m_running = false;
    bool m_stop = false;
};
