/*
 * Shows and edits one row of "$FIELDS" at a time, on a help page and a settings page. OpenDatabase
 * fills the caption and table-name maps first and opens QueryHelp last, because its calculated
 * fields are worked out from those maps. SourceHelp then feeds the settings list, while THelpLink
 * keeps the caption, the memo and the OK button in step with the record. Typing in the memo passes
 * through HelpTextEdited, which starts the edit, and WriteHelp hands the text to the field when
 * the link asks for it. Closing runs through done(), which posts on OK and cancels otherwise.
 */
#include "framework/dialogs/form_field_help.h"

#include "framework/controls/my_page_control.h"
#include "framework/dialogs/form_valid_chars.h"
#include "framework/field_editor/inp_lines_source.h"
#include "framework/forms/popup_menus.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "platform/db/dataset.h"
#include "platform/ui/help.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Counted in characters of the memo's document, not in the HTML that may be stored for it;
// HelpTextEdited cuts off whatever lies beyond.
constexpr int MaxHelpLength = 40000;
// The setup lines' help: the field help's own topic, which explains each of these settings.
constexpr int SetupLineHelpContext = 5555;

int LeadingBlanks(const QString &text)
{
    // Counts U+0020 alone, so a tab ends the indentation: "  Depth" gives 2, and a title made of
    // blanks gives its whole length.
    int count = 0;
    while (count < text.size() && text.at(count) == u' ')
        ++count;
    return count;
}

bool IsEditing(const TDataSet *dataSet)
{
    // Accepts null, which counts as not editing. Insert counts as well as edit, since both leave a
    // record that must be posted or cancelled.
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

// FieldFullCaption compares row names with this, while the WHERE clause of QueryHelp in
// OpenDatabase spells the same word out again; a change to one needs the same change in the other.
const QString NotFieldName = QStringLiteral("NotField");

} // namespace

QString FieldFullCaption(const QList<TCaptionRow> &rows, int index)
{
    // An index outside the list is treated like a missing title. An empty title that is not null
    // passes this test and is returned as an empty caption.
    if (index < 0 || index >= rows.size() || rows.at(index).TitleNull)
        return QStringLiteral("Без названия");
    const QString &title = rows.at(index).Title;
    if (!title.startsWith(u' '))
        return title;
    QString caption = title;
    // Holds the indentation of the topmost line collected so far. With the rows "Well", "  Depth"
    // and "    Top", the first two being numbered, index 2 starts at 4, takes "  Depth" (2), then
    // "Well" (0), and gives the three titles on three lines.
    int indent = LeadingBlanks(title);
    for (int i = index - 1; i >= 0; --i) {
        const TCaptionRow &row = rows.at(i);
        if (row.TitleNull)
            continue;
        // A number made of blanks counts as no number, so such a row is passed over unless it is
        // named NotField.
        const bool parentKind =
            row.Name.compare(NotFieldName, Qt::CaseInsensitive) == 0 || !row.Number.trimmed().isEmpty();
        const int rowIndent = LeadingBlanks(row.Title);
        // Comparing with the last line taken, not with the starting row, skips siblings: once a
        // heading indented by 2 is in the caption, further headings indented by 2 above it add
        // nothing.
        if (parentKind && rowIndent != indent) {
            caption = row.Title + u'\n' + caption;
            indent = rowIndent;
        }
        // A title without a leading blank ends the walk even when its own row was not taken as a
        // parent, so the caption does not run on into the group above.
        if (!row.Title.startsWith(u' '))
            break;
    }
    return caption;
}

TSetupLineStates SetupLineStates(const QString &fieldType)
{
    // These types must match in full, apart from case and outer blanks, whereas ALPHA and MEMO
    // below may stand anywhere in the text. " number 8 " enables the limits, "ALPHA 20" enables
    // the valid characters, and "NUMBER 10" enables neither.
    static const QStringList numeric = {QStringLiteral("NUMBER 8"), QStringLiteral("KILOMETER"),
                                        QStringLiteral("SHORT 2"), QStringLiteral("INTEGER 4")};
    const QString type = fieldType.trimmed();
    // The braces follow the field order of TSetupLineStates: ValidChars first, MinMax second.
    if (numeric.contains(type, Qt::CaseInsensitive))
        return {false, true};
    if (type.contains(QStringLiteral("ALPHA"), Qt::CaseInsensitive)
        || type.contains(QStringLiteral("MEMO"), Qt::CaseInsensitive))
        return {true, false};
    return {false, false};
}

