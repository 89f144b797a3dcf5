/*
 * Provides the shared behaviour of record editing forms: the field menu, row number columns, an
 * input list form, and a modal dialog for one record. Field tools, field help and the options
 * dialog are supplied from outside through setters, and the forms only forward requests to them.
 * The dialog's creator sets EditDataSet and calls ShowModal, which binds the dataset and notes its
 * values. Closing goes through done, which asks CloseQuery, posts or cancels the record, and then
 * releases the dataset.
 */
#include "framework/forms/editor_forms.h"

#include "framework/forms/form_buttons.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/required_seams.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "platform/base/exceptions.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QMenu>
#include <QPushButton>

#include <cstdio>

namespace {

TFieldToolDispatch &FieldToolDispatch()
{
    static TFieldToolDispatch dispatch;
    return dispatch;
}

// The local static is built on first use, so the setter and the seam check below work in whatever
// order static objects are initialised.
TEditorOptionsDialog &EditorOptionsDialog()
{
    static TEditorOptionsDialog dialog;
    return dialog;
}

const TRequiredSeam EditorOptionsSeam("SetEditorOptionsDialog", [] { return bool(EditorOptionsDialog()); });

} // namespace

// The caption "  длина [...]" becomes "Длина ...", while "ширина..." becomes "Ширина": a bracketed
// mark turns into plain dots and a plain one is dropped.
QString FieldToolItemCaption(const QString &lineCaption)
{
    QString caption = lineCaption;
    if (caption.endsWith(QStringLiteral("[...]")))
        caption = caption.left(caption.size() - 5) + QStringLiteral("...");
    else if (caption.endsWith(QStringLiteral("...")))
        caption.chop(3);
    qsizetype start = 0;
    while (start < caption.size() && caption.at(start) == u' ')
        ++start;
    caption = caption.mid(start);
    // A caption of blanks only is empty by now and has no first character to change.
    if (!caption.isEmpty())
        caption[0] = caption.at(0).toUpper();
    return caption;
}

TFormWithEditForm::TFormWithEditForm(QWidget *parent, Qt::WindowFlags flags)
    : TFormAny(parent, flags)
{}

void TFormWithEditForm::UpdateWindow()
{
    // Paints at once, where update() would wait for the event loop.
    repaint();
}

void SetEditorOptionsDialog(TEditorOptionsDialog dialog)
{
    EditorOptionsDialog() = std::move(dialog);
}

void TFormWithEditForm::ItemPopEditFormPropertyClick()
{
    // The dialog is called without a test, so SetEditorOptionsDialog must have run before this
    // command is used.
    const bool accepted = EditorOptionsDialog()(this);
    // Done after a cancelled dialog too; only the settings below depend on acceptance.
    UpdateState();
    if (!accepted)
        return;
    ApplySettings();
    // This form has already applied the settings, so it is skipped when it is the main form
    // itself.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top != this && top->objectName() == QStringLiteral("FormMain"))
            if (auto *form = qobject_cast<TFormAny *>(top))
                form->ApplySettings();
}

void SetFieldToolDispatch(TFieldToolDispatch dispatch)
{
    FieldToolDispatch() = std::move(dispatch);
}

void TFormWithEditForm::DBInpListBoxCallFieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId)
{
    // Without an installed handler the request is silently dropped.
    if (listBox && FieldToolDispatch().CallFieldTools)
        FieldToolDispatch().CallFieldTools(this, listBox, editor, lookId);
}

void TFormWithEditForm::DBInpListBoxCallFieldHelp(TInpListBox *listBox, const QString &dbName, const QString &fieldName)
{
    if (FieldToolDispatch().CallFieldHelp)
        FieldToolDispatch().CallFieldHelp(this, listBox, dbName, fieldName);
}

// Both callbacks capture this form and name it as their owner. They go through the two member
// methods above, which pass the form on to the installed dispatch.
void TFormWithEditForm::BindListBox(TInpListBox *listBox)
{
    listBox->SetOnCallFieldTools(this, [this](TInpListBox *box, TInpEdit *editor, int lookId) {
        DBInpListBoxCallFieldTools(box, editor, lookId);
    });
    listBox->SetOnCallFieldHelp(this, [this](TInpListBox *box, const QString &dbName, const QString &fieldName) {
        DBInpListBoxCallFieldHelp(box, dbName, fieldName);
    });
}

