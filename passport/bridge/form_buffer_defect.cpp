/*
 * Keeps one defect in the buffer database and moves its lines, code and parameters to and from the
 * current defect of the bridge form. The copy and paste dialogs only write the settings;
 * CopyFromForm and PasteToForm read them back to decide what goes along. Both directions hold a
 * guard on the edited row and a transaction on the target database, so the row and its parameters
 * are stored together or not at all. Parameters live in a table of their own, so the shown row is
 * read again after a change to renew its computed texts. Registration at the end hands these parts
 * to the framework's buffer, with the road-kind rules of the general data.
 */
#include "passport/bridge/form_buffer_defect.h"

#include "framework/buffer/buffer_tables.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/routines/data_utils.h"
#include "framework/settings/config.h"
#include "framework/settings/font_props.h"
#include "framework/settings/tcolor.h"
#include "framework/settings/without_prompt.h"
#include "passport/bridge/form_bridge.h"
#include "passport/bridge/module_bridge.h"
#include "passport/dialogs/defect_classifier.h"
#include "passport/dialogs/defect_rows.h"
#include "passport/dialogs/defect_show.h"
#include "passport/dialogs/edit_params.h"
#include "passport/dialogs/radio_group.h"
#include "passport/dialogs/support_kind.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString DefectTable = QStringLiteral("Defect");
const QString ParamTable = QStringLiteral("DefParam");

// The line of the field in the editor; -1 without one.
int LineOf(TDBInpListBox *listBox, const char *fieldName)
{
    const TDataSet *dataSet = listBox->DataSet();
    return dataSet ? listBox->IndexOfField(dataSet->FindField(QLatin1String(fieldName))) : -1;
}

QList<TDefectParamRow> AsNewRows(QList<TDefectParamRow> rows)
{
    // Row numbers belong to the database they were read from. They are cleared before the rows go
    // to another one, 0 being also the number ChooseCode gives to rows it has just made.
    for (TDefectParamRow &row : rows)
        row.No = 0;
    return rows;
}

// The parameter list shows only while its check box is ticked.
void FollowCheck(QCheckBox *check, QComboBox *combo)
{
    // Set once by hand, because toggled is emitted only when the state changes.
    combo->setVisible(check->isChecked());
    QObject::connect(check, &QCheckBox::toggled, combo, &QWidget::setVisible);
}

QComboBox *ParamCombo(QWidget *parent, const char *name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    // The order is fixed by the settings code of both dialogs: index 0 replaces the parameters,
    // index 1 adds to them.
    combo->addItems({QStringLiteral("Заменять"), QStringLiteral("Добавлять")});
    return combo;
}

} // namespace

// ---- The window ----

TFormBufferDefectView::TFormBufferDefectView(QWidget *parent)
    : TFormBufferView(parent)
{
    setObjectName(QStringLiteral("FormBufferDefectView"));
    DBTextSection = new QLabel(PnlInput);
    DBTextSection->setObjectName(QStringLiteral("DBTextSection"));
    DBTextSection->setAlignment(Qt::AlignCenter);
    DBTextSection->setWordWrap(true);
    // A QLabel does not paint its background by default; without this the Window colour set below
    // would not show.
    DBTextSection->setAutoFillBackground(true);
    if (const TVelmarodConfig *config = GetConfig()) {
        if (config->EditorFont())
            DBTextSection->setFont(config->EditorFont()->ToQFont());
        QPalette palette = DBTextSection->palette();
        palette.setColor(QPalette::WindowText, TColorToQColor(config->ColorDisabledFont()));
        palette.setColor(QPalette::Window, TColorToQColor(config->ColorDisabledBack()));
        DBTextSection->setPalette(palette);
    }
    if (auto *layout = qobject_cast<QVBoxLayout *>(PnlInput->layout()))
        layout->insertWidget(0, DBTextSection);
    // The computed fields are filled here, among them CalcSection, which UpdateSection puts into
    // the label.
    TableForm->OnCalcFields.Set(this, [this](TDataSet *dataSet) { BufferCalcFields(dataSet); });
}

