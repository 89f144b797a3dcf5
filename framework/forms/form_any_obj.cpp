/*
 * Gives the forms hosted by an object browser their common machinery: actions, menus, tool panels,
 * grid setup, printing and handling of database errors. A form builds its views and panels under
 * itself and declares them; AttachToBrowser moves the declared ones into the browser's panels and
 * DetachFromBrowser takes them back. EnsureViews builds late and once, then brings the new widgets
 * to the state of the older ones. Many virtual methods are neutral defaults for derived forms, and
 * without a browser the accessors return null or empty values. The free routines at the end reopen
 * queries, find neighbouring records and style tree nodes.
 */
#include "framework/forms/form_any_obj.h"

#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/inp_list_box.h"
#include "framework/forms/menu_utils.h"
#include "framework/forms/module_images.h"
#include "framework/forms/tree_nodes.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/required_seams.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/font_props.h"
#include "framework/settings/grids_columns.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/grid/db_grid.h"
#include "platform/office/private_output.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>
#include <QTreeWidget>

#include <tuple>

namespace {

TGridPrintDialogs &GridPrintDialogs()
{
    // Built on first use, so code running during static initialisation can reach it in whatever
    // order the files start up.
    static TGridPrintDialogs dialogs;
    return dialogs;
}

// The test reads the slot when it is called, not now, so dialogs installed after static
// initialisation count.
const TRequiredSeam GridExcelSeam("TFormAnyObj::PrintGridToExcel", [] { return bool(GridPrintDialogs().Excel); });
const TRequiredSeam GridHtmlSeam("TFormAnyObj::PrintGridToHtml", [] { return bool(GridPrintDialogs().Html); });

// The record dialog the user works in, when that is the active window.
TFormDlgInput *ActiveRecordDialog()
{
    // A modal record dialog is preferred to the active window; null when neither of them is a
    // record dialog.
    if (auto *dialog = qobject_cast<TFormDlgInput *>(QApplication::activeModalWidget()))
        return dialog;
    return qobject_cast<TFormDlgInput *>(QApplication::activeWindow());
}

void FocusDialogLine(TFormDlgInput *dialog, int line)
{
    dialog->DBInpListBox->SetCurrentLine(line);
    dialog->DBInpListBox->setFocus();
}

// Accepts null, so callers can pass on whatever the browser's EditItem returns.
void SetEnabledIf(QAction *action, bool enabled)
{
    if (action)
        action->setEnabled(enabled);
}

bool ClipboardHasText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// The dataset walk of StepOffCurrentRecord and NeighbourKey: the integer first field.
qint32 FirstFieldKey(const TDataSet *dataSet)
{
    // -1 stands for "no key"; ReopenQueryAndLocate skips its search for that value.
    return dataSet->FieldCount() > 0 ? dataSet->Field(0)->AsInteger() : -1;
}

} // namespace

// The browser's widget becomes the Qt parent and so owns the form. A null browser is allowed: the
// form then has no parent.
TFormAnyObj::TFormAnyObj(IObjectBrowser *browser)
    : TFormWithEditForm(browser ? browser->BrowserWidget() : nullptr)
    , m_browser(browser)
{
    ContainerForPanels = new QWidget(this);
    ContainerForPanels->setObjectName(QStringLiteral("ContainerForPanels"));
    CreateActions();
    if (TVelmarodConfig *config = GetConfig())
        m_readOnly = config->ReadOnly();
    // Needs the actions, so it follows CreateActions. Called from a constructor, it runs this
    // class's version, not that of a derived form.
    UpdateActions();
}

TFormAnyObj::~TFormAnyObj()
{
    TGridsColumns *grids = GlobalGridsColumns();
    for (TDBGridEh *grid : std::as_const(m_registeredGrids)) {
        // The grids, children of this form, die after its members: their destroyed
        // handlers must not reach the list that is gone by then.
        disconnect(grid, &QObject::destroyed, this, nullptr);
        if (grids)
            grids->UnregisterGrid(grid);
    }
}

// Ignores null, a missing registry and a grid already registered, so each grid has one entry and
// one destroyed handler.
void TFormAnyObj::RegisterGrid(TDBGridEh *grid)
{
    TGridsColumns *grids = GlobalGridsColumns();
    if (!grid || !grids || m_registeredGrids.contains(grid))
        return;
    grids->RegisterGrid(grid);
    m_registeredGrids << grid;
    // A grid freed before the form leaves the registry at once.
    connect(grid, &QObject::destroyed, this, [this, grid] {
        // Here the pointer serves only as a key to compare: when destroyed is emitted, the grid
        // part of the object is already gone.
        m_registeredGrids.removeAll(grid);
        if (TGridsColumns *registry = GlobalGridsColumns())
            registry->UnregisterGrid(grid);
    });
}

