// The defect register: the classifier's texts, the catalogue wizard, the section filter, the parameter
// editor and the writes of defects with their parameters on a working database built from the schema.

#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/dialogs/defect_classifier.h"
#include "passport/dialogs/defect_rows.h"
#include "passport/dialogs/defect_show.h"
#include "passport/dialogs/edit_params.h"
#include "passport/dialogs/filter_defect.h"
#include "passport/query/compares.h"
#include "passport/query/condition_dialogs.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "tools/common/new_database.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Test rows are written as plain literals. The conversion reads them as UTF-8, so the source file
// has to stay in that encoding.
QStringList Lines(std::initializer_list<const char *> texts)
{
    QStringList lines;
    for (const char *text : texts)
        lines << QString::fromUtf8(text);
    return lines;
}

// Builds a classifier row with at most one parameter, in slot 0. The level follows from the type:
// S gives 1, and E, T and D all give 2. An empty owner marks a top row.
TSectionRow Row(const char *code, const char *name, const char *owner, const char *type, QString par1 = {},
                QString dim1 = {})
{
    TSectionRow row;
    row.Code = QString::fromUtf8(code);
    row.Name = QString::fromUtf8(name);
    row.Owner = QString::fromUtf8(owner);
    row.Type = QString::fromUtf8(type);
    row.Level = row.Type == QLatin1String("S") ? QStringLiteral("1") : QStringLiteral("2");
    row.Par[0] = par1;
    row.Dim[0] = dim1;
    return row;
}

// Section 1 with all four levels, section 2 without elements, element 3.1. without types.
TDefectClassifier FixtureClassifier()
{
    TDefectClassifier classifier;
    // The owner column makes the tree. Description 2.1.1. hangs on a type that sits directly under
    // its section, and 3.1.1. hangs on an element, so the code under test must follow owners and
    // not assume four levels.
    classifier.SetRows({
        Row("1.", "ПОЛОТНО", "", "S"),
        Row("1.1.", "Покрытие", "1.", "E"),
        Row("1.1.1.", "Трещины", "1.1.", "T"),
        Row("1.1.1.1.", "Сетка трещин", "1.1.1.", "D", QStringLiteral("S"), QStringLiteral("м2")),
        Row("1.1.1.2.", "Выбоины", "1.1.1.", "D"),
        Row("2.", "ПРОЛЕТЫ", "", "S"),
        Row("2.1.", "Коррозия", "2.", "T"),
        Row("2.1.1.", "Коррозия балок", "2.1.", "D"),
        Row("3.", "ОПОРЫ", "", "S"),
        Row("3.1.", "Ригель", "3.", "E"),
        Row("3.1.1.", "Сколы ригеля", "3.1.", "D"),
    });
    return classifier;
}

// A working database in a temporary folder, made from the schema scripts, with bridge 1 and its state row.
struct TWorkingDb
{
    // Declared before Db, so the connection is closed before the folder is removed.
    QTemporaryDir Dir;
    TDatabase Db{QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite")};

    TWorkingDb()
    {
        // The file is built from the same kind of SQL scripts for each test, in a new folder, so
        // an existing file would be a mistake and is refused.
        CreateDatabaseFile(Db.FilePathIn(Dir.path()), ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/working")),
                           TExistingTarget::Refuse);
        Db.Open(Dir.path());
        // The road comes first because the bridge refers to it, and the state row refers to the
        // bridge. The other helpers rely on bridge 1 being there.
        Db.ExecScript(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (1, 'Обход');"
                                     "INSERT INTO Bridge (Brd_No, Brd_WayNo) VALUES (1, 1);"
                                     "INSERT INTO State (St_Bridge) VALUES (1);"));
    }

    // Writes the row directly, without the code under test. The fixed creation date lets the clone
    // test tell a kept date from a new one.
    qint32 AddDefect(const QString &code, const QString &description)
    {
        Db.ExecSQL(QStringLiteral("INSERT INTO Defect (Def_BrdNo, Def_Code, Def_Description, Def_Element, CreateDate) "
                                  "VALUES (1, ?, ?, 'Балка', '2020-01-02 03:04:05')"),
                   {code, description});
        // Has to be read right after the insert, since the next insert on this connection replaces
        // it.
        return qint32(Db.LastInsertRowId());
    }

