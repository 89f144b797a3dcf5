#pragma once

// Generated documents of one user (passport documents, protocols, calculation logs): a folder only the user can
// enter, and files written without following a link an attacker may have planted in their place.

#include <QByteArray>
#include <QString>

// "<VELMAROD_HOME>/<name>" when that variable is set (tests, make run), else "<cache home>/Velmarod/<name>".
// Created with owner-only rights; raises Exception when it cannot be made or is a link.
QString PrivateOutputFolder(const QString &name);
// The same path, not made or checked.
QString PrivateOutputRoot(const QString &name);
// Makes `folder` when missing; raises when it is a link or a file, another user's, or cannot be closed to others.
void EnsurePrivateFolder(const QString &folder);

// Replaces `fileName` (a plain name inside `folder`) with `bytes`; a link in its place is removed, not
// followed. Raises Exception with the reason (WriteFailureCause) when it cannot be written.
void WritePrivateFile(const QString &folder, const QString &fileName, const QByteArray &bytes);

// The default folder of the passport documents: the private output folder "doc" (not made here).
QString DefaultDocumentFolder();
// Makes the documents' folder ready: the default one as a private folder (EnsurePrivateFolder), any other made
// when missing. Raises Exception naming the folder when a link or a file stands in its place.
void EnsureDocumentFolder(const QString &folder);

// The default folder of the HTML documents: the private output folder "html" (not made here).
QString DefaultHtmlFolder();
// The same for a folder of HTML documents: the default one private, any other made when missing; a link or a file in
// its place is refused.
void EnsureHtmlFolder(const QString &folder);

// Replaces the document `path` with `bytes` through a temporary file beside it renamed over it, so a failure never
// leaves half a file and a link planted meanwhile is replaced, never followed. A link standing in the place of the
// document or of its folder is refused: Exception naming it.
// A write that fails names its cause (WriteFailureCause); the document that stood there stays as it was.
void ReplaceDocumentFile(const QString &path, const QByteArray &bytes);

// Why a file in `folder` could not be made or written, in Russian, from the system's error number: no space, no
// permission, a folder missing and the like; the system's own text for a rare one.
QString WriteFailureCause(int error, const QString &folder);

// Tests: the next writes of the files' bytes fail with this error number as a full or failing disk makes them
// (0: they write again).
void SetWriteFaultForTest(int error);
