/*
 * Runs the top level of the object browser, where a database is created, opened, reopened, packed
 * or closed and its folders are listed. A memory table feeds the grid through a data source; the
 * row number in it selects the picture. The menu commands reach the browser through
 * IDatabaseBrowser and do the opening and closing there, while the recent folders come from the
 * configuration. The same actions serve the popup menu and the tool panel, so their enabled state
 * is set in one place, SetDatabaseItemsEnabled. The recent items are rebuilt after changes and
 * again each time the popup is about to show.
 */
#include "passport/database/form_database_contents.h"

#include "framework/controls/my_tree_view.h"
#include "framework/dialogs/browse_folder.h"
#include "framework/forms/menu_utils.h"
#include "framework/forms/module_images.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/reopen_string_list.h"
#include "passport/database/form_create_database.h"
#include "passport/database/form_show_db_contents.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QToolButton>

namespace {

const QString &OpenErrorCaption()
{
    static const QString caption = QStringLiteral("Ошибка открытия базы данных");
    return caption;
}

// The open failures the user is told about in words of his own: the folder is
// gone, or holds no database (both NotADatabase); the others go on as they are.
bool IsMissingDatabase(const EDatabaseError &error)
{
    return error.Kind() == TDbErrorKind::NotADatabase;
}

bool FolderMissing(const QString &folder)
{
    // A plain file at this path counts as missing too. The open commands use this after a failure,
    // to choose between their two messages.
    return !QFileInfo(folder).isDir();
}

QAction *AddPopupItem(QMenu *menu, const char *name, const QString &caption, int helpContext, const QString &hint,
                      int imageIndex = -1)
{
    auto *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    // A help context of 0 means none, and so does a negative image index. The caller still has to
    // connect the action.
    if (helpContext)
        action->setProperty("HelpContext", helpContext);
    action->setStatusTip(hint);
    if (imageIndex >= 0) {
        action->setProperty("ImageIndex", imageIndex);
        action->setIcon(ModuleImages()->ImageListAnyObj->Icon(imageIndex));
    }
    return action;
}

QAction *AddSeparator(QMenu *menu, const char *name)
{
    QAction *separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

} // namespace

QList<TReopenEntry> ReopenMenuEntries(const QStringList &recent, bool databaseOpen)
{
    QList<TReopenEntry> entries;
    // With a database open, entry 0 is taken to be that database and is left out: A, B, C gives
    // (1, B) and (2, C). The index remains the position in the full list, which ReopenItemClick
    // relies on.
    for (int index = databaseOpen ? 1 : 0; index < recent.size(); ++index)
        entries.append({index, recent.at(index)});
    return entries;
}

// The order of the steps matters: the grid needs the data source, the tool panel borrows actions
// made by CreatePopup, and SetDatabaseItemsEnabled touches those actions last.
TFormDatabaseContents::TFormDatabaseContents(IObjectBrowser *browser)
    : TFormAnyObj(browser)
{
    setObjectName(QStringLiteral("FormDatabaseContents"));
    MemTable0 = new TMemTable(this);
    MemTable0->setObjectName(QStringLiteral("MemTable0"));
    // The fields are handed over to the table in unique_ptrs; the pointers kept here are what
    // AddFolderRow and CurrentFolderRow use to reach the values.
    MemTable0No = MemTable0->AddField(std::make_unique<TIntegerField>(QStringLiteral("No")));
    MemTable0Name = MemTable0->AddField(std::make_unique<TStringField>(QStringLiteral("Name"), 40));
    MemTable0Name->SetDisplayWidth(300);
    MemTable0->Open();
    DataSource0 = new TDataSource(this);
    DataSource0->SetDataSet(MemTable0);
    CreateGrid();
    CreatePopup();
    CreateToolPanel();
    RegisterGrid(DBGridDatabase);
    SetDatabaseItemsEnabled(false);
}

TFormDatabaseContents::~TFormDatabaseContents()
{
    // The grid goes while the base still keeps its registration: freed later
    // as a child, it would reach the base's list of grids after that is gone.
    delete DBGridDatabase;
}

void TFormDatabaseContents::CreateGrid()
{
    DBGridDatabase = new TDBGridEh(this);
    DBGridDatabase->setObjectName(QStringLiteral("DBGridDatabase"));
    DBGridDatabase->setProperty("HelpContext", 5004);
    DBGridDatabase->SetReadOnly(true);
    DBGridDatabase->SetRowSelect(true);
    DBGridDatabase->SetShowTitles(false);
    DBGridDatabase->SetDataSource(DataSource0);
    DBGridDatabase->AddColumn(QStringLiteral("No"), QString(), 28);
    DBGridDatabase->AddColumn(QStringLiteral("Name"));
    DBGridDatabase->Column(0)->ImageList = ModuleImages()->ImageList1;
    DBGridDatabase->hide();
    // Paints the picture column by itself. It returns false for a column without an image list and
    // true once it has drawn the cell.
    DBGridDatabase->OnDrawColumnCell.Set(this, [this](TDBGridEh *grid, QPainter *painter, const QRect &rect, int row,
                                                      int, TColumnEh *column, TGridDrawState state) {
        if (!column->ImageList)
            return false;
        const QPalette &palette = grid->palette();
        const bool selected = state & gdSelected;
        // A selected row takes the active highlight while the grid has the focus and the inactive
        // one otherwise, so the user can see where the keys go.
        painter->fillRect(rect, selected ? palette.color(state & gdFocused ? QPalette::Active : QPalette::Inactive,
                                                         QPalette::Highlight)
                                         : palette.color(QPalette::Base));
        const int no = grid->DataSet()->RowValue(row, column->Field()).toInt();
        const TImageList *images = column->ImageList;
        // The picture is centred in the cell: one 16 wide in a cell 28 wide starts 6 from the left
        // edge.
        images->Draw(painter, rect.x() + (rect.width() - images->Width()) / 2,
                     rect.y() + (rect.height() - images->Height()) / 2, GetPictureIndex(selected, no));
        return true;
    });
    DBGridDatabase->OnDblClick.Set(this, [this](TDBGridEh *) { NextLevel(); });
    // The result goes back through handled, so the grid learns whether the key was used for
    // changing levels.
    DBGridDatabase->OnKeyDown.Set(
        this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) { handled = KeyDownNextPrevLevel(event->key()); });
    DBGridDatabase->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, so it is mapped through the
    // viewport and not through the grid.
    connect(DBGridDatabase, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupDBGridDatabase->popup(DBGridDatabase->viewport()->mapToGlobal(pos)); });
}

