/*
 * Paints a check picture in the cells that qualify and turns a click or Space there into a
 * toggled, posted value. IsCheckCell is the one test that painting, clicks, keys and editing
 * share; a cell that fails it is left to TDBGridEh. The field references are checked against their
 * dataset on each read, so a dropped field simply ends the check behaviour. SaveRowPosition has to
 * run before the dataset walk and RestoreRowPosition after it, with m_savedRow carrying the row
 * between them.
 */
#include "framework/grid_tools/db_grid_check.h"

#include "platform/ui/image_list.h"
#include "platform/ui/slot_guard.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

int CheckImageIndex(const QVariant &value)
{
    return std::clamp(value.toInt(), 0, 1);
}

int ToggledCheckValue(const QVariant &value)
{
    return value.toInt() == 0 ? 1 : 0;
}

TRowRestoreMoves RowRestoreMoves(int visibleRows, int footerRows, int gridRow, int recordsAfter)
{
    // With 12 visible rows, 1 footer row and gridRow 4, n is 11 - 4 = 7. If 7 records follow,
    // Forward and Returned are both 7; if only 3 follow, Forward is 3 and the move back is made at
    // once.
    const int n = std::max(1, visibleRows - footerRows) - gridRow;
    TRowRestoreMoves moves;
    if (n == recordsAfter) {
        moves.Forward = n;
        moves.Returned = n;
    } else {
        // A gridRow beyond the data rows makes n negative and gives no move. The inner max keeps
        // the upper bound from falling below 0, which std::clamp does not allow.
        moves.Forward = std::clamp(n, 0, std::max(recordsAfter, 0));
        moves.BackAtOnce = true;
    }
    return moves;
}

void TDBGridCheck::TFieldRef::Set(TField *field)
{
    Field = field;
    Owner = field ? field->DataSet() : nullptr;
    // A QPointer reads null both for a field that had no dataset and for a dataset since
    // destroyed; Owned tells the two apart.
    Owned = Owner != nullptr;
}

// The lookup compares addresses only, so a stale Field is not dereferenced. A field set without a
// dataset is returned unchecked.
TField *TDBGridCheck::TFieldRef::Get()
{
    // The dataset frees its fields when it is destroyed, clears its persistent
    // fields or closes with default fields: the pointer is then stale.
    if (Field && Owned && (!Owner || !Owner->Fields().contains(Field)))
        Set(nullptr);
    return Field;
}

TDBGridCheck::TDBGridCheck(QWidget *parent)
    : TDBGridEh(parent)
{}

TDBGridCheck::~TDBGridCheck() = default;

TField *TDBGridCheck::TestField() const
{
    // The reference is mutable because even this const read may forget a stale field.
    return m_testField.Get();
}

void TDBGridCheck::SetTestField(TField *field)
{
    m_testField.Set(field);
    viewport()->update();
}

TField *TDBGridCheck::CheckField() const
{
    return m_checkField.Get();
}

void TDBGridCheck::SetCheckField(TField *field)
{
    m_checkField.Set(field);
    viewport()->update();
}

void TDBGridCheck::SetCheckImageList(TImageList *images)
{
    m_checkImageList = images;
    viewport()->update();
}

bool TDBGridCheck::IsCheckCell(int row, int column) const
{
    TField *test = TestField();
    TField *check = CheckField();
    TDataSet *dataSet = DataSet();
    if (!test || !check || !m_checkImageList || !dataSet || !dataSet->Active())
        return false;
    // The row count is asked only after the dataset is known to be active.
    if (column < 0 || column >= ColumnCount() || row < 0 || row >= dataSet->DisplayRowCount())
        return false;
    if (Column(column)->Field() != check)
        return false;
    return dataSet->RowValue(row, test).toBool();
}

bool TDBGridCheck::CurrentIsCheckCell() const
{
    TDataSet *dataSet = DataSet();
    return dataSet && dataSet->Active() && IsCheckCell(dataSet->DisplayRow(), SelectedIndex());
}

