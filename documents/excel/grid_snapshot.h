#pragma once

// What a list grid shows, taken once: its columns (title, field, type, visibility, pictures, footer text) and the
// display text of every row. The spreadsheet layout works on this alone, so it runs without a window or a
// database.

#include "platform/db/dataset.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

class TDBGridEh;

struct TGridSnapshotColumn
{
    QString Title;
    QString FieldName;
    TFieldType DataType = ftString;
    bool Visible = true;
    bool Pictures = false;
    QString Footer;
    // The number format of the column's number cells, as its field shows numbers ("0.00"); empty for the plain
    // form of the type.
    QString NumberFormat;
};

struct TGridSnapshot
{
    std::vector<TGridSnapshotColumn> Columns;
    // Rows[r][c] is the text of column c; columns that are hidden or draw pictures hold nothing.
    std::vector<QStringList> Rows;
    // Values[r][c] is the number (a double; dates and times as day numbers) that the text of a number, date or
    // time column shows, in the plain form or in the column's NumberFormat; null where the column shows a text of
    // its own (a kilometre, a lookup, "***") or is empty.
    // Rows without an entry here are texts only.
    std::vector<QVariantList> Values;
    int FooterRowCount = 0;
};

// The grid's columns in their order and its dataset's rows as the grid shows them; the dataset does not move.
TGridSnapshot SnapshotGrid(const TDBGridEh *grid);
