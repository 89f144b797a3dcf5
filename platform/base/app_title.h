#pragma once

// The application title that the program's windows and messages use; until it is set, the
// application's name.

#include <QString>

QString ApplicationTitle();
void SetApplicationTitle(const QString &title);
