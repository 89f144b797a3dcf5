#pragma once

// Dragging a splitter panel: while the mouse is held on the panel a line in
// the inverted highlight colour follows it over the form, and on release the
// control beside the panel takes the new height (a horizontal panel) or width
// (a vertical one). Not the field-list editor's divider of inp_list_box.h,
// hence the namespace.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

namespace PanelSplit {

// The rectangle of the line for the drag point in form coordinates: a
// horizontal panel's line runs from 4 pixels right of the point to 5 pixels
// before the panel's right end, a vertical one's from 2 pixels below the
// point to 3 pixels above the panel's bottom; as thick as the panel.
QRect SplitLineRect(bool horizontal, QPoint dragPoint, QSize panelSize);

// The control's new height (horizontal) or width (vertical) for the drag
// point in the control's coordinates. The width is x - 1 with x below 0 taken
// as 1 and x above the form's client width less the panel width taken as
// that value.
int EndDragSize(bool horizontal, QPoint pointInControl, int formClientWidth, int panelWidth);

class TSplitControl
{
public:
    // `form`: the window the line is shown over.
    explicit TSplitControl(QWidget *form);
    ~TSplitControl();
    TSplitControl(const TSplitControl &) = delete;
    TSplitControl &operator=(const TSplitControl &) = delete;

    // Grabs the mouse for `panel`; the drag point starts at the panel's origin.
    void BeginDrag(QWidget *panel, QWidget *control);
    // (x, y) in the form's coordinates; a horizontal panel follows y, a vertical one x.
    void DragTo(int x, int y);
    // Hides the line, releases the mouse and resizes the control. A control
    // kept by a layout gets the size as its fixed height or width.
    void EndDrag();

    bool IsDragging() const noexcept { return m_dragging; }
    int DragX() const noexcept { return m_drag.x(); }
    int DragY() const noexcept { return m_drag.y(); }
    bool Horizontal() const noexcept { return m_horizontal; }
    // The line while dragging.
    QWidget *LineWidget() const { return m_line; }

private:
    void ShowLine();

    QPointer<QWidget> m_form;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_control;
    QPointer<QWidget> m_line;
    QPoint m_drag;
    bool m_horizontal = false;
    bool m_dragging = false;
};

} // namespace PanelSplit