void TFormWithEditForm::CalcRecNo(TDataSet *dataSet)
{
    // Datasets without this column are left alone, so the handler also suits those that define
    // only one of the two fields.
    if (TField *field = dataSet->FindField(QStringLiteral("RecNo")))
        field->SetAsInteger(dataSet->RecNo());
}

void TFormWithEditForm::CalcRecNoAndCount(TDataSet *dataSet)
{
    CalcRecNo(dataSet);
    if (TField *field = dataSet->FindField(QStringLiteral("RecNoAndCount"))) {
        // Made for every row of a list as it opens: one string, not one per piece.
        char text[32];
        // Record 3 of 12 gives "3 (12)". Two 32-bit numbers take at most 11 characters each, so
        // with the blank, the brackets and the final zero the text needs 26 of the 32 bytes.
        const int size = std::snprintf(text, sizeof text, "%d (%d)", dataSet->RecNo(), dataSet->RecordCount());
        field->SetAsString(QString::fromLatin1(text, size));
    }
}

void TFormWithEditForm::AddRecNoFields(TDataSet *dataSet)
{
    dataSet->AddField(std::make_unique<TIntegerField>(QStringLiteral("RecNo"), 0, fkCalculated))
        ->SetDisplayLabel(QStringLiteral("№ п/п"));
    dataSet->AddField(std::make_unique<TStringField>(QStringLiteral("RecNoAndCount"), 30, fkCalculated));
    // The dataset is the owner of its own handler and the lambda captures nothing, so the
    // calculation does not depend on any form staying alive.
    dataSet->OnCalcFields.Set(dataSet, [](TDataSet *calculated) { CalcRecNoAndCount(calculated); });
}

void TFormWithEditForm::UpdateFieldToolItem(TInpListBox *listBox, QAction *item, QMenu *menu)
{
    if (!item)
        return;
    // The item is offered only if the list box is on screen and its current line has a tool; a
    // null list box gives the disabled wording.
    const bool enabled = listBox && listBox->isVisible() && listBox->HasFieldTools();
    item->setEnabled(enabled);
    if (enabled) {
        item->setText(FieldToolItemCaption(listBox->CurrentLineCaption()));
        item->setStatusTip(QStringLiteral("Редактирование поля с помощью диалога"));
    } else {
        item->setText(QStringLiteral("Изменить поле..."));
        item->setStatusTip(QStringLiteral("Нельзя редактировать текущее поле с помощью диалога"));
    }
    // A null default action removes the highlight, so a disabled item is not presented as the
    // default.
    if (menu)
        menu->setDefaultAction(enabled ? item : nullptr);
}

