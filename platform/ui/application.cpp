#include "platform/ui/application.h"

#include "platform/ui/app_style.h"
#include "platform/ui/slot_guard.h"

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setStyle(new TAppStyle);
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException(receiver);
        return false;
    }
}
