/*
 * Gives the main window its object forms and switches the right panel and the tool area between
 * their views. The view kind is a raw byte holding a level code or ViewKindNone; ViewKindEntry
 * maps the code to a form, and print, edit, list and refresh commands go to the form of the
 * current view. The constructors build menus and actions, FormCreate then makes the forms, and
 * FormDestroy must detach them before the destructor deletes them. Opening a database tells the
 * forms, prepares the tree queries and reads the database number, in that order; a failure on the
 * way closes everything again. Moves between levels commit the current form first, and custom
 * events bring such moves and the menu notices into event().
 */
#include "passport/main/form_any_open.h"

#include "framework/buffer/form_edit_copy.h"
#include "framework/controls/my_combo_box.h"
#include "framework/controls/my_tree_view.h"
#include "framework/controls/my_win_msg.h"
#include "framework/dialogs/form_grid_property.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/form_any_obj.h"
#include "framework/forms/module_images.h"
#include "framework/routines/required_seams.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/grids_columns.h"
#include "passport/main/list_members.h"
#include "passport/navigator/database_id.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/ui/child.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// The hook lives in a function-local static, so it is constructed on the first call even if that
// call comes while another source file is still initializing its statics. It is returned by
// reference because SetOptionsDialog assigns through it.
TFormAnyOpen::TOptionsDialog &OptionsDialog()
{
    static TFormAnyOpen::TOptionsDialog dialog;
    return dialog;
}

TFormAnyOpen::TAddBridgesDialog &AddBridgesDialog()
{
    static TFormAnyOpen::TAddBridgesDialog dialog;
    return dialog;
}

// The options and add-bridges hooks are called without a test, so both are registered as required;
// the list refresh hook below is tested at its call and has no entry. The lambda reads the hook
// when the check runs, not when this constant is built.
const TRequiredSeam OptionsSeam("TFormAnyOpen::SetOptionsDialog", [] { return bool(OptionsDialog()); });
const TRequiredSeam AddBridgesSeam("TFormAnyOpen::SetAddBridgesDialog", [] { return bool(AddBridgesDialog()); });

TFormAnyOpen::TListViewsRefresh &ListViewsRefresh()
{
    static TFormAnyOpen::TListViewsRefresh refresh;
    return refresh;
}

// Throws instead of returning null, so callers use the result without a test. The pointer is to a
// connected database at the time of the call.
TDatabase *WorkingDatabase()
{
    TModuleDatabase *module = ModuleDatabase();
    TDatabase *database = module ? module->DbVelmarod() : nullptr;
    if (!database || !database->Connected())
        throw Exception(QStringLiteral("Рабочая база данных не открыта"));
    return database;
}

// Looks at direct children only, so a widget of the same name deeper inside a docked view is not
// taken. A null or empty name gives null at once, since findChild with an empty name could return
// a child that merely has no name.
QWidget *FindDocked(QWidget *panel, const char *name)
{
    if (!name || !*name)
        return nullptr;
    return panel->findChild<QWidget *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

} // namespace

// Builds menus, actions and connections only. The object forms come later, in FormCreate, so until
// then GetViewForm has no form to return and the form commands do nothing.
TFormAnyOpen::TFormAnyOpen(QWidget *parent)
    : TFormAnyMain(parent)
{
    m_menuForm = new QMenu(QStringLiteral("&Форма"), this);
    m_menuForm->setObjectName(QStringLiteral("MenuForm"));
    m_menuForm->menuAction()->setStatusTip(
        QStringLiteral("Это меню используется когда объект состоит из нескольких форм"));
    m_menuForm->setEnabled(false);
    menuBar()->insertMenu(MenuView->menuAction(), m_menuForm);
    m_popupAnyInpEdit = NewChild<QMenu>(this, "PopupAnyInpEdit");
    m_popupAnyListBridgeEdit = NewChild<QMenu>(this, "PopupAnyListBridgeEdit");
    m_popupFormEdit = NewChild<QMenu>(this, "PopupFormEdit");
    const std::pair<TBrowserEditItem, const char *> items[] = {
        {TBrowserEditItem::InpUndo, "&Отменить"},
        {TBrowserEditItem::InpCut, "&Вырезать"},
        {TBrowserEditItem::InpCopy, "&Копировать"},
        {TBrowserEditItem::InpPaste, "Вст&авить"},
        {TBrowserEditItem::InpDelete, "&Удалить"},
        {TBrowserEditItem::InpSelectAll, "Выделить в&се"},
        {TBrowserEditItem::BrdCut, "&Вырезать"},
        {TBrowserEditItem::BrdCopy, "&Копировать"},
        {TBrowserEditItem::BrdPaste, "Вст&авить"},
        {TBrowserEditItem::BrdSelectAll, "Выделить в&се"},
        {TBrowserEditItem::BrdClearSelection, "Снять в&ыделение"},
        {TBrowserEditItem::BrdInvertSelection, "&Обратить выделение"},
    };
    for (const auto &[item, caption] : items) {
        // The declaration order of the enum decides the popup: everything up to InpSelectAll is a
        // text editor command, everything after it belongs to the bridge list. CreateCommands
        // repeats this comparison, so a new editor command must be declared before InpSelectAll.
        QMenu *popup = item <= TBrowserEditItem::InpSelectAll ? m_popupAnyInpEdit : m_popupAnyListBridgeEdit;
        m_editItems[item] = popup->addAction(QString::fromUtf8(caption));
    }
    // Has to follow the loop above, because it connects the actions through m_editItems and
    // EditItem throws for an item that is not in the map.
    CreateCommands();

    ConnectGuarded(ActPrevLevel, &QAction::triggered, this, [this] { PrevLevel(); });
    ConnectGuarded(ActNextLevel, &QAction::triggered, this, [this] { NextLevel(); });
    ConnectGuarded(ItemViewRefresh, &QAction::triggered, this, [this] { ItemViewRefreshClick(); });
    ConnectGuarded(ItemViewOptions, &QAction::triggered, this, [this] { ItemViewOptionsClick(); });
    // The docked views are not held by a layout; the filter catches the resize of both panels and
    // PanelRightResize stretches the views to fit.
    PanelRightWidget->installEventFilter(this);
    PanelToolsRightWidget->installEventFilter(this);
}

TFormAnyOpen::~TFormAnyOpen()
{
    // Forms are detached while they still exist. If FormDestroy has already run, m_detached makes
    // this call return at once. A form that was destroyed elsewhere reads as null from its
    // QPointer, and deleting null does nothing.
    FormDestroy();
    // Freed in the reverse order of creation, before the window's own children.
    for (auto form = m_forms.rbegin(); form != m_forms.rend(); ++form)
        delete form->data();
}

