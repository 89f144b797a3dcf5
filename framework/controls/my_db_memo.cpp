/*
 * Carries text both ways between a plain-text editor and one dataset field. Link notifications
 * load the field's text or refresh the read-only state; typing puts the record in edit and marks
 * the memo modified, and the link's UpdateData writes the text back. Two flags keep the directions
 * apart: m_loading hides the memo's own setPlainText from the typing handler, and m_starting holds
 * off reloads for data and record changes while typing opens the edit.
 */
#include "framework/controls/my_db_memo.h"

#include "platform/ui/slot_guard.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>

namespace {

bool IsBlobField(const TField *field)
{
    return field->DataType() == ftMemo || field->DataType() == ftBlob;
}

} // namespace

void TMyDBMemo::TMemoDataLink::ActiveChanged()
{
    if (m_memo)
        m_memo->LoadMemo();
}

void TMyDBMemo::TMemoDataLink::DataSetChanged()
{
    if (m_memo && !m_memo->m_starting)
        m_memo->LoadMemo();
}

void TMyDBMemo::TMemoDataLink::RecordChanged(TField *field)
{
    // A null field reloads the memo like a change of its own field; a change to another field
    // leaves the typed text alone.
    if (m_memo && !m_memo->m_starting && (!field || field == m_memo->Field()))
        m_memo->LoadMemo();
}

void TMyDBMemo::TMemoDataLink::EditingChanged()
{
    if (m_memo)
        m_memo->UpdateReadOnly();
}

void TMyDBMemo::TMemoDataLink::UpdateData()
{
    if (m_memo)
        m_memo->WriteMemo();
}

TMyDBMemo::TMyDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_link(this)
{
    setObjectName(QStringLiteral("TMyDBMemo"));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    ConnectGuarded(this, &QPlainTextEdit::textChanged, this, &TMyDBMemo::TextEdited);
    UpdateReadOnly();
}

TMyDBMemo::~TMyDBMemo()
{
    // The link may notify while detaching; the memo is going away.
    m_link.m_memo = nullptr;
    m_link.SetDataSource(nullptr);
}

void TMyDBMemo::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
    LoadMemo();
}

void TMyDBMemo::SetDataField(const QString &fieldName)
{
    m_dataField = fieldName;
    LoadMemo();
}

void TMyDBMemo::SetReadOnly(bool on)
{
    m_link.ReadOnly = on;
    UpdateReadOnly();
}

TField *TMyDBMemo::Field() const
{
    TDataSet *dataSet = m_link.DataSet();
    if (!dataSet || !dataSet->Active() || m_dataField.isEmpty())
        return nullptr;
    return dataSet->FindField(m_dataField);
}

// Drops any unsaved typing and clears m_modified, which is why Esc and a refused edit use it as
// their undo.
void TMyDBMemo::LoadMemo()
{
    m_loading = true;
    // The flag must fall even if reading the field throws; left set, it would make TextEdited
    // ignore later typing.
    const auto done = qScopeGuard([this] { m_loading = false; });
    const TField *field = m_link.Active() ? Field() : nullptr;
    const QString text = field ? (IsBlobField(field) ? field->AsString() : field->Text()) : QString();
    if (text != toPlainText())
        setPlainText(text);
    m_modified = false;
    UpdateReadOnly();
}

void TMyDBMemo::UpdateReadOnly()
{
    const TField *field = m_link.Active() ? Field() : nullptr;
    const TDataSource *source = m_link.DataSource();
    // Outside an open edit, typing is let in only with AutoEdit on, because TextEdited then opens
    // the edit itself.
    const bool editable = field && !m_link.ReadOnly && field->FieldKind() == fkData && !field->ReadOnly()
                          && field->DataSet()->CanModify() && (m_link.Editing() || (source && source->AutoEdit));
    setReadOnly(!editable);
}

// Runs after the text has already changed, so an edit that is refused or throws has to be undone
// by reloading the field.
void TMyDBMemo::TextEdited()
{
    if (m_loading)
        return;
    if (!Field())
        return;
    if (!m_link.Editing()) {
        // The dataset's notifications while it enters edit must not overwrite what was typed.
        m_starting = true;
        const auto done = qScopeGuard([this] { m_starting = false; });
        bool editing = false;
        try {
            editing = m_link.Edit();
        } catch (...) {
            m_starting = false;
            LoadMemo();
            throw;
        }
        if (!editing) {
            m_starting = false;
            LoadMemo();
            return;
        }
    }
    m_modified = true;
}

void TMyDBMemo::WriteMemo()
{
    if (!m_modified)
        return;
    TField *field = Field();
    if (!field)
        return;
    const QString text = toPlainText();
    if (IsBlobField(field))
        field->SetAsString(text);
    else
        field->SetText(text);
    // Reached only when the field took the text; if setting it throws, the memo still counts as
    // modified.
    m_modified = false;
}

void TMyDBMemo::contextMenuEvent(QContextMenuEvent *event)
{
    // Always the memo's own editing menu: the form's popup belongs to the form.
    QMenu *menu = createStandardContextMenu();
    menu->setObjectName(QStringLiteral("TMyDBMemoMenu"));
    // popup() returns at once, so the menu must delete itself on closing; m_lastMenu, a QPointer,
    // then becomes null.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_lastMenu = menu;
    menu->popup(event->globalPos());
    event->accept();
}

void TMyDBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The memo's own menu takes the focus for a moment; that is no leaving.
    if (event->reason() != Qt::PopupFocusReason)
        Guard(this, &TMyDBMemo::UpdateRecord);
}

void TMyDBMemo::UpdateRecord()
{
    m_link.UpdateRecord();
}

void TMyDBMemo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_modified) {
        // Only the text goes back: the record stays in edit.
        LoadMemo();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
