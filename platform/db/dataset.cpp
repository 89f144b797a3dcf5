#include "platform/db/dataset.h"

#include "platform/db/names.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// ISO date texts <-> TDateTime without time zones.
TDateTime IsoToDateTime(const QString &text)
{
    if (text.size() < 10)
        throw EConvertError(QStringLiteral("\"%1\" не является датой").arg(text));
    bool okY, okM, okD;
    const int y = text.mid(0, 4).toInt(&okY);
    const int m = text.mid(5, 2).toInt(&okM);
    const int d = text.mid(8, 2).toInt(&okD);
    if (!okY || !okM || !okD)
        throw EConvertError(QStringLiteral("\"%1\" не является датой").arg(text));
    TDateTime value = EncodeDate(y, m, d);
    if (text.size() >= 19) {
        const int h = text.mid(11, 2).toInt();
        const int mi = text.mid(14, 2).toInt();
        const int s = text.mid(17, 2).toInt();
        const int ms = text.size() >= 23 ? text.mid(20, 3).toInt() : 0;
        value += EncodeTime(h, mi, s, ms);
    }
    return value;
}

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
            if (dmy.at(2).size() <= 2)
                y += y < 50 ? 2000 : 1900;
            TDateTime value = EncodeDate(y, m, d);
            const QString timePart = text.section(u' ', 1).trimmed();
            if (!timePart.isEmpty()) {
                const QStringList hms = timePart.split(u':');
                value += EncodeTime(hms.value(0).toInt(), hms.value(1).toInt(), hms.value(2).toInt(), 0);
            }
            return value;
        }
    }
    throw EConvertError(QStringLiteral("\"%1\" не является датой").arg(input));
}

bool IsTextType(TFieldType type)
{
    return type == ftString || type == ftMemo;
}

bool IsIntType(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc;
}

bool IsFloatType(TFieldType type)
{
    return type == ftFloat || type == ftCurrency || type == ftBCD;
}

bool IsDateType(TFieldType type)
{
    return type == ftDate || type == ftDateTime || type == ftTime;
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

bool TField::CanModify() const
{
    if (!m_dataSet || m_readOnly)
        return false;
    const TDataSetState state = m_dataSet->State();
    if (m_fieldKind == fkCalculated)
        return state == dsCalcFields;
    return (state == dsEdit || state == dsInsert) && m_dataSet->CanModify();
}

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
        return QVariant(stored.toDouble());
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
        return QVariant(stored.toByteArray());
    default:
        return stored;
    }
}

