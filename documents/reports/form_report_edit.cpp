/*
 * The editor dialog of one report: it loads the SQL text, parameters and result columns of the
 * record being edited and brings both lists in line with the statement. LoadLists fills the memo
 * and two in-memory tables; ApplySql then checks the text, has the report connection examine it,
 * and calls MakeParams and MakeFields, which keep the user's captions, types, widths and totals
 * where a name still matches. SaveParams and the Build methods turn the lists back into their
 * stored form. While m_busy is set, the lists and memo are being written by the code itself, so
 * their change handlers and row bans stand aside.
 */
#include "documents/reports/form_report_edit.h"

#include "documents/reports/form_report.h"
#include "documents/reports/report_params.h"
#include "documents/reports/report_sql.h"
#include "framework/dialogs/form_options.h"
#include "framework/forms/form_buttons.h"
#include "framework/routines/data_utils.h"
#include "framework/settings/config.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/grid/db_grid.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <sqlite3.h>

namespace {

const QString SystemAlias = QStringLiteral("PSystemDB");

// A lookup column of an editor grid: a name typed or picked sets the key of that name.
class TNameLookupField : public TStringField
{
public:
    TNameLookupField(const QString &name, int size)
        : TStringField(name, size, fkLookup)
    {}
    // The lookup runs backwards here: the text is searched in LookupResultField, and the key found
    // is written to KeyFields of the field's own data set. That is why KeepListsToSql watches the
    // key fields and not the name columns.
    void SetText(const QString &text) override
    {
        TDataSet *own = DataSet();
        if (!own || !LookupDataSet)
            return;
        // A null key means that the name is not in the list; the exception leaves the row's old
        // key as it was.
        const QVariant key = LookupDataSet->Lookup(LookupResultField, text, LookupKeyFields);
        if (key.isNull())
            throw Exception(Format(QStringLiteral("Значение \"%s\" отсутствует в списке."), {text}));
        own->FieldByName(KeyFields)->SetValue(key);
    }
};

// A copy of one parameters row, used to compare the list before and after a change of the SQL.
// Type stays a QVariant because null, a type not chosen yet, must survive the rebuild of the list.
struct TParamRow
{
    QString Name;
    QString Title;
    QVariant Type;
    bool operator==(const TParamRow &) const = default;
};

// A copy of one result-field row. MakeFields fills it by position, so the order of the members
// matters; the defaulted comparison covers all five, and a difference in one of them makes the
// record count as changed.
struct TFieldRow
{
    QString Name;
    QString Label;
    int Width = 0;
    int FooterNo = 0;
    int Type = 0;
    bool operator==(const TFieldRow &) const = default;
};

// The names are read once by row number, and a table opened here stays open, which the lookup
// fields on the same table also need.
QStringList PickNames(TTable *table, const QString &field)
{
    QStringList names;
    if (!table->Active())
        table->Open();
    const TField *name = table->FieldByName(field);
    for (int row = 0; row < table->DisplayRowCount(); ++row)
        names << table->RowValue(row, name).toString();
    return names;
}

// The first number after an opening bracket: "VARCHAR(25)" gives 25, "DECIMAL(10,2)" gives 10, and
// "INTEGER", which has none, gives 0.
int DeclaredSize(const QString &declared)
{
    static const QRegularExpression size(QStringLiteral("\\((\\d+)"));
    const QRegularExpressionMatch match = size.match(declared);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// A sum only adds numbers.
bool SummableType(int type)
{
    // The codes listed are the ones without a sum, so a new type that is not a number must be
    // added here, or ListRowChanged will let a sum stand on it. Code 0 is a type not determined.
    return !(type == 0 || type == 1 || type == 9 || type == 11 || type == 12 || type == 15 || type == 16);
}

} // namespace

// The starting width of a column that is new to the list; a row already there keeps the width the
// user gave it.
int ReportDisplayWidth(int type, int size)
{
    switch (type) {
    case 1:
        // For type 1 the declared size counts up to 40: 25 gives 25, 100 gives 40, and no declared
        // size gives 20.
        return size > 0 ? std::min(size, 40) : 20;
    case 2:
        return 6;
    case 3:
        return 10;
    case 6:
    case 7:
        return 12;
    case 9:
        return 10;
    case 11:
        return 18;
    default:
        return 30;
    }
}

// The order matters: the SQL page and the grids need the tabs of MakePages, and KeepListsToSql and
// MakeGrids need both in-memory tables. The record edited is that of the owner's TblReport, not a
// copy, so a change made here is seen there.
TFormReportEdit::TFormReportEdit(TFormReport *owner)
    : TFormDlgInput(owner)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("FormReportEdit"));
    setProperty("HelpContext", 11050);
    resize(640, 480);
    DBTitlesEditForm.SetTableName(QStringLiteral("Report"));

    MakePages();
    MakeSqlPage();
    MakeParamsTable();
    MakeFieldsTable();
    KeepListsToSql();
    MakeGrids();
    MakeFileButtons();
    EditDataSet = m_owner->TblReport;
}

// The four pages; the general data of the input dialog go on the first.
void TFormReportEdit::MakePages()
{
    PageReportEdit = new QTabWidget(this);
    PageReportEdit->setObjectName(QStringLiteral("PageReportEdit"));
    const auto tab = [this](const char *name, const QString &caption, int help) {
        auto *page = new QWidget;
        page->setObjectName(QLatin1String(name));
        page->setProperty("HelpContext", help);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(2, 2, 2, 2);
        // The page is made without a parent; addTab gives it one, and with it an owner.
        PageReportEdit->addTab(page, caption);
        return page;
    };
    TabCommon = tab("TabCommon", QStringLiteral("Общие данные"), 11060);
    TabSQL = tab("TabSQL", QStringLiteral("SQL"), 11070);
    TabParams = tab("TabParams", QStringLiteral("Параметры"), 11080);
    TabFields = tab("TabFields", QStringLiteral("Поля"), 11090);
    // The cast is unchecked and relies on the base dialog having a vertical layout. PnlInput
    // leaves that layout for the first tab, and the tabs take its place at the top with all the
    // stretch.
    auto *main = static_cast<QVBoxLayout *>(layout());
    main->removeWidget(PnlInput);
    TabCommon->layout()->addWidget(PnlInput);
    main->insertWidget(0, PageReportEdit, 1);
}

