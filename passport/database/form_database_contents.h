#pragma once

// The object form of the tree's root ("База данных", level 0): its grid lists
// the root's folders, and its popup (lent to the browser's "&Объект") opens,
// reopens, closes, creates and packs working databases and shows their contents. It also builds the
// tree root.
//
// The browser that owns it opens and closes databases for it
// (IDatabaseBrowser); the recent folders are the settings' Reopen list.

#include "framework/forms/form_any_obj.h"
#include "passport/navigator/levels_database.h"

#include <QList>
#include <QString>
#include <QStringList>

class QMenu;
class TDataSource;
class TIntegerField;
class TMemTable;
class TStringField;
class IDatabaseBrowser;

// One numbered item of "Переоткрыть": the index in the recent list and its folder.
struct TReopenEntry
{
    int Index;
    QString Folder;
    bool operator==(const TReopenEntry &other) const = default;
};
// The items "Переоткрыть" shows, top first: every recent folder but the open
// one (the newest entry while a database is open); none leaves it disabled.
QList<TReopenEntry> ReopenMenuEntries(const QStringList &recent, bool databaseOpen);

class TFormDatabaseContents : public TFormAnyObj, public IFolderListForm
{
    Q_OBJECT
public:
    explicit TFormDatabaseContents(IObjectBrowser *browser);
    ~TFormDatabaseContents() override;

    // The picture of a row of the folder list: by its No, the selected one at the next index; -1 for another No.
    int GetPictureIndex(bool selected, int no) override;

    // Clears the tree and gives it the root "База данных" with its folders.
    TPass_Database *CreateTreeRoot(TMyTreeView *tree);
    // The numbered recent folders of "Переоткрыть" anew, from the settings.
    Q_INVOKABLE void RebuildReopenMenu();

    // ---- The object-form protocol ----
    void GetBridgesText(int count, QString &text) override;
    void AttachToBrowser() override;
    void DetachFromBrowser() override;
    void DatabaseOpened() override;
    void DatabaseClosed() override;
    // The popup's items go to the top of "&Объект".
    void ActivateView(quint8 viewKind) override;
    void PrepareEditMenu() override;
    void ApplySettings() override;

    // ---- IFolderListForm ----
    void ClearFolderRows() override;
    void AddFolderRow(qint32 no, const QString &name) override;
    bool LocateFolderRow(qint32 no) override;
    qint32 CurrentFolderRow() const override;

    // ---- Handlers ----
    void PopItemDatabaseCreateClick();
    void PopItemDatabaseOpenClick();
    void PopItemDatabaseCloseClick();
    void PopItemDatabasePackClick();
    void PopItemReopenClearClick();
    void PopItemDatabaseContentsClick();
    // The numbered item of the recent folder `index`.
    void ReopenItemClick(int index);

    // ---- Components ----
    TMemTable *MemTable0 = nullptr;
    TIntegerField *MemTable0No = nullptr;
    TStringField *MemTable0Name = nullptr;
    TDataSource *DataSource0 = nullptr;
    TDBGridEh *DBGridDatabase = nullptr;
    QWidget *PanelDBGridDatabase = nullptr;
    QMenu *PopupDBGridDatabase = nullptr;
    QAction *PopItemDatabaseNextLevel = nullptr;
    QAction *PopItemDatabaseLine1 = nullptr;
    QAction *PopItemDatabaseCreate = nullptr;
    QAction *PopItemDatabaseOpen = nullptr;
    QMenu *PopItemDatabaseReopen = nullptr;
    QAction *PopItemReopenLine1 = nullptr;
    QAction *PopItemReopenClear = nullptr;
    QAction *PopItemDatabaseClose = nullptr;
    QAction *PopItemDatabasePack = nullptr;
    QAction *PopItemDatabaseLine2 = nullptr;
    QAction *PopItemDatabaseContents = nullptr;

private:
    void CreateGrid();
    void CreatePopup();
    void CreateToolPanel();
    void SetDatabaseItemsEnabled(bool open);
    // The folder a new database's relative name is taken against; empty when the user gave none.
    QString NewDatabaseBase(const QString &name) const;
    // The main window's line of the open database: its folder and number.
    QString DatabaseLineText() const;
    IDatabaseBrowser *DatabaseBrowser() const;
};
