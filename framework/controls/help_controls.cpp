#include "framework/controls/help_controls.h"

#include "framework/routines/utils.h"
#include "platform/ui/help.h"

#include <QMouseEvent>
#include <QWhatsThis>

TToolButtonHelp::TToolButtonHelp(QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("TToolButtonHelp"));
    // The press comes here even in the What's This mode.
    setAttribute(Qt::WA_CustomWhatsThis);
}

void TToolButtonHelp::mousePressEvent(QMouseEvent *event)
{
    // Nothing resets the hint when the mode ends, so the mode itself is asked too.
    if (ApplicationHint() == ContextHelpPrompt() && QWhatsThis::inWhatsThisMode()) {
        QWhatsThis::leaveWhatsThisMode();
        const int tag = property("Tag").toInt();
        if (tag != 0)
            ShowHelpPopup(tag);
        event->accept();
        return;
    }
    QToolButton::mousePressEvent(event);
}

TPanelHelp::TPanelHelp(QWidget *parent)
    : QFrame(parent)
    , m_helpContext(HelpContextUnderMouse)
{
    setObjectName(QStringLiteral("TPanelHelp"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}
