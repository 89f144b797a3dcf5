/*
 * Turns the sort markers in a grid's column titles into the last two lines of its query's SQL, and
 * reads marked rows, totals and picture cells from the grid. A sort runs from the markers through
 * BuildOrderByList, which gets the column names from ResultColumns and each entry from SortKey, to
 * ReplaceOrderBy, which edits the text. SortGridQuery stops there; ResortQuery adds the close, the
 * reopening and the return to the record. The list must be built before the close, while the
 * fields still exist. The marked-row routines go by record serials rather than by the cursor.
 */
#include "framework/grid_tools/grid_utils.h"

#include "framework/routines/utils.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/sql_cursor.h"
#include "platform/text/format.h"
#include "platform/ui/image_list.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wait_cursor.h"

#include <QPainter>

#include <algorithm>

namespace {

// ReplaceOrderBy writes this line and QueryHasOrderBy compares an upper-cased line with it, so it
// must stay in upper case and alone on its line.
const QString OrderBy = QStringLiteral("ORDER BY");

bool IsBlankLine(const QString &line)
{
    return TrimLeadingBlanks(line).isEmpty();
}

// Accepts ASCII letters, underscores and, after the first character, digits: "Way_1" passes, while
// "1Way" or a Cyrillic name does not and is quoted by SortKey.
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

// What the sort list names the column by, or "" when it may not sort by it: its
// position in the result, so that a name two joined tables share, or the name
// of an expression, sorts by the column the grid shows.
QString SortKey(const TColumnEh *column, const QStringList &resultColumns)
{
    TDataSet *dataSet = column->Grid()->DataSet();
    const QString &name = column->FieldName();
    if (!dataSet || name.isEmpty())
        return {};
    // Persistent fields (calculated and lookup ones always are) exist while closed.
    if (const TField *field = dataSet->FindField(name)) {
        // An existing field decides here by its kind and type; the lookup in `resultColumns` below
        // then only supplies its position.
        if (!IsSortableField(field))
            return {};
    } else if (dataSet->Active()) {
        return {};
    } else {
        // A closed query makes its other fields only when it opens: the type is
        // the one the column had when the query was last open, if it was.
        for (const TFieldDef &def : dataSet->FieldDefs()) {
            // The first visible definition of that name decides. A name without a definition is
            // not refused here and still gets its chance below.
            if (!def.Hidden && def.Name.compare(name, Qt::CaseInsensitive) == 0) {
                if (IsLongType(def.DataType))
                    return {};
                break;
            }
        }
    }
    // Without known columns the name itself has to serve: Way_Name goes in bare, a name with a
    // space goes through QuoteIdentifier.
    if (resultColumns.isEmpty())
        return IsPlainIdentifier(name) ? name : QuoteIdentifier(name);
    // SQL counts result columns from 1, so a match at index 2 gives "3", and the first match wins.
    // A hidden column is an empty string, which the non-empty `name` cannot equal, but it still
    // takes up its position.
    for (qsizetype i = 0; i < resultColumns.size(); ++i)
        if (resultColumns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return QString::number(i + 1);
    // The columns are known and this is not one of them, so it is left out of the sort instead of
    // being added by name.
    return {};
}

// Pairs DisableControls with EnableControls over a scope, so that ResortQuery turns the controls
// back on when it leaves by an exception too. It does not own the dataset, which must outlive it.
// Copying is forbidden because each copy's destructor would enable once more than was disabled.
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

QStringList ResultColumns(TDataSet *dataSet)
{
    QStringList names;
    if (!dataSet)
        return names;
    if (dataSet->Active()) {
        // Hidden columns keep their place in the list, because SortKey turns an index into a
        // position: dropping one would shift the number of each column after it.
        for (const TFieldDef &def : dataSet->FieldDefs())
            names << (def.Hidden ? QString() : def.Name);
        return names;
    }
    auto *query = qobject_cast<TQuery *>(dataSet);
    if (!query)
        return names;
    // The sort clause does not affect which columns come back, so it is cut off before preparing.
    // `sql` is a local copy; the query keeps its own text.
    QStringList sql = std::as_const(*query).SQL();
    ReplaceOrderBy(sql, {});
    // On a database error `names` stays empty, which makes SortKey fall back to field names. Other
    // exceptions pass through.
    try {
        names = StatementColumnNames(OpenDatabaseByAlias(query->DatabaseName()), sql.join(u'\n'));
    } catch (const EDatabaseError &) {
        // A text that does not prepare fails again when the query opens, and the user is told then.
    }
    return names;
}

// ---- Sorting ----

bool QueryHasOrderBy(const QStringList &sql)
{
    // Only the second-last line is tested, so an ORDER BY inside a subquery further up is not
    // mistaken for the sort clause. The whole line must match; extra blanks around the words make
    // it something else.
    return sql.size() >= 2 && sql.at(sql.size() - 2).toUpper() == OrderBy;
}

bool QueryHasOrderBy(const TQuery *query)
{
    return query && QueryHasOrderBy(query->SQL());
}

void ReplaceOrderBy(QStringList &sql, const QString &list)
{
    // This has to come first, because QueryHasOrderBy counts from the end: in "ORDER BY", "2", ""
    // the second-last line is "2" and the clause would be missed.
    while (!sql.isEmpty() && IsBlankLine(sql.constLast()))
        sql.removeLast();
    if (QueryHasOrderBy(sql)) {
        // With "SELECT ...", "ORDER BY", "2", an empty list leaves only the SELECT line, while the
        // list "4" changes "2" to "4".
        if (list.isEmpty()) {
            sql.removeLast();
            sql.removeLast();
        } else if (list != sql.constLast()) {
            sql.last() = list;
        }
    } else if (!list.isEmpty()) {
        // Added as two separate lines, the form QueryHasOrderBy recognises on the next sort.
        sql << OrderBy << list;
    }
}

void ReplaceOrderBy(TQuery *query, const QString &list)
{
    if (!query)
        return;
    // Edits a copy and sets it only if it differs. Dropped trailing blank lines count as a
    // difference even when the sort list is the same.
    QStringList sql = query->SQL();
    ReplaceOrderBy(sql, list);
    if (sql != std::as_const(*query).SQL())
        query->SetSQL(sql);
}

QString BuildOrderByList(const std::vector<std::unique_ptr<TColumnEh>> &columns)
{
    QStringList entries;
    QStringList resultColumns;
    // A separate flag, because an empty list is a valid answer from ResultColumns; testing for
    // emptiness would prepare the same statement again for each marked column.
    bool resultColumnsRead = false;
    for (const auto &column : columns) {
        if (!column->Visible() || column->Title.SortMarker == smNoneEh)
            continue;
        // Read at the first marked column, so a grid without markers costs no prepare. That
        // column's dataset serves for all the others, so the columns must belong to one grid.
        if (!resultColumnsRead) {
            resultColumns = ResultColumns(column->Grid()->DataSet());
            resultColumnsRead = true;
        }
        QString entry = SortKey(column.get(), resultColumns);
        if (entry.isEmpty())
            continue;
        // smUpEh is the descending marker; the other one adds nothing. With smUpEh on result
        // column 5 and the other marker on column 2 to its right, the list is "5 DESC, 2".
        if (column->Title.SortMarker == smUpEh)
            entry += QStringLiteral(" DESC");
        entries << entry;
    }
    return entries.join(QStringLiteral(", "));
}

void SortGridQuery(TDBGridEh *grid)
{
    if (!grid)
        return;
    if (auto *query = qobject_cast<TQuery *>(grid->DataSet()))
        ReplaceOrderBy(query, BuildOrderByList(grid->Columns()));
}

void ResortQuery(int columnIndex, TDBGridEh *grid, TQuery *query, const QVariant &keyValue, const QString &keyFieldName)
{
    if (!grid || !query || columnIndex < 0 || columnIndex >= grid->ColumnCount())
        return;
    // The clicked column only decides whether to sort at all; the list itself takes in every
    // marked column that qualifies.
    const TField *field = grid->Column(columnIndex)->Field();
    if (!field || !field->Visible() || field->Lookup() || field->Calculated())
        return;
    // The fields the list names go away when the query closes.
    const QString list = BuildOrderByList(grid->Columns());
    if (grid->MultiSelect())
        grid->ClearMarks();
    // Both guards are undone in reverse order on each way out: first the controls are enabled,
    // then the wait cursor ends.
    TWaitCursor wait;
    TControlsDisabled disabled(query);
    // Taken before ReplaceOrderBy changes the text, since the handler below needs the earlier
    // lines to reopen the list.
    const QStringList before = std::as_const(*query).SQL();
    query->Close();
    ReplaceOrderBy(query, list);
    try {
        query->Prepare();
        query->Open();
    } catch (...) {
        // Back to the text that opened, so the list shows again and the next
        // title click finds its fields; the error that stopped the sort is the one to report.
        try {
            query->Close();
            query->SetSQL(before);
            query->Open();
            if (!keyFieldName.isEmpty())
                query->Locate(keyFieldName, keyValue);
        } catch (...) {
            // Not even the old text opens (the table went away): the list stays closed.
        }
        // The inner handler has finished by now, so this rethrows the error of the sorted text and
        // not one raised while restoring.
        throw;
    }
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
    for (const quint64 serial : grid->MarkedSerials()) {
        // A negative row means the serial has no row now. Such marks are skipped, so the list can
        // be shorter than MarkedCount.
        const int row = dataSet->SerialRow(serial);
        if (row >= 0)
            ids << dataSet->RowValue(row, idField).toInt();
    }
    return ids;
}

QString GetMarkedIdList(TDBGridEh *grid)
{
    const QList<qint32> ids = GetMarkedIds(grid);
    if (ids.isEmpty())
        return {};
    // A non-empty `ids` proves that the grid and its open dataset exist, as GetMarkedIds returns
    // nothing otherwise.
    TDataSet *dataSet = grid->DataSet();
    const std::vector<quint64> &marks = grid->MarkedSerials();
    // Goes back from the latest mark to the first one that still has a row: with marks 7, 9, 4 and
    // the row of 4 gone, the dataset lands on 9.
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
    // Kinds count from 1, so kind 3 takes texts[2]. The order of the table is therefore fixed by
    // the callers' numbers, and a new kind belongs at its end.
    if (kind >= 1 && kind <= int(std::size(texts))) {
        const TKindText &k = texts[kind - 1];
        ShowMessageBox(QString::fromUtf16(k.Text), QString::fromUtf16(k.Caption), MB_OK | MB_ICONINFORMATION);
    }
    // Abort does not return, so a caller that gets past this function has at least one marked row.
    Abort();
}

TColumnEh *FindGridColumn(const TDBGridEh *grid, const QString &fieldName)
{
    if (!grid)
        return nullptr;
    for (const auto &column : grid->Columns()) {
        // The match is case-sensitive, unlike the one in SortKey, and the leftmost column wins
        // when two show the same field.
        if (column->FieldName() == fieldName)
            return column.get();
    }
    return nullptr;
}

double MaxFieldValue(const TDBGridEh *grid, const QString &fieldName)
{
    TDataSet *dataSet = grid ? grid->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        return 0;
    const TField *field = dataSet->FindField(fieldName);
    // Integer fields are refused as well and give 0.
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
        // Grouping marks would stop the parse. With "," for thousands and "." for decimals,
        // "1,234.567" becomes "1234.567" and the result is 1234.57.
        text.remove(FormatSettings().ThousandSeparator);
        text.remove(u' ');
        if (!TryStrToFloat(text, value))
            value = 0;
    }
    return RoundToDecimals(2, value);
}

bool DrawStateCell(const TDBGridEh *grid, QPainter *painter, const QRect &rect, int row, const TColumnEh *column,
                   TGridDrawState state, const TImageList *images, const std::function<int(int value)> &imageOf)
{
    // The list is compared by address, so an equal copy of it does not count. On false the caller
    // still has the cell to draw.
    if (!column || !images || column->ImageList != images)
        return false;
    QColor background = grid->palette().color(QPalette::Base);
    if (state & (gdSelected | gdMarked))
        background = grid->palette().color(QPalette::Highlight);
    painter->fillRect(rect, background);
    bool ok = false;
    const int value = column->DisplayText(row).toInt(&ok);
    // A row 21 high with pictures 16 high puts the picture (21 - 16) / 2 = 2 pixels below the top.
    if (ok)
        images->Draw(painter, rect.left() + 1, rect.top() + (rect.height() - images->Height()) / 2, imageOf(value));
    // True even without a picture, because the background has already been painted.
    return true;
}
