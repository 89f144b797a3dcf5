/*
 * Collects the path of the selected node word by word as the levels save themselves, and converts
 * it to and from its stored bytes.
 */
#include "passport/navigator/level_position.h"

#include <QtEndian>

void TLevelPosition::WriteRow(int depth, qint32 rowKey, qint32 gridColumn)
{
    if (depth < 0 || depth + 1 >= WordCount)
        return;
    // A zero stop depth marks the first writer. WriteRow(2, ...) sets the depth to 2 and fills
    // word 3; a later WriteRow(1, ...) only fills word 2.
    if (Words[0] == 0 && depth > 0) {
        Words[0] = depth;
        Words[8] = gridColumn;
    }
    Words[std::size_t(depth + 1)] = rowKey;
}

QByteArray TLevelPosition::ToBytes() const
{
    QByteArray bytes(ByteSize, '\0');
    for (int i = 0; i < WordCount; ++i)
        qToLittleEndian<qint32>(Words[std::size_t(i)], bytes.data() + 4 * i);
    return bytes;
}

std::optional<TLevelPosition> TLevelPosition::FromBytes(const QByteArray &bytes)
{
    if (bytes.size() != ByteSize)
        return std::nullopt;
    TLevelPosition position;
    for (int i = 0; i < WordCount; ++i)
        position.Words[std::size_t(i)] = qFromLittleEndian<qint32>(bytes.constData() + 4 * i);
    if (position.StopDepth() < 0 || position.StopDepth() > MaxDepth)
        return std::nullopt;
    return position;
}
