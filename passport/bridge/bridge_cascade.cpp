#include "passport/bridge/bridge_cascade.h"

#include "framework/routines/utils.h"

void DeleteBridges(const QList<qint32> &ids)
{
    if (!ids.isEmpty())
        ShowUnfinishedNotice();
}
