/*
 * Keeps the text, state and row layout of each line of the list, and keeps them in step with a
 * dataset. WrapRows splits captions and values into rows, and the layouts built from it answer the
 * questions about row counts and pieces. Dataset events arrive at TInpDataLink, which either
 * rebuilds the line objects, when the dataset is not the one they were built for, or reloads their
 * text. Edits go the other way: BeginEdit starts the edit, and PostLine writes a line back. Flags
 * on the link and the source stop these paths from re-entering each other. Line objects and
 * layouts are both indexed by title number.
 */
#include "framework/field_editor/inp_lines_source.h"

#include "framework/fields/inp_titles.h"
#include "framework/routines/utils.h"
#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/text/cp1251.h"
#include "platform/ui/message_box.h"

#include <QScopeGuard>

#include <algorithm>

// ---- Text wrapping ----

TLayoutRows TLayoutRows::OneEmptyRow()
{
    // Used where there is nothing to wrap or no room for it, so that a line still has the height
    // of one row.
    TLayoutRows rows;
    rows.Count = 1;
    return rows;
}

namespace {

bool IsBlankOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The wrap rule; `row` takes each row's start and length, at most `maxRows`
// of them (negative: no limit). Returns where the laid-out text ends.
template<typename RowSink>
int WrapRows(QStringView text, int width, const TCharWidthFunc &charWidth, int tabWidth, int maxRows, RowSink &&row)
{
    const int n = int(text.size());
    // A tab width below 1 would make the tab stop calculation divide by zero.
    const int tab = std::max(tabWidth, 1);
    // Past either end reads as no character, like the terminator of a C string.
    const auto at = [&](int i) {
        return i >= 0 && i < n ? text[i] : QChar();
    };
    const auto isCrLf = [&](int i) {
        return at(i) == u'\r' && at(i + 1) == u'\n';
    };

    int count = 0;
    int start = 0;
    while (start < n && (maxRows < 0 || count < maxRows)) {
        int w = 0;
        int i = start;
        int candidate = -1;
        int last = -1; // the last character consumed
        bool forced = false;
        // Every row takes at least one character, so a width below one character still ends.
        while (i < n && (w < width || i == start)) {
            if (isCrLf(i)) {
                // A line break is treated as overflow with the break as candidate. For "ab\r\ncd"
                // the row ends at index 3, its length drops from 4 to 2, and the next row starts
                // at 4.
                w = width + 1;
                last = i;
                candidate = i + 1;
                forced = true;
                break;
            }
            const QChar c = text[i];
            // Moves to the next tab stop, counted from the row's start: with a tab width of 8, 5
            // becomes 8 and 8 becomes 16.
            if (c == u'\t')
                w = (w / tab + 1) * tab;
            else
                w += charWidth(c);
            // Remembers the last place to break. A space counts only if it still fits, a tab even
            // when it overflows.
            if ((c == u' ' && w <= width) || c == u'\t')
                candidate = i;
            ++i;
        }
        if (!forced)
            last = i - 1;
        const int e = last;

        // The row can end where it stopped: it is exactly full before a space or at the end of the
        // text, or a space after a word overflowed it. With characters 2 wide and a width of 5,
        // "ab c" overflows at the space and gives "ab" and "c".
        const bool blankBreak = (w == width && !IsBlankOrTab(at(e)) && at(e + 1) == u' ') || (w == width && e == n - 1)
                                || (w > width && at(e) == u' ' && !IsBlankOrTab(at(e - 1)));
        const bool tabBreak = (w == width && at(e) != u'\t' && at(e + 1) == u'\t')
                              || (w > width && at(e) == u'\t' && !IsBlankOrTab(at(e - 1)));
        const bool held = blankBreak || tabBreak;

        int end = e;
        // The row stopped inside a word, so it goes back to the last candidate. With width 5 and
        // characters 1 wide, "abc def" stops at the d; the candidate is the space at 3, giving
        // "abc" and "def".
        if (!held && w >= width) {
            if (candidate < 0) {
                if (w > width)
                    end = e - 1; // the character that overflowed begins the next row
            } else {
                end = candidate;
                // The word that fills the row ends right at a line break, so it fits whole: "ab
                // cd\r\n" with width 5 stays one row.
                if (w == width && isCrLf(e + 1))
                    end = e;
                // A tab that overflows behind another blank begins the next row; behind a word it
                // was already accepted by tabBreak.
                if (w > width && at(e) == u'\t')
                    end = e - 1;
            }
        }
        // When even the first character is too wide, end would fall before start, and the next row
        // would begin at the same place without end.
        end = std::max(end, start);
        // A line break right after a full row belongs to that row.
        if (isCrLf(end + 1) && (IsBlankOrTab(at(end)) || w == width))
            end += 2;

        // The row uses up more characters than it shows: a closing line break and then a single
        // trailing blank are taken off the length.
        int length = end - start + 1;
        if (length >= 2 && isCrLf(end - 1))
            length -= 2;
        if (length >= 1 && IsBlankOrTab(at(start + length - 1)))
            length -= 1;
        row(start, length);
        ++count;

        int next = end + 1;
        // The blank after a full row is swallowed, so "abcde fgh" with width 5 continues at the f,
        // index 6. A line break directly behind that blank goes with it.
        if (held && w == width && IsBlankOrTab(at(end + 1))) {
            next = end + 2;
            if (isCrLf(end + 2))
                next = end + 4;
        }
        start = next;
    }
    return std::min(start, n);
}

} // namespace

