// The demonstration reports of the system database: their stored lists read, their SQL prepares on the
// demonstration database as one read-only statement whose result and parameters match the stored lists, and each
// runs with values bound and yields bridges.
#include "documents/reports/report_connection.h"
#include "documents/reports/report_items.h"
#include "documents/reports/report_lookups.h"
#include "documents/reports/report_param_kinds.h"
#include "documents/reports/report_params.h"
#include "documents/reports/report_result.h"
#include "platform/base/exceptions.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

// Owns a connection so that a failed QVERIFY or QCOMPARE, which returns from the test at once,
// still closes it. Closing a null handle does nothing. Declare it before the statements that use
// it: locals are destroyed in reverse order, and sqlite3_close refuses a connection that still has
// unfinalized statements.
struct TDb
{
    sqlite3 *Handle = nullptr;
    ~TDb() { sqlite3_close(Handle); }
};

// Owns a prepared statement in the same way. Finalizing null does nothing, so it may go out of
// scope before the prepare has succeeded.
struct TStmt
{
    sqlite3_stmt *Handle = nullptr;
    ~TStmt() { sqlite3_finalize(Handle); }
};

// Copies the text out, because SQLite's buffer lasts only until the next step or finalize. A NULL
// column comes back as a null string.
QString Text(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)));
}

// Takes the length from SQLite instead of looking for a terminator, since the stored lists are
// binary and contain zero bytes.
QByteArray Blob(sqlite3_stmt *stmt, int column)
{
    return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)), sqlite3_column_bytes(stmt, column));
}

// A file that cannot be opened gives an empty array instead of a 32-byte digest.
QByteArray Checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Without the create flag a wrong path fails here instead of leaving a new empty database behind.
// The handle can be set even on failure, and the caller's TDb closes it.
bool Open(TDb &db, const char *path)
{
    return sqlite3_open_v2(path, &db.Handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
}

// The parameter types "$ParType" offers, by code; empty when the system database does not open.
QMap<int, QString> OfferedTypes()
{
    QMap<int, QString> types;
    TDb system;
    TStmt stmt;
    // The quotes around the table name are required, because a name that starts with a dollar sign
    // is not a plain SQL identifier. The open must come first in the condition, as the prepare
    // needs its handle.
    if (!Open(system, VELMAROD_SYSTEM_DB)
        || sqlite3_prepare_v2(system.Handle, "SELECT TypeNo, TypeName FROM \"$ParType\"", -1, &stmt.Handle, nullptr)
               != SQLITE_OK)
        return {};
    // The map sorts by code, so the rows built from it come in the same order on every run.
    while (sqlite3_step(stmt.Handle) == SQLITE_ROW)
        types.insert(sqlite3_column_int(stmt.Handle, 0), Text(stmt.Handle, 1));
    return types;
}

} // namespace