void TFormAnyOpen::CreateCommands()
{
    // Print kinds: the button prints the kind last chosen.
    ActPrint = NewChild<QAction>(this, "ActPrint", QStringLiteral("Печать"));
    PopupMenuPrint = NewChild<QMenu>(this, "PopupMenuPrint");
    struct TPrintItem
    {
        QAction **Item;
        const char *Name;
        const char *Caption;
        int HelpContext;
        int Image;
        const char *Hint;
    };
    const TPrintItem printItems[] = {
        {&ItemPrintHTML, "ItemPrintHTML", "Документ &HTML", 5054, aiHtml, "Документ HTML"},
        {&ItemPrintWord, "ItemPrintWord", "Документ Microsoft &Word", 5511, aiWord, "Microsoft Word"},
        {&ItemPrintExcel, "ItemPrintExcel", "Документ Microsoft &Excel", 5055, aiExcel, "Microsoft Excel"},
    };
    // The row number is the print kind: 0 is HTML, 1 is Word, 2 is Excel. It is stored as the
    // action's data, and SetPrintKind and UpdateLevelButtons use the same numbers, so the rows
    // must keep this order.
    for (int kind = 0; kind < 3; ++kind) {
        const TPrintItem &entry = printItems[kind];
        QAction *item = AddItem(PopupMenuPrint, entry.Name, QString::fromUtf8(entry.Caption), entry.HelpContext,
                                QString::fromUtf8(entry.Hint));
        item->setData(kind);
        // SetPrintKind reads this property back to put the icon of the chosen kind on the print
        // button.
        item->setProperty("ImageIndex", entry.Image);
        *entry.Item = item;
        ConnectGuarded(item, &QAction::triggered, this, [this, item] { ItemAnyPrintClick(item); });
    }
    ToolBtnPrint = NewChild<QToolButton>(ToolBarStandard, "ToolBtnPrint");
    // The button's main part triggers ActPrint and its arrow opens the menu of kinds. A click on a
    // kind also ends in ActPrint, so there is one path to printing.
    ToolBtnPrint->setDefaultAction(ActPrint);
    ToolBtnPrint->setMenu(PopupMenuPrint);
    ToolBtnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    ToolBarStandard->addWidget(ToolBtnPrint);
    ConnectGuarded(ActPrint, &QAction::triggered, this, &TFormAnyOpen::ActPrintExecute);
    // Stays off until UpdateLevelButtons finds a form that can print.
    ActPrint->setEnabled(false);

    // Edit commands.
    for (const auto &[item, action] : m_editItems) {
        // The editor commands share one handler that switches on the item; the bridge commands are
        // connected one by one below.
        if (item <= TBrowserEditItem::InpSelectAll) {
            // The init capture is needed because C++17 does not let a lambda capture a structured
            // binding by its own name.
            ConnectGuarded(action, &QAction::triggered, this, [this, which = item] { ItemEditInpClick(which); });
        }
    }
    ConnectGuarded(EditItem(TBrowserEditItem::BrdCut), &QAction::triggered, this, &TFormAnyOpen::ItemEditBrdCutClick);
    ConnectGuarded(EditItem(TBrowserEditItem::BrdCopy), &QAction::triggered, this, &TFormAnyOpen::ItemEditBrdCopyClick);
    ConnectGuarded(EditItem(TBrowserEditItem::BrdPaste), &QAction::triggered, this,
                   &TFormAnyOpen::ItemEditBrdPasteClick);
    // The two arrays run in parallel and the index is the tag. For tag 1, both the clear-selection
    // item and the keypad minus call ItemEditBrdSelectAction(1), which clears the marks.
    const TBrowserEditItem selectItems[] = {TBrowserEditItem::BrdSelectAll, TBrowserEditItem::BrdClearSelection,
                                            TBrowserEditItem::BrdInvertSelection};
    const Qt::Key selectKeys[] = {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Asterisk};
    for (int tag = 0; tag < 3; ++tag) {
        ConnectGuarded(EditItem(selectItems[tag]), &QAction::triggered, this,
                       [this, tag] { ItemEditBrdSelectAction(tag); });
        // Hidden menu items fire no shortcuts in Qt: the keys are actions of the right panel, which holds the
        // bridge grids (no text editor there to take the keys from).
        QAction *key = NewChild<QAction>(PanelRightWidget, "ItemEditBrdSelectKey");
        // The keypad modifier is part of the shortcut, so plus, minus and asterisk on the main
        // keyboard do not match it.
        key->setShortcut(QKeySequence(int(Qt::KeypadModifier) | int(selectKeys[tag])));
        // With this context the key works while the focus is in the right panel or in a child of
        // it. Qt needs the action added to that widget for this, hence the addAction call below.
        key->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // UpdateSelectKeys switches the keys on when a bridge list with a grid is shown.
        key->setEnabled(false);
        PanelRightWidget->addAction(key);
        ConnectGuarded(key, &QAction::triggered, this, [this, tag] { ItemEditBrdSelectAction(tag); });
        ItemEditBrdSelectKeys[tag] = key;
    }

    // Form commands.
    struct TFormItem
    {
        QAction **Item;
        const char *Name;
        const char *Caption;
        void (TFormAnyOpen::*Handler)();
    };
    // Item is the address of a member of this window, so the loop creates the menu entry and fills
    // the member at once. ApplySettings later uses the paste and clear members to follow the
    // read-only setting.
    const TFormItem formItems[] = {
        {&ItemFormEditCopy, "ItemFormEditCopy", "&Копировать...", &TFormAnyOpen::ItemFormEditCopyClick},
        {&ItemFormEditPaste, "ItemFormEditPaste", "&Вставить...", &TFormAnyOpen::ItemFormEditPasteClick},
        {&ItemFormEditClear, "ItemFormEditClear", "О&чистить...", &TFormAnyOpen::ItemFormEditClearClick},
        {&ItemFormEditCheck, "ItemFormEditCheck", "&Контроль данных", &TFormAnyOpen::ItemFormEditCheckClick},
        {&ItemFormEditBufferView, "ItemFormEditBufferView", "&Просмотр буфера...",
         &TFormAnyOpen::ItemFormEditBufferViewClick},
    };
    for (const TFormItem &entry : formItems) {
        QAction *item = AddItem(m_popupFormEdit, entry.Name, QString::fromUtf8(entry.Caption), 0, QString());
        *entry.Item = item;
        ConnectGuarded(item, &QAction::triggered, this, entry.Handler);
    }

    // The grid column settings of the active grid, shown only while a registered grid has the focus.
    ItemViewGridPropertyLine = AddSeparator(MenuView, "ItemViewGridPropertyLine", QString());
    ItemViewGridProperty = AddItem(MenuView, "ItemViewGridProperty", QStringLiteral("Сво&йства таблицы..."), 0,
                                   QStringLiteral("Настройка столбцов текущей таблицы"));
    // MenuLoopStarted decides afresh at each menu opening whether the pair is shown; the separator
    // goes with the item so that no lone line is left in the menu.
    for (QAction *item : {ItemViewGridPropertyLine, ItemViewGridProperty})
        item->setVisible(false);
    ConnectGuarded(ItemViewGridProperty, &QAction::triggered, this, &TFormAnyOpen::ItemViewGridPropertyClick);
}