// Builds the field menu and wires it to the list box. The returned structure holds plain pointers
// to objects owned by the new menu, which itself belongs to menuParent. The lambdas copy that
// structure because the local one is gone after the return, and they use listBox directly, so it
// must live as long as the connections to this form can fire.
TFormWithEditForm::TEditFormMenu TFormWithEditForm::CreateEditFormMenu(TInpListBox *listBox, QWidget *menuParent,
                                                                       QWidget *shortcutHost,
                                                                       Qt::ShortcutContext context)
{
    TEditFormMenu menu;
    menu.Menu = new QMenu(menuParent);
    menu.Menu->setObjectName(QStringLiteral("PopEditForm"));
    menu.CaseTable = menu.Menu->addAction(QStringLiteral("Изменить поле..."));
    menu.CaseTable->setObjectName(QStringLiteral("ItemPopEditFormCaseTable"));
    menu.CaseTable->setShortcut(QKeySequence(Qt::Key_F4));
    menu.CaseTable->setProperty("HelpContext", 5550);
    menu.Menu->setDefaultAction(menu.CaseTable);
    menu.HelpOnField = menu.Menu->addAction(QStringLiteral("&Справка по полю..."));
    menu.HelpOnField->setObjectName(QStringLiteral("ItemPopEditFormHelpOnField"));
    menu.HelpOnField->setStatusTip(QStringLiteral("Получение информации о выбранном поле"));
    menu.HelpOnField->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    menu.HelpOnField->setProperty("HelpContext", 5555);
    menu.PropertyLine1 = menu.Menu->addSeparator();
    menu.PropertyLine1->setObjectName(QStringLiteral("ItemPopEditFormPropertyLine1"));
    menu.PropertyLine1->setStatusTip(QStringLiteral("Команды редактора формы"));
    menu.Property = menu.Menu->addAction(QStringLiteral("Сво&йства..."));
    menu.Property->setObjectName(QStringLiteral("ItemPopEditFormProperty"));
    menu.Property->setStatusTip(QStringLiteral("Задание параметров редактора данных"));
    menu.Property->setProperty("HelpContext", 5565);
    // A popup menu that is attached to no visible widget does not make its shortcuts work. Adding
    // the actions to shortcutHost as well lets F4 and Ctrl+F1 work while the menu is closed.
    for (QAction *action : {menu.CaseTable, menu.HelpOnField}) {
        action->setShortcutContext(context);
        shortcutHost->addAction(action);
    }
    ConnectGuarded(menu.CaseTable, &QAction::triggered, this, [listBox] { listBox->CallFieldTools(); });
    ConnectGuarded(menu.HelpOnField, &QAction::triggered, this, [listBox] { listBox->HelpOnField(); });
    ConnectGuarded(menu.Property, &QAction::triggered, this, &TFormWithEditForm::ItemPopEditFormPropertyClick);
    connect(menu.Menu, &QMenu::aboutToShow, this,
            [listBox, menu] { UpdateFieldToolItem(listBox, menu.CaseTable, menu.Menu); });
    // After the menu F4 must reach the field tools again.
    connect(menu.Menu, &QMenu::aboutToHide, this, [menu] {
        // UpdateFieldToolItem may have disabled the action as the menu opened, and a disabled
        // action ignores its shortcut.
        menu.CaseTable->setEnabled(true);
        menu.Menu->setDefaultAction(menu.CaseTable);
    });
    listBox->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the list box's coordinates, while popup expects screen coordinates.
    connect(listBox, &QWidget::customContextMenuRequested, this,
            [listBox, menu](QPoint pos) { menu.Menu->popup(listBox->mapToGlobal(pos)); });
    return menu;
}

// ---- The input form ----

TFormAnyInput::TFormAnyInput(QWidget *parent, Qt::WindowFlags flags)
    : TFormWithEditForm(parent, flags)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PnlInput = new QWidget(this);
    PnlInput->setObjectName(QStringLiteral("PnlInput"));
    auto *inputLayout = new QVBoxLayout(PnlInput);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    PnlBack = new QWidget(PnlInput);
    PnlBack->setObjectName(QStringLiteral("PnlBack"));
    auto *backLayout = new QVBoxLayout(PnlBack);
    backLayout->setContentsMargins(0, 0, 0, 0);
    DBInpListBox = new TDBInpListBox(PnlBack);
    DBInpListBox->setObjectName(QStringLiteral("DBInpListBox"));
    DBInpListBox->SetDividePos(220);
    QPalette palette = DBInpListBox->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Midlight));
    // Reads the base colour of the current colour group and sets it for all groups, so a disabled
    // list keeps the same background.
    palette.setColor(QPalette::Base, palette.color(QPalette::Base));
    DBInpListBox->setPalette(palette);
    backLayout->addWidget(DBInpListBox);
    inputLayout->addWidget(PnlBack);
    layout->addWidget(PnlInput, 1);

    const TEditFormMenu menu = CreateEditFormMenu(DBInpListBox, PnlBack, this, Qt::WindowShortcut);
    PopEditForm = menu.Menu;
    ItemPopEditFormCaseTable = menu.CaseTable;
    ItemPopEditFormHelpOnField = menu.HelpOnField;
    ItemPopEditFormPropertyLine1 = menu.PropertyLine1;
    ItemPopEditFormProperty = menu.Property;
    PnlBack->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PnlBack, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { PopEditForm->popup(PnlBack->mapToGlobal(pos)); });

    DBInpListBox->SetInpTitles(&DBTitlesEditForm);
    BindListBox(DBInpListBox);
    // Must come last: it uses both the list box and the menu's actions. Called from the
    // constructor, it runs this class's version even if a derived form overrides it.
    ApplySettings();
}

TFormAnyInput::~TFormAnyInput()
{
    // Child widgets are deleted later, by the base destructors, so the list box lets go of the
    // titles here while they still exist.
    DBInpListBox->ClearInpTitles();
}