QVariant TField::ToStored(const QVariant &value) const
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    switch (m_dataType) {
    case ftString:
    case ftMemo: {
        QString text;
        if (value.typeId() == QMetaType::Double)
            text = FloatToStr(value.toDouble());
        else
            text = value.toString();
        if (text.isEmpty())
            return QVariant();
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
        if (value.typeId() == QMetaType::Double)
            return QVariant(qint64(std::llround(value.toDouble())));
        return QVariant(value.toLongLong());
    case ftBoolean:
        if (isText) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant();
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
            dt = value.toDouble();
        }
        if (m_dataType == ftDate)
            return QVariant(DateTimeToIso(std::floor(dt + 0.5 / 86400000.0), false));
        return QVariant(DateTimeToIso(dt, true));
    }
    case ftBytes:
    case ftVarBytes:
    case ftBlob: {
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

void TField::SetValue(const QVariant &value)
{
    if (!m_dataSet)
        DatabaseError(QStringLiteral("Поле \"%1\" не связано с набором данных.").arg(m_fieldName));
    TDataSet *ds = m_dataSet;
    const TDataSetState state = ds->m_state;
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
        if (LookupDataSet && !value.isNull())
            keys = LookupDataSet->Lookup(LookupResultField, value, LookupKeyFields);
        const QStringList keyNames = SplitNames(KeyFields);
        for (int i = 0; i < keyNames.size(); ++i) {
            const QVariant key = keyNames.size() == 1 ? keys : keys.toList().value(i);
            ds->FieldByName(keyNames.at(i))->SetValue(key);
        }
        return;
    }
    QVariant *cells = ds->WritableCells();
    if (!cells)
        return;
    QVariant stored = ToStored(value);
    if (calcWrite) {
        cells[m_column] = std::move(stored);
        return;
    }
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

// ---------------------------------------------------------------------------
// TDataSet

struct TDataSet::TLookupCache
{
    const TField *Field = nullptr;
    const TDataSet *Source = nullptr;
    quint64 Version = 0;
    QHash<QString, QVariant> Results;
};

TDataSet::TDataSet(QObject *parent)
    : QObject(parent)
{}

TDataSet::~TDataSet()
{
    // Close() runs the subclass's InternalClose only while the subclass exists; here
    // the rows and the registration are what is left to drop.
    if (m_state != dsInactive) {
        ReleaseLock();
        if (TDatabase *db = Database())
            db->UnregisterDataSet(this);
    }
    for (TDataSource *source : std::as_const(m_dataSources))
        source->m_dataSet = nullptr;
    for (TDataSource *source : std::as_const(m_silencedSources))
        source->m_dataSet = nullptr;
}

void TDataSet::SetDatabaseName(const QString &aliasName)
{
    CheckInactive();
    m_databaseName = aliasName;
}

TDatabase *TDataSet::Database() const
{
    if (m_database)
        return m_database;
    return m_databaseName.isEmpty() ? nullptr : DatabaseByAlias(m_databaseName);
}

void TDataSet::CheckActive() const
{
    if (m_state == dsInactive)
        DatabaseError(QStringLiteral("Операция невозможна: набор данных закрыт."));
}

void TDataSet::CheckInactive() const
{
    if (m_state != dsInactive)
        DatabaseError(QStringLiteral("Операция невозможна: набор данных открыт."));
}

void TDataSet::AdoptField(std::unique_ptr<TField> field)
{
    CheckInactive();
    if (FindField(field->FieldName()))
        DatabaseError(QStringLiteral("Поле \"%1\" уже есть в наборе данных.").arg(field->FieldName()));
    field->m_dataSet = this;
    if (field->FieldKind() == fkData)
        m_persistent = true;
    m_fieldList << field.get();
    m_ownedFields.push_back(std::move(field));
}

void TDataSet::ClearFields()
{
    CheckInactive();
    m_fieldList.clear();
    m_ownedFields.clear();
    m_defaultFields.clear();
    m_persistent = false;
}

void TDataSet::SetFieldClass(const QString &fieldName, TFieldMaker make)
{
    CheckInactive();
    m_fieldClasses.insert(fieldName.toLower(), std::move(make));
    // Fields made at an earlier opening are made anew with this class.
    RemoveDefaultFields();
}

void TDataSet::RemoveDefaultFields()
{
    if (m_defaultFields.empty())
        return;
    for (TField *f : m_defaultFields)
        m_fieldList.removeOne(f);
    m_ownedFields.erase(std::remove_if(m_ownedFields.begin(), m_ownedFields.end(),
                                       [&](const std::unique_ptr<TField> &f) {
                                           return std::find(m_defaultFields.begin(), m_defaultFields.end(), f.get())
                                                  != m_defaultFields.end();
                                       }),
                        m_ownedFields.end());
    m_defaultFields.clear();
}

void TDataSet::SetFieldDefs(std::vector<TFieldDef> defs)
{
    m_defs = std::move(defs);
    BindFields();
    m_store.Reset(m_stride);
    m_fullOrder.clear();
}

void TDataSet::BindFields()
{
    auto column = [&](const QString &name) {
        for (std::size_t i = 0; i < m_defs.size(); ++i)
            if (!m_defs[i].Hidden && m_defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    };
    if (!m_persistent && m_defaultFields.empty()) {
        QList<TField *> ordered;
        for (const TFieldDef &def : m_defs) {
            if (def.Hidden)
                continue;
            const auto maker = m_fieldClasses.constFind(def.Name.toLower());
            auto field = maker != m_fieldClasses.cend()
                             ? (*maker)(def.Name)
                             : CreateField(def.Name, def.DataType == ftUnknown ? ftString : def.DataType, def.Size);
            field->m_dataSet = this;
            field->SetRequired(def.Required);
            ordered << field.get();
            m_defaultFields.push_back(field.get());
            m_ownedFields.push_back(std::move(field));
        }
        for (TField *f : std::as_const(m_fieldList))
            ordered << f;
        m_fieldList = ordered;
    }
    m_calcFields.clear();
    const int n = int(m_defs.size());
    int extra = 0;
    for (int i = 0; i < m_fieldList.size(); ++i) {
        TField *f = m_fieldList.at(i);
        f->m_index = i;
        if (f->FieldKind() == fkData) {
            f->m_column = column(f->FieldName());
            if (f->m_column < 0)
                DatabaseError(TDbErrorKind::FieldMissing, f->FieldName());
            const TFieldDef &def = m_defs[f->m_column];
            if (f->m_dataType == ftUnknown)
                f->m_dataType = def.DataType;
            if (f->m_size == 0 && f->m_dataType == def.DataType)
                f->m_size = def.Size;
            if (def.Required && !m_defaultFields.empty())
                f->m_required = true;
        } else {
            f->m_column = n + extra++;
            m_calcFields.push_back(f);
        }
    }
    m_stride = n + extra;
}

int TDataSet::BeginRow()
{
    return m_store.InsertRow(m_store.RowCount(), m_nextSerial++);
}

void TDataSet::EndRow()
{
    FinishRow();
}

void TDataSet::FinishRow()
{
    if (!(m_filtered && OnFilterRecord))
        return;
    const int row = m_store.RowCount() - 1;
    // The filter may read calculated fields, so they are made for it here (and again by CalcAll).
    std::vector<QVariant> cells = RowBuffer(row);
    CalcRecord(cells.data());
    QVariant *saved = m_calcCells;
    m_calcCells = cells.data();
    bool accepted = true;
    try {
        accepted = OnFilterRecord(this);
    } catch (...) {
        m_calcCells = saved;
        throw;
    }
    m_calcCells = saved;
    if (!accepted)
        m_store.RemoveRow(row);
}

void TDataSet::ClearRows()
{
    m_store.Reset(m_stride);
    m_fullOrder.clear();
    m_cur = -1;
    ++m_version;
}

std::vector<QVariant> TDataSet::RowBuffer(int row) const
{
    std::vector<QVariant> cells(static_cast<std::size_t>(m_stride));
    for (int c = 0; c < m_stride; ++c)
        cells[std::size_t(c)] = m_store.Value(row, c);
    return cells;
}

std::vector<QVariant> TDataSet::SlotBuffer(quint32 slot) const
{
    std::vector<QVariant> cells(static_cast<std::size_t>(m_stride));
    for (int c = 0; c < m_stride; ++c)
        cells[std::size_t(c)] = m_store.SlotValue(slot, c);
    return cells;
}

void TDataSet::StoreRow(int row, const std::vector<QVariant> &cells)
{
    for (int c = 0; c < m_stride && c < int(cells.size()); ++c)
        m_store.SetValue(row, c, cells[std::size_t(c)]);
}

void TDataSet::CalcAll()
{
    if (m_calcFields.empty())
        return;
    std::vector<QVariant> cells;
    try {
        for (int r = 0; r < RecordCount(); ++r) {
            cells = RowBuffer(r);
            m_calcRow = r;
            CalcRecord(cells.data());
            for (const TField *f : m_calcFields)
                m_store.SetValue(r, f->m_column, cells[std::size_t(f->m_column)]);
        }
    } catch (...) {
        m_calcRow = -1;
        throw;
    }
    m_calcRow = -1;
    ++m_version;
}

void TDataSet::CalcRecord(QVariant *cells)
{
    if (m_calcFields.empty() || m_calcBusy)
        return;
    for (TField *f : m_calcFields)
        cells[f->m_column] = f->Lookup() ? f->ToStored(LookupValue(f, cells)) : QVariant();
    if (!OnCalcFields)
        return;
    const TDataSetState savedState = m_state;
    QVariant *savedCells = m_calcCells;
    m_state = dsCalcFields;
    m_calcCells = cells;
    m_calcBusy = true;
    try {
        OnCalcFields(this);
    } catch (...) {
        m_state = savedState;
        m_calcCells = savedCells;
        m_calcBusy = false;
        throw;
    }
    m_state = savedState;
    m_calcCells = savedCells;
    m_calcBusy = false;
}

QVariant TDataSet::LookupValue(const TField *field, const QVariant *cells) const
{
    TDataSet *source = field->LookupDataSet;
    if (!source || !source->Active())
        return QVariant();
    const QStringList keyNames = SplitNames(field->KeyFields);
    QString key;
    for (int i = 0; i < keyNames.size(); ++i) {
        const TField *kf = FindField(keyNames.at(i));
        if (!kf)
            DatabaseError(TDbErrorKind::FieldMissing, keyNames.at(i));
        const QVariant v = kf->Lookup() || kf->m_column < 0 ? QVariant() : kf->FromStored(cells[kf->m_column]);
        if (v.isNull())
            return QVariant();
        if (i)
            key += QChar(0x1f);
        key += v.toString();
    }
    TLookupCache *cache = nullptr;
    for (auto &c : m_lookupCaches)
        if (c->Field == field)
            cache = c.get();
    if (!cache) {
        m_lookupCaches.push_back(std::make_unique<TLookupCache>());
        cache = m_lookupCaches.back().get();
        cache->Field = field;
    }
    if (cache->Source != source || cache->Version != source->m_version || cache->Results.isEmpty()) {
        cache->Source = source;
        cache->Version = source->m_version;
        cache->Results.clear();
        QList<TField *> lookupKeys;
        for (const QString &name : SplitNames(field->LookupKeyFields))
            lookupKeys << source->FieldByName(name);
        TField *result = source->FieldByName(field->LookupResultField);
        for (int r = source->RecordCount() - 1; r >= 0; --r) {
            QString k;
            for (int i = 0; i < lookupKeys.size(); ++i) {
                if (i)
                    k += QChar(0x1f);
                k += lookupKeys.at(i)->FromStored(source->StoredCell(r, lookupKeys.at(i)->m_column)).toString();
            }
            cache->Results.insert(k, result->m_column >= 0 ? result->FromStored(source->StoredCell(r, result->m_column))
                                                           : QVariant());
        }
    }
    return cache->Results.value(key);
}

QVariant TDataSet::ActiveValue(int column) const
{
    if (m_readRow >= 0)
        return m_store.Value(m_readRow, column);
    if (m_calcCells)
        return m_calcCells[column];
    if (m_state == dsEdit || m_state == dsInsert)
        return column < int(m_buffer.size()) ? m_buffer[std::size_t(column)] : QVariant();
    if (m_cur >= 0 && m_cur < RecordCount())
        return m_store.Value(m_cur, column);
    return QVariant();
}

bool TDataSet::ActiveIsNull(int column) const
{
    // ActiveValue's cases, without making the value (a text would be decoded for nothing).
    if (m_readRow >= 0)
        return m_store.IsNull(m_readRow, column);
    if (m_calcCells)
        return m_calcCells[column].isNull();
    if (m_state == dsEdit || m_state == dsInsert)
        return column >= int(m_buffer.size()) || m_buffer[std::size_t(column)].isNull();
    if (m_cur >= 0 && m_cur < RecordCount())
        return m_store.IsNull(m_cur, column);
    return true;
}

QVariant *TDataSet::WritableCells()
{
    if (m_calcCells)
        return m_calcCells;
    if ((m_state == dsEdit || m_state == dsInsert) && !m_buffer.empty())
        return m_buffer.data();
    return nullptr;
}
int TDataSet::RecordCount() const
{
    return m_store.RowCount();
}

int TDataSet::RecNo() const
{
    if (m_calcRow >= 0)
        return m_calcRow + 1;
    if (m_state == dsInactive || m_cur < 0)
        return 0;
    if (m_state == dsInsert)
        return m_cur + 1;
    return m_cur < RecordCount() ? m_cur + 1 : 0;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    if (RecordCount() == 0)
        return;
    MoveBy(std::clamp(recNo, 1, RecordCount()) - 1 - m_cur);
}

void TDataSet::SetActive(bool on)
{
    if (on)
        Open();
    else
        Close();
}

void TDataSet::Open()
{
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(this);
    // A lookup field reads its dictionary, which opens with the dataset that uses it.
    for (TField *f : std::as_const(m_fieldList))
        if (f->Lookup() && f->LookupDataSet && f->LookupDataSet != this && !f->LookupDataSet->Active())
            f->LookupDataSet->Open();
    try {
        ClearRows();
        InternalOpen();
        CalcAll();
    } catch (...) {
        try {
            InternalClose();
        } catch (...) {
            // The open's own error is the one to report.
        }
        ClearRows();
        RemoveDefaultFields();
        throw;
    }
    m_database = Database();
    if (m_database)
        m_database->RegisterDataSet(this);
    m_state = dsBrowse;
    m_modified = false;
    m_cur = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    DataEvent(deActiveChanged);
    if (AfterOpen)
        AfterOpen(this);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(this);
    ReleaseLock();
    m_buffer.clear();
    m_editOld.clear();
    m_modified = false;
    try {
        InternalClose();
    } catch (...) {
        // Closing must always succeed; a failed reset leaves nothing to undo.
    }
    ClearRows();
    if (m_database)
        m_database->UnregisterDataSet(this);
    m_database = nullptr;
    m_state = dsInactive;
    m_bof = m_eof = true;
    m_lookupCaches.clear();
    DataEvent(deActiveChanged);
    RemoveDefaultFields();
    if (AfterClose)
        AfterClose(this);
}

void TDataSet::CloseSilently()
{
    BeforeClose = nullptr;
    AfterClose = nullptr;
    m_silencedSources = m_dataSources;
    m_dataSources.clear();
    Close();
}

void TDataSet::InternalRefresh()
{
    ClearRows();
    InternalOpen();
}

void TDataSet::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    DataEvent(deUpdateState);
}

void TDataSet::UpdateRecord()
{
    if (m_state == dsEdit || m_state == dsInsert)
        DataEvent(deUpdateRecord);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    UpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

bool TDataSet::CanModify() const
{
    return Active();
}

void TDataSet::First()
{
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    m_cur = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    DataEvent(deDataSetScroll);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::Last()
{
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    m_cur = RecordCount() - 1;
    m_eof = true;
    m_bof = RecordCount() == 0;
    DataEvent(deDataSetScroll);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    const int count = RecordCount();
    int moved = 0;
    if (count == 0) {
        m_bof = m_eof = true;
    } else if (distance > 0) {
        moved = std::min(distance, count - 1 - m_cur);
        m_cur += moved;
        m_bof = false;
        m_eof = distance > moved;
    } else if (distance < 0) {
        moved = -std::min(-distance, m_cur);
        m_cur += moved;
        m_eof = false;
        m_bof = -distance > -moved;
    }
    if (moved != 0)
        DataEvent(deDataSetScroll);
    if (AfterScroll)
        AfterScroll(this);
    return moved;
}

void TDataSet::ScrollTo(int row)
{
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    m_cur = row;
    m_bof = m_eof = false;
    DataEvent(deDataSetScroll);
    if (AfterScroll)
        AfterScroll(this);
}

QString TDataSet::RecordKey(const QVariant *row) const
{
    return QString();
}

QVariantList TDataSet::RowKey(int row) const
{
    return {};
}

void TDataSet::ReleaseLock()
{
    if (!m_lockHeld)
        return;
    m_lockHeld = false;
    if (TDatabase *db = Database(); db && db->Connected())
        db->UnlockRecord(this, m_lockTable, m_lockKey);
}

void TDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    if (!CanModify())
        DatabaseError(TDbErrorKind::ReadOnlyDataSet, {}, LockTableName());
    if (BeforeEdit)
        BeforeEdit(this);
    std::vector<QVariant> row = RowBuffer(m_cur);
    const QString table = LockTableName();
    TDatabase *db = Database();
    if (!table.isEmpty() && db) {
        m_lockKey = RecordKey(row.data());
        m_lockTable = table;
        db->LockRecord(this, table, m_lockKey);
        m_lockHeld = true;
    }
    // Under the lock, the record as the file holds it now: another writer may have changed it since it was read.
    bool changed = false;
    try {
        if (!InternalReread(row))
            DatabaseError(TDbErrorKind::RecordDeleted, {}, table);
        for (int c = 0; c < ColumnCount(); ++c)
            if (row[std::size_t(c)] != m_store.Value(m_cur, c)) {
                m_store.SetValue(m_cur, c, row[std::size_t(c)]);
                changed = true;
            }
        if (changed) {
            CalcRecord(row.data());
            StoreRow(m_cur, row);
            ++m_version;
        }
    } catch (...) {
        ReleaseLock();
        throw;
    }
    m_editOld.assign(row.begin(), row.begin() + ColumnCount());
    m_buffer = std::move(row);
    m_modified = false;
    SetState(dsEdit);
    if (changed)
        DataEvent(deRecordRefresh);
    if (AfterEdit)
        AfterEdit(this);
}
void TDataSet::Insert()
{
    BeginInsert(false);
}

void TDataSet::Append()
{
    BeginInsert(true);
}

void TDataSet::BeginInsert(bool append)
{
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError(TDbErrorKind::ReadOnlyDataSet, {}, LockTableName());
    if (BeforeInsert)
        BeforeInsert(this);
    if (BeforeScroll)
        BeforeScroll(this);
    m_savedCur = m_cur;
    m_cur = append ? RecordCount() : std::max(m_cur, 0);
    m_buffer.assign(std::size_t(m_stride), QVariant());
    m_modified = false;
    m_bof = false;
    m_eof = append;
    SetState(dsInsert);
    try {
        InitNewRecord();
        CalcRecord(m_buffer.data());
        if (OnNewRecord)
            OnNewRecord(this);
    } catch (...) {
        Cancel();
        throw;
    }
    // Values set while making the record are defaults, not the user's changes.
    m_modified = false;
    DataEvent(deDataSetChange);
    if (AfterInsert)
        AfterInsert(this);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::FieldChanged(TField *field)
{
    m_modified = true;
    if (field->OnChange)
        field->OnChange(field);
    if (AutoCalcFields && !m_calcFields.empty() && (m_state == dsEdit || m_state == dsInsert))
        CalcRecord(m_buffer.data());
    DataEvent(deFieldChange, field);
}

void TDataSet::Post()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    UpdateRecord();
    for (TField *f : std::as_const(m_fieldList))
        if (f->FieldKind() == fkData && f->Required() && f->IsNull())
            throw EDatabaseError(TDbErrorKind::RequiredField,
                                 QStringLiteral("Поле \"%1\" должно быть заполнено.").arg(f->DisplayLabel()),
                                 LockTableName());
    if (BeforePost)
        BeforePost(this);
    const bool inserting = m_state == dsInsert;
    InternalPost(m_buffer, inserting ? nullptr : m_editOld.data());
    // The posted record shows its own lookups and calculations even without AutoCalcFields.
    CalcRecord(m_buffer.data());
    const int row = inserting ? m_store.InsertRow(m_cur, m_nextSerial++) : m_cur;
    StoreRow(row, m_buffer);
    if (inserting && !m_fullOrder.empty()) {
        const quint32 slot = m_store.Order()[std::size_t(row)];
        const auto next = row + 1 < RecordCount()
                              ? std::find(m_fullOrder.begin(), m_fullOrder.end(), m_store.Order()[std::size_t(row) + 1])
                              : m_fullOrder.end();
        m_fullOrder.insert(next, slot);
    }
    m_cur = row;
    const int place = PostedPosition(row);
    if (place != row && place >= 0 && place < RecordCount()) {
        m_store.MoveRow(row, place);
        m_cur = place;
    }
    m_buffer.clear();
    m_editOld.clear();
    ++m_version;
    ReleaseLock();
    m_modified = false;
    m_bof = m_eof = false;
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    if (AfterPost)
        AfterPost(this);
}
void TDataSet::Cancel()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    if (BeforeCancel)
        BeforeCancel(this);
    const bool inserting = m_state == dsInsert;
    ReleaseLock();
    m_buffer.clear();
    m_editOld.clear();
    m_modified = false;
    if (inserting) {
        if (m_eof)
            m_cur = m_savedCur;
        m_eof = false;
        if (m_cur >= RecordCount())
            m_cur = RecordCount() - 1;
        if (RecordCount() == 0)
            m_bof = m_eof = true;
    }
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    if (AfterCancel)
        AfterCancel(this);
}

void TDataSet::Delete()
{
    CheckActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (RecordCount() == 0)
        DatabaseError(TDbErrorKind::EmptyDataSet, {}, LockTableName());
    if (!CanModify())
        DatabaseError(TDbErrorKind::ReadOnlyDataSet, {}, LockTableName());
    if (BeforeDelete)
        BeforeDelete(this);
    if (BeforeScroll)
        BeforeScroll(this);
    const std::vector<QVariant> row = m_state == dsEdit ? m_editOld : RowBuffer(m_cur);
    const QString table = LockTableName();
    TDatabase *db = Database();
    if (!m_lockHeld && !table.isEmpty() && db) {
        m_lockKey = RecordKey(row.data());
        m_lockTable = table;
        db->LockRecord(this, table, m_lockKey);
        m_lockHeld = true;
    }
    try {
        InternalDelete(row.data());
    } catch (...) {
        if (m_state == dsBrowse)
            ReleaseLock();
        throw;
    }
    ReleaseLock();
    if (!m_fullOrder.empty())
        m_fullOrder.erase(std::find(m_fullOrder.begin(), m_fullOrder.end(), m_store.Order()[std::size_t(m_cur)]));
    m_store.RemoveRow(m_cur);
    ++m_version;
    m_buffer.clear();
    m_editOld.clear();
    m_modified = false;
    if (m_cur >= RecordCount())
        m_cur = RecordCount() - 1;
    m_bof = m_eof = RecordCount() == 0;
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    if (AfterDelete)
        AfterDelete(this);
    if (AfterScroll)
        AfterScroll(this);
}
void TDataSet::Refresh()
{
    CheckBrowseMode();
    if (BeforeRefresh)
        BeforeRefresh(this);
    // A filter's condition may have changed since the rows were read, and the rows it dropped are not
    // held: a filtered table reads them again even from a file nothing was written to.
    if (Unchanged() && !(m_filtered && OnFilterRecord)) {
        // Nothing was written since the rows were read; the calculations may follow other data.
        CalcAll();
    } else {
        // The first record from the current one on that is still there is where the cursor goes.
        const int oldCur = m_cur;
        int found = ReadAgain(std::max(oldCur, 0));
        if (found < 0)
            found = std::min(oldCur, RecordCount() - 1);
        m_cur = RecordCount() > 0 ? std::max(found, 0) : -1;
        m_bof = m_eof = RecordCount() == 0;
    }
    DataEvent(deDataSetChange);
    if (AfterRefresh)
        AfterRefresh(this);
}

int TDataSet::ReadAgain(int from)
{
    const std::vector<int> keyColumns = KeyColumns();
    const int oldCount = RecordCount();
    std::vector<quint64> serials;
    serials.reserve(std::size_t(oldCount));
    // The old keys side by side in one buffer, so the lookups take views rather than a copy of each.
    QByteArray keys;
    std::vector<qsizetype> keyEnds;
    if (!keyColumns.empty())
        keyEnds.reserve(std::size_t(oldCount));
    for (int r = 0; r < oldCount; ++r) {
        serials.push_back(m_store.Serial(r));
        if (keyColumns.empty())
            continue;
        m_store.AppendKey(r, keyColumns, keys);
        keyEnds.push_back(keys.size());
        if (r == 0)
            keys.reserve(keys.size() * oldCount + 64); // keys are mostly of one length
    }
    auto oldKey = [&](std::size_t r) {
        const qsizetype start = r ? keyEnds[r - 1] : 0;
        return QByteArrayView(keys.constData() + start, keyEnds[r] - start);
    };
    InternalRefresh();
    // An in-memory table holds every row it ever had: its filter chooses among them again.
    if (m_filtered && OnFilterRecord && qobject_cast<TMemTable *>(this))
        FilterHeldRows();
    CalcAll();
    if (keyEnds.empty()) {
        // Nothing to match by key: the records that kept their serials are the ones still there.
        int found = -1;
        for (int r = from; r < oldCount && found < 0; ++r)
            found = FindSerial(serials[std::size_t(r)]);
        return found;
    }
    // The rows mostly come back in their old order: each is compared with the old row next in line, and only
    // from the first that differs on are the remaining old rows looked up by key. A key matches one record once.
    std::vector<int> newRow(keyEnds.size(), -1);
    std::size_t next = 0;
    bool hashed = false;
    QHash<QByteArrayView, std::size_t> rest;
    QByteArray key;
    for (int r = 0; r < RecordCount(); ++r) {
        key.clear();
        m_store.AppendKey(r, keyColumns, key);
        std::size_t match = keyEnds.size();
        if (!hashed) {
            if (next < keyEnds.size() && oldKey(next) == QByteArrayView(key)) {
                match = next++;
            } else {
                hashed = true;
                rest.reserve(qsizetype(keyEnds.size() - next));
                for (std::size_t o = next; o < keyEnds.size(); ++o)
                    rest.insert(oldKey(o), o);
            }
        }
        if (hashed) {
            const auto it = rest.constFind(QByteArrayView(key));
            if (it == rest.constEnd())
                continue;
            match = it.value();
            rest.erase(it);
        }
        m_store.SetSerial(r, serials[match]);
        newRow[match] = r;
    }
    ++m_version;
    for (int r = from; r < oldCount; ++r)
        if (newRow[std::size_t(r)] >= 0)
            return newRow[std::size_t(r)];
    return -1;
}

void TDataSet::Reread()
{
    CheckBrowseMode();
    InternalRefresh();
    CalcAll();
    m_cur = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    DataEvent(deDataSetChange);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::SetFiltered(bool on)
{
    if (m_filtered == on)
        return;
    const bool was = m_filtered;
    m_filtered = on;
    if (!Active())
        return;
    try {
        Refilter();
    } catch (...) {
        m_filtered = was; // the rows were left as they were, so the flag follows them
        throw;
    }
}

void TDataSet::FilterHeldRows()
{
    // An in-memory table has no source to read again: the filter chooses from every row in
    // its order. The filter judges every row before any row moves, so one that throws loses nothing.
    const std::vector<quint32> all = m_fullOrder.empty() ? m_store.Order() : m_fullOrder;
    const bool filtering = m_filtered && OnFilterRecord;
    std::vector<quint32> shown;
    if (filtering) {
        shown.reserve(all.size());
        QVariant *saved = m_calcCells;
        try {
            for (const quint32 slot : all) {
                std::vector<QVariant> cells = SlotBuffer(slot);
                // The filter may read calculated fields: a hidden row's are made for it here.
                CalcRecord(cells.data());
                m_calcCells = cells.data();
                if (OnFilterRecord(this))
                    shown.push_back(slot);
            }
        } catch (...) {
            m_calcCells = saved;
            throw;
        }
        m_calcCells = saved;
    } else {
        shown = all;
    }
    m_store.SetOrder(std::move(shown));
    m_fullOrder = filtering ? all : std::vector<quint32>();
    ++m_version;
}

void TDataSet::Refilter()
{
    CheckBrowseMode();
    if (qobject_cast<TMemTable *>(this)) {
        FilterHeldRows();
    } else {
        ReadAgain(0); // the same records, so marks and bookmarks stay with them
    }
    m_cur = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    DataEvent(deDataSetChange);
}
bool TDataSet::RowMatches(int row, const QList<TField *> &fields, const QVariantList &values,
                          TLocateOptions options) const
{
    for (int i = 0; i < fields.size(); ++i) {
        const TField *f = fields.at(i);
        const QVariant have = f->FromStored(m_store.Value(row, f->m_column));
        const QVariant &want = values.at(i);
        if (want.isNull() || (want.typeId() == QMetaType::QString && want.toString().isEmpty())) {
            if (!have.isNull())
                return false;
            continue;
        }
        if (have.isNull())
            return false;
        if (IsTextType(f->DataType()) || want.typeId() == QMetaType::QString) {
            QString a = have.toString();
            QString b = want.toString();
            if (!IsTextType(f->DataType())) {
                // A number or date searched by text: compare in the field's own form.
                try {
                    const QVariant stored = f->ToStored(b);
                    if (f->FromStored(stored) != have)
                        return false;
                } catch (const EConvertError &) {
                    return false;
                }
                continue;
            }
            if (options & loCaseInsensitive) {
                a = FoldCase(a);
                b = FoldCase(b);
            }
            if ((options & loPartialKey) ? !a.startsWith(b) : a != b)
                return false;
        } else if (IsDateType(f->DataType()) || IsFloatType(f->DataType())) {
            if (std::fabs(have.toDouble() - want.toDouble()) > 1e-9)
                return false;
        } else if (f->DataType() == ftBoolean) {
            if (have.toBool() != want.toBool())
                return false;
        } else if (IsIntType(f->DataType())) {
            if (have.toLongLong() != want.toLongLong())
                return false;
        } else if (have != want) {
            return false;
        }
    }
    return true;
}

bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    QList<TField *> fields;
    for (const QString &name : SplitNames(keyFields))
        fields << FieldByName(name);
    const QVariantList values = fields.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    if (values.size() != fields.size())
        DatabaseError(QStringLiteral("Поиск: %1 значений для %2 полей.").arg(values.size()).arg(fields.size()));
    for (int r = 0; r < RecordCount(); ++r)
        if (RowMatches(r, fields, values, options)) {
            ScrollTo(r);
            return true;
        }
    return false;
}

QVariant TDataSet::Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields) const
{
    if (!Active())
        return QVariant();
    QList<TField *> fields;
    for (const QString &name : SplitNames(keyFields))
        fields << FieldByName(name);
    const QVariantList values = fields.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    if (values.size() != fields.size())
        return QVariant();
    QList<TField *> results;
    for (const QString &name : SplitNames(resultFields))
        results << FieldByName(name);
    for (int r = 0; r < RecordCount(); ++r) {
        if (!RowMatches(r, fields, values, 0))
            continue;
        if (results.size() == 1)
            return results.at(0)->FromStored(m_store.Value(r, results.at(0)->m_column));
        QVariantList out;
        for (TField *f : std::as_const(results))
            out << f->FromStored(m_store.Value(r, f->m_column));
        return out;
    }
    return QVariant();
}

