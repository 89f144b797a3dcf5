/*
 * Carries out the wear page's commands: it takes the selected element code or grid row, gathers
 * the current values, opens a dialog and turns the answer into rows of the working database. Codes
 * 180 and 4000 lead to the commands for spans and supports, 185 and 4001 to the node of one span
 * or one support, and 1 to the whole structure. Span and support dialogs receive a callback that
 * writes inside one wear update, and the form's node is updated only when the outcome is Written.
 * Nested elements go through InsertSet, which settles each row's factor, and a regulation
 * structure then goes on to EditRegulation. The classifier is read once and shared by these paths
 * through Catalog.
 */
#include "wear/dialogs/wear_commands.h"

#include "framework/controls/my_tree_view.h"
#include "framework/dialogs/form_options.h"
#include "framework/forms/object_browser.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "wear/dialogs/dmg_dialogs.h"
#include "wear/dialogs/manual_input.h"
#include "wear/dialogs/part_writes.h"
#include "wear/dialogs/regulation.h"
#include "wear/dialogs/wear_rules.h"
#include "wear/dialogs/year_change.h"
#include "wear/norms/norm_factors.h"
#include "wear/page/form_damage.h"

#include <QScopeGuard>

#include <cmath>

namespace {

// The alias is resolved at each call and no pointer is kept, so every query here goes to the
// database that MainDatabaseName gives at that moment.
TDatabase *WorkingDb()
{
    return OpenDatabaseByAlias(MainDatabaseName());
}

// Gives null both for a null item and for a node whose object is not a TDamage_Any, so callers
// test the result before using it.
TDamage_Any *ObjectOf(const QTreeWidgetItem *item)
{
    return item ? qobject_cast<TDamage_Any *>(NodeObject(item)) : nullptr;
}

// Collects the element codes of the whole subtree, each child before its own descendants; the
// item's own code is not included. A null item gives an empty list, so the result of
// FindElementNode can be passed unchecked.
QList<qint16> Below(const QTreeWidgetItem *item)
{
    QList<qint16> codes;
    if (!item)
        return codes;
    for (int i = 0; i < item->childCount(); ++i) {
        if (const TDamage_Any *object = ObjectOf(item->child(i)))
            codes << object->Element();
        // Done outside the test above: a node without a wear object adds no code, but its children
        // are still visited.
        codes << Below(item->child(i));
    }
    return codes;
}

// The characteristic of the support's parts node (the key of the parts table); -1 without one.
qint16 PartsCharacteristicBelow(const QTreeWidgetItem *item)
{
    if (!item)
        return -1;
    for (int i = 0; i < item->childCount(); ++i) {
        const TDamage_Any *object = ObjectOf(item->child(i));
        // The test is on the node's characteristic, not its element code: it matches when
        // SupportPartElement gives a positive code for part 1. The search goes depth first, so a
        // child's whole subtree is tried before its next sibling and the first match ends it.
        if (object && SupportPartElement(object->SubElement(), 1) > 0)
            return object->SubElement();
        if (const qint16 below = PartsCharacteristicBelow(item->child(i)); below > 0)
            return below;
    }
    return -1;
}

// Reads one numbered value of a part. Under element 185, numbers 1 to 4 are length, beam height,
// slab width and consoles width; under 4001, 1 is the price factor, 2 the extra value, 3 the span
// type, 4 the pedestals and 5 to 8 the shares. A null result becomes 0, so a caller cannot tell an
// absent value from a stored zero.
double ExtraValue(qint32 bridge, qint16 bldSup, qint16 element, int valueNo)
{
    const QVariant value = WorkingDb()->SelectValue(QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = ? "
                                                                   "AND DE_BldSup = ? AND DE_Element = ? AND "
                                                                   "DE_ValueNo = ?"),
                                                    {bridge, int(bldSup), int(element), valueNo});
    return value.isNull() ? 0.0 : value.toDouble();
}

// Gathers what GetNormFactor needs for the current bridge. Lengths and width are read now, while
// span sizes and support values are queried only when the norm rules ask for them. The two lambdas
// hold the bridge number by value, so they stay usable after this function returns.
TNormFactorInputs NormInputs(TFormDamage *form)
{
    TNormFactorInputs inputs;
    form->ReadSpanLengths(inputs.TotalLength, inputs.MaxLength);
    const qint32 bridge = form->CurrentBridge();
    // Without a Common row, value(0) gives an empty list and both widths below read as 0.
    const QVariantList common =
        WorkingDb()
            ->SelectRows(QStringLiteral("SELECT Cm_Width_G, Cm_Width_G2 FROM Common WHERE Cm_Bridge = ?"), {bridge})
            .value(0);
    inputs.Width = common.value(0).toDouble() + common.value(1).toDouble();
    // Both lambdas return a value even when nothing is stored: missing numbers arrive as zeros,
    // not as an empty optional.
    inputs.SpanSizes = [bridge](qint16 span) -> std::optional<TSpanSizes> {
        return TSpanSizes{ExtraValue(bridge, span, 185, 1), ExtraValue(bridge, span, 185, 2),
                          ExtraValue(bridge, span, 185, 3), ExtraValue(bridge, span, 185, 4)};
    };
    inputs.SupportValue = [bridge](qint16 support, int valueNo) -> std::optional<double> {
        return ExtraValue(bridge, support, 4001, valueNo);
    };
    return inputs;
}

