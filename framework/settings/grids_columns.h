#pragma once

// The layouts of the list grids the user arranged: which columns show, their
// order, titles and sort markers, titles row, footer, width fitting and text
// lines per row. One object, owned by the settings, knows every registered grid
// and turns all their layouts into one byte array (the published "Data"), which
// the settings store as a binary value.
//
// Data layout (strings are Windows-1251 after a 1-byte length, at most 255):
//   u8 grid count; per grid: name, u8 column count, u8 titles, u8 footer,
//   u8 fit widths, u8 row lines; per column: field name, title,
//   u8 sort marker (0 none, 1 down, 2 up), u8 visible.

#include "platform/grid/grid_layout.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class TGridsColumns : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QByteArray Data READ GetData WRITE SetData)
public:
    explicit TGridsColumns(QObject *parent = nullptr);
    ~TGridsColumns() override;

    // True when `grid` is registered. Another registered grid with the same
    // name met first raises Exception "Дублируется Grid.Name".
    bool IsRegistered(const IGridLayout *grid) const;
    IGridLayout *FindGrid(const QString &name) const;
    void RegisterGrid(IGridLayout *grid);
    void UnregisterGrid(IGridLayout *grid);
    int Count() const { return int(m_grids.size()); }

    QByteArray GetData() const;
    // Applies the stored layouts to the registered grids whose name and column
    // count still match; a short or damaged array stops quietly, keeping what
    // was applied. The layout of a grid not registered yet is kept: the grid
    // takes it when registered, and GetData gives it back unchanged until then.
    void SetData(const QByteArray &data);
    // Whether the stored layout kept for a grid of that name not registered yet sorts by a column: a form
    // that makes the grid later knows whether its query's order depends on it.
    bool PendingLayoutSorts(const QString &name) const;

private:
    struct TPendingLayout
    {
        QString Name;
        QByteArray Record;
        bool Sorts = false; // a column of the record has a sort marker
    };
    void ApplyLayouts(const QByteArray &data, bool keepUnknown);

    QList<IGridLayout *> m_grids;
    QList<TPendingLayout> m_pending;
};

// The program-wide registry of grids (the settings' object), for the grids'
// own use; nullptr before the settings exist.
TGridsColumns *GlobalGridsColumns();
bool IsGridRegistered(const IGridLayout *grid);
