/*
 * Edits a character set in two halves: ordinary characters as text in a memo, and Tab, blank and
 * Enter as ticks in a list. Typing goes through InsertChar, which sorts and rejects duplicates,
 * while pasting, the add menu and loading a set go through InsertText, which filters silently and
 * then uses InsertChar. SetCharSet splits a set over both halves and GetCharSet joins them again,
 * so the widgets themselves hold the state.
 */
#include "framework/dialogs/form_valid_chars.h"

#include "platform/text/cp1251.h"
#include "platform/ui/slot_guard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// The values are row numbers in CheckListBoxSpecial, so their order must match the order in which
// the constructor adds the rows.
enum TSpecialItem
{
    siTab,
    siBlank,
    siEnter,
};

// The code-page byte of an ordinary character, or -1.
int OrdinaryCode(QChar c)
{
    // The limit of 32 shuts out the blank, Tab and line breaks, which have ticks of their own. DEL
    // has code 127 and would pass that limit, so the category test is needed to stop it.
    const int code = Cp1251Byte(c);
    return code > 32 && !c.isNonCharacter() && c.category() != QChar::Other_Control ? code : -1;
}

} // namespace

// ---- TValidateCharMemo ----

TValidateCharMemo::TValidateCharMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("Memo1"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves the focus on, as it can't be entered in the memo anyway.
    setTabChangesFocus(true);
}

void TValidateCharMemo::Beep()
{
    // Counted apart from the sound, so the number holds even where the system plays none.
    ++m_beepCount;
    QApplication::beep();
}

void TValidateCharMemo::InsertChar(QChar c, bool typed)
{
    const int code = OrdinaryCode(c);
    if (code < 0) {
        if (typed)
            Beep();
        return;
    }
    const QString text = toPlainText();
    QTextCursor cursor = textCursor();
    // The search is case-sensitive, so "a" and "A" are two members of the set. For a character
    // already there, only the caret moves.
    if (const qsizetype present = text.indexOf(c); present >= 0) {
        cursor.setPosition(int(present) + 1);
        setTextCursor(cursor);
        if (typed)
            Beep();
        return;
    }
    // Looks for the first character with a higher code and inserts before it; if there is none,
    // the character goes to the end. Adding B (66) to "AC" stops at C (67), position 1, and gives
    // "ABC". The order is that of the code page, not the alphabet: Ё (168) lands before А (192).
    qsizetype position = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (Cp1251Byte(text[i]) > code) {
            position = i;
            break;
        }
    }
    // Setting the position also drops the cursor's selection, so a typed character is added to the
    // set and doesn't replace selected text.
    cursor.setPosition(int(position));
    cursor.insertText(QString(c));
    setTextCursor(cursor);
}

void TValidateCharMemo::InsertText(const QString &text)
{
    // The selection is deleted first, so its characters count as absent below and can come back if
    // the text contains them. Text without ordinary characters still deletes it.
    QTextCursor cursor = textCursor();
    cursor.removeSelectedText();
    setTextCursor(cursor);
    QChar last;
    for (QChar c : text) {
        if (OrdinaryCode(c) < 0)
            continue;
        // Noted even when the character is already present, so that the caret can go to it.
        last = c;
        if (!toPlainText().contains(c))
            InsertChar(c, false);
    }
    // A null character never passes OrdinaryCode, so null here means that nothing ordinary was
    // found, and the caret stays put.
    if (last.isNull())
        return;
    cursor = textCursor();
    // The position has to be looked up anew because insertion sorts. Putting "CAB" into an empty
    // memo gives "ABC"; the last character was B at index 1, so the caret goes to 2.
    cursor.setPosition(int(toPlainText().indexOf(last)) + 1);
    setTextCursor(cursor);
}

void TValidateCharMemo::SetCharSet(const CharSetBytes &set)
{
    clear();
    // Special codes in the set are dropped by InsertText; the form shows those as ticks.
    InsertText(CharSetToText(set, false));
}

CharSetBytes TValidateCharMemo::GetCharSet() const
{
    return TextToCharSet(toPlainText());
}

void TValidateCharMemo::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Escape) {
        // Left unaccepted, so that Escape travels on to the parent and can close the dialog.
        event->ignore();
        return;
    }
    // Backspace and Tab carry text of their own and must be named here, or they would be treated
    // as characters and beep. Keys without text, such as the arrows, and Ctrl shortcuts keep their
    // usual editing function.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab || shortcut
        || text.isEmpty()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Enter arrives here too and is refused with a beep, so typing can't break the memo into
    // lines.
    for (QChar c : text)
        InsertChar(c, true);
    event->accept();
}

bool TValidateCharMemo::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void TValidateCharMemo::insertFromMimeData(const QMimeData *source)
{
    // Pasted text takes the filtering path, as the base class would insert it unsorted and with
    // duplicates.
    if (source->hasText())
        InsertText(source->text());
}

// ---- TFormValidChars ----