// The lambda keeps the form's pointer and asks it about manual classes at the time of the call, so
// a context must not outlive the form.
TPartContext ContextOf(TFormDamage *form)
{
    return TPartContext{form->CurrentBridge(), form->WearYears(), [form](qint16 element) {
                            return form->IsManualClass(element);
                        }};
}

// Null when the program has no configuration; the creation commands then propose built-in defaults
// and remember nothing afterwards.
TDamageConfig *DamageConfig()
{
    return GetConfig() ? GetConfig()->DamageConfig() : nullptr;
}

// "Перед созданием пролетного строения ..." while the row is in edit: true when told.
bool EditingTold(TFormDamage *form, const QString &action, const QString &part, const QString &caption)
{
    if (!form->TblDmgData->Editing())
        return false;
    ShowMessageBox(Format(QStringLiteral("Перед %s %s необходимо сохранить или отменить изменения в форме ввода износа "
                                         "текущего элемента."),
                          {action, part}),
                   caption, MB_OK | MB_ICONINFORMATION);
    return true;
}

// The command's writes in one wear update: committed whole, or given up on any failure.
template<class Body>
TPartOutcome InWearUpdate(TFormDamage *form, Body body)
{
    // Only an exception abandons the update: a body that returns an outcome other than Written
    // still reaches EndWearUpdate. EndWearUpdate stands inside the try as well, so its own failure
    // also leads to AbandonWearUpdate before the exception goes on to the caller.
    form->BeginWearUpdate();
    try {
        const TPartOutcome outcome = body();
        form->EndWearUpdate();
        return outcome;
    } catch (...) {
        form->AbandonWearUpdate();
        throw;
    }
}

int ExecDialog(TFormAnyDmgExtra *dialog)
{
    const int result = dialog->ShowModal();
    // The dialog's callback works while the modal loop runs. A failure kept by the dialog is
    // thrown again only after the loop has ended, so it reaches the command's caller without
    // passing through Qt's event handling.
    if (dialog->Failure)
        std::rethrow_exception(dialog->Failure);
    return result;
}

// The number after the deleted one, else the one before, else none.
qint32 NeighbourKey(TDataSet *query, const char *field, qint32 deleted)
{
    const TField *number = query->FieldByName(QLatin1String(field));
    // The keys are taken in the order the grid displays them. With rows 1, 2, 3, deleting 2 gives
    // 3, deleting 3 gives 2, and deleting the only row gives -1. The number must still be in the
    // query, so this is called before the deletion; a number not found gives -1.
    QList<qint32> keys;
    for (int row = 0; row < query->DisplayRowCount(); ++row)
        keys << query->RowValue(row, number).toInt();
    const qsizetype at = keys.indexOf(deleted);
    if (at < 0)
        return -1;
    if (at + 1 < keys.size())
        return keys[at + 1];
    return at > 0 ? keys[at - 1] : -1;
}

} // namespace

TWearServices *ProgramWearServices()
{
    // Constructed on the first call and kept until the program ends; every caller gets the same
    // object and with it the same classifier. The pointer must not be deleted.
    static TWearServices services;
    return &services;
}

// If reading throws, m_catalog stays empty and the next call tries again. The reference, and the
// pointers to it that the dialogs receive, hold only until ForgetCatalog, so that must not be
// called while one of these dialogs is open.
const TDmgCatalog &TWearServices::Catalog(TFormDamage *)
{
    if (!m_catalog)
        m_catalog = TDmgCatalog::Read(OpenDatabaseByAlias(QStringLiteral("PSystemDB")));
    return *m_catalog;
}

// ---- Creation ----

