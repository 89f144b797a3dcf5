#include "passport/main/form_any_open.h"

#include "framework/controls/my_combo_box.h"
#include "framework/controls/my_tree_view.h"
#include "framework/controls/my_win_msg.h"
#include "framework/forms/form_any_obj.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/navigator/database_id.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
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
#include <QToolButton>

namespace {

TFormAnyOpen::TOptionsDialog &OptionsDialog()
{
    static TFormAnyOpen::TOptionsDialog dialog;
    return dialog;
}

QWidget *FindDocked(QWidget *panel, const char *name)
{
    if (!name || !*name)
        return nullptr;
    return panel->findChild<QWidget *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

} // namespace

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
        {TBrowserEditItem::InpCut, "Вы&резать"},
        {TBrowserEditItem::InpCopy, "&Копировать"},
        {TBrowserEditItem::InpPaste, "Вст&авить"},
        {TBrowserEditItem::InpDelete, "&Удалить"},
        {TBrowserEditItem::InpSelectAll, "Выделить в&се"},
        {TBrowserEditItem::BrdCut, "Вы&резать"},
        {TBrowserEditItem::BrdCopy, "&Копировать"},
        {TBrowserEditItem::BrdPaste, "Вст&авить"},
        {TBrowserEditItem::BrdSelectAll, "Выделить в&се"},
        {TBrowserEditItem::BrdClearSelection, "Снять выделение"},
        {TBrowserEditItem::BrdInvertSelection, "Обратить выделение"},
    };
    for (const auto &[item, caption] : items) {
        QMenu *popup = item <= TBrowserEditItem::InpSelectAll ? m_popupAnyInpEdit : m_popupAnyListBridgeEdit;
        m_editItems[item] = popup->addAction(QString::fromUtf8(caption));
    }

    connect(ActPrevLevel, &QAction::triggered, this, [this] { Guard(this, [this] { PrevLevel(); }); });
    connect(ActNextLevel, &QAction::triggered, this, [this] { Guard(this, [this] { NextLevel(); }); });
    connect(ItemViewRefresh, &QAction::triggered, this, [this] { Guard(this, [this] { ItemViewRefreshClick(); }); });
    connect(ItemViewOptions, &QAction::triggered, this, [this] { Guard(this, [this] { ItemViewOptionsClick(); }); });
    PanelRightWidget->installEventFilter(this);
    PanelToolsRightWidget->installEventFilter(this);
}

TFormAnyOpen::~TFormAnyOpen()
{
    FormDestroy();
    // Freed in the reverse order of creation, before the window's own children.
    for (auto form = m_forms.rbegin(); form != m_forms.rend(); ++form)
        delete form->data();
}

void TFormAnyOpen::FormCreate()
{
    TFormAnyMain::FormCreate();
    CreateObjectForms();
}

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
    m_objectMenuCount = int(MenuObjectMenu->actions().size());
    const TVelmarodConfig *config = GetConfig();
    const bool pictures = config ? config->ShowPictureMenu() : true;
    ForEachForm([pictures](TFormAnyObj *form) { form->SetPopupImages(pictures); });
    if (TVelmarodConfig *settings = GetConfig())
        settings->LoadGridsColumns();
}

void TFormAnyOpen::FormDestroy()
{
    if (m_detached)
        return;
    m_detached = true;
    ForEachForm([](TFormAnyObj *form) { form->DetachFromBrowser(); });
    TFormAnyMain::FormDestroy();
    m_navigator.reset();
}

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

TFormAnyObj *TFormAnyOpen::LevelForm(TLevelCode code) const
{
    return IsLevelCode(code) ? ObjectForm(ViewKindEntry(code).Form) : nullptr;
}

