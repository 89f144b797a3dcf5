/*
 * Builds the query editor of the bridge form, where search conditions are typed on tabbed pages,
 * checked, stored in a row of the query table and turned into SQL pieces for a run.
 * BuildQueryPages makes the pages and their menu on its first call, and LocateQueryPagesRow then
 * puts the table on the wanted query, which all the page editors share through one data source. A
 * run goes from the typed line through CheckQueryConditions to the run dialog, which gets the form
 * as its host. Saving collects the conditions from the editors before it posts the row.
 */
#include "framework/dialogs/frm_edit_date.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/fields/inp_titles.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/without_prompt.h"
#include "passport/bridge/form_bridge.h"
#include "passport/bridge/module_any_obj.h"
#include "passport/query/compares.h"
#include "passport/query/condition_dialogs.h"
#include "passport/query/form_query_run.h"
#include "passport/query/query_inp_list_box.h"
#include "passport/query/query_road_lines.h"
#include "passport/query/query_run_sql.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace {

// What sets one page apart from the next. Caption is decoded as UTF-8, while Field and Titles go
// through QLatin1String and so must stay plain Latin text.
struct TQueryPageTraits
{
    const char *Caption;
    const char *Field;
    const char *Titles;
};

// The index in this table is the page number, used alike for the tabs, the Titles and Editors
// arrays and the passport's PageEditor. The order must therefore agree with constants such as
// bpCommon and bpDefect, or a page would get another page's special treatment.
constexpr TQueryPageTraits QueryPageTraits[QueryPageCount] = {
    {"Титул", "Qry_Title", "Bridge"},
    {"Общие сведения", "Qry_Common", "Common"},
    {"Пролетное строение", "Qry_Building", "Building"},
    {"Опора", "Qry_Support", "Support"},
    {"Документ", "Qry_Doc", "Document"},
    {"Дефект", "Qry_Defect", "Defect"},
    {"Состояние", "Qry_State", "State"},
    {"Объект", "Qry_Object", "BrdObj"},
};

constexpr int QueryEditorDivider = 300;

} // namespace

// The pages' descriptions live as long as the editors that borrow them.
class TFormBridge::TQueryPages : public QObject
{
public:
    using QObject::QObject;
    // The body runs before the members are destroyed, so the editors still alive go first, while
    // the titles and road lookup they point to exist. Without it an editor could outlive both.
    ~TQueryPages() override
    {
        for (const QPointer<TDBQueryInpListBox> &editor : Editors)
            delete editor.data();
    }
    std::array<std::unique_ptr<TDBInpTitles>, QueryPageCount> Titles;
    // The editors are children of their tab sheets, so the widget tree may delete them first.
    // QPointer then turns null and the destructor's delete does nothing.
    std::array<QPointer<TDBQueryInpListBox>, QueryPageCount> Editors;
    QAction *ToggleGrid = nullptr;
    // The road lines of the general data page pick from the roads.
    TQueryRoadLookup Roads;
};

// ---- Building the pages ----

TDataSource *TFormBridge::QueryPagesSource()
{
    // The pages edit the rows of the queries' own table.
    if (m_databaseOpen && !TblBrdQry->Active())
        TblBrdQry->Open();
    // With the database closed the source is still returned, over a table that was not opened
    // here; this is why LocateQueryPagesRow tests Active() before it reads a field.
    return SourceBrdQry;
}

// Puts the shared table on the row of the given query and returns false if the table is closed or
// has no such row. Moving the row changes what every page shows, so callers must not go on to read
// or run conditions after a false.
bool TFormBridge::LocateQueryPagesRow(qint32 qryNo)
{
    TDataSet *table = QueryPagesSource()->DataSet();
    if (!table->Active())
        return false;
    // Already on the right row: returning here leaves an edit in progress open instead of posting
    // it. The emptiness test comes first because an empty table has no current row to compare.
    if (!table->IsEmpty() && table->FieldByName(QStringLiteral("Qry_No"))->AsInteger() == qryNo)
        return true;
    // The conditions typed for the query left are kept.
    if (table->Editing())
        PostQueryPages();
    if (table->Locate(QStringLiteral("Qry_No"), qryNo))
        return true;
    // A query made since the table was read.
    table->Refresh();
    return table->Locate(QStringLiteral("Qry_No"), qryNo);
}

