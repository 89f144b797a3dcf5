/*
 * Tests the norm calculations (safe speed, required clearance, priority scores and norm factors)
 * through their calling functions, with the first three reading small .Dat files. Before a test
 * runs, valid files go into a temporary folder and their checksums into the shared configuration;
 * a test then spoils a file, a checksum or an input and looks at the value that comes back.
 * Message boxes are answered by a hook that collects them in a list, so a test can check how many
 * appeared and what they said. Tables read from the files outlive a call, so they are released
 * after each run to keep one run's data out of the next.
 */
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "normative_fixtures.h"
#include "platform/text/crc32.h"
#include "platform/ui/message_box.h"
#include "wear/norms/norm_factors.h"
#include "wear/norms/norm_files.h"
#include "wear/norms/req_gabarit_calc.h"
#include "wear/norms/safe_speed_calc.h"
#include "wear/norms/scores_calc.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <map>

namespace {

// One message box caught by the hook. The hook fills it by position, so the text must stay ahead
// of the caption, in the order the hook receives them.
struct TMessage
{
    QString Text;
    QString Caption;
};

// Uses the program's own CRC class, so the checksums stored by Install and expected by
// checkFunctions follow the same mixing as the code under test, including the result for an empty
// buffer.
quint32 ChecksumOf(const QByteArray &bytes)
{
    return TCRC32().CalcBuffer(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

// Qt Test finds the private slots by name: a slot ending in _data supplies the rows for the slot
// without that ending, and the four slots at the top run around the tests. Renaming one half of a
// pair leaves the test without its rows, and QFETCH then fails.
class TestWearNorms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void checkFunctions_data();
    void checkFunctions();
    void failedCheckWarns_data();
    void failedCheckWarns();
    void safeSpeed_data();
    void safeSpeed();
    void emptyValuesReadAsZero();
    void spoiledInputGivesNoValue_data();
    void spoiledInputGivesNoValue();
    void replacedFileIsReadAgain();
    void spoiledFileGivesNullAndOneMessagePerBatch_data();
    void spoiledFileGivesNullAndOneMessagePerBatch();
    void requiredGabarit_data();
    void requiredGabarit();
    void scores();
    void callersMessages();
    void shippedFilesReadAndPass();
    void normFactors_data();
    void normFactors();
    void normFactorChange();

private:
    // Writes the file into the damage-files folder and stores its checksum as the installed value.
    void Install(TNormFile file, const QByteArray &bytes, bool storeChecksum = true);

    // Holds the installed files and the probe file of checkFunctions for the whole run;
    // QTemporaryDir deletes the folder when the test object goes.
    QTemporaryDir m_dir;
    // Filled by the hook set in initTestCase and emptied by init, so a count in a test covers that
    // test or data row alone.
    QList<TMessage> m_messages;
};

// Runs once before the tests. The configuration must exist before init, which writes the folder
// and checksums into it. Answering IDOK at once keeps a message box from waiting for a user and
// stalling the run.
void TestWearNorms::initTestCase()
{
    QVERIFY(m_dir.isValid());
    CreateConfig();
    SetMessageBoxAnswerer([this](const QString &text, const QString &caption, unsigned) {
        m_messages.append({text, caption});
        return IDOK;
    });
}

// Runs before each test function and again before each data row, so a file spoiled by one row is
// whole again for the next. The folder is set each time because shippedFilesReadAndPass points the
// configuration elsewhere.
void TestWearNorms::init()
{
    m_messages.clear();
    TDamageConfig *damage = GetConfig()->DamageConfig();
    damage->SetFolderDmgFile(m_dir.path());
    Install(TNormFile::SafeSpeed, DatBytes(SafeSpeedLines));
    Install(TNormFile::ReqGabarit, DatBytes(ReqGabaritLines));
    Install(TNormFile::Scores, DatBytes(ScoresLines));
}

// Drops the tables and the calculator after each row. Otherwise a later row could be answered from
// what an earlier row had read instead of from its own files.
void TestWearNorms::cleanup()
{
    ReleaseSafeSpeedTables();
    ReleaseReqGabaritTables();
    ReleaseCalculatorScore();
}

// The hook captures this object, so it is taken out before the object can go away. The
// configuration is freed last, when no test needs it any more.
void TestWearNorms::cleanupTestCase()
{
    SetMessageBoxAnswerer({});
    FreeConfig();
}

// Passing false for storeChecksum leaves the earlier checksum in the configuration, which imitates
// a file changed after installation. With true, even spoiled bytes get a matching checksum, so
// they pass the check and reach the parser.
void TestWearNorms::Install(TNormFile file, const QByteArray &bytes, bool storeChecksum)
{
    QFile out(QDir(m_dir.path()).filePath(NormFileName(file)));
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
    // Closing flushes the buffered bytes to disk; without it the code under test could read a file
    // that is still short or empty.
    out.close();
    if (!storeChecksum)
        return;
    TDamageConfig *damage = GetConfig()->DamageConfig();
    const quint32 checksum = ChecksumOf(bytes);
    switch (file) {
    case TNormFile::SafeSpeed:
        damage->SetSafeSpeed_DatCRC(checksum);
        break;
    case TNormFile::ReqGabarit:
        damage->SetReqGabarit_DatCRC(checksum);
        break;
    case TNormFile::Scores:
        damage->SetScores_DatCRC(checksum);
        break;
    }
}

void TestWearNorms::checkFunctions_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("expectRight"); // false: expected 0
    QTest::addColumn<bool>("passes");
    QTest::newRow("expected 0 against an empty file fails") << QByteArray() << true << false << false;
    // Passes because the checksum of no bytes is not 0. Together with the row above it shows that
    // an empty file is judged by its checksum like other files and is not refused for being empty.
    QTest::newRow("an empty file against its own checksum") << QByteArray() << true << true << true;
    QTest::newRow("the fixture against its checksum") << DatBytes(ScoresLines) << true << true << true;
    QTest::newRow("the fixture against 0") << DatBytes(ScoresLines) << true << false << false;
    // The expected value here is the checksum of no bytes, so a check that treated an unreadable
    // file as empty data would wrongly pass this row.
    QTest::newRow("a missing file") << QByteArray() << false << true << false;
}

void TestWearNorms::checkFunctions()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(bool, expectRight);
    QFETCH(bool, passes);
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("probe.Dat"));
    // The probe file stays in the shared folder between rows, and init does not touch it. Without
    // this removal the row for a missing file would find the file of the row before.
    QFile::remove(path);
    if (exists) {
        // The inner scope matters: the QFile destructor closes and flushes the file before the
        // checks below read it.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // The checksum of no bytes is the mixing constant, never the 0 of settings not installed.
    QCOMPARE(ChecksumOf(QByteArray()), TCRC32::MixingConstant);
    const quint32 expected = expectRight ? ChecksumOf(bytes) : 0;
    QCOMPARE(CheckSafeSpeedFile(expected, path), passes);
    // Each check function records the path it was given, whether the check passed or not, and the
    // path getter returns it afterwards. The rows that fail prove the second half of this.
    QCOMPARE(SafeSpeedFilePath(), path);
    QCOMPARE(CheckReqGabaritFile(expected, path), passes);
    QCOMPARE(ReqGabaritFilePath(), path);
    QCOMPARE(CheckScoresFile(expected, path), passes);
    QCOMPARE(ScoresFilePath(), path);
    // Flips the lowest bit of the expected value. In the rows that pass, this shows that a
    // difference of a single bit is enough to refuse the file; in the rows expecting 0 it tries 1
    // instead.
    QVERIFY(CheckScoresFile(expected ^ 1u, path) == false);
}

