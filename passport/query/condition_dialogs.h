#pragma once

// The small dialogs that compose a condition text for the current line of a query-by-form editor: BLANK or
// NOT BLANK ("Создание условия поиска"), a number range or comparison, and a string match. The caller sets
// LabelFieldTitle to the line's caption and kind and writes GetConditionText() into the line.
//
// The typed string and a chosen dictionary value are quoted for the condition parser, so that a text holding
// "or", brackets, ".." or wildcards is compared as it stands and never read as operators or a pattern.

#include "framework/forms/form_frames.h"

#include <QString>

class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;

// The text as one literal value of a condition: double-quoted runs, an embedded double quote as \".
QString QuoteConditionValue(const QString &text);

enum TNumberConditionChoice
{
    ncRange,
    ncLess,
    ncLessOrEqual,
    ncGreater,
    ncGreaterOrEqual,
    ncEqual,
    ncNotEqual,
    ncBlank,
    ncNotBlank,
};

// ">= min AND <= max" only when both are filled; the number with "< ", "<= ", "> ", ">= ", none, "NOT "; empty
// when the number is empty.
QString ComposeNumberCondition(TNumberConditionChoice choice, const QString &number, const QString &min,
                               const QString &max);

enum TStringConditionChoice
{
    scEqual,
    scContains,
    scStartsWith,
    scEndsWith,
    scBlank,
    scNotBlank,
};

// The quoted text; ".." before and after it for a substring, after it for a start, before it for an end;
// empty for an empty text.
QString ComposeStringCondition(TStringConditionChoice choice, const QString &text);

// "Создание условия поиска": BLANK or NOT BLANK.
class TFormAnyMakeCondition : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormAnyMakeCondition(QWidget *parent = nullptr);

    QLabel *LabelFieldTitle = nullptr;
    QLabel *LabelChoose = nullptr;
    QRadioButton *RadioBlank = nullptr;
    QRadioButton *RadioNotBlank = nullptr;

    // Empty unless the dialog was closed with OK.
    QString GetConditionText() const;
    // Whether OK may close the dialog.
    virtual bool CheckInput() { return true; }

    void done(int result) override;

protected:
    // The composed text of the choice made.
    virtual QString ComposedText() const;
    // The grid of the choices: a row per button; the BLANK buttons are the last rows.
    QGridLayout *ChoiceGrid() const noexcept { return m_grid; }
    QRadioButton *AddChoice(const char *name, const QString &caption, int row);
    // Shows the edits of the choice made.
    virtual void ChoiceChanged() {}
    bool BlankChosen() const;

private:
    QGridLayout *m_grid = nullptr;
};

// Ranges and comparisons of a number.
class TFormMakeNumberCondition : public TFormAnyMakeCondition
{
    Q_OBJECT
public:
    explicit TFormMakeNumberCondition(QWidget *parent = nullptr);

    QRadioButton *RadioRange = nullptr;
    QRadioButton *RadioLess = nullptr;
    QRadioButton *RadioLessOrEqual = nullptr;
    QRadioButton *RadioGreater = nullptr;
    QRadioButton *RadioGreaterOrEqual = nullptr;
    QRadioButton *RadioEqual = nullptr;
    QRadioButton *RadioNotEqual = nullptr;
    QWidget *PanelRange = nullptr;
    QLineEdit *EditNumberMin = nullptr;
    QLineEdit *EditNumberMax = nullptr;
    QLineEdit *EditNumber = nullptr;

    TNumberConditionChoice Choice() const;

protected:
    QString ComposedText() const override;
    void ChoiceChanged() override;
};

// Matches of a string.
class TFormMakeStringCondition : public TFormAnyMakeCondition
{
    Q_OBJECT
public:
    explicit TFormMakeStringCondition(QWidget *parent = nullptr);

    QRadioButton *RadioEqual = nullptr;
    QRadioButton *RadioContains = nullptr;
    QRadioButton *RadioStartsWith = nullptr;
    QRadioButton *RadioEndsWith = nullptr;
    QLineEdit *EditString = nullptr;

    TStringConditionChoice Choice() const;
    // A string choice needs a string.
    bool CheckInput() override;

protected:
    QString ComposedText() const override;
    void ChoiceChanged() override;
};
