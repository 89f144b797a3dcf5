/*
 * Picks the norm row that applies to a road category class, merges field changes into a row held
 * in memory and supplies the default error box of the data interface.
 */
#include "wear/model/wear_data.h"

#include "platform/ui/message_box.h"

TDmgNormLookup LookupDmgNorm(const QList<TDmgNormRow> &elementRows, int roadCategoryClass)
{
    TDmgNormLookup lookup;
    if (elementRows.isEmpty())
        return lookup;
    const TDmgNormRow *general = nullptr;
    for (const TDmgNormRow &row : elementRows) {
        // An exact class wins at once wherever it stands; a row without a class is only remembered
        // until the scan ends. For class 1, classes (null, 2, 1) give the third row and (null, 2)
        // the first.
        if (row.WayCategory && *row.WayCategory == roadCategoryClass) {
            lookup.Outcome = TDmgNormLookup::Found;
            lookup.Row = row;
            return lookup;
        }
        if (!row.WayCategory && !general)
            general = &row;
    }
    if (general) {
        lookup.Outcome = TDmgNormLookup::Found;
        lookup.Row = *general;
        return lookup;
    }
    // The first row is handed back although it names another class, so a caller must look at
    // Outcome before using Row.
    lookup.Outcome = TDmgNormLookup::NoMatch;
    lookup.Row = elementRows.first();
    return lookup;
}

void IWearData::ShowModelError(const QString &text, const QString &caption)
{
    ShowMessageBox(text, caption, MB_OK | MB_ICONERROR);
}

void ApplyDmgValueChanges(TDmgDataRow &row, const QList<TDmgValueChange> &changes)
{
    // Applied in list order, so the last of several changes to one field wins.
    for (const TDmgValueChange &change : changes) {
        switch (change.Field) {
        case TDmgField::Uo:
            row.Uo = change.Value;
            break;
        case TDmgField::To:
            row.To = change.Value;
            break;
        case TDmgField::Lambda:
            row.Lambda = change.Value;
            break;
        case TDmgField::CalcDamage:
            row.CalcDamage = change.Value;
            break;
        }
    }
}
