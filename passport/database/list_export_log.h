#pragma once

// The statements of a list export as they run, for the benchmark that runs them again on their own.

#include <QString>
#include <QVariantList>

#include <functional>

// `onTarget`: the statement ran on the target's connection, else on the source's.
using TListExportLog = std::function<void(bool onTarget, const QString &sql, const QVariantList &params)>;
// Every later export reports its statements to `log` (none: empty).
void SetListExportLog(TListExportLog log);
