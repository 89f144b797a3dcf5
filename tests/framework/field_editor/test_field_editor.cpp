/*
 * Drives the field editor, a list box with one line per field and a text editor on the current
 * line, through real key and mouse events, and checks what reaches the record and the tables.
 * TFixture puts the box over a database table with titles read from a system database;
 * TValueFixture puts it over a memory table with titles added in code. A test builds its fixture,
 * moves to a line, types, leaves the line, and then compares the editor text, the field value and,
 * with TFixture, the value read back by SQL. Message boxes are answered by a TAnswerer, whose
 * record is compared with strings built by Asked. The last groups compare the rows and columns
 * laid out in the editor with those the list itself draws.
 */
#include "framework/controls/my_page_control.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/field_editor/inp_strings_box.h"
#include "framework/fields/inp_titles.h"
#include "platform/base/app_title.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"

#include "test_support.h"
#include <QDialog>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <QtTest>

namespace {

enum TLine
{
    lnBridge, // the key: a read-only description
    lnCommon,
    lnName,
    lnTraceNum,
    lnMonth,
    lnSizes,
    lnLength,
    lnKilometer,
    lnWidth,
    lnNote,
};

// Gives one string per message box, in the form the answerer's list is compared with. The flags
// are in hexadecimal without a prefix, so flags of 0x10 end the string with "|10".
QString Asked(const QString &text, const QString &caption, unsigned flags)
{
    return text + u'|' + caption + u'|' + QString::number(flags, 16);
}

// The general data of one bridge in a work database, its descriptions in a
// system database, and the editor over the record in a shown dialog.
class TFixture
{
public:
    // The order matters: both databases are opened and filled first, then the titles and the table
    // are pointed at them by database name, and the box is given its titles and data source when
    // both can already be read.
    TFixture()
        : SystemDb(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"))
        , WorkDb(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"))
    {
        // The temporary directory starts out empty, so both database files come into being here;
        // demoBridgeValueFitsItsFrame, which opens copied files, leaves out the second argument.
        SystemDb.Open(Dir.path(), true);
        // A row added, removed or moved here shifts the line indexes and needs the same change in
        // TLine. Cm_Month is the one field with limits, 1 to 12, which the validation tests count
        // on.
        SystemDb.ExecScript(QStringLiteral(
            "CREATE TABLE \"$TABLES\" (TableNo SMALLINT NOT NULL PRIMARY KEY, TableName VARCHAR(8));"
            "CREATE TABLE \"$FIELDS\" (Fld_TableNo SMALLINT NOT NULL, Fld_Order DOUBLE NOT NULL,"
            " Fld_Name VARCHAR(25), Fld_Number VARCHAR(3), Fld_Title VARCHAR(80), Fld_LookID INTEGER,"
            " Fld_Type VARCHAR(20), Fld_IsPrint SMALLINT, Fld_IsFillAlways SMALLINT, Fld_MinValue DOUBLE,"
            " Fld_MaxValue DOUBLE, Fld_HelpContext INTEGER, Fld_ValidChars BLOB, Fld_DefaultValue TEXT,"
            " Fld_HelpText TEXT, PRIMARY KEY (Fld_TableNo, Fld_Order));"
            "INSERT INTO \"$TABLES\" VALUES (1, 'Common');"
            "INSERT INTO \"$FIELDS\" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID,"
            " Fld_Type, Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue) VALUES"
            " (1, 1, 'Cm_Bridge', '1', 'Код', 77777, 'INTEGER 4', 1, 1, 0, 0),"
            " (1, 2, 'NotField', NULL, 'Общие', 0, NULL, 0, 0, 0, 0),"
            " (1, 3, 'Cm_Name', '2', 'Название', 0, 'ALPHA 50', 1, 1, 0, 0),"
            " (1, 4, 'Cm_TraceNum', '3', 'Трасса', 0, 'SHORT 2', 1, 0, 0, 0),"
            " (1, 5, 'Cm_Month', '4', 'Месяц', 0, 'INTEGER 4', 1, 0, 1, 12),"
            " (1, 6, 'NotField', NULL, 'Размеры', 0, NULL, 0, 0, 0, 0),"
            " (1, 7, 'Cm_BridgeLength', '5', 'Длина', 0, 'NUMBER 8', 1, 0, 0, 0),"
            " (1, 8, 'Cm_Kilometer', '6', 'Км', 0, 'KILOMETER', 1, 0, 0, 0),"
            " (1, 9, 'Cm_Width', '7', 'Ширина', 0, 'NUMBER 8', 1, 0, 0, 0),"
            " (1, 10, 'Cm_Note', '8', 'Прочее', 0, 'ALPHA 50', 1, 0, 0, 0);"));
        WorkDb.Open(Dir.path(), true);
        // The tests lean on these values: the name is what Escape restores, month 5 is what has to
        // survive a refused value, and key 1 is the record Stored reads.
        WorkDb.ExecScript(QStringLiteral(
            "CREATE TABLE Common (Cm_Bridge INTEGER PRIMARY KEY, Cm_Name VARCHAR(50), Cm_TraceNum SMALLINT,"
            " Cm_Month INTEGER, Cm_BridgeLength DOUBLE, Cm_Kilometer DOUBLE, Cm_Width DOUBLE, Cm_Note VARCHAR(50));"
            "INSERT INTO Common VALUES (1, 'Мост', 12, 5, 24.5, 103.2, 8.5, NULL);"));

        Titles.SetDbName(QStringLiteral("PSystemDB"));
        Titles.SetTableName(QStringLiteral("Common"));
        Table.SetDatabaseName(QStringLiteral("Velmarod"));
        Table.SetTableName(QStringLiteral("Common"));
        Table.Open();
        Source.SetDataSet(&Table);

        auto *layout = new QVBoxLayout(&Dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        Box = new TDBInpListBox(&Dialog);
        layout->addWidget(Box);
        Box->SetInpTitles(&Titles);
        Box->SetDataSource(&Source);
        // As the forms do once the lines are built.
        Box->DisableReadOnlyLines(lnName);
        Dialog.resize(500, 400);
        // -1 is neither Rejected (0) nor Accepted (1), so the Escape test can tell a dialog that
        // stayed open from one that was closed.
        Dialog.setResult(-1);
        Dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
    }
    // The table is closed before any member is destroyed, so its databases, the data source and
    // the box are still there at that moment.
    ~TFixture() { Table.Close(); }

    TInpEdit *Editor() const { return Box->Editor(); }

    // What the database holds, read past the edited dataset.
    QString Stored(const QString &column)
    {
        // A NULL comes out as an empty string, which is what the row with the emptied number
        // expects. The column name goes into the statement as it is, so it has to be a plain
        // column of Common.
        return WorkDb
            .SelectValue(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Common WHERE Cm_Bridge = 1"))
            .toString();
    }

    // Replaces the value of a line as a user would: the old text is selected, so the first key
    // overwrites it. With an empty text no key is sent and the old value stays selected; the
    // caller then has to press Delete.
    void Type(int line, const QString &text)
    {
        Box->SetCurrentLine(line);
        Editor()->selectAll();
        // Key by key with the text of each, as QTest::keyClicks takes Latin-1 only.
        for (const QChar c : text) {
            // The key code is unknown on purpose, as the character travels in the event's text.
            // sendEvent delivers before it returns, so the event can live on the stack.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(Editor(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(Editor(), &release);
        }
    }

    // Makes the list exactly three and a half lines high; every line is one row.
    void ShowThreeAndAHalfLines()
    {
        // Rows tall enough for the window's smallest height.
        QFont font = Box->font();
        // The font has to be set before the line height is read, since the height wanted below is
        // worked out from it.
        font.setPointSize(16);
        Box->setFont(font);
        const int height = Box->LineHeight(lnName);
        const int wanted = 3 * height + height / 2;
        // Without this the box's own minimum height could keep the layout from shrinking it as far
        // as wanted.
        Box->setMinimumHeight(1);
        // What the dialog adds around the client area stays the same, so the dialog is changed by
        // just the difference: with a client height of 400 and 105 wanted it becomes 295 pixels
        // lower.
        Dialog.resize(Dialog.width(), Dialog.height() + wanted - Box->ClientHeight());
        // The new size may reach the box only after events have been processed, so the comparison
        // is repeated until it holds or times out.
        QTRY_COMPARE(Box->ClientHeight(), wanted);
    }

    // Members are destroyed in reverse order, and the declarations rely on it: the dialog goes
    // first and takes the box with it while the source, table and titles still exist, then the
    // databases go, and the directory is removed last.
    QTemporaryDir Dir;
    TDatabase SystemDb;
    TDatabase WorkDb;
    TDBInpTitles Titles;
    TTable Table;
    TDataSource Source;
    QDialog Dialog;
    TDBInpListBox *Box = nullptr;
};

// Line indexes again, this time in the order of the add calls in the TValueFixture constructor.
// RegionId has a field but no title and therefore no line.
enum TValueLine
{
    vlHeading,
    vlName,
    vlRegion,
    vlSpans,
    vlDate,
    vlArea,
    vlNote,
};

// One record of a memory table under a heading, with a lookup line, a
// calculated line its flags leave writable, a value stored with blanks
// around it, and the editor on the first page of a page control; an edit box
// follows the editor in the tab chain.
class TValueFixture
{
public:
    // Builds the data from the inside out: the region list that the lookup needs, then the table
    // with its one posted record, then the titles, and last the window with the box bound to them.
    TValueFixture()
    {
        Regions.AddFieldDef(QStringLiteral("Rg_Id"), ftInteger);
        Regions.AddFieldDef(QStringLiteral("Rg_Name"), ftString, 30);
        Regions.Open();
        for (const auto &[id, name] : {std::pair(1, u"Заречный"), std::pair(2, u"Нагорный")}) {
            Regions.Append();
            Regions.FieldByName(QStringLiteral("Rg_Id"))->SetAsInteger(id);
            Regions.FieldByName(QStringLiteral("Rg_Name"))->SetAsString(QString::fromUtf16(name));
            Regions.Post();
        }

        Table.AddField(std::make_unique<TStringField>(QStringLiteral("Name"), 30));
        Table.AddField(std::make_unique<TIntegerField>(QStringLiteral("RegionId")));
        // The lookup field stores nothing itself. It takes RegionId, finds the row of Regions with
        // the same Rg_Id and shows its Rg_Name, so RegionId 1 reads as "Заречный" and 2 as
        // "Нагорный".
        auto *region = Table.AddField(std::make_unique<TStringField>(QStringLiteral("Region"), 30, fkLookup));
        region->KeyFields = QStringLiteral("RegionId");
        region->LookupDataSet = &Regions;
        region->LookupKeyFields = QStringLiteral("Rg_Id");
        region->LookupResultField = QStringLiteral("Rg_Name");
        Table.AddField(std::make_unique<TSmallintField>(QStringLiteral("Spans")));
        Table.AddField(std::make_unique<TDateField>(QStringLiteral("Built")));
        // Being calculated, the field cannot take a typed value, yet its title below does not mark
        // the line read-only. Typing is therefore possible and the refusal has to come when the
        // line is left.
        Table.AddField(std::make_unique<TFloatField>(QStringLiteral("Area"), 0, fkCalculated));
        Table.AddField(std::make_unique<TStringField>(QStringLiteral("Note"), 250));
        Table.Open();
        Table.Append();
        Table.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Мост"));
        Table.FieldByName(QStringLiteral("RegionId"))->SetAsInteger(1);
        Table.FieldByName(QStringLiteral("Spans"))->SetAsInteger(3);
        // The two blanks at either end are deliberate: passingOverStoredBlanksChangesNothing
        // checks that visiting the line does not trim them.
        Table.FieldByName(QStringLiteral("Note"))->SetAsString(QStringLiteral("  у опоры  "));
        Table.Post();
        Source.SetDataSet(&Table);

        // The number of a title is its place in the list, counted from 1: the heading is added to
        // an empty list and gets "1", the name "2".
        const auto add = [this](const QString &name, FieldTypeCode type, const QString &title) {
            Titles.AddTitle(name, QString::number(Titles.GetCount() + 1), {}, {}, 0, 0, 0, 0, type, 0, 0, title);
        };
        // The order of these calls sets the line indexes, so it has to stay in step with
        // TValueLine.
        add(QStringLiteral("NotField"), 0, QStringLiteral("Общие сведения"));
        add(QStringLiteral("Name"), 1, QStringLiteral("Название"));
        add(QStringLiteral("Region"), 0, QStringLiteral("Район"));
        add(QStringLiteral("Spans"), 2, QStringLiteral("Пролётов"));
        add(QStringLiteral("Built"), 9, QStringLiteral("Дата постройки"));
        add(QStringLiteral("Area"), 6, QStringLiteral("Площадь"));
        add(QStringLiteral("Note"), 1, QStringLiteral("Примечание"));

        auto *layout = new QVBoxLayout(&Window);
        Pages = new TMyPageControl(&Window);
        layout->addWidget(Pages);
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        Box = new TDBInpListBox(page);
        pageLayout->addWidget(Box);
        // Created after the box on the same page, which makes it the next stop for Tab;
        // enterAndTabKeepValueWhole looks for the focus here.
        Next = new QLineEdit(page);
        pageLayout->addWidget(Next);
        Pages->addTab(page, QStringLiteral("Общие"));
        // An empty second page is enough: it gives the page control somewhere to go when the first
        // page is to be left.
        Pages->addTab(new QWidget, QStringLiteral("Размеры"));
        Box->SetInpTitles(&Titles);
        Box->SetDataSource(&Source);
        // The forms choose a value from a list for the lookup lines so.
        Box->SetOnCallFieldTools(Box, [](TInpListBox *box, TInpEdit *, int lookId) {
            // The picker is reached through EditLookup for this one id; a call with any other id
            // does nothing.
            if (lookId == -1)
                box->EditLookup();
        });
        Window.resize(500, 400);
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
    }
    // The picker is set through a free function and not on the fixture, so it would outlive the
    // test that set it. Clearing it here also covers a test that returns early on a failed
    // comparison.
    ~TValueFixture() { SetLookupPicker({}); }

    TInpEdit *Editor() const { return Box->Editor(); }
    QString Value(const QString &field) { return Table.FieldByName(field)->AsString(); }

    TMemTable Regions;
    TMemTable Table;
    TDataSource Source;
    TStringsInpTitles Titles;
    QWidget Window;
    TMyPageControl *Pages = nullptr;
    TDBInpListBox *Box = nullptr;
    QLineEdit *Next = nullptr;
};

// Unlike TFixture::Type this neither changes the line nor selects anything: the characters go in
// at the caret or over the present selection, so the caller prepares both.
void TypeInto(TInpEdit *editor, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &press);
    }
}

// The rows the editor shows: where each starts in the line text and how far
// below the editor's top it stands.
QList<QPair<int, int>> EditorRows(TInpEdit *editor)
{
    QList<QPair<int, int>> rows;
    // Counts in the line text, where a line break is the two characters CR LF, while the document
    // counts one position between blocks. The two drift apart by one at each break, so they are
    // kept separately.
    int lineTextStart = 0;
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextCursor cursor(block);
            // The cursor needs a document position, hence block.position() here and not
            // lineTextStart.
            cursor.setPosition(block.position() + layout->lineAt(i).textStart());
            // cursorRect is measured in the visible part of the editor, so a scrolled editor gives
            // a first row above zero and fails the comparison with the drawn rows.
            rows << qMakePair(lineTextStart + layout->lineAt(i).textStart(), editor->cursorRect(cursor).top());
        }
        // The 2 stands for the CR LF after the block: with "Мо\r\nст" the first block has 2
        // characters and the second starts at 4.
        lineTextStart += int(block.text().size()) + 2;
    }
    return rows;
}

// Where each piece of text between tabs starts in the editor's rows, in the list's viewport.
QList<int> EditorColumns(TInpEdit *editor, QWidget *viewport)
{
    QList<int> columns;
    // The editor measures from its own left edge, the list from that of its viewport; the offset
    // brings both column lists to the same origin.
    const int left = editor->viewport()->mapTo(viewport, QPoint(0, 0)).x();
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QString text = block.text();
            // A piece starts at the first character of a row or right after a tab. In
            // "12%\tНезначительный\t2014" the starts are 0, 4 and 19. A tab that follows a tab
            // starts no piece, which matches the empty pieces DrawnColumns leaves out.
            for (int at = line.textStart(); at < line.textStart() + line.textLength(); ++at)
                if (at == line.textStart() || (text[at - 1] == u'\t' && text[at] != u'\t'))
                    columns << left + qRound(line.cursorToX(at));
        }
    }
    return columns;
}

