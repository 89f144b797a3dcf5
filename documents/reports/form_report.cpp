/*
 * Keeps the list of reports, edits their definitions and runs a chosen one into a result grid.
 * Definitions and parameter descriptions live in the system database, the values given to
 * parameters in ParValue of the main one; OpenReportParams brings the two in line before a run.
 * RunReport then builds the result fields, gives the SQL and stored values to QueryResult over a
 * connection of its own and lays out the columns, while RerunReport only repeats the query. Saving
 * goes through TblReport, whose BeforePost handler collects the data from the open editor.
 * m_shownReport and m_bridgeField describe the result on show and are reset when the database
 * closes.
 */
#include "documents/reports/form_report.h"

#include "documents/reports/form_report_edit.h"
#include "documents/reports/form_report_param_edit.h"
#include "documents/reports/report_lookups.h"
#include "documents/reports/report_param_kinds.h"
#include "documents/reports/report_result.h"
#include "framework/controls/my_tree_view.h"
#include "framework/forms/menu_utils.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/main/form_main.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "passport/navigator/record_nodes.h"
#include "platform/db/database.h"
#include "platform/db/open_tables.h"
#include "platform/grid/db_grid.h"
#include "platform/text/format.h"
#include "platform/text/kilometre.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <functional>

namespace {

// The same name is written out as a schema prefix in the SQL of RemoveOrphanReportValues; the two
// must change together.
const QString SystemAlias = QStringLiteral("PSystemDB");
constexpr qint32 ReportsFolder = 4;

// Returns a reference, so the constructor can register the form and the destructor can take it out
// again.
TFormReport *&TheForm()
{
    static TFormReport *form = nullptr;
    return form;
}

// Turns a null field into an empty QVariant, so that callers can tell "no value" from 0 or an
// empty text.
QVariant ValueOf(const TField *field)
{
    return field->IsNull() ? QVariant() : field->Value();
}

// The SQL of a report as lines, for the routines of the order clause.
QStringList SqlLines(const QString &sql)
{
    // Handles both line endings: "A\r\nB" and "A\nB" give the same two lines. An empty text still
    // gives one empty line, so last() can be used on the result.
    QStringList lines = sql.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

// Gives null when there is no tree or the node's level is not a TPass_Any; callers test for it
// before touching nodes.
TPass_Any *ReportsLevel(QTreeWidget *tree)
{
    return tree ? qobject_cast<TPass_Any *>(LevelOfNode(FindTopNode(tree, ReportsFolder))) : nullptr;
}

} // namespace

// Null before the form is built and after it is destroyed.
TFormReport *FormReport()
{
    return TheForm();
}

// ---- The stored values and the definitions ----

void SyncReportValues(TDatabase *working, qint32 report, const QList<QPair<QString, int>> &params)
{
    if (!working || working->ReadOnly())
        return;
    QHash<QString, int> types;
    for (const auto &param : params)
        types.insert(param.first, param.second);
    // Each stored row is compared with the definitions by name. With definitions A:1, B:2, D:1 and
    // rows A:1, B:3, C:1, the row C is deleted, B is retyped, D is inserted and A stays untouched.
    const QList<QVariantList> rows = working->SelectRows(
        QStringLiteral("SELECT PV_ParamName, PV_ValueType FROM ParValue WHERE PV_Report = ?"), {report});
    // What must change is found first: a run whose values are in line writes nothing.
    QStringList gone;
    QList<QPair<QString, int>> retyped;
    QSet<QString> present;
    for (const QVariantList &row : rows) {
        const QString name = row.value(0).toString();
        const auto type = types.constFind(name);
        if (type == types.cend()) {
            gone << name;
            continue;
        }
        present.insert(name);
        // A row without a type counts as changed, just like one with another type.
        if (row.value(1).isNull() || row.value(1).toInt() != *type)
            retyped.append({name, *type});
    }
    QList<QPair<QString, int>> missing;
    for (const auto &param : params) {
        if (!present.contains(param.first))
            missing.append(param);
    }
    if (gone.isEmpty() && retyped.isEmpty() && missing.isEmpty())
        return;
    // The three groups of changes are made in one transaction, so the values are not left half in
    // line with the definitions.
    TTransaction transaction(working);
    for (const QString &name : std::as_const(gone))
        working->ExecSQL(QStringLiteral("DELETE FROM ParValue WHERE PV_Report = ? AND PV_ParamName = ?"),
                         {report, name});
    // The old value was entered for another type, so all four value columns are emptied along with
    // the change; the user has to give the value again.
    for (const auto &[name, type] : std::as_const(retyped))
        working->ExecSQL(QStringLiteral("UPDATE ParValue SET PV_ValueType = ?, PV_IntegerValue = NULL, "
                                        "PV_FloatValue = NULL, PV_DateTimeValue = NULL, PV_CharValue = NULL "
                                        "WHERE PV_Report = ? AND PV_ParamName = ?"),
                         {type, report, name});
    // Only the key and the type are written: the parameter exists from now on but has no value
    // yet.
    for (const auto &[name, type] : std::as_const(missing))
        working->ExecSQL(
            QStringLiteral("INSERT INTO ParValue (PV_Report, PV_ParamName, PV_ValueType) VALUES (?, ?, ?)"),
            {report, name, type});
    transaction.Commit();
}

// The query reads both databases in one statement, so it needs the system database attached to the
// working connection; without it nothing can be judged an orphan and the function leaves. A
// read-only database is left as it is.
void RemoveOrphanReportValues(TDatabase *working)
{
    if (!working || working->ReadOnly() || !working->AttachedAliases().contains(SystemAlias))
        return;
    // A value is kept only if its report still has a parameter of that name. Rows of a deleted
    // report match nothing, because DeleteReport removes its RptParam rows as well.
    const QString orphans = QStringLiteral("FROM ParValue WHERE NOT EXISTS (SELECT 1 FROM PSystemDB.RptParam P "
                                           "WHERE P.RP_Report = ParValue.PV_Report AND "
                                           "P.RP_ParamName = ParValue.PV_ParamName)");
    // Nothing is written while there is nothing to remove.
    if (working->SelectValue(QStringLiteral("SELECT 1 ") + orphans + QStringLiteral(" LIMIT 1")).isNull())
        return;
    TTransaction transaction(working);
    working->ExecSQL(QStringLiteral("DELETE ") + orphans);
    transaction.Commit();
}

// Opens no transaction of its own; DeleteReport calls it inside one.
void DeleteReportParams(TDatabase *system, qint32 report)
{
    system->ExecSQL(QStringLiteral("DELETE FROM RptParam WHERE RP_Report = ?"), {report});
}

// Removes the report and its parameter descriptions together. The values in the main database are
// not touched here; RemoveOrphanReportValues clears them when a database is next opened.
void DeleteReport(TDatabase *system, qint32 report)
{
    TTransaction transaction(system);
    system->ExecSQL(QStringLiteral("DELETE FROM Report WHERE Rpt_No = ?"), {report});
    DeleteReportParams(system, report);
    transaction.Commit();
}

// ---- The form ----

TFormReport::TFormReport(IObjectBrowser *browser)
    : TFormAnyObj(browser)
{
    setObjectName(QStringLiteral("FormReport"));
    TheForm() = this;
    // Only data sets and menus are made here; grids and pages come in BuildViews. Code that may
    // run earlier must test for them, as PrepareEditMenu does with PagesReport, or call
    // EnsureViews first, as RunReport and PrintView do.
    CreateDataSets();
    CreatePopups();
    // The list and the definitions live in the system database, which stays open.
    DeclareDataSets({QueryParValue, QueryResult});
}

TFormReport::~TFormReport()
{
    // Clears the pointer only if it still names this form, so that a form registered later stays
    // registered.
    if (TheForm() == this)
        TheForm() = nullptr;
    // The grids go while their data sources still exist; the form's other children are destroyed
    // only later, by the base class. Deleting null is harmless if the views were never built.
    delete DBGridReports;
    delete DBGridResult;
    delete DBGridParams;
}

void TFormReport::BuildViews()
{
    CreateGrids();
    CreateToolPanels();
    // Two views are declared, the list and the pages; the result and parameter grids sit inside
    // the tabs and appear with them.
    DeclareViews({DBGridReports, PagesReport});
    RegisterGrid(DBGridReports);
    RegisterGrid(DBGridResult);
    RegisterGrid(DBGridParams);
}

void TFormReport::CreateDataSets()
{
    QueryReport = new TQuery(this);
    QueryReport->setObjectName(QStringLiteral("QueryReport"));
    QueryReport->SetDatabaseName(SystemAlias);
    QueryReport->SetSQL({QStringLiteral("SELECT Rpt_No, Rpt_Name, Rpt_Note"), QStringLiteral("FROM Report"),
                         QStringLiteral("ORDER BY"), QStringLiteral("Rpt_Name")});
    // Hidden from the user, but needed: CurrentReport and Locate work on this key.
    QueryReport->AddField(std::make_unique<TIntegerField>(QStringLiteral("Rpt_No")))->SetVisible(false);
    QueryReport->AddField(std::make_unique<TStringField>(QStringLiteral("Rpt_Name"), 50))
        ->SetDisplayLabel(QStringLiteral("Название отчета"));
    QueryReport->AddField(std::make_unique<TStringField>(QStringLiteral("Rpt_Note"), 100))
        ->SetDisplayLabel(QStringLiteral("Примечание"));
    AddRecNoFields(QueryReport);
    SourceReport = new TDataSource(this);
    SourceReport->SetDataSet(QueryReport);
    SourceReport->OnDataChange.Set(this, [this](TDataSource *, TField *) { UpdateActions(); });

    // These tables are only described here; OpenSystemTables opens them when a report is run or
    // edited.
    const auto table = [this](const char *name, const QString &tableName, const QString &index) {
        auto *result = new TTable(this);
        result->setObjectName(QLatin1String(name));
        result->SetDatabaseName(SystemAlias);
        result->SetTableName(tableName);
        result->SetIndexFieldNames(index);
        return result;
    };
    TblYesOrNo = table("TblYesOrNo", QStringLiteral("YesOrNo"), QStringLiteral("YN_No"));
    TblParamType = table("TblParamType", QStringLiteral("$ParType"), QStringLiteral("TypeNo"));
    TblFooter = table("TblFooter", QStringLiteral("$Footer"), QStringLiteral("FooterNo"));
    TblReport = table("TblReport", QStringLiteral("Report"), QStringLiteral("Rpt_No"));
    // Each flag of a report is stored as a number and gets a lookup field showing the matching
    // name from YesOrNo. TblYesOrNo must exist by now, as the fields point at it.
    for (const auto &[name, key] :
         {std::pair{"Look_IncludeRecNo", "Rpt_IncludeRecNo"}, std::pair{"Look_IncludeFooter", "Rpt_IncludeFooter"},
          std::pair{"Look_ChangeOrder", "Rpt_ChangeOrder"},
          std::pair{"Look_AutoFitColWidths", "Rpt_AutoFitColWidths"}}) {
        auto *field = TblReport->AddField(std::make_unique<TStringField>(QLatin1String(name), 3, fkLookup));
        field->KeyFields = QLatin1String(key);
        field->LookupDataSet = TblYesOrNo;
        field->LookupKeyFields = QStringLiteral("YN_No");
        field->LookupResultField = QStringLiteral("YN_Name");
    }
    TblReport->BeforePost.Set(this, &TFormReport::BeforePostReport);
    TblReport->AfterPost.Set(this, [this](TDataSet *dataSet) {
        AnyTableCommit(dataSet);
        // ShowEditor reads this flag to learn whether anything was saved, however the editor was
        // closed.
        m_posted = true;
        if (m_editor)
            m_editor->ClearFileFlag();
    });

    QueryRptParam = new TQuery(this);
    QueryRptParam->setObjectName(QStringLiteral("QueryRptParam"));
    QueryRptParam->SetDatabaseName(SystemAlias);
    QueryRptParam->SetSQL(
        {QStringLiteral("SELECT RP_Report, RP_ParamName, RP_ParamCaption, RP_ParamType FROM RptParam"),
         QStringLiteral("WHERE RP_Report = :Report")});
    QueryRptParam->RequestLive = true;

    QueryParValue = new TQuery(this);
    QueryParValue->setObjectName(QStringLiteral("QueryParValue"));
    QueryParValue->SetDatabaseName(MainDatabaseName());
    QueryParValue->SetSQL({QStringLiteral("SELECT * FROM ParValue"), QStringLiteral("WHERE PV_Report = :Report")});
    QueryParValue->RequestLive = true;
    QueryParValue->AddField(std::make_unique<TIntegerField>(QStringLiteral("RecNo"), 0, fkCalculated))
        ->SetDisplayLabel(QStringLiteral("№ п/п"));
    QueryParValue->AddField(std::make_unique<TStringField>(QStringLiteral("ParamValue"), 100, fkCalculated))
        ->SetDisplayLabel(QStringLiteral("Значение"));
    auto *caption =
        QueryParValue->AddField(std::make_unique<TStringField>(QStringLiteral("ParamCaption"), 100, fkLookup));
    caption->SetDisplayLabel(QStringLiteral("Параметр"));
    caption->KeyFields = QStringLiteral("PV_ParamName");
    // Captions are in the system database and values in the main one, so a lookup joins them by
    // parameter name. The name alone is enough only while QueryRptParam is open on the same
    // report; OpenReportParams sees to that by opening it first.
    caption->LookupDataSet = QueryRptParam;
    caption->LookupKeyFields = QStringLiteral("RP_ParamName");
    caption->LookupResultField = QStringLiteral("RP_ParamCaption");
    QueryParValue->OnCalcFields.Set(this, &TFormReport::ReportValuesCalcFields);
    SourceParValue = new TDataSource(this);
    SourceParValue->SetDataSet(QueryParValue);

    QueryResult = new TReportResult(this);
    QueryResult->setObjectName(QStringLiteral("QueryResult"));
    SourceResult = new TDataSource(this);
    SourceResult->SetDataSet(QueryResult);
    SourceResult->OnDataChange.Set(this, [this](TDataSource *, TField *) { PrepareEditMenu(); });
}

void TFormReport::CreateGrids()
{
    DBGridReports = new TDBGridEh(this);
    DBGridReports->setObjectName(QStringLiteral("DBGridReports"));
    DBGridReports->setProperty("HelpContext", 11010);
    DBGridReports->SetReadOnly(true);
    DBGridReports->SetRowSelect(true);
    DBGridReports->SetFooterRowCount(1);
    DBGridReports->SetDataSource(SourceReport);
    DBGridReports->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"))->Footer.ValueType = fvtCount;
    DBGridReports->AddColumn(QStringLiteral("Rpt_Name"), QStringLiteral("Название отчета"));
    DBGridReports->AddColumn(QStringLiteral("Rpt_Note"), QStringLiteral("Примечание"));
    DBGridReports->hide();
    DBGridReports->OnDblClick.Set(this, [this](TDBGridEh *) { NextLevel(); });
    // The base class decides what a key means for moving between levels, and its answer tells the
    // grid whether the key is used up.
    DBGridReports->OnKeyDown.Set(
        this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) { handled = KeyDownNextPrevLevel(event->key()); });

