/*
 * Shows objects in a drop-down and asks the window, through a synchronous event, to go to the
 * picked one. Item drawing is done here for both the list rows and the closed field: another event
 * asks the window for each item's indent and images, and ComboItemLayout turns the answer into
 * positions. Opening remembers the current index, and every way of closing leads through
 * ListHidden and FinishClose to ListClosed, which runs once per closing, gives the focus back and
 * puts the old item back when the window refuses the move. Keys and the wheel cannot change the
 * item while the list is closed.
 */
#include "framework/controls/my_combo_box.h"

#include "framework/controls/my_win_msg.h"
#include "framework/controls/paint_error.h"
#include "framework/settings/config.h"
#include "platform/ui/slot_guard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>

// Pure geometry, so the list and the closed field share one rule. With rect at (10, 0), Indent 16
// and images, a list row gets its image at x 26 and its text at (52, 1); the closed field gets 10
// and (36, 1).
TComboItemLayout ComboItemLayout(const QRect &rect, const TLevelInfoRec &info, bool hasImages, bool selected,
                                 bool editField, bool boldSetting)
{
    TComboItemLayout layout;
    int left = rect.left();
    if (info.Indent >= 0) {
        // The closed combo shows its item without the level's indent.
        if (!editField)
            left = rect.left() + info.Indent;
        if (hasImages) {
            layout.DrawImage = true;
            layout.ImagePos = QPoint(left, rect.top());
            layout.Image = selected ? info.SelectedIndex : info.ImageIndex;
        }
    }
    // The 25 pixels for an image are kept even when a negative Indent suppresses the image, so
    // such texts start to the right as well.
    layout.TextPos = QPoint(left + 1 + (hasImages ? 25 : 0), rect.top() + 1);
    // In the list only the selected row is bold; the closed field is bold whenever the setting is
    // on.
    layout.Bold = boldSetting && (editField || selected);
    return layout;
}

// One pixel of margin on each side: text at (52, 1) sized 40 by 15 gives a frame at (51, 0) sized
// 42 by 17.
QRect ComboFocusRect(QPoint textPos, int textWidth, int textHeight)
{
    return QRect(textPos.x() - 1, textPos.y() - 1, textWidth + 2, textHeight + 2);
}

namespace {

// Asked anew at each paint and measurement, so nothing is cached here; without a configuration the
// text is plain.
bool BoldTreeNodeSetting()
{
    const TVelmarodConfig *config = GetConfig();
    return config && config->BoldTreeNode();
}

class TMyComboBoxDelegate : public QStyledItemDelegate
{
public:
    explicit TMyComboBoxDelegate(TMyComboBox *combo)
        : QStyledItemDelegate(combo)
        , m_combo(combo)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_combo->DrawItem(painter, option.rect, index.row(), option.state & QStyle::State_Selected,
                          option.state & QStyle::State_HasFocus, false);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        Q_UNUSED(option);
        QFont font = m_combo->font();
        // Measured bold whenever the setting is on, although only the selected row is drawn so;
        // otherwise a row's text could outgrow its width once selected.
        font.setBold(BoldTreeNodeSetting());
        const QFontMetrics metrics(font);
        const TImageList *images = m_combo->Images();
        int indent = 0;
        try {
            TLevelInfoEvent info(m_combo->ItemObject(index.row()));
            SendProgramEvent(m_combo->window(), info);
            indent = std::max(info.Info.Indent, 0);
        } catch (...) {
            LogPaintError("TMyComboBox");
        }
        // Mirrors the offsets in ComboItemLayout, so change both together: indent 16, images and a
        // 40-pixel text give 16 + 1 + 25 + 40 + 4 = 86. If the event threw, the indent counts as
        // 0.
        const int width = indent + 1 + (images ? 25 : 0) + metrics.horizontalAdvance(index.data().toString()) + 4;
        const int height = std::max(metrics.height() + 2, images ? images->Height() : 0);
        return QSize(width, height);
    }

private:
    TMyComboBox *m_combo;
};

} // namespace