TLayoutRows WrapText(QStringView text, int width, const TCharWidthFunc &charWidth, int tabWidth)
{
    TLayoutRows rows;
    // The rows go into arrays of fixed size, so the MaxLayoutRows limit keeps the index inside
    // them. Text beyond the last row gets no layout.
    const int covered = WrapRows(text, width, charWidth, tabWidth, MaxLayoutRows, [&rows](int start, int length) {
        rows.Start[rows.Count] = start;
        rows.Length[rows.Count] = length;
        ++rows.Count;
    });
    const auto isCrLf = [&](int i) {
        return i >= 0 && i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n';
    };
    if (rows.Count == 0)
        return TLayoutRows::OneEmptyRow();
    // A final line break leaves the caret a row of its own.
    if (covered >= 2 && isCrLf(covered - 2) && rows.Count < MaxLayoutRows) {
        // For "ab\r\n" the layout is a row of length 2 at 0 and an empty one at 4.
        rows.Start[rows.Count] = covered;
        rows.Length[rows.Count] = 0;
        ++rows.Count;
    }
    return rows;
}

QList<int> WrapRowStarts(QStringView paragraph, int width, const TCharWidthFunc &charWidth, int tabWidth)
{
    QList<int> starts;
    // Without a row limit, unlike WrapText, and without the extra row after a final line break. An
    // empty paragraph still has one start, 0.
    WrapRows(paragraph, width, charWidth, tabWidth, -1, [&starts](int start, int) { starts << start; });
    if (starts.isEmpty())
        starts << 0;
    return starts;
}

// ---- TCustomInpLinesSource ----

TCustomInpLinesSource::TCustomInpLinesSource(TInpLinesOwner *listBox)
    : m_listBox(listBox)
{}

TCustomInpLinesSource::~TCustomInpLinesSource() = default;

void TCustomInpLinesSource::Clear()
{
    // The descriptions stay linked; only what was built from them goes.
    m_layouts.clear();
    m_inpObjects.clear();
}

int TCustomInpLinesSource::MaxLength(int) const
{
    return 0;
}

int TCustomInpLinesSource::AddInpObject(std::unique_ptr<TInpObject> inpObject)
{
    // The index returned is the line number, so objects must be added in the order of the titles,
    // one for each.
    m_inpObjects.push_back(std::move(inpObject));
    return int(m_inpObjects.size()) - 1;
}

int TCustomInpLinesSource::TitleCount() const
{
    return TCustomInpTitles::GetCount(m_inpTitles);
}

TInpObject *TCustomInpLinesSource::GetInpObject(int line) const
{
    // The getters below rely on this null: a line without an object reads as read-only, disabled
    // and empty. The source keeps ownership of what it returns.
    if (line < 0 || line >= int(m_inpObjects.size()))
        return nullptr;
    return m_inpObjects[std::size_t(line)].get();
}

bool TCustomInpLinesSource::IsLineReadOnly(int line) const
{
    const TInpObject *object = GetInpObject(line);
    return !object || object->IsReadOnly();
}

bool TCustomInpLinesSource::IsLineDisabled(int line) const
{
    const TInpObject *object = GetInpObject(line);
    return !object || object->Disabled();
}

