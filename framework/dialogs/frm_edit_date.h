#pragma once

// The date dialog of the field tools: a month calendar with a month list and
// a year edit that steps by one year, and a pair of buttons that move the date
// by one day.

#include "framework/forms/form_any.h"

#include <QDate>

class QCalendarWidget;
class QComboBox;
class QLineEdit;
class QToolButton;

// The year after pressing the year buttons: up adds one unless the year is
// above 9998, down takes one away unless it is 0 or less.
int StepYear(int year, bool up);
// The year a text of the year edit stands for: an empty text or 0 is year 1.
int YearOfText(const QString &text);
// The date shown after choosing `month`: a day that month lacks becomes 1.
QDate DateWithMonth(const QDate &date, int month);
// The same for another year (29 February of a common year becomes 1 February).
QDate DateWithYear(const QDate &date, int year);

// A pair of up and down buttons; Next is the upper one, Prev the lower one.
class TUpDown : public QWidget
{
    Q_OBJECT
public:
    explicit TUpDown(QWidget *parent = nullptr);
    QToolButton *BtnNext = nullptr;
    QToolButton *BtnPrev = nullptr;

Q_SIGNALS:
    void NextClicked();
    void PrevClicked();
};

class TFrmEditDate : public TFormAny
{
    Q_OBJECT
public:
    explicit TFrmEditDate(QWidget *parent = nullptr);
    ~TFrmEditDate() override;

    void SetDate(const QDate &date);
    QDate GetDate() const;
    // OK can be pressed (the field can take a date).
    void SetCanChoose(bool canChoose);

    QCalendarWidget *Calendar = nullptr;
    QComboBox *ComboBoxMonth = nullptr;
    QLineEdit *EditYear = nullptr;
    TUpDown *UpDownYear = nullptr;
    TUpDown *UpDownOneDay = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

    // The handlers, callable without a window.
    void CalendarChange();
    void ComboBoxMonthChange();
    void EditYearChange();
    void UpDownYearClick(bool up);
    // `next` moves the date one day back, the other button one day forward.
    void UpDownOneDayClick(bool next);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_updating = false;
};
