/*
 * Runs the batch as one loop on the window's own thread: calculate the current bridge, count its
 * state, report it, move on. The owner sets Total and the callbacks before the start; without
 * CalcCurrent the button does nothing. Between bridges the loop lets Qt deliver events, and that
 * is how the window repaints and how done can ask for a stop through m_stop. m_running is true for
 * the whole run, which blocks a second start and keeps the window from closing.
 */
#include "loadcalc/passage/form_calc_bridges.h"

#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// The three pictures of the run: forbidden found, only by the axis, all allowed so far.
QPixmap RunPicture(int index)
{
    static const QColor colours[] = {QColor(200, 40, 40), QColor(230, 180, 20), QColor(40, 160, 60)};
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colours[std::clamp(index, 0, 2)]);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawEllipse(4, 4, 40, 40);
    return pixmap;
}

} // namespace

TFormCalcBridges::TFormCalcBridges(QWidget *parent)
    : TFormAnyAction(parent)
{
    setObjectName(QStringLiteral("FormCalcBridges"));
    setWindowTitle(QStringLiteral("Расчет сооружений"));
    BtnStart->setToolTip(QStringLiteral("Начать расчет сооружений"));
    BtnClose->setToolTip(QStringLiteral("Закрыть окно расчета"));
    BtnOptions->hide();
    auto *layout = new QHBoxLayout(ClientArea());
    auto *grid = new QGridLayout;
    layout->addLayout(grid, 1);
    const auto line = [this, grid](int row, const QString &caption, const char *name, const QString &value) {
        grid->addWidget(new QLabel(QStringLiteral("%1.").arg(row + 1), ClientArea()), row, 0);
        grid->addWidget(new QLabel(caption, ClientArea()), row, 1);
        auto *label = new QLabel(value, ClientArea());
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, 2);
        return label;
    };
    LabelTotal = line(0, QStringLiteral("Всего сооружений"), "LabelTotal", QStringLiteral("0"));
    LabelChecked = line(1, QStringLiteral("Проверено"), "LabelChecked", QStringLiteral("--"));
    LabelAllowed = line(2, QStringLiteral("Проезд разрешен"), "LabelAllowed", QStringLiteral("--"));
    LabelForbidden = line(3, QStringLiteral("Проезд запрещен"), "LabelForbidden", QStringLiteral("--"));
    LabelNotCalculated = line(4, QStringLiteral("Расчет не выполнен"), "LabelNotCalculated", QStringLiteral("--"));
    ProgressBar = new QProgressBar(ClientArea());
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    grid->addWidget(ProgressBar, 5, 0, 1, 3);
    LabelResult = new QLabel(ClientArea());
    LabelResult->setObjectName(QStringLiteral("LabelResult"));
    LabelResult->setWordWrap(true);
    LabelResult->hide();
    grid->addWidget(LabelResult, 6, 0, 1, 3);
    Picture = new QLabel(ClientArea());
    Picture->setObjectName(QStringLiteral("Picture"));
    layout->addWidget(Picture);
    ShowPicture();
    ConnectGuarded(BtnStart, &QPushButton::clicked, this, &TFormCalcBridges::BtnStartClick);
}

void TFormCalcBridges::showEvent(QShowEvent *event)
{
    // Total is set after construction, so the label gets its number when the window is shown.
    LabelTotal->setText(QString::number(Total));
    TFormAnyAction::showEvent(event);
}

void TFormCalcBridges::ShowPicture()
{
    Picture->setPixmap(RunPicture(m_picture));
}