// Creates the actions from a table. Each row names the member that receives the new action, so a
// further action needs a member and a row; ActionListAnyObj keeps the table's order.
void TFormAnyObj::CreateActions()
{
    TImageList *images = ModuleImages()->ImageListAnyObj;
    struct TActionRow
    {
        QAction *TFormAnyObj::*Member;
        const char *Name;
        const char *Category;
        const char *Caption;
        int Image;
        int HelpContext;
    };
    // clang-format off
    static const TActionRow rows[] = {
        {&TFormAnyObj::ActObjectPrevLevel, "ActObjectPrevLevel", "Объект", "Предыдущий &уровень", aiPrevLevel, 500},
        {&TFormAnyObj::ActObjectNextLevel, "ActObjectNextLevel", "Объект", "&Следующий уровень", aiNextLevel, 501},
        {&TFormAnyObj::ActObjectPost, "ActObjectPost", "Объект", "", aiPost, 0},
        {&TFormAnyObj::ActObjectCancel, "ActObjectCancel", "Объект", "", aiCancel, 0},
        {&TFormAnyObj::ActObjectEdit, "ActObjectEdit", "Объект", "&Редактировать...", aiEdit, 5049},
        {&TFormAnyObj::ActObjectInsert, "ActObjectInsert", "Объект", "Созд&ать...", aiNew, 5050},
        {&TFormAnyObj::ActObjectDelete, "ActObjectDelete", "Объект", "У&далить...", aiDelete, 5051},
        {&TFormAnyObj::DataSetFirst, "DataSetFirst", "Dataset", "&Начало", aiHome, 0},
        {&TFormAnyObj::DataSetPrior, "DataSetPrior", "Dataset", "&Назад", aiUp, 0},
        {&TFormAnyObj::DataSetNext, "DataSetNext", "Dataset", "&Далее", aiDown, 0},
        {&TFormAnyObj::DataSetLast, "DataSetLast", "Dataset", "&Конец", aiFlag, 0},
        {&TFormAnyObj::ActObjectPrint, "ActObjectPrint", "Объект", "&Печать...", aiPrint, 0},
        {&TFormAnyObj::ActObjectExit, "ActObjectExit", "Объект", "", aiExit, 0},
    };
    // clang-format on
    for (const TActionRow &row : rows) {
        auto *action = new QAction(QString::fromUtf8(row.Caption), this);
        action->setObjectName(QString::fromLatin1(row.Name));
        action->setProperty("Category", QString::fromUtf8(row.Category));
        // Kept beside the icon so that SetPopupImages can take the icon away and later put the
        // same one back.
        action->setProperty("ImageIndex", row.Image);
        action->setIcon(images->Icon(row.Image));
        // A row with 0 gets no property at all, and the help lookup reads that as no help.
        if (row.HelpContext)
            action->setProperty("HelpContext", row.HelpContext);
        this->*row.Member = action;
        ActionListAnyObj << action;
    }
    ActObjectNextLevel->setStatusTip(QStringLiteral("Переход к просмотру вложенного объекта"));
    ActObjectEdit->setShortcut(QKeySequence(Qt::Key_F4));
    // Edit, Insert and Delete get no handler here; a form supplies theirs through
    // SetRecordCommands.
    ConnectGuarded(ActObjectPrevLevel, &QAction::triggered, this, &TFormAnyObj::PrevLevel);
    ConnectGuarded(ActObjectNextLevel, &QAction::triggered, this, &TFormAnyObj::NextLevel);
    ConnectGuarded(ActObjectPrint, &QAction::triggered, this, &TFormAnyObj::Print);
    // The source is looked up at each click, so one connection serves whichever source
    // UpdateNavigationActions stored last; without an open dataset the click does nothing.
    const auto navigate = [this](QAction *action, void (TDataSet::*step)()) {
        ConnectGuarded(action, &QAction::triggered, this, [this, step] {
            if (m_navigationSource && m_navigationSource->DataSet() && m_navigationSource->DataSet()->Active())
                (m_navigationSource->DataSet()->*step)();
        });
    };
    navigate(DataSetFirst, &TDataSet::First);
    navigate(DataSetPrior, &TDataSet::Prior);
    navigate(DataSetNext, &TDataSet::Next);
    navigate(DataSetLast, &TDataSet::Last);
}

// ---- Base-form operations ----

void TFormAnyObj::ApplySettings()
{
    if (TVelmarodConfig *config = GetConfig())
        SetReadOnly(config->ReadOnly());
}

// Rewords database errors raised while a record dialog is in use and leads the user back to the
// line to correct. Other errors, and errors without such a dialog, keep their message.
void TFormAnyObj::HandleException(const std::exception &error)
{
    TFormWithEditForm::HandleException(error);
    const auto *dbError = dynamic_cast<const EDatabaseError *>(&error);
    TFormDlgInput *dialog = ActiveRecordDialog();
    if (!dbError || !dialog)
        return;
    // The handler shows this very object after the hook; a thrown object is never const.
    auto &message = const_cast<EDatabaseError &>(*dbError);
    switch (dbError->Kind()) {
    case TDbErrorKind::UniqueIndex:
        message.SetMessage(GetUniqueNameMessage());
        FocusDialogLine(dialog, GetNameLineIndex());
        break;
    case TDbErrorKind::KeyViolation:
        if (auto *table = qobject_cast<TTable *>(dialog->EditDataSet)) {
            message.SetMessage(QStringLiteral("Попробуйте сохранить еще раз"));
            // Puts a fresh key into the first field, so that the next attempt to save does not
            // repeat the number that just collided.
            if (table->FieldCount() > 0)
                table->Field(0)->SetAsInteger(NextTableId(table));
        }
        FocusDialogLine(dialog, GetNameLineIndex());
        break;
    case TDbErrorKind::RecordDeleted:
        // The record no longer exists, so the pending edit is dropped first; then the dialog
        // closes and the selected tree node rebuilds its children.
        if (dialog->EditDataSet && (dialog->EditDataSet->State() == dsEdit || dialog->EditDataSet->State() == dsInsert))
            dialog->EditDataSet->Cancel();
        dialog->done(mrCancel);
        RefreshTreeNode();
        break;
    default:
        break;
    }
}

void TFormAnyObj::UpdateWindow()
{
    // While attached, the form's views are children of the browser, so the browser is what has to
    // be repainted.
    if (QWidget *browser = GetBrowser())
        browser->repaint();
}

// ---- The protocol ----

void TFormAnyObj::PrevLevel()
{
    if (m_browser)
        m_browser->PrevLevel();
}

void TFormAnyObj::NextLevel()
{
    if (m_browser)
        m_browser->NextLevel();
}

void TFormAnyObj::UpdateActions()
{
    ActObjectInsert->setEnabled(!m_readOnly);
}

QString TFormAnyObj::GetUniqueNameMessage()
{
    return QStringLiteral("Необходимо ввести уникальное название ");
}

