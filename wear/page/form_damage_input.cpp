/*
 * Turns the user's changes to the selected element's wear row into stored rows and recalculated
 * tree nodes. A change starts in a field tool or dialog, passes the field events, is checked
 * before the post, and after it is followed up inside the transaction opened for the write. The
 * remembered method and wear carry the state before the change through these steps and are cleared
 * when the post or the cancel is done. Method 4 takes its own path, since nested elements then
 * replace the row's own input. Flags such as m_internalPost and m_batch keep the program's own
 * writes from passing for the user's.
 */
#include "wear/page/form_damage.h"

#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/tree_nodes.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "framework/settings/without_prompt.h"
#include "passport/bridge/module_bridge.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "wear/page/wear_services.h"

#include <QDialog>
#include <QDir>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidgetItem>

namespace {

// Starts with the full stop, so the sentence it is joined to must come without one.
const QString LostDataSuffix =
    QStringLiteral(".\r\nТекущие данные об износе будут потеряны.\r\n\r\nСохранить изменения?");
const QString MethodCaption = QStringLiteral("Изменение способа ввода износа");
const QString CharacteristicCaption = QStringLiteral("Изменение характеристики элемента");
const QString RefusedCaption = QStringLiteral("Недопустимые исходные данные");

// The second button, "No", is the default, so a hasty Enter does not give up data. Callers compare
// with IDYES, which makes "Cancel" and closing the window count as a refusal.
int Ask(const QString &text, const QString &caption)
{
    return ShowMessageBox(text, caption, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
}

void Inform(const QString &text, const QString &caption)
{
    ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION);
}

// Writes a field the input list shows read-only.
void ForceValue(TField *field, const QVariant &value)
{
    // The guard puts the old read-only state back even when setting the value throws. The dataset
    // is not switched to edit here; SetInputDamage, for one, does that before the call.
    const bool readOnly = field->ReadOnly();
    field->SetReadOnly(false);
    const auto restore = qScopeGuard([field, readOnly] { field->SetReadOnly(readOnly); });
    field->SetValue(value);
}

QString LimitText(const QString &caption, int value, bool below, int limit)
{
    return QStringLiteral("Значение поля \"%1\" (%2) %3 допустимого (%4).\r\n\r\nДля сохранения измените неверное "
                          "значение или параметры проверки на вкладке \"Износ\" окна \"Параметры\".")
        .arg(caption)
        .arg(value)
        .arg(below ? QStringLiteral("меньше") : QStringLiteral("больше"))
        .arg(limit);
}

} // namespace

// ---- Helpers ----

TDamageCalculator *TFormDamage::NodeOfCurrentRow() const
{
    // Null means that the selected node and the table's current row are not the same element. The
    // event handlers stop on it, so values of one row do not end up in another element's node.
    TDamageCalculator *node = GetSelectedNode();
    return node && IsCurrentRowSelected() ? node : nullptr;
}

bool TFormDamage::IsCurrentRowSelected() const
{
    const TDamageCalculator *node = GetSelectedNode();
    if (!node || !TblDmgData->Active() || TblDmgData->IsEmpty())
        return false;
    // Bridge, part and element identify the row. The sub-element is left out on purpose: it can
    // change during an edit, and the row must still be recognised then.
    return TblDmgData->FieldByName(QStringLiteral("DD_Bridge"))->AsInteger() == m_bridge
           && TblDmgData->FieldByName(QStringLiteral("DD_BldSup"))->AsInteger() == node->BldSup()
           && TblDmgData->FieldByName(QStringLiteral("DD_Element"))->AsInteger() == node->Element();
}

int TFormDamage::ElementInputMethods(qint16 key) const
{
    // The methods 1, 2 and 4 are bits of one number: 5 allows methods 1 and 4. The result -1 says
    // the element is not in the table or has no value, which is not the same as 0, no method
    // allowed.
    const QVariant bits = TblDmgElem->Lookup(QStringLiteral("ID"), key, QStringLiteral("InputMethod"));
    return bits.isNull() ? -1 : bits.toInt();
}

bool TFormDamage::LeafBelowHasInputWear(QTreeWidgetItem *node) const
{
    // Looks below the node and not at the node itself. Wear of 0 does not count, so a tree of
    // freshly made elements holds nothing worth a question. A null node gives false.
    for (int i = 0; node && i < node->childCount(); ++i) {
        QTreeWidgetItem *child = node->child(i);
        if (auto *leaf = qobject_cast<TDmg_DmgFileElement *>(NodeObject(child)); leaf && leaf->InputDamage > 0)
            return true;
        if (LeafBelowHasInputWear(child))
            return true;
    }
    return false;
}

void TFormDamage::SetLineTool(const QString &fieldName, int tool)
{
    // A field without a line in the list is passed over. The caption is rebuilt from the present
    // title, and tool 0 takes the tool's mark away again.
    TCustomInpTitles *titles = DBInpElementDamage->InpTitles();
    const TField *field = TblDmgData->FindField(fieldName);
    const int line = field ? DBInpElementDamage->IndexOfField(field) : -1;
    if (!titles || line < 0)
        return;
    titles->SetLookID(line, tool);
    DBInpElementDamage->SetFieldCaption(field, CaptionWithTool(titles->GetTitle(line), tool != 0));
}

// ---- Line states ----

void TFormDamage::PrepareInputFields()
{
    TDamageCalculator *node = GetSelectedNode();
    if (m_bridge <= 0 || !node || !DBInpElementDamage->InpTitles() || !TblDmgData->Active())
        return;
    // The node is loaded first, because its ChangeMode and NormLevel decide the state of the lines
    // below.
    node->LoadData();
    const auto field = [this](const char *name) {
        return TblDmgData->FieldByName(QLatin1String(name));
    };
    TDBInpListBox *list = DBInpElementDamage;
    list->SetFieldDisabled(field("Look_SubElement"), field("DD_SubElement")->AsInteger() == 0);
    // An empty optional means "leave as it is". With ChangeMode 1 and NormLevel 1 the three stay
    // empty, so the tool and the read-only states set earlier remain.
    std::optional<bool> yearsReadOnly;
    std::optional<bool> startReadOnly;
    std::optional<int> tool;
    // ChangeMode 0 locks the years and takes the wear tool away. In the other modes the years
    // open, and DD_Uo and DD_To become writable just for ChangeMode 1 with NormLevel 2.
    switch (node->ChangeMode) {
    case 0:
        yearsReadOnly = true;
        startReadOnly = true;
        tool = 0;
        break;
    case 1:
        switch (node->NormLevel) {
        case 0:
            yearsReadOnly = false;
            startReadOnly = true;
            tool = 9004;
            break;
        case 1:
            break;
        case 2:
            yearsReadOnly = false;
            startReadOnly = false;
            tool = 9004;
            break;
        default:
            yearsReadOnly = false;
            startReadOnly = true;
            tool = 9004;
            break;
        }
        break;
    default:
        yearsReadOnly = false;
        startReadOnly = true;
        tool = 9004;
        break;
    }
    if (tool)
        SetLineTool(QStringLiteral("Actual_Damage"), *tool);
    // The fields are made read-only and their lines are disabled too, so the look of a line
    // matches what it accepts.
    if (yearsReadOnly)
        for (const char *name : {"DD_StartYear", "DD_InputYear"}) {
            field(name)->SetReadOnly(*yearsReadOnly);
            list->SetFieldDisabled(field(name), *yearsReadOnly);
        }
    if (startReadOnly)
        for (const char *name : {"DD_Uo", "DD_To"})
            field(name)->SetReadOnly(*startReadOnly);
    const int method = field("DD_InputMethod")->AsInteger();
    list->SetFieldDisabled(field("Look_ChangeOfDamage"), method == 4);
    // Disabled and read-only are separate states here. With ChangeMode 1 and NormLevel 3 these
    // three lines look enabled, while DD_Uo and DD_To still refuse typing.
    for (const char *name : {"DD_Uo", "DD_To", "DD_Lambda"})
        list->SetFieldDisabled(field(name), node->ChangeMode != 1);
    // The two norm lines need NormLevel 3 and a calculation method other than 2.
    // TblDmgDataCalcFields fills them under a narrower condition, calculation method 0.
    const bool noNorm = node->GetCalcMethod() == 2 || node->NormLevel != 3;
    for (const char *name : {"Norm_To", "Norm_Lambda"})
        list->SetFieldDisabled(field(name), noNorm);
    list->viewport()->update();
}