// The same for the rows the list draws when the line is not the current one.
QList<int> DrawnColumns(TInpListBox *box, int line)
{
    QList<int> columns;
    const TCustomInpLinesSource *source = box->LinesSource();
    // The editor's font is used on purpose: the column positions can agree only if the text is
    // measured in the same font.
    const QFontMetrics metrics(box->Editor()->font());
    // The value text is taken to begin 3 pixels to the right of the divider.
    const int left = box->DividePos() + 3;
    const int tab = source->TabWidth();
    for (int row = 0; row < source->GetValueRows(line); ++row) {
        int at = left;
        const QStringList pieces = source->GetValueRowText(line, row).split(u'\t');
        for (qsizetype p = 0; p < pieces.size(); ++p) {
            // Moves on to the next stop strictly beyond the end of the previous piece. With left
            // 103 and stops every 50 pixels, text ending at 150 goes on at 153, and text ending
            // exactly at 153 goes on at 203.
            if (p > 0)
                at = left + ((at - left) / tab + 1) * tab;
            if (p == 0 || !pieces[p].isEmpty())
                columns << at;
            // An empty piece adds no width, but the tab after it still moves on by a whole stop.
            at += metrics.horizontalAdvance(pieces[p]);
        }
    }
    return columns;
}

// The ways of leaving a line that leavingLinePostsIt tries; they travel through the data table as
// int.
enum TLeave
{
    lvDown,
    lvUp,
    lvEnter,
    lvClick,
};

