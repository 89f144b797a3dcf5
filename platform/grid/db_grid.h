#pragma once

// The data grid of the list views: a table over a dataset through a data
// source, with columns bound to fields, one- and two-level titles ("upper|lower"
// captions), title sort markers, a footer row with sums, marked rows (a set of
// records apart from the current one), several text lines per row, per-cell
// colours, custom-drawn cells (picture and check columns) and the layout the
// settings store (the grid's objectName is its key).
//
// The grid follows the dataset's current record and moves it when the user
// moves; it never owns the data source. Events are TEvent members
// (platform/ui/event.h) called with the grid; an exception from one goes to
// the caller's guard (events run inside the grid's slot guard). GUI thread only.

#include "platform/db/dataset.h"
#include "platform/grid/grid_layout.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class TDBGridEh;
class TImageList;
class QPainter;

enum TSortMarker
{
    smNoneEh = 0,
    smDownEh = 1, // ascending
    smUpEh = 2,   // descending
};

enum TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter,
};

enum TFooterValueType
{
    fvtNon,
    fvtSum,
    fvtAvg,
    fvtCount,
    fvtStaticText,
};

// What a cell is while it is drawn.
enum TGridDrawStateFlag
{
    gdSelected = 1, // the current cell (or row, with row selection)
    gdFocused = 2,  // ... and the grid has the focus
    gdFixed = 4,    // a title or footer cell
    gdMarked = 8,   // the row is one of the marked rows
};
using TGridDrawState = int;

struct TColumnTitle
{
    // "upper|lower" makes a two-level title; columns next to each other with the
    // same upper part share one upper cell.
    QString Caption;
    TSortMarker SortMarker = smNoneEh;
    // A click on the title reaches OnTitleBtnClick.
    bool TitleButton = false;
};

struct TColumnFooter
{
    TFooterValueType ValueType = fvtNon;
    // The text of fvtStaticText.
    QString Value;
    // The field summed (empty: the column's own field).
    QString FieldName;
    // The number form of sums and means ("0.00" style; empty = the general form).
    QString DisplayFormat;
};

// One column of the grid, bound to a field of the dataset by name.
class TColumnEh
{
public:
    TColumnEh(TDBGridEh *grid, const QString &fieldName);

    TDBGridEh *Grid() const noexcept { return m_grid; }
    // Position among the grid's columns.
    int Index() const;
    void SetIndex(int index);

    const QString &FieldName() const noexcept { return m_fieldName; }
    void SetFieldName(const QString &fieldName);
    // The field of the grid's dataset (persistent fields also while it is closed); none when missing.
    TField *Field() const;

    TColumnTitle Title;
    TColumnFooter Footer;
    TAlignment Alignment = taLeftJustify;
    bool ReadOnly = false;
    // Values the in-place editor offers in its drop-down list, one an item; the user may still type another.
    QStringList PickList;
    // A picture column: its cells are images of this list (drawn by OnDrawColumnCell).
    TImageList *ImageList = nullptr;

    bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool visible);
    // Pixels; 0 = from the field's display width.
    int Width() const noexcept { return m_width; }
    void SetWidth(int width);

    // The text the column shows for a row (0-based) of the dataset.
    QString DisplayText(int row) const;
    // The footer cell's text (sums formatted, count, static text).
    QString FooterText() const;
    // The footer's computed value (sum, mean or count); null when it has none.
    // Computed once per data, column or footer change the grid is told of, then
    // read from the cache (a walk with controls disabled is seen when they are enabled).
    QVariant FooterNumber() const;

private:
    friend class TDBGridEh;
    QVariant ComputeFooterNumber() const;

    TDBGridEh *m_grid;
    QString m_fieldName;
    bool m_visible = true;
    int m_width = 0;
    // The footer value and what it was computed for.
    struct TFooterCache
    {
        quint64 Version = 0;
        TFooterValueType ValueType = fvtNon;
        QString FieldName;
        QVariant Value;
    };
    mutable TFooterCache m_footerCache;
};

enum TGridOperation
{
    alopInsertEh = 1,
    alopUpdateEh = 2,
    alopDeleteEh = 4,
    alopAppendEh = 8,
};
using TGridOperations = int;

class TDBGridEh : public QTableView, public IGridLayout
{
    Q_OBJECT
public:
    explicit TDBGridEh(QWidget *parent = nullptr);
    ~TDBGridEh() override;

    TDataSource *DataSource() const noexcept { return m_dataSource; }
    void SetDataSource(TDataSource *source);
    TDataSet *DataSet() const;

    // ---- Columns ----
    int ColumnCount() const override { return int(m_columns.size()); }
    TColumnEh *Column(int index) const { return m_columns.at(index).get(); }
    const std::vector<std::unique_ptr<TColumnEh>> &Columns() const noexcept { return m_columns; }
    TColumnEh *AddColumn(const QString &fieldName, const QString &caption = {}, int width = 0);
    void ClearColumns();
    // One column per visible field of the open dataset, titled by display labels.
    void AddColumnsFromFields();
    // The first column bound to the field; none otherwise.
    TColumnEh *FindColumn(const QString &fieldName) const;
    // Grid column index of the current cell.
    int SelectedIndex() const;
    void SetSelectedIndex(int column);
    TColumnEh *SelectedColumn() const;