// Shows the caption and the help text of the current description and writes
// the edited text back when the record is posted.
class TFormFieldHelp::THelpLink : public TDataLink
{
public:
    explicit THelpLink(TFormFieldHelp *form)
        : m_form(form)
    {}

protected:
    // A newly opened, closed or repositioned data set may stand on a different record, so the memo
    // is refilled together with the caption.
    void ActiveChanged() override { m_form->LoadHelp(true); }
    void DataSetChanged() override { m_form->LoadHelp(true); }
    void RecordChanged(TField *field) override
    {
        // A change in some other field refreshes the caption alone. Reloading the memo here would
        // throw away text typed but not yet written to the field, for example when the user goes
        // on to change a limit before pressing OK. A null field means the change is not tied to
        // one field, so everything is reloaded.
        m_form->LoadHelp(!field || field->FieldName().compare(QLatin1String("Fld_HelpText"), Qt::CaseInsensitive) == 0);
    }
    void EditingChanged() override { m_form->UpdateButtons(); }
    void UpdateData() override { m_form->WriteHelp(); }

private:
    // Not owned: the form owns the link through m_link and therefore outlives it.
    TFormFieldHelp *m_form;
};

TFormFieldHelp::TFormFieldHelp(QWidget *parent)
    : TFormWithEditForm(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormFieldHelp"));
    setWindowTitle(QStringLiteral("Справка по полю"));
    resize(592, 405);

    QueryCalc = new TQuery(this);
    QueryCalc->setObjectName(QStringLiteral("QueryCalc"));
    QueryTables = new TQuery(this);
    QueryTables->setObjectName(QStringLiteral("QueryTables"));
    TblYesOrNo = new TTable(this);
    TblYesOrNo->setObjectName(QStringLiteral("TblYesOrNo"));
    TblYesOrNo->ReadOnly = true;
    QueryHelp = new TQuery(this);
    QueryHelp->setObjectName(QStringLiteral("QueryHelp"));
    // Of the data sets here this is the one edited through the dialog, so it asks for a live
    // result; TblYesOrNo is opened read-only.
    QueryHelp->RequestLive = true;
    SourceHelp = new TDataSource(this);
    SourceHelp->setObjectName(QStringLiteral("SourceHelp"));
    // The lookup and calculated fields have to exist before OpenDatabase opens QueryHelp and
    // before the setup lines refer to them by name.
    AddPersistentFields();

    PageControl = new TMyPageControl(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TabSheetHelp = new QWidget;
    TabSheetHelp->setObjectName(QStringLiteral("TabSheetHelp"));
    TabSheetSetup = new QWidget;
    TabSheetSetup->setObjectName(QStringLiteral("TabSheetSetup"));
    PageControl->addTab(TabSheetHelp, QStringLiteral("Справка"));
    PageControl->addTab(TabSheetSetup, QStringLiteral("Настройка"));

    DBTextFullCaption = new QLabel(TabSheetHelp);
    DBTextFullCaption->setObjectName(QStringLiteral("DBTextFullCaption"));
    DBTextFullCaption->setWordWrap(true);
    // Titles are data: plain text shows a "<" as it stands and keeps the line breaks that
    // FieldFullCaption puts between parent captions.
    DBTextFullCaption->setTextFormat(Qt::PlainText);
    // Without this the label would not paint its Window colour, and the white text would lie on
    // the page's own background.
    DBTextFullCaption->setAutoFillBackground(true);
    DBTextFullCaption->setMargin(2);
    QFont captionFont = DBTextFullCaption->font();
    captionFont.setFamily(QStringLiteral("Arial"));
    DBTextFullCaption->setFont(captionFont);
    QPalette captionPalette = DBTextFullCaption->palette();
    captionPalette.setColor(QPalette::Window, Qt::gray);
    captionPalette.setColor(QPalette::WindowText, Qt::white);
    DBTextFullCaption->setPalette(captionPalette);

    DBMemoHelp = new QTextEdit(TabSheetHelp);
    DBMemoHelp->setObjectName(QStringLiteral("DBMemoHelp"));
    DBMemoHelp->setAcceptRichText(true);
    QPalette memoPalette = DBMemoHelp->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::ToolTipBase));
    memoPalette.setColor(QPalette::Text, memoPalette.color(QPalette::ToolTipText));
    DBMemoHelp->setPalette(memoPalette);

    auto *helpLayout = new QVBoxLayout(TabSheetHelp);
    helpLayout->addWidget(DBTextFullCaption);
    helpLayout->addWidget(DBMemoHelp, 1);
    ModuleNavMenu()->UsePopupRichEdit(DBMemoHelp);

    DBInpListBoxSetup = new TDBInpListBox(TabSheetSetup);
    DBInpListBoxSetup->setObjectName(QStringLiteral("DBInpListBoxSetup"));
    DBInpListBoxSetup->SetDividePos(250);
    auto *setupLayout = new QVBoxLayout(TabSheetSetup);
    setupLayout->addWidget(DBInpListBoxSetup);

    const TEditFormMenu menu =
        CreateEditFormMenu(DBInpListBoxSetup, TabSheetSetup, TabSheetSetup, Qt::WidgetWithChildrenShortcut);
    PopEditForm = menu.Menu;
    ItemPopEditFormCaseTable = menu.CaseTable;
    ItemPopEditFormHelpOnField = menu.HelpOnField;
    ItemPopEditFormProperty = menu.Property;

    LblAddHelp = new QLabel(QStringLiteral("Дополнительная справка"), this);
    LblAddHelp->setObjectName(QStringLiteral("LblAddHelp"));
    LblAddHelp->setCursor(Qt::PointingHandCursor);
    QPalette linkPalette = LblAddHelp->palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    LblAddHelp->setPalette(linkPalette);
    LblAddHelp->setVisible(false);

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    // No record is being edited yet; UpdateButtons enables the button once one is.
    BtnOK->setEnabled(false);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(LblAddHelp);
    bottom->addStretch(1);
    bottom->addWidget(BtnOK);
    bottom->addWidget(BtnCancel);
    layout->addLayout(bottom);

    connect(BtnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Guarded because HelpTextEdited passes on the exception when the record cannot be put into
    // edit.
    ConnectGuarded(DBMemoHelp, &QTextEdit::textChanged, this, [this] { HelpTextEdited(); });

    BuildSetupTitles();
    // The list is given the address of SetupTitles, not a list of its own to keep, which is why
    // the destructor has to take the titles away again.
    DBInpListBoxSetup->SetInpTitles(&SetupTitles);
    DBInpListBoxSetup->SetOnCallFieldTools(this, [this](TInpListBox *box, TInpEdit *editor, int lookId) {
        // Only the valid-characters line carries this id in BuildSetupTitles; requests from other
        // lines go to the general handler.
        if (lookId == ValidCharsLookId)
            EditValidChars();
        else
            DBInpListBoxCallFieldTools(box, editor, lookId);
    });
    DBInpListBoxSetup->SetOnCallFieldHelp(this, [this](TInpListBox *box, const QString &, const QString &) {
        // A context of 0 means the line has no help, and then no popup is opened.
        if (const int context = SetupTitles.GetHelpContext(box->CurrentLine()); context != 0)
            ShowHelpPopup(context);
    });

    // Created after the caption, the memo and the buttons, since its notifications lead straight
    // into LoadHelp and UpdateButtons, which use them.
    m_link = std::make_unique<THelpLink>(this);
    m_link->SetDataSource(SourceHelp);
    SourceHelp->OnStateChange.Set(this, [this](TDataSource *) { UpdateButtons(); });
    QueryHelp->OnCalcFields.Set(this, &TFormFieldHelp::QueryHelpCalcFields);
    QueryHelp->AfterScroll.Set(this, [this](TDataSet *) { QueryHelpAfterScroll(); });

    // Key preview: the field moves work wherever the focus is in the dialog,
    // and the link label follows the pointer.
    qApp->installEventFilter(this);
    ApplySettings();
}

