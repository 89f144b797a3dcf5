// The row cursor of a dataset: moving over the rows, searching them, bookmarks and rows read by index.

#include "platform/db/dataset.h"

#include "platform/db/field_kinds.h"
#include "platform/db/names.h"

#include <algorithm>
#include <cmath>

// Keeps the current row of a dataset as an index, m_cur, and moves it, searches the stored rows,
// marks them and reads them by position. A successful Locate or GotoBookmark ends in ScrollTo,
// while relative moves and SetRecNo go through MoveBy; both raise the scroll events around the
// change. Two numberings of rows meet here: positions in m_store, and display positions, which
// during dsInsert also count the unsaved row at m_cur, so later rows stand one further down. The
// serial index is shared by the bookmark and serial lookups and is rebuilt when the data has
// changed.
int TDataSet::RecNo() const
{
    if (m_calcRow >= 0)
        return m_calcRow + 1;
    if (m_state == dsInactive || m_cur < 0)
        return 0;
    if (m_state == dsInsert)
        return m_cur + 1;
    return m_cur < RecordCount() ? m_cur + 1 : 0;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    if (RecordCount() == 0)
        return;
    // The number is clamped and turned into a distance: with 10 rows and m_cur at 3, a request for
    // 50 becomes 10 - 1 - 3 = 6. The empty case has to leave earlier, since std::clamp needs a
    // lower bound no greater than the upper.
    MoveBy(std::clamp(recNo, 1, RecordCount()) - 1 - m_cur);
}

void TDataSet::First()
{
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    // An empty dataset gets -1 and has both end flags set.
    m_cur = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    DataEvent(deDataSetScroll);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::Last()
{
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    m_cur = RecordCount() - 1;
    m_eof = true;
    m_bof = RecordCount() == 0;
    DataEvent(deDataSetScroll);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

// Returns the signed number of rows really moved, which is smaller than the request when an end
// stops it. The scroll handlers run even if nothing moved, but the data event is sent only for a
// real move.
int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    const int count = RecordCount();
    int moved = 0;
    if (count == 0) {
        m_bof = m_eof = true;
    } else if (distance > 0) {
        moved = std::min(distance, count - 1 - m_cur);
        m_cur += moved;
        m_bof = false;
        // The end is flagged only when the request overshoots. With 10 rows and m_cur at 8,
        // MoveBy(1) lands on the last row with m_eof false; the next MoveBy(1) moves 0 and sets
        // it. A loop of Next until the end thus still visits the last row.
        m_eof = distance > moved;
    } else if (distance < 0) {
        moved = -std::min(-distance, m_cur);
        m_cur += moved;
        m_eof = false;
        m_bof = -distance > -moved;
    }
    if (moved != 0)
        DataEvent(deDataSetScroll);
    if (AfterScroll)
        AfterScroll(this);
    return moved;
}

// The row is taken as a valid stored position without a check, so callers find it first. Both end
// flags are cleared, even when the row is the first or the last.
void TDataSet::ScrollTo(int row)
{
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    m_cur = row;
    m_bof = m_eof = false;
    DataEvent(deDataSetScroll);
    if (AfterScroll)
        AfterScroll(this);
}

// Every field must match for the row to match. The values are read by the index of the fields, so
// both lists must be equally long; Locate and Lookup compare the sizes beforehand.
bool TDataSet::RowMatches(int row, const QList<TField *> &fields, const QVariantList &values,
                          TLocateOptions options) const
{
    for (int i = 0; i < fields.size(); ++i) {
        const TField *f = fields.at(i);
        const QVariant have = f->FromStored(m_store.Value(row, f->m_column));
        const QVariant &want = values.at(i);
        // A null or an empty string seeks a null field. This must come before the text comparison,
        // where an empty prefix under loPartialKey would match every text.
        if (want.isNull() || (want.typeId() == QMetaType::QString && want.toString().isEmpty())) {
            if (!have.isNull())
                return false;
            continue;
        }
        if (have.isNull())
            return false;
        if (IsTextType(f->DataType()) || want.typeId() == QMetaType::QString) {
            QString a = have.toString();
            QString b = want.toString();
            if (!IsTextType(f->DataType())) {
                // A number or date searched by text: compare in the field's own form.
                try {
                    // The sought text goes to the stored form and back, so both sides are compared
                    // as the field itself would give them. Text that can't be converted is simply
                    // no match.
                    const QVariant stored = f->ToStored(b);
                    if (f->FromStored(stored) != have)
                        return false;
                } catch (const EConvertError &) {
                    return false;
                }
                continue;
            }
            if (options & loCaseInsensitive) {
                a = FoldCase(a);
                b = FoldCase(b);
            }
            // With loPartialKey the sought text is a prefix: "ab" finds "abc", but "abc" doesn't
            // find "ab".
            if ((options & loPartialKey) ? !a.startsWith(b) : a != b)
                return false;
        } else if (IsDateType(f->DataType()) || IsFloatType(f->DataType())) {
            // The tolerance absorbs rounding: 0.1 + 0.2 and 0.3 differ as doubles, yet match here.
            if (std::fabs(have.toDouble() - want.toDouble()) > 1e-9)
                return false;
        } else if (f->DataType() == ftBoolean) {
            if (have.toBool() != want.toBool())
                return false;
        } else if (IsIntType(f->DataType())) {
            if (have.toLongLong() != want.toLongLong())
                return false;
        } else if (have != want) {
            return false;
        }
    }
    return true;
}

// Moves to the first matching row, counted from the top and not from the current row. Without a
// match no scroll event is raised here and the function returns false.
bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    QList<TField *> fields;
    for (const QString &name : SplitNames(keyFields))
        fields << FieldByName(name);
    const QVariantList values = fields.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    if (values.size() != fields.size())
        DatabaseError(QStringLiteral("Поиск: %1 значений для %2 полей.").arg(values.size()).arg(fields.size()));
    // A whole number sought in an integer field, as a return to a list of thousands stands on its bridge: the
    // rows holding integers are compared as they are held, the others as RowMatches takes them.
    const TField *single = fields.size() == 1 ? fields.at(0) : nullptr;
    const int wantType = single ? values.at(0).typeId() : QMetaType::UnknownType;
    const bool wholeNumber = single && single->m_column >= 0 && IsIntType(single->DataType())
                             && (wantType == QMetaType::Int || wantType == QMetaType::LongLong);
    const qint64 wanted = wholeNumber ? values.at(0).toLongLong() : 0;
    for (int r = 0; r < RecordCount(); ++r) {
        if (wholeNumber && m_store.Type(r, single->m_column) == TRowStore::ctInteger) {
            // As the field reads it: the stored number cut to 32 bits.
            if (qint64(qint32(m_store.Cell(r, single->m_column).Integer)) != wanted)
                continue;
        } else if (!RowMatches(r, fields, values, options)) {
            continue;
        }
        ScrollTo(r);
        return true;
    }
    return false;
}

