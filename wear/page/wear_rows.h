#pragma once

// The statements that create and delete a structure's wear rows (DmgData, DmgParam, DmgExtra), as plain
// routines over the working database: the wear page and its dialogs call them inside their command's
// transaction, the tests call them without a window. Every value is a bound parameter; the element lists
// are bound one by one.

#include <QList>
#include <QString>

#include <optional>

class TDatabase;

// The years a new element row starts from: the bridge's building year and the year of its current
// inspection (-1 when not given).
struct TWearYears
{
    int Building = -1;
    int Inspection = -1;
};

// One element row to create.
struct TElementRow
{
    qint32 Bridge = 0;
    qint16 BldSup = -1;
    qint16 Element = 0;
    qint16 SubElement = 0;
    int InputMethod = 0;
    std::optional<double> Factor; // none: NULL
    bool ManualClass = false;     // the element's wear is entered by hand (class 10)
};

enum class TInsertOutcome
{
    Inserted,
    AlreadyExists, // a row of that key stands
};

// Inserts the row: method 4 without a wear, a change mode of -1 and no years; another method with the
// wear 0, the change mode 2 for an element of manual class (1 otherwise) and the years, unless the
// inspection comes before the building. A row of that key gives AlreadyExists; any other failure raises.
TInsertOutcome InsertElementRow(TDatabase *db, const TElementRow &row, const TWearYears &years);

// Every wear row and value of the bridge.
void DeleteBridgeWearRows(TDatabase *db, qint32 bridge);
// The rows of the elements of one part; DmgExtra loses the values of `extraElements`.
void DeletePartWearRows(TDatabase *db, qint32 bridge, qint16 bldSup, const QList<qint16> &elements,
                        const QList<qint16> &extraElements);