TFormFieldHelp::~TFormFieldHelp()
{
    // The order here matters. m_link, SetupTitles and the maps are members and go before the child
    // widgets and queries, which the QWidget base deletes later. So the link and the list are
    // detached and the list gives up the titles first, and QueryHelp is closed while the maps its
    // calculation handler reads still exist.
    qApp->removeEventFilter(this);
    m_link->SetDataSource(nullptr);
    DBInpListBoxSetup->SetDataSource(nullptr);
    DBInpListBoxSetup->ClearInpTitles();
    QueryHelp->Close();
}

void TFormFieldHelp::BuildSetupTitles()
{
    struct TLine
    {
        const char *Field;
        QString Title;
        FieldTypeCode Type;
        qint32 LookId;
    };
    // The order of this table is the order of the lines and gives them their numbers, from 1 for
    // the table name to 11 for the help context. Field names must match columns selected in
    // OpenDatabase or fields made in AddPersistentFields.
    const TLine lines[] = {
        {"Look_TableName", QStringLiteral("Таблица"), fcCalculated, 0},
        {"Look_FullTableName", QStringLiteral("Файл таблицы"), fcCalculated, 0},
        {"Fld_Name", QStringLiteral("Имя поля"), fcCalculated, 0},
        {"Fld_Type", QStringLiteral("Тип поля"), fcCalculated, 0},
        {"Look_IsPrint", QStringLiteral("Выводить на печать"), ftUnknown, -1},
        {"Look_IsFillAlways", QStringLiteral("Обязательно для заполнения"), ftUnknown, -1},
        {"Fld_MinValue", QStringLiteral("Минимальное значение"), ftFloat, 0},
        {"Fld_MaxValue", QStringLiteral("Максимальное значение"), ftFloat, 0},
        {"Look_ValidChars", QStringLiteral("Допустимые символы"), fcCalculated, ValidCharsLookId},
        {"Fld_DefaultValue", QStringLiteral("Значение по умолчанию"), ftMemo, 0},
        {"Fld_HelpContext", QStringLiteral("Номер раздела справки"), ftInteger, 0},
    };
    SetupTitles.ClearTitles();
    int number = 1;
    for (const TLine &line : lines) {
        SetupTitles.AddTitle(QString::fromLatin1(line.Field), QString::number(number++), QString(), CharSetBytes(), 0,
                             0, 0, 0, line.Type, SetupLineHelpContext, line.LookId, line.Title);
    }
}

