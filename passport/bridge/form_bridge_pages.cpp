/*
 * Builds the eight data pages of the bridge form with their menus, tool panels and editors, and
 * keeps each page's table in step with its navigation query. BuildPages lays out the sheets and
 * commands once; an editor follows when its page comes to the front. A move in a navigation query
 * first posts the row being left, then locates the new key in the page table, while m_locatingPage
 * and m_refreshingPage keep these moves from setting each other off. The wear page is lent from
 * outside and takes part in tab changes, saving and cancelling.
 */
#include "framework/controls/db_document_container.h"
#include "framework/controls/my_win_msg.h"
#include "framework/forms/menu_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/tcolor.h"
#include "framework/settings/without_prompt.h"
#include "passport/bridge/form_bridge.h"

#include "passport/bridge/module_any_obj.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/obj_any.h"
#include "passport/query/query_inp_list_box.h"
#include "passport/query/query_run_sql.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// The fixed part of a page, known before its sheet exists; what is created at run time lives in
// TPassportPage.
struct TPageTraits
{
    // Read as UTF-8, unlike the two names below, which are read as Latin-1 and must stay plain
    // ASCII.
    const char *Caption;
    const char *Editor;
    // Name of the table in PSystemDB from which the editor takes its line titles.
    const char *Titles;
    bool AutoRefreshCalcField;
};

// The index is the page number. The same order is repeated in GetFormTable and in the list of
// sources in BuildPageEditor, so a page moved in one place must be moved in all three.
constexpr TPageTraits PageTraits[8] = {
    {"Титул", "DBInpTitle", "Bridge", false},
    {"Общие сведения", "DBInpCommon", "Common", true},
    {"Пролетные строения", "DBInpBuilding", "Building", true},
    {"Опоры", "DBInpSupport", "Support", false},
    {"Документы", "DBInpDocument", "Document", false},
    {"Дефекты", "DBInpDefect", "Defect", true},
    {"Состояние", "DBInpState", "State", true},
    {"Объекты", "DBInpBrdObj", "BrdObj", false},
};

// Counts the form's own pages, 0 to 7. The wear page has its own tag outside this range, which is
// why tags are checked against PageCount before they index m_pages.
constexpr int PageCount = 8;
constexpr int EditorDivider = 300;

// Shared by all bridge forms and not owned here: whoever lends the page must take it back before
// destroying it.
IBridgeWearPage *WearPageLender = nullptr;

// These are the same five pages that get a navigation query in BuildPage. The Next and Prior
// commands use that query without a check, so the two lists must agree.
bool HasRecords(int page)
{
    return page == bpBuilding || page == bpSupport || page == bpDocument || page == bpDefect || page == bpObject;
}

// Accepts null because GetFormTable gives null for a number without a table.
bool Editing(const TDataSet *dataSet)
{
    return dataSet && dataSet->Editing();
}

} // namespace

// ---- Building the pages ----

void TFormBridge::BuildPages()
{
    EnsureViews();
    // Also after a database was closed and another opened: the pages stay, their tables open again.
    OpenPassportTables();
    // The sheets are made once. A later call only opens the tables again, which is why this check
    // stands after OpenPassportTables.
    if (m_pagesBuilt)
        return;
    m_pagesBuilt = true;
    {
        // The first tab added becomes current and would announce a change while the other pages
        // are still missing. The signals stay blocked, and PagesBridgeChange is called by hand at
        // the end instead.
        const QSignalBlocker quiet(PagesBridge);
        for (int page = 0; page < PageCount; ++page)
            BuildPage(page);
        if (IBridgeWearPage *wear = WearPage()) {
            QWidget *sheet = wear->WearSheet();
            // The inserted wear sheet can shift the tabs after it, so a tab index is not a page
            // number. The tag on the sheet tells which page it is.
            sheet->setProperty("Tag", WearPageTag);
            PagesBridge->insertTab(WearPagePosition, sheet, QStringLiteral("Износ"));
        }
        PagesBridge->setCurrentIndex(0);
    }
    BuildPagesPopup();
    ConnectGuarded(PagesBridge, &QTabWidget::currentChanged, this, &TFormBridge::PagesBridgeChange);
    // The handlers are attached only now, because they switch menu actions and labels that must
    // exist for every page first.
    for (int page = 0; page < PageCount; ++page) {
        TPassportPage &p = m_pages[size_t(page)];
        if (!p.Navigation)
            continue;
        p.Navigation->BeforeScroll.Set(this, [this, page](TDataSet *) { NavigationBeforeMove(page); });
        p.Navigation->AfterScroll.Set(this, [this, page](TDataSet *) { NavigationRowChanged(page); });
        // A query that is already open did its first scroll before the handler was attached, so
        // the page table is put on its row here. A closed one only needs its commands switched
        // off.
        if (p.Navigation->Active())
            NavigationRowChanged(page);
        else
            UpdateNavigationItems(page);
    }
    // The record labels must exist by now, since this gives them their font and colours.
    ApplyPageSettings();
    UpdateActions();
    UpdatePostCancelItems();
    PagesBridgeChange();
}

