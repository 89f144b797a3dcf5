/*
 * Checks the field descriptions, character sets and special field classes of the fields library
 * with Qt Test. Most tests are a pair: a _data slot fills a table of inputs and expected results,
 * and the slot of the same name runs once for each row. Value rules and display text are tried on
 * in-memory tables, while loading, stored kilometres and memo decoding go through real SQLite
 * files in temporary folders. Helper classes above the test class replace the parts a test must
 * control: a memo that raises on reading, a title list that counts its loads, and a ready system
 * database. Expected messages are compared literally, so a changed wording in the library has to
 * be changed here too.
 */
#include "framework/fields/inp_titles.h"
#include "framework/fields/my_fields.h"
#include "framework/fields/validate.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/text/cp1251.h"
#include "platform/text/kilometre.h"
#include "platform/ui/message_box.h"

#include "test_support.h"

#include <QtTest>

#include <functional>

namespace {

// Builds a set straight from Windows-1251 codes, without TextToCharSet. The expected sets
// therefore don't depend on the conversion under test, and codes such as 32 that typed text leaves
// out can still be included.
CharSetBytes SetOfCodes(const QList<int> &codes)
{
    CharSetBytes set;
    for (int code : codes)
        set.Include(code);
    return set;
}

// A memo field whose reading raises what the test asks for while it holds a value.
class TFaultyMemoField : public TMyMemoField
{
public:
    using TMyMemoField::TMyMemoField;
    // Empty by default, and reads are then ordinary. A test sets it once the value is posted, so
    // that only the later read raises.
    std::function<void()> Fault;

protected:
    QString ReadBlobText() const override
    {
        // The null check ends the fault once the field has been cleared. Without it a repaired
        // field would raise again on its next read.
        if (Fault && !IsNull())
            Fault();
        return TMyMemoField::ReadBlobText();
    }
};

// Counts the loads instead of reading a database.
class TCountingInpTitles : public TDBInpTitles
{
public:
    int Loads = 0;
    // Adds a single row named after the table. A test can then tell from the row which name was
    // loaded, and from the count whether the old rows were removed first.
    void LoadTitles() override
    {
        ++Loads;
        AddTitle(TableName(), {}, {}, {}, 0, 0, 0, 0, ftString, 0, 0, {});
    }
};

// A system database in a temporary folder with the two description tables.
class TSystemDbFixture
{
public:
    // Creates both tables and fills them with one described table per case: Bridge for a full
    // load, BadType for a type that can't be read, LongName for a name of exactly 8 characters and
    // Empty for a table without field rows.
    TSystemDbFixture()
        : Db(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"))
    {
        Db.Open(Dir.path(), true);
        Db.ExecScript(
            DescriptionTablesDdl()
            + QStringLiteral(
                "INSERT INTO \"$TABLES\" VALUES (1, 'Bridge'), (2, 'BadType'), (3, 'LongName'), (4, 'Empty');"
                // Inserted out of order: the list follows Fld_Order.
                "INSERT INTO \"$FIELDS\" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID,"
                " Fld_Type, Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext,"
                " Fld_DefaultValue, Fld_HelpText) VALUES"
                " (1, 3, 'NotField', NULL, 'Общие данные', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
                " (1, 1.5, 'Brd_Length', '1.2x', 'Длина', -2, 'NUMBER 8', 2, 1, 0.5, 1000, 130, NULL, 'справка'),"
                " (1, 1, 'Brd_Km', '1', 'Километр', 0, 'KILOMETER', 1, 0, 0, 0, 120, NULL, NULL),"
                " (2, 1, 'X_Good', '1', 'Годное', 0, 'SHORT 2', 0, 0, 0, 0, 0, NULL, NULL),"
                " (2, 2, 'X_Bad', '2', 'Плохое', 0, 'ALPHA', 0, 0, 0, 0, 0, NULL, NULL),"
                " (2, 3, 'X_After', '3', 'После', 0, 'ALPHA 10', 0, 0, 0, 0, 0, NULL, NULL),"
                " (3, 1, 'L_Name', '1', 'Имя', 0, 'MEMO 240', 0, 0, 0, 0, 0, NULL, NULL);"));
        // This row is added apart because its character set is a 32-byte value, which is passed as
        // a parameter instead of being written into the script. Its order of 2 puts it between 1.5
        // and 3, so it is loaded third although it is inserted last.
        Db.ExecSQL(QStringLiteral("INSERT INTO \"$FIELDS\" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number,"
                                  " Fld_Title, Fld_LookID, Fld_Type, Fld_IsPrint, Fld_IsFillAlways,"
                                  " Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue)"
                                  " VALUES (1, 2, 'Brd_Name', '2', 'Название', 5, 'ALPHA 25', 1, 1, 140, ?, ?)"),
                   {TextToCharSet(QStringLiteral("АБВ")).ToByteArray(), QStringLiteral("Мост")});
    }
    // Declared before Db on purpose: members are destroyed in reverse order, so the database
    // object goes before the folder with its file is deleted.
    QTemporaryDir Dir;
    TDatabase Db;
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration. A QFETCH must use the name and type given to addColumn in the matching _data slot,
// or the test stops at run time.
class TestFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sends the standard paths to Qt's test locations, so a run doesn't touch the user's own
    // settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void fieldTypeCode_data();
    void fieldTypeCode();
    void readersOutOfRange_data();
    void readersOutOfRange();
    void addTitle();
    void tableName();
    void checkFieldValue_data();
    void checkFieldValue();
    void charSetToText_data();
    void charSetToText();
    void textToCharSet_data();
    void textToCharSet();
    void findInvalidChar_data();
    void findInvalidChar();
    void kmFieldInput_data();
    void kmFieldInput();
    void kmFieldStored_data();
    void kmFieldStored();
    void charSetField_data();
    void charSetField();
    void memoText_data();
    void memoText();
    void blobRepair_data();
    void blobRepair();
    void loadTitles();
    void loadTitlesFails_data();
    void loadTitlesFails();
};

// The known column is needed besides the code because 0 is a real result, that of a lookup field.
// ALPHA is searched for with its trailing blank anywhere in the text, so "xxALPHA yy" gives 1 and
// a bare "ALPHA" is refused. SHORT 2 must match to the last character, and letter case counts.
void TestFields::fieldTypeCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("code");
    QTest::newRow("empty is calculated") << QString() << true << 35;
    QTest::newRow("calculated") << QStringLiteral("Вычислимое поле") << true << 35;
    QTest::newRow("lookup") << QStringLiteral("Ссылочное поле") << true << 0;
    QTest::newRow("ALPHA 25") << QStringLiteral("ALPHA 25") << true << 1;
    QTest::newRow("ALPHA and blank") << QStringLiteral("ALPHA ") << true << 1;
    QTest::newRow("ALPHA inside a longer text") << QStringLiteral("xxALPHA yy") << true << 1;
    QTest::newRow("ALPHA without blank") << QStringLiteral("ALPHA") << false << 0;
    QTest::newRow("MEMO") << QStringLiteral("MEMO 240") << true << 16;
    QTest::newRow("SHORT 2") << QStringLiteral("SHORT 2") << true << 2;
    QTest::newRow("SHORT 2 is exact") << QStringLiteral("SHORT 2 ") << false << 0;
    QTest::newRow("INTEGER 4") << QStringLiteral("INTEGER 4") << true << 3;
    QTest::newRow("NUMBER 8") << QStringLiteral("NUMBER 8") << true << 6;
    QTest::newRow("KILOMETER") << QStringLiteral("KILOMETER") << true << 6;
    QTest::newRow("DATE 4") << QStringLiteral("DATE 4") << true << 9;
    QTest::newRow("DATETIME 8") << QStringLiteral("DATETIME 8") << true << 11;
    QTest::newRow("case matters") << QStringLiteral("number 8") << false << 0;
}

void TestFields::fieldTypeCode()
{
    QFETCH(QString, text);
    QFETCH(bool, known);
    QFETCH(int, code);
    // Starts from a value that no row expects. A call that reports success without writing a code
    // fails the comparison below.
    FieldTypeCode got = 99;
    QCOMPARE(TryTextToFieldTypeCode(text, got), known);
    if (known) {
        QCOMPARE(int(got), code);
        QCOMPARE(int(TextToFieldTypeCode(text, QStringLiteral("Brd_X"))), code);
        return;
    }
    // The plain converter has no result to signal failure with, so it raises. The message names
    // the field, here Brd_X, and not the type text that was refused.
    try {
        TextToFieldTypeCode(text, QStringLiteral("Brd_X"));
        QFAIL("an unknown type was accepted");
    } catch (const Exception &e) {
        QCOMPARE(e.Message(), QStringLiteral("Неизвестный тип поля \"Brd_X\""));
    }
}

// Valid indexes run from 0 to count - 1, so index 1 in a list of one row is the nearest wrong one.
void TestFields::readersOutOfRange_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::newRow("empty list") << 0 << 0;
    QTest::newRow("negative index") << 1 << -1;
    QTest::newRow("past the end") << 1 << 1;
}