    // ---- Options ----
    bool ReadOnly() const noexcept { return m_readOnly; }
    void SetReadOnly(bool on);
    // What the grid itself may do to the rows; a fixed row set gives only update.
    TGridOperations AllowedOperations = alopInsertEh | alopUpdateEh | alopDeleteEh | alopAppendEh;
    // Cells can be edited in place (else the grid only browses).
    bool Editing() const noexcept { return m_editing; }
    void SetEditing(bool on);
    // The whole current row is highlighted.
    bool RowSelect() const noexcept { return m_rowSelect; }
    void SetRowSelect(bool on);
    // Rows can be marked (Ctrl+click, Shift+click, Ctrl+A, Space with Ctrl).
    bool MultiSelect() const noexcept { return m_multiSelect; }
    void SetMultiSelect(bool on);

    // ---- Layout (stored by the settings) ----
    QString GridName() const override { return objectName(); }
    bool ShowTitles() const override { return m_showTitles; }
    void SetShowTitles(bool show) override;
    int FooterRowCount() const noexcept { return m_footerRowCount; }
    void SetFooterRowCount(int count);
    // Footer sums and counts are computed while active.
    bool SumListActive() const noexcept { return m_sumListActive; }
    void SetSumListActive(bool on);
    bool AutoFitColWidths() const noexcept { return m_autoFit; }
    void SetAutoFitColWidths(bool on);
    // Text lines per row, 1 to 5 (0 counts as 1).
    int RowLines() const override { return m_rowLines; }
    void SetRowLines(int lines) override;

    QString ColumnFieldName(int column) const override;
    QString ColumnTitle(int column) const override;
    void SetColumnTitle(int column, const QString &title) override;
    int ColumnSortMarker(int column) const override;
    void SetColumnSortMarker(int column, int marker) override;
    bool ColumnVisible(int column) const override;
    void SetColumnVisible(int column, bool visible) override;
    void MoveColumn(int from, int to) override;
    bool HasFooter() const override { return m_footerRowCount > 0; }
    void SetHasFooter(bool footer) override { SetFooterRowCount(footer ? 1 : 0); }
    bool FitColumnWidths() const override { return m_autoFit; }
    void SetFitColumnWidths(bool fit) override { SetAutoFitColWidths(fit); }

    // True when any visible column has a two-level title.
    bool HasTwoLevelTitles() const;
    // A grid of a few columns that must all show (a dialog's grid): its layout never makes it narrower
    // than its columns; off, it scrolls them like any list.
    bool WholeColumns() const noexcept { return m_wholeColumns; }
    void SetWholeColumns(bool on);
    // Every column at least as wide as its title in the title font, whichever font comes later;
    // off, a column keeps the width it was given.
    bool TitlesWhole() const noexcept { return m_titlesWhole; }
    void SetTitlesWhole(bool on);
    // The width the column's title takes in the title font, its sort marker's room included.
    int TitleWidth(const TColumnEh *column) const;
    QSize minimumSizeHint() const override;

    // ---- Marked rows, in the order they were marked ----
    // A mark is the record's serial (TDataSet::RowSerial), so it stays with the
    // record across a refresh; when the dataset no longer has the record, the
    // mark is dropped on the next data change. Marking, ranges, Ctrl+A, inverting
    // and pruning are linear in the rows they touch; IsRowMarked is constant time.
    int MarkedCount() const { return int(m_markOrder.size()); }
    // The serials of the marked records, in marking order (Ctrl+A and ranges mark in row order).
    const std::vector<quint64> &MarkedSerials() const noexcept { return m_markOrder; }
    // The same marks as bookmarks of the open dataset.
    QList<TBookmark> MarkedRows() const;
    bool IsRowMarked(int row) const;
    bool CurrentRowMarked() const;
    void SetCurrentRowMarked(bool marked);
    void MarkRow(int row, bool marked);
    // Marks the rows from `first` to `last` (either order) with one notification.
    void MarkRange(int first, int last);
    void MarkAll();
    void ClearMarks();
    void InvertMarks();

    // ---- Rows on screen ----
    // Data rows that fit in the view (at least 1).
    int VisibleRowCount() const;
    // Position of the current record among the visible rows (0 = top).
    int CurrentVisibleRow() const;
    // Scrolls so that the current record stands at that visible row.
    void SetCurrentVisibleRow(int row);

    // Rebuilds the rows from the dataset (after a walk with controls disabled).
    void RefreshRows();