// Makes the sheet, the commands and the tool panel, but no editor. The order matters: the panel
// needs the navigation source, and its buttons wrap the actions made by BuildPageCommands.
void TFormBridge::BuildPage(int page)
{
    TPassportPage &p = m_pages[size_t(page)];
    p.Sheet = new QWidget;
    p.Sheet->setObjectName(QStringLiteral("TabBrd%1").arg(page));
    p.Sheet->setProperty("Tag", page);
    auto *layout = new QVBoxLayout(p.Sheet);
    layout->setContentsMargins(0, 0, 0, 0);

    // The key field must be present under the same name in the navigation query and in the page
    // table, because the key read from one is located in the other. Title, common data and state
    // hold no list of rows and keep a null Navigation.
    switch (page) {
    case bpBuilding:
        p.Navigation = QueryNavBuilding;
        p.KeyField = QStringLiteral("Bld_No");
        p.RecNoText = QStringLiteral("Тип пролетного строения № ");
        break;
    case bpSupport:
        p.Navigation = QueryNavSupport;
        p.KeyField = QStringLiteral("Sup_No");
        p.RecNoText = QStringLiteral("Тип опор № ");
        break;
    case bpDocument:
        p.Navigation = QueryNavDocument;
        p.KeyField = QStringLiteral("Doc_No");
        p.RecNoText = QStringLiteral("Документ № ");
        break;
    case bpDefect:
        // No record text is set for defects, so BuildPageToolPanel gives this page no record
        // label.
        p.Navigation = QueryNavDefect;
        p.KeyField = QStringLiteral("Def_No");
        break;
    case bpObject:
        p.Navigation = QueryNavBrdObj;
        p.KeyField = QStringLiteral("Obj_No");
        p.RecNoText = QStringLiteral("Объект № ");
        break;
    default:
        break;
    }
    if (p.Navigation) {
        p.NavigationSource = new TDataSource(this);
        p.NavigationSource->setObjectName(QStringLiteral("SourceNav%1").arg(page));
        p.NavigationSource->SetDataSet(p.Navigation);
    }
    BuildPageCommands(page);
    BuildPageToolPanel(page);
    PagesBridge->addTab(p.Sheet, QString::fromUtf8(PageTraits[page].Caption));
}

// Does nothing when the editor already exists, so it may be called at each change of page.
void TFormBridge::BuildPageEditor(int page)
{
    TPassportPage &p = m_pages[size_t(page)];
    if (!p.Sheet || m_pageEditors[size_t(page)])
        return;
    const TPageTraits &traits = PageTraits[page];
    auto *editor = new TDBInpListBox(p.Sheet);
    editor->setObjectName(QLatin1String(traits.Editor));
    editor->SetDividePos(EditorDivider);
    editor->SetAutoRefreshCalcField(traits.AutoRefreshCalcField);
    editor->SetReadOnly(ReadOnly());
    p.Titles.SetDbName(QStringLiteral("PSystemDB"));
    p.Titles.SetTableName(QLatin1String(traits.Titles));
    // The editor receives the address of the titles kept in the page record, so that record must
    // stay in place as long as the editor is used.
    editor->SetInpTitles(&p.Titles);
    // Listed by page number, in the order of PageTraits.
    const std::array<TDataSource *, PageCount> sources{
        Module->SourceTblBridge,   Module->SourceTblCommon, Module->SourceTblBuilding, Module->SourceTblSupport,
        Module->SourceTblDocument, Module->SourceTblDefect, Module->SourceTblState,    Module->SourceTblBrdObj};
    editor->SetDataSource(sources[size_t(page)]);
    BindListBox(editor);
    editor->SetOnCallFieldTools(
        this, [this](TInpListBox *listBox, TInpEdit *edit, int lookId) { BridgeFieldTools(listBox, edit, lookId); });
    // The page is left only when its line and its record could be posted.
    AnswerCanLeavePage(editor, this, [this, page] { return CanLeavePage(page); });
    p.Sheet->layout()->addWidget(editor);
    // Stored before the list panels are built and before UpdateNavigationItems runs, because that
    // method finds the editor through this array to show or hide it.
    m_pageEditors[size_t(page)] = editor;
    if (page == bpDefect)
        BuildDefectPage(p.Sheet, editor, p.NavigationSource);
    if (page == bpObject)
        BuildObjectPage(p.Sheet, editor, p.NavigationSource);

    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // A plain pointer is taken for the handler, since the reference p ends with this method.
    QMenu *popup = p.Popup;
    connect(editor, &QWidget::customContextMenuRequested, this,
            [popup, editor](const QPoint &pos) { popup->popup(editor->mapToGlobal(pos)); });
    ApplyEditorSettings(editor);
    // A page already on the screen shows its new editor at once, not after the next event.
    if (p.Sheet->isVisible())
        editor->show();
    // Comes after the show above on purpose: an editor whose query has no rows is hidden again
    // here, and on the object page the list above it is brought up to date.
    UpdateNavigationItems(page);
}