void TestFields::readersOutOfRange()
{
    QFETCH(int, count);
    QFETCH(int, index);
    TStringsInpTitles titles;
    // The rows carry values other than the defaults, such as 9 for the maximum and 3 for the look
    // ID. A reader that fell back to an existing row instead of its default would be noticed.
    for (int i = 0; i < count; ++i)
        titles.AddTitle(QStringLiteral("F"), QStringLiteral("1"), QStringLiteral("d"),
                        TextToCharSet(QStringLiteral("x")), 9, 1, 1, 1, ftString, 7, 3, QStringLiteral("T"));
    QCOMPARE(titles.GetCount(), count);
    // The static form takes a null list and counts it as empty, so callers may ask before a list
    // exists.
    QCOMPARE(TCustomInpTitles::GetCount(nullptr), 0);
    QVERIFY(!titles.GetTitleInfo(index));
    QCOMPARE(titles.GetFieldName(index), QString());
    QCOMPARE(titles.GetNumberText(index), QString());
    QCOMPARE(titles.GetNumberLength(index), 0);
    QCOMPARE(titles.GetTitle(index), QString());
    QCOMPARE(titles.GetTitleLength(index), 0);
    // The look ID is the one number whose default isn't 0, since 0 is a value that described
    // fields really carry.
    QCOMPARE(titles.GetLookID(index), -1);
    QCOMPARE(int(titles.GetFieldType(index)), 0);
    QCOMPARE(titles.GetIsPrint(index), false);
    QCOMPARE(titles.GetIsFillAlways(index), false);
    QCOMPARE(titles.GetMinValue(index), 0.0);
    QCOMPARE(titles.GetMaxValue(index), 0.0);
    QVERIFY(titles.GetValidChars(index).IsEmpty());
    QCOMPARE(titles.GetHelpContext(index), 0);
    QCOMPARE(titles.GetDefaultValue(index), QString());
    titles.SetTitle(index, QStringLiteral("X")); // ignored, must not fail
    titles.SetLookID(index, 5);
    QCOMPARE(titles.GetCount(), count);
}

