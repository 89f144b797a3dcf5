// The fields of a dataset: the current record's values and their conversions between the stored and API forms.

#include "platform/db/dataset.h"

#include "platform/db/field_kinds.h"
#include "platform/db/names.h"

#include <cmath>

namespace {

// ISO date texts <-> TDateTime without time zones.
TDateTime IsoToDateTime(const QString &text)
{
    // The parts are cut out by position and the separators are not checked, so "2024-03-05" and
    // "2024/03/05" both give 5 March 2024. At least ten characters are needed to hold the date.
    if (text.size() < 10)
        throw EConvertError(QStringLiteral("\"%1\" не является датой").arg(text));
    bool okY, okM, okD;
    const int y = text.mid(0, 4).toInt(&okY);
    const int m = text.mid(5, 2).toInt(&okM);
    const int d = text.mid(8, 2).toInt(&okD);
    // The date parts must be numbers. The time parts below have no such check: a part that is not
    // a number counts as 0.
    if (!okY || !okM || !okD)
        throw EConvertError(QStringLiteral("\"%1\" не является датой").arg(text));
    TDateTime value = EncodeDate(y, m, d);
    // Nineteen characters reach the end of the seconds, as in "2024-03-05 14:30:15". A shorter
    // text gives the date at midnight. The character between date and time may be a space or a
    // "T".
    if (text.size() >= 19) {
        const int h = text.mid(11, 2).toInt();
        const int mi = text.mid(14, 2).toInt();
        const int s = text.mid(17, 2).toInt();
        // Milliseconds stand at positions 20 to 22, so 23 characters are needed: "2024-03-05
        // 14:30:15.250" gives 250.
        const int ms = text.size() >= 23 ? text.mid(20, 3).toInt() : 0;
        value += EncodeTime(h, mi, s, ms);
    }
    return value;
}

// Pads each part with zeros, so the texts keep the positions IsoToDateTime reads from and sort in
// date order as plain text. Milliseconds are decoded but not written.
QString DateTimeToIso(TDateTime value, bool withTime)
{
    int y, m, d, h, mi, s, ms;
    DecodeDate(value, y, m, d);
    const QString date = QStringLiteral("%1-%2-%3")
                             .arg(y, 4, 10, QLatin1Char('0'))
                             .arg(m, 2, 10, QLatin1Char('0'))
                             .arg(d, 2, 10, QLatin1Char('0'));
    if (!withTime)
        return date;
    DecodeTime(value, h, mi, s, ms);
    return date
           + QStringLiteral(" %1:%2:%3")
                 .arg(h, 2, 10, QLatin1Char('0'))
                 .arg(mi, 2, 10, QLatin1Char('0'))
                 .arg(s, 2, 10, QLatin1Char('0'));
}

// Screen form "dd.MM.yyyy [hh:mm[:ss]]" or the ISO form.
TDateTime TextToDateTime(const QString &input)
{
    const QString text = input.trimmed();
    // The length test comes first, because at(4) needs a fifth character. In a screen date such as
    // "05.03.2024" that character is a digit, so the two forms do not mix.
    if (text.size() >= 10 && text.at(4) == u'-')
        return IsoToDateTime(text);
    const QString datePart = text.section(u' ', 0, 0);
    const QStringList dmy = datePart.split(u'.');
    bool ok1 = false, ok2 = false, ok3 = false;
    if (dmy.size() == 3) {
        const int d = dmy.at(0).toInt(&ok1);
        const int m = dmy.at(1).toInt(&ok2);
        int y = dmy.at(2).toInt(&ok3);
        if (ok1 && ok2 && ok3) {
            // The number of characters decides, not the value: "49" becomes 2049 and "50" becomes
            // 1950, while "0049" stays the year 49.
            if (dmy.at(2).size() <= 2)
                y += y < 50 ? 2000 : 1900;
            TDateTime value = EncodeDate(y, m, d);
            const QString timePart = text.section(u' ', 1).trimmed();
            if (!timePart.isEmpty()) {
                const QStringList hms = timePart.split(u':');
                // value(i) gives an empty text past the end of the list, which reads as 0, so
                // "14:30" is taken as 14:30:00.
                value += EncodeTime(hms.value(0).toInt(), hms.value(1).toInt(), hms.value(2).toInt(), 0);
            }
            return value;
        }
    }
    // Reached when the date is not three parts split by dots or a part is not a number. The
    // message shows the text as it was given, before trimming.
    throw EConvertError(QStringLiteral("\"%1\" не является датой").arg(input));
}

} // namespace