TField *TDataSet::FindField(const QString &fieldName) const
{
    for (TField *f : m_fieldList)
        if (f->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &fieldName) const
{
    TField *f = FindField(fieldName);
    if (!f)
        DatabaseError(TDbErrorKind::FieldMissing, fieldName);
    return f;
}

int TDataSet::FindSerial(quint64 serial) const
{
    if (m_serialVersion != m_version || m_serialIndex.size() != qsizetype(RecordCount())) {
        m_serialIndex.clear();
        m_serialIndex.reserve(qsizetype(RecordCount()));
        for (int r = 0; r < RecordCount(); ++r)
            m_serialIndex.insert(m_store.Serial(r), r);
        m_serialVersion = m_version;
    }
    return m_serialIndex.value(serial, -1);
}

quint64 TDataSet::RowSerial(int row) const
{
    if (m_state == dsInactive || row < 0)
        return 0;
    if (m_state == dsInsert) {
        if (row == m_cur)
            return 0;
        if (row > m_cur)
            --row;
    }
    return row < RecordCount() ? m_store.Serial(row) : 0;
}

int TDataSet::SerialRow(quint64 serial) const
{
    if (m_state == dsInactive || serial == 0)
        return -1;
    const int row = FindSerial(serial);
    return row >= 0 && m_state == dsInsert && row >= m_cur ? row + 1 : row;
}

TBookmark TDataSet::GetBookmark() const
{
    TBookmark mark;
    if (m_state == dsInactive || m_cur < 0 || m_cur >= RecordCount() || m_state == dsInsert)
        return mark;
    mark.Serial = m_store.Serial(m_cur);
    mark.Key = RowKey(m_cur);
    return mark;
}

bool TDataSet::BookmarkValid(const TBookmark &bookmark) const
{
    if (!bookmark.IsValid() || !Active())
        return false;
    if (FindSerial(bookmark.Serial) >= 0)
        return true;
    if (bookmark.Key.isEmpty())
        return false;
    for (int r = 0; r < RecordCount(); ++r)
        if (RowKey(r) == bookmark.Key)
            return true;
    return false;
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    CheckActive();
    int row = bookmark.IsValid() ? FindSerial(bookmark.Serial) : -1;
    if (row < 0 && !bookmark.Key.isEmpty())
        for (int r = 0; r < RecordCount() && row < 0; ++r)
            if (RowKey(r) == bookmark.Key)
                row = r;
    if (row < 0)
        RaiseRecordNotFound();
    ScrollTo(row);
}

int TDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b) const
{
    const int ra = FindSerial(a.Serial);
    const int rb = FindSerial(b.Serial);
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

void TDataSet::DisableControls()
{
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        m_pendingChange = false;
        DataEvent(deDataSetChange);
    }
}

