#pragma once

// "Фильтрация расчетов": the date filter of the load-passage calculations, or with SetObjectKind(2) that of the
// repair plans. It reads the settings when shown and stores them on OK; a start after the end swaps the dates.

#include "framework/forms/form_frames.h"

#include <QDate>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class TFormPassLoadFilter : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormPassLoadFilter(QWidget *parent = nullptr);

    // 1 calculations (the default), 2 repair plans: captions and settings.
    void SetObjectKind(int kind);
    int ObjectKind() const noexcept { return m_kind; }

    QRadioButton *RBtnAll = nullptr;
    QRadioButton *RBtnNoDate = nullptr;
    QRadioButton *RBtnRange = nullptr;
    QLineEdit *EditFrom = nullptr;
    QLineEdit *EditTo = nullptr;
    QToolButton *BtnFrom = nullptr;
    QToolButton *BtnTo = nullptr;
    QPushButton *BtnReset = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadSettings();
    void UpdateEdits();
    void ChooseDate(QLineEdit *edit);
    void ResetClick();
    // The edit's date; an empty or unreadable edit is told, focused, and gives an invalid date.
    QDate CheckedDate(QLineEdit *edit);

    int m_kind = 1;
};