void TFormDatabaseContents::CreatePopup()
{
    PopupDBGridDatabase = new QMenu(this);
    PopupDBGridDatabase->setObjectName(QStringLiteral("PopupDBGridDatabase"));
    QMenu *popup = PopupDBGridDatabase;
    // This is the base form's own action, not a copy: hiding or disabling it here changes it
    // wherever else it is used.
    PopItemDatabaseNextLevel = ActObjectNextLevel;
    popup->addAction(PopItemDatabaseNextLevel);
    popup->setDefaultAction(PopItemDatabaseNextLevel);
    PopItemDatabaseLine1 = AddSeparator(popup, "PopItemDatabaseLine1");
    PopItemDatabaseCreate = AddPopupItem(popup, "PopItemDatabaseCreate", QStringLiteral("Создать..."), 601,
                                         QStringLiteral("Создание и подключение к новой базе данных"), aiNew);
    PopItemDatabaseOpen = AddPopupItem(popup, "PopItemDatabaseOpen", QStringLiteral("Открыть..."), 602,
                                       QStringLiteral("Подключение к имеющейся базе данных"), aiDatabase);
    PopItemDatabaseReopen = new QMenu(QStringLiteral("Переоткрыть"), popup);
    PopItemDatabaseReopen->setObjectName(QStringLiteral("PopItemDatabaseReopen"));
    PopItemDatabaseReopen->menuAction()->setProperty("HelpContext", 603);
    PopItemDatabaseReopen->menuAction()->setStatusTip(QStringLiteral("Открытие одной из последних баз данных"));
    popup->addMenu(PopItemDatabaseReopen);
    // This separator marks the end of the numbered items. RebuildReopenMenu deletes what stands
    // before it, so fixed items must be added after it.
    PopItemReopenLine1 = AddSeparator(PopItemDatabaseReopen, "PopItemReopenLine1");
    PopItemReopenClear =
        AddPopupItem(PopItemDatabaseReopen, "PopItemReopenClear", QStringLiteral("Очистить меню"), 611, QString());
    PopItemDatabaseClose = AddPopupItem(popup, "PopItemDatabaseClose", QStringLiteral("Закрыть..."), 604,
                                        QStringLiteral("Отключение текущей базы данных"));
    PopItemDatabasePack = AddPopupItem(popup, "PopItemDatabasePack", QStringLiteral("&Упаковать..."), 609,
                                       QStringLiteral("Упаковка таблиц базы данных"), aiWrench);
    PopItemDatabaseLine2 = AddSeparator(popup, "PopItemDatabaseLine2");
    PopItemDatabaseContents =
        AddPopupItem(popup, "PopItemDatabaseContents", QStringLiteral("С&остав..."), 614, QString());

    // Qt does not support exceptions leaving a slot, and some of these handlers throw, such as the
    // creation when its folder cannot be made. Connect new commands through ConnectGuarded as
    // well.
    ConnectGuarded(PopItemDatabaseCreate, &QAction::triggered, this,
                   &TFormDatabaseContents::PopItemDatabaseCreateClick);
    ConnectGuarded(PopItemDatabaseOpen, &QAction::triggered, this, &TFormDatabaseContents::PopItemDatabaseOpenClick);
    ConnectGuarded(PopItemDatabaseClose, &QAction::triggered, this, &TFormDatabaseContents::PopItemDatabaseCloseClick);
    ConnectGuarded(PopItemDatabasePack, &QAction::triggered, this, &TFormDatabaseContents::PopItemDatabasePackClick);
    ConnectGuarded(PopItemReopenClear, &QAction::triggered, this, &TFormDatabaseContents::PopItemReopenClearClick);
    ConnectGuarded(PopItemDatabaseContents, &QAction::triggered, this,
                   &TFormDatabaseContents::PopItemDatabaseContentsClick);
    // The browser may open or close databases without telling this form in
    // time (the recent list changes after the forms heard of the opening), so
    // the numbered items are made whenever the menu is about to be seen.
    ConnectGuarded(popup, &QMenu::aboutToShow, this, [this] {
        SetDatabaseItemsEnabled(IsWorkingDatabaseOpen());
        RebuildReopenMenu();
    });
}

