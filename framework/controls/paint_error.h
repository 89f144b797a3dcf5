#pragma once

// For the controls of this folder that paint through the form's handlers:
// painting must go on whatever a handler raised; the error is logged instead.

#include <QtGlobal>

#include <exception>

// Call only inside a catch block.
inline void LogPaintError(const char *where)
{
    try {
        throw;
    } catch (const std::exception &e) {
        qWarning("%s: %s", where, e.what());
    } catch (...) {
        qWarning("%s: unknown error", where);
    }
}
