/*
 * Turns a radio button choice and typed text into the condition string for one line of a query.
 * The free functions do the composing from plain strings, while the dialogs collect the input. The
 * base class builds a grid with the BLANK rows at its bottom, and each derived constructor adds
 * its own rows above them and the edits in column 1. Switching a button calls ChoiceChanged, which
 * moves or hides the edit; OK goes through done and CheckInput, and GetConditionText then reads
 * the dialog result before composing. The enumerators double as grid rows, so their order and the
 * row numbers must change together.
 */
#include "passport/query/condition_dialogs.h"

#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The rows of the BLANK choices, below those of the derived dialogs.
constexpr int BlankRow = 20;

} // namespace

// Walks the text once, with `open` telling whether a quoted run has been started. A plain
// character starts a run when none is open; an embedded quote closes the run and is written
// outside it. For a"b the steps give "a, then ", then \", then "b and the closing ", so the result
// is "a"\""b". An empty text gives an empty string, not a pair of quotes.
QString QuoteConditionValue(const QString &text)
{
    QString quoted;
    bool open = false;
    for (const QChar c : text) {
        if (c == u'"') {
            if (open)
                quoted += u'"';
            open = false;
            quoted += QLatin1String("\\\"");
            continue;
        }
        if (!open)
            quoted += u'"';
        open = true;
        quoted += c;
    }
    // The run is still open unless the text was empty or ended in a double quote.
    if (open)
        quoted += u'"';
    return quoted;
}

// Works in two passes: the first switch settles the choices that do not use `number`, the second
// puts an operator before it. A range of 5 and 10 gives ">= 5 AND <= 10", and ncLess with 5 gives
// "< 5". The number texts are pasted in as given; nothing here checks that they are numeric.
QString ComposeNumberCondition(TNumberConditionChoice choice, const QString &number, const QString &min,
                               const QString &max)
{
    switch (choice) {
    case ncRange:
        // One missing bound empties the whole condition; a half-filled range does not turn into a
        // one-sided comparison.
        if (min.isEmpty() || max.isEmpty())
            return QString();
        return QStringLiteral(">= ") + min + QStringLiteral(" AND <= ") + max;
    case ncBlank:
        return QStringLiteral("BLANK");
    case ncNotBlank:
        return QStringLiteral("NOT BLANK");
    default:
        break;
    }
    // Tested after the BLANK choices have returned, because those are valid with no number at all.
    if (number.isEmpty())
        return QString();
    switch (choice) {
    case ncLess:
        return QStringLiteral("< ") + number;
    case ncLessOrEqual:
        return QStringLiteral("<= ") + number;
    case ncGreater:
        return QStringLiteral("> ") + number;
    case ncGreaterOrEqual:
        return QStringLiteral(">= ") + number;
    case ncNotEqual:
        return QStringLiteral("NOT ") + number;
    // ncEqual ends here: a bare number is the equality condition.
    default:
        return number;
    }
}

QString ComposeStringCondition(TStringConditionChoice choice, const QString &text)
{
    // The BLANK choices come before the test for an empty text, since their edit is hidden and may
    // well be empty.
    if (choice == scBlank)
        return QStringLiteral("BLANK");
    if (choice == scNotBlank)
        return QStringLiteral("NOT BLANK");
    if (text.isEmpty())
        return QString();
    const QString quoted = QuoteConditionValue(text);
    // The dots are joined on outside the quotes, so they act as the pattern, while dots typed by
    // the user stay inside the quotes as text. With ab, scContains gives .."ab".. and scStartsWith
    // gives "ab"..
    const QString any = QStringLiteral("..");
    switch (choice) {
    case scContains:
        return any + quoted + any;
    case scStartsWith:
        return quoted + any;
    case scEndsWith:
        return any + quoted;
    default:
        return quoted;
    }
}

// ---- TFormAnyMakeCondition ----

TFormAnyMakeCondition::TFormAnyMakeCondition(QWidget *parent)
    : TFormAnyDialog(parent)
{
    setObjectName(QStringLiteral("FormAnyMakeCondition"));
    setWindowTitle(QStringLiteral("Создание условия поиска"));
    auto *layout = new QVBoxLayout(ClientArea());
    LabelFieldTitle = new QLabel(QStringLiteral("Название и тип поля"), ClientArea());
    LabelFieldTitle->setObjectName(QStringLiteral("LabelFieldTitle"));
    LabelFieldTitle->setWordWrap(true);
    LabelChoose = new QLabel(QStringLiteral("Выберите тип условия: "), ClientArea());
    LabelChoose->setObjectName(QStringLiteral("LabelChoose"));
    // All the choice buttons, those of derived dialogs included, become children of this one
    // widget. Qt makes sibling radio buttons exclusive, so checking a derived choice unchecks the
    // BLANK ones without a button group.
    auto *choices = new QWidget(ClientArea());
    choices->setObjectName(QStringLiteral("PanelChoices"));
    m_grid = new QGridLayout(choices);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setColumnStretch(1, 1);
    layout->addWidget(LabelFieldTitle);
    layout->addWidget(LabelChoose);
    layout->addWidget(choices);
    layout->addStretch();
    RadioBlank = AddChoice("RadioBlank", QStringLiteral("(BLANK) Не содержит ничего"), BlankRow);
    RadioNotBlank = AddChoice("RadioNotBlank", QStringLiteral("(NOT BLANK) Cодержит любое значение"), BlankRow + 1);
    // The signal fires while the base class is still being constructed, so the virtual call
    // reaches the empty base ChoiceChanged. Derived constructors therefore have to set up their
    // edits themselves.
    RadioBlank->setChecked(true);
    setMinimumWidth(360);
}

