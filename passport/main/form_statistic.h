#pragma once

// The exit dialog: asks whether to end the program and shows the working time
// of this run and of all runs. The run is measured from the program's start
// with a 64-bit monotonic clock, so a run of many days keeps its time.

#include "platform/text/format.h"

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// The program's start, taken when the program is loaded.
qint64 ProgramStartTickMs();
// Milliseconds since then.
qint64 ElapsedSinceStartMs();

// Cleared by a forced close and by a start failure after the main window was
// shown: the exit dialog then offers only "Конец".
bool CanContinue();
void SetCanContinue(bool value);

struct TWorkTimeTexts
{
    QString RunText;    // "\t01:00:00.000": hours to milliseconds of the run, without days
    QString TotalText;  // "3 days\t04:05:06.007"
    TDateTime NewTotal; // all runs, this one included
};

// The two texts and the new total from the run's length and the stored total.
TWorkTimeTexts ComputeWorkTime(qint64 elapsedMs, TDateTime workAllTime);
// The text of the dialog's memo.
QString StatisticText(const TWorkTimeTexts &texts);

class TFormStatistic : public QDialog
{
    Q_OBJECT
public:
    explicit TFormStatistic(QWidget *parent = nullptr);

    QPushButton *BtnEnd = nullptr;
    QPushButton *BtnContinue = nullptr;
    QPlainTextEdit *MemoStatistics = nullptr;

    // Fills the memo and the button state (also run when the dialog is shown).
    void FormShow();
    // Writes the total computed by FormShow into the settings.
    void SaveWorkTime();

    // Test seam: the run length FormShow uses; negative means the real clock.
    void SetElapsedOverride(qint64 ms) { m_elapsedOverride = ms; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDateTime m_total = 0;
    bool m_filled = false;
    qint64 m_elapsedOverride = -1;
};
