#include "app/object_forms_list.h"

#include "passport/database/form_database_contents.h"
#include "passport/main/object_forms.h"

void RegisterVelmarodObjectForms()
{
    // One RegisterObjectForm per form that is built, in any order (the browser
    // creates them in the order of TObjectFormKind).
    RegisterObjectForm({TObjectFormKind::DatabaseContents,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormDatabaseContents(browser); },
                        [](TFormAnyObj *form, TMyTreeView *tree) -> TPass_Any * {
                            return static_cast<TFormDatabaseContents *>(form)->CreateTreeRoot(tree);
                        }});
}
