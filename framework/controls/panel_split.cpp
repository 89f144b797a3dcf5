/*
 * Turns a mouse drag on a splitter panel into a new size for the neighbouring control. BeginDrag
 * must come first: it fixes the orientation, the start point and the mouse grab. DragTo then moves
 * one coordinate of that point together with the overlay line, and EndDrag converts the point into
 * the control's size. The widgets are held by QPointer, so one deleted during the drag is noticed.
 */
#include "framework/controls/panel_split.h"

#include <QLayout>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace PanelSplit {

QRect SplitLineRect(bool horizontal, QPoint dragPoint, QSize panelSize)
{
    if (horizontal) {
        const int left = dragPoint.x() + 4;
        // The line is 9 shorter than the panel: at x 0 with a panel 200 wide it starts at 4 and is
        // 195 - 4 = 191 wide. Below 9 the length becomes 0, not negative.
        const int right = dragPoint.x() + panelSize.width() - 5;
        return QRect(left, dragPoint.y(), std::max(right - left, 0), std::max(panelSize.height(), 1));
    }
    const int top = dragPoint.y() + 2;
    const int bottom = dragPoint.y() + panelSize.height() - 3;
    return QRect(dragPoint.x(), top, std::max(panelSize.width(), 1), std::max(bottom - top, 0));
}

int EndDragSize(bool horizontal, QPoint pointInControl, int formClientWidth, int panelWidth)
{
    if (horizontal)
        return pointInControl.y();
    int x = pointInControl.x();
    if (x < 0)
        x = 1;
    // Tested last, so the upper bound wins when the panel is wider than the form; EndDrag then
    // clips the negative result to 0.
    if (x > formClientWidth - panelWidth)
        x = formClientWidth - panelWidth;
    return x - 1;
}

TSplitControl::TSplitControl(QWidget *form)
    : m_form(form)
{}

TSplitControl::~TSplitControl()
{
    if (m_dragging && m_panel)
        m_panel->releaseMouse();
    delete m_line.data();
}

void TSplitControl::BeginDrag(QWidget *panel, QWidget *control)
{
    if (!m_form || !panel)
        return;
    m_panel = panel;
    m_control = control;
    // A square panel counts as vertical.
    m_horizontal = panel->width() > panel->height();
    m_drag = panel->mapTo(m_form, QPoint(0, 0));
    if (panel->isVisible())
        panel->grabMouse();
    m_dragging = true;
    if (!m_line) {
        // An overlay instead of drawing on the form: nothing to erase afterwards.
        m_line = new QWidget(m_form);
        m_line->setObjectName(QStringLiteral("PanelSplitLine"));
        m_line->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_line->setAutoFillBackground(true);
    }
    const QColor highlight = m_form->palette().color(QPalette::Highlight);
    QPalette colors = m_line->palette();
    colors.setColor(QPalette::Window, QColor(255 - highlight.red(), 255 - highlight.green(), 255 - highlight.blue()));
    m_line->setPalette(colors);
    ShowLine();
}

void TSplitControl::ShowLine()
{
    if (!m_line || !m_panel)
        return;
    m_line->setGeometry(SplitLineRect(m_horizontal, m_drag, m_panel->size()));
    m_line->raise();
    m_line->show();
}

void TSplitControl::DragTo(int x, int y)
{
    if (!m_dragging)
        return;
    if (m_horizontal)
        m_drag.setY(y);
    else
        m_drag.setX(x);
    ShowLine();
}

void TSplitControl::EndDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    if (m_line)
        m_line->hide();
    if (m_panel)
        m_panel->releaseMouse();
    if (!m_form || !m_control || !m_panel)
        return;
    // The control's own origin is 0, so the mapped coordinate is already the distance from its
    // edge, hence its new size.
    const QPoint point = m_control->mapFrom(m_form, m_drag);
    const int size = EndDragSize(m_horizontal, point, m_form->width(), m_panel->width());
    // A layout would undo a plain resize, so a control it manages gets a fixed size.
    const bool laidOut = m_control->parentWidget() && m_control->parentWidget()->layout()
                         && m_control->parentWidget()->layout()->indexOf(m_control) >= 0;
    if (m_horizontal) {
        if (laidOut)
            m_control->setFixedHeight(std::max(size, 0));
        else
            m_control->resize(m_control->width(), std::max(size, 0));
    } else {
        if (laidOut)
            m_control->setFixedWidth(std::max(size, 0));
        else
            m_control->resize(std::max(size, 0), m_control->height());
    }
}

} // namespace PanelSplit
