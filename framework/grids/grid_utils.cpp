/*
 * Keeps the sort clause of a grid's query in step with the markers in its column titles, and reads
 * marked rows and column totals from the grid. BuildOrderByList takes field names from
 * SortFieldName and joins them; ReplaceOrderBy puts the result in the last two lines of the SQL.
 * SortGridQuery does this without opening the query, and ResortQuery closes and reopens around it.
 * Sort entries here are names, not positions in the result. The marked-row routines find rows by
 * serial, so that only GetMarkedIdList moves the dataset.
 */
#include "framework/grids/grid_utils.h"

#include "framework/routines/utils.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wait_cursor.h"

#include <algorithm>

namespace {

// Both the text written by ReplaceOrderBy and the upper-case value that QueryHasOrderBy looks for,
// so the two stay in agreement.
const QString OrderBy = QStringLiteral("ORDER BY");

bool IsBlankLine(const QString &line)
{
    return TrimLeadingBlanks(line).isEmpty();
}

// Tells which names can stand in SQL without quotes: ASCII letters, underscores and digits, but no
// digit in front. An empty name fails.
bool IsPlainIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

bool IsLongType(TFieldType type)
{
    return type == ftBlob || type == ftMemo;
}

// A field the sort list may name: a stored column, not a lookup, calculation or long text.
bool IsSortableField(const TField *field)
{
    return field && field->FieldKind() == fkData && !IsLongType(field->DataType());
}

// The name the sort list gives the column, or "" when it may not sort by it.
QString SortFieldName(const TColumnEh *column)
{
    TDataSet *dataSet = column->Grid()->DataSet();
    const QString &name = column->FieldName();
    if (!dataSet || name.isEmpty())
        return {};
    // Persistent fields (calculated and lookup ones always are) exist while closed.
    if (const TField *field = dataSet->FindField(name))
        return IsSortableField(field) ? field->FieldName() : QString();
    // An open dataset without such a field has nothing to sort by under this name.
    if (dataSet->Active())
        return {};
    // A closed query makes its other fields only when it opens: the name is one
    // of its columns, of the type it had when last open, if it was.
    for (const TFieldDef &def : dataSet->FieldDefs()) {
        // Type information left from an earlier opening keeps BLOB and memo columns out of the
        // list; the grid's own spelling of the name is returned for the others.
        if (!def.Hidden && def.Name.compare(name, Qt::CaseInsensitive) == 0)
            return IsLongType(def.DataType) ? QString() : name;
    }
    // No definition speaks for or against the name, as before a first opening, so it is used as
    // the grid has it.
    return name;
}

// Holds the dataset's controls disabled for as long as the object lives and enables them in the
// destructor, which also runs when Prepare or Open throws in ResortQuery. A null dataset is
// accepted and ignored. It is not copyable, so that each disable is matched by one enable.
class TControlsDisabled
{
public:
    explicit TControlsDisabled(TDataSet *dataSet)
        : m_dataSet(dataSet)
    {
        if (m_dataSet)
            m_dataSet->DisableControls();
    }
    ~TControlsDisabled()
    {
        if (m_dataSet)
            m_dataSet->EnableControls();
    }
    TControlsDisabled(const TControlsDisabled &) = delete;
    TControlsDisabled &operator=(const TControlsDisabled &) = delete;

private:
    TDataSet *m_dataSet;
};

} // namespace

// ---- Sorting ----

bool QueryHasOrderBy(const QStringList &sql)
{
    // The clause is recognised only as the last two lines, keyword line then list, whatever the
    // case of the keyword. Fewer than two lines cannot hold it, and the size test also keeps the
    // index from going negative.
    return sql.size() >= 2 && sql.at(sql.size() - 2).toUpper() == OrderBy;
}

bool QueryHasOrderBy(const TQuery *query)
{
    return query && QueryHasOrderBy(query->SQL());
}