void TFormAnyInput::ApplySettings()
{
    // Without a configuration the font, colours and icons stay as they are, and only the handling
    // of returns is set.
    if (TVelmarodConfig *config = GetConfig()) {
        if (config->EditorFont())
            DBInpListBox->setFont(config->EditorFont()->ToQFont());
        TInpListBoxColors colors;
        // Configuration colours count from 1 and the array from 0, so colors[0] receives Color(1).
        for (int i = 0; i < int(colors.size()); ++i)
            colors[std::size_t(i)] = config->Color(i + 1);
        DBInpListBox->SetColors(colors);
        for (QAction *action : PopEditForm->actions())
            action->setIconVisibleInMenu(config->ShowPictureMenu());
    }
    DBInpListBox->SetWantReturns(false);
}

void TFormAnyInput::showEvent(QShowEvent *event)
{
    TFormWithEditForm::showEvent(event);
    FormShow();
}

void TFormAnyInput::FormShow()
{
    // With a client width of 400 the divider goes to 200, or to 201 if it is at 200 already.
    const int half = DBInpListBox->ClientWidth() / 2;
    // The same position would not lay the lines out again.
    DBInpListBox->SetDividePos(DBInpListBox->DividePos() == half ? half + 1 : half);
}

// ---- The one-record dialog ----

TFormDlgInput::TFormDlgInput(QWidget *parent)
    : TFormAnyInput(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                                | Qt::WindowContextHelpButtonHint)
{
    setModal(true);
    resize(438, 316);
    SourceEditForm = new TDataSource(this);
    SourceEditForm->setObjectName(QStringLiteral("SourceEditForm"));
    DBTitlesEditForm.SetDbName(QStringLiteral("PSystemDB"));
    PnlBottom = new QWidget(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    BtnOK = MakeButton(PnlBottom, QStringLiteral("BtnOK"), QStringLiteral("OK"), 10006);
    BtnCancel = MakeButton(PnlBottom, QStringLiteral("BtnCancel"), QStringLiteral("Отмена"), 10007);
    AddButtons(PnlBottom, {BtnOK, BtnCancel});
    PnlBottom->layout()->setContentsMargins(6, 6, 6, 6);
    layout()->addWidget(PnlBottom);
    BtnOK->setEnabled(false);
    // Neither button touches the record itself; done decides whether it is posted, cancelled or
    // kept open.
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Keeps OK enabled exactly while the record is in edit or insert state, also when the state
    // changes during the dialog.
    SourceEditForm->OnStateChange.Set(this, [this](TDataSource *) { UpdateButtons(); });
}

TFormDlgInput::~TFormDlgInput()
{
    // The dataset is not owned by the dialog and may outlive it, so handlers pointing at this
    // object have to be removed.
    ReleaseDataSet();
}

int TFormDlgInput::ShowModal()
{
    // The creator must set EditDataSet before every showing.
    if (!EditDataSet)
        throw Exception(QStringLiteral("Ошибка настройки формы редактирования"));
    // A creator that bound the editor to the record and put it on a line keeps it there.
    const TField *currentField = SourceEditForm->DataSet() == EditDataSet ? DBInpListBox->GetCurrentField() : nullptr;
    // Removes what an earlier showing bound. The current field had to be read above, because this
    // detaches the list box from its data.
    ReleaseDataSet();
    m_boundDataSet = EditDataSet;
    // A handler already set by the creator is kept, and the dialog's own is then not used.
    if (!EditDataSet->BeforePost)
        EditDataSet->BeforePost.Set(this, &TFormDlgInput::Set_EditDate);
    if (!EditDataSet->AfterPost)
        EditDataSet->AfterPost.Set(this, &TFormDlgInput::AnyTableCommit);
    SourceEditForm->SetDataSet(EditDataSet);
    // The creator loaded the descriptions after the list box was made: link them anew.
    DBInpListBox->ClearInpTitles();
    DBInpListBox->SetInpTitles(&DBTitlesEditForm);
    DBInpListBox->SetDataSource(SourceEditForm);
    // Only a new record gets defaults; an existing one keeps its stored values.
    if (EditDataSet->State() == dsInsert)
        DBInpListBox->FillDefaultValues();
    if (currentField)
        DBInpListBox->GoToField(currentField);
    // What the creator and the defaults put in is the record the user is shown, not a change of theirs.
    m_shownRecord = RecordValues(EditDataSet);
    UpdateButtons();
    return ExecModal(this);
}

// Takes a snapshot of the stored fields in field order, so two snapshots of one dataset can be
// compared item by item. Calculated fields such as RecNo are left out, since they are not the
// user's input. A null or closed dataset gives an empty list.
QVariantList TFormDlgInput::RecordValues(const TDataSet *dataSet)
{
    QVariantList values;
    if (!dataSet || !dataSet->Active())
        return values;
    for (const TField *field : dataSet->Fields())
        if (field->FieldKind() == fkData)
            values << field->Value();
    return values;
}

void TFormDlgInput::ReleaseDataSet()
{
    // Only empty events were set, so what this dialog owns there was empty before.
    if (m_boundDataSet) {
        // The owner is checked because another object may have replaced the handler since it was
        // set.
        if (m_boundDataSet->BeforePost.Owner() == this)
            m_boundDataSet->BeforePost.Clear();
        if (m_boundDataSet->AfterPost.Owner() == this)
            m_boundDataSet->AfterPost.Clear();
    }
    // Makes repeated calls harmless: ShowModal, done and the destructor all come through here.
    m_boundDataSet = nullptr;
    DBInpListBox->SetDataSource(nullptr);
    SourceEditForm->SetDataSet(nullptr);
}

void TFormDlgInput::UpdateButtons()
{
    const TDataSet *dataSet = SourceEditForm->DataSet();
    BtnOK->setEnabled(dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert));
}

