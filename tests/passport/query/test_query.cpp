// The conditions of a query by form: the parser's answers per kind, the texts of its errors, and the
// written conditions run on a real database.

#include "passport/query/compares.h"
#include "platform/db/database.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The field used by most rows; its name has no special meaning to the parser, unlike the kilometre
// field below.
const QString F = QStringLiteral("T.F");

// What one run of the parser left behind. Ok decides whether the text was accepted, not Code, as
// some rejected texts carry only E::None.
struct TResult
{
    bool Ok = false;
    int Code = 0;
    QString Detail;
    // Filled only when Ok is true, so an empty string stands for a rejected text in the table of
    // conditions.
    QString Sql;
};

// Takes the parser through the order it needs: settings first, then parse, check and write. The
// field is set before the check because the field name can change which values are valid.
TResult Run(quint8 kind, const QString &field, const QString &text, bool caseSensitive = false)
{
    TConditionParser parser;
    parser.SetCaseSensitive(caseSensitive);
    parser.SetConditionField(field);
    TResult result;
    // The check runs only on a text that parsed, so the error code read below belongs to the step
    // that failed first.
    result.Ok = parser.ParseCondition(kind, text) && parser.ValidateCondition();
    result.Code = parser.ErrorCode();
    result.Detail = parser.ErrorDetail();
    if (result.Ok)
        result.Sql = parser.GetConditionSql(field);
    return result;
}

} // namespace

class TestQuery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void Conditions_data();
    void Conditions();
    void LongTextIsCut();
    void ErrorTexts_data();
    void ErrorTexts();
    void ParserIsReused();
    void SqlRunsOnTheDatabase_data();
    void SqlRunsOnTheDatabase();
};