// Second stage of construction, to be run once. A second run would overwrite the pointers in
// m_forms, so the destructor would miss the first set, and it would connect the activation signal
// twice.
void TFormAnyOpen::FormCreate()
{
    TFormAnyMain::FormCreate();
    CreateObjectForms();
    // What another program put on the clipboard shows when the user comes back.
    ConnectGuarded(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Other state changes, such as the application losing the focus, need no update.
        if (state == Qt::ApplicationActive)
            AppActivated();
    });
}

// Fills m_forms and m_rootBuilders, both indexed by form kind. A factory without a Create
// function, or one that returns null, leaves its slot empty; the lookups then give null and
// CreateTreeRoot drops the matching folders from the tree.
void TFormAnyOpen::CreateObjectForms()
{
    for (const TObjectFormFactory &factory : ObjectFormFactories()) {
        TFormAnyObj *form = factory.Create ? factory.Create(this) : nullptr;
        if (!form)
            continue;
        m_forms[std::size_t(factory.Kind)] = form;
        m_rootBuilders[std::size_t(factory.Kind)] = factory.CreateTreeRoot;
        form->AttachToBrowser();
    }
    m_viewKind = ViewKindNone;
    // Counted after the forms have attached, so entries that they add to the Object menu while
    // attaching are included.
    m_objectMenuCount = int(MenuObjectMenu->actions().size());
    const TVelmarodConfig *config = GetConfig();
    // Without a configuration the popup menus show their pictures.
    const bool pictures = config ? config->ShowPictureMenu() : true;
    ForEachForm([pictures](TFormAnyObj *form) { form->SetPopupImages(pictures); });
    if (TVelmarodConfig *settings = GetConfig())
        settings->LoadGridsColumns();
}

void TFormAnyOpen::FormDestroy()
{
    if (m_detached)
        return;
    // Set before the forms detach, because UpdatePasteOleButton tests it and may be called while
    // their buttons are going away.
    m_detached = true;
    ForEachForm([](TFormAnyObj *form) { form->DetachFromBrowser(); });
    TFormAnyMain::FormDestroy();
    // Released last, so GetCurrentLevel still answers while the forms detach and the placement is
    // stored. After this it returns null.
    m_navigator.reset();
}

// Visits the forms in the order of their kinds and passes over empty slots and forms already
// destroyed, so the callbacks may use the pointer without a test.
void TFormAnyOpen::ForEachForm(const std::function<void(TFormAnyObj *)> &call) const
{
    for (const QPointer<TFormAnyObj> &form : m_forms)
        if (form)
            call(form);
}

TFormAnyObj *TFormAnyOpen::ObjectForm(TObjectFormKind kind) const
{
    return m_forms[std::size_t(kind)];
}

bool TFormAnyOpen::LevelHasForm(TLevelCode code) const
{
    return LevelForm(code) != nullptr;
}

// Null has two causes: the code is no level code, or the level's form was not created. The check
// comes first so that ViewKindEntry is asked about level codes only.
TFormAnyObj *TFormAnyOpen::LevelForm(TLevelCode code) const
{
    return IsLevelCode(code) ? ObjectForm(ViewKindEntry(code).Form) : nullptr;
}

// The root is built by the function that came with the database contents form. Without that form
// or its builder there is no tree, and the caller gets null.
TPass_Any *TFormAnyOpen::CreateTreeRoot(TMyTreeView *tree)
{
    const auto contents = std::size_t(TObjectFormKind::DatabaseContents);
    if (!m_forms[contents] || !m_rootBuilders[contents])
        return nullptr;
    TPass_Any *root = m_rootBuilders[contents](m_forms[contents], tree);
    // The folders of levels whose forms are absent stay out of the tree.
    if (QTreeWidgetItem *node = root ? root->Node() : nullptr) {
        // Held in a std::function because the lambda calls itself by name.
        const std::function<void(QTreeWidgetItem *)> prune = [&](QTreeWidgetItem *parent) {
            // Goes backwards because deleting a child shifts those after it. With four children,
            // deleting number 2 turns number 3 into number 2, which has been visited, while 1 and
            // 0 keep their places.
            for (int i = parent->childCount() - 1; i >= 0; --i) {
                // A node without a TPass_Any level is left alone together with its subtree. A node
                // whose level has no form is deleted, which also removes everything below it; the
                // others are searched further.
                auto *level = qobject_cast<TPass_Any *>(LevelOfNode(parent->child(i)));
                if (level && !LevelHasForm(level->LevelCode()))
                    delete parent->child(i);
                else if (level)
                    prune(parent->child(i));
            }
        };
        prune(node);
    }
    return root;
}

// ---- Virtual operations ----

void TFormAnyOpen::ApplyPendingChange() {}

// This class has no tree of its own, and its callers accept null: SetViewKind compares the result
// with the focused widget, and RemoveBridgesFromList skips holding back the repaint.
TMyTreeView *TFormAnyOpen::GetTreeView()
{
    return nullptr;
}

int TFormAnyOpen::GetExtraHeight()
{
    return 0;
}

bool TFormAnyOpen::HasPendingChange()
{
    return m_pendingChange;
}

// The database view's widgets are looked up with FindDocked rather than GetRightComponent, which
// would build the views and throw if a widget were missing. Here an absent widget is simply passed
// over.
void TFormAnyOpen::DatabaseOpened()
{
    const bool open = IsDatabaseOpen();
    MyComboBox->setEnabled(true);
    ToolBtnLevelDown->setEnabled(true);
    ActNextLevel->setEnabled(true);
    // "Переоткрыть" is rebuilt by the database contents form, which owns it.
    if (QWidget *component = FindDocked(PanelRightWidget, ViewKindEntry(lcDatabase).RightComponent))
        component->setVisible(open);
    if (QWidget *tools = FindDocked(PanelToolsRightWidget, ViewKindEntry(lcDatabase).RightToolsPanel))
        tools->setVisible(open);
}

void TFormAnyOpen::DatabaseClosed(bool)
{
    MyComboBox->setEnabled(false);
    // NextLevel tests this button too, so a request to go down that comes as an event is refused
    // as well while no database is open.
    ToolBtnLevelDown->setEnabled(false);
    ActNextLevel->setEnabled(false);
}

void TFormAnyOpen::RefreshCaption()
{
    setWindowTitle(GetLevelCaption());
}