// The SQL text in a fixed font; a change marks the record changed.
void TFormReportEdit::MakeSqlPage()
{
    DBMemoSQL = new QPlainTextEdit(TabSQL);
    DBMemoSQL->setObjectName(QStringLiteral("DBMemoSQL"));
    DBMemoSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    DBMemoSQL->setFont(mono);
    TabSQL->layout()->addWidget(DBMemoSQL);
    // The signal also comes from setPlainText, so loading and tidying the text run under m_busy.
    // The handler only puts the record into edit; the text itself reaches Rpt_SQL in TakeSqlText.
    ConnectGuarded(DBMemoSQL, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_busy && !m_readOnly)
            MarkRecordChanged();
    });
}

// The parameters list, its type named through the parameter types.
void TFormReportEdit::MakeParamsTable()
{
    TTable *types = m_owner->TblParamType;
    MemTblParams = new TMemTable(this);
    MemTblParams->setObjectName(QStringLiteral("MemTblParams"));
    MemTblParams->AddField(std::make_unique<TStringField>(QStringLiteral("Prm_Name"), 25))
        ->SetDisplayLabel(QStringLiteral("Параметр"));
    MemTblParams->AddField(std::make_unique<TStringField>(QStringLiteral("Prm_Title"), 100))
        ->SetDisplayLabel(QStringLiteral("Заголовок"));
    MemTblParams->AddField(std::make_unique<TIntegerField>(QStringLiteral("Prm_FieldType")))
        ->SetDisplayLabel(QStringLiteral("Тип"));
    // The name is not stored in the row: it is found from Prm_FieldType, and a name typed in this
    // column is turned back into that key.
    auto *typeName = MemTblParams->AddField(std::make_unique<TNameLookupField>(QStringLiteral("Prm_LookType"), 40));
    typeName->SetDisplayLabel(QStringLiteral("Тип"));
    typeName->KeyFields = QStringLiteral("Prm_FieldType");
    typeName->LookupDataSet = types;
    typeName->LookupKeyFields = QStringLiteral("TypeNo");
    typeName->LookupResultField = QStringLiteral("TypeName");
    MemTblParams->AddField(std::make_unique<TIntegerField>(QStringLiteral("Prm_No"), 0, fkCalculated))
        ->SetDisplayLabel(QStringLiteral("№ п/п"));
    // The number is the row's place in the list, worked out again for each row, so it need not be
    // kept up when the list is rebuilt.
    MemTblParams->OnCalcFields.Set(this, [](TDataSet *dataSet) {
        dataSet->FieldByName(QStringLiteral("Prm_No"))->SetAsInteger(dataSet->RecNo());
    });
}

// The result fields list, its total named through the footer kinds.
void TFormReportEdit::MakeFieldsTable()
{
    TTable *footers = m_owner->TblFooter;
    MemTblFields = new TMemTable(this);
    MemTblFields->setObjectName(QStringLiteral("MemTblFields"));
    MemTblFields->AddField(std::make_unique<TStringField>(QStringLiteral("Fld_FieldName"), 25))
        ->SetDisplayLabel(QStringLiteral("Поле"));
    MemTblFields->AddField(std::make_unique<TStringField>(QStringLiteral("Fld_DisplayLabel"), 100))
        ->SetDisplayLabel(QStringLiteral("Заголовок"));
    MemTblFields->AddField(std::make_unique<TIntegerField>(QStringLiteral("Fld_Width")))
        ->SetDisplayLabel(QStringLiteral("Ширина"));
    MemTblFields->AddField(std::make_unique<TIntegerField>(QStringLiteral("Fld_FooterNo")))->SetVisible(false);
    // This field has no grid column. ListRowChanged reads it to decide whether a sum may stand,
    // and MakeFields compares it with the type the statement now gives.
    MemTblFields->AddField(std::make_unique<TIntegerField>(QStringLiteral("Fld_FieldType")));
    auto *footerName = MemTblFields->AddField(std::make_unique<TNameLookupField>(QStringLiteral("Fld_FooterName"), 40));
    footerName->SetDisplayLabel(QStringLiteral("Итог"));
    footerName->KeyFields = QStringLiteral("Fld_FooterNo");
    footerName->LookupDataSet = footers;
    footerName->LookupKeyFields = QStringLiteral("FooterNo");
    footerName->LookupResultField = QStringLiteral("FooterName");
    MemTblFields->AddField(std::make_unique<TIntegerField>(QStringLiteral("Fld_No"), 0, fkCalculated))
        ->SetDisplayLabel(QStringLiteral("№ п/п"));
    MemTblFields->OnCalcFields.Set(this, [](TDataSet *dataSet) {
        dataSet->FieldByName(QStringLiteral("Fld_No"))->SetAsInteger(dataSet->RecNo());
    });
}

// Neither list takes a row of the user's, and an edit of one is posted once its cell is written.
void TFormReportEdit::KeepListsToSql()
{
    // The lists follow the SQL: the user changes captions, types, widths and totals only.
    for (TMemTable *table : {MemTblParams, MemTblFields}) {
        // Abort stops the insert without a message. The code's own Append calls pass because they
        // run with m_busy set; an Append outside it would be stopped here as well.
        table->BeforeInsert.Set(this, [this](TDataSet *) {
            if (!m_busy)
                Abort();
        });
        table->BeforeDelete.Set(this, [this](TDataSet *) {
            if (!m_busy)
                Abort();
        });
    }
    for (const auto &[table, field] : {std::pair{MemTblParams, "Prm_Title"}, std::pair{MemTblParams, "Prm_FieldType"},
                                       std::pair{MemTblFields, "Fld_DisplayLabel"},
                                       std::pair{MemTblFields, "Fld_Width"}, std::pair{MemTblFields, "Fld_FooterNo"}}) {
        TMemTable *owner = table;
        // The type and the total are watched through their key fields, since TNameLookupField
        // writes there. The timer has the form as its context, so a call still waiting is dropped
        // when the form is destroyed.
        table->FieldByName(QLatin1String(field))->OnChange.Set(this, [this, owner](TField *) {
            // m_changing is set while ListRowChanged fills in a caption or clears a total; without
            // this test its own writes would queue another call.
            if (m_busy || m_changing)
                return;
            // Posted once the grid has finished writing the cell.
            QTimer::singleShot(0, this, [this, owner] { Guard(this, [&] { ListRowChanged(owner); }); });
        });
    }
}