void TFormCalcBridges::BtnStartClick()
{
    if (m_running || !CalcCurrent)
        return;
    BtnStart->setEnabled(false);
    m_running = true;
    m_stop = false;
    m_checked = m_allowed = m_forbidden = m_notCalculated = m_busy = 0;
    // The guards below unwind in reverse order: after an exception the commit runs first, then the
    // failure text appears, and m_running is cleared last.
    const auto end = qScopeGuard([this] { m_running = false; });
    // The events every few hundredths of a second, the counters every tenth and at the end: asking for the events
    // and painting per bridge would cost more than many a bridge's calculation.
    QElapsedTimer polled;
    QElapsedTimer shown;
    // The busy bridges are part of m_notCalculated, so 3 not calculated with 1 of them busy shows
    // 3 and then 1 in brackets.
    const auto show = [this] {
        LabelChecked->setText(QString::number(m_checked));
        LabelAllowed->setText(QString::number(m_allowed));
        LabelForbidden->setText(QString::number(m_forbidden));
        LabelNotCalculated->setText(
            m_busy > 0 ? QStringLiteral("%1 (занято другим пользователем: %2)").arg(m_notCalculated).arg(m_busy)
                       : QString::number(m_notCalculated));
        ProgressBar->setValue(m_checked);
    };
    // A failure ends the run where it stood: the counters as they were, and what the database holds.
    auto failed = qScopeGuard([this, &show] {
        show();
        ProgressBar->hide();
        LabelResult->setText(Format(QStringLiteral("Расчет прерван из-за ошибки: проверено сооружений %d из %d. "
                                                   "Результаты, которые удалось записать в базу данных, сохранены; у "
                                                   "остальных сооружений остались прежние результаты."),
                                    {m_checked, Total}));
        LabelResult->show();
    });
    // The last results are committed however the run ends; a failure of that commit is reported only when the
    // run itself ended well.
    auto commit = qScopeGuard([this] {
        if (AfterRun) {
            try {
                AfterRun();
            } catch (...) {
                // The run's own error is the one to report.
            }
        }
    });
    LabelTotal->setText(QString::number(Total));
    // At least 1, because Qt shows a bar with the range 0 to 0 as an endless busy animation.
    ProgressBar->setRange(0, std::max(Total, 1));
    ProgressBar->setValue(0);
    ProgressBar->show();
    LabelResult->hide();
    for (int i = 0; i < Total && !m_stop; ++i) {
        // States 1 and 5 count as not calculated, 2 to 4 as forbidden, 6 and above as allowed. A
        // negative state is added to two counters, since busy is a subset of not calculated.
        const int state = CalcCurrent();
        if (state < 0) {
            ++m_notCalculated;
            ++m_busy;
        } else if (state == 1 || state == 5)
            ++m_notCalculated;
        else if (state >= 2 && state <= 4)
            ++m_forbidden;
        else
            ++m_allowed;
        // The picture can only get worse within a run: the states 7, 6, 3, 7 show 2, 1, 0, 0. A
        // busy bridge leaves it as it was.
        const int picture = m_picture;
        if (state == 6 && m_picture == 2)
            m_picture = 1;
        else if (state >= 0 && state < 6 && m_picture > 0)
            m_picture = 0;
        if (m_picture != picture)
            ShowPicture();
        ++m_checked;
        // Called before MoveNext, so the owner still stands on the bridge just calculated.
        if (AfterBridge)
            AfterBridge(m_checked);
        // After the last bridge there is no move. A stop asked for in processEvents is noticed
        // after this move, so the owner then stands on the first bridge left out.
        if (i + 1 < Total && MoveNext)
            MoveNext();
        // An unstarted timer is not valid, so the first bridge always gets past both tests. With
        // polls at 0, 40, 80 and 120 ms the counters are painted at 0 and 120.
        if (polled.isValid() && polled.elapsed() < 40)
            continue;
        polled.start();
        if (!shown.isValid() || shown.elapsed() >= 100) {
            shown.start();
            show();
        }
        QApplication::processEvents();
    }
    // Dismissed before the direct call, or an AfterRun that throws would be called again by the
    // guard. The failed guard stays armed until that call has returned.
    commit.dismiss();
    if (AfterRun)
        AfterRun();
    failed.dismiss();
    show();
}

void TFormCalcBridges::done(int result)
{
    // Reached from processEvents inside the loop, so the batch waits while the question is open.
    // Even a Yes doesn't close the window: the loop has to finish first, and the user closes it
    // afterwards.
    if (m_running) {
        // Closing while the batch runs is a request to stop it.
        if (ShowMessageBox(QStringLiteral("Прекратить расчет?"), windowTitle(),
                           MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
            == IDYES)
            m_stop = true;
        return;
    }
    TFormAnyAction::done(result);
}
