/*
 * Runs the copy, paste and view commands of the form buffer, together with the dialogs that ask
 * for their options. A command first narrows the list box to a data-bound editor and quits when
 * there is none; copy and paste then run the dialog supplied by the table's buffer kind or,
 * failing that, the standard one. TFormEditAny holds the controls and closing logic the standard
 * dialogs share, while its subclasses move the options between controls and config. These options
 * are not handed to the buffer view: done() stores them in the config before CopyFromForm or
 * PasteToForm is called.
 */
#include "framework/buffer/form_edit_copy.h"

#include "framework/buffer/form_buffer_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/settings/config.h"
#include "platform/ui/modal.h"
#include "platform/ui/wait_cursor.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// qobject_cast gives null both for a null pointer and for a list box of another class, so the
// callers need a single null check. An editor without a data set or table name is refused as well.
TDBInpListBox *BufferedEditor(TInpListBox *listBox)
{
    auto *editor = qobject_cast<TDBInpListBox *>(listBox);
    return editor && editor->DataSet() && !EditorTableName(editor).isEmpty() ? editor : nullptr;
}

// The window manager writes a caption in bold beside the window's icon and its three buttons.
constexpr int CaptionBarExtra = 4 * 32 + 16;

// repaint() draws at once, whereas update() would wait for the event loop, which the copy or paste
// that follows keeps busy. The area the dialog covered is therefore redrawn first.
void RepaintOwner(QWidget *owner)
{
    if (owner && owner->isVisible())
        owner->repaint();
}

} // namespace

TFormEditAny::TFormEditAny(TDBInpListBox *listBox, QWidget *parent)
    : TFormAnyDialog(parent)
    , m_listBox(listBox)
{
    m_layout = new QVBoxLayout(ClientArea());
    m_layout->setContentsMargins(8, 8, 8, 0);
    RadioFields = new QGroupBox(QStringLiteral(" Копируемые поля "), ClientArea());
    RadioFields->setObjectName(QStringLiteral("RadioFields"));
    auto *radios = new QVBoxLayout(RadioFields);
    RadioAllFields = new QRadioButton(QStringLiteral("&Все поля"), RadioFields);
    RadioAllFields->setObjectName(QStringLiteral("RadioAllFields"));
    RadioCurrentField = new QRadioButton(QStringLiteral("&Только текущее поле"), RadioFields);
    RadioCurrentField->setObjectName(QStringLiteral("RadioCurrentField"));
    radios->addWidget(RadioAllFields);
    radios->addWidget(RadioCurrentField);
    // This choice stands when there is no config, as LoadSettings then leaves the controls alone.
    RadioAllFields->setChecked(true);
    m_layout->addWidget(RadioFields);
    CheckBlankField = new QCheckBox(QStringLiteral("Копировать &пустые поля"), ClientArea());
    CheckBlankField->setObjectName(QStringLiteral("CheckBlankField"));
    m_layout->addWidget(CheckBlankField);
    m_layout->addStretch();
}

bool TFormEditAny::AllFields() const
{
    return RadioAllFields->isChecked();
}

void TFormEditAny::SetAllFields(bool all)
{
    (all ? RadioAllFields : RadioCurrentField)->setChecked(true);
}

int TFormEditAny::CaptionWidth(const QWidget *window)
{
    QFont bold = window->font();
    bold.setBold(true);
    // A caption 300 pixels wide asks for 300 + 144 = 444; on a screen with 400 available the
    // result is 400. Without a screen there is no upper limit.
    int width = QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + CaptionBarExtra;
    if (const QScreen *screen = window->screen())
        width = std::min(width, screen->availableGeometry().width());
    return width;
}

// Runs during the subclass constructors too, since setWindowTitle() sends this event directly, so
// the minimum width is set before the dialog is shown.
void TFormEditAny::changeEvent(QEvent *event)
{
    // The dialog is small; it is made wide enough for its caption to be read whole.
    if (event->type() == QEvent::WindowTitleChange)
        setMinimumWidth(CaptionWidth(this));
    TFormAnyDialog::changeEvent(event);
}

void TFormEditAny::done(int result)
{
    if (result == mrOk)
        StoreSettings();
    TFormAnyDialog::done(result);
}

TFormEditCopy::TFormEditCopy(TDBInpListBox *listBox, QWidget *parent)
    : TFormEditAny(listBox, parent)
{
    setObjectName(QStringLiteral("FormEditCopy"));
    setWindowTitle(QStringLiteral("Копирование формы"));
}

void TFormEditCopy::LoadSettings()
{
    if (const TVelmarodConfig *config = GetConfig()) {
        SetAllFields(config->CopyAllFields());
        CheckBlankField->setChecked(config->CopyUseBlankField());
    }
}

