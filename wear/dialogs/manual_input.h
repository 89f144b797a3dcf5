#pragma once

// "Ручной ввод износа": the entered wear of an element picked from up to six levels the wear model offers, or
// typed ("Другой"). A level is offered once the caller sets its value; the typed text takes either decimal
// character. The chosen value is the kept one, never a label read back.

#include "framework/forms/form_frames.h"

#include <array>

class QLabel;
class QLineEdit;
class TRadioButton95;

// The value kept for a level: 0..100 (not a number: 0), rounded to two decimals.
double ManualLevelValue(double value);
// The label of a level: "%3.2f" without trailing zeros and separator, then " % " ("12,5 % ", "30 % ").
QString ManualLevelText(double value);
// The typed text with the decimal character that is not the program's separator made the separator.
QString ManualTypedText(const QString &text);

class TFormDmgManualInput : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormDmgManualInput(QWidget *parent = nullptr);

    // Levels 1 to 7; a level of 1-6 is offered from now on, level 7 is written into the box.
    void SetLevelValue(int level, double value);
    double LevelValue(int level) const { return m_values.at(std::size_t(level - 1)); }
    // The kept value of the checked level ("Другой" when none of 1-6 is checked).
    double GetSelectedDamage() const;
    // The checked level, 1 to 7.
    int SelectedLevel() const;

    QLabel *LabelPrompt = nullptr;
    std::array<TRadioButton95 *, 7> Buttons{};
    std::array<QLabel *, 6> Labels{};
    QLineEdit *EditOther = nullptr;

    // OK with "Другой" takes the typed value; a text that is no number keeps the dialog open.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LevelClicked();

    std::array<double, 7> m_values{};
};