TPass_Any *TFormAnyOpen::CreateTreeRoot(TMyTreeView *tree)
{
    const auto contents = std::size_t(TObjectFormKind::DatabaseContents);
    if (!m_forms[contents] || !m_rootBuilders[contents])
        return nullptr;
    TPass_Any *root = m_rootBuilders[contents](m_forms[contents], tree);
    // The folders of levels whose forms are absent stay out of the tree.
    if (QTreeWidgetItem *node = root ? root->Node() : nullptr) {
        const std::function<void(QTreeWidgetItem *)> prune = [&](QTreeWidgetItem *parent) {
            for (int i = parent->childCount() - 1; i >= 0; --i) {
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
    ToolBtnLevelDown->setEnabled(false);
    ActNextLevel->setEnabled(false);
}

void TFormAnyOpen::RefreshCaption()
{
    setWindowTitle(GetLevelCaption());
}

void TFormAnyOpen::AppActivated() {}

void TFormAnyOpen::DeleteChildNode(qint32) {}

void TFormAnyOpen::ShowBridgeOnMap(qint32) {}

// ---- Databases ----

bool TFormAnyOpen::IsDatabaseOpen() const
{
    const TModuleDatabase *module = ModuleDatabase();
    return module && module->DbVelmarod() && module->DbVelmarod()->Connected();
}

bool TFormAnyOpen::OpenDatabase(bool silent, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    TVelmarodConfig *config = GetConfig();
    if (IsDatabaseOpen()) {
        // Folders are the same when their cleaned absolute paths are, letter case included.
        const auto cleaned = [](const QString &path) {
            return QDir::cleanPath(QDir(path).absolutePath());
        };
        if (config && cleaned(folder) == cleaned(config->FolderDatabase()))
            return false;
        ItemViewRefreshClick();
        CloseDatabase(false);
    }
    try {
        TWaitCursor wait;
        TModuleDatabase *module = ModuleDatabase();
        if (!module)
            throw Exception(QStringLiteral("Модуль баз данных не создан"));
        module->OpenDataFolder(folder);
        ForEachForm([](TFormAnyObj *form) { form->DatabaseOpened(); });
        if (TModuleTree *tree = ModuleTree())
            tree->PrepareTreeQueries();
        if (config)
            config->SetFolderDatabase(folder);
        ReadDatabaseNumber(silent, folder);
        DatabaseOpened();
    } catch (...) {
        CloseDatabase(true);
        throw;
    }
    return true;
}

void TFormAnyOpen::ReadDatabaseNumber(bool silent, const QString &folder)
{
    m_databaseNumber = ReadOrCreateDatabaseId(folder, silent);
}

void TFormAnyOpen::CloseDatabase(bool full)
{
    m_databaseNumber = 0;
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
    for (auto it = dataSets.crbegin(); it != dataSets.crend(); ++it) {
        TDataSet *dataSet = *it;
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
    return IsLevelCode(m_viewKind) ? ObjectForm(ViewKindEntry(TLevelCode(m_viewKind)).Form) : nullptr;
}

void TFormAnyOpen::SetViewGetter(quint8 kind, TWidgetGetter component, TWidgetGetter toolsPanel)
{
    m_viewGetters[kind] = {std::move(component), std::move(toolsPanel)};
}

QWidget *TFormAnyOpen::GetRightComponent(quint8 kind)
{
    QWidget *component = nullptr;
    if (auto getter = m_viewGetters.find(kind); getter != m_viewGetters.end() && getter->second.first)
        component = getter->second.first();
    else if (IsLevelCode(kind))
        component = FindDocked(PanelRightWidget, ViewKindEntry(TLevelCode(kind)).RightComponent);
    if (!component)
        throw Exception(QStringLiteral("RightComponent=nil"));
    return component;
}

QWidget *TFormAnyOpen::GetRightToolsPanel(quint8 kind)
{
    QWidget *panel = nullptr;
    if (auto getter = m_viewGetters.find(kind); getter != m_viewGetters.end() && getter->second.second)
        panel = getter->second.second();
    else if (IsLevelCode(kind))
        panel = FindDocked(PanelToolsRightWidget, ViewKindEntry(TLevelCode(kind)).RightToolsPanel);
    if (!panel)
        throw Exception(QStringLiteral("RightToolsPanel=nil"));
    return panel;
}

void TFormAnyOpen::SetViewKind(quint8 kind)
{
    QWidget *oldComponent = nullptr;
    QWidget *oldTools = nullptr;
    if (IsLevelCode(m_viewKind)) {
        // The old view's widgets, when they can still be told.
        try {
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
    QWidget *component = GetRightComponent(kind);
    QWidget *tools = GetRightToolsPanel(kind);
    if (kind != m_viewKind || component != oldComponent || tools != oldTools) {
        const bool open = IsDatabaseOpen();
        component->setGeometry(PanelRightWidget->rect());
        tools->setGeometry(PanelToolsRightWidget->rect());
        component->raise();
        tools->raise();
        component->setVisible(open);
        tools->setVisible(open);
        if (isVisible()) {
            QWidget *active = QApplication::focusWidget();
            const bool onNavigation = active && (active == GetTreeView() || active == MyComboBox);
            if (!PanelRightWidget->isVisible() || onNavigation) {
                if (active)
                    active->setFocus();
            } else if (component->isVisible()) {
                component->setFocus();
            }
        }
        for (auto [old, now] : {std::pair{oldComponent, component}, std::pair{oldTools, tools}})
            if (old && old != now)
                old->hide();
        m_viewKind = kind;
        if (TFormAnyObj *form = GetViewForm())
            form->ActivateView(kind);
    }
    RefreshCaption();
}

void TFormAnyOpen::PanelRightResize()
{
    if (RedrawLocked() || !isVisible())
        return;
    for (QWidget *panel : {PanelRightWidget, PanelToolsRightWidget})
        for (QWidget *child : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow())
                child->setGeometry(panel->rect());
}

bool TFormAnyOpen::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == PanelRightWidget || watched == PanelToolsRightWidget) && event->type() == QEvent::Resize)
        PanelRightResize();
    return TFormAnyMain::eventFilter(watched, event);
}

void TFormAnyOpen::UpdateLevelButtons()
{
    const auto *current = qobject_cast<TPass_Any *>(GetCurrentLevel());
    const TLevelCode code = current ? current->LevelCode() : lcNone;
    const bool up = code != lcDatabase;
    const bool down = !IsLevelCode(code) || LevelTraits(code).CanGoDown;
    ToolBtnLevelUp->setEnabled(up);
    ActPrevLevel->setEnabled(up);
    ToolBtnLevelDown->setEnabled(down);
    ActNextLevel->setEnabled(down);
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
    return level ? LineBreaksToBlanks(level->GetLevelCaption()) : QString();
}

void TFormAnyOpen::SetPendingChange(bool value)
{
    m_pendingChange = value;
    PanelToolsWidget->setEnabled(!value);
}

void TFormAnyOpen::CommitCurrentForm()
{
    if (m_committing)
        return;
    m_committing = true;
    const auto clear = qScopeGuard([this] { m_committing = false; });
    if (TFormAnyObj *form = GetViewForm())
        form->CommitChanges();
}

void TFormAnyOpen::PrevLevel()
{
    CommitCurrentForm();
    if (m_navigator && m_navigator->GoUp())
        m_navigator->Activate();
}

void TFormAnyOpen::NextLevel()
{
    if (!ToolBtnLevelDown->isEnabled())
        return;
    CommitCurrentForm();
    if (m_navigator && m_navigator->GoDown(0))
        m_navigator->Activate();
}

// ---- Bridge lists ----

void TFormAnyOpen::AddBridgesToList()
{
    ShowUnfinishedNotice();
}

bool TFormAnyOpen::AddBridgeToList(qint32, qint32, qint32, int)
{
    return false;
}

void TFormAnyOpen::RemoveBridgesFromList(qint32, int, const QList<qint32> &, qint32) {}

void TFormAnyOpen::RefreshListViews(qint32, bool) {}

QAction *TFormAnyOpen::EditItem(TBrowserEditItem item)
{
    return m_editItems.at(item);
}

// ---- Commands ----

void TFormAnyOpen::ItemViewRefreshClick()
{
    TFormAnyObj *form = GetViewForm();
    if (!IsDatabaseOpen() || !form)
        return;
    TVelmarodConfig *config = GetConfig();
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
    if (!OptionsDialog()) {
        ShowUnfinishedNotice();
        return;
    }
    if (OptionsDialog()(this))
        ApplySettings();
}

void TFormAnyOpen::ApplySettings()
{
    TFormAnyMain::ApplySettings();
    ForEachForm([](TFormAnyObj *form) { form->ApplySettings(); });
}

void TFormAnyOpen::HandleException(const std::exception &error)
{
    if (TFormAnyObj *form = GetViewForm())
        form->HandleException(error);
}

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
    while (HasPendingChange() && m_pendingChange && !m_applyingChange)
        ApplyPendingChange();
    if (TFormAnyObj *form = GetViewForm())
        form->PrepareEditMenu();
}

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
            info->Info.Indent = -1;
        }
        return true;
    }
    if (type == TGotoLevelEvent::EventType()) {
        auto *gotoLevel = static_cast<TGotoLevelEvent *>(event);
        try {
            CommitCurrentForm();
            if (auto *level = qobject_cast<TPass_Any *>(gotoLevel->Object))
                level->SelectLevelNode();
        } catch (const EAbort &) {
            gotoLevel->Result = 1;
        } catch (...) {
            gotoLevel->Result = 1;
            HandleCurrentException(MyComboBox);
        }
        return true;
    }
    if (type == TTreePopupEvent::EventType())
        return true;
    if (type == TPrevLevelEvent::EventType()) {
        Guard(this, [this] { PrevLevel(); });
        return true;
    }
    if (type == TNextLevelEvent::EventType()) {
        Guard(this, [this] { NextLevel(); });
        return true;
    }
    if (type == TMenuLoopEvent::EnterType()) {
        Guard(this, [this] { MenuLoopStarted(); });
        return true;
    }
    if (type == TMenuLoopEvent::ExitType()) {
        Guard(this, [this] { MenuLoopEnded(); });
        return true;
    }
    return TFormAnyMain::event(event);
}
