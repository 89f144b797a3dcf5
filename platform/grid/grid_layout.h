#pragma once

// What a stored grid layout needs of a grid: its columns (field name, title,
// sort marker, visibility, order) and its title row, footer, width fitting
// and text lines per row. The data grid implements it; the settings' grid
// registry reads and writes layouts through it.

#include <QString>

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
