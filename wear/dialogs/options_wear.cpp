/*
 * Passes the options dialog's year questions and commands on to the wear page, asking for the page
 * anew on each call because FormDamage may return null.
 */
#include "wear/dialogs/options_wear.h"

#include "framework/settings/config.h"
#include "passport/bridge/bridge_services.h"
#include "passport/bridge/module_bridge.h"
#include "platform/db/dataset.h"
#include "wear/page/form_damage.h"

int TOptionsWearPage::CurrentYear()
{
    TFormDamage *form = FormDamage();
    return form ? form->GetCurrentYear() : CurrentYearLimits().CurrentYear;
}

void TOptionsWearPage::ChangeCurrentYear(int year)
{
    // Without the wear page the year cannot be recomputed; it stays as it was.
    if (TFormDamage *form = FormDamage())
        form->ChangeCurrentYear(year);
}

void TOptionsWearPage::RecalcCurrentTree()
{
    TFormDamage *form = FormDamage();
    // A page with no bridge chosen or an empty tree has nothing to recompute.
    if (form && form->CurrentBridge() > 0 && form->TreeRowCount() > 0)
        form->RefreshDamage(false);
}

bool TOptionsWearPage::CurrentYearLocked()
{
    const auto editing = [](const TDataSet *table) {
        return table && table->Editing();
    };
    // Either source alone locks the year, and a missing service or page counts as not editing.
    if (IBridgeServices *bridge = BridgeServices(); bridge && bridge->PagesEditing({bpCommon, bpState}))
        return true;
    TFormDamage *form = FormDamage();
    return form && editing(form->TblDmgData);
}