void TFormFieldHelp::AddPersistentFields()
{
    // Builds a field that takes the value of keyField in the current description, finds it in
    // sourceKey of the other data set and shows that row's result column. Look_IsPrint, for
    // instance, looks Fld_IsPrint up in YN_No and shows YN_Name.
    auto lookup = [this](const char *name, int size, const char *keyField, TDataSet *source, const char *sourceKey,
                         const char *result) {
        auto field = std::make_unique<TStringField>(QString::fromLatin1(name), size, fkLookup);
        field->KeyFields = QString::fromLatin1(keyField);
        field->LookupDataSet = source;
        field->LookupKeyFields = QString::fromLatin1(sourceKey);
        field->LookupResultField = QString::fromLatin1(result);
        QueryHelp->AddField(std::move(field));
    };
    lookup("Look_TableName", 8, "Fld_TableNo", QueryTables, "TableNo", "TableName");
    lookup("Look_IsPrint", 3, "Fld_IsPrint", TblYesOrNo, "YN_No", "YN_Name");
    lookup("Look_IsFillAlways", 3, "Fld_IsFillAlways", TblYesOrNo, "YN_No", "YN_Name");
    // These three have no column behind them; QueryHelpCalcFields fills them for each record.
    for (const auto &[name, size] :
         {std::pair("Look_FullTableName", 200), std::pair("FullCaption", 200), std::pair("Look_ValidChars", 300)}) {
        auto *field =
            QueryHelp->AddField(std::make_unique<TStringField>(QString::fromLatin1(name), size, fkCalculated));
        field->SetReadOnly(true);
    }
}