void TCustomInpLinesSource::SetLineDisabled(int line, bool disabled)
{
    if (TInpObject *object = GetInpObject(line))
        object->SetDisabled(disabled);
}

QString TCustomInpLinesSource::GetLineText(int line) const
{
    const TInpObject *object = GetInpObject(line);
    return object ? object->Text() : QString();
}

void TCustomInpLinesSource::SetLineText(int line, const QString &text)
{
    if (TInpObject *object = GetInpObject(line))
        object->SetText(text);
}

int TCustomInpLinesSource::GetLineLength(int line) const
{
    const TInpObject *object = GetInpObject(line);
    return object ? object->TextLength() : 0;
}

int TCustomInpLinesSource::FirstFilledLine() const
{
    for (int i = 0; i < InpObjectCount(); ++i) {
        if (!m_inpObjects[std::size_t(i)]->Text().isEmpty())
            return i;
    }
    return -1;
}

QString TCustomInpLinesSource::GetNumberText(int line) const
{
    return m_inpTitles ? m_inpTitles->GetNumberText(line) : QString();
}

int TCustomInpLinesSource::GetNumberLength(int line) const
{
    return m_inpTitles ? m_inpTitles->GetNumberLength(line) : 0;
}

const LineLayout *TCustomInpLinesSource::Layout(int line) const
{
    if (line < 0 || line >= int(m_layouts.size()))
        return nullptr;
    // The pointer goes into the vector, so it must not be kept across Clear or a Relayout that
    // changes the number of lines.
    return &m_layouts[std::size_t(line)];
}

namespace {

int RowStart(const TLayoutRows &rows, int row)
{
    // No real row starts below 0, so -1 clearly marks a row that does not exist; RowText tests for
    // it.
    return row >= 0 && row < rows.Count ? rows.Start[std::size_t(row)] : -1;
}

int RowLength(const TLayoutRows &rows, int row)
{
    return row >= 0 && row < rows.Count ? rows.Length[std::size_t(row)] : 0;
}

QString RowText(const QString &text, const TLayoutRows &rows, int row)
{
    const int start = RowStart(rows, row);
    return start < 0 ? QString() : text.mid(start, RowLength(rows, row));
}

} // namespace

int TCustomInpLinesSource::GetCaptionRows(int line) const
{
    const LineLayout *layout = Layout(line);
    return layout ? layout->Caption.Count : 1;
}

int TCustomInpLinesSource::GetValueRows(int line) const
{
    const LineLayout *layout = Layout(line);
    return layout ? layout->Value.Count : 1;
}

int TCustomInpLinesSource::GetCaptionPiece(int line, int row) const
{
    const LineLayout *layout = Layout(line);
    return layout ? RowStart(layout->Caption, row) : -1;
}

int TCustomInpLinesSource::GetValuePiece(int line, int row) const
{
    const LineLayout *layout = Layout(line);
    return layout ? RowStart(layout->Value, row) : -1;
}

int TCustomInpLinesSource::GetCaptionPieceLength(int line, int row) const
{
    const LineLayout *layout = Layout(line);
    return layout ? RowLength(layout->Caption, row) : 0;
}

int TCustomInpLinesSource::GetValuePieceLength(int line, int row) const
{
    const LineLayout *layout = Layout(line);
    return layout ? RowLength(layout->Value, row) : 0;
}

QString TCustomInpLinesSource::GetCaptionRowText(int line, int row) const
{
    const LineLayout *layout = Layout(line);
    // Row starts are offsets into CaptionText, the text WrapCaption wrapped. Offsets applied to
    // another form of the title could point past its end.
    return layout ? RowText(CaptionText(line), layout->Caption, row) : QString();
}

QString TCustomInpLinesSource::GetValueRowText(int line, int row) const
{
    const LineLayout *layout = Layout(line);
    return layout ? RowText(GetLineText(line), layout->Value, row) : QString();
}

int TCustomInpLinesSource::GetLineRows(int line) const
{
    return std::max(GetCaptionRows(line), GetValueRows(line));
}

void TCustomInpLinesSource::LimitLineRows(int line, int maxRows)
{
    if (line < 0 || line >= int(m_layouts.size()))
        return;
    LineLayout &layout = m_layouts[std::size_t(line)];
    // Only the counts are lowered, so rows beyond them read as absent. They come back when the
    // line is wrapped again.
    const int limit = std::max(maxRows, 0);
    layout.Caption.Count = std::min(layout.Caption.Count, limit);
    layout.Value.Count = std::min(layout.Value.Count, limit);
}