// Returns null for a page out of range, before the pages are built, and for an editor already
// deleted, so callers test the result instead of the page number.
TDBQueryInpListBox *TFormBridge::QueryPageEditor(int page) const
{
    if (!m_queryPages || page < 0 || page >= QueryPageCount)
        return nullptr;
    return m_queryPages->Editors[size_t(page)];
}

// May be called repeatedly: the widgets, menu and tool buttons are made once, while the step at
// the end that follows the shown query runs on each call.
void TFormBridge::BuildQueryPages()
{
    EnsureViews();
    TDataSource *source = QueryPagesSource();
    if (!m_queryPages) {
        // The lines' lookup definitions come from the passport's editors of the same pages.
        BuildPages();
        m_queryPages = new TQueryPages(this);
        // Adding the first tab to an empty tab widget changes the current page. The signals stay
        // blocked to the end of this block, so no handler of that change meets half-built pages or
        // menu items.
        const QSignalBlocker quiet(PagesBrdQuery);
        for (int page = 0; page < QueryPageCount; ++page) {
            const TQueryPageTraits &traits = QueryPageTraits[page];
            auto *sheet = new QWidget;
            sheet->setObjectName(QStringLiteral("TabQry%1").arg(page));
            sheet->setProperty("Tag", page);
            auto *layout = new QVBoxLayout(sheet);
            layout->setContentsMargins(0, 0, 0, 0);
            auto &titles = m_queryPages->Titles[size_t(page)];
            // The general data page takes its own titles class because its road lines look up in
            // Roads; the two road fields are handed to the same editor further down.
            if (page == bpCommon)
                titles = std::make_unique<TQueryRoadTitles>();
            else
                titles = std::make_unique<TDBInpTitles>();
            titles->SetDbName(QStringLiteral("PSystemDB"));
            titles->SetTableName(QLatin1String(traits.Titles));
            auto *editor = new TDBQueryInpListBox(sheet);
            editor->setObjectName(QStringLiteral("DBQueryInp%1").arg(page));
            editor->SetDividePos(QueryEditorDivider);
            editor->SetDataInpListBox(PageEditor(page));
            editor->SetInpTitles(titles.get());
            editor->SetDataSource(source);
            editor->SetDataField(QLatin1String(traits.Field));
            if (page == bpCommon)
                for (TField *road : {m_queryPages->Roads.NameField(), m_queryPages->Roads.CodeField()})
                    editor->AddLineLookupField(road);
            BindListBox(editor);
            ApplyEditorSettings(editor);
            editor->SetOnCallFieldTools(this, [this](TInpListBox *listBox, TInpEdit *edit, int lookId) {
                QueryFieldTools(listBox, edit, lookId);
            });
            editor->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint &pos) {
                if (PopupBrdQuery)
                    PopupBrdQuery->popup(editor->mapToGlobal(pos));
            });
            layout->addWidget(editor);
            if (page == bpDefect)
                BuildQueryDefectLine(sheet, editor);
            m_queryPages->Editors[size_t(page)] = editor;
            PagesBrdQuery->addTab(sheet, QString::fromUtf8(traits.Caption));
        }
        PagesBrdQuery->setCurrentIndex(0);

        PopupBrdQuery = new QMenu(this);
        PopupBrdQuery->setObjectName(QStringLiteral("PopupBrdQuery"));
        // Adds one menu command and returns its action, so that the caller can keep it for the
        // tool panel or for enabling later. The object name identifies the action apart from its
        // caption.
        const auto add = [this](QMenu *menu, const char *name, const QString &caption, auto handler) {
            auto *action = menu->addAction(caption);
            action->setObjectName(QLatin1String(name));
            ConnectGuarded(action, &QAction::triggered, this, handler);
            return action;
        };
        QAction *run =
            add(PopupBrdQuery, "PopItemBrdQueryRun", QStringLiteral("&Выполнить..."), [this] { RunShownQuery(); });
        run->setToolTip(QStringLiteral("Выполнить|Выполнение текущего запроса"));
        // Qt flips the check mark itself on a click, then the handler flips the grid's visibility.
        // ShowQueryResultGrid sets the mark once more from the real state, so the two agree even
        // when the grid is switched from elsewhere.
        m_queryPages->ToggleGrid = add(PopupBrdQuery, "PopItemBrdQueryGrid", QStringLiteral("Список &Мостов"),
                                       [this] { ShowQueryResultGrid(!QueryResultGridShown()); });
        m_queryPages->ToggleGrid->setCheckable(true);
        m_queryPages->ToggleGrid->setChecked(QueryResultGridShown());
        PopupBrdQuery->addSeparator();
        PopItemBrdQueryPost =
            add(PopupBrdQuery, "PopItemBrdQueryPost", QStringLiteral("Сохр&анить"), [this] { PostQueryPages(); });
        PopItemBrdQueryCancel =
            add(PopupBrdQuery, "PopItemBrdQueryCancel", QStringLiteral("&Отменить"), [this] { CancelQueryPages(); });
        PopItemBrdQueryPost->setIcon(ActObjectPost->icon());
        PopItemBrdQueryCancel->setIcon(ActObjectCancel->icon());
        // Set only after both the save and cancel items exist, as the handler touches both. The
        // direct call that follows gives them their first state, since no change may come for a
        // while.
        SourceBrdQry->OnStateChange.Set(this, [this](TDataSource *) { UpdateQueryPageItems(); });
        UpdateQueryPageItems();
        PopupBrdQuery->addSeparator();
        PopItemBrdQueryCaseTable =
            add(PopupBrdQuery, "PopItemBrdQueryCaseTable", QStringLiteral("Изменить поле..."), [this] {
                if (TDBQueryInpListBox *editor = QueryPageEditor(PagesBrdQuery->currentIndex()))
                    editor->CallFieldTools();
            });
        PopItemBrdQueryCaseTable->setShortcut(QKeySequence(Qt::Key_F4));
        // The action is added to the tab widget with this context, so F4 works while the focus is
        // on the pages or in any child of them, but not in the rest of the form.
        PopItemBrdQueryCaseTable->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        PagesBrdQuery->addAction(PopItemBrdQueryCaseTable);
        // The item is adjusted to the current line just before the menu opens. A disabled action
        // also ignores its shortcut, which is why the state is undone when the menu hides.
        connect(PopupBrdQuery, &QMenu::aboutToShow, this, [this] {
            UpdateFieldToolItem(QueryPageEditor(PagesBrdQuery->currentIndex()), PopItemBrdQueryCaseTable,
                                PopupBrdQuery);
        });
        // Outside the menu F4 reaches the field tools again.
        connect(PopupBrdQuery, &QMenu::aboutToHide, this, [this] { PopItemBrdQueryCaseTable->setEnabled(true); });
        add(PopupBrdQuery, "PopItemBrdQueryPageClear", QStringLiteral("О&чистить"), [this] { ClearQueryPage(); });
        add(PopupBrdQuery, "PopItemBrdQueryClear", QStringLiteral("О&чистить все страницы"),
            [this] { ClearQueryPages(); });
        QMenu *operators = PopupBrdQuery->addMenu(QStringLiteral("Вставить &оператор"));
        operators->setObjectName(QStringLiteral("MenuBrdQueryOperator"));
        for (const char *op : {"BLANK", "=", "<", "<=", ">", ">=", "AND", "OR", "NOT", "@", ".."}) {
            const QString text = QLatin1String(op);
            auto *item = operators->addAction(QStringLiteral("( %1 )").arg(text));
            // The size is read after the item was added, so numbering starts at 1: BLANK becomes
            // PopItemBrdQueryOp1 and the two dots become PopItemBrdQueryOp11. Inserting an
            // operator in the middle renames those after it.
            item->setObjectName(QStringLiteral("PopItemBrdQueryOp%1").arg(operators->actions().size()));
            // The text is captured by value because the loop variable is gone when the item is
            // clicked. The brackets belong to the menu caption only; the bare operator is
            // inserted.
            ConnectGuarded(item, &QAction::triggered, this, [this, text] { InsertQueryOperator(text); });
        }
        add(PopupBrdQuery, "PopItemBrdQueryCondition", QStringLiteral("Создать &условие поиска..."),
            [this] { MakeQueryCondition(); });
        add(PopupBrdQuery, "PopItemBrdQueryDefCode", QStringLiteral("&Код дефекта..."),
            [this] { QueryDefectCatalogue(true); });

        // The run, the result grid's switch, save and cancel on the view's tool panel.
        if (auto *layout = qobject_cast<QHBoxLayout *>(PanelPagesBrdQuery->layout())) {
            // Counting from 0 puts the four buttons in front of whatever the panel already holds,
            // in the order listed. As default actions they share icon, enabled state and check
            // mark with the menu items.
            int at = 0;
            for (auto [action, name] :
                 {std::pair{run, "ToolQueryRun"}, std::pair{m_queryPages->ToggleGrid, "ToolQueryGrid"},
                  std::pair{PopItemBrdQueryPost, "ToolQueryPost"},
                  std::pair{PopItemBrdQueryCancel, "ToolQueryCancel"}}) {
                auto *button = new QToolButton(PanelPagesBrdQuery);
                button->setObjectName(QLatin1String(name));
                button->setDefaultAction(action);
                button->setAutoRaise(true);
                layout->insertWidget(at++, button);
            }
        }
        // The pages take the room the result grid leaves above its least height.
        QTimer::singleShot(0, this, [this] { ShowQueryResultGrid(QueryResultGridShown()); });
    }
    TQuery::TParam *param = QueryQryBridgesList->ParamByName(QStringLiteral("Query"));
    if (param->Bound() && !param->IsNull())
        LocateQueryPagesRow(param->Value().toInt());
}