// The tail of the message shown when the post of a line refuses its text. StopQuestion below is
// the tail used by the validation walk, so the ending of a message tells which of the two checks
// raised it.
const QString ContinueHint =
    QStringLiteral("\r\rДля продолжения работы необходимо исправить, отменить изменения или удалить неверные данные");
const QString StopQuestion = QStringLiteral("\r\rОстановить проверку?");
// Flags of the question asked by the validation walk, with the second button as the default. The
// message of a refused line has a single OK button and the stop icon instead.
constexpr unsigned CheckFlags = MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2;

} // namespace

// Each slot ending in _data fills the rows for the slot of the same name, which runs once per row
// with a fixture of its own, so nothing typed in one row is seen by the next.
class TestFieldEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sends the QStandardPaths locations to test directories, so a run does not read or write the
    // user's own files there.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void leavingLinePostsIt_data();
    void leavingLinePostsIt();
    void valueOutsideLimitsRefused_data();
    void valueOutsideLimitsRefused();
    void escape_data();
    void escape();
    void moves_data();
    void moves();
    void readOnlyDescription();
    void editorRowsAreTheDrawnRows_data();
    void editorRowsAreTheDrawnRows();
    void chosenLookupValueShownAtOnce();
    void pageStaysWhileLineRefused_data();
    void pageStaysWhileLineRefused();
    void fullValueRefusesKeystroke_data();
    void fullValueRefusesKeystroke();
    void enterAndTabKeepValueWhole_data();
    void enterAndTabKeepValueWhole();
    void passingOverStoredBlanksChangesNothing();
    void recordOpensOnFirstEnabledLine();
    void refusedValueGetsRussianMessage_data();
    void refusedValueGetsRussianMessage();
    void demoBridgeValueFitsItsFrame_data();
    void demoBridgeValueFitsItsFrame();
};