void TWearServices::CreateWearData(TFormDamage *form)
{
    // With the row in edit the bridge data check is skipped; for 180 and 4000, CreateSpan and
    // CreateSupport then stop with their own message about the unsaved row. A selection of -1 is
    // handled like 1 and makes the structure's set.
    const int selected = form->GetSelectedElement();
    // Every creation takes its years and category from the bridge data, so each is checked first.
    if ((selected == -1 || selected == 1 || selected == 180 || selected == 4000) && !form->TblDmgData->Editing()
        && !form->CheckBridgeDataForWear())
        return;
    switch (selected) {
    case -1:
    case 1: {
        // The update is opened before the dialog of CreateNestedElements appears, so each way out
        // has to close it: a cancelled dialog and an exception abandon it, success ends it.
        form->BeginWearUpdate();
        try {
            if (!CreateNestedElements(form, 1)) {
                form->AbandonWearUpdate();
                return;
            }
            // Reloaded while the update is still open, so a failure here abandons the new rows
            // too.
            form->ReloadTree();
            form->EndWearUpdate();
        } catch (...) {
            form->AbandonWearUpdate();
            throw;
        }
        break;
    }
    case 180:
        CreateSpan(form);
        break;
    case 4000:
        CreateSupport(form);
        break;
    default:
        break;
    }
    form->UpdateToolButtons();
}

void TWearServices::CreateSpan(TFormDamage *form)
{
    if (EditingTold(form, QStringLiteral("созданием"), QStringLiteral("пролетного строения"),
                    QStringLiteral("Создание пролетного строения")))
        return;
    TDamageConfig *config = DamageConfig();
    TSpanData values;
    // Only a proposal: three rows give 4, a closed query gives 1. The number written is the one
    // the callback receives from the dialog.
    values.No = qint16(form->QryDmgBuild->Active() ? form->QryDmgBuild->RecordCount() + 1 : 1);
    // The defaults are the values of the last accepted creation, stored at the end of this method;
    // the constants serve only when there is no configuration.
    values.Type = config ? config->DmgCreateBldType() : 186;
    values.Method = config ? config->DmgCreateBldInputMethod() : 2;
    values.Length = config ? config->DmgCreateBldLength() : 11.36;
    values.BeamHeight = config ? config->DmgCreateBldBeamHeight() : 1.0;
    values.SlabWidth = config ? config->DmgCreateBldSlabWidth() : 12.0;
    values.ConsolesWidth = config ? config->DmgCreateBldSlabConsolesWidth() : 2.0;
    TFormDmgCreateBuild dialog(
        &Catalog(form), values, false,
        [form](const TSpanData &span) {
            // Runs with the values the dialog hands over. The inner lambda may capture by
            // reference because InWearUpdate calls it before returning.
            return InWearUpdate(form, [&] {
                const TPartOutcome outcome = CreateSpanRows(WorkingDb(), ContextOf(form), span);
                // The zeros stand where EditSpan passes the old number, method and type: a new
                // span has none. The node is touched only after rows were really written.
                if (outcome == TPartOutcome::Written)
                    form->UpdateSpanNode(0, span.No, span.Method, 0, span.Type, 0);
                return outcome;
            });
        },
        form->TabDamage);
    dialog.setWindowTitle(QStringLiteral("Создание данных об износе ") + QStringLiteral("пролетного строения"));
    // Only an accepted dialog changes the remembered defaults. The wear rows do not depend on this
    // part; they are written by the callback above.
    if (ExecDialog(&dialog) != QDialog::Accepted || !config)
        return;
    const TSpanData made = dialog.Values();
    config->SetDmgCreateBldType(made.Type);
    config->SetDmgCreateBldInputMethod(short(made.Method));
    config->SetDmgCreateBldLength(made.Length);
    config->SetDmgCreateBldBeamHeight(made.BeamHeight);
    config->SetDmgCreateBldSlabWidth(made.SlabWidth);
    config->SetDmgCreateBldSlabConsolesWidth(made.ConsolesWidth);
}

