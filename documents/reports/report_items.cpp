/*
 * Converts the parameter, column and field lists between structures and bytes, for report files
 * and database BLOBs alike. The reader advances its position in one place, which checks the
 * requested size first, and all typed and list reads are built on that. The writer appends to one
 * buffer, so the order of calls is the layout, and the read and write functions of a list must
 * stay mirror images. Parameter and field types are cut to one byte on writing and restored on
 * reading with the caller's predicate.
 */
#include "documents/reports/report_items.h"

#include "documents/reports/report_param_kinds.h"
#include "platform/base/exceptions.h"
#include "platform/text/cp1251.h"

namespace {

// Applied on both writing and reading, so a text that was accepted can be read back. Windows-1251
// takes one byte per character, so bytes and characters count the same.
const qsizetype MaxStringLength = 100000;
// The smallest stored item of each list: empty texts and the fixed fields.
const qsizetype ParamItemSize = 4 + 4 + 1;
const qsizetype FieldItemSize = 4 + 1;
// Two empty texts of 4 length bytes each and three 32-bit numbers make 20 bytes, the least a
// column can take.
const qsizetype ColumnItemSize = 4 + 4 + 3 * 4;

QByteArray Encode(const QString &text, const QString &field)
{
    for (const QChar c : text) {
        if (Cp1251Byte(c) < 0)
            throw Exception(QStringLiteral("Поле \"%1\" содержит символ \"%2\", которого нет в кодировке Windows-1251.")
                                .arg(field, QString(c)));
    }
    return Cp1251Encode(text);
}

// Undoes the cut to one byte. Code 301 is stored as 45; if the predicate knows 301 but not 45, the
// result is 301. A byte that is itself a known code wins, so a new code above 255 must not share
// its low byte with a known one: 357 would come back as 101. Without a predicate the byte is
// returned unchanged.
int StoredType(quint8 byte, const TParamTypeKnown &known)
{
    const int code = byte;
    if (known && !known(code) && known(code + 256))
        return code + 256;
    return code;
}

} // namespace

int ReportParamDataType(int code)
{
    // The table goes before the ranges because they can disagree: code 100 is prepared as 6, while
    // its range would give 3. Without a kind, 20 stays 20, 150 gives 3, 250 gives 1 and 400 gives
    // 2.
    if (const TReportParamKind *kind = FindReportParamKind(code))
        return kind->DataType;
    // A code without a kind, as a report file may bring, is prepared by its range.
    if (code < 100)
        return code;
    if (code < 200)
        return 3;
    if (code < 300)
        return 1;
    return 2;
}

TReportReader::TReportReader(QByteArray bytes, qsizetype start)
    : m_bytes(std::move(bytes))
    , m_pos(start)
{}

void TReportReader::Fail(const QString &what)
{
    throw Exception(QStringLiteral("Не могу прочитать данные: %1.").arg(what));
}

QByteArray TReportReader::Take(qsizetype size, const QString &what)
{
    // The check comes before the position moves. It also refuses a negative size, which mid()
    // would take as "up to the end".
    if (size < 0 || size > Left())
        Fail(what);
    const QByteArray part = m_bytes.mid(m_pos, size);
    m_pos += size;
    return part;
}

qint32 TReportReader::ReadInt32(const QString &what)
{
    const QByteArray b = Take(4, what);
    // Each byte goes through quint8 because char may be signed: FF would otherwise widen to
    // FFFFFFFF and overwrite the higher bytes. Assembling by shifts makes the result independent
    // of the machine's byte order.
    return qint32(quint32(quint8(b[0])) | (quint32(quint8(b[1])) << 8) | (quint32(quint8(b[2])) << 16)
                  | (quint32(quint8(b[3])) << 24));
}

qint16 TReportReader::ReadInt16(const QString &what)
{
    const QByteArray b = Take(2, what);
    return qint16(quint16(quint8(b[0]) | (quint8(b[1]) << 8)));
}

QString TReportReader::ReadString4(const QString &what)
{
    const qint32 length = ReadInt32(what);
    if (length > MaxStringLength)
        Fail(QStringLiteral("%1 длиннее %2 символов").arg(what).arg(MaxStringLength));
    // A zero or negative length reads as an empty text and uses up only the 4 length bytes.
    if (length <= 0)
        return {};
    return Cp1251Decode(Take(length, what));
}

QString TReportReader::ReadString1(const QString &what)
{
    // The length byte is unsigned, so it gives 0 to 255 and needs no limit check beyond the one in
    // Take.
    const int length = quint8(Take(1, what)[0]);
    return Cp1251Decode(Take(length, what));
}

qint32 TReportReader::ReadCount(qsizetype itemSize, const QString &what)
{
    const qint32 count = ReadInt32(what);
    if (count <= 0)
        return 0;
    // Bounds the count by the smallest possible item before the callers reserve memory for it:
    // with 100 bytes left, 5 columns of at least 20 bytes pass and 6 fail. Dividing the bytes left
    // avoids a product that could overflow.
    if (qsizetype(count) > Left() / itemSize)
        Fail(QStringLiteral("%1: %2 элементов не помещаются в оставшиеся %3 байт").arg(what).arg(count).arg(Left()));
    return count;
}

