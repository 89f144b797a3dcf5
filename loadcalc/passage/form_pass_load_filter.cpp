/*
 * Lets the user limit a list of records by date through three radio buttons and two date edits.
 * The controls hold the choice while the dialog is open: showEvent fills them from the
 * configuration, and done reads them back. m_kind selects both the captions and the group of
 * settings, so SetObjectKind has to run before the dialog is shown, as it does not load anything
 * itself.
 */
#include "loadcalc/passage/form_pass_load_filter.h"

#include "framework/dialogs/frm_edit_date.h"
#include "framework/settings/config.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString DateFormat = QStringLiteral("dd.MM.yyyy");

// Zero means that no date is stored, so it gives an invalid QDate, which LoadSettings shows as an
// empty edit.
QDate DateOfSetting(TDateTime value)
{
    if (value == 0)
        return {};
    const QDateTime dateTime = DateTimeToQDateTime(value);
    return dateTime.isValid() ? dateTime.date() : QDate();
}

// The inverse of DateOfSetting: an invalid date becomes 0, and a valid one is stored at midnight,
// because QDateTime replaces an invalid time with 00:00.
TDateTime SettingOfDate(const QDate &date)
{
    return date.isValid() ? QDateTimeToDateTime(QDateTime(date, QTime())) : 0;
}

} // namespace

TFormPassLoadFilter::TFormPassLoadFilter(QWidget *parent)
    : TFormAnyDialog(parent)
{
    setObjectName(QStringLiteral("FormPassLoadFilter"));
    auto *layout = new QVBoxLayout(ClientArea());
    auto *pages = new QTabWidget(ClientArea());
    layout->addWidget(pages);
    auto *page = new QWidget;
    pages->addTab(page, QStringLiteral("Дата расчета"));
    auto *pageLayout = new QVBoxLayout(page);
    RBtnAll = new QRadioButton(page);
    RBtnAll->setObjectName(QStringLiteral("RBtnAll"));
    RBtnNoDate = new QRadioButton(page);
    RBtnNoDate->setObjectName(QStringLiteral("RBtnNoDate"));
    RBtnRange = new QRadioButton(page);
    RBtnRange->setObjectName(QStringLiteral("RBtnRange"));
    pageLayout->addWidget(RBtnAll);
    pageLayout->addWidget(RBtnNoDate);
    pageLayout->addWidget(RBtnRange);
    auto *range = new QHBoxLayout;
    range->setContentsMargins(20, 0, 0, 0);
    // The edit and button come in as references to the member pointers, because the lambda creates
    // the widgets and sets the members.
    const auto addDate = [this, page, range](const QString &caption, const char *name, QLineEdit *&edit,
                                             QToolButton *&button) {
        range->addWidget(new QLabel(caption, page));
        edit = new QLineEdit(page);
        edit->setObjectName(QLatin1String(name));
        // Without this filter, Enter and a double click in the edit would not open the date
        // dialog.
        edit->installEventFilter(this);
        range->addWidget(edit);
        button = new QToolButton(page);
        // This gives BtnEditFrom and BtnEditTo, which differ from the member names BtnFrom and
        // BtnTo.
        button->setObjectName(QStringLiteral("Btn") + QLatin1String(name));
        button->setText(QStringLiteral("..."));
        range->addWidget(button);
        // The slot runs long after this call, so it captures the pointer's value and not the
        // reference parameter.
        QLineEdit *target = edit;
        ConnectGuarded(button, &QToolButton::clicked, this, [this, target] { ChooseDate(target); });
    };
    addDate(QStringLiteral("с"), "EditFrom", EditFrom, BtnFrom);
    addDate(QStringLiteral("по"), "EditTo", EditTo, BtnTo);
    range->addStretch();
    pageLayout->addLayout(range);
    pageLayout->addStretch();
    BtnReset = new QPushButton(QStringLiteral("С&брос..."), PnlBottom);
    BtnReset->setObjectName(QStringLiteral("BtnReset"));
    // The cast relies on the bottom panel of the base dialog having a QHBoxLayout; index 0 puts
    // the button ahead of the others there.
    static_cast<QHBoxLayout *>(PnlBottom->layout())->insertWidget(0, BtnReset);
    ConnectGuarded(BtnReset, &QPushButton::clicked, this, &TFormPassLoadFilter::ResetClick);
    for (QRadioButton *button : {RBtnAll, RBtnNoDate, RBtnRange})
        ConnectGuarded(button, &QRadioButton::toggled, this, [this] { UpdateEdits(); });
    // The radio buttons have no text until this call.
    SetObjectKind(1);
}

void TFormPassLoadFilter::SetObjectKind(int kind)
{
    // Any value other than 2 counts as 1, so m_kind is never anything else: 0 or 7 both select the
    // calculations.
    m_kind = kind == 2 ? 2 : 1;
    if (m_kind == 2) {
        setWindowTitle(QStringLiteral("Фильтрация планов ремонта"));
        RBtnAll->setText(QStringLiteral("Вс&е планы"));
        RBtnNoDate->setText(QStringLiteral("Планы &без даты расчета"));
        RBtnRange->setText(QStringLiteral("Планы, &рассчитанные"));
    } else {
        setWindowTitle(QStringLiteral("Фильтрация расчетов"));
        RBtnAll->setText(QStringLiteral("Вс&е расчеты"));
        RBtnNoDate->setText(QStringLiteral("Расчеты без даты проведения"));
        RBtnRange->setText(QStringLiteral("Расчеты, выполненные"));
    }
}

