#pragma once

// The level combo box: a drop-down list of levels that goes to the level the
// user picks by asking the form that holds it through the events of my_win_msg.h.

#include "platform/ui/image_list.h"

#include <QComboBox>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QPainter;
struct TLevelInfoRec;

// Where an item of the level combo is drawn, for the item's rectangle and
// the form's answer about its level object.
struct TComboItemLayout
{
    bool DrawImage = false;
    QPoint ImagePos;
    int Image = -1;
    QPoint TextPos; // top left of the text
    bool Bold = false;
};
// `editField`: the item shown in the closed combo (it keeps its left edge).
// `boldSetting`: the bold-tree-node setting; list items not selected stay regular.
TComboItemLayout ComboItemLayout(const QRect &rect, const TLevelInfoRec &info, bool hasImages, bool selected,
                                 bool editField, bool boldSetting);
// The focus rectangle around a text drawn at `textPos`.
QRect ComboFocusRect(QPoint textPos, int textWidth, int textHeight);

// A drop-down list of levels whose items carry level objects. Picking another
// item asks the form (TGotoLevelEvent) and returns to the previous item when
// the form refuses; the pictures and indents come from the form
// (TLevelInfoEvent). While the list is closed the index changes only through
// the list: the navigation keys open it, the wheel and typed letters are left
// to the parent.
class TMyComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(TImageList *Images READ Images WRITE SetImages)
public:
    explicit TMyComboBox(QWidget *parent = nullptr);

    void AddItem(const QString &text, QObject *object);
    // The level object of an item; nullptr when it has none.
    QObject *ItemObject(int index) const;

    TImageList *Images() const { return m_images; }
    // Assigning repaints.
    void SetImages(TImageList *images);

    // The control that gets the focus back when the list closes.
    QWidget *ReturnFocusTo() const { return m_returnTo; }

    void showPopup() override;
    void hidePopup() override;

    // Draws item `index` into `rect`, as the list and the closed combo show it.
    void DrawItem(QPainter *painter, const QRect &rect, int index, bool selected, bool focused, bool editField);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void ListHidden();
    void FinishClose();
    void ListClosed();
    void ReturnFocus();

    QPointer<TImageList> m_images;
    QPointer<QWidget> m_returnTo;
    QPointer<QWidget> m_focusBefore;
    bool m_mouseFocus = false;
    bool m_dropped = false;
    bool m_closePending = false;
    int m_dropIndex = -1;
};
