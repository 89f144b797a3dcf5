#include "app/object_forms_list.h"

#include "passport/main/object_forms.h"

void RegisterVelmarodObjectForms()
{
    // One RegisterObjectForm per form that is built, in any order (the browser
    // creates them in the order of TObjectFormKind); none is built yet, so the
    // browser starts with an empty tree.
}
