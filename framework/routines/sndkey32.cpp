/*
 * Turns a text of key notation into key strokes and delivers them as Qt key events. TParser walks
 * the text once and reports each press and release through a callback, keeping track of the
 * modifiers that are down. SendKeys passes the strokes to the sink when one is set and otherwise
 * to QueueStroke, which defers each one to the event loop; there DispatchKeyStroke translates it
 * with QtKeyOf and sends it. The CharKeys table serves both directions, character to key while
 * parsing and key to character on delivery, so a change to it affects both.
 */
#include "framework/routines/sndkey32.h"

#include "platform/text/format.h"
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

constexpr int VK_CANCEL = 3;
constexpr int VK_BACK = 8;
constexpr int VK_TAB = 9;
constexpr int VK_CLEAR = 12;
constexpr int VK_RETURN = 13;
constexpr int VK_SHIFT = 16;
constexpr int VK_CONTROL = 17;
constexpr int VK_MENU = 18;
constexpr int VK_PAUSE = 19;
constexpr int VK_CAPITAL = 20;
constexpr int VK_ESCAPE = 27;
constexpr int VK_SPACE = 32;
constexpr int VK_PRIOR = 33;
constexpr int VK_NEXT = 34;
constexpr int VK_END = 35;
constexpr int VK_HOME = 36;
constexpr int VK_LEFT = 37;
constexpr int VK_UP = 38;
constexpr int VK_RIGHT = 39;
constexpr int VK_DOWN = 40;
// The name PRTSC gives this code; QtKeyOf maps it and VK_SNAPSHOT to the same Qt key.
constexpr int VK_PRINT = 42;
constexpr int VK_SNAPSHOT = 44;
constexpr int VK_INSERT = 45;
constexpr int VK_DELETE = 46;
constexpr int VK_HELP = 47;
constexpr int VK_F1 = 112;
constexpr int VK_F16 = 127;
constexpr int VK_NUMLOCK = 144;
constexpr int VK_SCROLL = 145;
constexpr int VK_OEM_4 = 219; // [ {
constexpr int VK_OEM_6 = 221; // ] }

// Shift state bits in the high byte of a key code.
constexpr int ShiftBit = 0x100;
// The low byte holds the key itself: a capital A is 0x100 | 0x41 = 0x141, which TypeKey splits
// again into Shift and key 0x41.
constexpr int ControlBit = 0x200;
constexpr int AltBit = 0x400;

// Limits the whole text between braces, name and repeat count together; ReadBraces cuts off what
// goes beyond it.
constexpr int MaxKeyNameLength = 20;

// Sorted by name: looked up by halving.
constexpr TSendKey SendKeyNames[] = {
    {"BACKSPACE", 8}, {"BKSP", 8},    {"BREAK", 3},        {"BS", 8},        {"CAPSLOCK", 20}, {"CLEAR", 12},
    {"DEL", 46},      {"DELETE", 46}, {"DOWN", 40},        {"END", 35},      {"ENTER", 13},    {"ESC", 27},
    {"ESCAPE", 27},   {"F1", 112},    {"F10", 121},        {"F11", 122},     {"F12", 123},     {"F13", 124},
    {"F14", 125},     {"F15", 126},   {"F16", 127},        {"F2", 113},      {"F3", 114},      {"F4", 115},
    {"F5", 116},      {"F6", 117},    {"F7", 118},         {"F8", 119},      {"F9", 120},      {"HELP", 47},
    {"HOME", 36},     {"INS", 45},    {"LEFT", 37},        {"NUMLOCK", 144}, {"PGDN", 34},     {"PGUP", 33},
    {"PRTSC", 42},    {"RIGHT", 39},  {"SCROLLLOCK", 145}, {"TAB", 9},       {"UP", 38},
};
static_assert(std::size(SendKeyNames) == 41);
// A new name must go in character order, where F10 stands before F2. A misplaced entry stops the
// build; otherwise the halving in SendKeyCode could miss names that are in the table.
static_assert(std::is_sorted(std::begin(SendKeyNames), std::end(SendKeyNames),
                             [](const TSendKey &a, const TSendKey &b) {
                                 return std::string_view(a.Name) < std::string_view(b.Name);
                             }));

bool IsExtendedKey(int vk)
{
    // Codes 33 to 40 are the paging keys, End, Home and the arrows. Insert and Delete are named
    // apart because other keys lie between them and that range.
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE;
}

// The US keyboard's character keys other than letters: the key, its character
// and its character with Shift.
struct TCharKey
{
    int VirtualKey;
    char16_t Plain;
    char16_t Shifted;
};