void TFormBufferDefectView::Setup(TDBInpListBox *source)
{
    TDataSet *form = source->DataSet();
    TDatabase *working = form ? form->Database() : nullptr;
    // The parameter table is put in order before the base class sets up the buffer, since the
    // computed texts of the buffered defect read it. A true result means the table was remade, and
    // the user is told. With the working database closed the step is left out.
    if (working && working->Connected() && EnsureBufferTable(BufferDatabase(), working, ParamTable))
        ShowMessageBox(BufferTableRemadeText(ParamTable), QStringLiteral("Буфер формы"), MB_OK | MB_ICONWARNING);
    TFormBufferView::Setup(source);
    UpdateSection();
}

void TFormBufferDefectView::FillFirstRecord()
{
    // If an assignment or the post throws, the guard cancels the appended row, so no half-filled
    // record stays in edit.
    TCancelUnposted unposted(TableForm);
    TableForm->Append();
    AssignFieldValue(TableForm->FieldByName(QStringLiteral("Def_Material")), -1);
    AssignFieldValue(TableForm->FieldByName(QStringLiteral("Def_Code")), QStringLiteral("1."));
    TableForm->Post();
}

qint32 TFormBufferDefectView::BufferedDefect() const
{
    // A closed or empty buffer gives -1, which ChooseCode and EditParams take as nothing to work
    // on.
    return TableForm->Active() && !TableForm->IsEmpty() ? TableForm->FieldByName(QStringLiteral("Def_No"))->AsInteger()
                                                        : -1;
}

void TFormBufferDefectView::BufferCalcFields(TDataSet *dataSet)
{
    // Each computed field is filled only when the data set has it and its sources are at hand;
    // otherwise it is left alone.
    const TField *no = dataSet->FindField(QStringLiteral("Def_No"));
    TDatabase *buffer = DatabaseByAlias(BufferDatabaseAlias);
    if (TField *params = dataSet->FindField(QStringLiteral("Look_Params"));
        params && no && !no->IsNull() && buffer && buffer->Connected()) {
        QList<TDefectParamValue> values;
        // A failed read gives the text of what could be read.
        try {
            for (const TDefectParamRow &row : ReadDefectParams(buffer, no->AsInteger()))
                values << TDefectParamValue{row.Param, row.Value, row.Dim};
        } catch (const std::exception &) {
        }
        // The text is cut to the field's size, or to 300 characters when the field states none:
        // with a size of 100 a text of 140 loses its last 40.
        params->SetAsString(DefectParamsText(values).left(params->Size() > 0 ? params->Size() : 300));
    }
    const TField *code = dataSet->FindField(QStringLiteral("Def_Code"));
    TFormBridge *bridge = FormBridge();
    // The section path comes from the bridge form's classifier, so without that form the field is
    // not filled.
    if (TField *section = dataSet->FindField(QStringLiteral("CalcSection")); section && code && bridge)
        section->SetAsString(bridge->GetSectionPathText(code->AsString().trimmed(), 0));
    if (TField *position = dataSet->FindField(QStringLiteral("Look_DefPosition"))) {
        // A field the data set lacks counts as empty text, so the position is still put together
        // from the others.
        const auto text = [dataSet](const char *name) {
            const TField *field = dataSet->FindField(QLatin1String(name));
            return field ? field->AsString() : QString();
        };
        const TField *material = dataSet->FindField(QStringLiteral("Look_DefMaterial"));
        position->SetAsString(DefPositionText(text("Def_BuildingsNumbers"), text("Def_SupportsNumbers"),
                                              text("Def_Element"), text("Def_Localization"),
                                              material ? material->AsString() : QString()));
    }
}

void TFormBufferDefectView::UpdateSection()
{
    // The label holds a plain copy of the text and does not follow the table, so this has to be
    // called again whenever the buffered code may have changed.
    const TField *section = TableForm->Active() ? TableForm->FindField(QStringLiteral("CalcSection")) : nullptr;
    DBTextSection->setText(section ? section->AsString() : QString());
}

