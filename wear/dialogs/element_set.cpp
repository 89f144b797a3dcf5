/*
 * Holds the wear element classifier in memory and builds from it the tree of elements nested below
 * a given one, flattened into rows. Read fills a catalog from the two system tables; the codes are
 * kept sorted beside the rows, so lists come out in code order whatever order Add was called in. A
 * code belongs to another either through a range, as a characteristic, or through its Owner, as a
 * child, and NestedElementSet walks down by switching between the two. Elements without an input
 * method are only collected in the set; TellBadMethods shows them afterwards.
 */
#include "wear/dialogs/element_set.h"

#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/ui/message_box.h"

#include <algorithm>

TDmgCatalog TDmgCatalog::Read(TDatabase *system)
{
    TDmgCatalog catalog;
    for (const QVariantList &row :
         system->SelectRows(QStringLiteral("SELECT ID, Owner, InputMethod, Name, DmgClass, DmgFactor, Recommendation "
                                           "FROM \"$DmgElem\" ORDER BY ID"))) {
        TDmgElemInfo info;
        info.Id = qint16(row[0].toInt());
        // Null columns leave the optional fields unset, so an element without an owner is not
        // mistaken for one owned by code 0.
        if (!row[1].isNull())
            info.Owner = qint16(row[1].toInt());
        info.InputMethod = row[2].toInt();
        info.Name = row[3].toString();
        info.DmgClass = row[4].toInt();
        if (!row[5].isNull())
            info.DmgFactor = row[5].toDouble();
        if (!row[6].isNull())
            info.Recommendation = qint16(row[6].toInt());
        catalog.Add(info);
    }
    for (const QVariantList &row :
         system->SelectRows(QStringLiteral("SELECT ElemMin, ElemMax FROM \"$DmgDesc\" ORDER BY ElemMin")))
        catalog.AddRange(qint16(row[0].toInt()), qint16(row[1].toInt()));
    return catalog;
}

void TDmgCatalog::Add(const TDmgElemInfo &info)
{
    // A repeated code replaces the row but must not enter the order twice, or lists would show it
    // double.
    if (!m_rows.contains(info.Id))
        m_order << info.Id;
    m_rows.insert(info.Id, info);
    std::sort(m_order.begin(), m_order.end());
}

void TDmgCatalog::AddRange(qint16 elemMin, qint16 elemMax)
{
    if (elemMin < elemMax)
        m_ranges.append({elemMin, elemMax});
}

const TDmgElemInfo *TDmgCatalog::Find(qint16 id) const
{
    const auto found = m_rows.constFind(id);
    // The pointer leads into the hash and must not be kept across a later Add.
    return found == m_rows.constEnd() ? nullptr : &found.value();
}

QList<qint16> TDmgCatalog::Characteristics(qint16 element) const
{
    QList<qint16> codes;
    // The low end is the element itself and only codes above it count: with rows 10 to 13, range
    // 10-12 gives 11 and 12.
    for (const auto &[low, high] : m_ranges) {
        if (low != element)
            continue;
        for (qint16 id : m_order)
            if (id > low && id <= high)
                codes << id;
    }
    return codes;
}

qint16 TDmgCatalog::DefaultCharacteristic(qint16 element) const
{
    const QList<qint16> codes = Characteristics(element);
    for (qint16 code : codes) {
        // A code is passed over when another of the codes names it as owner: with 11 owning 12 and
        // 13, 11 is skipped and 12 returned.
        const bool owns = std::any_of(codes.begin(), codes.end(), [this, code](qint16 other) {
            const TDmgElemInfo *info = Find(other);
            return info && info->Owner == code;
        });
        if (!owns)
            return code;
    }
    return 0;
}

QList<qint16> TDmgCatalog::Children(qint16 owner) const
{
    const QList<qint16> own = Characteristics(owner);
    QList<qint16> codes;
    for (qint16 id : m_order) {
        const TDmgElemInfo &info = m_rows[id];
        if (info.Owner == owner && !own.contains(id))
            codes << id;
    }
    return codes;
}

namespace {
const QString NoNestedElements = QStringLiteral("Не могу создать вложенные элементы");
} // namespace

TNestedSet NestedElementSet(const TDmgCatalog &catalog, qint16 key, double pedestalShare)
{
    // The key is the top node of the set; without it there is nothing to build on.
    if (!catalog.Find(key))
        throw Exception(NoNestedElements);
    TNestedSet set;
    std::function<void(qint16, int)> below = [&](qint16 owner, int depth) {
        // A classifier whose owners run in a circle ends here; no real tree is this deep.
        if (depth > 32)
            return;
        for (qint16 element : catalog.Children(owner)) {
            // Leaving an element out also leaves out what hangs below it, since the descent comes
            // at the end of the loop.
            if (element == 3001)
                continue;
            if (IsPedestalElement(element) && pedestalShare == 0)
                continue;
            const TDmgElemInfo *info = catalog.Find(element);
            // An element allowed no method still gets its row, with method 0, and the user is told.
            const int method = PreferredInputMethod(info->InputMethod);
            if (method == 0) {
                set.BadMethod = true;
                set.BadMethodElements << element;
            }
            const qint16 sub = catalog.DefaultCharacteristic(element);
            set.Rows << TElementSetRow{element, sub, method};
            // Where there is a default characteristic the children are looked for below it,
            // otherwise below the element itself.
            below(sub != 0 ? sub : element, depth + 1);
        }
    };
    below(key, 0);
    return set;
}

void TellBadMethods(const TNestedSet &set)
{
    for (int i = 0; i < set.BadMethodElements.size(); ++i)
        ShowMessageBox(QStringLiteral("Неверный способ ввода износа"), ApplicationTitle(), MB_OK);
}

QList<TElementSetRow> KnownElements(const TDmgCatalog &catalog, QList<TElementSetRow> rows)
{
    rows.removeIf([&catalog](const TElementSetRow &row) { return !catalog.Find(row.Element); });
    if (rows.isEmpty())
        throw Exception(NoNestedElements);
    return rows;
}
