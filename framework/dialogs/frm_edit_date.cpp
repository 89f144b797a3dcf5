/*
 * Lets the user choose a date by calendar, month list, year field or step buttons. The calendar's
 * selected date is the only stored value; the month list and year field mirror it and write their
 * changes back to it. CalendarChange copies the date outwards, the other handlers turn input into
 * a new date, and m_updating stops one update from setting off another. Years stay within 1 to
 * 9999, and the year field is changed by stepping, as its event filter swallows typed characters.
 */
#include "framework/dialogs/frm_edit_date.h"

#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int MaxYear = 9999;

} // namespace

// The year comes back unchanged at a limit, which tells the caller that there's nothing to do:
// 9999 stays 9999 going up. Going down, 1 still gives 0, which EditYearChange turns back into 1.
int StepYear(int year, bool up)
{
    if (up)
        return year > MaxYear - 1 ? year : year + 1;
    return year <= 0 ? year : year - 1;
}

int YearOfText(const QString &text)
{
    // Text that isn't a number converts to 0 and so ends up as year 1, as does an empty field; the
    // result is therefore within 1 to 9999 whatever the text.
    const int year = text.trimmed().toInt();
    return year <= 0 ? 1 : qMin(year, MaxYear);
}

QDate DateWithMonth(const QDate &date, int month)
{
    const QDate base = date.isValid() ? date : QDate::currentDate();
    // A day the new month doesn't have becomes the 1st, not the last day: 31 March moved to month
    // 4 gives 1 April, while 30 March gives 30 April. The month must be 1 to 12, or the result is
    // an invalid date.
    const int day = QDate(base.year(), month, 1).daysInMonth() < base.day() ? 1 : base.day();
    return QDate(base.year(), month, day);
}

QDate DateWithYear(const QDate &date, int year)
{
    const QDate base = date.isValid() ? date : QDate::currentDate();
    // Only 29 February can be hit by this: moved from 2024 to 2023 it becomes 1 February. The
    // month is kept in each case.
    const int day = QDate(year, base.month(), 1).daysInMonth() < base.day() ? 1 : base.day();
    return QDate(year, base.month(), day);
}

TUpDown::TUpDown(QWidget *parent)
    : QWidget(parent)
{
    BtnNext = new QToolButton(this);
    BtnNext->setObjectName(QStringLiteral("BtnNext"));
    BtnNext->setArrowType(Qt::UpArrow);
    BtnPrev = new QToolButton(this);
    BtnPrev->setObjectName(QStringLiteral("BtnPrev"));
    BtnPrev->setArrowType(Qt::DownArrow);
    for (QToolButton *button : {BtnNext, BtnPrev}) {
        // Without focus of their own, the buttons leave it in the field the user is working in.
        button->setFocusPolicy(Qt::NoFocus);
        // Holding a button down repeats its clicked signal, and with it NextClicked or
        // PrevClicked, so the value keeps running.
        button->setAutoRepeat(true);
        button->setFixedSize(18, 11);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BtnNext);
    layout->addWidget(BtnPrev);
    connect(BtnNext, &QToolButton::clicked, this, &TUpDown::NextClicked);
    connect(BtnPrev, &QToolButton::clicked, this, &TUpDown::PrevClicked);
}

