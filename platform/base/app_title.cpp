#include "platform/base/app_title.h"

#include <QCoreApplication>

namespace {
QString &Title()
{
    static QString title;
    return title;
}
} // namespace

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