// Creates the page's menu and its actions. On pages without a list of rows, Next, Prior, Insert
// and Delete stay null, and the code that uses them has to allow for that.
void TFormBridge::BuildPageCommands(int page)
{
    TPassportPage &p = m_pages[size_t(page)];
    p.Popup = new QMenu(this);
    p.Popup->setObjectName(QStringLiteral("PopupForm%1").arg(page));
    // The page number goes into the object name: "Clone" on page 5 becomes PopForm5Clone.
    const auto add = [this, &p, page](const char *name, const QString &caption, auto handler) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QStringLiteral("PopForm%1%2").arg(page).arg(QLatin1String(name)));
        p.Popup->addAction(action);
        ConnectGuarded(action, &QAction::triggered, this, handler);
        return action;
    };
    // The editor is looked up at the moment of the click, because the commands are made before it
    // exists.
    const auto editor = [this, page] {
        return PageEditor(page);
    };
    p.Post = add("Post", QStringLiteral("Сохр&анить"), [this, page] { PostPage(page); });
    p.Cancel = add("Cancel", QStringLiteral("&Отменить"), [this, page] { CancelPage(page); });
    // Both start disabled; PageStateChanged switches them when the record enters or leaves edit.
    // UpdatePostCancelItems reads the state of Post as the sign that the page has unsaved changes.
    p.Post->setEnabled(false);
    p.Cancel->setEnabled(false);
    p.Popup->addSeparator();
    if (page != bpDocument) {
        p.CaseTable = add("CaseTable", QStringLiteral("Изменить поле..."), [editor] { editor()->CallFieldTools(); });
        // F4 is repeated on several pages. Tied to the sheet and its children, each action answers
        // only while the focus is on its own page, so the shortcuts do not clash.
        p.CaseTable->setShortcut(QKeySequence(Qt::Key_F4));
        p.CaseTable->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        p.Sheet->addAction(p.CaseTable);
        QMenu *popup = p.Popup;
        QAction *caseTable = p.CaseTable;
        // The state of the item depends on the line the editor is on, so it is worked out each
        // time the menu opens.
        connect(popup, &QMenu::aboutToShow, this,
                [editor, caseTable, popup] { UpdateFieldToolItem(editor(), caseTable, popup); });
        // Outside the menu F4 reaches the field tools again.
        connect(popup, &QMenu::aboutToHide, this, [caseTable] { caseTable->setEnabled(true); });
    }
    p.HelpOnField = add("HelpOnField", QStringLiteral("&Справка по полю..."), [editor] { editor()->HelpOnField(); });
    if (HasRecords(page)) {
        p.Popup->addSeparator();
        p.Next = add("Next", QStringLiteral("&Далее"), [this, page] { m_pages[size_t(page)].Navigation->Next(); });
        p.Prior = add("Prior", QStringLiteral("&Назад"), [this, page] { m_pages[size_t(page)].Navigation->Prior(); });
        p.Popup->addSeparator();
        // The default branch means the object page: HasRecords lets only five pages in, and the
        // other four are named. A new page with records needs its own case here and in Delete.
        p.Insert = add("Insert", QStringLiteral("Создать"), [this, page] {
            switch (page) {
            case bpBuilding:
                BtnInsertBuildingClick();
                break;
            case bpSupport:
                BtnInsertSupportClick();
                break;
            case bpDocument:
                BtnInsertDocumentClick();
                break;
            case bpDefect:
                AddDefectFromCatalogue(true, QStringLiteral("1."));
                break;
            default:
                BtnInsertBrdObjClick();
                break;
            }
        });
        p.Delete = add("Delete", QStringLiteral("Удалить..."), [this, page] {
            switch (page) {
            case bpBuilding:
                BtnDeleteBuildingClick();
                break;
            case bpSupport:
                BtnDeleteSupportClick();
                break;
            case bpDocument:
                BtnDeleteDocumentClick();
                break;
            case bpDefect:
                BtnDeleteDefectClick();
                break;
            default:
                BtnDeleteBrdObjClick();
                break;
            }
        });
    }
    if (page == bpDefect) {
        PopForm5Clone = add("Clone", QStringLiteral("&Клонировать"), [this] { PopForm5CloneClick(); });
        PopForm5DefectsList =
            add("DefectsList", QStringLiteral("Список дефектов"), [this] { PopForm5DefectsListClick(); });
        // Qt changes the tick of a checkable action before it sends triggered, so the handler
        // already reads the new state.
        PopForm5DefectsList->setCheckable(true);
        PopForm5Filter = add("Filter", QStringLiteral("&Фильтр..."), [this] { PopForm5FilterClick(); });
        PopForm5Filter->setCheckable(true);
    }
    if (page == bpObject) {
        PopForm7ObjectList =
            add("ObjectList", QStringLiteral("Список объектов"), [this] { PopForm7ObjectListClick(); });
        PopForm7ObjectList->setCheckable(true);
    }
    p.Popup->addSeparator();
    p.Print = add("Print", QStringLiteral("Документ Microsoft &Word..."), [this] { PrintPassport(false); });
    p.Refresh = add("Refresh", QStringLiteral("О&бновить"), [this, page] { RefreshPage(page); });
    // The tag counts from one: page 0 carries 1 and page 7 carries 8.
    p.Refresh->setProperty("Tag", page + 1);
    // The page commands wear the pictures of the browser's own commands, so that the tool panels stay narrow.
    for (auto [action, like] :
         {std::pair{p.Post, ActObjectPost}, std::pair{p.Cancel, ActObjectCancel}, std::pair{p.Insert, ActObjectInsert},
          std::pair{p.Delete, ActObjectDelete}, std::pair{p.Next, DataSetNext}, std::pair{p.Prior, DataSetPrior},
          std::pair{p.Print, ActObjectPrint}})
        if (action && like)
            action->setIcon(like->icon());
    p.Popup->addSeparator();
    p.Property = add("Property", QStringLiteral("Сво&йства..."), [this] { ItemPopEditFormPropertyClick(); });
}