void TFormBufferDefectView::CopyFromForm(quint32 databaseNo)
{
    Bind();
    TDBInpListBox *source = SourceListBox();
    TDataSet *form = source->DataSet();
    const TVelmarodConfig *config = GetConfig();
    // Without a configuration the flags below are all false: the current line alone is copied,
    // with neither code nor parameters.
    const bool allLines = config && config->CopyAllFields();
    const int current = source->CurrentLine();
    // The code goes along when all lines are copied or when the cursor stands on its own line.
    // With single-line copying and the cursor on another line it stays out even though its check
    // box is ticked; the parameters follow the same rule with Look_Params.
    const bool withCode = config && config->CopyDefCode() && (allLines || current == LineOf(source, "Def_Code"));
    const bool withParams = config && config->CopyDefParams() && (allLines || current == LineOf(source, "Look_Params"));
    const bool adding = config && config->AddEditDefParams();
    const bool formDefect = form->Active() && !form->IsEmpty();
    TDatabase *buffer = BufferDatabase();
    try {
        // Locals go in reverse order and before the catch block runs: on a failure the transaction
        // ends first, then the unposted edit is cancelled, and only then are the rows read again.
        TCancelUnposted unposted(TableForm);
        TTransaction transaction(buffer);
        if (withCode && formDefect)
            AssignFieldValue(TableForm->FieldByName(QStringLiteral("Def_Code")),
                             form->FieldByName(QStringLiteral("Def_Code"))->Value());
        source->CopyLinesTo(allLines, config && config->CopyUseBlankField(), DBInpListBox);
        // The row is in edit only if something was written to it; a copy that changed no line
        // posts nothing.
        bool changed = TableForm->Editing();
        if (changed)
            TableForm->Post();
        if (withParams && formDefect) {
            // Read after the post, so the parameters are attached to the row as stored.
            const qint32 defect = BufferedDefect();
            // With 2 buffered parameters and 3 on the form, the saved list has 5 rows when adding
            // and 3 when replacing. The buffered rows keep their numbers, the form's come as new
            // ones.
            QList<TDefectParamRow> rows = adding ? ReadDefectParams(buffer, defect) : QList<TDefectParamRow>();
            rows << AsNewRows(
                ReadDefectParams(form->Database(), form->FieldByName(QStringLiteral("Def_No"))->AsInteger()));
            SaveDefectParams(buffer, defect, rows);
            changed = true;
        }
        // The origin is noted only when the copy changed the buffer, and inside the transaction,
        // so it cannot name a database whose data were rolled back.
        if (changed)
            SetBufferSourceDatabase(buffer, BufferTableName(), databaseNo);
        transaction.Commit();
    } catch (...) {
        // The rows read again: a post the rollback took back is not shown as stored.
        try {
            // A second error is swallowed here so that the rethrow below still passes on the one
            // that stopped the copy.
            TableForm->Refresh();
        } catch (const std::exception &) {
        }
        throw;
    }
    // Needed after the parameters too: they are rows of another table, and their text in this row
    // is computed only when the row is read.
    TableForm->Refresh();
    UpdateSection();
}

