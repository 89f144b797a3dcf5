/*
 * Moves one element's parameters and extra values between the dialogs and the tables, with the
 * bridge, part and element of the key selecting the rows in each query. Writing replaces rows by
 * deleting and inserting again, not by updating. Reading is split by need: some readers give 0 for
 * an absent value, while the entered wear keeps "no value" apart from 0.
 */
#include "wear/classify/classify_store.h"

#include "platform/db/database.h"

void WriteDmgDialogValues(TDatabase *db, const TDmgDialogKey &key, const TDmgDialogWrite &write)
{
    // An exception from any statement below leaves before Commit, so the deletes are not kept
    // without their inserts.
    TTransaction transaction(db);
    const QVariantList where{key.Bridge, key.Part, key.Element};
    // The delete comes before the inserts, since it matches on the key alone and would take the
    // new rows too.
    if (write.DeleteParams)
        db->ExecSQL(QStringLiteral("DELETE FROM DmgParam WHERE DP_Bridge = ? AND DP_BldSup = ? AND DP_Element = ?"),
                    where);
    for (const auto &[paramNo, value] : write.Params)
        db->ExecSQL(QStringLiteral("INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element, DP_ParamNo, "
                                   "DP_ParamValue) VALUES (?, ?, ?, ?, ?)"),
                    {key.Bridge, key.Part, key.Element, paramNo, value});
    if (write.DeleteExtras)
        db->ExecSQL(QStringLiteral("DELETE FROM DmgExtra WHERE DE_Bridge = ? AND DE_BldSup = ? AND DE_Element = ?"),
                    where);
    for (const auto &[valueNo, value] : write.Extras) {
        // With extras (1, 1200) and (2, 0) only number 1 gets a row. ReadDmgDialogExtra gives 0
        // for the absent number 2, so nothing is lost. A parameter of 0, in contrast, is stored.
        if (value == 0)
            continue;
        db->ExecSQL(QStringLiteral("INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {key.Bridge, key.Part, key.Element, valueNo, value});
    }
    transaction.Commit();
}

QList<QPair<QString, int>> ReadDmgDialogParams(TDatabase *db, const TDmgDialogKey &key)
{
    QList<QPair<QString, int>> params;
    const QList<QVariantList> rows =
        db->SelectRows(QStringLiteral("SELECT DP_ParamNo, DP_ParamValue FROM DmgParam WHERE DP_Bridge = ? AND "
                                      "DP_BldSup = ? AND DP_Element = ? ORDER BY rowid"),
                       {key.Bridge, key.Part, key.Element});
    for (const QVariantList &row : rows) {
        if (row.value(0).isNull())
            continue;
        QString num = row.value(0).toString();
        // Only trailing spaces go: "1.2  " becomes "1.2", so it can be compared with an unpadded
        // number.
        while (num.endsWith(u' '))
            num.chop(1);
        params.append({num, row.value(1).toInt()});
    }
    return params;
}

double ReadDmgDialogExtra(TDatabase *db, const TDmgDialogKey &key, int valueNo)
{
    const QVariant value = db->SelectValue(QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = ? AND "
                                                          "DE_BldSup = ? AND DE_Element = ? AND DE_ValueNo = ?"),
                                           {key.Bridge, key.Part, key.Element, valueNo});
    // A missing row and a stored null both read as 0 here.
    return value.isNull() ? 0 : value.toDouble();
}

QList<QPair<int, double>> ReadDmgDialogExtras(TDatabase *db, const TDmgDialogKey &key)
{
    QList<QPair<int, double>> values;
    const QList<QVariantList> rows =
        db->SelectRows(QStringLiteral("SELECT DE_ValueNo, DE_Value FROM DmgExtra WHERE DE_Bridge = ? AND "
                                      "DE_BldSup = ? AND DE_Element = ? ORDER BY DE_ValueNo"),
                       {key.Bridge, key.Part, key.Element});
    for (const QVariantList &row : rows)
        values.append({row.value(0).toInt(), row.value(1).toDouble()});
    return values;
}

std::optional<double> ReadDmgInputDamage(TDatabase *db, const TDmgDialogKey &key)
{
    const QVariant value =
        db->SelectValue(QStringLiteral("SELECT DD_InputDamage FROM DmgData WHERE DD_Bridge = ? AND DD_BldSup = ? AND "
                                       "DD_Element = ?"),
                        {key.Bridge, key.Part, key.Element});
    // No row and a null column both give none; a stored 0 comes back as 0.
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toDouble();
}
