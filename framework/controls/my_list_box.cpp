/*
 * Keeps several lists of texts in memory and fills the widget with one of them, its rows numbered
 * and word-wrapped. Showing a list measures its items for the viewport width and copies texts and
 * heights into widget rows, whose size hints the delegate passes to the layout. Each list
 * remembers the width it was measured for; when showing or resizing finds another width, the
 * heights are dropped, measured again and applied to the rows.
 */
#include "framework/controls/my_list_box.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <limits>

// Draws an item: the number right-aligned in its column, a divider line left
// of the text, a line along the bottom, and the text word-wrapped.
class TMyListBox::TItemDelegate : public QStyledItemDelegate
{
public:
    explicit TItemDelegate(TMyListBox *box)
        : QStyledItemDelegate(box)
        , m_box(box)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect rect = option.rect;
        const QPalette &palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        const int numberWidth = m_box->NumberWidth();
        painter->save();
        painter->fillRect(rect, selected ? palette.highlight() : palette.base());
        painter->setPen(palette.color(QPalette::Button));
        painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        // With a number width of 30 and a row starting at x 0, the divider stands at 26, the
        // number gets the first 24 pixels and the text starts at 29.
        const int dividerX = rect.left() + numberWidth - 4;
        painter->drawLine(dividerX, rect.top(), dividerX, rect.bottom());
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        const QString number = QString::number(index.row() + 1).left(10);
        painter->drawText(QRect(rect.left(), rect.top(), numberWidth - 6, rect.height()), Qt::AlignRight | Qt::AlignTop,
                          number);
        // The width follows the same formula as in MeasureText; if the two differed, lines would
        // break at other places than measured and the row height would not fit.
        const QRect textRect(rect.left() + numberWidth - 1, rect.top(), rect.width() - numberWidth + 1, rect.height());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.initFrom(m_box);
            focus.rect = rect;
            // Some styles draw the focus frame only when this flag is set.
            focus.state |= QStyle::State_KeyboardFocusChange;
            focus.backgroundColor = palette.color(selected ? QPalette::Highlight : QPalette::Base);
            m_box->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_box);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant hint = index.data(Qt::SizeHintRole);
        // Rows filled by ShowList carry their measured height here; ItemHeight serves only rows
        // without a hint.
        if (hint.isValid())
            return hint.toSize();
        return QSize(option.rect.width(), m_box->ItemHeight());
    }

private:
    TMyListBox *m_box;
};

TMyListBox::TMyListBox(QWidget *parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("TMyListBox"));
    // The view does not take ownership of a delegate; the box passed as its parent deletes it.
    setItemDelegate(new TItemDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling by whole items would jump past the lower lines of a text taller than the view.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

TMyListBox::~TMyListBox() = default;

int TMyListBox::AddList()
{
    m_lists.emplace_back();
    return int(m_lists.size()) - 1;
}

void TMyListBox::AddItem(int list, const QString &text)
{
    if (list < 0 || list >= ListCount())
        return;
    // Only the stored list grows; the widget's rows are made in ShowList.
    m_lists[std::size_t(list)].Items.push_back(std::make_unique<TListBoxItem>(text));
}

void TMyListBox::ClearLists()
{
    clear();
    m_lists.clear();
    // Without this, ShowList(0) after refilling could take the new list for the one already shown
    // and do nothing.
    m_listIndex = -1;
}

QStringList TMyListBox::ListTexts(int list) const
{
    QStringList texts;
    if (list < 0 || list >= ListCount())
        return texts;
    for (const auto &item : m_lists[std::size_t(list)].Items)
        texts << item->Text;
    return texts;
}

const TListBoxItem *TMyListBox::ListItem(int list, int index) const
{
    if (list < 0 || list >= ListCount())
        return nullptr;
    const auto &items = m_lists[std::size_t(list)].Items;
    if (index < 0 || index >= int(items.size()))
        return nullptr;
    return items[std::size_t(index)].get();
}

QString TMyListBox::SelectedText() const
{
    const QListWidgetItem *item = currentItem();
    // An item can be current without being selected, so both are checked.
    return item && item->isSelected() ? item->text() : QString();
}

int TMyListBox::MeasureText(const QString &text) const
{
    // A viewport of 330 and a number column of 30 leave 301 pixels for the text; a view narrower
    // than the column still measures with a width of 1.
    const int width = qMax(1, viewport()->width() - m_numberWidth + 1);
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, width, std::numeric_limits<int>::max() / 2),
                                                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return bounds.height() + 3;
}

void TMyListBox::ForgetHeights(TItemList &list)
{
    // Without the reset MeasureList would find the first height nonzero and return, keeping the
    // old heights.
    for (auto &item : list.Items)
        item->Height = 0;
}

void TMyListBox::MeasureList(TItemList &list)
{
    if (list.Items.empty() || list.Items.front()->Height != 0)
        return;
    for (auto &item : list.Items)
        item->Height = MeasureText(item->Text);
    list.Width = viewport()->width();
}

void TMyListBox::ApplyHeights()
{
    if (m_listIndex < 0 || m_listIndex >= ListCount())
        return;
    const auto &items = m_lists[std::size_t(m_listIndex)].Items;
    for (int i = 0; i < count() && i < int(items.size()); ++i)
        item(i)->setSizeHint(QSize(0, items[std::size_t(i)]->Height));
    doItemsLayout();
}

void TMyListBox::ShowList(int index)
{
    if (index == m_listIndex || index < 0 || index >= ListCount())
        return;
    TItemList &list = m_lists[std::size_t(index)];
    // Heights measured for another width do not fit this one.
    if (list.Width != viewport()->width())
        ForgetHeights(list);
    MeasureList(list);
    const int width = viewport()->width();
    clear();
    for (const auto &entry : list.Items) {
        // Passing the box as parent appends the row to it and gives it ownership.
        auto *listItem = new QListWidgetItem(entry->Text, this);
        listItem->setSizeHint(QSize(0, entry->Height));
    }
    // Set before the layout, because a resize raised by the layout remeasures the list that
    // m_listIndex names.
    m_listIndex = index;
    doItemsLayout();
    // A scroll bar that appeared narrows the client: the texts wrap anew.
    if (viewport()->width() != width) {
        // If a 17-pixel scroll bar cuts 330 to 313, a text that just fitted two lines may need
        // three, and its old height would cut it off.
        ForgetHeights(list);
        MeasureList(list);
        ApplyHeights();
    }
    if (count() > 0)
        setCurrentRow(0);
}

void TMyListBox::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    // Widgets get their final width only when they are laid out: the shown list follows it.
    if (m_listIndex < 0 || m_listIndex >= ListCount())
        return;
    TItemList &list = m_lists[std::size_t(m_listIndex)];
    // A change of height alone does not move the line breaks, so the measured heights stay valid.
    if (list.Width == viewport()->width())
        return;
    ForgetHeights(list);
    MeasureList(list);
    ApplyHeights();
}
