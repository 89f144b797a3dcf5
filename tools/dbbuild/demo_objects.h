#pragma once

// The pictures and documents of the demonstration database. The builder draws the pictures itself (data/
// holds text only) into a folder beside the database and names them by their path relative to the
// database's folder in BrdObj rows of kind "G" (the program finds them under the working database's
// folder, so a copied database shows its own); the documents of kind "O" are made from the bridge's own rows and stored
// whole in BrdOle. Needs a QGuiApplication for the captions' fonts.

#include <QByteArray>
#include <QString>

class TDatabase;

// The folder of the picture files beside a demonstration database in DatabaseFolder.
QString DemoPictureFolder(const QString &databaseFolder);

// Draws the pictures into DemoPictureFolder(DatabaseFolder) (made when missing, files of the same name
// replaced) and adds their BrdObj rows and the documents with their BrdOle rows to the demo bridges of
// Database. Every stored name is checked against the size of Obj_Source before anything is written: a
// longer one is refused (Exception), never cut. A file that cannot be written throws Exception, a row
// EDatabaseError.
void AddDemoObjects(TDatabase &database, const QString &databaseFolder);