    PagesReport = new QTabWidget(this);
    PagesReport->setObjectName(QStringLiteral("PagesReport"));
    PagesReport->setProperty("HelpContext", 11020);
    TabResult = new QWidget;
    TabResult->setObjectName(QStringLiteral("TabResult"));
    TabResult->setProperty("HelpContext", 11030);
    TabParams = new QWidget;
    TabParams->setObjectName(QStringLiteral("TabParams"));
    TabParams->setProperty("HelpContext", 11040);
    PagesReport->addTab(TabResult, QStringLiteral("Результат"));
    PagesReport->addTab(TabParams, QStringLiteral("Параметры"));
    PagesReport->hide();
    ConnectGuarded(PagesReport, &QTabWidget::currentChanged, this, [this] { PrepareEditMenu(); });

    DBGridResult = new TDBGridEh(TabResult);
    DBGridResult->setObjectName(QStringLiteral("DBGridResult"));
    DBGridResult->SetReadOnly(true);
    DBGridResult->SetDataSource(SourceResult);
    auto *resultLayout = new QVBoxLayout(TabResult);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->addWidget(DBGridResult);
    DBGridResult->OnDblClick.Set(this, [this](TDBGridEh *) { PopItemRptResultGotoBridgeClick(); });
    DBGridResult->OnRowsHeightChanged.Set(this, [this](TDBGridEh *) { DBGridRowsHeightChanged(); });
    DBGridResult->OnKeyDown.Set(this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) {
        // Enter does the same as a double click; other keys are offered for going back a level.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            handled = true;
            PopItemRptResultGotoBridgeClick();
        } else {
            handled = KeyDownPrevLevel(event->key());
        }
    });
    DBGridResult->OnTitleBtnClick.Set(this, [this](TDBGridEh *grid, int column, TColumnEh *object) {
        if (!object || !object->Title.TitleButton)
            return;
        // Each click moves the marker on: none, smDownEh, smUpEh, none again. SetSortMarkers reads
        // smDownEh as ascending and smUpEh as descending.
        object->Title.SortMarker = object->Title.SortMarker == smNoneEh   ? smDownEh
                                   : object->Title.SortMarker == smDownEh ? smUpEh
                                                                          : smNoneEh;
        grid->SetColumnSortMarker(column, object->Title.SortMarker);
        // Works on the text of the statement last run, not on the stored definition, so the order
        // chosen lasts only for the result on show. RerunReport takes the same text and so keeps
        // it.
        QStringList lines = SqlLines(QueryResult->Sql());
        ReplaceOrderBy(lines, BuildOrderByList(grid->Columns()));
        TWaitCursor wait;
        QueryResult->Close();
        QueryResult->SetStatement(Connection(), lines.join(QStringLiteral("\r\n")), StoredValues());
        QueryResult->Open();
    });

    DBGridParams = new TDBGridEh(TabParams);
    DBGridParams->setObjectName(QStringLiteral("DBGridParams"));
    DBGridParams->SetReadOnly(true);
    DBGridParams->SetRowSelect(true);
    DBGridParams->SetDataSource(SourceParValue);
    DBGridParams->AddColumn(QStringLiteral("RecNo"), QStringLiteral("№ п/п"), 50);
    DBGridParams->AddColumn(QStringLiteral("ParamCaption"), QStringLiteral("Параметр"), 250);
    DBGridParams->AddColumn(QStringLiteral("ParamValue"), QStringLiteral("Значение"), 250);
    auto *paramsLayout = new QVBoxLayout(TabParams);
    paramsLayout->setContentsMargins(0, 0, 0, 0);
    paramsLayout->addWidget(DBGridParams);
    DBGridParams->OnDblClick.Set(this, [this](TDBGridEh *) { EditParamValue(); });
    // A child of the viewport, so that CellRect coordinates apply to it directly; it is destroyed
    // with the grid.
    BtnParamValue = new QToolButton(DBGridParams->viewport());
    BtnParamValue->setObjectName(QStringLiteral("BtnParamValue"));
    BtnParamValue->setText(QStringLiteral("..."));
    BtnParamValue->setToolTip(QStringLiteral("Задание параметра отчета"));
    // Without a focus policy a click on the button leaves the keyboard with the grid.
    BtnParamValue->setFocusPolicy(Qt::NoFocus);
    BtnParamValue->hide();
    ConnectGuarded(BtnParamValue, &QToolButton::clicked, this, [this] { EditParamValue(); });
    // The button is not part of the cell, so whatever can move the cell must place it anew: a
    // change of record or state, scrolling either way, resizing a column, switching tabs. A new
    // way of moving cells needs its own call.
    SourceParValue->OnDataChange.Set(this, [this](TDataSource *, TField *) { PlaceParamValueButton(); });
    SourceParValue->OnStateChange.Set(this, [this](TDataSource *) { PlaceParamValueButton(); });
    ConnectGuarded(DBGridParams->verticalScrollBar(), &QScrollBar::valueChanged, this,
                   [this] { PlaceParamValueButton(); });
    ConnectGuarded(DBGridParams->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                   [this] { PlaceParamValueButton(); });
    ConnectGuarded(DBGridParams->horizontalHeader(), &QHeaderView::sectionResized, this,
                   [this] { PlaceParamValueButton(); });
    ConnectGuarded(PagesReport, &QTabWidget::currentChanged, this, [this] { PlaceParamValueButton(); });
    DBGridParams->OnKeyDown.Set(this, [this](TDBGridEh *, QKeyEvent *event, bool &handled) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_F2) {
            handled = true;
            EditParamValue();
        } else {
            handled = KeyDownPrevLevel(event->key());
        }
    });

    for (TDBGridEh *grid : {DBGridReports, DBGridResult, DBGridParams}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        ConnectGuarded(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &pos) {
            QMenu *popup = grid == DBGridReports ? PopupDBGridReports : PopupPagesReport;
            // The bridge command depends on the current row, so its state is brought up to date
            // just before the menu opens.
            PrepareEditMenu();
            popup->popup(grid->viewport()->mapToGlobal(pos));
        });
    }
}