void TFormDatabaseContents::CreateToolPanel()
{
    PanelDBGridDatabase = new QWidget(ContainerForPanels);
    PanelDBGridDatabase->setObjectName(QStringLiteral("PanelDBGridDatabase"));
    auto *layout = new QHBoxLayout(PanelDBGridDatabase);
    layout->setContentsMargins(2, 2, 2, 2);
    // The buttons take their caption, icon and enabled state from the menu's actions, so they need
    // no updating of their own.
    for (QAction *action : {PopItemDatabaseNextLevel, PopItemDatabaseOpen, PopItemDatabaseClose}) {
        auto *button = new QToolButton(PanelDBGridDatabase);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        layout->addWidget(button);
    }
    layout->addStretch();
    PanelDBGridDatabase->hide();
}

int TFormDatabaseContents::GetPictureIndex(bool selected, int no)
{
    int picture;
    // Pictures come in pairs, the selected one right after the normal one: number 3 gives 10, or
    // 11 when selected. An unknown number returns -1 at once, before the addition could turn it
    // into the valid index 0.
    switch (no) {
    case 1:
        picture = 2;
        break;
    case 2:
        picture = 6;
        break;
    case 3:
        picture = 10;
        break;
    case 4:
        picture = 26;
        break;
    default:
        return -1;
    }
    return selected ? picture + 1 : picture;
}

TPass_Database *TFormDatabaseContents::CreateTreeRoot(TMyTreeView *tree)
{
    if (!tree)
        return nullptr;
    const bool updates = tree->updatesEnabled();
    tree->setUpdatesEnabled(false);
    // The guard puts back the earlier setting on each way out, also when creating the root throws,
    // and leaves updates off if they were off before the call.
    const auto restore = qScopeGuard([tree, updates] { tree->setUpdatesEnabled(updates); });
    tree->clear();
    auto *node = new TObjectNode(QStringLiteral("База данных"));
    // The node joins the tree, which then owns it, before the root object is created on it and
    // adds its fixed children.
    tree->addTopLevelItem(node);
    auto *root = TObj_Any::Create<TPass_Database>(this, -1, node);
    root->CreateFixedChildren();
    return root;
}