// The line HandleException moves the focus to after a duplicate name or key; 0 is the first line.
int TFormAnyObj::GetNameLineIndex()
{
    return 0;
}

TInpListBox *TFormAnyObj::GetActiveEditor()
{
    return nullptr;
}

bool TFormAnyObj::IsBridgeListView()
{
    return false;
}

bool TFormAnyObj::CanClipboardOp(int)
{
    return false;
}

void TFormAnyObj::GetBridgeSource(qint32 &a, qint32 &b)
{
    a = 0;
    b = -1;
}

void TFormAnyObj::GetBridgesText(int, QString &text)
{
    text.clear();
}

void TFormAnyObj::AttachToBrowser()
{
    // Remembered for EnsureViews: views built after this call are moved into the browser as soon
    // as they exist.
    m_attached = true;
    for (QWidget *view : std::as_const(m_views))
        MoveToBrowser(view, GetRightPanel());
    for (QWidget *panel : std::as_const(m_toolPanels))
        MoveToBrowser(panel, GetRightToolsPanel());
}

void TFormAnyObj::EnsureViews()
{
    if (m_viewsBuilt)
        return;
    // Set first: what the build calls may ask again.
    m_viewsBuilt = true;
    // The counts before the build mark where the new entries begin: with 2 views before and 5
    // after, only indexes 2 to 4 are moved, as AttachToBrowser has dealt with the others.
    const qsizetype views = m_views.size();
    const qsizetype panels = m_toolPanels.size();
    BuildViews();
    // A form that built nothing here keeps its state (a read-only mode set on it stays).
    if (m_views.size() == views && m_toolPanels.size() == panels)
        return;
    if (m_attached) {
        for (qsizetype i = views; i < m_views.size(); ++i)
            if (m_views.at(i))
                MoveToBrowser(m_views.at(i), GetRightPanel());
        for (qsizetype i = panels; i < m_toolPanels.size(); ++i)
            if (m_toolPanels.at(i))
                MoveToBrowser(m_toolPanels.at(i), GetRightToolsPanel());
    }
    const TVelmarodConfig *config = GetConfig();
    // Popups and grids made by the build missed the earlier settings, so pictures and settings are
    // applied once more. Without a configuration the pictures are shown.
    SetPopupImages(config ? config->ShowPictureMenu() : true);
    ApplySettings();
}

void TFormAnyObj::DetachFromBrowser()
{
    for (QWidget *view : std::as_const(m_views))
        MoveFromBrowser(view);
    for (QWidget *panel : std::as_const(m_toolPanels))
        MoveFromBrowser(panel, ContainerForPanels);
}

void TFormAnyObj::DatabaseClosed()
{
    // A statement kept prepared would hold the closing database.
    for (TDataSet *dataSet : std::as_const(m_dataSets)) {
        if (!dataSet)
            continue;
        // Closed before its statement is released; only queries are unprepared.
        dataSet->Close();
        if (auto *query = qobject_cast<TQuery *>(dataSet))
            query->UnPrepare();
    }
}

// Empties the browser's menus for the view about to fill them. An override that adds items must
// call this first, or its items are cleared again. The loop closing open popups stops at the first
// that refuses, since that one would stay the active popup forever.
void TFormAnyObj::ActivateView(quint8)
{
    if (!m_browser)
        return;
    ClearMenuItems(m_browser->MenuObject(), m_browser->ObjectMenuCount());
    for (auto [menu, context] : {std::pair{m_browser->MenuEdit(), 1010}, std::pair{m_browser->MenuForm(), 1020}}) {
        if (!menu)
            continue;
        ClearMenuItems(menu, 0);
        // Gives the menu titles a help number of their own, so F1 on a highlighted title finds it.
        menu->menuAction()->setProperty("HelpContext", context);
    }
    // The menus changed under an open menu: close it rather than show stale items.
    if (m_browser->InMenuLoop())
        while (QWidget *popup = QApplication::activePopupWidget())
            if (!popup->close())
                break;
}

// Sets the Edit menu's items to what is possible at this moment: the Inp items from the active
// editor, the Brd items from the bridge grid. A group whose editor or grid is missing keeps its
// state, and a disabled Edit menu is left alone.
void TFormAnyObj::PrepareEditMenu()
{
    if (!m_browser)
        return;
    QMenu *edit = m_browser->MenuEdit();
    if (!edit || !edit->menuAction()->isEnabled())
        return;
    const auto item = [this](TBrowserEditItem which) {
        return m_browser->EditItem(which);
    };
    if (TInpListBox *editor = GetActiveEditor()) {
        const bool selection = editor->EditorHasSelection();
        const bool writable = editor->IsEditorWritable();
        SetEnabledIf(item(TBrowserEditItem::InpUndo), editor->EditorCanUndo());
        // Cutting and deleting change the text and so need a writable editor as well as a
        // selection; copying needs the selection only.
        SetEnabledIf(item(TBrowserEditItem::InpCut), selection && writable);
        SetEnabledIf(item(TBrowserEditItem::InpDelete), selection && writable);
        SetEnabledIf(item(TBrowserEditItem::InpCopy), selection);
        SetEnabledIf(item(TBrowserEditItem::InpPaste), writable && ClipboardHasText());
        SetEnabledIf(item(TBrowserEditItem::InpSelectAll), editor->CanSelectAll());
    }
    TDBGridEh *grid = GetBridgeGrid();
    if (IsBridgeListView() && grid) {
        const TDataSet *dataSet = grid->DataSet();
        // A closed dataset counts as 0 rows. With 3 of 10 rows marked all three selection items
        // are enabled, with 10 of 10 "select all" is disabled, and with no rows and no marks all
        // three are.
        const int rows = dataSet && dataSet->Active() ? dataSet->RecordCount() : 0;
        SetEnabledIf(item(TBrowserEditItem::BrdCut), CanClipboardOp(coCut));
        SetEnabledIf(item(TBrowserEditItem::BrdCopy), CanClipboardOp(coCopy));
        SetEnabledIf(item(TBrowserEditItem::BrdPaste), CanClipboardOp(coPaste));
        SetEnabledIf(item(TBrowserEditItem::BrdSelectAll), grid->MarkedCount() < rows);
        SetEnabledIf(item(TBrowserEditItem::BrdClearSelection), grid->MarkedCount() > 0);
        SetEnabledIf(item(TBrowserEditItem::BrdInvertSelection), rows > 0);
    }
    // The Edit menu shows the popups' own actions, so their states need no copying.
}