// ---------------------------------------------------------------------------
// TField

TField::TField(const QString &fieldName, TFieldType dataType, int size, TFieldKind kind)
    : m_fieldName(fieldName)
    , m_dataType(dataType)
    , m_fieldKind(kind)
    , m_size(size)
{}

TField::~TField() = default;

// A calculated field can be changed while the dataset is calculating, the other kinds in edit or
// insert and if the dataset itself allows it. SetValue makes its own checks and does not call
// this.
bool TField::CanModify() const
{
    if (!m_dataSet || m_readOnly)
        return false;
    const TDataSetState state = m_dataSet->State();
    if (m_fieldKind == fkCalculated)
        return state == dsCalcFields;
    return (state == dsEdit || state == dsInsert) && m_dataSet->CanModify();
}

// Gives the cell in its stored form, for instance a date as ISO text. A field without a dataset or
// a column reads as null.
QVariant TField::RawValue() const
{
    if (!m_dataSet || m_column < 0)
        return QVariant();
    return m_dataSet->ActiveValue(m_column);
}

bool TField::IsNull() const
{
    return !m_dataSet || m_column < 0 || m_dataSet->ActiveIsNull(m_column);
}

QVariant TField::FromStored(const QVariant &stored) const
{
    if (stored.isNull())
        return QVariant();
    switch (m_dataType) {
    case ftString:
    case ftMemo:
        return stored.typeId() == QMetaType::QString ? stored : QVariant(stored.toString());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return QVariant(qint32(stored.toLongLong()));
    case ftBoolean:
        // A boolean kept as text is true for "true" in any letter case or for "1". Any other text
        // is false, not null.
        if (stored.typeId() == QMetaType::QString)
            return QVariant(stored.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                            || stored.toString() == QLatin1String("1"));
        return QVariant(stored.toLongLong() != 0);
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return QVariant(stored.toDouble());
    case ftDate:
    case ftDateTime:
    case ftTime:
        if (stored.typeId() == QMetaType::QString) {
            try {
                return QVariant(IsoToDateTime(stored.toString()));
            } catch (const EConvertError &) {
                return QVariant(); // a malformed date in the file reads as empty rather than failing every read
            }
        }
        // A date cell that is not text is taken as a TDateTime number already.
        return QVariant(stored.toDouble());
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
        return QVariant(stored.toByteArray());
    default:
        return stored;
    }
}