void TFormReport::CreatePopups()
{
    SetRecordCommands({
        .Edit = {QStringLiteral("Редактировать"), QStringLiteral("Редактирование текущего отчета"),
                 std::bind_front(&TFormReport::ActObjectEditExecute, this)},
        .Insert = {QStringLiteral("Создать"), QStringLiteral("Создание нового отчета"),
                   std::bind_front(&TFormReport::ActObjectInsertExecute, this)},
        .Delete = {QStringLiteral("Удалить"), QStringLiteral("Удаление текущего отчета"),
                   std::bind_front(&TFormReport::ActObjectDeleteExecute, this)},
    });
    ActObjectPrint->setStatusTip(QStringLiteral("Печать списка отчетов"));

    PopupDBGridReports =
        NewObjectPopup(QStringLiteral("PopupDBGridReports"), {ActObjectEdit, ActObjectInsert, ActObjectDelete});
    const TPrintItems list = AddPrintItems(PopupDBGridReports);
    ItemRptHTML = list.Html;
    ItemRptHTML->setObjectName(QStringLiteral("ItemRptHTML"));
    ItemRptExcel = list.Excel;
    ItemRptExcel->setObjectName(QStringLiteral("ItemRptExcel"));

    PopupPagesReport = NewObjectPopup(QStringLiteral("PopupPagesReport"), {}, false);
    PopupPagesReport->addSeparator();
    PopItemRptResultGotoBridge = PopupPagesReport->addAction(QStringLiteral("Перейти на &Мост..."));
    PopItemRptResultGotoBridge->setObjectName(QStringLiteral("PopItemRptResultGotoBridge"));
    PopItemRptResultGotoBridge->setStatusTip(QStringLiteral("Переход к просмотру паспорта моста"));
    ConnectGuarded(PopItemRptResultGotoBridge, &QAction::triggered, this,
                   &TFormReport::PopItemRptResultGotoBridgeClick);
    const TPrintItems result = AddPrintItems(PopupPagesReport);
    // Kept because PrepareEditMenu shows and hides this separator together with the bridge
    // command.
    PopItemRptResultSeparator = result.Separator;
    ItemRptResultHTML = result.Html;
    ItemRptResultHTML->setObjectName(QStringLiteral("ItemRptResultHTML"));
    ItemRptResultExcel = result.Excel;
    ItemRptResultExcel->setObjectName(QStringLiteral("ItemRptResultExcel"));
}

