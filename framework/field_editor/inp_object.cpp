/*
 * Keeps the typed text of a line apart from its stored value until Post writes it back. Typing
 * goes through SetText and its read-only check, while LoadText and Refresh take text from the
 * source and skip that check. For a dataset field, Post first validates numeric text, then hands
 * it to the field, and reports when the field stored a text of another length. A refused text
 * raises an exception and leaves both the edit text and the modified mark in place.
 */
#include "framework/field_editor/inp_object.h"

#include "framework/fields/my_fields.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/text/format.h"

TInpObject::~TInpObject() = default;

void TInpObject::SetText(const QString &text)
{
    if (text == m_editText)
        return;
    // This may throw, so it comes before the assignment: a refused edit leaves the old text.
    SetModified(true);
    m_editText = text;
}

void TInpObject::SetModified(bool modified)
{
    // Because of this early return, further edits of an already modified object are not checked
    // again.
    if (modified == m_modified)
        return;
    // For a dataset line this is narrower than IsReadOnly: it looks at the field's own flag, not
    // at the table or whether the dataset is open.
    if (modified && IsFieldReadOnly() && !ModifiableWhenReadOnly())
        throw Exception(QStringLiteral("Это поле только для чтения"));
    m_modified = modified;
}

void TInpObject::LoadText(const QString &text)
{
    m_editText = text;
    m_modified = false;
}

TStringInpObject::TStringInpObject(const QString &text, bool readOnly, bool disabled)
    : TInpObject(disabled, readOnly)
    , m_savedText(text)
{
    // Both texts start equal; the base class member cannot be set in this initialiser list.
    m_editText = text;
}

bool TStringInpObject::Post()
{
    if (m_savedText != m_editText)
        m_savedText = m_editText;
    return false;
}

TDBInpObject::TDBInpObject(TField *field, bool disabled, bool readOnly)
    : TInpObject(disabled, readOnly)
    , m_field(field)
{
    if (m_field)
        m_editText = m_field->AsString();
}

bool TDBInpObject::IsFieldReadOnly() const
{
    // Nothing can be written without a field.
    if (!m_field)
        return true;
    // A calculated field passes here even when flagged read-only; Post is where it is refused.
    return m_field->ReadOnly() && !m_field->Calculated();
}

bool TDBInpObject::IsReadOnly() const
{
    if (!m_field)
        return true;
    const TDataSet *dataSet = m_field->DataSet();
    if (!dataSet)
        return true;
    // Only a TTable has this flag; other datasets go straight to the checks below.
    if (const auto *table = qobject_cast<const TTable *>(dataSet); table && table->ReadOnly)
        return true;
    // A lookup field refuses typing here, yet SetModified still lets its value change through
    // ModifiableWhenReadOnly.
    return !(dataSet->Active() && !m_field->ReadOnly() && !m_field->Lookup());
}

QString TDBInpObject::GetOriginalText() const
{
    return m_field ? m_field->AsString() : QString();
}

bool TDBInpObject::ModifiableWhenReadOnly() const
{
    return m_field && m_field->Lookup();
}

namespace {

bool IsNumericFieldType(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat;
}

// The largest value each integer type holds; a minus sign never gets this far.
qlonglong IntegerTypeMaximum(TFieldType type)
{
    // The 0 for other types means no limit, and Post then skips the range check.
    switch (type) {
    case ftSmallint:
        return 32767;
    case ftWord:
        return 65535;
    case ftInteger:
        return 2147483647;
    default:
        return 0;
    }
}

} // namespace

bool TDBInpObject::Post()
{
    // Text typed back to the field's current value is not written.
    if (!m_modified || !m_field || m_field->AsString() == m_editText)
        return false;
    // A calculated value is the dataset's to compute, whatever the field's flag says.
    if (m_field->Calculated())
        throw Exception(QStringLiteral("Это поле только для чтения"));

    // Separators are replaced in a copy, so the line still shows what the user typed if the post
    // fails.
    QString text = m_editText;
    if (IsNumericFieldType(m_field->DataType())) {
        const bool isFloat = m_field->DataType() == ftFloat;
        const bool isKm = dynamic_cast<const TKmField *>(m_field) != nullptr;
        bool pointSeen = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c >= u'0' && c <= u'9')
                continue;
            const bool point = c == u',' || c == u'.';
            // In a float field "12,5" gets the system separator and a second point raises. A
            // kilometre field takes "12+345" with the plus kept, but "1+2.5" fails because plus
            // and point share one flag. A minus sign is refused in every numeric field.
            if (isFloat && !pointSeen && (point || (c == u'+' && isKm))) {
                pointSeen = true;
                if (point)
                    text[i] = DecimalSeparator();
                continue;
            }
            throw Exception(QStringLiteral("Недопустимый символ \"%1\" в числовом поле.").arg(c));
        }
        // Only digits are left; a value past the type's range would be stored as it stands.
        if (const qlonglong maximum = IntegerTypeMaximum(m_field->DataType()); maximum > 0 && !text.isEmpty()) {
            // A number too long for 64 bits fails to convert and gets the same message as one over
            // the limit, such as 40000 in a ftSmallint field.
            bool fits = false;
            const qlonglong value = text.toLongLong(&fits);
            if (!fits || value > maximum)
                throw Exception(QStringLiteral("Значение поля \"%1\" (%2) больше максимального (%3).")
                                    .arg(m_field->DisplayLabel(), m_editText)
                                    .arg(maximum));
        }
    }

    const qsizetype editLength = m_editText.size();
    const TFieldType type = m_field->DataType();
    if (type == ftDate || type == ftDateTime) {
        try {
            m_field->SetAsString(text);
        } catch (const EConvertError &) {
            // A day the month lacks fails below the dataset's own Russian check.
            throw EConvertError(QStringLiteral("\"%1\" не является датой").arg(text.trimmed()));
        }
    } else {
        m_field->SetAsString(text);
    }
    // Reached only when the field took the text, so a failed post can be tried again.
    m_modified = false;
    if (m_field->DataType() != ftString)
        return false;
    const QString stored = m_field->AsString();
    // A text of 6 characters stored as 4 differs in length, so the caller is told to reload.
    if (stored.size() == editLength)
        return false;
    // The field cut the text: the line must show what was stored.
    m_editText = stored;
    return true;
}

void TDBInpObject::Refresh()
{
    const TDataSet *dataSet = m_field ? m_field->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active()) {
        m_editText.clear();
        return;
    }
    const QString text = m_field->AsString();
    // An edit not yet posted differs from the field, so it is dropped here along with its mark;
    // equal text keeps the mark.
    if (text != m_editText) {
        m_editText = text;
        m_modified = false;
    }
}
