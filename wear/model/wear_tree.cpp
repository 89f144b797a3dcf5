/*
 * Turns the flat rows of a structure into a tree of nodes, each carrying a calculator object.
 * BuildWearTree sorts a copy of the rows, gives the row of element 1 to the root and works through
 * a queue of parents, claiming for each the rows its key owns. AddWearNode chooses the calculator
 * type of a claimed row.
 */
#include "wear/model/wear_tree.h"

#include <algorithm>

QString WearNodeText(const QString &name, qint16 element, qint16 bldSup)
{
    if (element == 185 || element == 3001 || element == 3100 || element == 3200 || element == 4001)
        return name + u' ' + QString::number(bldSup);
    return name;
}

TDamageCalculator *AddWearNode(TObjectNode *parent, const TDmgTreeRow &row, TFormAnyObj *form, IWearData *data)
{
    auto *node = new TObjectNode(parent, WearNodeText(row.Name, row.Element, row.BldSup));
    // The three group codes are tested before the class, so they get their own calculators
    // whatever DmgClass says.
    switch (row.Element) {
    case 180:
        return TDamage_Any::Create<TDmg_Buildings>(form, node, row.Element, row.BldSup, row.SubElement, data);
    case 3000:
        return TDamage_Any::Create<TDmg_SupportParts>(form, node, row.Element, row.BldSup, row.SubElement, data);
    case 4000:
        return TDamage_Any::Create<TDmg_Supports>(form, node, row.Element, row.BldSup, row.SubElement, data);
    default:
        break;
    }
    if (row.DmgClass == 2)
        return TDamage_Any::Create<TDmg_SubElements>(form, node, row.Element, row.BldSup, row.SubElement, data);
    return TDamage_Any::Create<TDmg_DmgFileElement>(form, node, row.Element, row.BldSup, row.SubElement, data);
}

TDmg_SubElements *BuildWearTree(TObjectNode *root, const QList<TDmgTreeRow> &rows, TFormAnyObj *form, IWearData *data)
{
    QList<TDmgTreeRow> sorted = rows;
    // This order becomes the order of the children, because the scan below runs front to back;
    // rows with equal keys keep their input order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TDmgTreeRow &a, const TDmgTreeRow &b) {
        return a.Element != b.Element ? a.Element < b.Element : a.BldSup < b.BldSup;
    });
    const auto top = std::find_if(sorted.cbegin(), sorted.cend(),
                                  [](const TDmgTreeRow &row) { return row.Element == 1 && row.BldSup == -1; });
    if (!root || top == sorted.cend())
        return nullptr;
    root->setText(0, top->Name);
    auto *tree = TDamage_Any::Create<TDmg_SubElements>(form, root, 1, -1, top->SubElement, data);
    // Each row makes one node at most, so owners that loop in the data cannot nest forever.
    QList<bool> used(sorted.size(), false);
    // Claimed in advance, so an owner that points back to the top row cannot make a second node of
    // it.
    used[top - sorted.cbegin()] = true;
    QList<TDamage_Any *> pending{tree};
    while (!pending.isEmpty()) {
        TDamage_Any *parent = pending.takeFirst();
        const qint16 key = parent->SubElement() != 0 ? parent->SubElement() : parent->Element();
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            const TDmgTreeRow &row = sorted.at(i);
            // An empty Owner equals no key, so such a row stays out. A parent with part -1 takes
            // rows of every part, one with part 3 only those of part 3.
            if (used.at(i) || row.Owner != key || (parent->BldSup() != -1 && row.BldSup != parent->BldSup()))
                continue;
            used[i] = true;
            TDamageCalculator *child = AddWearNode(parent->Node(), row, form, data);
            if (qobject_cast<TDmg_SubElements *>(child))
                pending.append(child);
        }
    }
    return tree;
}