// The texts are compared exactly, so a change of wording in the program must be repeated here. The
// speed caption differs from the one for an input that is not a number, which
// spoiledInputGivesNoValue expects.
void TestWearNorms::failedCheckWarns_data()
{
    QTest::addColumn<int>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::newRow("SafeSpeed.Dat") << int(TNormFile::SafeSpeed)
                                   << QStringLiteral("Необходимо восстановить файл \"SafeSpeed.Dat\".")
                                   << QStringLiteral("Нельзя вычислить безопасную скорость");
    QTest::newRow("ReqGabarit.Dat") << int(TNormFile::ReqGabarit)
                                    << QStringLiteral("Необходимо восстановить файл \"ReqGabarit.Dat\".")
                                    << QStringLiteral("Нельзя вычислить требуемый габарит");
    QTest::newRow("Scores.Dat") << int(TNormFile::Scores)
                                << QStringLiteral("Необходимо восстановить файл \"Scores.Dat\".")
                                << QStringLiteral("Нельзя вычислить приоритетность ремонтных работ");
}

// For a file that fails its checksum, the result is Null or nullptr with or without messages, and
// the flag decides only whether the user is told. Each case calls silently first and checks that
// the list is still empty, so the one message counted at the end must come from the second call.
void TestWearNorms::failedCheckWarns()
{
    QFETCH(int, file);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    const auto norm = TNormFile(file);
    // One byte changed after the installation.
    QByteArray bytes = DatBytes(norm == TNormFile::SafeSpeed    ? SafeSpeedLines
                                : norm == TNormFile::ReqGabarit ? ReqGabaritLines
                                                                : ScoresLines);
    bytes[0] = 'X';
    // The checksum stored by init stays in force, so the changed first byte makes the check fail
    // before the contents matter.
    Install(norm, bytes, false);
    // With a good file, category 2 and gradient 5 give 90, so a Null here comes from the refused
    // file and not from the inputs.
    TSafeSpeedInput input;
    input.Category = 2;
    input.MaxGradientDiff = 5;
    switch (norm) {
    case TNormFile::SafeSpeed:
        QVERIFY(CalcSafeSpeed(input, false).isNull());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(CalcSafeSpeed(input, true).isNull());
        break;
    case TNormFile::ReqGabarit:
        QVERIFY(CalcRequiredGabarit(100, 2, 6, 1, false).isNull());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(CalcRequiredGabarit(100, 2, 6, 1, true).isNull());
        break;
    case TNormFile::Scores:
        QVERIFY(PrepareCalculatorScore(false) == nullptr);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(PrepareCalculatorScore(true) == nullptr);
        break;
    }
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].Text, text);
    QCOMPARE(m_messages[0].Caption, caption);
}

