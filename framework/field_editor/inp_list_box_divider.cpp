// The divider and resize rules of the field-list editor: the divider's limits while it is dragged and after a
// resize, the line shown while it is dragged, and the fit of the font, the lines and the divider when the box is
// shown, resized or given another font.

#include "framework/field_editor/inp_list_box.h"

#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

// ---- Divider rules ----

int ClampDividerDrag(int x, int clientWidth, int numberWidth, int leftPartMin, int rightPartMin)
{
    // Without a percentage the limits come from numberWidth: at clientWidth 400 and numberWidth 10
    // they are 60 on the left and 359 on the right.
    const int right =
        rightPartMin > 0 ? clientWidth - clientWidth * rightPartMin / 100 : clientWidth - 4 * numberWidth - 1;
    const int left = leftPartMin > 0 ? clientWidth * leftPartMin / 100 : 6 * numberWidth;
    if (x > right && right >= 0)
        x = right;
    // The left limit comes last, so it wins where the two cross: at clientWidth 80 and numberWidth
    // 10, x = 50 goes to 39 and then to 60.
    if (x < left && left <= clientWidth)
        x = left;
    return x;
}

// Returns the new position, or -1 to leave the divider alone. In a very narrow box the computed
// position is itself negative, and callers treat that as no move too.
int DividerAfterResize(int dividePos, int clientWidth, int numberWidth, int leftPartMin, int rightPartMin)
{
    // With both shares zero this holds for any divider inside the box, so only one left outside is
    // moved: at width 300 and numberWidth 10, 390 becomes 259.
    const bool sharesHold =
        dividePos >= clientWidth * leftPartMin / 100 && dividePos <= clientWidth - clientWidth * rightPartMin / 100;
    if ((dividePos + 4 * numberWidth >= clientWidth || dividePos <= 2 * numberWidth) && !sharesHold)
        return clientWidth - 4 * numberWidth - 1;
    return -1;
}

// ---- TSplitControl ----

TSplitControl::TSplitControl(QWidget *listBox)
    : m_listBox(listBox)
{}

TSplitControl::~TSplitControl()
{
    // The line is a child of the window, not of the list box, so it has to be deleted here; if the
    // window went first, the pointer is already null.
    delete m_line.data();
}

void TSplitControl::Show(int x, int top, int bottom)
{
    QWidget *form = m_listBox->window();
    if (!m_line) {
        m_line = new QWidget(form);
        m_line->setObjectName(QStringLiteral("TSplitControl"));
        m_line->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_line->setAutoFillBackground(true);
    }
    const QColor highlight = m_listBox->palette().color(QPalette::Highlight);
    QPalette p = m_line->palette();
    p.setColor(QPalette::Window, QColor(255 - highlight.red(), 255 - highlight.green(), 255 - highlight.blue()));
    m_line->setPalette(p);
    m_top = top;
    m_bottom = bottom;
    // MoveTo reads m_top and m_bottom, so both must be set before it.
    MoveTo(x);
    m_line->raise();
    m_line->show();
}

void TSplitControl::MoveTo(int x)
{
    m_x = x;
    if (!m_line)
        return;
    QWidget *form = m_listBox->window();
    // mapTo needs an ancestor, so a list box that is its own window uses its coordinates
    // unchanged.
    const QPoint origin = form == m_listBox ? QPoint(x, m_top) : m_listBox->mapTo(form, QPoint(x, m_top));
    m_line->setGeometry(origin.x(), origin.y(), 1, std::max(m_bottom - m_top, 1));
}

void TSplitControl::Hide()
{
    if (m_line)
        m_line->hide();
}

bool TSplitControl::Visible() const
{
    return m_line && m_line->isVisible();
}

// ---- Font and resize ----

void TInpListBox::ApplyFont(const QFont &font)
{
    // setFont sends FontChange back to changeEvent, which would start FitFont again without this
    // flag.
    m_fittingFont = true;
    const auto done = qScopeGuard([this] { m_fittingFont = false; });
    setFont(font);
    m_editor->setFont(font);
}

void TInpListBox::FitFont()
{
    if (m_fittingFont)
        return;
    QWidget *form = isVisible() ? window() : nullptr;
    if (form)
        form->setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([form] {
        if (form)
            form->setUpdatesEnabled(true);
    });
    QFont fitted = font();
    double points = fitted.pointSizeF();
    // A font set in pixels reports no point size; at 96 dpi, 16 pixels become 12 points.
    if (points <= 0)
        points = fitted.pixelSize() * 72.0 / 96.0;
    // This cap does not count as a reduction, so it brings up no message by itself.
    if (points > 20) {
        points = 20;
        fitted.setPointSizeF(points);
    }
    bool reduced = false;
    for (;;) {
        ApplyFont(fitted);
        ApplyEditorColors();
        MeasureFont();
        // The width is tested only after the font is applied and measured. Stopping at 2 points or
        // less keeps the size above zero: 3 goes to 1 and ends there.
        if (ClientWidth() >= 9 * m_linesSource->NumberWidth() || points <= 2)
            break;
        points -= 2;
        fitted.setPointSizeF(points);
        reduced = true;
    }
    m_fontFitted = true;
    m_linesSource->SetClientWidth(ClientWidth());
    m_linesSource->Relayout(false);
    RemeasureLines();
    FocusEditorOrList();
    ReloadEditor();
    if (reduced)
        ShowMessageBox(QStringLiteral("Высота шрифта уменьшена до допустимого значения"),
                       QStringLiteral("Великоват размер шрифта"), MB_OK | MB_ICONERROR);
}

void TInpListBox::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange && !m_fittingFont && m_linesSource)
        Guard(this, &TInpListBox::FitFont);
}

void TInpListBox::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    if (!m_fontFitted)
        Guard(this, &TInpListBox::FitFont);
}

void TInpListBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (!m_linesSource)
        return;
    Guard(this, &TInpListBox::ApplyResize);
}

void TInpListBox::ApplyResize()
{
    const int width = ClientWidth();
    const int moved = m_loading ? -1
                                : DividerAfterResize(m_dividePos, width, m_linesSource->NumberWidth(),
                                                     m_widthLeftPartMin, m_widthRightPartMin);
    // Compare before m_clientWidth is overwritten; a change of height alone needs no new layout.
    const bool widthChanged = width != m_clientWidth;
    m_clientWidth = width;
    m_linesSource->SetClientWidth(width);
    if (moved >= 0 && moved != m_dividePos) {
        SetDividePos(moved);
    } else if (widthChanged) {
        m_linesSource->Relayout(false);
        RemeasureLines();
    } else {
        UpdateScrollRange();
        UpdateEditorFrame();
    }
}

// Makes up for the resizes during loading, when ApplyResize leaves the divider where it is.
void TInpListBox::ApplyDividerRule()
{
    if (!m_linesSource)
        return;
    const int moved = DividerAfterResize(m_dividePos, ClientWidth(), m_linesSource->NumberWidth(), m_widthLeftPartMin,
                                         m_widthRightPartMin);
    if (moved >= 0 && moved != m_dividePos)
        SetDividePos(moved);
}

void TInpListBox::EndLoadingLater()
{
    if (!m_loading || m_endOfLoadingQueued)
        return;
    m_endOfLoadingQueued = true;
    // Not from inside the paint: the rule may lay the lines out anew.
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that resizes from here on apply the divider rule themselves. The timer
        // is bound to this object and does not fire once it is destroyed.
        m_loading = false;
        Guard(this, &TInpListBox::ApplyDividerRule);
    });
}
