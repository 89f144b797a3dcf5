/*
 * Keeps one condition text per line of a query page, stores the texts as a blob in a database
 * field and turns them into pieces of SQL. In the database variant a data link inside the lines
 * source passes record changes to DataChange, which reloads the lines, while UpdateData writes
 * them back. Flags in the source keep notifications from reloading the lines during its own edit
 * or write. Saving needs MarkModified before UpdateData. For a search, the list box posts its
 * current line, collects the texts and hands them to BuildPageSql, which keeps conditions,
 * dictionary joins and extra FROM items apart.
 */
#include "passport/query/query_inp_list_box.h"

#include "framework/dialogs/form_edit_lookup_field.h"
#include "framework/fields/inp_titles.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/without_prompt.h"
#include "passport/query/compares.h"
#include "passport/query/condition_dialogs.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QScopeGuard>

// One counter serves all callers, and the returned reference lets a caller set it. BuildPageSql
// adds one before use, so from 0 the first lookup gets 1. The numbers must differ within a
// statement, as two dictionaries may share a first letter and one dictionary may serve two lines.
int &LookupAliasCounter()
{
    static int counter = 0;
    return counter;
}

// ---- TStringInpLinesSource ----

TStringInpLinesSource::TStringInpLinesSource(TInpLinesOwner *listBox)
    : TCustomInpLinesSource(listBox)
{}

void TStringInpLinesSource::BuildLines()
{
    FreeInpObjects();
    const TCustomInpTitles *titles = InpTitles();
    // Line i and title i must stay paired: FieldNames and BuildPageSql use the same index for the
    // text and for the field name. Calculated fields get a read-only line.
    for (int i = 0; i < TitleCount(); ++i) {
        const bool readOnly = titles->GetFieldType(i) == fcCalculated;
        AddInpObject(std::make_unique<TStringInpObject>(QString(), readOnly, false));
    }
    Relayout(false);
    RemeasureAndReload();
}

bool TStringInpLinesSource::IsEmpty() const
{
    return FirstFilledLine() < 0;
}

// Leaves the view unrefreshed, so that ReadConditions can clear and refill the lines with a single
// UpdateView at the end.
void TStringInpLinesSource::ClearTexts()
{
    for (int i = 0; i < InpObjectCount(); ++i) {
        TInpObject *object = GetInpObject(i);
        object->LoadText(QString());
        object->Post();
    }
}

void TStringInpLinesSource::ClearLines()
{
    ClearTexts();
    UpdateView();
}

// An empty result means the titles are not bound to a table; WriteConditions then refuses to
// write.
QString TStringInpLinesSource::TableName() const
{
    const auto *titles = dynamic_cast<const TDBInpTitles *>(InpTitles());
    return titles ? titles->TableName() : QString();
}

// The list has one entry per input object even without titles (the names are then empty), so Lines
// can index it freely.
QStringList TStringInpLinesSource::FieldNames() const
{
    QStringList names;
    for (int i = 0; i < InpObjectCount(); ++i)
        names << (InpTitles() ? InpTitles()->GetFieldName(i) : QString());
    return names;
}

QList<TConditionLine> TStringInpLinesSource::Lines() const
{
    QList<TConditionLine> lines;
    const QStringList names = FieldNames();
    for (int i = 0; i < InpObjectCount(); ++i)
        lines.append({names.at(i), GetLineText(i)});
    return lines;
}

void TStringInpLinesSource::ReadConditions(QByteArrayView blob)
{
    ClearTexts();
    // Runs on an exception too: if the blob cannot be read, the view shows the lines just cleared
    // and not the previous record's texts.
    const auto show = qScopeGuard([this] { UpdateView(); });
    const QStringList texts = ReadConditionsBlob(blob, TableName(), FieldNames(), OnReadLine);
    // Both bounds matter: the number of texts comes from the blob reader, the number of lines from
    // the current titles.
    for (int i = 0; i < texts.size() && i < InpObjectCount(); ++i) {
        TInpObject *object = GetInpObject(i);
        object->LoadText(texts.at(i));
        object->Post();
    }
}