int TDataSet::DisplayRowCount() const
{
    return RecordCount() + (m_state == dsInsert ? 1 : 0);
}

int TDataSet::DisplayRow() const
{
    return m_cur;
}

QVariant TDataSet::RowValue(int row, const TField *field) const
{
    if (m_state == dsInactive || !field || row < 0 || row >= DisplayRowCount())
        return QVariant();
    if ((m_state == dsInsert || m_state == dsEdit) && row == m_cur)
        return field->Value();
    if (m_state == dsInsert && row > m_cur)
        --row;
    if (field->m_column < 0)
        return QVariant();
    return field->FromStored(m_store.Value(row, field->m_column));
}

QString TDataSet::RowDisplayText(int row, const TField *field) const
{
    if (m_state == dsInactive || !field || row < 0 || row >= DisplayRowCount())
        return QString();
    if ((m_state == dsInsert || m_state == dsEdit) && row == m_cur)
        return field->DisplayText();
    if (m_state == dsInsert && row > m_cur)
        --row;
    const int saved = m_readRow;
    m_readRow = row;
    QString text;
    try {
        text = field->DisplayText();
    } catch (...) {
        m_readRow = saved;
        throw;
    }
    m_readRow = saved;
    return text;
}

TBookmark TDataSet::RowBookmark(int row) const
{
    TBookmark mark;
    if (m_state == dsInsert && row == m_cur)
        return mark;
    if (m_state == dsInsert && row > m_cur)
        --row;
    if (row < 0 || row >= RecordCount())
        return mark;
    mark.Serial = m_store.Serial(row);
    mark.Key = RowKey(row);
    return mark;
}

