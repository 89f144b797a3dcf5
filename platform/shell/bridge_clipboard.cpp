/*
 * Marked bridges become a byte block plus a tag naming their database, and both go onto the system
 * clipboard beside plain text. Cutting and copying share one writer and differ only in the kind
 * byte; neither touches the bridges themselves. Reading back goes through GetBridges(), which
 * matches the tag against the working database before it decodes the block. SetWorkingDatabase()
 * must therefore have been given a folder first, and the number and folder it stores are also what
 * the writer puts into the tag.
 */
#include "platform/shell/bridge_clipboard.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QtEndian>

namespace {

constexpr qsizetype HeaderSize = 20;
constexpr qsizetype OffsetSingle = 4;
constexpr qsizetype OffsetSourceList = 8;
constexpr qsizetype OffsetSourceRoad = 12;
constexpr qsizetype OffsetCount = 16;

// Byte by byte through at(): the caller has checked the length.
qint32 ReadInt(const QByteArray &block, qsizetype offset)
{
    quint32 value = 0;
    // Starts at the highest byte, so bytes 2C 01 00 00 give 0x012C = 300 on a host of either byte
    // order.
    for (qsizetype i = 3; i >= 0; --i)
        value = (value << 8) | quint8(block.at(offset + i));
    return qint32(value);
}

void WriteInt(QByteArray &block, qsizetype offset, qint32 value)
{
    // Nothing checks the length here: the block must already reach offset + 4.
    qToLittleEndian<qint32>(value, block.data() + offset);
}

// One spelling per folder, so that the same database compares equal.
QString CleanFolder(const QString &folder)
{
    // "/data/./roads/" and "/data/roads" both give "/data/roads"; empty stays empty, the mark of
    // no open database.
    return folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QByteArray EncodeSource(quint32 number, const QString &folder)
{
    QByteArray source(4, '\0');
    qToLittleEndian<quint32>(number, source.data());
    return source + folder.toUtf8();
}

QClipboard *SystemClipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

QByteArray EncodeBridgeBlock(const TBridgeClipRec &rec)
{
    const qsizetype count = rec.Bridges.size();
    // Sized in full before the writes below; the zero fill also settles the padding bytes. Three
    // bridges take 32 bytes.
    QByteArray block(HeaderSize + 4 * count, '\0');
    block[0] = char(rec.Kind);
    WriteInt(block, OffsetSingle, rec.Single);
    WriteInt(block, OffsetSourceList, rec.SourceList);
    WriteInt(block, OffsetSourceRoad, rec.SourceRoad);
    WriteInt(block, OffsetCount, qint32(count));
    for (qsizetype i = 0; i < count; ++i)
        WriteInt(block, HeaderSize + 4 * i, rec.Bridges.at(i));
    return block;
}

std::optional<TBridgeClipRec> DecodeBridgeBlock(const QByteArray &block)
{
    // Anyone may put data under our types: every length is checked before it is read.
    if (block.size() < HeaderSize)
        return std::nullopt;
    TBridgeClipRec rec;
    rec.Kind = quint8(block.at(0));
    rec.Single = ReadInt(block, OffsetSingle);
    rec.SourceList = ReadInt(block, OffsetSourceList);
    rec.SourceRoad = ReadInt(block, OffsetSourceRoad);
    const qint32 count = ReadInt(block, OffsetCount);
    switch (rec.Kind) {
    case bckCutOne:
    case bckCopyOne:
        // The size test must come first, as it keeps the read of the first number inside the
        // block.
        if (block.size() < HeaderSize + 4 || count != 1 || rec.Single != ReadInt(block, HeaderSize))
            return std::nullopt;
        break;
    case bckCutSeveral:
    case bckCopySeveral:
        // In 64 bits: 4·count of a 32-bit count cannot overflow there.
        if (count < 1 || qint64(block.size()) < qint64(HeaderSize) + 4 * qint64(count))
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    // Must be set before TooLarge(), which looks at it. At 100001 the record goes back with
    // Bridges empty, so callers have to ask TooLarge() before using the list.
    rec.Count = count;
    if (rec.TooLarge())
        return rec;
    // Numbers 7, 9, 7 give Bridges 7, 9 while Count stays 3.
    QSet<qint32> seen;
    seen.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        const qint32 bridge = ReadInt(block, HeaderSize + 4 * qsizetype(i));
        if (!seen.contains(bridge)) {
            seen.insert(bridge);
            rec.Bridges << bridge;
        }
    }
    return rec;
}

void TClipboardBridge::CutBridges(const QList<qint32> &ids, qint32 sourceList, qint32 sourceRoad, const QString &text)
{
    PutBridges(true, ids, sourceList, sourceRoad, text);
}

void TClipboardBridge::CopyBridges(const QList<qint32> &ids, qint32 sourceList, qint32 sourceRoad, const QString &text)
{
    PutBridges(false, ids, sourceList, sourceRoad, text);
}

void TClipboardBridge::PutBridges(bool cut, const QList<qint32> &ids, qint32 sourceList, qint32 sourceRoad,
                                  const QString &text)
{
    QClipboard *clipboard = SystemClipboard();
    // A block without bridges could never be pasted; the user's clipboard is worth more.
    if (!clipboard || ids.isEmpty())
        return;
    const bool one = ids.size() == 1;
    TBridgeClipRec rec;
    rec.Kind = one ? (cut ? bckCutOne : bckCopyOne) : (cut ? bckCutSeveral : bckCopySeveral);
    rec.Single = one ? ids.front() : -1;
    rec.SourceList = sourceList;
    rec.SourceRoad = sourceRoad;
    rec.Bridges = ids;
    auto *data = new QMimeData;
    data->setData(QLatin1String(one ? BridgeMimeType : BridgesMimeType), EncodeBridgeBlock(rec));
    data->setData(QLatin1String(BridgeSourceMimeType), EncodeSource(m_number, m_folder));
    data->setText(text);
    // The clipboard takes ownership of the data, so it is not deleted here.
    clipboard->setMimeData(data);
}

std::optional<TBridgeClipRec> TClipboardBridge::GetBridges() const
{
    const QClipboard *clipboard = SystemClipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    // Without the folder test, a block put while no database was open (number 0, empty folder)
    // would match that same state.
    if (!data || m_folder.isEmpty() || !FromWorkingDatabase(data->data(QLatin1String(BridgeSourceMimeType))))
        return std::nullopt;
    const QString single = QLatin1String(BridgeMimeType);
    // With neither format present data() is empty, which the decoder refuses as shorter than a
    // header.
    return DecodeBridgeBlock(data->data(data->hasFormat(single) ? single : QLatin1String(BridgesMimeType)));
}

QString TClipboardBridge::Text() const
{
    if (!GetBridges())
        return {};
    // A block was just found, so the clipboard pointer cannot be null here.
    const QMimeData *data = SystemClipboard()->mimeData();
    return data ? data->text() : QString();
}

void TClipboardBridge::ClearBridges()
{
    if (GetBridges())
        SystemClipboard()->clear();
}

void TClipboardBridge::SetWorkingDatabase(quint32 number, const QString &folder)
{
    m_folder = CleanFolder(folder);
    // An empty folder forces the number to 0, whatever was passed.
    m_number = m_folder.isEmpty() ? 0 : number;
}

bool TClipboardBridge::FromWorkingDatabase(const QByteArray &source) const
{
    if (source.size() < 4)
        return false;
    const quint32 number = qFromLittleEndian<quint32>(source.constData());
    // Both parts must agree: the same number under another folder is a different database.
    return number == m_number && CleanFolder(QString::fromUtf8(source.mid(4))) == m_folder;
}

TClipboardBridge *ClipboardBridge()
{
    static TClipboardBridge clipboard;
    return &clipboard;
}
