/*
 * Tests passport printing from the small text and numbering rules, through the shipped templates,
 * up to whole runs of the print dialog. A run test ticks forms on a dialog over fake data, presses
 * Start, and then compares the recorded word-processor calls, the dialog's state and the messages
 * it asked. One test swaps the recorder for the real document engine and reads the resulting file.
 * The configuration, word factory, message answerer and temporary folder are set up anew before
 * each data row and torn down after it, because the first three are reached through global
 * functions or hooks.
 */
#include "documents/print/form_print_brd.h"
#include "framework/dialogs/form_options.h"
#include "framework/settings/config.h"
#include "platform/office/docx_document.h"
#include "platform/office/office_renderer.h"
#include "platform/ui/modal.h"
#include "print_doubles.h"
#include "test_support.h"
#include <QTabWidget>

#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <sqlite3.h>

namespace {

// The character that separates lines inside one printed value; the tests build their expected
// texts with it instead of a newline.
const QChar VT(11);

// Data columns hold form lists as QVariantList, while the functions under test take QList<int>.
QList<int> ToList(const QVariantList &values)
{
    QList<int> list;
    for (const QVariant &v : values)
        list.append(v.toInt());
    return list;
}

// Bookmark names of a WordprocessingML part, and whether each holds nothing between its start and end.
struct TBookmarks
{
    QStringList Names;
    QStringList WithContent;
};

// Walks the XML once and notes for each bookmark end whether its own start was the element
// directly before it. Text in this format sits inside run elements, so any content shows up as a
// start element in between. A file that cannot be opened gives empty lists, which the comparisons
// in templateBookmarks then reject.
TBookmarks ReadBookmarks(const QString &path)
{
    TBookmarks result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QXmlStreamReader xml(&file);
    QHash<QString, QString> open; // id -> name
    bool lastWasStart = false;
    QString lastId;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        if (name == u"bookmarkStart") {
            const QString id = xml.attributes().value(QStringLiteral("w:id")).toString();
            open.insert(id, xml.attributes().value(QStringLiteral("w:name")).toString());
            result.Names.append(open.value(id));
            lastWasStart = true;
            lastId = id;
            continue;
        }
        if (name == u"bookmarkEnd") {
            const QString id = xml.attributes().value(QStringLiteral("w:id")).toString();
            // For A-start, B-start, B-end, A-end, B counts as empty and A as having content, since
            // another element stands between A's two marks.
            if (!(lastWasStart && lastId == id))
                result.WithContent.append(open.value(id));
        }
        lastWasStart = false;
    }
    return result;
}

// The printed lines of a table's descriptions, as the editors print them.
QStringList PrintedFields(int tableNo)
{
    QStringList fields;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(VELMAROD_SYSTEM_DB, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and that handle has to be
        // closed too.
        sqlite3_close(db);
        return fields;
    }
    sqlite3_stmt *stmt = nullptr;
    // NotField and Brd_Code are left out because they get no bookmark of their own in the body;
    // editorValues checks the same two names on the printing side.
    sqlite3_prepare_v2(db,
                       "SELECT Fld_Name FROM \"$FIELDS\" WHERE Fld_TableNo = ? AND Fld_IsPrint = 1 "
                       "AND Fld_Name NOT IN ('NotField', 'Brd_Code') ORDER BY Fld_Order",
                       -1, &stmt, nullptr);
    sqlite3_bind_int(stmt, 1, tableNo);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        fields.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return fields;
}

// A form's own part wins over the one in the common folder, so a form folder needs to hold only
// the parts in which it differs.
QString TemplatePart(const QString &form, const QString &part)
{
    const QString own = QStringLiteral(VELMAROD_TEMPLATE_SOURCE "/") + form + u'/' + part;
    return QFile::exists(own) ? own : QStringLiteral(VELMAROD_TEMPLATE_SOURCE "/common/") + part;
}

} // namespace

class TestPrint : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TAnswerer> m_answerer;
    TRecordingWord::TShared m_word;
    TFakePrintData m_data;

    TVelmarodConfig *Config() { return GetConfig(); }
    // Sets every box explicitly, both on and off, so the result does not depend on the choice the
    // dialog loaded from the configuration. The dialog keeps a pointer to m_data; changes a test
    // makes to m_data before Start are therefore seen by the run.
    std::unique_ptr<TFormPrintBrd> MakeForm(const QList<int> &forms)
    {
        auto form = std::make_unique<TFormPrintBrd>(nullptr, &m_data);
        for (int n = 0; n < PassportFormCount; ++n)
            form->CheckBoxes[n]->setChecked(forms.contains(n));
        return form;
    }
    // The name depends on the current configuration, so this is usable only between init and
    // cleanup. It is also the key under which the recorder files its calls and page counts.
    QString Doc(int form) const { return TFormPrintBrd::DocumentName(form); }
    int Count(const QString &call) const { return int(m_word.Calls.count(call)); }
    int CountIn(int form, const QString &call) const { return int(m_word.ByDocument.value(Doc(form)).count(call)); }
    // Matches by prefix, for calls whose argument the test does not know or wants to show absent
    // whatever it is.
    bool HasIn(int form, const QString &prefix) const
    {
        for (const QString &call : m_word.ByDocument.value(Doc(form)))
            if (call.startsWith(prefix))
                return true;
        return false;
    }
    // The safety category is fixed at "2", which is what defectHeadings later expects to find
    // printed as "Б 2".
    static TPrintDefectRow Defect(const QString &code, const QString &description)
    {
        TPrintDefectRow row;
        row.Found = true;
        row.Code = code;
        row.Description = description;
        row.CategSafety = QStringLiteral("2");
        return row;
    }
    static QList<TPrintSection> SectionFixture()
    {
        return {
            {QStringLiteral("1."), QString(), QStringLiteral("Пролетные строения"), QStringLiteral("S")},
            {QStringLiteral("1.1."), QStringLiteral("1."), QStringLiteral("Балки"), QStringLiteral("E")},
            {QStringLiteral("1.1.1."), QStringLiteral("1.1."), QStringLiteral("Трещины"), QStringLiteral("T")},
            {QStringLiteral("1.1.2."), QStringLiteral("1.1."), QStringLiteral("Сколы"), QStringLiteral("T")},
            {QStringLiteral("1.1.1.1"), QStringLiteral("1.1.1."), QStringLiteral("Наклонные"), QStringLiteral("D")},
            {QStringLiteral("2."), QString(), QStringLiteral("Опоры"), QStringLiteral("S")},
            {QStringLiteral("2.1."), QStringLiteral("2."), QStringLiteral("Ригели"), QStringLiteral("E")},
            {QStringLiteral("2.1.1."), QStringLiteral("2.1."), QStringLiteral("Коррозия"), QStringLiteral("T")},
        };
    }

