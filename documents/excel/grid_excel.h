#pragma once

// The spreadsheet document of a list grid: the title over the columns, one or two header rows from the column
// titles ("upper|lower" titles share a merged upper cell), road and region group rows, the rows, the footer,
// widths capped at 40, frozen and repeated header rows and the page setup. A pure layout from a grid snapshot into
// a TExcelReport; saving and showing are the dialog's.

#include "documents/excel/grid_snapshot.h"

#include <QString>

#include <functional>
#include <vector>

class TExcelProperty;
class TExcelReport;

// What the document holds, for the action line.
struct TGridExcelResult
{
    int Columns = 0;
    int LastRow = 0;
    qint64 Characters = 0;
    // Records left out because the sheet has no more rows, and columns beyond the sheet's last one.
    int CutRows = 0;
    int CutColumns = 0;
};

// The right footer of every page.
QString GridExcelFooter();
// The group row text of a value of the field "Way_Name" ("а/д " + value) or "Reg_Name" (+ " район" after a
// final "й"); other fields as they are.
QString GridGroupText(const QString &fieldName, const QString &value);
// The indexes of the visible snapshot columns of "Way_Name" (unless groupByWay is off) and "Reg_Name" (unless
// groupByRegion is off), in the grid's order.
std::vector<int> GridGroupColumns(const TGridSnapshot &grid, bool groupByWay, bool groupByRegion);

// Fills the active sheet of a created report. progress (when set) is called at each step with its text and may
// throw to stop. maxRows limits the sheet's rows (0: the format's); the records that do not fit are counted in
// the result. Raises EOfficeError when there is no column to export.
TGridExcelResult ExportGridToExcel(const TGridSnapshot &grid, TExcelReport &report, const TExcelProperty &settings,
                                   const QString &title, const std::function<void(const QString &)> &progress,
                                   const std::vector<int> &groupColumns, int maxRows = 0);