// ---- The run ----

bool TFormBridge::CheckQueryConditions()
{
    bool any = false;
    for (int page = 0; page < QueryPageCount; ++page) {
        TDBQueryInpListBox *editor = QueryPageEditor(page);
        if (!editor)
            continue;
        try {
            if (editor->CheckConditions(MapWayLookupLine))
                any = true;
        } catch (const Exception &error) {
            PagesBrdQuery->setCurrentIndex(page);
            if (error.HelpContext() >= 0 && error.HelpContext() < editor->LineCount())
                editor->SetCurrentLine(error.HelpContext());
            ShowMessageBox(error.Message() + u'.', QStringLiteral("Ошибка в запросе"), MB_ICONWARNING);
            return false;
        }
    }
    if (!any)
        ShowMessageBox(QStringLiteral("Необходимо ввести условие поиска."), QStringLiteral("Запрос пуст"),
                       MB_ICONINFORMATION);
    return any;
}

// Runs the query whose number is bound to the list's parameter, and does nothing if none is. The
// number is read from the parameter again for the run, because id was handed to LocateBridgeList
// as a working variable.
void TFormBridge::RunShownQuery()
{
    TQuery::TParam *param = QueryQryBridgesList->ParamByName(QStringLiteral("Query"));
    if (!param->Bound() || param->IsNull())
        return;
    int kind = ListOfQuery;
    qint32 id = param->Value().toInt();
    QString name;
    qint32 listNo = -1;
    LocateBridgeList(kind, id, name, listNo);
    RunQueryPages(param->Value().toInt(), listNo);
}

