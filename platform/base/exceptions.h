#pragma once

// The program's exception classes. Every error that reaches the user is one of
// these (or a std::exception from a library); Qt never sees any of them: slot
// bodies run inside Guard() (slot_guard.h) and TApplication::notify is the last net.

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception
{
public:
    explicit Exception(QString message, int helpContext = 0);

    const QString &Message() const noexcept { return m_message; }
    void SetMessage(const QString &message);
    int HelpContext() const noexcept { return m_helpContext; }
    void SetHelpContext(int helpContext) noexcept { m_helpContext = helpContext; }

    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    int m_helpContext;
};

// The silent abort ("Hide"): stops the current command without a message.
// Its help context carries a message-box answer where callers need one
// (7 = No: discard the edits, 2 = Cancel).
class EAbort : public Exception
{
public:
    explicit EAbort(int helpContext = 0);
};

// A text that does not convert to a number, date or format argument.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// Raises the silent abort.
[[noreturn]] void Abort();

// Message of any exception object: Exception::Message() or what() as UTF-8.
QString ExceptionMessage(const std::exception &e);
