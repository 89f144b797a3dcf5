#pragma once

// What the span and support dialogs write on OK, as plain routines over the working database: a new span
// with its values and bearing parts, a new support with its values, and the edit of either (type, input
// method, number, values; a renumbering moves the nested rows in all three tables, a pedestal switch inserts
// or deletes the pedestal). Each runs in one transaction: "already exists" met on the way, or any other
// failure, changes no table. Every value is bound.

#include "wear/page/wear_rows.h"

#include <QList>

#include <array>
#include <functional>

class TDatabase;

// What a write needs of the page: the bridge, the years of new rows and which elements are of manual class.
struct TPartContext
{
    qint32 Bridge = 0;
    TWearYears Years;
    std::function<bool(qint16 element)> ManualClass;
};

struct TSpanData
{
    qint16 No = 0;
    qint16 Type = 0;
    int Method = 0;
    double Length = 0;
    double BeamHeight = 0;
    double SlabWidth = 0;
    double ConsolesWidth = 0;
    friend bool operator==(const TSpanData &, const TSpanData &) = default;
};

struct TSupportData
{
    qint16 No = 0;
    qint16 Type = 0;
    int Method = 0;
    double Extra = 0;
    double PriceFactor = 0;
    int SpanType = 1;
    int Pedestals = 1;
    std::array<double, 4> Shares{}; // cross bar, closet walls, leantoes, pedestals
    friend bool operator==(const TSupportData &, const TSupportData &) = default;
};

enum class TPartOutcome
{
    Written,
    AlreadyExists, // the number is taken: nothing written
    Unchanged,     // nothing to write
};

// The rows of the span's or support's nested elements as the tree holds them.
struct TNestedElements
{
    QList<qint16> Nested;  // below the span or support
    QList<qint16> Bearing; // the bearing-part group 3001 of the span and what is below it
    // The support's parts node's characteristic (4410 ... 4950), -1 without one.
    qint16 PartsCharacteristic = -1;
};

TPartOutcome CreateSpanRows(TDatabase *db, const TPartContext &context, const TSpanData &span);
TPartOutcome EditSpanRows(TDatabase *db, const TPartContext &context, const TSpanData &before, const TSpanData &after,
                          const TNestedElements &nested);
TPartOutcome CreateSupportRows(TDatabase *db, const TPartContext &context, const TSupportData &support);
TPartOutcome EditSupportRows(TDatabase *db, const TPartContext &context, const TSupportData &before,
                             const TSupportData &after, const TNestedElements &nested);

// One numbered value of a part moved to its new number and given its new value: inserted when it was 0,
// deleted when it becomes 0, updated otherwise; nothing when neither changed.
void SaveExtraValueChange(TDatabase *db, qint32 bridge, qint16 element, qint16 oldNo, int valueNo, qint16 newNo,
                          double newValue, double oldValue);
