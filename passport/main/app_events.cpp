/*
 * Routes help requests by the help set of their context and composes the status bar's resource
 * text from figures passed in and the memory status.
 */
#include "passport/main/app_events.h"

#include "framework/routines/utils.h"
#include "platform/text/format.h"

bool AppOnHelp(THelpKind command, int data, bool &callHelp)
{
    if (command == THelpKind::Contents || HelpSetOf(data) == THelpSet::Main)
        return false;
    callHelp = false;
    if (command == THelpKind::Popup)
        ShowHelpPopup(data);
    else
        ShowHelpTopic(data);
    return true;
}

QString ResourceStatusText(int freeUserPercent, int freeGdiPercent, const QString &memoryStatus)
{
    // The percent sign goes in as an argument, apart from the template's own %d and %s.
    return Format(QStringLiteral("Система: %d и %d%s %s"),
                  {freeUserPercent, freeGdiPercent, QStringLiteral("%"), memoryStatus});
}

QString AppIdleStatusText(bool showResource)
{
    return showResource ? ResourceStatusText(0, 0, FormatMemoryStatus()) : QString();
}
