/*
 * Keeps titles and input objects as two lists matched by index, and AddLine appends to both so
 * that they stay in step. A name is looked up among the titles, and the index found then addresses
 * the value in the lines source. SetValue stores a value first and then updates the painted line
 * and the editor.
 */
#include "framework/field_editor/inp_strings_box.h"

#include "framework/routines/utils.h"

TInpStringsBox::TInpStringsBox(QWidget *parent)
    : TInpListBox(parent)
{
    setObjectName(QStringLiteral("TInpStringsBox"));
}

TInpStringsBox::~TInpStringsBox() = default;

std::unique_ptr<TCustomInpLinesSource> TInpStringsBox::CreateLinesSource()
{
    return std::make_unique<TStringsLinesSource>(this);
}

void TInpStringsBox::AddLine(const QString &name, const QString &number, FieldTypeCode kind, qint32 helpContext,
                             qint32 lookId, const QString &value, const QString &caption)
{
    // Until the first AddLine there are no titles, which is why the readers test the pointer. The
    // box owns them and passes on a plain pointer.
    if (!m_titles) {
        m_titles = std::make_unique<TStringsInpTitles>();
        SetInpTitles(m_titles.get());
    }
    m_titles->AddTitle(name, number, QString(), CharSetBytes(), 0, 0, 0, 0, kind, helpContext, lookId, caption);
    LinesSource()->AddInpObject(std::make_unique<TStringInpObject>(value, false, kind == 0));
}

int TInpStringsBox::IndexOfName(const QString &name) const
{
    // With duplicate names the first line wins; case matters.
    for (int i = 0; m_titles && i < m_titles->GetCount(); ++i) {
        if (m_titles->GetFieldName(i) == name)
            return i;
    }
    return -1;
}

QString TInpStringsBox::GetValue(const QString &name) const
{
    const int line = IndexOfName(name);
    return line < 0 ? QString() : const_cast<TInpStringsBox *>(this)->LinesSource()->GetLineText(line);
}

void TInpStringsBox::SetValue(const QString &name, const QString &value)
{
    const int line = IndexOfName(name);
    TInpObject *object = line < 0 ? nullptr : LinesSource()->GetInpObject(line);
    if (!object)
        return;
    object->SetText(value);
    // Posting makes the new value the original, so Esc restores this one.
    object->Post();
    if (line < LineCount())
        RewrapLineValue(line);
    ReloadEditor();
    viewport()->update();
}

void TInpStringsBox::CallFieldHelp()
{
    if (!m_titles || CurrentLine() < 0)
        return;
    // Must be set before the help call, which receives only the control.
    Editor()->setProperty("HelpContext", m_titles->GetHelpContext(CurrentLine()));
    ShowControlHelp(Editor());
}

void TInpStringsBox::ClearEditorHelpContext()
{
    Editor()->setProperty("HelpContext", 0);
}