// ---- Field tools ----

void TFormDamage::ElementFieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId)
{
    // The numbers are the tools given to the lines, 9004 for one by SetLineTool. A number not
    // handled here goes on to the general handler of the list.
    switch (lookId) {
    case 9002:
        ChangeCharacteristic();
        break;
    case 9003:
        ChooseInputMethod();
        break;
    case 9004:
        // The wear dialogs post the row themselves through SetInputDamage. With an edit pending,
        // that post would store the user's unfinished changes along with the wear, so the tool
        // waits until they are saved or cancelled.
        if (TblDmgData->Editing()) {
            Inform(QStringLiteral("Чтобы редактировать износ, сохраните или отмените изменения в форме."),
                   QStringLiteral("Изменение износа"));
            break;
        }
        // Method 4 opens no dialog, as the wear of such an element is calculated from the ones
        // below it.
        if (TblDmgData->FieldByName(QStringLiteral("DD_InputMethod"))->AsInteger() == 1)
            ShowClassificationDialog();
        else if (TblDmgData->FieldByName(QStringLiteral("DD_InputMethod"))->AsInteger() == 2)
            ShowManualInput();
        break;
    case 9005:
        ChooseChangeOfDamage();
        break;
    default:
        DBInpListBoxCallFieldTools(listBox, editor, lookId);
        break;
    }
}

QString TFormDamage::GetInputMethodFilter()
{
    const int element = TblDmgData->FieldByName(QStringLiteral("DD_Element"))->AsInteger();
    const int sub = TblDmgData->FieldByName(QStringLiteral("DD_SubElement"))->AsInteger();
    // A chosen sub-element decides the methods; the element's own code counts while the
    // sub-element is 0. Unknown methods end the whole operation by Abort and not with an empty
    // filter.
    const int bits = ElementInputMethods(qint16(sub != 0 ? sub : element));
    if (bits < 0)
        Abort();
    return InputMethodFilterText(bits);
}

void TFormDamage::ChangeCharacteristic()
{
    TDamageCalculator *node = GetSelectedNode();
    if (!node || TblDmgData->IsEmpty())
        return;
    const qint16 element = qint16(TblDmgData->FieldByName(QStringLiteral("DD_Element"))->AsInteger());
    // The type of a support is a property of the support and is edited in its own dialog, so the
    // user is told the way there and nothing is changed.
    if (element == 4001) {
        ShowMessageBox(
            QStringLiteral("Тип опоры можно изменить только в окне \"Редактирование данных опоры\".\r\n\r\n"
                           "Чтобы изменить тип опоры:\r\n • перейдите на один элемент вверх\r\n • выполните "
                           "команду контекстного меню\r\n   списка опор \"Дополнительные данные...\"\r\n • в "
                           "открывшемся диалоговом окне\r\n   измените поле \"Тип опоры\"."),
            QStringLiteral("Изменение типа опоры"), MB_OK | MB_ICONWARNING);
        return;
    }
    const qint16 current = qint16(TblDmgData->FieldByName(QStringLiteral("DD_SubElement"))->AsInteger());
    qint16 chosen = 0;
    if (!WearServices()->ChooseCharacteristic(this, element, current, chosen))
        return;
    // Tested before the update begins, so leaving here needs neither a rollback nor an unlock.
    const int allowed = ElementInputMethods(chosen);
    if (allowed < 0)
        return;
    TField *method = TblDmgData->FieldByName(QStringLiteral("DD_InputMethod"));
    BeginWearUpdate();
    // Mirrors BeginWearUpdate for a refusal or an error: level to 0, rollback of what is open,
    // structure unlocked. The level is reset directly, since the rollback ends the nested updates
    // too.
    const auto abandon = [this] {
        TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
        m_updateLevel = 0;
        if (db->InTransaction())
            db->Rollback();
        UnlockStructure();
    };
    try {
        // Nested elements belong to the old characteristic. The question is asked when one of them
        // holds entered wear, and a refusal takes the whole update back.
        if (method->AsInteger() == 4 && LeafBelowHasInputWear(node->Node())) {
            if (Ask(QStringLiteral("Изменилась характеристика элемента") + LostDataSuffix, CharacteristicCaption)
                != IDYES) {
                abandon();
                return;
            }
            // Read before the deletion, which takes the children away; the node is opened again
            // once new ones exist.
            m_wasExpanded = node->Node()->isExpanded();
            WearServices()->DeleteChildElements(this, node->Node());
        }
        // Set before the fields change, because the change and post handlers compare against it to
        // see what the row was.
        m_rememberedMethod = method->AsInteger();
        // The new characteristic may not offer the current method: with allowed 6 (2 and 4),
        // method 1 gives 6 & 1 = 0 and the first allowed one takes its place.
        if (!(allowed & m_rememberedMethod)) {
            const int first = FirstAllowedInputMethod(allowed);
            // No method at all is left for this characteristic. The pending edit is cancelled, and
            // the Abort reaches the catch below, which rolls the update back.
            if (first == 0) {
                if (TblDmgData->Editing())
                    CancelWithoutPrompt(TblDmgData);
                Abort();
            }
            if (!TblDmgData->Editing())
                TblDmgData->Edit();
            // A change to the nested elements runs once the characteristic is posted, not twice.
            const QScopedValueRollback internal(m_internalPost, m_internalPost || first == 4);
            method->SetAsInteger(first);
        }
        // Wear entered by method 1 was read from a classification table, so the check before the
        // post needs it to ask when the table changes. Wear of method 2 does not hang on a table
        // and is not remembered.
        if (m_rememberedMethod == 1)
            m_rememberedWear = TblDmgData->FieldByName(QStringLiteral("DD_InputDamage"))->AsFloat();
        if (!TblDmgData->Editing())
            TblDmgData->Edit();
        TblDmgData->FieldByName(QStringLiteral("DD_SubElement"))->SetAsInteger(chosen);
        {
            const TCancelUnposted unposted(TblDmgData);
            PostWithoutPrompt(TblDmgData);
        }
        PrepareInputFields();
        node->SetSubElement(chosen);
        // The list of spans shows data of this element, so its query is read again and put back on
        // the span.
        if (auto *parent = node->ParentDamage(); parent && parent->Element() == 180) {
            QryDmgBuild->Close();
            QryDmgBuild->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(m_bridge);
            QryDmgBuild->Open();
            LocateGridRow(TDmgGrid::Buildings, node->BldSup());
        }
        if (method->AsInteger() == 4) {
            // The row is posted: a refusal has no edit to set back.
            m_changeFromBrowse = true;
            // This starts a second update inside the one begun above. If the user refuses there,
            // its abandon sets the common level to 0, and the test below learns of the refusal in
            // this way.
            InputMethodBecame4();
            if (m_updateLevel == 0) {
                // The nested elements were not made and the rollback took the characteristic back too.
                m_rememberedMethod = 0;
                m_rememberedWear = 0;
                // The rollback restored the row but not the node in memory, so the node gets its
                // former characteristic back and is loaded and calculated again. The update is
                // already closed, hence the return without EndWearUpdate.
                node->SetSubElement(current);
                {
                    const QScopedValueRollback internal(m_internalPost, true);
                    node->LoadData();
                    node->Calculate();
                }
                RefreshDmgDataWithoutPrompt();
                if (auto *parent = node->ParentDamage(); parent && parent->Element() == 180) {
                    QryDmgBuild->Close();
                    QryDmgBuild->Open();
                    LocateGridRow(TDmgGrid::Buildings, node->BldSup());
                }
                PrepareInputFields();
                return;
            }
            if (m_wasExpanded)
                node->Node()->setExpanded(true);
        }
        // Closes the update begun before the question. Errors and aborts do not get here; the
        // catch gives the update up and passes the exception on.
        EndWearUpdate();
    } catch (...) {
        abandon();
        throw;
    }
}

