#include "platform/ui/application.h"

#include "platform/ui/slot_guard.h"

namespace {
QString &Title()
{
    static QString title;
    return title;
}
} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException(receiver);
        return false;
    }
}

QString ApplicationTitle()
{
    if (Title().isEmpty() && QCoreApplication::instance())
        return QCoreApplication::applicationName();
    return Title();
}

void SetApplicationTitle(const QString &title)
{
    // Not the display name: the window system would append it to every caption.
    Title() = title;
}