// Wraps the page's actions in tool buttons, so a button is enabled or disabled together with its
// menu item and needs no code of its own.
void TFormBridge::BuildPageToolPanel(int page)
{
    TPassportPage &p = m_pages[size_t(page)];
    // Kept in a variable because constData points into it; the pointer must last through the call
    // to MakeToolPanel.
    const QByteArray name = QStringLiteral("PanelTabBrd%1").arg(page).toLatin1();
    // Page 0's panel stands from the start: the browser docks it before the pages exist.
    p.ToolPanel = page == 0 ? PanelTabBrd0 : MakeToolPanel(name.constData(), p.NavigationSource);
    // All page panels share the parent of the first one, so they lie over the same tool area and
    // PagesBridgeChange only has to choose which one shows.
    if (page == 0 || p.ToolPanel->parentWidget() != PanelTabBrd0->parentWidget())
        p.ToolPanel->setParent(PanelTabBrd0->parentWidget());
    DeclareToolPanels({p.ToolPanel});
    p.ToolPanel->hide();
    auto *layout = static_cast<QHBoxLayout *>(p.ToolPanel->layout());
    // Each button goes in at this place and pushes the stretch to the right. With four items, the
    // last being the stretch, the first button takes index 3, the stretch moves to 4, and the next
    // button takes 4.
    int at = layout->count() - 1; // before the stretch
    const auto button = [&](QAction *action) {
        auto *tool = new QToolButton(p.ToolPanel);
        tool->setDefaultAction(action);
        tool->setAutoRaise(true);
        layout->insertWidget(at++, tool);
        return tool;
    };
    button(p.Post)->setObjectName(QStringLiteral("ToolForm%1Post").arg(page));
    button(p.Cancel)->setObjectName(QStringLiteral("ToolForm%1Cancel").arg(page));
    // Insert and Delete are created together, so one check covers both.
    if (p.Insert) {
        button(p.Insert)->setObjectName(QStringLiteral("ToolForm%1Insert").arg(page));
        button(p.Delete)->setObjectName(QStringLiteral("ToolForm%1Delete").arg(page));
    }
    p.EditButton = new QToolButton(p.ToolPanel);
    p.EditButton->setObjectName(QStringLiteral("ToolBtnPopupForm%1Edit").arg(page));
    p.EditButton->setText(QStringLiteral("Правка формы"));
    p.EditButton->setToolTip(QStringLiteral("Правка формы"));
    p.EditButton->setIcon(ActObjectEdit->icon());
    p.EditButton->setAutoRaise(true);
    layout->insertWidget(at++, p.EditButton);
    QToolButton *edit = p.EditButton;
    ConnectGuarded(edit, &QToolButton::clicked, this, [this, edit] { BtnPopupForm0EditClick(edit); });
    // Title, common data, defects and state have no record text and end here, without a label.
    if (p.RecNoText.isEmpty())
        return;
    p.RecNo = new QLabel(p.ToolPanel);
    // Without this the background colour chosen in ApplyPageSettings would not be painted.
    p.RecNo->setAutoFillBackground(true);
    p.RecNo->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(p.RecNo);
    // The label is also kept in a named member, through which ApplyPageSettings reaches it. The
    // last choice is the object page, as only four pages have a record text.
    QLabel **label = page == bpBuilding   ? &DBTextRecNoBuilding
                     : page == bpSupport  ? &DBTextRecNoSupport
                     : page == bpDocument ? &DBTextRecNoDocument
                                          : &DBTextRecNoBrdObj;
    *label = p.RecNo;
    const char *labelName = page == bpBuilding   ? "DBTextRecNoBuilding"
                            : page == bpSupport  ? "DBTextRecNoSupport"
                            : page == bpDocument ? "DBTextRecNoDocument"
                                                 : "DBTextRecNoBrdObj";
    p.RecNo->setObjectName(QLatin1String(labelName));
}

void TFormBridge::BuildPagesPopup()
{
    PopupPagesBridge = new QMenu(this);
    PopupPagesBridge->setObjectName(QStringLiteral("PopupPagesBridge"));
    // Unlike the helper in BuildPageCommands, this one adds the action to no menu, because two of
    // the actions made with it must stay out of the menu.
    const auto add = [this](const char *name, const QString &caption, auto handler) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        ConnectGuarded(action, &QAction::triggered, this, handler);
        return action;
    };
    PopupBridgePost = add("PopupBridgePost", QStringLiteral("Сохр&анить"), [this] { PostAllPages(); });
    PopupBridgeCancel = add("PopupBridgeCancel", QStringLiteral("&Отменить"), [this] { CancelAllPages(); });
    PopupBridgePrint =
        add("PopupBridgePrint", QStringLiteral("Документ Microsoft &Word..."), [this] { PrintPassport(true); });
    PopupPagesBridge->addAction(PopupBridgePost);
    PopupPagesBridge->addAction(PopupBridgeCancel);
    PopupPagesBridge->addSeparator();
    PopupPagesBridge->addAction(ActGotoMap);
    PopupPagesBridge->addAction(PopupBridgePrint);
    // Registers the menu with the row of the bridge view.
    ViewRow(lcBridge)->Popup = PopupPagesBridge;
    // The two shortcut carriers stay out of the menus (a hidden action takes no keys); the pages hold them.
    PopFormCheck = add("PopFormCheck", QStringLiteral("Контроль данных"), [this] { ItemFormEditCheckClick(); });
    PopFormCheck->setShortcut(QKeySequence(Qt::Key_F9));
    PopFormEdit = add("PopFormEdit", QStringLiteral("Правка формы"), [this] {
        const int tag = GetPageTag();
        // The wear page falls outside the range and has no edit button among m_pages.
        if (tag < 0 || tag >= PageCount)
            return;
        QToolButton *button = m_pages[size_t(tag)].EditButton;
        // The shortcut calls the handler directly and so would pass by a disabled button; the
        // state is therefore asked here.
        if (button && button->isEnabled())
            BtnPopupForm0EditClick(button);
    });
    PopFormEdit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    for (QAction *action : {PopFormCheck, PopFormEdit}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        PagesBridge->addAction(action);
    }
}

// ---- Pages and their records ----

TTable *TFormBridge::GetFormTable(int n) const
{
    // The numbers are those of the pages. Null is a regular answer for another number, and callers
    // check for it.
    switch (n) {
    case 0:
        return Module->TblBridge;
    case 1:
        return Module->TblCommon;
    case 2:
        return Module->TblBuilding;
    case 3:
        return Module->TblSupport;
    case 4:
        return Module->TblDocument;
    case 5:
        return Module->TblDefect;
    case 6:
        return Module->TblState;
    case 7:
        return Module->TblBrdObj;
    default:
        // The load-passage (10) and repair-plan (20) protocols join with their forms.
        return nullptr;
    }
}