void TFormReport::CreateToolPanels()
{
    PanelDBGridReports =
        NewToolPanel(QStringLiteral("PanelDBGridReports"), {ActObjectEdit, ActObjectInsert, ActObjectDelete,
                                                            DataSetFirst, DataSetPrior, DataSetNext, DataSetLast});
    PanelPagesReport =
        NewToolPanel(QStringLiteral("PanelPagesReport"), {DataSetFirst, DataSetPrior, DataSetNext, DataSetLast});
}

// ---- The protocol ----

void TFormReport::DatabaseOpened()
{
    m_databaseOpen = true;
    // The list is only marked here; ReopenLevelQuery or ReportList reads it again when it is
    // needed.
    m_listStale = true;
    // Values of reports or parameters gone since; a failure leaves them for the next time.
    try {
        RemoveOrphanReportValues(DatabaseByAlias(MainDatabaseName()));
    } catch (const std::exception &) {
    }
}

void TFormReport::DatabaseClosed()
{
    m_databaseOpen = false;
    TFormAnyObj::DatabaseClosed();
    m_bridgeField = nullptr;
    m_shownReport = -1;
    // Released last, after the base class has dealt with the declared data sets, since QueryResult
    // runs its statements over this connection. The next run opens a new one on the files current
    // by then.
    m_connection.reset();
}

// lcReport is the result of one report; lcReports, one letter longer, is the list.
bool TFormReport::ResultView() const
{
    return GetViewKind() == lcReport;
}

void TFormReport::ActivateView(quint8 viewKind)
{
    TFormAnyObj::ActivateView(viewKind);
    QMenu *popup = viewKind == lcReport ? PopupPagesReport : PopupDBGridReports;
    UpdateNavigationActions(viewKind == lcReport ? SourceResult : SourceReport);
    SetBrowserPopupMenu(popup);
    // Comes before the copying, so that the items copied into the object menu already carry their
    // current state.
    PrepareEditMenu();
    CopyPopupItems(popup, GetObjectMenu(), 0);
    UpdateActions();
}

void TFormReport::PrepareEditMenu()
{
    TFormAnyObj::PrepareEditMenu();
    // Two conditions are kept apart: the command is visible when the result has a bridge field at
    // all, and enabled only when the current row holds a number in it and the result tab is in
    // front.
    const bool bridge = m_bridgeField && QueryResult->Active() && !QueryResult->IsEmpty() && !m_bridgeField->IsNull()
                        && PagesReport && PagesReport->currentWidget() == TabResult;
    PopItemRptResultGotoBridge->setVisible(m_bridgeField != nullptr);
    PopItemRptResultSeparator->setVisible(m_bridgeField != nullptr);
    PopItemRptResultGotoBridge->setEnabled(bridge);
    if (ResultView() && GetObjectMenu())
        SyncPopupItems(PopupPagesReport, GetObjectMenu(), 0);
}

void TFormReport::ApplySettings()
{
    TFormAnyObj::ApplySettings();
    SetupGrid(DBGridReports);
    SetupGrid(DBGridParams);
    SetupGrid(DBGridResult);
    // Reads back the row height that DBGridRowsHeightChanged stored when the user changed it. The
    // grid is tested because settings may be applied before the views are built.
    if (const TVelmarodConfig *config = GetConfig(); config && DBGridResult)
        DBGridResult->SetRowLines(config->ReportResultGridRowLines());
}

void TFormReport::DBGridRowsHeightChanged()
{
    if (TVelmarodConfig *config = GetConfig())
        config->SetReportResultGridRowLines(DBGridResult->RowLines());
}

void TFormReport::UpdateActions()
{
    TFormAnyObj::UpdateActions();
    // Deleting needs a current report and write access. Editing is not limited here, because on an
    // empty list ActObjectEditExecute goes on to creating a report.
    ActObjectDelete->setEnabled(CurrentReport() >= 0 && !ReadOnly());
}

QString TFormReport::GetUniqueNameMessage()
{
    return TFormAnyObj::GetUniqueNameMessage() + QStringLiteral("отчета");
}

int TFormReport::GetNameLineIndex()
{
    // Besides giving the index, this brings the editor's common page to the front.
    if (m_editor)
        m_editor->PageReportEdit->setCurrentWidget(m_editor->TabCommon);
    return 0;
}

void TFormReport::RefreshTreeNode()
{
    if (GetViewKind() == lcReports) {
        ReopenList();
        RefreshSelectedNode(GetTreeView());
        return;
    }
    // In the result view the selected tree node is made current again through its level; a node
    // that is no object is left alone.
    QTreeWidget *tree = GetTreeView();
    QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
    if (IsObjectNode(node)) {
        if (auto *level = qobject_cast<TPass_Any *>(LevelOfNode(node)))
            level->MakeCurrent();
    }
}

void TFormReport::ReopenLevelQuery()
{
    if (GetViewKind() == lcReports && (m_listStale || !QueryReport->Active()))
        ReopenList();
}

void TFormReport::Print()
{
    TFormAnyObj::Print();
    PrintView(PrintKind());
}

