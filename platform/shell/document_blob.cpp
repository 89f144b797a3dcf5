/*
 * Packs a document's name, MIME type and contents into one byte array and unpacks it again.
 * Encoding writes the magic, two length-prefixed parts and then the raw contents; decoding checks
 * the magic and reads in the same order, moving one shared position forward. The contents carry no
 * length of their own, so they run to the end of the BLOB. A separate test searches the start of a
 * BLOB for the compound-file signature.
 */
#include "platform/shell/document_blob.h"

#include "platform/base/exceptions.h"

#include <limits>

namespace {

constexpr int MaxPartLength = std::numeric_limits<quint16>::max();

void AppendPart(QByteArray &blob, const QByteArray &part)
{
    // The cast keeps 16 bits, so the caller must check the size against MaxPartLength first. A
    // size of 300 (0x012C) is stored as the bytes 2C 01.
    const auto length = quint16(part.size());
    blob.append(char(length & 0xFF));
    blob.append(char(length >> 8));
    blob.append(part);
}

// Reads a length-prefixed part at `pos`; false when the BLOB ends first.
bool ReadPart(const QByteArray &blob, qsizetype &pos, QByteArray &part)
{
    if (blob.size() - pos < 2)
        return false;
    const int length = quint8(blob.at(pos)) | (quint8(blob.at(pos + 1)) << 8);
    pos += 2;
    if (blob.size() - pos < length)
        return false;
    part = blob.mid(pos, length);
    pos += length;
    return true;
}

QString BaseName(const QString &name)
{
    QString result = name;
    // lastIndexOf() gives -1 for a missing separator, so the maximum is the last one of either
    // kind: "a\b/c.txt" becomes "c.txt".
    const qsizetype slash = std::max(result.lastIndexOf(u'/'), result.lastIndexOf(u'\\'));
    if (slash >= 0)
        result = result.mid(slash + 1);
    return result;
}

} // namespace

QByteArray DocumentBlobMagic()
{
    return QByteArray("VLMDOC1", 8); // with its trailing 0
}

QByteArray EncodeDocumentBlob(const QString &name, const QString &mime, const QByteArray &bytes)
{
    const QByteArray nameBytes = BaseName(name).toUtf8();
    const QByteArray mimeBytes = mime.toLatin1();
    // The limit counts encoded bytes, not characters: a Cyrillic letter takes two bytes in UTF-8.
    if (nameBytes.size() > MaxPartLength || mimeBytes.size() > MaxPartLength)
        throw EConvertError(QStringLiteral("Слишком длинное имя или тип документа."));
    QByteArray blob;
    blob.reserve(8 + 4 + nameBytes.size() + mimeBytes.size() + bytes.size());
    blob.append(DocumentBlobMagic());
    AppendPart(blob, nameBytes);
    AppendPart(blob, mimeBytes);
    blob.append(bytes);
    return blob;
}

std::optional<TDocumentBlob> DecodeDocumentBlob(const QByteArray &blob)
{
    if (!blob.startsWith(DocumentBlobMagic()))
        return std::nullopt;
    qsizetype pos = DocumentBlobMagic().size();
    QByteArray nameBytes;
    QByteArray mimeBytes;
    if (!ReadPart(blob, pos, nameBytes) || !ReadPart(blob, pos, mimeBytes))
        return std::nullopt;
    TDocumentBlob document;
    document.Name = QString::fromUtf8(nameBytes);
    document.Mime = QString::fromLatin1(mimeBytes);
    document.Bytes = blob.mid(pos);
    return document;
}

bool IsCompoundFileBlob(const QByteArray &blob)
{
    static const QByteArray signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // The slice is long enough to hold a signature that starts exactly at offset
    // CompoundFileSearchSpan.
    const qsizetype at = blob.left(CompoundFileSearchSpan + signature.size()).indexOf(signature);
    return at >= 0 && at <= CompoundFileSearchSpan;
}