// Undoes the disabling by PrepareEditMenu for four editor items: the shortcut of a disabled action
// does not fire, so a state computed for the open menu must not outlast it.
void TFormAnyObj::RestoreEditMenu()
{
    if (!m_browser || !GetActiveEditor())
        return;
    // Enabled again so that their shortcuts work outside the menu.
    for (TBrowserEditItem which :
         {TBrowserEditItem::InpUndo, TBrowserEditItem::InpCut, TBrowserEditItem::InpCopy, TBrowserEditItem::InpPaste})
        SetEnabledIf(m_browser->EditItem(which), true);
}

void TFormAnyObj::RefreshTreeNode()
{
    RefreshSelectedNode(GetTreeView());
}

void TFormAnyObj::CommitChanges() {}

void TFormAnyObj::CancelChanges() {}

void TFormAnyObj::ReopenLevelQuery() {}

void TFormAnyObj::SpareHook() {}

bool TFormAnyObj::HasPendingChanges()
{
    return false;
}

void TFormAnyObj::PasteBridges() {}

// Null means no bridge list; PrepareEditMenu and CopySelectedBridges then leave the grid part out.
TDBGridEh *TFormAnyObj::GetBridgeGrid()
{
    return nullptr;
}

void TFormAnyObj::GetAddToListTarget(int &, qint32 &)
{
    Abort();
}

quint8 TFormAnyObj::GetPrintKinds()
{
    return pkNone;
}

void TFormAnyObj::Print() {}

// ---- The browser ----

QWidget *TFormAnyObj::GetBrowser() const
{
    return m_browser ? m_browser->BrowserWidget() : nullptr;
}

QString TFormAnyObj::BrowserLevelCaption() const
{
    return m_browser ? m_browser->GetLevelCaption() : QString();
}

QWidget *TFormAnyObj::GetRightPanel() const
{
    return m_browser ? m_browser->PanelRight() : nullptr;
}

QWidget *TFormAnyObj::GetRightToolsPanel() const
{
    return m_browser ? m_browser->PanelToolsRight() : nullptr;
}

TMyTreeView *TFormAnyObj::GetTreeView() const
{
    return m_browser ? m_browser->GetTreeView() : nullptr;
}

TMyComboBox *TFormAnyObj::GetLevelCombo() const
{
    return m_browser ? m_browser->LevelCombo() : nullptr;
}

QMenu *TFormAnyObj::GetObjectMenu() const
{
    return m_browser ? m_browser->MenuObject() : nullptr;
}

QMenu *TFormAnyObj::GetEditMenu() const
{
    return m_browser ? m_browser->MenuEdit() : nullptr;
}

QMenu *TFormAnyObj::GetFormMenu() const
{
    return m_browser ? m_browser->MenuForm() : nullptr;
}

QMenu *TFormAnyObj::GetEditorPopup() const
{
    return m_browser ? m_browser->PopupAnyInpEdit() : nullptr;
}

quint8 TFormAnyObj::GetViewKind() const
{
    return m_browser ? m_browser->GetViewKind() : ViewKindNone;
}

quint32 TFormAnyObj::GetDatabaseNumber() const
{
    return m_browser ? m_browser->GetDatabaseNumber() : 0;
}

void TFormAnyObj::MoveToBrowser(QWidget *control, QWidget *parent)
{
    if (!control)
        return;
    // isHidden tells whether the control itself was hidden, while isVisible would also be false
    // just because its parent is not on screen. It is read before setParent, which hides the
    // widget, and put back afterwards.
    const bool shown = !control->isHidden();
    control->setParent(parent ? parent : GetBrowser());
    control->setVisible(shown);
}

void TFormAnyObj::MoveFromBrowser(QWidget *control, QWidget *parent)
{
    if (!control)
        return;
    // The focus leaves the control as it moves: an editor must not post a line the user never left, nor
    // show its refusal while the window goes.
    QList<TInpListBox *> listBoxes = control->findChildren<TInpListBox *>();
    // findChildren returns descendants only, so a control that is itself a list box is added by
    // hand.
    if (auto *listBox = qobject_cast<TInpListBox *>(control))
        listBoxes << listBox;
    for (TInpListBox *listBox : std::as_const(listBoxes))
        listBox->ReleaseEditorLine();
    // Views return to the form; tool panels name ContainerForPanels as their parent.
    control->setParent(parent ? parent : this);
}

// Only declared views travel with attaching and detaching; an undeclared one stays where it was
// made. Nulls and repeats are skipped, so declaring a view twice does no harm.
void TFormAnyObj::DeclareViews(std::initializer_list<QWidget *> views)
{
    for (QWidget *view : views)
        if (view && !m_views.contains(view))
            m_views << view;
}

void TFormAnyObj::DeclareToolPanels(std::initializer_list<QWidget *> panels)
{
    for (QWidget *panel : panels)
        if (panel && !m_toolPanels.contains(panel))
            m_toolPanels << panel;
}

// Declared datasets are the ones DatabaseClosed closes; a query left out would keep its statement
// on the closing database.
void TFormAnyObj::DeclareDataSets(std::initializer_list<TDataSet *> dataSets)
{
    for (TDataSet *dataSet : dataSets)
        if (dataSet && !m_dataSets.contains(dataSet))
            m_dataSets << dataSet;
}

