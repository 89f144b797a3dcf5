#pragma once

// The dialog "Свойства таблицы": which columns of a list grid show, their order
// and titles, and whether the grid shows its title row, its summary footer and
// fits its column widths to the window. It edits a copy of the layout in a
// memory table and applies it to the grid on OK; the grid is borrowed and must
// outlive the dialog.

#include "framework/forms/form_frames.h"
#include "framework/grid_tools/db_grid_check.h"

#include <QHash>
#include <QPointer>

class QCheckBox;
class QToolButton;
class TImageList;

class TFormGridProperty : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormGridProperty(QWidget *parent = nullptr);
    ~TFormGridProperty() override;

    // Loads the grid's columns in their current order and its options.
    void SetGrid(TDBGridEh *grid);
    TDBGridEh *Grid() const { return m_grid; }

    TDBGridCheck *DBGridColumns = nullptr;
    TMemTable *MemTblColumns = nullptr;
    TDataSource *DSColumns = nullptr;
    TIntegerField *MemTblColumnsRecNo = nullptr;
    TStringField *MemTblColumnsFieldName = nullptr;
    TStringField *MemTblColumnsDisplayLabel = nullptr;
    TIntegerField *MemTblColumnsVisible = nullptr;
    TBooleanField *MemTblColumnsAlwaysTrue = nullptr;
    TImageList *ImageListCheck = nullptr;
    QWidget *PnlProperties = nullptr;
    QCheckBox *CheckShowTitle = nullptr;
    QCheckBox *CheckShowFooter = nullptr;
    QCheckBox *CheckFitColWidths = nullptr;
    QToolButton *ToolBtnUp = nullptr;
    QToolButton *ToolBtnDown = nullptr;

    // Swap the current row with the one above / below; the current row follows.
    void ToolBtnUpClick();
    void ToolBtnDownClick();

    // OK applies the layout to the grid, or keeps the dialog open when fewer
    // than two columns would show.
    void done(int result) override;

private:
    void MemTblColumnsCalcFields(TDataSet *dataSet);
    void MemTblColumnsAfterScroll(TDataSet *dataSet);
    void MoveCurrentRow(int distance);
    // Writes the layout to the grid; false (with the error raised) when refused.
    void ApplyToGrid();

    QPointer<TDBGridEh> m_grid;
    // Titles as the grid had them, by field name: a title longer than the list
    // keeps goes back whole unless the user changed it.
    QHash<QString, QString> m_titles;
};

// Shows the dialog for the grid; true when closed with OK (the grid then has the new layout).
bool ShowGridProperties(TDBGridEh *grid);
