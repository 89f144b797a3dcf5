/*
 * Sends bridge numbers through the system clipboard and checks which blocks TClipboardBridge gives
 * back. Blocks get there by two routes: the class writes its own through CopyBridges and
 * CutBridges, or RawBlock and PutRaw lay down bytes by hand beside a stamp from Source that names
 * a database. GetBridges then has to accept a well-formed block of the working database and refuse
 * the rest, while DecodeBridgeBlock is tried on bytes alone. The clipboard is shared state, so
 * init empties it and sets the working database again before each test and each data row.
 */
#include "platform/shell/bridge_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

namespace {

const QString Folder = QStringLiteral("/srv/velmarod/base");
// The four bytes all differ, so a stamp stored in the wrong byte order cannot match by accident.
constexpr quint32 Number = 0x1A2B3C4D;

// A block as another program might write it: the header fields as given, then the numbers.
QByteArray RawBlock(quint8 kind, qint32 single, qint32 count, const QList<qint32> &numbers)
{
    // The header takes 20 bytes: kind at 0, single at 4, two fields of -1 at 8 and 12, count at
    // 16. Bytes 1 to 3 stay zero. Three numbers make 20 + 4 * 3 = 32 bytes.
    QByteArray block(20 + 4 * numbers.size(), '\0');
    block[0] = char(kind);
    qToLittleEndian<qint32>(single, block.data() + 4);
    qToLittleEndian<qint32>(-1, block.data() + 8);
    qToLittleEndian<qint32>(-1, block.data() + 12);
    // The count is a parameter of its own, not numbers.size(), so that a block can claim more or
    // fewer numbers than it carries.
    qToLittleEndian<qint32>(count, block.data() + 16);
    for (qsizetype i = 0; i < numbers.size(); ++i)
        qToLittleEndian<qint32>(numbers.at(i), block.data() + 20 + 4 * i);
    return block;
}

QByteArray Source(quint32 number, const QString &folder)
{
    QByteArray source(4, '\0');
    // The stamp is the number in four little-endian bytes followed directly by the folder in
    // UTF-8, with no length or closing zero.
    qToLittleEndian<quint32>(number, source.data());
    return source + folder.toUtf8();
}

void PutRaw(const char *type, const QByteArray &block, const QByteArray &source)
{
    auto *data = new QMimeData;
    data->setData(QLatin1String(type), block);
    data->setData(QLatin1String(BridgeSourceMimeType), source);
    // Ordinary text goes in beside the block, so a refused block can be told from an empty
    // clipboard: badBlocks expects Text() to be empty although this text is there.
    data->setText(QStringLiteral("мосты"));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

qint32 IntAt(const QByteArray &block, qsizetype offset)
{
    return qFromLittleEndian<qint32>(block.constData() + offset);
}

// The clipboard owns the result, and the pointer may turn invalid as soon as the content changes.
// Fetch it anew after each copy or clear.
const QMimeData *ClipboardData()
{
    return QGuiApplication::clipboard()->mimeData();
}

} // namespace

class TestBridgeClipboard : public QObject
{
    Q_OBJECT
    TClipboardBridge m_clip;

private Q_SLOTS:
    void init()
    {
        QGuiApplication::clipboard()->clear();
        m_clip.SetWorkingDatabase(Number, Folder);
    }

    // One bridge copied: 24 bytes of kind 2 under the one-bridge type, single and the first number alike.
    void copyOneBridge()
    {
        const QString text = QStringLiteral("Мост на км 1+200 а/д Испытательная");
        // The two numbers after the list come back as SourceList and SourceRoad; here the bridge
        // is taken from road 7 and -1 stands in the place of the list.
        m_clip.CopyBridges({41}, -1, 7, text);
        const QMimeData *data = ClipboardData();
        QVERIFY(data);
        QVERIFY(!data->hasFormat(QLatin1String(BridgesMimeType)));
        const QByteArray block = data->data(QLatin1String(BridgeMimeType));
        QCOMPARE(block.size(), 24);
        QCOMPARE(int(block.at(0)), int(bckCopyOne));
        QCOMPARE(IntAt(block, 4), 41);
        QCOMPARE(IntAt(block, 20), 41);
        QCOMPARE(data->text(), text);

        const std::optional<TBridgeClipRec> rec = m_clip.GetBridges();
        QVERIFY(rec);
        QCOMPARE(int(rec->Kind), int(bckCopyOne));
        QCOMPARE(rec->Single, 41);
        QCOMPARE(rec->SourceList, -1);
        QCOMPARE(rec->SourceRoad, 7);
        QCOMPARE(rec->Bridges, QList<qint32>({41}));
        QCOMPARE(m_clip.Text(), text);
    }