// Expects the clause at the very end, so trailing blank lines go first. After that, a list
// replaces the line under "ORDER BY" or is appended with it; an empty list removes both lines or,
// without a clause, changes nothing more.
void ReplaceOrderBy(QStringList &sql, const QString &list)
{
    while (!sql.isEmpty() && IsBlankLine(sql.constLast()))
        sql.removeLast();
    if (QueryHasOrderBy(sql)) {
        if (list.isEmpty()) {
            sql.removeLast();
            sql.removeLast();
        } else if (list != sql.constLast()) {
            sql.last() = list;
        }
    } else if (!list.isEmpty()) {
        sql << OrderBy << list;
    }
}

// Compares the edited copy with the current text and calls SetSQL only on a difference, so an
// unchanged sort leaves the query alone.
void ReplaceOrderBy(TQuery *query, const QString &list)
{
    if (!query)
        return;
    QStringList sql = query->SQL();
    ReplaceOrderBy(sql, list);
    if (sql != std::as_const(*query).SQL())
        query->SetSQL(sql);
}

// Goes through the columns in grid order, which makes the leftmost marked column the main sort
// key. Hidden and unmarked columns are passed over, as are those for which SortFieldName returns
// nothing.
QString BuildOrderByList(const std::vector<std::unique_ptr<TColumnEh>> &columns)
{
    QStringList entries;
    for (const auto &column : columns) {
        if (!column->Visible() || column->Title.SortMarker == smNoneEh)
            continue;
        const QString name = SortFieldName(column.get());
        if (name.isEmpty())
            continue;
        // Quoting comes before the direction, so that " DESC" stays outside the quotes. Way_Name
        // with smUpEh gives "Way_Name DESC".
        QString entry = IsPlainIdentifier(name) ? name : QuoteIdentifier(name);
        if (column->Title.SortMarker == smUpEh)
            entry += QStringLiteral(" DESC");
        entries << entry;
    }
    return entries.join(QStringLiteral(", "));
}

// Meant for a query about to be opened: it changes the text only. A dataset that is not a TQuery
// is left as it is.
void SortGridQuery(TDBGridEh *grid)
{
    if (!grid)
        return;
    if (auto *query = qobject_cast<TQuery *>(grid->DataSet()))
        ReplaceOrderBy(query, BuildOrderByList(grid->Columns()));
}

// Reopens the query in the order the markers ask for and returns to the record with `keyValue`.
// The steps depend on each other: list, close, new text, open, then Locate, which needs the new
// result. An empty `keyFieldName` skips the search.
void ResortQuery(int columnIndex, TDBGridEh *grid, TQuery *query, const QVariant &keyValue, const QString &keyFieldName)
{
    if (!grid || !query || columnIndex < 0 || columnIndex >= grid->ColumnCount())
        return;
    const TField *field = grid->Column(columnIndex)->Field();
    if (!field || !field->Visible() || field->Lookup() || field->Calculated())
        return;
    // The fields the list names go away when the query closes.
    const QString list = BuildOrderByList(grid->Columns());
    // Marks do not outlive a sort; they are cleared while the result they were made in is still
    // open.
    if (grid->MultiSelect())
        grid->ClearMarks();
    // Locals are destroyed in reverse order, so the controls are enabled before the wait cursor
    // ends, on an exception as well.
    TWaitCursor wait;
    TControlsDisabled disabled(query);
    query->Close();
    ReplaceOrderBy(query, list);
    query->Prepare();
    query->Open();
    if (!keyFieldName.isEmpty())
        query->Locate(keyFieldName, keyValue);
}

// ---- Marked rows, columns and footers ----

QList<qint32> GetMarkedIds(const TDBGridEh *grid)
{
    QList<qint32> ids;
    TDataSet *dataSet = grid ? grid->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active() || grid->MarkedCount() == 0 || dataSet->FieldCount() == 0)
        return ids;
    // Read by row instead of walking the cursor: no scroll events, and the
    // current record stays even when first-field values repeat.
    const TField *idField = dataSet->Field(0);
    ids.reserve(grid->MarkedCount());
    // Ids come out in the order of marking. A serial without a row gives a negative number and is
    // left out.
    for (const quint64 serial : grid->MarkedSerials()) {
        const int row = dataSet->SerialRow(serial);
        if (row >= 0)
            ids << dataSet->RowValue(row, idField).toInt();
    }
    return ids;
}

