#pragma once

// The stored navigation position: nine signed 32-bit words, 36 bytes
// little-endian in the settings. Word 0 is the stop depth (the depth of the
// selected node, 1 to 5; 0 = nothing to restore), words 1 to 5 the ids along
// the path at depths 1 to 5, word 6 the tag of the active page of the
// selected record, word 7 the key of the current row on that page and word 8
// the selected grid column (or current editor line) of the selected level.

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <optional>

struct TLevelPosition
{
    static constexpr int WordCount = 9;
    static constexpr int ByteSize = WordCount * 4;
    static constexpr int MaxDepth = 5;

    std::array<qint32, WordCount> Words{};

    qint32 StopDepth() const noexcept { return Words[0]; }
    bool IsEmpty() const noexcept { return Words[0] == 0; }

    // The level that was selected (the first to save) writes its depth and
    // the grid column; each level writes the key of its current row into the
    // word of the next depth.
    void WriteRow(int depth, qint32 rowKey, qint32 gridColumn);

    QByteArray ToBytes() const;
    // None for a stored value of another length or with a stop depth outside 0..5.
    static std::optional<TLevelPosition> FromBytes(const QByteArray &bytes);

    bool operator==(const TLevelPosition &other) const = default;
};
static_assert(TLevelPosition::ByteSize == 36);