// CharKeyCode tests the plain character before the shifted one, so the space, which is the same in
// both columns, never asks for Shift.
constexpr TCharKey CharKeys[] = {
    {'0', u'0', u')'},      {'1', u'1', u'!'},  {'2', u'2', u'@'}, {'3', u'3', u'#'},      {'4', u'4', u'$'},
    {'5', u'5', u'%'},      {'6', u'6', u'^'},  {'7', u'7', u'&'}, {'8', u'8', u'*'},      {'9', u'9', u'('},
    {VK_SPACE, u' ', u' '}, {186, u';', u':'},  {187, u'=', u'+'}, {188, u',', u'<'},      {189, u'-', u'_'},
    {190, u'.', u'>'},      {191, u'/', u'?'},  {192, u'`', u'~'}, {VK_OEM_4, u'[', u'{'}, {220, u'\\', u'|'},
    {VK_OEM_6, u']', u'}'}, {222, u'\'', u'"'},
};

// A character as a key: virtual key with its shift state, or no key and the
// character as text.
struct TKeyCode
{
    int Code = -1; // virtual key | shift state bits; 0 with Text; -1 none
    QString Text;
};

TKeyCode CharKeyCode(const QString &ch)
{
    // An empty text or a surrogate pair becomes 0, which matches no key below and goes on to the
    // printable test.
    const char16_t c = ch.size() == 1 ? ch.at(0).unicode() : 0;
    // Letter keys carry the code of the capital, so "c" gives 67 without the Shift bit and "C"
    // gives 67 with it.
    if (c >= u'a' && c <= u'z')
        return {c - u'a' + 'A', {}};
    if (c >= u'A' && c <= u'Z')
        return {ShiftBit | c, {}};
    for (const TCharKey &key : CharKeys) {
        if (c == key.Plain)
            return {key.VirtualKey, {}};
        // "!" is the shifted form of key "1" (0x31), so it gives 0x131.
        if (c == key.Shifted)
            return {ShiftBit | key.VirtualKey, {}};
    }
    switch (c) {
    case u'\t':
        return {VK_TAB, {}};
    case u'\r':
    case u'\n':
        return {VK_RETURN, {}};
    case u'\b':
        return {VK_BACK, {}};
    case 0x1b:
        return {VK_ESCAPE, {}};
    default:
        break;
    }
    // No key on the layout: typed as text alone.
    const bool printable = ch.size() == 2 ? QChar::isPrint(QChar::surrogateToUcs4(ch.at(0), ch.at(1)))
                                          : (ch.size() == 1 && ch.at(0).isPrint());
    // Code 0 is a valid result that carries the character in Text; callers must treat only
    // negative codes as failure.
    if (printable)
        return {0, ch};
    // Code stays at its default -1, for example for a control character not handled above, and the
    // caller reports a message.
    return {};
}

// One pass over one key text. The held flags cover only the modifiers pressed by "+", "^" and "%";
// a modifier that belongs to a character, such as Shift for "!", is pressed and released inside
// TypeKey.
class TParser
{
public:
    // The callbacks are kept by reference, so they must outlive the parser.
    TParser(const std::function<void(const TKeyStroke &)> &onStroke,
            const std::function<void(const QString &)> &onMessage)
        : m_onStroke(onStroke)
        , m_onMessage(onMessage)
    {}