// The expected speeds follow from the fixture tables, where a negative cell stands for a share of
// the design speed D: 120 for category 2 and 60 for categories 5 and 7. Gradient 12 yields no
// positive speed in these rows, which leaves the result to the other limits.
void TestWearNorms::safeSpeed_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<double>("gradient");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("traffic");
    QTest::addColumn<double>("length");
    QTest::addColumn<QList<double>>("deck"); // wear of 100, 110, 120, 130, 160; -1: no element
    QTest::addColumn<QVariant>("expected");
    const QList<double> none = {-1, -1, -1, -1, -1};
    QTest::newRow("all candidates non-positive give Null") << 1 << 12.0 << 0.0 << 500.0 << 100.0 << none << QVariant();
    // Gradient 5 lies halfway along the segment from 0 to 10, whose cells run from -1 to -0.5.
    // That gives -0.75, and 0.75 of 120 is 90.
    QTest::newRow("gradient alone") << 2 << 5.0 << 0.0 << 0.0 << 100.0 << none << QVariant(90.0);
    // Element 120 with wear 50 reads the cell -0.8, and 0.8 of 120 is 96.
    QTest::newRow("cell -0.8 of a deck element")
        << 2 << 12.0 << 0.0 << 0.0 << 100.0 << QList<double>{-1, -1, 50, -1, -1} << QVariant(96.0);
    // Here the gradient gives 90 and element 120 gives 96, so the result is 90; the wear of
    // elements 100 and 110 sets no lower limit.
    QTest::newRow("the smallest wins") << 2 << 5.0 << 0.0 << 0.0 << 100.0 << QList<double>{60, 10, 50, -1, -1}
                                       << QVariant(90.0);
    QTest::newRow("category 7: first 2-D table, D = 60")
        << 7 << 12.0 << 8.0 << 500.0 << 100.0 << none << QVariant(45.0);
    QTest::newRow("category 0 reads as 5") << 0 << 12.0 << 8.0 << 500.0 << 100.0 << none << QVariant(45.0);
    // Wear 0 is a real value and differs from -1, which means that the element is absent. The line
    // of the table would lead above D, so the result stops at 60.
    QTest::newRow("a segment extended past D gives D")
        << 5 << 12.0 << 0.0 << 0.0 << 100.0 << QList<double>{-1, -1, -1, 0, -1} << QVariant(60.0);
    QTest::newRow("short-bridge factor capped at D") << 7 << 12.0 << 6.0 << 1.0 << 10.0 << none << QVariant(60.0);
    // A width of 5 yields no speed instead of borrowing the nearest row of the table. As the
    // gradient gives nothing either, the result is Null.
    QTest::newRow("width below the table") << 7 << 12.0 << 5.0 << 500.0 << 100.0 << none << QVariant();
    QTest::newRow("category 3 reads the one-row table: 0") << 3 << 12.0 << 8.0 << 500.0 << 100.0 << none << QVariant();
}

void TestWearNorms::safeSpeed()
{
    QFETCH(int, category);
    QFETCH(double, gradient);
    QFETCH(double, width);
    QFETCH(double, traffic);
    QFETCH(double, length);
    QFETCH(QList<double>, deck);
    QFETCH(QVariant, expected);
    TSafeSpeedInput input;
    input.Category = category;
    input.RoadKind = 1;
    input.Lanes = 2;
    input.MaxGradientDiff = gradient;
    input.Width = width;
    input.HourlyTraffic = traffic;
    input.BridgeLength = length;
    // The five wear values stand in the order of SpeedDeckElements, so the element's position
    // there is its index in the row. Adding or reordering elements there means changing the deck
    // lists of the data rows too.
    input.DeckWear = [&deck](qint16 element) -> std::optional<double> {
        const qsizetype i = std::find(std::begin(SpeedDeckElements), std::end(SpeedDeckElements), element)
                            - std::begin(SpeedDeckElements);
        if (deck[i] < 0)
            return std::nullopt;
        return deck[i];
    };
    const QVariant speed = CalcSafeSpeed(input, true);
    QCOMPARE(speed.isNull(), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(speed.toDouble(), expected.toDouble());
    // Having no positive limit is an ordinary outcome: the Null rows pass through here as well and
    // must not raise a message, although messages are switched on.
    QVERIFY(m_messages.isEmpty());
}

// Checks how database-like values turn into calculation inputs: an empty QVariant becomes 0 and
// does not count as a spoiled input, so no message appears even where the speed is Null.
void TestWearNorms::emptyValuesReadAsZero()
{
    const QVariant empty;
    TSafeSpeedInput input = SafeSpeedInputOf(2, 1, empty, empty, 8.0, empty, 500, empty);
    QCOMPARE(input.Lanes, 0);
    QCOMPARE(input.MaxGradientDiff, 0.0);
    QCOMPARE(input.Width, 8.0);
    QCOMPARE(input.BridgeLength, 0.0);
    // Gradient 0 reads the full design speed; 8 m and 500 vehicles an hour under the table of categories 2 to 4:
    // the one-row table gives 0, so the gradient decides.
    QCOMPARE(CalcSafeSpeed(input, true).toDouble(), 120.0);
    // The width arrives in two parts that are added: 4 + 4 = 8 here, and 8 plus an empty part = 8
    // in the call above. With 500 vehicles an hour this repeats the category 7 row of safeSpeed,
    // hence 45.
    input = SafeSpeedInputOf(7, empty, empty, 12.0, 4.0, 4.0, 500, 100);
    QCOMPARE(input.Width, 8.0);
    QCOMPARE(CalcSafeSpeed(input, true).toDouble(), 45.0);
    // Empty traffic reads as 0 and finds no speed in the width table, and gradient 12 gives none
    // either, so nothing is left to choose from.
    input = SafeSpeedInputOf(7, empty, empty, 12.0, 8.0, empty, empty, 100);
    QCOMPARE(input.HourlyTraffic, 0.0);
    QVERIFY(CalcSafeSpeed(input, true).isNull());
    QVERIFY(m_messages.isEmpty());
}

// The first column is a key that spoiledInputGivesNoValue turns into one spoiled field; the second
// is the name the message must quote. Keys starting with "daily" go to the clearance calculation
// and the others to the safe speed.
void TestWearNorms::spoiledInputGivesNoValue_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("name");
    const QString speed = QStringLiteral("Нельзя вычислить допустимую скорость");
    QTest::newRow("gradient NaN") << QStringLiteral("gradient") << QStringLiteral("Наибольшая разность уклонов");
    QTest::newRow("width NaN") << QStringLiteral("width") << QStringLiteral("Ширина проезжей части");
    QTest::newRow("hourly traffic infinite")
        << QStringLiteral("traffic") << QStringLiteral("Часовая интенсивность движения");
    QTest::newRow("length NaN") << QStringLiteral("length") << QStringLiteral("Длина моста");
    QTest::newRow("deck wear NaN") << QStringLiteral("deck") << QStringLiteral("Износ элемента 120");
    QTest::newRow("daily traffic NaN") << QStringLiteral("daily") << QStringLiteral("Суточная интенсивность движения");
    QTest::newRow("daily traffic infinite")
        << QStringLiteral("daily inf") << QStringLiteral("Суточная интенсивность движения");
}

