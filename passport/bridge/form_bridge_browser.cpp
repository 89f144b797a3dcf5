#include "passport/bridge/form_bridge.h"

#include "framework/routines/utils.h"

#include <QAction>

void TFormBridge::CreateBrowserActions()
{
    ActGotoMap = new QAction(QStringLiteral("Перейти на &карту"), this);
    ActGotoMap->setObjectName(QStringLiteral("ActGotoMap"));
    connect(ActGotoMap, &QAction::triggered, this, &TFormBridge::GotoMap);
}

void TFormBridge::GotoMap()
{
    ShowUnfinishedNotice();
}

void TFormBridge::PrintPassport(bool)
{
    ShowUnfinishedNotice();
}