// The grids of both lists.
void TFormReportEdit::MakeGrids()
{
    const auto grid = [this](const char *name, QWidget *page, TMemTable *table) {
        auto *source = new TDataSource(this);
        source->SetDataSet(table);
        auto *result = new TDBGridEh(page);
        result->setObjectName(QLatin1String(name));
        result->SetDataSource(source);
        result->SetEditing(true);
        result->SetRowLines(2);
        result->SetFooterRowCount(1);
        // Only updates are offered in the grid, in line with the insert and delete bans set on the
        // tables.
        result->AllowedOperations = alopUpdateEh;
        page->layout()->addWidget(result);
        return result;
    };
    TTable *types = m_owner->TblParamType;
    TTable *footers = m_owner->TblFooter;
    DBGridParams = grid("DBGridParams", TabParams, MemTblParams);
    // The order of these columns counts: MakeParams selects the type column by its index, 3.
    TColumnEh *number = DBGridParams->AddColumn(QStringLiteral("Prm_No"), QStringLiteral("№ п/п"), 45);
    number->Footer.ValueType = fvtCount;
    DBGridParams->AddColumn(QStringLiteral("Prm_Name"), QStringLiteral("Параметр"), 120)->ReadOnly = true;
    DBGridParams->AddColumn(QStringLiteral("Prm_Title"), QStringLiteral("Заголовок"), 220);
    DBGridParams->AddColumn(QStringLiteral("Prm_LookType"), QStringLiteral("Тип"), 160)->PickList =
        PickNames(types, QStringLiteral("TypeName"));
    DBGridFields = grid("DBGridFields", TabFields, MemTblFields);
    DBGridFields->AddColumn(QStringLiteral("Fld_No"), QStringLiteral("№ п/п"), 45)->Footer.ValueType = fvtCount;
    DBGridFields->AddColumn(QStringLiteral("Fld_FieldName"), QStringLiteral("Поле"), 120)->ReadOnly = true;
    DBGridFields->AddColumn(QStringLiteral("Fld_DisplayLabel"), QStringLiteral("Заголовок"), 220);
    DBGridFields->AddColumn(QStringLiteral("Fld_Width"), QStringLiteral("Ширина"), 60)->Alignment = taRightJustify;
    DBGridFields->AddColumn(QStringLiteral("Fld_FooterName"), QStringLiteral("Итог"), 100)->PickList =
        PickNames(footers, QStringLiteral("FooterName"));
}

// "Сохранить" and the file menu before the dialog's own buttons.
void TFormReportEdit::MakeFileButtons()
{
    // Despite its name, this button posts the report and leaves the dialog open.
    BtnTest = MakeButton(PnlBottom, QStringLiteral("BtnTest"), QStringLiteral("Сохр&анить"), 10008);
    ToolBtnFile = new QToolButton(PnlBottom);
    ToolBtnFile->setObjectName(QStringLiteral("ToolBtnFile"));
    ToolBtnFile->setText(QStringLiteral("&Файл"));
    ToolBtnFile->setPopupMode(QToolButton::InstantPopup);
    MenuFile = new QMenu(ToolBtnFile);
    ItemFileOpen = MenuFile->addAction(QStringLiteral("&Открыть..."));
    ItemFileOpen->setObjectName(QStringLiteral("ItemFileOpen"));
    ItemFileOpen->setStatusTip(QStringLiteral("Чтение отчета из файла"));
    ItemFileSave = MenuFile->addAction(QStringLiteral("&Сохранить..."));
    ItemFileSave->setObjectName(QStringLiteral("ItemFileSave"));
    ItemFileSave->setStatusTip(QStringLiteral("Сохранение редактируемого отчета в файле"));
    ItemFileOptions = MenuFile->addAction(QStringLiteral("&Параметры..."));
    ItemFileOptions->setObjectName(QStringLiteral("ItemFileOptions"));
    ItemFileOptions->setStatusTip(QStringLiteral("Изменение режимов работы"));
    ToolBtnFile->setMenu(MenuFile);
    auto *buttons = static_cast<QHBoxLayout *>(PnlBottom->layout());
    // Both go in front of the buttons already in the layout: the file menu at 0, "Сохранить" at 1.
    buttons->insertWidget(0, ToolBtnFile);
    buttons->insertWidget(1, BtnTest);
    ConnectGuarded(BtnTest, &QPushButton::clicked, this, &TFormReportEdit::BtnTestClick);
    ConnectGuarded(ItemFileOpen, &QAction::triggered, this, &TFormReportEdit::ItemFileOpenClick);
    ConnectGuarded(ItemFileSave, &QAction::triggered, this, &TFormReportEdit::ItemFileSaveClick);
    ConnectGuarded(ItemFileOptions, &QAction::triggered, this, &TFormReportEdit::ItemFileOptionsClick);
}

TFormReportEdit::~TFormReportEdit() = default;

// This works one way only: false changes nothing, and the form cannot be made editable again.
// Besides locking the controls it sets m_readOnly, which stops MarkRecordChanged and TakeSqlText
// from touching the record. Saving to a file stays enabled, as it only reads the report.
void TFormReportEdit::SetReadOnly(bool readOnly)
{
    if (!readOnly)
        return;
    m_readOnly = true;
    DBInpListBox->SetReadOnly(true);
    DBMemoSQL->setReadOnly(true);
    DBGridParams->SetReadOnly(true);
    DBGridFields->SetReadOnly(true);
    BtnTest->setEnabled(false);
    ItemFileOpen->setEnabled(false);
}

// The lists are loaded at the first show only. A later show event of the same form would otherwise
// load them again and drop what the user has typed.
void TFormReportEdit::showEvent(QShowEvent *event)
{
    TFormDlgInput::showEvent(event);
    if (m_shown)
        return;
    // Set before the call, so a FormShow that fails is not run again by the next show event.
    m_shown = true;
    Guard(this, &TFormReportEdit::FormShow);
}

void TFormReportEdit::FormShow()
{
    LoadLists();
    // A new report has no checked statement yet, so there is nothing to list; SetPageState brings
    // the pages up once ApplySql has accepted the SQL.
    if (EditDataSet->State() == dsInsert) {
        PageReportEdit->setTabVisible(PageReportEdit->indexOf(TabParams), false);
        PageReportEdit->setTabVisible(PageReportEdit->indexOf(TabFields), false);
    } else {
        // A stored report is checked at once, so the lists match the statement from the start. An
        // EAbort here follows a message the user has already seen, and the form stays open for the
        // SQL to be corrected; other exceptions go on to the guard in showEvent.
        try {
            ApplySql();
        } catch (const EAbort &) {
        }
    }
    // A refused check may have moved to the SQL or the parameters page and set the focus there,
    // which must not be taken back.
    if (PageReportEdit->currentWidget() == TabCommon)
        DBInpListBox->setFocus();
}

