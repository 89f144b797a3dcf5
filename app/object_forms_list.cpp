#include "app/object_forms_list.h"

#include "passport/bridge/form_bridge.h"
#include "passport/bridge/levels_bridge.h"
#include "passport/database/form_database_contents.h"
#include "passport/main/object_forms.h"
#include "passport/roads/form_way.h"
#include "passport/roads/levels_way.h"

void RegisterVelmarodObjectForms()
{
    // One RegisterObjectForm per form that is built, in any order (the browser
    // creates them in the order of TObjectFormKind).
    RegisterObjectForm({TObjectFormKind::DatabaseContents,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormDatabaseContents(browser); },
                        [](TFormAnyObj *form, TMyTreeView *tree) -> TPass_Any * {
                            return static_cast<TFormDatabaseContents *>(form)->CreateTreeRoot(tree);
                        }});
    RegisterObjectForm(
        {TObjectFormKind::Way, [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormWay(browser); }, {}});
    RegisterWayLevels();
    RegisterObjectForm({TObjectFormKind::Bridge,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormBridge(browser); },
                        {}});
    RegisterBridgeLevels();
}
