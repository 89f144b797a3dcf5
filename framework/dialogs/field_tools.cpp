/*
 * Answers the editor forms' two requests, tools and help, with modal dialogs. Once the dispatch is
 * installed, the forms can reach both functions. The tools function goes by lookId to the
 * standard-values picker, the lookup list or the date dialog, and writes an accepted answer back
 * through the list box or the field. Help takes no answer back.
 */
#include "framework/dialogs/field_tools.h"

#include "framework/dialogs/form_field_help.h"
#include "framework/dialogs/form_set_field_value.h"
#include "framework/dialogs/frm_edit_date.h"
#include "framework/forms/editor_forms.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"

void InstallFieldTools()
{
    SetFieldToolDispatch({CallFieldTools, CallFieldHelp});
}

void CallFieldTools(TFormWithEditForm *form, TInpListBox *listBox, TInpEdit *editor, int lookId)
{
    if (!listBox)
        return;
    if (lookId >= 1 && lookId <= LastStandardValuesLookId) {
        TFormSetFieldValue *picker = FormSetFieldValue();
        // LookID counts from 1 and the picker's groups from 0, so LookID 3 needs at least three
        // groups and selects index 2.
        if (!picker || picker->GetGroupCount() < lookId) {
            ShowMessageBox(QStringLiteral("Неверный номер LookID в таблице $Fields (%1).").arg(lookId),
                           QStringLiteral("Неверная настройка системной базы данных"), MB_OK | MB_ICONWARNING);
            return;
        }
        picker->SelectGroup(lookId - 1);
        picker->SetCanChoose(!listBox->ReadOnly());
        if (ExecModal(picker) != mrOk)
            return;
        // The editor takes the text directly; the clipboard stays untouched.
        listBox->InsertEditorText(picker->GetValueText(), !picker->ReplaceText());
        return;
    }
    if (lookId == -1) {
        listBox->EditLookup();
        return;
    }
    if (lookId == -2) {
        TField *field = listBox->GetCurrentField();
        if (!field)
            return;
        TFrmEditDate dialog(form);
        dialog.SetDate(DateTimeToQDateTime(field->IsNull() ? Date() : field->AsDateTime()).date());
        dialog.SetCanChoose(!listBox->ReadOnly() && !field->ReadOnly());
        if (ExecModal(&dialog) != mrOk)
            return;
        const QDate date = dialog.GetDate();
        const TDateTime chosen = EncodeDate(date.year(), date.month(), date.day());
        // Accepting the date already stored must not put the dataset in edit. An empty field skips
        // this exit, so even the preselected current date is stored when accepted.
        if (!field->IsNull() && field->AsDateTime() == chosen)
            return;
        TDataSet *dataSet = field->DataSet();
        // A dataset in another state, such as an insert in progress, is left in it.
        if (dataSet->State() == dsBrowse)
            dataSet->Edit();
        field->SetAsDateTime(chosen);
        listBox->ReloadEditor();
    }
    Q_UNUSED(editor);
}

void CallFieldHelp(TFormWithEditForm *form, TInpListBox *listBox, const QString &dbName, const QString &fieldName)
{
    QString tableName;
    // With no list box, or with titles of another type, the table name stays empty and the window
    // still opens.
    if (auto *titles = listBox ? dynamic_cast<TDBInpTitles *>(listBox->InpTitles()) : nullptr)
        tableName = titles->TableName();
    TFormFieldHelp dialog(form);
    dialog.OpenDatabase(dbName);
    dialog.LocateField(tableName, fieldName);
    ExecModal(&dialog);
}
