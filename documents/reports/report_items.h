#pragma once

// The stored lists of a user report: its parameters, its result columns and its result fields, with their byte
// layout (little-endian integers, Windows-1251 texts). The same layout fills the Rpt_Columns and Rpt_Fields BLOBs
// and the lists of a report file.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

// The data type with which a parameter of the report's SQL is prepared: a kilometre is a float, lookup keys are
// integers or strings, dictionary keys small integers; an engine type stands for itself.
int ReportParamDataType(int code);

struct TReportParamItem
{
    QString Name;
    QString Caption;
    int Type = 0; // a parameter type code; only its low byte is stored

    bool operator==(const TReportParamItem &) const = default;
};

// A field of the prepared result: no caption is stored for it.
struct TReportFieldItem
{
    QString Name;
    int Type = 0;

    bool operator==(const TReportFieldItem &) const = default;
};

struct TReportColumnItem
{
    QString Name;
    QString Caption;
    qint32 Width = 0; // in characters
    qint32 FooterNo = 0;
    qint32 FieldType = 0;

    bool operator==(const TReportColumnItem &) const = default;
};

using TReportParamList = QList<TReportParamItem>;
using TReportFieldList = QList<TReportFieldItem>;
using TReportColumnList = QList<TReportColumnItem>;

// Whether a code is a parameter type the system offers; a stored type byte b that is none while b + 256 is reads as
// b + 256 (the dictionary kinds do not fit the byte).
using TParamTypeKnown = std::function<bool(int)>;

// Reads the layout from a byte range. Every length and count is checked against the bytes left, so a damaged range
// raises Exception "Не могу прочитать данные: <what>" and never reads past its end.
class TReportReader
{
public:
    explicit TReportReader(QByteArray bytes, qsizetype start = 0);

    qsizetype Left() const { return m_bytes.size() - m_pos; }
    bool AtEnd() const { return Left() <= 0; }

    qint32 ReadInt32(const QString &what);
    qint16 ReadInt16(const QString &what);
    QString ReadString4(const QString &what);
    QString ReadString1(const QString &what);

    TReportParamList ReadParamList(const TParamTypeKnown &known = {});
    TReportFieldList ReadFieldList(const TParamTypeKnown &known = {});
    TReportColumnList ReadColumnList();

    [[noreturn]] static void Fail(const QString &what);

private:
    QByteArray Take(qsizetype size, const QString &what);
    qint32 ReadCount(qsizetype itemSize, const QString &what);

    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// Writes the layout. A character the code page cannot hold raises Exception naming the field, so nothing is saved
// with a '?' in place of a letter.
class TReportWriter
{
public:
    void WriteInt32(qint32 value);
    void WriteInt16(qint16 value);
    void WriteString4(const QString &text, const QString &field);
    // Keeps the first 255 characters.
    void WriteString1(const QString &text, const QString &field);

    void WriteParamList(const TReportParamList &items);
    void WriteFieldList(const TReportFieldList &items);
    void WriteColumnList(const TReportColumnList &items);

    QByteArray &Bytes() { return m_bytes; }
    const QByteArray &Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The BLOB forms: an empty list is stored as NULL, and NULL, an empty value or 3 bytes or less read as an empty list.
QVariant ColumnListBlob(const TReportColumnList &items);
QVariant FieldListBlob(const TReportFieldList &items);
TReportColumnList ReadColumnListBlob(const QVariant &blob);
TReportFieldList ReadFieldListBlob(const QVariant &blob, const TParamTypeKnown &known = {});