// The order matters: build the pages, move to the query's row, take over the line being typed, and
// only then check. Each failing step ends the run before the dialog opens.
void TFormBridge::RunQueryPages(qint32 qryNo, qint32 listNo)
{
    BuildQueryPages();
    if (!LocateQueryPagesRow(qryNo))
        return;
    // Text still in the line editor does not belong to the conditions yet; without this step the
    // check would judge the line's former content.
    if (TDBQueryInpListBox *active = QueryPageEditor(PagesBrdQuery->currentIndex()))
        active->PostCurrentLine();
    if (!CheckQueryConditions())
        return;
    int kind = -1;
    qint32 id = listNo;
    QString listName;
    qint32 located = -1;
    LocateBridgeList(kind, id, listName, located);
    // Reads the current row, so it relies on LocateQueryPagesRow having succeeded above.
    const QString queryName = QueryPagesSource()->DataSet()->FieldByName(QStringLiteral("Name"))->AsString();
    // The form itself stays hidden behind the browser, which shows its views.
    QWidget *parent = Browser() ? Browser()->BrowserWidget() : static_cast<QWidget *>(this);
    const bool saved = TFormQueryRun::Execute(this, parent, located, queryName, listName);
    // Done whether or not the result was saved, since QueryListChanged may have marked the query's
    // data stale while the dialog was open.
    ReopenIfStale(lcQuery);
    if (saved)
        BridgeListChanged(located, false, lcNone);
}

// ---- IQueryRunHost ----

QString TFormBridge::QueryPageCaption(int page)
{
    if (page < 0 || page >= QueryPageCount)
        return {};
    return PagesBrdQuery && PagesBrdQuery->count() > page ? PagesBrdQuery->tabText(page)
                                                          : QString::fromUtf8(QueryPageTraits[page].Caption);
}

