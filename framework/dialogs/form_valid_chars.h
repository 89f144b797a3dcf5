#pragma once

// The dialog that edits a set of valid characters: the ordinary characters in
// a memo that keeps each of them once in code order, and the special ones
// (Tab, blank, line break) as ticks.

#include "framework/fields/validate.h"
#include "framework/forms/form_frames.h"

#include <QPlainTextEdit>

class QListWidget;
class QMenu;

// A memo of distinct ordinary characters (Windows-1251 codes above 32) in
// ascending code order. A typed character that cannot be added beeps.
class TValidateCharMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TValidateCharMemo(QWidget *parent = nullptr);

    // Inserts one character at its place; a control character, a blank, a
    // character outside the code page or one already present (the caret then
    // goes behind it) is not inserted, and beeps when `typed`.
    void InsertChar(QChar c, bool typed);
    // Deletes the selection and inserts the text's new ordinary characters
    // without beeping; the caret ends behind the text's last ordinary character.
    void InsertText(const QString &text);
    void SetCharSet(const CharSetBytes &set);
    CharSetBytes GetCharSet() const;
    // How many times the memo has beeped.
    int BeepCount() const noexcept { return m_beepCount; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void Beep();
    int m_beepCount = 0;
};

class TFormValidChars : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormValidChars(QWidget *parent = nullptr);
    ~TFormValidChars() override;

    void SetCharSet(const CharSetBytes &set);
    CharSetBytes GetCharSet() const;

    // The texts the add items insert.
    static QString Digits();
    static QString RussianLetters();
    static QString EnglishLetters();

    TValidateCharMemo *Memo1 = nullptr;
    QListWidget *CheckListBoxSpecial = nullptr;
    QMenu *PopMenuAdd = nullptr;
    QAction *ItemAddDigits = nullptr;
    QAction *ItemAddRussian = nullptr;
    QAction *ItemAddEnglish = nullptr;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool Ticked(int item) const;
    void SetTicked(int item, bool ticked);
};
