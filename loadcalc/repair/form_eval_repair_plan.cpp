/*
 * Runs the evaluation of a plan's marked bridges in a modal window, on the thread of the user
 * interface. The start button asks the plan form to check and lock, then hands it a callback that
 * shows the counters, lets events through and decides whether to go on; at the end the plan form
 * unlocks and rereads its list. A close request during the run only sets a flag, which the
 * callback turns into the stop question. Scope guards put the buttons, the list and the lock right
 * on refusal, failure and normal end.
 */
#include "loadcalc/repair/form_eval_repair_plan.h"

#include "framework/dialogs/form_options.h"
#include "loadcalc/repair/form_repair_plan.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// The three values are put in by one arg() call, so a percent sign with a digit inside a value is
// not taken for a place marker.
QString Line(const char *number, const char *title, const QString &value)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(number), QString::fromUtf8(title), value);
}

// Zero is shown as dashes, so a count that is still empty looks the same before and during the
// run.
QString Counter(int value)
{
    return value > 0 ? QString::number(value) : QStringLiteral("--");
}

} // namespace

TFormEvalRepairPlan::TFormEvalRepairPlan(TFormRepairPlan *plan, QWidget *parent)
    : TFormAnyAction(parent)
    , m_plan(plan)
{
    setObjectName(QStringLiteral("FormEvalRepairPlan"));
    setWindowTitle(Format(QStringLiteral("Планирование ремонта на %d год"), {plan->EvalYear()}));
    auto *layout = new QVBoxLayout(ClientArea());
    LabelTitle = new QLabel(QStringLiteral("Нажмите кнопку [Запуск] для выполнения расчета."), ClientArea());
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setWordWrap(true);
    layout->addWidget(LabelTitle);
    Lines = new QPlainTextEdit(ClientArea());
    Lines->setObjectName(QStringLiteral("Lines"));
    Lines->setReadOnly(true);
    layout->addWidget(Lines);
    ProgressBar = new QProgressBar(ClientArea());
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->hide();
    layout->addWidget(ProgressBar);
    BtnStart->setToolTip(QStringLiteral("Начать процесс планирования ремонта"));
    BtnClose->setToolTip(QStringLiteral("Закрыть окно планирования ремонта"));
    BtnOptions->setToolTip(QStringLiteral("Задать параметры планирования ремонта"));
    ConnectGuarded(BtnStart, &QPushButton::clicked, this, &TFormEvalRepairPlan::BtnStartClick);
    ConnectGuarded(BtnOptions, &QPushButton::clicked, this, [this] { ShowOptionsPage(this, opPlanning); });
    // Counted before the first ShowCounters, which prints it as the total; it is also the maximum
    // of the progress bar.
    m_count = int(m_plan->MarkedBridges().size());
    ShowCounters({});
    resize(420, 260);
}

void TFormEvalRepairPlan::ShowCounters(const TPlanRunCounters &counters)
{
    const bool started = counters.Calculated > 0;
    QStringList lines;
    lines << Line("1.", "Всего сооружений", QString::number(m_count));
    lines << Line("2.", "Рассчитано", started ? QString::number(counters.Calculated) : QStringLiteral("--"));
    lines << Line("3.", "Приоритет вычислен", Counter(counters.OfState(PlanStateCalculated)));
    lines << Line("4.", "Нет данных об износе", Counter(counters.OfState(PlanStateNoWear)));
    lines << Line("5.", "Необходим ремонт", Counter(counters.OfState(PlanStateRepair)));
    lines << Line("6.", "Ремонт не требуется", Counter(counters.OfState(PlanStateNoRepair)));
    Lines->setPlainText(lines.join(u'\n'));
}

QString TFormEvalRepairPlan::LinesText() const
{
    return Lines->toPlainText();
}