void TestFieldEditor::leavingLinePostsIt_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("leave");
    QTest::addColumn<int>("next");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");

    QTest::newRow("text left with Down") << int(lnName) << QStringLiteral("Путепровод") << int(lvDown)
                                         << int(lnTraceNum) << QStringLiteral("Cm_Name")
                                         << QStringLiteral("Путепровод");
    QTest::newRow("blanks at the ends trimmed")
        << int(lnName) << QStringLiteral("  Мост  ") << int(lvDown) << int(lnTraceNum) << QStringLiteral("Cm_Name")
        << QStringLiteral("Мост");
    QTest::newRow("small integer left with Enter")
        << int(lnTraceNum) << QStringLiteral("7") << int(lvEnter) << int(lnMonth) << QStringLiteral("Cm_TraceNum")
        << QStringLiteral("7");
    QTest::newRow("integer within the limits left with Up")
        << int(lnMonth) << QStringLiteral("3") << int(lvUp) << int(lnTraceNum) << QStringLiteral("Cm_Month")
        << QStringLiteral("3");
    // The comma is accepted as typed and the number comes back with a point, so typed and stored
    // differ here.
    QTest::newRow("decimal comma left by a click on another line")
        << int(lnLength) << QStringLiteral("12,5") << int(lvClick) << int(lnName) << QStringLiteral("Cm_BridgeLength")
        << QStringLiteral("12.5");
    // The width holds 8.5 to begin with, so an empty result shows that the old number was really
    // removed.
    QTest::newRow("emptied number stored as NULL")
        << int(lnWidth) << QString() << int(lvDown) << int(lnNote) << QStringLiteral("Cm_Width") << QString();
}

// Checks the two steps of saving separately: leaving the line writes the field of a record that is
// still being edited, and PostData then writes the record to the table.
void TestFieldEditor::leavingLinePostsIt()
{
    QFETCH(int, line);
    QFETCH(QString, typed);
    QFETCH(int, leave);
    QFETCH(int, next);
    QFETCH(QString, column);
    QFETCH(QString, stored);

    TFixture f;
    f.Type(line, typed);
    // Type sends no key for an empty text and leaves the old value selected, so Delete is what
    // empties the field.
    if (typed.isEmpty())
        QTest::keyClick(f.Editor(), Qt::Key_Delete);
    switch (leave) {
    case lvDown:
        QTest::keyClick(f.Editor(), Qt::Key_Down);
        break;
    case lvUp:
        QTest::keyClick(f.Editor(), Qt::Key_Up);
        break;
    case lvEnter:
        QTest::keyClick(f.Editor(), Qt::Key_Return);
        break;
    case lvClick:
        // The target line has to be on screen; its rectangle is asked for at the moment of the
        // click, so the row heights need not be known here.
        QTest::mouseClick(f.Box->viewport(), Qt::LeftButton, {}, QPoint(20, f.Box->LineRect(next).center().y()));
        break;
    }
    QCOMPARE(f.Box->CurrentLine(), next);
    // The line went into the record; the record reaches the table when it is posted.
    QCOMPARE(int(f.Table.State()), int(dsEdit));
    QCOMPARE(f.Table.FieldByName(column)->Value().toString(), stored);
    f.Box->PostData();
    QCOMPARE(int(f.Table.State()), int(dsBrowse));
    QCOMPARE(f.Stored(column), stored);
}

void TestFieldEditor::valueOutsideLimitsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("walk");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("inField");

    // The limits are checked by the validation walk; the line post checks the characters.
    QTest::newRow("above the maximum: the walk stops at the line")
        << QStringLiteral("99") << true
        << Asked(QStringLiteral("Значение поля \"Месяц\" (99) больше максимального (12).") + StopQuestion,
                 QStringLiteral("Обнаружена ошибка"), CheckFlags)
        << QStringLiteral("99");
    // In the two walk rows the field already holds the typed number, since leaving the line
    // accepts it; in the two rows below it still holds 5, because the refused text never reached
    // the field.
    QTest::newRow("below the minimum: the walk stops at the line")
        << QStringLiteral("0") << true
        << Asked(QStringLiteral("Значение поля \"Месяц\" (0) меньше минимального (1).") + StopQuestion,
                 QStringLiteral("Обнаружена ошибка"), CheckFlags)
        << QStringLiteral("0");
    QTest::newRow("a minus sign: the line post refuses it")
        << QStringLiteral("-3") << false
        << Asked(QStringLiteral("Недопустимый символ \"-\" в числовом поле.") + ContinueHint, ApplicationTitle(),
                 MB_OK | MB_ICONSTOP)
        << QStringLiteral("5");
    QTest::newRow("a decimal separator in an integer field: the line post refuses it")
        << QStringLiteral("1.5") << false
        << Asked(QStringLiteral("Недопустимый символ \".\" в числовом поле.") + ContinueHint, ApplicationTitle(),
                 MB_OK | MB_ICONSTOP)
        << QStringLiteral("5");
}

