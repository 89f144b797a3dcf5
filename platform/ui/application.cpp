/*
 * Sets the style and Qt's Russian texts at construction, then runs each event inside a try block,
 * so an exception ends in HandleCurrentException.
 */
#include "platform/ui/application.h"

#include "platform/ui/app_style.h"
#include "platform/ui/slot_guard.h"

#include <QLibraryInfo>
#include <QTranslator>

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setStyle(new TAppStyle);
    // One file, mapped rather than read: start-up pays for little more than an open.
    auto *translator = new QTranslator(this);
    // Both steps must succeed before the pointer is kept, since QtTranslationLoaded() reads it as
    // proof of both.
    if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && installTranslator(translator))
        m_qtTranslation = translator;
    else
        delete translator;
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