    // ---- Events ----
    // A title with TitleButton set was clicked.
    TEvent<void(TDBGridEh *, int column, TColumnEh *)> OnTitleBtnClick;
    // The user dragged a column from one index to another.
    TEvent<void(TDBGridEh *, int from, int to)> OnColumnMoved;
    // Cell font and background before a data cell of dataset row `row` (0-based) is drawn.
    TEvent<void(TDBGridEh *, int row, TColumnEh *, TGridDrawState, QFont &, QColor &background)> OnGetCellParams;
    // Draws a data cell itself; return true when drawn (the grid then draws nothing more).
    TEvent<bool(TDBGridEh *, QPainter *, const QRect &, int row, int column, TColumnEh *, TGridDrawState)>
        OnDrawColumnCell;
    TEvent<void(TDBGridEh *)> OnDblClick;
    // A key on the grid before the grid handles it; set `handled` to consume it.
    TEvent<void(TDBGridEh *, QKeyEvent *, bool &handled)> OnKeyDown;
    // The marks changed.
    TEvent<void(TDBGridEh *)> OnMarksChanged;
    // The row lines (the rows' height) changed.
    TEvent<void(TDBGridEh *)> OnRowsHeightChanged;

    // The column under a viewport point; -1 outside the columns.
    int ColumnAt(QPoint viewportPos) const;
    // The dataset row (0-based) under a viewport point; -1 outside the rows.
    int RowAt(QPoint viewportPos) const;
    QRect CellRect(int row, int column) const;

    // The view takes the grid's model at the first show or when its view is first asked of the data
    // (current column, rows on screen): until then column and data changes cost no view work (a form
    // builds many grids it may never show).
    void setVisible(bool visible) override;
    // The view's answers as of a grid laid out for its data, shown or not.
    QAbstractItemModel *model() const { return AttachForData(), QTableView::model(); }
    QItemSelectionModel *selectionModel() const { return AttachForData(), QTableView::selectionModel(); }
    QModelIndex currentIndex() const { return AttachForData(), QTableView::currentIndex(); }
    bool isColumnHidden(int column) const { return AttachForData(), QTableView::isColumnHidden(column); }
    int columnWidth(int column) const { return AttachForData(), QTableView::columnWidth(column); }

protected:
    // For derived grids (the check grid): draws a data cell; true when drawn.
    virtual bool DrawDataCell(QPainter *painter, const QRect &rect, int row, int column, TGridDrawState state);
    // A click released on the cell it went down on; true when consumed.
    virtual bool CellClicked(int row, int column);
    // A key on the current cell before the grid's own keys; true when consumed.
    virtual bool CellKeyPressed(QKeyEvent *event);
    // Whether the cell may open its in-place editor.
    virtual bool CanEditCell(int row, int column) const;

    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class TModel;
    class THeader;
    class TFooter;
    class TDelegate;
    class TLink;
    friend class TColumnEh;
    friend class TModel;
    friend class THeader;
    friend class TFooter;
    friend class TDelegate;
    friend class TLink;

    // Sets the grid's model on the view, once, and lays the columns out.
    void AttachModel();
    // A hidden grid's view answers as if its data had been laid out when it came.
    void AttachForData() const;
    void ResetRows();
    void ColumnsChanged();
    void DataChanged();
    void RecordScrolled();
    void SyncCurrentFromDataSet();
    // The grid column the current cell belongs on now.
    int CurrentColumnToShow() const;
    void ApplyWidths();
    void ApplyRowHeight();
    void MarksChanged();
    void PruneMarks();
    // Adds the row's record to the marks; false when it has no serial or is marked already.
    bool AddMark(int row);
    // The footers compute their values again when next read, and repaint.
    void FootersChanged();
    void TitleClicked(int column);
    void SectionMoved(int logical, int oldVisual, int newVisual);
    int DefaultWidth(const TColumnEh *column) const;
    // The given or default width, held to the title when titles are whole.
    int DesignedWidth(const TColumnEh *column) const;

    TDataSource *m_dataSource = nullptr;
    std::unique_ptr<TLink> m_link;
    std::unique_ptr<TModel> m_model;
    THeader *m_header = nullptr;
    TFooter *m_footer = nullptr;
    TDelegate *m_delegate = nullptr;
    std::vector<std::unique_ptr<TColumnEh>> m_columns;
    // The column of the current cell, followed when columns move or hide
    // (ClearColumns, the only way columns go, forgets it).
    const TColumnEh *m_currentColumn = nullptr;
    std::vector<quint64> m_markOrder;
    QSet<quint64> m_markSet;
    quint64 m_footerVersion = 1;
    bool m_readOnly = false;
    bool m_editing = false;
    bool m_rowSelect = false;
    bool m_multiSelect = false;
    bool m_showTitles = true;
    int m_footerRowCount = 0;
    bool m_sumListActive = true;
    bool m_autoFit = false;
    bool m_wholeColumns = false;
    bool m_titlesWhole = false;
    int m_rowLines = 1;
    bool m_syncing = false;
    bool m_modelAttached = false;
    int m_pressRow = -1;
    int m_pressColumn = -1;
    int m_anchorRow = -1;
};