// The caller must hold m_busy, or BeforeInsert aborts the first Append. It also empties the table
// before the call and refreshes it after, as LoadLists and ApplyFileData do.
void TFormReportEdit::AppendColumnRows(const TReportColumnList &columns)
{
    for (const TReportColumnItem &item : columns) {
        MemTblFields->Append();
        MemTblFields->FieldByName(QStringLiteral("Fld_FieldName"))->SetAsString(item.Name);
        MemTblFields->FieldByName(QStringLiteral("Fld_DisplayLabel"))->SetAsString(item.Caption);
        MemTblFields->FieldByName(QStringLiteral("Fld_Width"))->SetAsInteger(item.Width);
        MemTblFields->FieldByName(QStringLiteral("Fld_FooterNo"))->SetAsInteger(item.FooterNo);
        MemTblFields->FieldByName(QStringLiteral("Fld_FieldType"))->SetAsInteger(item.FieldType);
        MemTblFields->Post();
    }
}

// The parameters come from the RptParam rows, while the columns and result fields come from two
// blobs of the report record itself. The whole load runs under m_busy, so filling the memo does
// not mark the record changed.
void TFormReportEdit::LoadLists()
{
    const QScopedValueRollback busy(m_busy, true);
    TDataSet *report = EditDataSet;
    DBMemoSQL->setPlainText(report->FieldByName(QStringLiteral("Rpt_SQL"))->AsString());
    const qint32 no = report->FieldByName(QStringLiteral("Rpt_No"))->AsInteger();
    if (!MemTblParams->Active())
        MemTblParams->Open();
    MemTblParams->EmptyTable();
    // Without ORDER BY the database could return the rows in any order, and the list could look
    // different at each opening.
    const QList<QVariantList> rows = OpenDatabaseByAlias(SystemAlias)
                                         ->SelectRows(QStringLiteral("SELECT RP_ParamName, RP_ParamCaption, "
                                                                     "RP_ParamType FROM RptParam WHERE RP_Report = ? "
                                                                     "ORDER BY rowid"),
                                                      {no});
    for (const QVariantList &row : rows) {
        MemTblParams->Append();
        MemTblParams->FieldByName(QStringLiteral("Prm_Name"))->SetValue(row.value(0));
        MemTblParams->FieldByName(QStringLiteral("Prm_Title"))->SetValue(row.value(1));
        // The value is passed on as it is, so a type stored as NULL stays null in the row and
        // MakeParams will ask for it.
        MemTblParams->FieldByName(QStringLiteral("Prm_FieldType"))->SetValue(row.value(2));
        MemTblParams->Post();
    }
    MemTblParams->Refresh();
    MemTblParams->First();
    if (!MemTblFields->Active())
        MemTblFields->Open();
    MemTblFields->EmptyTable();
    const TField *columns = report->FieldByName(QStringLiteral("Rpt_Columns"));
    // A NULL blob is handed over as an empty QVariant.
    AppendColumnRows(ReadColumnListBlob(columns->IsNull() ? QVariant() : columns->Value()));
    MemTblFields->Refresh();
    MemTblFields->First();
    // The result fields have no grid, so their names and types are held in this list until
    // BuildFieldItems is called.
    m_resultFields.clear();
    const TField *fields = report->FieldByName(QStringLiteral("Rpt_Fields"));
    for (const TReportFieldItem &item : ReadFieldListBlob(fields->IsNull() ? QVariant() : fields->Value()))
        m_resultFields.append({item.Name, item.Type});
}

// Only a record in browse state is moved to edit; one being edited or inserted is already open for
// changes. The lists and the memo are not fields of the record, so this call is what makes a
// change in them count.
void TFormReportEdit::MarkRecordChanged()
{
    if (m_readOnly)
        return;
    if (EditDataSet->State() == dsBrowse)
        EditDataSet->Edit();
}

void TFormReportEdit::TakeSqlText()
{
    if (m_readOnly)
        return;
    TField *sql = EditDataSet->FieldByName(QStringLiteral("Rpt_SQL"));
    // The memo shows line breaks as LF; the stored text keeps CR LF, and a text the user did not change stays as
    // it was stored.
    QString text = DBMemoSQL->toPlainText();
    // This is a copy of the field's text, so replacing the line breaks serves the comparison only:
    // a stored "a\r\nb" becomes "a\nb" and equals a memo that was not touched.
    QString stored = sql->AsString();
    if (stored.replace(QLatin1String("\r\n"), QLatin1String("\n")) == text)
        return;
    // The line breaks are turned back first, and the record is put into edit before its field is
    // written.
    text.replace(u'\n', QLatin1String("\r\n"));
    MarkRecordChanged();
    sql->SetAsString(text);
}

// State 0 means the SQL was refused: both list pages are hidden and the SQL page gets the focus.
// State 1 means a parameter has no type yet, so the fields page is held back. State 2 means the
// statement was accepted and both lists are in line with it.
void TFormReportEdit::SetPageState(int state)
{
    m_pageState = state;
    const int params = PageReportEdit->indexOf(TabParams);
    const int fields = PageReportEdit->indexOf(TabFields);
    if (state == 0) {
        PageReportEdit->setTabVisible(params, false);
        PageReportEdit->setTabVisible(fields, false);
        PageReportEdit->setCurrentWidget(TabSQL);
        DBMemoSQL->setFocus();
        return;
    }
    // A statement without parameters has an empty list, and its page is not shown in any state.
    PageReportEdit->setTabVisible(params, MemTblParams->Active() && !MemTblParams->IsEmpty());
    PageReportEdit->setTabVisible(fields, state == 2);
}