void TestFieldEditor::valueOutsideLimitsRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, walk);
    QFETCH(QString, asked);
    QFETCH(QString, inField);

    TFixture f;
    TAnswerer answerer;
    // Yes to the question whether to stop the check. It makes the walk end on the faulty line with
    // cdStopped; the refused rows show a message that has only an OK button.
    answerer.Answers = {IDYES};
    f.Type(lnMonth, typed);
    QTest::keyClick(f.Editor(), Qt::Key_Down);
    if (walk) {
        QCOMPARE(f.Box->CurrentLine(), int(lnLength));
        QVERIFY(answerer.Asked.isEmpty());
        QCOMPARE(int(f.Box->CheckDataResult(true, false, false)), int(cdStopped));
    }
    QCOMPARE(answerer.Asked, QStringList{asked});
    QCOMPARE(f.Box->CurrentLine(), int(lnMonth));
    // Whichever check objected, the typed text is back in the editor on its own line, ready to be
    // corrected.
    QCOMPARE(f.Editor()->LineText(), typed);
    QCOMPARE(f.Box->GetEditorText(), typed);
    QCOMPARE(f.Table.FieldByName(QStringLiteral("Cm_Month"))->AsString(), inField);
    // The record has not been posted in either case, so the database still has the 5 it started
    // with.
    QCOMPARE(f.Stored(QStringLiteral("Cm_Month")), QStringLiteral("5"));
}

void TestFieldEditor::escape_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("result");

    // Nothing is asked in this row, so its answer goes unused. Escape has no change to undo and
    // goes on to the dialog, which rejects itself.
    QTest::newRow("unchanged line closes the dialog")
        << false << int(IDNO) << QStringLiteral("Мост") << int(QDialog::Rejected);
    QTest::newRow("changed line, Yes restores the text") << true << int(IDYES) << QStringLiteral("Мост") << -1;
    QTest::newRow("changed line, No keeps the typing") << true << int(IDNO) << QStringLiteral("Путепровод") << -1;
    QTest::newRow("changed line, Cancel keeps the typing")
        << true << int(IDCANCEL) << QStringLiteral("Путепровод") << -1;
}

// Escape has two jobs: on a changed line it offers to restore the old text and the dialog stays
// open; on an unchanged line it closes the dialog.
void TestFieldEditor::escape()
{
    QFETCH(bool, change);
    QFETCH(int, answer);
    QFETCH(QString, shown);
    QFETCH(int, result);

    TFixture f;
    TAnswerer answerer;
    answerer.Answers = {answer};
    if (change)
        f.Type(lnName, QStringLiteral("Путепровод"));
    QTest::keyClick(f.Editor(), Qt::Key_Escape);
    const QStringList asked{Asked(QStringLiteral("Вернуть старое содержание поля?"),
                                  QStringLiteral("Отмена изменений в поле"),
                                  MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)};
    QCOMPARE(answerer.Asked, change ? asked : QStringList());
    QCOMPARE(f.Dialog.result(), result);
    QCOMPARE(f.Dialog.isVisible(), result != QDialog::Rejected);
    QCOMPARE(f.Editor()->LineText(), shown);
    // Posting afterwards shows that the text in the editor is the one that counts: after Yes the
    // old name is stored, after No or Cancel the typed one.
    f.Box->PostData();
    QCOMPARE(f.Stored(QStringLiteral("Cm_Name")), shown);
}

void TestFieldEditor::moves_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("toList");
    QTest::addColumn<int>("expected");

    // Three whole lines fit; the key and the caption lines are disabled.
    const int pageDown = Qt::Key_PageDown;
    const int pageUp = Qt::Key_PageUp;
    const int enter = Qt::Key_Return;
    const int none = Qt::NoModifier;
    // Page Down is sent to the list: in the editor, a one-row value scrolls the editor instead.
    QTest::newRow("Page Down: the last line wholly in the page")
        << int(lnName) << pageDown << none << true << int(lnMonth);
    QTest::newRow("Page Down passes a caption line upward")
        << int(lnTraceNum) << pageDown << none << true << int(lnMonth);
    QTest::newRow("Page Down: the rest fits, the last line") << int(lnWidth) << pageDown << none << true << int(lnNote);
    QTest::newRow("Page Down on the last line stays") << int(lnNote) << pageDown << none << true << int(lnNote);
    QTest::newRow("Ctrl+Page Down in the editor: the last line")
        << int(lnName) << pageDown << int(Qt::ControlModifier) << false << int(lnNote);
    QTest::newRow("Page Up: the first line of the page ending here")
        << int(lnNote) << pageUp << none << false << int(lnKilometer);
    QTest::newRow("Page Up passes a caption line downward")
        << int(lnKilometer) << pageUp << none << false << int(lnLength);
    QTest::newRow("Page Up passes the disabled top down to the current line: stays")
        << int(lnName) << pageUp << none << false << int(lnName);
    QTest::newRow("Page Up on the list") << int(lnNote) << pageUp << none << true << int(lnKilometer);
    QTest::newRow("Enter goes to the next line") << int(lnTraceNum) << enter << none << false << int(lnMonth);
    QTest::newRow("Enter skips a caption line") << int(lnMonth) << enter << none << false << int(lnLength);
    QTest::newRow("Enter on the last line stays") << int(lnNote) << enter << none << false << int(lnNote);
}