    // Stores the value just as given. Numbers are brought to their stored form in
    // SaveDefectParams, which this helper goes around.
    void AddParam(qint32 defect, const QString &letter, const QVariant &value, const QString &dim)
    {
        Db.ExecSQL(QStringLiteral("INSERT INTO DefParam (DefPar_Defect, DefPar_Param, DefPar_Value, DefPar_Dim) "
                                  "VALUES (?, ?, ?, ?)"),
                   {defect, letter, value, dim});
    }

    int Count(const QString &sql, const QVariantList &params = {}) { return Db.SelectValue(sql, params).toInt(); }
    // Puts the parameters in one line for comparison. A null value leaves a gap, so S without a
    // value in square metres reads "S= м2", and with the value 4 it reads "S=4 м2".
    QString Params(qint32 defect)
    {
        QStringList texts;
        for (const TDefectParamRow &row : ReadDefectParams(&Db, defect))
            texts << row.Param + u'=' + row.Value.toString() + u' ' + row.Dim;
        return texts.join(u';');
    }
};

// Another copy of the program on the same folder: its own connection and its own locks.
struct TSecondCopy
{
    // Has an alias of its own beside the program's connection. It is declared before Table, so the
    // table goes first.
    TDatabase Db{QStringLiteral("SecondCopy"), QStringLiteral("velmarod.sqlite")};
    TTable Table;

    // Just opens the Defect table. The test decides when to call Edit and so when the row is held.
    explicit TSecondCopy(const QString &folder)
    {
        Db.Open(folder);
        Table.SetDatabaseName(Db.AliasName());
        Table.SetTableName(QStringLiteral("Defect"));
        Table.Open();
    }
};

} // namespace