QString TCustomInpLinesSource::CaptionText(int line) const
{
    if (!m_inpTitles)
        return QString();
    // A title of 12 characters with such a tag is shown as 7; one of 5 characters or fewer is left
    // whole.
    QString title = m_inpTitles->GetTitle(line);
    // Titles of lines with their own tool end in a 5-character tag that is not shown.
    if (!IsQueryByFormSource() && m_inpTitles->GetLookID(line) > LastStandardValuesLookId && title.size() > 5)
        title.chop(5);
    return title;
}

void TCustomInpLinesSource::SetInpTitles(TCustomInpTitles *titles)
{
    if (titles == m_inpTitles)
        return;
    // The objects and layouts follow the old descriptions by index, so they must go before others
    // are linked.
    if (m_inpTitles)
        Clear();
    // Set before the list box and TitlesLinked are called, because building lines reads the titles
    // from here.
    m_inpTitles = titles;
    if (m_listBox)
        m_listBox->RebuildLines();
    TitlesLinked();
}

void TCustomInpLinesSource::SetDividePos(int x)
{
    if (x == m_dividePos)
        return;
    m_dividePos = x;
    // Captions are wrapped again along with values, since their width is measured up to the
    // divider.
    Relayout(false);
}

int TCustomInpLinesSource::MeasureFont(std::unique_ptr<const TTextMeasure> measure)
{
    m_measure = std::move(measure);
    // The cached widths belong to the previous font and have to be dropped before CharWidth is
    // called below. The measure must not be null.
    m_measured.reset();
    // Room for two digits, a point and half a blank: with widths 8, 4 and 4 this is 16 + 4 + 2 =
    // 22.
    m_numberWidth = 2 * CharWidth(u'9') + CharWidth(u'.') + CharWidth(u' ') / 2;
    m_tabWidth = m_measure->DefaultTabWidth();
    return m_measure->Height();
}

int TCustomInpLinesSource::CharWidth(QChar c) const
{
    // The table covers the Cyrillic code page; other characters measure as '?'.
    int code = Cp1251Byte(c);
    if (code < 0)
        code = '?';
    const auto index = std::size_t(code);
    // Each character is measured once per font, when first needed. Before MeasureFont has run, the
    // table's present content is returned.
    if (m_measure && !m_measured.test(index)) {
        m_charWidths[index] = m_measure->CharWidth(Cp1251Char(static_cast<unsigned char>(code)));
        m_measured.set(index);
    }
    return m_charWidths[index];
}

TCharWidthFunc TCustomInpLinesSource::WidthFunc() const
{
    // Captures this, so the function must not outlive the source.
    return [this](QChar c) {
        return CharWidth(c);
    };
}

TField *TCustomInpLinesSource::LineField(int line) const
{
    const auto *object = dynamic_cast<const TDBInpObject *>(GetInpObject(line));
    return object ? object->Field() : nullptr;
}

// With a client width of 400, a number width of 22 and the divider at 150, a heading gets 377
// pixels and another caption 125. A disabled line that has a field still counts as an ordinary
// caption.
int TCustomInpLinesSource::CaptionWidth(int line) const
{
    // A heading spans the whole line.
    if (IsLineDisabled(line) && !LineField(line))
        return m_clientWidth - m_numberWidth - 1;
    return m_dividePos - m_numberWidth - 3;
}

int TCustomInpLinesSource::BlanksForWidth(int pixels) const
{
    const int blank = CharWidth(u' ');
    // Also keeps the division below from running with a blank of zero width, as before any font is
    // measured.
    if (pixels <= 0 || blank <= 0)
        return 0;
    return pixels / blank;
}

TLayoutRows TCustomInpLinesSource::WrapCaption(int line) const
{
    // Too narrow to wrap. With a number width of 22 the limit is 44, where a caption still has 19
    // pixels; below that the width would soon reach zero.
    if (m_dividePos < 2 * m_numberWidth)
        return TLayoutRows::OneEmptyRow();
    return WrapText(CaptionText(line), CaptionWidth(line), WidthFunc(), m_tabWidth);
}

TLayoutRows TCustomInpLinesSource::WrapValue(int line) const
{
    if (m_dividePos < 2 * m_numberWidth)
        return TLayoutRows::OneEmptyRow();
    return WrapText(GetLineText(line), ValueWidth(), WidthFunc(), m_tabWidth);
}