// Each row gives a text and either its SQL or its error. Both helpers fill all columns, so a row
// names only what matters to it.
void TestQuery::Conditions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("sql"); // empty: the text fails
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("detail");

    using namespace ConditionKind;
    namespace E = ConditionError;
    // A Float field like others by kind, but its name lets a value be written as
    // kilometres+metres.
    const QString km = QStringLiteral("Common.Cm_Kilometer");
    // Expects code 0 and no detail along with the SQL, so an accepted text that leaves an error
    // behind fails the row.
    auto ok = [&](const char *name, quint8 kind, const char *text, const char *sql, bool cs = false,
                  const QString &field = F) {
        QTest::newRow(name) << int(kind) << field << QString::fromUtf8(text) << cs << QString::fromUtf8(sql) << 0
                            << QString();
    };
    // Leaves the SQL column empty, which Conditions() reads as "must be rejected".
    auto fails = [&](const char *name, quint8 kind, const char *text, int code, const char *detail = "",
                     const QString &field = F) {
        QTest::newRow(name) << int(kind) << field << QString::fromUtf8(text) << false << QString() << code
                            << QString::fromUtf8(detail);
    };

    // Empty texts and BLANK.
    fails("empty text", Text, "", E::BadLogic);
    fails("blanks only", Text, " \t ", E::BadLogic);
    ok("BLANK", Text, "BLANK", "(T.F IS NULL)");
    // An equal sign before BLANK changes nothing: the result is IS NULL, as without it. Any other
    // comparison is refused, as the < row shows.
    ok("= BLANK", Integer, "= BLANK", "(T.F IS NULL)");
    ok("blank in lower case", Date, "blank", "(T.F IS NULL)");
    fails("< BLANK", Text, "< BLANK", E::BlankNotEqual);
    ok("NOT BLANK", Text, "NOT BLANK", "(NOT T.F IS NULL)");
    fails("value BLANK", Text, "5 BLANK", E::NoLogicBeforeBlank);

    // Brackets and logic.
    fails("empty brackets", Integer, "()", E::EmptyValue);
    fails("empty brackets with a blank", Integer, "( )", E::EmptyValue);
    fails("no close bracket", Integer, "(5", E::NoCloseBracket);
    fails("close bracket after a value", Integer, "5 )", E::NoOpenBracket);
    // A closing bracket where a value is due is reported as a missing opening bracket, although
    // one was given.
    fails("missing value before the close bracket", Integer, "(5 OR )", E::NoOpenBracket);
    fails("NOT NOT", Integer, "NOT NOT 5", E::BadLogic);
    fails("NOT inside a value", Integer, "5 NOT 6", E::NoLogicBeforeNot);
    fails("open bracket inside a value", Text, "a(b", E::BadChar, "(");
    fails("equal sign inside a value", Text, "a=b", E::BadChar, "=");
    // The two signs are read as separate operators, so there is no "not equal"; NOT in front of a
    // condition serves instead.
    fails("<> is two operators", Integer, "<> 5", E::BadLogic);
    fails("OR twice", Integer, "5 OR OR 6", E::BadLogic);
    // The expression ends at the closing bracket and the rest is refused, with the general code
    // because no special one is set.
    fails("text left after the expression", Integer, "(5) 6", E::None);
    ok("NOT before brackets", Integer, "NOT (< 5 OR > 10)", "(NOT (T.F < 5 OR T.F > 10))");
    // The parser adds no brackets around the AND part. The meaning is kept because SQL also binds
    // AND before OR.
    ok("AND binds before OR", Integer, "> 1 AND < 5 OR = 9", "(T.F > 1 AND T.F < 5 OR T.F = 9)");
    ok("operators", SmallInt, "<= 1 OR >= 2 OR < 3 OR > 4 OR = 5",
       "(T.F <= 1 OR T.F >= 2 OR T.F < 3 OR T.F > 4 OR T.F = 5)");
    // The brackets of the text are copied as they stand and one outer pair is added, so the result
    // can be joined to other conditions.
    ok("nested brackets", Integer, "((1) OR (2 OR 3))", "(((T.F = 1) OR (T.F = 2 OR T.F = 3)))");

    // The lexer's keywords, quotes and line ends.
    ok("AND between values", Text, "A AND B", "(lower(T.F) = lower('A') AND lower(T.F) = lower('B'))");
    ok("quoted keywords and operators", Text, "\"A AND B\"", "(lower(T.F) = lower('A AND B'))");
    ok("quoted brackets", Text, "\"x (<=) NOT BLANK or y\"", "(lower(T.F) = lower('x (<=) NOT BLANK or y'))");
    // Keywords are found in either case and inside words too: the "or" in Gorky splits it into G
    // and ky. Such a value has to be quoted.
    ok("keyword letters inside a word split it", Text, "Gorky",
       "(lower(T.F) = lower('G') OR lower(T.F) = lower('ky'))");
    // Quotes with nothing between them are a value, but an empty one, so the error differs from
    // that of an empty text.
    fails("two quotes only", Text, "\"\"", E::EmptyValue);
    fails("no closing quote", Text, "\"abc", E::NoCloseQuote);
    // The quote after the backslash ends the run, b follows as plain text, and the last quote
    // opens a new run that has no end.
    fails("backslash does not escape inside quotes", Text, "\"a\\\"b\"", E::NoCloseQuote);
    ok("backslash quote outside quotes", Text, "a\\\"b", "(lower(T.F) = lower('a\"b'))");
    // Three pieces form one value: the quoted a, an escaped quote and the quoted b. This is the
    // way to get a double quote into a quoted text.
    ok("double quote between quoted runs", Text, "\"a\"\\\"\"b\"", "(lower(T.F) = lower('a\"b'))");
    ok("single quote inside a quoted run", Text, "\"it's\"", "(lower(T.F) = lower('it''s'))");
    // The quote is doubled in the SQL, so the value cannot end its literal early.
    ok("single quote in a plain value", Text, "O'Brien", "(lower(T.F) = lower('O''Brien'))");
    // Blanks around a value are dropped, those inside it are kept in number.
    ok("blanks inside a value", Text, "  a  b  ", "(lower(T.F) = lower('a  b'))");
    ok("CR LF before and after", Integer, "\r\n5\r\n", "(T.F = 5)");
    // CR counts as a blank only together with LF; alone it is refused.
    fails("lone CR before a token", Integer, "\r5", E::BadLogic);
    ok("CR LF between conditions", Integer, "1\r\nOR\r\n2", "(T.F = 1 OR T.F = 2)");

    // Patterns.
    ok("percent alone", Text, "%", "(lower(T.F) LIKE lower('%') ESCAPE '\\')");
    // Only text and memo fields accept wildcards, so the same sign that matches everything in a
    // text is an error here.
    fails("percent on an integer", Integer, "%", E::PatternKind);
    fails("pattern after >", Text, "> Моск..", E::PatternNotEqual);
    // Two points become % and make the condition a LIKE, while Киев in the same text stays a plain
    // comparison.
    ok("pattern OR text", Text, "Моск.. OR Киев",
       "(lower(T.F) LIKE lower('Моск%') ESCAPE '\\' OR lower(T.F) = lower('Киев'))");
    ok("two points on both sides", Text, "..мост..", "(lower(T.F) LIKE lower('%мост%') ESCAPE '\\')");
    // Each @ stands for exactly one character, so two of them become two underscores.
    ok("at signs", Text, "А@@", "(lower(T.F) LIKE lower('А__') ESCAPE '\\')");
    ok("single point is literal", Text, "a.b", "(lower(T.F) = lower('a.b'))");
    // The blank before the first two points stays, as it belongs to the first piece. The blanks
    // around cd are dropped, which gives 'ab %cd%'.
    ok("later pieces lose trailing blanks", Text, "ab .. cd ..", "(lower(T.F) LIKE lower('ab %cd%') ESCAPE '\\')");
    // The quoted % and _ are escaped and match themselves; only the points outside the quotes act
    // as a wildcard.
    ok("quoted wildcards are literal", Text, "\"50%_\"..", "(lower(T.F) LIKE lower('50\\%\\_%') ESCAPE '\\')");
    // Without a wildcard outside the quotes the condition is an equality, where % has no meaning
    // and needs no escape.
    ok("quoted wildcards alone are a plain value", Text, "\"50%\"", "(lower(T.F) = lower('50%'))");
    // The backslash is the escape character of the LIKE, so one in the value has to be doubled to
    // match itself.
    ok("backslash in a pattern", Text, "a\\b..", "(lower(T.F) LIKE lower('a\\\\b%') ESCAPE '\\')");
    // With the flag set lower() disappears from both sides, for patterns and plain values alike.
    ok("case-sensitive text", Text, "Моск.. OR Abc", "(T.F LIKE 'Моск%' ESCAPE '\\' OR T.F = 'Abc')", true);

    // Memo fields.
    ok("memo value", Memo, "abc", "(T.F LIKE 'abc' ESCAPE '\\')");
    ok("memo quoted percent", Memo, "\"50%\"", "(T.F LIKE '50\\%' ESCAPE '\\')");
    ok("memo pattern", Memo, "..abc..", "(T.F LIKE '%abc%' ESCAPE '\\')");
    // As a memo condition is written as a LIKE, an order comparison has no form and is refused.
    fails("memo with <", Memo, "< abc", E::None);

    // Numbers.
    ok("integer", Integer, "-12", "(T.F = -12)");
    // The number is written anew from its value and not copied from the text, so the plus sign and
    // leading zeros disappear.
    ok("integer with a plus sign", Integer, "+12", "(T.F = 12)");
    ok("leading zeros", Integer, "007", "(T.F = 7)");
    fails("dollar hex", Integer, "$10", E::BadInteger, "$10");
    fails("0x hex", Integer, "0x10", E::BadInteger, "0x10");
    // One above the highest 32-bit integer, 2147483647. Unlike the smaller kinds, this one has no
    // range error of its own.
    fails("integer out of 32 bits", Integer, "2147483648", E::BadInteger, "2147483648");
    fails("blank inside a number", Integer, "5 6", E::BadInteger, "5 6");
    // Quoting gets the brackets past the parser as part of the value, and the number check then
    // refuses it. The same text without quotes fails earlier, at its first closing bracket.
    fails("quoted injection on an integer", Integer, "\"1) OR (1=1\"", E::BadInteger, "1) OR (1=1");
    fails("plain injection on an integer", Integer, "1) OR (1=1", E::NoOpenBracket);
    ok("quoted injection on a text", Text, "\"1) OR (1=1\"", "(lower(T.F) = lower('1) OR (1=1'))");
    // 40000 is a number but too large, so the range error is given without a detail; abc is no
    // number, and the error repeats it.
    fails("small integer out of range", SmallInt, "40000", E::SmallIntRange);
    fails("small integer text", SmallInt, "abc", E::BadSmallInt, "abc");
    ok("small integer lowest", SmallInt, "-32768", "(T.F = -32768)");
    fails("word below zero", Word, "-1", E::WordRange);
    fails("word above 65535", Word, "65536", E::WordRange);
    fails("word text", Word, "x1", E::BadWord, "x1");
    ok("word highest", Word, "65535", "(T.F = 65535)");
    // Floats are accepted without a sign, unlike integers, so even a plain minus is refused.
    fails("negative float", Float, "-1,5", E::BadFloat, "-1,5");
    fails("float with two separators", Float, "1.5.1", E::BadFloat, "1.5.1");
    fails("float exponent", Float, "1e5", E::BadFloat, "1e5");
    fails("float separator only", Float, ".", E::None);
    // Comma and point are both accepted as the separator, and the SQL gets a point in either case.
    ok("float with a comma", Float, "1,5", "(T.F = 1.5)");
    ok("float with a point", Float, ">= 0.25", "(T.F >= 0.25)");
    // The metres are thousandths of a kilometre: 5 metres are padded to 005, so 234+5 becomes
    // 234.005 and not 234.5.
    ok("kilometres", Float, "> 234+5 AND < 240", "(Common.Cm_Kilometer > 234.005 AND Common.Cm_Kilometer < 240)", false,
       km);
    ok("kilometre metres padded", Float, "234+56", "(Common.Cm_Kilometer = 234.056)", false, km);
    // Three digits of metres are kept: 1234 is cut to 123, with no carry into the kilometres.
    ok("kilometre extra metre digits dropped", Float, "7+1234", "(Common.Cm_Kilometer = 7.123)", false, km);
    fails("plus on another float", Float, "234+5", E::BadFloat, "234+5");

    // Dates.
    ok("date", Date, ">= 01.05.2020", "(T.F >= '2020-05-01')");
    // A year of two digits is completed, here 20 to 2020.
    ok("date with a short year", Date, "1.5.20", "(T.F = '2020-05-01')");
    fails("bad date", Date, "32.01.2020", E::BadDate, "32.01.2020");
    fails("date in another form", Date, "2020-05-01", E::BadDate, "2020-05-01");
    ok("date and time", DateTime, "< 01.05.2020 10:20", "(T.F < '2020-05-01 10:20:00')");
    // A missing time means midnight, so this equality does not match other times of the same day.
    ok("date without time", DateTime, "01.05.2020", "(T.F = '2020-05-01 00:00:00')");
    fails("bad date and time", DateTime, "01.05.2020 25:00", E::None);

    // A kind without checks.
    fails("unknown kind", 35, "\"1) OR (1=1\"", E::None);
    ok("unknown kind BLANK", 35, "BLANK", "(T.F IS NULL)");
}

