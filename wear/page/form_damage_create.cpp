// The wear page's creation and deletion of wear data: the checks of the bridge data, the element rows, the
// deletion of an element's data, the significance factors of spans, supports and bearing parts, and the
// tree brought in line after a span or support was made or edited.

#include "wear/page/form_damage.h"

#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/tree_nodes.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/bridge/module_bridge.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "wear/page/wear_services.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <cmath>
#include <functional>

namespace {

// DeleteElementData removes the element's own rows alone for these codes and leaves what is nested
// below it. The list holds qint16 because the codes it is searched for have that type.
const QList<qint16> PedestalElements = {4450, 4550, 4650, 4720, 4770, 4810, 4890, 4952};

// Gives null for a node whose object is of another kind, so callers test the result before they
// read a code or a part number from it.
TDamage_Any *ObjectOfNode(const QTreeWidgetItem *item)
{
    return qobject_cast<TDamage_Any *>(NodeObject(item));
}

// "?, ?, ?" for the count of values bound one by one.
QString Placeholders(qsizetype count)
{
    // A count of 3 gives "?, ?, ?" and a count of 0 gives an empty text. "IN ()" is no valid SQL,
    // so the caller checks for an empty list first.
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// The values keep the order of the list and are widened to int, so they can be appended behind the
// key values and meet the marks of Placeholders one for one.
QVariantList ToParams(const QList<qint16> &values)
{
    QVariantList params;
    for (qint16 value : values)
        params << int(value);
    return params;
}

// The element codes of every node below the item, depth first.
QList<qint16> DescendantElements(const QTreeWidgetItem *item)
{
    // The item's own code is left out, and callers add it where the element itself has to go. A
    // child without a wear object gives no code, yet its own children are still walked. For
    // children A (with B below it) and C the result is A, B, C.
    QList<qint16> codes;
    for (int i = 0; i < item->childCount(); ++i) {
        if (const TDamage_Any *object = ObjectOfNode(item->child(i)))
            codes << object->Element();
        codes << DescendantElements(item->child(i));
    }
    return codes;
}

} // namespace

// ---- Rows ----

TInsertOutcome InsertElementRow(TDatabase *db, const TElementRow &row, const TWearYears &years)
{
    // These starting values are the row of method 4, whose wear comes from nested elements: no
    // input wear, no years and a change code of -1. The branch below replaces them for the other
    // methods.
    QVariant input;
    QVariant change = -1;
    QVariant start;
    QVariant inputYear;
    if (row.InputMethod != 4) {
        input = 0.0;
        change = row.ManualClass ? 2 : 1;
        // Years that contradict each other start no element.
        const bool reversed = years.Building > 0 && years.Inspection > 0 && years.Inspection < years.Building;
        // Building 2000 with inspection 1990 leaves both years NULL. Equal years are accepted, and
        // when one of the two is unknown (0 or less) the other is still written.
        if (!reversed) {
            if (years.Building > 0)
                start = years.Building;
            if (years.Inspection > 0)
                inputYear = years.Inspection;
        }
    }
    try {
        // The calculated wear starts as a literal 0, so ten values are bound for eleven columns. A
        // factor that was not given is stored as NULL, which differs from a factor of 0.
        db->ExecSQL(QStringLiteral("INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element, DD_SubElement, "
                                   "DD_InputMethod, DD_InputDamage, DD_CalcDamage, DD_Factor, DD_ChangeOfDamage, "
                                   "DD_StartYear, DD_InputYear) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)"),
                    {row.Bridge, int(row.BldSup), int(row.Element), int(row.SubElement), row.InputMethod, input,
                     row.Factor ? QVariant(*row.Factor) : QVariant(), change, start, inputYear});
    } catch (const EDatabaseError &error) {
        // A row that exists is an ordinary outcome for the caller and comes back as a value. Both
        // kinds are tested because the clash can be reported as a key violation or as a broken
        // unique index; other database errors go on to the caller.
        if (error.Kind() == TDbErrorKind::KeyViolation || error.Kind() == TDbErrorKind::UniqueIndex)
            return TInsertOutcome::AlreadyExists;
        throw;
    }
    return TInsertOutcome::Inserted;
}

// Opens no transaction of its own. DeleteElementData holds one around the three statements,
// without which a failure in the second would leave the bridge with parameters but no data rows.
void DeleteBridgeWearRows(TDatabase *db, qint32 bridge)
{
    db->ExecSQL(QStringLiteral("DELETE FROM DmgData WHERE DD_Bridge = ?"), {bridge});
    db->ExecSQL(QStringLiteral("DELETE FROM DmgParam WHERE DP_Bridge = ?"), {bridge});
    db->ExecSQL(QStringLiteral("DELETE FROM DmgExtra WHERE DE_Bridge = ?"), {bridge});
}

// Takes two lists because an element can keep its row in DmgData and still lose its extra values,
// as element 5000 does in DeleteElementData. An empty list skips its statements. The caller
// provides the transaction.
void DeletePartWearRows(TDatabase *db, qint32 bridge, qint16 bldSup, const QList<qint16> &elements,
                        const QList<qint16> &extraElements)
{
    // Only placeholders are spliced into the statements; the codes are bound.
    const QVariantList key{bridge, int(bldSup)};
    // The same text of marks serves both statements, so both need the same bound values in the
    // same order: bridge, part, then the codes.
    if (!elements.isEmpty()) {
        const QString in = Placeholders(elements.size());
        db->ExecSQL(
            QStringLiteral("DELETE FROM DmgData WHERE DD_Bridge = ? AND DD_BldSup = ? AND DD_Element IN (%1)").arg(in),
            key + ToParams(elements));
        db->ExecSQL(QStringLiteral("DELETE FROM DmgParam WHERE DP_Bridge = ? AND DP_BldSup = ? AND DP_Element IN "
                                   "(%1)")
                        .arg(in),
                    key + ToParams(elements));
    }
    if (!extraElements.isEmpty())
        db->ExecSQL(QStringLiteral("DELETE FROM DmgExtra WHERE DE_Bridge = ? AND DE_BldSup = ? AND DE_Element IN "
                                   "(%1)")
                        .arg(Placeholders(extraElements.size())),
                    key + ToParams(extraElements));
}

// ---- The checks before a creation ----

bool TFormDamage::CheckBridgeDataForWear()
{
    // Returns false on every path, so a check can end with "return refuse(...)". The message comes
    // first; if the general data page cannot be activated, the user has at least read what is
    // wrong.
    const auto refuse = [](const QString &text, const char *fieldName) {
        ShowMessageBox(text, QStringLiteral("Нельзя создать данные об износе"), MB_OK | MB_ICONERROR);
        // The general data show the field to mend.
        IBridgeServices *bridgeForm = BridgeServices();
        if (!bridgeForm || !bridgeForm->ActivatePage(bpCommon))
            return false;
        if (TDBInpListBox *editor = bridgeForm->PageEditor(bpCommon)) {
            TDataSet *data = editor->DataSource() ? editor->DataSource()->DataSet() : nullptr;
            const TField *field = data ? data->FindField(QLatin1String(fieldName)) : nullptr;
            // A field the list does not show gives -1. The current line then stays where it is and
            // the editor just takes the focus.
            const int line = field ? editor->IndexOfField(field) : -1;
            if (line >= 0)
                editor->SetCurrentLine(line);
            editor->setFocus();
        }
        return false;
    };
    // The caller passes the limit that was broken together with the side, so the word for "less"
    // or "more" and the number in the text agree.
    const auto outOfRange = [](const QString &field, int value, const QString &target, bool below, int limit) {
        return Format(QStringLiteral("Значение поля \"%s\" (%d) нельзя использовать для поля \"%s\", т.к оно %s "
                                     "допустимого (%d).\r\n\r\nИзмените недопустимое значение или параметры проверки "
                                     "на вкладке \"Износ\" окна \"Параметры\"."),
                      {field, value, target, below ? QStringLiteral("меньше") : QStringLiteral("больше"), limit});
    };
    // The checks run from missing to out of range to contradictory, and the first failure ends the
    // method. Later checks may therefore count on both years being present and within their
    // limits.
    const TCurrentYearLimits &limits = CurrentYearLimits();
    const int building = GetBuildingYear();
    const int inspection = GetInspectionYear();
    // Zero or less means the field is not filled. Tested before the range, it brings a request to
    // fill the field and not a complaint that 0 is too small.
    if (building <= 0)
        return refuse(QStringLiteral("Необходимо заполнить поле \"Год постройки\", значение которого будет "
                                     "использоваться для полей \"Год начала износа\" в процессе создания элементов."),
                      "Cm_BuildingYear");
    // Both limits belong to the allowed range. With limits of 1900 and 2100, the year 1850 is
    // refused with 1900 named, and 2101 with 2100 named.
    if (building < limits.StartYearMin || building > limits.StartYearMax) {
        const bool below = building < limits.StartYearMin;
        return refuse(outOfRange(QStringLiteral("Год постройки"), building, QStringLiteral("Год начала износа"), below,
                                 below ? limits.StartYearMin : limits.StartYearMax),
                      "Cm_BuildingYear");
    }
    if (inspection <= 0)
        return refuse(QStringLiteral("Необходимо заполнить поле \"Дата текущего обследования\", год которого будет "
                                     "использоваться для полей \"Год ввода износа\" в процессе создания элементов."),
                      "Cm_InspectionDate");
    if (inspection < limits.InputYearMin || inspection > limits.InputYearMax) {
        const bool below = inspection < limits.InputYearMin;
        return refuse(outOfRange(QStringLiteral("Дата текущего обследования"), inspection,
                                 QStringLiteral("Год ввода износа"), below,
                                 below ? limits.InputYearMin : limits.InputYearMax),
                      "Cm_InspectionDate");
    }
    // The same year for building and inspection passes. InsertElementRow leaves both years empty
    // for a reversed pair, so such a pair is stopped here before elements are made from it.
    if (inspection < building)
        return refuse(QStringLiteral("Необходимо исправить неверные данные:\r\n\"Год постройки\" оказался больше "
                                     "\"Даты текущего обследования\"."),
                      "Cm_InspectionDate");
    QVariant stored;
    double width = 0;
    ReadBridgeCommon(stored, width);
    // The class is taken from the stored category, so a category that is right on the screen but
    // not saved still stops the creation.
    if (RoadCategoryClassOf(stored) == -1) {
        // The category being typed in the general data may be right and not yet saved.
        QVariant typed = stored;
        if (TModuleBridge *module = BridgeModule();
            module && module->TblCommon->Active() && !module->TblCommon->IsEmpty())
            typed = module->TblCommon->FieldByName(QStringLiteral("Cm_WayCategory"))->Value();
        // If the typed value has no class either, the user is asked to enter a right category; if
        // it has one, saving is all that is left to do. Without an open table the typed value
        // equals the stored one, which leads to the first text.
        return refuse(RoadCategoryClassOf(typed) == -1
                          ? QStringLiteral("Необходимо в форме \"Общие сведения\" ввести правильную категорию дороги.")
                          : QStringLiteral("Перед созданием данных об износе сохраните данные о категории дороги в "
                                           "форме \"Общие сведения\"."),
                      "Cm_WayCategory");
    }
    return true;
}

TWearYears TFormDamage::WearYears() const
{
    // The years are read anew at each call, so a change in the general data reaches the next
    // inserted row. Values of 0 or less are passed on, and InsertElementRow takes them as unknown.
    return TWearYears{GetBuildingYear(), GetInspectionYear()};
}

bool TFormDamage::IsManualClass(qint16 element) const
{
    // Members of this list start with change code 2 in InsertElementRow, and ChooseChangeOfDamage
    // offers them that entry alone.
    return m_manualElements.contains(element);
}

TInsertOutcome TFormDamage::InsertElementData(qint16 bldSup, qint16 element, std::optional<double> factor,
                                              int inputMethod, qint16 subElement)
{
    // Adds what the page knows (the bridge, the manual class, the years) to what the caller
    // decides. A row that is already there is reported as AlreadyExists and keeps its values.
    TElementRow row;
    row.Bridge = m_bridge;
    row.BldSup = bldSup;
    row.Element = element;
    row.SubElement = subElement;
    row.InputMethod = inputMethod;
    row.Factor = factor;
    row.ManualClass = IsManualClass(element);
    return InsertElementRow(OpenDatabaseByAlias(MainDatabaseName()), row, WearYears());
}

// ---- Deletion ----

void TFormDamage::DeleteElementData(qint16 element, QTreeWidgetItem *node)
{
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    // A deletion is whole or not at all.
    TTransaction transaction(db);
    // Element 1 stands for the whole bridge: the rows go by bridge number and the node is not
    // looked at.
    if (element == 1) {
        DeleteBridgeWearRows(db, m_bridge);
        transaction.Commit();
        return;
    }
    const TDamage_Any *object = ObjectOfNode(node);
    if (!object)
        return;
    // The part number comes from the node and not from the element code. DeleteChildElements
    // relies on this when it passes a group's code with the node of one of its parts.
    const qint16 part = object->BldSup();
    QList<qint16> codes = DescendantElements(node);
    QList<qint16> extra;
    // For a span numbered 2 this gathers 185, the codes below the span, 3001 and the codes below
    // bearing part 2. The code 3001 is deleted even when the tree holds no such node; the lookup
    // just adds what hangs below it.
    if (element == 180) {
        // The span with its bearing parts.
        codes.prepend(185);
        codes << 3001;
        if (const QTreeWidgetItem *bearing = FindElementNode(3001, part))
            codes << DescendantElements(bearing);
        extra = codes;
    } else if (element == 4000) {
        codes.prepend(4001);
        extra = codes;
    } else if (PedestalElements.contains(element)) {
        // The descendants gathered above are thrown away here, so the element's own rows are the
        // ones that go.
        codes = {element};
        extra = codes;
    } else {
        // The element keeps its own values; its nested elements go.
        extra = codes;
        // The row of 5000 stays in DmgData, but its extra values go with those of its nested
        // elements.
        if (element == 5000)
            extra.prepend(5000);
        // The support's row survives the loss of its nested elements, so the wear entered in it is
        // set back to 0 in the same transaction.
        if (object->Element() == 4001)
            db->ExecSQL(QStringLiteral("UPDATE DmgData SET DD_InputDamage = 0 WHERE DD_Bridge = ? AND DD_BldSup = ? "
                                       "AND DD_Element = ?"),
                        {m_bridge, int(part), int(object->Element())});
    }
    DeletePartWearRows(db, m_bridge, part, codes, extra);
    transaction.Commit();
}

void TFormDamage::DeleteChildElements(QTreeWidgetItem *node)
{
    // The rows are deleted before the tree nodes, because the codes to delete are collected from
    // those nodes. A node without children has nothing to lose and returns at once.
    const TDamage_Any *object = ObjectOfNode(node);
    if (!object || node->childCount() == 0)
        return;
    const qint16 element = object->Element();
    // One transaction spans the loop, and the ones opened in DeleteElementData lie inside it, so
    // the parts are meant to go together.
    if (element == 180 || element == 4000 || element == 3000) {
        // A group's children are parts: each goes with its own number.
        TTransaction transaction(OpenDatabaseByAlias(MainDatabaseName()));
        for (int i = 0; i < node->childCount(); ++i) {
            QTreeWidgetItem *child = node->child(i);
            const TDamage_Any *part = ObjectOfNode(child);
            if (!part)
                continue;
            // DeleteElementData has no branch for a bearing part given with its group's code. The
            // part's own code and those below it are therefore passed directly, for the data and
            // for the extra values.
            if (element == 3000) {
                DeletePartWearRows(OpenDatabaseByAlias(MainDatabaseName()), m_bridge, part->BldSup(),
                                   QList<qint16>{part->Element()} + DescendantElements(child),
                                   QList<qint16>{part->Element()} + DescendantElements(child));
                continue;
            }
            DeleteElementData(element, child);
        }
        transaction.Commit();
    } else {
        DeleteElementData(element, node);
    }
    // With m_batch set, TblDmgDataCalcFields returns at once and does not work on nodes that are
    // being removed.
    const QScopedValueRollback batch(m_batch, true);
    DeleteChildNodes(node);
}

// ---- Significance factors ----

void TFormDamage::RecomputeSpanFactors(qint32 key)
{
    // The query is closed before its parameter is set, and opening it reads the rows of the
    // current bridge.
    QryDmgBuild->Close();
    QryDmgBuild->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(m_bridge);
    QryDmgBuild->Open();
    const TField *number = QryDmgBuild->FieldByName(QStringLiteral("BldNo"));
    const TField *length = QryDmgBuild->FieldByName(QStringLiteral("BldLength"));
    // Numbers and lengths are copied out first, because a share needs the total of the complete
    // list before the first factor can be written.
    QList<std::pair<qint16, double>> spans;
    double total = 0;
    for (int row = 0; row < QryDmgBuild->DisplayRowCount(); ++row) {
        const double value = QryDmgBuild->RowValue(row, length).toDouble();
        spans.append({qint16(QryDmgBuild->RowValue(row, number).toInt()), value});
        total += value;
    }
    QTreeWidgetItem *root = TreeDmgElements->topLevelItem(0);
    // Lengths 20, 30 and 50 give 0.2, 0.3 and 0.5. Three spans of 12 give 0.33333 apiece, so
    // rounded shares need not add up to exactly 1. A total of 0 gives 0 and avoids the division.
    for (const auto &[span, value] : std::as_const(spans))
        SetNormFactor(span, 185, root, total > 0 ? RoundToDecimals(5, value / total) : 0.0);
    // Reading the query again brings the new factors into the grid. Reopening loses the current
    // row, so the grid is put back on the given key afterwards.
    QryDmgBuild->Close();
    QryDmgBuild->Open();
    LocateGridRow(TDmgGrid::Buildings, key);
    UpdateAllNormFactors();
}

void TFormDamage::RecomputeSupportFactors(qint32 key)
{
    // Works like RecomputeSpanFactors, but weighs the supports by their price factor and also
    // reads the stored factor, to leave out writes that change nothing.
    QryDmgSup->Close();
    QryDmgSup->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(m_bridge);
    QryDmgSup->Open();
    const TField *number = QryDmgSup->FieldByName(QStringLiteral("SupNo"));
    const TField *price = QryDmgSup->FieldByName(QStringLiteral("PriceFactor"));
    const TField *factor = QryDmgSup->FieldByName(QStringLiteral("Factor"));
    QList<std::tuple<qint16, double, double>> supports;
    double total = 0;
    for (int row = 0; row < QryDmgSup->DisplayRowCount(); ++row) {
        const double value = QryDmgSup->RowValue(row, price).toDouble();
        supports.append(
            {qint16(QryDmgSup->RowValue(row, number).toInt()), value, QryDmgSup->RowValue(row, factor).toDouble()});
        total += value;
    }
    // Only the factors that change are written.
    QTreeWidgetItem *root = TreeDmgElements->topLevelItem(0);
    for (const auto &[support, value, stored] : std::as_const(supports)) {
        const double share = total > 0 ? value / total : 0.0;
        // The tolerance keeps rounding from counting as a change: a share of 1/3 against a stored
        // 0.3333333 differs by about 0.00000003 and is left, while a stored 0.33333 is written
        // again.
        if (std::abs(share - stored) > 0.0000001)
            SetNormFactor(support, 4001, root, share);
    }
    QryDmgSup->Close();
    QryDmgSup->Open();
    LocateGridRow(TDmgGrid::Supports, key);
}

void TFormDamage::RecomputeBearingPartFactors(qint32 key)
{
    // Bearing parts share equally, whatever their size: four rows give 0.25 apiece. With no rows
    // the loop does not run, so the division by the count is not reached.
    QryDmgSupportPart->Close();
    QryDmgSupportPart->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(m_bridge);
    QryDmgSupportPart->Open();
    const TField *number = QryDmgSupportPart->FieldByName(QStringLiteral("BldNo"));
    const int count = QryDmgSupportPart->DisplayRowCount();
    QList<qint16> groups;
    for (int row = 0; row < count; ++row)
        groups << qint16(QryDmgSupportPart->RowValue(row, number).toInt());
    QTreeWidgetItem *root = TreeDmgElements->topLevelItem(0);
    for (qint16 group : std::as_const(groups))
        SetNormFactor(group, 3001, root, 1.0 / count);
    QryDmgSupportPart->Close();
    QryDmgSupportPart->Open();
    LocateGridRow(TDmgGrid::SupportParts, key);
}

// ---- The tree after a change ----

QTreeWidgetItem *TFormDamage::FindElementNode(qint16 element, qint16 bldSup) const
{
    // The lambda calls itself and so needs a named std::function. The first match in depth-first
    // order wins, and the part number is compared too, as one element code occurs under several
    // parts. The result is null when nothing matches.
    std::function<QTreeWidgetItem *(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) -> QTreeWidgetItem * {
        const TDamage_Any *object = ObjectOfNode(item);
        if (object && object->Element() == element && object->BldSup() == bldSup)
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            if (QTreeWidgetItem *found = walk(item->child(i)))
                return found;
        return nullptr;
    };
    for (int i = 0; i < TreeDmgElements->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *found = walk(TreeDmgElements->topLevelItem(i)))
            return found;
    return nullptr;
}

void TFormDamage::UpdateSpanNode(qint16 oldNo, qint16 newNo, int newMethod, int oldMethod, qint16 newType,
                                 qint16 oldType)
{
    // The factors depend on the whole set of spans, so one changed length alters the others'
    // shares as well. Bearing parts share by count alone, so they are recomputed just for a new
    // span (old number 0) or a renumbered one.
    RecomputeSpanFactors(newNo);
    if (oldNo == 0 || oldNo != newNo)
        RecomputeBearingPartFactors(newNo);
    // Nested elements are made when the span has just turned to method 4 or has another type under
    // it. With method 4 before and after and the same type, the existing ones stay. The creation
    // gets the code 185 but no span number, so the grid is set on the span first.
    if (newMethod == 4 && (newType != oldType || oldMethod != 4)) {
        LocateGridRow(TDmgGrid::Buildings, newNo);
        if (!WearServices()->CreateNestedElements(this, 185))
            Abort();
    }
    ReloadAfterChange();
    LocateGridRow(TDmgGrid::Buildings, newNo);
}

void TFormDamage::UpdateSupportNode(qint16 oldNo, qint16 newNo, int newMethod, int oldMethod, qint16 newType,
                                    qint16 oldType)
{
    Q_UNUSED(oldNo);
    // Follows the order of UpdateSpanNode: factors, nested elements, reload, grid position. A
    // creation that is refused ends by Abort, so the reload below does not run.
    RecomputeSupportFactors(newNo);
    if (newMethod == 4 && (newType != oldType || oldMethod != 4)) {
        LocateGridRow(TDmgGrid::Supports, newNo);
        if (!WearServices()->CreateNestedElements(this, 4001))
            Abort();
    }
    ReloadAfterChange();
    LocateGridRow(TDmgGrid::Supports, newNo);
}

void TFormDamage::ReloadAfterChange()
{
    // The order matters: the tables are read first, the tree is built from them, the nodes load
    // their values, and the factors and the calculation year are set before the recalculation from
    // the root uses them.
    TblDmgData->Refresh();
    TblDmgExtra->Refresh();
    {
        const QScopedValueRollback batch(m_batch, true);
        RefreshTree();
    }
    if (m_treeRowCount == 0)
        return;
    // The nodes load before the recalculation starts, so a parent does not add up values a child
    // held before the change.
    ForEachNode([](TDamage_Any *node) {
        if (auto *calculator = qobject_cast<TDamageCalculator *>(node))
            calculator->LoadData();
    });
    QTreeWidgetItem *root = TreeDmgElements->topLevelItem(0);
    UpdateAllNormFactors();
    UpdateCalcYear(false, true);
    RecalcSelected(root);
    if (TDamage_Any *node = SelectedObject()) {
        // The grid key is taken before ShowSelectedElement sets the lists up again; afterwards it
        // puts the grid back on its row. A node of another kind gives 0.
        const qint32 key = qobject_cast<TDmg_SubElements *>(node) ? static_cast<TDmg_SubElements *>(node)->GridKey : 0;
        // The input list stands on the selected node's row again, and its grid follows the row.
        ShowSelectedElement();
        LocateGridRow(key);
    }
    UpdateToolButtons();
}

void TFormDamage::AbandonWearUpdate()
{
    // The level is set straight to 0, however deeply updates were nested, because the rollback
    // ends them together. Rolling back before the refresh is what makes the tables read the stored
    // state.
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    m_updateLevel = 0;
    if (db->InTransaction())
        db->Rollback();
    UnlockStructure();
    // The page shows the rows as the rollback left them.
    TblDmgData->Refresh();
    TblDmgExtra->Refresh();
    ReloadTree();
}
