#pragma once

// The data grid with a check column: the cells of the column bound to
// CheckField show a check picture (image 0 unchecked, 1 checked) on the rows
// whose TestField is true, and a click or Space toggles the value between 1
// and 0. The grid also keeps the current record on its visible row around a
// walk over the dataset (SaveRowPosition / RestoreRowPosition).
//
// The fields belong to the grid's dataset and the image list to whoever made
// it; the grid only refers to them and forgets a field whose dataset dropped
// it or was destroyed, and an image list that was destroyed.

#include "platform/grid/db_grid.h"

#include <QPointer>

#include "platform/ui/image_list.h"

// The picture of a check value: below 0 counts as 0 (unchecked), above 1 as 1 (checked).
int CheckImageIndex(const QVariant &value);
// The value a toggle writes: 1 for 0 (and for no value), 0 for anything else.
int ToggledCheckValue(const QVariant &value);

// What RestoreRowPosition does, worked out from the grid's rows and the records
// after the current one. `gridRow` is the remembered row numbered from 1 below
// the title row; n = data rows (visible rows less footer rows, at least 1) less
// gridRow. When n equals `recordsAfter`, the dataset moves forward n records and
// the caller moves back n after resuming screen updates; otherwise the dataset
// moves forward as far as it can up to n records and back the same number at
// once, and the caller has nothing to move.
struct TRowRestoreMoves
{
    int Forward = 0;         // records to move forward (as far as the dataset goes)
    bool BackAtOnce = false; // move back by the distance actually moved
    int Returned = 0;        // what the caller moves back after resuming updates
};
TRowRestoreMoves RowRestoreMoves(int visibleRows, int footerRows, int gridRow, int recordsAfter);

class TDBGridCheck : public TDBGridEh
{
    Q_OBJECT
public:
    explicit TDBGridCheck(QWidget *parent = nullptr);
    ~TDBGridCheck() override;

    // A Boolean field: a row has a check only while it is true.
    TField *TestField() const;
    void SetTestField(TField *field);
    // The integer field shown as a check.
    TField *CheckField() const;
    void SetCheckField(TField *field);
    TImageList *CheckImageList() const { return m_checkImageList; }
    void SetCheckImageList(TImageList *images);

    // A cell (dataset row, grid column) of the check field's column on a row whose
    // test field is true, with the image list set.
    bool IsCheckCell(int row, int column) const;
    // Toggles the current record's check and posts it; nothing when the check
    // field is read only. True when the value changed.
    bool ToggleCheck();

    // Remembers the grid row of the current record before a walk over the dataset.
    void SaveRowPosition();
    // After the walk and a locate of the record, with screen updates still
    // suspended: moves the dataset so that the grid shows the record on the
    // remembered row once the caller resumes updates and moves the dataset
    // back by the returned count.
    int RestoreRowPosition();

protected:
    bool DrawDataCell(QPainter *painter, const QRect &rect, int row, int column, TGridDrawState state) override;
    bool CellClicked(int row, int column) override;
    bool CellKeyPressed(QKeyEvent *event) override;
    bool CanEditCell(int row, int column) const override;

private:
    // A field of a dataset, forgotten once the dataset no longer lists it.
    struct TFieldRef
    {
        TField *Field = nullptr;
        QPointer<TDataSet> Owner;
        bool Owned = false;
        void Set(TField *field);
        TField *Get();
    };
    // The current cell when it is a check cell.
    bool CurrentIsCheckCell() const;

    mutable TFieldRef m_testField;
    mutable TFieldRef m_checkField;
    QPointer<TImageList> m_checkImageList;
    int m_savedRow = 1;
};
