#pragma once

// Small controls that each add one behaviour the program's forms rely on: the
// navigation tree, the level combo box and the page control talk to the form
// that holds them (their window()) through the events of my_win_msg.h; the
// memo is bound to a field; the check box and radio button draw their text
// and button the way the old button styles did; the help controls work with
// the context help.

#include "framework/controls/my_win_msg.h"
#include "platform/db/dataset.h"
#include "platform/base/event.h"
#include "platform/ui/image_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

// ---- Navigation tree ----

// The node count shown as the tree's hint: "|Узлов в дереве: " + count (no
// short hint, the long one for the status bar).
QString TreeNodeCountHint(int count);

class TMyTreeView : public QTreeWidget
{
    Q_OBJECT
    Q_PROPERTY(bool AutoScrollTree READ AutoScrollTree WRITE SetAutoScrollTree)
    Q_PROPERTY(QString Hint READ Hint)
public:
    explicit TMyTreeView(QWidget *parent = nullptr);
    ~TMyTreeView() override;

    // Scrolling while the pointer is dragged near an edge (off by default).
    bool AutoScrollTree() const { return hasAutoScroll(); }
    void SetAutoScrollTree(bool on) { setAutoScroll(on); }
    // The current node when it is selected, else none.
    QTreeWidgetItem *Selected() const;
    // Every node of the tree, collapsed branches included.
    int NodeCount() const;
    // Set when painting finds a new node count; its long part is the status tip.
    const QString &Hint() const noexcept { return m_hint; }

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Sends the popup notifications around the tree's own context-menu handling.
    bool PopupEvent(QEvent *event, const std::function<bool()> &defaultHandling);
    void UpdateCountHint();

    int m_lastCount = -1;
    mutable int m_count = 0;
    mutable bool m_countDirty = true;
    QString m_hint;
    QList<QMetaObject::Connection> m_modelConnections;
};

// ---- Level combo box ----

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

// ---- Page control ----

class TMyPageControl;

// The tab strip of TMyPageControl: tab clicks and arrow keys go through the
// page control's check; the wheel does not turn pages.
class TMyTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TMyTabBar(TMyPageControl *pageControl);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    TMyPageControl *m_pageControl;
};

// Pages that may refuse to be left: before the active page changes (tab
// click, arrow keys on the tabs, Ctrl+Tab, SetActivePageIndex) OnChanging is
// asked, then the page widget and each widget placed directly on it get a
// TCanLeavePageEvent; the first -1 keeps the page. QTabWidget::setCurrentIndex
// itself is not checked. With the tabs focused, Backspace asks the form for
// the previous level, Enter moves to the next control or, on the last page,
// asks for the next level, and Up/Down move between controls (typed as
// Shift+Tab/Tab with SendKeys). Ctrl+Tab and Ctrl+Shift+Tab turn the pages
// from anywhere in the window while the page control is visible.
class TMyPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TMyPageControl(QWidget *parent = nullptr);

    int ActivePageIndex() const { return currentIndex(); }
    // Checked change; true when `index` is the active page afterwards.
    bool SetActivePageIndex(int index);
    // The next (or previous) visible enabled page, wrapping around; checked.
    bool SelectNextPage(bool goForward);
    // Whether the active page may be left now.
    bool CanChange();

    // The form's own check, asked first; clearing `allowChange` keeps the page.
    TEvent<void(TMyPageControl *, bool &allowChange)> OnChanging;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class TMyTabBar;
    // The keys of the focused tabs; true when handled.
    bool NavigationKey(QKeyEvent *event);
    // Ctrl+Tab and its kin; true when handled.
    bool PageKey(QKeyEvent *event);
    void WatchWindow();

    QPointer<QWidget> m_window;
    bool m_asking = false;
};

// ---- Data-aware memo ----

// A plain-text memo bound to a field: shows the field's text, puts the record
// in edit when the user types, writes the text back when the record is
// posted (UpdateData) or the memo loses the focus, and is read-only when the
// field cannot be changed. Esc with unsaved typing brings back the field's
// text. The right button always shows the memo's own menu, never the form's.
class TMyDBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TMyDBMemo(QWidget *parent = nullptr);
    ~TMyDBMemo() override;

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source);
    const QString &DataField() const noexcept { return m_dataField; }
    void SetDataField(const QString &fieldName);
    // The bound field; nullptr while the dataset lacks it or is closed.
    TField *Field() const;
    bool ReadOnly() const noexcept { return m_link.ReadOnly; }
    void SetReadOnly(bool on);
    // True while typed text has not been written to the field.
    bool Modified() const noexcept { return m_modified; }

    // The menu shown by the last right click (deleted when it closes).
    QMenu *LastContextMenu() const { return m_lastMenu; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class TMemoDataLink : public TDataLink
    {
    public:
        explicit TMemoDataLink(TMyDBMemo *memo)
            : m_memo(memo)
        {}
        TMyDBMemo *m_memo;

    protected:
        void ActiveChanged() override;
        void DataSetChanged() override;
        void RecordChanged(TField *field) override;
        void EditingChanged() override;
        void UpdateData() override;
    };

    void LoadMemo();
    void UpdateReadOnly();
    void WriteMemo();
    void TextEdited();

    TMemoDataLink m_link;
    QString m_dataField;
    QPointer<QMenu> m_lastMenu;
    bool m_loading = false;
    bool m_modified = false;
    bool m_starting = false;
};

