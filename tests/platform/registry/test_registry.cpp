/*
 * Tests TRegistry, a registry held in memory by hive and saved as a .reg text file in the folder
 * named by VELMAROD_HOME. A typical test writes in an inner block, lets the object's end save the
 * hive, calls ResetRegistryCache so that nothing is answered from memory, and reads the file back
 * through a new object. Other tests first put hand-made bytes in place of the hive file and check
 * what loads and what RegistryLoadProblems reports. Hives are shared between TRegistry objects, so
 * every run starts with its own folder and an emptied cache.
 */
#include "platform/registry/registry.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// The leading backslash makes the path start at the root of the hive, whichever key is open. The
// dot in "2.0" is an ordinary character of a key name.
const QString kState = QStringLiteral("\\Software\\Velmarod\\2.0\\State");

// Builds string data as the registry stores it: UTF-16 with the low byte first and a two-byte zero
// at the end. "a" gives 61 00 00 00, and an empty string gives just 00 00. Taking the bytes out by
// shifting keeps the result the same on any host byte order.
QByteArray Sz(const QString &text)
{
    QByteArray data;
    for (QChar c : text) {
        data.append(char(c.unicode() & 0xff));
        data.append(char(c.unicode() >> 8));
    }
    return data + QByteArray(2, '\0');
}

QByteArray Sz(const char *utf8)
{
    return Sz(QString::fromUtf8(utf8));
}

QStringList Names(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list << QString::fromUtf8(name);
    return list;
}

// Gives the four bytes of a dword, lowest first: 42 becomes 2a 00 00 00.
QByteArray Le32(quint32 value)
{
    QByteArray data(4, '\0');
    qToLittleEndian(value, data.data());
    return data;
}

// Gives the eight bytes of a double, lowest first. The bits are copied with memcpy since reading a
// double through an integer pointer is undefined in C++. 1.5 is 3ff8000000000000 in hex, so its
// bytes end in f8 3f.
QByteArray LeDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray data(8, '\0');
    qToLittleEndian(bits, data.data());
    return data;
}

// What the Windows editor writes: UTF-16LE with a byte-order mark and CRLF.
QByteArray WindowsFile(const QString &text)
{
    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    // Sz ends its data with a zero character, which belongs to a stored value but not to a text
    // file, so the last two bytes are cut off again.
    return QByteArray("\xFF\xFE") + Sz(crlf).chopped(2);
}

// A file that is missing or cannot be opened gives an empty array, just like an empty file. Tests
// for which the difference matters ask QFile::exists.
QByteArray ReadAll(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Replaces the whole content. The file is closed when the function returns, so a registry object
// that loads next sees all the bytes. The folder must already exist.
void WriteAll(const QString &file, const QByteArray &bytes)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
}

// Lines come without their line feed, and a file that ends in one gives an empty last entry.
QStringList FileLines(THKey hive)
{
    return QString::fromUtf8(ReadAll(RegistryHiveFile(hive))).split(u'\n');
}

// Returns the message of the ERegistryException thrown by the call, or an empty string if it
// throws nothing, so one comparison can expect either outcome. Exceptions of other types pass
// through and fail the test.
QString ErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ERegistryException &e) {
        return e.Message();
    }
    return QString();
}

// The order of the lines matters: "Gone" and the key Old are first made and then removed by a
// later minus sign, so a reader that ignores removals would still find them. The binary value
// continues after a backslash: 23 bytes on the first line and 2 on the second, 25 in all.
const QString kWindowsExport =
    QStringLiteral("Windows Registry Editor Version 5.00\n"
                   "\n"
                   "[HKEY_CURRENT_USER\\Software\\Velmarod\\2.0\\State]\n"
                   "\"Caption\"=\"Мост \\\"Северный\\\" C:\\\\Temp\"\n"
                   "\"Count\"=dword:0000002A\n"
                   "@=\"default\"\n"
                   "\"Blob\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\\n"
                   "  18,19\n"
                   "\"Path\"=hex(2):25,00,41,00,25,00,00,00\n"
                   "\"List\"=hex(7):61,00,00,00,00,00\n"
                   "\"Gone\"=\"x\"\n"
                   "\"Gone\"=-\n"
                   "\n"
                   "[hkey_current_user\\Software\\Velmarod\\2.0\\Other]\n"
                   "; a comment\n"
                   "\"Lower\"=dword:00000001\n"
                   "\n"
                   "[HKEY_CURRENT_USER\\Software\\Velmarod\\Old]\n"
                   "\"v\"=dword:00000001\n"
                   "\n"
                   "[-HKEY_CURRENT_USER\\Software\\Velmarod\\Old]\n"
                   "\n");

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Runs with cleanup around every test function and around every data row, so rows of one table
    // cannot affect each other either.
    void init();
    void cleanup();

    // Qt Test takes the rows for a test from the slot of the same name with _data at its end;
    // renaming one without the other would leave the test without data.
    void roundTrip_data();
    void roundTrip();
    void typedAccessors();
    void fileLayout();
    void longBinaryWraps();
    void readsFile_data();
    void readsFile();
    void damagedLines_data();
    void damagedLines();
    void readErrors_data();
    void readErrors();
    void writeErrors_data();
    void writeErrors();
    void oldTextWrittenBackAsUnicode();
    void openKeyPaths();
    void caseInsensitive();
    void deleteKey();
    void manySiblingsAfterRemovals();
    void hivesApart();
    void sharedAndReloaded();
    void writeFailure();
    void folder();

private:
    // Holds the hive files of the current run; destroying it deletes them.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The value of VELMAROD_HOME from before the tests. If it was not set this is empty, and an
    // empty variable gives the default folder just as well, as the folder test shows.
    QByteArray m_savedHome;
};

void TestRegistry::initTestCase()
{
    // Moves the QStandardPaths locations to test folders, so the fallback used when VELMAROD_HOME
    // is empty does not lead to the user's real settings.
    QStandardPaths::setTestModeEnabled(true);
    m_savedHome = qgetenv("VELMAROD_HOME");
}

void TestRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("VELMAROD_HOME", QFile::encodeName(m_dir->path()));
    // Hives loaded by an earlier run belong to another folder. Dropping them after the variable is
    // set makes the first access load from the new one.
    ResetRegistryCache();
}

void TestRegistry::cleanup()
{
    // The cache goes first, while the variable still names the test folder, and the folder goes
    // last, so no hive in memory outlives the file it came from.
    ResetRegistryCache();
    qputenv("VELMAROD_HOME", m_savedHome);
    m_dir.reset();
}

void TestRegistry::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<TRegDataType>("dataType");
    // The exact line expected in the saved file. Checking it besides the value read back catches a
    // writer and a reader that share the same mistake.
    QTest::addColumn<QString>("line");

    QTest::newRow("dword") << "Number" << quint32(REG_DWORD) << Le32(42) << TRegDataType::rdInteger
                           << "\"Number\"=dword:0000002a";
    QTest::newRow("negative dword") << "Neg" << quint32(REG_DWORD) << Le32(0xffffffff) << TRegDataType::rdInteger
                                    << "\"Neg\"=dword:ffffffff";
    QTest::newRow("Cyrillic") << "Имя" << quint32(REG_SZ) << Sz("Мост через реку") << TRegDataType::rdString
                              << "\"Имя\"=\"Мост через реку\"";
    // Both the name and the text are escaped, a backslash before each quote and each backslash:
    // the name Path "a"\b is written as "Path \"a\"\\b".
    QTest::newRow("quotes and backslashes")
        << "Path \"a\"\\b" << quint32(REG_SZ) << Sz("C:\\Dir\\\"x\"\\") << TRegDataType::rdString
        << "\"Path \\\"a\\\"\\\\b\"=\"C:\\\\Dir\\\\\\\"x\\\"\\\\\"";
    QTest::newRow("tab stays text") << "Tab" << quint32(REG_SZ) << Sz("a\tb") << TRegDataType::rdString
                                    << "\"Tab\"=\"a\tb\"";
    // The file is read line by line, so a text with line breaks cannot stand between quotes. It is
    // written as bytes instead, and the 1 in brackets keeps its string type.
    QTest::newRow("line breaks as hex(1)") << "Lines" << quint32(REG_SZ) << Sz("a\r\nb") << TRegDataType::rdString
                                           << "\"Lines\"=hex(1):61,00,0d,00,0a,00,62,00,00,00";
    QTest::newRow("empty string") << "Empty" << quint32(REG_SZ) << Sz("") << TRegDataType::rdString << "\"Empty\"=\"\"";
    // The quoted form implies a closing zero, so this value would come back as 4 bytes. Writing it
    // as hex keeps exactly the 2 bytes it had.
    QTest::newRow("string without its zero")
        << "Raw" << quint32(REG_SZ) << QByteArray("a\0", 2) << TRegDataType::rdString << "\"Raw\"=hex(1):61,00";
    // The default value of a key has an empty name and is written as @ without quotes.
    QTest::newRow("default value") << "" << quint32(REG_SZ) << Sz("x") << TRegDataType::rdString << "@=\"x\"";
    QTest::newRow("expand string") << "Exp" << quint32(REG_EXPAND_SZ) << Sz("%A%") << TRegDataType::rdExpandString
                                   << "\"Exp\"=hex(2):25,00,41,00,25,00,00,00";
    QTest::newRow("binary") << "Bin" << quint32(REG_BINARY) << QByteArray("\x01\xff", 2) << TRegDataType::rdBinary
                            << "\"Bin\"=hex:01,ff";
    QTest::newRow("empty binary") << "Nothing" << quint32(REG_BINARY) << QByteArray() << TRegDataType::rdBinary
                                  << "\"Nothing\"=hex:";
    QTest::newRow("float") << "F" << quint32(REG_BINARY) << LeDouble(1.5) << TRegDataType::rdBinary
                           << "\"F\"=hex:00,00,00,00,00,00,f8,3f";
    // The dword form always stands for four bytes, so shorter data is written as bytes with type
    // number 4. The type still reads back as an integer; only ReadInteger refuses it.
    QTest::newRow("dword of 2 bytes") << "Short" << quint32(REG_DWORD) << QByteArray("\x01\x02")
                                      << TRegDataType::rdInteger << "\"Short\"=hex(4):01,02";
    // TRegDataType has no member for multi strings, so GetDataType answers rdUnknown, while
    // ReadValue still gives the full type and data. The length is passed because the zeros inside
    // would otherwise end the array after one byte.
    QTest::newRow("multi string") << "Multi" << quint32(REG_MULTI_SZ) << QByteArray("a\0\0\0\0\0", 6)
                                  << TRegDataType::rdUnknown << "\"Multi\"=hex(7):61,00,00,00,00,00";
    QTest::newRow("qword") << "Q" << quint32(REG_QWORD) << QByteArray("\x01\0\0\0\0\0\0\x80", 8)
                           << TRegDataType::rdUnknown << "\"Q\"=hex(b):01,00,00,00,00,00,00,80";
    QTest::newRow("none") << "N" << quint32(REG_NONE) << QByteArray() << TRegDataType::rdUnknown << "\"N\"=hex(0):";
}

void TestRegistry::roundTrip()
{
    QFETCH(QString, name);
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    QFETCH(TRegDataType, dataType);
    QFETCH(QString, line);

    {
        // No Flush is needed: the object saves the hive when the block ends, and only then can the
        // file be checked.
        TRegistry reg;
        QVERIFY(reg.OpenKey(kState, true));
        reg.WriteValue(name, {type, data});
    }
    QVERIFY2(FileLines(HKEY_CURRENT_USER).contains(line), qPrintable(FileLines(HKEY_CURRENT_USER).join(u'\n')));

    // Without this the new object would find the value in memory and the reading of the file would
    // go untested.
    ResetRegistryCache();
    TRegistry reg;
    QVERIFY(reg.OpenKeyReadOnly(kState));
    const std::optional<TRegValue> value = reg.ReadValue(name);
    QVERIFY(value);
    QCOMPARE(value->Type, type);
    QCOMPARE(value->Data, data);
    QCOMPARE(reg.GetDataType(name), dataType);
    QCOMPARE(reg.GetDataSize(name), int(data.size()));
    QVERIFY(RegistryLoadProblems().isEmpty());
}