void TestFields::addTitle()
{
    TStringsInpTitles titles;
    // Mind the order of the arguments: the maximum comes before the minimum, and the must-fill
    // flag before the print flag. Swapped values would still compile.
    titles.AddTitle(QStringLiteral("Brd_Name"), QStringLiteral("12.3"), QStringLiteral("Мост"),
                    TextToCharSet(QStringLiteral("АБ")), 10.5, -2.5, 1, 2, ftString, 77, 12,
                    QStringLiteral("Название"));
    titles.AddTitle(QStringLiteral("Brd_Km"), QStringLiteral("4"), {}, {}, 0, 0, 2, 1, ftFloat, 0, 0, {});
    QCOMPARE(titles.GetCount(), 2);
    QCOMPARE(titles.GetFieldName(0), QStringLiteral("Brd_Name"));
    // Number texts keep three characters, so "12.3" becomes "12." and its length is 3.
    QCOMPARE(titles.GetNumberText(0), QStringLiteral("12."));
    QCOMPARE(titles.GetNumberLength(0), 3);
    QCOMPARE(titles.GetDefaultValue(0), QStringLiteral("Мост"));
    QCOMPARE(CharSetToText(titles.GetValidChars(0), false), QStringLiteral("АБ"));
    QCOMPARE(titles.GetMaxValue(0), 10.5);
    QCOMPARE(titles.GetMinValue(0), -2.5);
    QCOMPARE(titles.GetIsFillAlways(0), true);
    QCOMPARE(titles.GetIsPrint(0), false); // only 1 is true
    QCOMPARE(int(titles.GetFieldType(0)), int(ftString));
    QCOMPARE(titles.GetHelpContext(0), 77);
    QCOMPARE(titles.GetLookID(0), 12);
    QCOMPARE(titles.GetTitle(0), QStringLiteral("Название"));
    // Lengths count characters, not bytes: the eight Cyrillic letters would take 16 bytes in
    // UTF-8.
    QCOMPARE(titles.GetTitleLength(0), 8);
    QCOMPARE(titles.GetIsFillAlways(1), false);
    QCOMPARE(titles.GetIsPrint(1), true);
    QCOMPARE(titles.GetNumberLength(1), 1);

    // Title and look ID can be changed after a row is added. Row 1 started with an empty title and
    // look ID 0, so both new values must come from the setters.
    titles.SetTitle(1, QStringLiteral("Километр"));
    titles.SetLookID(1, -2);
    QCOMPARE(titles.GetTitle(1), QStringLiteral("Километр"));
    QCOMPARE(titles.GetLookID(1), -2);
}

// SetTableName cuts the name to 8 characters, compares it with the current one and loads only if
// they differ. "Bridge1234" is kept as "Bridge12", which is also the name the load sees.
void TestFields::tableName()
{
    TCountingInpTitles titles;
    titles.SetTableName(QStringLiteral("Bridge1234"));
    QCOMPARE(titles.TableName(), QStringLiteral("Bridge12"));
    QCOMPARE(titles.Loads, 1);
    QCOMPARE(titles.GetCount(), 1);

    // Neither call may load: the first name equals the current one, and the second equals it after
    // the cut. Comparing before the cut would make the second call read the table again.
    titles.SetTableName(QStringLiteral("Bridge12"));
    titles.SetTableName(QStringLiteral("Bridge12XY")); // the same name once cut
    QCOMPARE(titles.Loads, 1);

    titles.SetTableName(QStringLiteral("Common"));
    QCOMPARE(titles.Loads, 2);
    QCOMPARE(titles.GetCount(), 1); // emptied before the new load
    QCOMPARE(titles.GetFieldName(0), QStringLiteral("Common"));
}