// An input that is no number gives no value rather than one from the other limits, and names itself when asked.
void TestWearNorms::spoiledInputGivesNoValue()
{
    QFETCH(QString, input);
    QFETCH(QString, name);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QString text = QStringLiteral("Значение \"%1\" не является числом.\r\nПроверьте исходные данные.").arg(name);
    if (input.startsWith(u"daily")) {
        const QVariant traffic = input == u"daily" ? nan : inf;
        // The same call with sound traffic gives a value, which shows that the Null in the next
        // line comes from the traffic alone.
        QVERIFY(!CalcRequiredGabarit(100, 2, 6, 1, false).isNull());
        QVERIFY(CalcRequiredGabarit(traffic, 2, 6, 1, false).isNull());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(CalcRequiredGabarit(traffic, 2, 6, 1, true).isNull());
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].Text, text);
        QCOMPARE(m_messages[0].Caption, QStringLiteral("Нельзя вычислить требуемый габарит"));
        return;
    }
    // Sound inputs that every limit reads: the gradient and a deck element give a speed.
    TSafeSpeedInput sound;
    sound.Category = 2;
    sound.RoadKind = 1;
    sound.Lanes = 2;
    sound.MaxGradientDiff = 5;
    sound.Width = 8;
    sound.HourlyTraffic = 1500;
    sound.BridgeLength = 100;
    // The lambda holds this variable by reference, and the copy made for spoiled refers to it too.
    // Setting deckWear to NaN later therefore spoils the deck input without replacing the
    // function.
    double deckWear = 50;
    sound.DeckWear = [&deckWear](qint16 element) -> std::optional<double> {
        if (element != 120)
            return std::nullopt;
        return deckWear;
    };
    // Gradient 5 alone would give 90 here. A calculation that merely skipped the spoiled limit
    // would still return a speed, so the Null checks below catch that.
    QVERIFY(!CalcSafeSpeed(sound, true).isNull());
    QVERIFY(m_messages.isEmpty());
    TSafeSpeedInput spoiled = sound;
    if (input == u"gradient")
        spoiled.MaxGradientDiff = nan;
    else if (input == u"width")
        spoiled.Width = nan;
    else if (input == u"traffic")
        spoiled.HourlyTraffic = inf;
    else if (input == u"length")
        spoiled.BridgeLength = nan;
    else
        deckWear = nan;
    QVERIFY(CalcSafeSpeed(spoiled, false).isNull());
    QVERIFY(m_messages.isEmpty());
    QVERIFY(CalcSafeSpeed(spoiled, true).isNull());
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].Text, text);
    QCOMPARE(m_messages[0].Caption, QStringLiteral("Нельзя вычислить допустимую скорость"));
}