void TFormDamage::ChooseInputMethod()
{
    // A remembered method means a change is already pending. A second one would overwrite the
    // method and wear that a cancel or refusal has to restore.
    if (m_rememberedMethod != 0) {
        Inform(QStringLiteral("Вы уже изменяли способ ввода износа.\r\n\r\nЧтобы опять изменить его, сохраните или "
                              "отмените изменения в форме."),
               MethodCaption);
        return;
    }
    TDamageCalculator *node = GetSelectedNode();
    if (!node || TblDmgData->IsEmpty())
        return;
    TField *method = TblDmgData->FieldByName(QStringLiteral("DD_InputMethod"));
    // This question comes before the list opens, because leaving method 4 here costs the wear data
    // of every support and not of one element.
    if (node->Element() == 4000 && node->Node()->childCount() > 0 && method->AsInteger() == 4
        && Ask(QStringLiteral("ВНИМАНИЕ! При изменении способа ввода износа элемента \"ОПОРЫ\" будут удалены данные "
                              "об износе всех опор.\r\n\r\nПродолжить операцию?"),
               MethodCaption)
               != IDYES)
        return;
    // The call also stops an element whose methods are unknown. With -1 as the bits, the filter
    // further down would let every method through.
    const QString filter = GetInputMethodFilter();
    // Tells RestorePendingMethod later whether to cancel the edit or just to set the field back:
    // an edit begun by this choice may go, one the user had open has to stay.
    m_changeFromBrowse = TblDmgData->State() == dsBrowse;
    m_rememberedMethod = method->AsInteger();
    const double inputDamage = TblDmgData->FieldByName(QStringLiteral("DD_InputDamage"))->AsFloat();
    const double calcDamage = TblDmgData->FieldByName(QStringLiteral("DD_CalcDamage"))->AsFloat();
    // Wear worth a warning is the entered value for methods 1 and 2. For method 4 it is the
    // calculated one, and just when some leaf below has entered wear. Otherwise 0 is kept, which
    // means nothing is lost and no question is asked.
    if (m_rememberedMethod == 1 || m_rememberedMethod == 2)
        m_rememberedWear = inputDamage;
    else if (m_rememberedMethod == 4 && calcDamage > 0 && LeafBelowHasInputWear(node->Node()))
        m_rememberedWear = calcDamage;
    else
        m_rememberedWear = 0;
    const int bits =
        ElementInputMethods(qint16(TblDmgData->FieldByName(QStringLiteral("DD_SubElement"))->AsInteger()
                                       ? TblDmgData->FieldByName(QStringLiteral("DD_SubElement"))->AsInteger()
                                       : node->Element()));
    Q_UNUSED(filter);
    // An entry is shown when its number shares a bit with the allowed methods: with bits 5 the
    // entries 1 and 4 appear and 2 is hidden.
    TblDmgInp->OnFilterRecord.Set(
        this, [bits](TDataSet *ds) { return (ds->FieldByName(QStringLiteral("DI_No"))->AsInteger() & bits) != 0; });
    TblDmgInp->SetFiltered(true);
    // The filter comes off even when the lookup throws, so other users of the table see its
    // complete rows again.
    const auto unfilter = qScopeGuard([this] { TblDmgInp->SetFiltered(false); });
    DBInpElementDamage->EditLookup();
    // The choice was cancelled or the same method taken. Forgetting it here keeps the next attempt
    // from being refused as a second change.
    if (method->AsInteger() == m_rememberedMethod)
        m_rememberedMethod = 0;
}

void TFormDamage::ChooseChangeOfDamage()
{
    const int element = TblDmgData->FieldByName(QStringLiteral("DD_Element"))->AsInteger();
    const bool manual = m_manualElements.contains(qint16(element));
    // A manual element is offered entry 2 alone. The others get the list without -1, the code the
    // program writes itself for method 4.
    TblYesOrNo->OnFilterRecord.Set(this, [manual](TDataSet *ds) {
        const int no = ds->FieldByName(QStringLiteral("YN_No"))->AsInteger();
        return manual ? no == 2 : no != -1;
    });
    TblYesOrNo->SetFiltered(true);
    const auto unfilter = qScopeGuard([this] { TblYesOrNo->SetFiltered(false); });
    DBInpElementDamage->EditLookup();
}

// ---- Wear input ----

std::unique_ptr<IDmgDialog> TFormDamage::CreateClassificationDialog(qint16 element)
{
    // Returns null after telling the user what is missing, so the caller simply leaves. A key that
    // is not in the element table is an error instead and raises.
    const int sub = TblDmgData->FieldByName(QStringLiteral("DD_SubElement"))->AsInteger();
    const qint16 key = qint16(sub != 0 ? sub : element);
    const QVariant form = TblDmgElem->Lookup(QStringLiteral("ID"), key, QStringLiteral("DmgForm"));
    if (!TblDmgElem->Locate(QStringLiteral("ID"), key))
        RaiseRecordNotFound(QStringLiteral("$DmgElem"));
    // A form number of 0 counts as no reference, just as NULL does.
    if (form.isNull() || form.toInt() == 0) {
        Inform(QStringLiteral("Отсутствует ссылка на классификационную таблицу."), QStringLiteral("Ошибка"));
        return nullptr;
    }
    const QVariant name = OpenDatabaseByAlias(QStringLiteral("PSystemDB"))
                              ->SelectValue(QStringLiteral("SELECT DF_Name FROM \"$DmgForm\" WHERE DF_No = ?"), {form});
    if (name.isNull()) {
        Inform(QStringLiteral("Неверная ссылка на классификационную таблицу."), QStringLiteral("Ошибка"));
        return nullptr;
    }
    // The class is found by name: a DF_Name of "Abc" leads to "TFormDmgAbc". The name is trimmed
    // because padding would make the lookup fail.
    const QString className = QStringLiteral("TFormDmg") + name.toString().trimmed();
    const TDmgDialogFactory factory = FindDmgDialogClass(className);
    if (!factory) {
        Inform(QStringLiteral("Неизвестная форма классификационной таблицы \"%1\".").arg(className),
               QStringLiteral("Ошибка"));
        return nullptr;
    }
    return factory(this, element);
}

