/*
 * Exercises two ways of storing settings: properties of a QObject written to registry values and
 * read back, and the layouts of several grids packed into one byte array. The property tests save
 * or hand-write values under one key, then load into a fresh sample object whose defaults show
 * what the load touched. The grid tests pass the bytes from one TGridsColumns to another, with
 * in-memory grids standing where real ones would be. A last group checks the text and the file
 * that report problems met while reading settings. The tests share a temporary home directory and
 * a registry cache, both renewed around each test, so none depends on what another stored.
 */
#include "framework/settings/font_props.h"
#include "framework/settings/grids_columns.h"
#include "framework/settings/s_reg.h"
#include "framework/settings/settings_problems.h"
#include "platform/registry/registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The leading backslash makes the path absolute. A name without one, such as "Style" or "Inner"
// further down, is opened relative to the key that is already open. Paths reported for skipped
// values come back without this backslash.
const QString Key = QStringLiteral("\\Software\\Velmarod\\Test");

// Builds the expected lists for comparisons. The literals are decoded as UTF-8, and order and
// duplicates are kept, so comparing with the result checks order as well as content.
QStringList Names(std::initializer_list<const char *> names)
{
    QStringList result;
    for (const char *n : names)
        result << QString::fromUtf8(n);
    return result;
}

// Nested object for the sub-key tests. Its default depth of 1 differs from the 99 saved in the
// round trip, which shows whether a load reached it.
class TInner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Depth READ Depth WRITE SetDepth)
public:
    int Depth() const { return m_depth; }
    void SetDepth(int v) { m_depth = v; }

private:
    int m_depth = 1;
};

// Puts a property in a base class. Qt numbers inherited properties before a class's own, so First
// is expected ahead of Flag in the saved value names.
class TBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int First READ First WRITE SetFirst)
public:
    int First() const { return m_first; }
    void SetFirst(int v) { m_first = v; }

private:
    int m_first = 10;
};

// One property of every kind the walker knows, and some it leaves alone.
class TSample : public TBase
{
    Q_OBJECT
public:
    // The default is the middle member, so neither a zeroed value nor a fall back to the first
    // member can pass for "unchanged".
    enum TKind
    {
        kOne,
        kTwo,
        kThree,
    };
    // Registers the member names with the meta-object system. Without it the text "kTwo" could not
    // be obtained from the value at run time, nor turned back into it.
    Q_ENUM(TKind)

private:
    // Declaration order matters here: the save test expects value names in this order. After
    // stands behind Font and Inner on purpose, because it shows whether the walk has left their
    // sub-keys by the time it writes the next plain value. A property added here must also be
    // added to that expected list if it is stored as a value.
    Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)
    Q_PROPERTY(short Small READ Small WRITE SetSmall)
    Q_PROPERTY(uint Colour READ Colour WRITE SetColour)
    Q_PROPERTY(TKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(TFont *Font READ Font WRITE SetFont)
    Q_PROPERTY(TInner *Inner READ Inner)
    Q_PROPERTY(QByteArray Blob READ Blob WRITE SetBlob)
    Q_PROPERTY(qint64 Wide READ Wide WRITE SetWide)
    Q_PROPERTY(int After READ After WRITE SetAfter)

public:
    TSample()
    {
        // Fixed font values, so tests can compare against known numbers instead of whatever TFont
        // starts with.
        m_font.SetName(QStringLiteral("Arial"));
        m_font.SetSize(12);
        m_font.SetCharset(204);
    }
    bool Flag() const { return m_flag; }
    void SetFlag(bool v) { m_flag = v; }
    short Small() const { return m_small; }
    void SetSmall(short v) { m_small = v; }
    uint Colour() const { return m_colour; }
    void SetColour(uint v) { m_colour = v; }
    TKind Kind() const { return m_kind; }
    void SetKind(TKind v) { m_kind = v; }
    double Ratio() const { return m_ratio; }
    void SetRatio(double v) { m_ratio = v; }
    QString Title() const { return m_title; }
    void SetTitle(const QString &v) { m_title = v; }
    // Returns the address of the member itself, so a caller can change the font in place, as the
    // tests do with SetStyle. The sample keeps ownership and the pointer must not outlive it. The
    // const_cast is needed because a property getter is const here while the property type is a
    // plain pointer.
    TFont *Font() const { return const_cast<TFont *>(&m_font); }
    // Copies the contents into the member and keeps no pointer to the argument. A null argument
    // would be dereferenced.
    void SetFont(TFont *v) { m_font.Assign(*v); }
    // The property has no WRITE accessor, yet the object behind the pointer can still be changed.
    // The round trip relies on this to save a depth of 99.
    TInner *Inner() const { return const_cast<TInner *>(&m_inner); }
    QByteArray Blob() const { return m_blob; }
    void SetBlob(const QByteArray &v) { m_blob = v; }
    qint64 Wide() const { return m_wide; }
    void SetWide(qint64 v) { m_wide = v; }
    int After() const { return m_after; }
    void SetAfter(int v) { m_after = v; }

private:
    bool m_flag = true;
    short m_small = -5;
    // Has the top bit set, so it does not fit a signed 32-bit integer as a positive number. It
    // checks that the bits survive storage as a registry integer.
    uint m_colour = 0x80000016;
    TKind m_kind = kTwo;
    double m_ratio = 11.36;
    // Non-Latin text, so a lossy conversion to a narrow character set would show up as a mismatch.
    QString m_title = QStringLiteral("Мосты на дороге");
    TFont m_font;
    TInner m_inner;
    QByteArray m_blob = QByteArray(36, '\0');
    qint64 m_wide = 7;
    int m_after = 3;
};