// Tables already read must not outlive the file they came from. The test goes through three
// states: the first file in use, a new file with the old checksum, and the same new file with its
// own checksum.
void TestWearNorms::replacedFileIsReadAgain()
{
    TSafeSpeedInput input;
    input.Category = 2;
    input.MaxGradientDiff = 5;
    // This first calculation also makes the program read the tables, so the later steps find
    // something in memory that they must not reuse.
    QCOMPARE(CalcSafeSpeed(input, true).toDouble(), 90.0);
    // The gradient table's end from -0.5 to -0.25 of D: at 5, 0.625 D.
    QStringList lines = SafeSpeedLines;
    lines[24] = QStringLiteral("0 10 -1 -0.25");
    const quint32 first = GetConfig()->DamageConfig()->SafeSpeed_DatCRC();
    Install(TNormFile::SafeSpeed, DatBytes(lines), false);
    QVERIFY2(CalcSafeSpeed(input, true).isNull(), "a file that no longer passes is not used, read or not");
    QCOMPARE(m_messages.size(), 1);
    Install(TNormFile::SafeSpeed, DatBytes(lines));
    // Confirms that the edit changed the checksum; with equal checksums the last step would prove
    // nothing about reading again.
    QVERIFY(GetConfig()->DamageConfig()->SafeSpeed_DatCRC() != first);
    // Halfway from -1 to -0.25 is -0.625, and 0.625 of 120 is 75. A result of 90 would mean that
    // the old tables were still in use.
    QCOMPARE(CalcSafeSpeed(input, true).toDouble(), 75.0);
    QCOMPARE(m_messages.size(), 1);
}

// Each row replaces one line of a good file. In these rows the reported line is the replaced one,
// even where a count such as 99 asks for more lines than the file has: the message points at the
// count and not at the end of the file.
void TestWearNorms::spoiledFileGivesNullAndOneMessagePerBatch_data()
{
    QTest::addColumn<int>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("errorLine");
    QTest::newRow("speed: segment backwards") << int(TNormFile::SafeSpeed) << 8 << QStringLiteral("20 0 -1 -1") << 8;
    QTest::newRow("speed: one column") << int(TNormFile::SafeSpeed) << 29 << QStringLiteral("3 2") << 29;
    QTest::newRow("speed: negative digits") << int(TNormFile::SafeSpeed) << 4 << QStringLiteral("-2") << 4;
    QTest::newRow("speed: x1 = x2") << int(TNormFile::SafeSpeed) << 8 << QStringLiteral("20 20 -1 -1") << 8;
    QTest::newRow("speed: rows beyond the end") << int(TNormFile::SafeSpeed) << 29 << QStringLiteral("99 4") << 29;
    // The second number holds a capital letter O in place of a zero, so a reader that stopped at
    // the first bad character would take it for 1.
    QTest::newRow("speed: a letter in a number")
        << int(TNormFile::SafeSpeed) << 9 << QStringLiteral("20 1O0 -1 -0.5") << 9;
    QTest::newRow("speed: negative segment count") << int(TNormFile::SafeSpeed) << 7 << QStringLiteral("-2") << 7;
    QTest::newRow("speed: negative table count") << int(TNormFile::SafeSpeed) << 3 << QStringLiteral("-5") << 3;
    QTest::newRow("clearance: count beyond the file") << int(TNormFile::ReqGabarit) << 7 << QStringLiteral("99") << 7;
    QTest::newRow("clearance: bounds descending")
        << int(TNormFile::ReqGabarit) << 14 << QStringLiteral("5001 4000 15") << 14;
    QTest::newRow("scores: negative count") << int(TNormFile::Scores) << 7 << QStringLiteral("-1") << 7;
    // Numbers in the files use a decimal point; 1,5 must be refused and not read as 1 or according
    // to the user's locale.
    QTest::newRow("scores: comma decimal") << int(TNormFile::Scores) << 8 << QStringLiteral("0 100 1,5 3") << 8;
}

void TestWearNorms::spoiledFileGivesNullAndOneMessagePerBatch()
{
    QFETCH(int, file);
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(int, errorLine);
    const auto norm = TNormFile(file);
    const QStringList &lines = norm == TNormFile::SafeSpeed    ? SafeSpeedLines
                               : norm == TNormFile::ReqGabarit ? ReqGabaritLines
                                                               : ScoresLines;
    // The checksum of the spoiled bytes is stored too, so the file passes its check and it is the
    // parser that must find the bad line.
    Install(norm, SpoiledBytes(lines, line, text));
    TSafeSpeedInput input;
    input.Category = 2;
    input.MaxGradientDiff = 5;
    // Returns true when the calculation for the chosen file gives no value, which lets the same
    // steps serve all three files.
    const auto evaluate = [&](bool showMessage) {
        switch (norm) {
        case TNormFile::SafeSpeed:
            return CalcSafeSpeed(input, showMessage).isNull();
        case TNormFile::ReqGabarit:
            return CalcRequiredGabarit(100, 2, 6, 1, showMessage).isNull();
        case TNormFile::Scores:
            return PrepareCalculatorScore(showMessage) == nullptr;
        }
        return false;
    };
    {
        // While this object lives, repeated failures on the same file are reported once: three
        // evaluations, one message. The braces end the batch before the last evaluation.
        TNormBatch batch;
        QVERIFY(evaluate(false));
        QVERIFY(evaluate(false));
        QVERIFY(evaluate(true));
    }
    QCOMPARE(m_messages.size(), 1);
    const QString path = QDir(m_dir.path()).filePath(NormFileName(norm));
    // Only the part up to the line number is compared. The rest, from the first colon and space
    // on, is copied from the actual message, so the wording of the reason may change without
    // breaking the test.
    QCOMPARE(m_messages[0].Text, QStringLiteral("Файл \"%1\" испорчен, строка %2: ").arg(path).arg(errorLine)
                                     + m_messages[0].Text.mid(m_messages[0].Text.indexOf(QStringLiteral(": ")) + 2));
    QVERIFY2(m_messages[0].Text.contains(QStringLiteral("строка %1: ").arg(errorLine)), qPrintable(m_messages[0].Text));
    // Outside a batch each evaluation tells.
    QVERIFY(evaluate(false));
    QCOMPARE(m_messages.size(), 2);
}

