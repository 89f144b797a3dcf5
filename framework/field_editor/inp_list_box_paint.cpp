// Painting of the field-list editor: each line with its number, caption, value and the divider between them.

#include "framework/field_editor/inp_list_box.h"

#include "framework/settings/tcolor.h"

#include <QPainter>

#include <algorithm>

// ---- Drawing ----

void TInpListBox::paintEvent(QPaintEvent *)
{
    EndLoadingLater();
    QPainter painter(viewport());
    // The editor's font is used so that painted text matches what the user sees in the editor.
    painter.setFont(m_editor->font());
    const int height = ClientHeight();
    // With no line to draw this stays 0, and the fill after the loop covers the whole viewport.
    int bottom = 0;
    for (int i = TopLine(); i < LineCount(); ++i) {
        const int top = LineTop(i);
        if (top >= height)
            break;
        DrawLine(painter, i, top);
        bottom = top + LineHeight(i);
    }
    if (bottom < viewport()->height())
        painter.fillRect(0, bottom, viewport()->width(), viewport()->height() - bottom,
                         TColorToQColor(GetColor(ciBack)));
}

// Paints in layers, later steps over earlier ones. It also repaints the two pixel rows above top,
// which lie in the line before, so lines must be drawn from top to bottom.
void TInpListBox::DrawLine(QPainter &painter, int line, int top)
{
    TCustomInpLinesSource *source = LinesSource();
    const int width = ClientWidth();
    const int height = LineHeight(line);
    const int bottom = top + height;
    const int divider = m_dividePos;
    const bool editorShown = !m_hideEditor;
    const bool current = line == m_currentLine;
    // An edited line gets the sunken frame instead of separators, and its value is left to the
    // editor.
    const bool edited = current && editorShown;
    const bool disabled = IsLineDisabled(line);
    // The line below the edited one keeps off the rows above its top, or it would wipe out the
    // frame's white bottom edge.
    const bool afterCurrent = editorShown && line == m_currentLine + 1;
    const bool afterDisabled = line == 0 || IsLineDisabled(line - 1);
    const auto color = [this](int index) {
        return TColorToQColor(GetColor(index));
    };

    // Background.
    if (current) {
        // With the editor shown the fill stops at the divider, leaving the value side to the
        // editor.
        painter.fillRect(0, top, editorShown ? divider : width, height, color(ciBrightBack));
    } else if (disabled) {
        painter.fillRect(0, top, width, height, color(ciDisabledBack));
    } else {
        painter.fillRect(0, top, divider, height, color(ciTitleBack));
        // With width 300 and divider 100, titles fill columns 0 to 99 and data 101 to 299; column
        // 100 is left for the divider's white half.
        painter.fillRect(divider + 1, top, width - divider - 1, height, color(ciDataBack));
    }

    // Separators.
    if (!edited) {
        const QBrush hatch(QColor(Qt::gray), Qt::Dense4Pattern);
        painter.fillRect(0, bottom - 1, width, 1, hatch);
        if (!afterCurrent) {
            painter.fillRect(0, top - 1, width, 1, hatch);
            if (afterDisabled) {
                painter.fillRect(0, top - 2, width, 1, color(ciDisabledBack));
            } else {
                painter.fillRect(0, top - 2, divider, 1, color(ciTitleBack));
                painter.fillRect(divider + 2, top - 2, width - divider - 2, 1, color(ciDataBack));
            }
        }
    }

    // Number label and caption.
    const QColor captionFont = current ? color(ciBrightFont) : disabled ? color(ciDisabledFont) : color(ciTitleFont);
    painter.setPen(captionFont);
    const int ascent = painter.fontMetrics().ascent();
    int x = 2;
    if (source->NumberWidth() > 0) {
        painter.drawText(x, top + ascent, source->GetNumberText(line));
        // The shift stays for every caption row, so wrapped rows line up under the first one and
        // not under the number.
        x += source->NumberWidth();
    }
    for (int row = 0; row < source->GetCaptionRows(line); ++row)
        painter.drawText(x, top + row * m_rowHeight + ascent, source->GetCaptionRowText(line, row));

    // Value.
    if (!disabled && !edited) {
        painter.setPen(color(ciDataFont));
        const int left = divider + 3;
        // At least 1, because the tab step divides by it.
        const int tab = std::max(source->TabWidth(), 1);
        for (int row = 0; row < source->GetValueRows(line); ++row) {
            const QString text = source->GetValueRowText(line, row);
            int at = left;
            const QStringList pieces = text.split(u'\t');
            for (qsizetype p = 0; p < pieces.size(); ++p) {
                // A tab moves to the next stop counted from left. With stops of 40, a piece ending
                // 55 pixels in continues at 80, and one ending exactly at 40 also goes to 80.
                if (p > 0)
                    at = left + ((at - left) / tab + 1) * tab;
                painter.drawText(at, top + row * m_rowHeight + ascent, pieces[p]);
                at += painter.fontMetrics().horizontalAdvance(pieces[p]);
            }
        }
    }

    // Divider.
    if (!disabled) {
        // Starts two rows higher to join the line above, but not over the frame of an edited line.
        int from = afterCurrent ? top : top - 2;
        if (line > 0 && IsLineDisabled(line - 1))
            from += 2;
        // Stops one row short above a disabled line, so the hatched separator there stays
        // unbroken.
        const int to = line + 1 < LineCount() && IsLineDisabled(line + 1) ? bottom - 1 : bottom;
        painter.fillRect(divider - 1, from, 1, to - from, QColor(Qt::gray));
        painter.fillRect(divider, from, 1, to - from, QColor(Qt::white));
    }

    // Sunken frame of the edited line.
    if (edited) {
        // Drawn last, over the background and the divider; its two top rows lie in the line above.
        painter.fillRect(0, top - 2, width, 1, QColor(Qt::gray));
        painter.fillRect(0, top - 1, width, 1, QColor(Qt::black));
        painter.fillRect(0, top, 1, height, QColor(Qt::black));
        painter.fillRect(0, bottom - 1, divider, 1, QColor(Qt::white));
    }
}