// On false the blob is left untouched, and the caller must not store it.
bool TStringInpLinesSource::WriteConditions(QByteArray &blob) const
{
    const QString table = TableName();
    if (table.isEmpty())
        return false;
    blob = WriteConditionsBlob(table, Lines());
    return true;
}

void TStringInpLinesSource::UpdateView()
{
    Relayout(true);
    RemeasureAndReload();
}

// ---- TDBQueryInpLinesSource ----

void TDBQueryInpLinesSource::TLink::RecordChanged(TField *field)
{
    // A null field stands for a change of the whole record. A change of another field is ignored,
    // as reloading then would discard conditions typed but not yet written.
    if (!field || (m_source && field == m_source->Field()))
        Changed();
}

void TDBQueryInpLinesSource::TLink::UpdateData()
{
    if (m_source)
        m_source->UpdateData();
}

void TDBQueryInpLinesSource::TLink::Changed()
{
    if (m_source)
        m_source->DataChange();
}

TDBQueryInpLinesSource::TDBQueryInpLinesSource(TDBQueryInpListBox *listBox)
    : TStringInpLinesSource(listBox)
    , m_owner(listBox)
    , m_link(this)
{}

TDBQueryInpLinesSource::~TDBQueryInpLinesSource()
{
    // Detaching must not call back into a source that is going away.
    m_link.m_source = nullptr;
    m_link.SetDataSource(nullptr);
}

void TDBQueryInpLinesSource::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
    DataChange();
}

void TDBQueryInpLinesSource::SetDataField(const QString &fieldName)
{
    m_dataField = fieldName;
    DataChange();
}

// Null while the dataset is missing or closed, or no field name is set. Callers take null as "not
// bound": the lines then work as plain text without storage.
TField *TDBQueryInpLinesSource::Field() const
{
    TDataSet *dataSet = m_link.DataSet();
    if (!dataSet || !dataSet->Active() || m_dataField.isEmpty())
        return nullptr;
    return dataSet->FindField(m_dataField);
}

void TDBQueryInpLinesSource::BeginEdit()
{
    SetModified(true);
    if (!Field())
        return;
    {
        // Opening the edit notifies the link, and DataChange would reload the stored lines over
        // the user's typing. The flag makes it return at once.
        m_markingModified = true;
        const auto done = qScopeGuard([this] { m_markingModified = false; });
        try {
            m_link.Edit();
        } catch (...) {
            // The scope guard has not run yet here, and with the flag still set the DataChange
            // below would do nothing.
            m_markingModified = false;
            // The record stays as stored: so do the lines.
            DataChange();
            throw;
        }
    }
    m_link.Modified = true;
}

// Marks the lines for writing even if nothing was typed, which UpdateData otherwise skips. Unlike
// BeginEdit, a failed Edit leaves the lines as they are, and both modified flags are set after it
// succeeds.
void TDBQueryInpLinesSource::MarkModified()
{
    {
        m_markingModified = true;
        const auto done = qScopeGuard([this] { m_markingModified = false; });
        m_link.Edit();
    }
    m_link.Modified = true;
    SetModified(true);
}

void TDBQueryInpLinesSource::DataChange()
{
    if (m_markingModified || m_writing)
        return;
    TField *field = Field();
    const int line = m_owner ? m_owner->CurrentLine() : -1;
    if (m_owner)
        m_owner->DoBeforeDataChange(line, field);
    // Reset before loading, because LoadFromField sets it again when the new record's bytes cannot
    // be read.
    m_damaged = false;
    if (!field || field->IsNull())
        ClearLines();
    else
        LoadFromField(field);
    if (m_owner)
        m_owner->DoAfterDataChange(line, field);
    // The lines now reflect the record, so a later UpdateData must not write them back as if the
    // user had changed them.
    SetModified(false);
    m_link.Modified = false;
}

