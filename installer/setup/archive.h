#pragma once

// Unpacking the distribution's archives in-process. Every entry must be a relative path without ".." whose
// folders are real folders under the target; links are refused, so nothing is written outside the target.

#include "platform/base/exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>

class EInstallError : public Exception
{
public:
    using Exception::Exception;
};

// What an installation run made, in the order made, so that a failure can take it back. A file that is to be
// replaced is first moved aside beside itself; a failure puts it back, success removes the moved copy.
class TMadeList
{
public:
    // Notes `path` when it does not exist yet (call before making it).
    void NoteNew(const QString &path, bool exists);
    void Note(const QString &path);
    // Before `path` is written: an existing file is moved aside (raises EInstallError when it cannot be), a
    // missing one is noted as new. A file this run made itself is simply replaced.
    void PrepareWrite(const QString &path);
    // Removes what was noted, newest first (files, then the folders left empty), and puts the files moved aside
    // back. Returns the paths it could not remove or put back.
    QStringList Undo();
    // The installation stands: the files moved aside go.
    void Commit();
    const QStringList &Paths() const { return m_paths; }
    // The files that were moved aside (and that Undo puts back).
    QStringList Replaced() const;

private:
    struct TStep
    {
        QString Path;
        QString Aside; // empty: Path was made by this run
    };
    QList<TStep> m_steps;
    QStringList m_paths;
};

// Unpacks `archive` into `target` (an existing folder). Raises EInstallError naming the archive and the entry
// when an entry is unsafe or cannot be read or written; what was written stays noted in `made`.
void UnpackArchive(const QString &archive, const QString &target, TMadeList &made);
