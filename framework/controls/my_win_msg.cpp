/*
 * Sends a notification synchronously and reads the answer back from the same event object, so the
 * caller keeps ownership and needs no reply message. For controls without their own event()
 * override, an event filter installed on them answers the page question by writing -1 into that
 * object.
 */
#include "framework/controls/my_win_msg.h"

#include "platform/base/event.h"
#include "platform/ui/slot_guard.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

// Answers the page question for the control it watches.
class TCanLeavePageAnswer : public QObject
{
public:
    // A child of the control, so it dies with it and parent() names the watched control.
    TCanLeavePageAnswer(QWidget *control, QObject *owner, std::function<bool()> canLeave)
        : QObject(control)
    {
        m_canLeave.Set(owner, std::move(canLeave));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != TCanLeavePageEvent::EventType() || watched != parent())
            return false;
        auto *question = static_cast<TCanLeavePageEvent *>(event);
        bool allowed = false;
        // The answer may post a record; an error is shown and keeps the page.
        Guard(watched, [&] { allowed = !m_canLeave || m_canLeave(); });
        if (!allowed)
            question->Result = -1;
        return true;
    }

private:
    TEvent<bool()> m_canLeave;
};

} // namespace

int SendProgramEvent(QObject *receiver, TProgramEvent &event)
{
    if (receiver)
        QCoreApplication::sendEvent(receiver, &event);
    return event.Result;
}

void AnswerCanLeavePage(QWidget *control, QObject *owner, std::function<bool()> canLeave)
{
    if (!control)
        return;
    control->installEventFilter(new TCanLeavePageAnswer(control, owner, std::move(canLeave)));
}