// Tells whether the dialog may close with this result. A record that is not being edited has
// nothing to lose and is let through at once.
bool TFormDlgInput::CloseQuery(int result)
{
    TDataSet *dataSet = SourceEditForm->DataSet();
    if (!dataSet || (dataSet->State() != dsEdit && dataSet->State() != dsInsert))
        return true;
    // Text typed in the current line may not have reached its field yet. It has to be stored
    // first, both for the comparison below and for the Post that follows an OK.
    DBInpListBox->PostLineValue(DBInpListBox->CurrentLine());
    // The callers put the record into edit, or fill a new one, before showing it: only a field changed since
    // has anything to lose.
    if (result == mrOk || !dataSet->Modified() || RecordValues(dataSet) == m_shownRecord)
        return true;
    // Only Yes closes the dialog; No, which is the default button, and Cancel both return to the
    // record.
    return ShowMessageBox(QStringLiteral("Изменения будут потеряны!\r\rЗакрыть окно без сохранения изменений?"),
                          QStringLiteral("Отмена изменений"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
           == IDYES;
}

// Ends the dialog only after the record has been dealt with. A refused close or a failed Post
// returns before the base method, so the window stays open with the dataset still bound.
void TFormDlgInput::done(int result)
{
    if (result != mrOk)
        result = mrCancel;
    try {
        if (!CloseQuery(result))
            return;
        TDataSet *dataSet = SourceEditForm->DataSet();
        // With no record in edit there is nothing to store, so the caller gets mrCancel even if OK
        // was asked for.
        if (!dataSet || (dataSet->State() != dsEdit && dataSet->State() != dsInsert)) {
            result = mrCancel;
        } else if (result == mrOk) {
            dataSet->Post();
        } else {
            dataSet->Cancel();
        }
        // Runs after a cancelled edit as well as after a Post, inside the same try block, so an
        // error here also keeps the dialog open.
        if (dataSet)
            FlushDataSet(dataSet);
    } catch (...) {
        // The record stays in the dialog; the error is shown by the application's handler.
        HandleCurrentException(this);
        return;
    }
    TFormAnyInput::done(result);
    // Comes after the successful close only, since the error path above still needs the bound
    // record.
    ReleaseDataSet();
}

void TFormDlgInput::HandleException(const std::exception &error)
{
    // The search starts at the parent, so the dialog does not hand the error back to itself; the
    // nearest form above it takes over.
    for (QObject *owner = parent(); owner; owner = owner->parent())
        if (auto *form = qobject_cast<TFormAny *>(owner)) {
            form->HandleException(error);
            return;
        }
}