bool TDBGridCheck::ToggleCheck()
{
    TField *check = CheckField();
    TDataSet *dataSet = DataSet();
    if (!check || check->ReadOnly() || !dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return false;
    dataSet->Edit();
    check->SetAsInteger(ToggledCheckValue(check->Value()));
    // Posting refreshes the rows; the record stays on the row the user clicked.
    const int row = CurrentVisibleRow();
    dataSet->Post();
    SetCurrentVisibleRow(row);
    return true;
}

void TDBGridCheck::SaveRowPosition()
{
    // Stored counting from 1, as RowRestoreMoves expects; RestoreRowPosition takes the 1 off
    // again.
    m_savedRow = CurrentVisibleRow() + 1;
}

int TDBGridCheck::RestoreRowPosition()
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active() || dataSet->RecNo() == 0)
        return 0;
    const TRowRestoreMoves moves =
        RowRestoreMoves(VisibleRowCount(), FooterRowCount(), m_savedRow, dataSet->RecordCount() - dataSet->RecNo());
    const int moved = moves.Forward > 0 ? dataSet->MoveBy(moves.Forward) : 0;
    // The way back uses the distance really moved, which may be shorter than the one asked for at
    // the end of the data.
    if (moves.BackAtOnce && moved > 0)
        dataSet->MoveBy(-moved);
    // The rows on screen are the grid's window, not the dataset's: set it so the
    // record stands on its row once the caller has moved back.
    SetCurrentVisibleRow(m_savedRow - 1 + moves.Returned);
    // With m_savedRow 4 and Returned 7 the row set above is 3 + 7 = 10, and the caller's 7 records
    // back bring it to row 3, the saved one counted from 0.
    return moves.Returned;
}

bool TDBGridCheck::DrawDataCell(QPainter *painter, const QRect &rect, int row, int column, TGridDrawState state)
{
    if (!IsCheckCell(row, column))
        return TDBGridEh::DrawDataCell(painter, rect, row, column, state);
    // The cell's background as the grid gives it to its other cells.
    QColor background = palette().color(QPalette::Base);
    if (state & (gdMarked | gdSelected)) {
        const bool strong = (state & gdMarked) || (state & gdFocused);
        background = palette().color(strong ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        if ((state & gdMarked) && (state & gdSelected))
            background = background.darker(125);
    }
    // The handler runs after the default colours so that it can override them. Its font change has
    // no effect here, as the cell shows only a picture.
    if (OnGetCellParams) {
        QFont font = this->font();
        OnGetCellParams(this, row, Column(column), state, font, background);
    }
    painter->fillRect(rect, background);
    const int x = rect.left() + (rect.width() - m_checkImageList->Width()) / 2;
    const int y = rect.top() + (rect.height() - m_checkImageList->Height()) / 2;
    m_checkImageList->Draw(painter, x, y, CheckImageIndex(DataSet()->RowValue(row, CheckField())));
    return true;
}

bool TDBGridCheck::CellClicked(int row, int column)
{
    TDataSet *dataSet = DataSet();
    // ToggleCheck works on the current record, so only a click on the current cell may reach it;
    // elsewhere it would change another row.
    if (!dataSet || column != SelectedIndex() || row != dataSet->DisplayRow() || !IsCheckCell(row, column))
        return TDBGridEh::CellClicked(row, column);
    Guard(this, [&] { ToggleCheck(); });
    return true;
}

bool TDBGridCheck::CellKeyPressed(QKeyEvent *event)
{
    if (!CurrentIsCheckCell())
        return TDBGridEh::CellKeyPressed(event);
    // Shift is left out of the mask, so Shift+Space toggles as well, while Ctrl or Alt with Space
    // goes on to the base grid.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_Space && mods == Qt::NoModifier) {
        Guard(this, [&] { ToggleCheck(); });
        return true;
    }
    // Swallowed with any modifiers, so the base grid does not get it for a check cell.
    if (event->key() == Qt::Key_Backspace)
        return true;
    // A typed character would start editing the value; the check cell takes none.
    const QString text = event->text();
    if (mods == Qt::NoModifier && !text.isEmpty() && text.at(0).isPrint())
        return true;
    return TDBGridEh::CellKeyPressed(event);
}

bool TDBGridCheck::CanEditCell(int row, int column) const
{
    return !IsCheckCell(row, column) && TDBGridEh::CanEditCell(row, column);
}