// The writing half of the pair: brings whatever a caller assigns to the one form kept for the
// field's type. Empty text becomes null for text, number, boolean and date fields alike. Text that
// is not a number or a date throws here, before SetValue has touched the cell.
QVariant TField::ToStored(const QVariant &value) const
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    switch (m_dataType) {
    case ftString:
    case ftMemo: {
        QString text;
        // Formatted with the same function AsString uses for float fields, so a number copied into
        // a text field looks as it does on the screen.
        if (value.typeId() == QMetaType::Double)
            text = FloatToStr(value.toDouble());
        else
            text = value.toString();
        if (text.isEmpty())
            return QVariant();
        // The limit counts UTF-16 units and applies to ftString alone. With size 5, "abcdefg" is
        // stored as "abcde"; size 0 means no limit.
        if (m_dataType == ftString && m_size > 0 && text.size() > m_size)
            text.truncate(m_size);
        return QVariant(text);
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        if (isText) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant();
            return QVariant(qint64(StrToInt(text)));
        }
        // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives
        // -3.
        if (value.typeId() == QMetaType::Double)
            return QVariant(qint64(std::llround(value.toDouble())));
        return QVariant(value.toLongLong());
    case ftBoolean:
        if (isText) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant();
            // Stored as the integer 1 or 0. "True" and "1" give 1, any other text that is not
            // blank gives 0.
            return QVariant(
                qint64(text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1")));
        }
        return QVariant(qint64(value.toBool() ? 1 : 0));
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        if (isText) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant();
            return QVariant(StrToFloat(text));
        }
        return QVariant(value.toDouble());
    case ftDate:
    case ftDateTime:
    case ftTime: {
        TDateTime dt;
        if (isText) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant();
            dt = TextToDateTime(text);
        } else if (value.typeId() == QMetaType::QDate) {
            dt = QDateTimeToDateTime(QDateTime(value.toDate(), QTime(0, 0)));
        } else if (value.typeId() == QMetaType::QDateTime) {
            dt = QDateTimeToDateTime(value.toDateTime());
        } else {
            // Any other type is read as a TDateTime number.
            dt = value.toDouble();
        }
        // Half a millisecond is added before the time is cut off, so a value a rounding error
        // short of midnight keeps its day: 45000.9999999999 gives day 45001, not 45000.
        if (m_dataType == ftDate)
            return QVariant(DateTimeToIso(std::floor(dt + 0.5 / 86400000.0), false));
        // ftTime is stored with its date part too, in the same form as ftDateTime.
        return QVariant(DateTimeToIso(dt, true));
    }
    case ftBytes:
    case ftVarBytes:
    case ftBlob: {
        // Text given to a byte field is stored as its UTF-8 bytes. Empty bytes are stored as null.
        const QByteArray bytes = value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    default:
        return value;
    }
}

QVariant TField::Value() const
{
    return FromStored(RawValue());
}

// Reads the row store instead of the edit buffer. Edit brings the store up to date and Post is
// what writes the buffer back, so during an edit this is the value the edit began with. A record
// being inserted has no old value.
QVariant TField::OldValue() const
{
    if (!m_dataSet || m_column < 0)
        return QVariant();
    const TDataSet *ds = m_dataSet;
    if (ds->m_state == dsInsert)
        return QVariant();
    if (ds->m_cur < 0 || ds->m_cur >= ds->RecordCount())
        return QVariant();
    return FromStored(ds->StoredCell(ds->m_cur, m_column));
}

// Checks that the field may be written, converts the value, lets OnValidate refuse it and then
// tells the dataset through FieldChanged. A lookup field stores nothing itself in an edit; its key
// fields are set instead, each by its own SetValue call.
void TField::SetValue(const QVariant &value)
{
    if (!m_dataSet)
        DatabaseError(QStringLiteral("Поле \"%1\" не связано с набором данных.").arg(m_fieldName));
    TDataSet *ds = m_dataSet;
    const TDataSetState state = ds->m_state;
    // While the dataset is calculating, calculated and lookup fields are written directly, without
    // OnValidate or FieldChanged. FieldChanged may call CalcRecord, so going through it would
    // start the calculation again from inside itself.
    const bool calcWrite = state == dsCalcFields && m_fieldKind != fkData;
    if (!calcWrite) {
        if (state != dsEdit && state != dsInsert)
            throw EDatabaseError(
                TDbErrorKind::ReadOnlyDataSet,
                QStringLiteral("Данные не редактируются: изменение поля \"%1\" невозможно.").arg(DisplayLabel()));
        if (m_readOnly || m_fieldKind == fkCalculated)
            throw EDatabaseError(TDbErrorKind::ReadOnlyDataSet,
                                 QStringLiteral("Поле \"%1\" нельзя изменять.").arg(DisplayLabel()));
    }
    if (m_fieldKind == fkLookup && !calcWrite) {
        // Assigning a lookup result sets the key fields to the key of the row that has it.
        QVariant keys;
        // With a null value or no lookup dataset, keys stays null and the key fields are cleared.
        if (LookupDataSet && !value.isNull())
            keys = LookupDataSet->Lookup(LookupResultField, value, LookupKeyFields);
        const QStringList keyNames = SplitNames(KeyFields);
        for (int i = 0; i < keyNames.size(); ++i) {
            // One key field takes the result itself, several take it apart as a list. A list that
            // is too short gives null for the missing keys.
            const QVariant key = keyNames.size() == 1 ? keys : keys.toList().value(i);
            ds->FieldByName(keyNames.at(i))->SetValue(key);
        }
        return;
    }
    QVariant *cells = ds->WritableCells();
    if (!cells)
        return;
    // Converted before any cell is changed, so a conversion error leaves the record as it was.
    QVariant stored = ToStored(value);
    if (calcWrite) {
        cells[m_column] = std::move(stored);
        return;
    }
    // The new value goes into the cell first, because OnValidate gets the field and reads the
    // value from it. The copy puts the old value back when the handler throws.
    QVariant old = cells[m_column];
    cells[m_column] = std::move(stored);
    if (OnValidate) {
        try {
            OnValidate(this);
        } catch (...) {
            cells[m_column] = std::move(old);
            throw;
        }
    }
    ds->FieldChanged(this);
}

