/*
 * Creates and edits the stored rows of a span (element 185) or a support (element 4001). The
 * create routines insert the part's own DmgData row first, then its numbered values in DmgExtra,
 * and for a span its bearing parts. The edit routines compare the data before and after, let
 * RewritePartRow change the part's row and move or delete the nested ones, then pass each value
 * through SaveExtraValueChange. Each create or edit routine commits its transaction as the last
 * step, so an early return or an exception skips the commit. A value of 0 is kept as a missing
 * row.
 */
#include "wear/dialogs/part_writes.h"

#include "platform/db/database.h"
#include "wear/dialogs/wear_rules.h"
#include "wear/norms/norm_factors.h"

namespace {

// Tells a number already in use from any other failure: callers turn these two kinds into false or
// AlreadyExists and rethrow the rest.
bool Taken(const EDatabaseError &error)
{
    return error.Kind() == TDbErrorKind::KeyViolation || error.Kind() == TDbErrorKind::UniqueIndex;
}

// One mark per value for an IN list: 3 gives "?, ?, ?". A count of 0 gives an empty text and so an
// invalid list, which is why MoveRows leaves early without elements.
QString Placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// Keeps the order and length of the list, so the parameters match the marks Placeholders makes for
// it.
QVariantList Codes(const QList<qint16> &codes)
{
    QVariantList params;
    for (qint16 code : codes)
        params << int(code);
    return params;
}

TInsertOutcome Insert(TDatabase *db, const TPartContext &context, qint16 bldSup, qint16 element, double factor,
                      int method, qint16 subElement)
{
    TElementRow row;
    row.Bridge = context.Bridge;
    row.BldSup = bldSup;
    row.Element = element;
    row.SubElement = subElement;
    row.InputMethod = method;
    row.Factor = factor;
    // An empty ManualClass counts as "not manual"; calling it without this test would throw
    // std::bad_function_call.
    row.ManualClass = context.ManualClass && context.ManualClass(element);
    return InsertElementRow(db, row, context.Years);
}

void InsertValue(TDatabase *db, qint32 bridge, qint16 bldSup, qint16 element, int valueNo, double value)
{
    // SaveExtraValueChange relies on this: it inserts when the old value was 0 and deletes when
    // the new one is 0.
    if (value == 0)
        return;
    db->ExecSQL(QStringLiteral("INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) VALUES "
                               "(?, ?, ?, ?, ?)"),
                {bridge, int(bldSup), int(element), valueNo, value});
}

// Moves the rows of the elements from one part number to another in the tables named (prefix, table).
void MoveRows(TDatabase *db, qint32 bridge, qint16 from, qint16 to, const QList<qint16> &elements,
              std::initializer_list<std::pair<const char *, const char *>> tables)
{
    if (elements.isEmpty())
        return;
    // For DmgParam, DP and two elements the text is UPDATE DmgParam SET DP_BldSup = ? WHERE
    // DP_Bridge = ? AND DP_BldSup = ? AND DP_Element IN (?, ?). The parameters must keep that
    // order: new number, bridge, old number, codes.
    for (const auto &[table, prefix] : tables)
        db->ExecSQL(QStringLiteral("UPDATE %1 SET %2_BldSup = ? WHERE %2_Bridge = ? AND %2_BldSup = ? AND %2_Element "
                                   "IN (%3)")
                        .arg(QLatin1String(table), QLatin1String(prefix), Placeholders(elements.size())),
                    QVariantList{int(to), bridge, int(from)} + Codes(elements));
}

// Each pair holds the table first, then the prefix of its columns.
constexpr std::initializer_list<std::pair<const char *, const char *>> AllTables = {
    {"DmgData", "DD"}, {"DmgParam", "DP"}, {"DmgExtra", "DE"}};

// The part's own row: its number, type and method; the nested rows moved with a new number or deleted when
// they no longer apply. False when the new number is taken.
bool RewritePartRow(TDatabase *db, qint32 bridge, qint16 element, qint16 oldNo, qint16 newNo, qint16 oldType,
                    qint16 newType, int oldMethod, int newMethod, const TNestedElements &nested)
{
    // Nested rows hold for input method 4 and the type they were made for. Going from method 4 to
    // 1, or to another type, deletes them; a mere renumbering moves them.
    const bool nestedGo = oldMethod == 4 && (newType != oldType || newMethod != 4);
    if (oldNo == newNo) {
        if (newType != oldType || newMethod != oldMethod)
            db->ExecSQL(QStringLiteral("UPDATE DmgData SET DD_SubElement = ?, DD_InputMethod = ? WHERE DD_Bridge = ? "
                                       "AND DD_BldSup = ? AND DD_Element = ?"),
                        {int(newType), newMethod, bridge, int(oldNo), int(element)});
        if (nestedGo)
            DeletePartWearRows(db, bridge, oldNo, nested.Nested, nested.Nested);
        return true;
    }
    try {
        // The part's own row goes first: when another part of this element holds the new number,
        // the key error comes before any nested row is touched.
        db->ExecSQL(QStringLiteral("UPDATE DmgData SET DD_BldSup = ?, DD_SubElement = ?, DD_InputMethod = ? WHERE "
                                   "DD_Bridge = ? AND DD_BldSup = ? AND DD_Element = ?"),
                    {int(newNo), int(newType), newMethod, bridge, int(oldNo), int(element)});
        // The nested rows still carry the old number here, so they are deleted under that one.
        if (nestedGo)
            DeletePartWearRows(db, bridge, oldNo, nested.Nested, nested.Nested);
        else
            MoveRows(db, bridge, oldNo, newNo, nested.Nested, AllTables);
        // The bearing-part group of a span goes with it, its values too.
        MoveRows(db, bridge, oldNo, newNo, nested.Bearing, AllTables);
    } catch (const EDatabaseError &error) {
        // A clash among the nested rows counts as a taken number too. The caller must then leave
        // without a commit, as some rows may have moved already.
        if (Taken(error))
            return false;
        throw;
    }
    return true;
}

} // namespace