// Builds a hidden panel with one button per action and declares it. The buttons take text, icon
// and enabled state from their actions, so changing the action is enough. Null actions are
// skipped.
QWidget *TFormAnyObj::NewToolPanel(const QString &name, const QList<QAction *> &actions)
{
    auto *panel = new QWidget(ContainerForPanels);
    panel->setObjectName(name);
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    for (QAction *action : actions) {
        if (!action)
            continue;
        auto *button = new QToolButton(panel);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        layout->addWidget(button);
    }
    // The stretch must stay the last item: it holds the buttons to the left, and AddToToolPanel
    // counts on it.
    layout->addStretch();
    // Hidden explicitly, so MoveToBrowser keeps it hidden until someone shows it.
    panel->hide();
    DeclareToolPanels({panel});
    return panel;
}

void TFormAnyObj::AddToToolPanel(QWidget *panel, QWidget *widget)
{
    auto *layout = panel ? qobject_cast<QHBoxLayout *>(panel->layout()) : nullptr;
    // Inserts just before the closing stretch: three buttons and the stretch make a count of 4, so
    // the widget goes to index 3, after the last button.
    if (layout && widget)
        layout->insertWidget(layout->count() - 1, widget);
}

// Turns the shared actions into this form's record commands. Every call adds another connection,
// so call it once per form to have Run executed once per click.
void TFormAnyObj::SetRecordCommands(const TRecordCommands &commands)
{
    // Edit carries key 0 because CreateActions has already given it F4.
    for (auto [action, command, key] :
         {std::tuple{ActObjectEdit, &commands.Edit, 0}, std::tuple{ActObjectInsert, &commands.Insert, int(Qt::Key_F7)},
          std::tuple{ActObjectDelete, &commands.Delete, int(Qt::Key_F8)}}) {
        // An empty caption means the form does not offer the command; the action stays as it was
        // made.
        if (command->Caption.isEmpty())
            continue;
        action->setText(command->Caption);
        action->setStatusTip(command->Tip);
        if (key)
            action->setShortcut(QKeySequence(key));
        if (command->Run)
            ConnectGuarded(action, &QAction::triggered, this, command->Run);
    }
}

// The menu is a child of the form, which frees it and lets SetPopupImages find it. It holds the
// shared actions themselves, so their texts and states need no copying.
QMenu *TFormAnyObj::NewObjectPopup(const QString &name, const QList<QAction *> &records, bool nextLevel)
{
    auto *popup = new QMenu(this);
    popup->setObjectName(name);
    popup->addAction(ActObjectPrevLevel);
    if (nextLevel) {
        popup->addAction(ActObjectNextLevel);
        popup->setDefaultAction(ActObjectNextLevel);
    }
    if (!records.isEmpty()) {
        popup->addSeparator();
        popup->addActions(records);
    }
    return popup;
}

// Appends the two print items and returns them for the caller to adjust. With a print function the
// item calls it with its kind; without one the kind is held in m_printKind while the form's Print
// runs, which can read it through PrintKind.
TFormAnyObj::TPrintItems TFormAnyObj::AddPrintItems(QMenu *popup, const QString &statusTip,
                                                    std::function<void(int kind)> print)
{
    TPrintItems items;
    items.Separator = popup->addSeparator();
    items.Html = popup->addAction(QStringLiteral("Документ &HTML..."));
    items.Excel = popup->addAction(QStringLiteral("Документ Microsoft &Excel..."));
    for (auto [item, kind] : {std::pair{items.Html, int(TVelmarodConfig::cpkHtml)},
                              std::pair{items.Excel, int(TVelmarodConfig::cpkExcel)}}) {
        if (!statusTip.isEmpty())
            item->setStatusTip(statusTip);
        ConnectGuarded(item, &QAction::triggered, this, [this, kind, print] {
            if (print) {
                print(kind);
                return;
            }
            // The browser's print button, not this item, follows the setting.
            m_printKind = kind;
            // Back to -1 even when Print throws, or later prints would keep ignoring the setting.
            const auto reset = qScopeGuard([this] { m_printKind = -1; });
            Print();
        });
    }
    return items;
}

// A kind chosen from a menu item wins while its Print runs; otherwise the setting decides, and
// without a configuration it is HTML.
int TFormAnyObj::PrintKind() const
{
    if (m_printKind >= 0)
        return m_printKind;
    const TVelmarodConfig *config = GetConfig();
    return config ? int(config->CurrentPrintKind()) : int(TVelmarodConfig::cpkHtml);
}

namespace {

// Kept by the browser's right panel: the menu of its current view. One per panel, shared by the forms.
class TBrowserPopupHolder : public QObject
{
public:
    // A child of the panel, so it lives as long as the panel, and named so that BrowserPopupHolder
    // can find it again. The custom policy makes the panel emit the signal used here.
    explicit TBrowserPopupHolder(QWidget *panel)
        : QObject(panel)
    {
        setObjectName(QStringLiteral("BrowserPopupMenu"));
        panel->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(panel, &QWidget::customContextMenuRequested, this, [this, panel](const QPoint &pos) {
            if (Menu)
                Menu->popup(panel->mapToGlobal(pos));
        });
    }
    // Guarded because the menu belongs to a form that may go first; a right click then shows
    // nothing.
    QPointer<QMenu> Menu;
};

TBrowserPopupHolder *BrowserPopupHolder(QWidget *panel, bool make)
{
    if (!panel)
        return nullptr;
    // The class has no Q_OBJECT macro, so qobject_cast cannot tell it apart; the object is found
    // by name and checked with dynamic_cast.
    auto *holder = dynamic_cast<TBrowserPopupHolder *>(
        panel->findChild<QObject *>(QStringLiteral("BrowserPopupMenu"), Qt::FindDirectChildrenOnly));
    // Without `make` this is a pure lookup, so asking for the current menu creates nothing.
    return holder || !make ? holder : new TBrowserPopupHolder(panel);
}

} // namespace

