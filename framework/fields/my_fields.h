#pragma once

// Field classes the program's datasets use instead of the plain ones: kilometre
// positions, BLOB and memo texts that survive a damaged value, and sets of
// valid characters in a 32-byte field.

#include "framework/fields/validate.h"
#include "platform/db/dataset.h"

// A position on a road: a double of kilometres with metres as thousandths
// (234.056), shown and entered as kilometre text (234+056). A NULL value, or
// one that cannot be read as a number, shows as the empty text.
class TKmField : public TFloatField
{
public:
    explicit TKmField(const QString &fieldName, TFieldKind kind = fkData);

    // The kilometre text for display and editing alike; display formats are not used.
    QString GetText(bool displayText) const override;
    // A kilometre text is no number.
    QString DisplayFormat() const override { return QStringLiteral("@"); }
    QString AsString() const override;
    // Kilometre input; the empty text makes the field NULL. Bad input raises
    // Exception with the kilometre message and leaves the value as it was.
    void SetAsString(const QString &text) override;
    void SetText(const QString &text) override;
};

// A BLOB read as text: UTF-8, or Windows-1251 for bytes that are not valid UTF-8.
// A value the engine reports as "BLOB has been modified" is cleared and posted,
// and the user is told; any other database error while reading reads as empty.
//
// The layer fixes a field's data type at construction, so the memo kind below
// passes its own type here rather than deriving from TBlobField.
class TMyBlobField : public TField
{
public:
    explicit TMyBlobField(const QString &fieldName, int size = 0, TFieldKind kind = fkData);

    QString AsString() const override;
    QVariant FromStored(const QVariant &stored) const override;

    // The text of stored bytes as this class reads them.
    static QString DecodeBlobText(const QByteArray &bytes);

protected:
    TMyBlobField(const QString &fieldName, TFieldType dataType, int size, TFieldKind kind);
    // Reads the value as text; the database errors it raises are handled by AsString.
    virtual QString ReadBlobText() const;

private:
    void RepairBlob();
    bool m_repairing = false;
};

// The memo columns of the passport tables and of the field descriptions.
class TMyMemoField : public TMyBlobField
{
public:
    explicit TMyMemoField(const QString &fieldName, int size = 0, TFieldKind kind = fkData);
};

// A set of characters in a 32-byte field; NULL and all-zero bytes are the empty
// set, and the empty set is written as NULL.
class TCharSetField : public TBytesField
{
public:
    explicit TCharSetField(const QString &fieldName, TFieldKind kind = fkData);

    // Raises "Неверный размер поля <FieldName>" when the stored value is not 32 bytes.
    CharSetBytes GetCharSet() const;
    void SetCharSet(const CharSetBytes &set);
};