void TFormReport::PrintView(int kind)
{
    EnsureViews();
    QString caption = BrowserLevelCaption();
    TDBGridEh *grid = DBGridReports;
    // The number passed on with the grid tells the three apart: 40 the list of reports, 41 a
    // result, 42 the parameters.
    int listKind = 40;
    if (ResultView()) {
        if (PagesReport->currentWidget() == TabParams) {
            // A closed query has nothing to print, so the command ends without a message; the same
            // holds for the result below.
            if (!QueryParValue->Active())
                return;
            grid = DBGridParams;
            listKind = 42;
            caption += QStringLiteral(" (параметры)");
        } else {
            if (!QueryResult->Active())
                return;
            grid = DBGridResult;
            listKind = 41;
        }
    }
    // Every kind other than cpkHtml goes to Excel.
    if (kind == TVelmarodConfig::cpkHtml)
        PrintGridToHtml(grid, caption, listKind);
    else
        PrintGridToExcel(grid, caption, listKind);
}

// ---- The list ----

TQuery *TFormReport::ReportList()
{
    if (m_listStale || !QueryReport->Active())
        ReopenList();
    return QueryReport;
}

void TFormReport::ReopenList(qint32 key)
{
    // -1 means "stay on the current report". The key must be read before Close, after which
    // CurrentReport would itself give -1.
    if (key == -1)
        key = CurrentReport();
    QueryReport->DisableControls();
    // The guard switches the controls on again even if opening throws; otherwise the grid would
    // stay frozen.
    const auto enable = qScopeGuard([this] { QueryReport->EnableControls(); });
    QueryReport->Close();
    QueryReport->Open();
    if (key >= 0)
        QueryReport->Locate(QStringLiteral("Rpt_No"), key);
    m_listStale = false;
}

// Gives -1 when the list is closed or empty; callers treat negative numbers as "no report".
qint32 TFormReport::CurrentReport() const
{
    if (!QueryReport->Active() || QueryReport->IsEmpty())
        return -1;
    return QueryReport->FieldByName(QStringLiteral("Rpt_No"))->AsInteger();
}

QString TFormReport::ReportName(qint32 rptNo)
{
    // The current row already has the name; only other reports cost a query. An unknown number
    // gives an empty text.
    if (CurrentReport() == rptNo)
        return QueryReport->FieldByName(QStringLiteral("Rpt_Name"))->AsString();
    const QVariant name = OpenDatabaseByAlias(SystemAlias)
                              ->SelectValue(QStringLiteral("SELECT Rpt_Name FROM Report WHERE Rpt_No = ?"), {rptNo});
    return name.isNull() ? QString() : name.toString();
}

void TFormReport::OpenSystemTables()
{
    // TblReport comes last, since its lookup fields read from TblYesOrNo.
    for (TTable *table : {TblYesOrNo, TblParamType, TblFooter, TblReport}) {
        if (!table->Active())
            table->Open();
    }
}

// ---- Running ----

TReportConnection *TFormReport::Connection()
{
    if (!m_connection || !m_connection->IsOpen()) {
        // Opened as a local first: if Open throws, m_connection does not end up holding a
        // connection that failed to open.
        auto connection = std::make_unique<TReportConnection>();
        TDatabase *system = DatabaseByAlias(SystemAlias);
        // The report's SQL may need the system tables too, so their file is passed along; an empty
        // path stands for a system database that is not connected.
        connection->Open(OpenDatabaseByAlias(MainDatabaseName())->FilePath(),
                         system && system->Connected() ? system->FilePath() : QString());
        m_connection = std::move(connection);
    }
    return m_connection.get();
}

void TFormReport::OpenReportParams(qint32 report, bool syncValues)
{
    TQuery::TParam *param = QueryRptParam->ParamByName(QStringLiteral("Report"));
    // The query is reopened only for another report or when it was closed or unbound. For the same
    // report a Refresh is enough to pick up definitions changed in the editor.
    if (!QueryRptParam->Active() || !param->Bound() || param->Value().toInt() != report) {
        QueryRptParam->Close();
        param->SetAsInteger(report);
        QueryRptParam->Open();
    } else {
        QueryRptParam->Refresh();
    }
    if (!syncValues)
        return;
    QList<QPair<QString, int>> params;
    for (int row = 0; row < QueryRptParam->DisplayRowCount(); ++row)
        params.append(
            {QueryRptParam->RowValue(row, QueryRptParam->FieldByName(QStringLiteral("RP_ParamName"))).toString(),
             QueryRptParam->RowValue(row, QueryRptParam->FieldByName(QStringLiteral("RP_ParamType"))).toInt()});
    // The order matters: the definitions are read first, then ParValue is brought in line with
    // them, and only then are the values opened, so that the rows just added, emptied or deleted
    // are seen as they now are.
    SyncReportValues(OpenDatabaseByAlias(MainDatabaseName()), report, params);
    QueryParValue->Close();
    QueryParValue->ParamByName(QStringLiteral("Report"))->SetAsInteger(report);
    QueryParValue->Open();
}

// Copies every parameter with its type and all four value columns, so the binding can choose by
// type. A closed query gives an empty list.
QList<TReportParamValue> TFormReport::StoredValues() const
{
    QList<TReportParamValue> values;
    if (!QueryParValue->Active())
        return values;
    const auto field = [this](const char *name) {
        return QueryParValue->FieldByName(QLatin1String(name));
    };
    for (int row = 0; row < QueryParValue->DisplayRowCount(); ++row) {
        TReportParamValue value;
        value.Name = QueryParValue->RowValue(row, field("PV_ParamName")).toString();
        value.ValueType = QueryParValue->RowValue(row, field("PV_ValueType")).toInt();
        value.IntegerValue = QueryParValue->RowValue(row, field("PV_IntegerValue"));
        value.FloatValue = QueryParValue->RowValue(row, field("PV_FloatValue"));
        // Dates come as day numbers; the binding takes a date and time.
        const QVariant moment = QueryParValue->RowValue(row, field("PV_DateTimeValue"));
        // A parameter without a date keeps the default DateTimeValue instead of being turned into
        // day 0.
        if (!moment.isNull())
            value.DateTimeValue = DateTimeToQDateTime(moment.toDouble());
        value.CharValue = QueryParValue->RowValue(row, field("PV_CharValue"));
        values.append(value);
    }
    return values;
}