// Adds one button in column 0 of the given row and routes its switching on to the virtual
// ChoiceChanged. Column 1 of the row is left free for an edit.
QRadioButton *TFormAnyMakeCondition::AddChoice(const char *name, const QString &caption, int row)
{
    auto *radio = new QRadioButton(caption, m_grid->parentWidget());
    radio->setObjectName(QLatin1String(name));
    m_grid->addWidget(radio, row, 0);
    connect(radio, &QRadioButton::toggled, this, [this](bool on) {
        // A change of choice toggles two buttons, one off and one on; reacting to the one going on
        // gives a single update.
        if (on)
            Guard(this, &TFormAnyMakeCondition::ChoiceChanged);
    });
    return radio;
}

bool TFormAnyMakeCondition::BlankChosen() const
{
    return RadioBlank->isChecked() || RadioNotBlank->isChecked();
}

QString TFormAnyMakeCondition::ComposedText() const
{
    if (RadioBlank->isChecked())
        return QStringLiteral("BLANK");
    if (RadioNotBlank->isChecked())
        return QStringLiteral("NOT BLANK");
    return QString();
}

// Meant to be read after the dialog has closed. An empty result stands both for a cancelled dialog
// and for an OK with incomplete numbers, such as a range with one bound.
QString TFormAnyMakeCondition::GetConditionText() const
{
    return result() == mrOk ? ComposedText() : QString();
}

// Returning without the base call keeps the dialog open with its input intact. Cancel skips
// CheckInput, so invalid input cannot hold the user in the dialog.
void TFormAnyMakeCondition::done(int result)
{
    if (result == mrOk && !CheckInput())
        return;
    TFormAnyDialog::done(result);
}

// ---- TFormMakeNumberCondition ----

TFormMakeNumberCondition::TFormMakeNumberCondition(QWidget *parent)
    : TFormAnyMakeCondition(parent)
{
    setObjectName(QStringLiteral("FormMakeNumberCondition"));
    QWidget *choices = ChoiceGrid()->parentWidget();
    RadioRange = AddChoice("RadioRange", QStringLiteral("Находится в диапазоне"), 0);
    PanelRange = new QWidget(choices);
    PanelRange->setObjectName(QStringLiteral("PanelRange"));
    auto *range = new QHBoxLayout(PanelRange);
    range->setContentsMargins(0, 0, 0, 0);
    EditNumberMin = new QLineEdit(PanelRange);
    EditNumberMin->setObjectName(QStringLiteral("EditNumberMin"));
    EditNumberMax = new QLineEdit(PanelRange);
    EditNumberMax->setObjectName(QStringLiteral("EditNumberMax"));
    range->addWidget(new QLabel(QStringLiteral("от"), PanelRange));
    range->addWidget(EditNumberMin);
    range->addWidget(new QLabel(QStringLiteral("до"), PanelRange));
    range->addWidget(EditNumberMax);
    ChoiceGrid()->addWidget(PanelRange, 0, 1);
    // The rows from here on equal the enumerators, from ncLess at 1 to ncNotEqual at 6;
    // ChoiceChanged relies on this to place the edit.
    RadioLess = AddChoice("RadioLess", QStringLiteral("( < ) Меньше чем"), 1);
    RadioLessOrEqual = AddChoice("RadioLessOrEqual", QStringLiteral("( <= ) Меньше или равно"), 2);
    RadioGreater = AddChoice("RadioGreater", QStringLiteral("( > ) Больше чем"), 3);
    RadioGreaterOrEqual = AddChoice("RadioGreaterOrEqual", QStringLiteral("( >= ) Больше или равно"), 4);
    RadioEqual = AddChoice("RadioEqual", QStringLiteral("( = ) Равно"), 5);
    RadioNotEqual = AddChoice("RadioNotEqual", QStringLiteral("( <> ) Неравно"), 6);
    EditNumber = new QLineEdit(choices);
    EditNumber->setObjectName(QStringLiteral("EditNumber"));
    ChoiceGrid()->addWidget(EditNumber, 1, 1);
    RadioRange->setChecked(true);
    // Gives the first layout: the range panel is shown and the single edit hidden.
    ChoiceChanged();
}

