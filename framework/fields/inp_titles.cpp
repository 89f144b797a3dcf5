/*
 * Holds the ordered descriptions of editor lines and checks field values against them. The list is
 * filled through AddTitle, either by code or by LoadTitles, which runs a query for one table and
 * turns each type text into a code. Readers go through GetTitleInfo, whose null result for a bad
 * index becomes a neutral value. CheckFieldValue combines these readers with the field's current
 * value and builds the message for the first rule broken.
 */
#include "framework/fields/inp_titles.h"

#include "framework/fields/my_fields.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/text/format.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Field-type codes

bool TryTextToFieldTypeCode(const QString &typeText, FieldTypeCode &code)
{
    // Tested in this order; the first match wins.
    struct TRule
    {
        // One row of the mapping; Contains chooses a search inside the type text instead of an
        // exact match.
        const char16_t *Text;
        bool Contains;
        FieldTypeCode Code;
    };
    // "ALPHA 20" matches because it contains "ALPHA " with its space, so the length does not
    // matter; a bare "ALPHA" matches nothing. Fixed-size types such as "DATE 4" must match whole,
    // which also keeps them apart from "DATETIME 8".
    static const TRule rules[] = {
        {u"Вычислимое поле", false, fcCalculated},
        {u"Ссылочное поле", false, ftUnknown},
        {u"ALPHA ", true, ftString},
        {u"MEMO ", true, ftMemo},
        {u"SHORT 2", false, ftSmallint},
        {u"INTEGER 4", false, ftInteger},
        {u"NUMBER 8", false, ftFloat},
        {u"KILOMETER", false, ftFloat},
        {u"DATE 4", false, ftDate},
        {u"DATETIME 8", false, ftDateTime},
    };
    // A missing type text is accepted as a calculated value, not treated as unknown.
    if (typeText.isEmpty()) {
        code = fcCalculated;
        return true;
    }
    for (const TRule &rule : rules) {
        const QString text = QString::fromUtf16(rule.Text);
        if (rule.Contains ? typeText.contains(text) : typeText == text) {
            code = rule.Code;
            return true;
        }
    }
    // The caller's code is left untouched when nothing matches.
    return false;
}

FieldTypeCode TextToFieldTypeCode(const QString &typeText, const QString &fieldName)
{
    FieldTypeCode code = 0;
    // The message names the field and not the type text, so the faulty description can be found.
    if (!TryTextToFieldTypeCode(typeText, code))
        throw Exception(QStringLiteral("Неизвестный тип поля \"") + fieldName + u'"');
    return code;
}

// ---------------------------------------------------------------------------
// TCustomInpTitles

TCustomInpTitles::~TCustomInpTitles() = default;

// The single bounds check behind the readers and setters. The list keeps ownership: the pointer
// survives later AddTitle calls, since entries are allocated one by one, but not ClearTitles.
TInpTitleInfo *TCustomInpTitles::GetTitleInfo(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_titles[std::size_t(index)].get();
}

QString TCustomInpTitles::GetFieldName(int index) const
{
    const TInpTitleInfo *info = GetTitleInfo(index);
    return info ? info->FieldName : QString();
}

QString TCustomInpTitles::GetNumberText(int index) const
{
    const TInpTitleInfo *info = GetTitleInfo(index);
    return info ? info->Number : QString();
}

// Gives 0 outside the list, because the number text is then empty.
int TCustomInpTitles::GetNumberLength(int index) const
{
    return int(GetNumberText(index).size());
}

QString TCustomInpTitles::GetTitle(int index) const
{
    const TInpTitleInfo *info = GetTitleInfo(index);
    return info ? info->Title : QString();
}

int TCustomInpTitles::GetTitleLength(int index) const
{
    return int(GetTitle(index).size());
}

// A missing line gives -1, which differs from the 0 of a description with no LookID set.
qint32 TCustomInpTitles::GetLookID(int index) const
{
    const TInpTitleInfo *info = GetTitleInfo(index);
    return info ? info->LookID : -1;
}

// The 0 for a missing line is the same kind that TInpStringsBox::AddLine takes as a heading.
FieldTypeCode TCustomInpTitles::GetFieldType(int index) const
{
    const TInpTitleInfo *info = GetTitleInfo(index);
    return info ? info->FieldType : FieldTypeCode(0);
}

bool TCustomInpTitles::GetIsPrint(int index) const
{
    const TInpTitleInfo *info = GetTitleInfo(index);
    return info && info->IsPrint;
}

bool TCustomInpTitles::GetIsFillAlways(int index) const
{
    const TInpTitleInfo *info = GetTitleInfo(index);
    return info && info->IsFillAlways;
}