// Only a window showing a bridge object reacts, but it then refreshes the buttons of all browser
// windows, its own included.
void TFormAnyOpen::AppActivated()
{
    if (m_viewKind == lcBridgeObject)
        UpdatePasteOleButtons();
}

void TFormAnyOpen::UpdatePasteOleButton()
{
    // The forms are going: their buttons may be gone already.
    if (m_detached)
        return;
    // Forms take part by implementing IPasteOleForm. The cast gives null both for a form without
    // that interface and for an empty slot, so neither needs its own test.
    for (const QPointer<TFormAnyObj> &form : m_forms)
        if (auto *target = dynamic_cast<IPasteOleForm *>(form.data()))
            target->UpdatePasteOleButton();
}

void TFormAnyOpen::UpdatePasteOleButtons()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *browser = qobject_cast<TFormAnyOpen *>(window))
            browser->UpdatePasteOleButton();
}

void TFormAnyOpen::DeleteChildNode(qint32) {}

void TFormAnyOpen::ShowBridgeOnMap(qint32) {}

// ---- Databases ----

bool TFormAnyOpen::IsDatabaseOpen() const
{
    return IsWorkingDatabaseOpen();
}

// Returns false with nothing changed when the folder is empty or is the one already open, and true
// once the new database is ready. A failure leaves no database open and reaches the caller as the
// original exception.
bool TFormAnyOpen::OpenDatabase(bool silent, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    TVelmarodConfig *config = GetConfig();
    if (IsDatabaseOpen()) {
        if (config && SameDatabaseFolder(folder, config->FolderDatabase()))
            return false;
        // Runs while the old database is still connected, since refreshing does nothing without
        // one.
        ItemViewRefreshClick();
        CloseDatabase(false);
    }
    try {
        TWaitCursor wait;
        TModuleDatabase *module = ModuleDatabase();
        if (!module)
            throw Exception(QStringLiteral("Модуль баз данных не создан"));
        module->OpenDataFolder(folder);
        // The forms hear of the database once it is open, then the tree queries are prepared. The
        // window's own DatabaseOpened comes last, when the queries and the database number are in
        // place.
        ForEachForm([](TFormAnyObj *form) { form->DatabaseOpened(); });
        if (TModuleTree *tree = ModuleTree())
            tree->PrepareTreeQueries();
        // Stored only after the steps above succeeded, because the next call compares its folder
        // with this setting. CloseDatabase empties it again.
        if (config)
            config->SetFolderDatabase(folder);
        ReadDatabaseNumber(silent, folder);
        DatabaseOpened();
        // Said once, at the open: every edit after it is refused for the same reason.
        if (const QString &reason = module->DbVelmarod()->ReadOnlyReason(); !reason.isEmpty())
            ShowMessageBox(reason, QStringLiteral("Предупреждение"), MB_OK | MB_ICONWARNING);
    } catch (...) {
        // Also works for an open that stopped halfway: the clearing steps run regardless, and the
        // part that needs a connection is left out if there is none. The bare throw then passes on
        // the first error, not a new one.
        CloseDatabase(true);
        throw;
    }
    return true;
}

void TFormAnyOpen::ReadDatabaseNumber(bool silent, const QString &folder)
{
    m_databaseNumber = ReadOrCreateDatabaseId(folder, silent);
    // Bridge numbers on the clipboard mean something only in the database they came from.
    ClipboardBridge()->SetWorkingDatabase(m_databaseNumber, CleanDatabaseFolder(folder));
}

// Forgets the database first, then tells the forms, the tree queries and the window, and
// disconnects at the end. The flag has no effect here beyond being handed to DatabaseClosed.
void TFormAnyOpen::CloseDatabase(bool full)
{
    m_databaseNumber = 0;
    ClipboardBridge()->SetWorkingDatabase(0, QString());
    if (TVelmarodConfig *config = GetConfig())
        config->SetFolderDatabase(QString());
    ForEachForm([](TFormAnyObj *form) { form->DatabaseClosed(); });
    if (TModuleTree *tree = ModuleTree())
        tree->UnprepareTreeQueries();
    DatabaseClosed(full);
    TModuleDatabase *module = ModuleDatabase();
    TDatabase *database = module ? module->DbVelmarod() : nullptr;
    if (!database || !database->Connected())
        return;
    const QList<TDataSet *> dataSets = database->DataSets();
    // The list was taken before the loop, so closing data sets does not disturb the walk. It runs
    // from the last one back, and Active is read anew for each because closing one may have closed
    // another.
    for (auto it = dataSets.crbegin(); it != dataSets.crend(); ++it) {
        TDataSet *dataSet = *it;
        // The forms and the tree have had their chance to close by now. Whatever is still active
        // is reported with its name and its owner's name, then closed here, so that the connection
        // closes with no active data set on it.
        if (!dataSet->Active())
            continue;
        const QObject *owner = dataSet->parent();
        ShowMessageBox(QStringLiteral("Ошибка отключения от базы данных.\n") + dataSet->objectName()
                           + QStringLiteral(" в ") + (owner ? owner->objectName() : QString()) + u'.',
                       ApplicationTitle(), MB_OK);
        dataSet->Close();
    }
    database->Close();
}

// ---- Views ----

TFormAnyObj *TFormAnyOpen::GetViewForm() const
{
    // The byte is checked before the cast because it may be ViewKindNone or a kind known only
    // through a view getter. Null is an ordinary answer, and the commands that use this method
    // test for it.
    return IsLevelCode(m_viewKind) ? ObjectForm(ViewKindEntry(TLevelCode(m_viewKind)).Form) : nullptr;
}

void TFormAnyOpen::EnsureViewsOf(quint8 kind)
{
    // A form builds its views when one of them is first shown.
    if (TFormAnyObj *form = IsLevelCode(kind) ? LevelForm(TLevelCode(kind)) : nullptr)
        form->EnsureViews();
}

// Getters go before the lookup by object name. An empty getter leaves its half of the pair to that
// lookup, and a second call for the same kind replaces the first.
void TFormAnyOpen::SetViewGetter(quint8 kind, TWidgetGetter component, TWidgetGetter toolsPanel)
{
    m_viewGetters[kind] = {std::move(component), std::move(toolsPanel)};
}

// Builds the form's views, then asks the getter, or else searches the right panel by name. A kind
// that is no level code can be served only by a getter. If a getter is set and returns null there
// is no fallback to the name: the method throws, so the result is never null.
QWidget *TFormAnyOpen::GetRightComponent(quint8 kind)
{
    EnsureViewsOf(kind);
    QWidget *component = nullptr;
    if (auto getter = m_viewGetters.find(kind); getter != m_viewGetters.end() && getter->second.first)
        component = getter->second.first();
    else if (IsLevelCode(kind))
        component = FindDocked(PanelRightWidget, ViewKindEntry(TLevelCode(kind)).RightComponent);
    if (!component)
        throw Exception(QStringLiteral("RightComponent=nil"));
    return component;
}

