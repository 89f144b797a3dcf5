#pragma once

// Typing key sequences into the program's own focused widget. The text is read
// into key strokes with Windows virtual-key codes (the callers' key language);
// the strokes are then queued as Qt key events and delivered, like real input,
// to whichever widget has the focus when each one comes out of the event loop.
// Synthetic events do not trigger application shortcuts (QAction/QShortcut).
//
// Syntax: "+", "^", "%" hold Shift, Ctrl, Alt for the next key or group;
// "( )" group keys under those modifiers; "~" is Enter; "{NAME}" or
// "{NAME count}" types a named key (or one character) count times; "{{}" and
// "{}}" type the braces; any other character types itself.

#include <QString>
#include <Qt>
#include <functional>

class QObject;

// One key going down or up. Shift, Ctrl and Alt are the keys 16, 17 and 18.
struct TKeyStroke
{
    int VirtualKey = 0;              // 0: a character that has no key, see Text
    bool KeyUp = false;              // false: key down
    bool Extended = false;           // the extended-key flag (navigation keys)
    Qt::KeyboardModifiers Modifiers; // Shift/Ctrl/Alt held once this stroke is done
    QString Text;                    // only for characters that have no key

    friend bool operator==(const TKeyStroke &, const TKeyStroke &) = default;
};

// One entry of the key-name table.
struct TSendKey
{
    const char *Name;
    int VKey;
};

// The virtual-key code of a key name (any case), or -1 when the table has no such name.
int SendKeyCode(const QString &name);

// Reads `keys` and reports each stroke and each message in order, as SendKeys
// does. Returns false for an empty text or a brace that is never closed.
// Raises EConvertError for a repeat count that is not a number.
bool ParseSendKeys(const QString &keys, const std::function<void(const TKeyStroke &)> &onStroke,
                   const std::function<void(const QString &)> &onMessage);

// Types `keys` into the focused widget; messages go to message boxes captioned
// "SendKeys". Returns what ParseSendKeys returns.
bool SendKeys(const QString &keys);

// Test seam: while set, SendKeys hands the strokes to the sink instead of
// queueing key events. Pass an empty function to restore the events.
using TSendKeysSink = std::function<void(const TKeyStroke &stroke)>;
void SetSendKeysSink(TSendKeysSink sink);

// Sends the Qt key event of one stroke to `receiver` now. Strokes of modifier
// keys are sent as Qt's Shift/Control/Alt key events.
void DispatchKeyStroke(const TKeyStroke &stroke, QObject *receiver);
