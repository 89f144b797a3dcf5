/*
 * Counts nested waits, so the outermost BeginWaitCursor() sets the cursor and the EndWaitCursor()
 * that brings the count to zero restores it.
 */
#include "platform/ui/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
int g_busyCursorCount = 0;
bool g_overridden = false;
} // namespace

void BeginWaitCursor()
{
    if (g_busyCursorCount == 0 && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        g_overridden = true;
    }
    ++g_busyCursorCount;
}

void EndWaitCursor()
{
    // An end without a begin is ignored, which keeps the count from going negative.
    if (g_busyCursorCount <= 0)
        return;
    if (--g_busyCursorCount == 0 && g_overridden) {
        QGuiApplication::restoreOverrideCursor();
        g_overridden = false;
    }
}

int BusyCursorCount()
{
    return g_busyCursorCount;
}
