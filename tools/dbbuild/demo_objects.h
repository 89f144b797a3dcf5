#pragma once

// The pictures and documents of the demonstration database. The builder draws the pictures itself (data/
// holds text only) into a folder beside the database and names them by absolute path in BrdObj rows of
// kind "G"; the documents of kind "O" are made from the bridge's own rows and stored whole in BrdOle.
// Needs a QGuiApplication for the captions' fonts.

#include <QByteArray>
#include <QString>

class TDatabase;

// The folder of the picture files beside a demonstration database in DatabaseFolder.
QString DemoPictureFolder(const QString &databaseFolder);

// A stored document as the object view reads it from BrdOle.Ole_Data: the magic "VLMDOC1" and a 0 byte;
// the length of the file name in UTF-8 bytes (uint16, little endian) and the name (with its extension,
// without a folder); the length of the MIME type and the type (ASCII); then the file's bytes as they are.
// Throws Exception when the name or the type does not fit its length.
QByteArray EncodeDemoDocumentBlob(const QString &fileName, const QByteArray &mimeType, const QByteArray &content);

// Draws the pictures into PictureFolder (made when missing, files of the same name replaced) and adds
// their BrdObj rows and the documents with their BrdOle rows to the demo bridges of Database. Every path
// is checked against the size of Obj_Source before anything is written: a longer one is refused
// (Exception), never cut. A file that cannot be written throws Exception, a row EDatabaseError.
void AddDemoObjects(TDatabase &database, const QString &pictureFolder);