void TFormFieldHelp::OpenDatabase(const QString &aliasName)
{
    // Controls are detached before anything closes, so they do not read queries and maps that are
    // half rebuilt. They are attached again at the end, once QueryHelp is open.
    DBInpListBoxSetup->SetDataSource(nullptr);
    SourceHelp->SetDataSet(nullptr);
    QueryHelp->Close();
    QueryCalc->Close();
    QueryTables->Close();
    TblYesOrNo->Close();
    // The maps describe the previous database. Kept entries would give captions and folders of the
    // wrong tables, because table numbers can repeat between databases.
    m_captionRows.clear();
    m_captionIndex.clear();
    m_tableNames.clear();
    m_tableFolders.clear();

    QueryCalc->SetDatabaseName(aliasName);
    QueryTables->SetDatabaseName(aliasName);
    TblYesOrNo->SetDatabaseName(aliasName);
    QueryHelp->SetDatabaseName(aliasName);
    // Each table's own rows in their order: the caption walk must not wander
    // into another table's descriptions.
    QueryCalc->SetSQL({QStringLiteral("SELECT Fld_TableNo, Fld_Order, Fld_Number, Fld_Name, Fld_Title"),
                       QStringLiteral("FROM \"$FIELDS\" ORDER BY Fld_TableNo, Fld_Order")});
    QueryTables->SetSQL({QStringLiteral("SELECT TableNo, TableName FROM \"$TABLES\"")});
    TblYesOrNo->SetTableName(QStringLiteral("YesOrNo"));
    // Fld_Order completes the key the edits are written back by.
    QueryHelp->SetSQL({QStringLiteral("SELECT Fld_TableNo, Fld_Order, Fld_Name, Fld_Title, Fld_HelpText, Fld_Type,"),
                       QStringLiteral(" Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext,"),
                       QStringLiteral(" Fld_ValidChars, Fld_DefaultValue"),
                       QStringLiteral("FROM \"$FIELDS\" WHERE Fld_Name <> 'NotField'"),
                       QStringLiteral("ORDER BY Fld_TableNo, Fld_Order")});

    QueryCalc->Open();
    {
        // The field objects are fetched once and read the current record, so they give new values
        // after each Next().
        const TField *tableNo = QueryCalc->FieldByName(QStringLiteral("Fld_TableNo"));
        const TField *order = QueryCalc->FieldByName(QStringLiteral("Fld_Order"));
        const TField *number = QueryCalc->FieldByName(QStringLiteral("Fld_Number"));
        const TField *name = QueryCalc->FieldByName(QStringLiteral("Fld_Name"));
        const TField *title = QueryCalc->FieldByName(QStringLiteral("Fld_Title"));
        for (QueryCalc->First(); !QueryCalc->Eof(); QueryCalc->Next()) {
            QList<TCaptionRow> &rows = m_captionRows[tableNo->AsInteger()];
            // Taken before the row is appended, so it is the position the row is about to get: the
            // third row of a table is stored as 2. The NotField rows are counted too, as the
            // caption walk needs them although QueryHelp leaves them out.
            m_captionIndex[{tableNo->AsInteger(), order->AsFloat()}] = int(rows.size());
            rows << TCaptionRow{name->AsString(), number->AsString(), title->AsString(), title->IsNull()};
        }
    }
    QueryTables->Open();
    {
        const TField *tableNo = QueryTables->FieldByName(QStringLiteral("TableNo"));
        const TField *tableName = QueryTables->FieldByName(QStringLiteral("TableName"));
        for (QueryTables->First(); !QueryTables->Eof(); QueryTables->Next())
            m_tableNames.insert(tableNo->AsInteger(), tableName->AsString());
    }
    // Opened before QueryHelp, like QueryTables, because the lookup fields of QueryHelp read from
    // both.
    TblYesOrNo->Open();
    QueryHelp->Open();
    // Only the settings are edited here; what identifies the description stays.
    for (const char *name : {"Fld_TableNo", "Fld_Order", "Fld_Name", "Fld_Title", "Fld_Type"})
        QueryHelp->FieldByName(QString::fromLatin1(name))->SetReadOnly(true);

    SourceHelp->SetDataSet(QueryHelp);
    DBInpListBoxSetup->SetDataSource(SourceHelp);
    // While QueryHelp was opening the list had no data source, so any earlier call skipped the
    // enabling of its lines. This call sets it for the first record.
    QueryHelpAfterScroll();
    if (DBInpListBoxSetup->LineCount() > 1)
        DBInpListBoxSetup->SetCurrentLine(1);
    LoadHelp(true);
    UpdateButtons();
}