void TWearServices::CreateSupport(TFormDamage *form)
{
    if (EditingTold(form, QStringLiteral("созданием"), QStringLiteral("опоры"), QStringLiteral("Создание опоры")))
        return;
    TDamageConfig *config = DamageConfig();
    TSupportData values;
    values.No = qint16(form->QryDmgSup->Active() ? form->QryDmgSup->RecordCount() + 1 : 1);
    values.Type = config ? config->DmgCreateSupType() : 4015;
    values.Method = config ? config->DmgCreateSupInputMethod() : 2;
    values.SpanType = config ? config->DmgCreateSupBuildingsType() : 1;
    // The configuration holds -1 for a type without an extra value (see the end of this method).
    // It is turned into 0 here, so the mark reaches neither the dialog nor SupportPriceFactor.
    values.Extra = config && config->DmgCreateSupExtra() != -1.0 ? config->DmgCreateSupExtra() : 0;
    values.Pedestals = config ? config->DmgCreateSupPedestalsNeed() : 1;
    // A price typed by the user starts at one; the others follow from the type.
    values.PriceFactor = SupportPriceEditable(values.Type) ? 1.0 : SupportPriceFactor(values.Type, values.Extra);
    TFormDmgCreateSupport dialog(
        &Catalog(form), values, false,
        [form](const TSupportData &support) {
            return InWearUpdate(form, [&] {
                const TPartOutcome outcome = CreateSupportRows(WorkingDb(), ContextOf(form), support);
                if (outcome == TPartOutcome::Written)
                    form->UpdateSupportNode(0, support.No, support.Method, 0, support.Type, 0);
                return outcome;
            });
        },
        form->TabDamage);
    dialog.setWindowTitle(QStringLiteral("Создание данных об износе ") + QStringLiteral("опоры"));
    if (ExecDialog(&dialog) != QDialog::Accepted || !config)
        return;
    const TSupportData made = dialog.Values();
    config->SetDmgCreateSupType(made.Type);
    config->SetDmgCreateSupInputMethod(short(made.Method));
    config->SetDmgCreateSupBuildingsType(short(made.SpanType));
    // Stores the -1 mark that the read above turns back into 0. Any other type keeps the value
    // that was entered.
    config->SetDmgCreateSupExtra(SupportTypeHasNoExtra(made.Type) ? -1.0 : made.Extra);
    config->SetDmgCreateSupPedestalsNeed(short(made.Pedestals));
}

// ---- Editing ----

void TWearServices::EditExtraData(TFormDamage *form)
{
    switch (form->GetSelectedElement()) {
    case 180:
        EditSpan(form);
        break;
    case 4000:
        EditSupport(form);
        break;
    default:
        // For other elements only a node whose characteristic is a regulation structure has extra
        // data to edit; for the rest the command opens nothing.
        if (const TDamage_Any *node = form->GetSelectedNode(); node && IsRegulationSubElement(node->SubElement()))
            EditRegulation(form, false);
        break;
    }
    form->UpdateToolButtons();
}

// Works on the current row of the input table: reads the sub-elements' factors and the two base
// lengths, lets the dialog change the lengths and writes lengths and factors in one wear update.
// With programStarted the user is first told why the dialog appears, and it cannot be cancelled.
void TWearServices::EditRegulation(TFormDamage *form, bool programStarted)
{
    TTable *row = form->TblDmgData;
    if (!row->Active() || row->IsEmpty())
        return;
    const qint16 element = qint16(row->FieldByName(QStringLiteral("DD_Element"))->AsInteger());
    const qint16 sub = qint16(row->FieldByName(QStringLiteral("DD_SubElement"))->AsInteger());
    // Lengths and factors belong to the part of the current row.
    const qint16 part = qint16(row->FieldByName(QStringLiteral("DD_BldSup"))->AsInteger());
    TQuery *query = form->QryDmgSubElement;
    // Remembered before the query is reopened, so the list can return to the same sub-element at
    // the end; 0 means there was none.
    const qint16 current = query->Active() && !query->IsEmpty()
                               ? qint16(query->FieldByName(QStringLiteral("Element"))->AsInteger())
                               : qint16(0);
    // Used twice: first to read the factors as stored, then to show them after the change. The
    // owner is the row's characteristic when it has one, else the element itself; with
    // DD_SubElement 0 the list is that of DD_Element.
    const auto reopen = [&] {
        query->Close();
        query->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(form->CurrentBridge());
        query->ParamByName(QStringLiteral("BldSup"))->SetAsInteger(part);
        query->ParamByName(QStringLiteral("OwnerElement"))->SetAsInteger(sub != 0 ? sub : element);
        query->Open();
    };
    reopen();
    QList<std::pair<qint16, double>> rows;
    const TField *code = query->FieldByName(QStringLiteral("Element"));
    const TField *factor = query->FieldByName(QStringLiteral("DD_Factor"));
    for (int i = 0; i < query->DisplayRowCount(); ++i)
        rows.append({qint16(query->RowValue(i, code).toInt()), query->RowValue(i, factor).toDouble()});
    TRegulationData values;
    LoadRegulationFactors(values, rows);
    // Numbers 11 and 12 hold the cone and dam lengths. They are kept under the element, not under
    // its characteristic, and the writes below must use the same numbers.
    values.ConeBaseLength = form->ReadPartExtraValue(element, 11);
    values.DamBaseLength = form->ReadPartExtraValue(element, 12);
    if (programStarted)
        ShowMessageBox(QStringLiteral("Сейчас потребуется ввести дополнительные данные для вычисления коэффициентов "
                                      "значимости вложенных элементов.\n\r\n\rДиалог для изменения этих данных "
                                      "вызывается командой \"Дополнительные данные...\" контекстного меню списка "
                                      "вложенных элементов."),
                       QStringLiteral("Ввод дополнительных данных"), MB_OK | MB_ICONINFORMATION);
    TFormDlgRegulationFactors dialog(values, !programStarted, form->TabDamage);
    bool accepted = false;
    {
        // The inner block ends with the dialog, so the controls are enabled again before the
        // writes and the second reopen, and also if ShowModal throws.
        query->DisableControls();
        const auto enable = qScopeGuard([query] { query->EnableControls(); });
        accepted = dialog.ShowModal() == QDialog::Accepted;
    }
    if (accepted) {
        const TRegulationData chosen = dialog.Values();
        QTreeWidgetItem *node = form->TreeDmgElements->currentItem();
        InWearUpdate(form, [&] {
            // The old values go before the new ones are inserted, all in the same update, so a
            // failure between the steps does not leave the element without its lengths.
            form->DeleteExtraValues(element);
            form->InsertExtraValue(part, element, chosen.ConeBaseLength, 11);
            form->InsertExtraValue(part, element, chosen.DamBaseLength, 12);
            // Only codes found in the list are written, and those for which RegulationFactorOf
            // gives nothing keep the factor they have. The condition tests whether a factor is
            // present, not its size, so a factor of 0 is written too.
            for (const auto &entry : rows)
                if (const std::optional<double> share = RegulationFactorOf(chosen, entry.first))
                    form->SetNormFactor(part, entry.first, node, *share);
            // The rows the nodes read their factors from.
            form->TblDmgData->Refresh();
            return TPartOutcome::Written;
        });
    }
    if (!accepted && !programStarted)
        return;
    reopen();
    // The list returns to the remembered sub-element. It goes to the first row after a program
    // start, when nothing was current before, or when the element is no longer found.
    if (programStarted || current <= 0 || !query->Locate(QStringLiteral("Element"), int(current)))
        query->First();
}

