#pragma once

// The extra values (DmgExtra) and the stored classification parameters (DmgParam) of a structure's wear
// elements, read and written by SQL on the working database. No widgets and no cursor: after a write the
// caller reads its own datasets of these tables again. Borrows the database, which must outlive it; main
// thread only.

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class TDatabase;

// One stored parameter of an element: its number (as stored, blanks kept) and its value.
struct TDmgParamValue
{
    QString ParamNo;
    QVariant Value;
};

class TDmgExtraStore
{
public:
    explicit TDmgExtraStore(TDatabase *db) noexcept
        : m_db(db)
    {}

    // A new extra value; a zero value is not stored.
    void InsertExtraValue(qint32 bridge, qint16 bldSup, qint16 element, int valueNo, double value);
    // Every extra value of the element in the part.
    void DeleteExtraValues(qint32 bridge, qint16 bldSup, qint16 element);
    // The parameters of the element in the part, in the order they were stored.
    QList<TDmgParamValue> Params(qint32 bridge, qint16 bldSup, qint16 element);
    void DeleteParams(qint32 bridge, qint16 bldSup, qint16 element);
    void InsertParam(qint32 bridge, qint16 bldSup, qint16 element, const QString &paramNo, int value);
    // The sum and the largest of the span lengths of the structure (element 185, value 1); 0 and 0 without any.
    std::pair<double, double> SpanLengths(qint32 bridge);

private:
    TDatabase *m_db;
};