TFrmEditDate::TFrmEditDate(QWidget *parent)
    : TFormAny(parent)
{
    setObjectName(QStringLiteral("FrmEditDate"));
    setWindowTitle(QStringLiteral("Ввод даты"));

    Calendar = new QCalendarWidget(this);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setFirstDayOfWeek(Qt::Monday);
    Calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // These limits match the range of YearOfText, and UpDownOneDayClick reads them back to stop at
    // the ends.
    Calendar->setMinimumDate(QDate(1, 1, 1));
    Calendar->setMaximumDate(QDate(MaxYear, 12, 31));
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The month list and the year edit take the place of the calendar's own navigation.
    Calendar->setNavigationBarVisible(false);

    ComboBoxMonth = new QComboBox(this);
    ComboBoxMonth->setObjectName(QStringLiteral("ComboBoxMonth"));
    ComboBoxMonth->addItems({QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
                             QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
                             QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
                             QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")});

    EditYear = new QLineEdit(this);
    EditYear->setObjectName(QStringLiteral("EditYear"));
    EditYear->setMaxLength(4);
    EditYear->setValidator(new QIntValidator(0, MaxYear, EditYear));
    // Key events of the field pass through eventFilter first, which steps the year and holds back
    // typing.
    EditYear->installEventFilter(this);
    UpDownYear = new TUpDown(this);
    UpDownYear->setObjectName(QStringLiteral("UpDownYear"));
    UpDownOneDay = new TUpDown(this);
    UpDownOneDay->setObjectName(QStringLiteral("UpDownOneDay"));

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(Calendar, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(ComboBoxMonth);
    auto *yearRow = new QHBoxLayout;
    yearRow->setSpacing(0);
    yearRow->addWidget(EditYear, 1);
    yearRow->addWidget(UpDownYear);
    side->addLayout(yearRow);
    auto *dayRow = new QHBoxLayout;
    dayRow->addWidget(new QLabel(QStringLiteral("День"), this), 1);
    dayRow->addWidget(UpDownOneDay);
    side->addLayout(dayRow);
    side->addStretch(1);
    side->addWidget(BtnOK);
    side->addWidget(BtnCancel);
    layout->addLayout(side);

    ConnectGuarded(Calendar, &QCalendarWidget::selectionChanged, this, [this] { CalendarChange(); });
    // Activating a day, for example by double click, counts as OK and so respects the button's
    // enabled state.
    connect(Calendar, &QCalendarWidget::activated, this, [this] {
        if (BtnOK->isEnabled())
            done(mrOk);
    });
    // activated reports only the user's choice, so setting the index from code doesn't call the
    // handler.
    ConnectGuarded(ComboBoxMonth, &QComboBox::activated, this, [this] { ComboBoxMonthChange(); });
    // textChanged also reports setText, and the year buttons depend on that: they only write the
    // text, and this handler moves the calendar. It's also why m_updating is needed when the field
    // is merely refreshed.
    ConnectGuarded(EditYear, &QLineEdit::textChanged, this, [this] { EditYearChange(); });
    connect(UpDownYear, &TUpDown::NextClicked, this, [this] { UpDownYearClick(true); });
    connect(UpDownYear, &TUpDown::PrevClicked, this, [this] { UpDownYearClick(false); });
    connect(UpDownOneDay, &TUpDown::NextClicked, this, [this] { UpDownOneDayClick(true); });
    connect(UpDownOneDay, &TUpDown::PrevClicked, this, [this] { UpDownOneDayClick(false); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    SetDate(QDate::currentDate());
}

TFrmEditDate::~TFrmEditDate() = default;

void TFrmEditDate::SetDate(const QDate &date)
{
    if (date.isValid())
        Calendar->setSelectedDate(date);
    // Called directly because the calendar sends no signal when the date is already the selected
    // one, as with today's date in the constructor; the month and year would then stay unfilled.
    // An invalid date keeps the former selection.
    CalendarChange();
}

QDate TFrmEditDate::GetDate() const
{
    return Calendar->selectedDate();
}

void TFrmEditDate::SetCanChoose(bool canChoose)
{
    BtnOK->setEnabled(canChoose);
}

void TFrmEditDate::CalendarChange()
{
    // While EditYearChange is moving the calendar, the field being edited must not be rewritten
    // from here.
    if (m_updating)
        return;
    m_updating = true;
    const QDate date = Calendar->selectedDate();
    EditYear->setText(QString::number(date.year()));
    // The list counts from 0 and the date's months from 1, so March (3) is index 2.
    ComboBoxMonth->setCurrentIndex(date.month() - 1);
    m_updating = false;
}

void TFrmEditDate::ComboBoxMonthChange()
{
    if (m_updating || ComboBoxMonth->currentIndex() < 0)
        return;
    // The calendar's signal then runs CalendarChange, which brings the other fields in line.
    Calendar->setSelectedDate(DateWithMonth(Calendar->selectedDate(), ComboBoxMonth->currentIndex() + 1));
}

void TFrmEditDate::EditYearChange()
{
    if (m_updating)
        return;
    const QString text = EditYear->text().trimmed();
    // Cutting the text with the keyboard shortcut can still empty the field, and stepping down
    // from year 1 writes 0. Both end as year 1.
    if (text.isEmpty() || text.toInt() <= 0) {
        EditYear->setText(QStringLiteral("1"));
        return; // the new text comes back here
    }
    const int year = YearOfText(text);
    // When only the spelling differs, such as 0012 for 12, the date is left alone.
    if (year != Calendar->selectedDate().year()) {
        // The flag keeps CalendarChange from answering the new selection, so the month list is set
        // here by hand.
        m_updating = true;
        Calendar->setSelectedDate(DateWithYear(Calendar->selectedDate(), year));
        ComboBoxMonth->setCurrentIndex(Calendar->selectedDate().month() - 1);
        m_updating = false;
    }
}

void TFrmEditDate::UpDownYearClick(bool up)
{
    const int year = YearOfText(EditYear->text());
    const int stepped = StepYear(year, up);
    // Only the text is written; EditYearChange does the rest. From 2024 upwards, the field becomes
    // 2025 and the calendar follows.
    if (stepped != year)
        EditYear->setText(QString::number(stepped));
}

void TFrmEditDate::UpDownOneDayClick(bool next)
{
    const QDate date = Calendar->selectedDate().addDays(next ? -1 : 1);
    // A step beyond the first or last allowed day is dropped. A step over a month or year end
    // updates the month list and year field through the calendar's signal.
    if (date.isValid() && date >= Calendar->minimumDate() && date <= Calendar->maximumDate())
        Calendar->setSelectedDate(date);
}

bool TFrmEditDate::eventFilter(QObject *watched, QEvent *event)
{
    // Both press and release are needed below, since the release has to lift a button that the
    // press pushed down.
    if (watched != EditYear || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return TFormAny::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool press = event->type() == QEvent::KeyPress;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        QToolButton *button = key->key() == Qt::Key_Up ? UpDownYear->BtnNext : UpDownYear->BtnPrev;
        // Shows the key as a press on the matching button; the year itself is stepped here on
        // presses only, so a release doesn't count twice.
        button->setDown(press);
        if (press)
            UpDownYearClick(key->key() == Qt::Key_Up);
        return true;
    }
    // Swallowed so that these keys can't shorten the year digit by digit and send the calendar to
    // each year in between.
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return true;
    default:
        break;
    }
    // Typed characters are not taken; the year changes by the buttons and the arrow keys.
    if (press && !key->text().isEmpty() && key->text().at(0).isPrint()
        && !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return true;
    // Tab, Enter, Escape and Ctrl combinations get this far, so moving the focus, the default
    // button and copying still work in the field.
    return TFormAny::eventFilter(watched, event);
}

void TFrmEditDate::showEvent(QShowEvent *event)
{
    TFormAny::showEvent(event);
    // With the focus on the calendar, the arrow keys move the day as soon as the form appears.
    Calendar->setFocus();
}