void TestFieldEditor::moves()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, toList);
    QFETCH(int, expected);

    TFixture f;
    // Comes before the starting line is set, as the expected targets hold only for a page of three
    // whole lines.
    f.ShowThreeAndAHalfLines();
    f.Box->SetCurrentLine(start);
    // The two widgets have different types, and the cast gives the conditional a common one.
    QTest::keyClick(toList ? static_cast<QWidget *>(f.Box) : f.Editor(), Qt::Key(key),
                    Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.Box->CurrentLine(), expected);
    const QRect rect = f.Box->LineRect(expected);
    // The target has to be visible as a whole; the half line at the foot of the box is not enough.
    QVERIFY(rect.top() >= 0 && rect.bottom() < f.Box->ClientHeight());
}

void TestFieldEditor::readOnlyDescription()
{
    TFixture f;
    QVERIFY(f.Box->IsLineDisabled(lnBridge));
    QCOMPARE(f.Box->CurrentLine(), int(lnName));
    // Neither the keys nor the mouse reach the line.
    QTest::keyClick(f.Editor(), Qt::Key_Up);
    QCOMPARE(f.Box->CurrentLine(), int(lnName));
    QTest::keyClick(f.Editor(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(f.Box->CurrentLine(), int(lnName));
    QTest::mouseClick(f.Box->viewport(), Qt::LeftButton, {}, QPoint(20, f.Box->LineRect(lnBridge).center().y()));
    QCOMPARE(f.Box->CurrentLine(), int(lnName));
    f.Box->PostData();
    QCOMPARE(f.Stored(QStringLiteral("Cm_Bridge")), QStringLiteral("1"));
}

void TestFieldEditor::editorRowsAreTheDrawnRows_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("long text") << QStringLiteral(
        "Пролётное строение из сборных железобетонных балок таврового сечения с каркасной арматурой, "
        "объединённых по плите; покрытие асфальтобетон по гидроизоляции, тротуары монолитные.");
    QTest::newRow("text with a line break")
        << QStringLiteral("Опоры массивные на естественном основании,\r\nригели сборные, подферменники монолитные с "
                          "трещинами по граням и сколами бетона защитного слоя.");
    // The wear levels: value, level and year in columns at the tab stops.
    QTest::newRow("columns at tab stops")
        << QStringLiteral("12%\tНезначительный\t2014\r\n18%\tРАССЧИТАННЫЙ\t2021\r\n22,47%\tТЕКУЩИЙ\t2026\r\n"
                          "57%\tПредельный\t2059");
}

// While a line is edited its text is laid out by the editor, otherwise by the list. The test holds
// the two layouts against each other at 21 widths from 1024 down to 444, so that a value does not
// reflow when its line becomes current.
void TestFieldEditor::editorRowsAreTheDrawnRows()
{
    QFETCH(QString, value);

    TValueFixture f;
    f.Box->ResetAppearance();
    f.Table.Edit();
    f.Table.FieldByName(QStringLiteral("Note"))->SetAsString(value);
    f.Table.Post();
    f.Box->SetCurrentLine(vlNote);
    // Every width the window can take, the divider held by the resize rule.
    for (int width = 1024; width >= 420; width -= 29) {
        f.Window.resize(width, 600);
        // Makes sure the window really took the width; otherwise the same layout would be compared
        // several times over.
        QCOMPARE(f.Window.width(), width);
        // Puts the caret at the very end. If the value did not fit its frame the editor would
        // scroll to follow it, and the row tops read below would no longer start at zero.
        QTest::keyClick(f.Editor(), Qt::Key_End, Qt::ControlModifier);
        const TCustomInpLinesSource *source = f.Box->LinesSource();
        const int rows = source->GetValueRows(vlNote);
        QVERIFY2(rows > 1 && rows < MaxLayoutRows, qPrintable(QString::number(rows)));
        QList<QPair<int, int>> drawn;
        // Row n is expected n row heights below the top, paired with the place in the line text
        // where its piece starts, the same form EditorRows returns.
        for (int row = 0; row < rows; ++row)
            drawn << qMakePair(source->GetValuePiece(vlNote, row), row * f.Box->RowHeight());
        QCOMPARE(EditorRows(f.Editor()), drawn);
        // The frame holds every row.
        QVERIFY(rows * f.Box->RowHeight() <= f.Editor()->height());
        // The columns stand where the list draws them on the other lines.
        QCOMPARE(EditorColumns(f.Editor(), f.Box->viewport()), DrawnColumns(f.Box, vlNote));
    }
}

void TestFieldEditor::chosenLookupValueShownAtOnce()
{
    TValueFixture f;
    // Takes the place of a user choosing from the list: it hands back key 2 at once, and true says
    // that a choice was made.
    SetLookupPicker([](TField *, bool, QVariant &chosen) {
        chosen = 2;
        return true;
    });
    f.Box->SetCurrentLine(vlRegion);
    QCOMPARE(f.Editor()->LineText(), QStringLiteral("Заречный"));
    QTest::keyClick(f.Editor(), Qt::Key_Return, Qt::ControlModifier);
    // The choice goes into the key field; the name follows from it through the lookup.
    QCOMPARE(f.Value(QStringLiteral("RegionId")), QStringLiteral("2"));
    QCOMPARE(f.Box->LinesSource()->GetLineText(vlRegion), QStringLiteral("Нагорный"));
    // The current line has not changed, so the editor has to be refilled by the choice itself and
    // not by a move to another line.
    QCOMPARE(f.Editor()->LineText(), QStringLiteral("Нагорный"));
}

void TestFieldEditor::pageStaysWhileLineRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("inField");

    QTest::newRow("refused value keeps the page")
        << QStringLiteral("1a") << 0
        << QStringList{Asked(QStringLiteral("Недопустимый символ \"a\" в числовом поле.") + ContinueHint,
                             ApplicationTitle(), MB_OK | MB_ICONSTOP)}
        << QStringLiteral("3");
    QTest::newRow("valid value is posted and the page changes")
        << QStringLiteral("4") << 1 << QStringList() << QStringLiteral("4");
}

