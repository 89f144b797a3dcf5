#pragma once

// The bridge clipboard: marked bridges cut or copied from one view and pasted
// into another, in this copy of the program or another one on the same
// database. The block travels under a MIME type of our own, with the caller's
// description of the bridges as plain text.

#include <QList>
#include <QString>

#include <optional>

// The block's kinds.
enum TBridgeClipKind : quint8
{
    bckCutOne = 1,
    bckCopyOne = 2,
    bckCutSeveral = 3,
    bckCopySeveral = 4,
};

struct TBridgeClipRec
{
    quint8 Kind = 0;
    qint32 Single = -1;     // the bridge when there is exactly one, else -1
    qint32 SourceList = -1; // the bridge list they came from, -1 for none
    qint32 SourceRoad = -1; // the road they came from, -1 for none
    QList<qint32> Bridges;  // in the order given
};

class TClipboardBridge
{
public:
    void CutBridges(const QList<qint32> &ids, qint32 sourceList, qint32 sourceRoad, const QString &text);
    void CopyBridges(const QList<qint32> &ids, qint32 sourceList, qint32 sourceRoad, const QString &text);
    // The clipboard's bridge block; none when it holds none (or one of another working database).
    std::optional<TBridgeClipRec> GetBridges() const;
    // The description that came with the block.
    QString Text() const;
    // Empties the clipboard while it still holds our block; anything else on it is left alone.
    void ClearBridges();
};

TClipboardBridge *ClipboardBridge();