// Follows the same steps as GetRightComponent, with the second getter of the pair and the tool
// area as the place to search.
QWidget *TFormAnyOpen::GetRightToolsPanel(quint8 kind)
{
    EnsureViewsOf(kind);
    QWidget *panel = nullptr;
    if (auto getter = m_viewGetters.find(kind); getter != m_viewGetters.end() && getter->second.second)
        panel = getter->second.second();
    else if (IsLevelCode(kind))
        panel = FindDocked(PanelToolsRightWidget, ViewKindEntry(TLevelCode(kind)).RightToolsPanel);
    if (!panel)
        throw Exception(QStringLiteral("RightToolsPanel=nil"));
    return panel;
}

// Swaps the docked widgets for those of the new kind, moves the focus and tells the form.
// ViewKindNone hides the old widgets and leaves the panels without a view.
void TFormAnyOpen::SetViewKind(quint8 kind)
{
    QWidget *oldComponent = nullptr;
    QWidget *oldTools = nullptr;
    if (IsLevelCode(m_viewKind)) {
        // The old view's widgets, when they can still be told.
        try {
            // If the component is found and the tool panel is not, the component stays noted and
            // is still hidden below.
            oldComponent = GetRightComponent(m_viewKind);
            oldTools = GetRightToolsPanel(m_viewKind);
        } catch (const Exception &) {
            // A view whose widgets are gone has nothing left to hide.
        }
    }
    if (kind == ViewKindNone) {
        for (QWidget *w : {oldComponent, oldTools})
            if (w)
                w->hide();
        m_viewKind = kind;
        RefreshCaption();
        return;
    }
    // Both widgets are fetched before anything changes. If one is missing the exception leaves
    // here, with the old view still shown and m_viewKind untouched.
    QWidget *component = GetRightComponent(kind);
    QWidget *tools = GetRightToolsPanel(kind);
    // The widgets are compared as well as the kind, since a form may have rebuilt them under the
    // same kind.
    if (kind != m_viewKind || component != oldComponent || tools != oldTools) {
        const bool open = IsDatabaseOpen();
        // No layout does this, so the new view gets the panel's full area now; later resizes go
        // through PanelRightResize.
        component->setGeometry(PanelRightWidget->rect());
        // The tool area keeps the room its panel needs; the level combo beside it gives way.
        PanelToolsRightWidget->setMinimumWidth(tools->minimumSizeHint().width());
        tools->setGeometry(PanelToolsRightWidget->rect());
        component->raise();
        tools->raise();
        // Without an open database the view is chosen but its widgets stay hidden.
        component->setVisible(open);
        tools->setVisible(open);
        if (isVisible()) {
            // Read before the old widgets are hidden, because hiding the focused widget takes the
            // focus away from it.
            QWidget *active = QApplication::focusWidget();
            // The focus stays in the tree or the level combo while the user navigates there;
            // otherwise it goes to the new component. The test of active comes first because
            // without a focused widget and without a tree both sides would be null and compare
            // equal.
            const bool onNavigation = active && (active == GetTreeView() || active == MyComboBox);
            if (!PanelRightWidget->isVisible() || onNavigation) {
                if (active)
                    active->setFocus();
            } else if (component->isVisible()) {
                component->setFocus();
            }
        }
        // Kinds may share a widget. Hiding it when the old and the new one are the same would
        // blank the view just shown.
        for (auto [old, now] : {std::pair{oldComponent, component}, std::pair{oldTools, tools}})
            if (old && old != now)
                old->hide();
        // Must precede GetViewForm, which picks the form from this member.
        m_viewKind = kind;
        UpdatePasteOleButton();
        if (TFormAnyObj *form = GetViewForm())
            form->ActivateView(kind);
    }
    // The keys and the caption are updated even if the view stayed the same, since another object
    // of the same kind has its own caption.
    UpdateSelectKeys();
    RefreshCaption();
}

void TFormAnyOpen::showEvent(QShowEvent *event)
{
    TFormAnyMain::showEvent(event);
    // The tool panel and the status bar count only while visible, and a child does not report
    // itself visible until its window is shown, so the minimum is worked out again here.
    UpdateMinimumSize();
}

// The tallest form decides, so switching views does not change the minimum. With a menu bar of 22,
// forms needing 300 and 400, tools of 30, a status bar of 20 and no extra height, the result is 22
// + 400 + 30 + 20 = 472. If no form asks for a height the minimum stays as it was.
void TFormAnyOpen::UpdateMinimumSize()
{
    int formHeight = 0;
    ForEachForm([&formHeight](TFormAnyObj *form) { formHeight = std::max(formHeight, form->GetMinHeight()); });
    if (formHeight == 0)
        return;
    const int tools = PanelToolsWidget->isVisible() ? PanelToolsWidget->sizeHint().height() : 0;
    const int status = statusBar()->isVisible() ? statusBar()->sizeHint().height() : 0;
    setMinimumHeight(menuBar()->sizeHint().height() + formHeight + tools + status + GetExtraHeight());
}

void TFormAnyOpen::PanelRightResize()
{
    // Nothing is laid out while repainting is locked or the window is hidden.
    if (RedrawLocked() || !isVisible())
        return;
    for (QWidget *panel : {PanelRightWidget, PanelToolsRightWidget})
        for (QWidget *child : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow())
                child->setGeometry(panel->rect());
}

bool TFormAnyOpen::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed; the event goes on to the base class and the panel.
    if ((watched == PanelRightWidget || watched == PanelToolsRightWidget) && event->type() == QEvent::Resize)
        PanelRightResize();
    return TFormAnyMain::eventFilter(watched, event);
}