void TFormPassLoadFilter::showEvent(QShowEvent *event)
{
    // Loading on show drops what was typed before a cancel when the same dialog is opened again.
    Guard(this, &TFormPassLoadFilter::LoadSettings);
    TFormAnyDialog::showEvent(event);
}

void TFormPassLoadFilter::LoadSettings()
{
    const TVelmarodConfig *config = GetConfig();
    // Without a configuration these defaults stay, which gives the "all" button and two empty
    // edits. A stored filter other than 1 or 2 also ends at "all".
    int filter = 0;
    QDate from;
    QDate to;
    if (config) {
        filter = m_kind == 2 ? config->RepairPlanDateFilter() : config->PassLoadDateFilter();
        from = DateOfSetting(m_kind == 2 ? config->RepairPlanDateFrom() : config->PassLoadDateFrom());
        to = DateOfSetting(m_kind == 2 ? config->RepairPlanDateTo() : config->PassLoadDateTo());
    }
    (filter == 1 ? RBtnNoDate : filter == 2 ? RBtnRange : RBtnAll)->setChecked(true);
    EditFrom->setText(from.isValid() ? from.toString(DateFormat) : QString());
    EditTo->setText(to.isValid() ? to.toString(DateFormat) : QString());
    // toggled is emitted only when a button changes, so a reload with the same choice would not
    // refresh the edits by itself.
    UpdateEdits();
}

void TFormPassLoadFilter::UpdateEdits()
{
    const bool range = RBtnRange->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *>{EditFrom, EditTo, BtnFrom, BtnTo})
        control->setEnabled(range);
}

bool TFormPassLoadFilter::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // The null test matters because a watched object that is no line edit gives a null pointer,
    // which would equal a member not yet set.
    if (edit && (edit == EditFrom || edit == EditTo)) {
        // The "..." button is the default while its edit has the focus.
        if (event->type() == QEvent::FocusIn) {
            // Only the mark on OK is cleared here; Enter itself is caught in the KeyPress branch
            // below.
            BtnOK->setDefault(false);
        } else if (event->type() == QEvent::FocusOut) {
            BtnOK->setDefault(true);
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            Guard(this, [this, edit] { ChooseDate(edit); });
            return true;
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Guard(this, [this, edit] { ChooseDate(edit); });
                // Returning true consumes the key, so Enter picks a date and does not go on to
                // close the dialog.
                return true;
            }
        }
    }
    return TFormAnyDialog::eventFilter(watched, event);
}

void TFormPassLoadFilter::ChooseDate(QLineEdit *edit)
{
    TFrmEditDate dialog(this);
    // Empty or unreadable text opens the date dialog at today. A cancelled dialog leaves the
    // edit's text as it was.
    const QDate shown = QDate::fromString(edit->text(), DateFormat);
    dialog.SetDate(shown.isValid() ? shown : QDate::currentDate());
    if (ExecModal(&dialog) != mrOk)
        return;
    edit->setText(dialog.GetDate().toString(DateFormat));
}

void TFormPassLoadFilter::ResetClick()
{
    const QString caption =
        QStringLiteral("Фильтрация ") + (m_kind == 2 ? QStringLiteral("планов") : QStringLiteral("расчетов"));
    // Only the radio choice is reset, and the configuration changes only on a later OK. The dates
    // keep their text, and the second button, No, is the default answer.
    if (ShowMessageBox(QStringLiteral("Восстановить стандартные условия фильтрации?"), caption,
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        == IDYES)
        RBtnAll->setChecked(true);
}

QDate TFormPassLoadFilter::CheckedDate(QLineEdit *edit)
{
    const QString text = edit->text();
    const bool empty = text.trimmed().isEmpty();
    // The format must match and the day must exist: "31.02.2024" gets the invalid date message,
    // while a text of blanks counts as empty.
    const QDate date = QDate::fromString(text.trimmed(), DateFormat);
    if (empty || !date.isValid()) {
        ShowMessageBox(empty ? QStringLiteral("Это поле не может быть пустым.")
                             : QStringLiteral("Данные в поле не являются правильной датой."),
                       QStringLiteral("Ошибка в задании даты"), MB_OK | MB_ICONWARNING);
        edit->setFocus();
        return {};
    }
    return date;
}

// Returning without calling the base method keeps the dialog open, which is how a bad date in
// range mode lets the user correct it.
void TFormPassLoadFilter::done(int result)
{
    if (result != mrOk) {
        TFormAnyDialog::done(result);
        return;
    }
    const int filter = RBtnNoDate->isChecked() ? 1 : RBtnRange->isChecked() ? 2 : 0;
    // Outside range mode the dates are stored as well, without any message: readable ones are
    // there again next time, and unreadable ones become 0.
    QDate from = QDate::fromString(EditFrom->text(), DateFormat);
    QDate to = QDate::fromString(EditTo->text(), DateFormat);
    if (filter == 2) {
        from = CheckedDate(EditFrom);
        // Stopping at the first bad edit shows one message at a time and leaves the focus on that
        // edit.
        if (!from.isValid())
            return;
        to = CheckedDate(EditTo);
        if (!to.isValid())
            return;
        if (from > to)
            std::swap(from, to);
    }
    if (TVelmarodConfig *config = GetConfig()) {
        if (m_kind == 2) {
            config->SetRepairPlanDateFilter(filter);
            config->SetRepairPlanDateFrom(SettingOfDate(from));
            config->SetRepairPlanDateTo(SettingOfDate(to));
        } else {
            config->SetPassLoadDateFilter(filter);
            config->SetPassLoadDateFrom(SettingOfDate(from));
            config->SetPassLoadDateTo(SettingOfDate(to));
        }
    }
    TFormAnyDialog::done(result);
}