bool TFormBridge::PagesEditing(std::initializer_list<int> pages) const
{
    for (int page : pages)
        if (TTable *table = GetFormTable(page); table && table->Editing())
            return true;
    return false;
}

// Stores the open edits in the order in which the caller lists the pages; pages not in edit are
// left alone.
void TFormBridge::PostPendingEdits(std::initializer_list<int> pages)
{
    for (int page : pages)
        if (TTable *table = GetFormTable(page); table && table->Editing())
            Module->PostWithoutPrompt(table);
}

void TFormBridge::RereadPageTable(int page)
{
    TTable *table = GetFormTable(page);
    if (!table || !table->Active())
        return;
    // An open edit is given up first, so that the row is read again as it is stored.
    if (table->Editing())
        table->Cancel();
    table->Refresh();
}

// Null before the pages are built and for a tag outside 0 to 7, so a caller may pass on the result
// of GetPageTag unchecked.
QWidget *TFormBridge::PageToolPanel(int page) const
{
    return m_pagesBuilt && page >= 0 && page < PageCount ? m_pages[size_t(page)].ToolPanel : nullptr;
}

QMenu *TFormBridge::PagePopup(int page) const
{
    return m_pagesBuilt && page >= 0 && page < PageCount ? m_pages[size_t(page)].Popup : nullptr;
}

// Only stores the pointer. The tab is inserted by BuildPages, so the page has to be lent before
// that runs.
void IBridgeServices::SetWearPage(IBridgeWearPage *page)
{
    WearPageLender = page;
}

IBridgeWearPage *IBridgeServices::WearPage()
{
    return WearPageLender;
}

QWidget *TFormBridge::GetPageToolPanel() const
{
    if (GetPageTag() == WearPageTag && WearPage())
        return WearPage()->WearToolPanel();
    return PageToolPanel(GetPageTag());
}

// Climbs from the navigator's current level to the nearest bridge, so it also answers while one of
// the bridge's objects is selected. Without a navigator or a bridge above, the result is -1.
qint32 TFormBridge::GetCurrentBridge() const
{
    const auto *browser = dynamic_cast<const ILevelBrowser *>(Browser());
    TLevels *navigator = browser ? browser->Navigator() : nullptr;
    for (TPass_Any *level = navigator ? navigator->Current() : nullptr; level; level = level->ParentPass())
        if (level->LevelCode() == lcBridge)
            return level->Id();
    return -1;
}

// Brings everything around the tabs in line with the current page: editor, tool panel, navigation
// commands and form menu. The page may also change while another view is shown; the panels are
// then hidden and nothing is brought forward.
void TFormBridge::PagesBridgeChange()
{
    const int tag = GetPageTag();
    if (tag >= 0 && tag < PageCount)
        BuildPageEditor(tag);
    // Asked once and compared below, so that the panel about to be shown is not hidden first.
    QWidget *active = GetPageToolPanel();
    if (tag >= 0 && tag < PageCount && m_pages[size_t(tag)].NavigationSource) {
        UpdateNavigationActions(m_pages[size_t(tag)].NavigationSource);
        UpdateNavigationItems(tag);
    }
    const bool shown = GetViewKind() == lcBridge;
    for (const TPassportPage &p : m_pages)
        if (p.ToolPanel && p.ToolPanel != active)
            p.ToolPanel->hide();
    if (IBridgeWearPage *wear = WearPage()) {
        if (wear->WearToolPanel() != active)
            wear->WearToolPanel()->hide();
        // Called at each change, also with false, so the wear page learns that it has been left.
        wear->WearPageActivated(shown && tag == WearPageTag);
    }
    if (active && shown) {
        // The panel has no layout around it, so it is stretched over its parent by hand.
        if (QWidget *parent = active->parentWidget())
            active->setGeometry(parent->rect());
        active->show();
        active->raise();
        // Comes after the geometry and the show, because the width needed is taken from the panel
        // now in front.
        FitToolPanel();
    }
    if (shown) {
        MergeFormMenu();
        UpdateMinimumSize();
    }
}

void TFormBridge::FitToolPanel()
{
    QWidget *panel = GetPageToolPanel();
    // Only a panel that lies in the right tool area may set that area's width.
    if (!panel || GetViewKind() != lcBridge || panel->parentWidget() != GetRightToolsPanel())
        return;
    // The browser places the panel over its tool area without a layout; the area is held as wide as the
    // panel's buttons and record label need, so that the label is never cut.
    panel->parentWidget()->setMinimumWidth(panel->minimumSizeHint().width());
}

void TFormBridge::MergeFormMenu()
{
    QMenu *form = GetFormMenu();
    if (!form)
        return;
    // The old commands go first. If the current view offers no popup, nothing is copied in their
    // place.
    ClearMenuItems(form, 0);
    const TBridgeView *view = FindView(TLevelCode(GetViewKind()));
    if (QMenu *popup = view && view->FormPopup ? view->FormPopup() : nullptr) {
        CopyPopupItems(popup, form, 0);
        form->menuAction()->setEnabled(true);
        form->setEnabled(true);
    }
}