TReportParamList TReportReader::ReadParamList(const TParamTypeKnown &known)
{
    const QString what = QStringLiteral("список параметров");
    const qint32 count = ReadCount(ParamItemSize, what);
    TReportParamList items;
    items.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        TReportParamItem item;
        item.Name = ReadString4(what);
        item.Caption = ReadString4(what);
        item.Type = StoredType(quint8(Take(1, what)[0]), known);
        items.append(item);
    }
    return items;
}

// Differs from the parameter list in having no caption between the name and the type byte.
TReportFieldList TReportReader::ReadFieldList(const TParamTypeKnown &known)
{
    const QString what = QStringLiteral("список полей");
    const qint32 count = ReadCount(FieldItemSize, what);
    TReportFieldList items;
    items.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        TReportFieldItem item;
        item.Name = ReadString4(what);
        item.Type = StoredType(quint8(Take(1, what)[0]), known);
        items.append(item);
    }
    return items;
}

TReportColumnList TReportReader::ReadColumnList()
{
    const QString what = QStringLiteral("список столбцов");
    const qint32 count = ReadCount(ColumnItemSize, what);
    TReportColumnList items;
    items.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        TReportColumnItem item;
        item.Name = ReadString4(what);
        item.Caption = ReadString4(what);
        item.Width = ReadInt32(what);
        item.FooterNo = ReadInt32(what);
        // The column's type is stored in all 32 bits, so unlike the type byte of the other lists
        // it needs no predicate to restore it.
        item.FieldType = ReadInt32(what);
        items.append(item);
    }
    return items;
}

void TReportWriter::WriteInt32(qint32 value)
{
    // Shifting an unsigned copy writes negative numbers by their two's complement bytes: -2
    // becomes FE FF FF FF.
    const quint32 v = quint32(value);
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.append(char((v >> shift) & 0xFF));
}

void TReportWriter::WriteInt16(qint16 value)
{
    const quint16 v = quint16(value);
    m_bytes.append(char(v & 0xFF));
    m_bytes.append(char(v >> 8));
}

void TReportWriter::WriteString4(const QString &text, const QString &field)
{
    const QByteArray bytes = Encode(text, field);
    // Checked before the length is appended, so a refused text leaves no part of itself in the
    // buffer.
    if (bytes.size() > MaxStringLength)
        throw Exception(QStringLiteral("Поле \"%1\" длиннее %2 символов.").arg(field).arg(MaxStringLength));
    WriteInt32(qint32(bytes.size()));
    m_bytes.append(bytes);
}

void TReportWriter::WriteString1(const QString &text, const QString &field)
{
    QByteArray bytes = Encode(text, field);
    // One length byte can count no further than 255. The whole text is encoded first, so an
    // unsupported character raises even when it lies beyond the cut.
    bytes.truncate(255);
    m_bytes.append(char(quint8(bytes.size())));
    m_bytes.append(bytes);
}

void TReportWriter::WriteParamList(const TReportParamList &items)
{
    WriteInt32(qint32(items.size()));
    for (const TReportParamItem &item : items) {
        WriteString4(item.Name, QStringLiteral("Параметр"));
        WriteString4(item.Caption, QStringLiteral("Заголовок параметра"));
        // Keeps the low byte only, 45 for code 301; StoredType brings the full code back.
        m_bytes.append(char(item.Type & 0xFF));
    }
}

void TReportWriter::WriteFieldList(const TReportFieldList &items)
{
    WriteInt32(qint32(items.size()));
    for (const TReportFieldItem &item : items) {
        WriteString4(item.Name, QStringLiteral("Поле"));
        m_bytes.append(char(item.Type & 0xFF));
    }
}

void TReportWriter::WriteColumnList(const TReportColumnList &items)
{
    WriteInt32(qint32(items.size()));
    for (const TReportColumnItem &item : items) {
        WriteString4(item.Name, QStringLiteral("Поле"));
        WriteString4(item.Caption, QStringLiteral("Заголовок поля"));
        WriteInt32(item.Width);
        WriteInt32(item.FooterNo);
        WriteInt32(item.FieldType);
    }
}

QVariant ColumnListBlob(const TReportColumnList &items)
{
    // The null variant still carries the byte array type. Without this branch an empty list would
    // be stored as a count of four zero bytes.
    if (items.isEmpty())
        return QVariant(QMetaType(QMetaType::QByteArray));
    TReportWriter writer;
    writer.WriteColumnList(items);
    return writer.Bytes();
}

QVariant FieldListBlob(const TReportFieldList &items)
{
    if (items.isEmpty())
        return QVariant(QMetaType(QMetaType::QByteArray));
    TReportWriter writer;
    writer.WriteFieldList(items);
    return writer.Bytes();
}

TReportColumnList ReadColumnListBlob(const QVariant &blob)
{
    const QByteArray bytes = blob.isNull() ? QByteArray() : blob.toByteArray();
    // A list begins with a 4-byte count, so a shorter value cannot hold one, and reading it would
    // raise instead of giving an empty list.
    if (bytes.size() <= 3)
        return {};
    TReportReader reader(bytes);
    // Bytes left after the list are ignored here, whereas ParseReportFile refuses them.
    return reader.ReadColumnList();
}

TReportFieldList ReadFieldListBlob(const QVariant &blob, const TParamTypeKnown &known)
{
    const QByteArray bytes = blob.isNull() ? QByteArray() : blob.toByteArray();
    if (bytes.size() <= 3)
        return {};
    TReportReader reader(bytes);
    return reader.ReadFieldList(known);
}