// When this and the maximum are both 0, CheckFieldValue applies no range, so a missing description
// restricts nothing.
double TCustomInpTitles::GetMinValue(int index) const
{
    const TInpTitleInfo *info = GetTitleInfo(index);
    return info ? info->MinValue : 0.0;
}

double TCustomInpTitles::GetMaxValue(int index) const
{
    const TInpTitleInfo *info = GetTitleInfo(index);
    return info ? info->MaxValue : 0.0;
}

// The empty set for a missing line means that CheckFieldValue accepts any character.
CharSetBytes TCustomInpTitles::GetValidChars(int index) const
{
    const TInpTitleInfo *info = GetTitleInfo(index);
    return info ? info->ValidChars : CharSetBytes();
}

qint32 TCustomInpTitles::GetHelpContext(int index) const
{
    const TInpTitleInfo *info = GetTitleInfo(index);
    return info ? info->HelpContext : 0;
}

QString TCustomInpTitles::GetDefaultValue(int index) const
{
    const TInpTitleInfo *info = GetTitleInfo(index);
    return info ? info->DefaultValue : QString();
}

void TCustomInpTitles::SetTitle(int index, const QString &title)
{
    if (TInpTitleInfo *info = GetTitleInfo(index))
        info->Title = title;
}

void TCustomInpTitles::SetLookID(int index, qint32 lookID)
{
    if (TInpTitleInfo *info = GetTitleInfo(index))
        info->LookID = lookID;
}

// The maximum comes before the minimum, and the fill flag before the print flag. Swapped arguments
// of the same type still compile, so check the order at each call.
void TCustomInpTitles::AddTitle(const QString &fieldName, const QString &number, const QString &defaultValue,
                                const CharSetBytes &validChars, double maxValue, double minValue, int isFillAlways,
                                int isPrint, FieldTypeCode fieldType, qint32 helpContext, qint32 lookID,
                                const QString &title)
{
    auto info = std::make_unique<TInpTitleInfo>();
    info->FieldName = fieldName;
    // A number "12345" is kept as "123".
    info->Number = number.left(3);
    info->Title = title;
    info->LookID = lookID;
    info->FieldType = fieldType;
    info->HelpContext = helpContext;
    // Other nonzero values, such as 2 or -1, count as false.
    info->IsPrint = isPrint == 1;
    info->IsFillAlways = isFillAlways == 1;
    info->MinValue = minValue;
    info->MaxValue = maxValue;
    info->ValidChars = validChars;
    info->DefaultValue = defaultValue;
    // The new description's index is the count before the call, so the order of calls sets the
    // line order.
    m_titles.push_back(std::move(info));
}

// ---------------------------------------------------------------------------
// TDBInpTitles

void TDBInpTitles::SetTableName(const QString &tableName)
{
    // Cut before comparing, so "LongTableA" and "LongTableB" both become "LongTabl" and the second
    // does not reload.
    const QString name = tableName.left(8);
    if (name == m_tableName)
        return;
    // LoadTitles only appends, so the old descriptions must go first. The name is stored before
    // loading because the query takes it as its parameter.
    ClearTitles();
    m_tableName = name;
    LoadTitles();
}