// Sets the commands, the record label and the visibility of the editor from the position of the
// navigation query. It moves no row and writes no data, so it can be called whenever rows, edit
// state or read-only mode change.
void TFormBridge::UpdateNavigationItems(int page)
{
    TPassportPage &p = m_pages[size_t(page)];
    if (!p.Navigation)
        return;
    const bool open = p.Navigation->Active();
    const int count = open ? p.Navigation->RecordCount() : 0;
    // Records are numbered from 1, and 0 stands for no row. With three rows, record 1 allows only
    // Next, record 2 both directions and record 3 only Prior.
    const int recNo = count > 0 ? p.Navigation->RecNo() : 0;
    const bool rows = count > 0;
    p.Prior->setEnabled(rows && recNo > 1);
    p.Next->setEnabled(rows && recNo < count);
    if (TDBInpListBox *editor = m_pageEditors[size_t(page)])
        editor->setVisible(rows);
    if (p.RecNo) {
        p.RecNo->setVisible(rows);
        p.RecNo->setText(p.RecNoText + QString::number(recNo));
        // The text may have grown, as from 9 to 10, so the tool area is measured again if this
        // panel is the one in front.
        if (p.ToolPanel == GetPageToolPanel())
            FitToolPanel();
    }
    p.HelpOnField->setEnabled(rows);
    p.Print->setEnabled(rows);
    // A bridge keeps one span structure and one support.
    const bool keepsOne = page == bpBuilding || page == bpSupport;
    // With one support Delete is off and with two it is on, while a single document can still be
    // deleted.
    p.Delete->setEnabled(!ReadOnly() && (keepsOne ? open && count > 1 : rows));
    p.Insert->setEnabled(!ReadOnly());
    if (page == bpDefect) {
        // Reads the state of Delete set just above, so this must stay below it. A defect in edit
        // cannot be cloned, and for that reason PageStateChanged calls this method for the defect
        // page.
        if (PopForm5Clone)
            PopForm5Clone->setEnabled(p.Delete->isEnabled() && !Editing(Module->TblDefect));
        UpdateDefectPage();
    }
    if (page == bpObject)
        UpdateObjectPage();
    // The browser has one set of navigation commands for all pages, so only the page in front may
    // set them.
    if (page == GetPageTag()) {
        DataSetFirst->setEnabled(rows && recNo > 1);
        DataSetPrior->setEnabled(rows && recNo > 1);
        DataSetNext->setEnabled(rows && recNo < count);
        DataSetLast->setEnabled(rows && recNo < count);
    }
}

// Here 0 means "no row", for a closed or empty query as well as for a null key; the object methods
// use -1 for that.
qint32 TFormBridge::PageRowKey(int tag) const
{
    if (tag < 0 || tag >= PageCount)
        return 0;
    const TPassportPage &p = m_pages[size_t(tag)];
    if (!p.Navigation || !p.Navigation->Active() || p.Navigation->IsEmpty())
        return 0;
    const TField *key = p.Navigation->FieldByName(p.KeyField);
    return key->IsNull() ? 0 : key->AsInteger();
}

// The locating flag is left down, so a row change reported during this move is handled like one
// made by the user, and the page table follows.
bool TFormBridge::LocatePageRow(int tag, qint32 key)
{
    if (tag < 0 || tag >= PageCount)
        return false;
    const TPassportPage &p = m_pages[size_t(tag)];
    return p.Navigation && p.Navigation->Active() && p.Navigation->Locate(p.KeyField, key);
}

void TFormBridge::NavigationBeforeMove(int page)
{
    // The flag marks moves made by the code itself, such as a search for a neighbour or a
    // reopening; these must not store the user's edit.
    if (m_locatingPage[size_t(page)])
        return;
    // The object's stored document goes before the object's row.
    if (page == bpObject && !m_savingOle && Editing(TblBrdOLE))
        PostOleRow();
    // The row being left keeps what was typed into it (the module's questions apply).
    if (Editing(GetFormTable(page)))
        PostPage(page);
}

// Follows the navigation query with the page table. If the key is not found there, the page is
// read again.
void TFormBridge::NavigationRowChanged(int page)
{
    TPassportPage &p = m_pages[size_t(page)];
    // Stands before the check of the flag, so that the commands and the record number are right
    // even after a move made by the code.
    UpdateNavigationItems(page);
    if (m_locatingPage[size_t(page)])
        return;
    // Raised so that locating the row or reading the page again does not lead back into this
    // method's second half.
    m_locatingPage[size_t(page)] = true;
    const auto done = qScopeGuard([this, page] { m_locatingPage[size_t(page)] = false; });
    TTable *table = GetFormTable(page);
    if (p.Navigation->Active() && !p.Navigation->IsEmpty() && table->Active()) {
        const qint32 key = p.Navigation->FieldByName(p.KeyField)->AsInteger();
        TField *tableKey = table->FieldByName(p.KeyField);
        // A table already on the row is left where it is, which spares a needless search.
        const bool standsOn = !table->IsEmpty() && !tableKey->IsNull() && tableKey->AsInteger() == key;
        if (!standsOn && !table->Locate(p.KeyField, key))
            RefreshPage(page);
    }
    if (page == bpDefect)
        UpdateDefectPage();
    if (page == bpDocument || page == bpDefect || page == bpObject) {
        QWidget *browser = GetBrowser();
        if (browser && !browser->focusWidget() && PagesBridge->isVisible())
            PagesBridge->setFocus();
    }
}