QString TFormDamage::GetDmgFilePath()
{
    // Gives an empty path when the element names no file. Otherwise it returns after the folder is
    // known to exist, or leaves by Abort when the user gives up choosing one.
    const int element = TblDmgData->FieldByName(QStringLiteral("DD_Element"))->AsInteger();
    const int sub = TblDmgData->FieldByName(QStringLiteral("DD_SubElement"))->AsInteger();
    const QString file = TblDmgElem->Lookup(QStringLiteral("ID"), sub != 0 ? sub : element, QStringLiteral("DmgFile"))
                             .toString()
                             .trimmed();
    if (file.isEmpty())
        return {};
    TDamageConfig *damage = GetConfig() ? GetConfig()->DamageConfig() : nullptr;
    // The folder is read through the lambda on each pass, so the loop sees what the user has just
    // chosen.
    const auto folder = [damage] {
        return damage ? damage->FolderDmgFile() : QString();
    };
    while (folder().isEmpty() || !QDir(folder()).exists()) {
        Inform(QStringLiteral("Введите правильную папку с данными классификационных таблиц."),
               QStringLiteral("Ошибочная папка с dmg-файлами"));
        if (!WearServices()->ChooseDmgFolder(this))
            Abort();
    }
    return QDir(folder()).filePath(file + QStringLiteral(".dmg"));
}

void TFormDamage::ShowClassificationDialog()
{
    const qint16 element = qint16(TblDmgData->FieldByName(QStringLiteral("DD_Element"))->AsInteger());
    std::unique_ptr<IDmgDialog> dialog = CreateClassificationDialog(element);
    if (!dialog)
        return;
    // Asked for before the file is opened, because it may bring up the folder choice; an Abort
    // from there ends the input with nothing changed.
    const QString path = GetDmgFilePath();
    try {
        dialog->SetDmgFileName(path);
    } catch (const EDmgFileError &error) {
        // Each kind of error gets a text that says what to mend. Malformed leaves the switch and
        // meets the general text about a damaged file. An exception thrown from this handler is
        // not caught by the handlers next to it.
        switch (error.Kind()) {
        case TDmgFileErrorKind::FileMissing:
            throw Exception(
                QStringLiteral("Не найден файл %1 с классификационной таблицей для ввода износа.\r\n\r\n"
                               "Восстановите удаленный файл, либо введите правильную папку с dmg-файлами на "
                               "вкладке \"Износ\" окна \"Параметры\".")
                    .arg(path));
        case TDmgFileErrorKind::FolderInvalid:
            throw Exception(QStringLiteral("Неверное имя папки с классификационными таблицами для ввода износа.\r\n\r\n"
                                           "Введите правильную папку с dmg-файлами на вкладке \"Износ\" окна "
                                           "\"Параметры\"."));
        case TDmgFileErrorKind::Malformed:
            break;
        }
        throw Exception(QStringLiteral("Испорчен файл с классификационной таблицей для ввода износа текущего элемента "
                                       "сооружения.\r\n\r\nНеобходимо восстановить правильный файл %1.")
                            .arg(path));
    } catch (const EAbort &) {
        // Stands before the general handler, which would otherwise report a cancelled operation as
        // a damaged file.
        throw;
    } catch (const std::exception &) {
        throw Exception(QStringLiteral("Испорчен файл с классификационной таблицей для ввода износа текущего элемента "
                                       "сооружения.\r\n\r\nНеобходимо восстановить правильный файл %1.")
                            .arg(path));
    }
    TDamageConfig *damage = GetConfig() ? GetConfig()->DamageConfig() : nullptr;
    QDialog *window = dialog->Dialog();
    // A stored width or height of 0 means no size was kept, so the window opens with its own
    // geometry.
    if (damage && damage->DmgFormWidth() > 0 && damage->DmgFormHeight() > 0)
        window->setGeometry(damage->DmgFormLeft(), damage->DmgFormTop(), damage->DmgFormWidth(),
                            damage->DmgFormHeight());
    if (damage)
        dialog->SetRowLines(1, damage->DmgFormParam1());
    // The dialog takes the stored parameters as they are when it opens.
    m_dialogParams = ExtraStore().Params(m_bridge, CurrentPart(), element);
    const int result = ExecModal(window);
    // The parameters are held for the time the dialog is open and dropped whatever its result, so
    // the next dialog starts from the stored ones.
    m_dialogParams.reset();
    if (result == QDialog::Accepted || result == mrOk) {
        TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
        // After a rollback the tables show what stays stored.
        auto reread = qScopeGuard([this] {
            for (TTable *table : {TblDmgParam, TblDmgExtra})
                if (table->Active())
                    table->Refresh();
        });
        // Declared after the reread guard and so destroyed before it: on an error the transaction
        // rolls back first, and the tables are read afterwards. In the other order they would show
        // rows that are about to vanish.
        TTransaction transaction(db);
        // The parameters and the wear read from them are stored in one transaction, so neither
        // stays without the other.
        dialog->StoreValues();
        SetInputDamage(dialog->GetDamage(1));
        transaction.Commit();
        reread.dismiss();
    }
    // Position and size are kept after a cancel too. The number of lines is capped at 5, so 8 is
    // stored as 5, and 0 leaves the stored number alone.
    if (damage) {
        const QRect bounds = window->geometry();
        damage->SetDmgFormLeft(bounds.left());
        damage->SetDmgFormTop(bounds.top());
        damage->SetDmgFormWidth(bounds.width());
        damage->SetDmgFormHeight(bounds.height());
        if (dialog->RowLines() > 0)
            damage->SetDmgFormParam1(std::min(dialog->RowLines(), 5));
    }
}

void TFormDamage::ShowManualInput()
{
    TDamageCalculator *node = GetSelectedNode();
    if (!node)
        return;
    // A slot of -1 tells the input dialog that there is no such level. Slots 0 to 2 are filled
    // from NormLevel 2 up, slots 3 to 5 at NormLevel 3, and slot 6 holds the present wear. At
    // NormLevel 2, slots 3 to 5 thus stay at -1.
    std::array<double, 7> levels;
    levels.fill(-1);
    if (node->NormLevel > 1) {
        levels[0] = node->U1;
        levels[1] = node->U2;
        levels[2] = node->U3;
    }
    if (node->NormLevel == 3) {
        levels[3] = node->GetMinNormWear();
        levels[4] = node->NormInputWear;
        levels[5] = node->GetMaxNormWear();
    }
    levels[6] = TblDmgData->FieldByName(QStringLiteral("DD_InputDamage"))->AsFloat();
    double value = 0;
    // A false result means nothing was entered; the row is then not touched.
    if (WearServices()->ManualInput(this, levels, value))
        SetInputDamage(value);
}

void TFormDamage::SetInputDamage(double value)
{
    // An equal value causes no post and no recalculation. NULL is not equal to 0 here, so a 0 is
    // stored over an empty field.
    TField *field = TblDmgData->FieldByName(QStringLiteral("DD_InputDamage"));
    if (!field->IsNull() && field->AsFloat() == value)
        return;
    if (!TblDmgData->Editing())
        TblDmgData->Edit();
    ForceValue(field, value);
    // Posts the whole row and not just this field, which is why ElementFieldTools refuses the
    // dialogs during an edit.
    PostWithoutPrompt(TblDmgData);
}

