/*
 * Answers the wear model from lists that a test fills, so the model runs without a database or a
 * page. A test sets the plain values, adds rows, norms and classes, hands the object to the model,
 * and then looks at what was recorded. Writes to wear rows are both recorded and applied to the
 * rows, so a later read sees the new values; the other writes and the errors are only recorded, in
 * call order.
 */
#pragma once

// IWearData over rows kept in memory, for the model's tests.

#include "wear/model/wear_data.h"

#include <QHash>
#include <QList>
#include <QString>

class TFakeWearData : public IWearData
{
public:
    qint32 Bridge = 1;
    int RoadClass = 1;
    int Yc = 2020;
    int Yn = 2026;
    bool Levels = true;
    int DiagramLength = 56;
    TWearLimits Limits;

    QList<TDmgDataRow> Rows;
    QList<TDmgNormRow> Norms;
    QHash<qint16, int> Classes;

    // What the model wrote and said.
    QList<std::pair<TDmgKey, QList<TDmgValueChange>>> Writes;
    QList<double> StateDamage;
    QList<std::pair<qint16, double>> ExtraValues;
    QStringList Errors;

    // The reference points into Rows, so finish changing one row before adding the next: an append
    // may move the list's storage.
    TDmgDataRow &AddRow(qint16 bldSup, qint16 element, int method)
    {
        TDmgDataRow row;
        row.Key = {Bridge, bldSup, element};
        row.InputMethod = method;
        row.Factor = 1;
        row.ChangeOfDamage = method == 4 ? -1 : 1;
        Rows.append(row);
        return Rows.last();
    }

    qint32 CurrentBridge() const override { return Bridge; }
    int RoadCategoryClass() const override { return RoadClass; }
    int CalcYear() const override { return Yc; }
    int GetCurrentYear() const override { return Yn; }
    TWearLimits WearLimits() const override { return Limits; }
    bool ShowNormLevels() const override { return Levels; }
    int DmgDiagramLength() const override { return DiagramLength; }

    std::optional<TDmgDataRow> LocateDmgData(const TDmgKey &key) override
    {
        for (const TDmgDataRow &row : Rows)
            if (row.Key == key)
                return row;
        return std::nullopt;
    }
    // An element that is not listed gets class 0.
    int DmgClassOf(qint16 element) override { return Classes.value(element); }
    TDmgNormLookup FindDmgNorm(qint16 elem, int roadCategoryClass) override
    {
        QList<TDmgNormRow> rows;
        for (const TDmgNormRow &norm : Norms)
            if (norm.Elem == elem)
                rows.append(norm);
        return LookupDmgNorm(rows, roadCategoryClass);
    }
    void WriteDmgValues(const TDmgKey &key, const QList<TDmgValueChange> &changes, bool) override
    {
        Writes.append({key, changes});
        // The loop does not stop at the first match, so rows with a duplicate key would all
        // change, while LocateDmgData returns a copy of the first.
        for (TDmgDataRow &row : Rows) {
            if (!(row.Key == key))
                continue;
            ApplyDmgValueChanges(row, changes);
        }
    }
    void SetStateDamage(double wear) override { StateDamage.append(wear); }
    void WriteBridgeExtraValue(qint16 element, int, double value) override { ExtraValues.append({element, value}); }
    void ShowModelError(const QString &text, const QString &) override { Errors.append(text); }
};
