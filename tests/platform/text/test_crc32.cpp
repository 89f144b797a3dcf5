/*
 * Checks the checksum class over memory and over files. Known strings pin down the absolute
 * values, while larger generated buffers compare whole, piecewise and file calculation, which must
 * all agree. Files that cannot be read must give an error code and a zero value.
 */
#include "platform/text/crc32.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The plain CRC-32 of the byte string (the usual check values) as the program's checksum.
std::uint32_t Mixed(std::uint32_t plainCrc)
{
    // Empty input has a plain CRC of 0, and 0 XOR the constant is the constant itself.
    return plainCrc ^ TCRC32::MixingConstant;
}

// Without the i / 251 term the bytes would repeat every 256. With it, byte 0 is 0 but byte 256 is
// (1792 + 1) & 0xFF = 1, so pieces read twice or out of order are likely to show.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

class TestCrc32 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownValues_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("plainCrc");
        QTest::newRow("empty input: the constant alone") << QByteArray() << quint32(0x00000000);
        QTest::newRow("check string 123456789") << QByteArray("123456789") << quint32(0xCBF43926);
        QTest::newRow("one byte") << QByteArray("a") << quint32(0xE8B7BE43);
        QTest::newRow("pangram") << QByteArray("The quick brown fox jumps over the lazy dog") << quint32(0x414FA339);
        // The length is explicit because the text holds a zero byte, where a plain conversion
        // would stop.
        QTest::newRow("high bytes") << QByteArray("\xFF\x00\x80", 3) << quint32(0xAC616EDF);
    }
    void knownValues()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, plainCrc);
        TCRC32 crc;
        QCOMPARE(crc.CalcBuffer(bytes.constData(), std::size_t(bytes.size())), Mixed(plainCrc));
        // The result is returned and also stays in Value.
        QCOMPARE(crc.Value, Mixed(plainCrc));
    }

    void piecesGiveTheWholeBuffer()
    {
        const QByteArray bytes = Pattern(70000);
        TCRC32 whole;
        const std::uint32_t expected = whole.CalcBuffer(bytes.constData(), std::size_t(bytes.size()));

        TCRC32 pieces;
        // Calculating in pieces needs Init before the first Update and Final after the last; until
        // then Value is a running state, not the checksum.
        pieces.Init();
        QCOMPARE(pieces.Value, 0xFFFFFFFFu);
        // 70000 bytes make 70 equal pieces; the minimum keeps the last one inside the buffer if
        // the size changes.
        for (int done = 0; done < bytes.size(); done += 1000)
            pieces.Update(bytes.constData() + done, std::size_t(std::min<qsizetype>(1000, bytes.size() - done)));
        pieces.Final();
        QCOMPARE(pieces.Value, expected);
    }

    void fileEqualsBuffer_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty file") << 0;
        // The sizes lie on both sides of the 65520-byte block edge. The largest, 200001, is three
        // full blocks and 3441 bytes more.
        QTest::newRow("one block less a byte") << 65519;
        QTest::newRow("exactly one block") << 65520;
        QTest::newRow("one byte into a second block") << 65521;
        QTest::newRow("several blocks") << 200001;
    }
    void fileEqualsBuffer()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Scores.Dat"));
        const QByteArray bytes = Pattern(size);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), qint64(size));
        // Closing flushes buffered bytes, so CalcFile sees the whole file.
        out.close();

        TCRC32 buffer;
        TCRC32File file;
        QCOMPARE(file.CalcFile(path), int(ioSuccess));
        QCOMPARE(file.Value, buffer.CalcBuffer(bytes.constData(), std::size_t(bytes.size())));
    }

    void unreadableFileGivesItsCode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("missing file") << QStringLiteral("none.dat") << int(ioFileNotFound);
        // A missing folder on the way gives the same code as a missing file.
        QTest::newRow("missing folder") << QStringLiteral("none/SafeSpeed.Dat") << int(ioFileNotFound);
        QTest::newRow("a folder, not a file") << QStringLiteral("folder") << int(ioAccessDenied);
    }
    void unreadableFileGivesItsCode()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        TCRC32File file;
        // A leftover value is planted so that the zero below proves the failed call cleared it.
        file.Value = 12345;
        QCOMPARE(file.CalcFile(dir.filePath(name)), code);
        QCOMPARE(file.Value, 0u);
    }
};

QTEST_GUILESS_MAIN(TestCrc32)
#include "test_crc32.moc"