void TDBQueryInpLinesSource::LoadFromField(TField *field)
{
    // A notification may arrive while the failure is being handled or its message is shown;
    // without this check the same bytes would be parsed and reported again.
    if (m_loading)
        return;
    m_loading = true;
    const auto done = qScopeGuard([this] { m_loading = false; });
    try {
        ReadConditions(field->AsBytes());
    } catch (const std::exception &) {
        ClearLines();
        m_damaged = true;
        const QString label = field->DisplayLabel();
        if (QString failure = ClearDamagedField(field); !failure.isEmpty()) {
            // The bytes stay as they are; the user's next save of the query replaces them.
            ShowMessageBox(
                QStringLiteral("Поле \"%1\" содержит ошибку. Очистить его не удалось:\r\n%2").arg(label, failure),
                QStringLiteral("Восстановление после ошибки"), MB_OK | MB_ICONWARNING);
            return;
        }
        ShowMessageBox(QStringLiteral("Поле \"%1\" содержало ошибку и было очищено.").arg(label),
                       QStringLiteral("Восстановление после ошибки"), MB_OK | MB_ICONINFORMATION);
    }
}

// Stores null in the field and posts the record. Returns an empty string on success, otherwise the
// reason for the failure.
QString TDBQueryInpLinesSource::ClearDamagedField(TField *field)
{
    TDataSet *dataSet = field->DataSet();
    // Remembered before Edit, since afterwards an edit begun here could not be told from one the
    // user already had open.
    const bool started = !dataSet->Editing();
    // The record's notifications while it is written find the lines already empty.
    m_writing = true;
    const auto done = qScopeGuard([this] { m_writing = false; });
    try {
        if (started)
            dataSet->Edit();
        field->Clear();
        PostWithoutPrompt(dataSet);
    } catch (const std::exception &error) {
        // An edit this routine began is taken back; one the user had open stays theirs.
        if (started && dataSet->Editing()) {
            try {
                // A failing Cancel is swallowed so that the message of the first error still
                // reaches the user.
                dataSet->Cancel();
            } catch (const std::exception &) {
            }
        }
        const QString message = ExceptionMessage(error);
        // An empty result would read as success in LoadFromField, so an error without a message
        // gets a text of its own.
        return message.isEmpty() ? QStringLiteral("запись не сохранена.") : message;
    }
    m_damaged = false;
    m_link.Modified = false;
    return {};
}

// Reached through the link as well as directly from PostData and SaveConditions. It fills the
// field but does not post the record.
void TDBQueryInpLinesSource::UpdateData()
{
    TField *field = Field();
    if (!field || m_writing)
        return;
    const bool readOnly = m_owner && m_owner->ReadOnly();
    // Unmodified lines are not written, with one exception: a field whose bytes could not be read
    // is replaced even if the user typed nothing, unless the list box is read-only.
    if (!m_link.Modified && !(m_damaged && !readOnly))
        return;
    // Setting the field notifies the link; without the flag DataChange would reload the lines in
    // the middle of the write.
    m_writing = true;
    const auto done = qScopeGuard([this] { m_writing = false; });
    if (m_owner)
        m_owner->PostCurrentLine();
    QByteArray blob;
    // Unreadable bytes with no new conditions become null, not a blob of empty lines. If
    // conditions were typed, their blob replaces the bytes.
    if (m_damaged && IsEmpty())
        field->Clear();
    else if (WriteConditions(blob))
        field->SetAsBytes(blob);
    else
        return;
    m_damaged = false;
    m_link.Modified = false;
}

// ---- TStringInpListBox ----

TStringInpListBox::TStringInpListBox(QWidget *parent)
    : TInpListBox(parent)
{
    setObjectName(QStringLiteral("TStringInpListBox"));
}

// The unchecked cast relies on CreateLinesSource: an override in a derived box must return a
// TStringInpLinesSource or a class derived from it.
TStringInpLinesSource *TStringInpListBox::StringLinesSource()
{
    return static_cast<TStringInpLinesSource *>(LinesSource());
}

