#pragma once

// Unpacking the distribution's archives in-process. Every entry must be a relative path without ".." whose
// folders are real folders under the target; links are refused, so nothing is written outside the target.

#include "platform/base/exceptions.h"

#include <QString>
#include <QStringList>

class EInstallError : public Exception
{
public:
    using Exception::Exception;
};

// What an installation run made, in the order made, so that a failure can take it back.
class TMadeList
{
public:
    // Notes `path` when it does not exist yet (call before making it).
    void NoteNew(const QString &path, bool exists);
    void Note(const QString &path) { m_paths.append(path); }
    // Removes what was noted, newest first (files, then the folders left empty).
    void Undo();
    const QStringList &Paths() const { return m_paths; }

private:
    QStringList m_paths;
};

// Unpacks `archive` into `target` (an existing folder). Raises EInstallError naming the archive and the entry
// when an entry is unsafe or cannot be read or written; what was written stays noted in `made`.
void UnpackArchive(const QString &archive, const QString &target, TMadeList &made);