void TCustomInpLinesSource::Relayout(bool valuesOnly)
{
    const int count = TitleCount();
    if (int(m_layouts.size()) != count) {
        // The layouts are replaced when the number of titles changed, so every index below is in
        // range.
        m_layouts.assign(std::size_t(count), LineLayout());
        valuesOnly = false; // new layouts have no captions yet
    }
    for (int i = 0; i < count; ++i) {
        LineLayout &layout = m_layouts[std::size_t(i)];
        if (!valuesOnly)
            layout.Caption = WrapCaption(i);
        layout.Value = WrapValue(i);
    }
}

bool TCustomInpLinesSource::RewrapValue(int line)
{
    if (line < 0 || line >= int(m_layouts.size()))
        return false;
    LineLayout &layout = m_layouts[std::size_t(line)];
    const int oldRows = layout.Value.Count;
    layout.Value = WrapValue(line);
    const int newRows = layout.Value.Count;
    // Tells whether the line's height changes, as the caption may be the taller part. With a
    // caption of 2 rows, a value going from 1 to 2 rows gives false, from 2 to 3 or from 3 to 1
    // true.
    return newRows != oldRows && (newRows > layout.Caption.Count || oldRows > layout.Caption.Count);
}

void TCustomInpLinesSource::RewrapCaption(int line)
{
    if (line >= 0 && line < int(m_layouts.size()))
        m_layouts[std::size_t(line)].Caption = WrapCaption(line);
    RemeasureAndReload();
}

void TCustomInpLinesSource::RemeasureAndReload()
{
    if (!m_listBox)
        return;
    m_listBox->RemeasureLines();
    m_listBox->ReloadEditor();
}

void TCustomInpLinesSource::RefreshLines()
{
    // Each source guards itself, so two editors on one dataset both refresh.
    if (m_refreshing)
        return;
    m_refreshing = true;
    // Resets the flag on an exception too; otherwise the source would never refresh again.
    const auto done = qScopeGuard([this] { m_refreshing = false; });
    // Nothing to refresh yet, so the lines are built; BuildLines does its own layout and
    // remeasuring.
    if (m_inpObjects.empty()) {
        BuildLines();
        return;
    }
    for (const auto &object : m_inpObjects)
        object->Refresh();
    // A change of record leaves the captions alone, so only values are wrapped again.
    Relayout(true);
    RemeasureAndReload();
}

void TCustomInpLinesSource::PostLine(int line)
{
    // Posting can change the dataset, whose events may ask for a post again; the inner call does
    // nothing.
    if (m_posting)
        return;
    m_posting = true;
    const auto done = qScopeGuard([this] { m_posting = false; });
    // -1 means the current line. Without a list box it stays -1, finds no object and nothing is
    // posted.
    if (line == -1)
        line = m_listBox ? m_listBox->CurrentLine() : -1;
    TInpObject *object = GetInpObject(line);
    if (!object)
        return;
    const auto failed = [&] {
        // Counts failures in a row: a successful post sets it back to 0.
        ++m_failedPosts;
        if (m_listBox)
            m_listBox->SelectLine(line);
    };
    try {
        if (m_listBox)
            m_listBox->PostLineValue(line);
        else
            object->Post();
        m_failedPosts = 0;
    } catch (Exception &e) {
        failed();
        // The exception is caught by reference and passed on with a bare throw, so the caller gets
        // its original type with the longer message.
        e.SetMessage(e.Message()
                     + QStringLiteral("\r\rДля продолжения работы необходимо исправить, отменить изменения или "
                                      "удалить неверные данные"));
        throw;
    } catch (...) {
        failed();
        throw;
    }
}