// A grid as the layout sees it.
struct TFakeGrid : IGridLayout
{
    // One column's state. The position in the Columns list is the column number the interface
    // uses, so moving a column changes the number of its neighbours too.
    struct TColumn
    {
        QString Field, Title;
        int Marker = 0;
        bool Visible = true;
    };
    QString Name;
    QList<TColumn> Columns;
    bool Titles = true, Footer = false, Fit = false;
    int Lines = 1;

    TFakeGrid(QString name, std::initializer_list<const char *> fields)
        : Name(std::move(name))
    {
        // Gives each column a title derived from its field, for example "Brd_No заголовок", so a
        // test can tell an untouched or restored title from an empty one.
        for (const QString &f : Names(fields))
            Columns.append({f, f + QStringLiteral(" заголовок")});
    }
    QString GridName() const override { return Name; }
    int ColumnCount() const override { return int(Columns.size()); }
    QString ColumnFieldName(int c) const override { return Columns[c].Field; }
    QString ColumnTitle(int c) const override { return Columns[c].Title; }
    void SetColumnTitle(int c, const QString &t) override { Columns[c].Title = t; }
    int ColumnSortMarker(int c) const override { return Columns[c].Marker; }
    void SetColumnSortMarker(int c, int m) override { Columns[c].Marker = m; }
    bool ColumnVisible(int c) const override { return Columns[c].Visible; }
    void SetColumnVisible(int c, bool v) override { Columns[c].Visible = v; }
    // Takes the column out and inserts it at the target index. With p, q, r, a move from 2 to 1
    // gives p, r, q. Both indexes must be valid, as in the other column accessors.
    void MoveColumn(int from, int to) override { Columns.move(from, to); }
    bool ShowTitles() const override { return Titles; }
    void SetShowTitles(bool s) override { Titles = s; }
    bool HasFooter() const override { return Footer; }
    void SetHasFooter(bool f) override { Footer = f; }
    bool FitColumnWidths() const override { return Fit; }
    void SetFitColumnWidths(bool f) override { Fit = f; }
    int RowLines() const override { return Lines; }
    // Stores the number unchanged. The limit of 5 seen in the edge-case test therefore comes from
    // TGridsColumns and not from this grid.
    void SetRowLines(int l) override { Lines = l; }
    // Gives the field names in current column order, so one comparison checks the effect of moves.
    QStringList Fields() const
    {
        QStringList r;
        for (const TColumn &c : Columns)
            r << c.Field;
        return r;
    }
};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;

    // Opens the test key or a key below it, creating it if needed. The pointer returned is the
    // caller's own object and serves as a success flag for QVERIFY; null means the key could not
    // be opened. The sub argument is appended as is, so it must begin with a backslash.
    TRegistry *OpenTestKey(TRegistry &reg, const QString &sub = QString())
    {
        if (!reg.OpenKey(Key + sub, true))
            return nullptr;
        return &reg;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The variable has to name the
    // new directory before the cache is reset, so that whatever is read afterwards is looked up
    // there.
    void init()
    {
        m_home = new QTemporaryDir;
        qputenv("VELMAROD_HOME", m_home->path().toUtf8());
        ResetRegistryCache();
    }
    // Runs after a failed test as well. The cache is dropped while the directory still exists, and
    // deleting the QTemporaryDir then removes the files in it.
    void cleanup()
    {
        ResetRegistryCache();
        delete m_home;
    }

    // Each kind lands with its registry type and bytes.
    void saveWritesEachKindByItsType()
    {
        TSample sample;
        SaveToRegistry(&sample, Key);
        // Drops the cache between saving and checking, so the values compared below are not simply
        // those still held in memory from the save.
        ResetRegistryCache();
        TRegistry reg;
        QVERIFY(reg.OpenKey(Key, false));
        // The QObject property objectName is absent from this list, as are Font and Inner, which
        // become sub-keys, and Wide.
        QCOMPARE(reg.GetValueNames(),
                 Names({"First", "Flag", "Small", "Colour", "Kind", "Ratio", "Title", "Blob", "After"}));
        QCOMPARE(reg.ReadString(QStringLiteral("Flag")), QStringLiteral("True"));
        QCOMPARE(reg.GetDataType(QStringLiteral("Small")), TRegDataType::rdInteger);
        QCOMPARE(reg.ReadInteger(QStringLiteral("Small")), -5);
        // ReadInteger returns a signed number, here -2147483626. The cast back to unsigned gives
        // 0x80000016 again.
        QCOMPARE(quint32(reg.ReadInteger(QStringLiteral("Colour"))), quint32(0x80000016));
        QCOMPARE(reg.ReadString(QStringLiteral("Kind")), QStringLiteral("kTwo"));
        // Eight bytes means the double is kept in full as binary, so 11.36 can be compared exactly
        // with no rounding through text.
        QCOMPARE(reg.GetDataSize(QStringLiteral("Ratio")), 8);
        QCOMPARE(reg.ReadFloat(QStringLiteral("Ratio")), 11.36);
        QCOMPARE(reg.ReadString(QStringLiteral("Title")), QStringLiteral("Мосты на дороге"));
        QCOMPARE(reg.ReadBinaryData(QStringLiteral("Blob")).size(), 36);
        QVERIFY(!reg.ValueExists(QStringLiteral("Wide"))); // 64-bit integers are not stored
        QCOMPARE(reg.GetKeyNames(), Names({"Font", "Inner"}));
    }

    // Checks the layout of a saved font: plain values in the Font key, and the style set one level
    // deeper with one integer per member. Members outside the set are written as 0 rather than
    // left out.
    void fontIsASubKeyWithAStyleSet()
    {
        TSample sample;
        sample.Font()->SetStyle(TFont::fsBold);
        SaveToRegistry(&sample, Key);
        TRegistry reg;
        QVERIFY(reg.OpenKey(Key + QStringLiteral("\\Font"), false));
        QCOMPARE(reg.GetValueNames(), Names({"Charset", "Color", "Height", "Name", "Pitch", "Size"}));
        QCOMPARE(reg.ReadInteger(QStringLiteral("Charset")), 204);
        QCOMPARE(reg.ReadInteger(QStringLiteral("Size")), 12);
        // Height goes with the size of 12 set in the constructor: at 96 dots per inch, 12 * 96 /
        // 72 = 16, stored with a minus sign.
        QCOMPARE(reg.ReadInteger(QStringLiteral("Height")), -16);
        QCOMPARE(reg.ReadString(QStringLiteral("Pitch")), QStringLiteral("fpDefault"));
        // Relative name, so this opens Style below the Font key opened above.
        QVERIFY(reg.OpenKey(QStringLiteral("Style"), false));
        QCOMPARE(reg.GetValueNames(), Names({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}));
        QCOMPARE(reg.ReadInteger(QStringLiteral("fsBold")), 1);
        QCOMPARE(reg.ReadInteger(QStringLiteral("fsItalic")), 0);
    }

    // Gives the saved object values that differ from the defaults, then loads into a second
    // object. A property the load missed would keep its default and fail the comparison.
    void roundTripRestoresEveryValue()
    {
        TSample saved;
        saved.SetFirst(-1);
        saved.SetFlag(false);
        saved.SetSmall(1234);
        saved.SetColour(0x00FFFFE1);
        saved.SetKind(TSample::kThree);
        saved.SetRatio(-0.0001);
        // Quotes and a line break need escaping in a text format, so they would expose a writer
        // and reader that disagree.
        saved.SetTitle(QStringLiteral("Строка с \"кавычками\"\r\nи переводом"));
        saved.Font()->SetStyle(TFont::fsItalic | TFont::fsStrikeOut);
        saved.Font()->SetName(QStringLiteral("DejaVu Sans"));
        saved.Inner()->SetDepth(99);
        saved.SetBlob(QByteArray::fromHex("0102030405"));
        SaveToRegistry(&saved, Key);
        ResetRegistryCache();

        TSample loaded;
        LoadFromRegistry(&loaded, Key);
        QCOMPARE(loaded.First(), -1);
        QCOMPARE(loaded.Flag(), false);
        QCOMPARE(loaded.Small(), short(1234));
        QCOMPARE(loaded.Colour(), 0x00FFFFE1u);
        QCOMPARE(loaded.Kind(), TSample::kThree);
        QCOMPARE(loaded.Ratio(), -0.0001);
        QCOMPARE(loaded.Title(), saved.Title());
        QVERIFY(*loaded.Font() == *saved.Font());
        QCOMPARE(loaded.Blob(), QByteArray::fromHex("0102030405"));
        // A read-only object property is written but never read back.
        QCOMPARE(loaded.Inner()->Depth(), 1);
    }

    // Stores three values by hand and loads over the defaults. Properties with no stored value,
    // and the font with no sub-key, must stay as the constructor left them.
    void loadChangesOnlyWhatIsStored()
    {
        {
            TRegistry reg;
            QVERIFY(OpenTestKey(reg));
            reg.WriteString(QStringLiteral("Title"), QStringLiteral("Новое"));
            reg.WriteString(QStringLiteral("Kind"), QStringLiteral("KONE")); // letter case does not matter
            reg.WriteString(QStringLiteral("Flag"), QStringLiteral("false"));
        }
        TSample sample;
        LoadFromRegistry(&sample, Key);
        QCOMPARE(sample.Title(), QStringLiteral("Новое"));
        QCOMPARE(sample.Kind(), TSample::kOne);
        QCOMPARE(sample.Flag(), false);
        QCOMPARE(sample.Small(), short(-5));
        QCOMPARE(sample.Ratio(), 11.36);
        QCOMPARE(sample.Font()->Size(), 12);
    }

    // Loading from an absent key neither throws nor creates the key, which the last check
    // confirms.
    void missingKeyChangesNothing()
    {
        TSample sample;
        LoadFromRegistry(&sample, QStringLiteral("\\Software\\Nowhere"));
        QCOMPARE(sample.Title(), QStringLiteral("Мосты на дороге"));
        TRegistry reg;
        QVERIFY(!reg.KeyExists(QStringLiteral("\\Software\\Nowhere")));
    }

    void unknownMemberNameKeepsTheValue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("enumeration") << QStringLiteral("Kind") << QStringLiteral("kFour");
        QTest::newRow("boolean") << QStringLiteral("Flag") << QStringLiteral("Да");
    }
    // Text of the right registry type but with an unknown name is ignored without an exception.
    // This differs from a value of the wrong registry type, which is an error. Both properties are
    // checked in both rows, so the one not written must be unaffected too.
    void unknownMemberNameKeepsTheValue()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        {
            TRegistry reg;
            QVERIFY(OpenTestKey(reg));
            reg.WriteString(name, value);
        }
        TSample sample;
        LoadFromRegistry(&sample, Key);
        QCOMPARE(sample.Kind(), TSample::kTwo);
        QCOMPARE(sample.Flag(), true);
    }

    // Sets: present sub-key replaces the default, even when empty; non-zero counts.
    void setSubKeyRules_data()
    {
        QTest::addColumn<bool>("makeKey");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("expected");
        QTest::newRow("no sub-key keeps the default") << false << QStringList() << QList<int>() << int(TFont::fsBold);
        QTest::newRow("empty sub-key gives the empty set") << true << QStringList() << QList<int>() << 0;
        QTest::newRow("a value of 2 counts")
            << true << Names({"fsItalic", "fsBold"}) << QList<int>({2, 0}) << int(TFont::fsItalic);
        QTest::newRow("missing members are out")
            << true << Names({"fsUnderline"}) << QList<int>({1}) << int(TFont::fsUnderline);
    }
    // The sample starts with bold, so each row shows whether the stored set replaced that default.
    // In the third row italic is 2 and bold is 0, leaving italic alone; in the last row bold is
    // not stored and drops out.
    void setSubKeyRules()
    {
        QFETCH(bool, makeKey);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, values);
        QFETCH(int, expected);
        if (makeKey) {
            TRegistry reg;
            // Opening creates the key even when no values follow, which is how the empty-set row
            // gets its empty sub-key.
            QVERIFY(OpenTestKey(reg, QStringLiteral("\\Font\\Style")));
            for (int i = 0; i < names.size(); ++i)
                reg.WriteInteger(names[i], values[i]);
        }
        TSample sample;
        sample.Font()->SetStyle(TFont::fsBold);
        LoadFromRegistry(&sample, Key);
        QCOMPARE(int(sample.Font()->Style()), expected);
    }

    // After a sub-key the walk is back in the parent key: later values land there.
    void siblingAfterSubKeyLandsInTheParent()
    {
        TSample sample;
        sample.SetAfter(77);
        SaveToRegistry(&sample, Key);
        TRegistry reg;
        QVERIFY(reg.OpenKey(Key, false));
        QCOMPARE(reg.ReadInteger(QStringLiteral("After")), 77);
        QVERIFY(reg.OpenKey(QStringLiteral("Inner"), false));
        QVERIFY(!reg.ValueExists(QStringLiteral("After")));
    }

    void variantBytesComeBackWithTheirLength()
    {
        {
            TRegistry reg;
            QVERIFY(OpenTestKey(reg));
            // Zero bytes fill the middle and the last byte is 0xFF, so treating the data as a
            // zero-terminated string would lose the end.
            QByteArray position(36, '\0');
            position[0] = 3;
            position[35] = char(0xFF);
            reg.WriteBinaryData(QStringLiteral("Blob"), position);
        }
        TSample sample;
        // The default blob is also 36 bytes long, so it is emptied first; otherwise the size check
        // would pass even if nothing were loaded.
        sample.SetBlob(QByteArray());
        LoadFromRegistry(&sample, Key);
        QCOMPARE(sample.Blob().size(), 36);
        QCOMPARE(sample.Blob().at(0), char(3));
        QCOMPARE(sample.Blob().at(35), char(0xFF));
    }

    void wrongTypeStopsOrIsSkipped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type"); // how the wrong value is written
        QTest::addColumn<QString>("error");
        QTest::newRow("text where a number belongs")
            << QStringLiteral("Small") << 0 << QStringLiteral("Invalid data type for 'Small'");
        QTest::newRow("number where a name belongs")
            << QStringLiteral("Flag") << 1 << QStringLiteral("Invalid data type for 'Flag'");
        QTest::newRow("float of 4 bytes")
            << QStringLiteral("Ratio") << 2 << QStringLiteral("Invalid data type for 'Ratio'");
        QTest::newRow("variant as a number") << QStringLiteral("Blob") << 1 << QStringLiteral("Неправильный тип");
    }
    // Runs the same bad value through both modes of LoadFromRegistry. Without a list the load
    // throws; with one it records the full path of the value and carries on. After is declared
    // behind the bad properties, so reading 55 proves the walk continued past them.
    void wrongTypeStopsOrIsSkipped()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QString, error);
        {
            TRegistry reg;
            QVERIFY(OpenTestKey(reg));
            reg.WriteString(QStringLiteral("Title"), QStringLiteral("прочитано"));
            reg.WriteInteger(QStringLiteral("After"), 55);
            // The type column picks the writer: 0 stores text, 1 an integer, and 2 four raw bytes,
            // half of what a double needs.
            if (type == 0)
                reg.WriteString(name, QStringLiteral("12"));
            else if (type == 1)
                reg.WriteInteger(name, 1);
            else
                reg.WriteBinaryData(name, QByteArray(4, '\0'));
        }
        {
            TSample sample;
            try {
                LoadFromRegistry(&sample, Key);
                QFAIL("no error");
            } catch (const ERegistryException &e) {
                QCOMPARE(e.Message(), error);
            }
        }
        // A new sample is used because the throwing load may already have changed some properties
        // of the first one.
        TSample sample;
        QStringList skipped;
        LoadFromRegistry(&sample, Key, &skipped);
        QCOMPARE(skipped, QStringList{QStringLiteral("Software\\Velmarod\\Test\\") + name});
        QCOMPARE(sample.Title(), QStringLiteral("прочитано"));
        QCOMPARE(sample.After(), 55);
        QCOMPARE(sample.Small(), short(-5));
    }

    void gridLayoutRoundTrip()
    {
        // The move turns the order into Way_No, Way_Length, Way_Name. The title and marker set at
        // index 1 therefore belong to Way_Length, and the hidden column at index 2 is Way_Name.
        TGridsColumns grids;
        TFakeGrid roads(QStringLiteral("DBGridWays"), {"Way_No", "Way_Name", "Way_Length"});
        TFakeGrid bridges(QStringLiteral("DBGridBridges"), {"Brd_No", "Brd_Name"});
        grids.RegisterGrid(&roads);
        grids.RegisterGrid(&bridges);
        roads.MoveColumn(2, 1);
        roads.SetColumnTitle(1, QString(300, u'Д'));
        roads.SetColumnSortMarker(1, 2);
        roads.SetColumnVisible(2, false);
        roads.Footer = true;
        roads.Lines = 3;
        const QByteArray data = grids.GetData();

        TGridsColumns other;
        TFakeGrid roads2(QStringLiteral("DBGridWays"), {"Way_No", "Way_Name", "Way_Length"});
        TFakeGrid bridges2(QStringLiteral("DBGridBridges"), {"Brd_No", "Brd_Name"});
        // Registers the grids in the opposite order to the saved one, which shows that stored
        // layouts are matched by grid name and not by position.
        other.RegisterGrid(&bridges2);
        other.RegisterGrid(&roads2);
        other.SetData(data);
        QCOMPARE(roads2.Fields(), Names({"Way_No", "Way_Length", "Way_Name"}));
        QCOMPARE(roads2.Columns[1].Title, QString(255, u'Д')); // titles are cut to 255
        QCOMPARE(roads2.Columns[1].Marker, 2);
        QVERIFY(!roads2.Columns[2].Visible);
        QVERIFY(roads2.Footer);
        QCOMPARE(roads2.Lines, 3);
        QCOMPARE(bridges2.Columns[0].Title, QStringLiteral("Brd_No заголовок"));
    }

    void gridLayoutEdgeCases()
    {
        TGridsColumns empty;
        // With no grids registered the data is not empty but a single zero byte.
        QCOMPARE(empty.GetData(), QByteArray(1, '\0'));

        TGridsColumns grids;
        TFakeGrid first(QStringLiteral("A"), {"x", "y"});
        TFakeGrid second(QStringLiteral("B"), {"p", "q", "r"});
        grids.RegisterGrid(&first);
        grids.RegisterGrid(&second);
        first.Lines = 9;
        second.SetColumnVisible(1, false);
        second.Lines = 9;
        const QByteArray data = grids.GetData();

        // A grid that gained a column keeps its layout; the next grid still applies.
        TGridsColumns target;
        TFakeGrid grown(QStringLiteral("A"), {"x", "y", "z"});
        TFakeGrid same(QStringLiteral("B"), {"p", "q", "r"});
        target.RegisterGrid(&grown);
        target.RegisterGrid(&same);
        target.SetData(data);
        // The stored layout has two columns and this grid has three, so it is passed over and the
        // row count stays at 1 instead of changing. The reader still has to step over the whole
        // record to find the one for B.
        QCOMPARE(grown.Lines, 1);
        QCOMPARE(same.Lines, 5); // 9 is applied as 5
        QVERIFY(!same.Columns[1].Visible);

        // Cut short anywhere: no crash, what was read stays.
        for (int n = 0; n < data.size(); ++n) {
            // Tries each length from nothing up to one byte short of the full data, with a fresh
            // grid each time so that one partial load cannot influence the next. An exception
            // leaving SetData would fail the test.
            TFakeGrid a(QStringLiteral("A"), {"x", "y"});
            TGridsColumns cut;
            cut.RegisterGrid(&a);
            cut.SetData(data.left(n));
        }

        // A column gone by name stops the load.
        TGridsColumns renamed;
        // The column count still matches the stored two, but "y" is not found. Unlike a differing
        // count, this ends the whole load, so B is not reached and its column stays visible.
        TFakeGrid a(QStringLiteral("A"), {"x", "w"});
        TFakeGrid b(QStringLiteral("B"), {"p", "q", "r"});
        renamed.RegisterGrid(&a);
        renamed.RegisterGrid(&b);
        renamed.SetData(data);
        QVERIFY(b.Columns[1].Visible);
    }

    // A grid made after the load (a form's grids are made when it is first shown) takes its stored layout then;
    // until then its layout is saved as it was loaded.
    void gridMadeLaterKeepsItsLayout()
    {
        // Follows one layout through four holders: saved by the first, carried unapplied through
        // the second, taken by a late grid in the third, and read again in the fourth.
        TGridsColumns grids;
        TFakeGrid shown(QStringLiteral("A"), {"x", "y"});
        TFakeGrid later(QStringLiteral("B"), {"p", "q", "r"});
        grids.RegisterGrid(&shown);
        grids.RegisterGrid(&later);
        later.MoveColumn(2, 1);
        later.SetColumnVisible(1, false);
        later.Lines = 4;
        const QByteArray stored = grids.GetData();

        TGridsColumns run;
        TFakeGrid shownNow(QStringLiteral("A"), {"x", "y"});
        run.RegisterGrid(&shownNow);
        run.SetData(stored);
        const QByteArray saved = run.GetData();
        QCOMPARE(saved.size(), stored.size()); // the unmade grid's record saved unchanged

        TGridsColumns next;
        TFakeGrid a(QStringLiteral("A"), {"x", "y"});
        next.RegisterGrid(&a);
        next.SetData(saved);
        TFakeGrid b(QStringLiteral("B"), {"p", "q", "r"});
        // Registering after SetData is what applies the waiting layout. The stored order is p, r,
        // q with the column at index 1 hidden, so r is the hidden one.
        next.RegisterGrid(&b);
        QCOMPARE(b.Fields(), Names({"p", "r", "q"}));
        QVERIFY(!b.Columns[1].Visible);
        QCOMPARE(b.Lines, 4);
        // Taken once: the grid's own layout is what is saved from now on.
        b.Lines = 2;
        TGridsColumns last;
        TFakeGrid b2(QStringLiteral("B"), {"p", "q", "r"});
        // Loads before the grid is registered, so B again waits for its grid. Getting 2 and not 4
        // shows that the earlier waiting record no longer overrides the live grid.
        last.SetData(next.GetData());
        last.RegisterGrid(&b2);
        QCOMPARE(b2.Lines, 2);
    }

    // A form that makes its grid later asks whether the grid's stored layout sorts its query.
    void pendingLayoutSorts_data()
    {
        QTest::addColumn<int>("marker"); // of the stored grid's second column
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("sorts");
        QTest::newRow("sorted down") << 1 << false << true;
        QTest::newRow("sorted up") << 2 << false << true;
        QTest::newRow("not sorted") << 0 << false << false;
        QTest::newRow("taken by its grid") << 1 << true << false;
    }
    // Only B's second column carries the marker. Once B is registered its record is no longer
    // pending, so the answer is false even with marker 1. A is pending but unsorted, and C was
    // never stored; both must answer false.
    void pendingLayoutSorts()
    {
        QFETCH(int, marker);
        QFETCH(bool, registered);
        QFETCH(bool, sorts);
        TGridsColumns stored;
        TFakeGrid first(QStringLiteral("A"), {"x"});
        TFakeGrid later(QStringLiteral("B"), {"p", "q", "r"});
        stored.RegisterGrid(&first);
        stored.RegisterGrid(&later);
        later.Columns[1].Marker = marker;
        const QByteArray data = stored.GetData();

        TGridsColumns run;
        run.SetData(data);
        TFakeGrid made(QStringLiteral("B"), {"p", "q", "r"});
        if (registered)
            run.RegisterGrid(&made);
        QCOMPARE(run.PendingLayoutSorts(QStringLiteral("B")), sorts);
        QVERIFY(!run.PendingLayoutSorts(QStringLiteral("A")));
        QVERIFY(!run.PendingLayoutSorts(QStringLiteral("C")));
    }

    // The second grid is not registered itself. Asking about a different object with a name
    // already taken is enough to throw, whereas asking about the registered object returns true.
    void duplicateGridNameIsReported()
    {
        TGridsColumns grids;
        TFakeGrid a(QStringLiteral("Same"), {"x"});
        TFakeGrid b(QStringLiteral("Same"), {"y"});
        grids.RegisterGrid(&a);
        QVERIFY(grids.IsRegistered(&a));
        QVERIFY_THROWS_EXCEPTION(Exception, grids.IsRegistered(&b));
    }

    // However many problems there are, the message stays a few lines high; the
    // whole list is in the file it names.
    void problemsMessageIsBounded_data()
    {
        QTest::addColumn<int>("fileProblems");
        QTest::addColumn<int>("skippedValues");
        QTest::newRow("a few") << 3 << 2;
        QTest::newRow("a damaged 20 MB file") << 77784 << 3;
        QTest::newRow("every value of a wrong type") << 0 << 150;
    }
    // Builds both lists at the sizes given by the row, then checks the message and the file
    // separately: the message may hold only the first entries of each list, while the file must
    // hold them all.
    void problemsMessageIsBounded()
    {
        QFETCH(int, fileProblems);
        QFETCH(int, skippedValues);
        QStringList problems, skipped;
        for (int i = 0; i < fileProblems; ++i)
            problems << QStringLiteral("HKEY_CURRENT_USER.reg, строка %1: не удалось разобрать строку").arg(i + 1);
        for (int i = 0; i < skippedValues; ++i)
            skipped << QStringLiteral("Software\\Velmarod\\2.0\\State\\Value%1").arg(i);

        const QString text = SettingsProblemsMessage(skipped, problems);
        // The bound allows each of the two lists its shown entries plus three lines, and four more
        // for the rest, so it does not grow with the number of problems.
        QVERIFY(text.count(u'\n') < 2 * (SettingsProblemsShown + 3) + 4);
        for (const QStringList *list : {&problems, &skipped}) {
            // The added line break keeps a short entry from matching inside a longer one, as
            // "Value1" would in "Value10". Each entry must be present exactly when its index is
            // below the limit.
            for (qsizetype i = 0; i < list->size(); ++i)
                QCOMPARE(text.contains(list->at(i) + u'\n'), i < SettingsProblemsShown);
            if (list->size() > SettingsProblemsShown)
                QVERIFY(text.contains(QStringLiteral("…и ещё %1\n").arg(list->size() - SettingsProblemsShown)));
        }
        QVERIFY(text.endsWith(QStringLiteral("Полный список записан в файл:\n")
                              + QDir::toNativeSeparators(SettingsProblemsFile())));
        QVERIFY(SettingsProblemsFile().startsWith(m_home->path() + u'/'));

        QFile file(SettingsProblemsFile());
        // Opened without text mode, so carriage returns would stay in the lines and make the
        // lookups below fail.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        // A set keeps the lookups fast; searching a list of more than 77000 lines once per line
        // would take billions of comparisons.
        const QSet<QString> written(lines.cbegin(), lines.cend());
        for (const QString &line : problems + skipped)
            QVERIFY(written.contains(line));
    }

    // With nothing to report the text is empty and no file is created. The directory is new for
    // this test, so a file found here could not be left over from another one.
    void noProblemsNoMessage()
    {
        QVERIFY(SettingsProblemsMessage({}, {}).isEmpty());
        QVERIFY(!QFile::exists(SettingsProblemsFile()));
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc file included after it supplies
// the meta-object code for the Q_OBJECT classes defined in this source file, and the build fails
// to link without it.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