// An empty message column means that the value is accepted. The rows show the rules: a minimum and
// maximum that are both 0 switch the range check off, integer fields compare with bounds cut to
// whole numbers, and an empty character set allows any text.
void TestFields::checkFieldValue_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<int>("fillAlways");
    QTest::addColumn<QString>("validChars");
    QTest::addColumn<QString>("message");

    // In the range messages %1 takes the value as the field shows it and %2 the bound after any
    // cutting. Floats are written with a decimal comma.
    const QString below = QStringLiteral("Значение поля \"Пролёт\" (%1) меньше минимального (%2).");
    const QString above = QStringLiteral("Значение поля \"Пролёт\" (%1) больше максимального (%2).");
    const QString empty = QStringLiteral("Поле \"Пролёт\" не содержит никакого значения.");
    const QString invalid = QStringLiteral("Поле \"Пролёт\" содержит недопустимый символ (%1).");
    const QVariant null;

    // With bounds of 1.9 and 10.7 an integer field is checked against 1 and 10. Both ends are
    // included, so 1 and 10 pass while 0 and 11 are refused.
    QTest::newRow("integer at the cut minimum") << "Int" << QVariant(1) << 1.9 << 10.7 << 0 << QString() << QString();
    QTest::newRow("integer at the cut maximum") << "Int" << QVariant(10) << 1.9 << 10.7 << 0 << QString() << QString();
    QTest::newRow("integer below") << "Int" << QVariant(0) << 1.9 << 10.7 << 0 << QString() << below.arg(0).arg(1);
    QTest::newRow("integer above") << "Int" << QVariant(11) << 1.9 << 10.7 << 0 << QString() << above.arg(11).arg(10);
    // The cut goes toward zero: -1.9 becomes -1, so -2 is too small. Rounding down would give -2
    // and accept the value.
    QTest::newRow("small integer cut toward zero")
        << "Small" << QVariant(-2) << -1.9 << 5.0 << 0 << QString() << below.arg(-2).arg(-1);
    QTest::newRow("integer without bounds") << "Int" << QVariant(-500) << 0.0 << 0.0 << 0 << QString() << QString();
    QTest::newRow("float without bounds") << "Float" << QVariant(1e9) << 0.0 << 0.0 << 0 << QString() << QString();
    QTest::newRow("float bounds as they are") << "Float" << QVariant(2.75) << 0.5 << 2.5 << 0 << QString()
                                              << above.arg(QStringLiteral("2,75"), QStringLiteral("2,5"));
    QTest::newRow("float inside") << "Float" << QVariant(2.5) << 0.5 << 2.5 << 0 << QString() << QString();
    // A single zero bound doesn't switch the check off. With minimum 5 and maximum 0 both
    // comparisons are made and no value can pass.
    QTest::newRow("minimum 5 maximum 0 rejects above 0")
        << "Float" << QVariant(7.0) << 5.0 << 0.0 << 0 << QString() << above.arg(7).arg(0);
    // The value 3 breaks both bounds, being below 5 and above 0, yet the message is about the
    // minimum. This fixes the order: the minimum is compared first.
    QTest::newRow("minimum 5 maximum 0 rejects below 5")
        << "Float" << QVariant(3.0) << 5.0 << 0.0 << 0 << QString() << below.arg(3).arg(5);
    // Only the value is written as kilometres and metres, 234+056; the bound stays the plain
    // number 100.
    QTest::newRow("kilometre shown as kilometre text")
        << "Km" << QVariant(234.056) << 0.0 << 100.0 << 0 << QString() << above.arg(QStringLiteral("234+056")).arg(100);
    // For a NULL the must-fill flag alone decides. Range and characters aren't looked at, so the
    // same NULL passes in the optional line below even though its minimum is 1.
    QTest::newRow("NULL in a must-fill line") << "Int" << null << 1.9 << 10.7 << 1 << QString() << empty;
    QTest::newRow("NULL text in a must-fill line") << "Str" << null << 0.0 << 0.0 << 1 << QStringLiteral("a") << empty;
    QTest::newRow("NULL in an optional line") << "Int" << null << 1.9 << 10.7 << 0 << QString() << QString();
    QTest::newRow("invalid character") << "Str" << QVariant(QStringLiteral("12a4")) << 0.0 << 0.0 << 0
                                       << QStringLiteral("0123456789") << invalid.arg(QStringLiteral("a"));
    QTest::newRow("invalid Cyrillic in memo") << "Memo" << QVariant(QStringLiteral("АБГ")) << 0.0 << 0.0 << 0
                                              << QStringLiteral("АБВ") << invalid.arg(QStringLiteral("Г"));
    // Only membership counts: the letters may come in another order than in the list of valid
    // ones.
    QTest::newRow("valid characters") << "Str" << QVariant(QStringLiteral("ёж")) << 0.0 << 0.0 << 0
                                      << QStringLiteral("жё") << QString();
    // An empty set means no restriction here, so even the blank passes. FindInvalidChar itself
    // gives an empty set no such meaning, as its own test shows, so the caller must handle that
    // case.
    QTest::newRow("no restriction") << "Str" << QVariant(QStringLiteral("a b")) << 0.0 << 0.0 << 1 << QString()
                                    << QString();
    // The value lies far above the maximum of 2 and is still accepted, because a date field takes
    // no part in the range check.
    QTest::newRow("dates are not checked") << "Date" << QVariant(50000.0) << 1.0 << 2.0 << 1 << QString() << QString();
}

void TestFields::checkFieldValue()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(int, fillAlways);
    QFETCH(QString, validChars);
    QFETCH(QString, message);

    // One record holds a field of each kind and only the field named by the row gets a value. It
    // is posted first, so the check sees a stored value and not one being edited.
    TMemTable table;
    table.AddField(std::make_unique<TIntegerField>(QStringLiteral("Int")));
    table.AddField(std::make_unique<TSmallintField>(QStringLiteral("Small")));
    table.AddField(std::make_unique<TFloatField>(QStringLiteral("Float")));
    table.AddField(std::make_unique<TKmField>(QStringLiteral("Km")));
    table.AddField(std::make_unique<TStringField>(QStringLiteral("Str"), 20));
    table.AddField(std::make_unique<TMyMemoField>(QStringLiteral("Memo")));
    table.AddField(std::make_unique<TDateField>(QStringLiteral("Date")));
    table.Open();
    table.Append();
    TField *f = table.FieldByName(field);
    f->SetValue(value);
    table.Post();

    // The titles are added by hand and no table name is set, so this list never needs a database.
    TDBInpTitles titles;
    titles.AddTitle(field, QStringLiteral("1"), {}, TextToCharSet(validChars), maxValue, minValue, fillAlways, 0,
                    FieldTypeCode(f->DataType()), 0, 0, QStringLiteral("Пролёт"));
    // The old text proves that the check empties the message when the value is accepted, and
    // doesn't merely leave it alone.
    QString got = QStringLiteral("stale");
    QCOMPARE(titles.CheckFieldValue(0, f, got), message.isEmpty());
    QCOMPARE(got, message);
}