bool TFormFieldHelp::LocateField(const QString &tableName, const QString &fieldName)
{
    if (!QueryHelp->Active())
        return false;
    if (tableName.isEmpty())
        return QueryHelp->Locate(QStringLiteral("Fld_Name"), fieldName, loCaseInsensitive);
    // Several table numbers may carry the same name. They are tried in ascending order, and the
    // first one that has the field wins, so a match on the table name alone does not end the
    // search.
    for (auto it = m_tableNames.cbegin(); it != m_tableNames.cend(); ++it) {
        if (it.value().compare(tableName, Qt::CaseInsensitive) == 0
            && QueryHelp->Locate(QStringLiteral("Fld_TableNo;Fld_Name"), QVariantList{it.key(), fieldName},
                                 loCaseInsensitive))
            return true;
    }
    return false;
}

QString TFormFieldHelp::TableFolderText(const QString &tableName)
{
    // The calculation handler asks for this again and again, so each answer is kept, including the
    // one for a missing table. A table created later in the working database shows up after
    // OpenDatabase has cleared the map.
    if (const auto found = m_tableFolders.constFind(tableName); found != m_tableFolders.cend())
        return found.value();
    QString text = QStringLiteral("Временная таблица");
    const TDatabase *working = DatabaseByAlias(MainDatabaseName());
    // An empty name, which is what m_tableNames gives for an unknown table number, keeps the
    // "temporary table" text, as does a working database that is absent or not connected.
    if (working && working->Connected() && !tableName.isEmpty() && working->TableExists(tableName))
        text = working->Folder() + u'/' + tableName;
    m_tableFolders.insert(tableName, text);
    return text;
}

void TFormFieldHelp::QueryHelpCalcFields(TDataSet *dataSet)
{
    const TField *tableNo = dataSet->FieldByName(QStringLiteral("Fld_TableNo"));
    const TField *order = dataSet->FieldByName(QStringLiteral("Fld_Order"));
    const TField *title = dataSet->FieldByName(QStringLiteral("Fld_Title"));

    QString caption;
    // Both lookups must succeed: the first gives the rows of the table, the second the place of
    // this description among them. The order value is matched exactly, which works because both
    // queries read it from the same column with AsFloat().
    const auto rows = m_captionRows.find(tableNo->AsInteger());
    const auto index = m_captionIndex.find({tableNo->AsInteger(), order->AsFloat()});
    if (rows != m_captionRows.end() && index != m_captionIndex.end())
        caption = FieldFullCaption(rows->second, index->second);
    else
        caption = FieldFullCaption({TCaptionRow{QString(), QString(), title->AsString(), title->IsNull()}}, 0);
    dataSet->FieldByName(QStringLiteral("FullCaption"))->SetAsString(caption);

    const CharSetBytes validChars =
        CharSetBytes::FromByteArray(dataSet->FieldByName(QStringLiteral("Fld_ValidChars"))->AsBytes());
    dataSet->FieldByName(QStringLiteral("Look_ValidChars"))->SetAsString(CharSetToText(validChars, true));
    dataSet->FieldByName(QStringLiteral("Look_FullTableName"))
        ->SetAsString(TableFolderText(m_tableNames.value(tableNo->AsInteger())));
}

void TFormFieldHelp::QueryHelpAfterScroll()
{
    if (!QueryHelp->Active())
        return;
    const TSetupLineStates states = SetupLineStates(QueryHelp->FieldByName(QStringLiteral("Fld_Type"))->AsString());
    // OpenDatabase opens QueryHelp with the list detached, and lines cannot be matched to fields
    // until it is attached again.
    if (DBInpListBoxSetup->DataSource()) {
        DBInpListBoxSetup->SetFieldDisabled(QueryHelp->FieldByName(QStringLiteral("Look_ValidChars")),
                                            !states.ValidChars);
        DBInpListBoxSetup->SetFieldDisabled(QueryHelp->FieldByName(QStringLiteral("Fld_MinValue")), !states.MinMax);
        DBInpListBoxSetup->SetFieldDisabled(QueryHelp->FieldByName(QStringLiteral("Fld_MaxValue")), !states.MinMax);
    }
    // The link is offered for a positive context alone; zero, also read from an empty value, hides
    // it.
    LblAddHelp->setVisible(QueryHelp->FieldByName(QStringLiteral("Fld_HelpContext"))->AsInteger() > 0);
}

void TFormFieldHelp::UpdateButtons()
{
    // Depends on the state, not on a comparison of values: OK is available as soon as an edit has
    // begun, even if the text was typed back to what it was.
    BtnOK->setEnabled(IsEditing(QueryHelp));
}