void TestQuery::Conditions()
{
    QFETCH(int, kind);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, sql);
    QFETCH(int, code);
    QFETCH(QString, detail);
    const TResult result = Run(quint8(kind), field, text, caseSensitive);
    // The SQL is compared first, so when a row breaks the output shows the text that was written
    // and not just a false Ok.
    QCOMPARE(result.Sql, sql);
    QCOMPARE(result.Ok, !sql.isEmpty());
    QCOMPARE(result.Code, code);
    QCOMPARE(result.Detail, detail);
}

void TestQuery::LongTextIsCut()
{
    // 300 characters: the value is its first 255, and a fault after them is never seen.
    const QString text = QString(300, u'x');
    const TResult value = Run(ConditionKind::Text, F, text);
    QVERIFY(value.Ok);
    QCOMPARE(value.Sql, QStringLiteral("(lower(T.F) = lower('%1'))").arg(QString(255, u'x')));

    // The 255 letters use up the whole limit, so the brackets are cut off. Had they been read, the
    // closing one would have failed as it does in "close bracket after a value".
    const TResult tail = Run(ConditionKind::Text, F, QString(255, u'y') + QStringLiteral(") OR ("));
    QVERIFY(tail.Ok);
    QCOMPARE(tail.Sql, QStringLiteral("(lower(T.F) = lower('%1'))").arg(QString(255, u'y')));
}