// ---- Dataset events ----

void TFormDamage::TblDmgDataBeforeEdit(TDataSet *)
{
    // The structure is locked before the row enters edit and released after the post or the
    // cancel, unless a wear update is still open, which then holds the lock itself.
    if (UserEditHandlersQuiet())
        return;
    LockStructure();
}

void TFormDamage::TblDmgDataAfterEdit(TDataSet *)
{
    // Keeps what the row was before the edit: the classification file and the calculated wear. The
    // checks before the post and the follow-up after it compare against these.
    if (ProgramWritesRows())
        return;
    const int element = TblDmgData->FieldByName(QStringLiteral("DD_Element"))->AsInteger();
    const int sub = TblDmgData->FieldByName(QStringLiteral("DD_SubElement"))->AsInteger();
    // Stays empty for methods other than 1, since their wear comes from no classification table.
    m_rememberedFile =
        TblDmgData->FieldByName(QStringLiteral("DD_InputMethod"))->AsInteger() == 1
            ? TblDmgElem->Lookup(QStringLiteral("ID"), sub != 0 ? sub : element, QStringLiteral("DmgFile")).toString()
            : QString();
    if (const TDamageCalculator *node = NodeOfCurrentRow()) {
        m_editCalcYearWear = node->CalcYearWear;
        m_editCurrentYearWear = node->CurrentYearWear;
    }
}

void TFormDamage::TblDmgDataBeforePost(TDataSet *)
{
    if (ProgramWritesRows())
        return;
    const auto field = [this](const char *name) {
        return TblDmgData->FieldByName(QLatin1String(name));
    };
    const int method = field("DD_InputMethod")->AsInteger();
    // Both values are needed for a question: without remembered wear there is nothing to lose, and
    // without a remembered method nothing was changed.
    if (m_rememberedWear != 0 && (m_rememberedMethod == 1 || m_rememberedMethod == 2 || m_rememberedMethod == 4)) {
        // Going from 2 to 1 with wear 35 asks here. A change to 4 has been asked about in
        // InputMethodBecame4 and is not asked twice. A refusal aborts the post and leaves the row
        // in edit.
        if (method != m_rememberedMethod && method != 4) {
            if (Ask(QStringLiteral("Изменился способ ввода износа элемента") + LostDataSuffix, MethodCaption) != IDYES)
                Abort();
        } else if (method == m_rememberedMethod && method == 1) {
            const int element = field("DD_Element")->AsInteger();
            const int sub = field("DD_SubElement")->AsInteger();
            const QString file =
                TblDmgElem->Lookup(QStringLiteral("ID"), sub != 0 ? sub : element, QStringLiteral("DmgFile"))
                    .toString();
            // The method is still 1, but another characteristic can bring another table. Wear read
            // from the old table says nothing about the new one, so after consent it starts from
            // 0.
            if (file != m_rememberedFile) {
                if (Ask(QStringLiteral("Изменилась используемая классификационная таблица") + LostDataSuffix,
                        CharacteristicCaption)
                    != IDYES)
                    Abort();
                ForceValue(field("DD_InputDamage"), 0.0);
            } else {
                // Same method and same table: the entered wear stays valid and the pending change
                // is forgotten.
                m_rememberedMethod = 0;
                m_rememberedWear = 0;
            }
        }
    }
    TDamageCalculator *node = NodeOfCurrentRow();
    if (!node)
        return;
    // The wear of such a row comes from its nested elements, so its own input, years and
    // parameters are emptied. The early return also skips the checks of years, which would find
    // none.
    if (method == 4) {
        for (const char *name : {"DD_InputDamage", "DD_StartYear", "DD_InputYear", "DD_To", "DD_Uo", "DD_Lambda"})
            ForceValue(field(name), QVariant());
        field("DD_ChangeOfDamage")->SetAsInteger(-1);
        return;
    }
    const bool constant = field("DD_ChangeOfDamage")->AsInteger() == 2;
    // A post by the program must not open questions. It fills a missing input year from the
    // inspection by itself, and just for constant wear above 0. A post by the user goes through
    // the full check.
    if (SilentPost) {
        if (constant && field("DD_InputDamage")->AsFloat() > 0 && field("DD_InputYear")->IsNull()) {
            const int inspection = GetInspectionYear();
            if (inspection > 0)
                field("DD_InputYear")->SetAsInteger(inspection);
        }
    } else {
        CheckUserPost();
    }
    // Constant wear does not grow, so the parameters of growth are cleared. This comes after the
    // check, so a refused post leaves them as typed.
    if (constant)
        for (const char *name : {"DD_To", "DD_Uo", "DD_Lambda"})
            ForceValue(field(name), QVariant());
}

// Brings the faulty field into view before the message covers the screen, then ends by Abort.
// Callers may therefore treat the checked condition as met on the next line.
[[noreturn]] void TFormDamage::RefuseInput(const QString &fieldName, const QString &text)
{
    DBInpElementDamage->GoToField(TblDmgData->FieldByName(fieldName));
    if (IBridgeServices *bridgeForm = BridgeServices())
        bridgeForm->ShowPassportSheet(TabDamage);
    DBInpElementDamage->setFocus();
    ShowMessageBox(text, RefusedCaption, MB_OK | MB_ICONERROR);
    Abort();
}

