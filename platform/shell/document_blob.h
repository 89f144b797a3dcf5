#pragma once

// The stored form of a document kept in a BLOB field: a header with the file's
// name and type, then the file's bytes.
//
//   bytes 0..7  "VLMDOC1" and one 0 byte
//   uint16 LE   length of the file name in UTF-8 bytes, then those bytes (name with extension, no folder)
//   uint16 LE   length of the MIME type in bytes, then those bytes (ASCII)
//   the rest    the file's bytes
//
// The demonstration-data builder writes the same layout; keep both in step.

#include <QByteArray>
#include <QString>

#include <optional>

struct TDocumentBlob
{
    QString Name;
    QString Mime;
    QByteArray Bytes;
};

// The header's magic, 8 bytes with the trailing 0.
QByteArray DocumentBlobMagic();

// The BLOB of a document. The name loses any folder; a name or type longer than
// the header can hold raises EConvertError.
QByteArray EncodeDocumentBlob(const QString &name, const QString &mime, const QByteArray &bytes);

// The document in a BLOB; nothing when the BLOB is not one (another format, cut short).
std::optional<TDocumentBlob> DecodeDocumentBlob(const QByteArray &blob);

// True when the BLOB holds an OLE object storage: the compound-file
// signature D0 CF 11 E0 A1 B1 1A E1 at the start or after a short header of the
// container that wrote it (within the first CompoundFileSearchSpan bytes).
bool IsCompoundFileBlob(const QByteArray &blob);
constexpr int CompoundFileSearchSpan = 256;
