#include "platform/ui/slot_guard.h"

#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/ui/message_box.h"

#include <QTextStream>

namespace {

TExceptionHandler &Handler()
{
    static TExceptionHandler handler;
    return handler;
}

// Something that is not an exception class of ours or the library's.
class EUnknownException : public Exception
{
public:
    EUnknownException()
        : Exception(QStringLiteral("Ошибка доступа"))
    {}
};

} // namespace

void SetApplicationExceptionHandler(TExceptionHandler handler)
{
    Handler() = std::move(handler);
}

void DefaultExceptionHandler(QObject *, const std::exception &e)
{
    if (dynamic_cast<const EAbort *>(&e))
        return;
    ShowMessageBox(ExceptionMessage(e), ApplicationTitle(), MB_OK | MB_ICONSTOP);
}

void HandleCurrentException(QObject *sender) noexcept
{
    auto dispatch = [sender](const std::exception &e) {
        if (Handler())
            Handler()(sender, e);
        else
            DefaultExceptionHandler(sender, e);
    };
    try {
        try {
            throw;
        } catch (const std::exception &e) {
            dispatch(e);
        } catch (...) {
            dispatch(EUnknownException());
        }
    } catch (...) {
        // The handler itself failed (for instance while showing its box): there is
        // nobody left to tell but the error stream, and Qt must not see it.
        QTextStream(stderr) << "Velmarod: ошибка в обработчике исключений" << Qt::endl;
    }
}
