#include "passport/bridge/form_bridge.h"

#include "framework/routines/utils.h"

void TFormBridge::PasteBridgesToRoad()
{
    ShowUnfinishedNotice();
}