void TFormDatabaseContents::RebuildReopenMenu()
{
    // actions() returns a copy of the list, so items can be removed and deleted during the loop.
    // The loop stops at the separator, which keeps it and the clear command in place.
    const QList<QAction *> actions = PopItemDatabaseReopen->actions();
    for (QAction *action : actions) {
        if (action == PopItemReopenLine1)
            break;
        PopItemDatabaseReopen->removeAction(action);
        delete action;
    }
    const TVelmarodConfig *config = GetConfig();
    const QList<TReopenEntry> entries =
        ReopenMenuEntries(config ? config->Reopen()->Strings() : QStringList(), IsWorkingDatabaseOpen());
    // The submenu is disabled as a whole, the clear command included, when there is nothing to
    // reopen. That is also the case when the list holds just the open database.
    PopItemDatabaseReopen->menuAction()->setEnabled(!entries.isEmpty());
    // Each item goes on top, so the last is made first.
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        // Copied for the lambda, which runs long after this loop. The list may have changed by
        // then, so ReopenItemClick checks the index again.
        const int index = entry->Index;
        InsertNumberedMenuItem(
            PopItemDatabaseReopen, index, entry->Folder, aiDatabase, QStringLiteral("Переоткрыть эту базу данных"), 607,
            [this, index] { ReopenItemClick(index); }, this, ModuleImages()->ImageListAnyObj);
    }
    // The Object menu holds this very submenu, so it needs no copy of the new items.
}

void TFormDatabaseContents::GetBridgesText(int, QString &text)
{
    text.clear();
}

void TFormDatabaseContents::AttachToBrowser()
{
    MoveToBrowser(DBGridDatabase, GetRightPanel());
    MoveToBrowser(PanelDBGridDatabase, GetRightToolsPanel());
}

// The reverse of AttachToBrowser; the tool panel returns to ContainerForPanels, the parent it was
// created with.
void TFormDatabaseContents::DetachFromBrowser()
{
    MoveFromBrowser(DBGridDatabase);
    MoveFromBrowser(PanelDBGridDatabase, ContainerForPanels);
}

void TFormDatabaseContents::SetDatabaseItemsEnabled(bool open)
{
    // Without a database the menu has no level below to offer. First: a shown action takes its enabled state anew.
    PopItemDatabaseNextLevel->setVisible(open);
    PopItemDatabaseLine1->setVisible(open);
    // Creating, opening and reopening are not in this list, because they must work without an open
    // database.
    for (QAction *action :
         {PopItemDatabaseNextLevel, PopItemDatabasePack, PopItemDatabaseContents, PopItemDatabaseClose})
        action->setEnabled(open);
}

void TFormDatabaseContents::DatabaseOpened()
{
    SetDatabaseItemsEnabled(true);
    RebuildReopenMenu();
}

// The items are switched off outright, but RebuildReopenMenu asks IsWorkingDatabaseOpen for
// itself. If that still says open at this moment, entry 0 stays out until the next rebuild.
void TFormDatabaseContents::DatabaseClosed()
{
    SetDatabaseItemsEnabled(false);
    RebuildReopenMenu();
}

void TFormDatabaseContents::ActivateView(quint8 viewKind)
{
    TFormAnyObj::ActivateView(viewKind);
    CopyPopupItems(PopupDBGridDatabase, GetObjectMenu(), 0);
}

void TFormDatabaseContents::PrepareEditMenu()
{
    TFormAnyObj::PrepareEditMenu();
    SyncPopupItems(PopupDBGridDatabase, GetObjectMenu(), 0);
}

void TFormDatabaseContents::ApplySettings()
{
    TFormAnyObj::ApplySettings();
    SetupGrid(DBGridDatabase);
}

// ---- The folder list ----

void TFormDatabaseContents::ClearFolderRows()
{
    MemTable0->EmptyTable();
}

void TFormDatabaseContents::AddFolderRow(qint32 no, const QString &name)
{
    // Append starts a new row and Post stores it, so both values have to be set in between. The
    // number is also what LocateFolderRow searches for and what selects the picture.
    MemTable0->Append();
    MemTable0No->SetAsInteger(no);
    MemTable0Name->SetAsString(name);
    MemTable0->Post();
}

bool TFormDatabaseContents::LocateFolderRow(qint32 no)
{
    return MemTable0->Locate(QStringLiteral("No"), no);
}

qint32 TFormDatabaseContents::CurrentFolderRow() const
{
    // -1 stands for an empty list and is not one of the numbers that have a picture.
    return MemTable0->IsEmpty() ? -1 : MemTable0No->AsInteger();
}

