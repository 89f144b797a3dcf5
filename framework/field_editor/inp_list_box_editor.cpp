// The in-place editor of the field-list editor: its row rule, the borderless editor in its frame, and the
// editing commands the list box passes on to it.

#include "framework/field_editor/inp_list_box.h"

#include "platform/ui/slot_guard.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

QPointer<QMenu> g_inpEditPopupMenu;

QString EditorToLineText(QString text)
{
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text.replace(u'\n', QLatin1String("\r\n"));
}

// Index in the editor's text of an index in the line text (CR LF counts one there).
int LineToEditorIndex(const QString &lineText, int index)
{
    index = std::clamp(index, 0, int(lineText.size()));
    int crs = 0;
    for (int i = 0; i < index; ++i) {
        if (lineText[i] == u'\r' && i + 1 < lineText.size() && lineText[i + 1] == u'\n')
            ++crs;
    }
    return index - crs;
}

} // namespace

QMenu *InpEditPopupMenu()
{
    return g_inpEditPopupMenu;
}

void SetInpEditPopupMenu(QMenu *menu)
{
    g_inpEditPopupMenu = menu;
}

// ---- TInpEditLayout ----

TInpEditLayout::TInpEditLayout(QTextDocument *document)
    : QPlainTextDocumentLayout(document)
{
    // Resizing the editor drops every block's layout and announces it with update().
    connect(this, &QAbstractTextDocumentLayout::update, this, [this] {
        if (Ruled())
            LayoutBlocks(false);
    });
}

void TInpEditLayout::SetRowRule(TCharWidthFunc charWidth, int width, int tabWidth, int rowHeight)
{
    width = std::max(width, 1);
    rowHeight = std::max(rowHeight, 1);
    tabWidth = std::max(tabWidth, 1);
    if (Ruled() && width == m_width && tabWidth == m_tabWidth && rowHeight == m_rowHeight)
        return;
    m_charWidth = std::move(charWidth);
    m_width = width;
    m_tabWidth = tabWidth;
    m_rowHeight = rowHeight;
    LayoutBlocks(true);
    Q_EMIT documentSizeChanged(documentSize());
    Q_EMIT update();
}

bool TInpEditLayout::HasOwnLayout(const QTextBlock &block) const
{
    // The base layout includes the leading in its lines; these rows never do.
    const QTextLayout *layout = block.layout();
    return layout && layout->lineCount() > 0 && !layout->lineAt(0).leadingIncluded();
}

void TInpEditLayout::LayoutBlock(const QTextBlock &block) const
{
    QTextLayout *layout = block.layout();
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout->setTextOption(option);
    const QString text = block.text();
    const QList<int> starts = WrapRowStarts(text, m_width, m_charWidth, m_tabWidth);
    qsizetype next = 1;
    int row = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // The engine takes a run of blanks with the row before it; the next
        // row then ends where the rule ends it all the same.
        while (next < starts.size() && starts[next] <= line.textStart())
            ++next;
        const int end = next < starts.size() ? starts[next] : int(text.size());
        line.setLeadingIncluded(false);
        // The engine counts a tab as several columns: the row is given more until it holds its characters.
        // No character takes less than a column, so the row never takes one of the next.
        int columns = std::max(end - line.textStart(), 1);
        line.setNumColumns(columns);
        for (int tries = 0; line.textStart() + line.textLength() < end && tries < 256; ++tries) {
            columns += end - line.textStart() - line.textLength();
            line.setNumColumns(columns);
        }
        line.setPosition(QPointF(0, row * m_rowHeight));
        ++row;
    }
    layout->endLayout();
    const_cast<QTextBlock &>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
}

void TInpEditLayout::LayoutBlocks(bool all)
{
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        if (all || !HasOwnLayout(block))
            LayoutBlock(block);
    }
}

QRectF TInpEditLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!Ruled())
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    if (!block.isValid())
        return QRectF();
    if (!HasOwnLayout(block))
        LayoutBlock(block);
    if (!block.isVisible())
        return QRectF();
    return QRectF(0, 0, m_width, block.layout()->lineCount() * m_rowHeight);
}

QSizeF TInpEditLayout::documentSize() const
{
    // Rows never reach past the width: nothing to scroll sideways.
    if (Ruled())
        return QSizeF(0, document()->lineCount());
    return QPlainTextDocumentLayout::documentSize();
}

void TInpEditLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    if (!Ruled())
        return;
    LayoutBlocks(false);
    Q_EMIT documentSizeChanged(documentSize());
    Q_EMIT update();
}

// ---- TInpEdit ----

TInpEdit::TInpEdit(TInpListBox *listBox, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_listBox(listBox)
{
    setObjectName(QStringLiteral("TInpEdit"));
    auto *text = new QTextDocument(this);
    m_layout = new TInpEditLayout(text);
    text->setDocumentLayout(m_layout);
    setDocument(text);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab moves on to the next control; values take no typed tabs.
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    // The selection stays visible while the focus is elsewhere.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

QString TInpEdit::LineText() const
{
    return EditorToLineText(toPlainText());
}

void TInpEdit::SetLineText(const QString &text)
{
    QString plain = text;
    setPlainText(plain.replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

int TInpEdit::LineTextPosition() const
{
    const int position = textCursor().position();
    const QString plain = toPlainText();
    int breaks = 0;
    for (int i = 0; i < position && i < plain.size(); ++i) {
        if (plain[i] == u'\n' || plain[i] == QChar::ParagraphSeparator)
            ++breaks;
    }
    return position + breaks;
}

int TInpEdit::RowCount() const
{
    int rows = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        rows += block.layout() ? std::max(block.layout()->lineCount(), 1) : 1;
    return std::max(rows, 1);
}

int TInpEdit::CaretRow() const
{
    const QTextCursor cursor = textCursor();
    int row = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && block != cursor.block(); block = block.next())
        row += block.layout() ? std::max(block.layout()->lineCount(), 1) : 1;
    if (const QTextLayout *layout = cursor.block().layout()) {
        const int line = layout->lineForTextPosition(cursor.positionInBlock()).lineNumber();
        row += std::max(line, 0);
    }
    return row;
}

void TInpEdit::UpdateHeightSlack()
{
    // The view takes a row as fully shown only with a pixel to spare below it,
    // and a line box may be taller than the rows are apart.
    const QFontMetricsF metrics(font());
    const int lineBox = int(std::lround(metrics.ascent() + metrics.descent()));
    const int slack = std::max(1, lineBox - m_layout->RowHeight());
    if (viewportMargins().bottom() != -slack)
        setViewportMargins(0, 0, 0, -slack);
}

bool TInpEdit::WouldExceedMaxLength(const QString &text) const
{
    if (m_maxLength <= 0)
        return false;
    const int selected = int(EditorToLineText(textCursor().selectedText()).size());
    const int added = int(EditorToLineText(text).size());
    return LineText().size() - selected + added > m_maxLength;
}

void TInpEdit::keyPressEvent(QKeyEvent *event)
{
    // A tab is never typed into a value. Tab and Shift+Tab have moved the focus before the key
    // gets here, unless there was nothing to move to; with Ctrl the key goes on to the window,
    // whose page control turns its pages.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    bool consumed = false;
    Guard(this, [&] { consumed = m_listBox->EditorKeyDown(event); });
    if (!consumed && !isReadOnly()) {
        const int key = event->key();
        const bool lineBreak = key == Qt::Key_Return || key == Qt::Key_Enter;
        const QString typed = lineBreak ? QStringLiteral("\n") : event->text();
        if (lineBreak || (!typed.isEmpty() && typed.at(0).isPrint())) {
            consumed = true;
            if (WouldExceedMaxLength(typed)) {
                // A full value refuses the keystroke, as a length-limited edit does.
                QApplication::beep();
            } else if (lineBreak) {
                // A paragraph break, never the line separator Shift+Enter would give.
                insertPlainText(typed);
            } else {
                consumed = false;
            }
        }
    }
    if (!consumed)
        QPlainTextEdit::keyPressEvent(event);
    m_listBox->ReportStatus();
}

void TInpEdit::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source || !source->hasText())
        return;
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (m_maxLength > 0) {
        // What does not fit is left out.
        const int selected = int(EditorToLineText(textCursor().selectedText()).size());
        int room = m_maxLength - int(LineText().size()) + selected;
        qsizetype keep = 0;
        while (keep < text.size() && room > 0) {
            room -= text[keep] == u'\n' ? 2 : 1;
            if (room < 0)
                break;
            ++keep;
        }
        text.truncate(keep);
    }
    insertPlainText(text);
}

void TInpEdit::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    m_listBox->ClearStatusPanels();
    // The focus going to a popup or the editor's own menu is not leaving the line.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    Guard(this, [&] { m_listBox->PostEditorLine(); });
}

