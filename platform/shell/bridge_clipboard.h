#pragma once

// The bridge clipboard: marked bridges cut or copied from one view and pasted
// into another, in this copy of the program or another one on the same
// database. The block travels under a MIME type of our own, with the caller's
// description of the bridges as plain text and a third entry naming the
// database the bridge numbers belong to.
//
// The block (little-endian, 20 + 4·n bytes for n bridges): kind (1 byte),
// 3 bytes of padding, single, source list, source road and count (signed
// 32-bit each), then the n bridge numbers. Main thread only.

#include <QByteArray>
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

// The most numbers a block read from the clipboard may hold; a larger one is refused.
inline constexpr qint32 MaxBridgeBlockCount = 100000;

struct TBridgeClipRec
{
    quint8 Kind = 0;
    qint32 Single = -1;     // the bridge when there is exactly one, else -1
    qint32 SourceList = -1; // the bridge list they came from, -1 for none
    qint32 SourceRoad = -1; // the road they came from, -1 for none
    QList<qint32> Bridges;  // in the order given; read from a block, each number once
    qint32 Count = 0;       // read from a block: the numbers it holds, repeats included

    bool IsCut() const noexcept { return Kind == bckCutOne || Kind == bckCutSeveral; }
    // A block of more than MaxBridgeBlockCount numbers: its numbers are not read.
    bool TooLarge() const noexcept { return Count > MaxBridgeBlockCount; }
};

// The formats "Velmarod Bridge" (exactly one bridge) and "Velmarod Bridges" (any other number).
inline constexpr char BridgeMimeType[] = "application/x-velmarod-bridge";
inline constexpr char BridgesMimeType[] = "application/x-velmarod-bridges";
// The source database: its number (unsigned 32-bit, little-endian), then its folder in UTF-8.
inline constexpr char BridgeSourceMimeType[] = "application/x-velmarod-bridge-source";

// The block of the record; its count is the number of bridges.
QByteArray EncodeBridgeBlock(const TBridgeClipRec &rec);
// The record of a block, or none when the block is not one: kinds 1 and 2 need
// at least 24 bytes, count 1 and single equal to the first number; kinds 3 and
// 4 a count of at least 1 and 20 + 4·count bytes. Bytes past the block are ignored.
// A number given again is dropped; above MaxBridgeBlockCount numbers none is read
// (TooLarge), so that a huge block from another program costs nothing to look at.
std::optional<TBridgeClipRec> DecodeBridgeBlock(const QByteArray &block);

class TClipboardBridge
{
public:
    void CutBridges(const QList<qint32> &ids, qint32 sourceList, qint32 sourceRoad, const QString &text);
    void CopyBridges(const QList<qint32> &ids, qint32 sourceList, qint32 sourceRoad, const QString &text);
    // Kind 1 or 2 for one bridge, 3 or 4 for several; an empty list leaves the clipboard alone.
    void PutBridges(bool cut, const QList<qint32> &ids, qint32 sourceList, qint32 sourceRoad, const QString &text);
    // The clipboard's bridge block; none when it holds none (or one of another working database).
    std::optional<TBridgeClipRec> GetBridges() const;
    // The description that came with the block; empty without one.
    QString Text() const;
    // Empties the clipboard while it still holds our block; anything else on it is left alone.
    void ClearBridges();

    // The working database whose bridges the clipboard carries: its number and folder while one is open;
    // number 0 and an empty folder when none is (then no block is offered).
    void SetWorkingDatabase(quint32 number, const QString &folder);
    quint32 WorkingDatabaseNumber() const noexcept { return m_number; }
    QString WorkingDatabaseFolder() const { return m_folder; }

private:
    bool FromWorkingDatabase(const QByteArray &source) const;

    quint32 m_number = 0;
    QString m_folder;
};

TClipboardBridge *ClipboardBridge();