void TWearServices::EditSpan(TFormDamage *form)
{
    if (EditingTold(form, QStringLiteral("редактированием"), QStringLiteral("пролетного строения"),
                    QStringLiteral("Редактирование пролетного строения")))
        return;
    TQuery *grid = form->QryDmgBuild;
    if (!grid->Active() || grid->IsEmpty())
        return;
    const qint32 bridge = form->CurrentBridge();
    // The state before editing, taken from the grid row and the stored extra values. It fills the
    // dialog, shows whether anything changed, and tells EditSpanRows and UpdateSpanNode which span
    // to replace, since the number itself may change.
    TSpanData before;
    before.No = qint16(grid->FieldByName(QStringLiteral("BldNo"))->AsInteger());
    before.Type = qint16(grid->FieldByName(QStringLiteral("BldType"))->AsInteger());
    before.Method = grid->FieldByName(QStringLiteral("InputMethod"))->AsInteger();
    before.Length = ExtraValue(bridge, before.No, 185, 1);
    before.BeamHeight = ExtraValue(bridge, before.No, 185, 2);
    before.SlabWidth = ExtraValue(bridge, before.No, 185, 3);
    before.ConsolesWidth = ExtraValue(bridge, before.No, 185, 4);
    TNestedElements nested;
    // The codes are collected from the tree before the dialog opens and copied into the callback.
    // Nested holds what lies below the span's node, without 185 itself, while Bearing begins with
    // 3001 and stays empty when the span has no such node.
    nested.Nested = Below(form->FindElementNode(185, before.No));
    if (form->FindElementNode(3001, before.No))
        nested.Bearing = QList<qint16>{3001} + Below(form->FindElementNode(3001, before.No));
    TFormDmgCreateBuild dialog(
        &Catalog(form), before, true,
        [form, before, nested](const TSpanData &after) {
            // Nothing changed, so no wear update is opened and no node is touched.
            if (after == before)
                return TPartOutcome::Unchanged;
            return InWearUpdate(form, [&] {
                const TPartOutcome outcome = EditSpanRows(WorkingDb(), ContextOf(form), before, after, nested);
                if (outcome == TPartOutcome::Written)
                    form->UpdateSpanNode(before.No, after.No, after.Method, before.Method, after.Type, before.Type);
                return outcome;
            });
        },
        form->TabDamage);
    dialog.setWindowTitle(QStringLiteral("Редактирование данных пролетного строения"));
    ExecDialog(&dialog);
}