void TInpEdit::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    m_listBox->ReportStatus();
}

void TInpEdit::mousePressEvent(QMouseEvent *event)
{
    QPlainTextEdit::mousePressEvent(event);
    m_listBox->ReportStatus();
}

void TInpEdit::mouseMoveEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    if (event->buttons() != Qt::NoButton)
        m_listBox->ReportStatus();
}

void TInpEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    m_listBox->ReportStatus();
}

void TInpEdit::wheelEvent(QWheelEvent *event)
{
    QCoreApplication::sendEvent(m_listBox->verticalScrollBar(), event);
}

void TInpEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = m_popupMenu;
    if (!menu) {
        // The main window lends its menu to the editors standing in it, not to those of its dialogs.
        QMenu *lent = InpEditPopupMenu();
        if (lent && lent->parentWidget() && lent->parentWidget()->window() == window())
            menu = lent;
    }
    if (menu) {
        menu->exec(event->globalPos());
        return;
    }
    // The editor's standard edit menu, not the menus of the form around it.
    QPlainTextEdit::contextMenuEvent(event);
}

// ---- TInpSelection ----

TInpSelection::TInpSelection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TInpSelection"));
}

void TInpSelection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_editor)
        m_editor->setGeometry(2, 0, std::max(width() - 1, 0), std::max(height() - 2, 0));
}

// ---- Editing commands ----

void TInpListBox::PasteFromClipboard()
{
    if (isVisible())
        m_editor->paste();
}

void TInpListBox::CutToClipboard()
{
    m_editor->cut();
}

void TInpListBox::CopyToClipboard()
{
    m_editor->copy();
}

void TInpListBox::ClearSelection()
{
    if (!m_editor->isReadOnly())
        m_editor->textCursor().removeSelectedText();
}

void TInpListBox::SelectAll()
{
    m_editor->selectAll();
}

void TInpListBox::Undo()
{
    m_editor->undo();
}

bool TInpListBox::EditorHasSelection() const
{
    return m_editor->textCursor().hasSelection();
}

bool TInpListBox::IsEditorWritable() const
{
    return !m_editor->isReadOnly();
}

bool TInpListBox::CanSelectAll() const
{
    const QTextCursor cursor = m_editor->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart() < m_editor->document()->characterCount() - 1;
}

bool TInpListBox::EditorCanUndo() const
{
    return m_editor->document()->isUndoAvailable();
}

void TInpListBox::InsertEditorText(const QString &text, bool paste)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QTextCursor cursor = m_editor->textCursor();
    if (paste) {
        cursor.insertText(u' ' + plain + u' ');
    } else {
        cursor.select(QTextCursor::Document);
        cursor.insertText(plain);
    }
    m_editor->setTextCursor(cursor);
}

QString TInpListBox::GetEditorText() const
{
    return EditorToLineText(m_editor->textCursor().selectedText());
}

void TInpListBox::SelectEditorText(int start, int length)
{
    const QString text = m_editor->LineText();
    const int from = LineToEditorIndex(text, start - 1);
    const int to = LineToEditorIndex(text, start - 1 + length);
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
}

void TInpListBox::FocusEditorSelectAll()
{
    m_editor->setFocus();
    m_editor->selectAll();
}

QString TInpListBox::LinesText(const QString &header) const
{
    QStringList numbers;
    QStringList captions;
    QStringList values;
    if (m_linesSource) {
        for (int i = 0; i < LineCount(); ++i) {
            numbers << m_linesSource->GetNumberText(i);
            captions << m_linesSource->CaptionText(i);
            values << m_linesSource->GetLineText(i);
        }
    }
    return LinesAsText(header, numbers, captions, values);
}

void TInpListBox::CopyLinesToClipboard(const QString &header)
{
    const QString text = LinesText(header);
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TInpListBox::SetEditorPopupMenu(QMenu *menu)
{
    m_editor->SetPopupMenu(menu);
}