// ---- Commands ----

IDatabaseBrowser *TFormDatabaseContents::DatabaseBrowser() const
{
    // Gives null when the browser does not offer the database interface; the commands that need it
    // then do nothing.
    return dynamic_cast<IDatabaseBrowser *>(Browser());
}

QString TFormDatabaseContents::NewDatabaseBase(const QString &name) const
{
    // An absolute name needs no base, and NewDatabaseFolder will ignore this one. It just has to
    // be non-empty, since an empty result means that the user cancelled.
    if (QDir::isAbsolutePath(name))
        return QStringLiteral("/");
    const TVelmarodConfig *config = GetConfig();
    // Beside the open database, so that its folder's parent holds both.
    if (IsWorkingDatabaseOpen() && config && !config->FolderDatabase().isEmpty())
        return QFileInfo(QDir::cleanPath(config->FolderDatabase())).path();
    // Where the folder dialog starts: beside the most recent database, so /data/a gives /data, or
    // in the home folder when the list is empty. The user's choice replaces it.
    QString base = config && config->Reopen()->Count() > 0 ? QFileInfo(QDir::cleanPath(config->Reopen()->At(0))).path()
                                                           : QDir::homePath();
    if (!BrowseForFolder(QStringLiteral("Выберите папку, в которой будет создана база данных"), base))
        return {};
    return base;
}

void TFormDatabaseContents::PopItemDatabaseCreateClick()
{
    IDatabaseBrowser *browser = DatabaseBrowser();
    if (!browser)
        return;
    QString name;
    {
        // The inner block destroys the dialog before the folder dialog or any message appears, so
        // the name is copied out first.
        TFormCreateDatabase dialog(GetBrowser());
        if (ExecModal(&dialog) != mrOk)
            return;
        name = dialog.EditFolder->text().trimmed();
    }
    if (name.isEmpty())
        return;
    const QString base = NewDatabaseBase(name);
    if (base.isEmpty())
        return;
    const QString folder = NewDatabaseFolder(name, base);
    const TModuleDatabase *module = ModuleDatabase();
    // The name is taken from the database object when there is one, so the search for an existing
    // database looks for the same file name; the fixed name is the fallback.
    const QString fileName =
        module && module->DbVelmarod() ? module->DbVelmarod()->FileName() : QStringLiteral("velmarod.sqlite");
    TCreateDatabaseOutcome outcome;
    {
        // The wait cursor lives only in this block and is gone before a message box can open. The
        // limit of 2000000 ms is a little over 33 minutes.
        TWaitCursor wait;
        outcome = CreateWorkingDatabaseFolder(folder, DatabaseToolPath(), fileName, 2000000);
    }
    switch (outcome.Result) {
    case TCreateDatabaseResult::Created:
        // The new folder is opened at once, and the reopen menu is rebuilt only if that succeeds.
        if (browser->OpenDatabase(true, folder))
            RebuildReopenMenu();
        return;
    case TCreateDatabaseResult::HasDatabase:
        ShowMessageBox(QStringLiteral("Папка \"%1\" уже содержит базу данных.").arg(folder),
                       QStringLiteral("Не могу создать базу данных."), MB_OK | MB_ICONWARNING);
        return;
    case TCreateDatabaseResult::FolderFailed:
        // This failure leaves as an exception, while the others end in a message box here.
        throw Exception(CreateDatabaseFailureText(outcome, folder));
    default:
        ShowMessageBox(CreateDatabaseFailureText(outcome, folder), QStringLiteral("Не могу создать базу данных."),
                       MB_OK | MB_ICONERROR);
        return;
    }
}

QString TFormDatabaseContents::DatabaseLineText() const
{
    // The main window's line is preferred, so the dialog shows the same text. Without it the line
    // is built from the folder and the database number as eight upper-case hex digits: 48879
    // becomes 0000BEEF.
    if (TFormMain *main = FormMain(); main && main->PanelInfoTree)
        return main->PanelInfoTree->text().trimmed();
    const TVelmarodConfig *config = GetConfig();
    return QStringLiteral("%1 - %2")
        .arg(config ? config->FolderDatabase() : QString())
        .arg(QStringLiteral("%1").arg(GetDatabaseNumber(), 8, 16, QLatin1Char('0')).toUpper());
}