// Null takes the menu away: the holder stays on the panel and a right click shows nothing.
void TFormAnyObj::SetBrowserPopupMenu(QMenu *menu)
{
    if (TBrowserPopupHolder *holder = BrowserPopupHolder(GetRightPanel(), true))
        holder->Menu = menu;
}

QMenu *TFormAnyObj::BrowserPopupMenu() const
{
    const TBrowserPopupHolder *holder = BrowserPopupHolder(GetRightPanel(), false);
    return holder ? holder->Menu.data() : nullptr;
}

void TFormAnyObj::SetReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    UpdateActions();
}

// Returns a record dialog bound to an open table; showing it is left to the caller. A table made
// here belongs to the dialog, while one passed in keeps its owner and is opened if closed. The
// read-only mode is copied now, so a later SetReadOnly does not reach an existing dialog.
TFormDlgInput *TFormAnyObj::CreateRecordDialog(const QString &tableName, TTable *table)
{
    auto *dialog = new TFormDlgInput(this);
    dialog->DBTitlesEditForm.SetTableName(tableName);
    dialog->DBInpListBox->SetReadOnly(m_readOnly);
    if (!table) {
        table = new TTable(dialog);
        table->SetDatabaseName(MainDatabaseName());
        table->SetTableName(tableName);
    }
    if (!table->Active())
        table->Open();
    dialog->EditDataSet = table;
    // The descriptions were loaded after the list box was made: link them anew.
    dialog->DBInpListBox->ClearInpTitles();
    dialog->DBInpListBox->SetInpTitles(&dialog->DBTitlesEditForm);
    dialog->SourceEditForm->SetDataSet(table);
    dialog->DBInpListBox->SetDataSource(dialog->SourceEditForm);
    return dialog;
}

void SetGridPrintDialogs(TGridPrintDialogs dialogs)
{
    GridPrintDialogs() = std::move(dialogs);
}

const TGridPrintDialogs &InstalledGridPrintDialogs()
{
    return GridPrintDialogs();
}