// Changing the page is one more way of leaving a line: the text is posted first, and if it is
// refused the page must not change. SetActivePageIndex returns whether the change took place.
void TestFieldEditor::pageStaysWhileLineRefused()
{
    QFETCH(QString, typed);
    QFETCH(int, page);
    QFETCH(QStringList, asked);
    QFETCH(QString, inField);

    TValueFixture f;
    TAnswerer answerer;
    f.Box->SetCurrentLine(vlSpans);
    f.Editor()->selectAll();
    TypeInto(f.Editor(), typed);
    QCOMPARE(f.Pages->SetActivePageIndex(1), page == 1);
    QCOMPARE(f.Pages->ActivePageIndex(), page);
    QCOMPARE(answerer.Asked, asked);
    QCOMPARE(f.Value(QStringLiteral("Spans")), inField);
    // Holds in both rows: the editor stays on its line even when the value was posted and the
    // other page is shown.
    QCOMPARE(f.Box->CurrentLine(), int(vlSpans));
}

void TestFieldEditor::fullValueRefusesKeystroke_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");

    // Exactly 30 characters, the size of the Name field, so there is no room for one more.
    const QString full = QStringLiteral("Путепровод через железную доро");
    // Position 10 is right after "Путепровод". The refused key leaves the caret at 10; in the next
    // row the blank at that place is replaced by "!" and the caret moves to 11.
    QTest::newRow("typing in the middle is refused") << 0 << full << 10;
    QTest::newRow("typing over a selection replaces it") << 1 << QStringLiteral("Путепровод!через железную доро") << 11;
}

void TestFieldEditor::fullValueRefusesKeystroke()
{
    QFETCH(int, selected);
    QFETCH(QString, text);
    QFETCH(int, caret);

    TValueFixture f;
    f.Box->SetCurrentLine(vlName);
    f.Editor()->selectAll();
    TypeInto(f.Editor(), QStringLiteral("Путепровод через железную доро"));
    QCOMPARE(f.Editor()->LineText().size(), 30);
    QTextCursor cursor = f.Editor()->textCursor();
    cursor.setPosition(10);
    // With selected 0 the anchor and the position coincide and nothing is selected; with 1 the
    // blank after the tenth letter is.
    cursor.setPosition(10 + selected, QTextCursor::KeepAnchor);
    f.Editor()->setTextCursor(cursor);
    TypeInto(f.Editor(), QStringLiteral("!"));
    QCOMPARE(f.Editor()->LineText(), text);
    QCOMPARE(f.Editor()->textCursor().position(), caret);
    // The list's own text has to follow each keystroke while the line is still being edited.
    QCOMPARE(f.Box->LinesSource()->GetLineText(vlName), text);
}

void TestFieldEditor::enterAndTabKeepValueWhole_data()
{
    QTest::addColumn<bool>("wantReturns");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("focusMoved");

    const int enter = Qt::Key_Return;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("Shift+Enter without line breaks") << false << enter << shift << QStringLiteral("Мост") << false;
    // The caret stands after the second of four letters, and the break appears in the line text as
    // CR LF, the form in which values with several rows are stored in these tests.
    QTest::newRow("Shift+Enter with line breaks: a CR LF")
        << true << enter << shift << QStringLiteral("Мо\r\nст") << false;
    QTest::newRow("Tab moves on") << false << int(Qt::Key_Tab) << int(Qt::NoModifier) << QStringLiteral("Мост") << true;
}

void TestFieldEditor::enterAndTabKeepValueWhole()
{
    QFETCH(bool, wantReturns);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, focusMoved);

    TValueFixture f;
    f.Box->SetWantReturns(wantReturns);
    f.Box->SetCurrentLine(vlName);
    f.Editor()->setFocus();
    QTextCursor cursor = f.Editor()->textCursor();
    cursor.setPosition(2);
    f.Editor()->setTextCursor(cursor);
    QTest::keyClick(f.Editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.Editor()->LineText(), text);
    QCOMPARE(f.Box->CurrentLine(), int(vlName));
    // The window is asked for its focus widget and not the application, so the result does not
    // depend on the window being active on the desktop.
    QCOMPARE(f.Window.focusWidget() == f.Next, focusMoved);
}

// Leaving a line trims typed blanks, but text that nobody touched must not count as a change:
// merely looking at a record would otherwise start an edit and alter it.
void TestFieldEditor::passingOverStoredBlanksChangesNothing()
{
    TValueFixture f;
    f.Box->SetCurrentLine(vlNote);
    QCOMPARE(f.Editor()->LineText(), QStringLiteral("  у опоры  "));
    f.Box->SetCurrentLine(vlName);
    // Still browsing means that moving through the line did not even open the record for editing.
    QCOMPARE(int(f.Table.State()), int(dsBrowse));
    QCOMPARE(f.Value(QStringLiteral("Note")), QStringLiteral("  у опоры  "));
    // Typed blanks are still trimmed.
    f.Box->SetCurrentLine(vlNote);
    f.Editor()->selectAll();
    TypeInto(f.Editor(), QStringLiteral(" у устоя "));
    f.Box->SetCurrentLine(vlName);
    QCOMPARE(f.Value(QStringLiteral("Note")), QStringLiteral("у устоя"));
}

void TestFieldEditor::recordOpensOnFirstEnabledLine()
{
    TValueFixture f;
    QVERIFY(f.Box->IsLineDisabled(vlHeading));
    QCOMPARE(f.Box->CurrentLine(), int(vlName));
    QCOMPARE(f.Editor()->LineText(), QStringLiteral("Мост"));

    // Lines added in code open so too.
    TInpStringsBox strings;
    strings.AddLine(QStringLiteral("Head"), QString(), 0, 0, 0, QString(), QStringLiteral("Раздел"));
    strings.AddLine(QStringLiteral("Path"), QStringLiteral("1"), 1, 0, 0, QStringLiteral("C:\\"),
                    QStringLiteral("Папка"));
    strings.RebuildLines();
    QCOMPARE(strings.CurrentLine(), 1);
    QCOMPARE(strings.Editor()->LineText(), QStringLiteral("C:\\"));
}

