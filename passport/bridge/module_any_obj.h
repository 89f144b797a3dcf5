#pragma once

// The data module of an object form: the datasets of the form and the common
// handling of their posts and cancels (the save questions, the edit-date stamp,
// the write after a post). The owning object form creates the module as its child
// and drives OpenTables / CloseTables as working databases come and go (it may
// open the tables only when they are first needed).

#include <QObject>

class TDataSet;
class TFormAnyObj;

class TModuleAnyObj : public QObject
{
    Q_OBJECT
public:
    // The module is a child of the form and goes with it.
    explicit TModuleAnyObj(TFormAnyObj *owner);
    ~TModuleAnyObj() override;

    TFormAnyObj *ObjectForm() const noexcept { return m_objectForm; }

    // After a working database opened; before it closes.
    virtual void OpenTables() = 0;
    virtual void CloseTables() = 0;

    // After a post and after a delete: the program-wide save routine, which reports a failure itself.
    void AnyTableCommit(TDataSet *dataSet);
    // CreateDate on insert, EditDate on edit.
    void Set_EditDate(TDataSet *dataSet);
    // Unless the setting AutoPost is on, asks whether to save; any answer but Yes aborts silently.
    void AnyTableBeforePost(TDataSet *dataSet);
    // With the setting ConfirmCancel on, asks whether to undo; any answer but Yes aborts silently.
    void AnyTableBeforeCancel(TDataSet *dataSet);
    void AnyNewTableBeforeCancel(TDataSet *dataSet);

private:
    TFormAnyObj *m_objectForm;
};

// The settings AutoPost and ConfirmCancel (false without settings).
bool AutoPostOn();
bool ConfirmCancelOn();
