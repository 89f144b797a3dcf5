#pragma once

// The nested hourglass. Only the outermost Begin/End pair changes the cursor,
// so nested long operations keep one hourglass and the cursor shown before the
// outermost call comes back. Callers pair them in protected blocks (or use
// TWaitCursor).

void BeginWaitCursor();
// Never goes below zero.
void EndWaitCursor();
int BusyCursorCount();

class TWaitCursor
{
public:
    TWaitCursor() { BeginWaitCursor(); }
    ~TWaitCursor() { EndWaitCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};