void TDataSet::DataEvent(TDataEvent event, TField *field)
{
    if (m_disableCount > 0 && event != deUpdateRecord) {
        m_pendingChange = true;
        return;
    }
    const QList<TDataSource *> sources = m_dataSources;
    for (TDataSource *source : sources)
        source->Notify(event, field);
}

// ---------------------------------------------------------------------------
// TDataSource and TDataLink

TDataSource::TDataSource(QObject *parent)
    : QObject(parent)
{}

TDataSource::~TDataSource()
{
    SetDataSet(nullptr);
    for (TDataLink *link : std::as_const(m_links))
        link->m_dataSource = nullptr;
}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->m_dataSources.removeAll(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->m_dataSources << this;
    Notify(deActiveChanged, nullptr);
}

void TDataSource::SetEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    Notify(deActiveChanged, nullptr);
}

TDataSetState TDataSource::State() const
{
    return m_dataSet && m_enabled ? m_dataSet->State() : dsInactive;
}

void TDataSource::Edit()
{
    if (AutoEdit && m_dataSet && m_dataSet->State() == dsBrowse)
        m_dataSet->Edit();
}

void TDataSource::Notify(TDataEvent event, TField *field)
{
    if (!m_enabled && event != deActiveChanged)
        return;
    const TDataSetState state = State();
    if (state != m_lastState) {
        m_lastState = state;
        if (OnStateChange)
            OnStateChange(this);
    }
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deRecordRefresh:
        if (OnDataChange)
            OnDataChange(this, field);
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
    case deActiveChanged:
        if (OnDataChange && state != dsInactive)
            OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    case deUpdateState:
        break;
    }
    const QList<TDataLink *> links = m_links;
    for (TDataLink *link : links)
        if (m_links.contains(link))
            link->Notify(event, field);
}

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    if (m_dataSource)
        m_dataSource->m_links.removeAll(this);
}

