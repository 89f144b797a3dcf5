/*
 * Picks what opens when a field line of the bridge form asks for its tools: the lookup number and
 * the data set behind the list decide between a dialog, a filtered dictionary and the standard
 * lookup. The additional data of a span structure take a longer path: the user's consent, the
 * checks of the general data and of the span, then a dialog registered beforehand through
 * SetAddBuildDialog. That dialog runs while the span row is in edit, and its answer is stored in
 * the same row.
 */
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/required_seams.h"
#include "framework/routines/utils.h"
#include "passport/bridge/form_bridge.h"
#include "passport/bridge/span_checks.h"
#include "passport/dialogs/radio_group.h"
#include "passport/dialogs/support_kind.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"

#include <QScopeGuard>
#include <QStringList>

namespace {

TFormBridge::TAddBuildDialog &AddBuildDialog()
{
    // A local static is built on the first call, so the setter and the seam below can use it
    // whatever the order of static initialization.
    static TFormBridge::TAddBuildDialog dialog;
    return dialog;
}

const TRequiredSeam AddBuildSeam("TFormBridge::SetAddBuildDialog", [] { return bool(AddBuildDialog()); });

TRowValue RowOf(const TDataSet *dataSet)
{
    // The reader holds the bare pointer and reads the row current at the time of the call, so it
    // must not outlive the data set. A missing field and a null one both give an invalid QVariant.
    return [dataSet](const QString &fieldName) {
        const TField *field = dataSet->FindField(fieldName);
        return field && !field->IsNull() ? field->Value() : QVariant();
    };
}

// The page that shows `tag` becomes the active one, its editor stands on the failed line, and the
// check's message is raised.
[[noreturn]] void RaiseCheckFailure(TFormBridge *form, int tag, const TDataSet *dataSet,
                                    const TSpanCheckFailure &failure)
{
    TMyPageControl *pages = form->PagesBridge;
    bool shown = false;
    for (int i = 0; pages && i < pages->count(); ++i) {
        const QVariant pageTag = pages->widget(i)->property("Tag");
        // A page without the property gives an invalid QVariant whose toInt() is 0; without the
        // validity test it would pass for tag 0.
        if (pageTag.isValid() && pageTag.toInt() == tag) {
            shown = pages->SetActivePageIndex(i);
            break;
        }
    }
    TDBInpListBox *editor = form->PageEditor(tag);
    // Without a page shown the focus stays where it is, and the message is still raised.
    if (shown && editor) {
        editor->GoToField(dataSet->FindField(failure.Field));
        editor->setFocus();
    }
    throw Exception(failure.Message);
}

} // namespace

void IBridgeServices::SetAddBuildDialog(TAddBuildDialog dialog)
{
    AddBuildDialog() = std::move(dialog);
}

void TFormBridge::BridgeFieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId)
{
    // A plain list box has no data set and so matches none of the table tests below.
    const auto *dbListBox = qobject_cast<TDBInpListBox *>(listBox);
    const TDataSet *dataSet = dbListBox ? dbListBox->DataSet() : nullptr;
    if (lookId == 6) {
        ChooseSupportKind(listBox, editor);
        return;
    }
    if (lookId == 1001) {
        // Only the general data limit the road kinds by the road category.
        if (dataSet == Module->TblCommon)
            ChooseRoadKind(listBox, editor);
        else
            DBInpListBoxCallFieldTools(listBox, editor, -1);
        return;
    }
    if ((lookId == 5000 || lookId == 5001) && dataSet == Module->TblDefect) {
        if (lookId == 5000)
            PopItemSectionClick();
        else
            EditDefectParams();
        return;
    }
    if (dataSet == Module->TblBuilding && listBox->GetCurrentField()
        && listBox->GetCurrentField()->FieldName() == QLatin1String("Look_BuildAddition")) {
        OpenAdditionalData();
        return;
    }
    // A line the program fills offers its lookup list at most.
    DBInpListBoxCallFieldTools(listBox, editor, lookId > LastStandardValuesLookId ? -1 : lookId);
}

void TFormBridge::ChooseSupportKind(TInpListBox *listBox, TInpEdit *editor)
{
    TFormSupportKind dialog(this);
    // The first support of a bridge is usually an abutment, the others intermediate ones.
    const TTable *supports = Module->TblSupport;
    // From the second support on, index 1 is preselected; row 1 keeps the dialog's own initial
    // choice.
    if (supports->Active() && supports->RecNo() > 1)
        dialog.RadioGroupKind->SetItemIndex(1);
    if (ExecModal(&dialog) != mrOk)
        return;
    // The kinds are numbered from 6: index 1 asks for lookup 7, and no selection (-1) counts as
    // index 0, lookup 6.
    DBInpListBoxCallFieldTools(listBox, editor, 6 + qMax(0, dialog.RadioGroupKind->ItemIndex()));
}

