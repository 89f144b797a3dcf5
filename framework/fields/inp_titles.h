#pragma once

// Field descriptions: what each line of a field-list editor edits and how its
// value is checked. Line index i of an editor is description i of its list.

#include "framework/fields/validate.h"

#include <QString>

#include <memory>
#include <vector>

class QDataStream;
class TField;

// The kind of a line: the ordinal of the field's TFieldType, or 35 for a
// calculated value that is never edited.
using FieldTypeCode = quint8;
constexpr FieldTypeCode fcCalculated = 35;

// Maps a "Fld_Type" text to its code; false for a text outside the known kinds.
bool TryTextToFieldTypeCode(const QString &typeText, FieldTypeCode &code);
// The same; raises "Неизвестный тип поля "<fieldName>"" for an unknown text.
FieldTypeCode TextToFieldTypeCode(const QString &typeText, const QString &fieldName);

// LookIDs 1 to this are the value groups of the standard-values picker; above it a line's own
// field tool is named by its tag.
constexpr int LastStandardValuesLookId = 77776;

// One description.
struct TInpTitleInfo
{
    QString FieldName;
    QString Number; // at most 3 characters
    QString Title;
    qint32 LookID = 0;
    FieldTypeCode FieldType = 0;
    qint32 HelpContext = 0;
    bool IsPrint = false;
    bool IsFillAlways = false;
    double MinValue = 0;
    double MaxValue = 0;
    CharSetBytes ValidChars;
    QString DefaultValue;
};

// The ordered list of descriptions. Readers never fail: an index outside the
// list gives the empty or neutral value (GetLookID -1).
class TCustomInpTitles
{
public:
    TCustomInpTitles() = default;
    virtual ~TCustomInpTitles();
    TCustomInpTitles(const TCustomInpTitles &) = delete;
    TCustomInpTitles &operator=(const TCustomInpTitles &) = delete;

    // Fills the list.
    virtual void LoadTitles() = 0;

    int GetCount() const { return int(m_titles.size()); }
    // 0 also for no list at all.
    static int GetCount(const TCustomInpTitles *titles) { return titles ? titles->GetCount() : 0; }
    TInpTitleInfo *GetTitleInfo(int index) const;
    QString GetFieldName(int index) const;
    QString GetNumberText(int index) const;
    int GetNumberLength(int index) const;
    QString GetTitle(int index) const;
    int GetTitleLength(int index) const;
    qint32 GetLookID(int index) const;
    FieldTypeCode GetFieldType(int index) const;
    bool GetIsPrint(int index) const;
    bool GetIsFillAlways(int index) const;
    double GetMinValue(int index) const;
    double GetMaxValue(int index) const;
    CharSetBytes GetValidChars(int index) const;
    qint32 GetHelpContext(int index) const;
    QString GetDefaultValue(int index) const;

    // Ignored outside the list.
    void SetTitle(int index, const QString &title);
    void SetLookID(int index, qint32 lookID);

    // Appends a description; the number is cut to 3 characters, and the two
    // flags are true only for the value 1.
    void AddTitle(const QString &fieldName, const QString &number, const QString &defaultValue,
                  const CharSetBytes &validChars, double maxValue, double minValue, int isFillAlways, int isPrint,
                  FieldTypeCode fieldType, qint32 helpContext, qint32 lookID, const QString &title);
    void ClearTitles() { m_titles.clear(); }

private:
    std::vector<std::unique_ptr<TInpTitleInfo>> m_titles;
};

// Descriptions read from "$FIELDS" of the database `DbName` for the table `TableName`.
// A form sets DbName first and then TableName, which loads the list at once.
class TDBInpTitles : public TCustomInpTitles
{
public:
    TDBInpTitles() = default;

    const QString &DbName() const noexcept { return m_dbName; }
    void SetDbName(const QString &aliasName) { m_dbName = aliasName; }
    const QString &TableName() const noexcept { return m_tableName; }
    // Cut to 8 characters; a different name empties the list and loads it again.
    void SetTableName(const QString &tableName);

    // Appends the descriptions of TableName in Fld_Order. Raises
    // "Неизвестный тип поля "<Fld_Name>"" (the rows before it stay) and, when
    // the list is still empty, "Нет данных для таблицы <TableName>"; database
    // errors pass unchanged.
    void LoadTitles() override;

    // True when the field's current value satisfies description `index`; else
    // false with the message to show.
    bool CheckFieldValue(int index, const TField *field, QString &message) const;

private:
    QString m_dbName = QStringLiteral("PSystemDB");
    QString m_tableName;
};

// Descriptions added in code, one per line of a string field list; nothing is
// loaded or stored with the form.
class TStringsInpTitles : public TCustomInpTitles
{
public:
    void LoadTitles() override {}
    virtual void WriteTitles(QDataStream &) {}
    virtual void ReadTitles(QDataStream &) {}
};