bool TFormBridge::BuildQueryPageSql(int page, const TLineKindCallback &map, const QString &lineOperator,
                                    TPageSql &pieces)
{
    // The pieces are reset before the editor is tested, so a page without an editor returns false
    // with empty pieces and not with those left from the page before.
    TDBQueryInpListBox *editor = QueryPageEditor(page);
    pieces = TPageSql();
    return editor && editor->BuildSql(map, lineOperator, pieces);
}

// Only marks data as stale; reopening is left to a later step, as RunQueryPages does after the
// dialog. The bridges of the list are marked only when the changed list is the one shown.
void TFormBridge::QueryListChanged(qint32 listNo)
{
    MarkStale(lcQuery);
    MarkStale(lcLists);
    TQuery::TParam *shown = QueryListBridges->ParamByName(QStringLiteral("List"));
    if (shown->Bound() && !shown->IsNull() && shown->Value().toInt() == listNo)
        MarkStale(lcList);
}

// ---- The page commands ----

bool TFormBridge::QueryResultGridShown() const
{
    // The grid is made shown.
    return !DBGridRunQuery || !DBGridRunQuery->isHidden();
}

void TFormBridge::ShowQueryResultGrid(bool shown)
{
    EnsureViews();
    DBGridRunQuery->setVisible(shown);
    // Before the first layout the splitter may have no height to divide; visibility is still set
    // and the sizes are left alone. BuildQueryPages therefore calls this again from the event
    // loop.
    if (shown && SplitterH->height() > 0) {
        const int height = SplitterH->height();
        // With a height of 600 and a least grid height of 150 the pages get 600 - 150 - 5 = 445.
        // With a height of 100 the sum is -55, which max turns into 0.
        SplitterH->setSizes({std::max(0, height - GetQueryGridMinHeight() - 5), GetQueryGridMinHeight()});
    }
    if (m_queryPages && m_queryPages->ToggleGrid)
        m_queryPages->ToggleGrid->setChecked(shown);
}

void TFormBridge::ClearQueryPage()
{
    if (ReadOnly())
        return;
    if (TDBQueryInpListBox *editor = QueryPageEditor(PagesBrdQuery->currentIndex()))
        editor->ClearForm();
}

void TFormBridge::ClearQueryPages()
{
    if (ReadOnly())
        return;
    for (int page = 0; page < QueryPageCount; ++page)
        if (TDBQueryInpListBox *editor = QueryPageEditor(page))
            editor->ClearForm();
}

// Saves in three steps that build on each other: the typed line goes into its editor, each editor
// stores its conditions, and the row is posted. Posting first would leave the latest conditions
// out of the row.
void TFormBridge::PostQueryPages()
{
    if (TDBQueryInpListBox *active = QueryPageEditor(PagesBrdQuery->currentIndex()))
        active->PostCurrentLine();
    for (int page = 0; page < QueryPageCount; ++page)
        if (TDBQueryInpListBox *editor = QueryPageEditor(page))
            editor->SaveConditions();
    TDataSet *table = QueryPagesSource()->DataSet();
    // Tested after the editors have saved, because saving is what may put the table into edit
    // mode. With nothing changed there is nothing to post.
    if (table->Editing())
        table->Post();
}

void TFormBridge::CancelQueryPages()
{
    TDataSet *table = QueryPagesSource()->DataSet();
    if (table->Editing())
        table->Cancel();
}

bool TFormBridge::QueryPagesEditing() const
{
    return m_queryPages && TblBrdQry->Editing();
}

// Called to settle open edits. With automatic posting on, or after Yes, the pages are posted; any
// other answer is passed on through the abort code.
void TFormBridge::CommitQueryPages()
{
    if (!QueryPagesEditing())
        return;
    if (!AutoPostOn()) {
        const int answer = ShowMessageBox(QStringLiteral("Сохранить сделанные в форме изменения?"),
                                          QStringLiteral("Сохранение изменений"), MB_YESNOCANCEL | MB_ICONQUESTION);
        // No discards and Cancel stays: the browser reads the answer from the abort.
        if (answer != IDYES)
            AbortWithCode(answer);
    }
    PostQueryPages();
}

void TFormBridge::CancelQueryPagesChanges()
{
    if (QueryPagesEditing())
        CancelWithoutPrompt([this] { CancelQueryPages(); });
}

