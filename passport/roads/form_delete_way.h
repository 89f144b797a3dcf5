#pragma once

// Deleting a road with every bridge on it: the plain deletion over a database, and the dialog that runs it
// with its log ("Удаление дороги").
//
// The road and its bridges go in one transaction of the working database, through the same statements as
// the deletion of marked bridges: on any failure nothing is deleted.

#include "framework/forms/form_any.h"

#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TDatabase;

// Called with each line of the deletion log as it is made.
using TDeleteLog = std::function<void(const QString &line)>;

// Deletes the road's bridges with every row that hangs on them, then the road, in one transaction; every
// table is write-locked between copies for the time. The log gets " Удаление <what> - <rows>" per step,
// then " Удаление Дороги - <rows>". The open tables of the program showing those tables are read again
// after the commit. Failures pass on with nothing deleted (a copy editing one of the tables: FileLocked).
void DeleteWay(TDatabase *database, qint32 wayNo, const TDeleteLog &log = {});

// The modal deletion dialog: OK runs DeleteData and leaves the dialog open in its finished state (OK
// disabled, the cancel button "Закрыть"); Cancel or Close ends it. A failed run logs that nothing was
// deleted, hands the error to the application's handler and stays ready for another try.
class TFormDeleteAny : public TFormAny
{
    Q_OBJECT
public:
    explicit TFormDeleteAny(QWidget *parent = nullptr);

    QLabel *LabelAction = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

    // A run deleted the data (BtnOK is then disabled).
    bool Finished() const noexcept { return m_finished; }
    void AddLogLine(const QString &line);
    void done(int result) override;

protected:
    virtual void DeleteData() = 0;

private:
    void RunDeleteData();
    bool m_finished = false;
    bool m_running = false;
};

class TFormDeleteWay : public TFormDeleteAny
{
    Q_OBJECT
public:
    explicit TFormDeleteWay(QWidget *parent = nullptr);

    // The road to delete, as its number's text.
    QString WayNoText;

protected:
    void DeleteData() override;
};

// Shows the deletion dialog of the road modally; true when a run deleted it.
bool RunDeleteWay(QWidget *parent, qint32 wayNo);