std::unique_ptr<TCustomInpLinesSource> TStringInpListBox::CreateLinesSource()
{
    return std::make_unique<TStringInpLinesSource>(this);
}

void TStringInpListBox::ClearForm()
{
    StringLinesSource()->ClearLines();
}

// False means that all lines are empty; the current line then stays where it was.
bool TStringInpListBox::GoFirstFilledLine()
{
    const int line = LinesSource()->FirstFilledLine();
    if (line < 0)
        return false;
    SetCurrentLine(line);
    return true;
}

// ---- SQL pieces ----

namespace {

// Names from the descriptions and the datasets go into the SQL as they are: they must be plain identifiers.
const QString &CheckedName(const QString &name)
{
    // "Brd_No" passes; an empty name, "2nd", "Brd No" or "a.b" throws. Qualified names must
    // therefore be checked part by part. The argument itself is returned, so a temporary passed in
    // must be used within the same expression.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw Exception(QStringLiteral("Недопустимое имя \"%1\" в описании условий запроса").arg(name));
    return name;
}

// A new condition kind must be added here as well, or BuildPageSql rejects every line of that
// kind.
bool KnownConditionKind(FieldTypeCode kind)
{
    switch (kind) {
    case ConditionKind::Text:
    case ConditionKind::SmallInt:
    case ConditionKind::Integer:
    case ConditionKind::Word:
    case ConditionKind::Float:
    case ConditionKind::Date:
    case ConditionKind::DateTime:
    case ConditionKind::Memo:
        return true;
    default:
        return false;
    }
}

void AppendPiece(QString &text, const QString &separator, const QString &piece)
{
    if (!text.isEmpty())
        text += separator;
    text += piece;
}

// The condition of one line, or the parser's message with the line as help context.
QString ConditionSql(TConditionParser &parser, int line, FieldTypeCode kind, const QString &fieldText,
                     const QString &text)
{
    parser.SetConditionField(fieldText);
    // Validation runs only after a successful parse, and ErrorText must be read before the parser
    // is given another line.
    if (!parser.ParseCondition(kind, text) || !parser.ValidateCondition())
        throw Exception(parser.ErrorText(), line);
    return parser.GetConditionSql(fieldText);
}

} // namespace