void TestRegistry::typedAccessors()
{
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(kState, true));
        // The dword is unsigned in the file, so -5 is stored as fffffffb and must be turned back
        // into a signed number on reading.
        reg.WriteInteger(QStringLiteral("Int"), -5);
        reg.WriteString(QStringLiteral("Str"), QStringLiteral("Ширина"));
        reg.WriteExpandString(QStringLiteral("Exp"), QStringLiteral("%HOME%"));
        reg.WriteFloat(QStringLiteral("Float"), -2.25);
        reg.WriteBinaryData(QStringLiteral("Bin"), QByteArray("\0\1", 2));
    }
    ResetRegistryCache();
    TRegistry reg;
    QVERIFY(reg.OpenKey(kState, false));
    QCOMPARE(reg.ReadInteger(QStringLiteral("Int")), -5);
    QCOMPARE(reg.ReadString(QStringLiteral("Str")), QStringLiteral("Ширина"));
    // The size is in bytes and includes the closing zero: 6 letters of 2 bytes plus 2 gives 14.
    QCOMPARE(reg.GetDataSize(QStringLiteral("Str")), 14);
    QCOMPARE(reg.ReadString(QStringLiteral("Exp")), QStringLiteral("%HOME%"));
    QCOMPARE(reg.ReadFloat(QStringLiteral("Float")), -2.25);
    // A float has no type of its own: it is stored as 8 bytes of binary data, so the binary reader
    // gives the same bytes.
    QCOMPARE(reg.ReadBinaryData(QStringLiteral("Float")), LeDouble(-2.25));
    QCOMPARE(reg.ReadBinaryData(QStringLiteral("Bin")), QByteArray("\0\1", 2));
    // Names come in the order they were written, not sorted.
    QCOMPARE(reg.GetValueNames(), Names({"Int", "Str", "Exp", "Float", "Bin"}));
    QVERIFY(reg.ValueExists(QStringLiteral("int")));
    QVERIFY(!reg.ValueExists(QStringLiteral("Other")));
    QCOMPARE(reg.GetDataSize(QStringLiteral("Other")), -1);
    QVERIFY(reg.DeleteValue(QStringLiteral("INT")));
    // Deleting reports whether there was anything to delete, so the second call for the same name
    // gives false.
    QVERIFY(!reg.DeleteValue(QStringLiteral("Int")));
    QVERIFY(!reg.ValueExists(QStringLiteral("Int")));
}

void TestRegistry::fileLayout()
{
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Velmarod"), true));
        reg.WriteString(QStringLiteral("Zeta"), QStringLiteral("z"));
        reg.WriteInteger(QStringLiteral("Alpha"), 1);
        // Relative to the open key, this makes Software\Velmarod\Empty and moves into it. The next
        // path therefore starts with a backslash, or Beta would end up below Empty.
        QVERIFY(reg.OpenKey(QStringLiteral("Empty"), true));
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Velmarod\\Beta"), true));
        reg.WriteInteger(QStringLiteral("x"), 2);
        // A key and a value of one parent may share a name: Alpha is already a value here.
        // CreateKey makes the key without opening it.
        QVERIFY(reg.CreateKey(QStringLiteral("\\Software\\Velmarod\\Alpha")));
    }
    // Each key gets its own section even when it holds no values, as Software and Empty do, so
    // empty keys survive a reload. Keys and values keep the order in which they were made.
    const QByteArray expected = "Windows Registry Editor Version 5.00\n"
                                "\n"
                                "[HKEY_CURRENT_USER\\Software]\n"
                                "\n"
                                "[HKEY_CURRENT_USER\\Software\\Velmarod]\n"
                                "\"Zeta\"=\"z\"\n"
                                "\"Alpha\"=dword:00000001\n"
                                "\n"
                                "[HKEY_CURRENT_USER\\Software\\Velmarod\\Empty]\n"
                                "\n"
                                "[HKEY_CURRENT_USER\\Software\\Velmarod\\Beta]\n"
                                "\"x\"=dword:00000002\n"
                                "\n"
                                "[HKEY_CURRENT_USER\\Software\\Velmarod\\Alpha]\n"
                                "\n";
    const QString file = RegistryHiveFile(HKEY_CURRENT_USER);
    QCOMPARE(ReadAll(file), expected);

    // Read back and written again, the file stays as it was.
    ResetRegistryCache();
    TRegistry reg;
    QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Velmarod"), false));
    QCOMPARE(reg.GetKeyNames(), Names({"Empty", "Beta", "Alpha"}));
    QCOMPARE(reg.GetValueNames(), Names({"Zeta", "Alpha"}));
    // Changing the value and changing it back gives Flush a changed hive to write, while the
    // content ends up equal. It also shows that overwriting leaves a value in its place and does
    // not move it to the end.
    reg.WriteString(QStringLiteral("Zeta"), QStringLiteral("changed"));
    reg.WriteString(QStringLiteral("Zeta"), QStringLiteral("z"));
    reg.Flush();
    QCOMPARE(ReadAll(file), expected);
}

void TestRegistry::longBinaryWraps()
{
    QByteArray data;
    for (int i = 0; i < 200; ++i)
        data.append(char(i));
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(kState, true));
        reg.WriteBinaryData(QStringLiteral("Data"), data);
    }
    const QStringList lines = FileLines(HKEY_CURRENT_USER);
    // The list search matches the expression against a whole line, hence the .* at the end.
    const qsizetype first = lines.indexOf(QRegularExpression(QStringLiteral("\"Data\"=hex:00,01,.*")));
    QVERIFY(first >= 0);
    qsizetype last = first;
    // A line of the value that is continued ends in a comma and a backslash; the first one that
    // does not is its last line.
    while (lines[last].endsWith(QStringLiteral(",\\")))
        ++last;
    // 200 bytes take 599 characters as hex with commas, at least eight lines of 80, so five
    // continuations is a loose lower bound that leaves the exact wrapping free.
    QVERIFY(last - first >= 5);
    for (qsizetype i = first; i <= last; ++i) {
        QVERIFY2(lines[i].size() <= 80, qPrintable(lines[i]));
        if (i > first)
            QVERIFY2(QRegularExpression(QStringLiteral("^  [0-9a-f]{2},")).match(lines[i]).hasMatch(),
                     qPrintable(lines[i]));
    }
    // The last two bytes are 198 and 199, c6 and c7 in hex, with no comma after them.
    QVERIFY(lines[last].endsWith(QStringLiteral("c6,c7")));

    ResetRegistryCache();
    TRegistry reg;
    QVERIFY(reg.OpenKey(kState, false));
    QCOMPARE(reg.ReadBinaryData(QStringLiteral("Data")), data);
}

