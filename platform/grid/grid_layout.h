#pragma once

// What a stored grid layout needs of a grid: its columns (field name, title,
// sort marker, visibility, order) and its title row, footer, width fitting
// and text lines per row. The data grid implements it; the settings' grid
// registry reads and writes layouts through it.

#include <QString>

#include <vector>

class IGridLayout
{
public:
    virtual ~IGridLayout() = default;

    virtual QString GridName() const = 0;
    virtual int ColumnCount() const = 0;
    virtual QString ColumnFieldName(int column) const = 0;
    virtual QString ColumnTitle(int column) const = 0;
    virtual void SetColumnTitle(int column, const QString &title) = 0;
    virtual int ColumnSortMarker(int column) const = 0;
    virtual void SetColumnSortMarker(int column, int marker) = 0;
    virtual bool ColumnVisible(int column) const = 0;
    virtual void SetColumnVisible(int column, bool visible) = 0;
    // Moves the column at `from` so that it stands at `to`.
    virtual void MoveColumn(int from, int to) = 0;

    virtual bool ShowTitles() const = 0;
    virtual void SetShowTitles(bool show) = 0;
    virtual bool HasFooter() const = 0;
    virtual void SetHasFooter(bool footer) = 0;
    virtual bool FitColumnWidths() const = 0;
    virtual void SetFitColumnWidths(bool fit) = 0;
    virtual int RowLines() const = 0;
    virtual void SetRowLines(int lines) = 0;
};

// The rules of the column settings dialog for a layout applied from elsewhere
// (a stored one): the grid's first column, the row number, stays first and
// shown, and a layout that leaves fewer than two columns shown is not taken.
// Made before the layout is applied (it remembers the grid's layout), it keeps
// the rules when it goes, however the applying ended. The grid must outlive it.
class TGridLayoutRules
{
public:
    explicit TGridLayoutRules(IGridLayout *grid);
    ~TGridLayoutRules();
    TGridLayoutRules(const TGridLayoutRules &) = delete;
    TGridLayoutRules &operator=(const TGridLayoutRules &) = delete;

private:
    struct TColumn
    {
        QString FieldName;
        QString Title;
        int SortMarker = 0;
        bool Visible = true;
    };
    int ShownCount() const;
    void Restore();

    IGridLayout *m_grid;
    std::vector<TColumn> m_columns;
    bool m_showTitles = true;
    bool m_hasFooter = false;
    bool m_fitColumnWidths = false;
    int m_rowLines = 1;
};