// The flag decides whether blank, Tab and Enter appear under their names and whether the empty set
// gets its own text. Without it codes up to 32 are left out. Line feed and code 0 don't appear in
// either case.
void TestFields::charSetToText_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<bool>("showSpecials");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty set without flag") << QList<int>() << false << QString();
    QTest::newRow("empty set with flag") << QList<int>() << true << QStringLiteral("ВСЕ СИМВОЛЫ");
    QTest::newRow("blank and A with flag") << QList<int>{65, 32} << true << QStringLiteral("<Пробел>A");
    QTest::newRow("blank and A without flag") << QList<int>{65, 32} << false << QStringLiteral("A");
    // The output follows the codes, not the order of the list: 9 gives Tab, 10 is skipped, 13
    // gives Enter and 122 gives z.
    QTest::newRow("Tab and Enter, no line feed")
        << QList<int>{122, 13, 10, 9, 0} << true << QStringLiteral("<Tab><Enter>z");
    QTest::newRow("only control codes without flag") << QList<int>{9, 13, 32} << false << QString();
    // Windows-1251 puts ё at 0xB8, before А at 0xC0 and а at 0xE0. Sorting by code therefore
    // places ё ahead of the capitals, unlike the alphabet.
    QTest::newRow("code order, Cyrillic by code page")
        << QList<int>{0xE0, 0xC0, 0xB8, 0x62, 0x61} << false << QStringLiteral("abёАа");
}

void TestFields::charSetToText()
{
    QFETCH(QList<int>, codes);
    QFETCH(bool, showSpecials);
    QFETCH(QString, text);
    QCOMPARE(CharSetToText(SetOfCodes(codes), showSpecials), text);
}

void TestFields::textToCharSet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("codes");
    QTest::newRow("empty") << QString() << QList<int>();
    // Blank, Tab, carriage return and line feed can't get into a set through typed text. They can
    // only be added by code.
    QTest::newRow("repeats once, blank and controls left out") << QStringLiteral("ba a\t\r\nb") << QList<int>{97, 98};
    QTest::newRow("Cyrillic by code page") << QStringLiteral("Ёё№") << QList<int>{0xA8, 0xB8, 0xB9};
    // A character that Windows-1251 lacks is dropped. Were it turned into a question mark, the set
    // would wrongly allow code 63.
    QTest::newRow("characters outside the code page") << QStringLiteral("中x") << QList<int>{120};
}

void TestFields::textToCharSet()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, codes);
    const CharSetBytes set = TextToCharSet(text);
    QCOMPARE(set, SetOfCodes(codes));
    // The byte form is what the database keeps, so a set must come back from it unchanged.
    QCOMPARE(CharSetBytes::FromByteArray(set.ToByteArray()), set);
}

// The result is the position of the first invalid character counted from 1, and 0 means that none
// was found. In "12a4b" the search stops at the a, position 3, although b is invalid too.
void TestFields::findInvalidChar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("valid");
    QTest::addColumn<int>("position");
    QTest::newRow("all valid") << QStringLiteral("123") << QStringLiteral("0123456789") << 0;
    QTest::newRow("first invalid is 1-based") << QStringLiteral("12a4b") << QStringLiteral("0123456789") << 3;
    QTest::newRow("empty text") << QString() << QStringLiteral("abc") << 0;
    QTest::newRow("empty set is not special") << QStringLiteral("abc") << QString() << 1;
    QTest::newRow("Cyrillic") << QStringLiteral("Мост") << QStringLiteral("МОСТмост") << 0;
    // Both texts contain a blank, but TextToCharSet leaves it out of the set. After the four
    // letters the blank is thus the first invalid character, at position 5.
    QTest::newRow("blank is never in a typed set") << QStringLiteral("Мост №") << QStringLiteral("Мост №") << 5;
    QTest::newRow("character outside the code page") << QStringLiteral("a中") << QStringLiteral("a") << 2;
}

void TestFields::findInvalidChar()
{
    QFETCH(QString, text);
    QFETCH(QString, valid);
    QFETCH(int, position);
    QCOMPARE(FindInvalidChar(text, TextToCharSet(valid)), position);
}

// Digits after a plus are whole metres, so "234+5" is 5 metres, 234.005. Digits after a point or
// comma are a decimal fraction, so "234.5" is 500 metres. More than three digits are refused after
// a plus but cut, not rounded, in a fraction: "234,56789" gives 234.567.
void TestFields::kmFieldInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    const auto ok = [](const char *name, const char *input, QVariant value, const char *text) {
        QTest::newRow(name) << QString::fromUtf8(input) << true << value << QString::fromUtf8(text);
    };
    // A refused row expects 1.5 and "1+500", the value that the test stores before the input.
    // Refusing must leave the field as it was.
    const auto refused = [](const char *name, const char *input) {
        QTest::newRow(name) << QString::fromUtf8(input) << false << QVariant(1.5) << QStringLiteral("1+500");
    };
    ok("metres after plus", "234+56", 234.056, "234+056");
    ok("whole kilometres", "234", 234.0, "234+000");
    ok("one metre digit", "234+5", 234.005, "234+005");
    ok("plus without metres", "234+", 234.0, "234+000");
    ok("point fraction", "234.5", 234.5, "234+500");
    ok("comma fraction", "234,5", 234.5, "234+500");
    ok("long fraction cut", "234,56789", 234.567, "234+567");
    ok("separator first", "+56", 0.056, "0+056");
    // Empty input is accepted and clears the field, which is different from entering 0.
    ok("empty is NULL", "", QVariant(), "");
    refused("four metre digits", "234+1234");
    refused("two separators", "1+2+3");
    refused("letter", "12a");
    refused("minus", "-5");
    refused("leading blank", " 5");
    refused("trailing blank", "5 ");
}