void TestQuery::ErrorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    namespace E = ConditionError;
    // The texts are compared letter by letter as users see them, spelling included. Codes -2 and 7
    // are here to show that they get the same general message as E::None.
    const struct
    {
        int Code;
        const char *Text;
    } rows[] = {
        {E::NoCloseBracket, "Отсутствует закрывающая скобка"},
        {E::BadChar, "(X) - недопустимый символ"},
        {E::NoCloseQuote, "Отсутствует закрывающая кавычка"},
        {E::BlankNotEqual, "Оператор \"BLANK\" может использоваться только с оператором \"равно\""},
        {E::PatternNotEqual, "Шаблоны могут использоваться только с оператором \"равно\""},
        {E::NoLogicBeforeNot, "Отсутствует логичекий оператор перед оператором \"NOT\""},
        {E::NoOpenBracket, "Отсутствует открывающая скобка"},
        {E::NoLogicBeforeBlank, "Перед оператором BLANK необходим логический оператор"},
        {E::BadDate, "(X) - неверная дата"},
        {E::EmptyValue, "Пустая строка для сравнения"},
        {E::BadLogic, "Неправильное использование логического оператора"},
        {E::BadFloat, "(X) - неверное вещественное число"},
        {E::WordRange, "Допустимые значения этого поля от 0 до 65535"},
        {E::SmallIntRange, "Допустимые значения этого поля от -32768 до 32767"},
        {E::BadSmallInt, "(X) - неверное целое число"},
        {E::BadWord, "(X) - неверное целое число"},
        {E::BadInteger, "(X) - неверное целое число"},
        {E::PatternKind, "Шаблоны допустимы только в алфавитно-цифровых (ALPHA) и текстовых (MEMO) полях"},
        {E::None, "Ошибка при составлении условия"},
        {-2, "Ошибка при составлении условия"},
        {7, "Ошибка при составлении условия"},
    };
    for (const auto &row : rows)
        QTest::addRow("%d", row.Code) << row.Code << QString::fromUtf8(row.Text);
}

