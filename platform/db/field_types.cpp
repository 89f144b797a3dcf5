// Both directions between declared column types and field types, side by side, so that a column a copy
// declares for a field reads back as that field.

#include "platform/db/dataset.h"

#include <QHash>

// Splits a declaration such as VARCHAR(40) into a name and a length, looks the name up and falls
// back to substring tests. The length is handed out only for ftString and ftBytes; size may be
// null when the caller has no use for it.
TFieldType FieldTypeOfDeclType(const QString &declType, int *size)
{
    const QString u = declType.trimmed().toUpper();
    int n = 0;
    const int open = u.indexOf(u'(');
    QString base = u;
    if (open >= 0) {
        base = u.left(open).trimmed();
        // Takes the first number in the parentheses: NUMERIC(10,2) gives 10, and text that is no
        // number, as in VARCHAR(MAX), gives 0.
        n = u.mid(open + 1).section(u')', 0, 0).section(u',', 0, 0).trimmed().toInt();
    }
    // Cleared before the first return, so the caller reads 0 for an unknown type and for types
    // without a length.
    if (size)
        *size = 0;
    if (base.isEmpty())
        return ftUnknown;
    // The lookup is exact on the upper-cased name, so a key added here must be upper case.
    static const QHash<QString, TFieldType> names = {
        {QStringLiteral("VARCHAR"), ftString},
        {QStringLiteral("CHAR"), ftString},
        {QStringLiteral("NVARCHAR"), ftString},
        {QStringLiteral("NCHAR"), ftString},
        {QStringLiteral("CHARACTER"), ftString},
        {QStringLiteral("CHARACTER VARYING"), ftString},
        {QStringLiteral("ALPHA"), ftString},
        {QStringLiteral("TEXT"), ftMemo},
        {QStringLiteral("CLOB"), ftMemo},
        {QStringLiteral("MEMO"), ftMemo},
        {QStringLiteral("SMALLINT"), ftSmallint},
        {QStringLiteral("SHORT"), ftSmallint},
        {QStringLiteral("INTEGER"), ftInteger},
        {QStringLiteral("INT"), ftInteger},
        {QStringLiteral("BIGINT"), ftInteger},
        {QStringLiteral("LONG"), ftInteger},
        {QStringLiteral("AUTOINC"), ftInteger},
        {QStringLiteral("WORD"), ftWord},
        {QStringLiteral("BOOLEAN"), ftBoolean},
        {QStringLiteral("BOOL"), ftBoolean},
        {QStringLiteral("LOGICAL"), ftBoolean},
        {QStringLiteral("DOUBLE"), ftFloat},
        {QStringLiteral("DOUBLE PRECISION"), ftFloat},
        {QStringLiteral("REAL"), ftFloat},
        {QStringLiteral("FLOAT"), ftFloat},
        {QStringLiteral("NUMERIC"), ftFloat},
        {QStringLiteral("DECIMAL"), ftFloat},
        {QStringLiteral("NUMBER"), ftFloat},
        {QStringLiteral("CURRENCY"), ftCurrency},
        {QStringLiteral("MONEY"), ftCurrency},
        {QStringLiteral("DATE"), ftDate},
        {QStringLiteral("TIME"), ftTime},
        {QStringLiteral("TIMESTAMP"), ftDateTime},
        {QStringLiteral("DATETIME"), ftDateTime},
        {QStringLiteral("BYTES"), ftBytes},
        {QStringLiteral("BINARY"), ftBytes},
        {QStringLiteral("VARBINARY"), ftBytes},
        {QStringLiteral("BLOB"), ftBlob},
        {QStringLiteral("GRAPHIC"), ftBlob},
    };
    TFieldType type = names.value(base, ftUnknown);
    // INT is tested first, so TINYINT and also FLOATING POINT become ftInteger, while NATIVE
    // CHARACTER(70) becomes ftMemo without a length. A name that passes no test, such as DEC, ends
    // as ftFloat.
    if (type == ftUnknown) {
        // SQLite's affinity rules for any other name.
        if (base.contains(QLatin1String("INT")))
            type = ftInteger;
        else if (base.contains(QLatin1String("CHAR")) || base.contains(QLatin1String("CLOB"))
                 || base.contains(QLatin1String("TEXT")))
            type = ftMemo;
        else if (base.contains(QLatin1String("BLOB")))
            type = ftBlob;
        else
            type = ftFloat;
    }
    if (size && (type == ftString || type == ftBytes))
        *size = n;
    return type;
}

// Several types share one name, and reading it back gives that name's one type: ftWord and
// ftAutoInc return as ftInteger, ftCurrency and ftBCD as ftFloat, ftTime as ftDateTime.
QString DeclTypeOf(TFieldType type, int size)
{
    switch (type) {
    case ftString:
        // A size of 40 gives VARCHAR(40), which reads back as ftString with 40; a size of zero or
        // less is declared, and reads back, as 255.
        return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 255);
    case ftSmallint:
        return QStringLiteral("SMALLINT");
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return QStringLiteral("INTEGER");
    case ftBoolean:
        return QStringLiteral("BOOLEAN");
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return QStringLiteral("DOUBLE");
    case ftDate:
        return QStringLiteral("DATE");
    case ftDateTime:
    case ftTime:
        return QStringLiteral("TIMESTAMP");
    case ftBytes:
    case ftBlob:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}