// Finds the checked button through a table, so the buttons and enumerators are paired in one
// place. The null test allows a call before all buttons exist.
TNumberConditionChoice TFormMakeNumberCondition::Choice() const
{
    const std::pair<QRadioButton *, TNumberConditionChoice> choices[] = {
        {RadioRange, ncRange},
        {RadioLess, ncLess},
        {RadioLessOrEqual, ncLessOrEqual},
        {RadioGreater, ncGreater},
        {RadioGreaterOrEqual, ncGreaterOrEqual},
        {RadioEqual, ncEqual},
        {RadioNotEqual, ncNotEqual},
        {RadioBlank, ncBlank},
        {RadioNotBlank, ncNotBlank},
    };
    for (const auto &[radio, choice] : choices)
        if (radio && radio->isChecked())
            return choice;
    return ncRange;
}

// Trims the three texts, so an edit holding just spaces counts as empty and yields no condition.
QString TFormMakeNumberCondition::ComposedText() const
{
    return ComposeNumberCondition(Choice(), EditNumber->text().trimmed(), EditNumberMin->text().trimmed(),
                                  EditNumberMax->text().trimmed());
}

void TFormMakeNumberCondition::ChoiceChanged()
{
    // The edit is created last in the constructor, so a null one means the controls are not
    // complete yet.
    if (!EditNumber)
        return;
    const TNumberConditionChoice choice = Choice();
    PanelRange->setVisible(choice == ncRange);
    // One edit serves the six comparisons. It is moved to the row of the checked button: for
    // ncGreater, whose value is 3, it lands in row 3.
    const bool single = choice != ncRange && !BlankChosen();
    if (single) {
        ChoiceGrid()->removeWidget(EditNumber);
        ChoiceGrid()->addWidget(EditNumber, int(choice), 1);
    }
    EditNumber->setVisible(single);
}

// ---- TFormMakeStringCondition ----

TFormMakeStringCondition::TFormMakeStringCondition(QWidget *parent)
    : TFormAnyMakeCondition(parent)
{
    setObjectName(QStringLiteral("FormMakeStringCondition"));
    // Rows 0 to 3 equal scEqual to scEndsWith, which ChoiceChanged uses as the row of the edit.
    RadioEqual = AddChoice("RadioEqual", QStringLiteral("Содержит строку"), 0);
    RadioContains = AddChoice("RadioContains", QStringLiteral("Содержит подстроку"), 1);
    RadioStartsWith = AddChoice("RadioStartsWith", QStringLiteral("Начинается с"), 2);
    RadioEndsWith = AddChoice("RadioEndsWith", QStringLiteral("Закансивается на"), 3);
    EditString = new QLineEdit(ChoiceGrid()->parentWidget());
    EditString->setObjectName(QStringLiteral("EditString"));
    ChoiceGrid()->addWidget(EditString, 0, 1);
    RadioEqual->setChecked(true);
    ChoiceChanged();
}

TStringConditionChoice TFormMakeStringCondition::Choice() const
{
    const std::pair<QRadioButton *, TStringConditionChoice> choices[] = {
        {RadioEqual, scEqual},       {RadioContains, scContains}, {RadioStartsWith, scStartsWith},
        {RadioEndsWith, scEndsWith}, {RadioBlank, scBlank},       {RadioNotBlank, scNotBlank},
    };
    for (const auto &[radio, choice] : choices)
        if (radio && radio->isChecked())
            return choice;
    return scEqual;
}

// The text is not trimmed, unlike the numbers: leading and trailing spaces belong to the string
// searched for, and a single space is a valid input.
QString TFormMakeStringCondition::ComposedText() const
{
    return ComposeStringCondition(Choice(), EditString->text());
}

void TFormMakeStringCondition::ChoiceChanged()
{
    if (!EditString)
        return;
    const TStringConditionChoice choice = Choice();
    const bool shown = !BlankChosen();
    // For the BLANK choices the edit stays in its last row and is just hidden, so its text is back
    // when a string choice is made again.
    if (shown) {
        ChoiceGrid()->removeWidget(EditString);
        ChoiceGrid()->addWidget(EditString, int(choice), 1);
    }
    EditString->setVisible(shown);
}

// Called by done on OK. A refusal shows the message first and then puts the focus in the edit,
// ready for typing in the dialog that stays open.
bool TFormMakeStringCondition::CheckInput()
{
    if (BlankChosen() || !EditString->text().isEmpty())
        return true;
    ShowMessageBox(QStringLiteral("Введите строку для поиска"), windowTitle(), MB_OK | MB_ICONWARNING);
    EditString->setFocus();
    return false;
}
