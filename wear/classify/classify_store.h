#pragma once

// What a classification dialog reads and stores for its element: the parameters (DmgParam) and the extra values
// (DmgExtra) of one element in one part of a structure. A dialog's OK writes all of it in one transaction, so a
// failure leaves every table as it was. Every value is a bound parameter.

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class TDatabase;

// The element whose wear the dialog enters: the structure, the part of the wear row and the element.
struct TDmgDialogKey
{
    qint32 Bridge = 0;
    qint16 Part = -1;
    qint16 Element = 0;
};

// One OK of a dialog. The old rows go only when the flags say so; zero extra values are not stored.
struct TDmgDialogWrite
{
    bool DeleteParams = false;
    QList<QPair<QString, int>> Params;
    bool DeleteExtras = false;
    QList<QPair<int, double>> Extras;
};

void WriteDmgDialogValues(TDatabase *db, const TDmgDialogKey &key, const TDmgDialogWrite &write);

// The stored parameters of the element: (number right-trimmed, value) in the order they were stored.
QList<QPair<QString, int>> ReadDmgDialogParams(TDatabase *db, const TDmgDialogKey &key);
// One extra value; 0 when there is none.
double ReadDmgDialogExtra(TDatabase *db, const TDmgDialogKey &key, int valueNo);
// Every extra value of the element as (number, value), ordered by number.
QList<QPair<int, double>> ReadDmgDialogExtras(TDatabase *db, const TDmgDialogKey &key);
// The entered wear of the element's row; none when the row has no value.
std::optional<double> ReadDmgInputDamage(TDatabase *db, const TDmgDialogKey &key);