// The last column tells whether the callback for showing the traffic is called. The Null rows
// differ in this: empty traffic is silent, a category without a variant only calls the callback,
// and traffic above the table does so and warns as well.
void TestWearNorms::requiredGabarit_data()
{
    QTest::addColumn<QVariant>("traffic");
    QTest::addColumn<QVariant>("kind");
    QTest::addColumn<QVariant>("lanes");
    QTest::addColumn<int>("category");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("trafficShown");
    const QString tooLarge = QStringLiteral("Слишком большая интенсивность движения.\r\nПроверьте исходные данные.");
    QTest::newRow("(1, 2, 5) reads (1, 2, 6)")
        << QVariant(100) << QVariant(2) << QVariant(5) << 1 << QVariant(11.5) << QString() << false;
    // The bound belongs to its own row, so 5000 still gives the 11.5 that traffic of 100 gives.
    QTest::newRow("an upper bound takes its row")
        << QVariant(5000) << QVariant(2) << QVariant(6) << 1 << QVariant(11.5) << QString() << false;
    QTest::newRow("category 4 reads (4, 1, 2)")
        << QVariant(1500.4) << QVariant(3) << QVariant(7) << 4 << QVariant(10.0) << QString() << false;
    QTest::newRow("empty kind and lanes read as 0")
        << QVariant(100) << QVariant() << QVariant() << 4 << QVariant(8.0) << QString() << false;
    QTest::newRow("empty traffic: Null") << QVariant() << QVariant(2) << QVariant(6) << 1 << QVariant() << QString()
                                         << false;
    QTest::newRow("category 0: no variant")
        << QVariant(100) << QVariant(2) << QVariant(6) << 0 << QVariant() << QString() << true;
    QTest::newRow("traffic above every row")
        << QVariant(20001) << QVariant(2) << QVariant(6) << 1 << QVariant() << tooLarge << true;
}

void TestWearNorms::requiredGabarit()
{
    QFETCH(QVariant, traffic);
    QFETCH(QVariant, kind);
    QFETCH(QVariant, lanes);
    QFETCH(int, category);
    QFETCH(QVariant, expected);
    QFETCH(QString, warning);
    QFETCH(bool, trafficShown);
    bool shown = false;
    // The callback only sets a flag, so the test sees whether the calculation asked for the
    // traffic to be shown without needing a form.
    const QVariant gabarit = CalcRequiredGabarit(traffic, kind, lanes, category, true, [&shown] { shown = true; });
    QCOMPARE(gabarit.isNull(), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(gabarit.toDouble(), expected.toDouble());
    QCOMPARE(shown, trafficShown);
    if (warning.isEmpty()) {
        QVERIFY(m_messages.isEmpty());
    } else {
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].Text, warning);
        QCOMPARE(m_messages[0].Caption, QStringLiteral("Нельзя вычислить требуемый габарит"));
    }
    // Without messages nothing is shown and the result is the same.
    m_messages.clear();
    shown = false;
    // Repeats the call with messages off. The value must be equal, but neither a message nor the
    // callback may follow, even in rows where both came before.
    QCOMPARE(CalcRequiredGabarit(traffic, kind, lanes, category, false, [&shown] { shown = true; }), gabarit);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(!shown);
}

// Each Calc method stores its result in a field of the calculator instead of returning it, so the
// field is read right after the call. The calculator is shared and is released by cleanup, not by
// this test.
void TestWearNorms::scores()
{
    TCalculatorScore *calculator = PrepareCalculatorScore(true);
    QVERIFY(calculator);
    // Arguments outside the table take the score at its nearer end: -5 gives 1 and 500 gives 5.
    calculator->CalcTonnageScore(-5);
    QCOMPARE(calculator->TonnageScore, 1.0);
    calculator->CalcTonnageScore(500);
    QCOMPARE(calculator->TonnageScore, 5.0);
    calculator->CalcAgeScore(0);
    QCOMPARE(calculator->AgeScore, 5.0);
    calculator->CalcAgeScore(30);
    QCOMPARE(calculator->AgeScore, 3.0);
    calculator->CalcDamageScore(50);
    QCOMPARE(calculator->DamageScore, -1.0);
    // PrepareCalculatorScore and GetCalculatorScore must hand out the same object, so that scores
    // calculated by one caller are seen by another.
    QCOMPARE(GetCalculatorScore(), calculator);
    // A duplicate Id reads the first table of it.
    QCOMPARE(CreateScores()->GetScore(1, 150), 4.0);
    QVERIFY(m_messages.isEmpty());
}