// Takes the memo text into the record, checks it, tidies it, and rebuilds the lists from what the
// connection reports. A normal return means that each step passed; a refusal always leaves by an
// exception, with the page state already set for the user to correct the cause.
void TFormReportEdit::ApplySql()
{
    TWaitCursor wait;
    TakeSqlText();
    TField *sqlField = EditDataSet->FieldByName(QStringLiteral("Rpt_SQL"));
    QString sql = sqlField->AsString();
    switch (CheckReportSqlText(sql)) {
    case TReportSqlCheck::Empty:
        SetPageState(0);
        ShowMessageBox(ReportSqlMissingText(), ReportSqlMissingCaption(), MB_OK | MB_ICONWARNING);
        // Abort throws, so control does not fall into the next case; the message has already been
        // shown.
        Abort();
    case TReportSqlCheck::ForbiddenWord:
        SetPageState(0);
        ShowMessageBox(ReportSqlForbiddenText(), ReportSqlForbiddenCaption(), MB_OK | MB_ICONWARNING);
        Abort();
    case TReportSqlCheck::Ok:
        break;
    }
    // The text is tidied only in a record that is already being changed. Merely opening a stored
    // report must not turn it into an edited one.
    if (EditDataSet->Editing()) {
        const QString tidy = NormalizeOrderBy(sql);
        if (tidy != sql) {
            sqlField->SetAsString(tidy);
            // The memo must show the text that is checked from here on; m_busy keeps this write
            // from being taken for typing.
            const QScopedValueRollback busy(m_busy, true);
            DBMemoSQL->setPlainText(tidy);
            sql = tidy;
        }
    }
    TReportStatementInfo info;
    try {
        // The statement is tested on the report connection, the one reports run on, and info
        // brings back its parameter names and result columns. On failure the SQL page is shown
        // before the error is passed on.
        info = m_owner->Connection()->Check(sql);
    } catch (const Exception &) {
        SetPageState(0);
        throw;
    }
    // Parameters go first: one without a type makes MakeParams throw, and the result fields are
    // then left as they were until the type is given.
    MakeParams(info);
    MakeFields(info);
    SetPageState(2);
}

// Brings the parameters list in line with the statement. Rows whose names are still used keep
// their order, title and type, and new names follow at the end. With rows a, b, c and a statement
// using b and d, the list becomes b, d, where d has its name as title and no type.
void TFormReportEdit::MakeParams(const TReportStatementInfo &info)
{
    if (m_busy)
        return;
    QList<TParamRow> rows;
    {
        const QScopedValueRollback busy(m_busy, true);
        // A row still being edited is posted first, so that the copy below holds what the user
        // typed last.
        MemTblParams->CheckBrowseMode();
        const QString current =
            MemTblParams->IsEmpty() ? QString() : MemTblParams->FieldByName(QStringLiteral("Prm_Name"))->AsString();
        QList<TParamRow> old;
        for (int row = 0; row < MemTblParams->DisplayRowCount(); ++row)
            old.append({MemTblParams->RowValue(row, MemTblParams->FieldByName(QStringLiteral("Prm_Name"))).toString(),
                        MemTblParams->RowValue(row, MemTblParams->FieldByName(QStringLiteral("Prm_Title"))).toString(),
                        MemTblParams->RowValue(row, MemTblParams->FieldByName(QStringLiteral("Prm_FieldType")))});
        for (const TParamRow &row : old) {
            if (info.ParamNames.contains(row.Name))
                rows.append(row);
        }
        for (const QString &name : info.ParamNames) {
            // The test is against the rows gathered so far, so a name the statement reports twice
            // is still added once.
            if (std::none_of(rows.begin(), rows.end(), [&](const TParamRow &row) { return row.Name == name; }))
                rows.append({name, name, QVariant()});
        }
        // Unchanged rows leave both the table and the record alone; otherwise opening a report
        // would be enough to mark it changed.
        if (rows != old) {
            MarkRecordChanged();
            MemTblParams->DisableControls();
            // The guard switches the controls back on even when a row fails to post.
            const auto enable = qScopeGuard([this] { MemTblParams->EnableControls(); });
            MemTblParams->EmptyTable();
            for (const TParamRow &row : rows) {
                MemTblParams->Append();
                MemTblParams->FieldByName(QStringLiteral("Prm_Name"))->SetAsString(row.Name);
                MemTblParams->FieldByName(QStringLiteral("Prm_Title"))->SetAsString(row.Title);
                MemTblParams->FieldByName(QStringLiteral("Prm_FieldType"))->SetValue(row.Type);
                MemTblParams->Post();
            }
            MemTblParams->Refresh();
            // The cursor returns to the parameter it was on, or to the first row when that one is
            // gone.
            if (current.isEmpty() || !MemTblParams->Locate(QStringLiteral("Prm_Name"), current))
                MemTblParams->First();
        }
    }
    // A null type is passed as 0, the code for no type.
    QHash<QString, int> types;
    for (const TParamRow &row : rows)
        types.insert(row.Name, row.Type.isNull() ? 0 : row.Type.toInt());
    const QString untyped = FirstUntypedReportParam(info.ParamNames, types);
    if (untyped.isEmpty())
        return;
    // The user is taken to the type cell of the first parameter without a type before the
    // exception is thrown, so the message comes with the place to correct already selected.
    MemTblParams->Locate(QStringLiteral("Prm_Name"), untyped);
    DBGridParams->SetSelectedIndex(3);
    SetPageState(1);
    PageReportEdit->setCurrentWidget(TabParams);
    DBGridParams->setFocus();
    throw Exception(ReportParamTypeMissingText(untyped));
}

// The type codes of the result columns in statement order. A declared type decides where there is
// one; columns left at 0 are judged by their data. `sizes`, when given, gets one entry for each
// column, 0 where no size is declared.
QList<int> TFormReportEdit::ResultTypes(const QString &sql, const TReportStatementInfo &info, QList<int> *sizes)
{
    QList<int> types;
    QList<int> classes;
    for (const TReportResultColumn &column : info.Columns) {
        types << ReportFieldTypeOfDeclared(column.DeclaredType);
        // SQLITE_NULL stands for "no value seen yet", so a column that has held only NULL so far
        // goes on being examined.
        classes << SQLITE_NULL;
        if (sizes)
            *sizes << DeclaredSize(column.DeclaredType);
    }
    if (!types.contains(0))
        return types;
    // An expression has no declared type: the first rows tell its class (the parameters bound as NULL).
    sqlite3_stmt *stmt = m_owner->Connection()->Prepare(sql);
    // The statement is finalized on each way out, exceptions included; left open, it would keep
    // the connection from closing.
    const auto finish = qScopeGuard([stmt] { sqlite3_finalize(stmt); });
    // At most 200 rows are read, so a large result does not hold up the editor. The end of the
    // rows or an error ends the search as well, and the classes found so far are used.
    for (int row = 0; row < 200 && sqlite3_step(stmt) == SQLITE_ROW; ++row) {
        bool open = false;
        for (int c = 0; c < types.size(); ++c) {
            if (types[c] != 0 || classes[c] != SQLITE_NULL)
                continue;
            classes[c] = sqlite3_column_type(stmt, c);
            // `open` tells whether a column is still undecided after this row. With two
            // expressions, a first row of 5 and NULL settles one and leaves `open` true; a second
            // row with text in the other settles it, and the loop stops.
            open = open || classes[c] == SQLITE_NULL;
        }
        if (!open)
            break;
    }
    for (int c = 0; c < types.size(); ++c) {
        // A column that was NULL in all the rows read is passed on with class SQLITE_NULL.
        if (types[c] == 0)
            types[c] = ReportResultFieldType(QString(), classes[c]);
    }
    return types;
}