void TFormAnyOpen::UpdateLevelButtons()
{
    const auto *current = qobject_cast<TPass_Any *>(GetCurrentLevel());
    const TLevelCode code = current ? current->LevelCode() : lcNone;
    // Going up is barred only at lcDatabase. Going down follows the level's traits; a code that is
    // no level code has none to ask and leaves the button on.
    const bool up = code != lcDatabase;
    const bool down = !IsLevelCode(code) || LevelTraits(code).CanGoDown;
    ToolBtnLevelUp->setEnabled(up);
    ActPrevLevel->setEnabled(up);
    ToolBtnLevelDown->setEnabled(down);
    ActNextLevel->setEnabled(down);

    TFormAnyObj *form = GetViewForm();
    const quint8 kinds = form ? form->GetPrintKinds() : quint8(pkNone);
    // The kinds are compared as whole values, not tested bit by bit. Any value other than pkWord
    // or pkHtmlExcel, as well as a view without a form, ends in the last branch and turns printing
    // off.
    if (kinds == pkWord) {
        ActPrint->setEnabled(true);
        ItemPrintWord->setVisible(true);
        ItemPrintHTML->setVisible(false);
        ItemPrintExcel->setVisible(false);
        SetPrintKind(1);
    } else if (kinds == pkHtmlExcel) {
        ActPrint->setEnabled(true);
        ItemPrintHTML->setVisible(true);
        ItemPrintExcel->setVisible(true);
        ItemPrintWord->setVisible(false);
        const TVelmarodConfig *config = GetConfig();
        // Returns to the format last chosen: 2 if the settings name Excel, otherwise 0 for HTML,
        // which also covers a missing configuration.
        SetPrintKind(config && config->CurrentPrintKind() == TAnyConfig::cpkExcel ? 2 : 0);
    } else {
        ActPrint->setEnabled(false);
        ActPrint->setIcon(ModuleImages()->ImageListAnyObj->Icon(aiPrint));
        ActPrint->setToolTip(QString());
        ActPrint->setProperty("HelpContext", 0);
    }
}

void TFormAnyOpen::SetPrintKind(int kind)
{
    QAction *items[] = {ItemPrintHTML, ItemPrintWord, ItemPrintExcel};
    if (kind < 0 || kind > 2)
        return;
    // Word is offered on its own, so picking it is no choice between formats. Leaving it out keeps
    // the user's last choice of HTML or Excel for views that offer both.
    if (kind != 1) {
        if (TVelmarodConfig *config = GetConfig())
            config->SetCurrentPrintKind(kind == 2 ? TAnyConfig::cpkExcel : TAnyConfig::cpkHtml);
    }
    QAction *item = items[kind];
    ActPrint->setToolTip(item->statusTip());
    ActPrint->setProperty("HelpContext", item->property("HelpContext"));
    ActPrint->setIcon(ModuleImages()->ImageListAnyObj->Icon(item->property("ImageIndex").toInt()));
    // Marks the current kind in the menu; ItemAnyPrintClick compares the clicked item with it.
    PopupMenuPrint->setDefaultAction(item);
}

// Changes the kind only if another one was clicked, then prints through ActPrint. A disabled
// QAction ignores trigger, so nothing is printed while the view has no print kind.
void TFormAnyOpen::ItemAnyPrintClick(QAction *item)
{
    if (PopupMenuPrint->defaultAction() != item)
        SetPrintKind(item->data().toInt());
    ActPrint->trigger();
}

void TFormAnyOpen::ActPrintExecute()
{
    if (TFormAnyObj *form = GetViewForm())
        form->Print();
}

void TFormAnyOpen::ReopenLevelQuery()
{
    if (TFormAnyObj *form = GetViewForm())
        form->ReopenLevelQuery();
}

QObject *TFormAnyOpen::GetCurrentLevel() const
{
    return m_navigator ? m_navigator->Current() : nullptr;
}

QString TFormAnyOpen::GetLevelCaption() const
{
    auto *level = qobject_cast<TPass_Any *>(GetCurrentLevel());
    // A caption may span several lines, but a window title is one line. Without a current level
    // the title is empty.
    return level ? LineBreaksToBlanks(level->GetLevelCaption()) : QString();
}

// While a change is pending the whole tool panel is disabled, and with it the level combo and the
// level buttons.
void TFormAnyOpen::SetPendingChange(bool value)
{
    m_pendingChange = value;
    PanelToolsWidget->setEnabled(!value);
}

// Committing can lead back here, for example through a level event; the flag makes such a nested
// call return without a second commit. The scope guard clears it even if CommitChanges throws, as
// it does when a commit is aborted.
void TFormAnyOpen::CommitCurrentForm()
{
    if (m_committing)
        return;
    m_committing = true;
    const auto clear = qScopeGuard([this] { m_committing = false; });
    if (TFormAnyObj *form = GetViewForm())
        form->CommitChanges();
}

// The commit comes first: if it throws, the navigator has not moved. Current is read again after
// Activate, so AfterGoUp runs on the level arrived at.
void TFormAnyOpen::PrevLevel()
{
    CommitCurrentForm();
    if (m_navigator && m_navigator->GoUp()) {
        m_navigator->Activate();
        if (TPass_Any *current = m_navigator->Current())
            current->AfterGoUp();
    }
}

void TFormAnyOpen::NextLevel()
{
    // The request may come as an event rather than from the button, so the button's state is
    // checked here as well.
    if (!ToolBtnLevelDown->isEnabled())
        return;
    CommitCurrentForm();
    if (m_navigator && m_navigator->GoDown(0))
        m_navigator->Activate();
}

// ---- Bridge lists ----

void TFormAnyOpen::SetAddBridgesDialog(TAddBridgesDialog dialog)
{
    AddBridgesDialog() = std::move(dialog);
}

void TFormAnyOpen::SetListViewsRefresh(TListViewsRefresh refresh)
{
    ListViewsRefresh() = std::move(refresh);
}

// The form names the list to suggest through the two reference arguments, which stay 0 if it sets
// none. A negative list number from the dialog means that no list needs refreshing, while 0 and
// above do.
void TFormAnyOpen::AddBridgesToList()
{
    TFormAnyObj *form = GetViewForm();
    if (!form)
        return;
    int kind = 0;
    qint32 id = 0;
    form->GetAddToListTarget(kind, id);
    const qint32 listNo = AddBridgesDialog()(this, kind, id);
    update();
    if (listNo >= 0)
        RefreshListViews(listNo, false);
}

