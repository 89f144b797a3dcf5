// The damage description reader over random changes of the shipped files (a fixed seed and count): every layout
// either reads the text or refuses it with its own error; nothing else escapes and, in the sanitizer build,
// nothing reads past the text.

#include "platform/text/cp1251.h"
#include "wear/dmg/dmg_file.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray Mutate(QByteArray bytes, QRandomGenerator &random)
{
    const int changes = 1 + int(random.bounded(4));
    for (int c = 0; c < changes && !bytes.isEmpty(); ++c) {
        const int at = int(random.bounded(quint32(bytes.size())));
        switch (random.bounded(7)) {
        case 0: // a byte of any value
            bytes[at] = char(random.bounded(256));
            break;
        case 1: // the text cut short
            bytes.truncate(at);
            break;
        case 2: // a digit changed
            bytes[at] = char('0' + random.bounded(10));
            break;
        case 3: { // a line taken out
            const int start = int(bytes.lastIndexOf('\n', at)) + 1;
            const int end = int(bytes.indexOf('\n', at));
            bytes.remove(start, (end < 0 ? int(bytes.size()) : end + 1) - start);
            break;
        }
        case 4: { // a line doubled
            const int start = int(bytes.lastIndexOf('\n', at)) + 1;
            const int end = int(bytes.indexOf('\n', at));
            const QByteArray line = bytes.mid(start, (end < 0 ? int(bytes.size()) : end + 1) - start);
            bytes.insert(start, line);
            break;
        }
        case 5: // a sign or a huge count
            bytes.insert(at, random.bounded(2) ? QByteArray("-") : QByteArray("99999999999"));
            break;
        default: // a line end taken out or put in
            if (bytes[at] == '\n')
                bytes.remove(at, 1);
            else
                bytes.insert(at, '\n');
            break;
        }
    }
    return bytes;
}

} // namespace

class TestDmgFuzz : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readersReadOrRefuse()
    {
        QList<QByteArray> sources;
        const QDir folder(QStringLiteral(VELMAROD_DMG_SOURCES));
        for (const QString &name : folder.entryList({QStringLiteral("*.dmg")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(file.readAll());
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
            sources << Cp1251Encode(text);
        }
        QVERIFY(sources.size() > 10);
        QRandomGenerator random(20261216);
        constexpr int Iterations = 4000;
        int refused = 0;
        for (int i = 0; i < Iterations; ++i) {
            const QByteArray bytes = Mutate(sources[int(random.bounded(quint32(sources.size())))], random);
            const std::function<void()> readers[] = {
                [&] { ReadDmgExtent(bytes); },
                [&] { ReadDmgExtentLight(bytes); },
                [&] { ReadDmgTypeExtent(bytes); },
                [&] { ReadDmgFootPath(bytes); },
                [&] { ReadDmgBuildSag(bytes, 24, 186); },
            };
            for (const auto &read : readers) {
                try {
                    read();
                } catch (const EDmgReadError &) {
                    ++refused;
                } catch (const std::exception &e) {
                    QFAIL(qPrintable(QStringLiteral("iteration %1: %2").arg(i).arg(QString::fromUtf8(e.what()))));
                }
            }
        }
        // Most changed texts do not fit the layouts they are read as.
        QVERIFY(refused > Iterations);
    }
};

QTEST_GUILESS_MAIN(TestDmgFuzz)
#include "test_dmg_fuzz.moc"