// No is the default button, and any answer but Yes lets the run go on.
bool TFormEvalRepairPlan::AskStop()
{
    return ShowMessageBox(QStringLiteral("Прекратить расчет?"), windowTitle(),
                          MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
           == IDYES;
}

void TFormEvalRepairPlan::BtnStartClick()
{
    // The focus moves first: disabling the button that has it would make Qt pass it on to some
    // other widget.
    BtnClose->setFocus();
    BtnStart->setEnabled(false);
    BtnOptions->setEnabled(false);
    const QString hint = QStringLiteral("Чтобы прервать расчет, нажмите кнопку [Закрыть]");
    setStatusTip(hint);
    ProgressBar->setMaximum(m_count);
    ProgressBar->setValue(0);
    ProgressBar->show();
    // The list is reopened at the end, so the current bridge is remembered by its number; -1
    // stands for an empty or closed list.
    const qint32 current = m_plan->QueryList->Active() && !m_plan->QueryList->IsEmpty()
                               ? m_plan->QueryList->FieldByName(QStringLiteral("Bridge"))->AsInteger()
                               : -1;
    // The marks are read before the start, since rereading the list clears them. The disabled
    // controls also tell the plan form's PlanAfterPost not to reopen the list when the start posts
    // a changed year.
    const QList<qint32> bridges = m_plan->MarkedBridges();
    m_plan->QueryList->DisableControls();
    bool started = false;
    // Declared first and therefore run last, after the failure guard below. EndEvaluation releases
    // the protocol's lock, so it may be called only when the start succeeded; a refused start just
    // rereads the list.
    const auto end = qScopeGuard([&] {
        m_running = false;
        m_plan->QueryList->EnableControls();
        if (started)
            m_plan->EndEvaluation(current);
        else
            m_plan->RefreshBridgeList(current);
    });
    {
        // A refused start (the plan's year, the protocol another copy evaluates) did nothing: the run may be
        // started again once the plan is right or the protocol free.
        auto ready = qScopeGuard([this] {
            BtnStart->setEnabled(true);
            BtnOptions->setEnabled(true);
            ProgressBar->hide();
        });
        // A refusal comes either as false or as an exception, for example from the lock, and the
        // guard above restores the buttons in both cases.
        if (!m_plan->StartEvaluation(bridges))
            return;
        ready.dismiss();
    }
    // Set before anything else can throw, so that the lock taken by the start is released.
    started = true;
    m_running = true;
    m_closeAsked = false;
    int calculated = 0;
    TPlanRunCounters last;
    // A failure ends the run where it stood; the groups written before it stay.
    auto failed = qScopeGuard([&] {
        ShowCounters(last);
        LabelTitle->setText(Format(QStringLiteral("Расчет прерван из-за ошибки: рассчитано сооружений %d из %d. "
                                                  "Результаты, записанные в базу данных до ошибки, сохранены; у "
                                                  "остальных сооружений остались прежние результаты."),
                                   {calculated, m_count}));
        ProgressBar->hide();
    });
    // The counters and the events every few hundredths of a second: a bridge takes far less than a repaint.
    QElapsedTimer shown;
    // The counts are saved on each call, ahead of the 40 ms limit, so the failure text is exact
    // even when the screen lags. The first call draws at once because the timer is not yet valid.
    m_plan->EvaluateBridges(bridges, [this, &calculated, &last, &shown](const TPlanRunCounters &counters) {
        calculated = counters.Calculated;
        last = counters;
        if (shown.isValid() && shown.elapsed() < 40)
            return true;
        shown.start();
        ShowCounters(counters);
        ProgressBar->setValue(counters.Calculated);
        // The click on the close button is handled in here and reaches done(), which sets
        // m_closeAsked.
        QApplication::processEvents();
        if (m_closeAsked) {
            // Cleared before asking, so that after a No the question does not come back at the
            // next bridge.
            m_closeAsked = false;
            if (AskStop())
                return false;
        }
        return true;
    });
    failed.dismiss();
    // The last counters may have been held back by the 40 ms limit, so they are drawn once more.
    ShowCounters(last);
    LabelTitle->setText(QStringLiteral("Расчет закончен. Нажмите кнопку [Закрыть]."));
    ProgressBar->hide();
}

void TFormEvalRepairPlan::done(int result)
{
    // While the run goes the close button asks to stop it after the current bridge.
    if (m_running) {
        // The window stays open because the base class is not called; the callback of the running
        // evaluation picks the flag up.
        m_closeAsked = true;
        return;
    }
    TFormAnyAction::done(result);
}