void SaveExtraValueChange(TDatabase *db, qint32 bridge, qint16 element, qint16 oldNo, int valueNo, qint16 newNo,
                          double newValue, double oldValue)
{
    // Assignments and parameters grow in step because the marks are bound by position. Number 2 to
    // 3 with value 12.5 to 14 sets DE_BldSup = 3 and DE_Value = 14, and the key still names the
    // old number 2.
    QStringList assignments;
    QVariantList params;
    if (newNo != oldNo) {
        assignments << QStringLiteral("DE_BldSup = ?");
        params << int(newNo);
    }
    if (newValue != oldValue) {
        assignments << QStringLiteral("DE_Value = ?");
        params << newValue;
    }
    if (assignments.isEmpty())
        return;
    // An old 0 has no row to update. If both values are 0 and just the number changed, InsertValue
    // writes nothing.
    if (oldValue == 0) {
        InsertValue(db, bridge, newNo, element, valueNo, newValue);
        return;
    }
    // The row has not been moved, so it is deleted under the old number.
    if (newValue == 0) {
        db->ExecSQL(QStringLiteral("DELETE FROM DmgExtra WHERE DE_Bridge = ? AND DE_BldSup = ? AND DE_Element = ? AND "
                                   "DE_ValueNo = ?"),
                    {bridge, int(oldNo), int(element), valueNo});
        return;
    }
    db->ExecSQL(QStringLiteral("UPDATE DmgExtra SET %1 WHERE DE_Bridge = ? AND DE_BldSup = ? AND DE_Element = ? AND "
                               "DE_ValueNo = ?")
                    .arg(assignments.join(QStringLiteral(", "))),
                params + QVariantList{bridge, int(oldNo), int(element), valueNo});
}

TPartOutcome CreateSpanRows(TDatabase *db, const TPartContext &context, const TSpanData &span)
{
    TTransaction transaction(db);
    if (Insert(db, context, span.No, 185, 0, span.Method, span.Type) == TInsertOutcome::AlreadyExists)
        return TPartOutcome::AlreadyExists;
    // The index plus 1 is the DE_ValueNo. EditSpanRows must list the four in the same order, or an
    // edit would change the wrong value.
    const double values[] = {span.Length, span.BeamHeight, span.SlabWidth, span.ConsolesWidth};
    for (int i = 0; i < 4; ++i)
        InsertValue(db, context.Bridge, span.No, 185, i + 1, values[i]);
    // The span's bearing parts: a number free for the span is free for its group too, unless rows were left.
    for (const auto &[element, factor, method, sub] :
         {std::tuple{3001, 0.0, 4, 0}, std::tuple{3100, 0.5, 1, 3101}, std::tuple{3200, 0.5, 1, 3201}})
        if (Insert(db, context, span.No, qint16(element), factor, method, qint16(sub)) == TInsertOutcome::AlreadyExists)
            return TPartOutcome::AlreadyExists;
    // Reached when the span and its three bearing rows all went in; a clash on one of them returns
    // earlier and gives up the span's row as well.
    transaction.Commit();
    return TPartOutcome::Written;
}

