/*
 * Runs the normative files tool as a child process and checks what it leaves on disk. Its write
 * command turns the three source files into their shipped form with a checksums.txt beside them,
 * which is compared with the sources and with checksums calculated here. A source with a broken
 * line must make it fail and name that line. Its settings command must store the same checksums
 * where the program's own configuration loads them, so that test runs write first and then
 * settings on the folder it filled.
 */
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "platform/registry/registry.h"
#include "platform/text/cp1251.h"
#include "platform/text/crc32.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

const QStringList Names = {QStringLiteral("SafeSpeed.Dat"), QStringLiteral("ReqGabarit.Dat"),
                           QStringLiteral("Scores.Dat")};

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the tool's exit code, or -1 when it did not start, crashed or was still running after 60
// seconds, so that none of these passes for an expected 0 or 3. A home given here replaces
// VELMAROD_HOME in the child's environment alone.
int Run(const QStringList &arguments, QString *errors = nullptr, const QString &home = QString())
{
    QProcess process;
    if (!home.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMAROD_HOME"), home);
        process.setProcessEnvironment(environment);
    }
    process.start(QStringLiteral(NORMFILES_EXE), arguments);
    if (!process.waitForFinished(60000))
        return -1;
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Reads the checksums as hexadecimal: a line "Scores.Dat 1F" gives 31 under "Scores.Dat". A line
// that does not split at one space into two parts is skipped, as is the empty piece after a final
// line end; a missing file gives an empty map.
std::map<QString, quint32> Listed(const QString &folder)
{
    std::map<QString, quint32> checksums;
    for (const QByteArray &line : ReadAll(folder + QStringLiteral("/checksums.txt")).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            checksums[QString::fromLatin1(parts[0])] = parts[1].toUInt(nullptr, 16);
    }
    return checksums;
}

} // namespace

class TestNormFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesTheShippedForm();
    void spoiledSourceFailsNamingTheLine();
    void settingsHoldTheChecksums();
};

void TestNormFiles::writesTheShippedForm()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(Run({QStringLiteral("write"), QStringLiteral(VELMAROD_NORMATIVE_DIR), dir.path()}), 0);
    const std::map<QString, quint32> checksums = Listed(dir.path());
    QCOMPARE(checksums.size(), std::size_t(3));
    for (const QString &name : Names) {
        const QByteArray shipped = ReadAll(dir.filePath(name));
        QVERIFY(!shipped.isEmpty());
        // CR LF everywhere, Windows-1251, the same text as the source.
        QCOMPARE(shipped.count('\n'), shipped.count("\r\n"));
        QString source = QString::fromUtf8(ReadAll(QStringLiteral(VELMAROD_NORMATIVE_DIR "/") + name));
        source.replace(u'\n', QStringLiteral("\r\n"));
        QCOMPARE(Cp1251Decode(shipped), source);
        const quint32 checksum = TCRC32().CalcBuffer(shipped.constData(), std::size_t(shipped.size()));
        QCOMPARE(checksums.at(name), checksum);
        // Rules out that both sides agree merely because each came out as 0, which an unreadable
        // number in the list also gives.
        QVERIFY(checksum != 0);
    }
}

void TestNormFiles::spoiledSourceFailsNamingTheLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("source"))));
    for (const QString &name : Names)
        QVERIFY(QFile::copy(QStringLiteral(VELMAROD_NORMATIVE_DIR "/") + name,
                            dir.filePath(QStringLiteral("source/")) + name));
    QByteArrayList lines = ReadAll(dir.filePath(QStringLiteral("source/Scores.Dat"))).split('\n');
    // Index 7 is the eighth line, as the split counts from 0; hence the 8 in the message expected
    // below.
    lines[7] = "1 0 5 4";
    QFile spoiled(dir.filePath(QStringLiteral("source/Scores.Dat")));
    QVERIFY(spoiled.open(QIODevice::WriteOnly | QIODevice::Truncate));
    spoiled.write(lines.join('\n'));
    // Closed before the tool starts, since buffered text would not yet be there for another
    // process to read.
    spoiled.close();
    QString errors;
    QCOMPARE(Run({QStringLiteral("write"), dir.filePath(QStringLiteral("source")), dir.filePath(QStringLiteral("out"))},
                 &errors),
             3);
    QVERIFY2(errors.contains(QStringLiteral("Scores.Dat, строка 8: ")), qPrintable(errors));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out/checksums.txt"))));
}

void TestNormFiles::settingsHoldTheChecksums()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString files = dir.filePath(QStringLiteral("DmgFiles"));
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    QCOMPARE(Run({QStringLiteral("write"), QStringLiteral(VELMAROD_NORMATIVE_DIR), files}), 0);
    QCOMPARE(Run({QStringLiteral("settings"), files}, nullptr, home), 0);
    // Stored where the program's own settings load them.
    qputenv("VELMAROD_HOME", QFile::encodeName(home));
    // Comes after VELMAROD_HOME is set, so that the load below reads the home the child wrote to
    // and not values kept from before.
    ResetRegistryCache();
    TVelmarodConfig *config = CreateConfig();
    config->Load();
    const std::map<QString, quint32> checksums = Listed(files);
    QCOMPARE(config->DamageConfig()->SafeSpeed_DatCRC(), checksums.at(QStringLiteral("SafeSpeed.Dat")));
    QCOMPARE(config->DamageConfig()->ReqGabarit_DatCRC(), checksums.at(QStringLiteral("ReqGabarit.Dat")));
    QCOMPARE(config->DamageConfig()->Scores_DatCRC(), checksums.at(QStringLiteral("Scores.Dat")));
    FreeConfig();
    ResetRegistryCache();
}

QTEST_GUILESS_MAIN(TestNormFiles)
#include "test_normfiles.moc"