TMyComboBox::TMyComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("TMyComboBox"));
    setItemDelegate(new TMyComboBoxDelegate(this));
    connect(this, &QComboBox::activated, this, [this] { FinishClose(); });
    // Keeps the control that had the focus before this one; mousePressEvent needs it because by
    // then the focus has already moved here.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now == this)
            m_focusBefore = old;
    });
}

// The item holds the bare pointer and does not own the object, which must therefore outlive the
// item.
void TMyComboBox::AddItem(const QString &text, QObject *object)
{
    addItem(text, QVariant::fromValue(object));
}

QObject *TMyComboBox::ItemObject(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return itemData(index).value<QObject *>();
}

void TMyComboBox::SetImages(TImageList *images)
{
    m_images = images;
    if (images)
        setIconSize(QSize(images->Width(), images->Height()));
    // The open list is a separate widget, so its viewport needs its own repaint.
    update();
    if (view())
        view()->viewport()->update();
}

void TMyComboBox::DrawItem(QPainter *painter, const QRect &rect, int index, bool selected, bool focused, bool editField)
{
    if (index < 0 || index >= count())
        return;
    // Save and restore stand outside the try, so an exception midway still leaves the painter's
    // state balanced, and none escapes into Qt's painting.
    painter->save();
    try {
        TLevelInfoEvent info(ItemObject(index));
        SendProgramEvent(window(), info);
        const TComboItemLayout layout =
            ComboItemLayout(rect, info.Info, m_images, selected, editField, BoldTreeNodeSetting());
        QFont font = this->font();
        font.setBold(layout.Bold);
        painter->setFont(font);
        const QPalette &colors = palette();
        painter->fillRect(rect, colors.color(selected ? QPalette::Highlight : QPalette::Base));
        if (layout.DrawImage && m_images)
            m_images->Draw(painter, layout.ImagePos.x(), layout.ImagePos.y(), layout.Image, isEnabled());
        painter->setPen(colors.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QString text = itemText(index);
        const QFontMetrics metrics(font);
        painter->drawText(QRect(layout.TextPos, rect.bottomRight()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          text);
        if (focused) {
            QStyleOptionFocusRect frame;
            frame.initFrom(this);
            frame.rect = ComboFocusRect(layout.TextPos, metrics.horizontalAdvance(text), metrics.height());
            frame.backgroundColor = colors.color(selected ? QPalette::Highlight : QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, this);
        }
    } catch (...) {
        LogPaintError("TMyComboBox");
    }
    painter->restore();
}

void TMyComboBox::showPopup()
{
    m_dropIndex = currentIndex();
    m_dropped = true;
    // A FinishClose still queued from the previous closing then finds nothing pending and cannot
    // act on the newly opened list.
    m_closePending = false;
    // The filter catches closings that bypass hidePopup. Installing it at each opening is
    // harmless, as Qt keeps a filter object only once per watched object.
    if (QWidget *container = view()->window(); container && container != window())
        container->installEventFilter(this);
    QComboBox::showPopup();
}

void TMyComboBox::hidePopup()
{
    QComboBox::hidePopup();
    ListHidden();
}

// One closing may arrive twice, from the Hide event and from hidePopup; m_dropped lets only the
// first through.
void TMyComboBox::ListHidden()
{
    if (!m_dropped)
        return;
    // Qt hides the list before it moves to the picked item; the pick comes as
    // activated() right after, a cancelled list sends nothing.
    m_dropped = false;
    m_closePending = true;
    // Queued so that a pick's activated() comes first and finishes the closing with the new index;
    // after a cancelled list this call is the one that finishes it.
    QMetaObject::invokeMethod(
        this, [this] { FinishClose(); }, Qt::QueuedConnection);
}

void TMyComboBox::FinishClose()
{
    if (!m_closePending)
        return;
    m_closePending = false;
    Guard(this, &TMyComboBox::ListClosed);
}

bool TMyComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // The list can also close without hidePopup (a click outside it).
    if (event->type() == QEvent::Hide && watched == view()->window())
        ListHidden();
    return QComboBox::eventFilter(watched, event);
}

void TMyComboBox::ReturnFocus()
{
    if (m_returnTo && m_returnTo != this)
        m_returnTo->setFocus(Qt::OtherFocusReason);
}

void TMyComboBox::ListClosed()
{
    // Qt moves the index only when an item is picked, so a cancelled list
    // still shows the remembered item.
    const int picked = currentIndex();
    if (picked == m_dropIndex) {
        ReturnFocus();
        return;
    }
    // The focus goes back before the window is asked, so a focus set by its handler is not
    // overridden afterwards.
    ReturnFocus();
    QObject *object = ItemObject(picked);
    if (!object)
        return;
    const bool updates = updatesEnabled();
    // Painting is held while the window decides, so a refused pick does not show in between; the
    // guard restores the former state on an exception too.
    setUpdatesEnabled(false);
    const auto restoreUpdates = qScopeGuard([this, updates] { setUpdatesEnabled(updates); });
    TGotoLevelEvent go(object);
    // A nonzero answer means refusal: opened at item 2 and picked 5, the combo returns to 2. The
    // count is checked because the handler may have refilled the list. setCurrentIndex does not
    // emit activated(), so this starts no new round.
    if (SendProgramEvent(window(), go) != 0 && m_dropIndex < count())
        setCurrentIndex(m_dropIndex);
}

void TMyComboBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    // A click remembers the control it came from (mousePressEvent); the list
    // closing gives the focus back without counting as a new arrival.
    if (event->reason() == Qt::MouseFocusReason)
        m_mouseFocus = true;
    else if (event->reason() != Qt::PopupFocusReason)
        m_returnTo = this;
}

void TMyComboBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // If the click itself brought the focus, the control before it is the target; otherwise it
        // is the window's current focus widget, and when that is this combo ReturnFocus leaves the
        // focus here.
        m_returnTo = m_mouseFocus ? m_focusBefore.data() : window()->focusWidget();
        m_mouseFocus = false;
    }
    QComboBox::mousePressEvent(event);
}

void TMyComboBox::keyPressEvent(QKeyEvent *event)
{
    // In the open list the keys keep their usual Qt meaning.
    if (view()->window()->isVisible()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool navigation = key == Qt::Key_Backspace || key == Qt::Key_PageUp || key == Qt::Key_PageDown
                            || key == Qt::Key_End || key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_Up
                            || key == Qt::Key_Right || key == Qt::Key_Down;
    if (navigation && !alt) {
        showPopup();
        event->accept();
        return;
    }
    // Qt would move to another item without the list and without asking the form.
    const QString text = event->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint() && key != Qt::Key_Space
                       && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Ignored keys pass on to the parent widget. Alt+Down and Space are let through to Qt, which
    // opens the list for them.
    if ((navigation && key != Qt::Key_Down) || typed) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// Left to the parent, so scrolling over the combo does not switch the item without the window
// being asked.
void TMyComboBox::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void TMyComboBox::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are blanked so that the style draws only the frame and arrow; DrawItem then
    // paints the item in the field.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    QFont font = this->font();
    font.setBold(BoldTreeNodeSetting());
    // The item is centred and never taller than the field: a field of 20 with a font height of 15
    // and no images gives 17, placed 1 pixel down.
    const int itemHeight =
        std::min(std::max(QFontMetrics(font).height() + 2, m_images ? m_images->Height() : 0), field.height());
    const QRect item(field.left(), field.top() + (field.height() - itemHeight) / 2, field.width(), itemHeight);
    painter.setClipRect(field);
    DrawItem(&painter, item, currentIndex(), hasFocus(), hasFocus(), true);
}
