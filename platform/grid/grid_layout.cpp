#include "platform/grid/grid_layout.h"

namespace {

// The column at or after `from` bound to the field; -1 when none. Columns
// before `from` are already in place, and of two columns on one field the
// first is taken first.
int FindColumnFrom(const IGridLayout *grid, int from, const QString &fieldName)
{
    for (int i = from; i < grid->ColumnCount(); ++i)
        if (grid->ColumnFieldName(i) == fieldName)
            return i;
    return -1;
}

} // namespace

TGridLayoutRules::TGridLayoutRules(IGridLayout *grid)
    : m_grid(grid)
{
    if (!m_grid)
        return;
    for (int i = 0; i < m_grid->ColumnCount(); ++i)
        m_columns.push_back({m_grid->ColumnFieldName(i), m_grid->ColumnTitle(i), m_grid->ColumnSortMarker(i),
                             m_grid->ColumnVisible(i)});
    m_showTitles = m_grid->ShowTitles();
    m_hasFooter = m_grid->HasFooter();
    m_fitColumnWidths = m_grid->FitColumnWidths();
    m_rowLines = m_grid->RowLines();
}

TGridLayoutRules::~TGridLayoutRules()
{
    if (!m_grid || m_columns.empty() || m_grid->ColumnCount() != int(m_columns.size()))
        return;
    int before = 0;
    for (const TColumn &column : m_columns)
        before += column.Visible ? 1 : 0;
    const int number = FindColumnFrom(m_grid, 0, m_columns.front().FieldName);
    if (number > 0)
        m_grid->MoveColumn(number, 0);
    if (number >= 0)
        m_grid->SetColumnVisible(0, true);
    const int shown = ShownCount();
    // A grid that never had two columns to show keeps what it has.
    if (shown < 2 && shown < before)
        Restore();
}

int TGridLayoutRules::ShownCount() const
{
    int shown = 0;
    for (int i = 0; i < m_grid->ColumnCount(); ++i)
        shown += m_grid->ColumnVisible(i) ? 1 : 0;
    return shown;
}

void TGridLayoutRules::Restore()
{
    for (int i = 0; i < int(m_columns.size()); ++i) {
        const TColumn &column = m_columns[std::size_t(i)];
        const int at = FindColumnFrom(m_grid, i, column.FieldName);
        if (at < 0)
            continue;
        if (at != i)
            m_grid->MoveColumn(at, i);
        m_grid->SetColumnTitle(i, column.Title);
        m_grid->SetColumnSortMarker(i, column.SortMarker);
        m_grid->SetColumnVisible(i, column.Visible);
    }
    m_grid->SetShowTitles(m_showTitles);
    m_grid->SetHasFooter(m_hasFooter);
    m_grid->SetFitColumnWidths(m_fitColumnWidths);
    m_grid->SetRowLines(m_rowLines);
}
