#pragma once

// The seams app/ fills before the first window opens. Each owner declares its
// own with a static TRequiredSeam next to where it keeps it; the start checks
// them all once, so a command never meets an empty one.

#include <QStringList>

class TRequiredSeam
{
public:
    using TIsSet = bool (*)();
    TRequiredSeam(const char *name, TIsSet isSet);
};

// The names of the declared seams still empty, in declaration order.
QStringList MissingRequiredSeams();
