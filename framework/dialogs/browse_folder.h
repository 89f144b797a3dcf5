#pragma once

// The folder choice: a dialog of folders only, modal for the whole program,
// titled `title`, with `path` preselected when it names an existing folder.
// Returns true with `path` set to the chosen folder; false leaves it as it was.

#include <QString>

#include <functional>

bool BrowseForFolder(const QString &title, QString &path);

// Test seam: while set, BrowseForFolder asks the chooser instead of showing
// the dialog and returns its answer. An empty function restores the dialog.
using TFolderChooser = std::function<bool(const QString &title, QString &path)>;
void SetFolderChooser(TFolderChooser chooser);