// Gives the display text of the value, with null as an empty text. SetAsString does the reverse
// and turns empty text into null.
QString TField::AsString() const
{
    const QVariant v = Value();
    if (v.isNull())
        return QString();
    switch (m_dataType) {
    case ftBoolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return FloatToStr(v.toDouble());
    case ftDate:
        return DateToStr(v.toDouble());
    case ftDateTime:
        return DateTimeToStr(v.toDouble());
    case ftTime: {
        int h, m, s, ms;
        DecodeTime(v.toDouble(), h, m, s, ms);
        // The hour has no leading zero: "9:05:07".
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    }
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

void TField::SetAsString(const QString &text)
{
    SetValue(text.isEmpty() ? QVariant() : QVariant(text));
}

// Null reads as 0. Text is parsed and may throw, and a float is rounded instead of cut: 2.7 gives
// 3.
qint32 TField::AsInteger() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return StrToInt(v.toString());
    if (v.typeId() == QMetaType::Double)
        return qint32(std::llround(v.toDouble()));
    return qint32(v.toLongLong());
}

void TField::SetAsInteger(qint32 value)
{
    SetValue(QVariant(value));
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return StrToFloat(v.toString());
    return v.toDouble();
}

void TField::SetAsFloat(double value)
{
    SetValue(QVariant(value));
}

// Null reads as 0. A text field may hold the screen form or the ISO form, as TextToDateTime takes
// both.
TDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return TextToDateTime(v.toString());
    return v.toDouble();
}

void TField::SetAsDateTime(TDateTime value)
{
    // A text field gets the date as readable text. Passed on as a number, it would be stored by
    // ToStored as the digits of the TDateTime.
    if (IsTextType(m_dataType))
        SetValue(DateTimeToStr(value));
    else
        SetValue(QVariant(value));
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (v.isNull())
        return false;
    // In a text field, "true" in any letter case is what counts as true; this matches the "True"
    // that SetAsBoolean writes.
    if (v.typeId() == QMetaType::QString)
        return v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return v.toBool();
}

void TField::SetAsBoolean(bool value)
{
    if (IsTextType(m_dataType))
        SetValue(value ? QStringLiteral("True") : QStringLiteral("False"));
    else
        SetValue(QVariant(value));
}

// Skips FromStored and takes the stored form, so a date field gives the bytes of its ISO text.
QByteArray TField::AsBytes() const
{
    const QVariant v = RawValue();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

void TField::SetAsBytes(const QByteArray &value)
{
    SetValue(QVariant(value));
}

QString TField::GetText(bool displayText) const
{
    // The placeholder is for display. With displayText false, a blob gives its bytes read as
    // UTF-8, like the other byte types.
    if (displayText && m_dataType == ftBlob)
        return IsNull() ? QString() : QStringLiteral("(BLOB)");
    return AsString();
}

void TField::SetText(const QString &text)
{
    SetAsString(text);
}

std::unique_ptr<TField> CreateField(const QString &fieldName, TFieldType type, int size)
{
    return std::make_unique<TField>(fieldName, type, size);
}