void TestFieldEditor::refusedValueGetsRussianMessage_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");

    QTest::newRow("calculated line") << int(vlArea) << QStringLiteral("12")
                                     << QStringLiteral("Это поле только для чтения");
    // The characters and the shape of the date are fine and February has no day 31, so the text
    // has to be tried as a real date to be refused.
    QTest::newRow("a day the month lacks")
        << int(vlDate) << QStringLiteral("31.02.2025") << QStringLiteral("\"31.02.2025\" не является датой");
    // 32767 is the largest value of a signed 16-bit integer. The line is refused on leaving,
    // unlike the month's limits, which wait for the validation walk.
    QTest::newRow("small integer past its range")
        << int(vlSpans) << QStringLiteral("99999")
        << QStringLiteral("Значение поля \"Пролётов\" (99999) больше максимального (32767).");
}

// Three refusals with different causes share one outcome: one message with the hint at its end,
// the same current line, and the typed text left in the editor.
void TestFieldEditor::refusedValueGetsRussianMessage()
{
    QFETCH(int, line);
    QFETCH(QString, typed);
    QFETCH(QString, message);

    TValueFixture f;
    TAnswerer answerer;
    f.Box->SetCurrentLine(line);
    f.Editor()->selectAll();
    TypeInto(f.Editor(), typed);
    QTest::keyClick(f.Editor(), Qt::Key_Down);
    QCOMPARE(answerer.Asked, QStringList{Asked(message + ContinueHint, ApplicationTitle(), MB_OK | MB_ICONSTOP)});
    QCOMPARE(f.Box->CurrentLine(), line);
    QCOMPARE(f.Editor()->LineText(), typed);
}

void TestFieldEditor::demoBridgeValueFitsItsFrame_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<int>("width");

    // The widest and nearly the narrowest window of the layout test above, each for both tables,
    // which gives four rows.
    for (const int width : {1024, 420}) {
        QTest::addRow("bridge title data at %d", width)
            << QStringLiteral("Bridge") << QStringLiteral("Brd_No") << width;
        QTest::addRow("general data at %d", width) << QStringLiteral("Common") << QStringLiteral("Cm_Bridge") << width;
    }
}

// The demonstration bridge in the editor as a passport page shows it, its
// longest value being edited; the pictures go to $VELMAROD_SHOTS when set.
void TestFieldEditor::demoBridgeValueFitsItsFrame()
{
    QFETCH(QString, table);
    QFETCH(QString, keyField);
    QFETCH(int, width);

    if (!QFile::exists(QStringLiteral(VELMAROD_DEMO_DB)) || !QFile::exists(QStringLiteral(VELMAROD_SYSTEM_DB)))
        QSKIP("the demonstration databases are not built");
    QTemporaryDir dir;
    // Works on copies in a temporary directory, so the built databases are left as they are
    // whatever the test does.
    QVERIFY(QFile::copy(QStringLiteral(VELMAROD_SYSTEM_DB), dir.filePath(QStringLiteral("system.sqlite"))));
    QVERIFY(QFile::copy(QStringLiteral(VELMAROD_DEMO_DB), dir.filePath(QStringLiteral("velmarod.sqlite"))));
    TDatabase systemDb(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"));
    systemDb.Open(dir.path());
    TDatabase workDb(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
    workDb.Open(dir.path());
    TDBInpTitles titles;
    titles.SetDbName(QStringLiteral("PSystemDB"));
    titles.SetTableName(table);
    TTable data;
    data.SetDatabaseName(QStringLiteral("Velmarod"));
    data.SetTableName(table);
    data.Open();
    // The bridge with the longest special features.
    QVERIFY(data.Locate(keyField, 36));
    TDataSource source;
    source.SetDataSet(&data);

    // Declared after the titles, table and source, so it is destroyed before them and the box
    // never outlives what it shows.
    QWidget window;
    window.setWindowTitle(table);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new TDBInpListBox(&window);
    layout->addWidget(box);
    box->ResetAppearance();
    box->SetInpTitles(&titles);
    box->SetDataSource(&source);
    window.resize(width, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // As a passport page on show.
    box->SetDividePos(box->ClientWidth() / 2);

    // Looks for the longest text among the lines that can be edited. Read-only lines are passed
    // over, and of two texts of equal length the first is kept, as only a longer one replaces it.
    int longest = -1;
    for (int line = 0; line < box->LineCount(); ++line) {
        const QString text = box->LinesSource()->GetLineText(line);
        if (!box->LinesSource()->IsLineReadOnly(line)
            && (longest < 0 || text.size() > box->LinesSource()->GetLineText(longest).size()))
            longest = line;
    }
    QVERIFY(longest >= 0);
    box->SetCurrentLine(longest);
    // As in editorRowsAreTheDrawnRows, the caret at the end would make the editor scroll if a row
    // did not fit, and the comparison of rows would show it.
    QTest::keyClick(box->Editor(), Qt::Key_End, Qt::ControlModifier);
    const TCustomInpLinesSource *lines = box->LinesSource();
    const int rows = lines->GetValueRows(longest);
    QList<QPair<int, int>> drawn;
    for (int row = 0; row < rows; ++row)
        drawn << qMakePair(lines->GetValuePiece(longest, row), row * box->RowHeight());
    QCOMPARE(EditorRows(box->Editor()), drawn);
    QVERIFY(rows * box->RowHeight() <= box->Editor()->height());

    // Table and width are both in the name, as in "editor-common-420.png", so the four rows do not
    // overwrite each other's pictures in a shared directory.
    const QString name = QStringLiteral("editor-%1-%2.png").arg(table.toLower()).arg(width);
    const QImage picture = window.grab().toImage();
    // Saved to the temporary directory in any case, so grabbing and writing the picture are
    // checked even when no directory for the pictures is set.
    QVERIFY(picture.save(dir.filePath(name)));
    if (const QString shots = qEnvironmentVariable("VELMAROD_SHOTS"); !shots.isEmpty())
        QVERIFY(picture.save(QDir(shots).filePath(name)));
    data.Close();
}

// Supplies main with an application object and runs the slots. The moc output is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestFieldEditor)
#include "test_field_editor.moc"