private Q_SLOTS:
    // Test mode makes QStandardPaths give separate locations for settings and data, which keeps
    // the run away from the user's own. It has to be on before init creates the first
    // configuration.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // A new folder per data row, so no document made by an earlier row can be found by a later
        // one.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        TVelmarodConfig *config = CreateConfig();
        config->SetFolderDoc(m_dir->filePath(QStringLiteral("docs")));
        config->SetFolderDot(m_dir->filePath(QStringLiteral("dot")));
        // Both are members that live as long as the test object, so without this reset calls,
        // hooks and rows would carry over into the next test.
        m_word = {};
        m_data = {};
        // Only the documents table starts with rows. Defects and objects stay empty, so forms 5
        // and 7 have no data until a test adds some.
        m_data.Documents = {{true, QStringLiteral("Проект"), QStringLiteral("Институт"), QStringLiteral("Архив")},
                            {true, QStringLiteral("Акт"), QStringLiteral("ДРСУ"), QStringLiteral("Архив")},
                            {true, QStringLiteral("Отчет"), QStringLiteral("Лаборатория"), QString()}};
        m_data.Lines[1] = {{QStringLiteral("NotField"), QString()},
                           {QStringLiteral("Cm_Name"), QStringLiteral("Мост")}};
        TRecordingWord::TShared *shared = &m_word;
        // The factory captures a plain pointer to m_word, so each word processor a dialog asks for
        // writes into the same log.
        TPrintObj::SetWordFactory([shared] { return std::make_unique<TRecordingWord>(shared); });
        m_answerer = std::make_unique<TAnswerer>();
    }
    void cleanup()
    {
        // Undoes init in reverse: the hooks go first, then the configuration, and the folder its
        // paths point to is removed last.
        m_answerer.reset();
        TPrintObj::SetWordFactory({});
        FreeConfig();
        m_dir.reset();
    }

    // ---- The rules ----

    void documentName_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("Титул") << QStringLiteral("Титул.docx");
        QTest::newRow(".doc dropped") << QStringLiteral("Опоры.doc") << QStringLiteral("Опоры.docx");
        QTest::newRow(".DOCX dropped") << QStringLiteral("Опоры.DOCX") << QStringLiteral("Опоры.docx");
        QTest::newRow("inner .doc kept") << QStringLiteral("a.doc.b") << QStringLiteral("a.doc.b.docx");
        // Each slash becomes an underscore while the dots stay, so the setting can no longer step
        // out of the documents folder: "../a/b" gives the single file name ".._a_b.docx".
        QTest::newRow("slash") << QStringLiteral("../a/b") << QStringLiteral(".._a_b.docx");
        QTest::newRow("control") << QStringLiteral("a\tb\nc") << QStringLiteral("a_b_c.docx");
        QTest::newRow("empty") << QString() << QStringLiteral("Документ.docx");
    }
    void documentName()
    {
        QFETCH(QString, setting);
        QFETCH(QString, name);
        QCOMPARE(PassportDocumentName(setting), name);
    }

    void paths_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        // The folder ends in a slash, which must not be doubled in the path.
        QTest::newRow("folder") << QStringLiteral("/srv/docs/") << QStringLiteral("/srv/docs/Титул.docx");
        QTest::newRow("empty is the documents folder")
            << QString()
            << QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                   .filePath(QStringLiteral("Титул.docx"));
    }
    void paths()
    {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QCOMPARE(PassportDocumentPath(folder, QStringLiteral("Титул.docx")), path);
    }

    void templatePath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("path");
        // Wide is true here and still gives Form1: of the forms tested, only the defect sheet has
        // a wide variant.
        QTest::newRow("form 1") << QStringLiteral("/t") << 1 << true << QStringLiteral("/t/Form1.dotx");
        QTest::newRow("defects") << QStringLiteral("/t") << 5 << false << QStringLiteral("/t/Form5.dotx");
        QTest::newRow("defects wide") << QStringLiteral("/t") << 5 << true << QStringLiteral("/t/Form5w.dotx");
        QTest::newRow("no folder") << QString() << 7 << false << QStringLiteral("Form7.dotx");
    }
    void templatePath()
    {
        QFETCH(QString, folder);
        QFETCH(int, form);
        QFETCH(bool, wide);
        QFETCH(QString, path);
        QCOMPARE(PassportTemplatePath(folder, PassportTemplateName(form, wide)), path);
    }

    void values_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("estimation");
        QTest::addColumn<QString>("printed");
        QTest::newRow("3 points") << QStringLiteral("3") << QStringLiteral("3 балла") << QStringLiteral("3");
        QTest::newRow("5 stays") << QStringLiteral("5") << QStringLiteral("5") << QStringLiteral("5");
        QTest::newRow("1 emergency") << QStringLiteral("1") << QStringLiteral("аварийное") << QStringLiteral("1");
        // The same input goes to both functions. The estimation text is chosen by the first
        // character alone, so "4 хорошее" becomes "4 балла", while the plain value keeps its
        // wording.
        QTest::newRow("first character") << QStringLiteral("4 хорошее") << QStringLiteral("4 балла")
                                         << QStringLiteral("4 хорошее");
        QTest::newRow("empty") << QString() << QString() << QString();
        // A carriage return followed by a line feed counts as one break, not two: four letters
        // come out with exactly three separators.
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\rc\nd") << QStringLiteral("a\r\nb\rc\nd")
                                     << QStringLiteral("a") + VT + u'b' + VT + u'c' + VT + u'd';
        // The tab survives, the two other control characters vanish, and the markup characters
        // stay unescaped at this stage.
        QTest::newRow("controls but tab dropped")
            << QStringLiteral("a\tb\x01\x1f<&\"") << QStringLiteral("a\tb\x01\x1f<&\"") << QStringLiteral("a\tb<&\"");
    }
    void values()
    {
        QFETCH(QString, value);
        QFETCH(QString, estimation);
        QFETCH(QString, printed);
        QCOMPARE(EstimationPrintText(value), estimation);
        QCOMPARE(PrintValueText(value), printed);
    }

    void numberingAndSteps_data()
    {
        QTest::addColumn<QVariantList>("forms");
        QTest::addColumn<bool>("numPages");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("steps");
        // The limit is the last form of the unbroken series that starts at the title page: 0, 1, 2
        // run on and 4 comes after a gap, so it is 2. Without the title page, or with numbering
        // off, it is -1. The step totals agree with one another: 14 for the title and 121 for
        // forms 1 and 2 leave 7 of the 142 for form 4.
        QTest::newRow("title, 1, 2, 4") << QVariantList{0, 1, 2, 4} << true << 2 << 142;
        QTest::newRow("NumPages off") << QVariantList{0, 1, 2, 4} << false << -1 << 142;
        QTest::newRow("no title page") << QVariantList{1, 2} << true << -1 << 121;
        QTest::newRow("title alone") << QVariantList{0} << true << 0 << 14;
        // The gap comes right after the title, so only the title itself is within the limit, the
        // same as when it is printed alone.
        QTest::newRow("gap after the title") << QVariantList{0, 2, 3} << true << 0 << 80;
        QTest::newRow("defects capped") << QVariantList{5} << true << -1 << 20;
    }
    void numberingAndSteps()
    {
        QFETCH(QVariantList, forms);
        QFETCH(bool, numPages);
        QFETCH(int, limit);
        QFETCH(int, steps);
        QCOMPARE(PassportNumberingLimit(ToList(forms), numPages), limit);
        QCOMPARE(PassportStepCount(ToList(forms), 3, 20, 20), steps);
    }

    // The heading lines follow what changed from the row before.
    void defectHeading()
    {
        // Keyed by code because DefectHeading looks up a defect's section, and then its parents,
        // by code.
        QHash<QString, TPrintSection> sections;
        for (const TPrintSection &s : SectionFixture())
            sections.insert(s.Code, s);
        // Carries the last printed section, element and type from one call to the next. The calls
        // below therefore depend on their order, and each expected text holds only for the group
        // left by the call before it.
        TDefectGroup group;
        const QString all = QStringLiteral("Раздел 1. Пролетные строения") + VT + QStringLiteral("1.1. Балки") + VT
                            + QStringLiteral("1.1.1. Трещины");
        QCOMPARE(DefectHeading(sections, QStringLiteral("1.1.1.1"), group), all);
        // The code is the type that the previous defect already belonged to, so nothing changed
        // and no heading is due.
        QCOMPARE(DefectHeading(sections, QStringLiteral("1.1.1."), group), QString());
        QCOMPARE(DefectHeading(sections, QStringLiteral("1.1.2."), group), QStringLiteral("1.1.2. Сколы"));
        QCOMPARE(DefectHeading(sections, QStringLiteral("2.1.1."), group), QStringLiteral("Раздел 2. Опоры") + VT
                                                                               + QStringLiteral("2.1. Ригели") + VT
                                                                               + QStringLiteral("2.1.1. Коррозия"));
        // A code with no section gives no heading instead of a partial one.
        QCOMPARE(DefectHeading(sections, QStringLiteral("unknown"), group), QString());
    }

    // ---- The templates ----

    // Each printed line of a form's table has its bookmark, and each bookmark of the body is a printed line
    // (or a page count of the title page); none holds a placeholder.
    void templateBookmarks_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("table");
        // The table number is the form number plus one. Forms 4, 5 and 7 are absent because they
        // print rows instead of bookmarked lines; templateTables covers them.
        QTest::newRow("title page") << QStringLiteral("Form0") << 1;
        QTest::newRow("form 1") << QStringLiteral("Form1") << 2;
        QTest::newRow("form 2") << QStringLiteral("Form2") << 3;
        QTest::newRow("form 3") << QStringLiteral("Form3") << 4;
        QTest::newRow("form 6") << QStringLiteral("Form6") << 7;
    }
    void templateBookmarks()
    {
        QFETCH(QString, form);
        QFETCH(int, table);
        QStringList expected = PrintedFields(table);
        // PrintedFields returns an empty list when the database cannot be read; stopping here
        // tells that failure apart from a wrong template.
        QVERIFY(!expected.isEmpty());
        if (form == u"Form0")
            for (int n = 1; n <= 6; ++n)
                expected << QStringLiteral("PagesF%1").arg(n);
        const TBookmarks body = ReadBookmarks(TemplatePart(form, QStringLiteral("word/document.xml")));
        QStringList names = body.Names;
        // Sorting makes the order in the template irrelevant, but the comparison still counts
        // duplicates, so a bookmark that occurs twice fails the test.
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);
        QCOMPARE(body.WithContent, QStringList());
        const TBookmarks header = ReadBookmarks(TemplatePart(form, QStringLiteral("word/header1.xml")));
        // Not sorted, so the header must also hold the code's bookmark before the page number's.
        QCOMPARE(header.Names, (QStringList{QStringLiteral("Код"), QStringLiteral("Page")}));
        QCOMPARE(header.WithContent, QStringList());
    }

    // The table forms end in their table (only the document's closing empty paragraph follows): a heading row with
    // "StartTable" in its last cell and one data row whose first cell numbers itself.
    void templateTables_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("cells");
        QTest::newRow("documents") << QStringLiteral("Form4") << 4;
        QTest::newRow("defects") << QStringLiteral("Form5") << 6;
        QTest::newRow("defects wide") << QStringLiteral("Form5w") << 6;
        QTest::newRow("objects") << QStringLiteral("Form7") << 4;
    }
    void templateTables()
    {
        QFETCH(QString, form);
        QFETCH(int, cells);
        QFile file(TemplatePart(form, QStringLiteral("word/document.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QStringList blocks;
        int depth = 0, rows = 0, tables = 0;
        QList<int> cellsInRow;
        int startTableRow = -1, startTableCell = -1, numberedRow = -1, numberedCell = -1;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                ++depth;
                const QStringView name = xml.name();
                // Depth 1 is the document and 2 its body, so depth 3 is a top-level block.
                // Paragraphs inside table cells lie deeper and are not listed.
                if (depth == 3 && (name == u"p" || name == u"tbl"))
                    blocks.append(name.toString());
                // Marks a top-level paragraph that has text. Once marked, the entry no longer
                // equals "p", so further runs add nothing, and text within a table is passed over
                // because the last block is then "tbl".
                if (depth > 3 && name == u"t" && blocks.constLast() == u"p")
                    blocks.last() += QStringLiteral(" with text");
                if (name == u"tbl")
                    ++tables;
                if (name == u"tr") {
                    // Rows and cells are counted as they open, so within a cell rows and
                    // cellsInRow.last() are its one-based row and column. That is why the bookmark
                    // and numbering positions can be copied straight from them.
                    ++rows;
                    cellsInRow.append(0);
                }
                if (name == u"tc")
                    ++cellsInRow.last();
                if (name == u"bookmarkStart"
                    && xml.attributes().value(QStringLiteral("w:name")) == QStringLiteral("StartTable")) {
                    startTableRow = rows;
                    startTableCell = cellsInRow.last();
                }
                if (name == u"numPr") {
                    numberedRow = rows;
                    numberedCell = cellsInRow.last();
                }
            } else if (xml.isEndElement()) {
                --depth;
            }
        }
        QVERIFY(!xml.hasError());
        QCOMPARE(tables, 1);
        // A closing paragraph with text would read "p with text" and fail here. The exact pair
        // shows that the table is the last thing with content.
        QCOMPARE(blocks.mid(blocks.size() - 2), (QStringList{QStringLiteral("tbl"), QStringLiteral("p")}));
        QCOMPARE(cellsInRow, QList<int>({cells, cells}));
        QCOMPARE(startTableRow, 1);
        QCOMPARE(startTableCell, cells);
        QCOMPARE(numberedRow, 2);
        QCOMPARE(numberedCell, 1);
        // The parts above come from the template sources; this looks for the packed template in
        // the folder of built ones.
        QVERIFY(QFile::exists(QStringLiteral(VELMAROD_TEMPLATE_DIR "/") + form + QStringLiteral(".dotx")));
    }

    // ---- Passport printing ----

    void refusals_data()
    {
        QTest::addColumn<bool>("currentOnly");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing chosen") << false << QStringLiteral("Надо выбрать хотя бы одну форму.");
        QTest::newRow("current defects page without defects")
            << true << QStringLiteral("Выбранная для печати форма не содержит данных.");
    }
    void refusals()
    {
        QFETCH(bool, currentOnly);
        QFETCH(QString, message);
        auto form = MakeForm({});
        // With the current-form choice the boxes no longer decide. Form 5 is picked because the
        // fixture has no defects, which makes it a form without data.
        if (currentOnly) {
            form->RadioCurrentForm->setChecked(true);
            form->SetCurrentForm(5);
        }
        form->BtnStart->click();
        QCOMPARE(m_answerer->Asked, QStringList{message + QStringLiteral("|Печать форм паспорта|30")});
        QCOMPARE(form->RunState(), quint8(TFormWordPrint::rsIdle));
        // The refusal must come before any word processor is created, not merely before a document
        // is made.
        QCOMPARE(m_word.Instances, 0);
    }

    // With the title page first, the forms that follow it without a gap number on from the pages before; the
    // title page gets every made form's page count; the counts are read once every document exists.
    void numbering_data()
    {
        QTest::addColumn<QVariantList>("forms");
        QTest::addColumn<QVariantList>("firstNumbers");
        QTest::addColumn<QString>("pagesOnTitle");
        // The title page has 1 page, so form 1 starts at 1 + 1 = 2; it has 3 pages, so form 2
        // starts at 2 + 3 = 5. Form 4 follows a gap, so it is not numbered, and -1 stands for
        // that. Its page count still goes onto the title page.
        QTest::newRow("title, 1, 2, 4") << QVariantList{0, 1, 2, 4} << QVariantList{1, 2, 5, -1}
                                        << QStringLiteral("PagesF1=3 PagesF2=2 PagesF4=4");
        QTest::newRow("no title page") << QVariantList{1, 2} << QVariantList{-1, -1} << QString();
    }
    void numbering()
    {
        QFETCH(QVariantList, forms);
        QFETCH(QVariantList, firstNumbers);
        QFETCH(QString, pagesOnTitle);
        const QList<int> list = ToList(forms);
        m_word.Pages = {{Doc(0), 1}, {Doc(1), 3}, {Doc(2), 2}, {Doc(4), 4}};
        auto form = MakeForm(list);
        form->BtnStart->click();
        QCOMPARE(form->RunState(), quint8(TFormWordPrint::rsDone));
        QCOMPARE(form->ListedForms(), list);
        QVERIFY(m_word.Calls.lastIndexOf(QRegularExpression(QStringLiteral("^NewDocument")))
                < m_word.Calls.indexOf(QStringLiteral("GetPageCount")));
        for (qsizetype i = 0; i < list.size(); ++i) {
            const int first = firstNumbers.at(i).toInt();
            const int n = list.at(i);
            // Checks by prefix first, so an unnumbered form may not be given any first page number
            // at all, not just not the expected one.
            QCOMPARE(HasIn(n, QStringLiteral("SetFirstPageNumber")), first > 0);
            if (first > 0)
                QCOMPARE(CountIn(n, QStringLiteral("SetFirstPageNumber(%1)").arg(first)), 1);
            QCOMPARE(CountIn(n, QStringLiteral("InsertPageNumber")), first > 0 ? 1 : 0);
            QCOMPARE(CountIn(n, QStringLiteral("InsertText(K-17)")), 1);
            // PageCounts is indexed by form number, not by the position in the list of chosen
            // forms.
            QCOMPARE(form->PageCounts()[n], m_word.Pages.value(Doc(n), -1));
        }
        QStringList pages;
        const QStringList title = m_word.ByDocument.value(Doc(0));
        for (qsizetype i = 0; i + 2 < title.size(); ++i)
            if (title.at(i).startsWith(QStringLiteral("GoToBookmark(PagesF")) && title.at(i + 1) == u"DeleteSelection")
                pages << title.at(i).mid(13).chopped(1) + u'=' + title.at(i + 3).mid(11).chopped(1);
        QCOMPARE(pages.join(u' '), pagesOnTitle);
        QVERIFY(m_answerer->Asked.isEmpty());
    }

    // The defect sheet keeps 15 defects and says how many were left out; every object is written.
    void tableRows_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("notice");
        QTest::newRow("20 defects") << 5 << 15 << true;
        QTest::newRow("20 objects") << 7 << 20 << false;
    }
    void tableRows()
    {
        QFETCH(int, form);
        QFETCH(int, rows);
        QFETCH(bool, notice);
        // Both tables get 20 rows whichever form is printed. The defects have an empty code and
        // there are no sections.
        for (int i = 1; i <= 20; ++i) {
            m_data.Defects.append(Defect(QString(), QStringLiteral("row %1").arg(i)));
            m_data.Objects.append(
                {true, QStringLiteral("row %1").arg(i), QString(), QStringLiteral("Фото"), QStringLiteral("a.jpg")});
        }
        auto dialog = MakeForm({form});
        dialog->BtnStart->click();
        QCOMPARE(dialog->RunState(), quint8(TFormWordPrint::rsDone));
        int written = 0;
        // Adds the result of the comparison as 0 or 1. The prefix "row " occurs only in the
        // fixture's descriptions and object names, so headings and other cells are not counted.
        for (const QString &call : m_word.ByDocument.value(Doc(form)))
            written += call.startsWith(QStringLiteral("InsertText(row "));
        QCOMPARE(written, rows);
        // 20 defects less the 15 written leaves 5 for the notice; for objects the same text must
        // be absent.
        QCOMPARE(dialog->LabelAction->text().contains(QStringLiteral("не вошли: 5")), notice);
        // The last two fields of an object share one cell, joined by the line separator, once for
        // each of the 20 rows.
        if (form == 7)
            QCOMPARE(CountIn(7, QStringLiteral("InsertText(Фото") + VT + QStringLiteral("a.jpg)")), 20);
    }

    // A new section gives all three heading lines over a merged row; another type of the same element only
    // the type line.
    void defectHeadings()
    {
        m_data.SectionRows = SectionFixture();
        // The first defect's code lies below type 1.1.1., the second is type 1.1.2. of the same
        // element, so the second heading has one line while the first has three.
        m_data.Defects = {Defect(QStringLiteral("1.1.1.1"), QStringLiteral("first")),
                          Defect(QStringLiteral("1.1.2."), QStringLiteral("second"))};
        auto form = MakeForm({5});
        form->BtnStart->click();
        const QStringList calls = m_word.ByDocument.value(Doc(5));
        // The steps that turn a fresh row into a heading: it is selected and merged into one cell,
        // then centred and kept with the row after it. The order matters, since merging acts on
        // the selection made just before it.
        const QStringList merge{QStringLiteral("SelectRow"),         QStringLiteral("PrevCell"),
                                QStringLiteral("PrevCell"),          QStringLiteral("SelectRow"),
                                QStringLiteral("MergeCells"),        QStringLiteral("CenterParagraphs"),
                                QStringLiteral("ToggleKeepWithNext")};
        const QString first = QStringLiteral("InsertText(Раздел 1. Пролетные строения") + VT
                              + QStringLiteral("1.1. Балки") + VT + QStringLiteral("1.1.1. Трещины)");
        const qsizetype at = calls.indexOf(first);
        // Also fails when the heading was not found, because the index is then -1, and it makes
        // sure that the seven calls taken below exist.
        QVERIFY(at > 7);
        QCOMPARE(calls.mid(at - 7, 7), merge);
        QCOMPARE(calls.mid(at + 1, 2), (QStringList{QStringLiteral("GoToEnd"), QStringLiteral("MoveLeftChar")}));
        QCOMPARE(CountIn(5, QStringLiteral("InsertText(1.1.2. Сколы)")), 1);
        QCOMPARE(CountIn(5, QStringLiteral("MergeCells")), 2);
        QCOMPARE(CountIn(5, QStringLiteral("InsertText(Б 2)")), 2);
        // 1 to the heading, 6 over it, 2 to the description's cell, 4 more to the end of the row: twice.
        QCOMPARE(CountIn(5, QStringLiteral("NextCell")), 2 * (6 + 6));
    }

    // The same sheet made by the engine from the shipped template: a merged heading row over six cells before
    // each defect whose group changed, and the defect rows in the grown table.
    void defectSheetFromTemplate()
    {
        // Removes the recorder's factory, so the dialog falls back on the real document engine.
        TPrintObj::SetWordFactory({});
        // Points to a file that does not exist in the temporary folder, so the result cannot
        // depend on an office program installed on the machine.
        TOfficeRenderer::SetOfficeProgram(m_dir->filePath(QStringLiteral("no-office")));
        Config()->SetFolderDot(QStringLiteral(VELMAROD_TEMPLATE_DIR));
        m_data.SectionRows = SectionFixture();
        // Two defects in a row share a code, so three defects must give only two headings.
        m_data.Defects = {Defect(QStringLiteral("1.1.1.1"), QStringLiteral("first")),
                          Defect(QStringLiteral("1.1.1.1"), QStringLiteral("second")),
                          Defect(QStringLiteral("1.1.2."), QStringLiteral("third"))};
        {
            // The inner block destroys the dialog, and with it what it still holds open, before
            // the document is read back.
            auto form = MakeForm({5});
            form->BtnStart->click();
            QCOMPARE(form->RunState(), quint8(TFormWordPrint::rsDone));
        }
        TOfficeRenderer::SetOfficeProgram(QString());
        const auto document = TDocxDocument::Open(TFormPrintBrd::DocumentPath(5));
        const QString xml = QString::fromUtf8(document->PartXml(QStringLiteral("word/document.xml")));
        // One heading row of the table, two merged group rows and three defects make 6. The two
        // spellings cover a row tag without and with attributes and keep row properties, whose tag
        // starts with the same letters, out of the count.
        QCOMPARE(xml.count(QStringLiteral("<w:tr>")) + xml.count(QStringLiteral("<w:tr ")), 1 + 2 + 3);
        QCOMPARE(xml.count(QStringLiteral("w:gridSpan w:val=\"6\"")), 2);
        for (const char *text : {"first", "second", "third", "Раздел 1. Пролетные строения", "1.1.2. Сколы"})
            QVERIFY2(xml.contains(QString::fromUtf8(text)), text);
        // The second group's heading has to stand above its defect, not just be somewhere in the
        // document.
        QVERIFY(xml.indexOf(QStringLiteral("Сколы")) < xml.indexOf(QStringLiteral("third")));
        QVERIFY(m_answerer->Asked.isEmpty());
    }

    void editorValues_data()
    {
        QTest::addColumn<QString>("estimation");
        QTest::addColumn<QString>("printed");
        QTest::newRow("3") << QStringLiteral("3") << QStringLiteral("3 балла");
        QTest::newRow("5") << QStringLiteral("5") << QStringLiteral("5");
    }
    void editorValues()
    {
        QFETCH(QString, estimation);
        QFETCH(QString, printed);
        // The first two lines are skipped by name although they have values, and St_Advice is
        // skipped because its value is empty. The last line checks that a two-character line break
        // becomes one separator.
        m_data.Lines[6] = {{QStringLiteral("NotField"), QStringLiteral("x")},
                           {QStringLiteral("Brd_Code"), QStringLiteral("y")},
                           {QStringLiteral("St_Estimation"), estimation},
                           {QStringLiteral("St_Advice"), QString()},
                           {QStringLiteral("St_Note"), QStringLiteral("a\r\nb")}};
        auto form = MakeForm({6});
        form->BtnStart->click();
        const QStringList calls = m_word.ByDocument.value(Doc(6));
        QCOMPARE(CountIn(6, QStringLiteral("InsertText(%1)").arg(printed)), 1);
        QCOMPARE(CountIn(6, QStringLiteral("InsertText(a") + VT + QStringLiteral("b)")), 1);
        // The joined list pins both the set and the order: only the two filled lines are visited,
        // and the bridge code's bookmark comes after them.
        QCOMPARE(calls.filter(QStringLiteral("GoToBookmark(")).join(u' '),
                 QStringLiteral("GoToBookmark(St_Estimation) GoToBookmark(St_Note) GoToBookmark(Код)"));
    }

    // A template without some bookmarks: one message names them all, and the run completes.
    void missingBookmarks()
    {
        // Form 0 has no editor lines in the fixture and misses only the code's bookmark. Form 1
        // misses Cm_Name and then the code, which gives "Код,Cm_Name,Код": in order of the run,
        // repeats included.
        m_word.MissingBookmarks = {QStringLiteral("Cm_Name"), QStringLiteral("Код")};
        auto form = MakeForm({0, 1});
        form->BtnStart->click();
        QCOMPARE(form->RunState(), quint8(TFormWordPrint::rsDone));
        QCOMPARE(m_answerer->Asked.size(), 1);
        QVERIFY(m_answerer->Asked.first().contains(QStringLiteral("Восстановите в шаблоне документа закладку")));
        QVERIFY(m_answerer->Asked.first().contains(QStringLiteral("Код,Cm_Name,Код")));
    }

    // Close during a run asks; No goes on, Yes ends the run silently and closes what it made.
    void closeInRun_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("state");
        QTest::newRow("no") << int(IDNO) << int(TFormWordPrint::rsDone);
        QTest::newRow("yes") << int(IDYES) << int(TFormWordPrint::rsIdle);
    }
    void closeInRun()
    {
        QFETCH(int, answer);
        QFETCH(int, state);
        // Form 4 comes last on purpose: whether its document was made shows if the run went on
        // after the answer.
        auto form = MakeForm({0, 1, 4});
        TFormPrintBrd *dialog = form.get();
        bool pressed = false;
        // Presses Close from inside a word-processor call, that is, while the Start click below is
        // still running. The flag is set before the click, because the click may lead to further
        // calls that come through this hook again.
        m_word.OnCall = [&](const QString &call) {
            if (!pressed && call.startsWith(QStringLiteral("InsertText"))) {
                pressed = true;
                dialog->BtnClose->click();
            }
        };
        m_answerer->Answers = {answer};
        form->BtnStart->click();
        QCOMPARE(m_answerer->Asked,
                 QStringList{QStringLiteral("Отменить создание документов?|Остановка создания документов|123")});
        QCOMPARE(int(form->RunState()), state);
        // Either answer leaves the dialog open: Close ended at most the run, not the dialog.
        QCOMPARE(form->result(), int(mrNone));
        QCOMPARE(Count(QStringLiteral("NewDocument(Form4.dotx)")), answer == IDNO ? 1 : 0);
        if (answer == IDYES)
            QVERIFY(m_word.Calls.contains(QStringLiteral("CloseDocument(%1)").arg(Doc(0))));
    }

    // With PrintStandard off the dialog opens in view mode; closing it in print mode stores it on, and the
    // chosen forms with it.
    void printStandard()
    {
        auto form = MakeForm({1, 3});
        QCOMPARE(form->PrintModeIndex(), 1);
        form->SetPrintModeIndex(0);
        // The mode and the chosen forms are stored when the dialog closes, here by cancelling it,
        // so no run is needed for them to be kept.
        form->reject();
        QCOMPARE(form->result(), int(mrCancel));
        QVERIFY(Config()->PrintStandard());
        // One bit for each form number: forms 1 and 3 give 2 + 8 = 10.
        QCOMPARE(Config()->PrintForms(), 0b1010);
        QCOMPARE(MakeForm({})->PrintModeIndex(), 0);
    }

    // When done, the first Close returns to the start panel closing the documents, the second closes.
    void closeWhenDone()
    {
        auto form = MakeForm({0, 4});
        form->BtnStart->click();
        QCOMPARE(form->RunState(), quint8(TFormWordPrint::rsDone));
        QVERIFY(!form->PanelEndPrint->isHidden());
        form->BtnClose->click();
        QCOMPARE(form->RunState(), quint8(TFormWordPrint::rsIdle));
        // The first Close only leaves the done state; the dialog has no result until the second
        // one.
        QCOMPARE(form->result(), int(mrNone));
        QVERIFY(!form->PanelBeginPrint->isHidden());
        QCOMPARE(form->LabelAction->text(), QStringLiteral("Нажмите кнопку \"Запуск\" для формирования документов"));
        QCOMPARE(Count(QStringLiteral("CloseDocument(%1)").arg(Doc(4))), 1);
        // The print object is gone together with its documents, so a new Start has to build
        // everything afresh.
        QCOMPARE(form->PrintObj(), nullptr);
        form->BtnClose->click();
        QCOMPARE(form->result(), int(mrCancel));
    }

    // A second Start when done prints or shows the selected document again without making it anew.
    void secondStart_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("print") << 0 << QStringList{QStringLiteral("PrintDocument")};
        QTest::newRow("view") << 1 << QStringList{QStringLiteral("PreviewDocument")};
    }
    void secondStart()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, calls);
        auto form = MakeForm({1, 4});
        form->SetPrintModeIndex(mode);
        form->BtnStart->click();
        QCOMPARE(form->BtnStart->text(), mode == 0 ? QStringLiteral("&Печать") : QStringLiteral("&Просмотр"));
        // The list shows the made documents in form order, so row 1 is form 4 and not form 1.
        form->ListBoxDocuments->setCurrentRow(1);
        // Marks the end of the first run's log. What comes after it must be exactly a search for
        // the document and the one print or view call.
        const qsizetype before = m_word.Calls.size();
        form->BtnStart->click();
        QCOMPARE(m_word.Calls.mid(before), QStringList{QStringLiteral("FindDocument(%1)").arg(Doc(4))} + calls);
        // Only form 4 reads table rows here, and it did so once, in the first run; a second visit
        // would mean that the document was filled again.
        QCOMPARE(m_data.Visits, 1);
        QCOMPARE(form->RunState(), quint8(TFormWordPrint::rsDone));
        QVERIFY(m_answerer->Asked.isEmpty());
    }

    // Close and Start pressed while the document goes to the printer neither free the word processor under it
    // nor print twice; the Close is carried out afterwards.
    void pressedWhilePrinting_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("state");
        QTest::newRow("close") << QStringLiteral("close") << int(TFormWordPrint::rsIdle);
        QTest::newRow("start") << QStringLiteral("start") << int(TFormWordPrint::rsDone);
        QTest::newRow("double click") << QStringLiteral("list") << int(TFormWordPrint::rsDone);
    }
    void pressedWhilePrinting()
    {
        QFETCH(QString, button);
        QFETCH(int, state);
        auto form = MakeForm({1, 4});
        TFormPrintBrd *dialog = form.get();
        form->SetPrintModeIndex(0);
        form->BtnStart->click();
        form->show();
        // Keyboard focus exists only in an active window, and the last check of this test asks for
        // it.
        QApplication::setActiveWindow(form.get());
        form->BtnStart->setFocus();
        bool pressed = false;
        TPrintWord *during = nullptr;
        // Installed after the first run, so the press falls into the printing that the second
        // Start begins. Later calls are let through by the flag.
        m_word.OnCall = [&](const QString &call) {
            if (pressed || call != u"PrintDocument")
                return;
            pressed = true;
            if (button == u"close")
                dialog->BtnClose->click();
            else if (button == u"start")
                dialog->BtnStart->click();
            else
                Q_EMIT dialog->ListBoxDocuments->itemDoubleClicked(dialog->ListBoxDocuments->currentItem());
            // Taken after the press and still within the print call: a null pointer would mean
            // that the press had freed the word processor in use.
            during = dialog->Word();
        };
        form->BtnStart->click();
        QVERIFY(pressed);
        QVERIFY(during);
        // Counts over the whole log, so it also shows that the first run printed nothing by
        // itself.
        QCOMPARE(Count(QStringLiteral("PrintDocument")), 1);
        QCOMPARE(int(form->RunState()), state);
        QCOMPARE(form->result(), int(mrNone));
        QVERIFY(m_answerer->Asked.isEmpty());
        QVERIFY(form->BtnStart->isEnabled());
        // Start keeps the focus it had, so the next key press is not taken by Close.
        if (state == TFormWordPrint::rsDone)
            QVERIFY(form->BtnStart->hasFocus());
    }

    // A document file removed after the run: the message names it and the dialog stays done.
    void vanishedDocument()
    {
        auto form = MakeForm({1});
        form->BtnStart->click();
        // The recorder created this file in NewDocument, so the removal itself must succeed for
        // the rest of the test to mean anything.
        QVERIFY(QFile::remove(TFormPrintBrd::DocumentPath(1)));
        form->BtnStart->click();
        QCOMPARE(m_answerer->Asked.size(), 1);
        QVERIFY(m_answerer->Asked.first().contains(TFormPrintBrd::DocumentPath(1)));
        // The dialog is in view mode, so a document found in order would have been previewed; the
        // missing file has to stop it before that call.
        QCOMPARE(Count(QStringLiteral("PreviewDocument")), 0);
        QCOMPARE(form->RunState(), quint8(TFormWordPrint::rsDone));
    }

    // Each kind has its colour and picture; a shown dialog is of the word-processor kind.
    void documentKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("picture");
        QTest::newRow("HTML") << 0 << QColor(49, 156, 206) << QStringLiteral("PRNHTML");
        QTest::newRow("word") << 1 << QColor(0, 0, 202) << QStringLiteral("PRNWORD");
        QTest::newRow("spreadsheet") << 2 << QColor(0, 128, 0) << QStringLiteral("PRNEXCEL");
    }
    void documentKind()
    {
        QFETCH(int, kind);
        QFETCH(QColor, color);
        QFETCH(QString, picture);
        auto form = MakeForm({});
        form->SetDocumentKind(kind);
        QCOMPARE(form->Shape->property("BrushColor").value<QColor>(), color);
        QCOMPARE(form->Image->property("Picture").toString(), picture);
        QVERIFY(!form->Image->pixmap().isNull());
        // Showing the dialog sets the word-processor kind again, whatever kind was set above, so
        // the picture is the same for all three rows.
        form->show();
        QCOMPARE(form->Image->property("Picture").toString(), QStringLiteral("PRNWORD"));
        // "Параметры..." opens the options on the page "Паспорт моста".
        QStringList pages;
        // Takes the place of running a modal dialog, which would otherwise wait for a user. It
        // notes the page titles and rejects the dialog at once. It holds a reference to a local
        // list, so it is removed right after the click.
        SetModalRunner([&pages](QDialog *dialog) {
            if (auto *options = qobject_cast<TFormOptions *>(dialog))
                for (int i = 0; i < options->Pages->count(); ++i)
                    pages << options->Pages->tabText(i);
            dialog->reject();
            return dialog->result();
        });
        form->BtnOptions->click();
        SetModalRunner({});
        QCOMPARE(pages, QStringList{QStringLiteral("Паспорт моста")});
        QCOMPARE(m_answerer->Asked, QStringList());
    }

    // Only the current form's box is offered with "Текущая форма", ticked, and gets its state back after.
    void currentForm()
    {
        auto form = MakeForm({0, 1});
        form->SetCurrentForm(3);
        form->RadioCurrentForm->click();
        for (int n = 0; n < PassportFormCount; ++n)
            QCOMPARE(form->CheckBoxes[n]->isHidden(), n != 3);
        QVERIFY(form->CheckBoxes[3]->isChecked());
        // A click must not untick the box, or the choice of the current form would leave nothing
        // to print.
        form->CheckBoxes[3]->click();
        QVERIFY(form->CheckBoxes[3]->isChecked());
        form->RadioAllForms->click();
        // MakeForm left box 3 unticked, so going back to all forms has to drop the tick that was
        // only lent to it.
        QVERIFY(!form->CheckBoxes[3]->isChecked());
        QVERIFY(form->CheckBoxes[1]->isChecked() && !form->CheckBoxes[1]->isHidden());
    }
};

// Supplies main with an application object and runs the slots. The generated moc code is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPrint)
#include "test_print.moc"