void TestFields::kmFieldInput()
{
    QFETCH(QString, input);
    QFETCH(bool, accepted);
    QFETCH(QVariant, value);
    QFETCH(QString, text);

    TMemTable table;
    TKmField *km = table.AddField(std::make_unique<TKmField>(QStringLiteral("Cm_Kilometer")));
    table.Open();
    table.Append();
    // Gives the field a known value first. Without it a refused input that wrongly cleared the
    // field couldn't be told from one that left it alone.
    km->SetAsFloat(1.5);
    try {
        km->SetText(input);
        QVERIFY2(accepted, "refused input was accepted");
    } catch (const Exception &e) {
        QVERIFY2(!accepted, qPrintable(e.Message()));
        QCOMPARE(e.Message(), KilometreErrorText(input));
    }
    // The record is posted after a refusal as well, so the comparisons below read the stored value
    // in both cases.
    table.Post();
    QCOMPARE(km->IsNull(), value.isNull());
    if (!value.isNull())
        QCOMPARE(km->AsFloat(), value.toDouble());
    QCOMPARE(km->Text(), text);
    QCOMPARE(km->DisplayText(), text);
    QCOMPARE(km->AsString(), text);

    // AsString takes the same input as the editor's text.
    table.Edit();
    // The field already holds the expected result here. The second entry way must accept or refuse
    // the same texts and end with the same value.
    try {
        km->SetAsString(input);
        QVERIFY(accepted);
    } catch (const Exception &) {
        QVERIFY(!accepted);
    }
    QCOMPARE(km->AsString(), text);
    table.Cancel();
}

void TestFields::kmFieldStored_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("metres") << QVariant(234.056) << QStringLiteral("234+056");
    QTest::newRow("large value") << QVariant(1234567.891) << QStringLiteral("1234567+891");
    QTest::newRow("negative") << QVariant(-1.25) << QStringLiteral("-1+250");
    // The DOUBLE column makes SQLite keep the integer 12 as 12.0, and the field still shows all
    // three metre digits.
    QTest::newRow("integer column value") << QVariant(12) << QStringLiteral("12+000");
    QTest::newRow("NULL") << QVariant() << QString();
    // SQLite leaves text that isn't a number as text, even in a DOUBLE column. The field shows
    // such a value as empty instead of raising.
    QTest::newRow("text that is no number") << QVariant(QStringLiteral("abc")) << QString();
}

void TestFields::kmFieldStored()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, text);

    QTemporaryDir dir;
    // The table below finds this database by its name, so both strings must be equal. It is
    // declared before the table and is therefore destroyed after it.
    TDatabase db(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
    db.Open(dir.path(), true);
    db.ExecScript(QStringLiteral("CREATE TABLE Km (Cm_No INTEGER PRIMARY KEY, Cm_Kilometer DOUBLE);"));
    db.ExecSQL(QStringLiteral("INSERT INTO Km VALUES (1, ?)"), {stored});

    TTable table;
    table.SetDatabaseName(QStringLiteral("Velmarod"));
    table.SetTableName(QStringLiteral("Km"));
    table.AddField(std::make_unique<TIntegerField>(QStringLiteral("Cm_No")));
    TKmField *km = table.AddField(std::make_unique<TKmField>(QStringLiteral("Cm_Kilometer")));
    table.Open();
    QCOMPARE(km->DisplayText(), text);
    QCOMPARE(km->Text(), text);

    // Saved as kilometre text and read back from the file.
    table.Edit();
    km->SetText(QStringLiteral("234+56"));
    table.Post();
    table.Close();
    // Asks the file directly, past the field class: the column must hold the number 234.056 and
    // not the text that was typed.
    QCOMPARE(db.SelectValue(QStringLiteral("SELECT Cm_Kilometer FROM Km")).toDouble(), 234.056);
    // Opening again makes the field read from the file, so the text below can't come from the
    // earlier edit.
    table.Open();
    QCOMPARE(km->Text(), QStringLiteral("234+056"));
    table.Close();
}

void TestFields::charSetField_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("codes");
    // A set takes 32 bytes, one bit for each of 256 codes. The code divided by 8 picks the byte
    // and the remainder the bit, counted from the lowest: A is 65, so byte 8 and bit 1, which
    // gives the byte value 2.
    QByteArray withA(32, '\0');
    withA[65 / 8] = char(1 << (65 % 8));
    QTest::newRow("NULL is the empty set") << QVariant() << true << QList<int>();
    QTest::newRow("zero bytes are the empty set") << QVariant(QByteArray(32, '\0')) << true << QList<int>();
    QTest::newRow("bit of A") << QVariant(withA) << true << QList<int>{65};
    // A wrong size is refused on either side of 32, so a short value isn't filled up and a long
    // one isn't cut.
    QTest::newRow("31 bytes") << QVariant(QByteArray(31, '\1')) << false << QList<int>();
    QTest::newRow("33 bytes") << QVariant(QByteArray(33, '\1')) << false << QList<int>();
}

void TestFields::charSetField()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, valid);
    QFETCH(QList<int>, codes);

    TMemTable table;
    TCharSetField *chars = table.AddField(std::make_unique<TCharSetField>(QStringLiteral("Fld_ValidChars")));
    QCOMPARE(chars->Size(), 32);
    table.Open();
    table.Append();
    // Storing and posting lie outside the try block because they must accept bytes of a wrong
    // size. The size is checked only when the value is read as a set.
    chars->SetValue(stored);
    table.Post();
    try {
        QCOMPARE(chars->GetCharSet(), SetOfCodes(codes));
        QVERIFY(valid);
    } catch (const Exception &e) {
        QVERIFY(!valid);
        QCOMPARE(e.Message(), QStringLiteral("Неверный размер поля Fld_ValidChars"));
    }

    table.Edit();
    chars->SetCharSet(CharSetBytes());
    QVERIFY(chars->IsNull()); // the empty set is stored as NULL, not as zeros
    // Writing works whatever was stored before, even bytes of a wrong size. The blank is kept
    // here, as the set is built by code and not from typed text.
    chars->SetCharSet(SetOfCodes({0xC0, 32}));
    QCOMPARE(chars->AsBytes().size(), 32);
    QCOMPARE(chars->GetCharSet(), SetOfCodes({0xC0, 32}));
    table.Cancel();
}