bool TFormReport::RunReport(qint32 rptNo)
{
    // The result is shown in the pages, which the run fills.
    EnsureViews();
    OpenSystemTables();
    // The open table may not yet show a report added since, so one Refresh and a second search
    // follow. If that fails too, false is returned before anything on show has been changed.
    if (!TblReport->Locate(QStringLiteral("Rpt_No"), rptNo)) {
        TblReport->Refresh();
        if (!TblReport->Locate(QStringLiteral("Rpt_No"), rptNo))
            return false;
    }
    TWaitCursor wait;
    const auto field = [this](const char *name) {
        return TblReport->FieldByName(QLatin1String(name));
    };
    const QString name = field("Rpt_Name")->AsString();
    const QString sql = field("Rpt_SQL")->AsString();
    m_includeRecNo = field("Rpt_IncludeRecNo")->AsInteger() == 1;
    m_includeFooter = field("Rpt_IncludeFooter")->AsInteger() == 1;
    m_changeOrder = field("Rpt_ChangeOrder")->AsInteger() == 1;
    m_autoFit = field("Rpt_AutoFitColWidths")->AsInteger() == 1;
    const TReportFieldList fields = ReadFieldListBlob(ValueOf(field("Rpt_Fields")));
    const TReportColumnList columns = ReadColumnListBlob(ValueOf(field("Rpt_Columns")));

    DBGridParams->SetDataSource(nullptr);
    DBGridResult->setUpdatesEnabled(false);
    PagesReport->setUpdatesEnabled(false);
    // Runs on every way out, exceptions included, so that a failed run does not leave the pages
    // with painting switched off or the parameter grid without its data.
    const auto restore = qScopeGuard([this] {
        DBGridParams->SetDataSource(SourceParValue);
        DBGridResult->setUpdatesEnabled(true);
        PagesReport->setUpdatesEnabled(true);
        DBGridResult->update();
    });
    // Holds -1 until the run has succeeded, so that after a failure RerunReport does not repeat a
    // half-built result.
    m_shownReport = -1;
    OpenReportParams(rptNo, true);
    // A report without parameters has its second tab hidden; the result tab is brought to the
    // front first, so the hidden tab is not the current one.
    const bool hasValues = !QueryParValue->IsEmpty();
    if (!hasValues)
        PagesReport->setCurrentWidget(TabResult);
    PagesReport->setTabVisible(PagesReport->indexOf(TabParams), hasValues);

    // The grid is detached and the query closed before CreateResultFields destroys the old fields,
    // which the grid's columns would otherwise still refer to.
    DBGridResult->SetDataSource(nullptr);
    QueryResult->Close();
    CreateResultFields(fields, name);
    QueryResult->SetStatement(Connection(), sql, StoredValues());
    DBGridResult->ClearColumns();
    QueryResult->Open();
    // The stored field list may name no bridge field. Once the query is open, its actual fields
    // are searched as well, and the first match is taken.
    if (!m_bridgeField)
        for (TField *result : QueryResult->Fields()) {
            if (IsBridgeNumberField(result)) {
                m_bridgeField = result;
                break;
            }
        }
    DBGridResult->SetDataSource(SourceResult);
    SetupResultColumns(columns);
    m_shownReport = rptNo;
    PrepareEditMenu();
    return true;
}

// Repeats the result on show with the values now stored, keeping its fields, columns and chosen
// order. Does nothing if no run has succeeded since the database was opened.
void TFormReport::RerunReport()
{
    if (m_shownReport < 0)
        return;
    TWaitCursor wait;
    QueryParValue->Refresh();
    DBGridResult->SetDataSource(nullptr);
    // Attaches the grid again even when the statement fails, as it may with a value the query
    // cannot use.
    const auto attach = qScopeGuard([this] { DBGridResult->SetDataSource(SourceResult); });
    const QString sql = QueryResult->Sql();
    QueryResult->Close();
    QueryResult->SetStatement(Connection(), sql, StoredValues());
    QueryResult->Open();
}

void TFormReport::CreateResultFields(const TReportFieldList &fields, const QString &report)
{
    // Cleared before the fields, because it points at one of them and would dangle.
    m_bridgeField = nullptr;
    QueryResult->ClearFields();
    // A handler left from the previous report would go on computing RecNo for a result that may
    // not have that field.
    QueryResult->OnCalcFields.Clear();
    if (m_includeRecNo) {
        QueryResult->AddField(std::make_unique<TIntegerField>(QStringLiteral("RecNo"), 0, fkCalculated))
            ->SetDisplayLabel(QStringLiteral("№ п/п"));
        QueryResult->OnCalcFields.Set(this, [](TDataSet *dataSet) { CalcRecNo(dataSet); });
    }
    for (const TReportFieldItem &item : fields) {
        // The name alone decides, in any case of letters: a field "BeginKilometer" is marked as a
        // kilometre and may get another field class than its type alone would give.
        const bool kilometre = item.Name.toLower().contains(QLatin1String("kilometer"));
        TField *field = QueryResult->AddField(ReportFieldClass(item.Type, kilometre, item.Name, report));
        field->SetDisplayLabel(item.Name);
        // Only the first bridge number counts if a result has several.
        if (!m_bridgeField && IsBridgeNumberField(field))
            m_bridgeField = field;
    }
}

void TFormReport::SetupResultColumns(const TReportColumnList &columns)
{
    DBGridResult->setUpdatesEnabled(false);
    const auto resume = qScopeGuard([this] { DBGridResult->setUpdatesEnabled(true); });
    // Off while columns are added, so that the widths set below are not redistributed each time;
    // the report's own setting is applied at the end.
    DBGridResult->SetAutoFitColWidths(false);
    DBGridResult->ClearColumns();
    DBGridResult->SetFooterRowCount(m_includeFooter ? 1 : 0);
    const QFontMetrics metrics(DBGridResult->font());
    // The grid may not be laid out yet: the panel it is shown in gives the room.
    int room = DBGridResult->isVisible() ? DBGridResult->viewport()->width() : 0;
    if (QWidget *panel = GetRightPanel(); panel && room < 100)
        room = panel->width();
    // A column may take three quarters of the room: 750 of 1000 pixels, or 600 when less than 100
    // is known and 800 is assumed. The result stays at or above 35, as std::clamp needs an upper
    // bound not below the lower.
    const int widest = std::max(35, (room < 100 ? 800 : room) * 3 / 4);
    const auto pixels = [&](int chars) {
        // Widths are stored in characters. With a digit 8 pixels wide, 15 characters give 15 * 8 +
        // 4 = 124 pixels.
        return std::clamp(chars * metrics.horizontalAdvance(u'0') + 4, 35, widest);
    };
    // Counts data fields only, so that RecNo, which has no stored column, does not shift the
    // pairing of fields with columns.
    int item = 0;
    for (TField *field : QueryResult->Fields()) {
        if (field->FieldName() == QLatin1String("RecNo") && field->Calculated()) {
            TColumnEh *column = DBGridResult->AddColumn(field->FieldName(), field->DisplayLabel(), pixels(7));
            if (m_includeFooter)
                column->Footer.ValueType = fvtCount;
            continue;
        }
        if (field->FieldKind() != fkData)
            continue;
        const TReportColumnItem *stored = item < columns.size() ? &columns[item] : nullptr;
        // Advanced before a column can be skipped: with stored widths 10, 0, 20 for A, B, C, field
        // B gets no column and C still finds its 20.
        ++item;
        // A field beyond the stored list gets 15 characters; a stored width of 0 hides the field.
        int width = stored ? stored->Width : 15;
        if (width == 0)
            continue;
        const QString caption = stored && !stored->Caption.isEmpty() ? stored->Caption : field->FieldName();
        field->SetDisplayLabel(caption);
        TColumnEh *column = DBGridResult->AddColumn(field->FieldName(), caption, pixels(width));
        // Memo and blob columns get no sort button, even when the report allows its order to be
        // changed.
        column->Title.TitleButton = m_changeOrder && field->DataType() != ftMemo && field->DataType() != ftBlob;
        if (field->DataType() != ftString && field->DataType() != ftMemo)
            column->Alignment = taRightJustify;
        if (m_includeFooter && stored) {
            // FooterNo 1 counts the rows and 2 adds up the column; any other number leaves the
            // footer cell empty.
            if (stored->FooterNo == 1)
                column->Footer.ValueType = fvtCount;
            else if (stored->FooterNo == 2)
                column->Footer.ValueType = fvtSum;
        }
    }
    try {
        // The markers only show the order the SQL already has, so an error in reading it is
        // dropped and the result still appears.
        SetSortMarkers();
    } catch (const std::exception &) {
    }
    DBGridResult->SetAutoFitColWidths(m_autoFit);
}

