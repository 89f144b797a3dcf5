#pragma once

// Benchmarks that run the program's windows do so on the offscreen platform, which says it keeps no size hints
// whenever a window's hints change; that line is dropped and every other message goes through.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

inline QtMessageHandler &PreviousMessageHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void QuietOffscreenMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    PreviousMessageHandler()(type, context, message);
}

// Call first thing in main(), before the application object exists.
inline void UseQuietOffscreenPlatform()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PreviousMessageHandler() = qInstallMessageHandler(QuietOffscreenMessages);
}