QString GetMarkedIdList(TDBGridEh *grid)
{
    const QList<qint32> ids = GetMarkedIds(grid);
    // Also covers a null grid and a closed dataset, since GetMarkedIds returns an empty list for
    // them; the dereferences below rely on this.
    if (ids.isEmpty())
        return {};
    TDataSet *dataSet = grid->DataSet();
    const std::vector<quint64> &marks = grid->MarkedSerials();
    // Searches from the newest mark backwards, because the newest may have lost its row. At least
    // one mark has a row, or `ids` would be empty.
    for (auto serial = marks.crbegin(); serial != marks.crend(); ++serial) {
        if (dataSet->SerialRow(*serial) >= 0) {
            TBookmark mark;
            mark.Serial = *serial;
            dataSet->GotoBookmark(mark);
            break;
        }
    }
    return IntArrayToText(ids);
}

// Returns the number of marks, or ends the caller's operation through Abort after a message. A
// null grid counts as having no marks, and a `kind` outside 1 to 5 aborts without a message.
int RequireMarkedRows(const TDBGridEh *grid, int kind)
{
    const int count = grid ? grid->MarkedCount() : 0;
    if (count > 0)
        return count;
    struct TKindText
    {
        const char16_t *Text;
        const char16_t *Caption;
    };
    static const TKindText texts[] = {
        {u"Необходимо пометить удаляемые из базы данных мосты.", u"Удаление мостов"},
        {u"Необходимо пометить удаляемые из списка мосты.", u"Удаление из списка"},
        {u"Необходимо пометить удаляемые из базы данных расчеты.", u"Удаление расчетов"},
        {u"Необходимо пометить удаляемые из базы данных планы ремонта.", u"Удаление планов ремонта"},
        {u"Необходимо пометить рассчитываемые мосты.", u"Планирование ремонтных работ"},
    };
    if (kind >= 1 && kind <= int(std::size(texts))) {
        const TKindText &k = texts[kind - 1];
        ShowMessageBox(QString::fromUtf16(k.Text), QString::fromUtf16(k.Caption), MB_OK | MB_ICONINFORMATION);
    }
    Abort();
}

// Compares names exactly, including case, and returns the first match. The grid keeps ownership of
// the column, so the pointer must not be deleted.
TColumnEh *FindGridColumn(const TDBGridEh *grid, const QString &fieldName)
{
    if (!grid)
        return nullptr;
    for (const auto &column : grid->Columns()) {
        if (column->FieldName() == fieldName)
            return column.get();
    }
    return nullptr;
}

// Reads the rows by number, so the cursor stays in place. The maximum starts from 0: values -5 and
// -2 give 0, values -5 and 3 give 3. Fields other than ftFloat and ftCurrency give 0.
double MaxFieldValue(const TDBGridEh *grid, const QString &fieldName)
{
    TDataSet *dataSet = grid ? grid->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        return 0;
    const TField *field = dataSet->FindField(fieldName);
    if (!field || (field->DataType() != ftFloat && field->DataType() != ftCurrency))
        return 0;
    double result = 0;
    const int count = dataSet->DisplayRowCount();
    for (int row = 0; row < count; ++row) {
        const QVariant value = dataSet->RowValue(row, field);
        if (!value.isNull())
            result = std::max(result, value.toDouble());
    }
    return result;
}

// Prefers the number the footer holds and parses its displayed text only when that is null.
// Separators and spaces are removed before parsing, and text that is still no number counts as 0.
double GetFooterSum(const TDBGridEh *grid, const QString &fieldName)
{
    const TColumnEh *column = FindGridColumn(grid, fieldName);
    if (!column)
        return 0;
    double value = 0;
    const QVariant number = column->FooterNumber();
    if (!number.isNull()) {
        value = number.toDouble();
    } else {
        QString text = column->FooterText();
        text.remove(FormatSettings().ThousandSeparator);
        text.remove(u' ');
        if (!TryStrToFloat(text, value))
            value = 0;
    }
    // The number of decimals is the first argument: 10.126 gives 10.13.
    return RoundToDecimals(2, value);
}