void TFormReport::SetSortMarkers()
{
    const QStringList lines = SqlLines(QueryResult->Sql());
    if (!QueryHasOrderBy(lines))
        return;
    // Numbers in an order clause count the columns of the SELECT, so the calculated RecNo must be
    // left out.
    QList<TField *> dataFields;
    for (TField *field : QueryResult->Fields())
        if (field->FieldKind() == fkData)
            dataFields << field;
    // Expects the order list to stand alone on the last line. "Name, 3 DESC" marks the column Name
    // as ascending and that of the third data field as descending.
    for (const QString &entry : lines.last().split(u',')) {
        const QStringList tokens = entry.split(u' ', Qt::SkipEmptyParts);
        if (tokens.isEmpty())
            return;
        QString name = tokens[0].left(25);
        const TField *field = nullptr;
        if (name[0].isDigit()) {
            // Positions start at 1. A text that is no whole number gives 0, falls outside the
            // range and finds no field.
            const int number = name.toInt();
            if (number >= 1 && number <= dataFields.size())
                field = dataFields[number - 1];
        } else {
            // "T.Field" names the result field "Field".
            if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
                name = name.mid(dot + 1);
            field = QueryResult->FindField(name);
        }
        TColumnEh *column = field ? DBGridResult->FindColumn(field->FieldName()) : nullptr;
        // Stops at the first entry without a column, for example a field hidden by width 0;
        // markers set so far stay and later entries get none.
        if (!column)
            return;
        const bool descending = tokens.size() > 1 && tokens[1].toUpper().contains(QLatin1String("DESC"));
        column->Title.SortMarker = descending ? smUpEh : smDownEh;
        DBGridResult->SetColumnSortMarker(column->Index(), column->Title.SortMarker);
    }
}

TTable *TFormReport::LookupTable(int code)
{
    const TReportLookupInfo info = ReportLookupInfo(code, MainDatabaseName(), SystemAlias);
    if (!info.IsValid())
        return nullptr;
    // A reference into the map: assigning to it below stores the table, so each code gets one
    // table, which is used again on later calls.
    TTable *&table = m_lookupTables[code];
    if (!table) {
        table = new TTable(this);
        table->setObjectName(QStringLiteral("TblLookup%1").arg(code));
        table->SetDatabaseName(info.DatabaseName);
        table->SetTableName(info.TableName);
        table->SetIndexFieldNames(info.ResultField);
        // It reopens on the next database when a value is shown.
        DeclareDataSets({table});
    }
    // Also covers a table made earlier that was closed together with its database.
    if (!table->Active())
        table->Open();
    return table;
}

QString TFormReport::LookupText(int code, const QVariant &key)
{
    if (key.isNull())
        return {};
    const TReportLookupInfo info = ReportLookupInfo(code, MainDatabaseName(), SystemAlias);
    TTable *table = LookupTable(code);
    // A code without a lookup table gives a visible note instead of an error; code 7 shows
    // "Lookup-поле типа 7".
    if (!table)
        return Format(QStringLiteral("Lookup-поле типа %d"), {code});
    const QVariant result = table->Lookup(info.KeyField, key, info.ResultField);
    // Only a text counts as found; a key that is not in the table gives an empty string.
    return result.typeId() == QMetaType::QString ? result.toString() : QString();
}

// Fills the shown value of a row from whichever column its type uses. The kind of display then
// chooses the form: a name from a lookup table, a kilometre, a date or the field's own text.
void TFormReport::ReportValuesCalcFields(TDataSet *dataSet)
{
    CalcRecNo(dataSet);
    const int type = dataSet->FieldByName(QStringLiteral("PV_ValueType"))->AsInteger();
    const QString valueField = ReportValueField(type);
    TField *text = dataSet->FieldByName(QStringLiteral("ParamValue"));
    const TReportParamKind *kind = FindReportParamKind(type);
    // A type must be known to both helpers; otherwise the cell shows the mark, and the other
    // parameters are still displayed.
    if (!kind || valueField.isEmpty()) {
        text->SetAsString(QStringLiteral("*** BAD PARAM TYPE ***"));
        return;
    }
    const TField *value = dataSet->FieldByName(valueField);
    switch (kind->Display) {
    case TReportValueDisplay::List:
        try {
            text->SetAsString(LookupText(type, ValueOf(value)));
        } catch (const std::exception &) {
            text->SetAsString(QString());
        }
        return;
    case TReportValueDisplay::Kilometre:
        // Null is tested first, so that a value not given does not look like kilometre 0.
        text->SetAsString(value->IsNull() ? QString() : FormatKilometre(value->AsFloat()));
        return;
    case TReportValueDisplay::Date:
        if (!value->IsNull()) {
            text->SetAsString(DateToStr(value->AsDateTime()));
            return;
        }
        // A date not given leaves the switch and takes the field's own text, the same way as a
        // plain value.
        break;
    case TReportValueDisplay::Text:
        break;
    }
    text->SetAsString(value->DisplayText());
}

QString TFormReport::ValueText() const
{
    return QueryParValue->Active() && !QueryParValue->IsEmpty()
               ? QueryParValue->FieldByName(QStringLiteral("ParamValue"))->AsString()
               : QString();
}

void TFormReport::PlaceParamValueButton()
{
    if (!BtnParamValue)
        return;
    // RecNo counts from 1 and grid rows from 0, so record 3 is row 2. With no record the row is -1
    // and the button is hidden.
    const int row = QueryParValue->Active() && !QueryParValue->IsEmpty() ? QueryParValue->RecNo() - 1 : -1;
    // Column 2 is ParamValue, the third one added in CreateGrids; changing the order there means
    // changing this index.
    const QRect cell = row >= 0 && DBGridParams->ColumnCount() > 2 ? DBGridParams->CellRect(row, 2) : QRect();
    if (!cell.isValid() || !DBGridParams->viewport()->rect().intersects(cell)) {
        BtnParamValue->hide();
        return;
    }
    const int side = cell.height();
    // A square at the right end of the cell. QRect::right() is the last pixel inside, hence the +
    // 1: a cell from 300 to 549 and 20 high puts the button at 530 to 549.
    BtnParamValue->setGeometry(cell.right() - side + 1, cell.top(), side, side);
    BtnParamValue->show();
    BtnParamValue->raise();
}