class TestDefects : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after each test function, also after a failed one, so a modal runner set in one test
    // does not reach the next. The message box answerer is not covered and has to be reset by the
    // test that sets it.
    void cleanup() { SetModalRunner({}); }

    // The expected text lists the owners from the section down, and a section gets the word Раздел
    // in front. For 1.1.1.1. the owners are 1.1.1., 1.1. and 1., printed in reverse. A description
    // is left out, while a type or a section shows itself as the last line.
    void sectionPath_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("indent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a description four levels deep leaves itself out")
            << "1.1.1.1." << 0 << "Раздел 1. ПОЛОТНО\r\n1.1. Покрытие\r\n1.1.1. Трещины";
        QTest::newRow("a type under its section") << "2.1." << 0 << "Раздел 2. ПРОЛЕТЫ\r\n2.1. Коррозия";
        QTest::newRow("a section with the indent in front") << "3." << 3 << "   Раздел 3. ОПОРЫ";
        QTest::newRow("an unknown code") << "9.9." << 0 << "";
        // The text is eleven characters long, one more than the ten the wizard cuts a code to.
        // Here it is not cut and simply gives no path.
        QTest::newRow("eleven characters") << "1.1.1.1.1.1" << 0 << "";
        QTest::newRow("empty") << "" << 0 << "";
    }
    void sectionPath()
    {
        QFETCH(QString, code);
        QFETCH(int, indent);
        QFETCH(QString, expected);
        QCOMPARE(FixtureClassifier().SectionPathText(code, indent), expected);
    }

    // Rows 1. and 2. own each other and row 3. owns itself. Following owners without remembering
    // the visited codes would run forever on such data.
    void sectionPathStopsOnACycle()
    {
        TDefectClassifier classifier;
        classifier.SetRows(
            {Row("1.", "Первый", "2.", "S"), Row("2.", "Второй", "1.", "E"), Row("3.", "Сам себе", "3.", "T")});
        // Starting at 1. the chain goes to 2., whose owner 1. has been visited already, so it ends
        // there. Printed from the top, 2. comes first.
        QCOMPARE(classifier.SectionPathText(QStringLiteral("1."), 0), QStringLiteral("2. Второй\r\nРаздел 1. Первый"));
        QCOMPARE(classifier.SectionPathText(QStringLiteral("3."), 0), QStringLiteral("3. Сам себе"));
        // The starting row counts as part of the chain: 1. and 2. make two.
        QCOMPARE(classifier.OwnerChain(QStringLiteral("1.")).size(), 2);
    }

    void gridTexts()
    {
        const TDefectClassifier::TGridTexts texts = FixtureClassifier().GridTexts(QStringLiteral("1.1.1.1."));
        // Each grid column gets one row's code and name. The word Раздел, which SectionPathText
        // puts before a section, is not used here.
        QCOMPARE(texts.Section, QStringLiteral("1. ПОЛОТНО"));
        QCOMPARE(texts.Element, QStringLiteral("1.1. Покрытие"));
        // The type row stands above the description and wins.
        QCOMPARE(texts.Type, QStringLiteral("1.1.1. Трещины"));
    }

    // Square and cubic metres are spelled out and other dimensions are shown as stored. Without a
    // value the text is a bare 0, with no dimension after it.
    void paramsText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("dim");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no value reads as zero") << QVariant() << "м"
                                                << "A=0";
        QTest::newRow("square metres") << QVariant(QStringLiteral("12")) << "м2"
                                       << "A=12 кв.м";
        QTest::newRow("cubic metres") << QVariant(QStringLiteral("3")) << "м3"
                                      << "A=3 куб.м";
        QTest::newRow("another dimension as stored") << QVariant(QStringLiteral("5")) << "см"
                                                     << "A=5 см";
    }
    void paramsText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, dim);
        QFETCH(QString, expected);
        // The row type's key is not given here, so the text depends on the letter, the value and
        // the dimension alone.
        QCOMPARE(DefectParamsText({{QStringLiteral("A"), value, dim}}), expected);
    }

    void paramsTextJoinsLines()
    {
        // Lines are joined with CR LF and there is none after the last. The second parameter has a
        // dimension but no value, so it ends at the zero.
        QCOMPARE(DefectParamsText({{QStringLiteral("S"), QStringLiteral("1"), QStringLiteral("м2")},
                                   {QStringLiteral("H"), QVariant(), QStringLiteral("см")}}),
                 QStringLiteral("S=1 кв.м\r\nH=0"));
    }

    void unusedLetters()
    {
        // Letters are compared with case: using A leaves the small a on offer. The order of the
        // full list is kept.
        const QStringList all{QStringLiteral("A"), QStringLiteral("H"), QStringLiteral("a")};
        QCOMPARE(UnusedParamLetters(all, {QStringLiteral("A")}),
                 (QStringList{QStringLiteral("H"), QStringLiteral("a")}));
        QVERIFY(UnusedParamLetters(all, all).isEmpty());
    }

    // ---- The catalogue wizard ----

    void positionOnCode_data()
    {
        // The page follows from the type of the row found, not from the number of levels in its
        // code: 2.1.1. and 3.1.1. open the description page although one level is missing above
        // them. The headings name the owners of that row.
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("headings");
        QTest::newRow("four levels") << "1.1.1.2." << int(TFormDefectShow::SheetDescription) << "1.1.1.2."
                                     << Lines({"Раздел 1. ПОЛОТНО", "1.1. Покрытие", "1.1.1. Трещины"});
        QTest::newRow("no element") << "2.1.1." << int(TFormDefectShow::SheetDescription) << "2.1.1."
                                    << Lines({"Раздел 2. ПРОЛЕТЫ", "2.1. Коррозия"});
        QTest::newRow("no type") << "3.1.1." << int(TFormDefectShow::SheetDescription) << "3.1.1."
                                 << Lines({"Раздел 3. ОПОРЫ", "3.1. Ригель"});
        QTest::newRow("a type under its section")
            << "2.1." << int(TFormDefectShow::SheetType) << "2.1." << Lines({"Раздел 2. ПРОЛЕТЫ"});
        QTest::newRow("a section") << "3." << int(TFormDefectShow::SheetSection) << "3." << QStringList();
        // A code with no row falls back to section 1., as if the wizard had been opened without a
        // choice.
        QTest::newRow("an unknown code gives 1.")
            << "7.7." << int(TFormDefectShow::SheetSection) << "1." << QStringList();
        // Cut to ten characters the code is 1.1.1.1.XY. No row has it, so it falls back to 1. as
        // well. It does not find 1.1.1.1., which shows that the cut is made at a fixed length.
        QTest::newRow("eleven characters are cut to ten")
            << "1.1.1.1.XYZ" << int(TFormDefectShow::SheetSection) << "1." << QStringList();
    }
    void positionOnCode()
    {
        QFETCH(QString, code);
        QFETCH(int, page);
        QFETCH(QString, current);
        QFETCH(QStringList, headings);
        TFormDefectShow form;
        form.SetClassifier(FixtureClassifier());
        form.PositionOnCode(code);
        QCOMPARE(form.ActivePage(), page);
        // The next line reads the code through this pointer, which is null when the page has no
        // current row.
        QVERIFY(form.CurrentRow(page));
        QCOMPARE(form.CurrentRow(page)->Code, current);
        QStringList shown;
        // The labels of all pages are in one list, so they are picked by their parent page.
        // isHidden is asked because the form is not shown: isVisible would be false for every
        // label.
        for (QLabel *label : form.Headings)
            if (label->parentWidget() == form.PageControl->widget(page) && !label->isHidden())
                shown << label->text();
        QCOMPARE(shown, headings);
    }

    // The fallback to section 1. has nothing to land on here. The wizard must then stay on the
    // section page without a current row, and callers have to expect a null from CurrentRow.
    void positionOnCodeWithoutFirstSection()
    {
        TDefectClassifier classifier;
        classifier.SetRows({Row("2.", "ПРОЛЕТЫ", "", "S")});
        TFormDefectShow form;
        form.SetClassifier(classifier);
        form.PositionOnCode(QStringLiteral("9."));
        QCOMPARE(form.ActivePage(), int(TFormDefectShow::SheetSection));
        QVERIFY(!form.CurrentRow(TFormDefectShow::SheetSection));
    }

    // Section 2 has no elements, so Next goes from the section straight to the type and Previous
    // comes back the same way. The buttons follow the pages that have rows, not the page numbers.
    void navigationSkipsMissingLevels()
    {
        TFormDefectShow form;
        form.SetClassifier(FixtureClassifier());
        form.PositionOnCode(QStringLiteral("2."));
        form.BtnNextClick();
        QCOMPARE(form.ActivePage(), int(TFormDefectShow::SheetType));
        // The skipped page must also lose its tab, or the user could click into an empty list.
        QVERIFY(!form.TabVisible(TFormDefectShow::SheetElement));
        form.BtnNextClick();
        QCOMPARE(form.ActivePage(), int(TFormDefectShow::SheetDescription));
        form.BtnPrevClick();
        QCOMPARE(form.ActivePage(), int(TFormDefectShow::SheetType));
        form.BtnPrevClick();
        QCOMPARE(form.ActivePage(), int(TFormDefectShow::SheetSection));
        // Another section hides every deeper tab.
        form.Grids[TFormDefectShow::SheetSection]->setCurrentCell(0, 1);
        // Row 0 is section 1., which has types and descriptions of its own further down. The tabs
        // still close, because no element has been chosen under the new section.
        QVERIFY(!form.TabVisible(TFormDefectShow::SheetType));
        QVERIFY(!form.TabVisible(TFormDefectShow::SheetDescription));
    }

    // OK gives the code of the page the user is on, not the deepest one visited. Two steps back
    // from description 1.1.1.1. lead over type 1.1.1. to element 1.1., and that is the result.
    void closingGivesTheCodeOfTheActivePage()
    {
        TFormDefectShow form;
        form.SetClassifier(FixtureClassifier());
        form.PositionOnCode(QStringLiteral("1.1.1.1."));
        form.BtnPrevClick();
        form.BtnPrevClick();
        QCOMPARE(form.ActivePage(), int(TFormDefectShow::SheetElement));
        form.done(mrOk);
        QCOMPARE(form.SelectedCode(), QStringLiteral("1.1."));
        // The same form is closed a second time, now with Cancel, to show that the code from the
        // earlier OK does not remain.
        form.done(mrCancel);
        QVERIFY(form.SelectedCode().isEmpty());
    }

    // A wizard opened for viewing has its OK button disabled. Return in the list must respect that
    // and not choose the description by another way.
    void enterOnTheDescriptionOfAReadOnlyWizard()
    {
        TFormDefectShow form;
        form.SetClassifier(FixtureClassifier());
        form.PositionOnCode(QStringLiteral("1.1.1.1."));
        form.BtnOK->setEnabled(false);
        // Sets a known value first, so the check after the key press shows whether the key closed
        // the form with a result.
        form.setResult(mrNone);
        QTest::keyClick(form.Grids[TFormDefectShow::SheetDescription], Qt::Key_Return);
        QCOMPARE(form.result(), int(mrNone));
        QCOMPARE(form.ActivePage(), int(TFormDefectShow::SheetDescription));
    }

    // ---- The section filter ----

    void filterMask_data()
    {
        // Item i of the list stands for bit i of the mask. Items 0 and 2 give 1 + 4 = 5, and all
        // five give 1 + 2 + 4 + 8 + 16 = 31. With nothing checked the mask is 0 and OK is
        // disabled.
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<uint>("mask");
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("every section") << QList<int>{0, 1, 2, 3, 4} << 31u << true;
        QTest::newRow("sections 1 and 3") << QList<int>{0, 2} << 5u << true;
        QTest::newRow("none is refused") << QList<int>{} << 0u << false;
    }
    void filterMask()
    {
        QFETCH(QList<int>, checked);
        QFETCH(uint, mask);
        QFETCH(bool, okEnabled);
        TFormFilterDefect dialog;
        // Of the first two pages, the filter offers the first and hides the second.
        QVERIFY(dialog.PageControl->isTabVisible(0));
        QVERIFY(!dialog.PageControl->isTabVisible(1));
        // Each item is set either way, so the result does not depend on how the dialog starts out.
        for (int i = 0; i < dialog.CheckFilter->count(); ++i)
            dialog.CheckFilter->item(i)->setCheckState(checked.contains(i) ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(dialog.Mask(), mask);
        QCOMPARE(dialog.BtnOK->isEnabled(), okEnabled);
    }

    void filterEnterToggles()
    {
        TFormFilterDefect dialog;
        // All five sections are on. Return on row 1 switches off the bit worth 2, and 31 - 2 = 29.
        dialog.SetMask(31);
        dialog.CheckFilter->setCurrentRow(1);
        QTest::keyClick(dialog.CheckFilter, Qt::Key_Return);
        QCOMPARE(dialog.Mask(), 29u);
        // Return would normally press the dialog's default button. The result is still 0, so the
        // key was used up by the list and the dialog stayed open.
        QCOMPARE(dialog.result(), 0);
    }

    // The query page's description line holds the catalogue's description as one value.
    void aDescriptionWithQuotesParsesBack()
    {
        // The quotes inside the text are the difficulty: the condition language uses quotes around
        // a value, so QuoteConditionValue has to write them in a way that the parser reads back as
        // part of the same value.
        const QString description = QStringLiteral("Трещины \"паутина\" в покрытии");
        TConditionParser parser;
        parser.SetCaseSensitive(true);
        parser.SetConditionField(QStringLiteral("Defect.Def_Description"));
        // The text goes through the same steps as a line typed on the query page: parse, validate,
        // turn into SQL. Each step must succeed before the SQL is worth running.
        QVERIFY(parser.ParseCondition(ConditionKind::Text, QuoteConditionValue(description)));
        QVERIFY(parser.ValidateCondition());
        const QString sql = parser.GetConditionSql(QStringLiteral("Defect.Def_Description"));
        // The value, run through SQLite, is the description itself.
        TDatabase db{QStringLiteral("Scratch"), QStringLiteral("scratch.sqlite")};
        QTemporaryDir dir;
        db.Open(dir.path(), true);
        db.ExecScript(QStringLiteral("CREATE TABLE Defect (Def_Description TEXT);"));
        // The second row holds just the first word of the description. It must not match, which
        // would happen if the parser broke the text into separate values.
        db.ExecSQL(QStringLiteral("INSERT INTO Defect VALUES (?), ('Трещины')"), {description});
        QCOMPARE(db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Defect WHERE ") + sql).toInt(), 1);
        // Reads the matching row back, so a count of 1 cannot come from the wrong row.
        QCOMPARE(db.SelectValue(QStringLiteral("SELECT Def_Description FROM Defect WHERE ") + sql).toString(),
                 description);
    }

    void queryConditionCode_data()
    {
        // The condition line may hold a bare code, a quoted one or one after an equal sign, with
        // blanks around it. In each case the bare code is wanted, and an empty line gives an empty
        // code.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("bare") << " 1.1. "
                              << "1.1.";
        QTest::newRow("quoted") << "\"2.1.1.1.\""
                                << "2.1.1.1.";
        QTest::newRow("with the equal sign") << "= \"3.\""
                                             << "3.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void queryConditionCode()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        // Called on the class, so the bridge form does not have to be built for this test.
        QCOMPARE(TFormBridge::QueryConditionCode(text), code);
    }

    // ---- Writes of defects and parameters ----

    void choosingADescriptionGivesItsParameters()
    {
        TWorkingDb db;
        const qint32 defect = db.AddDefect(QStringLiteral("1.1.1.2."), QStringLiteral("Выбоины"));
        // This parameter belongs to the old description and must be gone after the choice.
        db.AddParam(defect, QStringLiteral("L"), QStringLiteral("2"), QStringLiteral("м"));
        // A description together with the parameters it calls for. They come without values,
        // because the catalogue gives a letter and a dimension and the user fills in the number.
        TDefectChoice choice{QStringLiteral("1.1.1.1."),
                             true,
                             QStringLiteral("Сетка трещин"),
                             {{0, QStringLiteral("S"), QVariant(), QStringLiteral("м2")},
                              {0, QStringLiteral("H"), QVariant(), QStringLiteral("см")}}};
        // With an existing key the same row is changed and its key returned.
        QCOMPARE(ApplyDefectChoice(&db.Db, 1, defect, choice), defect);
        QCOMPARE(db.Db.SelectValue(QStringLiteral("SELECT Def_Code || '|' || Def_Description FROM Defect")).toString(),
                 QStringLiteral("1.1.1.1.|Сетка трещин"));
        // L is gone and S and H stand in its place: the parameters are replaced, not merged, and
        // the old value 2 is not carried over.
        QCOMPARE(db.Params(defect), QStringLiteral("S= м2;H= см"));
        // A section clears the description and the parameters.
        ApplyDefectChoice(&db.Db, 1, defect, {QStringLiteral("1."), false, {}, {}});
        // The column must be null, not an empty text. A section has no description of its own, so
        // its parameters go as well.
        QVERIFY(db.Db.SelectValue(QStringLiteral("SELECT Def_Description FROM Defect")).isNull());
        QCOMPARE(db.Count(QStringLiteral("SELECT COUNT(*) FROM DefParam")), 0);
        // A new defect of the bridge.
        const qint32 created = ApplyDefectChoice(&db.Db, 1, -1, choice);
        QVERIFY(created != defect);
        QCOMPARE(db.Params(created), QStringLiteral("S= м2;H= см"));
    }

    // A value is stored in one form and shown with the program's separator; old rows with a comma still read.
    void parameterValuesHaveOneStoredForm_data()
    {
        // Stored numbers use a point and shown ones a comma, whichever the user typed, and blanks
        // around them are dropped: " 0.8 " is stored as 0.8 and shown as 0,8. A text such as 1-2
        // is not a number and passes through unchanged.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("typed with a comma") << "0,4"
                                            << "0.4"
                                            << "0,4";
        QTest::newRow("typed with a point") << " 0.8 "
                                            << "0.8"
                                            << "0,8";
        QTest::newRow("whole number") << "12"
                                      << "12"
                                      << "12";
        QTest::newRow("negative") << "-1,5"
                                  << "-1.5"
                                  << "-1,5";
        QTest::newRow("text other than a number") << "1-2"
                                                  << "1-2"
                                                  << "1-2";
    }
    void parameterValuesHaveOneStoredForm()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        TWorkingDb db;
        const qint32 defect = db.AddDefect(QStringLiteral("1.1.1.1."), QStringLiteral("Сетка трещин"));
        // Saved through SaveDefectParams and not AddParam, because the change to the stored form
        // happens there.
        SaveDefectParams(&db.Db, defect, {{0, QStringLiteral("S"), typed, QStringLiteral("м2")}});
        QCOMPARE(db.Db.SelectValue(QStringLiteral("SELECT DefPar_Value FROM DefParam")).toString(), stored);
        // Built from the stored form, so the comma in the expected text comes from
        // DefectParamsText itself.
        QCOMPARE(DefectParamsText({{QStringLiteral("S"), stored, QStringLiteral("м2")}}),
                 QStringLiteral("S=") + shown + QStringLiteral(" кв.м"));
        // A row an older version stored with a comma reads the same.
        QCOMPARE(ShownParamValue(QString(stored).replace(u'.', u',')), shown);
    }

    // The two cases differ in what has to be undone: an inserted defect must vanish, and a changed
    // one must get back its code and its old parameter.
    void aFailureBetweenTheDefectAndItsParametersLeavesBoth_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::newRow("a new defect") << true;
        QTest::newRow("a defect changed") << false;
    }
    void aFailureBetweenTheDefectAndItsParametersLeavesBoth()
    {
        QFETCH(bool, isNew);
        TWorkingDb db;
        const qint32 defect = db.AddDefect(QStringLiteral("1.1.1.2."), QStringLiteral("Выбоины"));
        db.AddParam(defect, QStringLiteral("L"), QStringLiteral("2"), QStringLiteral("м"));
        // Lets S through and stops H, so the write fails among the new parameters and not before
        // the first one.
        db.Db.ExecScript(QStringLiteral("CREATE TRIGGER Fail BEFORE INSERT ON DefParam WHEN NEW.DefPar_Param = 'H' "
                                        "BEGIN SELECT RAISE(ABORT, 'сбой'); END;"));
        TDefectChoice choice{QStringLiteral("1.1.1.1."),
                             true,
                             QStringLiteral("Сетка трещин"),
                             {{0, QStringLiteral("S"), QVariant(), QStringLiteral("м2")},
                              {0, QStringLiteral("H"), QVariant(), QStringLiteral("см")}}};
        // The database error has to reach the caller after the rollback, since the dialog must not
        // go on as if the choice had been saved.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ApplyDefectChoice(&db.Db, 1, isNew ? -1 : defect, choice));
        // One defect in both cases: the new one was taken back, or the existing one was there from
        // the start.
        QCOMPARE(db.Count(QStringLiteral("SELECT COUNT(*) FROM Defect")), 1);
        QCOMPARE(db.Db.SelectValue(QStringLiteral("SELECT Def_Code FROM Defect")).toString(),
                 QStringLiteral("1.1.1.2."));
        // The old parameter is present again, and S, which the trigger let through, left no row
        // behind.
        QCOMPARE(db.Params(defect), QStringLiteral("L=2 м"));
        // A transaction left open would swallow the next write on this connection and keep the
        // file locked for other copies.
        QVERIFY(!db.Db.InTransaction());
    }

    // While another copy edits the defect's row, a choice, a deletion and the opening of the
    // parameter editor must each be refused before they touch the parameters. A check that came
    // later could leave a defect stripped of them.
    void aDefectHeldByAnotherCopyLosesNoParameter()
    {
        TWorkingDb db;
        const qint32 defect = db.AddDefect(QStringLiteral("1.1.1.1."), QStringLiteral("Сетка трещин"));
        db.AddParam(defect, QStringLiteral("S"), QStringLiteral("4"), QStringLiteral("м2"));
        TSecondCopy other(db.Dir.path());
        // The single defect row is now held by the second connection, until Cancel below.
        other.Table.Edit();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 ApplyDefectChoice(&db.Db, 1, defect, {QStringLiteral("1."), false, {}, {}}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, DeleteDefect(&db.Db, defect));
        // The editor refuses in its constructor, so no window comes up in which the user could
        // type values that cannot be saved.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TFormEditParams(&db.Db, nullptr, defect, false));
        QCOMPARE(db.Params(defect), QStringLiteral("S=4 м2"));
        QCOMPARE(db.Count(QStringLiteral("SELECT COUNT(*) FROM Defect")), 1);
        other.Table.Cancel();
        // The same call that was refused now goes through, which shows that the held row was the
        // reason. The parameters are deleted with their defect.
        DeleteDefect(&db.Db, defect);
        QCOMPARE(db.Count(QStringLiteral("SELECT COUNT(*) FROM Defect")), 0);
        QCOMPARE(db.Count(QStringLiteral("SELECT COUNT(*) FROM DefParam")), 0);
    }

    void cloneKeepsTheCreationDateAndCopiesTheParameters()
    {
        TWorkingDb db;
        const qint32 defect = db.AddDefect(QStringLiteral("1.1.1.1."), QStringLiteral("Сетка трещин"));
        db.AddParam(defect, QStringLiteral("S"), QStringLiteral("4"), QStringLiteral("м2"));
        // A parameter without a value is included to see that the copy keeps it null and does not
        // turn it into 0.
        db.AddParam(defect, QStringLiteral("H"), QVariant(), QStringLiteral("см"));
        // Returns the key of the new row. The source row and its parameters stay where they are.
        const qint32 clone = CloneDefect(&db.Db, defect);
        QVERIFY(clone != defect);
        const QVariantList row = db.Db
                                     .SelectRows(QStringLiteral("SELECT Def_BrdNo, Def_Code, Def_Element, CreateDate, "
                                                                "EditDate FROM Defect WHERE Def_No = ?"),
                                                 {clone})
                                     .value(0);
        QCOMPARE(row.value(0).toInt(), 1);
        QCOMPARE(row.value(1).toString(), QStringLiteral("1.1.1.1."));
        QCOMPARE(row.value(2).toString(), QStringLiteral("Балка"));
        // This is the date written by AddDefect. A clone that took the current time would fail
        // here.
        QCOMPARE(row.value(3).toString(), QStringLiteral("2020-01-02 03:04:05"));
        // AddDefect does not set the edit date, so the clone's value was written by cloning.
        QVERIFY(!row.value(4).isNull());
        QCOMPARE(db.Params(clone), db.Params(defect));
        // Two parameters of the source and two of the clone: they were copied, not moved over.
        QCOMPARE(db.Count(QStringLiteral("SELECT COUNT(*) FROM DefParam")), 4);
    }

    void deletingAnObjectRemovesItsStoredDocument_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("both rows go") << false;
        QTest::newRow("a failure keeps both") << true;
    }
    void deletingAnObjectRemovesItsStoredDocument()
    {
        QFETCH(bool, fail);
        TWorkingDb db;
        // Object 5 has a stored document and object 6 has none. Object 6 is there to show that the
        // deletion takes just the object asked for.
        db.Db.ExecScript(QStringLiteral("INSERT INTO BrdObj (Obj_No, Obj_Bridge, Obj_TypeID) VALUES (5, 1, 'O'), "
                                        "(6, 1, 'G');"
                                        "INSERT INTO BrdOle (Ole_No, Ole_Data) VALUES (5, x'0102');"));
        if (fail)
            db.Db.ExecScript(QStringLiteral("CREATE TRIGGER Fail BEFORE DELETE ON BrdObj "
                                            "BEGIN SELECT RAISE(ABORT, 'сбой'); END;"));
        // The trigger stops the deletion of the object's row. If its document was removed a step
        // earlier, that has to be undone too, or the object would remain without its content.
        if (fail)
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, DeleteBridgeObject(&db.Db, 5));
        else
            DeleteBridgeObject(&db.Db, 5);
        // Of two objects one is left after a deletion and both after a failure. The single
        // document goes or stays together with object 5.
        QCOMPARE(db.Count(QStringLiteral("SELECT COUNT(*) FROM BrdObj")), fail ? 2 : 1);
        QCOMPARE(db.Count(QStringLiteral("SELECT COUNT(*) FROM BrdOle")), fail ? 1 : 0);
    }

    void editorAddsOnlyUnusedLettersAndSavesOnClose()
    {
        TWorkingDb db;
        // The letters and their dimensions come from the system database, the defect and its
        // parameters from the working one, so the editor needs both connections.
        TDatabase system{QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite")};
        QTemporaryDir systemDir;
        CreateDatabaseFile(system.FilePathIn(systemDir.path()),
                           ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/system")), TExistingTarget::Refuse);
        system.Open(systemDir.path());
        // Two letters are known and the defect already uses S, so H is the one left to offer.
        // After it is added there is none.
        system.ExecScript(QStringLiteral("INSERT INTO \"$Param\" VALUES ('S', 'Площадь'), ('H', 'Глубина');"
                                         "INSERT INTO \"$ParmDim\" VALUES ('S', 'м2'), ('H', 'см'), ('H', 'мм');"));
        const qint32 defect = db.AddDefect(QStringLiteral("1.1.1.1."), QStringLiteral("Сетка трещин"));
        db.AddParam(defect, QStringLiteral("S"), QStringLiteral("4"), QStringLiteral("м2"));
        {
            TFormEditParams editor(&db.Db, &system, defect, false);
            QStringList offered;
            // Stands in for the dialog that asks for a letter and a dimension: it records what was
            // offered, takes the first letter and reports a choice. It writes to offered, which
            // therefore has to outlive the calls of InsertParam.
            editor.SetPicker([&](const QStringList &letters, QString &letter, QString &dim) {
                offered = letters;
                letter = letters.value(0);
                dim = QStringLiteral("см");
                return true;
            });
            editor.InsertParam();
            QCOMPARE(offered, QStringList{QStringLiteral("H")});
            // Row 1 is the parameter just added, after the stored S, and column 2 holds its value.
            // The text is typed into the grid, so the editor has to pick it up from there.
            editor.DBGridParams->item(1, 2)->setText(QStringLiteral("7"));
            // No letter is left: the message, and no row.
            QString told;
            // Catches the message box, which would otherwise wait for a user, and keeps its text
            // for the check.
            SetMessageBoxAnswerer([&](const QString &text, const QString &, unsigned) {
                told = text;
                return IDOK;
            });
            editor.InsertParam();
            // Reset right after use, before the checks that may return early, because cleanup does
            // not do it.
            SetMessageBoxAnswerer({});
            QCOMPARE(told, QStringLiteral("Все возможные параметры дефекта уже добавлены."));
            QCOMPARE(editor.Rows().size(), 2);
            // Closing with mrCancel saves as well: the check after the block finds the new
            // parameter in the database. The editor has no way of closing here that drops the
            // entries.
            editor.done(mrCancel);
        }
        QCOMPARE(db.Params(defect), QStringLiteral("S=4 м2;H=7 см"));
    }
};

// Makes an application with widget support and runs the class, which the forms created in these
// tests need.
QTEST_MAIN(TestDefects)
#include "test_defects.moc"
