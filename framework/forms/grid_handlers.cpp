/*
 * Supplies the grid behaviour that forms share: sorting by column titles, colouring of
 * bridge-state cells, and drawing of a picture column with wrapped text beside it. BindGrid
 * attaches the handlers a form asks for, and the grid's events then drive them. Title clicks,
 * column moves and ResortGrid all end in ResortGridQuery, which remembers the current record's key
 * before the query is sorted again. The colouring and picture handlers read the configuration on
 * each call and do nothing when their option is off.
 */
#include "framework/forms/grid_handlers.h"

#include "framework/forms/form_any.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/settings/config.h"
#include "framework/settings/tcolor.h"
#include "platform/db/dataset.h"
#include "platform/ui/image_list.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace {

// Re-sorts the grid's query for a column, keeping the record by the value of
// its first field when that is a plain data field.
void ResortGridQuery(TDBGridEh *grid, int column)
{
    // The cast gives null for a dataset that is not a TQuery, so such grids are left unsorted.
    auto *query = grid ? qobject_cast<TQuery *>(grid->DataSet()) : nullptr;
    if (!query)
        return;
    // Both stay empty when the query is closed, has no fields, or starts with a calculated,
    // lookup, blob or memo field; ResortQuery is still called then. The value has to be read
    // before that call, while the current record is still the one to keep.
    QVariant keyValue;
    QString keyFieldName;
    if (query->Active() && query->FieldCount() > 0) {
        const TField *first = query->Field(0);
        if (!first->Calculated() && !first->Lookup() && first->DataType() != ftBlob && first->DataType() != ftMemo) {
            keyFieldName = first->FieldName();
            keyValue = first->Value();
        }
    }
    ResortQuery(column, grid, query, keyValue, keyFieldName);
}

} // namespace

std::optional<quint32> BridgeStateCellColor(const QString &fieldName, const QVariant &value)
{
    // This test comes first, so a field name holding both "Estimation" and "Damage" is coloured by
    // its first character and not by the thresholds.
    if (fieldName.contains(QStringLiteral("Estimation"))) {
        const QString text = value.isNull() ? QString() : value.toString();
        if (text.isEmpty())
            return std::nullopt;
        // Only the first character counts, so "2" and "2.5" get the same colour. The letters are
        // matched in lower case; a capital one falls to the default and gets no colour.
        switch (text.at(0).unicode()) {
        case u'1':
        case u'а':
            return 0xC0C0FFu;
        case u'2':
        case u'н':
            return 0xE0E0FFu;
        case u'3':
        case u'у':
            return 0xE0FFFFu;
        case u'4':
        case u'х':
            return 0xE0FFE0u;
        default:
            return std::nullopt;
        }
    }
    if (fieldName.contains(QStringLiteral("Damage")) && !fieldName.contains(QStringLiteral("DamageScore"))) {
        if (value.isNull())
            return std::nullopt;
        bool ok = false;
        const double x = value.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        // The comparisons are strict and run from the highest down: 50 falls in the second band,
        // 25 in the third, and 7.5 or less, zero and negatives included, in the last. In $00BBGGRR
        // order 0xC0C0FF is a light red and 0xE0FFE0 a light green.
        if (x > 50)
            return 0xC0C0FFu;
        if (x > 25)
            return 0xE0E0FFu;
        if (x > 7.5)
            return 0xE0FFFFu;
        return 0xE0FFE0u;
    }
    return std::nullopt;
}

std::optional<quint32> BridgeStateCellColor(const QString &fieldName, const TField *field)
{
    if (!field)
        return std::nullopt;
    return BridgeStateCellColor(fieldName, field->Value());
}

// ---- TFormAny's grid handlers ----

void TFormAny::GetCellParamsBridgeStateColor(TDBGridEh *grid, int row, TColumnEh *column, TGridDrawState state,
                                             QColor &background)
{
    TVelmarodConfig *config = GetConfig();
    if (!config || !config->UseColorBridgeStateView() || !column)
        return;
    // Selected and marked cells keep their highlight; a state colour would hide the selection.
    if (state & (gdSelected | gdMarked) || background == grid->palette().color(QPalette::Highlight))
        return;
    TField *field = column->Field();
    if (!field)
        return;
    // The value is taken for the row being painted, which need not be the dataset's current
    // record.
    const auto color = BridgeStateCellColor(column->FieldName(), field->DataSet()->RowValue(row, field));
    if (color)
        background = TColorToQColor(TColor(*color));
}