    bool Run(const QString &keys)
    {
        if (keys.isEmpty())
            return false;
        try {
            const bool done = Read(keys);
            // Released even with a group left open: nothing else would ever let them go.
            ReleaseHeld();
            return done;
        } catch (...) {
            // Reached when a repeat count is not a number or a callback throws. Without the
            // release, the receiver would go on seeing the modifiers as held.
            ReleaseHeld();
            throw;
        }
    }

private:
    bool Read(const QString &keys)
    {
        const qsizetype length = keys.size();
        qsizetype i = 0;
        while (i < length) {
            const QChar c = keys.at(i);
            switch (c.unicode()) {
            case u'+':
                // "+ab" gives Shift down, A down, A up, Shift up and then B alone, while "+(ab)"
                // keeps Shift down for both letters.
                Hold(m_shiftHeld, VK_SHIFT);
                ++i;
                break;
            case u'^':
                Hold(m_controlHeld, VK_CONTROL);
                ++i;
                break;
            case u'%':
                Hold(m_altHeld, VK_MENU);
                ++i;
                break;
            case u'(':
                // A flag and not a depth: in "+(a(b)c)" the first ")" already ends the group and
                // releases Shift.
                m_inGroup = true;
                ++i;
                break;
            case u')':
                // Cleared first, because PopUpHeld does nothing while a group is open.
                m_inGroup = false;
                PopUpHeld();
                ++i;
                break;
            case u'~':
                TypeKey({VK_RETURN, {}}, 1);
                PopUpHeld();
                ++i;
                break;
            case u'{':
                // An unclosed brace ends the reading, but strokes already reported stand, and Run
                // still releases the modifiers.
                if (!ReadBraces(keys, i))
                    return false;
                PopUpHeld();
                break;
            default: {
                qsizetype size = 1;
                // A surrogate pair is taken as one character, so that it is typed whole and i
                // moves by two.
                if (c.isHighSurrogate() && i + 1 < length && keys.at(i + 1).isLowSurrogate())
                    size = 2;
                const TKeyCode code = CharKeyCode(keys.mid(i, size));
                if (code.Code < 0)
                    m_onMessage(QStringLiteral("Invalid KeyName"));
                else
                    TypeKey(code, 1);
                PopUpHeld();
                // Moves on after a rejected character too, so one bad character costs a message
                // and the rest is still typed.
                i += size;
                break;
            }
            }
        }
        return true;
    }

    // Reads "{...}" starting at `i` and moves `i` past it; false when it is never closed.
    bool ReadBraces(const QString &keys, qsizetype &i)
    {
        const qsizetype length = keys.size();
        // The brace forms come before the search for "}", which would stop at the first one in
        // "{}}" and find an empty name. Other single characters, as in "{+}", also meet this test
        // but fall through to the general reading.
        if (i + 2 < length && keys.at(i + 2) == u'}') {
            if (keys.at(i + 1) == u'{') {
                TypeKey({ShiftBit | VK_OEM_4, {}}, 1);
                i += 3;
                return true;
            }
            if (keys.at(i + 1) == u'}') {
                TypeKey({ShiftBit | VK_OEM_6, {}}, 1);
                i += 3;
                return true;
            }
        }
        const qsizetype close = keys.indexOf(u'}', i + 1);
        if (close < 0) {
            m_onMessage(QStringLiteral("No Close"));
            i = length;
            return false;
        }
        // For "{left 3}" this is "LEFT 3", split below into the name LEFT and the count 3.
        const QString inside = keys.mid(i + 1, close - i - 1).left(MaxKeyNameLength).toUpper();
        // Moved past the brace before the content is judged, so the returns below and a rejected
        // name leave i in the right place.
        i = close + 1;

        QString name = inside;
        int count = 1;
        const qsizetype blank = inside.indexOf(u' ');
        if (blank >= 0) {
            name = inside.left(blank);
            // A count that is not a number raises here and ends the parse through Run. With zero
            // or a negative count, the loop in TypeKey sends no key.
            count = StrToInt(inside.mid(blank + 1));
        }
        // Single characters go through CharKeyCode, so "{+}", "{%}" and "{~}" type the character
        // instead of acting as notation.
        if (name.size() == 1 || (name.size() == 2 && name.at(0).isHighSurrogate())) {
            const TKeyCode code = CharKeyCode(name);
            if (code.Code < 0)
                m_onMessage(QStringLiteral("Invalid KeyName"));
            else
                TypeKey(code, count);
            return true;
        }
        const int vk = SendKeyCode(name);
        if (vk < 0)
            m_onMessage(QStringLiteral("Invalid Key Name"));
        else
            TypeKey({vk, {}}, count);
        return true;
    }

    // Every stroke leaves through here, which keeps m_down in step with what was reported.
    void Stroke(int vk, bool up, const QString &text = {})
    {
        Qt::KeyboardModifier modifier = Qt::NoModifier;
        if (vk == VK_SHIFT)
            modifier = Qt::ShiftModifier;
        else if (vk == VK_CONTROL)
            modifier = Qt::ControlModifier;
        else if (vk == VK_MENU)
            modifier = Qt::AltModifier;
        // Updated before the report: the press of Shift already carries the Shift modifier and its
        // release no longer does. For other keys the flag is NoModifier and nothing changes.
        m_down.setFlag(modifier, !up);
        m_onStroke(TKeyStroke{vk, up, IsExtendedKey(vk), m_down, text});
    }

    // A repeated sign, as in "++a", sends a second press, but the flag yields only one release.
    void Hold(bool &held, int vk)
    {
        held = true;
        Stroke(vk, false);
    }