// Returns false when no database is open or when an insert fails, for instance because the bridge
// is already in the list.
bool TFormAnyOpen::AddBridgeToList(qint32 listNo, qint32 bridgeNo, qint32 ownerId, int ownerKind)
{
    // The list row and its protocol row go in together or not at all. An owner another copy holds is refused
    // with the lock message: that is no bridge already in the list.
    TDatabase *database = nullptr;
    try {
        database = WorkingDatabase();
    } catch (const std::exception &) {
        return false;
    }
    // Stands outside both try blocks, so its refusal leaves as an exception instead of becoming
    // false. Declared before the transaction, it is destroyed after it and so covers the commit or
    // the rollback.
    const TListOwnerHold hold(database, ownerKind, ownerId);
    try {
        TTransaction transaction(database);
        database->ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (?, ?)"), {listNo, bridgeNo});
        // Load passages and repair plans each have their own protocol table, and the new row gets
        // state 1. Lists of any other owner kind have no protocol row.
        if (ownerKind == ListOwnerLoadPassage)
            database->ExecSQL(
                QStringLiteral("INSERT INTO Protocol (Prt_PldNo, Prt_Bridge, Prt_State) VALUES (?, ?, 1)"),
                {ownerId, bridgeNo});
        else if (ownerKind == ListOwnerRepairPlan)
            database->ExecSQL(
                QStringLiteral("INSERT INTO RPlanPrt (RPP_RPNo, RPP_Bridge, RPP_ProtocolState) VALUES (?, ?, 1)"),
                {ownerId, bridgeNo});
        transaction.Commit();
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

// Deletes the list rows and the owner's protocol rows in one transaction. Unlike AddBridgeToList
// it catches nothing: an error reaches the caller and the views are not refreshed.
void TFormAnyOpen::RemoveBridgesFromList(qint32 listNo, int ownerKind, const QList<qint32> &bridgeNumbers,
                                         qint32 ownerId)
{
    // An empty selection would produce "IN ()", which is not valid SQL.
    if (bridgeNumbers.isEmpty())
        return;
    // Only integers go into the IN list, so it is safe to write it out.
    QStringList numbers;
    numbers.reserve(bridgeNumbers.size());
    for (qint32 bridge : bridgeNumbers)
        numbers << QString::number(bridge);
    // Bridges 4 and 17 become "4,17" and the condition reads "Bridge IN (4,17)". The list and
    // owner numbers are still passed as parameters.
    const QString in = numbers.join(u',');
    {
        TWaitCursor wait;
        TMyTreeView *tree = GetTreeView();
        if (tree)
            tree->setUpdatesEnabled(false);
        // Turns repainting of the tree on again on every way out, including an exception from the
        // database.
        const auto resume = qScopeGuard([tree] {
            if (tree)
                tree->setUpdatesEnabled(true);
        });
        TDatabase *database = WorkingDatabase();
        const TListOwnerHold hold(database, ownerKind, ownerId);
        TTransaction transaction(database);
        database->ExecSQL(QStringLiteral("DELETE FROM BrdLItem WHERE List = ? AND Bridge IN (%1)").arg(in), {listNo});
        if (ownerKind == ListOwnerLoadPassage)
            database->ExecSQL(QStringLiteral("DELETE FROM Protocol WHERE Prt_PldNo = ? AND Prt_Bridge IN (%1)").arg(in),
                              {ownerId});
        else if (ownerKind == ListOwnerRepairPlan)
            database->ExecSQL(QStringLiteral("DELETE FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_Bridge IN (%1)").arg(in),
                              {ownerId});
        transaction.Commit();
    }
    // Placed after the block so that the transaction, the owner hold and the repaint lock are over
    // before the views read the list again.
    RefreshListViews(listNo, false);
}

// The hook is optional: without one the call does nothing.
void TFormAnyOpen::RefreshListViews(qint32 listNo, bool reopen)
{
    if (ListViewsRefresh())
        ListViewsRefresh()(this, listNo, reopen);
}

QAction *TFormAnyOpen::EditItem(TBrowserEditItem item)
{
    return m_editItems.at(item);
}

// ---- Edit and Form commands ----

void TFormAnyOpen::ItemEditInpClick(TBrowserEditItem item)
{
    TFormAnyObj *form = GetViewForm();
    // The commands act on the active editor of the current form; with no form or no editor the
    // click is ignored.
    TInpListBox *editor = form ? form->GetActiveEditor() : nullptr;
    if (!editor)
        return;
    switch (item) {
    case TBrowserEditItem::InpUndo:
        editor->Undo();
        break;
    case TBrowserEditItem::InpCut:
        editor->CutToClipboard();
        break;
    case TBrowserEditItem::InpCopy:
        editor->CopyToClipboard();
        break;
    case TBrowserEditItem::InpPaste:
        editor->PasteFromClipboard();
        break;
    case TBrowserEditItem::InpDelete:
        editor->ClearSelection();
        break;
    case TBrowserEditItem::InpSelectAll:
        editor->SelectAll();
        break;
    // The bridge items have handlers of their own and do not come through here.
    default:
        break;
    }
}

// The items' states are set when a menu opens; the clipboard or the marks may have changed since.
void TFormAnyOpen::ItemEditBrdCutClick()
{
    // Cut and copy share one routine; the flag true makes it a cut.
    if (TFormAnyObj *form = GetViewForm(); form && form->IsBridgeListView() && form->CanClipboardOp(coCut))
        CopySelectedBridges(form, true);
}

void TFormAnyOpen::ItemEditBrdCopyClick()
{
    if (TFormAnyObj *form = GetViewForm(); form && form->IsBridgeListView() && form->CanClipboardOp(coCopy))
        CopySelectedBridges(form, false);
}

void TFormAnyOpen::ItemEditBrdPasteClick()
{
    if (TFormAnyObj *form = GetViewForm(); form && form->IsBridgeListView() && form->CanClipboardOp(coPaste))
        form->PasteBridges();
}

void TFormAnyOpen::ItemEditBrdSelectAction(int tag)
{
    TFormAnyObj *form = GetViewForm();
    TDBGridEh *grid = form ? form->GetBridgeGrid() : nullptr;
    if (!grid)
        return;
    const TDataSet *dataSet = grid->DataSet();
    switch (tag) {
    case 0:
        // Marking is skipped if every record is marked already: with 12 records, 3 marks lead to
        // MarkAll and 12 do not. Without an active data set there is no count to compare, so the
        // grid is asked anyway.
        if (!dataSet || !dataSet->Active() || grid->MarkedCount() < dataSet->RecordCount())
            grid->MarkAll();
        break;
    case 1:
        grid->ClearMarks();
        break;
    case 2:
        grid->InvertMarks();
        break;
    default:
        break;
    }
}

// SetViewKind calls this at each switch. In views other than a bridge list with a grid the keypad
// signs stay ordinary keys.
void TFormAnyOpen::UpdateSelectKeys()
{
    TFormAnyObj *form = GetViewForm();
    const bool on = form && form->IsBridgeListView() && form->GetBridgeGrid();
    for (QAction *key : ItemEditBrdSelectKeys)
        key->setEnabled(on);
}

// The form buffer keeps the number of the database it was filled from.
void TFormAnyOpen::ItemFormEditCopyClick()
{
    TFormAnyObj *form = GetViewForm();
    FormEditCopy(this, form ? form->GetActiveEditor() : nullptr, GetDatabaseNumber());
}

void TFormAnyOpen::ItemFormEditPasteClick()
{
    TFormAnyObj *form = GetViewForm();
    FormEditPaste(this, form ? form->GetActiveEditor() : nullptr, GetDatabaseNumber());
}

void TFormAnyOpen::ItemFormEditBufferViewClick()
{
    TFormAnyObj *form = GetViewForm();
    FormEditBufferView(this, form ? form->GetActiveEditor() : nullptr, GetDatabaseNumber());
}

void TFormAnyOpen::ItemFormEditClearClick()
{
    TFormAnyObj *form = GetViewForm();
    if (TInpListBox *editor = form ? form->GetActiveEditor() : nullptr)
        editor->ClearForm();
}

void TFormAnyOpen::ItemFormEditCheckClick()
{
    if (TFormAnyObj *form = GetViewForm())
        form->ItemFormEditCheckClick();
}

void TFormAnyOpen::ItemViewGridPropertyClick()
{
    // Acts on the widget that has the focus at the click; if that is not a grid, nothing happens.
    if (auto *grid = qobject_cast<TDBGridEh *>(QApplication::focusWidget()))
        ShowGridProperties(grid);
}

void TFormAnyOpen::ItemViewPictureMenuClick()
{
    TFormAnyMain::ItemViewPictureMenuClick();
    const bool show = ItemViewPictureMenu->isChecked();
    ForEachForm([show](TFormAnyObj *form) { form->SetPopupImages(show); });
}

// ---- Commands ----

void TFormAnyOpen::ItemViewRefreshClick()
{
    TFormAnyObj *form = GetViewForm();
    if (!IsDatabaseOpen() || !form)
        return;
    TVelmarodConfig *config = GetConfig();
    // The refresh runs with the cancel confirmation switched off. The old value is kept and the
    // scope guard puts it back even if RefreshTreeNode throws; otherwise the user's setting would
    // stay off.
    const bool confirm = config && config->ConfirmCancel();
    if (config)
        config->SetConfirmCancel(false);
    const auto restore = qScopeGuard([config, confirm] {
        if (config)
            config->SetConfirmCancel(confirm);
    });
    TWaitCursor wait;
    form->RefreshTreeNode();
}

void TFormAnyOpen::SetOptionsDialog(TOptionsDialog dialog)
{
    OptionsDialog() = std::move(dialog);
}

void TFormAnyOpen::ItemViewOptionsClick()
{
    // The settings are applied only if the dialog returns true.
    if (OptionsDialog()(this))
        ApplySettings();
}

void TFormAnyOpen::ApplySettings()
{
    TFormAnyMain::ApplySettings();
    const TVelmarodConfig *config = GetConfig();
    // A missing configuration counts as writable. Read-only settings bar pasting and clearing,
    // which change the form, while copying and viewing the buffer stay available.
    const bool writable = !(config && config->ReadOnly());
    ItemFormEditPaste->setEnabled(writable);
    ItemFormEditClear->setEnabled(writable);
    ForEachForm([](TFormAnyObj *form) { form->ApplySettings(); });
    // Comes last because the settings can show or hide the tool panel and the status bar, and both
    // count in the minimum height.
    UpdateMinimumSize();
}

void TFormAnyOpen::HandleException(const std::exception &error)
{
    if (TFormAnyObj *form = GetViewForm())
        form->HandleException(error);
}

// Closing first commits the current form. An abort keeps the window open, except one with help
// context 7, which drops the changes and lets the window close. Errors that are not an EAbort pass
// through to the caller.
bool TFormAnyOpen::FormCloseQuery()
{
    try {
        CommitCurrentForm();
    } catch (const EAbort &abort) {
        if (abort.HelpContext() != 7)
            return false;
        if (TFormAnyObj *form = GetViewForm())
            form->CancelChanges();
    }
    return true;
}

// ---- Messages of the controls ----

void TFormAnyOpen::MenuLoopStarted()
{
    m_inMenuLoop = true;
    const auto clear = qScopeGuard([this] { m_inMenuLoop = false; });
    // A pending change is applied before the menus are prepared, so their items match the level
    // the user has moved to. An override of ApplyPendingChange has to clear the pending flag for
    // the loop to end.
    while (HasPendingChange() && m_pendingChange && !m_applyingChange)
        ApplyPendingChange();
    if (TFormAnyObj *form = GetViewForm())
        form->PrepareEditMenu();
    auto *grid = qobject_cast<TDBGridEh *>(QApplication::focusWidget());
    // A focused grid is not enough: its columns must be registered for the settings to apply to
    // it.
    const bool gridProperty = grid && IsGridRegistered(grid);
    ItemViewGridProperty->setVisible(gridProperty);
    ItemViewGridPropertyLine->setVisible(gridProperty);
}

// Counterpart of MenuLoopStarted: undoes what PrepareEditMenu set up in the form.
void TFormAnyOpen::MenuLoopEnded()
{
    if (TFormAnyObj *form = GetViewForm())
        form->RestoreEditMenu();
}

bool TFormAnyOpen::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == TLevelInfoEvent::EventType()) {
        auto *info = static_cast<TLevelInfoEvent *>(event);
        if (auto *level = qobject_cast<TPass_Any *>(info->Object)) {
            info->Info.Indent = level->GetDepthIndent();
            info->Info.ImageIndex = level->GetImageIndex(0);
            info->Info.SelectedIndex = level->GetImageIndex(1);
        } else {
            // The object is no level of this tree; an indent of -1 tells the sender so, and the
            // image fields are left as they came.
            info->Info.Indent = -1;
        }
        return true;
    }
    if (type == TGotoLevelEvent::EventType()) {
        auto *gotoLevel = static_cast<TGotoLevelEvent *>(event);
        try {
            // Commits before moving, so an aborted commit leaves the current level selected.
            CommitCurrentForm();
            if (auto *level = qobject_cast<TPass_Any *>(gotoLevel->Object))
                level->SelectLevelNode();
        } catch (const EAbort &) {
            // Result 1 tells the sender that the move did not take place. An abort is silent;
            // other errors are also reported, with the level combo as their source. None may
            // escape, since Qt does not support exceptions thrown out of event handlers.
            gotoLevel->Result = 1;
        } catch (...) {
            gotoLevel->Result = 1;
            HandleCurrentException(MyComboBox);
        }
        return true;
    }
    if (type == TTreePopupEvent::EventType()) {
        m_treePopupActive = static_cast<TTreePopupEvent *>(event)->LParam != 0;
        return true;
    }
    if (type == TPrevLevelEvent::EventType()) {
        // Guard stands between the command and Qt's event loop for the same reason; the event
        // counts as handled even if the command failed.
        Guard(this, &TFormAnyOpen::PrevLevel);
        return true;
    }
    if (type == TNextLevelEvent::EventType()) {
        Guard(this, &TFormAnyOpen::NextLevel);
        return true;
    }
    if (type == TMenuLoopEvent::EnterType()) {
        Guard(this, &TFormAnyOpen::MenuLoopStarted);
        return true;
    }
    if (type == TMenuLoopEvent::ExitType()) {
        Guard(this, &TFormAnyOpen::MenuLoopEnded);
        return true;
    }
    return TFormAnyMain::event(event);
}
