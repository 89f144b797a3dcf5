#pragma once

// A list box that keeps several item lists and shows one of them at a time:
// each item is numbered in a column on the left and its text is word-wrapped
// into the rest of the line, so every item has its own measured height.

#include <QListWidget>

#include <memory>
#include <vector>

// One item of a TMyListBox list: its text and its height measured for the
// width it is shown at (0 = not measured yet).
class TListBoxItem
{
public:
    explicit TListBoxItem(QString text)
        : Text(std::move(text))
    {}
    QString Text;
    int Height = 0;
};

class TMyListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit TMyListBox(QWidget *parent = nullptr);
    ~TMyListBox() override;

    // ---- Item lists ----
    // Appends an empty list and returns its index.
    int AddList();
    // Appends an item to list `list`; ignored for a list that does not exist.
    void AddItem(int list, const QString &text);
    // Removes every list; the box shows nothing.
    void ClearLists();
    int ListCount() const { return int(m_lists.size()); }
    QStringList ListTexts(int list) const;
    // Nullptr outside the lists.
    const TListBoxItem *ListItem(int list, int index) const;

    // Makes list `index` the box's items and selects its first item; nothing
    // when it is already shown or does not exist.
    void ShowList(int index);
    // The list shown; -1 before the first ShowList.
    int ListIndex() const noexcept { return m_listIndex; }
    // The text of the selected item; empty without a selection.
    QString SelectedText() const;

    int NumberWidth() const noexcept { return m_numberWidth; }
    int ItemHeight() const noexcept { return m_itemHeight; }
    // The height of `text` word-wrapped for the box's current client width.
    int MeasureText(const QString &text) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class TItemDelegate;
    struct TItemList
    {
        std::vector<std::unique_ptr<TListBoxItem>> Items;
        int Width = -1; // the client width the heights were measured for
    };
    // Measures the list's items for the client width, unless already measured.
    void MeasureList(TItemList &list);
    static void ForgetHeights(TItemList &list);
    void ApplyHeights();

    std::vector<TItemList> m_lists;
    int m_listIndex = -1;
    int m_numberWidth = 30;
    int m_itemHeight = 26;
};
