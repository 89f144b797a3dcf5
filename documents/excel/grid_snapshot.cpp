#include "documents/excel/grid_snapshot.h"

#include "platform/grid/db_grid.h"

TGridSnapshot SnapshotGrid(const TDBGridEh *grid)
{
    TGridSnapshot snapshot;
    if (!grid)
        return snapshot;
    const int count = grid->ColumnCount();
    snapshot.Columns.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const TColumnEh *column = grid->Column(i);
        TGridSnapshotColumn out;
        out.Title = column->Title.Caption;
        out.FieldName = column->FieldName();
        if (const TField *field = column->Field())
            out.DataType = field->DataType();
        out.Visible = column->Visible();
        out.Pictures = column->ImageList != nullptr;
        if (grid->FooterRowCount() > 0 && out.Visible && !out.Pictures)
            out.Footer = column->FooterText();
        snapshot.Columns.push_back(out);
    }
    snapshot.FooterRowCount = grid->FooterRowCount();
    TDataSet *dataSet = grid->DataSet();
    if (!dataSet || !dataSet->Active())
        return snapshot;
    // Rows are read by index, as the HTML export does: the dataset stays where the user left it.
    const int rows = dataSet->DisplayRowCount();
    snapshot.Rows.reserve(std::size_t(rows));
    for (int row = 0; row < rows; ++row) {
        QStringList texts;
        texts.reserve(count);
        for (int i = 0; i < count; ++i) {
            const TGridSnapshotColumn &column = snapshot.Columns[std::size_t(i)];
            texts.append(column.Visible && !column.Pictures ? grid->Column(i)->DisplayText(row) : QString());
        }
        snapshot.Rows.push_back(std::move(texts));
    }
    return snapshot;
}