// ---- Check box and radio button with the old button styles ----

namespace Button95 {
Q_NAMESPACE

enum TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter,
};
Q_ENUM_NS(TAlignment)

enum TVerticalAlignment
{
    vaTop,
    vaBottom,
    vaCenter,
};
Q_ENUM_NS(TVerticalAlignment)

// Where the button and the text go in the client rectangle.
struct TLayout
{
    QRect Indicator; // empty for the push-button look
    QRect Text;
    int TextFlags = 0; // Qt::AlignmentFlag | Qt::TextFlag
};

// `alignmentBtn`: the button's side (taCenter counts as left).
TLayout Layout(const QRect &client, const QSize &indicator, int spacing, TAlignment alignment, TAlignment alignmentBtn,
               TVerticalAlignment verticalAlignment, bool wordWrap, bool likePushButton);

} // namespace Button95

// Text alignment (left, right, centre), the button's side, the push-button
// look, vertical alignment and multi-line text. The whole client area takes
// the clicks.
class TCheckBox95 : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(Button95::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(Button95::TAlignment AlignmentBtn READ AlignmentBtn WRITE SetAlignmentBtn)
    Q_PROPERTY(bool LikePushButton READ LikePushButton WRITE SetLikePushButton)
    Q_PROPERTY(Button95::TVerticalAlignment VerticalAlignment READ VerticalAlignment WRITE SetVerticalAlignment)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
public:
    explicit TCheckBox95(QWidget *parent = nullptr);
    explicit TCheckBox95(const QString &text, QWidget *parent = nullptr);

    Button95::TAlignment Alignment() const noexcept { return m_alignment; }
    void SetAlignment(Button95::TAlignment value);
    Button95::TAlignment AlignmentBtn() const noexcept { return m_alignmentBtn; }
    void SetAlignmentBtn(Button95::TAlignment value);
    bool LikePushButton() const noexcept { return m_likePushButton; }
    void SetLikePushButton(bool on);
    Button95::TVerticalAlignment VerticalAlignment() const noexcept { return m_verticalAlignment; }
    void SetVerticalAlignment(Button95::TVerticalAlignment value);
    bool WordWrap() const noexcept { return m_wordWrap; }
    void SetWordWrap(bool on);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void StyleChanged();
    Button95::TAlignment m_alignment = Button95::taLeftJustify;
    Button95::TAlignment m_alignmentBtn = Button95::taLeftJustify;
    Button95::TVerticalAlignment m_verticalAlignment = Button95::vaCenter;
    bool m_likePushButton = false;
    bool m_wordWrap = false;
};

class TRadioButton95 : public QRadioButton
{
    Q_OBJECT
    Q_PROPERTY(Button95::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(Button95::TAlignment AlignmentBtn READ AlignmentBtn WRITE SetAlignmentBtn)
    Q_PROPERTY(bool LikePushButton READ LikePushButton WRITE SetLikePushButton)
    Q_PROPERTY(Button95::TVerticalAlignment VerticalAlignment READ VerticalAlignment WRITE SetVerticalAlignment)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
public:
    explicit TRadioButton95(QWidget *parent = nullptr);
    explicit TRadioButton95(const QString &text, QWidget *parent = nullptr);

    Button95::TAlignment Alignment() const noexcept { return m_alignment; }
    void SetAlignment(Button95::TAlignment value);
    Button95::TAlignment AlignmentBtn() const noexcept { return m_alignmentBtn; }
    void SetAlignmentBtn(Button95::TAlignment value);
    bool LikePushButton() const noexcept { return m_likePushButton; }
    void SetLikePushButton(bool on);
    Button95::TVerticalAlignment VerticalAlignment() const noexcept { return m_verticalAlignment; }
    void SetVerticalAlignment(Button95::TVerticalAlignment value);
    bool WordWrap() const noexcept { return m_wordWrap; }
    void SetWordWrap(bool on);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void StyleChanged();
    Button95::TAlignment m_alignment = Button95::taLeftJustify;
    Button95::TAlignment m_alignmentBtn = Button95::taLeftJustify;
    Button95::TVerticalAlignment m_verticalAlignment = Button95::vaCenter;
    bool m_likePushButton = false;
    bool m_wordWrap = false;
};

// ---- Help controls ----

// In the context-help mode a press shows the help of the button's Tag (when
// not 0) instead of clicking it.
class TToolButtonHelp : public QToolButton
{
    Q_OBJECT
public:
    explicit TToolButtonHelp(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// A bare panel whose help context (2000000000 by default) tells the form's
// help to take the control under the pointer. It is meant to hold no
// controls and shows no caption.
class TPanelHelp : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
public:
    explicit TPanelHelp(QWidget *parent = nullptr);
    int HelpContext() const noexcept { return m_helpContext; }
    void SetHelpContext(int context) noexcept { m_helpContext = context; }

private:
    int m_helpContext;
};