void TestQuery::ErrorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // The detail goes into the message as it is given, so the brackets around X come from this
    // call. Messages that have no place for a detail ignore it.
    QCOMPARE(ConditionErrorText(code, QStringLiteral("(X)")), text);
}

void TestQuery::ParserIsReused()
{
    // One parser for several lines: each parse starts clean, the error of the last line does not stay.
    TConditionParser parser;
    // A failed parse comes first on purpose: its code must be gone after the next successful one.
    QVERIFY(!parser.ParseCondition(ConditionKind::Integer, QStringLiteral("5 NOT 6")));
    QCOMPARE(parser.ErrorCode(), ConditionError::NoLogicBeforeNot);
    QCOMPARE(parser.ErrorText(), ConditionErrorText(ConditionError::NoLogicBeforeNot, {}));
    parser.SetConditionField(QStringLiteral("A.N"));
    QVERIFY(parser.ParseCondition(ConditionKind::Integer, QStringLiteral("> 5")));
    QCOMPARE(parser.ErrorCode(), 0);
    QVERIFY(parser.ValidateCondition());
    QCOMPARE(parser.GetConditionSql(QStringLiteral("A.N")), QStringLiteral("(A.N > 5)"));
    // One parsed condition can be written for several fields. The field passed here also becomes
    // the parser's current one, as the next line checks.
    QCOMPARE(parser.GetConditionSql(QStringLiteral("B.N")), QStringLiteral("(B.N > 5)"));
    QCOMPARE(parser.ConditionField(), QStringLiteral("B.N"));

    // A second check answers the same and writes the same values.
    QVERIFY(parser.ParseCondition(ConditionKind::Date, QStringLiteral("01.05.2020")));
    QVERIFY(parser.ValidateCondition());
    // The first check has already turned the date into 2020-05-01, a form that is refused as
    // input, so the second one must not treat its own result as new text.
    QVERIFY(parser.ValidateCondition());
    QCOMPARE(parser.GetConditionSql(QStringLiteral("A.D")), QStringLiteral("(A.D = '2020-05-01')"));

    // Without a successful check a number is written only as a quoted literal.
    QVERIFY(parser.ParseCondition(ConditionKind::Integer, QStringLiteral("12")));
    // The number goes without quotes only after ValidateCondition() has accepted it. Until then it
    // is written as a text literal, so the unchecked value in the next case cannot become part of
    // the SQL.
    QCOMPARE(parser.GetConditionSql(QStringLiteral("A.N")), QStringLiteral("(A.N = '12')"));
    QVERIFY(parser.ParseCondition(ConditionKind::Integer, QStringLiteral("\"1 OR 1=1\"")));
    QCOMPARE(parser.GetConditionSql(QStringLiteral("A.N")), QStringLiteral("(A.N = '1 OR 1=1')"));
}