// Brings the fields list in line with the result columns. Unlike the parameters, the rows take the
// order of the statement, so moving a column in the SQL moves its row and counts as a change.
void TFormReportEdit::MakeFields(const TReportStatementInfo &info)
{
    QList<int> sizes;
    // The SQL is read from the record and not from the memo, so TakeSqlText must have run before,
    // as it has in ApplySql.
    const QList<int> types = ResultTypes(EditDataSet->FieldByName(QStringLiteral("Rpt_SQL"))->AsString(), info, &sizes);
    const QScopedValueRollback busy(m_busy, true);
    MemTblFields->CheckBrowseMode();
    QList<TFieldRow> old;
    const auto value = [this](int row, const char *name) {
        return MemTblFields->RowValue(row, MemTblFields->FieldByName(QLatin1String(name)));
    };
    for (int row = 0; row < MemTblFields->DisplayRowCount(); ++row)
        old.append({value(row, "Fld_FieldName").toString(), value(row, "Fld_DisplayLabel").toString(),
                    value(row, "Fld_Width").toInt(), value(row, "Fld_FooterNo").toInt(),
                    value(row, "Fld_FieldType").toInt()});
    const QString current =
        MemTblFields->IsEmpty() ? QString() : MemTblFields->FieldByName(QStringLiteral("Fld_FieldName"))->AsString();
    QList<TFieldRow> rows;
    for (int c = 0; c < info.Columns.size(); ++c) {
        const QString &name = info.Columns[c].Name;
        // The check comes before the table is emptied, so Abort leaves the list as it was. The
        // number in the message counts from 1.
        if (name.contains(u' ')) {
            ShowMessageBox(Format(QStringLiteral("В названии поля \"%s\" содержатся пробелы.\r\nИзмените оператор SQL, "
                                                 "задав для поля №%d допустимое имя."),
                                  {name, c + 1}),
                           QStringLiteral("Ошибка в имени поля"), MB_OK | MB_ICONWARNING);
            Abort();
        }
        // Names are matched without regard to case, so writing "total" as "Total" in the SQL does
        // not lose the user's caption, width and total.
        const auto found = std::find_if(old.begin(), old.end(), [&](const TFieldRow &row) {
            return row.Name.compare(name, Qt::CaseInsensitive) == 0;
        });
        TFieldRow row;
        if (found == old.end()) {
            // A new column starts with its own name as caption, a width based on its type and
            // size, and no total.
            row = {name, name, ReportDisplayWidth(types[c], sizes.value(c)), 0, types[c]};
        } else {
            // With the old name and caption both "sum" and "Sum" in the statement, both become
            // "Sum"; a caption the user wrote, such as "Итого", stays.
            row = *found;
            // A name that changed only its case takes the case the statement gives.
            if (row.Label.compare(row.Name, Qt::CaseInsensitive) == 0 && row.Name != name)
                row.Label = name;
            row.Name = name;
            // The total chosen for the old type may make no sense for the new one, so it is
            // cleared; the caption and width are kept.
            if (row.Type != types[c]) {
                row.Type = types[c];
                row.FooterNo = 0;
            }
        }
        rows.append(row);
    }
    // Done before the comparison below, because the stored field list must follow the statement
    // even when no visible row has changed.
    m_resultFields.clear();
    for (int c = 0; c < info.Columns.size(); ++c)
        m_resultFields.append({info.Columns[c].Name, types[c]});
    if (rows == old)
        return;
    MarkRecordChanged();
    MemTblFields->DisableControls();
    const auto enable = qScopeGuard([this] { MemTblFields->EnableControls(); });
    MemTblFields->EmptyTable();
    for (const TFieldRow &row : rows) {
        MemTblFields->Append();
        MemTblFields->FieldByName(QStringLiteral("Fld_FieldName"))->SetAsString(row.Name);
        MemTblFields->FieldByName(QStringLiteral("Fld_DisplayLabel"))->SetAsString(row.Label);
        MemTblFields->FieldByName(QStringLiteral("Fld_Width"))->SetAsInteger(row.Width);
        MemTblFields->FieldByName(QStringLiteral("Fld_FooterNo"))->SetAsInteger(row.FooterNo);
        MemTblFields->FieldByName(QStringLiteral("Fld_FieldType"))->SetAsInteger(row.Type);
        MemTblFields->Post();
    }
    MemTblFields->Refresh();
    // The current row is looked for without regard to case, since its name may just have taken a
    // new one.
    if (current.isEmpty()
        || !MemTblFields->Locate(QStringLiteral("Fld_FieldName"), current, TLocateOptions(loCaseInsensitive)))
        MemTblFields->First();
}

// Finishes an edit of a list row after the grid has written the cell: fills an empty caption,
// drops a total that does not suit the type, posts the row and marks the report changed. It runs
// from a timer, so the table may have been closed or the row posted in the meantime.
void TFormReportEdit::ListRowChanged(TMemTable *table)
{
    if (!table->Active() || m_busy)
        return;
    const QScopedValueRollback changing(m_changing, true);
    if (table->Editing()) {
        if (table == MemTblParams) {
            TField *title = table->FieldByName(QStringLiteral("Prm_Title"));
            // A title the user has cleared falls back to the parameter's name, so a row is not
            // posted here without one; the fields list does the same with its caption.
            if (title->AsString().isEmpty())
                title->SetAsString(table->FieldByName(QStringLiteral("Prm_Name"))->AsString());
        } else {
            TField *label = table->FieldByName(QStringLiteral("Fld_DisplayLabel"));
            if (label->AsString().isEmpty())
                label->SetAsString(table->FieldByName(QStringLiteral("Fld_FieldName"))->AsString());
            TField *footer = table->FieldByName(QStringLiteral("Fld_FooterNo"));
            // Footer kind 2 is the sum. Chosen for a field of type 1, for example, it goes back to
            // 0, no total.
            if (footer->AsInteger() == 2
                && !SummableType(table->FieldByName(QStringLiteral("Fld_FieldType"))->AsInteger()))
                footer->SetAsInteger(0);
        }
        table->Post();
    }
    // This also runs when the row was already posted, since the change itself still has to reach
    // the report.
    MarkRecordChanged();
}