void TDataLink::SetDataSource(TDataSource *source)
{
    if (m_dataSource == source)
        return;
    if (m_dataSource)
        m_dataSource->m_links.removeAll(this);
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->m_links << this;
    Notify(deActiveChanged, nullptr);
}

TDataSet *TDataLink::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

bool TDataLink::Active() const
{
    return m_dataSource && m_dataSource->State() != dsInactive;
}

bool TDataLink::Editing() const
{
    const TDataSetState state = m_dataSource ? m_dataSource->State() : dsInactive;
    return state == dsEdit || state == dsInsert;
}

bool TDataLink::Edit()
{
    if (!ReadOnly && m_dataSource)
        m_dataSource->Edit();
    return Editing();
}

void TDataLink::UpdateRecord()
{
    UpdateData();
}

void TDataLink::Notify(TDataEvent event, TField *field)
{
    const bool active = Active();
    if (active != m_active) {
        m_active = active;
        ActiveChanged();
    }
    const bool editing = Editing();
    if (editing != m_editing) {
        m_editing = editing;
        EditingChanged();
    }
    if (!active)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        RecordChanged(field);
        break;
    case deRecordRefresh:
        RecordRefreshed();
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled(0);
        break;
    case deLayoutChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateData();
        break;
    case deActiveChanged:
    case deUpdateState:
        break;
    }
}

// Defined with the datasets: the database unit knows TDataSet only as a declared name.
void TDatabase::CloseDataSets()
{
    while (!m_dataSets.isEmpty()) {
        TDataSet *dataSet = m_dataSets.last();
        dataSet->Close();
        m_dataSets.removeAll(dataSet); // a dataset that failed to unregister must not loop forever
    }
}