// These rows look at which records are found and not at the SQL text, so they also cover how the
// database reads the escapes, the case folding and the dates.
void TestQuery::SqlRunsOnTheDatabase_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("names"); // the rows found, by Name, in order

    using namespace ConditionKind;
    auto row = [](const char *name, quint8 kind, const char *column, const char *text, bool cs, const char *names) {
        QTest::newRow(name) << int(kind) << QString::fromUtf8(column) << QString::fromUtf8(text) << cs
                            << QString::fromUtf8(names);
    };
    // SQLite's own lower() folds ASCII letters only, so this row passes only if the connection has
    // one that knows Cyrillic.
    row("Cyrillic pattern folds case", Text, "Name", "моск..", false, "Москва,москворецкий");
    row("Cyrillic value folds case", Text, "Name", "МОСКВА", false, "Москва");
    row("case-sensitive pattern", Text, "Name", "Моск..", true, "Москва");
    row("quoted percent is literal", Text, "Name", "\"50%\"..", false, "50% off");
    // The pattern becomes 5_%, which fits both names. 5x5 comes first because its N is NULL, and
    // SQLite sorts NULL before numbers.
    row("underscore wildcard", Text, "Name", "5@%", false, "5x5,50% off");
    row("single quote", Text, "Name", "O'Brien", false, "O'Brien");
    row("quote injection finds nothing", Text, "Name", "\"x') OR ('1'='1\"", false, "");
    row("bracket injection finds nothing", Text, "Name", "\"1) OR (1=1\"", false, "");
    // The second record has axb in its note and would be found too if the underscore were not
    // escaped.
    row("memo literal", Memo, "Note", "\"a_b\"", false, "Москва");
    // N is 2 and 3 for the two names; the record with N = 1 shows that the lower bound is
    // excluded, the one with 3 that the upper is included.
    row("integer range", Integer, "N", "> 1 AND <= 3", false, "москворецкий,O'Brien");
    row("blank", Integer, "N", "BLANK", false, "5x5");
    row("float", Float, "X", "< 1,5", false, "Москва");
    // The first record is dated one day before the limit, and records without a date do not match
    // any comparison.
    row("date", Date, "D", ">= 01.01.2020", false, "50% off");
}

void TestQuery::SqlRunsOnTheDatabase()
{
    QFETCH(int, kind);
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, names);

    // Each row gets a new directory and so an empty database. It is declared before the database
    // and thus removed after it, when the file is no longer held.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TDatabase db(QStringLiteral("Query"), QStringLiteral("query.sqlite"));
    db.Open(dir.path(), true);
    // Has to agree with the parser's flag below: conditions without lower() leave the case to
    // LIKE, which SQLite folds for ASCII letters by default.
    db.SetCaseSensitiveLike(caseSensitive);
    db.ExecScript(QStringLiteral(
        "CREATE TABLE T (Id INTEGER PRIMARY KEY, Name VARCHAR(40), Note TEXT, N INTEGER, X FLOAT, D DATE);"
        "INSERT INTO T VALUES (1, 'Москва', 'a_b', 1, 1.25, '2019-12-31');"
        "INSERT INTO T VALUES (2, 'москворецкий', 'axb', 2, 2.5, '2019-01-01');"
        "INSERT INTO T VALUES (3, '50% off', NULL, 4, 3, '2020-01-01');"
        "INSERT INTO T VALUES (4, 'O''Brien', NULL, 3, 4, NULL);"
        "INSERT INTO T VALUES (5, '5x5', NULL, NULL, 5, NULL);"));

    TConditionParser parser;
    parser.SetCaseSensitive(caseSensitive);
    const QString field = QStringLiteral("T.") + column;
    parser.SetConditionField(field);
    QVERIFY(parser.ParseCondition(quint8(kind), text));
    QVERIFY(parser.ValidateCondition());
    // Id settles the order of records with equal N, so the joined names can be compared as one
    // string.
    const QString sql =
        QStringLiteral("SELECT Name FROM T WHERE ") + parser.GetConditionSql(field) + QStringLiteral(" ORDER BY N, Id");
    QStringList found;
    for (const QVariantList &row : db.SelectRows(sql))
        found << row.value(0).toString();
    // When no record is found the list joins to an empty string, which is what the rows that
    // expect nothing give.
    QCOMPARE(found.join(u','), names);
}

// The parser and the database need no widgets, so the test runs without a display.
QTEST_GUILESS_MAIN(TestQuery)
#include "test_query.moc"
