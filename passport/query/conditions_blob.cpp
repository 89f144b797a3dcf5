/*
 * Converts the condition lines of a query page to a byte record and back. The writer emits
 * length-prefixed pieces in a fixed order, and the reader takes them in the same order through a
 * cursor that checks the bytes left before each step. Stored lines are matched to the current
 * field names by a forward walk, so both sides must keep the lines in the same order.
 */
#include "passport/query/conditions_blob.h"

#include "platform/text/cp1251.h"

#include <QtEndian>

EBadQuery::EBadQuery()
    : Exception(QStringLiteral("Ошибка чтения запроса"))
{}

namespace {

// The byte order is fixed, so the record reads the same on any processor.
void AppendLength(QByteArray &bytes, qsizetype length)
{
    char buffer[4];
    qToLittleEndian<qint32>(qint32(length), buffer);
    bytes.append(buffer, 4);
}

void AppendText(QByteArray &bytes, const QString &text)
{
    const QByteArray encoded = Cp1251Encode(text);
    // The prefix counts the encoded bytes, which is what the reader steps over.
    AppendLength(bytes, encoded.size());
    bytes.append(encoded);
}

// Reads the parts of a page in order; every read that the bytes left cannot satisfy raises.
class TBlobReader
{
public:
    explicit TBlobReader(QByteArrayView bytes)
        : m_bytes(bytes)
    {}

    qsizetype Left() const { return m_bytes.size() - m_position; }

    qint32 Length()
    {
        if (Left() < 4)
            throw EBadQuery();
        const qint32 value = qFromLittleEndian<qint32>(m_bytes.data() + m_position);
        m_position += 4;
        if (value < 0)
            throw EBadQuery();
        return value;
    }

    QString Text(qint32 length)
    {
        // Comparing with what is left, not adding to the position, leaves no sum that could
        // overflow. A negative length has already been refused by Length().
        if (length > Left())
            throw EBadQuery();
        const QString text = Cp1251Decode(m_bytes.sliced(m_position, length));
        m_position += length;
        return text;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_position = 0;
};

} // namespace

QChar FirstUnstorableChar(const QList<TConditionLine> &lines)
{
    for (const TConditionLine &line : lines)
        for (const QChar c : line.Text)
            if (Cp1251Byte(c) < 0)
                return c;
    return QChar();
}

QByteArray WriteConditionsBlob(const QString &tableName, const QList<TConditionLine> &lines)
{
    // Checked before any byte is built, so a refused page produces no partial record.
    const QChar bad = FirstUnstorableChar(lines);
    if (!bad.isNull())
        throw Exception(
            QStringLiteral("Символ \"%1\" нельзя сохранить в условии запроса. Условия не сохранены.").arg(bad));
    QByteArray bytes;
    AppendText(bytes, tableName);
    for (const TConditionLine &line : lines) {
        // A zero text length is the end mark, so writing an empty line would cut off the lines
        // after it.
        if (line.Text.isEmpty())
            continue;
        AppendText(bytes, line.Text);
        AppendText(bytes, line.FieldName);
    }
    AppendLength(bytes, 0);
    return bytes;
}

QStringList ReadConditionsBlob(QByteArrayView blob, const QString &tableName, const QStringList &fieldNames,
                               const TReadLineHandler &onReadLine)
{
    QStringList texts(fieldNames.size());
    if (blob.isEmpty())
        return texts;
    TBlobReader reader(blob);
    if (reader.Left() < 3)
        throw EBadQuery();
    const qint32 nameLength = reader.Length();
    if (nameLength > MaxConditionsTableNameLength)
        throw EBadQuery();
    if (reader.Text(nameLength) != tableName)
        throw EBadQuery();
    int line = 0;
    // Stops at the end mark or once the last field is passed. With fields A, B, C and stored A, C,
    // the first text goes to index 0, B is skipped and stays empty, and C goes to index 2.
    while (line < fieldNames.size()) {
        const qint32 textLength = reader.Length();
        if (textLength == 0)
            break;
        const QString text = reader.Text(textLength);
        const QString fieldName = reader.Text(reader.Length());
        // Runs before the name is matched, so the handler also hears of the line that then ends
        // the reading.
        if (onReadLine)
            onReadLine(fieldName, text);
        while (line < fieldNames.size() && fieldNames.at(line) != fieldName)
            ++line;
        // A field that no later line has: the page's descriptions changed since; the rest is dropped.
        if (line >= fieldNames.size())
            break;
        texts[line] = text;
        // Moving past the filled line lets a repeated field name take the next line of that name.
        ++line;
    }
    return texts;
}