namespace {

// A grid whose dataset has a field and a current row with a first field.
bool GridCanPrint(TDBGridEh *grid)
{
    const TDataSet *dataSet = grid ? grid->DataSet() : nullptr;
    // The order matters: each test guards the next, and the first field is touched only once a
    // field and a row are known to exist. A row whose first field is null counts as an empty
    // table.
    if (!dataSet || !dataSet->Active() || dataSet->FieldCount() == 0 || dataSet->IsEmpty()
        || dataSet->Field(0)->IsNull()) {
        ShowMessageBox(QStringLiteral("Нельзя напечатать пустую таблицу."), QStringLiteral("Печать документа"),
                       MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

} // namespace

void TFormAnyObj::PrintGridToExcel(TDBGridEh *grid, const QString &caption, int listKind)
{
    if (!GridCanPrint(grid))
        return;
    // The dialog must have been installed by SetGridPrintDialogs, as calling an empty
    // std::function throws; GridExcelSeam tests for that.
    GridPrintDialogs().Excel(GetBrowser(), grid, caption, listKind);
}

void TFormAnyObj::PrintGridToHtml(TDBGridEh *grid, const QString &caption, int listKind)
{
    if (!GridCanPrint(grid))
        return;
    GridPrintDialogs().Html(GetBrowser(), grid, caption, listKind);
    // Repaints the browser at once when the dialog function has returned.
    UpdateWindow();
}

void TFormAnyObj::PrintEditorToHtml(TDBInpListBox *listBox, const QString &title)
{
    if (!listBox)
        return;
    // The caller's title, in the HTML folder of the settings (the user's own one without it).
    QString folder;
    if (TVelmarodConfig *config = GetConfig())
        folder = config->FolderHtml();
    if (folder.isEmpty())
        folder = DefaultHtmlFolder();
    EnsureHtmlFolder(folder);
    QString name = title;
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    // Replaces each character a file name cannot hold by one underscore, so "A/B: 1" becomes "A_B_
    // 1". Only the file name changes; the document keeps the title as given.
    for (QChar &c : name)
        if (forbidden.contains(c) || c.unicode() < 32)
            c = u'_';
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Документ");
    listBox->SaveAsHtml(QDir(folder).filePath(name + QStringLiteral(".htm")), title, title);
}

// Gives a grid the tree's font, a minimum row height and its picture column. It can be called
// again after a settings change, as it finds the column wherever an earlier call left it.
void TFormAnyObj::SetupGrid(TDBGridEh *grid)
{
    if (!grid)
        return;
    ApplyTreeFontToGrid(grid);
    const int height = ObjGridRowHeight(grid->verticalHeader()->defaultSectionSize());
    if (height > 0)
        grid->verticalHeader()->setDefaultSectionSize(height);
    if (grid->ColumnCount() < 2)
        return;
    // The picture column has the field "No". When it is not in front it is taken to be second,
    // where a call with pictures switched off puts it.
    const int pictureIndex = grid->Column(0)->FieldName() == QStringLiteral("No") ? 0 : 1;
    TColumnEh *picture = grid->Column(pictureIndex);
    // Only a column that draws pictures is one: a grid without any keeps its text column's width.
    if (!picture->ImageList)
        return;
    const bool show = GetConfig() && GetConfig()->ShowPicture();
    // Switched off, the column is not removed but narrowed to one pixel and moved to second place;
    // switched on, it is 28 wide and comes first.
    picture->SetWidth(show ? 28 : 1);
    grid->MoveColumn(pictureIndex, show ? 0 : 1);
}

// Sets or clears the icons in all menus the form owns, from the "ImageIndex" stored on each
// action. An action without that property ends up without an icon in either case.
void TFormAnyObj::SetPopupImages(bool show)
{
    TImageList *images = ModuleImages()->ImageListAnyObj;
    for (QMenu *menu : findChildren<QMenu *>())
        for (QAction *action : menu->actions()) {
            const QVariant index = action->property("ImageIndex");
            action->setIcon(show && index.isValid() ? images->Icon(index.toInt()) : QIcon());
        }
}

void TFormAnyObj::UpdateNavigationActions(TDataSource *source)
{
    // Null keeps the previous source, so the navigation actions go on working with it.
    if (source)
        m_navigationSource = source;
}

// ---- Handlers ----

bool TFormAnyObj::KeyDownPrevLevel(int key)
{
    // True tells the caller that the key has been used, false that it is still to be handled.
    if (key != Qt::Key_Backspace)
        return false;
    PrevLevel();
    return true;
}

bool TFormAnyObj::KeyDownNextPrevLevel(int key)
{
    // Qt reports the main Enter key and the keypad one as two different keys.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        NextLevel();
        return true;
    }
    return KeyDownPrevLevel(key);
}

void TFormAnyObj::Rollback(TDataSet *)
{
    // The database module's rollback hook does nothing: every post is written when it happens.
}

// Writes the number of marked rows into the footer below the dataset's second field; a grid
// without a column for that field is left alone.
void TFormAnyObj::GetFooterParamsSelectCount(TDBGridEh *grid)
{
    const TDataSet *dataSet = grid ? grid->DataSet() : nullptr;
    if (!dataSet || dataSet->FieldCount() < 2)
        return;
    if (TColumnEh *column = grid->FindColumn(dataSet->Field(1)->FieldName())) {
        column->Footer.ValueType = fvtStaticText;
        column->Footer.Value = SelectCountFooterText(grid->MarkedCount());
        grid->viewport()->update();
        grid->update();
    }
}

// Works as a pair with QueryFilteredAfterOpen: rows whose first field is null are filtered out
// while the query opens. A filter handler the dataset already has is kept and used instead.
void TFormAnyObj::QueryFilteredBeforeOpen(TDataSet *dataSet)
{
    if (!dataSet->OnFilterRecord)
        dataSet->OnFilterRecord = [](TDataSet *d) {
            return d->FieldCount() == 0 || !d->Field(0)->IsNull();
        };
    dataSet->SetFiltered(true);
}

void TFormAnyObj::QueryFilteredAfterOpen(TDataSet *dataSet)
{
    // The filter goes off so that the real first row can be examined, and comes back only if that
    // row's first field is null. A lone row with a null key thus ends as an empty list, while rows
    // with keys 5 and 7 stay unfiltered.
    dataSet->SetFiltered(false);
    dataSet->First();
    const bool emptyGroup = !dataSet->IsEmpty() && dataSet->FieldCount() > 0 && dataSet->Field(0)->IsNull();
    dataSet->SetFiltered(emptyGroup);
}

void TFormAnyObj::HelpOnField()
{
    TInpListBox *editor = GetActiveEditor();
    if (editor && editor->parentWidget() && editor->parentWidget()->isVisible())
        editor->HelpOnField();
}

void TFormAnyObj::ItemFormEditCheckClick()
{
    TInpListBox *editor = GetActiveEditor();
    if (editor && editor->isVisible())
        editor->CheckData(true, true, false);
}

// Opens the form-edit menu below its button when tool panels are shown, otherwise at the dividing
// line of the active editor; with neither, nothing opens.
void TFormAnyObj::BtnPopupForm0EditClick(QWidget *button)
{
    QMenu *popup = m_browser ? m_browser->PopupFormEdit() : nullptr;
    if (!popup)
        return;
    const bool tools = GetConfig() && GetConfig()->ShowPanelTools();
    if (tools && button) {
        if (auto *tool = qobject_cast<QAbstractButton *>(button))
            tool->setDown(true);
        // exec returns only when the menu has closed, which keeps the button looking pressed for
        // just that long.
        popup->exec(button->mapToGlobal(QPoint(0, button->height())));
        if (auto *tool = qobject_cast<QAbstractButton *>(button))
            tool->setDown(false);
        return;
    }
    if (TInpListBox *editor = GetActiveEditor())
        popup->exec(editor->mapToGlobal(QPoint(editor->DividePos(), 0)));
}

// ---- Routines ----

QString SelectCountFooterText(int marked)
{
    // With nothing marked the text is empty, which clears the footer; 3 marked rows give
    // "Помечено: 3".
    return marked > 0 ? QStringLiteral("Помечено: ") + QString::number(marked) : QString();
}

int ObjGridRowHeight(int defaultRowHeight)
{
    // 0 means "leave the height alone": a default of 20 gives 26, a default of 30 gives 0.
    return defaultRowHeight < 26 ? 26 : 0;
}

void ApplyEditorSettings(TInpListBox *listBox)
{
    TVelmarodConfig *config = GetConfig();
    if (!listBox || !config)
        return;
    TInpListBoxColors colors;
    for (int i = 0; i < int(colors.size()); ++i)
        colors[std::size_t(i)] = config->Color(i + 1);
    // The configuration numbers its colours from 1 and the array from 0, so slot 0 holds colour 1.
    listBox->SetColors(colors);
    if (config->EditorFont())
        listBox->setFont(config->EditorFont()->ToQFont());
    listBox->SetWantReturns(config->WantEnter());
}

void ApplyTreeFontToGrid(TDBGridEh *grid)
{
    TVelmarodConfig *config = GetConfig();
    if (!grid || !config || !config->TreeFont())
        return;
    const QFont font = config->TreeFont()->ToQFont();
    grid->setFont(font);
    // Starts from the header's own font and takes over only family and size, so its weight and
    // style stay.
    QFont title = grid->horizontalHeader()->font();
    title.setFamily(font.family());
    // A QFont is sized in points or in pixels and reports -1 for the other, so the unit that is
    // set is the one copied.
    if (font.pointSize() > 0)
        title.setPointSize(font.pointSize());
    else if (font.pixelSize() > 0)
        title.setPixelSize(font.pixelSize());
    grid->horizontalHeader()->setFont(title);
}

// Hands the marked bridges to the bridge clipboard together with their source and text. Cut and
// copy differ only in the clipboard call; no row is removed here. With nothing marked the
// clipboard keeps its contents.
void CopySelectedBridges(TFormAnyObj *form, bool cut)
{
    TDBGridEh *grid = form ? form->GetBridgeGrid() : nullptr;
    const QList<qint32> ids = grid ? GetMarkedIds(grid) : QList<qint32>();
    if (ids.isEmpty())
        return;
    qint32 list = -1;
    qint32 road = -1;
    form->GetBridgeSource(list, road);
    QString text;
    form->GetBridgesText(int(ids.size()), text);
    if (cut)
        ClipboardBridge()->CutBridges(ids, list, road, text);
    else
        ClipboardBridge()->CopyBridges(ids, list, road, text);
}

// Rebuilds the children of the selected node. A node that holds only its placeholder is left
// alone.
void RefreshSelectedNode(TMyTreeView *tree)
{
    QTreeWidgetItem *node = tree ? tree->Selected() : nullptr;
    TNodeObject *object = NodeObject(node);
    if (!object || HasOnlyPlaceholder(node))
        return;
    // Read beforehand, since a node that loses its children does not stay expanded.
    const bool expanded = node->isExpanded();
    {
        const bool updates = tree->updatesEnabled();
        tree->setUpdatesEnabled(false);
        // Restores the earlier setting rather than plain true, and does so even if the rebuild
        // throws.
        const auto restore = qScopeGuard([tree, updates] { tree->setUpdatesEnabled(updates); });
        object->RebuildChildren();
    }
    if (expanded)
        node->setExpanded(true);
}

// Runs the query again, returns to the record with the given key and refreshes the tree. With key
// -1 no search is made and the query stays where opening put it.
void ReopenQueryAndLocate(TMyTreeView *tree, TQuery *query, qint32 key, const QString &keyFieldName)
{
    {
        TWaitCursor wait;
        query->DisableControls();
        // The block ends before the tree is refreshed, so by then the controls are enabled again
        // and the wait cursor object is gone, also after a failed Open.
        const auto enable = qScopeGuard([query] { query->EnableControls(); });
        query->Close();
        query->Open();
        if (key != -1)
            query->Locate(keyFieldName, key);
    }
    RefreshSelectedNode(tree);
}

void StepOffCurrentRecord(TDataSet *dataSet)
{
    if (!dataSet || !dataSet->Active())
        return;
    dataSet->DisableControls();
    const auto enable = qScopeGuard([dataSet] { dataSet->EnableControls(); });
    const qint32 key = FirstFieldKey(dataSet);
    dataSet->Next();
    // On the last record Next does not move, and the unchanged key shows it; only then does it
    // step back. With keys 1, 2, 3 it goes from 2 to 3 and from 3 to 2; a lone record stays
    // current.
    if (dataSet->Eof() && FirstFieldKey(dataSet) == key)
        dataSet->Prior();
}

// Returns the key of the next record, else of the previous one, else -1, and leaves the cursor
// where it was. With keys 1, 2, 3 the answer is 3 at record 2 and 2 at record 3; a lone record
// gives -1.
qint32 NeighbourKey(TDataSet *dataSet)
{
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return -1;
    dataSet->DisableControls();
    const auto enable = qScopeGuard([dataSet] { dataSet->EnableControls(); });
    const TBookmark here = dataSet->GetBookmark();
    // Declared after the other guard and so run before it: the cursor is back in place before the
    // controls are enabled, and they do not see the walk.
    const auto back = qScopeGuard([dataSet, here] { dataSet->GotoBookmark(here); });
    const qint32 key = FirstFieldKey(dataSet);
    dataSet->Next();
    if (!dataSet->Eof() || FirstFieldKey(dataSet) != key)
        return FirstFieldKey(dataSet);
    dataSet->Prior();
    if (!dataSet->Bof() || FirstFieldKey(dataSet) != key)
        return FirstFieldKey(dataSet);
    return -1;
}

void ReopenQueryAtNeighbour(TMyTreeView *tree, TQuery *query)
{
    // Key and field name are taken before the reopening, while the current record still has its
    // neighbours. This suits a query whose current record is about to drop out of the result.
    const qint32 key = NeighbourKey(query);
    const QString field = query->FieldCount() > 0 ? query->Field(0)->FieldName() : QString();
    ReopenQueryAndLocate(tree, query, key, field);
}

void SetTreeNodeState(QTreeWidgetItem *node, int state)
{
    if (!node)
        return;
    const bool on = (state & NodeStateBold) != 0;
    QFont font = node->font(0);
    font.setBold(on);
    node->setFont(0, font);
    // The mark is bold type plus the colour of disabled text. Taking it off stores an empty value
    // instead of a colour, so the node follows the tree's own text colour again.
    if (on)
        node->setForeground(0, QApplication::palette().brush(QPalette::Disabled, QPalette::Text));
    else
        node->setData(0, Qt::ForegroundRole, QVariant());
}

void SetTreeNodeBold(QTreeWidgetItem *node)
{
    SetTreeNodeState(node, NodeStateBold);
}

void ClearTreeNodeBold(QTreeWidgetItem *node)
{
    SetTreeNodeState(node, 0);
}

void MarkCurrentTreeNode(QTreeWidgetItem *node)
{
    if (GetConfig() && GetConfig()->BoldTreeNode())
        SetTreeNodeBold(node);
}

bool TreeNodeBold(const QTreeWidgetItem *node)
{
    // The font itself holds the mark; no separate flag is kept on the node.
    return node && node->font(0).bold();
}