void TestRegistry::readsFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type"); // -1: no such value
    QTest::addColumn<QByteArray>("data");

    const QByteArray windows = WindowsFile(kWindowsExport);
    const QString other = QStringLiteral("\\Software\\Velmarod\\2.0\\Other");
    QTest::newRow("Windows export: escapes")
        << windows << kState << "Caption" << int(REG_SZ) << Sz("Мост \"Северный\" C:\\Temp");
    QTest::newRow("Windows export: upper-case dword") << windows << kState << "Count" << int(REG_DWORD) << Le32(42);
    QTest::newRow("Windows export: default value") << windows << kState << "" << int(REG_SZ) << Sz("default");
    QTest::newRow("Windows export: wrapped binary")
        << windows << kState << "Blob" << int(REG_BINARY)
        << QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819");
    QTest::newRow("Windows export: hex(2)") << windows << kState << "Path" << int(REG_EXPAND_SZ) << Sz("%A%");
    QTest::newRow("Windows export: hex(7)")
        << windows << kState << "List" << int(REG_MULTI_SZ) << QByteArray("a\0\0\0\0\0", 6);
    QTest::newRow("Windows export: deleted value") << windows << kState << "Gone" << -1 << QByteArray();
    QTest::newRow("Windows export: hive name in lower case")
        << windows << other << "Lower" << int(REG_DWORD) << Le32(1);
    // Here the key itself is gone, so opening it fails and the value is asked for with no key
    // open, which must also give nothing.
    QTest::newRow("Windows export: deleted key") << windows << "\\Software\\Velmarod\\Old"
                                                 << "v" << -1 << QByteArray();

    QTest::newRow("UTF-8 with CRLF") << QByteArray("Windows Registry Editor Version 5.00\r\n\r\n"
                                                   "[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"\xd0\xb4\xd0\xb0\"\r\n")
                                     << "\\A"
                                     << "v" << int(REG_SZ) << Sz("да");
    // The mark must be skipped or the header would not be recognised. A dword may have fewer than
    // eight digits: 7 means 00000007.
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:7\n")
        << "\\A"
        << "v" << int(REG_DWORD) << Le32(7);
    QTest::newRow("REGEDIT4 header") << QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:0a\n") << "\\A"
                                     << "v" << int(REG_BINARY) << QByteArray("\n");
    // The bytes e4 e0 are "да" in this code page but are not valid UTF-8, so the text can only
    // come out right if the old header's file is decoded by code page.
    QTest::newRow("REGEDIT4 in Windows-1251")
        << QByteArray("REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"\xe4\xe0\"\r\n") << "\\A"
        << "v" << int(REG_SZ) << Sz("да");
    // The old editor kept strings in the single-byte code page, those given as hex too.
    QTest::newRow("REGEDIT4 hex(2) is single-byte text")
        << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex(2):25,50,41,54,48,25,00\n") << "\\A"
        << "v" << int(REG_EXPAND_SZ) << Sz("%PATH%");
    // The six bytes become six characters of two bytes each. Sz supplies the final zero itself, so
    // only the zeros after "a" and after "да" are given here.
    QTest::newRow("REGEDIT4 hex(7) is single-byte text")
        << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex(7):61,00,e4,e0,00,00\n") << "\\A"
        << "v" << int(REG_MULTI_SZ) << Sz(QStringLiteral("a") + QChar(0) + QStringLiteral("да") + QChar(0));
    // Only string types are converted; in plain binary the same two bytes must stay as they are.
    QTest::newRow("REGEDIT4 binary stays bytes")
        << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:e4,e0\n") << "\\A"
        << "v" << int(REG_BINARY) << QByteArray("\xe4\xe0");
    // A backslash before T is no escape, as it would be before a quote or another backslash, so it
    // is taken as a plain character.
    QTest::newRow("lone backslash kept") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"C:\\Temp\"\n")
                                         << "\\A"
                                         << "v" << int(REG_SZ) << Sz("C:\\Temp");
    QTest::newRow("blanks around =") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\A]\n  \"v\" = dword:00000005  \n")
                                     << "\\A"
                                     << "v" << int(REG_DWORD) << Le32(5);
    // Key and value names ignore case, so both sections and both lines mean the same value, and
    // the second one, 2, replaces the first.
    QTest::newRow("later line wins") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:1\n"
                                                   "[HKEY_CURRENT_USER\\a]\n\"V\"=dword:2\n")
                                     << "\\A"
                                     << "v" << int(REG_DWORD) << Le32(2);
}

void TestRegistry::readsFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QByteArray, data);

    WriteAll(RegistryHiveFile(HKEY_CURRENT_USER), bytes);
    TRegistry reg;
    // The result is not checked yet, since the row with the deleted key expects it to be false.
    const bool opened = reg.OpenKey(key, false);
    const std::optional<TRegValue> value = reg.ReadValue(name);
    // Hives load on first use, so the problems can be asked for only after a call that needed the
    // file.
    QCOMPARE(RegistryLoadProblems(), QStringList());
    if (type < 0) {
        QVERIFY(!value);
        return;
    }
    QVERIFY(opened);
    QVERIFY(value);
    QCOMPARE(value->Type, quint32(type));
    QCOMPARE(value->Data, data);
}