// False means no titles or no filled line, and leaves the pieces empty. Bad names, unknown kinds
// and faulty conditions throw, possibly with some pieces already filled, so the result must not be
// used after an exception.
bool BuildPageSql(const TDBInpTitles *titles, const QStringList &texts, const std::function<TField *(int)> &lineField,
                  const TLineKindCallback &callback, const QString &op, bool caseSensitive, TPageSql &sql)
{
    sql = TPageSql();
    if (!titles)
        return false;
    TConditionParser parser;
    parser.SetCaseSensitive(caseSensitive);
    const QString table = titles->TableName();
    for (int i = 0; i < titles->GetCount() && i < texts.size(); ++i) {
        const QString &text = texts.at(i);
        if (text.isEmpty())
            continue;
        QString fieldText = CheckedName(table) + u'.' + CheckedName(titles->GetFieldName(i));
        FieldTypeCode kind = titles->GetFieldType(i);
        // A kind of 0 means the titles give no type. The callback may supply one; if the kind is
        // still 0, the line must belong to a lookup field over a TTable.
        if (kind == 0 && callback)
            callback(kind, fieldText);
        QString condition;
        if (kind == 0) {
            TField *field = lineField ? lineField(i) : nullptr;
            const auto *lookupTable =
                field && field->Lookup() ? qobject_cast<const TTable *>(field->LookupDataSet) : nullptr;
            if (!lookupTable)
                throw Exception(QStringLiteral("Не указан тип поля ") + fieldText);
            const int counter = ++LookupAliasCounter();
            QString dictionary = lookupTable->TableName();
            // The suffix goes before the name is checked, because the dot would fail the check:
            // "Road.DB" becomes "Road", and with the counter at 7 its alias is "R7".
            if (dictionary.contains(QLatin1String(".DB"), Qt::CaseInsensitive))
                dictionary.chop(3);
            CheckedName(dictionary);
            const QString alias = dictionary.left(1) + QString::number(counter);
            const QString database = lookupTable->DatabaseName();
            // A dictionary in the main database is named alone, one in another database as
            // "database.table".
            const QString source = database.isEmpty() || database.compare(MainDatabaseName(), Qt::CaseInsensitive) == 0
                                       ? dictionary
                                       : CheckedName(database) + u'.' + dictionary;
            const QString keyField = CheckedName(field->KeyFields);
            const QString lookupKey = alias + u'.' + CheckedName(field->LookupKeyFields);
            const QString result = alias + u'.' + CheckedName(field->LookupResultField);
            // The dictionary value as a subquery is null also for a key no row has (unset, or a row since
            // deleted), which a join would drop: a condition that asks for BLANK is written so.
            const QString subquery = QStringLiteral("(SELECT %1 FROM %2 %3 WHERE %4 = %5.%6)")
                                         .arg(result, source, alias, lookupKey, table, keyField);
            // A trial run: the condition is first written over the subquery, and only the
            // resulting text shows whether it tests for null. If it does, this form is kept and no
            // join is added.
            condition = ConditionSql(parser, i, ConditionKind::Text, subquery, text);
            if (!condition.contains(subquery + QLatin1String(" IS NULL"))) {
                condition = ConditionSql(parser, i, ConditionKind::Text, result, text);
                // Joins are kept out of Where and linked by AND whatever op is; under an OR they
                // would no longer tie each dictionary row to its record.
                AppendPiece(sql.Joins, QStringLiteral(" AND\r\n"),
                            QStringLiteral("(%1 = %2)").arg(table + u'.' + keyField, lookupKey));
                AppendPiece(sql.FromItems, QStringLiteral(", "), source + u' ' + alias);
            }
        } else {
            // A kind the parser does not check would take the typed text into the SQL unchecked.
            if (!KnownConditionKind(kind))
                throw Exception(ConditionErrorText(ConditionError::None, QString()), i);
            condition = ConditionSql(parser, i, kind, fieldText, text);
        }
        // With op "AND", two filled lines give the first condition, " AND", a line break and the
        // second condition.
        AppendPiece(sql.Where, u' ' + op + QLatin1String("\r\n"), condition);
    }
    if (sql.Where.isEmpty())
        return false;
    sql.TableName = table;
    return true;
}

