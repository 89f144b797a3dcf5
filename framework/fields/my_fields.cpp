/*
 * Converts column values between their stored form and the text or character set that callers work
 * with. Reads take the raw value and pass it through a converter; writes parse or pack the input
 * before the base setter is called. BLOB reading has a recovery path: one particular database
 * error makes AsString clear the field and post the record, so merely reading the text can change
 * the dataset.
 */
#include "framework/fields/my_fields.h"

#include "platform/text/cp1251.h"
#include "platform/text/format.h"
#include "platform/text/kilometre.h"
#include "platform/ui/message_box.h"

#include <QStringDecoder>

#include <cmath>

// ---------------------------------------------------------------------------
// TKmField

TKmField::TKmField(const QString &fieldName, TFieldKind kind)
    : TFloatField(fieldName, 0, kind)
{}

QString TKmField::GetText(bool) const
{
    const QVariant raw = RawValue();
    if (raw.isNull())
        return QString();
    double value = 0;
    bool ok = false;
    // A value held as a string is parsed here instead of by QVariant; both routes report failure
    // through ok.
    if (raw.typeId() == QMetaType::QString)
        ok = TryStrToFloat(raw.toString(), value);
    else
        value = raw.toDouble(&ok);
    // NaN and infinity convert without an error, so they are stopped here before they reach the
    // kilometre formatter.
    if (!ok || !std::isfinite(value))
        return QString();
    return FormatKilometre(value);
}

QString TKmField::AsString() const
{
    return GetText(false);
}

void TKmField::SetAsString(const QString &text)
{
    if (text.isEmpty()) {
        Clear();
        return;
    }
    // Parsed before anything is assigned, so refused input leaves the old value.
    SetAsFloat(ParseKilometreText(text));
}

void TKmField::SetText(const QString &text)
{
    SetAsString(text);
}

// ---------------------------------------------------------------------------
// TMyBlobField

namespace {
const QString BlobModifiedMessage = QStringLiteral("BLOB has been modified");
}

TMyBlobField::TMyBlobField(const QString &fieldName, int size, TFieldKind kind)
    : TField(fieldName, ftBlob, size, kind)
{}

TMyBlobField::TMyBlobField(const QString &fieldName, TFieldType dataType, int size, TFieldKind kind)
    : TField(fieldName, dataType, size, kind)
{}

QString TMyBlobField::DecodeBlobText(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being kept for a next call. For example, the bytes CF EE are not valid UTF-8, since EE
    // cannot follow CF, so they are read as Windows-1251 "По".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return Cp1251Decode(bytes); // texts kept from the old single-byte files
    return text;
}

QVariant TMyBlobField::FromStored(const QVariant &stored) const
{
    // Memo bytes become text on the way in; for other data types the base class decides, and
    // ReadBlobText decodes whatever bytes are left.
    if (DataType() == ftMemo && stored.typeId() == QMetaType::QByteArray)
        return QVariant(DecodeBlobText(stored.toByteArray()));
    return TField::FromStored(stored);
}

QString TMyBlobField::ReadBlobText() const
{
    const QVariant raw = RawValue();
    if (raw.isNull())
        return QString();
    if (raw.typeId() == QMetaType::QByteArray)
        return DecodeBlobText(raw.toByteArray());
    return raw.toString();
}

QString TMyBlobField::AsString() const
{
    // Edit, Clear and Post in RepairBlob can make listeners read this field again; the empty text
    // stops such a read from starting a second repair.
    if (m_repairing)
        return QString();
    try {
        return ReadBlobText();
    } catch (const EDatabaseError &e) {
        // The error is recognised by its exact message text. The cast is needed because reading is
        // const while the repair writes.
        if (e.Message() == BlobModifiedMessage)
            const_cast<TMyBlobField *>(this)->RepairBlob();
        // Any other engine error: the text reads as empty so that the grid or the
        // editor showing it keeps working.
        return QString();
    }
}

void TMyBlobField::RepairBlob()
{
    TDataSet *ds = DataSet();
    if (!ds)
        return;
    m_repairing = true;
    // Remembers whether the edit state is opened here. If the record was already being edited, the
    // Post below stores the pending changes of its other fields too.
    const bool ownEdit = ds->State() != dsEdit && ds->State() != dsInsert;
    try {
        if (ownEdit)
            ds->Edit();
        Clear();
        ds->Post();
    } catch (...) {
        m_repairing = false;
        // Only an edit opened here is cancelled; one that was already open is left to whoever
        // opened it. The rethrown error leaves AsString as well, because the repair runs inside
        // its catch block.
        if (ownEdit && ds->State() == dsEdit)
            ds->Cancel();
        throw;
    }
    // Reset before the message box, whose event loop may repaint controls that read this field.
    m_repairing = false;
    ShowMessageBox(QStringLiteral("Поле \"") + DisplayLabel() + QStringLiteral("\" содержало ошибку и было очищено."),
                   QStringLiteral("Восстановление после ошибки"), MB_OK | MB_ICONINFORMATION);
}

// ---------------------------------------------------------------------------
// TMyMemoField

TMyMemoField::TMyMemoField(const QString &fieldName, int size, TFieldKind kind)
    : TMyBlobField(fieldName, ftMemo, size, kind)
{}

// ---------------------------------------------------------------------------
// TCharSetField

namespace {
constexpr int CharSetSize = 32;
}

TCharSetField::TCharSetField(const QString &fieldName, TFieldKind kind)
    : TBytesField(fieldName, CharSetSize, kind)
{}

CharSetBytes TCharSetField::GetCharSet() const
{
    if (IsNull())
        return CharSetBytes();
    const QByteArray bytes = AsBytes();
    if (bytes.size() != CharSetSize)
        throw Exception(QStringLiteral("Неверный размер поля ") + FieldName());
    return CharSetBytes::FromByteArray(bytes);
}

void TCharSetField::SetCharSet(const CharSetBytes &set)
{
    if (set.IsEmpty())
        Clear();
    else
        SetAsBytes(set.ToByteArray());
}