void TFormFieldHelp::LoadHelp(bool memoToo)
{
    // Inactive covers a closed query, a detached source during OpenDatabase and an empty result;
    // each clears the caption and the memo.
    const bool active = QueryHelp->Active() && SourceHelp->DataSet() == QueryHelp && !QueryHelp->IsEmpty();
    DBTextFullCaption->setText(active ? QueryHelp->FieldByName(QStringLiteral("FullCaption"))->DisplayText()
                                      : QString());
    if (!memoToo)
        return;
    // setHtml() and setPlainText() emit textChanged. Without the flag, HelpTextEdited would take
    // the loading for typing and put every record shown into edit.
    m_loadingMemo = true;
    QString text = active ? QueryHelp->FieldByName(QStringLiteral("Fld_HelpText"))->AsString() : QString();
    // Decided anew for each load from the text itself and remembered, because WriteHelp must save
    // in the same form.
    m_helpIsHtml = Qt::mightBeRichText(text);
    if (m_helpIsHtml) {
        DBMemoHelp->setHtml(text);
    } else {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        DBMemoHelp->setPlainText(text);
    }
    // With no record there is nothing to put into edit, so typing is blocked.
    DBMemoHelp->setReadOnly(!active);
    m_memoModified = false;
    m_loadingMemo = false;
}

void TFormFieldHelp::WriteHelp()
{
    // Untouched help is not written back. toHtml() returns a complete document of Qt's own making,
    // so saving a limit would otherwise also replace the stored markup.
    if (!m_memoModified || !IsEditing(QueryHelp))
        return;
    m_memoModified = false;
    // The text keeps the form it came in: an HTML help stays HTML, a plain one plain.
    const QString text = m_helpIsHtml ? DBMemoHelp->toHtml() : DBMemoHelp->toPlainText();
    // Assigning the field may come back through RecordChanged and refill the memo, which must not
    // count as typing. The text was therefore taken from the memo before this point.
    m_loadingMemo = true;
    const auto done = qScopeGuard([this] { m_loadingMemo = false; });
    QueryHelp->FieldByName(QStringLiteral("Fld_HelpText"))->SetAsString(text);
}

void TFormFieldHelp::HelpTextEdited()
{
    if (m_loadingMemo)
        return;
    QTextDocument *document = DBMemoHelp->document();
    // characterCount() includes the closing paragraph mark that every document has, hence the
    // minus one: 40000 typed characters count as 40001 and are still accepted.
    if (document->characterCount() - 1 > MaxHelpLength) {
        m_loadingMemo = true;
        QTextCursor cursor(document);
        // The cut is made at the end of the document, wherever the user typed. Ten characters
        // pasted into the middle of a full text push out its last ten.
        cursor.setPosition(MaxHelpLength);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_loadingMemo = false;
        QApplication::beep();
    }
    if (!IsEditing(QueryHelp)) {
        try {
            SourceHelp->Edit();
        } catch (...) {
            // The record refused to go into edit, so the memo is put back to the stored text
            // rather than showing changes that cannot be saved. The exception goes on to the
            // guarded connection.
            LoadHelp(true);
            throw;
        }
    }
    // Set after Edit(), because a reload caused by the change of state would clear it through
    // LoadHelp and the typed text would not be written.
    m_memoModified = true;
}

void TFormFieldHelp::EditValidChars()
{
    if (!QueryHelp->Active() || QueryHelp->IsEmpty())
        return;
    TField *field = QueryHelp->FieldByName(QStringLiteral("Fld_ValidChars"));
    TFormValidChars dialog(this);
    dialog.SetCharSet(CharSetBytes::FromByteArray(field->AsBytes()));
    if (ExecModal(&dialog) != mrOk)
        return;
    const CharSetBytes set = dialog.GetCharSet();
    // The edit starts after the dialog was accepted, so a cancelled choice leaves the record as it
    // was. A record already in edit or insert simply carries on.
    if (QueryHelp->State() == dsBrowse)
        QueryHelp->Edit();
    // No characters at all means no restriction, stored as no value.
    if (set.IsEmpty())
        field->Clear();
    else
        field->SetAsBytes(set.ToByteArray());
    // The line shows Look_ValidChars, a calculated text, so it has to be worked out again after
    // Fld_ValidChars changes.
    DBInpListBoxSetup->DBLinesSource()->RefreshCalcLines();
    DBInpListBoxSetup->viewport()->update();
}