// Returns the condition tying a page's table to the bridge, or an empty string for the three
// tables that need none here. An unlisted table throws, since an empty answer would pass for "no
// join needed".
QString QueryPageTableJoin(const QString &tableName)
{
    static const std::pair<const char16_t *, const char16_t *> pages[] = {
        {u"Bridge", u""},
        {u"Common", u""},
        {u"State", u""},
        {u"Building", u"Bld_Bridge = Brd_No"},
        {u"Support", u"Sup_Bridge = Brd_No"},
        {u"Document", u"Doc_Bridge = Brd_No"},
        {u"Defect", u"Def_BrdNo = Brd_No"},
        {u"BrdObj", u"Obj_Bridge = Brd_No"},
    };
    for (const auto &[table, join] : pages)
        if (tableName.compare(QString::fromUtf16(table), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(join);
    throw Exception(
        QStringLiteral("Условия страницы таблицы \"%1\" не могут войти в запрос: таблица не связана с мостами.")
            .arg(tableName));
}

// ---- TDBQueryInpListBox ----

TDBQueryInpListBox::TDBQueryInpListBox(QWidget *parent)
    : TQueryInpListBox(parent)
{
    setObjectName(QStringLiteral("TDBQueryInpListBox"));
    if (Editor())
        Editor()->installEventFilter(this);
}

bool TDBQueryInpListBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Editor() && event->type() == QEvent::KeyPress && !ReadOnly()) {
        // Typing means a printable character without Ctrl or Alt, or Backspace or Delete.
        // Shortcuts such as Ctrl+C and the navigation keys still reach the editor on a read-only
        // line.
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool typing = (!key->text().isEmpty() && key->text().at(0).isPrint()
                             && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                            || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
        const int line = CurrentLine();
        // A line that holds no condition (a computed value) says so instead of swallowing the keys.
        if (typing && line >= 0 && !IsLineDisabled(line) && LinesSource()->IsLineReadOnly(line)) {
            // The exception is thrown inside Guard because Qt does not support exceptions leaving
            // an event handler.
            Guard(this, [] { throw Exception(QStringLiteral("Это поле только для чтения")); });
            return true;
        }
    }
    return TQueryInpListBox::eventFilter(watched, event);
}

TDBQueryInpListBox::~TDBQueryInpListBox() = default;

// QueryLinesSource casts to this type without a check, so the two must change together.
std::unique_ptr<TCustomInpLinesSource> TDBQueryInpListBox::CreateLinesSource()
{
    auto source = std::make_unique<TDBQueryInpLinesSource>(this);
    source->OnReadLine = [this](const QString &fieldName, const QString &text) {
        DoReadLine(fieldName, text);
    };
    return source;
}

TDBQueryInpLinesSource *TDBQueryInpListBox::QueryLinesSource()
{
    return static_cast<TDBQueryInpLinesSource *>(LinesSource());
}

TDataSource *TDBQueryInpListBox::DataSource()
{
    return QueryLinesSource()->DataSource();
}

void TDBQueryInpListBox::SetDataSource(TDataSource *source)
{
    QueryLinesSource()->SetDataSource(source);
}

QString TDBQueryInpListBox::DataField()
{
    return QueryLinesSource()->DataField();
}

void TDBQueryInpListBox::SetDataField(const QString &fieldName)
{
    QueryLinesSource()->SetDataField(fieldName);
}

void TDBQueryInpListBox::DoReadLine(const QString &fieldName, const QString &text)
{
    if (m_onReadLine)
        m_onReadLine(fieldName, text);
}

// Stored texts are matched to lines by the field names of the current titles, so other titles
// require the blob to be read again.
void TDBQueryInpListBox::TitlesChanged()
{
    QueryLinesSource()->ReloadConditions();
}

bool TDBQueryInpListBox::HasFieldTools() const
{
    if (TQueryInpListBox::HasFieldTools())
        return true;
    return InpTitles() && CurrentLine() >= 0 && InpTitles()->GetLookID(CurrentLine()) > LastStandardValuesLookId;
}

// Skips disabled lines and does not wrap: with no enabled line below, the current line stays.
void TDBQueryInpListBox::GoNextLine()
{
    for (int i = CurrentLine() + 1; i < LineCount(); ++i) {
        if (!IsLineDisabled(i)) {
            SetCurrentLine(i);
            return;
        }
    }
}

// The editor's text is taken into the line first, then the field is filled, then the record is
// posted. A read-only box still stores changes already marked as modified.
void TDBQueryInpListBox::PostData()
{
    TDBQueryInpLinesSource *source = QueryLinesSource();
    PostCurrentLine();
    if (!source->Field() || (ReadOnly() && !source->Modified()))
        return;
    source->MarkModified();
    source->UpdateData();
    TDataSet *dataSet = source->DataSet();
    if (dataSet && dataSet->Editing())
        dataSet->Post();
}

// With a bound field only the field is cleared here; the link's notification then empties the
// lines through DataChange. The record stays in edit state, so the clearing can still be
// cancelled.
void TDBQueryInpListBox::ClearForm()
{
    TDBQueryInpLinesSource *source = QueryLinesSource();
    if (source->IsEmpty() || ReadOnly())
        return;
    TField *field = source->Field();
    if (!field) {
        source->ClearLines();
        return;
    }
    TDataSet *dataSet = source->DataSet();
    if (!dataSet->Editing())
        dataSet->Edit();
    field->Clear();
}

// The titles must be set before this call: the display label is copied from the first title with
// the field's name, and without a match it stays unchanged.
void TDBQueryInpListBox::AddLineLookupField(TField *field)
{
    m_lineLookupFields.append(field);
    const TCustomInpTitles *titles = InpTitles();
    for (int i = 0; titles && i < titles->GetCount(); ++i)
        if (titles->GetFieldName(i) == field->FieldName()) {
            field->SetDisplayLabel(titles->GetTitle(i));
            break;
        }
}

TField *TDBQueryInpListBox::LineLookupField(int line) const
{
    const TCustomInpTitles *titles = InpTitles();
    if (!titles || line < 0 || line >= titles->GetCount())
        return nullptr;
    const QString name = titles->GetFieldName(line);
    // The query page may hold lines the passport page has not, so the lines pair by their fields' names.
    if (m_dataInpListBox) {
        const TCustomInpTitles *passport = m_dataInpListBox->InpTitles();
        // The same index is tried first as a shortcut. Once the passport page has the name, its
        // answer is final even if null; the box's own lookup fields serve just the names that page
        // lacks.
        if (passport && passport->GetFieldName(line) == name)
            return m_dataInpListBox->GetLineField(line);
        for (int i = 0; passport && i < passport->GetCount(); ++i)
            if (passport->GetFieldName(i) == name)
                return m_dataInpListBox->GetLineField(i);
    }
    for (TField *field : m_lineLookupFields)
        if (field->FieldName() == name)
            return field;
    return nullptr;
}

void TDBQueryInpListBox::EditLookup()
{
    const int line = CurrentLine();
    if (line < 0 || ReadOnly() || LinesSource()->IsLineReadOnly(line))
        return;
    TField *field = LineLookupField(line);
    if (!field || !field->Lookup())
        return;
    TFormEditLookupField form(window());
    form.SetLookupField(field);
    // Any choice counts, also that of the unset value.
    form.SetCurrentKey(-1);
    form.SetOriginalKey(-2);
    if (ExecModal(&form) != mrOk)
        return;
    const QString chosen = form.GetCurrentText();
    // The unset value has no text to compare with, so it becomes the condition word Blank; other
    // values are quoted so that the parser reads them as one value.
    InsertEditorText(chosen.isEmpty() ? QStringLiteral("Blank") : QuoteConditionValue(chosen), false);
}

// Works on the texts in the lines, not on the stored field, so unsaved conditions count, including
// the one still in the editor. Without a configuration the comparison ignores case.
bool TDBQueryInpListBox::BuildSql(const TLineKindCallback &callback, const QString &op, TPageSql &sql)
{
    PostCurrentLine();
    QStringList texts;
    for (int i = 0; i < LinesSource()->InpObjectCount(); ++i)
        texts << LinesSource()->GetLineText(i);
    const TVelmarodConfig *config = GetConfig();
    return BuildPageSql(
        dynamic_cast<const TDBInpTitles *>(InpTitles()), texts, [this](int line) { return LineLookupField(line); },
        callback, op, config && config->CaseSensitive(), sql);
}

// Builds the SQL only to discard it: a faulty condition surfaces as an exception carrying its
// line, while false just means there are no conditions. The empty op is harmless because the text
// is not run.
bool TDBQueryInpListBox::CheckConditions(const TLineKindCallback &callback)
{
    TPageSql sql;
    return BuildSql(callback, QString(), sql);
}

// Like PostData but without the final Post: the field is filled and the record stays in edit state
// for the caller to post or cancel. Here read-only is not checked.
void TDBQueryInpListBox::SaveConditions()
{
    TDBQueryInpLinesSource *source = QueryLinesSource();
    PostCurrentLine();
    if (!source->Field())
        return;
    source->MarkModified();
    source->UpdateData();
}