void TestFields::memoText_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QVariant(QStringLiteral("Мост")) << QStringLiteral("Мост");
    QTest::newRow("UTF-8 bytes") << QVariant(QStringLiteral("Мост").toUtf8()) << QStringLiteral("Мост");
    // These bytes don't form valid UTF-8: the first, 0xCC, would need a continuation byte after
    // it, but 0xEE follows. Such text has to be read by the code page instead.
    QTest::newRow("Windows-1251 bytes") << QVariant(Cp1251Encode(u"Мост №1")) << QStringLiteral("Мост №1");
    QTest::newRow("NULL") << QVariant() << QString();
}

void TestFields::memoText()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, text);

    QTemporaryDir dir;
    TDatabase db(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
    db.Open(dir.path(), true);
    db.ExecScript(QStringLiteral("CREATE TABLE Note (N_No INTEGER PRIMARY KEY, N_Text TEXT, N_Data BLOB);"));
    // The same value goes into a TEXT and a BLOB column. SQLite doesn't convert bytes stored in a
    // TEXT column, so the memo field has to decode them as well.
    db.ExecSQL(QStringLiteral("INSERT INTO Note VALUES (1, ?, ?)"), {stored, stored});

    TQuery query;
    query.SetDatabaseName(QStringLiteral("Velmarod"));
    auto *memo = query.AddField(std::make_unique<TMyMemoField>(QStringLiteral("N_Text")));
    auto *blob = query.AddField(std::make_unique<TMyBlobField>(QStringLiteral("N_Data")));
    query.SetSQL({QStringLiteral("SELECT N_Text, N_Data FROM Note")});
    query.Open();
    QCOMPARE(int(memo->DataType()), int(ftMemo));
    QCOMPARE(int(blob->DataType()), int(ftBlob));
    QCOMPARE(memo->AsString(), text);
    QCOMPARE(memo->DisplayText(), text);
    // The memo must give decoded text through Value too, not only through the string readers, or
    // callers that take the raw value would get bytes.
    QCOMPARE(memo->Value().toString(), text);
    QCOMPARE(blob->AsString(), text);
    query.Close();
}

// Both the class and the text of the error decide. A database error about a modified BLOB clears
// the field and tells the user, any other database error only reads as empty, and an error of
// another class passes on to the caller even with the same text.
void TestFields::blobRepair_data()
{
    QTest::addColumn<QString>("errorClass");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<bool>("repaired");
    QTest::addColumn<bool>("passes");
    QTest::newRow("damaged BLOB is cleared") << "database"
                                             << "BLOB has been modified" << true << false;
    QTest::newRow("other database error reads empty") << "database"
                                                      << "Disk I/O error" << false << false;
    QTest::newRow("other class passes") << "plain"
                                        << "BLOB has been modified" << false << true;
}

void TestFields::blobRepair()
{
    QFETCH(QString, errorClass);
    QFETCH(QString, errorText);
    QFETCH(bool, repaired);
    QFETCH(bool, passes);

    QStringList boxes;
    // Answers the message box in place of a user, who would otherwise have to close it. Each box
    // adds three entries, its text, caption and flags, so the exact comparison at the end also
    // proves that there was just one.
    SetMessageBoxAnswerer([&boxes](const QString &text, const QString &caption, unsigned flags) {
        boxes << text << caption << QString::number(flags);
        return IDOK;
    });
    TMemTable table;
    auto *memo = table.AddField(std::make_unique<TFaultyMemoField>(QStringLiteral("Cm_Note")));
    memo->SetDisplayLabel(QStringLiteral("Примечание"));
    table.Open();
    table.Append();
    memo->SetAsString(QStringLiteral("старый текст"));
    table.Post();
    // Set only after the post, so that storing the text can't raise. The value must not be null at
    // this point, because the memo raises only while it holds something.
    memo->Fault = [&] {
        if (errorClass == QLatin1String("database"))
            throw EDatabaseError(TDbErrorKind::Other, errorText);
        throw Exception(errorText);
    };

    // If the error passes, the assignment never happens and this text stays. In the other cases
    // the read has to return an empty string in its place.
    QString text = QStringLiteral("unread");
    try {
        text = memo->AsString();
        QVERIFY(!passes);
    } catch (const Exception &e) {
        QVERIFY(passes);
        QCOMPARE(e.Message(), errorText);
    }
    // The answerer refers to the local list of boxes, so it is removed before that list goes out
    // of scope.
    SetMessageBoxAnswerer({});

    // The repair has to finish its own edit: the table is back in browse state, with no change
    // left open for the caller to post or cancel.
    QCOMPARE(table.State(), dsBrowse);
    // Only the damaged BLOB loses its value. After the other errors the field isn't null, so the
    // stored text is still there although the read gave nothing.
    QCOMPARE(memo->IsNull(), repaired);
    if (!passes)
        QCOMPARE(text, QString());
    if (repaired)
        QCOMPARE(boxes, QStringList({QStringLiteral("Поле \"Примечание\" содержало ошибку и было очищено."),
                                     QStringLiteral("Восстановление после ошибки"),
                                     QString::number(MB_OK | MB_ICONINFORMATION)}));
    else
        QVERIFY(boxes.isEmpty());
}