void TCustomInpLinesSource::RefreshFieldLine(const TField *field)
{
    if (!field)
        return;
    // The field's own line, and the lookup lines whose key it is: their text
    // follows the key.
    auto keyedBy = [field](const TField *line) {
        if (!line || !line->Lookup())
            return false;
        // A lookup may have several keys: with "Id; Code" a change of the field "code" matches, as
        // blanks and letter case are ignored.
        for (const QString &key : line->KeyFields.split(u';', Qt::SkipEmptyParts))
            if (key.trimmed().compare(field->FieldName(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    ReloadFieldLines([&](const TField *line) { return line == field || keyedBy(line); });
}

void TCustomInpLinesSource::RefreshRecordLines()
{
    // Counts only reloads that replaced the value on the current line, not every refreshed record.
    if (ReloadFieldLines([](const TField *line) { return line != nullptr; }))
        ++m_editorReloads;
}

bool TCustomInpLinesSource::ReloadFieldLines(const std::function<bool(const TField *)> &takes)
{
    bool currentChanged = false;
    for (int i = 0; i < InpObjectCount(); ++i) {
        const TField *lineField = LineField(i);
        if (!lineField || !takes(lineField))
            continue;
        TInpObject *object = GetInpObject(i);
        const QString text = lineField->AsString();
        // Lines whose text is already right are skipped, so they are neither wrapped nor measured
        // again.
        if (object->Text() != text) {
            // A value from the dataset, not the user's input: read-only lines take it too.
            object->LoadText(text);
            RewrapValue(i);
            if (m_listBox) {
                m_listBox->RemeasureLine(i);
                // Can become true only with a list box, which is why the reload after the loop
                // does not test for one.
                currentChanged = currentChanged || i == m_listBox->CurrentLine();
            }
        }
    }
    // The editor shows the new value at once, not when its line is entered again.
    if (currentChanged)
        m_listBox->ReloadEditor();
    return currentChanged;
}

// ---- TInpDataLink ----

void TInpDataLink::ActiveChanged()
{
    if (m_source)
        m_source->DataSetActivityChanged();
}

void TInpDataLink::DataSetChanged()
{
    if (!m_source)
        return;
    const TDataSet *dataSet = DataSet();
    // In the edit state the lines may hold input not yet posted, so they are not reloaded from the
    // dataset.
    if (!dataSet || (dataSet->State() != dsBrowse && dataSet->State() != dsInsert))
        return;
    // The objects point at the fields of the dataset they were built for; for another one they
    // must be built anew, not just refreshed.
    if (m_source->m_builtFor.data() != dataSet)
        m_source->BuildLines();
    else
        m_source->RefreshLines();
}

void TInpDataLink::RecordChanged(TField *field)
{
    // Reloading lines may bring about further record events; the flag, shared with
    // RecordRefreshed, cuts that loop.
    if (!m_source || m_inRecordChange)
        return;
    m_inRecordChange = true;
    const auto done = qScopeGuard([this] { m_inRecordChange = false; });
    if (field)
        m_source->RefreshFieldLine(field);
    else
        m_source->RefreshCalcLines();
}

void TInpDataLink::RecordRefreshed()
{
    // Set before the tests below, so BeginEdit learns of the refresh even when this call returns
    // early.
    m_recordRefreshed = true;
    if (!m_source || m_inRecordChange)
        return;
    m_inRecordChange = true;
    const auto done = qScopeGuard([this] { m_inRecordChange = false; });
    m_source->RefreshRecordLines();
}

void TInpDataLink::UpdateData()
{
    if (!m_source || m_updating || !m_modified)
        return;
    m_updating = true;
    const auto done = qScopeGuard([this] { m_updating = false; });
    m_source->PostLine(-1);
    // Cleared only after PostLine returns. If it throws, the input stays marked as pending and the
    // next UpdateData tries again.
    m_modified = false;
}

// ---- TDBInpLinesSource ----

TDBInpLinesSource::TDBInpLinesSource(TInpLinesOwner *listBox)
    : TCustomInpLinesSource(listBox)
    , m_dataLink(this)
{}

TDBInpLinesSource::~TDBInpLinesSource()
{
    // Detaching must not call back into a source that is going away.
    m_dataLink.m_source = nullptr;
    m_dataLink.SetDataSource(nullptr);
}

void TDBInpLinesSource::SetDataSource(TDataSource *source)
{
    if (!InpTitles())
        return;
    // If the link's own notification has already built the lines, m_builtFor matches below and
    // they are not built twice.
    m_dataLink.SetDataSource(source);
    // Switching between two open datasets changes no activity, yet the fields are others.
    if (m_dataLink.Active() && m_builtFor.data() != m_dataLink.DataSet())
        BuildLines();
}

void TDBInpLinesSource::TitlesLinked()
{
    // Without an open dataset there are no fields to find; the lines then wait until it is opened.
    if (m_dataLink.Active())
        BuildLines();
}

void TDBInpLinesSource::DataSetActivityChanged()
{
    if (m_dataLink.Active()) {
        if (m_builtFor.data() != m_dataLink.DataSet() || InpObjectCount() == 0)
            BuildLines();
        else
            RefreshLines();
        return;
    }
    // Runs while the objects still have their fields, which are detached only afterwards.
    RefreshLines();
    // A closed dataset may destroy the fields it made when it opened; the next
    // opening looks them up again.
    for (int i = 0; i < InpObjectCount(); ++i) {
        if (auto *object = dynamic_cast<TDBInpObject *>(GetInpObject(i)))
            object->SetField(nullptr);
    }
    // If this were kept, reopening the same dataset would only refresh lines that have lost their
    // fields.
    m_builtFor = nullptr;
}

void TDBInpLinesSource::BuildLines()
{
    FreeInpObjects();
    TCustomInpTitles *titles = InpTitles();
    TDataSet *dataSet = m_dataLink.DataSet();
    for (int i = 0; i < TitleCount(); ++i) {
        const QString fieldName = titles->GetFieldName(i);
        TField *field = nullptr;
        // The name NotField, in any letter case, marks a heading. A name the dataset does not know
        // gives the same result: a disabled, read-only line without a field.
        if (fieldName.compare(QLatin1String("NotField"), Qt::CaseInsensitive) != 0 && dataSet) {
            field = dataSet->FindField(fieldName);
            if (field)
                field->SetDisplayLabel(TrimLeadingBlanks(titles->GetTitle(i)));
        }
        const bool disabled = !field;
        const bool readOnly = !field || field->ReadOnly();
        // Every title gets an object, with or without a field, so that line numbers and titles
        // stay aligned.
        AddInpObject(std::make_unique<TDBInpObject>(field, disabled, readOnly));
    }
    // Lines built over a closed dataset are not recorded, so opening it builds them again with its
    // fields.
    m_builtFor = dataSet && dataSet->Active() ? dataSet : nullptr;
    Relayout(true);
    RemeasureAndReload();
}

void TDBInpLinesSource::BeginEdit()
{
    m_dataLink.SetModified(true);
    // Cleared before Edit, so that the flag, if set afterwards, comes from this edit and not an
    // earlier refresh.
    m_dataLink.m_recordRefreshed = false;
    try {
        m_dataLink.Edit();
    } catch (...) {
        // The edit did not start, so the lines are brought back to what the dataset holds before
        // the error goes on.
        m_dataLink.DataSetChanged();
        throw;
    }
    // The lines of every editor on the record show the new values by now; told once, by the
    // editor whose keystroke asked for the edit.
    if (m_dataLink.m_recordRefreshed) {
        m_dataLink.m_recordRefreshed = false;
        ShowMessageBox(QStringLiteral("Запись изменена другим пользователем. Показаны новые данные."),
                       ApplicationTitle(), MB_OK | MB_ICONINFORMATION);
    }
}

void TDBInpLinesSource::Relayout(bool valuesOnly)
{
    // The first layout wraps captions even when only values are asked for, as BuildLines does.
    if (!m_firstLayoutDone) {
        m_firstLayoutDone = true;
        valuesOnly = false;
    }
    TCustomInpLinesSource::Relayout(valuesOnly);
}

int TDBInpLinesSource::MaxLength(int line) const
{
    const TField *field = InpObjectCount() > 0 ? LineField(line) : nullptr;
    if (!field)
        return 0;
    switch (field->DataType()) {
    case ftString:
        return field->Size();
    case ftSmallint:
        return 5;
    case ftInteger:
    case ftFloat:
    case ftCurrency:
    case ftDate:
        return 10;
    case ftDateTime:
        return 20;
    case ftMemo:
        return 2000;
    default:
        // A field type without a case raises an exception here, so a new type needs its own length
        // before lines can use it.
        throw Exception(QStringLiteral("Добавить еще тип..."));
    }
}

void TDBInpLinesSource::RefreshCalcLines()
{
    for (int i = 0; i < InpObjectCount(); ++i) {
        const TField *field = LineField(i);
        if (!field || !field->Calculated())
            continue;
        TInpObject *object = GetInpObject(i);
        const QString text = field->AsString();
        // Compared before LoadText, which replaces the old text.
        const bool changed = object->Text() != text;
        object->LoadText(text);
        // RewrapValue stands before the ListBox test so that the layout is updated without a list
        // box too; the line is remeasured only if its height changes.
        if (changed && RewrapValue(i) && ListBox())
            ListBox()->RemeasureLine(i);
    }
}
