/*
 * Keeps the error text as both QString and UTF-8, updated together so that what() returns a
 * pointer without converting; Abort throws an EAbort with help context 0.
 */
#include "platform/base/exceptions.h"

Exception::Exception(QString message, int helpContext)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
    , m_helpContext(helpContext)
{}

void Exception::SetMessage(const QString &message)
{
    m_message = message;
    m_utf8 = message.toUtf8();
}

EAbort::EAbort(int helpContext)
    : Exception(QStringLiteral("Hide"), helpContext)
{}

void Abort()
{
    throw EAbort();
}

QString ExceptionMessage(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}