void TFormBridge::ChooseRoadKind(TInpListBox *listBox, TInpEdit *editor)
{
    QList<int> allowed;
    const auto *dbListBox = qobject_cast<TDBInpListBox *>(listBox);
    // The category comes from the record the list edits, so a list over the form buffer is limited
    // by the buffered category and not by the passport's.
    TDataSet *record = dbListBox && dbListBox->DataSet() ? dbListBox->DataSet() : Module->TblCommon;
    const QString codes = Module->GetWayTypeCodes(record->FindField(QStringLiteral("Cm_WayCategory")));
    for (const QString &code : codes.split(u',', Qt::SkipEmptyParts))
        allowed << code.toInt();
    // No dictionary row has code 9: a category that allows no kind offers an empty choice.
    if (allowed.isEmpty())
        allowed << 9;
    TTable *kinds = Module->TblWayType;
    // The codes are captured by value, and dictionary rows without a code are hidden too.
    kinds->OnFilterRecord.Set(kinds, [allowed](TDataSet *dataSet) {
        const TField *code = dataSet->FindField(QStringLiteral("WT_No"));
        return code && !code->IsNull() && allowed.contains(code->AsInteger());
    });
    // Covers the exits by exception. On the normal path the filter is already off and the guard
    // returns early; an exception leaving its destructor would end the program, hence the catch.
    const auto unfilter = qScopeGuard([kinds] {
        kinds->OnFilterRecord = nullptr;
        if (!kinds->Filtered())
            return;
        try {
            kinds->SetFiltered(false);
        } catch (const std::exception &) {
            // Only after the choice failed, or the normal path below already reported this error: without
            // a handler the next read of the dictionary gives every row again.
        }
    });
    kinds->SetFiltered(true);
    DBInpListBoxCallFieldTools(listBox, editor, -1);
    // Done here as well as in the guard, so that an error of switching the filter off reaches the
    // caller.
    kinds->OnFilterRecord = nullptr;
    kinds->SetFiltered(false);
}

void TFormBridge::OpenAdditionalData()
{
    TTable *building = Module->TblBuilding;
    if (!building->Active() || building->IsEmpty())
        return;
    const TField *addInfo = building->FieldByName(QStringLiteral("Bld_AddInfo"));
    if ((addInfo->IsNull() || addInfo->AsInteger() != 1)
        && ShowMessageBox(QStringLiteral("Дополнительные данные требуются для расчета пролетных строений на пропуск "
                                         "нагрузки.\n\nХотите создать дополнительные данные?"),
                          QStringLiteral("Создание дополнительных данных"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES)
        return;
    // An edit already open must be finished first: the row is put into edit again below, and what
    // is left unposted there is cancelled.
    if (building->Editing()) {
        ShowMessageBox(
            QStringLiteral("Для просмотра \"Дополнительных данных\" сохраните или отмените изменения в форме "
                           "\"Пролетные строения\"."),
            QStringLiteral("Переход к дополнительным данным"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The general data are checked first, so when both checks would fail the general page is the
    // one shown. RaiseCheckFailure does not return.
    if (const TSpanCheckResult failure = CheckCommonForCalc(RowOf(Module->TblCommon)))
        RaiseCheckFailure(this, bpCommon, Module->TblCommon, *failure);
    if (const TSpanCheckResult failure = CheckSpanData(RowOf(building)))
        RaiseCheckFailure(this, bpBuilding, building, *failure);

    const TAddBuildDialog &dialog = AddBuildDialog();
    const qint32 buildingNo = building->FieldByName(QStringLiteral("Bld_No"))->AsInteger();
    // Whatever the dialog leaves unposted is dropped: before it opened the row held no edit.
    const auto dropLeftover = [this, building] {
        if (building->Editing())
            Module->CancelWithoutPrompt(building);
    };
    try {
        building->Edit();
        const bool ownRow = dialog(this, buildingNo);
        // 1 stands for a row of its own, 2 for none; with 2 the question above is asked again next
        // time, as with null.
        AssignFieldValue(building->FieldByName(QStringLiteral("Bld_AddInfo")), ownRow ? 1 : 2);
        Module->PostWithoutPrompt(building);
    } catch (...) {
        dropLeftover();
        throw;
    }
    dropLeftover();
}