void TFormFieldHelp::ApplySettings()
{
    // Without a configuration the list keeps its own font and colours. This runs in the
    // constructor and at each show, so settings changed in between are picked up.
    if (TVelmarodConfig *config = GetConfig()) {
        if (config->EditorFont())
            DBInpListBoxSetup->setFont(config->EditorFont()->ToQFont());
        TInpListBoxColors colors;
        // The configuration numbers its colours from 1 and the array from 0: colors[0] gets
        // Color(1).
        for (int i = 0; i < int(colors.size()); ++i)
            colors[std::size_t(i)] = config->Color(i + 1);
        DBInpListBoxSetup->SetColors(colors);
    }
    DBInpListBoxSetup->SetWantReturns(false);
}

void TFormFieldHelp::showEvent(QShowEvent *event)
{
    TFormWithEditForm::showEvent(event);
    ApplySettings();
    // The caption keeps the page's width and takes the height of its wrapped lines from the layout;
    // sized to its own hint it would shrink to a narrow column and run under the memo.
    DBTextFullCaption->updateGeometry();
}

void TFormFieldHelp::done(int result)
{
    bool keepOpen = false;
    Guard(this, [&] {
        // With no edit open there is nothing to post or cancel, and the dialog just closes.
        if (!IsEditing(QueryHelp))
            return;
        if (result == mrOk) {
            try {
                QueryHelp->Post();
            } catch (...) {
                // A failed post keeps the dialog and the edit open so the user can correct the
                // value. The rethrow lets Guard report the error; an error from Cancel() does not
                // stop the closing.
                keepOpen = true;
                throw;
            }
        } else {
            QueryHelp->Cancel();
        }
    });
    if (keepOpen)
        return;
    // Any result other than mrOk is reported as mrCancel, so callers have two outcomes to handle.
    TFormWithEditForm::done(result == mrOk ? mrOk : mrCancel);
}

void TFormFieldHelp::MoveField(int key)
{
    if (!QueryHelp->Active())
        return;
    // Home and End go to the first and last description, Left and Right to the neighbours in table
    // and field order, crossing from one table into the next.
    switch (key) {
    case Qt::Key_Home:
        QueryHelp->First();
        break;
    case Qt::Key_End:
        QueryHelp->Last();
        break;
    case Qt::Key_Left:
        QueryHelp->Prior();
        break;
    case Qt::Key_Right:
        QueryHelp->Next();
        break;
    default:
        break;
    }
}

bool TFormFieldHelp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        // The filter sits on the application and sees events of other windows and of objects that
        // are not widgets. Keys are taken from this dialog's own window, so a dialog opened over
        // it keeps its keys.
        const bool mine = widget && widget->window() == this;
        // The keypad flag is ignored because keypad arrows carry it. Any other extra modifier
        // fails the test, so Ctrl+Shift+Left still selects a word in the memo, while plain
        // Ctrl+Left moves to the previous description.
        if (mine && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier
            && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End || key->key() == Qt::Key_Left
                || key->key() == Qt::Key_Right)) {
            Guard(this, [&] { MoveField(key->key()); });
            return true;
        }
        // Escape in the memo is turned into a rejection here, before the text edit gets the key.
        if (watched == DBMemoHelp && key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    if (watched == LblAddHelp) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            const bool hover = event->type() == QEvent::Enter;
            QFont font = LblAddHelp->font();
            font.setUnderline(hover);
            LblAddHelp->setFont(font);
            QPalette palette = LblAddHelp->palette();
            palette.setColor(QPalette::WindowText, hover ? QColor(0, 0, 255) : QColor(0, 0, 128));
            LblAddHelp->setPalette(palette);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            Guard(this, &TFormFieldHelp::ShowCurrentHelpTopic);
            return true;
        }
    }
    return TFormWithEditForm::eventFilter(watched, event);
}

void TFormFieldHelp::ShowCurrentHelpTopic()
{
    // The number is read at the moment of the click, so it is that of the record now shown.
    if (QueryHelp->Active())
        ShowHelpTopic(QueryHelp->FieldByName(QStringLiteral("Fld_HelpContext"))->AsInteger());
}
