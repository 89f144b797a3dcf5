#pragma once

// The field-list editor: an owner-drawn list of lines (number label and
// caption left of a draggable divider, the value right of it), captions and
// values word-wrapped by the line model, and the value of the current line
// edited in place by a borderless editor in a frame over that value. The
// kinds that bind it to data supply the line source and the data operations.
//
// Ownership: the list box owns its line source, editor and frame; the
// descriptions (InpTitles) are borrowed and dropped when they are destroyed
// through ClearInpTitles(). Errors inside event handlers go to the
// application-wide handler; the operations forms call raise as documented.

#include "framework/field_editor/inp_lines_source.h"
#include "framework/settings/font_props.h"
#include "platform/base/event.h"
#include "platform/base/exceptions.h"

#include <QAbstractScrollArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TField;
class TInpListBox;

// The font is too large for the list box.
class EBadFont : public Exception
{
public:
    using Exception::Exception;
};

enum TButtonsKind
{
    bkBtnNone,
    bkBtnNormal,
    bkBtn3D,
};

// The 11 colours in the order of their indices 1..11 (element 0 = index 1).
using TInpListBoxColors = std::array<TColor, 11>;

// Indices of the colours.
enum TInpListBoxColorIndex
{
    ciTitleFont = 1,
    ciTitleBack,
    ciDataFont,
    ciDataBack,
    ciDisabledFont,
    ciDisabledBack,
    ciBrightFont,
    ciBrightBack,
    ciEditFont,
    ciEditBack,
    ciBack,
};

using TDataChange = std::function<void(int line, TField *field)>;
using TCallFieldToolsEvent = std::function<void(TInpListBox *listBox, class TInpEdit *editor, int lookId)>;
using TCallFieldHelpEvent = std::function<void(TInpListBox *listBox, const QString &dbName, const QString &fieldName)>;

// The panels of a status bar the editor reports its caret in. A status bar
// named "StatusBar" in the list box's window that implements this is used.
class TInpStatusPanels
{
public:
    virtual ~TInpStatusPanels() = default;
    virtual int PanelCount() const = 0;
    virtual void SetPanelText(int index, const QString &text) = 0;
};

// The popup menu the main window lends to the editors of its object forms.
QMenu *InpEditPopupMenu();
void SetInpEditPopupMenu(QMenu *menu);

// The layout of the in-place editor's document: its rows break where the
// list's drawn rows of the value break (the list's character widths, value
// width and tab width) and stand one font height apart, as the list draws
// them. Until a rule is given it lays out as a plain text editor does.
class TInpEditLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT
public:
    explicit TInpEditLayout(QTextDocument *document);

    // Lays every row out again when the rule changed.
    void SetRowRule(TCharWidthFunc charWidth, int width, int tabWidth, int rowHeight);
    // The next SetRowRule lays out again (the character widths changed).
    void ClearRowRule() { m_width = -1; }
    int RowHeight() const noexcept { return m_rowHeight; }

    QRectF blockBoundingRect(const QTextBlock &block) const override;
    QSizeF documentSize() const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    bool Ruled() const { return bool(m_charWidth) && m_width >= 0; }
    bool HasOwnLayout(const QTextBlock &block) const;
    void LayoutBlock(const QTextBlock &block) const;
    void LayoutBlocks(bool all);

    TCharWidthFunc m_charWidth;
    int m_width = -1;
    int m_tabWidth = 0;
    int m_rowHeight = 1;
};

// The in-place editor of the current line's value. Its text uses "\n" for line
// breaks; the line model keeps CR LF. Typing and pasting stop at MaxLength.
class TInpEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TInpEdit(TInpListBox *listBox, QWidget *parent);

    TInpListBox *ListBox() const noexcept { return m_listBox; }
    // The line the editor is attached to; -1 for none.
    int Line() const noexcept { return m_line; }
    void SetLineIndex(int line) noexcept { m_line = line; }
    // 0 = no limit, in characters of the line model's text.
    int MaxLength() const noexcept { return m_maxLength; }
    void SetMaxLength(int length) noexcept { m_maxLength = length; }
    void SetPopupMenu(QMenu *menu) { m_popupMenu = menu; }
    QMenu *PopupMenu() const { return m_popupMenu; }

    // The text with CR LF breaks, as the line model holds it.
    QString LineText() const;
    // Loads a line model text (CR LF breaks).
    void SetLineText(const QString &text);
    // The caret's index in LineText().
    int LineTextPosition() const;
    int RowCount() const;
    int CaretRow() const;
    TInpEditLayout *EditLayout() const { return m_layout; }
    // Lets the view reach below the editor by the pixels the last row's line
    // box needs, so that a value that fits its frame never scrolls.
    void UpdateHeightSlack();
    // Whether replacing the selection with `text` would pass MaxLength.
    bool WouldExceedMaxLength(const QString &text) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void focusOutEvent(QFocusEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    TInpListBox *m_listBox;
    TInpEditLayout *m_layout = nullptr;
    QPointer<QMenu> m_popupMenu;
    int m_line = -1;
    int m_maxLength = 1000;
};