void TestRegistry::oldTextWrittenBackAsUnicode()
{
    const QString file = RegistryHiveFile(HKEY_CURRENT_USER);
    WriteAll(file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"Path\"=hex(2):25,50,41,54,48,25,00\r\n");
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("\\A"), false));
        QCOMPARE(reg.ReadString(QStringLiteral("Path")), QStringLiteral("%PATH%"));
        // Any write marks the hive as changed, and saving writes the whole file anew, including
        // the old value this test did not touch.
        reg.WriteInteger(QStringLiteral("New"), 1);
    }
    const QStringList lines = FileLines(HKEY_CURRENT_USER);
    QCOMPARE(lines.first(), QStringLiteral("Windows Registry Editor Version 5.00"));
    // The seven single bytes of %PATH% and its zero have become 14, two for each character, since
    // the new header promises UTF-16 in hex strings.
    QVERIFY2(lines.contains(QStringLiteral("\"Path\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00")),
             qPrintable(lines.join(u'\n')));
}

void TestRegistry::damagedLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("problems"); // "<line>: <what>"
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("survivors");

    // One bad line costs only itself, while a bad section header also costs the values under it:
    // "Foreign" and "Lost" vanish without a report of their own, and reading goes on at the next
    // good header. A value continued over two lines counts as two, so the name with the stray byte
    // is reported at 18, not 17.
    QTest::newRow("mixed damage") << QByteArray("Windows Registry Editor Version 5.00\n"
                                                "\n"
                                                "\"Orphan\"=\"x\"\n"
                                                "[HKEY_CURRENT_USER\\A]\n"
                                                "\"Good1\"=dword:00000001\n"
                                                "\"Bad\"=dword:xyz\n"
                                                "garbage\n"
                                                "\"Unclosed=\"text\n"
                                                "\"Good2\"=\"\xd0\xb4\xd0\xb2\xd0\xb0\"\n"
                                                "[HKEY_LOCAL_MACHINE\\A]\n"
                                                "\"Foreign\"=dword:00000001\n"
                                                "[HKEY_CURRENT_USER\\A\\Broken\n"
                                                "\"Lost\"=dword:00000001\n"
                                                "[HKEY_CURRENT_USER\\A]\n"
                                                "\"Bad2\"=hex:01,zz\n"
                                                "\"Good3\"=hex:01,02,\\\n"
                                                "  03\n"
                                                "\"Bad\xff\"=\"x\"\n"
                                                "\"Good4\"=\"\"\n"
                                                "\"Cut\"=hex:01,\\\n"
                                                "[HKEY_CURRENT_USER\\A]\n"
                                                "\"Good5\"=dword:00000005\n")
                                  << Names({"3: значение вне раздела", "6: не удалось разобрать значение",
                                            "7: не удалось разобрать строку", "8: не удалось разобрать значение",
                                            "10: раздел другого куста реестра пропущен",
                                            "12: не удалось разобрать раздел, его значения пропущены",
                                            "15: не удалось разобрать значение", "18: не удалось разобрать значение",
                                            "20: не удалось разобрать значение"})
                                  << "\\A" << Names({"Good1", "Good2", "Good3", "Good4", "Good5"});
    // The limit is inclusive: 65536 characters are kept and 65537 are dropped, and the value after
    // them is still read.
    QTest::newRow("a text too long to be a setting")
        << QByteArray("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"Long\"=\"")
               + QByteArray(65537, 'x') + QByteArray("\"\n\"Longest\"=\"") + QByteArray(65536, 'y')
               + QByteArray("\"\n\"v\"=dword:00000001\n")
        << Names({"3: слишком длинное значение"}) << "\\A" << Names({"Longest", "v"});
    // The header is reported but not required. The first line is still read for what it is, a
    // section, or "v" would have no key to go to.
    QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\A]\n\"v\"=dword:00000001\n")
                               << Names({"1: неизвестный заголовок файла"}) << "\\A" << Names({"v"});
    QTest::newRow("unknown header") << QByteArray("Some Editor 1.0\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:00000001\n")
                                    << Names({"1: неизвестный заголовок файла"}) << "\\A" << Names({"v"});
}

void TestRegistry::damagedLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, problems);
    QFETCH(QString, key);
    QFETCH(QStringList, survivors);

    const QString file = RegistryHiveFile(HKEY_CURRENT_USER);
    const QString damaged = file + QStringLiteral(".damaged");
    WriteAll(file, bytes);
    // The rows leave out the file's path, which differs in each run. QFETCH made a local copy of
    // the list, so changing it here does not touch the table.
    for (QString &problem : problems)
        problem.prepend(file + QStringLiteral(", строка "));

    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(key, false));
        QCOMPARE(RegistryLoadProblems(), problems);
        QCOMPARE(reg.GetValueNames(), survivors);
        QVERIFY(!reg.KeyExists(QStringLiteral("Broken")));
        QVERIFY(!QFile::exists(damaged)); // reading alone changes nothing
        reg.WriteInteger(QStringLiteral("New"), 5);
    }
    // The first save would lose the lines that could not be read, so the old file is kept beside
    // it, byte for byte.
    QCOMPARE(ReadAll(damaged), bytes);
    // The section of the other hive is skipped, not carried over to the hive it names.
    QCOMPARE(TRegistry(HKEY_LOCAL_MACHINE).KeyExists(key), false);

    // The saved file is whole again, and no further copy is made.
    ResetRegistryCache();
    // The first copy is removed so that a second one, made by the next save, would be noticed.
    QVERIFY(QFile::remove(damaged));
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(key, false));
        QCOMPARE(RegistryLoadProblems(), QStringList());
        // The values that were read keep their order, and the added one comes after them.
        QCOMPARE(reg.GetValueNames(), survivors + Names({"New"}));
        reg.WriteInteger(QStringLiteral("New"), 6);
    }
    QVERIFY(!QFile::exists(damaged));
}

