#pragma once

// What the wear model reads and writes, kept behind one interface so that the
// calculators run over the wear form's tables, over another bridge's rows or
// over an in-memory fake alike. The model calls it on the main thread only;
// an implementation may move a shared cursor, and callers that must keep the
// user's position bookmark it first.

#include <QList>
#include <QString>

#include <optional>

// The key of a DmgData row.
struct TDmgKey
{
    qint32 Bridge = 0;
    qint16 BldSup = -1;
    qint16 Element = 0;

    friend bool operator==(const TDmgKey &, const TDmgKey &) = default;
};

// A DmgData row as the model reads it; a null field is an empty optional.
struct TDmgDataRow
{
    TDmgKey Key;
    qint16 SubElement = 0;
    std::optional<int> StartYear;
    std::optional<int> InputYear;
    std::optional<int> InputMethod;
    std::optional<double> InputDamage;
    std::optional<double> Factor;
    std::optional<double> CalcDamage;
    std::optional<double> Uo;
    std::optional<double> To;
    std::optional<double> Lambda;
    std::optional<int> ChangeOfDamage;
};

// A "$DmgNorm" row.
struct TDmgNormRow
{
    qint16 Elem = 0;
    std::optional<int> WayCategory;
    std::optional<double> U1;
    std::optional<double> U2;
    std::optional<double> U3;
    std::optional<double> L;
    std::optional<int> To;
};

// The norms of an element for a road category class, whatever the rows' order.
struct TDmgNormLookup
{
    enum TOutcome
    {
        NoRows,  // the element has no norms
        NoMatch, // rows by class only, none for this class
        Found,
    };
    TOutcome Outcome = NoRows;
    TDmgNormRow Row;
};

// Picks the norm row from the rows of one element: the row of the class, else
// the row valid for every class; rows that all name another class are NoMatch.
TDmgNormLookup LookupDmgNorm(const QList<TDmgNormRow> &elementRows, int roadCategoryClass);

// The wear-function limits of the wear settings.
struct TWearLimits
{
    double MinIndex = 0.0001;
    double MaxIndex = 0.05;
    double MinDeviation = 0.75;
    double MaxDeviation = 1.25;
};

// The fields of a DmgData row the model stores into.
enum class TDmgField
{
    Uo,
    To,
    Lambda,
    CalcDamage
};

struct TDmgValueChange
{
    TDmgField Field;
    std::optional<double> Value; // empty: set the field to null
};

// The changes written into a row as the table would hold them.
void ApplyDmgValueChanges(TDmgDataRow &row, const QList<TDmgValueChange> &changes);

// Which grid of the wear page a composite's children are listed in.
enum class TDmgGrid
{
    SubElements,
    Buildings,
    Supports,
    SupportParts
};

class IWearData
{
public:
    virtual ~IWearData() = default;

    // The bridge whose wear tree is being evaluated.
    virtual qint32 CurrentBridge() const = 0;
    // 1 for road categories 1 and 2, 2 for 3 to 5, -1 otherwise.
    virtual int RoadCategoryClass() const = 0;
    // The calculation year (latest input year of the structure) and the wear module's current year.
    virtual int CalcYear() const = 0;
    virtual int GetCurrentYear() const = 0;
    virtual TWearLimits WearLimits() const { return {}; }
    virtual bool ShowNormLevels() const { return true; }
    virtual int DmgDiagramLength() const { return 56; }

    // The row of (bridge, part, element), positioning the table on it; none when absent.
    virtual std::optional<TDmgDataRow> LocateDmgData(const TDmgKey &key) = 0;
    // The element's class in "$DmgElem"; 0 when the element is unknown.
    virtual int DmgClassOf(qint16 element) = 0;
    // "$DmgNorm" for the element (or characteristic) and road category class.
    virtual TDmgNormLookup FindDmgNorm(qint16 elem, int roadCategoryClass) = 0;

    // Stores the changed fields into the row; called only with fields that change.
    // `composite` rows are posted at once, leaf rows may wait for the next move.
    virtual void WriteDmgValues(const TDmgKey &key, const QList<TDmgValueChange> &changes, bool composite) = 0;
    // The structure's current wear (element 1) into its state record.
    virtual void SetStateDamage(double wear) = 0;
    // The current wear of a main part as its structure-level value.
    virtual void WriteBridgeExtraValue(qint16 element, int valueNo, double value) = 0;

    // The page's reactions to the tree; a form-less evaluation ignores them.
    virtual void GotoElement(qint16 /*element*/, qint16 /*bldSup*/) {}
    virtual void LocateGridRow(TDmgGrid /*grid*/, qint32 /*key*/) {}
    // The key of the current row of the grid (element code, span, support or
    // part number); 0 when the grid has none.
    virtual qint32 GridRowKey(TDmgGrid /*grid*/) { return 0; }
    // A message the model raises ("Неверный класс элемента"); shown with an OK button.
    virtual void ShowModelError(const QString &text, const QString &caption);
};
