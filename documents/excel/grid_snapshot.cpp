#include "documents/excel/grid_snapshot.h"

#include "platform/grid/db_grid.h"
#include "platform/text/format.h"

#include <QLocale>

#include <cmath>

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

// True when `text` is `value` in the number format: its digits, with the settings' separators, rounded to the
// format's decimals.
bool ShowsNumber(const QString &text, double value, const QString &format)
{
    QString plain = text;
    plain.remove(FormatSettings().ThousandSeparator);
    plain.replace(DecimalSeparator(), u'.');
    bool ok = false;
    const double shown = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return false;
    const qsizetype point = format.indexOf(u'.');
    int decimals = 0;
    for (qsizetype i = point < 0 ? format.size() : point + 1; i < format.size(); ++i)
        if (format[i] == u'0' || format[i] == u'#')
            ++decimals;
    // Half a unit of the last decimal, and a little for the binary value.
    const double unit = std::pow(10.0, -decimals);
    return std::fabs(shown - value) <= unit / 2 + 1e-9 * std::max(1.0, std::fabs(value));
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
        if (const TField *field = column->Field()) {
            out.DataType = field->DataType();
            if (field->DisplayFormat() != QStringLiteral("@"))
                out.NumberFormat = field->DisplayFormat();
        }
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
            const TField *field = shown ? grid->Column(i)->Field() : nullptr;
            // A lookup and a text of the field's own (a kilometre) stay texts.
            if (field && !field->Lookup() && field->DisplayFormat() != QStringLiteral("@")) {
                // A number goes to the sheet as a number only where the grid shows it, in its plain form or in
                // the field's format.
                const QVariant value = dataSet->RowValue(row, field);
                const QString &text = texts.back();
                if (!value.isNull() && !text.isEmpty()
                    && (column.NumberFormat.isEmpty() ? PlainText(column.DataType, value) == text
                                                      : ShowsNumber(text, value.toDouble(), column.NumberFormat)))
                    number = value.toDouble();
            }
            values.append(number);
        }
        snapshot.Rows.push_back(std::move(texts));
        snapshot.Values.push_back(std::move(values));
    }
    return snapshot;
}