void TestRegistry::readErrors_data()
{
    QTest::addColumn<int>("type"); // -1: the value is missing
    QTest::addColumn<QByteArray>("data");
    // A letter picks the method that readErrors calls; a char column keeps the table free of
    // function pointers.
    QTest::addColumn<char>("reader"); // i, s, b, f
    QTest::addColumn<QString>("error");

    const QString invalid = QStringLiteral("Invalid data type for 'Value'");
    const QString missing = QStringLiteral("Failed to get data for 'Value'");
    QTest::newRow("integer from a string") << int(REG_SZ) << Sz("1") << 'i' << invalid;
    // The type alone is not enough: an integer needs its full four bytes.
    QTest::newRow("integer from a 2-byte dword") << int(REG_DWORD) << QByteArray("\1\0", 2) << 'i' << invalid;
    // Nor is the size alone enough: four bytes of binary are refused, as the type must be a dword.
    QTest::newRow("integer from binary") << int(REG_BINARY) << Le32(1) << 'i' << invalid;
    QTest::newRow("integer missing") << -1 << QByteArray() << 'i' << missing;
    QTest::newRow("string from a dword") << int(REG_DWORD) << Le32(1) << 's' << invalid;
    QTest::newRow("string from multi string") << int(REG_MULTI_SZ) << Sz("a") << 's' << invalid;
    QTest::newRow("string from expand string") << int(REG_EXPAND_SZ) << Sz("a") << 's' << QString();
    // Strings are the exception: a missing one reads as empty without an error, while the other
    // three readers throw. An empty error column means that no exception is expected.
    QTest::newRow("string missing gives empty") << -1 << QByteArray() << 's' << QString();
    QTest::newRow("binary from a string") << int(REG_SZ) << Sz("a") << 'b' << invalid;
    QTest::newRow("binary from qword") << int(REG_QWORD) << LeDouble(1) << 'b' << invalid;
    QTest::newRow("binary missing") << -1 << QByteArray() << 'b' << missing;
    QTest::newRow("float from 4 bytes") << int(REG_BINARY) << Le32(1) << 'f' << invalid;
    QTest::newRow("float from a string") << int(REG_SZ) << Sz("1.5") << 'f' << invalid;
    // The data has the eight bytes of a double but the wrong type, since floats are stored as
    // binary.
    QTest::newRow("float from qword") << int(REG_QWORD) << LeDouble(1) << 'f' << invalid;
    QTest::newRow("float missing") << -1 << QByteArray() << 'f' << missing;
}

void TestRegistry::readErrors()
{
    QFETCH(int, type);
    QFETCH(QByteArray, data);
    QFETCH(char, reader);
    QFETCH(QString, error);

    TRegistry reg;
    QVERIFY(reg.OpenKey(kState, true));
    // Rows with -1 write nothing, so the key is open but the value does not exist.
    if (type >= 0)
        reg.WriteValue(QStringLiteral("Value"), {quint32(type), data});
    const QString name = QStringLiteral("Value");
    const QString message = ErrorOf([&] {
        switch (reader) {
        case 'i':
            reg.ReadInteger(name);
            break;
        case 's':
            // In the rows that expect an error ReadString throws before anything is compared, so
            // "a" is needed only for the expand string.
            QCOMPARE(reg.ReadString(name), type < 0 ? QString() : QStringLiteral("a"));
            break;
        case 'b':
            reg.ReadBinaryData(name);
            break;
        default:
            reg.ReadFloat(name);
        }
    });
    QCOMPARE(message, error);
}

void TestRegistry::writeErrors_data()
{
    QTest::addColumn<QString>("open"); // empty: no key open
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("name");

    QTest::newRow("no key open") << QString() << false << "Value";
    QTest::newRow("read-only key") << kState << true << "Value";
    // A name takes up part of one line in the file, so one with a line break could not be read
    // back and is refused on writing.
    QTest::newRow("line break in the name") << kState << false << "a\nb";
    // The key is deleted while it is still open in this object, so later writes have nowhere to
    // go.
    QTest::newRow("deleted current key") << "\\Gone" << false << "Value";
}

void TestRegistry::writeErrors()
{
    QFETCH(QString, open);
    QFETCH(bool, readOnly);
    QFETCH(QString, name);

    TRegistry reg;
    // Makes the key that the read-only row opens. CreateKey does not change the current key, so
    // the first row really has none open.
    QVERIFY(reg.CreateKey(kState));
    if (!open.isEmpty())
        QVERIFY(readOnly ? reg.OpenKeyReadOnly(open) : reg.OpenKey(open, true));
    if (open == u"\\Gone")
        QVERIFY(reg.DeleteKey(open));
    const QString expected = QStringLiteral("Failed to set data for '%1'").arg(name);
    // The message depends on the value's name alone, so both writers must give the same text
    // whatever the cause.
    QCOMPARE(ErrorOf([&] { reg.WriteInteger(name, 1); }), expected);
    QCOMPARE(ErrorOf([&] { reg.WriteString(name, QStringLiteral("x")); }), expected);
    QVERIFY(!reg.ValueExists(name));
}

