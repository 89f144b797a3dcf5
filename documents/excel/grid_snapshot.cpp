#include "documents/excel/grid_snapshot.h"

#include "platform/grid/db_grid.h"
#include "platform/text/format.h"

namespace {

// The text a plain field of the type shows for the value; empty for types that show no number.
QString PlainText(TFieldType type, const QVariant &value)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return QString::number(value.toLongLong());
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return FloatToStr(value.toDouble());
    case ftDate:
        return DateToStr(value.toDouble());
    case ftDateTime:
        return DateTimeToStr(value.toDouble());
    default:
        return {};
    }
}

} // namespace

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
    snapshot.Values.reserve(std::size_t(rows));
    for (int row = 0; row < rows; ++row) {
        QStringList texts;
        QVariantList values;
        texts.reserve(count);
        values.reserve(count);
        for (int i = 0; i < count; ++i) {
            const TGridSnapshotColumn &column = snapshot.Columns[std::size_t(i)];
            const bool shown = column.Visible && !column.Pictures;
            texts.append(shown ? grid->Column(i)->DisplayText(row) : QString());
            QVariant number;
            if (const TField *field = shown ? grid->Column(i)->Field() : nullptr) {
                // A number goes to the sheet as a number only where the grid shows it in its plain form.
                const QVariant value = dataSet->RowValue(row, field);
                if (!value.isNull() && !texts.back().isEmpty() && PlainText(column.DataType, value) == texts.back())
                    number = value.toDouble();
            }
            values.append(number);
        }
        snapshot.Rows.push_back(std::move(texts));
        snapshot.Values.push_back(std::move(values));
    }
    return snapshot;
}