// Sets out which failures each caller may report, in the order speed, clearance, scores. A change
// of the current year mutes all three, and the repair plan mutes the speed alone.
void TestWearNorms::callersMessages()
{
    const auto same = [](TNormMessages a, TNormMessages b) {
        return a.Speed == b.Speed && a.Gabarit == b.Gabarit && a.Scores == b.Scores;
    };
    QVERIFY(same(NormMessagesOf(TNormCaller::StatePost), {true, true, true}));
    QVERIFY(same(NormMessagesOf(TNormCaller::WearPage), {true, true, true}));
    QVERIFY(same(NormMessagesOf(TNormCaller::CurrentYearChange), {false, false, false}));
    QVERIFY(same(NormMessagesOf(TNormCaller::RepairPlan), {false, true, true}));
}

// Reads the real files instead of the fixtures. It checks ranges and completeness but not exact
// norms, so a file may get new values as long as its checksum is listed and the limits below hold.
void TestWearNorms::shippedFilesReadAndPass()
{
    // The files as the build ships them, with the checksums it lists.
    const QString folder = QStringLiteral(VELMAROD_SHIPPED_NORMS);
    QFile listing(folder + QStringLiteral("/checksums.txt"));
    QVERIFY(listing.open(QIODevice::ReadOnly));
    std::map<QByteArray, quint32> checksums;
    for (const QByteArray &line : listing.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // A line counts when it has exactly a name and a hexadecimal checksum with one space
        // between them; this also skips the empty piece after the last line break.
        if (parts.size() == 2)
            checksums[parts[0]] = parts[1].toUInt(nullptr, 16);
    }
    // Checked before the lookups below, because operator[] on a map would quietly add 0 for a name
    // that is not there.
    QCOMPARE(checksums.size(), std::size_t(3));
    TDamageConfig *damage = GetConfig()->DamageConfig();
    damage->SetFolderDmgFile(folder);
    damage->SetSafeSpeed_DatCRC(checksums["SafeSpeed.Dat"]);
    damage->SetReqGabarit_DatCRC(checksums["ReqGabarit.Dat"]);
    damage->SetScores_DatCRC(checksums["Scores.Dat"]);
    TSafeSpeedInput input;
    input.Category = 3;
    input.MaxGradientDiff = 0;
    input.Width = 10;
    input.HourlyTraffic = 3000;
    input.BridgeLength = 200;
    input.DeckWear = [](qint16) {
        return std::optional<double>(10.0);
    };
    const QVariant speed = CalcSafeSpeed(input, true);
    QVERIFY(!speed.isNull());
    QVERIFY(speed.toDouble() > 0 && speed.toDouble() <= 100.0);
    // Every variant the normalisation can seek is in the file.
    for (int type = 1; type <= 5; ++type) {
        for (int kind = 0; kind <= 4; ++kind) {
            for (int lanes = 0; lanes <= 8; ++lanes)
                QVERIFY(!CalcRequiredGabarit(1000, kind, lanes, type, true).isNull());
        }
    }
    const std::shared_ptr<TSafeSpeed> tables = std::dynamic_pointer_cast<TSafeSpeed>(GetSafeSpeedTables());
    QVERIFY(tables);
    QCOMPARE(tables->Digits(), 1);
    for (int i = 0; i < 3; ++i) {
        // A short bridge must not lower the speed, while a long one must, in each of the three
        // tables by width and traffic.
        QVERIFY(tables->FlatTable(i).ShortFactor() >= 1.0);
        QVERIFY(tables->FlatTable(i).LongFactor() < 1.0);
    }
    for (const qint16 id : {100, 110, 120, 130, 160, 7000})
        QVERIFY(tables->GetSpeedByWear(id, 50) > 0);
    TCalculatorScore *calculator = PrepareCalculatorScore(true);
    QVERIFY(calculator);
    for (int id = 1; id <= 4; ++id) {
        // The arguments reach below zero and far up, so the ends of the tables are tried as well
        // as the middle; each score must stay within 1 to 5.
        for (double x : {-1.0, 0.0, 0.5, 5.0, 50.0, 1000.0}) {
            const double score = calculator->Scores().GetScore(id, x);
            QVERIFY(score >= 1.0 && score <= 5.0);
        }
    }
    QVERIFY(m_messages.isEmpty());
}

