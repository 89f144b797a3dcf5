#pragma once

// The program's own notifications between controls and the forms that hold
// them. Each keeps the number of the window message it stands for and is a
// QEvent of its own type, sent synchronously with QCoreApplication::sendEvent;
// the receiver answers in the event object. A form that does not handle one
// leaves the answer at its initial value.

#include <QEvent>
#include <QtGlobal>

#include <functional>

class QObject;
class QWidget;

constexpr int WM_USER = 1024;
constexpr int WM_LEVELINFO = WM_USER + 100;    // 1124
constexpr int WM_GOTOLEVEL = WM_USER + 101;    // 1125
constexpr int WM_TREEPOPUP = WM_USER + 102;    // 1126
constexpr int WM_PREVLEVEL = WM_USER + 103;    // 1127
constexpr int WM_NEXTLEVEL = WM_USER + 104;    // 1128
constexpr int WM_CANLEAVEPAGE = WM_USER + 105; // 1129
constexpr int WM_ENTERMENULOOP = 0x0211;
constexpr int WM_EXITMENULOOP = 0x0212;

// The Qt event type of a message: QEvent::User + the message number, so each
// type is fixed and tells its message at a glance.
constexpr QEvent::Type MessageEventType(int message)
{
    return QEvent::Type(QEvent::User + message);
}

// The level object's indent and images, filled by the form.
struct TLevelInfoRec
{
    qint32 Indent = -1; // pixels; -1: not a level object, only the text is drawn
    qint32 ImageIndex = -1;
    qint32 SelectedIndex = -1;
};
static_assert(sizeof(TLevelInfoRec) == 12);

// The base of the notifications: the message number and the answer.
class TProgramEvent : public QEvent
{
public:
    explicit TProgramEvent(int message)
        : QEvent(MessageEventType(message))
        , m_message(message)
    {}
    int Message() const noexcept { return m_message; }
    // The answer of the receiver (0 unless it says otherwise).
    int Result = 0;

private:
    int m_message;
};

// WM_LEVELINFO: the combo asks how to draw the item of a level object.
class TLevelInfoEvent : public TProgramEvent
{
public:
    explicit TLevelInfoEvent(QObject *object)
        : TProgramEvent(WM_LEVELINFO)
        , Object(object)
    {}
    static constexpr QEvent::Type EventType() { return MessageEventType(WM_LEVELINFO); }
    QObject *Object;
    TLevelInfoRec Info;
};

// WM_GOTOLEVEL: the user picked another level; Result non-zero refuses it.
class TGotoLevelEvent : public TProgramEvent
{
public:
    explicit TGotoLevelEvent(QObject *object)
        : TProgramEvent(WM_GOTOLEVEL)
        , Object(object)
    {}
    static constexpr QEvent::Type EventType() { return MessageEventType(WM_GOTOLEVEL); }
    QObject *Object;
};

// WM_TREEPOPUP: LParam 1 before the tree's popup menu shows, 0 after.
class TTreePopupEvent : public TProgramEvent
{
public:
    explicit TTreePopupEvent(int lParam)
        : TProgramEvent(WM_TREEPOPUP)
        , LParam(lParam)
    {}
    static constexpr QEvent::Type EventType() { return MessageEventType(WM_TREEPOPUP); }
    int LParam;
};

// WM_PREVLEVEL: Backspace on a page control.
class TPrevLevelEvent : public TProgramEvent
{
public:
    TPrevLevelEvent()
        : TProgramEvent(WM_PREVLEVEL)
    {}
    static constexpr QEvent::Type EventType() { return MessageEventType(WM_PREVLEVEL); }
};

// WM_NEXTLEVEL: Enter on the last page of a page control.
class TNextLevelEvent : public TProgramEvent
{
public:
    TNextLevelEvent()
        : TProgramEvent(WM_NEXTLEVEL)
    {}
    static constexpr QEvent::Type EventType() { return MessageEventType(WM_NEXTLEVEL); }
};

// WM_CANLEAVEPAGE: asked of each control placed directly on the active page
// before the page changes; Result -1 keeps the page.
class TCanLeavePageEvent : public TProgramEvent
{
public:
    TCanLeavePageEvent()
        : TProgramEvent(WM_CANLEAVEPAGE)
    {}
    static constexpr QEvent::Type EventType() { return MessageEventType(WM_CANLEAVEPAGE); }
};

// WM_ENTERMENULOOP / WM_EXITMENULOOP: a menu opened / the last open menu closed.
class TMenuLoopEvent : public TProgramEvent
{
public:
    explicit TMenuLoopEvent(bool enter)
        : TProgramEvent(enter ? WM_ENTERMENULOOP : WM_EXITMENULOOP)
    {}
    static constexpr QEvent::Type EnterType() { return MessageEventType(WM_ENTERMENULOOP); }
    static constexpr QEvent::Type ExitType() { return MessageEventType(WM_EXITMENULOOP); }
    bool Enter() const noexcept { return Message() == WM_ENTERMENULOOP; }
};

// Sends the event to the receiver now and returns its answer; a null receiver
// leaves the event untouched.
int SendProgramEvent(QObject *receiver, TProgramEvent &event);

// Makes `control` answer TCanLeavePageEvent with -1 whenever `canLeave`
// returns false, for controls that cannot override event() themselves (for
// example a field-list editor placed on a page). Lives as long as the control;
// `canLeave` is asked only while `owner` lives (platform/ui/event.h).
void AnswerCanLeavePage(QWidget *control, QObject *owner, std::function<bool()> canLeave);