void TFormEditCopy::StoreSettings()
{
    if (TVelmarodConfig *config = GetConfig()) {
        config->SetCopyAllFields(AllFields());
        config->SetCopyUseBlankField(CheckBlankField->isChecked());
    }
}

TFormEditPaste::TFormEditPaste(TDBInpListBox *listBox, QWidget *parent)
    : TFormEditAny(listBox, parent)
{
    setObjectName(QStringLiteral("FormEditPaste"));
    setWindowTitle(QStringLiteral("Вставка в форму"));
    RadioFields->setTitle(QStringLiteral(" Вставляемые поля "));
    // The inherited box changes its meaning here: for copying it lets blank fields in, for pasting
    // it limits the targets to blank ones.
    CheckBlankField->setText(QStringLiteral("Только в &пустые поля"));
    CheckNotBlankData = new QCheckBox(QStringLiteral("Только не пустые &данные"), ClientArea());
    CheckNotBlankData->setObjectName(QStringLiteral("CheckNotBlankData"));
    // With the group at 0, the blank-field box at 1 and the stretch at 2, the new box goes in at 2
    // and pushes the stretch to 3.
    ClientLayout()->insertWidget(ClientLayout()->indexOf(CheckBlankField) + 1, CheckNotBlankData);
}

void TFormEditPaste::LoadSettings()
{
    if (const TVelmarodConfig *config = GetConfig()) {
        SetAllFields(config->PasteAllFields());
        CheckBlankField->setChecked(config->PasteOnlyBlankField());
        CheckNotBlankData->setChecked(config->PasteOnlyNotBlankData());
    }
}

void TFormEditPaste::StoreSettings()
{
    if (TVelmarodConfig *config = GetConfig()) {
        config->SetPasteAllFields(AllFields());
        config->SetPasteOnlyBlankField(CheckBlankField->isChecked());
        config->SetPasteOnlyNotBlankData(CheckNotBlankData->isChecked());
    }
}

bool RunEditDialog(TFormEditAny *dialog)
{
    // Loading here rather than in the base constructor lets the virtual call reach the finished
    // subclass.
    dialog->LoadSettings();
    return ExecModal(dialog) == mrOk;
}

// ---- The commands ----

void FormEditCopy(QWidget *owner, TInpListBox *listBox, quint32 databaseNo)
{
    TDBInpListBox *editor = BufferedEditor(listBox);
    if (!editor)
        return;
    const TBufferKind *kind = BufferKindOf(EditorTableName(editor));
    // A kind's own dialog replaces the standard one entirely; a false return ends the command
    // before the buffer is touched.
    if (kind && kind->CopyDialog) {
        if (!kind->CopyDialog(owner, editor))
            return;
    } else {
        TFormEditCopy dialog(editor, owner);
        if (!RunEditDialog(&dialog))
            return;
    }
    RepaintOwner(owner);
    TWaitCursor wait;
    std::unique_ptr<TFormBufferView> created;
    GetBufferForm(owner, editor, created)->CopyFromForm(databaseNo);
}

void FormEditPaste(QWidget *owner, TInpListBox *listBox, quint32 databaseNo)
{
    TDBInpListBox *editor = BufferedEditor(listBox);
    const TVelmarodConfig *config = GetConfig();
    // The checks precede the dialog, so a read-only form asks nothing. A missing config does not
    // count as read-only.
    if (!editor || editor->ReadOnly() || (config && config->ReadOnly()))
        return;
    const TBufferKind *kind = BufferKindOf(EditorTableName(editor));
    if (kind && kind->PasteDialog) {
        if (!kind->PasteDialog(owner, editor))
            return;
    } else {
        TFormEditPaste dialog(editor, owner);
        if (!RunEditDialog(&dialog))
            return;
    }
    RepaintOwner(owner);
    TWaitCursor wait;
    std::unique_ptr<TFormBufferView> created;
    GetBufferForm(owner, editor, created)->PasteToForm(databaseNo);
}

void FormEditBufferView(QWidget *owner, TInpListBox *listBox, quint32 databaseNo)
{
    TDBInpListBox *editor = BufferedEditor(listBox);
    if (!editor)
        return;
    std::unique_ptr<TFormBufferView> created;
    TFormBufferView *view = GetBufferForm(owner, editor, created);
    // The callback holds owner and editor as plain pointers, so both must outlive its use by the
    // view. It runs the full paste command, read-only checks and options dialog included.
    view->ShowBuffer(PageCaptionOf(editor), [owner, editor, databaseNo] { FormEditPaste(owner, editor, databaseNo); });
}