void TFormDatabaseContents::PopItemDatabaseContentsClick()
{
    if (!IsWorkingDatabaseOpen())
        return;
    // Over the browser's window: this form is never shown itself.
    TFormShowDBContents dialog(GetBrowser());
    dialog.HeaderText = DatabaseLineText();
    ExecModal(&dialog);
}

void TFormDatabaseContents::PopItemDatabasePackClick()
{
    if (TModuleDatabase *module = ModuleDatabase())
        module->PackTables();
}

void TFormDatabaseContents::PopItemReopenClearClick()
{
    if (TVelmarodConfig *config = GetConfig())
        config->Reopen()->Clear();
    RebuildReopenMenu();
}

void TFormDatabaseContents::PopItemDatabaseOpenClick()
{
    IDatabaseBrowser *browser = DatabaseBrowser();
    const TVelmarodConfig *config = GetConfig();
    if (!browser)
        return;
    // The open database's folder, else the last one opened (the top of the reopen list).
    QString folder = IsWorkingDatabaseOpen() && config ? config->FolderDatabase() : QString();
    // The recent folder is used only while it still exists; failing that, the dialog starts in the
    // current folder.
    if (folder.isEmpty() && config && config->Reopen()->Count() > 0 && QFileInfo(config->Reopen()->At(0)).isDir())
        folder = config->Reopen()->At(0);
    if (folder.isEmpty())
        folder = QDir::currentPath();
    // The variable goes in as the starting folder and comes out as the user's choice.
    if (!BrowseForFolder(QStringLiteral("Выберите папку с базой данных"), folder) || folder.isEmpty())
        return;
    try {
        if (browser->OpenDatabase(false, folder))
            RebuildReopenMenu();
    } catch (const EDatabaseError &error) {
        // Only a missing database gets a message here. Other errors, such as a locked file, pass
        // on unchanged to the caller.
        if (!IsMissingDatabase(error))
            throw;
        const QString text = FolderMissing(folder) ? QStringLiteral("Папка \"%1\" отсутствует")
                                                   : QStringLiteral("Папка \"%1\" не содержит правильной базы данных");
        ShowMessageBox(text.arg(folder), OpenErrorCaption(), MB_OK | MB_ICONERROR);
    }
}

void TFormDatabaseContents::ReopenItemClick(int index)
{
    IDatabaseBrowser *browser = DatabaseBrowser();
    TVelmarodConfig *config = GetConfig();
    if (!browser || !config)
        return;
    TReopenStringList *recent = config->Reopen();
    if (index < 0 || index >= recent->Count()) {
        // The list changed under the menu.
        RebuildReopenMenu();
        return;
    }
    // A copy of the text, not a reference into the list: the list may change during the opening,
    // and the folder is still needed for the lookup and the message afterwards.
    const QString folder = recent->At(index);
    if (ShowMessageBox(QStringLiteral("Открыть базу данных \"%1\"?").arg(folder),
                       QStringLiteral("Открытие базы данных"), MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    try {
        if (browser->OpenDatabase(false, folder))
            RebuildReopenMenu();
    } catch (const EDatabaseError &error) {
        // Only a folder that is gone or holds no database leaves the list; a
        // busy or locked database is worth trying again later.
        if (!IsMissingDatabase(error))
            throw;
        // Looked up again by its text, because the index from the menu may no longer fit after the
        // attempt. If the folder is not in the list any more, nothing is deleted.
        if (const qsizetype at = recent->Strings().indexOf(folder); at >= 0)
            recent->Delete(int(at));
        RebuildReopenMenu();
        const QString text = FolderMissing(folder) ? QStringLiteral("Папка \"%1\" отсутствует")
                                                   : QStringLiteral("Папка \"%1\" не содержит базы данных");
        ShowMessageBox(text.arg(folder), OpenErrorCaption(), MB_OK | MB_ICONERROR);
    }
}

void TFormDatabaseContents::PopItemDatabaseCloseClick()
{
    IDatabaseBrowser *browser = DatabaseBrowser();
    if (!browser)
        return;
    // Cancel is the default button, so a stray Enter does not close the database.
    if (ShowMessageBox(QStringLiteral("Закрыть текущую базу данных?"), QStringLiteral("Закрытие базы данных"),
                       MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDOK)
        return;
    browser->RefreshCurrentObject();
    browser->CloseDatabase(true);
    // Rebuilt after the close, because the menu depends on whether a database is open: the folder
    // just closed, if it heads the list, can now be offered again.
    RebuildReopenMenu();
}