// Reads the page table again and, on pages with rows, the navigation query too, then returns both
// to the row they were on.
void TFormBridge::RefreshPage(int page)
{
    // A row that vanishes while the page is read again must not start another reading.
    if (m_refreshingPage)
        return;
    m_refreshingPage = true;
    const auto done = qScopeGuard([this] { m_refreshingPage = false; });
    // A row in edit is dropped without the question: the page shows what is stored.
    CancelWithoutPrompt([this, page] {
        TTable *table = GetFormTable(page);
        switch (page) {
        case bpTitle:
        case bpState:
            if (table->Active())
                table->Refresh();
            break;
        case bpCommon:
            if (table->Active())
                table->Refresh();
            // The level titles are refreshed together with the common data.
            RefreshLevelTitles();
            break;
        case bpBuilding:
        case bpSupport:
        case bpDocument:
        case bpDefect:
        case bpObject: {
            if (!m_pagesBuilt || !table->Active())
                break;
            TPassportPage &p = m_pages[size_t(page)];
            table->Refresh();
            TQuery *navigation = p.Navigation;
            // Remembered before the query is closed, because closing loses the place. The value -1
            // means there was no row to return to.
            qint32 key = -1;
            if (navigation->Active() && !navigation->IsEmpty())
                key = navigation->FieldByName(p.KeyField)->AsInteger();
            {
                // The page table is put on the navigation row below, once.
                m_locatingPage[size_t(page)] = true;
                const auto located = qScopeGuard([this, page] { m_locatingPage[size_t(page)] = false; });
                navigation->Close();
                navigation->Open();
                if (key != -1)
                    navigation->Locate(p.KeyField, key);
            }
            UpdateNavigationItems(page);
            if (!navigation->IsEmpty()) {
                // Read from the query again instead of reusing key: if the old row has gone, the
                // query stands on another one, and the table has to follow that.
                const qint32 row = navigation->FieldByName(p.KeyField)->AsInteger();
                TField *tableKey = table->FieldByName(p.KeyField);
                if (table->IsEmpty() || tableKey->IsNull() || tableKey->AsInteger() != row)
                    table->Locate(p.KeyField, row);
            }
            if (page == bpObject)
                MarkFresh(lcBridge);
            break;
        }
        default:
            // Page 8, the wear page, refreshes with the wear form.
            break;
        }
    });
}

void TFormBridge::ReopenBuildings(qint32 key)
{
    bool stale = false;
    // This method does not raise the locating flag itself, as RefreshObjects does, so a row change
    // reported by the query reaches NavigationRowChanged, which moves TblBuilding along.
    ReopenOn(QueryNavBuilding, nullptr, QStringLiteral("Bld_No"), key, stale);
}

void TFormBridge::ReopenSupports(qint32 key)
{
    bool stale = false;
    ReopenOn(QueryNavSupport, nullptr, QStringLiteral("Sup_No"), key, stale);
}

void TFormBridge::ReopenDocuments(qint32 key)
{
    bool stale = false;
    ReopenOn(QueryNavDocument, nullptr, QStringLiteral("Doc_No"), key, stale);
}

// ---- Saving and cancelling ----

void TFormBridge::PostPage(int page)
{
    if (TDBInpListBox *editor = PageEditor(page))
        editor->PostData();
}

void TFormBridge::CancelPage(int page)
{
    if (TDBInpListBox *editor = PageEditor(page))
        editor->CancelData();
}

// Decides whether the page may be left, in two steps: first the line being typed must be accepted,
// then the record in edit must be posted. A refusal of either keeps the user on the page.
bool TFormBridge::CanLeavePage(int page)
{
    TDBInpListBox *editor = page >= 0 && page < PageCount ? m_pageEditors[size_t(page)] : nullptr;
    // An editor that was not built or is hidden for lack of rows has nothing to hold the user
    // back.
    if (!editor || editor->isHidden())
        return true;
    if (!editor->CanLeavePage()) {
        // The refused value stays on its line, ready to be typed over.
        editor->FocusEditorSelectAll();
        return false;
    }
    if (!Editing(GetFormTable(page)))
        return true;
    try {
        PostPage(page);
        return true;
    } catch (...) {
        // The exception ends here and becomes a refusal, since the caller expects an answer of yes
        // or no.
        HandleCurrentException(editor);
        return false;
    }
}

// Turns the edit state of a page's record into the state of its Post and Cancel commands, and from
// there into that of the commands for all pages.
void TFormBridge::PageStateChanged(int page, bool editing)
{
    if (!m_pagesBuilt || page < 0 || page >= PageCount)
        return;
    TPassportPage &p = m_pages[size_t(page)];
    p.Post->setEnabled(editing);
    p.Cancel->setEnabled(editing);
    if (page == bpDefect)
        UpdateNavigationItems(page);
    UpdatePostCancelItems();
}

void TFormBridge::UpdatePostCancelItems()
{
    if (!PopupBridgePost)
        return;
    // One page in edit is enough, and the wear page is asked directly because it is not among
    // m_pages.
    const bool any = std::any_of(m_pages.begin(), m_pages.end(),
                                 [](const TPassportPage &p) { return p.Post && p.Post->isEnabled(); })
                     || (WearPage() && WearPage()->WearEditing());
    PopupBridgePost->setEnabled(any);
    PopupBridgeCancel->setEnabled(any);
}

QList<TDBInpListBox *> TFormBridge::EditorsWithData()
{
    QList<TDBInpListBox *> editors;
    // A page counts if its editor was built or its table is in edit, so a record put in edit on a
    // page not yet visited is not forgotten.
    for (int page = 0; page < PageCount; ++page)
        if (m_pageEditors[size_t(page)] || Editing(GetFormTable(page)))
            if (TDBInpListBox *editor = PageEditor(page))
                editors << editor;
    return editors;
}

void TFormBridge::PostAllPages()
{
    // The enabled command is the sign of unsaved changes; without any, no question is asked.
    if (!PopupBridgePost || !PopupBridgePost->isEnabled())
        return;
    if (!AutoPostOn()) {
        const int answer = ShowMessageBox(QStringLiteral("Сохранить сделанные во всех формах изменения?"),
                                          QStringLiteral("Сохранение изменений"), MB_YESNOCANCEL | MB_ICONQUESTION);
        // No discards and Cancel stays: the browser reads the answer from the abort.
        if (answer != IDYES)
            AbortWithCode(answer);
    }
    // The question above stands for all pages, so the editors post without asking one by one. If
    // one of them throws, the loop ends there, and the pages after it and the wear page are not
    // posted.
    PostWithoutPrompt([this] {
        for (TDBInpListBox *editor : EditorsWithData())
            editor->PostData();
        if (WearPage() && WearPage()->WearEditing())
            WearPage()->PostWear();
    });
}