// Searches as Locate does but leaves the cursor where it is, and returns null instead of raising
// an error when inactive or when the counts differ. Options of 0 mean exact, case-sensitive text.
QVariant TDataSet::Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields) const
{
    if (!Active())
        return QVariant();
    QList<TField *> fields;
    for (const QString &name : SplitNames(keyFields))
        fields << FieldByName(name);
    const QVariantList values = fields.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    if (values.size() != fields.size())
        return QVariant();
    QList<TField *> results;
    for (const QString &name : SplitNames(resultFields))
        results << FieldByName(name);
    for (int r = 0; r < RecordCount(); ++r) {
        if (!RowMatches(r, fields, values, 0))
            continue;
        // One result field gives the bare value; otherwise the values come as a list in the order
        // of resultFields.
        if (results.size() == 1)
            return results.at(0)->FromStored(m_store.Value(r, results.at(0)->m_column));
        QVariantList out;
        for (TField *f : std::as_const(results))
            out << f->FromStored(m_store.Value(r, f->m_column));
        return out;
    }
    return QVariant();
}

int TDataSet::FindSerial(quint64 serial) const
{
    // The index from serial to stored position is built on demand and reused while version and row
    // count stay the same, so repeated lookups avoid a scan.
    if (m_serialVersion != m_version || m_serialIndex.size() != qsizetype(RecordCount())) {
        m_serialIndex.clear();
        m_serialIndex.reserve(qsizetype(RecordCount()));
        for (int r = 0; r < RecordCount(); ++r)
            m_serialIndex.insert(m_store.Serial(r), r);
        m_serialVersion = m_version;
    }
    return m_serialIndex.value(serial, -1);
}