void TFormBufferDefectView::PasteToForm(quint32 databaseNo)
{
    Bind();
    // The second button is the default, so pressing Enter does not overwrite the defect; No,
    // Cancel and closing the question all end the paste.
    if (ShowMessageBox(QStringLiteral("Внимание! Восстановить текущий дефект будет невозможно.\r\nЗаменить текущий "
                                      "дефект данными из буфера?"),
                       QStringLiteral("Вставка данных из буфера"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    TDBInpListBox *source = SourceListBox();
    TDataSet *form = source->DataSet();
    if (!form->Active() || form->IsEmpty())
        return;
    const TVelmarodConfig *config = GetConfig();
    const bool allLines = config && config->PasteAllFields();
    const int current = source->CurrentLine();
    const bool withCode = config && config->PasteDefCode() && (allLines || current == LineOf(source, "Def_Code"));
    const bool withParams =
        config && config->PasteDefParams() && (allLines || current == LineOf(source, "Look_Params"));
    const bool adding = config && config->AddEditDefParams();
    // The number is taken before anything changes: the parameters are saved under it, and the
    // refreshed page is put back on it, after a failure as well.
    const qint32 defect = form->FieldByName(QStringLiteral("Def_No"))->AsInteger();
    TDatabase *working = form->Database();
    TFormBridge *bridge = FormBridge();
    try {
        TCancelUnposted unposted(form);
        TTransaction transaction(working);
        if (withCode) {
            const QVariant code = TableForm->FieldByName(QStringLiteral("Def_Code"))->Value();
            TField *field = form->FieldByName(QStringLiteral("Def_Code"));
            // An equal code is not assigned, so the row is not touched for nothing.
            if (field->Value() != code)
                AssignFieldValue(field, code);
        }
        PasteLines(databaseNo);
        // What was pasted is stored at once, the parameters in the same transaction: the guard above would
        // otherwise drop the edit when the scope ends. New parameters alone change the row too.
        if (withParams && !form->Editing())
            form->Edit();
        PostWithoutPrompt(form);
        if (withParams) {
            // The mirror of the copy: the rows already in the passport keep their numbers, the
            // buffered ones are added as new. When replacing, the list starts empty.
            QList<TDefectParamRow> rows = adding ? ReadDefectParams(working, defect) : QList<TDefectParamRow>();
            rows << AsNewRows(ReadDefectParams(BufferDatabase(), BufferedDefect()));
            SaveDefectParams(working, defect, rows);
        }
        transaction.Commit();
    } catch (...) {
        // Nothing of the paste was stored: the page shows the stored defect again.
        try {
            if (bridge)
                RefreshWithoutPrompt([bridge, defect] { bridge->RefreshDefects(defect); });
            else
                form->Refresh();
        } catch (const std::exception &) {
        }
        throw;
    }
    // The paste is committed at this point; what follows only brings the bridge form up to date.
    if (!bridge)
        return;
    RefreshWithoutPrompt([bridge, defect] { bridge->RefreshDefects(defect); });
    bridge->Module->UpdateMaxDefectCategories();
}

void TFormBufferDefectView::FieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId)
{
    // The same numbers open the catalogue and the parameters on the bridge form's defect page;
    // here they work on the buffered defect instead.
    if (lookId == 5000) {
        ChooseCode();
        return;
    }
    if (lookId == 5001) {
        EditParams();
        return;
    }
    TFormBufferView::FieldTools(listBox, editor, lookId);
}

void TFormBufferDefectView::ChooseCode()
{
    TFormBridge *bridge = FormBridge();
    const qint32 defect = BufferedDefect();
    if (!bridge || defect < 0)
        return;
    const QString code = TableForm->FieldByName(QStringLiteral("Def_Code"))->AsString().trimmed();
    TFormDefectShow *catalogue = FormDefectShow(this);
    // The classifier is handed over only while the catalogue has none, so later openings use the
    // one it already holds.
    if (catalogue->Classifier().IsEmpty())
        catalogue->SetClassifier(bridge->DefectClassifier());
    catalogue->PositionOnCode(code);
    catalogue->BtnOK->setEnabled(true);
    // Choosing the code the defect already has counts as no choice, so its description and
    // parameters stay as they are.
    if (ExecModal(catalogue) != mrOk || catalogue->SelectedCode().isEmpty() || catalogue->SelectedCode() == code)
        return;
    TDefectChoice choice;
    choice.Code = catalogue->SelectedCode();
    // A choice on the description page also brings the description and its parameters; on another
    // page it brings the code alone.
    if (catalogue->ActivePage() == TFormDefectShow::SheetDescription) {
        if (const TSectionRow *row = catalogue->CurrentRow(TFormDefectShow::SheetDescription)) {
            choice.IsDescription = true;
            choice.Description = row->Name;
            // At most three parameters are taken, and the first empty name ends the list: with
            // names "a", "", "c" only "a" is used. Values start as null, and units are cut to 3
            // characters.
            for (int i = 0; i < 3 && !row->Par[i].isEmpty(); ++i)
                choice.Params << TDefectParamRow{0, row->Par[i], QVariant(), row->Dim[i].left(3)};
        }
    }
    // A pending edit is stored first: the choice is written straight to the database, and the
    // refresh after it reads the row anew.
    if (TableForm->Editing())
        PostWithoutPrompt(TableForm);
    ApplyDefectChoice(BufferDatabase(), TableForm->FieldByName(QStringLiteral("Def_BrdNo"))->AsInteger(), defect,
                      choice);
    TableForm->Refresh();
    UpdateSection();
}

void TFormBufferDefectView::EditParams()
{
    const qint32 defect = BufferedDefect();
    if (defect < 0)
        return;
    // The dialog works on the database, not on this row, so an open edit is posted before it
    // starts.
    if (TableForm->Editing())
        PostWithoutPrompt(TableForm);
    {
        // The inner block destroys the dialog before the table is read again. Its result is not
        // looked at: the refresh follows a cancelled dialog too.
        TFormEditParams dialog(BufferDatabase(), DatabaseByAlias(QStringLiteral("PSystemDB")), defect, false, this);
        ExecModal(&dialog);
    }
    TableForm->Refresh();
}

// ---- The dialogs ----

TFormDefCopy::TFormDefCopy(TDBInpListBox *listBox, QWidget *parent)
    : TFormEditCopy(listBox, parent)
{
    setObjectName(QStringLiteral("FormDefCopy"));
    setWindowTitle(QStringLiteral("Копирование дефекта"));
    CheckCopyDefCode = new QCheckBox(QStringLiteral("&Код дефекта (Раздел)"), ClientArea());
    CheckCopyDefCode->setObjectName(QStringLiteral("CheckCopyDefCode"));
    CheckCopyDefParams = new QCheckBox(QStringLiteral("Пара&метры"), ClientArea());
    CheckCopyDefParams->setObjectName(QStringLiteral("CheckCopyDefParams"));
    ComboParamCopy = ParamCombo(ClientArea(), "ComboParamCopy");
    // The new controls go right below the blank-field box: if that is item 2, they become items 3,
    // 4 and 5. Were the box not in the layout, indexOf would give -1 and they would start at the
    // top.
    const int at = ClientLayout()->indexOf(CheckBlankField) + 1;
    ClientLayout()->insertWidget(at, CheckCopyDefCode);
    ClientLayout()->insertWidget(at + 1, CheckCopyDefParams);
    ClientLayout()->insertWidget(at + 2, ComboParamCopy);
    FollowCheck(CheckCopyDefParams, ComboParamCopy);
}

void TFormDefCopy::LoadSettings()
{
    TFormEditCopy::LoadSettings();
    if (const TVelmarodConfig *config = GetConfig()) {
        // Ticking a box here also shows or hides its combo box through the toggled signal
        // connected in the constructor.
        CheckCopyDefCode->setChecked(config->CopyDefCode());
        CheckCopyDefParams->setChecked(config->CopyDefParams());
        // This setting is shared with the paste dialog, so replacing or adding chosen in one
        // appears in the other.
        ComboParamCopy->setCurrentIndex(config->AddEditDefParams() ? 1 : 0);
    }
}

void TFormDefCopy::StoreSettings()
{
    TFormEditCopy::StoreSettings();
    if (TVelmarodConfig *config = GetConfig()) {
        config->SetCopyDefCode(CheckCopyDefCode->isChecked());
        config->SetCopyDefParams(CheckCopyDefParams->isChecked());
        // Stored even while the combo box is hidden, so the last choice is kept for the next time
        // the box is ticked.
        config->SetAddEditDefParams(ComboParamCopy->currentIndex() == 1);
    }
}

TFormDefPaste::TFormDefPaste(TDBInpListBox *listBox, QWidget *parent)
    : TFormEditPaste(listBox, parent)
{
    setObjectName(QStringLiteral("FormDefPaste"));
    setWindowTitle(QStringLiteral("Вставка дефекта"));
    CheckPasteDefCode = new QCheckBox(QStringLiteral("Код дефекта (Раздел)"), ClientArea());
    CheckPasteDefCode->setObjectName(QStringLiteral("CheckPasteDefCode"));
    CheckPasteDefParams = new QCheckBox(QStringLiteral("Параметры"), ClientArea());
    CheckPasteDefParams->setObjectName(QStringLiteral("CheckPasteDefParams"));
    ComboParamPaste = ParamCombo(ClientArea(), "ComboParamPaste");
    // The same three controls as in the copy dialog, placed after the box about blank data.
    const int at = ClientLayout()->indexOf(CheckNotBlankData) + 1;
    ClientLayout()->insertWidget(at, CheckPasteDefCode);
    ClientLayout()->insertWidget(at + 1, CheckPasteDefParams);
    ClientLayout()->insertWidget(at + 2, ComboParamPaste);
    FollowCheck(CheckPasteDefParams, ComboParamPaste);
}

void TFormDefPaste::LoadSettings()
{
    TFormEditPaste::LoadSettings();
    if (const TVelmarodConfig *config = GetConfig()) {
        CheckPasteDefCode->setChecked(config->PasteDefCode());
        CheckPasteDefParams->setChecked(config->PasteDefParams());
        // Reads the setting the copy dialog writes as well; index 1 is adding.
        ComboParamPaste->setCurrentIndex(config->AddEditDefParams() ? 1 : 0);
    }
}

void TFormDefPaste::StoreSettings()
{
    TFormEditPaste::StoreSettings();
    if (TVelmarodConfig *config = GetConfig()) {
        config->SetPasteDefCode(CheckPasteDefCode->isChecked());
        config->SetPasteDefParams(CheckPasteDefParams->isChecked());
        // Overwrites the shared setting, so the next copy starts with the choice made here.
        config->SetAddEditDefParams(ComboParamPaste->currentIndex() == 1);
    }
}

// ---- The kinds ----

void RegisterBridgeBufferKinds()
{
    TBufferKind defects;
    // The view is created with the given widget as its Qt parent, which deletes it; the two
    // dialogs below live on the stack for one modal run.
    defects.CreateView = [](QWidget *owner) -> TFormBufferView * {
        return new TFormBufferDefectView(owner);
    };
    defects.CopyDialog = [](QWidget *owner, TDBInpListBox *listBox) {
        TFormDefCopy dialog(listBox, owner);
        return RunEditDialog(&dialog);
    };
    defects.PasteDialog = [](QWidget *owner, TDBInpListBox *listBox) {
        TFormDefPaste dialog(listBox, owner);
        return RunEditDialog(&dialog);
    };
    RegisterBufferKind(DefectTable, std::move(defects));
    // The buffer's road kind follows its road category as the passport's does.
    RegisterBufferFieldSetup(QStringLiteral("Common"), [](TTable *buffer) {
        TField *category = buffer->FindField(QStringLiteral("Cm_WayCategory"));
        if (!category)
            return;
        // The handler is set on the category field, so it runs when a paste or an edit in the
        // buffer changes the category.
        category->OnChange.Set(buffer, [](TField *field) {
            // A cleared category leaves the road kind as it is.
            if (field->IsNull())
                return;
            TField *kind = field->DataSet()->FindField(QStringLiteral("Cm_WayType"));
            if (!kind)
                return;
            const TOptInt current = kind->IsNull() ? TOptInt() : TOptInt(kind->AsInteger());
            // An empty optional stands for no kind, both for the current one going in and for the
            // result, which then clears the field.
            const TOptInt after = RoadKindAfterCategory(field->AsInteger(), current);
            AssignFieldValue(kind, after ? QVariant(*after) : QVariant());
        });
    });
    // The road kinds of the buffer are limited by its road category, as the passport's are.
    RegisterBufferFieldTool(QStringLiteral("Common"), 1001, [](TInpListBox *listBox, TInpEdit *editor) {
        // The dictionary and its filter belong to the bridge form's module, so without that form
        // no list is offered.
        if (TFormBridge *bridge = FormBridge())
            bridge->ChooseRoadKind(listBox, editor);
    });
    SetBufferSupportKindChooser([](QWidget *parent) {
        TFormSupportKind dialog(parent);
        // -1 tells the caller the question was cancelled; any accepted answer is 0 or more, and OK
        // without a selection counts as 0, as on the bridge form.
        if (ExecModal(&dialog) != mrOk)
            return -1;
        return qMax(0, dialog.RadioGroupKind->ItemIndex());
    });
}