// The columns s, m and w become the total length, the greatest length and the width of the bridge.
// Rows with S and M pick a table row by length, and the limits are tried from both sides: an
// excess of 0.0004 is rounded away, while 0.01 moves on to the next row.
void TestWearNorms::normFactors_data()
{
    QTest::addColumn<int>("element");
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("m");
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("expected");
    QTest::newRow("S 25: row 1 of table 1") << 2 << 25.0 << 25.0 << 10.0 << 0.20;
    QTest::newRow("S 25.0004 rounds to 25: row 1") << 4000 << 25.0004 << 25.0 << 10.0 << 0.25;
    QTest::newRow("S 25.01, M 20: row 2") << 4000 << 25.01 << 20.0 << 10.0 << 0.30;
    QTest::newRow("S 25.01, M 20.0004: row 2") << 4000 << 25.01 << 20.0004 << 10.0 << 0.30;
    QTest::newRow("S 25.01, M 20.01: row 3") << 4000 << 25.01 << 20.01 << 10.0 << 0.35;
    QTest::newRow("S 150, M 80: row 5") << 180 << 150.0 << 80.0 << 10.0 << 0.36;
    QTest::newRow("S 150, M 81: row 6") << 5000 << 150.0 << 81.0 << 10.0 << 0.05;
    QTest::newRow("S 25: row 1 of table 2") << 170 << 25.0 << 25.0 << 10.0 << 0.33;
    QTest::newRow("S 101: row 3 of table 2") << 100 << 101.0 << 25.0 << 10.0 << 0.14;
    QTest::newRow("S 25: row 1 of table 3") << 112 << 25.0 << 25.0 << 10.0 << 0.6;
    QTest::newRow("S 201: row 4 of table 3") << 111 << 201.0 << 25.0 << 10.0 << 0.7;
    QTest::newRow("W 8: six-column row 1") << 1014 << 50.0 << 20.0 << 8.0 << 0.30;
    QTest::newRow("W 11.5: five-column row 2") << 1133 << 50.0 << 20.0 << 11.5 << 0.45;
    QTest::newRow("W 12: six-column row 3") << 1116 << 50.0 << 20.0 << 12.0 << 0.10;
    // The parts are the factors of elements 1220 and 1215 for the same sizes, 0.18 and 0.17 as
    // normFactorChange checks them, and 1 - 0.18 - 0.17 = 0.65.
    QTest::newRow("span 1225: 1 - r - d") << 1225 << 50.0 << 20.0 << 10.0 << 0.65;
    // Results are rounded to two decimals. This row and the next fit g near 0.72: a seventh is
    // about 0.103, given as 0.10, and the remaining 0.617 is given as 0.62.
    QTest::newRow("span 1228: g - g/7") << 1228 << 50.0 << 20.0 << 10.0 << 0.62;
    QTest::newRow("span 1229: g/7") << 1229 << 50.0 << 20.0 << 10.0 << 0.10;
    QTest::newRow("span 1715: W 9.75 gives 0.40") << 1715 << 50.0 << 20.0 << 9.75 << 0.40;
    QTest::newRow("support part 4520: value 5") << 4520 << 50.0 << 20.0 << 10.0 << 0.3;
    QTest::newRow("support part -7: value 7") << -7 << 50.0 << 20.0 << 10.0 << 0.5;
    // A value that is missing from the support gives 0, whereas a code without a norm gives -1, as
    // in the next row. Callers can tell the two apart.
    QTest::newRow("pedestal 4952: value 8 missing") << 4952 << 50.0 << 20.0 << 10.0 << 0.0;
    QTest::newRow("a code without a norm") << 1300 << 50.0 << 20.0 << 10.0 << -1.0;
}

void TestWearNorms::normFactors()
{
    QFETCH(int, element);
    QFETCH(double, s);
    QFETCH(double, m);
    QFETCH(double, w);
    QFETCH(double, expected);
    TNormFactorInputs inputs;
    inputs.TotalLength = s;
    inputs.MaxLength = m;
    inputs.Width = w;
    // Sizes exist for number 1 alone, the number passed to GetNormFactor below, so asking for
    // another one would give no sizes and spoil the expected factors.
    inputs.SpanSizes = [](qint16 span) -> std::optional<TSpanSizes> {
        if (span == 1)
            return TSpanSizes{11.36, 1.0, 12.0, 2.0};
        return std::nullopt;
    };
    inputs.SupportValue = [](qint16 support, int valueNo) -> std::optional<double> {
        if (support != 1 || valueNo == 8)
            return std::nullopt;
        // Gives every value number its own result, which shows which one was read: number 5 gives
        // 0.5 - 0.2 = 0.3 and number 7 gives 0.5.
        return valueNo / 10.0 - 0.2;
    };
    QCOMPARE(GetNormFactor(1, qint16(element), inputs), expected);
}

void TestWearNorms::normFactorChange()
{
    // A console not narrower than the slab: every computed element 0.
    for (const qint16 element : {1215, 1220, 1225, 1228, 1229, 1341, 1715})
        QCOMPARE(NormFactorOfSpanElement(element, TSpanSizes{11.36, 1.0, 2.0, 2.0}, 10.0), 0.0);
    QCOMPARE(NormFactorOfSpanElement(1220, TSpanSizes{11.36, 1.0, 12.0, 2.0}, 10.0), 0.18);
    QCOMPARE(NormFactorOfSpanElement(1215, TSpanSizes{11.36, 1.0, 12.0, 2.0}, 10.0), 0.17);
    // The two calls bracket the tolerance: a difference of 0.000005 is no change, and 0.00002 is
    // one.
    QVERIFY(!NormFactorChanged(0.300005, 0.3));
    QVERIFY(NormFactorChanged(0.30002, 0.3));
    // A factor of -1 means that there is no norm, so it does not count as a change although it is
    // far from 0.3.
    QVERIFY(!NormFactorChanged(-1.0, 0.3));
    // Not every pair of a support code and a part number has an element, and -1 marks those
    // without one. The pair 4950 and 4 leads to 4952, the pedestal code used in normFactors_data.
    QCOMPARE(SupportPartElement(4750, 2), qint16(-1));
    QCOMPARE(SupportPartElement(4950, 4), qint16(4952));
    QCOMPARE(SupportPartElement(4000, 1), qint16(-1));
}

// Supplies main, which creates the application object and runs the slots. The .moc file has to be
// included below because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestWearNorms)
#include "test_wear_norms.moc"