void TWearServices::EditSupport(TFormDamage *form)
{
    if (EditingTold(form, QStringLiteral("редактированием"), QStringLiteral("опоры"),
                    QStringLiteral("Редактирование опоры")))
        return;
    TQuery *grid = form->QryDmgSup;
    if (!grid->Active() || grid->IsEmpty())
        return;
    const qint32 bridge = form->CurrentBridge();
    TSupportData before;
    before.No = qint16(grid->FieldByName(QStringLiteral("SupNo"))->AsInteger());
    before.Type = qint16(grid->FieldByName(QStringLiteral("SupType"))->AsInteger());
    before.Method = grid->FieldByName(QStringLiteral("InputMethod"))->AsInteger();
    before.PriceFactor = ExtraValue(bridge, before.No, 4001, 1);
    // A negative stored value is shown as 0, as CreateSupport does with its -1 mark.
    before.Extra = std::max(0.0, ExtraValue(bridge, before.No, 4001, 2));
    // The values are read as doubles. Rounding keeps a whole number whole: 1.9999 becomes 2, where
    // a plain cast would give 1.
    before.SpanType = int(std::lround(ExtraValue(bridge, before.No, 4001, 3)));
    before.Pedestals = int(std::lround(ExtraValue(bridge, before.No, 4001, 4)));
    // Shares[0] to Shares[3] come from numbers 5 to 8; the last, number 8, is the one
    // CreateNestedElements reads as the pedestal share.
    for (int i = 0; i < 4; ++i)
        before.Shares[i] = ExtraValue(bridge, before.No, 4001, 5 + i);
    TNestedElements nested;
    QTreeWidgetItem *node = form->FindElementNode(4001, before.No);
    // A support without a node in the tree gives an empty list here and -1 for the parts
    // characteristic.
    nested.Nested = Below(node);
    nested.PartsCharacteristic = PartsCharacteristicBelow(node);
    TFormDmgCreateSupport dialog(
        &Catalog(form), before, true,
        [form, before, nested](const TSupportData &after) {
            if (after == before)
                return TPartOutcome::Unchanged;
            return InWearUpdate(form, [&] {
                const TPartOutcome outcome = EditSupportRows(WorkingDb(), ContextOf(form), before, after, nested);
                if (outcome == TPartOutcome::Written)
                    form->UpdateSupportNode(before.No, after.No, after.Method, before.Method, after.Type, before.Type);
                return outcome;
            });
        },
        form->TabDamage);
    dialog.setWindowTitle(QStringLiteral("Редактирование данных опоры"));
    ExecDialog(&dialog);
}

// ---- Deletion ----