void TFormAny::DBGridEHTitleBtnClick(TDBGridEh *grid, int column, TColumnEh *columnObject)
{
    if (!grid || !columnObject)
        return;
    // Clicks on one title cycle through none, down, up and back to none.
    switch (columnObject->Title.SortMarker) {
    case smNoneEh:
        columnObject->Title.SortMarker = smDownEh;
        break;
    case smDownEh:
        columnObject->Title.SortMarker = smUpEh;
        break;
    case smUpEh:
        columnObject->Title.SortMarker = smNoneEh;
        break;
    }
    // The grid gets the new marker before the query is sorted again.
    grid->SetColumnSortMarker(column, columnObject->Title.SortMarker);
    ResortGridQuery(grid, column);
}

void TFormAny::DBGridColumnMoved(TDBGridEh *grid, int, int to)
{
    // The column is looked up by the place it was dropped at, not the one it came from.
    ResortGridQuery(grid, to);
}

void TFormAny::ResortGrid(TDBGridEh *grid)
{
    ResortGridQuery(grid, 1);
}

// Returns true only where it has painted the cell itself: the picture in column 0 and the wrapped
// text in column 1. Other columns, or the option being off, give false with nothing painted.
bool TFormAny::GridPictureDrawColumnCell(TDBGridEh *grid, QPainter *painter, const QRect &rect, int row, int column,
                                         TColumnEh *columnObject, TGridDrawState state)
{
    TVelmarodConfig *config = GetConfig();
    if (!config || !config->ShowPicture() || !columnObject)
        return false;
    if (column == 0) {
        painter->fillRect(rect, grid->palette().color(QPalette::Base));
        if (TImageList *images = columnObject->ImageList) {
            bool ok = false;
            // Text that is not a whole number is treated as value 0 when the picture is chosen.
            const int value = columnObject->DisplayText(row).toInt(&ok);
            const int index = GetPictureIndex(state & gdSelected, ok ? value : 0);
            // Centres a 24-pixel picture vertically: in a row 40 high it starts 8 below the top,
            // in one 20 high 2 above it.
            images->Draw(painter, rect.left() + 2, rect.top() + (rect.height() - 24) / 2, index);
        }
        return true;
    }
    if (column != 1)
        return false;
    QColor background = grid->palette().color(QPalette::Base);
    QColor text = grid->palette().color(QPalette::Text);
    if (state & (gdSelected | gdMarked)) {
        background = grid->palette().color(QPalette::Highlight);
        text = grid->palette().color(QPalette::HighlightedText);
    }
    painter->fillRect(rect, background);
    painter->setPen(text);
    painter->drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                      columnObject->DisplayText(row));
    if ((state & gdSelected) && grid->hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(grid);
        // One pixel is taken off the right and bottom so that the frame stays inside the cell.
        focus.rect = rect.adjusted(0, 0, -1, -1);
        grid->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, grid);
    }
    return true;
}

// `bindings` is a set of bit flags, tested independently, so groups can be combined in one call.
// The grid must exist when a flag is set.
void TFormAny::BindGrid(TDBGridEh *grid, int bindings)
{
    // Only columns present at this moment get clickable titles, so the columns should be set up
    // before binding.
    if (bindings & gbSorting) {
        for (const auto &column : grid->Columns())
            column->Title.TitleButton = true;
        grid->OnTitleBtnClick.Set(this, &TFormAny::DBGridEHTitleBtnClick);
        grid->OnColumnMoved.Set(this, &TFormAny::DBGridColumnMoved);
    }
    if (bindings & gbStateColors)
        grid->OnGetCellParams.Set(
            this, [this](TDBGridEh *g, int row, TColumnEh *column, TGridDrawState state, QFont &, QColor &background) {
                GetCellParamsBridgeStateColor(g, row, column, state, background);
            });
    if (bindings & gbPictures)
        grid->OnDrawColumnCell.Set(this, &TFormAny::GridPictureDrawColumnCell);
}