void TDBInpTitles::LoadTitles()
{
    // The query and its fields are freed on every way out, a failed row included.
    TQuery query;
    // The query owns the fields; these plain pointers serve to read the current row and are good
    // only while the query lives.
    auto *fldName = query.AddField(std::make_unique<TStringField>(QStringLiteral("Fld_Name")));
    auto *fldNumber = query.AddField(std::make_unique<TStringField>(QStringLiteral("Fld_Number")));
    auto *fldTitle = query.AddField(std::make_unique<TStringField>(QStringLiteral("Fld_Title")));
    auto *fldType = query.AddField(std::make_unique<TStringField>(QStringLiteral("Fld_Type")));
    auto *fldLookID = query.AddField(std::make_unique<TIntegerField>(QStringLiteral("Fld_LookID")));
    auto *fldHelpContext = query.AddField(std::make_unique<TIntegerField>(QStringLiteral("Fld_HelpContext")));
    auto *fldIsPrint = query.AddField(std::make_unique<TSmallintField>(QStringLiteral("Fld_IsPrint")));
    auto *fldIsFillAlways = query.AddField(std::make_unique<TSmallintField>(QStringLiteral("Fld_IsFillAlways")));
    auto *fldMinValue = query.AddField(std::make_unique<TFloatField>(QStringLiteral("Fld_MinValue")));
    auto *fldMaxValue = query.AddField(std::make_unique<TFloatField>(QStringLiteral("Fld_MaxValue")));
    auto *fldValidChars = query.AddField(std::make_unique<TCharSetField>(QStringLiteral("Fld_ValidChars")));
    auto *fldDefaultValue = query.AddField(std::make_unique<TMyMemoField>(QStringLiteral("Fld_DefaultValue")));

    query.SetDatabaseName(m_dbName);
    // Descriptions are tied to their table by number, and the table is picked by name. The sort
    // order becomes the line index used by every reader, so it must stay.
    query.SetSQL({
        QStringLiteral("SELECT Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type, Fld_IsPrint,"),
        QStringLiteral("  Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars,"),
        QStringLiteral("  Fld_DefaultValue"),
        QStringLiteral("FROM \"$FIELDS\", \"$TABLES\""),
        QStringLiteral("WHERE Fld_TableNo = TableNo AND TableName = :TableName"),
        QStringLiteral("ORDER BY Fld_Order"),
    });
    query.ParamByName(QStringLiteral("TableName"))->SetValue(m_tableName);
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
        const QString fieldName = fldName->AsString();
        // Converted before AddTitle, so a row with an unknown type raises without being added.
        const FieldTypeCode type = TextToFieldTypeCode(fldType->AsString(), fieldName);
        AddTitle(fieldName, fldNumber->AsString(), fldDefaultValue->AsString(), fldValidChars->GetCharSet(),
                 fldMaxValue->AsFloat(), fldMinValue->AsFloat(), fldIsFillAlways->AsInteger(), fldIsPrint->AsInteger(),
                 type, fldHelpContext->AsInteger(), fldLookID->AsInteger(), fldTitle->AsString());
    }
    query.Close();
    if (GetCount() == 0)
        throw Exception(QStringLiteral("Нет данных для таблицы ") + m_tableName);
}

// The message doubles as the result: each check either fills it or leaves it empty, and an empty
// one means the value passed.
bool TDBInpTitles::CheckFieldValue(int index, const TField *field, QString &message) const
{
    // Clears text left from an earlier call, which would otherwise count as a failure.
    message.clear();
    // A line without a field has nothing to check.
    if (!field)
        return true;
    const QString title = GetTitle(index);
    const double minValue = GetMinValue(index);
    const double maxValue = GetMaxValue(index);
    // An empty value is judged only by the fill flag; the character and range checks are skipped.
    if (field->IsNull()) {
        if (GetIsFillAlways(index))
            message = QStringLiteral("Поле \"") + title + QStringLiteral("\" не содержит никакого значения.");
        return message.isEmpty();
    }

    // Both bounds apply as soon as either is set, so a bound left at 0 is a real bound.
    auto checkRange = [&](double value, double minValue, double maxValue) {
        // Both bounds are inclusive: with 1 and 10, the value 10 passes and 11 is reported. The
        // parameters hide the outer bounds so that integer fields can pass truncated ones.
        if (value < minValue)
            message = QStringLiteral("Значение поля \"") + title + QStringLiteral("\" (") + field->DisplayText()
                      + QStringLiteral(") меньше минимального (") + FloatToStr(minValue) + QStringLiteral(").");
        else if (value > maxValue)
            message = QStringLiteral("Значение поля \"") + title + QStringLiteral("\" (") + field->DisplayText()
                      + QStringLiteral(") больше максимального (") + FloatToStr(maxValue) + QStringLiteral(").");
    };

    switch (field->DataType()) {
    case ftString:
    case ftMemo: {
        const CharSetBytes validChars = GetValidChars(index);
        // An empty set means no restriction, not that every character is refused.
        if (validChars.IsEmpty())
            break;
        const QString text = field->Text();
        // The position counts from 1, with 0 for none found, so a result of 3 names the character
        // at index 2.
        const int p = FindInvalidChar(text, validChars);
        if (p > 0)
            message = QStringLiteral("Поле \"") + title + QStringLiteral("\" содержит недопустимый символ (")
                      + text.at(p - 1) + QStringLiteral(").");
        break;
    }
    case ftSmallint:
    case ftInteger:
        // Bounds lose their fraction toward zero: 1.5 and 9.9 become 1 and 9, so the value 1
        // passes. Whether a range exists is decided before that, so a maximum of 0.5 alone gives 0
        // to 0.
        if (minValue != 0 || maxValue != 0)
            checkRange(field->AsInteger(), std::trunc(minValue), std::trunc(maxValue));
        break;
    case ftFloat:
        // Float bounds are used with their fraction, so with a maximum of 9.9 the value 9.95 is
        // refused.
        if (minValue != 0 || maxValue != 0)
            checkRange(field->AsFloat(), minValue, maxValue);
        break;
    default:
        break; // dates and lookups are not checked
    }
    return message.isEmpty();
}
