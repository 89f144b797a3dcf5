#pragma once

// Generated documents of one user (protocols, calculation logs): a folder only the user can enter, and
// files written there without following a link an attacker may have planted in their place.

#include <QByteArray>
#include <QString>

// "<VELMAROD_HOME>/<name>" when that variable is set (tests, make run), else "<cache home>/Velmarod/<name>".
// Created with owner-only rights; raises Exception when it cannot be made or is a link.
QString PrivateOutputFolder(const QString &name);

// Replaces `fileName` (a plain name inside `folder`) with `bytes`; a link in its place is removed, not
// followed. Raises Exception with the system's reason when it cannot be written.
void WritePrivateFile(const QString &folder, const QString &fileName, const QByteArray &bytes);
