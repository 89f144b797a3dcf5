#pragma once

// The object form of the tree's tasks folder ("Задачи", level 15): its grid lists the folder's task kinds,
// as the tasks level fills it, and its popup (lent to the browser's "&Объект") goes up or down a level.

#include "framework/forms/form_any_obj.h"
#include "passport/navigator/levels_database.h"

class QMenu;
class TDataSource;
class TIntegerField;
class TMemTable;
class TStringField;

class TFormTasks : public TFormAnyObj, public IFolderListForm
{
    Q_OBJECT
public:
    explicit TFormTasks(IObjectBrowser *browser);
    ~TFormTasks() override;

    // The picture of a row: by its No (1 load passage, 3 repair planning), the selected one at the next
    // index; -1 for another No.
    int GetPictureIndex(bool selected, int no) override;

    // ---- The object-form protocol ----
    void GetBridgesText(int count, QString &text) override;
    void BuildViews() override;
    void DatabaseOpened() override {}
    void DatabaseClosed() override {}
    // The popup's items go to the top of "&Объект".
    void ActivateView(quint8 viewKind) override;
    void ApplySettings() override;

    // ---- IFolderListForm ----
    void ClearFolderRows() override;
    void AddFolderRow(qint32 no, const QString &name) override;
    bool LocateFolderRow(qint32 no) override;
    qint32 CurrentFolderRow() const override;

    // ---- Components ----
    TMemTable *MemTableTasks = nullptr;
    TIntegerField *MemTableTasksNo = nullptr;
    TStringField *MemTableTasksName = nullptr;
    TDataSource *SourceTasks = nullptr;
    TDBGridEh *DBGridTasks = nullptr;
    QWidget *PanelDBGridTasks = nullptr;
    QMenu *PopupDBGridTasks = nullptr;
    QAction *PopItemBridgesPrevLevel = nullptr;
    QAction *PopItemBridgesNextLevel = nullptr;
};