TFormValidChars::TFormValidChars(QWidget *parent)
    : TFormAnyDialog(parent)
{
    setObjectName(QStringLiteral("FormValidChars"));
    setWindowTitle(QStringLiteral("Допустимые символы"));

    QWidget *client = ClientArea();
    auto *labelOrdinary = new QLabel(QStringLiteral("Обычные символы:"), client);
    labelOrdinary->setObjectName(QStringLiteral("Label1"));
    Memo1 = new TValidateCharMemo(client);
    labelOrdinary->setBuddy(Memo1);
    auto *labelSpecial = new QLabel(QStringLiteral("Специальные символы:"), client);
    labelSpecial->setObjectName(QStringLiteral("Label2"));
    CheckListBoxSpecial = new QListWidget(client);
    CheckListBoxSpecial->setObjectName(QStringLiteral("CheckListBoxSpecial"));
    for (const QString &name : {QStringLiteral("ТАБУЛЯЦИЯ"), QStringLiteral("ПРОБЕЛ"), QStringLiteral("ENTER")}) {
        auto *item = new QListWidgetItem(name, CheckListBoxSpecial);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The height is computed after the rows exist, since it's taken from the first one: rows of 17
    // with a frame of 1 give 17 * 3 + 2 + 4 = 57.
    CheckListBoxSpecial->setMaximumHeight(CheckListBoxSpecial->sizeHintForRow(0) * 3
                                          + 2 * CheckListBoxSpecial->frameWidth() + 4);

    auto *layout = new QVBoxLayout(client);
    layout->addWidget(labelOrdinary);
    layout->addWidget(Memo1, 1);
    layout->addWidget(labelSpecial);
    layout->addWidget(CheckListBoxSpecial);

    PopMenuAdd = new QMenu(this);
    PopMenuAdd->setObjectName(QStringLiteral("PopMenuAdd"));
    struct TAddItem
    {
        // Points at the form's member, so the loop can store each new action where it belongs.
        QAction **Action;
        const char *Name;
        QString Caption;
        QString Hint;
        QString (*Text)();
    };
    const TAddItem items[] = {
        {&ItemAddDigits, "ItemAddDigits", QStringLiteral("&Цифры"), QStringLiteral("Добавление цифр 0..9"), &Digits},
        {&ItemAddRussian, "ItemAddRussian", QStringLiteral("&Русские буквы"),
         QStringLiteral("Добавление всех русских букв"), &RussianLetters},
        {&ItemAddEnglish, "ItemAddEnglish", QStringLiteral("&Английские буквы"),
         QStringLiteral("Добавление всех английских букв"), &EnglishLetters},
    };
    for (const TAddItem &item : items) {
        QAction *action = PopMenuAdd->addAction(item.Caption);
        action->setObjectName(QString::fromLatin1(item.Name));
        action->setStatusTip(item.Hint);
        action->setToolTip(item.Hint);
        // The function pointer is copied for the lambda, because the table is gone once the
        // constructor returns.
        auto text = item.Text;
        ConnectGuarded(action, &QAction::triggered, this, [this, text] {
            Memo1->InsertText(text());
            Memo1->setFocus();
        });
        *item.Action = action;
    }
    resize(320, 300);
}

TFormValidChars::~TFormValidChars() = default;

QString TFormValidChars::Digits()
{
    return QStringLiteral("0123456789");
}

QString TFormValidChars::RussianLetters()
{
    QString text;
    for (char16_t c = u'А'; c <= u'Я'; ++c)
        text += QChar(c);
    for (char16_t c = u'а'; c <= u'я'; ++c)
        text += QChar(c);
    // Ё and ё lie outside the two contiguous Unicode ranges, so the loops miss them: 32 + 32 + 2 =
    // 66 letters.
    return text + QStringLiteral("Ёё");
}

QString TFormValidChars::EnglishLetters()
{
    QString text;
    for (char c = 'A'; c <= 'Z'; ++c)
        text += QLatin1Char(c);
    for (char c = 'a'; c <= 'z'; ++c)
        text += QLatin1Char(c);
    return text;
}

bool TFormValidChars::Ticked(int item) const
{
    return CheckListBoxSpecial->item(item)->checkState() == Qt::Checked;
}

void TFormValidChars::SetTicked(int item, bool ticked)
{
    CheckListBoxSpecial->item(item)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TFormValidChars::SetCharSet(const CharSetBytes &set)
{
    Memo1->SetCharSet(set);
    SetTicked(siTab, set.Contains(9));
    SetTicked(siBlank, set.Contains(32));
    // Code 13 alone decides the Enter tick; 10 isn't looked at.
    SetTicked(siEnter, set.Contains(13));
}

CharSetBytes TFormValidChars::GetCharSet() const
{
    CharSetBytes set = Memo1->GetCharSet();
    if (Ticked(siTab))
        set.Include(9);
    if (Ticked(siBlank))
        set.Include(32);
    // One tick stands for both codes of a line break, so a set that came in with 13 alone goes out
    // with 13 and 10.
    if (Ticked(siEnter)) {
        set.Include(13);
        set.Include(10);
    }
    return set;
}

void TFormValidChars::contextMenuEvent(QContextMenuEvent *event)
{
    // popup() returns at once; the chosen action arrives later through its triggered signal.
    PopMenuAdd->popup(event->globalPos());
    event->accept();
}