class TestReportContent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parameterTypesAndTotals()
    {
        TDb system;
        QVERIFY(Open(system, VELMAROD_SYSTEM_DB));
        TStmt stmt;
        QCOMPARE(sqlite3_prepare_v2(system.Handle, "SELECT TypeNo FROM \"$ParType\"", -1, &stmt.Handle, nullptr),
                 SQLITE_OK);
        QSet<int> types;
        while (sqlite3_step(stmt.Handle) == SQLITE_ROW)
            types.insert(sqlite3_column_int(stmt.Handle, 0));
        // Every code with a stored value or a lookup is offered; no dictionary byte collides with a lower code.
        for (int code : {1, 2, 3, 6, 9, 11, 100, 101, 102, 103, 104, 201, 301, 305, 309, 311, 312})
            QVERIFY2(types.contains(code), qPrintable(QString::number(code)));
        // A report file keeps a type in one byte, so 301 is written as 301 - 256 = 45 and 312 as
        // 56. If 45 were offered as well, the reader could not tell which of the two was meant. A
        // new code from 256 up must keep its low value free.
        for (int code : types) {
            if (code >= 256)
                QVERIFY2(!types.contains(code - 256), qPrintable(QString::number(code)));
        }
    }

    // Every type "$ParType" offers has its kind, and with it a column for its value, so none shows as a bad type.
    void everyOfferedTypeHasAKind_data()
    {
        QTest::addColumn<int>("code");
        const QMap<int, QString> types = OfferedTypes();
        for (auto type = types.cbegin(); type != types.cend(); ++type)
            QTest::newRow(qPrintable(QString::number(type.key()) + u' ' + type.value())) << type.key();
        // Gives a database that did not open or offers nothing a visible row of its own, so that
        // the case does not pass unnoticed.
        if (types.isEmpty())
            QTest::newRow("nothing offered") << 0;
    }

    void everyOfferedTypeHasAKind()
    {
        QFETCH(int, code);
        const TReportParamKind *kind = FindReportParamKind(code);
        // Must come before the next check, which reads through the pointer; a failed QVERIFY
        // leaves the test here.
        QVERIFY(kind);
        // A search that fell back to a neighbouring or default kind would still return a pointer,
        // but with another code.
        QCOMPARE(kind->Code, code);
        QVERIFY(!ReportValueField(code).isEmpty());
    }

    // Every lookup type offered by "$ParType" has its list in the system or the demonstration database; the states
    // of type 201 are those of the bridge state list, keyed by the one-character text the value stores.
    void lookupListsExist()
    {
        TDb system;
        QVERIFY(Open(system, VELMAROD_SYSTEM_DB));
        TDb demo;
        QVERIFY(Open(demo, VELMAROD_DEMO_DB));
        TStmt types;
        // The bound leaves out the plain kinds and 100, the kilometre, whose values are typed in
        // and not picked from a list.
        QCOMPARE(sqlite3_prepare_v2(system.Handle, "SELECT TypeNo FROM \"$ParType\" WHERE TypeNo > 100", -1,
                                    &types.Handle, nullptr),
                 SQLITE_OK);
        while (sqlite3_step(types.Handle) == SQLITE_ROW) {
            const int code = sqlite3_column_int(types.Handle, 0);
            // The two short names stand for the working and the system database. The answer
            // repeats one of them in DatabaseName, which shows below where the list is to be
            // looked up.
            const TReportLookupInfo info = ReportLookupInfo(code, QStringLiteral("w"), QStringLiteral("s"));
            QVERIFY2(info.IsValid(), qPrintable(QString::number(code)));
            TStmt rows;
            // The three names are filled in with one call, so a percent sign inside one of them is
            // not taken for another placeholder.
            const QByteArray sql = QStringLiteral("SELECT \"%1\", \"%2\" FROM \"%3\"")
                                       .arg(info.KeyField, info.ResultField, info.TableName)
                                       .toUtf8();
            // Preparing is enough to show that the list's table exists, as SQLite resolves table
            // names then; no row has to be read.
            QVERIFY2(sqlite3_prepare_v2(info.DatabaseName == QLatin1String("s") ? system.Handle : demo.Handle,
                                        sql.constData(), -1, &rows.Handle, nullptr)
                         == SQLITE_OK,
                     sql.constData());
        }
        TStmt states;
        // The second column is 1 when both state tables have the same number of rows and 0
        // otherwise, so one query answers both questions.
        QCOMPARE(sqlite3_prepare_v2(system.Handle,
                                    "SELECT ST_Name, (SELECT COUNT(*) FROM States) = (SELECT COUNT(*) FROM BrdState)"
                                    " FROM States WHERE ST_Code = ?",
                                    -1, &states.Handle, nullptr),
                 SQLITE_OK);
        // Bound as a text of one byte, the form in which a type 201 value is stored. The literal
        // outlives the statement, so SQLite need not copy it.
        sqlite3_bind_text(states.Handle, 1, "6", 1, SQLITE_STATIC);
        QCOMPARE(sqlite3_step(states.Handle), SQLITE_ROW);
        QCOMPARE(Text(states.Handle, 0), QStringLiteral("Аварийное"));
        QCOMPARE(sqlite3_column_int(states.Handle, 1), 1);
    }

    // The user's SQL never writes: whatever the text, both database files stay as they were.
    void writingStatementsAreRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("DELETE") << QStringLiteral("DELETE FROM Bridge");
        QTest::newRow("REPLACE INTO") << QStringLiteral("REPLACE INTO Way (Way_No, Way_Name) VALUES (1, 'x')");
        QTest::newRow("CREATE INDEX") << QStringLiteral("CREATE INDEX Tmp ON Way (Way_Name)");
        QTest::newRow("ATTACH") << QStringLiteral("ATTACH DATABASE 'other.sqlite' AS o");
        // Changes a setting of the connection and no table, so looking for changed rows alone
        // would not catch it.
        QTest::newRow("PRAGMA query_only=0") << QStringLiteral("PRAGMA query_only=0");
        QTest::newRow("VACUUM") << QStringLiteral("VACUUM");
        QTest::newRow("BEGIN") << QStringLiteral("BEGIN");
        // SQLite compiles only the first statement of a text and hands back the rest as a tail.
        // The harmless SELECT in front would hide the write from a check that ignored the tail.
        QTest::newRow("SELECT 1; REPLACE") << QStringLiteral("SELECT 1; REPLACE INTO Way (Way_No) VALUES (1)");
        // Starts like a query, so judging by the first word is not enough.
        QTest::newRow("WITH writing") << QStringLiteral(
            "WITH w AS (SELECT 1) REPLACE INTO Way (Way_No) SELECT * FROM w");
        // Aims at the attached system database, which has to be as well protected as the working
        // one.
        QTest::newRow("system REPLACE") << QStringLiteral("REPLACE INTO PSystemDB.Report (Rpt_No) VALUES (1)");
        // The only row that must be accepted. The test below recognizes it by its exact text, so
        // change both places together.
        QTest::newRow("no result") << QStringLiteral("SELECT 1 WHERE 0; ");
        // A bare question mark has no name, and the stored values are matched to parameters by
        // name.
        QTest::newRow("anonymous parameter") << QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_No = ?");
        QTest::newRow("empty") << QString();
    }

    // Works on copies in a temporary folder, so a write that did get through would spoil neither
    // the shared databases nor the other tests, and would show up in the checksums.
    void writingStatementsAreRefused()
    {
        QFETCH(QString, sql);
        QTemporaryDir dir;
        const QString working = dir.filePath(QStringLiteral("velmarod.sqlite"));
        const QString system = dir.filePath(QStringLiteral("system.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(VELMAROD_DEMO_DB), working));
        QVERIFY(QFile::copy(QStringLiteral(VELMAROD_SYSTEM_DB), system));
        const QByteArray workingSum = Checksum(working);
        const QByteArray systemSum = Checksum(system);
        {
            // The inner block ends the connection before the checksums are taken again, so
            // whatever closing it might still write is included in the comparison.
            TReportConnection connection;
            connection.Open(working, system);
            QString error;
            try {
                sqlite3_stmt *stmt = connection.Prepare(sql);
                // Steps to the end, because a write takes effect when the statement runs, not when
                // it is prepared. A refusal that came too late would then be seen in the files.
                while (sqlite3_step(stmt) == SQLITE_ROW) {
                }
                sqlite3_finalize(stmt);
            } catch (const Exception &e) {
                error = e.Message();
            }
            if (sql != QLatin1String("SELECT 1 WHERE 0; "))
                QVERIFY2(!error.isEmpty(), qPrintable(sql));
            // A statement that reads and ends in a blank tail is a report, even with no rows.
            else
                QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        // Checked for the accepted row too: even a permitted query must leave both files byte for
        // byte the same.
        QCOMPARE(Checksum(working), workingSum);
        QCOMPARE(Checksum(system), systemSum);
    }

    void readingStatementsAreReports()
    {
        TReportConnection connection;
        connection.Open(QStringLiteral(VELMAROD_DEMO_DB), QStringLiteral(VELMAROD_SYSTEM_DB));
        TReportStatementInfo info;
        try {
            // The text puts the harder cases together: a WITH clause, a parameter used twice, a
            // subquery into the attached system database and a computed column.
            info = connection.Check(
                QStringLiteral("WITH b AS (SELECT Brd_No, Brd_MakeDate FROM Bridge WHERE Brd_WayNo = :Road)"
                               " SELECT b.Brd_No, b.Brd_MakeDate, COUNT(*) AS Cnt,"
                               " (SELECT Rpt_Name FROM PSystemDB.Report WHERE Rpt_No = :Rpt) AS R"
                               " FROM b WHERE b.Brd_No > :Road GROUP BY b.Brd_No"));
        } catch (const Exception &e) {
            QFAIL(qPrintable(e.Message()));
        }
        // Names come without the colon, in order of first use, and Road is listed once although
        // the text has it twice.
        QCOMPARE(info.ParamNames, (QStringList{QStringLiteral("Road"), QStringLiteral("Rpt")}));
        QCOMPARE(info.Columns.size(), 4);
        // The declared type of a table column is found even through the WITH clause: 3 for the
        // number and 9 for the date.
        QCOMPARE(ReportFieldTypeOfDeclared(info.Columns[0].DeclaredType), 3);
        QCOMPARE(ReportFieldTypeOfDeclared(info.Columns[1].DeclaredType), 9);
        // COUNT(*) is an expression without a declared type, which gives 0. The subquery in the
        // next column selects a plain table column and so keeps that column's type, 1.
        QCOMPARE(ReportFieldTypeOfDeclared(info.Columns[2].DeclaredType), 0);
        QCOMPARE(ReportFieldTypeOfDeclared(info.Columns[3].DeclaredType), 1);
    }

    // The stored values reach the statement as bound values: a text that looks like SQL is only a text.
    void valuesAreBound()
    {
        TReportConnection connection;
        connection.Open(QStringLiteral(VELMAROD_DEMO_DB), QStringLiteral(VELMAROD_SYSTEM_DB));
        // Prepares the statement afresh for each set of values and returns the number of rows. The
        // handle is a plain pointer here, so the lambda has to finalize it itself.
        const auto count = [&connection](const QString &sql, const QList<TReportParamValue> &values) {
            sqlite3_stmt *stmt = connection.Prepare(sql);
            BindReportParams(stmt, values);
            int rows = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW)
                ++rows;
            sqlite3_finalize(stmt);
            return rows;
        };
        const QString range = QStringLiteral("SELECT B.Brd_No FROM Bridge B JOIN Common C ON C.Cm_Bridge = B.Brd_No"
                                             " WHERE B.Brd_WayNo = :Road AND C.Cm_Kilometer BETWEEN :KmFrom AND :KmTo");
        // After the name and the type code come the integer, float, date and text values. Only the
        // one that belongs to the type is filled: the integer for 101, the float for 100.
        TReportParamValue road{QStringLiteral("Road"), 101, 1, {}, {}, {}};
        TReportParamValue from{QStringLiteral("KmFrom"), 100, {}, 0.0, {}, {}};
        TReportParamValue to{QStringLiteral("KmTo"), 100, {}, 1000.0, {}, {}};
        const int all = count(range, {road, from, to});
        // Without rows here, the later comparisons with this count would prove nothing.
        QVERIFY(all > 0);
        // An unset value is bound as its type's zero, so the range becomes 0 to 0 and no bridge of
        // the road falls into it.
        to.FloatValue = QVariant(); // never set: 0
        QCOMPARE(count(range, {road, from, to}), 0);
        // A value for a name the statement lacks is left out.
        TReportParamValue other{QStringLiteral("Other"), 3, 5, {}, {}, {}};
        // The unknown name is put first in the list below. Binding by position would shift the
        // other values by one and change the count; binding by name does not.
        to.FloatValue = 1000.0;
        QCOMPARE(count(range, {other, road, from, to}), all);

        const QString byName = QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_Title = :Title OR :Title = ''");
        // Pasted into the SQL, this text would close the quote and add a condition that is true
        // for every row, giving all 66 bridges. As a bound value it is compared with the titles
        // and matches none.
        TReportParamValue title{QStringLiteral("Title"), 1, {}, {}, {}, QStringLiteral("x' OR '1'='1")};
        QCOMPARE(count(byName, {title}), 0);
        // An unset text is bound as an empty text and not as NULL: a comparison with NULL is never
        // true, so the second half of the condition would then select nothing instead of all 66.
        title.CharValue = QVariant();
        QCOMPARE(count(byName, {title}), 66);

        const QString since = QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_MakeDate >= :Since");
        // Later than every date in the demonstration data, so it shows that the date really takes
        // part in the comparison.
        TReportParamValue date{QStringLiteral("Since"), 9, {}, {}, QDateTime(QDate(2100, 1, 1), QTime(0, 0)), {}};
        QCOMPARE(count(since, {date}), 0);
        // It comes before every stored date and lets all 66 bridges through, where NULL would let
        // none.
        date.DateTimeValue = QVariant(); // the zero date
        QCOMPARE(count(since, {date}), 66);
    }

    void valueFieldsAndResultTypes()
    {
        QCOMPARE(ReportValueField(1), QStringLiteral("PV_CharValue"));
        QCOMPARE(ReportValueField(201), QStringLiteral("PV_CharValue"));
        QCOMPARE(ReportValueField(104), QStringLiteral("PV_IntegerValue"));
        QCOMPARE(ReportValueField(312), QStringLiteral("PV_IntegerValue"));
        QCOMPARE(ReportValueField(100), QStringLiteral("PV_FloatValue"));
        QCOMPARE(ReportValueField(11), QStringLiteral("PV_DateTimeValue"));
        // 105 lies between known codes but has no kind of its own, so it has no column for a value
        // either.
        QCOMPARE(ReportValueField(105), QString());
        // The declared type wins over the kind of the value at hand: SMALLINT gives 2 even for a
        // text.
        QCOMPARE(ReportResultFieldType(QStringLiteral("SMALLINT"), SQLITE_TEXT), 2);
        // Without a declared type the value decides: 3 for an integer, 6 for a float, and text, 1,
        // when there is only a NULL to go by.
        QCOMPARE(ReportResultFieldType(QString(), SQLITE_INTEGER), 3);
        QCOMPARE(ReportResultFieldType(QString(), SQLITE_FLOAT), 6);
        QCOMPARE(ReportResultFieldType(QString(), SQLITE_NULL), 1);
    }

    void demonstrationReports_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<int>("minRows");
        QTest::newRow("road") << 1 << 1;
        QTest::newRow("date") << 2 << 1;
        QTest::newRow("kilometre range") << 3 << 1;
        // The number is a lower limit: this report has to give at least as many rows as there are
        // bridges, the others at least one.
        QTest::newRow("totals") << 4 << 66;
    }

    // Follows one report from its stored row to its result: decode the lists, prepare the SQL,
    // compare columns and parameters with the lists, then bind sample values and run it.
    void demonstrationReports()
    {
        QFETCH(int, report);
        QFETCH(int, minRows);
        TDb system;
        TDb demo;
        QVERIFY(Open(system, VELMAROD_SYSTEM_DB));
        QVERIFY(Open(demo, VELMAROD_DEMO_DB));

        TStmt row;
        QCOMPARE(sqlite3_prepare_v2(system.Handle,
                                    "SELECT Rpt_SQL, Rpt_Columns, Rpt_Fields, Rpt_IncludeFooter FROM Report"
                                    " WHERE Rpt_No = ?",
                                    -1, &row.Handle, nullptr),
                 SQLITE_OK);
        sqlite3_bind_int(row.Handle, 1, report);
        QCOMPARE(sqlite3_step(row.Handle), SQLITE_ROW);
        const QString sql = Text(row.Handle, 0);
        TReportColumnList columns;
        TReportFieldList fields;
        try {
            // Both readers throw on a damaged blob; the catch turns that into a failure that shows
            // their message.
            columns = ReadColumnListBlob(Blob(row.Handle, 1));
            fields = ReadFieldListBlob(Blob(row.Handle, 2));
        } catch (const Exception &e) {
            QFAIL(qPrintable(e.Message()));
        }
        // The loop over the fields below uses the same index for the columns, so equal lengths are
        // a precondition and not just a result.
        QCOMPARE(columns.size(), fields.size());
        const QString lower = sql.toLower();
        // The blank before "table" is part of the word, so a name such as mytable is let through.
        for (const char *word : {" table", "drop", "delete", "insert", "update"})
            QVERIFY2(!lower.contains(QLatin1String(word)), word);
        // The stored text already has the form NormalizeOrderBy gives, with the words on a line of
        // their own; they are compared in lower case here.
        QVERIFY(lower.contains(QLatin1String("\r\norder by\r\n")));

        QHash<QString, int> paramTypes;
        TStmt params;
        QCOMPARE(sqlite3_prepare_v2(system.Handle,
                                    "SELECT RP_ParamName, RP_ParamType FROM RptParam WHERE RP_Report = ?", -1,
                                    &params.Handle, nullptr),
                 SQLITE_OK);
        sqlite3_bind_int(params.Handle, 1, report);
        while (sqlite3_step(params.Handle) == SQLITE_ROW)
            paramTypes.insert(Text(params.Handle, 0), sqlite3_column_int(params.Handle, 1));

        // Has to stay alive while the tail is in use, because the tail points into these bytes.
        const QByteArray utf8 = sql.toUtf8();
        const char *tail = nullptr;
        TStmt stmt;
        QCOMPARE(sqlite3_prepare_v2(demo.Handle, utf8.constData(), int(utf8.size()), &stmt.Handle, &tail), SQLITE_OK);
        // Anything but blanks here would be a second statement that never runs.
        QVERIFY(QByteArray(tail).trimmed().isEmpty());
        // Judges the compiled statement and not its words, so it would also catch a write that the
        // word list above misses.
        QVERIFY(sqlite3_stmt_readonly(stmt.Handle));

        QCOMPARE(sqlite3_column_count(stmt.Handle), int(fields.size()));
        bool bridgeNumber = false;
        for (int i = 0; i < fields.size(); ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(stmt.Handle, i));
            // Both lists describe the result by position, so their names have to match the
            // statement's columns in the same order.
            QCOMPARE(fields[i].Name, name);
            QCOMPARE(columns[i].Name, name);
            QCOMPARE(columns[i].FieldType, fields[i].Type);
            // A sum is only offered for number fields.
            if (columns[i].FooterNo == 2)
                QVERIFY(fields[i].Type == 2 || fields[i].Type == 3 || fields[i].Type == 6);
            // One column must be the bridge's number with type 3; it stays true once found,
            // wherever the column stands.
            bridgeNumber = bridgeNumber || (name == QLatin1String("Brd_No") && fields[i].Type == 3);
        }
        QVERIFY(bridgeNumber);

        // Equal counts, together with the name check in the loop, mean that the statement and the
        // stored list name the same parameters. One that is used twice in the SQL counts once.
        QCOMPARE(sqlite3_bind_parameter_count(stmt.Handle), int(paramTypes.size()));
        for (int i = 1; i <= sqlite3_bind_parameter_count(stmt.Handle); ++i) {
            // SQLite numbers parameters from 1 and reports the name with its prefix, as in
            // ":Road"; mid(1) leaves the "Road" under which it is stored.
            const QString name = QString::fromUtf8(sqlite3_bind_parameter_name(stmt.Handle, i)).mid(1);
            QVERIFY2(paramTypes.contains(name), qPrintable(name));
            switch (ReportParamDataType(paramTypes[name])) {
            case 3:
                sqlite3_bind_int(stmt.Handle, i, 1);
                break; // the first road
            case 6:
                // KmTo gets the upper end and every other float 0, which opens the range from 0 to
                // 1000.
                sqlite3_bind_double(stmt.Handle, i, name == QLatin1String("KmTo") ? 1000.0 : 0.0);
                break;
            case 9:
                // Year, month and day in this order make dates compare correctly as plain text.
                sqlite3_bind_text(stmt.Handle, i, "2020-01-01", -1, SQLITE_STATIC);
                break;
            default:
                // A demonstration report with a parameter of another data type needs its own case
                // with a sample value.
                QFAIL(qPrintable(name));
            }
        }
        int rows = 0;
        int rc;
        while ((rc = sqlite3_step(stmt.Handle)) == SQLITE_ROW)
            ++rows;
        // The loop also ends on an error, so the last code has to show that the rows really ran
        // out.
        QCOMPARE(rc, SQLITE_DONE);
        QVERIFY2(rows >= minRows, qPrintable(QString::number(rows)));
    }
    // A report calls the ordinary functions of SQL only; the engine's tokenizer and extensions are refused by name.
    void functionsOfReports_data()
    {
        QTest::addColumn<QString>("sql");
        // Holds the function's name as the message gives it, or an empty text when the statement
        // must be accepted.
        QTest::addColumn<QString>("refused");
        QTest::newRow("text, number, date and aggregate functions")
            << QStringLiteral("SELECT lower(Brd_Title), abs(-1), round(1.25, 1), date('now'), count(*), "
                              "sum(Brd_No), group_concat(Brd_No) FROM Bridge")
            << QString();
        QTest::newRow("the tokenizer's pointer")
            << QStringLiteral("SELECT fts3_tokenizer('simple')") << QStringLiteral("fts3_tokenizer");
        QTest::newRow("a tokenizer set from a pointer")
            << QStringLiteral("SELECT fts3_tokenizer('mine', X'0000000000000000')") << QStringLiteral("fts3_tokenizer");
        QTest::newRow("an extension") << QStringLiteral("SELECT load_extension('x')")
                                      << QStringLiteral("load_extension");
        // The SQL has the name in capitals inside a subquery, yet the message is expected in lower
        // case, so neither letter case nor nesting gets round the refusal.
        QTest::newRow("in a subquery, in capitals") << QStringLiteral("SELECT (SELECT SQLITE_COMPILEOPTION_GET(0))")
                                                    << QStringLiteral("sqlite_compileoption_get");
    }
    void functionsOfReports()
    {
        QFETCH(QString, sql);
        QFETCH(QString, refused);
        TReportConnection connection;
        connection.Open(QStringLiteral(VELMAROD_DEMO_DB), QStringLiteral(VELMAROD_SYSTEM_DB));
        QString error;
        try {
            // The refusal has to come from Prepare itself; the statement is never stepped, so none
            // of these functions is run.
            sqlite3_finalize(connection.Prepare(sql));
        } catch (const Exception &e) {
            error = e.Message();
        }
        QCOMPARE(error, refused.isEmpty() ? QString() : ReportFunctionRefusedText(refused));
        // Passing -1 to the setting asks for its state without changing it. The variable starts at
        // -1, so a call that failed to answer would not look like the expected 0.
        int tokenizer = -1;
        sqlite3_db_config(connection.Handle(), SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, -1, &tokenizer);
        QCOMPARE(tokenizer, 0);
    }

    // A value of hundreds of megabytes ends the report with a message of its own, before the memory runs out.
    void hugeValueIsRefused()
    {
        TReportConnection connection;
        connection.Open(QStringLiteral(VELMAROD_DEMO_DB), QStringLiteral(VELMAROD_SYSTEM_DB));
        // Preparing succeeds, since the size of the value matters only once a row is computed.
        sqlite3_stmt *stmt = connection.Prepare(QStringLiteral("SELECT zeroblob(300000000) FROM Bridge"));
        QString error;
        try {
            // SQLite can hold a zeroblob as a mere length until its bytes are asked for, so the
            // read is passed in as a callback and is covered by the same handling as the step.
            StepReportStatement(&connection, stmt, [stmt] { sqlite3_column_blob(stmt, 0); });
        } catch (const Exception &e) {
            error = e.Message();
        }
        // Runs after the catch so that the statement is released on both paths, and before the
        // connection goes out of scope.
        sqlite3_finalize(stmt);
        QCOMPARE(error, ReportValueTooBigText());
    }
};

QTEST_GUILESS_MAIN(TestReportContent)
#include "test_report_content.moc"