// Writes the parameters list to RptParam by its differences. With a and b stored and b and c in
// the list, a is deleted, b is updated only if its caption or type differs, and c is inserted. It
// starts no transaction of its own, so it depends on the caller's to keep these rows and the
// report together.
void TFormReportEdit::SaveParams()
{
    TDatabase *system = OpenDatabaseByAlias(SystemAlias);
    const qint32 no = EditDataSet->FieldByName(QStringLiteral("Rpt_No"))->AsInteger();
    const TReportParamList params = BuildParamItems();
    // With no parameters left there is nothing to compare, and one statement removes the rows.
    if (params.isEmpty()) {
        DeleteReportParams(system, no);
        return;
    }
    const QList<QVariantList> stored = system->SelectRows(
        QStringLiteral("SELECT RP_ParamName, RP_ParamCaption, RP_ParamType FROM RptParam WHERE RP_Report = ?"), {no});
    QSet<QString> present;
    for (const QVariantList &row : stored) {
        const QString name = row.value(0).toString();
        const auto param =
            std::find_if(params.begin(), params.end(), [&](const TReportParamItem &item) { return item.Name == name; });
        if (param == params.end()) {
            system->ExecSQL(QStringLiteral("DELETE FROM RptParam WHERE RP_Report = ? AND RP_ParamName = ?"),
                            {no, name});
            continue;
        }
        // Names met here are already stored and are skipped by the insert loop below.
        present.insert(name);
        if (row.value(1).toString() != param->Caption || row.value(2).toInt() != param->Type)
            system->ExecSQL(QStringLiteral("UPDATE RptParam SET RP_ParamCaption = ?, RP_ParamType = ? "
                                           "WHERE RP_Report = ? AND RP_ParamName = ?"),
                            {param->Caption, param->Type, no, name});
    }
    for (const TReportParamItem &param : params) {
        if (!present.contains(param.Name))
            system->ExecSQL(QStringLiteral("INSERT INTO RptParam (RP_Report, RP_ParamName, RP_ParamCaption, "
                                           "RP_ParamType) VALUES (?, ?, ?, ?)"),
                            {no, param.Name, param.Caption, param.Type});
    }
}

// The rows are taken in the order shown, so the stored column list has the order of the
// statement's columns. A table never opened gives an empty list.
TReportColumnList TFormReportEdit::BuildColumnItems() const
{
    TReportColumnList items;
    if (!MemTblFields->Active())
        return items;
    const auto value = [this](int row, const char *name) {
        return MemTblFields->RowValue(row, MemTblFields->FieldByName(QLatin1String(name)));
    };
    for (int row = 0; row < MemTblFields->DisplayRowCount(); ++row)
        items.append({value(row, "Fld_FieldName").toString(), value(row, "Fld_DisplayLabel").toString(),
                      value(row, "Fld_Width").toInt(), value(row, "Fld_FooterNo").toInt(),
                      value(row, "Fld_FieldType").toInt()});
    return items;
}

// Built from the names and types MakeFields took from the statement, or from those loaded with the
// report, and not from the grid, which the user can edit.
TReportFieldList TFormReportEdit::BuildFieldItems() const
{
    TReportFieldList items;
    for (const auto &field : m_resultFields)
        items.append({field.first, field.second});
    return items;
}

// A type not chosen yet is null in the row and comes out as 0.
TReportParamList TFormReportEdit::BuildParamItems() const
{
    TReportParamList items;
    if (!MemTblParams->Active())
        return items;
    const auto value = [this](int row, const char *name) {
        return MemTblParams->RowValue(row, MemTblParams->FieldByName(QLatin1String(name)));
    };
    for (int row = 0; row < MemTblParams->DisplayRowCount(); ++row)
        items.append({value(row, "Prm_Name").toString(), value(row, "Prm_Title").toString(),
                      value(row, "Prm_FieldType").toInt()});
    return items;
}

// Cancelling, or closing a read-only form, goes straight to the base dialog. Only OK on an
// editable report gathers the pending input and opens a transaction around the base call.
void TFormReportEdit::done(int result)
{
    if (result != mrOk || m_readOnly) {
        TFormDlgInput::done(result);
        return;
    }
    Guard(this, [&] {
        // The memo and any row still being edited are taken in before the base dialog closes the
        // record; later they would be missing from what is stored.
        TakeSqlText();
        MemTblParams->CheckBrowseMode();
        MemTblFields->CheckBrowseMode();
        // The report and its parameter rows are written together or not at all.
        TTransaction transaction(OpenDatabaseByAlias(SystemAlias));
        TFormDlgInput::done(result);
        // A record still in edit or insert state means that the post was refused, so the
        // transaction is left uncommitted and the dialog's changes are not kept by halves.
        if (!EditDataSet->Editing())
            transaction.Commit();
    });
}

// Saves without closing the dialog. An unchanged record is not posted, so the file commands can
// call this freely before they read the report or after they fill it.
void TFormReportEdit::BtnTestClick()
{
    if (m_readOnly)
        return;
    TakeSqlText();
    MemTblParams->CheckBrowseMode();
    MemTblFields->CheckBrowseMode();
    if (EditDataSet->Editing())
        m_owner->PostReport();
}

// Esc on a list page only gives up the edit of the current row and does not close the dialog, so a
// key pressed to leave a cell cannot throw the whole report away. On the other pages it cancels
// the dialog.
void TFormReportEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        TFormDlgInput::keyPressEvent(event);
        return;
    }
    Guard(this, [&] {
        QWidget *page = PageReportEdit->currentWidget();
        if (page == TabParams || page == TabFields) {
            TMemTable *table = page == TabParams ? MemTblParams : MemTblFields;
            if (table->Editing())
                table->Cancel();
            return;
        }
        // The typed SQL goes into the record first, so that the cancel below deals with a record
        // that shows the change.
        if (page == TabSQL)
            TakeSqlText();
        done(mrCancel);
    });
}

void TFormReportEdit::ItemFileOptionsClick()
{
    ShowOptionsPage(this, opReport);
}