// Loads Bridge and compares it row by row with the fixture. The expected indexes follow Fld_Order,
// 1, 1.5, 2 and 3, so changing an order in the fixture moves the indexes here.
void TestFields::loadTitles()
{
    TSystemDbFixture fx;
    TDBInpTitles titles;
    // The list already points at the database name the fixture uses, so this test sets no name
    // itself.
    QCOMPARE(titles.DbName(), QStringLiteral("PSystemDB"));
    titles.SetTableName(QStringLiteral("Bridge"));
    QCOMPARE(titles.GetCount(), 4);

    QCOMPARE(titles.GetFieldName(0), QStringLiteral("Brd_Km"));
    QCOMPARE(int(titles.GetFieldType(0)), 6);
    QCOMPARE(titles.GetIsPrint(0), true);
    QCOMPARE(titles.GetHelpContext(0), 120);

    QCOMPARE(titles.GetFieldName(1), QStringLiteral("Brd_Length"));
    // This row shows the same rules applied to loaded data as to rows added by hand: "1.2x" is cut
    // to "1.2", and a print flag of 2 isn't true.
    QCOMPARE(titles.GetNumberText(1), QStringLiteral("1.2"));
    QCOMPARE(titles.GetTitle(1), QStringLiteral("Длина"));
    QCOMPARE(titles.GetLookID(1), -2);
    QCOMPARE(titles.GetIsPrint(1), false);
    QCOMPARE(titles.GetIsFillAlways(1), true);
    QCOMPARE(titles.GetMinValue(1), 0.5);
    QCOMPARE(titles.GetMaxValue(1), 1000.0);
    QVERIFY(titles.GetValidChars(1).IsEmpty());
    // A NULL default reads as an empty text, just as a NULL character set reads as an empty set.
    QCOMPARE(titles.GetDefaultValue(1), QString());

    QCOMPARE(titles.GetFieldName(2), QStringLiteral("Brd_Name"));
    QCOMPARE(int(titles.GetFieldType(2)), 1);
    QCOMPARE(titles.GetLookID(2), 5);
    QCOMPARE(CharSetToText(titles.GetValidChars(2), true), QStringLiteral("АБВ"));
    QCOMPARE(titles.GetDefaultValue(2), QStringLiteral("Мост"));

    // A caption line: NULL numbers read 0, NULL texts empty, no type is calculated.
    QCOMPARE(titles.GetFieldName(3), QStringLiteral("NotField"));
    QCOMPARE(titles.GetNumberText(3), QString());
    QCOMPARE(titles.GetTitle(3), QStringLiteral("Общие данные"));
    QCOMPARE(titles.GetLookID(3), 0);
    QCOMPARE(int(titles.GetFieldType(3)), 35);
    QCOMPARE(titles.GetHelpContext(3), 0);
    QCOMPARE(titles.GetIsFillAlways(3), false);

    // A name longer than 8 is cut before it is looked up.
    titles.SetTableName(QStringLiteral("LongNameXY"));
    QCOMPARE(titles.TableName(), QStringLiteral("LongName"));
    QCOMPARE(titles.GetCount(), 1);
    QCOMPARE(int(titles.GetFieldType(0)), 16);

    // The same name again reads nothing: the rows changed in the file are not seen.
    fx.Db.ExecSQL(QStringLiteral("DELETE FROM \"$FIELDS\""));
    titles.SetTableName(QStringLiteral("LongName"));
    QCOMPARE(titles.GetCount(), 1);
}

// An empty message marks the row that must end in a database error, whose text isn't compared. The
// last column tells how many rows stay in the list after the failure.
void TestFields::loadTitlesFails_data()
{
    QTest::addColumn<QString>("dbName");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("countAfter");
    // X_Good is added first, then the type "ALPHA" without its blank stops the load at X_Bad.
    // X_After has a valid type but is never reached, so one row remains.
    QTest::newRow("unknown type keeps the rows before it")
        << "PSystemDB"
        << "BadType" << QStringLiteral("Неизвестный тип поля \"X_Bad\"") << 1;
    // A table that is listed but has no fields gives the same message as one that isn't listed at
    // all.
    QTest::newRow("table without rows") << "PSystemDB"
                                        << "Empty" << QStringLiteral("Нет данных для таблицы Empty") << 0;
    QTest::newRow("table not described") << "PSystemDB"
                                         << "Nothing" << QStringLiteral("Нет данных для таблицы Nothing") << 0;
    // The name has exactly 8 characters, so it isn't cut. Its quotes must reach the query as data;
    // pasted into the SQL text they would change the condition.
    QTest::newRow("name is a value, not SQL") << "PSystemDB"
                                              << "x' OR '1" << QStringLiteral("Нет данных для таблицы x' OR '1") << 0;
    QTest::newRow("database error passes") << "NoAlias"
                                           << "Bridge" << QString() << 0;
}

void TestFields::loadTitlesFails()
{
    QFETCH(QString, dbName);
    QFETCH(QString, tableName);
    QFETCH(QString, message);
    QFETCH(int, countAfter);

    TSystemDbFixture fx;
    TDBInpTitles titles;
    titles.SetDbName(dbName);
    // The database error is caught first and on its own, so that it can't be mistaken for an error
    // the loader raises about its data.
    try {
        titles.SetTableName(tableName);
        QFAIL("the load did not fail");
    } catch (const EDatabaseError &e) {
        QVERIFY2(message.isEmpty(), qPrintable(e.Message()));
    } catch (const Exception &e) {
        QCOMPARE(e.Message(), message);
    }
    // A failed load doesn't bring back the earlier name: the list keeps the one that was asked
    // for.
    QCOMPARE(titles.TableName(), tableName);
    QCOMPARE(titles.GetCount(), countAfter);
}

// Starts the tests with a core application only, so they run without a display. The included moc
// file is needed because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestFields)
#include "test_fields.moc"
