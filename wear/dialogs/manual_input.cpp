/*
 * Lets the user pick one of six offered wear levels or type a value, and hands back the number
 * rather than its text. SetLevelValue limits and rounds each value into m_values and enables the
 * matching button, and GetSelectedDamage returns whatever is kept there for the checked level. The
 * seventh button stands for the text box, which is read into m_values only in done, on OK. Labels
 * act as part of their buttons through the event filter, and LevelClicked repaints them from the
 * button states.
 */
#include "wear/dialogs/manual_input.h"

#include "framework/controls/check_box_95.h"
#include "framework/routines/utils.h"
#include "platform/base/exceptions.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char *const LevelNames[7] = {"Незначительный", "Допустимый",   "Предельный", "Минимальный",
                                   "Нормативный",    "Максимальный", "Другой"};

} // namespace

double ManualLevelValue(double value)
{
    // NaN compares false with everything, so without its own test it would pass both limits; here
    // it ends as 0. Of the others, 120 becomes 100 and 12.346 becomes 12.35.
    if (std::isnan(value) || value < 0)
        value = 0;
    else if (value > 100)
        value = 100;
    return RoundToDecimals(2, value);
}

QString ManualLevelText(double value)
{
    QString text = Format(QStringLiteral("%3.2f"), {value}).trimmed();
    // Zeros are cut only behind a separator: 12.50 gives 12.5 and 100.00 gives 100, while a bare
    // 100 would shrink to 1.
    if (text.contains(DecimalSeparator())) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(DecimalSeparator()))
            text.chop(1);
    }
    return text + QStringLiteral(" % ");
}

QString ManualTypedText(const QString &text)
{
    const QChar separator = DecimalSeparator();
    const QChar other = separator == u'.' ? QChar(u',') : QChar(u'.');
    QString typed = text;
    typed.replace(other, separator);
    return typed;
}

TFormDmgManualInput::TFormDmgManualInput(QWidget *parent)
    : TFormAnyDialog(parent)
{
    setObjectName(QStringLiteral("FormDmgManualInput"));
    setWindowTitle(QStringLiteral("Ручной ввод износа"));
    setProperty("HelpContext", 59800);
    auto *layout = new QVBoxLayout(ClientArea());
    LabelPrompt = new QLabel(QStringLiteral("Выберите уровень износа:"), ClientArea());
    layout->addWidget(LabelPrompt);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    for (int i = 0; i < 7; ++i) {
        auto *button = new TRadioButton95(QString::fromUtf8(LevelNames[i]), ClientArea());
        button->setObjectName(QStringLiteral("RadioLevel%1").arg(i + 1));
        button->installEventFilter(this);
        grid->addWidget(button, i, 0);
        Buttons[std::size_t(i)] = button;
        ConnectGuarded(button, &QRadioButton::toggled, this, [this] { LevelClicked(); });
        if (i < 6) {
            auto *label = new QLabel(ClientArea());
            label->setObjectName(QStringLiteral("LabelLevel%1").arg(i + 1));
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setBuddy(button);
            // Without a filled background the highlight colour LevelClicked sets would not be
            // seen.
            label->setAutoFillBackground(true);
            label->installEventFilter(this);
            grid->addWidget(label, i, 1);
            Labels[std::size_t(i)] = label;
            // Offered once the caller gives the level a value.
            button->setEnabled(false);
            label->setEnabled(false);
        }
    }
    EditOther = new QLineEdit(ClientArea());
    EditOther->setObjectName(QStringLiteral("EditOther"));
    grid->addWidget(EditOther, 6, 1);
    layout->addStretch();
    // Checked last: toggled runs LevelClicked at once, and that needs the labels and the text box
    // to exist.
    Buttons[6]->setChecked(true);
    resize(320, 300);
}

void TFormDmgManualInput::SetLevelValue(int level, double value)
{
    if (level < 1 || level > 7)
        return;
    const double kept = ManualLevelValue(value);
    m_values[std::size_t(level - 1)] = kept;
    if (level == 7) {
        // The box shows the kept number, so a typed 150 turns into 100.
        EditOther->setText(FloatToStr(kept));
        return;
    }
    Buttons[std::size_t(level - 1)]->setEnabled(true);
    QLabel *label = Labels[std::size_t(level - 1)];
    label->setEnabled(true);
    label->setText(ManualLevelText(kept));
}

int TFormDmgManualInput::SelectedLevel() const
{
    for (int i = 0; i < 6; ++i)
        if (Buttons[std::size_t(i)]->isChecked())
            return i + 1;
    return 7;
}

double TFormDmgManualInput::GetSelectedDamage() const
{
    return LevelValue(SelectedLevel());
}

void TFormDmgManualInput::LevelClicked()
{
    const QPalette parentPalette = ClientArea()->palette();
    for (int i = 0; i < 6; ++i) {
        QLabel *label = Labels[std::size_t(i)];
        // Starting from the parent's palette each time clears the highlight of a label whose
        // button has lost the check.
        QPalette palette = parentPalette;
        if (Buttons[std::size_t(i)]->isChecked()) {
            palette.setColor(QPalette::Window, parentPalette.color(QPalette::Highlight));
            palette.setColor(QPalette::WindowText, parentPalette.color(QPalette::HighlightedText));
        }
        label->setPalette(palette);
    }
    EditOther->setVisible(Buttons[6]->isChecked());
}

void TFormDmgManualInput::showEvent(QShowEvent *event)
{
    TFormAnyDialog::showEvent(event);
    Buttons[6]->setChecked(true);
    // setChecked emits nothing when the button was already checked, so the colours and the box are
    // brought up to date here.
    LevelClicked();
    EditOther->setFocus();
}

bool TFormDmgManualInput::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Queued, so the dialog closes after the clicked widget has finished with the event. The
        // first click of the pair has already chosen the level.
        QMetaObject::invokeMethod(
            this, [this] { Guard(this, &TFormDmgManualInput::done, mrOk); }, Qt::QueuedConnection);
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        if (auto *label = qobject_cast<QLabel *>(watched); label && label->buddy() && label->isEnabled()) {
            label->buddy()->setFocus();
            // The cast holds because the constructor sets only the level buttons as buddies.
            static_cast<QRadioButton *>(label->buddy())->setChecked(true);
        }
    return TFormAnyDialog::eventFilter(watched, event);
}

void TFormDmgManualInput::done(int result)
{
    // Cancel and levels 1-6 leave the box unread. An empty box counts as 0, and a bad number
    // returns before the base call, which keeps the dialog open.
    if (result == mrOk && Buttons[6]->isChecked()) {
        const QString text = EditOther->text().trimmed();
        if (text.isEmpty()) {
            SetLevelValue(7, 0);
        } else {
            try {
                SetLevelValue(7, StrToFloat(ManualTypedText(text)));
            } catch (const EConvertError &error) {
                ShowMessageBox(ExceptionMessage(error), windowTitle(), MB_OK | MB_ICONERROR);
                EditOther->setFocus();
                return;
            }
        }
    }
    TFormAnyDialog::done(result);
}