    // The modifiers of "+", "^" and "%" go up after each key outside a group.
    void PopUpHeld()
    {
        if (!m_inGroup)
            ReleaseHeld();
    }

    void ReleaseHeld()
    {
        m_inGroup = false;
        // The flag is cleared before the stroke is sent, so if the callback throws, the second
        // call from Run does not repeat this release.
        if (std::exchange(m_shiftHeld, false))
            Stroke(VK_SHIFT, true);
        if (std::exchange(m_controlHeld, false))
            Stroke(VK_CONTROL, true);
        if (std::exchange(m_altHeld, false))
            Stroke(VK_MENU, true);
    }

    void TypeKey(const TKeyCode &code, int count)
    {
        // The code must not be negative: -1 has all bits set and would read as key 0xFF with three
        // modifiers. The callers filter it out first.
        const int vk = code.Code & 0xFF;
        if (code.Code & ShiftBit)
            Stroke(VK_SHIFT, false);
        if (code.Code & ControlBit)
            Stroke(VK_CONTROL, false);
        if (code.Code & AltBit)
            Stroke(VK_MENU, false);
        // The modifiers of the code wrap the whole repetition: "{! 3}" presses Shift once, types
        // key 1 three times and then releases Shift.
        for (int n = 0; n < count; ++n) {
            Stroke(vk, false, code.Text);
            Stroke(vk, true, code.Text);
        }
        if (code.Code & ShiftBit)
            Stroke(VK_SHIFT, true);
        if (code.Code & ControlBit)
            Stroke(VK_CONTROL, true);
        if (code.Code & AltBit)
            Stroke(VK_MENU, true);
    }

    const std::function<void(const TKeyStroke &)> &m_onStroke;
    const std::function<void(const QString &)> &m_onMessage;
    // The modifiers down after the latest stroke, whether pressed by Hold or by TypeKey; a copy
    // goes out with each stroke.
    Qt::KeyboardModifiers m_down;
    bool m_shiftHeld = false;
    bool m_controlHeld = false;
    bool m_altHeld = false;
    bool m_inGroup = false;
};

TSendKeysSink &Sink()
{
    // One sink for the whole program; while it is empty, SendKeys queues events.
    static TSendKeysSink sink;
    return sink;
}

// The Qt key and text a stroke stands for.
void QtKeyOf(const TKeyStroke &stroke, int &key, QString &text)
{
    text.clear();
    const int vk = stroke.VirtualKey;
    const bool shift = stroke.Modifiers.testFlag(Qt::ShiftModifier);
    // There is no key to name, so the event carries key 0 and only the text.
    if (vk == 0) {
        key = 0;
        text = stroke.Text;
        return;
    }
    if (vk >= 'A' && vk <= 'Z') {
        key = vk;
        // With Ctrl the text is the control character: C is 0x43, and 0x43 & 0x1F gives 0x03. The
        // key stays C.
        if (stroke.Modifiers.testFlag(Qt::ControlModifier))
            text = QChar(char16_t(vk & 0x1F));
        else
            text = QChar(char16_t(shift ? vk : vk - 'A' + 'a'));
        return;
    }
    for (const TCharKey &charKey : CharKeys) {
        if (charKey.VirtualKey == vk) {
            const char16_t c = shift ? charKey.Shifted : charKey.Plain;
            // Qt's key codes for these characters equal the character codes, so Shift with key 1
            // is reported as "!" and not as "1".
            key = c;
            text = QChar(c);
            return;
        }
    }
    if (vk >= VK_F1 && vk <= VK_F16) {
        // Both series run without gaps, so code 113 becomes Qt::Key_F1 + 1, which is F2. The text
        // stays empty.
        key = Qt::Key_F1 + (vk - VK_F1);
        return;
    }
    // Only Backspace, Tab, Return and Escape set a text here; the other keys keep the empty one
    // from the start of the function.
    switch (vk) {
    case VK_CANCEL:
        key = Qt::Key_Cancel;
        break;
    case VK_BACK:
        key = Qt::Key_Backspace;
        text = QStringLiteral("\b");
        break;
    case VK_TAB:
        // Qt reports Shift+Tab as its own key.
        key = shift ? Qt::Key_Backtab : Qt::Key_Tab;
        text = QStringLiteral("\t");
        break;
    case VK_CLEAR:
        key = Qt::Key_Clear;
        break;
    case VK_RETURN:
        key = Qt::Key_Return;
        text = QStringLiteral("\r");
        break;
    case VK_SHIFT:
        key = Qt::Key_Shift;
        break;
    case VK_CONTROL:
        key = Qt::Key_Control;
        break;
    case VK_MENU:
        key = Qt::Key_Alt;
        break;
    case VK_PAUSE:
        key = Qt::Key_Pause;
        break;
    case VK_CAPITAL:
        key = Qt::Key_CapsLock;
        break;
    case VK_ESCAPE:
        key = Qt::Key_Escape;
        text = QStringLiteral("\x1b");
        break;
    case VK_PRIOR:
        key = Qt::Key_PageUp;
        break;
    case VK_NEXT:
        key = Qt::Key_PageDown;
        break;
    case VK_END:
        key = Qt::Key_End;
        break;
    case VK_HOME:
        key = Qt::Key_Home;
        break;
    case VK_LEFT:
        key = Qt::Key_Left;
        break;
    case VK_UP:
        key = Qt::Key_Up;
        break;
    case VK_RIGHT:
        key = Qt::Key_Right;
        break;
    case VK_DOWN:
        key = Qt::Key_Down;
        break;
    case VK_PRINT:
    case VK_SNAPSHOT:
        key = Qt::Key_Print;
        break;
    case VK_INSERT:
        key = Qt::Key_Insert;
        break;
    case VK_DELETE:
        key = Qt::Key_Delete;
        break;
    case VK_HELP:
        key = Qt::Key_Help;
        break;
    case VK_NUMLOCK:
        key = Qt::Key_NumLock;
        break;
    case VK_SCROLL:
        key = Qt::Key_ScrollLock;
        break;
    default:
        // A code without a mapping still produces an event, with Qt's unknown key.
        key = Qt::Key_unknown;
        break;
    }
}

