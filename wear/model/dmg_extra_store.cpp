/*
 * Keeps two tables, DmgExtra for numbered values and DmgParam for numbered parameters, both keyed
 * by bridge, BldSup and element. Inserts add one row and clear nothing, while deletes drop a key's
 * whole set, so rewriting a set means deleting first and then inserting.
 */
#include "wear/model/dmg_extra_store.h"

#include "platform/db/database.h"

void TDmgExtraStore::InsertExtraValue(qint32 bridge, qint16 bldSup, qint16 element, int valueNo, double value)
{
    // Zero is not stored. Setting a value to zero therefore needs DeleteExtraValues first, since
    // this return leaves an earlier row in place.
    if (value == 0)
        return;
    m_db->ExecSQL(QStringLiteral("INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {bridge, bldSup, element, valueNo, value});
}

void TDmgExtraStore::DeleteExtraValues(qint32 bridge, qint16 bldSup, qint16 element)
{
    m_db->ExecSQL(QStringLiteral("DELETE FROM DmgExtra WHERE DE_Bridge = ? AND DE_BldSup = ? AND DE_Element = ?"),
                  {bridge, bldSup, element});
}

QList<TDmgParamValue> TDmgExtraStore::Params(qint32 bridge, qint16 bldSup, qint16 element)
{
    QList<TDmgParamValue> params;
    // Without the rowid order the sequence of the parameters would be unspecified.
    const QList<QVariantList> rows =
        m_db->SelectRows(QStringLiteral("SELECT DP_ParamNo, DP_ParamValue FROM DmgParam WHERE DP_Bridge = ? AND "
                                        "DP_BldSup = ? AND DP_Element = ? ORDER BY rowid"),
                         {bridge, bldSup, element});
    for (const QVariantList &row : rows)
        params.append({row.value(0).isNull() ? QString() : row.value(0).toString(), row.value(1)});
    return params;
}

void TDmgExtraStore::DeleteParams(qint32 bridge, qint16 bldSup, qint16 element)
{
    m_db->ExecSQL(QStringLiteral("DELETE FROM DmgParam WHERE DP_Bridge = ? AND DP_BldSup = ? AND DP_Element = ?"),
                  {bridge, bldSup, element});
}

void TDmgExtraStore::InsertParam(qint32 bridge, qint16 bldSup, qint16 element, const QString &paramNo, int value)
{
    m_db->ExecSQL(QStringLiteral("INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element, DP_ParamNo, DP_ParamValue) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {bridge, bldSup, element, paramNo, value});
}

// Returns the total and the longest, taken over every BldSup of the bridge: stored values 20, 30
// and 30 give {80, 30}.
std::pair<double, double> TDmgExtraStore::SpanLengths(qint32 bridge)
{
    const QList<QVariantList> rows = m_db->SelectRows(
        QStringLiteral("SELECT SUM(DE_Value), MAX(DE_Value) FROM DmgExtra WHERE DE_Bridge = ? AND DE_Element = 185 "
                       "AND DE_ValueNo = 1"),
        {bridge});
    const QVariantList row = rows.value(0);
    return {row.value(0).toDouble(), row.value(1).toDouble()};
}