TPartOutcome EditSpanRows(TDatabase *db, const TPartContext &context, const TSpanData &before, const TSpanData &after,
                          const TNestedElements &nested)
{
    if (before == after)
        return TPartOutcome::Unchanged;
    TTransaction transaction(db);
    if (!RewritePartRow(db, context.Bridge, 185, before.No, after.No, before.Type, after.Type, before.Method,
                        after.Method, nested))
        return TPartOutcome::AlreadyExists;
    const double old[] = {before.Length, before.BeamHeight, before.SlabWidth, before.ConsolesWidth};
    const double now[] = {after.Length, after.BeamHeight, after.SlabWidth, after.ConsolesWidth};
    try {
        // Unchanged values go through too, since each row carries the part's number: a length of
        // 24 stays 24 but must follow the span from number 1 to 2.
        for (int i = 0; i < 4; ++i)
            SaveExtraValueChange(db, context.Bridge, 185, before.No, i + 1, after.No, now[i], old[i]);
    } catch (const EDatabaseError &error) {
        if (Taken(error))
            return TPartOutcome::AlreadyExists;
        throw;
    }
    transaction.Commit();
    return TPartOutcome::Written;
}

namespace {

// The support's values 1 to 8 in their order.
std::array<double, 8> SupportValues(const TSupportData &support)
{
    // A type without this value yields 0, so changing from a type with 2.5 to such a type deletes
    // value 2.
    const double extra = SupportTypeHasNoExtra(support.Type) ? 0.0 : support.Extra;
    return {support.PriceFactor,      extra,
            double(support.SpanType), double(support.Pedestals),
            support.Shares[0],        support.Shares[1],
            support.Shares[2],        support.Shares[3]};
}

} // namespace

TPartOutcome CreateSupportRows(TDatabase *db, const TPartContext &context, const TSupportData &support)
{
    TTransaction transaction(db);
    if (Insert(db, context, support.No, 4001, 0, support.Method, support.Type) == TInsertOutcome::AlreadyExists)
        return TPartOutcome::AlreadyExists;
    // Index 0 becomes value number 1; the four shares end up as numbers 5 to 8.
    const std::array<double, 8> values = SupportValues(support);
    for (int i = 0; i < 8; ++i)
        InsertValue(db, context.Bridge, support.No, 4001, i + 1, values[i]);
    transaction.Commit();
    return TPartOutcome::Written;
}

TPartOutcome EditSupportRows(TDatabase *db, const TPartContext &context, const TSupportData &before,
                             const TSupportData &after, const TNestedElements &nested)
{
    if (before == after)
        return TPartOutcome::Unchanged;
    TTransaction transaction(db);
    // A copy, because a pedestal inserted below must join the list that RewritePartRow moves.
    TNestedElements moved = nested;
    // The pedestal follows its flag while the support keeps its type and its nested elements.
    const bool keepsNested = before.Method == 4 && after.Method == 4 && before.Type == after.Type;
    if (keepsNested && (before.Pedestals != after.Pedestals || before.SpanType != after.SpanType)) {
        const qint16 pedestal = SupportPartElement(nested.PartsCharacteristic, 4);
        if (pedestal > 0 && before.Pedestals != after.Pedestals) {
            if (after.Pedestals == 1) {
                // Inserted under the old number, with the fourth share as its factor.
                // RewritePartRow moves it along if the number changes too, so this step must stay
                // ahead of that call.
                if (Insert(db, context, before.No, pedestal, after.Shares[3], 1, 0) == TInsertOutcome::AlreadyExists)
                    return TPartOutcome::AlreadyExists;
                moved.Nested << pedestal;
            } else {
                DeletePartWearRows(db, context.Bridge, before.No, {pedestal}, {pedestal});
            }
        }
        // Part 4 is updated when the pedestal was there and stays. A new one got its factor at the
        // insert and a removed one has no row left, so both cases stop at part 3.
        const int parts = before.Pedestals == 1 && after.Pedestals == 1 ? 4 : 3;
        for (int part = 1; part <= parts; ++part) {
            const qint16 element = SupportPartElement(nested.PartsCharacteristic, part);
            // A share of 0 leaves the stored factor as it stands.
            if (element > 0 && after.Shares[part - 1] != 0)
                db->ExecSQL(QStringLiteral("UPDATE DmgData SET DD_Factor = ? WHERE DD_Bridge = ? AND DD_BldSup = ? AND "
                                           "DD_Element = ?"),
                            {after.Shares[part - 1], context.Bridge, int(before.No), int(element)});
        }
    }
    if (!RewritePartRow(db, context.Bridge, 4001, before.No, after.No, before.Type, after.Type, before.Method,
                        after.Method, moved))
        return TPartOutcome::AlreadyExists;
    const std::array<double, 8> old = SupportValues(before);
    const std::array<double, 8> now = SupportValues(after);
    try {
        for (int i = 0; i < 8; ++i)
            SaveExtraValueChange(db, context.Bridge, 4001, before.No, i + 1, after.No, now[i], old[i]);
    } catch (const EDatabaseError &error) {
        if (Taken(error))
            return TPartOutcome::AlreadyExists;
        throw;
    }
    transaction.Commit();
    return TPartOutcome::Written;
}