void TFormDamage::CheckUserPost()
{
    const auto field = [this](const char *name) {
        return TblDmgData->FieldByName(QLatin1String(name));
    };
    TDamageCalculator *node = NodeOfCurrentRow();
    const int method = field("DD_InputMethod")->AsInteger();
    // Rows of method 4 have no years of their own, and manual wear of 0 needs none. Written as
    // "not above 0", the test takes an empty wear for 0 as well.
    if (method == 4 || (method == 2 && !(field("DD_InputDamage")->AsFloat() > 0)))
        return;
    // Calculation method 0 needs a start year; with the others a missing one is accepted. Without
    // a node for the row the year counts as not needed.
    const bool functionWear = node && node->GetCalcMethod() == 0;
    TField *start = field("DD_StartYear");
    TField *input = field("DD_InputYear");
    // "Yes" takes the offered year, "No" leaves the field empty and may run into the refusal
    // further down, and "Cancel" stops the post.
    const auto help = [](const QString &text) {
        const int answer = ShowMessageBox(text, QStringLiteral("Помощь при вводе"), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            Abort();
        return answer == IDYES;
    };
    // The offers come before the checks, so an accepted year is tested like a typed one. A
    // read-only field gets no offer, as the user could not have filled it.
    if (functionWear && start->IsNull() && !start->ReadOnly()) {
        const int building = GetBuildingYear();
        if (building > 0
            && help(QStringLiteral("Поле \"Год начала износа\" не содержит никакого значения.\r\nИспользовать для "
                                   "него год постройки моста?")))
            start->SetAsInteger(building);
    }
    if (input->IsNull() && !input->ReadOnly()) {
        const int inspection = GetInspectionYear();
        if (inspection > 0
            && help(QStringLiteral("Поле \"Год ввода износа\" не содержит никакого значения.\r\nИспользовать для "
                                   "него год проведения текущего обследования?")))
            input->SetAsInteger(inspection);
    }
    // Compared when both years are known; equal years pass. A missing year is dealt with by the
    // tests that follow.
    if (!start->IsNull() && !input->IsNull() && input->AsInteger() < start->AsInteger())
        RefuseInput(QStringLiteral("DD_StartYear"),
                    QStringLiteral("Год начала износа не может быть больше года ввода износа"));
    const TCurrentYearLimits &limits = CurrentYearLimits();
    // The start year is required and held to its limits here alone. For other calculation methods,
    // a start year outside the limits does not stop the post.
    if (functionWear) {
        if (start->IsNull())
            RefuseInput(QStringLiteral("DD_StartYear"), QStringLiteral("Необходимо ввести год начала износа"));
        const int year = start->AsInteger();
        if (year < limits.StartYearMin || year > limits.StartYearMax)
            RefuseInput(QStringLiteral("DD_StartYear"),
                        LimitText(QStringLiteral("Год начала износа"), year, year < limits.StartYearMin,
                                  year < limits.StartYearMin ? limits.StartYearMin : limits.StartYearMax));
    }
    // Unlike the start year, the input year is required for every row that gets this far.
    if (input->IsNull())
        RefuseInput(QStringLiteral("DD_InputYear"), QStringLiteral("Необходимо ввести год ввода износа"));
    const int year = input->AsInteger();
    if (year < limits.InputYearMin || year > limits.InputYearMax)
        RefuseInput(QStringLiteral("DD_InputYear"),
                    LimitText(QStringLiteral("Год ввода износа"), year, year < limits.InputYearMin,
                              year < limits.InputYearMin ? limits.InputYearMin : limits.InputYearMax));
}

void TFormDamage::BeginPostTransaction()
{
    // A post whose follow-up did not begin is committed first, so the new transaction does not
    // open inside a finished one.
    CommitLeftPostTransactions();
    // A database that takes no writes refuses the row's write by itself.
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    // A read-only database gets an entry without a transaction, so the steps that take entries off
    // the stack need no special case. False says the follow-up of the write has not begun.
    m_postTransactions.push_back({db->ReadOnly() ? nullptr : std::make_unique<TTransaction>(db), false});
    // Should an error come between the write and the after-post handling, the write still stands as the
    // dataset shows it, committed once control is back in the event loop.
    QTimer::singleShot(0, this, [this] { Guard(this, &TFormDamage::CommitLeftPostTransactions); });
}

void TFormDamage::PostWriteFailed()
{
    // Nothing was written and the row stays in edit: only the transaction goes.
    if (!m_postTransactions.empty())
        m_postTransactions.pop_back();
}

void TFormDamage::CommitLeftPostTransactions()
{
    // Works from the innermost entry outwards and stops at one whose follow-up is running, because
    // TblDmgDataAfterPost commits that one itself. The entry is taken off before its commit, so a
    // failing commit is not tried again.
    while (!m_postTransactions.empty() && !m_postTransactions.back().Storing) {
        std::unique_ptr<TTransaction> left = std::move(m_postTransactions.back().Transaction);
        m_postTransactions.pop_back();
        if (left)
            left->Commit();
    }
}

void TFormDamage::RollBackPostFrom(std::size_t level)
{
    while (m_postTransactions.size() > level)
        m_postTransactions.pop_back(); // each rolls back as it goes, the innermost first
    // An outer post is still being handled. The rereading is left to its own rollback, since
    // reading here would show rows that may yet go.
    if (!m_postTransactions.empty())
        return;
    // The rows read back as the rollback left them: the row's edit is over and its values are not stored.
    if (TblDmgData->Editing()) {
        // The program cancels the row here, and the flag keeps the cancel from being handled as
        // the user's.
        const QScopedValueRollback internal(m_internalPost, true);
        CancelWithoutPrompt(TblDmgData);
    }
    TblDmgData->Refresh();
    TblDmgExtra->Refresh();
    if (TblDmgParam->Active())
        TblDmgParam->Refresh();
    if (IBridgeServices *bridgeForm = BridgeServices())
        bridgeForm->RereadPageTable(bpState);
    // The node holds results of values that are no longer stored, so it is loaded and calculated
    // from the row again.
    if (TDamageCalculator *node = NodeOfCurrentRow()) {
        const QScopedValueRollback internal(m_internalPost, true);
        node->LoadData();
        node->Calculate();
    }
    // With the row back at its stored state no change is pending, so the next choice of a method
    // is not refused.
    m_rememberedMethod = 0;
    m_rememberedWear = 0;
    if (m_updateLevel == 0)
        UnlockStructure();
    UpdateToolButtons();
}

void TFormDamage::TblDmgDataAfterPost(TDataSet *dataSet)
{
    // Either the write opened no transaction, or this post happens inside the follow-up of
    // another. Its data then belong to the outer transaction, and there is nothing to commit here.
    if (m_postTransactions.empty() || m_postTransactions.back().Storing) {
        if (StoreAfterPost(dataSet))
            ShowCategoryMessage();
        return;
    }
    // The row was written inside the transaction its write opened; what is stored from it joins it.
    const std::size_t level = m_postTransactions.size() - 1;
    // Marks the entry as in use, so CommitLeftPostTransactions does not commit it halfway. It is
    // reached by index and not by reference, because posts inside the follow-up can add entries
    // and move the vector's contents.
    m_postTransactions[level].Storing = true;
    bool categoryMessage = false;
    try {
        categoryMessage = StoreAfterPost(dataSet);
        // Posts inside it whose handling never began go with this one.
        while (m_postTransactions.size() > level + 1) {
            std::unique_ptr<TTransaction> inner = std::move(m_postTransactions.back().Transaction);
            m_postTransactions.pop_back();
            if (inner)
                inner->Commit();
        }
        // The entry leaves the stack before the commit. If the commit throws, the local pointer
        // rolls back as it goes, and RollBackPostFrom finds nothing at this level but still
        // rereads the rows.
        std::unique_ptr<TTransaction> transaction = std::move(m_postTransactions[level].Transaction);
        m_postTransactions.pop_back();
        if (transaction)
            transaction->Commit();
    } catch (...) {
        RollBackPostFrom(level);
        throw;
    }
    // Told once the data are stored: a message must not hold the database for other users.
    if (categoryMessage)
        ShowCategoryMessage();
}

bool TFormDamage::StoreAfterPost(TDataSet *dataSet)
{
    // Changes the program makes itself end after this call: they need no deletion of old
    // parameters, no recalculation and no unlocking here.
    Commit(dataSet);
    if (ProgramWritesRows())
        return false;
    bool categoryMessage = false;
    TDamageCalculator *node = NodeOfCurrentRow();
    if (node) {
        bool nestedRemoved = false;
        // The parameters belong to the classification table they were entered in.
        const int element = TblDmgData->FieldByName(QStringLiteral("DD_Element"))->AsInteger();
        const int sub = TblDmgData->FieldByName(QStringLiteral("DD_SubElement"))->AsInteger();
        // True when the row left method 1 or now uses another file than at the start of the edit.
        const bool otherTable =
            TblDmgData->FieldByName(QStringLiteral("DD_InputMethod"))->AsInteger() != 1
            || TblDmgElem->Lookup(QStringLiteral("ID"), sub != 0 ? sub : element, QStringLiteral("DmgFile")).toString()
                   != m_rememberedFile;
        // Stored parameters of the old table would otherwise be opened with a table they do not
        // fit.
        if (m_rememberedMethod == 1 && otherTable) {
            DeleteDmgParams(node->Element());
            DeleteExtraValues(node->Element());
        }
        // During the edit the nested elements were merely hidden, so a cancel could bring them
        // back. Now that the new method is stored, they are deleted for good.
        if (m_rememberedMethod == 4 && node->Node()->childCount() > 0
            && TblDmgData->FieldByName(QStringLiteral("DD_InputMethod"))->AsInteger() != 4) {
            node->Node()->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            WearServices()->DeleteChildElements(this, node->Node());
            if (node->Element() == 4000) {
                QryDmgSup->Close();
                QryDmgSup->Open();
            } else {
                QryDmgSubElement->Close();
            }
            nestedRemoved = true;
            TreeDmgElements->setStatusTip(QStringLiteral("Элементов в дереве: ")
                                          + QString::number(TreeDmgElements->NodeCount()));
        }
        m_rememberedMethod = 0;
        m_rememberedWear = 0;
        CheckWearFunction();
        // The result tells whether the calculation year moved. That year concerns the whole tree,
        // so the recalculation then starts at the root and not at this node.
        const bool yearChanged = UpdateCalcYear(false, true);
        node->LoadData();
        node->Calculate();
        if (yearChanged) {
            RecalcSelected(TreeDmgElements->topLevelItem(0));
        } else if (!m_batch) {
            // Compared with the wear kept at the start of the edit: if both values are the same
            // and no nested element went, nothing above the node can differ and the recalculation
            // is left out.
            const bool changed =
                node->GetCalcMethod() != 2
                && (node->CalcYearWear != m_editCalcYearWear || node->CurrentYearWear != m_editCurrentYearWear);
            if (nestedRemoved || changed)
                RecalcSelected(node->Node());
        }
        // Returned and not shown here, because the caller's transaction is still open.
        categoryMessage = m_roadCategoryClass == -1 && node->NormsByCategory;
    }
    if (m_updateLevel == 0)
        UnlockStructure();
    UpdateToolButtons();
    return categoryMessage;
}

void TFormDamage::TblDmgDataAfterCancel(TDataSet *)
{
    // Cancels made by the program are left to the code that made them, which restores the state
    // itself.
    if (UserEditHandlersQuiet())
        return;
    TDamageCalculator *node = GetSelectedNode();
    if (m_rememberedMethod == 4 && node) {
        // The row takes its nested elements again: their list and the node's expander come back.
        node->Node()->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        ShowGrid(GetNodeGrid(node));
        if (m_wasExpanded)
            node->Node()->setExpanded(true);
    }
    // The pending change is dropped first; otherwise the next choice of a method would be refused
    // as a second one.
    m_rememberedMethod = 0;
    m_rememberedWear = 0;
    if (m_updateLevel == 0)
        UnlockStructure();
    UpdateToolButtons();
    PrepareInputFields();
    UpdateCalcYear(false, false);
    if (node) {
        // The node followed the edit field by field, so it is set back by loading and calculating
        // from the stored row. Handlers treat this as the program's own work.
        const QScopedValueRollback internal(m_internalPost, true);
        node->LoadData();
        node->Calculate();
    }
    RefreshDmgDataWithoutPrompt();
}

void TFormDamage::TblDmgDataCalcFields(TDataSet *dataSet)
{
    // The texts below are built from tree nodes, so nothing is done while the tree is empty or
    // being rebuilt. m_inCalc stops the method from starting again through the fields it sets
    // itself.
    if (!m_calcFieldsOn || m_batch || m_treeRowCount == 0 || m_inCalc)
        return;
    const QScopedValueRollback inCalc(m_inCalc, true);
    const auto field = [dataSet](const char *name) {
        return dataSet->FieldByName(QLatin1String(name));
    };
    const qint16 element = qint16(field("DD_Element")->AsInteger());
    const qint16 sub = qint16(field("DD_SubElement")->AsInteger());
    // Set before the node is looked at, as it needs nothing but the row; the other texts are
    // filled just for the selected node's row.
    field("Look_SubElement")->SetAsString(sub != 0 ? GetElementFullName(element, sub) : QString());
    const TDamageCalculator *node = GetSelectedNode();
    if (!node || node->Element() != element || node->BldSup() != field("DD_BldSup")->AsInteger()
        || field("DD_Bridge")->AsInteger() != m_bridge)
        return;
    if (node->GetCalcMethod() == 0 && node->NormLevel == 3) {
        field("Norm_Lambda")->SetAsFloat(node->NormL);
        field("Norm_To")->SetAsInteger(int(node->NormTo));
    }
    field("Actual_Damage")->SetAsString(node->GetActualSummaryText());
    field("Norm_Damage")->SetAsString(node->GetNormSummaryText());
    // NormLevel 0 gives no recommendation. Otherwise wear of 0 gets a fixed text, and the zone
    // found for the calculation year is handed on to the call for the current year, which can then
    // spot the repetition.
    if (node->NormLevel != 0) {
        const qint16 key = sub != 0 ? sub : element;
        const double calc = field("DD_CalcDamage")->AsFloat();
        // The current year's line reads "-//-" when it would repeat the calculation year's.
        int lastZone = -1;
        QString text;
        if (calc > 0)
            GetRecommendation(key, calc, text, lastZone);
        field("Calc_Recommendation")->SetAsString(calc > 0 ? text : QStringLiteral("Износ в год расчета равен 0"));
        if (node->CurrentYearWear > 0)
            GetRecommendation(key, node->CurrentYearWear, text, lastZone);
        field("Cur_Recommendation")
            ->SetAsString(node->CurrentYearWear > 0 ? text : QStringLiteral("Износ в текущем году равен 0"));
    }
}

// ---- Field events ----

void TFormDamage::RestorePendingMethod(bool wasEditing)
{
    // An edit that began with the choice of the method is cancelled whole. One the user had open
    // goes on with his other changes, and just the method and its wear are set back.
    CancelWithoutPrompt([this, wasEditing] {
        if (!wasEditing) {
            if (TblDmgData->Editing())
                TblDmgData->Cancel();
            return;
        }
        // Without the flag, setting the field would run TblDmgDataDD_InputMethodChange again and
        // start another change.
        const QScopedValueRollback internal(m_internalPost, true);
        TblDmgData->FieldByName(QStringLiteral("DD_InputMethod"))->SetAsInteger(m_rememberedMethod);
        if (m_rememberedMethod == 1 || m_rememberedMethod == 2)
            ForceValue(TblDmgData->FieldByName(QStringLiteral("DD_InputDamage")), m_rememberedWear);
    });
}

void TFormDamage::InputMethodBecame4()
{
    // Makes the nested elements first and posts the row after them, both inside one wear update. A
    // refusal or error then leaves neither a row of method 4 without elements nor elements below
    // another method.
    TDamageCalculator *node = GetSelectedNode();
    if (!node)
        return;
    const bool wasEditing = !m_changeFromBrowse;
    BeginWearUpdate();
    // The level is set to 0 even when ChangeCharacteristic has an update open around this one;
    // that method reads the 0 as a refusal. The rollback comes before the field is set back, as
    // the field is no longer part of the update.
    const auto abandon = [this, wasEditing] {
        TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
        m_updateLevel = 0;
        if (db->InTransaction())
            db->Rollback();
        UnlockStructure();
        RestorePendingMethod(wasEditing);
    };
    try {
        bool go = true;
        if (m_rememberedWear != 0)
            go = Ask(QStringLiteral("Изменился способ ввода износа элемента") + LostDataSuffix, MethodCaption) == IDYES;
        // A refused question skips the creation, and a creation that was cancelled ends the same
        // way.
        if (!go || !WearServices()->CreateNestedElements(this, node->Element())) {
            abandon();
            return;
        }
        if (TblDmgData->Editing())
            PostWithoutPrompt(TblDmgData);
        // The node learns the stored characteristic before the list of nested elements is opened,
        // because the owner of that list depends on it.
        node->SetSubElement(qint16(TblDmgData->FieldByName(QStringLiteral("DD_SubElement"))->AsInteger()));
        if (node->Element() != 4000) {
            QryDmgSubElement->Close();
            // Nested elements hang on the sub-element where one is chosen, and on the element
            // itself otherwise.
            QryDmgSubElement->ParamByName(QStringLiteral("OwnerElement"))
                ->SetAsInteger(node->SubElement() != 0 ? node->SubElement() : node->Element());
            // The rows are read again before the branch is built, since the elements just created
            // are missing from the earlier reading.
            ReadTreeRows(m_treeBridge);
            BuildBelow(node->Node());
            node->Node()->setExpanded(true);
        }
        ShowSelectedElement();
        EndWearUpdate();
    } catch (...) {
        abandon();
        throw;
    }
}

void TFormDamage::TblDmgDataDD_InputMethodChange(TField *field)
{
    if (UserEditHandlersQuiet())
        return;
    TDamageCalculator *node = NodeOfCurrentRow();
    if (!node)
        return;
    const int now = field->AsInteger();
    // The node still knows the method from before the change: InputKind 0 stands for 1, 1 for 2
    // and 2 for 4. A method remembered earlier goes first, so a second change in the same edit is
    // compared with the original one.
    const int before = m_rememberedMethod != 0 ? m_rememberedMethod : (node->InputKind == 2 ? 4 : node->InputKind + 1);
    if (now == before)
        return;
    // The change came through the field and not through ChooseInputMethod, so it is noted here. It
    // counts as part of an edit the user has open, which a refusal must not cancel.
    if (m_rememberedMethod == 0) {
        m_rememberedMethod = before;
        m_changeFromBrowse = false;
        const double wear = TblDmgData->FieldByName(QStringLiteral("DD_InputDamage"))->AsFloat();
        m_rememberedWear = before == 1 || before == 2 ? wear : 0;
    }
    if (now == 4) {
        InputMethodBecame4();
        return;
    }
    // The nested elements are just put out of sight here: the grid is hidden, the node closed and
    // its expander removed. The rows go in StoreAfterPost once the new method is stored, so a
    // cancel can show them again.
    if (before == 4) {
        PanelGrids->hide();
        m_shownGrid = nullptr;
        UpdateToolButtons();
        m_wasExpanded = node->Node()->isExpanded();
        node->Node()->setExpanded(false);
        node->Node()->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        // A row of method 4 carries -1 here, which is no choice for a row with wear of its own, so
        // it starts again from 1.
        TblDmgData->FieldByName(QStringLiteral("DD_ChangeOfDamage"))->SetAsInteger(1);
    }
    PrepareInputFields();
    // Missing years are filled where the bridge has them. The wear goes to 0, because a value
    // entered by the old method does not hold for the new one; the old value stays remembered for
    // the question before the post.
    if (now == 1 || now == 2) {
        TField *start = TblDmgData->FieldByName(QStringLiteral("DD_StartYear"));
        TField *input = TblDmgData->FieldByName(QStringLiteral("DD_InputYear"));
        if (start->IsNull() && !start->ReadOnly() && GetBuildingYear() > 0)
            start->SetAsInteger(GetBuildingYear());
        if (input->IsNull() && !input->ReadOnly() && GetInspectionYear() > 0)
            input->SetAsInteger(GetInspectionYear());
        if (TblDmgData->Editing())
            ForceValue(TblDmgData->FieldByName(QStringLiteral("DD_InputDamage")), 0.0);
    }
}

void TFormDamage::TblDmgDataDD_SubElementChange(TField *field)
{
    // The node follows the field at once, before the post, so names and calculations during the
    // edit use the new characteristic. TblDmgDataAfterCancel loads the stored one again.
    if (m_batch || m_busy)
        return;
    if (TDamageCalculator *node = NodeOfCurrentRow())
        node->SetSubElement(qint16(field->AsInteger()));
}

void TFormDamage::TblDmgDataDD_ChangeOfDamageChange(TField *field)
{
    if (ProgramWritesRows())
        return;
    TDamageCalculator *node = NodeOfCurrentRow();
    if (!node)
        return;
    // The node takes the new value and calculates before the lines are prepared, as their states
    // are read from the node.
    node->SetChangeOfDamage(field->AsInteger());
    node->Calculate();
    PrepareInputFields();
}

void TFormDamage::TblDmgDataDD_InputYearChange(TField *field)
{
    if (ProgramWritesRows())
        return;
    // An input year equal to the calculation year cannot move it, so that case is skipped. An
    // empty year can, because this row may have been the one that set it.
    if (field->IsNull() || field->AsInteger() != m_calcYear)
        UpdateCalcYear(true, false);
}

void TFormDamage::StartDataChange(TField *field)
{
    if (ProgramWritesRows() || m_inStartChange)
        return;
    const TDamageCalculator *node = NodeOfCurrentRow();
    if (!node || node->NormLevel != 2)
        return;
    // Setting the other field below would call this handler again; the flag makes that second call
    // return at once.
    const QScopedValueRollback inChange(m_inStartChange, true);
    if (field->IsNull() || !(field->AsFloat() > 0))
        return;
    TField *other =
        TblDmgData->FieldByName(field->FieldName() == u"DD_Uo" ? QStringLiteral("DD_To") : QStringLiteral("DD_Uo"));
    // At NormLevel 2 the wear function starts from one of the two values: typing 5 into DD_Uo sets
    // DD_To to 0, and the reverse. An empty or zero value leaves the other alone, so clearing a
    // field does not wipe its partner.
    ForceValue(other, 0.0);
}

void TFormDamage::SourceDmgDataDataChange(TField *field)
{
    // A call without a field reports no single changed value and is ignored. The flags keep out
    // calls caused by the calculated fields and by StoreResults below, which could otherwise go
    // round in circles.
    if (!TblDmgData->Editing() || m_inCalc || m_inDataChange || ProgramWritesRows() || !field)
        return;
    TDamageCalculator *node = NodeOfCurrentRow();
    if (!node)
        return;
    const QScopedValueRollback inChange(m_inDataChange, true);
    // The typed values are loaded into the node first, so the result on the screen follows the
    // edit before anything is posted.
    node->LoadData();
    const TField *to = TblDmgData->FieldByName(QStringLiteral("DD_To"));
    const TField *uo = TblDmgData->FieldByName(QStringLiteral("DD_Uo"));
    // Both start values above 0 contradict each other for a moment, until one is set to 0.
    // Calculating now would store a result from a mixed pair.
    if (node->GetCalcMethod() == 0 && node->NormLevel > 1 && to->AsFloat() > 0 && uo->AsFloat() > 0)
        return;
    node->Calculate();
    node->StoreResults();
}
