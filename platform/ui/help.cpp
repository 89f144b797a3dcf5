#include "platform/ui/help.h"

#include <QCursor>
#include <QWhatsThis>

namespace {

THelpHandler &Handler()
{
    static THelpHandler handler;
    return handler;
}

void Show(THelpKind kind, int context)
{
    if (Handler()) {
        Handler()(kind, context);
        return;
    }
    QWhatsThis::showText(QCursor::pos(), QStringLiteral("Раздел справки %1 не найден.").arg(context));
}

} // namespace

void SetHelpHandler(THelpHandler handler)
{
    Handler() = std::move(handler);
}

void ShowHelpPopup(int context)
{
    if (context != 0)
        Show(THelpKind::Popup, context);
}

void ShowHelpTopic(int context)
{
    if (context != 0)
        Show(THelpKind::Topic, context);
}

void ShowHelpContents()
{
    Show(THelpKind::Contents, 0);
}