void TFormReport::EditParamValue()
{
    if (!QueryParValue->Active() || QueryParValue->IsEmpty() || ReadOnly())
        return;
    // A read-only form ends above without a word, while a read-only database is explained to the
    // user, since the value could not be stored.
    if (DatabaseByAlias(MainDatabaseName())->ReadOnly()) {
        ShowMessageBox(QStringLiteral("База данных открыта только для чтения: значение параметра не может быть "
                                      "сохранено."),
                       QStringLiteral("Задание параметра отчета"), MB_OK | MB_ICONWARNING);
        return;
    }
    TFormReportParamEdit dialog(this);
    // Only OK repeats the query; after a cancel the result on show stays.
    if (dialog.Execute() != mrOk)
        return;
    RerunReport();
}

void TFormReport::PopItemRptResultGotoBridgeClick()
{
    // Repeats the conditions of the menu command, because a double click and Enter arrive here
    // without passing through the menu.
    if (!m_bridgeField || !QueryResult->Active() || QueryResult->IsEmpty() || m_bridgeField->IsNull())
        return;
    // Read before the question is shown, so the answer applies to the row it was asked about.
    const qint32 bridge = m_bridgeField->AsInteger();
    if (ShowMessageBox(QStringLiteral("Перейти к просмотру паспорта текущего моста?"),
                       QStringLiteral("Переход к текущему мосту"), MB_YESNOCANCEL | MB_ICONQUESTION)
        != IDYES)
        return;
    // A browser of another class makes this a null pointer, and nothing happens.
    if (auto *main = dynamic_cast<TFormMain *>(Browser()))
        main->GotoBridge(bridge);
}

// ---- Editing ----

void TFormReport::BeforePostReport(TDataSet *dataSet)
{
    StampEditDate(dataSet);
    TField *name = dataSet->FieldByName(QStringLiteral("Rpt_Name"));
    // A name of spaces only counts as empty as well, so no report is stored without a readable
    // name.
    if (name->AsString().trimmed().isEmpty())
        name->SetAsString(QStringLiteral("Без названия"));
    // The rest comes from the open editor; a post without one only gets the date stamp and the
    // name.
    if (!m_editor)
        return;
    // The SQL is applied before the columns and fields are gathered. The two blobs written last
    // are the ones RunReport reads back to build the fields and columns of a result.
    m_editor->ApplySql();
    m_editor->SaveParams();
    dataSet->FieldByName(QStringLiteral("Rpt_Columns"))->SetValue(ColumnListBlob(m_editor->BuildColumnItems()));
    dataSet->FieldByName(QStringLiteral("Rpt_Fields"))->SetValue(FieldListBlob(m_editor->BuildFieldItems()));
}

void TFormReport::PostReport()
{
    // Post calls BeforePostReport, so what that handler writes to the system database falls into
    // the same transaction as the report itself.
    TTransaction transaction(OpenDatabaseByAlias(SystemAlias));
    TblReport->Post();
    transaction.Commit();
}

bool TFormReport::ShowEditor(const QString &caption, bool readOnly)
{
    TFormReportEdit editor(this);
    m_editor = &editor;
    // Declared after the editor and so destroyed before it: m_editor is already null when the
    // editor goes.
    const auto clear = qScopeGuard([this] { m_editor = nullptr; });
    m_posted = false;
    editor.setWindowTitle(caption);
    editor.SetReadOnly(readOnly);
    editor.ShowModal();
    // Still editing means that the last changes were not saved. They are cancelled here, which
    // also drops a row appended by ActObjectInsertExecute.
    if (TblReport->Editing())
        TblReport->Cancel();
    // Reports whether a post took place, not how the window was closed: saving and then closing
    // with Cancel still counts.
    return m_posted;
}

void TFormReport::ActObjectInsertExecute()
{
    if (ReadOnly())
        return;
    OpenSystemTables();
    // The lock is taken before the number is worked out, so that another user cannot be given the
    // same one; the guard releases it on every way out.
    OpenTableLocked(TblReport);
    const auto unlock = qScopeGuard([this] { UnlockTableQuietly(TblReport); });
    TblReport->Append();
    TblReport->FieldByName(QStringLiteral("Rpt_No"))->SetAsInteger(NextTableId(TblReport));
    if (!ShowEditor(QStringLiteral("Создание нового отчета"), false))
        return;
    const qint32 key = TblReport->FieldByName(QStringLiteral("Rpt_No"))->AsInteger();
    const QString name = TblReport->FieldByName(QStringLiteral("Rpt_Name"))->AsString();
    ReopenList(key);
    TPass_Any *level = ReportsLevel(GetTreeView());
    // A level with nothing but its placeholder has not been filled yet, so no single node is added
    // to it.
    if (level && !level->HasOnlyPlaceholder())
        if (auto *records = dynamic_cast<IRecordFolder *>(level))
            records->AddRecordNode(key, name);
}

void TFormReport::ActObjectEditExecute()
{
    const qint32 key = CurrentReport();
    if (key < 0) {
        // On an empty list the command creates a report instead, provided writing is allowed.
        if (!ReadOnly())
            ActObjectInsertExecute();
        return;
    }
    OpenSystemTables();
    const bool readOnly = ReadOnly();
    if (!readOnly)
        OpenTableLocked(TblReport);
    // Releases the lock only if it was taken: a read-only form views the report without locking.
    const auto unlock = qScopeGuard([this, readOnly] {
        if (!readOnly)
            UnlockTableQuietly(TblReport);
    });
    // The report may have been deleted since the list was read; the list is then read again and no
    // editor opens.
    if (!TblReport->Locate(QStringLiteral("Rpt_No"), key)) {
        ReopenList();
        return;
    }
    if (!readOnly)
        TblReport->Edit();
    if (ShowEditor(readOnly ? QStringLiteral("Просмотр отчета") : QStringLiteral("Редактирование отчета"), readOnly)) {
        ReopenList(key);
        // Carries a changed name over to the tree; there may be no node yet if the level was not
        // filled.
        if (QTreeWidgetItem *node = ReportsLevel(GetTreeView()) ? ReportsLevel(GetTreeView())->FindChild(key) : nullptr)
            node->setText(0, TblReport->FieldByName(QStringLiteral("Rpt_Name"))->AsString());
    }
}

void TFormReport::ActObjectDeleteExecute()
{
    const qint32 key = CurrentReport();
    if (key < 0 || ReadOnly())
        return;
    const QString name = QueryReport->FieldByName(QStringLiteral("Rpt_Name"))->AsString();
    const QString question = QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить ")
                             + Format(QStringLiteral("отчет \"%s\"?"), {name});
    // The second button, No, is preselected, and anything but Yes leaves the report alone.
    if (ShowMessageBox(question, QStringLiteral("Удаление отчета"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    TWaitCursor wait;
    TDatabase *system = OpenDatabaseByAlias(SystemAlias);
    DeleteReport(system, key);
    // The rows were deleted by direct SQL, so open tables on Report and RptParam must be refreshed
    // to stop showing them.
    RefreshOpenTables(system, {QStringLiteral("Report"), QStringLiteral("RptParam")});
    if (TPass_Any *level = ReportsLevel(GetTreeView()))
        delete level->FindChild(key);
    // Moves to a neighbouring report, as the deleted key can no longer be located. The list has
    // just been read, so it is not stale.
    ReopenQueryAtNeighbour(GetTreeView(), QueryReport);
    m_listStale = false;
}