    // Three bridges cut: 32 bytes of kind 3 under the several-bridges type, single -1 and count 3.
    void cutThreeBridges()
    {
        m_clip.CutBridges({5, 9, 6}, 3, -1, QStringLiteral("3 моста из списка \"Весна\""));
        const QMimeData *data = ClipboardData();
        QVERIFY(data);
        QVERIFY(!data->hasFormat(QLatin1String(BridgeMimeType)));
        const QByteArray block = data->data(QLatin1String(BridgesMimeType));
        QCOMPARE(block.size(), 32);
        QCOMPARE(int(block.at(0)), int(bckCutSeveral));
        QCOMPARE(IntAt(block, 4), -1);
        QCOMPARE(IntAt(block, 16), 3);

        const std::optional<TBridgeClipRec> rec = m_clip.GetBridges();
        QVERIFY(rec);
        QVERIFY(rec->IsCut());
        QCOMPARE(rec->Single, -1);
        QCOMPARE(rec->SourceList, 3);
        QCOMPARE(rec->SourceRoad, -1);
        // The numbers are out of order on purpose of the check: 5, 9, 6 must come back in the
        // order they were cut, not sorted.
        QCOMPARE(rec->Bridges, QList<qint32>({5, 9, 6}));
    }

    // Blocks any program could put under our types that are no block of bridges.
    void badBlocks_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("block");
        const QByteArray one = BridgeMimeType;
        const QByteArray several = BridgesMimeType;
        QTest::newRow("empty") << one << QByteArray();
        // 19 bytes is one short of the header, so the last byte of the count is missing.
        QTest::newRow("shorter than the header") << one << RawBlock(2, 4, 1, {4}).left(19);
        QTest::newRow("one bridge without its number") << one << RawBlock(2, 4, 1, {});
        QTest::newRow("one bridge with count 2") << one << RawBlock(1, 4, 2, {4, 5});
        QTest::newRow("one bridge, single not the first") << one << RawBlock(2, 4, 1, {5});
        // A bare size check would let this through: 20 + 4 * -1 is 16, less than the 28 bytes of
        // the block.
        QTest::newRow("negative count") << several << RawBlock(3, -1, -1, {4, 5});
        QTest::newRow("count zero") << several << RawBlock(4, -1, 0, {});
        // In 32 bits 4 * 0x7fffffff wraps to -4, and 20 - 4 = 16 would seem to fit the 32 bytes
        // present.
        QTest::newRow("oversize count") << several << RawBlock(3, -1, 0x7fffffff, {4, 5, 6});
        // Three numbers need 32 bytes and the block has 28.
        QTest::newRow("count beyond the numbers") << several << RawBlock(4, -1, 3, {4, 5});
        QTest::newRow("kind 0") << one << RawBlock(0, 4, 1, {4});
        QTest::newRow("kind 5") << several << RawBlock(5, -1, 2, {4, 5});
    }
    void badBlocks()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, block);
        QVERIFY(!DecodeBridgeBlock(block));
        // The stamp is that of the working database, so the refusal below comes from the block and
        // not from its source.
        PutRaw(type.constData(), block, Source(Number, Folder));
        QVERIFY(!m_clip.GetBridges());
        QVERIFY(m_clip.Text().isEmpty());
    }

    // A number given again is read once, in its first place; past the largest block a paste takes, none is read.
    void repeatsAndLimit_data()
    {
        QTest::addColumn<int>("repeats");
        QTest::addColumn<QList<qint32>>("bridges");
        QTest::newRow("repeats") << 5 << QList<qint32>({7, 3, 9});
        // Four more numbers surround the repeats, so this row makes exactly MaxBridgeBlockCount
        // numbers and the next row one more.
        QTest::newRow("at the limit") << MaxBridgeBlockCount - 4 << QList<qint32>({7, 3, 9});
        QTest::newRow("above the limit") << MaxBridgeBlockCount - 3 << QList<qint32>();
    }
    void repeatsAndLimit()
    {
        QFETCH(int, repeats);
        QFETCH(QList<qint32>, bridges);
        QList<qint32> numbers{7, 3};
        for (int i = 0; i < repeats; ++i)
            numbers << 9;
        // With 5 repeats the block holds 7, 3, 9, 9, 9, 9, 9, 3, 7, which is nine numbers, and
        // reads as 7, 3, 9.
        numbers << 3 << 7;
        const std::optional<TBridgeClipRec> rec = DecodeBridgeBlock(RawBlock(3, -1, qint32(numbers.size()), numbers));
        QVERIFY(rec);
        // Count keeps what the block claims, repeats included. A block over the limit still
        // decodes to a record, with TooLarge() set and no bridges, so a caller can tell it from a
        // block that is malformed.
        QCOMPARE(rec->Count, qint32(numbers.size()));
        QCOMPARE(rec->TooLarge(), bridges.isEmpty());
        QCOMPARE(rec->Bridges, bridges);
    }

    // Bridge numbers belong to one database: a block of any other is none, and the clipboard keeps it.
    void otherDatabase_data()
    {
        QTest::addColumn<quint32>("number");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("offered");
        // The path /srv/velmarod/base/../base/ leads to the same folder, so folders cannot be
        // compared letter by letter.
        QTest::newRow("same database, another spelling") << Number << Folder + QStringLiteral("/../base/") << true;
        QTest::newRow("another number") << Number + 1 << Folder << false;
        QTest::newRow("a copy of the folder") << Number << QStringLiteral("/srv/velmarod/copy") << false;
        QTest::newRow("no database open") << 0u << QString() << false;
    }
    void otherDatabase()
    {
        QFETCH(quint32, number);
        QFETCH(QString, folder);
        QFETCH(bool, offered);
        m_clip.CopyBridges({12, 13}, 2, -1, QStringLiteral("2 моста"));
        TClipboardBridge other;
        other.SetWorkingDatabase(number, folder);
        QCOMPARE(bool(other.GetBridges()), offered);
        other.ClearBridges();
        // ClearBridges of the other object removes the block just when that object was offered it;
        // otherwise the first one still finds its bridges.
        QCOMPARE(bool(m_clip.GetBridges()), !offered);
    }

    // Clearing takes our block away and never the user's own content.
    void clearKeepsOtherContent()
    {
        m_clip.CopyBridges({8}, -1, 1, QStringLiteral("Мост"));
        m_clip.ClearBridges();
        QVERIFY(!m_clip.GetBridges());
        QVERIFY(!ClipboardData() || !ClipboardData()->hasText());

        m_clip.CopyBridges({8}, -1, 1, QStringLiteral("Мост"));
        // Setting text replaces the whole clipboard content, our block included, so the clear that
        // follows has nothing of ours to remove.
        QGuiApplication::clipboard()->setText(QStringLiteral("заметка пользователя"));
        QVERIFY(!m_clip.GetBridges());
        m_clip.ClearBridges();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("заметка пользователя"));
    }

    // Random blocks, sizes and counts near the edges: the reader never reads past the data, and what it
    // accepts holds what it says.
    void randomBlocks()
    {
        // A fixed seed gives the same blocks in each run, so a failure can be repeated.
        QRandomGenerator random(16);
        // The large counts sit where 32-bit sizes wrap: 4 * 0x40000000 becomes 0, and 20 + 4 *
        // 0x3fffffff becomes 16.
        const qint32 counts[] = {-2, -1, 0, 1, 2, 3, 1000, 0x3fffffff, 0x40000000, 0x7fffffff, qint32(0x80000000)};
        int accepted = 0;
        for (int i = 0; i < 100000; ++i) {
            QByteArray block(random.bounded(48), '\0');
            for (char &byte : block)
                byte = char(random.bounded(256));
            // Wholly random bytes would hardly ever form a valid header, so kind is drawn from 0
            // to 5 and count from the list above.
            if (block.size() >= 20) {
                block[0] = char(random.bounded(6));
                qToLittleEndian<qint32>(counts[random.bounded(int(std::size(counts)))], block.data() + 16);
            }
            // Half of the blocks with a first number repeat it as single, which a one-bridge block
            // needs to be accepted.
            if (block.size() >= 24 && random.bounded(2))
                block.replace(4, 4, block.mid(20, 4));
            // One time in eight the stamp is 0 to 5 copies of one random byte, which cannot match
            // the working database and may be too short to hold a number.
            const QByteArray source =
                random.bounded(8) ? Source(Number, Folder) : QByteArray(random.bounded(6), char(random.bounded(256)));
            PutRaw(random.bounded(2) ? BridgeMimeType : BridgesMimeType, block, source);
            if (const std::optional<TBridgeClipRec> rec = m_clip.GetBridges()) {
                ++accepted;
                QVERIFY(!rec->Bridges.isEmpty());
                // Repeats are dropped, so the list may be shorter than the count, but the numbers
                // kept must fit in the bytes that came.
                QVERIFY(20 + 4 * rec->Bridges.size() <= block.size());
            }
        }
        // Without this the test would pass even if the reader refused every block.
        QVERIFY(accepted > 0);
    }
};

QTEST_MAIN(TestBridgeClipboard)
#include "test_bridge_clipboard.moc"