void TestRegistry::openKeyPaths()
{
    struct TStep
    {
        const char *key;
        bool canCreate;
        bool result;
        const char *path;
    };
    // The steps build on each other: a relative path starts at the key the step before left open.
    // A failed step keeps the old key, so after "Missing" the path still ends in State. The path
    // shows names as stored, so "velmarod\2.0\" becomes Software\Velmarod\2.0, without the closing
    // backslash. A lone backslash opens the root, whose path is empty. Reordering or removing a
    // step changes the paths expected after it.
    const TStep steps[] = {
        {"\\Software\\Velmarod", true, true, "Software\\Velmarod"},
        {"2.0\\State", true, true, "Software\\Velmarod\\2.0\\State"},
        {"Missing", false, false, "Software\\Velmarod\\2.0\\State"},
        {"\\Software", false, true, "Software"},
        {"velmarod\\2.0\\", false, true, "Software\\Velmarod\\2.0"},
        {"\\Nope\\Deeper", false, false, "Software\\Velmarod\\2.0"},
        {"\\", false, true, ""},
        {"Software\\Velmarod", false, true, "Software\\Velmarod"},
        {"bad\nname", true, false, "Software\\Velmarod"},
    };
    TRegistry reg;
    QVERIFY(!reg.HasCurrentKey());
    for (const TStep &step : steps) {
        const QString key = QString::fromUtf8(step.key);
        QCOMPARE(reg.OpenKey(key, step.canCreate), step.result);
        QCOMPARE(reg.CurrentPath(), QString::fromUtf8(step.path));
        QVERIFY(reg.HasCurrentKey());
    }

    // Names are looked up one level at a time from the open key, Software\Velmarod, so State is
    // found only through 2.0.
    QVERIFY(!reg.KeyExists(QStringLiteral("State")));
    QVERIFY(reg.KeyExists(QStringLiteral("2.0\\State")));
    QVERIFY(reg.KeyExists(QStringLiteral("\\Software\\Velmarod\\2.0")));
    QVERIFY(reg.CreateKey(QStringLiteral("Sub")));
    QCOMPARE(reg.CurrentPath(), QStringLiteral("Software\\Velmarod"));
    QCOMPARE(reg.GetKeyNames(), Names({"2.0", "Sub"}));

    // With no key open a relative path starts at the root.
    reg.CloseKey();
    QVERIFY(!reg.HasCurrentKey());
    // The path is empty here as it is at the root, so only HasCurrentKey tells the two states
    // apart.
    QCOMPARE(reg.CurrentPath(), QString());
    QVERIFY(reg.KeyExists(QStringLiteral("Software\\Velmarod\\Sub")));
    QVERIFY(reg.OpenKey(QStringLiteral("Software\\Velmarod\\Sub"), false));
    QCOMPARE(reg.CurrentPath(), QStringLiteral("Software\\Velmarod\\Sub"));
}

void TestRegistry::caseInsensitive()
{
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Настройки"), true));
        reg.WriteInteger(QStringLiteral("Ширина"), 1);
        // Differs from the name before only in case, so it overwrites that value with 2 and adds
        // no second one. The first spelling is kept, as the names read back below show.
        reg.WriteInteger(QStringLiteral("ШИРИНА"), 2);
        reg.WriteString(QStringLiteral("Mode"), QStringLiteral("a"));
        reg.WriteString(QStringLiteral("MODE"), QStringLiteral("b"));
    }
    ResetRegistryCache();
    TRegistry reg;
    // Cyrillic letters must be matched without regard to case too, not only Latin ones. The
    // current path then shows the stored spelling, not the one asked for.
    QVERIFY(reg.OpenKey(QStringLiteral("\\SOFTWARE\\НАСТРОЙКИ"), false));
    QCOMPARE(reg.CurrentPath(), QStringLiteral("Software\\Настройки"));
    QCOMPARE(reg.GetValueNames(), Names({"Ширина", "Mode"}));
    QCOMPARE(reg.ReadInteger(QStringLiteral("ширина")), 2);
    QCOMPARE(reg.ReadString(QStringLiteral("mode")), QStringLiteral("b"));
}

void TestRegistry::deleteKey()
{
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("\\A\\B\\C"), true));
        reg.WriteInteger(QStringLiteral("v"), 1);
        QVERIFY(reg.OpenKey(QStringLiteral("\\A\\D"), true));
        QVERIFY(reg.OpenKey(QStringLiteral("\\A"), false));
        QVERIFY(reg.DeleteKey(QStringLiteral("b"))); // relative, with everything below it
        QVERIFY(!reg.DeleteKey(QStringLiteral("B")));
        // The root of a hive cannot be deleted.
        QVERIFY(!reg.DeleteKey(QStringLiteral("\\")));
        QVERIFY(!reg.KeyExists(QStringLiteral("\\A\\B\\C")));
        QCOMPARE(reg.GetKeyNames(), Names({"D"}));
    }
    ResetRegistryCache();
    TRegistry reg;
    QVERIFY(!reg.KeyExists(QStringLiteral("\\A\\B")));
    QVERIFY(reg.KeyExists(QStringLiteral("\\A\\D")));
    // Takes D along with A and leaves no keys, so the saved file must hold no section header at
    // all.
    QVERIFY(reg.DeleteKey(QStringLiteral("\\A")));
    reg.Flush();
    QVERIFY(!QString::fromUtf8(ReadAll(RegistryHiveFile(HKEY_CURRENT_USER))).contains(u'['));
}

// Guards lookup by name among many neighbours: removing entries shifts those after them, and each
// must still be found under its own name, in any case, and in the right order.
void TestRegistry::manySiblingsAfterRemovals()
{
    constexpr int count = 300;
    auto name = [](const char *stem, int i) {
        return QStringLiteral("%1 Ключ Ёлки %2").arg(QLatin1String(stem)).arg(i);
    };
    QStringList values, keys;
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(kState, true));
        for (int i = 0; i < count; ++i) {
            reg.WriteInteger(name("value", i), i);
            QVERIFY(reg.CreateKey(name("key", i)));
        }
        // Removes 0, 3, 6 and so on up to 297, which is 100 of the 300, leaving 200 values and 200
        // keys.
        for (int i = 0; i < count; i += 3) {
            QVERIFY(reg.DeleteValue(name("VALUE", i).toUpper()));
            QVERIFY(reg.DeleteKey(name("KEY", i).toLower()));
        }
        reg.WriteInteger(name("value", 0), -1); // back, at the end
        // Deleted for good before, the key is made anew and takes the new spelling, which is why
        // the expected list has "KEY" for it and "key" for the rest.
        QVERIFY(reg.CreateKey(name("KEY", 0)));
    }
    for (int i = 1; i < count; ++i) {
        if (i % 3 != 0) {
            values << name("value", i);
            keys << name("key", i);
        }
    }
    values << name("value", 0);
    keys << name("KEY", 0);

    ResetRegistryCache();
    TRegistry reg;
    QVERIFY(reg.OpenKey(kState, false));
    QCOMPARE(reg.GetValueNames(), values);
    QCOMPARE(reg.GetKeyNames(), keys);
    for (int i = 0; i < count; ++i) {
        // Number 0 was removed with the other multiples of 3 but came back, so it counts as
        // present, with -1 as its value.
        const bool removed = i % 3 == 0 && i > 0;
        QCOMPARE(reg.ValueExists(name("VALUE", i).toUpper()), !removed);
        QCOMPARE(reg.KeyExists(name("key", i).toUpper()), !removed);
        if (!removed)
            QCOMPARE(reg.ReadInteger(name("value", i).toLower()), i == 0 ? -1 : i);
    }
}

