#pragma once

// The stored conditions of one passport page of a query by form: the bytes of one BLOB field of BrdQry.
// Little-endian, texts in Windows-1251 without terminators:
//   i32 L, L bytes  the page's table name ("Common");
//   per non-empty line, in line order: i32 N (> 0), N bytes condition text, i32 M, M bytes field name;
//   i32 0.
// A page without conditions is the table name and the final 0 (4 + L + 4 bytes).
//
// Reading never trusts the bytes: every length is checked against what is left, and a field that cannot be
// read raises EBadQuery, so a damaged record shows as an empty page and never as other conditions.

#include "platform/base/exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A stored-conditions field that cannot be read: "Ошибка чтения запроса".
class EBadQuery : public Exception
{
public:
    EBadQuery();
};

// One line of a page: the field name of its description and its condition text.
struct TConditionLine
{
    QString FieldName;
    QString Text;
};

// Table names longer than this are taken for damage.
inline constexpr int MaxConditionsTableNameLength = 1000;

// The first character of the texts that Windows-1251 cannot hold, or a null character when it holds them all.
QChar FirstUnstorableChar(const QList<TConditionLine> &lines);

// The bytes of a page; lines with an empty text are left out. Raises Exception when a text holds a character
// the code page lacks (nothing would be stored for it but '?').
QByteArray WriteConditionsBlob(const QString &tableName, const QList<TConditionLine> &lines);

// Called with the field name and the text of each stored line as it is read.
using TReadLineHandler = std::function<void(const QString &fieldName, const QString &text)>;

// The condition texts of the page's lines (one per field name of `fieldNames`, in their order) stored in
// `blob`; empty bytes give empty lines. A stored line goes to the first line at or after the one that took the
// previous line whose field name equals its own; a stored name that no later line has ends the reading, and
// the lines read so far are kept. Raises EBadQuery when fewer than 3 bytes are left at the start, the table
// name is longer than MaxConditionsTableNameLength or is not `tableName`, or a length is negative or runs
// past the end.
QStringList ReadConditionsBlob(QByteArrayView blob, const QString &tableName, const QStringList &fieldNames,
                               const TReadLineHandler &onReadLine = {});