void TFormBridge::CancelAllPages()
{
    if (ConfirmCancelOn()) {
        const int answer =
            ShowMessageBox(QStringLiteral("Вернуть старое содержание всех форм?"), QStringLiteral("Отмена изменений"),
                           MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
        // An answer other than Yes leaves through the abort, so the editors below keep what was
        // typed.
        if (answer != IDYES)
            AbortWithCode(answer);
    }
    CancelWithoutPrompt([this] {
        for (TDBInpListBox *editor : EditorsWithData())
            editor->CancelData();
        if (WearPage() && WearPage()->WearEditing())
            WearPage()->CancelWear();
    });
}

// ---- The browser's operations for the pages ----

TInpListBox *TFormBridge::GetActiveEditor()
{
    // The query view has tabs of its own, which may not have been built yet.
    if (GetViewKind() == lcQuery)
        return PagesBrdQuery ? QueryPageEditor(PagesBrdQuery->currentIndex()) : nullptr;
    if (GetViewKind() != lcBridge)
        return nullptr;
    if (GetPageTag() == WearPageTag && WearPage())
        return WearPage()->WearEditor();
    return PageEditor(GetPageTag());
}

// What is stored depends on the view shown: all pages for the bridge, the object's row and its
// stored document for an object, the query pages for a query. Other views have nothing to store.
void TFormBridge::CommitChanges()
{
    switch (GetViewKind()) {
    case lcBridge:
        PostAllPages();
        break;
    case lcBridgeObject: {
        bool posted = false;
        if (Editing(Module->TblBrdObj)) {
            Module->TblBrdObj->Post();
            posted = true;
        }
        if (Editing(TblBrdOLE)) {
            PostOleRow();
            posted = true;
        }
        // The tree node is refreshed only when something was posted.
        if (posted)
            RefreshTreeNode();
        break;
    }
    case lcQuery:
        CommitQueryPages();
        break;
    default:
        break;
    }
}

void TFormBridge::CancelChanges()
{
    switch (GetViewKind()) {
    case lcBridge: {
        // The browser cancels after the user chose to discard; nothing is asked again.
        CancelWithoutPrompt([this] { CancelAllPages(); });
        break;
    }
    case lcBridgeObject:
        for (TDataSet *dataSet : std::initializer_list<TDataSet *>{Module->TblBrdObj, TblBrdOLE})
            if (Editing(dataSet))
                dataSet->Cancel();
        break;
    case lcQuery:
        CancelQueryPagesChanges();
        break;
    default:
        break;
    }
}

// Relies on the command state kept by UpdatePostCancelItems, so a change in edit state that does
// not reach that method goes unnoticed here.
bool TFormBridge::HasPendingChanges()
{
    return (PopupBridgePost && PopupBridgePost->isEnabled()) || QueryPagesEditing();
}

void TFormBridge::UpdateActions()
{
    TFormAnyObj::UpdateActions();
    const bool writable = !ReadOnly();
    // Editors not built yet are passed over; BuildPageEditor gives them the read-only state when
    // it makes them.
    for (TDBInpListBox *editor : m_pageEditors)
        if (editor)
            editor->SetReadOnly(!writable);
    for (int page = 0; page < QueryPageCount; ++page)
        if (TDBQueryInpListBox *editor = QueryPageEditor(page))
            editor->SetReadOnly(!writable);
    // Before the pages are built their actions are null, and UpdateNavigationItems would use them.
    if (m_pagesBuilt)
        for (int page = 0; page < PageCount; ++page)
            UpdateNavigationItems(page);
    if (OleContainer)
        OleContainer->SetReadOnly(!writable);
    UpdateBridgeGridItems();
    UpdateQueryPageItems();
}

void TFormBridge::RestoreEditMenu()
{
    TFormAnyObj::RestoreEditMenu();
    // F4 works outside the menu again; the navigation items keep the states their rows gave them.
    if (const TBridgeView *view = FindView(TLevelCode(GetViewKind())); view && view->FieldToolItem)
        if (QAction *caseTable = view->FieldToolItem())
            caseTable->setEnabled(true);
}

// Gives the record labels the editor font and the title colours from the settings. A null label
// means that its page has not been built, and it is skipped.
void TFormBridge::ApplyPageSettings()
{
    const TVelmarodConfig *config = GetConfig();
    if (!config)
        return;
    for (QLabel *label : {DBTextRecNoBuilding, DBTextRecNoSupport, DBTextRecNoDocument, DBTextRecNoBrdObj}) {
        if (!label)
            continue;
        if (config->EditorFont())
            label->setFont(config->EditorFont()->ToQFont());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, TColorToQColor(config->Color(ciTitleFont)));
        palette.setColor(QPalette::Window, TColorToQColor(config->Color(ciTitleBack)));
        label->setPalette(palette);
    }
    UpdateMinimumSize();
}

// Keeps the window wide enough for the common data or object editor when one of them is on the
// screen.
void TFormBridge::UpdateMinimumSize()
{
    QWidget *browser = GetBrowser();
    if (!browser)
        return;
    // Each editor tells the window width it needs; only a laid-out editor knows it.
    int width = 0;
    for (TDBInpListBox *editor : {m_pageEditors[bpCommon], m_pageEditors[bpObject]})
        if (editor && editor->isVisible())
            width = std::max(width, editor->GetMinFormWidth());
    // With neither editor visible the width stays 0 and the earlier minimum is kept. The width is
    // set afresh each time, but the height never drops: with 400 set and 360 asked for, 400
    // remains.
    if (width > 0)
        browser->setMinimumSize(width, std::max(browser->minimumHeight(), GetMinHeight()));
}
