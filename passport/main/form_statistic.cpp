/*
 * Measures the length of the run, adds it to the total kept in the settings and shows both in the
 * exit dialog. ComputeWorkTime turns the elapsed time and the stored total into two texts and a
 * new total, and StatisticText sets the texts into the message. The first show fills the dialog
 * through FormShow, which also keeps the new total and takes the state of the continue button from
 * a program-wide flag. That flag must be set before the fill, and SaveWorkTime must come after it,
 * since it writes what the fill computed.
 */
#include "passport/main/form_statistic.h"

#include "framework/settings/config.h"
#include "platform/ui/modal.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using TClock = std::chrono::steady_clock;
// Taken when the program is loaded, before main() runs.
const TClock::time_point g_startTick = TClock::now();

// Shared by the whole program and true at the start. FormShow copies it into the button's enabled
// state, so a change made after the fill does not reach a dialog already open.
bool g_canContinue = true;

constexpr qint64 MSecsPerDay = 86400000;

constexpr int ClientWidth = 342;
constexpr int ClientHeight = 234;
constexpr int PanelWidth = 100;
constexpr int ButtonMarginLeft = 2;
constexpr int ButtonMarginRight = 6;

// Expects less than one day, because the hours are not wrapped at 24. For 3723004 it gets 1 hour,
// 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 4 ms: "01:02:03.004".
QString TimeOfDayText(qint64 ms)
{
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    const qint64 msecs = ms % 1000;
    return Format(QStringLiteral("%2.2d:%2.2d:%2.2d.%3.3d"), {hours, minutes, seconds, msecs});
}

} // namespace

qint64 ProgramStartTickMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(g_startTick.time_since_epoch()).count();
}

qint64 ElapsedSinceStartMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - g_startTick).count();
}

bool CanContinue()
{
    return g_canContinue;
}

void SetCanContinue(bool value)
{
    g_canContinue = value;
}

TWorkTimeTexts ComputeWorkTime(qint64 elapsedMs, TDateTime workAllTime)
{
    TWorkTimeTexts result;
    // A negative length counts as zero, so a run never lowers the total.
    const qint64 elapsed = std::max<qint64>(0, elapsedMs);
    const qint64 runDays = elapsed / MSecsPerDay;
    const qint64 runRest = elapsed % MSecsPerDay;
    // Whole days are left out of this text but still enter the total: 90061001 ms is 1 day and
    // 3661001 ms, shown as "01:01:01.001".
    result.RunText = QLatin1Char('\t') + TimeOfDayText(runRest);

    // The total is counted in days, so the rest becomes a fraction of a day: a stored 2.5 and a
    // run of 129600000 ms give 2.5 + 1 + 0.5 = 4.0, shown as "4 days", a tab and "00:00:00.000".
    result.NewTotal = workAllTime + double(runDays) + double(runRest) / double(MSecsPerDay);
    // Days and time of day from one rounded millisecond count, so a total just
    // short of midnight cannot show a day too few.
    const qint64 totalMs = std::llround(std::max(0.0, result.NewTotal) * double(MSecsPerDay));
    result.TotalText =
        Format(QStringLiteral("%d days\t"), {totalMs / MSecsPerDay}) + TimeOfDayText(totalMs % MSecsPerDay);
    return result;
}

// RunText brings its own leading tab, so its placeholder follows the colon directly, while the
// total gets its tab from the template.
QString StatisticText(const TWorkTimeTexts &texts)
{
    return Format(QStringLiteral("Чтобы закрыть Velmarod, нажмите кнопку \"Конец\".\r\n\r\n"
                                 "Чтобы продолжить работу, нажмите кнопку \"Продолжить\".\r\n\r\n"
                                 "Время работы:%s\r\nОбщее:\t%s\r\n"),
                  {texts.RunText, texts.TotalText});
}

TFormStatistic::TFormStatistic(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormStatistic"));
    setWindowTitle(QStringLiteral("Выход из Velmarod"));
    setWindowFlags(DialogWindowFlags());

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *pnlBackground = new QWidget(this);
    pnlBackground->setObjectName(QStringLiteral("PnlBackground"));
    auto *backLayout = new QVBoxLayout(pnlBackground);
    backLayout->setContentsMargins(4, 4, 4, 4);
    MemoStatistics = new QPlainTextEdit(pnlBackground);
    MemoStatistics->setObjectName(QStringLiteral("MemoStatistics"));
    MemoStatistics->setReadOnly(true);
    MemoStatistics->setTabStopDistance(48);
    QFont memoFont(QStringLiteral("Arial"));
    memoFont.setPixelSize(12);
    MemoStatistics->setFont(memoFont);
    MemoStatistics->setBackgroundRole(QPalette::Button);
    QPalette memoPalette = MemoStatistics->palette();
    // The text area is painted with the Base colour, so the button colour is copied there to make
    // the read-only memo look like part of the dialog.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    MemoStatistics->setPalette(memoPalette);
    backLayout->addWidget(MemoStatistics);
    root->addWidget(pnlBackground, 1);

    auto *pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    auto *buttons = new QVBoxLayout(pnlBottom);
    buttons->setContentsMargins(ButtonMarginLeft, 8, ButtonMarginRight, 8);
    BtnEnd = new QPushButton(QStringLiteral("Конец"), pnlBottom);
    BtnEnd->setObjectName(QStringLiteral("BtnEnd"));
    BtnEnd->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    BtnEnd->setDefault(true);
    BtnContinue = new QPushButton(QStringLiteral("Продолжить"), pnlBottom);
    BtnContinue->setObjectName(QStringLiteral("BtnContinue"));
    BtnContinue->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    buttons->addWidget(BtnEnd);
    buttons->addWidget(BtnContinue);
    buttons->addStretch(1);
    root->addWidget(pnlBottom);

    // 100 wide as designed, wider when the font needs it: a button never cuts its icon or text.
    const int buttonWidth = std::max(BtnEnd->sizeHint().width(), BtnContinue->sizeHint().width());
    const int panelWidth = std::max(PanelWidth, buttonWidth + ButtonMarginLeft + ButtonMarginRight);
    pnlBottom->setFixedWidth(panelWidth);
    // The dialog grows by as much as the button panel does, so the memo side keeps its width:
    // buttons of 110 make a panel of 118 and a dialog of 342 + 118 - 100 = 360.
    setFixedSize(ClientWidth + panelWidth - PanelWidth, ClientHeight);

    connect(BtnEnd, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // Esc and the close box give the same result as "Продолжить" (reject);
    // the caller ends the program anyway when that button is disabled.
    connect(BtnContinue, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

void TFormStatistic::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A failure here must not keep the program from ending: the close path
    // then finds "Продолжить" still disabled and ends it.
    if (!m_filled) {
        try {
            FormShow();
        } catch (...) {
        }
    }
}

void TFormStatistic::FormShow()
{
    // Set before anything can fail, so a failed fill is not repeated by a later show. A direct
    // call before the show also counts as the fill.
    m_filled = true;
    const qint64 elapsed = m_elapsedOverride >= 0 ? m_elapsedOverride : ElapsedSinceStartMs();
    const TWorkTimeTexts texts = ComputeWorkTime(elapsed, GetConfig()->WorkAllTime());
    m_total = texts.NewTotal;
    MemoStatistics->setPlainText(StatisticText(texts).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    BtnContinue->setEnabled(CanContinue());
}

// Needs a completed FormShow: until then m_total is 0, and that would replace the stored total.
void TFormStatistic::SaveWorkTime()
{
    GetConfig()->SetWorkAllTime(m_total);
}
