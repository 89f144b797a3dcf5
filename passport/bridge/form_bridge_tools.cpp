#include "passport/bridge/form_bridge.h"

void TFormBridge::BridgeFieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId)
{
    DBInpListBoxCallFieldTools(listBox, editor, lookId);
}
