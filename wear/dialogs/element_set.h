#pragma once

// The wear element classifier ("$DmgElem" with the characteristic ranges of "$DmgDesc") held in memory for
// the element-set and characteristic dialogs, and the set of nested elements an element gets.

#include "wear/dialogs/wear_rules.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TDatabase;

struct TDmgElemInfo
{
    qint16 Id = 0;
    std::optional<qint16> Owner;
    int InputMethod = 0;
    QString Name;
    int DmgClass = 0;
    std::optional<double> DmgFactor;
    std::optional<qint16> Recommendation;
};

class TDmgCatalog
{
public:
    // Reads "$DmgElem" and "$DmgDesc" of the system database.
    static TDmgCatalog Read(TDatabase *system);

    void Add(const TDmgElemInfo &info);
    void AddRange(qint16 elemMin, qint16 elemMax);
    const TDmgElemInfo *Find(qint16 id) const;
    // The characteristics of the element (its range without itself), in code order.
    QList<qint16> Characteristics(qint16 element) const;
    // The first characteristic without characteristics of its own; 0 when the element has none.
    qint16 DefaultCharacteristic(qint16 element) const;
    // The elements the code owns, its characteristics left out, in code order.
    QList<qint16> Children(qint16 owner) const;

private:
    QHash<qint16, TDmgElemInfo> m_rows;
    QList<qint16> m_order;
    QList<std::pair<qint16, qint16>> m_ranges;
};

struct TNestedSet
{
    QList<TElementSetRow> Rows;
    // An element allowed no input method: its row has method 0 and the user is told.
    bool BadMethod = false;
    // Those elements, in the order they were met: one message each.
    QList<qint16> BadMethodElements;
};

// The nested elements below the key (the element's characteristic, or the element): every element it owns
// with its preferred input method and default characteristic, and below each what that owns, the bearing-part
// group 3001 left out; pedestals only when the support's pedestal share is not 0.
// A key the classifier does not hold gives no element at all: Exception "Не могу создать вложенные элементы".
TNestedSet NestedElementSet(const TDmgCatalog &catalog, qint16 key, double pedestalShare);

// Tells the user of each element of the set that was allowed no input method.
void TellBadMethods(const TNestedSet &set);

// The rows of the set whose elements the classifier holds; none at all is
// Exception "Не могу создать вложенные элементы".
QList<TElementSetRow> KnownElements(const TDmgCatalog &catalog, QList<TElementSetRow> rows);