quint64 TDataSet::RowSerial(int row) const
{
    if (m_state == dsInactive || row < 0)
        return 0;
    if (m_state == dsInsert) {
        if (row == m_cur)
            return 0;
        // With stored rows A, B, C and an insert at m_cur = 1, the display order is A, new, B, C:
        // display row 2 is stored row 1.
        if (row > m_cur)
            --row;
    }
    return row < RecordCount() ? m_store.Serial(row) : 0;
}

int TDataSet::SerialRow(quint64 serial) const
{
    if (m_state == dsInactive || serial == 0)
        return -1;
    const int row = FindSerial(serial);
    // The reverse of RowSerial's shift: stored row 1 becomes display row 2 when inserting at 1.
    return row >= 0 && m_state == dsInsert && row >= m_cur ? row + 1 : row;
}

TBookmark TDataSet::GetBookmark() const
{
    TBookmark mark;
    if (m_state == dsInactive || m_cur < 0 || m_cur >= RecordCount() || m_state == dsInsert)
        return mark;
    mark.Serial = m_store.Serial(m_cur);
    mark.Key = RowKey(m_cur);
    return mark;
}

bool TDataSet::BookmarkValid(const TBookmark &bookmark) const
{
    if (!bookmark.IsValid() || !Active())
        return false;
    if (FindSerial(bookmark.Serial) >= 0)
        return true;
    if (bookmark.Key.isEmpty())
        return false;
    for (int r = 0; r < RecordCount(); ++r)
        if (RowKey(r) == bookmark.Key)
            return true;
    return false;
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    CheckActive();
    int row = bookmark.IsValid() ? FindSerial(bookmark.Serial) : -1;
    // When the serial is no longer found, the row key serves as a fallback, and the first row with
    // an equal key is taken.
    if (row < 0 && !bookmark.Key.isEmpty())
        for (int r = 0; r < RecordCount() && row < 0; ++r)
            if (RowKey(r) == bookmark.Key)
                row = r;
    if (row < 0)
        RaiseRecordNotFound();
    ScrollTo(row);
}

// Orders by stored position using serials alone. A serial that isn't found counts as -1 and so
// sorts before the rows that are.
int TDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b) const
{
    const int ra = FindSerial(a.Serial);
    const int rb = FindSerial(b.Serial);
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

int TDataSet::DisplayRowCount() const
{
    return RecordCount() + (m_state == dsInsert ? 1 : 0);
}

int TDataSet::DisplayRow() const
{
    return m_cur;
}

QVariant TDataSet::RowValue(int row, const TField *field) const
{
    if (m_state == dsInactive || !field || row < 0 || row >= DisplayRowCount())
        return QVariant();
    // The row being edited or inserted is read from the field, not from the store, so its current
    // values are shown.
    if ((m_state == dsInsert || m_state == dsEdit) && row == m_cur)
        return field->Value();
    if (m_state == dsInsert && row > m_cur)
        --row;
    if (field->m_column < 0)
        return QVariant();
    return field->FromStored(m_store.Value(row, field->m_column));
}

QString TDataSet::RowDisplayText(int row, const TField *field) const
{
    if (m_state == dsInactive || !field || row < 0 || row >= DisplayRowCount())
        return QString();
    if ((m_state == dsInsert || m_state == dsEdit) && row == m_cur)
        return field->DisplayText();
    if (m_state == dsInsert && row > m_cur)
        --row;
    const int saved = m_readRow;
    // DisplayText takes no row, so m_readRow names the stored row for the length of the call. It
    // must be put back on an exception too, or later reads would stay on this row; restoring the
    // saved value keeps nested calls working.
    m_readRow = row;
    QString text;
    try {
        text = field->DisplayText();
    } catch (...) {
        m_readRow = saved;
        throw;
    }
    m_readRow = saved;
    return text;
}

// Takes a display position, and gives an empty bookmark for the unsaved row, which has no stored
// serial yet.
TBookmark TDataSet::RowBookmark(int row) const
{
    TBookmark mark;
    if (m_state == dsInsert && row == m_cur)
        return mark;
    if (m_state == dsInsert && row > m_cur)
        --row;
    if (row < 0 || row >= RecordCount())
        return mark;
    mark.Serial = m_store.Serial(row);
    mark.Key = RowKey(row);
    return mark;
}
