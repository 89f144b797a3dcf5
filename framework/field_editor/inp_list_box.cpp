/*
 * Runs a scrolling list of field lines with one in-place editor that floats over the value half of
 * the current line. The line source holds the texts and their wrapping; the list box turns row
 * counts into m_heights and the running sums m_tops, from which painting positions, hit tests and
 * scrolling are derived. Typing goes through EditorTextChanged into the source and, when a value
 * gains or loses rows, back into a remeasure. Moving by key or mouse goes through SetCurrentLine,
 * where the line being left is posted before the next one is loaded, so a post that raises keeps
 * the user where they were. RebuildLines has to run whenever the set of lines changes, because the
 * heights, the tops and the current line all belong to one set.
 */
#include "framework/field_editor/inp_list_box.h"

#include "framework/fields/inp_titles.h"
#include "framework/settings/tcolor.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// These four characters count as blanks at the ends of a value; others, such as a non-breaking
// space, stay.
bool IsTrimmed(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Blanks inside the text are kept: "  a b" followed by CR LF becomes "a b". A text of nothing but
// blanks moves start up to end and gives an empty string.
QString TrimBlanksAndBreaks(const QString &text)
{
    int start = 0;
    int end = int(text.size());
    while (start < end && IsTrimmed(text[start]))
        ++start;
    while (end > start && IsTrimmed(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// ---- Rules ----

int PageUpTarget(const std::vector<int> &heights, const std::vector<bool> &disabled, int current, int clientHeight,
                 bool &scrolledTop)
{
    scrolledTop = false;
    const int count = int(heights.size());
    if (current <= 0 || current >= count)
        return -1;
    int target = 0;
    int sum = 0;
    for (int i = current; i >= 0; --i) {
        sum += heights[std::size_t(i)];
        if (sum >= clientHeight) {
            target = sum == clientHeight ? i : i + 1;
            break;
        }
    }
    // A current line at least as tall as the window would leave the target on itself or below it;
    // the key must still move, so it goes one line up.
    target = std::min(target, current);
    if (target == current)
        target = current - 1;
    int found = target;
    while (found < current && disabled[std::size_t(found)]) {
        if (found == 0)
            scrolledTop = true;
        ++found;
    }
    // Nothing enabled lies between the target and the current line, so the search goes on above
    // the page; found ends at -1 when there is nothing there either.
    if (found == current) {
        found = target;
        while (found >= 0 && disabled[std::size_t(found)])
            --found;
    }
    return found;
}

int PageDownTarget(const std::vector<int> &heights, const std::vector<bool> &disabled, int current, int clientHeight,
                   int &newTopLine)
{
    // newTopLine is set together with a valid target and stays -1 when there is nowhere to go.
    newTopLine = -1;
    const int count = int(heights.size());
    if (current < 0 || current >= count - 1)
        return -1;
    int target = count - 1;
    int sum = 0;
    for (int i = current; i < count; ++i) {
        sum += heights[std::size_t(i)];
        if (sum > clientHeight) {
            target = i - 1;
            break;
        }
    }
    // A current line taller than the window would give current - 1; the target never falls above
    // the current line.
    target = std::max(target, current);
    while (target > current && disabled[std::size_t(target)])
        --target;
    if (target != current) {
        newTopLine = current;
        return target;
    }
    // The page holds no other enabled line, so the next enabled one further down is taken and
    // becomes the top line itself.
    for (int i = current + 1; i < count; ++i) {
        if (!disabled[std::size_t(i)]) {
            newTopLine = i;
            return i;
        }
    }
    return -1;
}

int FieldToolsId(int lookId, bool dateField, bool lookupField, bool keepTaggedIds)
{
    // A date field overrides any look id with -2, while a lookup field gets -1 only if it has no
    // id of its own. Ids above LastStandardValuesLookId drop to 0 unless the caller keeps them,
    // and CallFieldTools does nothing on 0.
    int id = lookId;
    if (dateField)
        id = -2;
    else if (lookupField && id == 0)
        id = -1;
    if (id > LastStandardValuesLookId && !keepTaggedIds)
        id = 0;
    return id;
}

QString LinesAsText(const QString &header, const QStringList &numbers, const QStringList &captions,
                    const QStringList &values)
{
    QString text;
    if (!header.isEmpty())
        text += header + u'\n';
    // The captions decide the number of lines; a missing number or value reads as empty. Number
    // "7", caption "Sum" and value "10" give "  7 Sum - 10", and an empty value drops the dash
    // too.
    for (qsizetype i = 0; i < captions.size(); ++i) {
        text += numbers.value(i).rightJustified(3) + u' ' + captions[i];
        const QString value = values.value(i);
        if (!value.isEmpty())
            text += QLatin1String(" - ") + value;
        text += u'\n';
    }
    // The clipboard of this desktop takes plain line feeds.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// ---- TInpListBox ----

TInpListBox::TInpListBox(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_colors(GetDefaultColors())
{
    setObjectName(QStringLiteral("TInpListBox"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setMouseTracking(true);
    // With this attribute Qt does not clear the viewport before painting, so the paint code has to
    // cover all of it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    resize(350, 200);
    QFont own(QStringLiteral("Arial"));
    own.setPointSize(9);
    setFont(own);

    m_selection = new TInpSelection(viewport());
    m_editor = new TInpEdit(this, m_selection);
    m_selection->SetEditor(m_editor);
    m_selection->hide();
    m_editor->setFont(own);
    m_splitControl = std::make_unique<TSplitControl>(this);
    ConnectGuarded(m_editor, &QPlainTextEdit::textChanged, this, &TInpListBox::EditorTextChanged);
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, [this] { ReportStatus(); });

    m_autoScrollTimer.setInterval(1);
    ConnectGuarded(&m_autoScrollTimer, &QTimer::timeout, this, &TInpListBox::AutoScrollTick);
    ApplyEditorColors();
}

TInpListBox::~TInpListBox()
{
    // The editor goes first: losing the focus it would post into a list box half gone.
    disconnect(m_editor, nullptr, this, nullptr);
    // The editor's row rule holds a plain pointer to the line source (see UpdateEditorFrame), so
    // the source is released last.
    delete m_selection;
    m_selection = nullptr;
    m_editor = nullptr;
    m_linesSource.reset();
}

// The source is created on first use and then given whatever was set on the list box before it
// existed.
TCustomInpLinesSource *TInpListBox::LinesSource()
{
    if (!m_linesSource) {
        // The pointer must be stored before MeasureFont runs: MeasureFont calls LinesSource again
        // and would otherwise create sources without end.
        m_linesSource = CreateLinesSource();
        m_linesSource->SetClientWidth(ClientWidth());
        MeasureFont();
        m_linesSource->SetDividePos(m_dividePos);
    }
    return m_linesSource.get();
}

std::unique_ptr<TTextMeasure> TInpListBox::CreateTextMeasure(const QFont &font) const
{
    return std::make_unique<TFontTextMeasure>(font);
}

void TInpListBox::MeasureFont()
{
    // At least 1, because SetLineHeight divides by the row height and takes it off in a loop.
    m_rowHeight = std::max(LinesSource()->MeasureFont(CreateTextMeasure(m_editor->font())), 1);
    // The editor's tabs stop where the drawn value's tabs stop.
    m_editor->setTabStopDistance(std::max(m_linesSource->TabWidth(), 1));
    // A rule set earlier was made for the former widths and row height; UpdateEditorFrame sets the
    // next one.
    m_editor->EditLayout()->ClearRowRule();
}

// ---- Properties ----

void TInpListBox::SetInpTitles(TCustomInpTitles *titles)
{
    m_inpTitles = titles;
    LinesSource()->SetInpTitles(titles);
    TitlesChanged();
}

void TInpListBox::SetReadOnly(bool readOnly)
{
    // The pending text is posted while the old mode still holds; if that raises, m_readOnly keeps
    // its value.
    PostCurrentLine();
    m_readOnly = readOnly;
    if (readOnly)
        PostData();
    m_editor->setReadOnly(m_readOnly || LinesSource()->IsLineReadOnly(m_currentLine));
}

void TInpListBox::SetHideEditor(bool hide)
{
    m_hideEditor = hide;
    // Without the editor the list itself has to receive the keys, so it must be reachable by Tab
    // as well as by click.
    setFocusPolicy(hide ? Qt::StrongFocus : Qt::ClickFocus);
    UpdateEditorFrame();
    FocusEditorOrList();
    viewport()->update();
}

void TInpListBox::SetDividePos(int x)
{
    // Before the source exists the position is just remembered, and LinesSource hands it over
    // later. Afterwards the source has to know it before the remeasure, since the value width, and
    // with it the row counts, depends on it.
    m_dividePos = x;
    if (!m_linesSource)
        return;
    m_linesSource->SetDividePos(x);
    RemeasureLines();
}

TColor TInpListBox::GetColor(int index) const
{
    // Colour numbers run from 1 to 11 while the array starts at 0, so number 1 reads m_colors[0].
    // A number outside gives a fixed value and never reaches the array.
    if (index < 1 || index > 11)
        return 0x1FFFFFFF;
    return m_colors[std::size_t(index - 1)];
}

void TInpListBox::SetColor(int index, TColor color)
{
    if (index < 1 || index > 11 || m_colors[std::size_t(index - 1)] == color)
        return;
    m_colors[std::size_t(index - 1)] = color;
    ApplyEditorColors();
    viewport()->update();
}

void TInpListBox::SetColors(const TInpListBoxColors &colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    ApplyEditorColors();
    viewport()->update();
}

TInpListBoxColors TInpListBox::GetDefaultColors()
{
    return {0x000000, 0xC0C0C0,   0x800000, 0xC0C0C0, 0x80000016, 0x808000,
            0x000000, 0x80000016, 0x800000, 0xFFFFFF, 0xC0C0C0};
}

void TInpListBox::ResetAppearance()
{
    SetColors(GetDefaultColors());
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(12);
    setFont(arial);
}

void TInpListBox::ApplyEditorColors()
{
    QPalette p = m_editor->palette();
    // Qt picks the palette group by widget state; setting all three keeps the editor's colours the
    // same in an inactive window and when disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Text, TColorToQColor(GetColor(ciEditFont)));
        p.setColor(group, QPalette::Base, TColorToQColor(GetColor(ciEditBack)));
    }
    m_editor->setPalette(p);
    QPalette frame = m_selection->palette();
    frame.setColor(QPalette::Window, TColorToQColor(GetColor(ciEditBack)));
    m_selection->setPalette(frame);
    m_selection->setAutoFillBackground(true);
}

// ---- Geometry ----

int TInpListBox::ClientWidth() const
{
    // The scroll bar is always shown, so its width is taken off even when everything fits.
    return std::max(contentsRect().width() - verticalScrollBar()->sizeHint().width(), 0);
}

int TInpListBox::ClientHeight() const
{
    return std::max(contentsRect().height(), 0);
}

int TInpListBox::LineHeight(int line) const
{
    return line >= 0 && line < LineCount() ? m_heights[std::size_t(line)] : 0;
}

int TInpListBox::LineTop(int line) const
{
    // line may equal LineCount(): m_tops has one entry more than there are lines, and that entry
    // is the bottom of the last line. The result is relative to the viewport and is negative for a
    // line scrolled off the top.
    if (line < 0 || line > LineCount())
        return 0;
    return m_tops[std::size_t(line)] - verticalScrollBar()->value();
}

QRect TInpListBox::LineRect(int line) const
{
    return QRect(0, LineTop(line), ClientWidth(), LineHeight(line));
}

int TInpListBox::TopLine() const
{
    const int y = verticalScrollBar()->value();
    for (int i = 0; i < LineCount(); ++i) {
        if (m_tops[std::size_t(i + 1)] > y)
            return i;
    }
    return 0;
}

void TInpListBox::SetTopLine(int line)
{
    if (line >= 0 && line < LineCount())
        verticalScrollBar()->setValue(m_tops[std::size_t(line)]);
}

void TInpListBox::ScrollToTop()
{
    verticalScrollBar()->setValue(0);
}

int TInpListBox::LineAtY(int y) const
{
    const int content = y + verticalScrollBar()->value();
    if (content < 0)
        return -1;
    for (int i = 0; i < LineCount(); ++i) {
        if (content < m_tops[std::size_t(i + 1)])
            return i;
    }
    return -1;
}

void TInpListBox::UpdateScrollRange()
{
    const int total = m_tops.empty() ? 0 : m_tops.back();
    QScrollBar *bar = verticalScrollBar();
    // Narrowing the range can move the bar and so come back through scrollContentsBy into
    // UpdateEditorFrame; m_tops must be complete by then.
    bar->setRange(0, std::max(total - ClientHeight(), 0));
    bar->setPageStep(std::max(ClientHeight(), 1));
    bar->setSingleStep(std::max(m_rowHeight, 1));
}

void TInpListBox::EnsureLineVisible(int line)
{
    if (line < 0 || line >= LineCount())
        return;
    const int top = m_tops[std::size_t(line)];
    const int bottom = m_tops[std::size_t(line + 1)];
    QScrollBar *bar = verticalScrollBar();
    // Scrolls by the least amount needed. A line from 300 to 340 in a window of 200 with the bar
    // at 0 moves the bar to 140. A line from 300 to 600 is taller than the window, and min picks
    // 300 so that its beginning shows, not its end.
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + ClientHeight())
        bar->setValue(std::min(top, bottom - ClientHeight()));
}

void TInpListBox::UpdateEditorFrame()
{
    // Has to be called after every change of the current line, its height, the scroll position or
    // the divider, because the editor is a separate widget that does not move with the drawn
    // lines.
    const bool show = !m_hideEditor && m_currentLine >= 0 && m_currentLine < LineCount();
    if (!show) {
        m_selection->hide();
        return;
    }
    // The editor breaks its rows where the list breaks the drawn value.
    const TCustomInpLinesSource *source = m_linesSource.get();
    // The rule captures the source itself, not a copy of the widths, so the source has to outlive
    // the rule.
    m_editor->EditLayout()->SetRowRule([source](QChar c) { return source->CharWidth(c); }, source->ValueWidth(),
                                       source->TabWidth(), m_rowHeight);
    m_editor->UpdateHeightSlack();
    const int left = m_dividePos + 1;
    m_selection->setGeometry(left, LineTop(m_currentLine), std::max(ClientWidth() - left, 0),
                             LineHeight(m_currentLine));
    m_selection->show();
}

// ---- Lines ----

void TInpListBox::RebuildLines()
{
    TCustomInpLinesSource *source = LinesSource();
    // The old lines are forgotten and the editor detached before the source lays out the new ones.
    // With an editor index still set, the first SetCurrentLine could post the old text into an
    // input object of the new set.
    m_heights.clear();
    // One entry even for an empty list, so that m_tops is always one longer than m_heights here.
    m_tops.assign(1, 0);
    m_currentLine = -1;
    m_editor->SetLineIndex(-1);
    source->SetClientWidth(ClientWidth());
    source->Relayout(false);
    const int count = source->TitleCount();
    m_heights.assign(std::size_t(count), 0);
    RemeasureLines();
    if (count > 0) {
        // A heading is never the line a record opens on.
        SetCurrentLine(std::max(NextEnabledLine(-1, 1), 0));
        ReloadEditor();
    } else {
        m_selection->hide();
        viewport()->update();
    }
}

// Sets the height of one line and cuts its rows to what m_maxLineHeight allows. The tops are not
// touched, so the caller has to renew them when the height changed.
void TInpListBox::SetLineHeight(int line)
{
    const int rows = LinesSource()->GetLineRows(line);
    int height = rows * m_rowHeight + 2;
    // Whole rows are taken off, never part of one. Ten rows of 16 make 162; with a limit of 100
    // the height falls through 146, 130 and 114 to 98, which leaves (98 - 2) / 16 = 6 rows. If not
    // even one row is left, the font cannot be used and EBadFont is raised.
    while (height > m_maxLineHeight && height > 0)
        height -= m_rowHeight;
    if (height - 2 < m_rowHeight)
        throw EBadFont(QStringLiteral("Великоват размер шрифта"));
    const int fitRows = (height - 2) / m_rowHeight;
    // The layout is cut as well, so that the source reports no more rows than the height has room
    // for.
    if (fitRows < rows)
        m_linesSource->LimitLineRows(line, fitRows);
    m_heights[std::size_t(line)] = fitRows * m_rowHeight + 2;
}

// Keeps the rule the geometry rests on: m_tops[i + 1] = m_tops[i] + m_heights[i]. Lines of one and
// two rows with a row height of 16 have heights 18 and 34 and give tops 0, 18, 52.
void TInpListBox::RemeasureLines()
{
    if (!m_linesSource)
        return;
    const int count = int(m_heights.size());
    m_tops.assign(std::size_t(count + 1), 0);
    for (int i = 0; i < count; ++i) {
        SetLineHeight(i);
        m_tops[std::size_t(i + 1)] = m_tops[std::size_t(i)] + m_heights[std::size_t(i)];
    }
    UpdateScrollRange();
    if (m_currentLine >= 0)
        EnsureLineVisible(m_currentLine);
    UpdateEditorFrame();
    viewport()->update();
}

void TInpListBox::RemeasureLine(int line)
{
    if (line < 0 || line >= LineCount())
        return;
    const int old = m_heights[std::size_t(line)];
    SetLineHeight(line);
    // A changed height shifts the top of every later line, so all of them are computed again;
    // otherwise a repaint is enough.
    if (m_heights[std::size_t(line)] != old)
        RemeasureLines();
    else
        viewport()->update();
}

void TInpListBox::ReloadEditor()
{
    if (m_currentLine < 0 || m_currentLine >= LineCount())
        return;
    // Lines built after the list (a dataset bound later) may have disabled the current one.
    const bool moved = IsLineDisabled(m_currentLine) && NextEnabledLine(-1, 1) >= 0;
    if (moved)
        m_currentLine = NextEnabledLine(-1, 1);
    // Detaching the editor first makes SetLine load without posting: the text shown is outdated
    // and must not overwrite the value just read. For the same reason m_currentLine is set
    // directly above and not through SetCurrentLine, which is why the scrolling and the frame are
    // handled here after a move.
    m_editor->SetLineIndex(-1);
    SetLine(m_currentLine, false, false);
    if (moved) {
        EnsureLineVisible(m_currentLine);
        UpdateEditorFrame();
        viewport()->update();
    }
}

// Loads a line into the editor; SetCurrentLine does the scrolling and the frame.
void TInpListBox::SetLine(int line, bool movingUp, bool ctrl)
{
    TCustomInpLinesSource *source = LinesSource();
    // The line being left is posted before anything changes. A failed post raises out of here with
    // the editor still on its line and m_currentLine unchanged.
    if (m_editor->Line() >= 0 && m_editor->Line() != line)
        PostEditorLine();
    m_editor->SetLineIndex(line);
    {
        // Filling the editor fires textChanged; without the flag EditorTextChanged would take the
        // load for typing and put the record in edit on a mere move. The scope guard clears the
        // flag on an exception too.
        m_loadingEditor = true;
        const auto done = qScopeGuard([this] { m_loadingEditor = false; });
        m_editor->SetMaxLength(source->MaxLength(line));
        m_editor->SetLineText(source->GetLineText(line));
        if (TInpObject *object = source->GetInpObject(line))
            object->SetModified(false);
    }
    QTextCursor cursor = m_editor->textCursor();
    // Coming from below, the caret goes to the end of a value of several rows, so that Up carries
    // on row by row; with Ctrl it goes to the start.
    cursor.movePosition(movingUp && !ctrl && source->GetValueRows(line) > 1 ? QTextCursor::End : QTextCursor::Start);
    m_editor->setTextCursor(cursor);
    m_editor->setReadOnly(m_readOnly || source->IsLineReadOnly(line));
}

void TInpListBox::SetCurrentLine(int line)
{
    if (line < 0 || line >= LineCount())
        return;
    // A line already loaded is neither posted nor loaded again, only scrolled into view. This also
    // ends the loop when a failed post calls SelectLine for the line it came from.
    if (line != m_currentLine || m_editor->Line() != line) {
        const bool movingUp = line < m_currentLine;
        SetLine(line, movingUp, m_keyCtrl);
        // Assigned after SetLine has succeeded, and movingUp is worked out before, as it needs the
        // old value.
        m_currentLine = line;
    }
    EnsureLineVisible(line);
    UpdateEditorFrame();
    viewport()->update();
}

void TInpListBox::SelectLine(int line)
{
    SetCurrentLine(line);
    m_editor->selectAll();
}

int TInpListBox::NextEnabledLine(int from, int step) const
{
    // from itself is not examined, so from -1 with step 1 finds the first enabled line and from
    // LineCount() with step -1 the last one. step must not be 0.
    for (int i = from + step; i >= 0 && i < LineCount(); i += step) {
        if (!IsLineDisabled(i))
            return i;
    }
    return -1;
}

void TInpListBox::GoNextEnabledLine()
{
    const int next = NextEnabledLine(m_currentLine, 1);
    if (next >= 0)
        SetCurrentLine(next);
}

void TInpListBox::GoPrevEnabledLine()
{
    const int prev = NextEnabledLine(m_currentLine, -1);
    if (prev >= 0)
        SetCurrentLine(prev);
}

bool TInpListBox::IsLineDisabled(int line) const
{
    // Without a source every line counts as disabled, so searches find nothing and do not create a
    // source.
    return !m_linesSource || m_linesSource->IsLineDisabled(line);
}

bool TInpListBox::RewrapLineValue(int line)
{
    const bool changed = LinesSource()->RewrapValue(line);
    if (changed)
        RemeasureLine(line);
    return changed;
}

void TInpListBox::PostEditorLine()
{
    // Posts the line the editor stands on, which may be none at all (-1). DoAfterDataChange runs
    // after any post that did not raise, whether or not the value differed.
    const int line = m_editor->Line();
    if (line < 0 || !m_linesSource)
        return;
    m_linesSource->PostLine(line);
    DoAfterDataChange(line, nullptr);
}

void TInpListBox::PostCurrentLine()
{
    PostEditorLine();
}

// After this the editor stands for no line: PostEditorLine returns at once, and the next
// SetCurrentLine loads its line even if it is the same one.
void TInpListBox::ReleaseEditorLine()
{
    m_editor->SetLineIndex(-1);
}

bool TInpListBox::PostCurrentLineChecked()
{
    // For callers that need a yes or no: the error is handed to HandleCurrentException here, and
    // false tells them to stay.
    try {
        PostCurrentLine();
        return true;
    } catch (...) {
        HandleCurrentException(this);
        return false;
    }
}

bool TInpListBox::CanLeavePage()
{
    return PostCurrentLineChecked();
}

// The source calls this from PostLine; errors pass through to it, and it then selects the line and
// adds its instruction to the message.
void TInpListBox::PostLineValue(int line)
{
    TCustomInpLinesSource *source = LinesSource();
    TInpObject *object = source->GetInpObject(line);
    if (!object)
        return;
    bool changed = false;
    if (line == m_currentLine && m_editor->Line() == line && TrimBeforePost()) {
        const QString text = m_editor->LineText();
        const QString trimmed = TrimBlanksAndBreaks(text);
        if (trimmed != text) {
            // m_loadingEditor is left unset here, so the change reaches the input object through
            // EditorTextChanged before Post below is called.
            m_editor->SetLineText(trimmed);
            changed = true;
        }
    }
    if (object->Post()) {
        // Post may have left the value in another form than it was typed, so the object is
        // refreshed and the editor shows that text. This time the flag is set: showing a posted
        // value must not start a new edit.
        object->Refresh();
        if (line == m_currentLine) {
            m_loadingEditor = true;
            const auto done = qScopeGuard([this] { m_loadingEditor = false; });
            m_editor->SetLineText(object->Text());
        }
        changed = true;
    }
    if (changed) {
        if (source->RewrapValue(line))
            RemeasureLine(line);
        viewport()->update();
    }
}

void TInpListBox::EditorTextChanged()
{
    if (m_loadingEditor)
        return;
    const int line = m_editor->Line();
    TCustomInpLinesSource *source = LinesSource();
    if (line < 0 || !source->GetInpObject(line))
        return;
    QString text = m_editor->LineText();
    const int limit = m_editor->MaxLength();
    if (limit > 0 && text.size() > limit) {
        // Keys and pastes stop at the limit; a text put in whole is cut, the caret kept.
        const int position = m_editor->textCursor().position();
        text.truncate(limit);
        // A cut between CR and LF would leave half a line break. With a limit of 5, "abcd"
        // followed by CR LF is cut to "abcd" and a lone CR, which is then dropped.
        if (text.endsWith(u'\r'))
            text.chop(1);
        m_loadingEditor = true;
        const auto done = qScopeGuard([this] { m_loadingEditor = false; });
        m_editor->SetLineText(text);
        QTextCursor cursor = m_editor->textCursor();
        // characterCount includes the closing paragraph separator, so the last valid caret
        // position is one less; the old position may lie beyond the cut text.
        cursor.setPosition(std::min(position, m_editor->document()->characterCount() - 1));
        m_editor->setTextCursor(cursor);
    }
    const int rowsBefore = m_editor->RowCount();
    // The counter is read before BeginEdit, because a comparison afterwards is the only sign here
    // that the edit reloaded this line. If BeginEdit raises, the typed text is not passed on
    // either.
    const int reloads = source->EditorReloads();
    source->BeginEdit();
    // The edit found the value changed by another user and the editor shows it now:
    // the keystroke was made on a text that is gone, so it is not applied.
    if (source->EditorReloads() != reloads)
        return;
    source->SetLineText(line, text);
    RewrapLineValue(line);
    // The layout holds at most MaxLayoutRows rows, so going from 11 rows to 12 counts as no
    // change.
    if (std::min(m_editor->RowCount(), MaxLayoutRows) != std::min(rowsBefore, MaxLayoutRows))
        m_editor->viewport()->update();
    viewport()->update();
}

void TInpListBox::SetLineCaption(int line, const QString &text)
{
    if (!m_inpTitles || m_inpTitles->GetTitle(line) == text)
        return;
    m_inpTitles->SetTitle(line, text);
    LinesSource()->RewrapCaption(line);
}

void TInpListBox::SetWantReturns(bool want)
{
    m_wantReturns = want;
}

int TInpListBox::GetMinFormWidth() const
{
    const int numberWidth = m_linesSource ? m_linesSource->NumberWidth() : 0;
    // What the window needs outside the list, plus the caption side, plus four number widths for
    // the values. A window of 800 with a list of 500, the divider at 200 and a number width of 20
    // gives 800 - 500 + 200 + 80 = 580, so GetSpareFormWidth answers 220.
    return window()->width() - ClientWidth() + m_dividePos + 4 * numberWidth;
}

int TInpListBox::GetSpareFormWidth() const
{
    return std::max(window()->width() - GetMinFormWidth(), 0);
}

int TInpListBox::CurrentLineType() const
{
    return m_inpTitles ? int(m_inpTitles->GetFieldType(m_currentLine)) : 0;
}

QString TInpListBox::CurrentLineCaption() const
{
    return m_inpTitles ? m_inpTitles->GetTitle(m_currentLine) : QString();
}

// ---- Data change ----

void TInpListBox::DoBeforeDataChange(int line, TField *field)
{
    if (m_onBeforeDataChange)
        m_onBeforeDataChange(line, field);
}

void TInpListBox::DoAfterDataChange(int line, TField *field)
{
    if (m_onAfterDataChange)
        m_onAfterDataChange(line, field);
}

bool TInpListBox::CheckData(bool, bool, bool)
{
    return false;
}

// ---- Field tools and help ----

bool TInpListBox::HasFieldTools() const
{
    if (m_currentLine < 0 || !m_inpTitles)
        return false;
    const TField *field = GetCurrentField();
    const int lookId = m_inpTitles->GetLookID(m_currentLine);
    const bool dateOrLookup = field && (field->DataType() == ftDate || field->Lookup());
    // Negative look ids count as tools too; an id above LastStandardValuesLookId gives false even
    // for a date or lookup field.
    return (dateOrLookup || lookId != 0) && lookId <= LastStandardValuesLookId;
}

void TInpListBox::CallFieldTools()
{
    if (m_currentLine < 0 || !m_inpTitles)
        return;
    const TField *field = GetCurrentField();
    const int id = FieldToolsId(m_inpTitles->GetLookID(m_currentLine), field && field->DataType() == ftDate,
                                field && field->Lookup(), KeepsTaggedLookIds());
    if (id != 0 && m_onCallFieldTools)
        m_onCallFieldTools(this, m_editor, id);
}

QString TInpListBox::HelpDbName() const
{
    const auto *titles = dynamic_cast<const TDBInpTitles *>(m_inpTitles);
    return titles ? titles->DbName() : QString();
}

void TInpListBox::CallFieldHelp()
{
    if (m_onCallFieldHelp && m_inpTitles)
        m_onCallFieldHelp(this, HelpDbName(), m_inpTitles->GetFieldName(m_currentLine));
}

void TInpListBox::HelpOnField()
{
    CallFieldHelp();
}

void TInpListBox::GoNextLine()
{
    // Moves on to the next line that can be filled in, passing lines without a field. A read-only
    // line is accepted only with a look id from 1 to LastStandardValuesLookId. There is no wrap to
    // the top: at the end the current line stays.
    for (int i = m_currentLine + 1; i < LineCount(); ++i) {
        if (IsLineDisabled(i) || !GetLineField(i))
            continue;
        if (m_linesSource->IsLineReadOnly(i)) {
            const int lookId = m_inpTitles ? m_inpTitles->GetLookID(i) : 0;
            if (lookId < 1 || lookId > LastStandardValuesLookId)
                continue;
        }
        SetCurrentLine(i);
        return;
    }
}

// ---- Keys ----

std::vector<bool> TInpListBox::DisabledLines() const
{
    std::vector<bool> disabled;
    for (int i = 0; i < LineCount(); ++i)
        disabled.push_back(IsLineDisabled(i));
    return disabled;
}

// Returns true when the key is used up, even if nothing moved. Called for the list's own keys and
// by EditorKeyDown for keys that leave the value.
bool TInpListBox::ListKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    // SetCurrentLine reads this flag to place the caret, so it lives exactly as long as this call;
    // the scope guard resets it when a post raises as well.
    m_keyCtrl = ctrl;
    const auto released = qScopeGuard([this] { m_keyCtrl = false; });
    const int count = LineCount();
    switch (key) {
    case Qt::Key_PageUp:
        if (count == 0)
            return true;
        if (ctrl) {
            ScrollToTop();
            const int first = NextEnabledLine(-1, 1);
            if (first >= 0)
                SetCurrentLine(first);
        } else {
            const std::vector<bool> disabled = DisabledLines();
            bool scrolledTop = false;
            const int target = PageUpTarget(m_heights, disabled, m_currentLine, ClientHeight(), scrolledTop);
            // Scrolled before the line is made current, so that EnsureLineVisible has the last
            // word; SetTopLine is then left out, as it would hide the disabled lines at the top
            // again.
            if (scrolledTop)
                ScrollToTop();
            if (target >= 0) {
                SetCurrentLine(target);
                if (!scrolledTop)
                    SetTopLine(target);
                UpdateEditorFrame();
            }
        }
        return true;
    case Qt::Key_PageDown:
        if (count == 0)
            return true;
        if (ctrl) {
            const int last = NextEnabledLine(count, -1);
            if (last >= 0)
                SetCurrentLine(last);
        } else {
            const std::vector<bool> disabled = DisabledLines();
            int topLine = -1;
            const int target = PageDownTarget(m_heights, disabled, m_currentLine, ClientHeight(), topLine);
            if (target >= 0) {
                SetCurrentLine(target);
                // The old current line (or the target itself) goes to the top; EnsureLineVisible
                // then corrects the position if the target does not fit below it.
                SetTopLine(topLine);
                EnsureLineVisible(target);
                UpdateEditorFrame();
            }
        }
        return true;
    case Qt::Key_Up:
        if (m_currentLine > 0) {
            const int prev = NextEnabledLine(m_currentLine, -1);
            if (prev >= 0) {
                SetCurrentLine(prev);
            } else {
                // No enabled line is left above, so Up at least brings the disabled ones into
                // view.
                ScrollToTop();
                UpdateEditorFrame();
            }
        }
        return true;
    case Qt::Key_Down:
        if (m_currentLine >= 0 && m_currentLine < count - 1)
            GoNextEnabledLine();
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

// Called with each key the editor gets to offer; true means the key is dealt with, false leaves it
// to the editor.
bool TInpListBox::EditorKeyDown(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const int key = event->key();
    if (key == Qt::Key_F1 && ctrl) {
        CallFieldHelp();
        return true;
    }
    // Every Enter except plain Ctrl+Enter ends here; Ctrl+Enter goes on to the switch and opens
    // the field tools. With line breaks allowed and an editable value, false lets the editor
    // insert the break.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(ctrl && !shift)) {
        // Without line breaks no Enter, shifted or not, breaks the line; Shift+Enter stays in place.
        if (!m_wantReturns || m_editor->isReadOnly()) {
            if (!shift)
                GoNextLine();
            return true;
        }
        return false;
    }
    // With Shift the remaining keys extend the selection inside the editor and must not change the
    // line.
    if (shift)
        return false;
    QTextCursor cursor = m_editor->textCursor();
    QScrollBar *bar = m_editor->verticalScrollBar();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: // with Ctrl only
        CallFieldTools();
        return true;
    case Qt::Key_Escape: {
        TInpObject *object = LinesSource()->GetInpObject(m_editor->Line());
        if (!object)
            return true;
        const QString original = object->GetOriginalText();
        // An unchanged value lets Escape cancel the surrounding dialog; a changed one is asked
        // about first, with No as the default button, so the first Escape cannot lose the whole
        // form.
        if (m_editor->LineText() == original) {
            if (auto *dialog = qobject_cast<QDialog *>(window()))
                dialog->reject();
            return true;
        }
        if (ShowMessageBox(QStringLiteral("Вернуть старое содержание поля?"), QStringLiteral("Отмена изменений в поле"),
                           MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
            == IDYES)
            m_editor->SetLineText(original);
        return true;
    }
    case Qt::Key_Up:
        // The arrows leave the value only from its first or last row, or at once with Ctrl.
        if (ctrl || m_editor->CaretRow() == 0)
            return ListKeyDown(key, modifiers);
        return false;
    case Qt::Key_Down:
        if (ctrl || m_editor->CaretRow() >= m_editor->RowCount() - 1)
            return ListKeyDown(key, modifiers);
        return false;
    case Qt::Key_PageUp:
        if (ctrl)
            return ListKeyDown(key, modifiers);
        // Page Up works in three stages: scroll inside the value, then move the caret to its
        // start, then page the list. Page Down mirrors this.
        if (bar->value() > 0)
            return false;
        if (m_editor->CaretRow() > 0) {
            cursor.movePosition(QTextCursor::Start);
            m_editor->setTextCursor(cursor);
            return true;
        }
        return ListKeyDown(key, modifiers);
    case Qt::Key_PageDown:
        if (ctrl)
            return ListKeyDown(key, modifiers);
        // A one-row value can still report a scroll range (the document margin),
        // so only a value of several rows scrolls inside the editor.
        if (m_editor->RowCount() > 1 && bar->value() < bar->maximum())
            return false;
        if (m_editor->RowCount() > 1 && !cursor.atEnd()) {
            cursor.movePosition(QTextCursor::End);
            m_editor->setTextCursor(cursor);
            return true;
        }
        return ListKeyDown(key, modifiers);
    default:
        return false;
    }
}

void TInpListBox::keyPressEvent(QKeyEvent *event)
{
    bool consumed = false;
    // Exceptions must not leave a Qt event handler, and moving can raise through the post, so the
    // work runs inside Guard.
    Guard(this, [&] { consumed = ListKeyDown(event->key(), event->modifiers()); });
    if (consumed)
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

// ---- Mouse ----

bool TInpListBox::OnDivider(int x) const
{
    // Four pixels to either side still hit: with the divider at 200 that is 196 to 204.
    return m_changeDividePos && LineCount() > 0 && std::abs(x - m_dividePos) <= 4;
}

void TInpListBox::MouseSelectLine(int y)
{
    const int line = LineAtY(y);
    if (line >= 0 && line != m_currentLine && !IsLineDisabled(line))
        SetCurrentLine(line);
}

void TInpListBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || LineCount() == 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    Guard(this, [&] {
        // Posted before the capture is set: if it raises, m_mouseCaptured stays false and the
        // moves that follow neither select lines nor drag.
        PostEditorLine();
        m_mouseCaptured = true;
        FocusEditorOrList();
        const QPoint pos = event->position().toPoint();
        if (OnDivider(pos.x())) {
            m_dragging = true;
            // The split control works in coordinates of the list box while the mouse reports those
            // of the viewport; the release handler converts back.
            const QPoint origin = viewport()->mapTo(this, QPoint(0, 0));
            m_splitControl->Show(origin.x() + m_dividePos, origin.y(), height() - 4);
            return;
        }
        MouseSelectLine(pos.y());
    });
}

void TInpListBox::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton)) {
        viewport()->setCursor(OnDivider(pos.x()) ? Qt::SplitHCursor : Qt::ArrowCursor);
        return;
    }
    if (!m_mouseCaptured)
        return;
    // Dragging just moves the marker; the lines are wrapped anew once, on release.
    if (m_dragging) {
        const int numberWidth = m_linesSource ? m_linesSource->NumberWidth() : 0;
        const int x = ClampDividerDrag(pos.x(), ClientWidth(), numberWidth, m_widthLeftPartMin, m_widthRightPartMin);
        m_splitControl->MoveTo(viewport()->mapTo(this, QPoint(x, 0)).x());
        return;
    }
    if (pos.y() < 0)
        m_autoScrollDirection = -1;
    else if (pos.y() >= ClientHeight())
        m_autoScrollDirection = 1;
    else
        m_autoScrollDirection = 0;
    // Outside the window the timer takes over and steps one line per tick, since a mouse held
    // still sends no moves. Back inside, the timer stops and the line under the pointer is
    // selected.
    if (m_autoScrollDirection != 0) {
        if (!m_autoScrollTimer.isActive())
            m_autoScrollTimer.start();
        return;
    }
    m_autoScrollTimer.stop();
    Guard(this, [&] { MouseSelectLine(pos.y()); });
}

void TInpListBox::mouseReleaseEvent(QMouseEvent *event)
{
    m_autoScrollTimer.stop();
    m_autoScrollDirection = 0;
    m_mouseCaptured = false;
    if (m_dragging) {
        m_dragging = false;
        const int x = m_splitControl->X() - viewport()->mapTo(this, QPoint(0, 0)).x();
        m_splitControl->Hide();
        Guard(this, [&] { SetDividePos(x); });
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TInpListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && LineCount() > 0)
        Guard(this, &TInpListBox::CallFieldTools);
}

void TInpListBox::AutoScrollTick()
{
    // Stops by itself at the first or last line; otherwise the release or a move back inside ends
    // it.
    if (m_autoScrollDirection < 0 && m_currentLine > 0) {
        GoPrevEnabledLine();
    } else if (m_autoScrollDirection > 0 && m_currentLine < LineCount() - 1) {
        GoNextEnabledLine();
    } else {
        m_autoScrollTimer.stop();
    }
}

// ---- Focus and scrolling ----

void TInpListBox::FocusEditorOrList()
{
    if (m_hideEditor) {
        setFocus();
        return;
    }
    if (m_editor->isVisibleTo(window()) && isVisible())
        m_editor->setFocus();
}

void TInpListBox::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // While the editor is in use the list never keeps the focus itself, so typing works right
    // after a click on the list.
    if (!m_hideEditor && LineCount() > 0)
        m_editor->setFocus();
}

void TInpListBox::scrollContentsBy(int, int)
{
    // The viewport is not shifted by pixels: the editor is placed at the new top of its line and
    // everything is painted again.
    UpdateEditorFrame();
    viewport()->update();
}

// ---- Status bar ----

namespace {

TInpStatusPanels *FindStatusPanels(QWidget *listBox)
{
    QWidget *form = listBox->window();
    if (!form)
        return nullptr;
    QObject *bar = form->findChild<QObject *>(QStringLiteral("StatusBar"));
    auto *panels = dynamic_cast<TInpStatusPanels *>(bar);
    // Panels 1 to 3 are written and panel 0 is left alone, so the bar needs at least four. A form
    // without such a bar gives nullptr, and the callers then do nothing.
    return panels && panels->PanelCount() > 3 ? panels : nullptr;
}

} // namespace

void TInpListBox::ReportStatus()
{
    // The caret also moves when a line is loaded from code; the panels follow it only while the
    // editor has the focus.
    if (m_editor && m_editor->hasFocus())
        UpdateStatusPanels();
}

void TInpListBox::UpdateStatusPanels()
{
    TInpStatusPanels *panels = FindStatusPanels(this);
    if (!panels)
        return;
    const QTextCursor cursor = m_editor->textCursor();
    const QTextLayout *layout = cursor.block().layout();
    if (!layout) {
        ClearStatusPanels();
        return;
    }
    const QTextLine row = layout->lineForTextPosition(cursor.positionInBlock());
    // The column counts from the start of the wrapped row. A caret at position 25 of its
    // paragraph, in a row starting at 20, is column 5; on the second row of the value the panel
    // shows "2:6". Without a valid row the position in the paragraph is used.
    const int column = row.isValid() ? cursor.positionInBlock() - row.textStart() : cursor.positionInBlock();
    panels->SetPanelText(1, QStringLiteral("%1:%2").arg(m_editor->CaretRow() + 1).arg(column + 1));
    panels->SetPanelText(2, QString::number(m_editor->LineTextPosition()));
    panels->SetPanelText(3, QString::number(m_editor->LineText().size()));
}

void TInpListBox::ClearStatusPanels()
{
    if (TInpStatusPanels *panels = FindStatusPanels(this)) {
        for (int i = 1; i <= 3; ++i)
            panels->SetPanelText(i, QString());
    }
}
