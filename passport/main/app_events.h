#pragma once

// The application's help and idle events as the main window handles them:
// help requests of the wear and repair-planning contexts, and the text of the
// resource panel of the status bar.

#include "platform/ui/help.h"

#include <QString>

// A help request of the application. Contexts of the wear and repair-planning
// help sets are shown here through the help service: `callHelp` becomes false
// and the result is true. The program's own contexts are left to the default
// help (false, `callHelp` untouched), as is the contents, which names no context.
bool AppOnHelp(THelpKind command, int data, bool &callHelp);

// The resource panel's text: "Система: <user> и <gdi>% <memory>". Nothing
// here measures the first two figures: the callers pass 0.
QString ResourceStatusText(int freeUserPercent, int freeGdiPercent, const QString &memoryStatus);
// The panel's text at an idle moment: the resources and the memory while the
// setting asks for them, else empty (the panel then loses its bevel).
QString AppIdleStatusText(bool showResource);