// The frame over the current value that holds the editor.
class TInpSelection : public QWidget
{
    Q_OBJECT
public:
    explicit TInpSelection(QWidget *parent);
    void SetEditor(TInpEdit *editor) { m_editor = editor; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TInpEdit *m_editor = nullptr;
};

// The line shown while the divider is dragged, over the list box's window.
class TSplitControl
{
public:
    explicit TSplitControl(QWidget *listBox);
    ~TSplitControl();
    TSplitControl(const TSplitControl &) = delete;
    TSplitControl &operator=(const TSplitControl &) = delete;
    // x, top and bottom in the list box's coordinates.
    void Show(int x, int top, int bottom);
    void MoveTo(int x);
    void Hide();
    bool Visible() const;
    int X() const noexcept { return m_x; }
    QWidget *LineWidget() const { return m_line; }

private:
    QWidget *m_listBox;
    QPointer<QWidget> m_line;
    int m_x = 0;
    int m_top = 0;
    int m_bottom = 0;
};

// ---- Rules of the list box that need no window ----

// The target of Page Up from `current` over the line heights: a line index, or
// -1 for none. `scrolledTop` tells that the list goes to its very top instead
// of making the target the top line.
int PageUpTarget(const std::vector<int> &heights, const std::vector<bool> &disabled, int current, int clientHeight,
                 bool &scrolledTop);
// The new current line of Page Down, or -1 for none; `newTopLine` the line to put on top.
int PageDownTarget(const std::vector<int> &heights, const std::vector<bool> &disabled, int current, int clientHeight,
                   int &newTopLine);
// Where a dragged divider stops: x held within the bounds of the minimum shares.
int ClampDividerDrag(int x, int clientWidth, int numberWidth, int leftPartMin, int rightPartMin);
// The divider after a resize, or -1 when it stays.
int DividerAfterResize(int dividePos, int clientWidth, int numberWidth, int leftPartMin, int rightPartMin);
// The lookup id CallFieldTools passes on: -2 for a date field, -1 for a lookup
// field without its own id, 0 for the tagged ids above LastStandardValuesLookId unless kept.
int FieldToolsId(int lookId, bool dateField, bool lookupField, bool keepTaggedIds);
// The text of CopyLinesToClipboard for numbers, captions and values.
QString LinesAsText(const QString &header, const QStringList &numbers, const QStringList &captions,
                    const QStringList &values);

class TInpListBox : public QAbstractScrollArea, public TInpLinesOwner
{
    Q_OBJECT
public:
    explicit TInpListBox(QWidget *parent = nullptr);
    ~TInpListBox() override;

    // The line source, created by CreateLinesSource on first use.
    TCustomInpLinesSource *LinesSource();
    TInpEdit *Editor() const noexcept { return m_editor; }
    TInpSelection *Selection() const noexcept { return m_selection; }
    TSplitControl *SplitControl() const noexcept { return m_splitControl.get(); }