void TFormBridge::UpdateQueryPageItems()
{
    // The menu items are created late in BuildQueryPages, and until then there is nothing to
    // update. Testing one is enough, as the state handler is set after both are made.
    if (!PopItemBrdQueryPost)
        return;
    const bool editing = QueryPagesEditing() && !ReadOnly();
    PopItemBrdQueryPost->setEnabled(editing);
    PopItemBrdQueryCancel->setEnabled(editing);
}

void TFormBridge::InsertQueryOperator(const QString &op)
{
    if (ReadOnly())
        return;
    if (TDBQueryInpListBox *editor = QueryPageEditor(PagesBrdQuery->currentIndex()))
        editor->InsertEditorText(op, true);
}

QString TFormBridge::QueryLineTypeName(int kind, const QString &caption)
{
    switch (kind) {
    case ConditionKind::SmallInt:
    case ConditionKind::Integer:
        return QStringLiteral("целое число");
    case ConditionKind::Float:
        // A fractional line is shown as kilometres plus metres only when its caption matches this
        // word exactly, so renaming that line in the titles changes the hint.
        return caption == QStringLiteral("Километр") ? QStringLiteral("Км + м")
                                                     : QStringLiteral("число с дробной частью");
    case ConditionKind::Date:
        return QStringLiteral("дата");
    case ConditionKind::DateTime:
        return QStringLiteral("дата и время");
    case ConditionKind::Memo:
        return QStringLiteral("текст");
    default:
        return QStringLiteral("строка");
    }
}

void TFormBridge::MakeQueryCondition()
{
    TDBQueryInpListBox *editor = QueryPageEditor(PagesBrdQuery->currentIndex());
    if (!editor || editor->CurrentLine() < 0 || ReadOnly())
        return;
    const int kind = editor->CurrentLineType();
    const QString caption = editor->CurrentLineCaption();
    // Kind 0 counts as text too. All other kinds, dates included, get the number dialog.
    const bool text = kind == 0 || kind == ConditionKind::Text || kind == ConditionKind::Memo;
    std::unique_ptr<TFormAnyMakeCondition> dialog;
    if (text)
        dialog = std::make_unique<TFormMakeStringCondition>(this);
    else
        dialog = std::make_unique<TFormMakeNumberCondition>(this);
    // For a fractional line called Километр the heading reads "Километр / Км + м".
    dialog->LabelFieldTitle->setText(caption + QStringLiteral(" / ") + QueryLineTypeName(kind, caption));
    if (ExecModal(dialog.get()) != mrOk)
        return;
    const QString condition = dialog->GetConditionText();
    // An empty condition is not inserted, so confirming a blank dialog leaves the line as it was,
    // just like cancelling it.
    if (!condition.isEmpty())
        editor->InsertEditorText(condition, false);
}

// Chooses the tool by the line's lookup number: -2 picks a date, starting from today, and 5000
// opens the defect catalogue. Road lines get their lookup opened first, and whatever is left goes
// to the general field tools.
void TFormBridge::QueryFieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId)
{
    // The conditions of a read-only database are shown, never changed.
    if (ReadOnly())
        return;
    if (lookId == -2) {
        TFrmEditDate dialog(this);
        dialog.SetDate(QDate::currentDate());
        if (ExecModal(&dialog) != mrOk)
            return;
        listBox->InsertEditorText(DateToStr(QDateTimeToDateTime(QDateTime(dialog.GetDate(), QTime()))), false);
        return;
    }
    if (lookId == 5000) {
        QueryDefectCatalogue(false);
        return;
    }
    if (lookId == -1 && m_queryPages && listBox->InpTitles()
        && IsRoadLineField(listBox->InpTitles()->GetFieldName(listBox->CurrentLine()))) {
        m_queryPages->Roads.Open();
        // The guard closes the roads on every way out, also when the field tools throw, so the
        // lookup is open only for the length of the call.
        const auto close = qScopeGuard([this] { m_queryPages->Roads.Close(); });
        DBInpListBoxCallFieldTools(listBox, editor, lookId);
        return;
    }
    DBInpListBoxCallFieldTools(listBox, editor, lookId);
}

// GoFirstFilledLine both tests a page and moves to its line, so the search stops at the first hit
// to leave later pages untouched. If nothing is filled in, the current page stays.
void TFormBridge::ShowFirstFilledQueryPage()
{
    for (int page = 0; page < QueryPageCount; ++page)
        if (TDBQueryInpListBox *editor = QueryPageEditor(page); editor && editor->GoFirstFilledLine()) {
            PagesBrdQuery->setCurrentIndex(page);
            return;
        }
}