namespace {

// Returns an empty string when the user cancels, and both callers then stop. Without settings the
// folder is empty and the dialog chooses where to start.
QString ChooseReportFile(QWidget *parent, bool save, const QString &proposed)
{
    const TVelmarodConfig *config = GetConfig();
    const QString folder = config ? config->FolderReports() : QString();
    QFileDialog dialog(parent, save ? QStringLiteral("Сохранение отчета") : QStringLiteral("Открытие отчета"), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an extension gets this one: "stock" is saved as "stock.rep".
    dialog.setDefaultSuffix(QStringLiteral("rep"));
    dialog.setNameFilter(QStringLiteral("Отчеты Velmarod (*.rep)"));
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    if (ExecModal(&dialog) != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

// Posts pending changes first, so the file holds the report as stored. In read-only mode that call
// does nothing, and the record is written as it stands.
void TFormReportEdit::SaveToFile(const QString &path)
{
    BtnTestClick();
    const TDataSet *report = EditDataSet;
    const auto field = [report](const char *name) {
        return report->FieldByName(QLatin1String(name));
    };
    TReportFileData data;
    data.Note = field("Rpt_Note")->AsString();
    data.Description = field("Rpt_Description")->AsString();
    data.AutoFitColWidths = qint16(field("Rpt_AutoFitColWidths")->AsInteger());
    data.ChangeOrder = qint16(field("Rpt_ChangeOrder")->AsInteger());
    data.IncludeRecNo = qint16(field("Rpt_IncludeRecNo")->AsInteger());
    data.IncludeFooter = qint16(field("Rpt_IncludeFooter")->AsInteger());
    data.Sql = field("Rpt_SQL")->AsString();
    // The parameters are taken from the list because they live in rows of their own, while the
    // columns and fields are read from the blobs of the record.
    data.Params = BuildParamItems();
    data.Columns = ReadColumnListBlob(field("Rpt_Columns")->IsNull() ? QVariant() : field("Rpt_Columns")->Value());
    data.Fields = ReadFieldListBlob(field("Rpt_Fields")->IsNull() ? QVariant() : field("Rpt_Fields")->Value());
    WriteReportFile(path, data);
}

void TFormReportEdit::ItemFileSaveClick()
{
    // Posting before the file is chosen means that a report that is refused with an exception does
    // not get as far as the dialog, and that the proposed file name comes from the current
    // Rpt_Name.
    if (!m_readOnly)
        BtnTestClick();
    const TVelmarodConfig *config = GetConfig();
    const QString folder = config ? config->FolderReports() : QString();
    const QString base =
        ReportFileBaseName(EditDataSet->FieldByName(QStringLiteral("Rpt_Name"))->AsString()) + QStringLiteral(".rep");
    const QString path = ChooseReportFile(this, true, folder.isEmpty() ? base : QDir(folder).filePath(base));
    if (path.isEmpty())
        return;
    try {
        SaveToFile(path);
    } catch (const Exception &) {
        // A failed save returns the user to the first line of the general data, and the error is
        // then passed on to be shown.
        PageReportEdit->setCurrentWidget(TabCommon);
        DBInpListBox->SetCurrentLine(0);
        DBInpListBox->setFocus();
        throw;
    }
    ShowMessageBox(Format(QStringLiteral("Текущий отчет успешенно сохранен в файле \"%s\"."), {path}),
                   QStringLiteral("Сохранение отчета"), MB_OK | MB_ICONINFORMATION);
}

// Replaces the whole content of the edited report with that of the file, in the record as well as
// in the memo and lists. Nothing is posted here; Rpt_No is not touched, so the report keeps its
// identity.
void TFormReportEdit::ApplyFileData(const TReportFileData &data, const QString &path)
{
    TDataSet *report = EditDataSet;
    MarkRecordChanged();
    const auto field = [report](const char *name) {
        return report->FieldByName(QLatin1String(name));
    };
    // The name comes from the file's name, so renaming the file renames the report it is read
    // into.
    field("Rpt_Name")->SetAsString(ReportNameFromFileName(path));
    field("Rpt_Note")->SetAsString(data.Note.left(100));
    field("Rpt_Description")->SetAsString(data.Description);
    field("Rpt_AutoFitColWidths")->SetAsInteger(data.AutoFitColWidths);
    field("Rpt_ChangeOrder")->SetAsInteger(data.ChangeOrder);
    field("Rpt_IncludeRecNo")->SetAsInteger(data.IncludeRecNo);
    field("Rpt_IncludeFooter")->SetAsInteger(data.IncludeFooter);
    field("Rpt_SQL")->SetAsString(data.Sql);
    field("Rpt_Columns")->SetValue(ColumnListBlob(data.Columns));
    field("Rpt_Fields")->SetValue(FieldListBlob(data.Fields));
    m_fileFlag = true;
    // From here on the memo and lists are written by the code; without m_busy the first Append
    // would be aborted.
    const QScopedValueRollback busy(m_busy, true);
    DBMemoSQL->setPlainText(data.Sql);
    MemTblParams->EmptyTable();
    for (const TReportParamItem &item : data.Params) {
        MemTblParams->Append();
        MemTblParams->FieldByName(QStringLiteral("Prm_Name"))->SetAsString(item.Name);
        MemTblParams->FieldByName(QStringLiteral("Prm_Title"))->SetAsString(item.Caption);
        MemTblParams->FieldByName(QStringLiteral("Prm_FieldType"))->SetAsInteger(item.Type);
        MemTblParams->Post();
    }
    MemTblFields->EmptyTable();
    AppendColumnRows(data.Columns);
    MemTblParams->Refresh();
    MemTblFields->Refresh();
    m_resultFields.clear();
    for (const TReportFieldItem &item : data.Fields)
        m_resultFields.append({item.Name, item.Type});
}

// The file is read in full before ApplyFileData runs, so a file that fails to read leaves the
// edited report as it was.
void TFormReportEdit::LoadFromFile(const QString &path)
{
    TTable *types = m_owner->TblParamType;
    if (!types->Active())
        types->Open();
    // The reader gets a test for type codes: a code is known when TblParamType has a row with that
    // TypeNo. The table must be open for this, hence the check above.
    const TReportFileData data = ReadReportFile(path, [types](int code) {
        return !types->Lookup(QStringLiteral("TypeNo"), code, QStringLiteral("TypeNo")).isNull();
    });
    ApplyFileData(data, path);
    // The report as read is checked and stored like a typed one; a refusal leaves it here unposted.
    BtnTestClick();
}

void TFormReportEdit::ItemFileOpenClick()
{
    if (m_readOnly)
        return;
    // "No" is the default button, and any answer but "Yes" keeps the current report.
    if (ShowMessageBox(QStringLiteral("Внимание! Данные текущего отчета будут потеряны.\r\nЗагрузить отчет из файла?"),
                       QStringLiteral("Открытие отчета"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    const QString path = ChooseReportFile(this, false, QString());
    if (path.isEmpty())
        return;
    // An exception while reading or storing skips the message below, which therefore appears only
    // after the load has gone through.
    LoadFromFile(path);
    ShowMessageBox(Format(QStringLiteral("Отчет успешенно прочитан из файла \"%s\"."), {path}),
                   QStringLiteral("Открытие отчета"), MB_OK | MB_ICONINFORMATION);
}