    // ---- Properties ----
    TCustomInpTitles *InpTitles() const noexcept { return m_inpTitles; }
    void SetInpTitles(TCustomInpTitles *titles);
    // The descriptions are going away.
    void ClearInpTitles() { SetInpTitles(nullptr); }
    bool ReadOnly() const noexcept { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool HideEditor() const noexcept { return m_hideEditor; }
    void SetHideEditor(bool hide);
    int DividePos() const noexcept { return m_dividePos; }
    void SetDividePos(int x);
    int GetDividePos() const noexcept { return m_dividePos; }
    bool ChangeDividePos() const noexcept { return m_changeDividePos; }
    void SetChangeDividePos(bool value) noexcept { m_changeDividePos = value; }
    int WidthLeftPartMin() const noexcept { return m_widthLeftPartMin; }
    void SetWidthLeftPartMin(quint8 percent) noexcept { m_widthLeftPartMin = percent; }
    int WidthRightPartMin() const noexcept { return m_widthRightPartMin; }
    void SetWidthRightPartMin(quint8 percent) noexcept { m_widthRightPartMin = percent; }
    TButtonsKind ButtonsKind() const noexcept { return m_buttonsKind; }
    void SetButtonsKind(TButtonsKind kind) noexcept { m_buttonsKind = kind; }
    // Index 1..11; outside that, reads $1FFFFFFF and writes nothing.
    TColor GetColor(int index) const;
    void SetColor(int index, TColor color);
    // All 11 at once when any differs.
    void SetColors(const TInpListBoxColors &colors);
    TInpListBoxColors GetColors() const noexcept { return m_colors; }
    static TInpListBoxColors GetDefaultColors();
    // The built-in colours and Arial 12.
    void ResetAppearance();
    // Lines taller than this are cut to the rows that fit.
    int MaxLineHeight() const noexcept { return m_maxLineHeight; }
    void SetMaxLineHeight(int height) noexcept { m_maxLineHeight = height; }

    // The handlers, kept while `owner` lives (platform/ui/event.h).
    void SetOnBeforeDataChange(QObject *owner, TDataChange handler)
    {
        m_onBeforeDataChange.Set(owner, std::move(handler));
    }
    void SetOnAfterDataChange(QObject *owner, TDataChange handler)
    {
        m_onAfterDataChange.Set(owner, std::move(handler));
    }
    void SetOnCallFieldTools(QObject *owner, TCallFieldToolsEvent handler)
    {
        m_onCallFieldTools.Set(owner, std::move(handler));
    }
    void SetOnCallFieldHelp(QObject *owner, TCallFieldHelpEvent handler)
    {
        m_onCallFieldHelp.Set(owner, std::move(handler));
    }

    // ---- Lines ----
    void RebuildLines() override;
    void RemeasureLines() override;
    void RemeasureLine(int line) override;
    void ReloadEditor() override;
    int CurrentLine() const override { return m_currentLine; }
    void SelectLine(int line) override;
    void PostLineValue(int line) override;

    int LineCount() const { return int(m_heights.size()); }
    // Posts the line being left first; a failed post raises and the failed line stays.
    void SetCurrentLine(int line);
    void GoNextEnabledLine();
    void GoPrevEnabledLine();
    // True when the line's height changed.
    bool RewrapLineValue(int line);
    void PostCurrentLine();
    // The editor lets go of its line without posting it, so that the focus leaving it posts nothing: what was
    // typed there and not posted stays unposted. The editor takes the line again when a line is made current.
    void ReleaseEditorLine();
    // Shows an error through the application's exception display and answers false.
    bool PostCurrentLineChecked();
    void SetLineCaption(int line, const QString &text);
    void SetWantReturns(bool want);
    bool WantReturns() const noexcept { return m_wantReturns; }
    int GetMinFormWidth() const;
    int GetSpareFormWidth() const;
    int CurrentLineType() const;
    QString CurrentLineCaption() const;
    bool IsLineDisabled(int line) const;
    // The line at y in the viewport, -1 below the last line.
    int LineAtY(int y) const;
    // The answer to the page control whether its page may be left: the current
    // line is posted with any error shown; false keeps the page. Invokable, as
    // the page control asks it so.
    Q_INVOKABLE bool CanLeavePage();

    // ---- Geometry ----
    int RowHeight() const noexcept { return m_rowHeight; }
    int ClientWidth() const;
    int ClientHeight() const;
    int LineHeight(int line) const;
    // Top of the line in the viewport (scrolled).
    int LineTop(int line) const;
    QRect LineRect(int line) const;
    int TopLine() const;
    void SetTopLine(int line);
    void ScrollToTop();

    // ---- Editing commands ----
    void PasteFromClipboard();
    void CutToClipboard();
    void CopyToClipboard();
    void ClearSelection();
    void SelectAll();
    void Undo();
    bool EditorHasSelection() const;
    bool IsEditorWritable() const;
    bool CanSelectAll() const;
    bool EditorCanUndo() const;
    // With `paste` the text replaces the selection with one blank on either side;
    // without it, it replaces the whole text. The clipboard is not used.
    void InsertEditorText(const QString &text, bool paste);
    // The selected text.
    QString GetEditorText() const;
    // 1-based start.
    void SelectEditorText(int start, int length);
    void FocusEditorSelectAll();
    void CopyLinesToClipboard(const QString &header);
    QString LinesText(const QString &header) const;
    void CallFieldTools();
    void HelpOnField();
    void SetEditorPopupMenu(QMenu *menu);

    // ---- Virtual operations ----
    virtual TField *GetCurrentField() const { return GetLineField(m_currentLine); }
    virtual TField *GetLineField(int) const { return nullptr; }
    virtual void TitlesChanged() {}
    virtual bool HasFieldTools() const;
    virtual void CallFieldHelp();
    virtual void GoNextLine();
    virtual void PostData() = 0;
    virtual void CancelData() = 0;
    virtual void ClearForm() = 0;
    virtual void EditLookup() {}
    virtual bool CheckData(bool showLines, bool reportSuccess, bool otherFields);

    // The key rules of the list; true when the key is consumed.
    bool ListKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The editor's keys; true when consumed.
    bool EditorKeyDown(QKeyEvent *event);
    // The font within its limits; shows a message when it had to be reduced.
    void FitFont();
    void UpdateStatusPanels();
    void ClearStatusPanels();

protected:
    virtual std::unique_ptr<TCustomInpLinesSource> CreateLinesSource() = 0;
    virtual void DoBeforeDataChange(int line, TField *field);
    virtual void DoAfterDataChange(int line, TField *field);
    // The font measure the lines are laid out with.
    virtual std::unique_ptr<TTextMeasure> CreateTextMeasure(const QFont &font) const;
    // Whether posting the current line trims the editor text first.
    virtual bool TrimBeforePost() const { return true; }
    // The query-by-form kinds keep the tagged lookup ids.
    virtual bool KeepsTaggedLookIds() const { return false; }
    // The database name passed to the help hook.
    virtual QString HelpDbName() const;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TInpEdit;
    void SetLine(int line, bool movingUp, bool ctrl);
    void PostEditorLine();
    void EditorTextChanged();
    void SetLineHeight(int line);
    void UpdateScrollRange();
    void UpdateEditorFrame();
    void EnsureLineVisible(int line);
    void ApplyEditorColors();
    void ApplyFont(const QFont &font);
    void MeasureFont();
    int NextEnabledLine(int from, int step) const;
    std::vector<bool> DisabledLines() const;
    void AutoScrollTick();
    void MouseSelectLine(int y);
    bool OnDivider(int x) const;
    // The divider rule of a resize, on the current client width.
    void ApplyDividerRule();
    // A resize: the divider rule, or the lines laid out for the new width.
    void ApplyResize();
    // Loading ends once the list box has been painted at the size its window gave it.
    void EndLoadingLater();
    void DrawLine(QPainter &painter, int line, int top);
    void FocusEditorOrList();
    void ReportStatus();

    std::unique_ptr<TCustomInpLinesSource> m_linesSource;
    TInpSelection *m_selection = nullptr;
    TInpEdit *m_editor = nullptr;
    std::unique_ptr<TSplitControl> m_splitControl;
    QTimer m_autoScrollTimer;
    int m_autoScrollDirection = 0; // -1 up, 1 down
    std::vector<int> m_heights;
    std::vector<int> m_tops;
    int m_currentLine = -1;
    int m_rowHeight = 0;
    bool m_mouseCaptured = false;
    bool m_dragging = false;
    bool m_loadingEditor = false;
    bool m_fittingFont = false;
    bool m_fontFitted = false;
    // While its form is loading (built, laid out and shown, not yet painted) the list box passes
    // through sizes nobody sees; the divider rule waits for the first real one.
    bool m_loading = true;
    bool m_endOfLoadingQueued = false;
    TInpListBoxColors m_colors;
    int m_clientWidth = 0;
    TCustomInpTitles *m_inpTitles = nullptr;
    bool m_readOnly = false;
    bool m_hideEditor = false;
    int m_dividePos = 175;
    bool m_changeDividePos = true;
    int m_widthLeftPartMin = 25;
    int m_widthRightPartMin = 25;
    TButtonsKind m_buttonsKind = bkBtnNone;
    bool m_wantReturns = false;
    bool m_keyCtrl = false;
    int m_maxLineHeight = 255;
    TEvent<void(int, TField *)> m_onBeforeDataChange;
    TEvent<void(int, TField *)> m_onAfterDataChange;
    TEvent<void(TInpListBox *, TInpEdit *, int)> m_onCallFieldTools;
    TEvent<void(TInpListBox *, const QString &, const QString &)> m_onCallFieldHelp;
};