void TestRegistry::hivesApart()
{
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        QVERIFY(reg.OpenKey(kState, true));
        reg.WriteString(QStringLiteral("Where"), QStringLiteral("machine"));
        reg.SetRootKey(HKEY_CURRENT_USER); // closes the key and writes the machine hive
        QVERIFY(!reg.HasCurrentKey());
        QVERIFY(reg.OpenKey(kState, true));
        reg.WriteString(QStringLiteral("Where"), QStringLiteral("user"));
    }
    const QString machine = QString::fromUtf8(ReadAll(RegistryHiveFile(HKEY_LOCAL_MACHINE)));
    QVERIFY(RegistryHiveFile(HKEY_LOCAL_MACHINE).endsWith(QStringLiteral("/HKEY_LOCAL_MACHINE.reg")));
    QVERIFY(RegistryHiveFile(HKEY_CURRENT_USER).endsWith(QStringLiteral("/HKEY_CURRENT_USER.reg")));
    // The hive's full name begins each section, so the file itself says which hive it belongs to.
    QVERIFY(machine.contains(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Velmarod\\2.0\\State]")));
    QVERIFY(!machine.contains(QStringLiteral("HKEY_CURRENT_USER")));

    ResetRegistryCache();
    TRegistry user;
    // Two objects with different roots are open at once and read the same path, so a mix-up of the
    // hives in memory would show as well.
    TRegistry machineReg(HKEY_LOCAL_MACHINE);
    QVERIFY(user.OpenKey(kState, false));
    QVERIFY(machineReg.OpenKey(kState, false));
    QCOMPARE(user.ReadString(QStringLiteral("Where")), QStringLiteral("user"));
    QCOMPARE(machineReg.ReadString(QStringLiteral("Where")), QStringLiteral("machine"));
}

void TestRegistry::sharedAndReloaded()
{
    const QString file = RegistryHiveFile(HKEY_CURRENT_USER);
    TRegistry first;
    QVERIFY(first.OpenKey(kState, true));
    first.WriteInteger(QStringLiteral("Shared"), 1);
    {
        TRegistry second;
        QVERIFY(second.OpenKey(kState, false));
        QCOMPARE(second.ReadInteger(QStringLiteral("Shared")), 1); // before it is saved
    }
    // The second object has just been destroyed, but it changed nothing, so its end must not save
    // the change the first one still holds.
    QVERIFY(!QFile::exists(file));
    // Closing a key saves the hive's changes, as destroying the object does.
    first.CloseKey();
    QVERIFY(QFile::exists(file));

    // Changed on disk by another program: read again.
    WriteAll(file, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velmarod\\2.0\\State]\n"
                   "\"Shared\"=dword:00000002\n\"Outside\"=\"yes\"\n");
    // No cache reset comes before this: opening a key must itself notice that the file has changed
    // since it was loaded or saved.
    QVERIFY(first.OpenKey(kState, false));
    QCOMPARE(first.ReadInteger(QStringLiteral("Shared")), 2);

    // Unsaved changes win over the file until they are written.
    first.WriteInteger(QStringLiteral("Shared"), 3);
    // The file now has no keys at all, so reading it again at this point would lose both values.
    WriteAll(file, "Windows Registry Editor Version 5.00\n");
    TRegistry third;
    QVERIFY(third.OpenKey(kState, false));
    QCOMPARE(third.ReadInteger(QStringLiteral("Shared")), 3);
    QCOMPARE(third.ReadString(QStringLiteral("Outside")), QStringLiteral("yes"));
    first.Flush();
    // After this the 3 can only come from the file, which proves that Flush replaced the bare
    // header.
    ResetRegistryCache();
    QVERIFY(third.OpenKey(kState, false));
    QCOMPARE(third.ReadInteger(QStringLiteral("Shared")), 3);
}

void TestRegistry::writeFailure()
{
    // A folder that cannot be made: a plain file stands in its way.
    WriteAll(m_dir->filePath(QStringLiteral("blocker")), "x");
    qputenv("VELMAROD_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("blocker/home"))));
    // Built after the variable is changed, since the path of the hive file follows it at each
    // call.
    const QString expected =
        QStringLiteral("Не удалось записать файл настроек \"%1\".").arg(RegistryHiveFile(HKEY_CURRENT_USER));
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(kState, true));
        reg.WriteInteger(QStringLiteral("v"), 1);
        QCOMPARE(ErrorOf([&] { reg.CloseKey(); }), expected);
        // A failed save does not drop the change: the next attempt tries again and reports the
        // same error.
        QCOMPARE(ErrorOf([&] { reg.Flush(); }), expected);
        // There is no file to read, so the key is found in memory, where the unsaved hive is kept.
        QVERIFY(reg.OpenKey(kState, false));
        reg.WriteInteger(QStringLiteral("w"), 2);
    } // the destructor swallows the same failure

    // The changes are still held and written once the way is clear.
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("blocker"))));
    // A fresh object can save what the others left, since the changes belong to the shared hive
    // and not to the object that made them. The folders blocker and home do not exist yet and are
    // made on the way.
    TRegistry().Flush();
    QVERIFY(FileLines(HKEY_CURRENT_USER).contains(QStringLiteral("\"w\"=dword:00000002")));
}

void TestRegistry::folder()
{
    QCOMPARE(RegistryFolder(), m_dir->path());
    // An empty variable counts as not set and leads to the default folder. Nothing is written
    // there, as only paths are compared, and cleanup puts the old value back.
    qputenv("VELMAROD_HOME", "");
    QCOMPARE(RegistryFolder(),
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Velmarod"));
    QCOMPARE(RegistryHiveFile(HKEY_CURRENT_USER), RegistryFolder() + QStringLiteral("/HKEY_CURRENT_USER.reg"));
}

// The tests need no window, so a QCoreApplication is enough and they run without a display.
QTEST_GUILESS_MAIN(TestRegistry)
#include "test_registry.moc"