void TWearServices::DeleteWearData(TFormDamage *form)
{
    const auto ask = [](const QString &what) {
        // The second button, No, is the default, so Enter alone deletes nothing. No and Cancel
        // both count as a refusal.
        return ShowMessageBox(QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить ") + what,
                              QStringLiteral("Удаление данных об износе"),
                              MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
               == IDYES;
    };
    switch (form->GetSelectedElement()) {
    case 1: {
        if (!ask(QStringLiteral("все данные об износе текущего сооружения?")))
            return;
        form->LockStructure();
        // The guard lives until the end of this case, so the structure stays locked through the
        // tree reload and is unlocked on an exception as well.
        const auto unlock = qScopeGuard([form] { form->UnlockStructure(); });
        {
            // The deletion and the state change are committed together: if either call throws,
            // Commit is not reached. The block closes the transaction before the tree is read
            // again.
            TTransaction transaction(WorkingDb());
            form->DeleteElementData(1, nullptr);
            form->SetStateDamage(-1);
            transaction.Commit();
        }
        form->ReloadTree();
        form->QryDmgSubElement->Close();
        break;
    }
    case 180: {
        const qint32 span = form->GridRowKey(TDmgGrid::Buildings);
        if (span <= 0
            || !ask(Format(QStringLiteral("данные об износе пролетного строения №%d и его опорных частей?"), {span})))
            return;
        // Found while the span is still in the query; after the deletion its neighbours could not
        // be told.
        const qint32 key = NeighbourKey(form->QryDmgBuild, "BldNo", span);
        InWearUpdate(form, [&] {
            // The order matters: the rows go first, the factors are recomputed over the spans that
            // are left, the page is reloaded, and only then is the neighbouring row looked for. If
            // the node is not found nothing is deleted, but the other steps still run.
            if (QTreeWidgetItem *node = form->FindElementNode(185, qint16(span)))
                form->DeleteElementData(180, node);
            form->RecomputeSpanFactors(key);
            form->RecomputeBearingPartFactors(-1);
            form->ReloadAfterChange();
            form->LocateGridRow(TDmgGrid::Buildings, key);
            return TPartOutcome::Written;
        });
        break;
    }
    case 4000: {
        const qint32 support = form->GridRowKey(TDmgGrid::Supports);
        if (support <= 0 || !ask(Format(QStringLiteral("данные об износе опоры №%d?"), {support})))
            return;
        const qint32 key = NeighbourKey(form->QryDmgSup, "SupNo", support);
        // The same order as for a span, without the step for the bearing parts.
        InWearUpdate(form, [&] {
            if (QTreeWidgetItem *node = form->FindElementNode(4001, qint16(support)))
                form->DeleteElementData(4000, node);
            form->RecomputeSupportFactors(key);
            form->ReloadAfterChange();
            form->LocateGridRow(TDmgGrid::Supports, key);
            return TPartOutcome::Written;
        });
        break;
    }
    default:
        break;
    }
    form->UpdateToolButtons();
}

void TWearServices::DeleteChildElements(TFormDamage *form, QTreeWidgetItem *node)
{
    // Goes straight to the form: unlike DeleteWearData, nothing is asked here.
    form->DeleteChildElements(node);
}

// ---- Nested elements ----

bool TWearServices::CreateNestedElements(TFormDamage *form, qint16 element)
{
    // Supports are added one by one.
    if (element == 4000)
        return true;
    // AutoPost is switched on for the whole run, including the dialogs opened below. The guard
    // puts the user's setting back on every way out, a cancelled dialog and an exception included.
    TVelmarodConfig *config = GetConfig();
    const bool autoPost = config && config->AutoPost();
    if (config)
        config->SetAutoPost(true);
    const auto restore = qScopeGuard([config, autoPost] {
        if (config)
            config->SetAutoPost(autoPost);
    });
    const TDmgCatalog &catalog = Catalog(form);
    const qint32 bridge = form->CurrentBridge();
    // The part the new rows belong to; it stays -1 for the structure's own set.
    qint16 bldSup = -1;
    QList<TElementSetRow> rows;
    // The characteristic whose nested elements are made.
    qint16 key = element;
    if (element == 1) {
        const QVariantList common =
            WorkingDb()
                ->SelectRows(QStringLiteral("SELECT Cm_CrossSlabPresence, Cm_FootPath, Cm_Railing, Cm_ProtectOnBridge "
                                            "FROM Common WHERE Cm_Bridge = ?"),
                             {bridge})
                .value(0);
        const TDeckTexts deck{common.value(0).toInt(), common.value(1).toString(), common.value(2).toString(),
                              common.value(3).toString()};
        // Only the elements the classifier holds are made.
        const QList<TElementSetRow> set = KnownElements(catalog, StructureElementSet(deck));
        TFormCreateDmgElements dialog(&catalog, set, QStringLiteral("Создание данных об износе сооружения"),
                                      form->TabDamage);
        // Cancelling here is the one case that returns false, and CreateWearData abandons its
        // update on it.
        if (ExecModal(&dialog) != QDialog::Accepted)
            return false;
        rows = dialog.Rows();
    } else {
        const TDamage_Any *selected = form->GetSelectedNode();
        // When the element is the selected node, the part comes from the node and the
        // characteristic from the input row. Otherwise the part comes from the grid for 185 and
        // 4001, or from the input row, and the characteristic is queried. Either way a
        // characteristic other than 0 replaces the element as key; a missing row reads as 0 and
        // leaves the element.
        if (selected && selected->Element() == element) {
            // The node's own row, as it stands in the input list.
            bldSup = selected->BldSup();
            const qint16 sub = qint16(form->TblDmgData->FieldByName(QStringLiteral("DD_SubElement"))->AsInteger());
            key = sub != 0 ? sub : element;
        } else {
            if (element == 185 || element == 4001)
                bldSup = qint16(form->GridRowKey(element == 185 ? TDmgGrid::Buildings : TDmgGrid::Supports));
            else
                bldSup = qint16(form->TblDmgData->FieldByName(QStringLiteral("DD_BldSup"))->AsInteger());
            const QVariant sub = WorkingDb()->SelectValue(QStringLiteral("SELECT DD_SubElement FROM DmgData WHERE "
                                                                         "DD_Bridge = ? AND DD_BldSup = ? AND "
                                                                         "DD_Element = ?"),
                                                          {bridge, int(bldSup), int(element)});
            if (sub.toInt() != 0)
                key = qint16(sub.toInt());
        }
        const double pedestalShare = bldSup > 0 ? ExtraValue(bridge, bldSup, 4001, 8) : 0.0;
        const TNestedSet set = NestedElementSet(catalog, key, pedestalShare);
        TellBadMethods(set);
        rows = set.Rows;
    }
    // Must come before EditRegulation, which reads the rows made here and sets factors only for
    // the codes it finds among them.
    InsertSet(form, bldSup, rows);
    // A regulation structure's nested elements take their factors from the lengths asked at once.
    if (element != 1 && element != 185 && element != 4001 && IsRegulationSubElement(key))
        EditRegulation(form, true);
    return true;
}

void TWearServices::InsertSet(TFormDamage *form, qint16 bldSup, const QList<TElementSetRow> &rows)
{
    const TDmgCatalog &catalog = Catalog(form);
    TNormFactorInputs inputs = NormInputs(form);
    // A set that begins with element 1 is the whole structure's, and its norm factors are computed
    // with zero lengths. Only the first row is tested, so element 1 has to stay first in such a
    // set.
    if (!rows.isEmpty() && rows.first().Element == 1) {
        inputs.TotalLength = 0;
        inputs.MaxLength = 0;
    }
    const auto insert = [&](qint16 element, qint16 sub, int method) {
        const TDmgElemInfo *info = catalog.Find(element);
        std::optional<double> factor;
        // A classifier factor other than -1 is used as it is; -1 means that it is computed by
        // GetNormFactor. For example, 0.3 gives 0.3, and -1 with a norm of 0.25 gives 0.25. With
        // no factor in the classifier, or a norm of -1, the row is inserted without one.
        if (info && info->DmgFactor && *info->DmgFactor != -1.0)
            factor = info->DmgFactor;
        else if (info && info->DmgFactor) {
            const double norm = GetNormFactor(bldSup, element, inputs);
            if (norm != -1.0)
                factor = norm;
        }
        // A row left by an earlier set stands for the element.
        form->InsertElementData(bldSup, element, factor, method, sub);
    };
    for (const TElementSetRow &row : rows) {
        insert(row.Element, row.SubElement, row.Method);
        // Companions follow the row that calls for them, with no characteristic and with method 1,
        // whatever method the row itself has.
        for (qint16 companion : CompanionElements(row.Element, row.SubElement))
            insert(companion, 0, 1);
    }
    // Refreshed once after all inserts; EditRegulation then works from this table's current row.
    form->TblDmgData->Refresh();
}

bool TWearServices::ChooseCharacteristic(TFormDamage *form, qint16 element, qint16 current, qint16 &chosen)
{
    TFormSelectSubElement dialog(&Catalog(form), form->TabDamage);
    dialog.SetElement(element);
    dialog.SelectById(current);
    if (ExecModal(&dialog) != QDialog::Accepted)
        return false;
    // Written only on OK, so after a cancel the caller's variable keeps its value.
    chosen = dialog.Chosen();
    return true;
}

bool TWearServices::ManualInput(TFormDamage *form, const std::array<double, 7> &levels, double &value)
{
    TFormDmgManualInput dialog(form->TabDamage);
    // Level n is held at index n - 1. A level marked -1 is not passed on: with levels[2] at -1 the
    // dialog gets no value for level 3. Level 7 is passed in any case, and value changes only on
    // OK.
    for (int level = 1; level <= 6; ++level)
        if (levels[std::size_t(level - 1)] != -1)
            dialog.SetLevelValue(level, levels[std::size_t(level - 1)]);
    dialog.SetLevelValue(7, levels[6]);
    if (ExecModal(&dialog) != QDialog::Accepted)
        return false;
    value = dialog.GetSelectedDamage();
    return true;
}

bool TWearServices::ChooseDmgFolder(TFormDamage *form)
{
    return ShowOptionsPage(form, opWear);
}

void TWearServices::ChangeCurrentYear(TFormDamage *form, int year)
{
    // The input form's row, where the form stands again once the new year's values are read: the next edit goes
    // to the element the tree shows.
    std::optional<TDmgKey> shown;
    // Stays empty when the table is closed or has no row; the form is then not moved after the
    // refresh.
    if (TTable *rows = form->TblDmgData; rows && rows->Active() && !rows->IsEmpty())
        shown = TDmgKey{rows->FieldByName(QStringLiteral("DD_Bridge"))->AsInteger(),
                        qint16(rows->FieldByName(QStringLiteral("DD_BldSup"))->AsInteger()),
                        qint16(rows->FieldByName(QStringLiteral("DD_Element"))->AsInteger())};
    // The change itself belongs to the dialog, which gets the form and the new year; the code
    // after it only brings the page into line with the result.
    TFormDmgChangeCurYear dialog(form, year, form->TabDamage);
    if (ExecModal(&dialog) != QDialog::Accepted) {
        // The page shows the year it had.
        form->ShowCurrentYear(form->GetCurrentYear());
        return;
    }
    form->ShowCurrentYear(year);
    // The bridge shown computes its tree for the new year; any other view shows its list read again.
    if (form->CurrentBridge() > 0 && form->TreeRowCount() > 0) {
        form->RefreshDamage(false);
        // A remembered row of another bridge is not looked for, as the refreshed tree belongs to
        // the current one.
        if (shown && shown->Bridge == form->CurrentBridge())
            form->LocateDmgData(*shown);
    } else if (form->Browser()) {
        form->Browser()->ReopenLevelQuery();
    }
}
