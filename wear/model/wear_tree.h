#pragma once

// The wear element tree of one structure built from its DmgData rows joined
// with "$DmgElem", for an evaluation without the wear page (another bridge's
// wear, tests) and for the page's own node making. The nodes and their
// objects belong to the root node passed in.

#include "wear/model/damage_any.h"

#include <QList>
#include <QString>

#include <optional>

// A row of the tree query: the element, its owner in "$DmgElem", the row's
// part and sub-element, the element's class and name.
struct TDmgTreeRow
{
    qint16 Element = 0;
    std::optional<qint16> Owner;
    qint16 BldSup = -1;
    qint16 SubElement = 0;
    int DmgClass = 0;
    QString Name;
};

// The name, followed by a blank and the part number for 185, 3001, 3100, 3200 and 4001.
QString WearNodeText(const QString &name, qint16 element, qint16 bldSup);

// A new child node of parent with the object of the row's class: the groups
// 180, 3000 and 4000 their own, class 2 a composite, any other class a leaf.
TDamageCalculator *AddWearNode(TObjectNode *parent, const TDmgTreeRow &row, TFormAnyObj *form, IWearData *data);

// Gives root (a node without children) the object of element 1 and builds
// below it: the children of a node are the rows whose element the node's
// sub-element (or element) owns, of any part below a structure-level node and
// of the node's part below the others, ordered by element and then part;
// leaves get no children. None without a row of element 1; rows outside the
// tree are left out.
TDmg_SubElements *BuildWearTree(TObjectNode *root, const QList<TDmgTreeRow> &rows, TFormAnyObj *form, IWearData *data);