// Delivered from the event loop to the widget focused at that moment, as a real
// keyboard would: a Tab moves the focus before the following keys arrive.
void QueueStroke(const TKeyStroke &stroke)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // The stroke is captured by value because the caller's object is gone when the call runs.
    // Queued calls to the same object run in the order they were queued, which keeps presses and
    // releases in sequence.
    QMetaObject::invokeMethod(
        application,
        [stroke]() {
            QObject *target = QApplication::focusWidget();
            // Used when no widget has the focus; if there is no focus object either, the stroke is
            // dropped.
            if (!target)
                target = QGuiApplication::focusObject();
            if (target)
                DispatchKeyStroke(stroke, target);
        },
        Qt::QueuedConnection);
}

} // namespace

int SendKeyCode(const QString &name)
{
    const QString upper = name.toUpper();
    qsizetype low = 0;
    qsizetype high = qsizetype(std::size(SendKeyNames)) - 1;
    while (low <= high) {
        // For "home" the first middle is 20 (F16) and the next is 30, which is HOME, so the result
        // is 36.
        const qsizetype middle = (low + high) / 2;
        // Both sides are in capitals, and the plain character comparison matches the order
        // asserted for the table.
        const int order = QString::compare(upper, QLatin1String(SendKeyNames[middle].Name), Qt::CaseSensitive);
        if (order == 0)
            return SendKeyNames[middle].VKey;
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

bool ParseSendKeys(const QString &keys, const std::function<void(const TKeyStroke &)> &onStroke,
                   const std::function<void(const QString &)> &onMessage)
{
    // The parser lives only for this call, so no modifier or group state carries over to the next
    // text.
    return TParser(onStroke, onMessage).Run(keys);
}

bool SendKeys(const QString &keys)
{
    // Takes a copy of the sink, so replacing it during the parse affects only later calls.
    const std::function<void(const TKeyStroke &)> onStroke = Sink() ? Sink() : TSendKeysSink(QueueStroke);
    const std::function<void(const QString &)> onMessage = [](const QString &text) {
        ShowMessageBox(text, QStringLiteral("SendKeys"), MB_OK);
    };
    return ParseSendKeys(keys, onStroke, onMessage);
}

void SetSendKeysSink(TSendKeysSink sink)
{
    Sink() = std::move(sink);
}

void DispatchKeyStroke(const TKeyStroke &stroke, QObject *receiver)
{
    if (!receiver)
        return;
    int key = 0;
    QString text;
    QtKeyOf(stroke, key, text);
    QKeyEvent event(stroke.KeyUp ? QEvent::KeyRelease : QEvent::KeyPress, key, stroke.Modifiers, text);
    // sendEvent delivers before it returns and does not take the event over, so the event can live
    // on the stack.
    QCoreApplication::sendEvent(receiver, &event);
}
