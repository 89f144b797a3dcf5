/*
 * Checks the TDBGridEh widget through its public calls, its Qt model and header, and simulated
 * clicks and keys. Fixtures fill a table, join it to the grid through a TDataSource and leave the
 * cursor on the first record; a test then changes one side and compares the other. Display rows
 * and columns count from 0 while RecNo counts from 1, so bridge number i starts on row i - 1.
 * Slots ending in _data feed rows to the slot of the same name, and some of those rows carry a
 * function that makes the change under test. Expected number texts use a decimal comma.
 */
#include "platform/db/database.h"
#include "platform/grid/db_grid.h"
#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// Bridges with a length: numbers 1..n, names "Мост i", lengths i * 1.5.
struct TFixture
{
    // Members are destroyed in reverse order, so the grid goes before the source it reads and the
    // source before its table. Keep this order when adding members.
    TMemTable table;
    TDataSource source;
    TDBGridEh grid;

    // Builds the rows first and connects the grid last, so the grid meets a filled table with its
    // cursor on the first record. Tests that need other totals pass their own row count.
    explicit TFixture(int rows = 5)
    {
        table.AddFieldDef(QStringLiteral("Brd_No"), ftInteger);
        table.AddFieldDef(QStringLiteral("Brd_Name"), ftString, 40);
        table.AddFieldDef(QStringLiteral("Brd_Length"), ftFloat);
        table.Open();
        for (int i = 1; i <= rows; ++i) {
            table.Append();
            table.FieldByName(QStringLiteral("Brd_No"))->SetAsInteger(i);
            table.FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QStringLiteral("Мост %1").arg(i));
            table.FieldByName(QStringLiteral("Brd_Length"))->SetAsFloat(i * 1.5);
            table.Post();
        }
        // Appending leaves the cursor at the end; the tests count on starting at record 1, display
        // row 0.
        table.First();
        source.SetDataSet(&table);
        grid.setObjectName(QStringLiteral("DBGridBridge"));
        grid.AddColumn(QStringLiteral("Brd_No"), QStringLiteral("№"));
        // The bar splits a title into an upper and a lower line. This column and the next share
        // the upper part "Мост", which gives the grid two-level titles with one run over columns 1
        // and 2.
        grid.AddColumn(QStringLiteral("Brd_Name"), QStringLiteral("Мост|Название"));
        grid.AddColumn(QStringLiteral("Brd_Length"), QStringLiteral("Мост|Длина"));
        grid.SetDataSource(&source);
        grid.resize(400, 300);
        // Clicks and header measurements need a laid-out widget, so the grid gets a fixed size and
        // is shown here.
        grid.show();
    }

    // Takes a display row and a column index and gives a point in viewport coordinates, which is
    // why the tests send their clicks to grid.viewport() and not to the grid.
    QPoint CellCenter(int row, int column) const { return grid.CellRect(row, column).center(); }
    // Shortens the change functions below. The name passes through QLatin1String, so it must not
    // contain Cyrillic letters.
    TField *Field(const char *name) const { return table.FieldByName(QLatin1String(name)); }
};

using TChange = std::function<void(TFixture &)>;

// A float field that counts how often its stored values are read.
class TCountedFloatField : public TFloatField
{
public:
    using TFloatField::TFloatField;
    // Mutable because FromStored is const and still has to count. Tests set it back to 0 at the
    // point where they want counting to begin.
    mutable int Reads = 0;
    // Adds one per value read and returns the base result unchanged, so a full pass over the fifty
    // rows of TFooterFixture shows up as 50 reads.
    QVariant FromStored(const QVariant &stored) const override
    {
        ++Reads;
        return TFloatField::FromStored(stored);
    }
};

// Fifty bridges whose lengths (i * 1.5) only the footer of the number column reads.
struct TFooterFixture
{
    // Also the expected read count for one recalculation. The totals follow from it: 1.5 * (1 +
    // ... + 50) = 1.5 * 1275 = 1912.5, and the mean is 1912.5 / 50 = 38.25.
    static constexpr int Rows = 50;
    TMemTable table;
    TDataSource source;
    TDBGridEh grid;
    // Not owned here: the table takes the field over through the unique_ptr, and the pointer
    // serves to reach the read counter and to edit lengths.
    TCountedFloatField *length = nullptr;
    TColumnEh *column = nullptr;

    TFooterFixture()
    {
        // The fields are created as objects instead of through AddFieldDef, because that is how
        // the counting subclass gets into the table. They must be added before Open.
        TField *number = table.AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_No")));
        length = table.AddField(std::make_unique<TCountedFloatField>(QStringLiteral("Brd_Length")));
        table.Open();
        for (int i = 1; i <= Rows; ++i) {
            table.Append();
            number->SetAsInteger(i);
            length->SetAsFloat(i * 1.5);
            table.Post();
        }
        // Puts the cursor on bridge 1, so the "edit posted" case changes the length 1.5 and not
        // the last one.
        table.First();
        source.SetDataSet(&table);
        column = grid.AddColumn(QStringLiteral("Brd_No"), QStringLiteral("№"));
        column->Footer.ValueType = fvtSum;
        // The footer sits under the number column but sums another field. No column displays
        // Brd_Length, so painting cells adds nothing to the read counter.
        column->Footer.FieldName = QStringLiteral("Brd_Length");
        grid.SetFooterRowCount(1);
        grid.SetDataSource(&source);
        grid.resize(300, 200);
        grid.show();
    }
};

using TFooterChange = std::function<void(TFooterFixture &)>;

// A working database with bridges 1..4 in a temporary folder, for grids over tables and queries.
struct TDbFixture
{
    // Declared before the database so that it is destroyed after it: the database object is gone
    // before the folder with its file is removed.
    QTemporaryDir dir;
    // Tables and queries find this database by the name "Velmarod", so a test must keep the
    // fixture alive for as long as its datasets.
    TDatabase db{QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite")};

    TDbFixture()
    {
        db.Open(dir.path(), true);
        db.ExecScript(QStringLiteral("CREATE TABLE Bridge (Brd_No INTEGER PRIMARY KEY, Brd_Name VARCHAR(20));"
                                     "INSERT INTO Bridge VALUES (1, 'Ёлкино'), (2, 'Пески'), (3, 'Лесной'),"
                                     " (4, 'Обход');"));
    }
};

// The first-field values of the marked rows, in marking order.
QList<int> MarkedNumbers(const TDBGridEh &grid)
{
    // Goes from each bookmark's serial to its present display row and reads the value there,
    // leaving the dataset's cursor where it is. The grid must have a dataset whose first field is
    // the bridge number.
    QList<int> numbers;
    TDataSet *dataSet = grid.DataSet();
    for (const TBookmark &mark : grid.MarkedRows())
        numbers << dataSet->RowValue(dataSet->SerialRow(mark.Serial), dataSet->Field(0)).toInt();
    return numbers;
}

// The first-field values of the rows the grid draws as marked.
QList<int> DrawnMarked(const TDBGridEh &grid)
{
    // Asks the grid row by row, so the result comes in display order whatever the marking order
    // was. Comparing it with MarkedNumbers shows whether the mark list and the drawn state agree.
    QList<int> numbers;
    TDataSet *dataSet = grid.DataSet();
    for (int row = 0; row < dataSet->DisplayRowCount(); ++row)
        if (grid.IsRowMarked(row))
            numbers << dataSet->RowValue(row, dataSet->Field(0)).toInt();
    return numbers;
}

} // namespace

// QTest carries data columns in QVariant, which needs these types registered. The macro has to
// stand outside the unnamed namespace and ahead of the first addColumn that uses the type.
Q_DECLARE_METATYPE(TChange)
Q_DECLARE_METATYPE(TFooterChange)

class TestGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks the link between cursor and current cell in both directions, then a deletion. RecNo 4
    // must show as row 3, and choosing row 1 must give RecNo 2.
    void rowsFollowTheDataSet()
    {
        TFixture f;
        QCOMPARE(f.grid.model()->rowCount(), 5);
        QCOMPARE(f.grid.Column(1)->DisplayText(2), QStringLiteral("Мост 3"));
        // The dataset moves the grid ...
        f.table.SetRecNo(4);
        QCOMPARE(f.grid.currentIndex().row(), 3);
        // ... and the grid moves the dataset.
        f.grid.setCurrentIndex(f.grid.model()->index(1, 1));
        QCOMPARE(f.table.RecNo(), 2);
        QCOMPARE(f.grid.SelectedIndex(), 1);
        // A deleted row leaves the view.
        f.table.Delete();
        // One of five rows is gone. The grid's current row must agree with whatever row the
        // dataset chose after the deletion.
        QCOMPARE(f.grid.model()->rowCount(), 4);
        QCOMPARE(f.grid.currentIndex().row(), f.table.DisplayRow());
    }

    // Follows one set of marks through clicks, inversion and deletion; every count below depends
    // on the steps before it.
    void marksKeepTheirOrder()
    {
        TFixture f;
        f.grid.SetMultiSelect(true);
        int changes = 0;
        f.grid.OnMarksChanged.Set(&f.grid, [&](TDBGridEh *) { ++changes; });
        // The rows are clicked out of order on purpose: 3, 0, 2 are bridges 4, 1, 3, and the list
        // must keep that sequence instead of sorting it.
        for (int row : {3, 0, 2})
            QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::ControlModifier, f.CellCenter(row, 1));
        QCOMPARE(f.grid.MarkedCount(), 3);
        QVERIFY(changes >= 3);
        QStringList order;
        for (const TBookmark &mark : f.grid.MarkedRows()) {
            // Visiting a mark moves the dataset's cursor. The marks must survive this, since the
            // counts that follow still start from three.
            f.table.GotoBookmark(mark);
            order << f.table.FieldByName(QStringLiteral("Brd_No"))->AsString();
        }
        QCOMPARE(order, QStringList({QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("3")}));
        // Ctrl+click again unmarks; a plain click clears the marks.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::ControlModifier, f.CellCenter(0, 1));
        QCOMPARE(f.grid.MarkedCount(), 2);
        QVERIFY(!f.grid.IsRowMarked(0));
        // Rows 3 and 2 are marked at this point, so inverting five rows leaves 0, 1 and 4: three
        // marks, with row 0 in and row 3 out.
        f.grid.InvertMarks();
        QCOMPARE(f.grid.MarkedCount(), 3);
        QVERIFY(f.grid.IsRowMarked(0) && !f.grid.IsRowMarked(3));
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::NoModifier, f.CellCenter(1, 1));
        QCOMPARE(f.grid.MarkedCount(), 0);
        // A marked record that is deleted is no longer marked.
        f.grid.MarkAll();
        QCOMPARE(f.grid.MarkedCount(), 5);
        f.table.SetRecNo(2);
        f.table.Delete();
        QCOMPARE(f.grid.MarkedCount(), 4);
        // The current row moves apart from the marks.
        QVERIFY(f.grid.CurrentRowMarked());
        // Four marks remain after the deletion and the cursor stands on one of those records, so
        // clearing it gives three.
        f.grid.SetCurrentRowMarked(false);
        QCOMPARE(f.grid.MarkedCount(), 3);
    }

    // A mark stays with its record while the dataset keeps the record's identity; the grid
    // then counts, lists and draws the same marks.
    void marksFollowRecordIdentity_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<QList<int>>("marked");
        // The marks are made as 4, 1, 3 and bridge 3 is deleted before the refresh, so 4 and 1
        // remain, still in marking order.
        const QList<int> kept{4, 1};
        QTest::newRow("table refreshed") << QStringLiteral("table") << false << kept;
        QTest::newRow("live query refreshed") << QStringLiteral("live") << false << kept;
        QTest::newRow("read-only query refreshed") << QStringLiteral("readonly") << false << kept;
        // Reopened behind disabled controls, every record is a new one.
        QTest::newRow("live query reopened") << QStringLiteral("live") << true << QList<int>{};
        QTest::newRow("read-only query reopened") << QStringLiteral("readonly") << true << QList<int>{};
    }

    // Marks three rows, changes the table through separate SQL, rereads the dataset and compares
    // the count, the mark list and the drawn rows. The same steps run for a table, a live query
    // and a read-only query.
    void marksFollowRecordIdentity()
    {
        QFETCH(QString, kind);
        QFETCH(bool, reopen);
        QFETCH(QList<int>, marked);
        TDbFixture fx;
        TTable table;
        TQuery query;
        // Both dataset objects exist in every run but just the chosen one is configured and
        // opened; the rest of the test works through this base pointer.
        TDataSet *dataSet = &table;
        if (kind == u"table") {
            table.SetDatabaseName(QStringLiteral("Velmarod"));
            table.SetTableName(QStringLiteral("Bridge"));
            // Fixes the row order by number, as ORDER BY does for the query, so that row 3 is
            // bridge 4 for every kind.
            table.SetIndexFieldNames(QStringLiteral("Brd_No"));
        } else {
            query.SetDatabaseName(QStringLiteral("Velmarod"));
            query.SQL() << QStringLiteral("SELECT Brd_No, Brd_Name FROM Bridge ORDER BY Brd_No");
            // The sole difference between the two query kinds: the same SQL is opened as a live or
            // as a read-only result.
            query.RequestLive = kind == u"live";
            dataSet = &query;
        }
        dataSet->Open();
        TDataSource source;
        source.SetDataSet(dataSet);
        TDBGridEh grid;
        grid.SetMultiSelect(true);
        grid.SetDataSource(&source);
        grid.AddColumnsFromFields();
        for (int row : {3, 0, 2})
            grid.MarkRow(row, true);
        QCOMPARE(MarkedNumbers(grid), QList<int>({4, 1, 3}));

        // Another writer removes bridge 3 and adds one ahead of the rest.
        fx.db.ExecSQL(QStringLiteral("DELETE FROM Bridge WHERE Brd_No = 3"));
        // Number -1 sorts first and shifts the others: the rows become -1, 1, 2, 4. Bridge 1 moves
        // from row 0 to row 1, so a mark kept by row position would now sit on the new bridge.
        fx.db.ExecSQL(QStringLiteral("INSERT INTO Bridge VALUES (-1, 'Новый')"));
        // The reread is enclosed in DisableControls and EnableControls, so the grid has to settle
        // its marks from the final state when the controls come back. The two calls must stay
        // paired on both branches.
        dataSet->DisableControls();
        if (reopen) {
            dataSet->Close();
            dataSet->Open();
        } else {
            dataSet->Refresh();
        }
        dataSet->EnableControls();
        QCOMPARE(grid.MarkedCount(), int(marked.size()));
        QCOMPARE(MarkedNumbers(grid), marked);
        QList<int> drawn = DrawnMarked(grid);
        // Drawn rows come in display order, 1 then 4, while the marks come as 4, 1. Both lists are
        // sorted because just their contents should match here; the order was compared above.
        std::sort(drawn.begin(), drawn.end());
        std::sort(marked.begin(), marked.end());
        QCOMPARE(drawn, marked);
    }

    // Ranges and Ctrl+A mark in row order after the marks already made, each gesture notifying once.
    void markGesturesNotifyOnce()
    {
        TFixture f(6);
        f.grid.SetMultiSelect(true);
        int changes = 0;
        f.grid.OnMarksChanged.Set(&f.grid, [&](TDBGridEh *) { ++changes; });
        // Sets the starting row of the range. With nothing marked yet, the plain click must not
        // notify, or the count after the range would be 2.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::NoModifier, f.CellCenter(4, 1));
        // The range runs upward from row 4 to row 1, yet the marks are listed in row order:
        // bridges 2, 3, 4, 5.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, f.CellCenter(1, 1));
        QCOMPARE(changes, 1);
        QCOMPARE(MarkedNumbers(f.grid), QList<int>({2, 3, 4, 5}));
        f.grid.setFocus();
        QTest::keyClick(&f.grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(changes, 2);
        // Ctrl+A leaves the four existing marks in front and appends the missing bridges, 1 and 6,
        // in row order.
        QCOMPARE(MarkedNumbers(f.grid), QList<int>({2, 3, 4, 5, 1, 6}));
        f.grid.InvertMarks();
        QCOMPARE(f.grid.MarkedCount(), 0);
        f.grid.MarkRow(2, true);
        f.grid.InvertMarks();
        // Three more notifications since the last check: inverting six marks to none, marking row
        // 2, and inverting again. The last one marks five rows but counts once.
        QCOMPARE(changes, 5);
        QCOMPARE(MarkedNumbers(f.grid), QList<int>({1, 2, 4, 5, 6}));
        QCOMPARE(DrawnMarked(f.grid), QList<int>({1, 2, 4, 5, 6}));
    }

    // Over lengths 1.5 to 7.5 the sum is 1.5 * 15 = 22.5, the mean 22.5 / 5 = 4.5 and the count 5.
    // A number below zero is a signal to the test that FooterNumber must be null, as for static
    // text.
    void footers_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("sum") << int(fvtSum) << QStringLiteral("22,5") << 22.5;
        QTest::newRow("mean") << int(fvtAvg) << QStringLiteral("4,5") << 4.5;
        QTest::newRow("count") << int(fvtCount) << QStringLiteral("5") << 5.0;
        QTest::newRow("static") << int(fvtStaticText) << QStringLiteral("Итого") << -1.0;
    }

    void footers()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(double, number);
        TFixture f;
        f.grid.SetFooterRowCount(1);
        TColumnEh *column = f.grid.FindColumn(QStringLiteral("Brd_Length"));
        column->Footer.ValueType = TFooterValueType(type);
        // Set for every footer type, not just static text, so the computed types also show that
        // they ignore it.
        column->Footer.Value = QStringLiteral("Итого");
        QCOMPARE(column->FooterText(), text);
        if (number >= 0)
            QCOMPARE(column->FooterNumber().toDouble(), number);
        else
            QVERIFY(column->FooterNumber().isNull());
        // Switched off, sums show nothing; static text stays.
        f.grid.SetSumListActive(false);
        // With sums off the text must be empty exactly when the type is a computed one.
        QCOMPARE(column->FooterText().isEmpty(), type != fvtStaticText);
    }

    // A column without a width of its own fits its title and its texts, a very long text held at 40 average
    // characters; a column given a width keeps it.
    void defaultWidthsFitTitleAndData()
    {
        TMemTable table;
        table.AddFieldDef(QStringLiteral("Reg_Name"), ftString, 100);
        table.AddFieldDef(QStringLiteral("Cm_Name"), ftString, 200);
        table.AddFieldDef(QStringLiteral("St_Estimation"), ftString, 1);
        table.Open();
        const QStringList names{QStringLiteral("Ок"), QStringLiteral("Центральный")};
        for (const QString &name : names) {
            table.Append();
            table.FieldByName(QStringLiteral("Reg_Name"))->SetAsString(name);
            // 120 wide letters are well past 40 average characters, so this column must stop at
            // the limit and not at its text.
            table.FieldByName(QStringLiteral("Cm_Name"))->SetAsString(QString(120, u'Ш'));
            table.FieldByName(QStringLiteral("St_Estimation"))->SetAsString(QStringLiteral("4"));
            table.Post();
        }
        TDataSource source;
        source.SetDataSet(&table);
        TDBGridEh grid;
        grid.AddColumn(QStringLiteral("Reg_Name"), QStringLiteral("Район"));
        grid.AddColumn(QStringLiteral("Cm_Name"), QStringLiteral("Сооружение"));
        grid.AddColumn(QStringLiteral("St_Estimation"), QStringLiteral("Состояние"));
        // A second column over the same field, this time with a width of its own. It shows that a
        // given width belongs to the column and not to the field.
        grid.AddColumn(QStringLiteral("St_Estimation"), QStringLiteral("Оценка"), 33);
        grid.SetDataSource(&source);
        grid.resize(600, 300);
        grid.show();
        const QHeaderView *header = grid.horizontalHeader();
        const QFontMetrics data(grid.font());
        const QFontMetrics titles(header->font());
        // The region fits its longest name, not the hundred characters its field could hold.
        const int region = std::max(data.horizontalAdvance(names.last()), titles.horizontalAdvance(u"Район"_qs));
        QVERIFY2(header->sectionSize(0) >= region + 4, qPrintable(QString::number(header->sectionSize(0))));
        QVERIFY2(header->sectionSize(0) <= region + 20, qPrintable(QString::number(header->sectionSize(0))));
        QCOMPARE(header->sectionSize(1), 40 * data.averageCharWidth() + 6);
        // One character under a long title: the title decides.
        QVERIFY(header->sectionSize(2) >= titles.horizontalAdvance(u"Состояние"_qs) + 4);
        QCOMPARE(header->sectionSize(3), 33);
        // A width the user drags stays when the data change.
        grid.horizontalHeader()->resizeSection(0, 250);
        // The refresh gives the grid an occasion to fit the column again; the dragged 250 must win
        // over the fitted width.
        table.Refresh();
        QCOMPARE(header->sectionSize(0), 250);
    }

    // A paint reads the footer values computed at the last change of the data, columns or footer.
    void footerComputedOncePerChange_data()
    {
        QTest::addColumn<TFooterChange>("change");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reads");
        QTest::newRow("nothing changed") << TFooterChange([](TFooterFixture &) {}) << QStringLiteral("1912,5") << 0;
        QTest::newRow("edit posted") << TFooterChange([](TFooterFixture &f) {
            f.table.Edit();
            // Bridge 1 goes from 1.5 to 101.5, which lifts the sum by 100 to 2012.5.
            f.length->SetAsFloat(101.5);
            f.table.Post();
        }) << QStringLiteral("2012,5")
                                     << TFooterFixture::Rows;
        QTest::newRow("footer made a mean")
            << TFooterChange([](TFooterFixture &f) { f.column->Footer.ValueType = fvtAvg; }) << QStringLiteral("38,25")
            << TFooterFixture::Rows;
        // The footer ends in the state it started in, yet switching counts as a change, so the sum
        // is worked out once more.
        QTest::newRow("sums off and on") << TFooterChange([](TFooterFixture &f) {
            f.grid.SetSumListActive(false);
            f.grid.SetSumListActive(true);
        }) << QStringLiteral("1912,5") << TFooterFixture::Rows;
        QTest::newRow("rows refreshed") << TFooterChange([](TFooterFixture &f) { f.table.Refresh(); })
                                        << QStringLiteral("1912,5") << TFooterFixture::Rows;
    }

    // The order of steps carries the test: paint, change, reset the counter, paint twice, then
    // read the text.
    void footerComputedOncePerChange()
    {
        QFETCH(TFooterChange, change);
        QFETCH(QString, text);
        QFETCH(int, reads);
        TFooterFixture f;
        // Lets the grid compute its footer before the change. Without this paint the "nothing
        // changed" case would count the first computation as 50 reads.
        f.grid.grab();
        change(f);
        // Reset after the change, so reads made inside the change itself don't count. The 50
        // expected reads therefore have to come with the first paint that follows, not with the
        // change.
        f.length->Reads = 0;
        f.grid.grab();
        f.grid.grab();
        QCOMPARE(f.length->Reads, reads);
        QCOMPARE(f.column->FooterText(), text);
        // Asking for the text must use the values the paint used; a computation of its own would
        // raise the count to 100.
        QCOMPARE(f.length->Reads, reads);
    }

    // The text is asked for without any footer row being set up, so it must not depend on
    // painting. The sum goes from 1.5 + 3 = 4.5 to 10 + 3 = 13, written with two decimals.
    void footerFollowsEdits()
    {
        TFixture f(2);
        TColumnEh *column = f.grid.FindColumn(QStringLiteral("Brd_Length"));
        column->Footer.ValueType = fvtSum;
        column->Footer.DisplayFormat = QStringLiteral("0.00");
        QCOMPARE(column->FooterText(), QStringLiteral("4,50"));
        f.table.Edit();
        f.table.FieldByName(QStringLiteral("Brd_Length"))->SetAsFloat(10);
        f.table.Post();
        QCOMPARE(column->FooterText(), QStringLiteral("13,00"));
    }

    // Works through the IGridLayout base of the grid and checks the effect on the grid itself.
    // Column numbers in later steps refer to the order after the move.
    void layoutThroughTheInterface()
    {
        TFixture f;
        IGridLayout &layout = f.grid;
        QCOMPARE(layout.GridName(), QStringLiteral("DBGridBridge"));
        QVERIFY(f.grid.HasTwoLevelTitles());
        // The order becomes Brd_Length, Brd_No, Brd_Name, so index 2 in the next calls is the name
        // column and index 0 the length column.
        layout.MoveColumn(2, 0);
        QCOMPARE(layout.ColumnFieldName(0), QStringLiteral("Brd_Length"));
        QCOMPARE(f.grid.Column(0)->Index(), 0);
        QCOMPARE(f.grid.model()->data(f.grid.model()->index(0, 0)).toString(), QStringLiteral("1,5"));
        layout.SetColumnVisible(2, false);
        QVERIFY(f.grid.isColumnHidden(2));
        layout.SetColumnTitle(0, QStringLiteral("Длина"));
        // The hidden name column still has the title "Мост|Название"; a two-level title counts
        // only while its column is shown.
        QVERIFY(!f.grid.HasTwoLevelTitles());
        // Line counts are held to the range 1 to 5: 9 becomes 5 and 0 becomes 1.
        layout.SetRowLines(9);
        QCOMPARE(layout.RowLines(), 5);
        layout.SetRowLines(0);
        QCOMPARE(layout.RowLines(), 1);
        // 7 is not a known sort marker and must end as "no marker" instead of being stored.
        layout.SetColumnSortMarker(0, 7);
        QCOMPARE(layout.ColumnSortMarker(0), int(smNoneEh));
        layout.SetColumnSortMarker(0, smUpEh);
        QCOMPARE(layout.ColumnSortMarker(0), int(smUpEh));
    }

    void rowsKeepTheirLinesInANewFont_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << 1;
        QTest::newRow("two lines") << 2;
        QTest::newRow("five lines") << 5;
    }

    // Sets the row lines first and doubles the font afterwards, so the row height has to be worked
    // out again from the stored line count. A height fixed at SetRowLines would be too small for
    // the new font.
    void rowsKeepTheirLinesInANewFont()
    {
        QFETCH(int, lines);
        TFixture f;
        f.grid.SetRowLines(lines);
        // The settings' font comes after the form set its row lines.
        QFont font = f.grid.font();
        font.setPointSize(font.pointSize() * 2);
        f.grid.setFont(font);
        const int lineHeight = QFontMetrics(font).lineSpacing();
        QVERIFY(f.grid.verticalHeader()->defaultSectionSize() >= lines * lineHeight);
        QCOMPARE(f.grid.RowLines(), lines);
    }

    // With whole titles a column given a narrow width still shows its title, also in a bold or larger title
    // font set after the columns were made; a title changed later widens its column too.
    void titlesStayWholeInALaterFont_data()
    {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("scale");
        QTest::newRow("bold title font") << true << 1;
        QTest::newRow("larger title font") << false << 2;
    }
    void titlesStayWholeInALaterFont()
    {
        QFETCH(bool, bold);
        QFETCH(int, scale);
        TFixture f;
        f.grid.ClearColumns();
        // 20 pixels are far too few for this title, so the width measured below can come just from
        // the whole-title rule.
        f.grid.AddColumn(QStringLiteral("Brd_No"), QStringLiteral("Частный износ, %"), 20);
        f.grid.AddColumn(QStringLiteral("Brd_Name"), QStringLiteral("Мост|Коэффиц. значимости"), 20);
        f.grid.SetTitlesWhole(true);
        QFont title = f.grid.horizontalHeader()->font();
        title.setBold(bold);
        title.setPointSize(title.pointSize() * scale);
        f.grid.horizontalHeader()->setFont(title);
        const QFontMetrics metrics(title);
        const QHeaderView *header = f.grid.horizontalHeader();
        QVERIFY(header->sectionSize(0) >= metrics.horizontalAdvance(u"Частный износ, %"_qs));
        // For a two-level title the lower part has to fit its own column; the upper part is not
        // measured here.
        QVERIFY(header->sectionSize(1) >= metrics.horizontalAdvance(u"Коэффиц. значимости"_qs));
        // The font stays the same this time, so widening must also follow from a changed title
        // alone.
        f.grid.SetColumnTitle(0, QStringLiteral("Критерии оценки состояния элемента"));
        QVERIFY(header->sectionSize(0) >= metrics.horizontalAdvance(u"Критерии оценки состояния элемента"_qs));
    }

    // Takes the two-line height as the reference, removes every bar from the titles and expects
    // half of it, then adds one two-level column and expects the full height again.
    void titleRowIsOneOrTwoLinesHigh()
    {
        TFixture f;
        QHeaderView *header = f.grid.horizontalHeader();
        const int line = header->fontMetrics().height();
        const int twoLines = header->height();
        QVERIFY(twoLines > 2 * line);
        QCOMPARE(header->sizeHint().width(), header->length());
        f.grid.Column(1)->Title.Caption = QStringLiteral("Название");
        f.grid.Column(2)->Title.Caption = QStringLiteral("Длина");
        IGridLayout &layout = f.grid;
        // The other two captions were assigned straight to the columns; after this call through
        // the interface the grid must have taken in all three titles.
        layout.SetColumnTitle(0, QStringLiteral("Номер"));
        QVERIFY(!f.grid.HasTwoLevelTitles());
        QCOMPARE(header->height(), twoLines / 2);
        // The cells start below the titles.
        QCOMPARE(f.grid.viewport()->y() - f.grid.frameWidth(), header->height());
        f.grid.AddColumn(QStringLiteral("Brd_No"), QStringLiteral("Ещё|Номер"));
        QCOMPARE(header->height(), twoLines);
        QCOMPARE(header->sizeHint().width(), header->length());
    }

    // Expected results are field names, not indexes, because several changes renumber the columns.
    // Moving column 0 to 2, for example, shifts the current column from index 2 to 1, and it must
    // still be Brd_Length.
    void currentCellStaysOnItsColumn_data()
    {
        QTest::addColumn<TChange>("change");
        QTest::addColumn<QString>("fieldName");
        // The current cell starts on "Brd_Length", the last of the three columns.
        QTest::newRow("another column hidden")
            << TChange([](TFixture &f) { f.grid.Column(1)->SetVisible(false); }) << QStringLiteral("Brd_Length");
        QTest::newRow("the current column moved")
            << TChange([](TFixture &f) { f.grid.MoveColumn(2, 0); }) << QStringLiteral("Brd_Length");
        QTest::newRow("another column moved past it")
            << TChange([](TFixture &f) { f.grid.MoveColumn(0, 2); }) << QStringLiteral("Brd_Length");
        QTest::newRow("moved through the layout interface")
            << TChange([](TFixture &f) { static_cast<IGridLayout &>(f.grid).MoveColumn(1, 0); })
            << QStringLiteral("Brd_Length");
        QTest::newRow("dragged in the title row")
            << TChange([](TFixture &f) { f.grid.horizontalHeader()->moveSection(2, 1); })
            << QStringLiteral("Brd_Length");
        // The last column has no neighbour on its right, so the current cell falls back to the
        // left one, Brd_Name.
        QTest::newRow("the current column hidden: to its shown neighbour")
            << TChange([](TFixture &f) { f.grid.SetColumnVisible(2, false); }) << QStringLiteral("Brd_Name");
        // Starts from the middle column, where both neighbours are shown, to fix the preference:
        // right before left.
        QTest::newRow("the current column hidden: the right neighbour first") << TChange([](TFixture &f) {
            f.grid.SetSelectedIndex(1);
            f.grid.SetColumnVisible(1, false);
        }) << QStringLiteral("Brd_Length");
        QTest::newRow("the data reread") << TChange([](TFixture &f) { f.grid.RefreshRows(); })
                                         << QStringLiteral("Brd_Length");
    }
    void currentCellStaysOnItsColumn()
    {
        QFETCH(TChange, change);
        QFETCH(QString, fieldName);
        TFixture f;
        // Moves off the first row, so a change that wrongly resets the current cell to row 0 is
        // noticed; the row must still be 1 and RecNo 2 at the end.
        f.table.Next();
        f.grid.SetSelectedIndex(2);
        QCOMPARE(f.grid.SelectedColumn()->FieldName(), QStringLiteral("Brd_Length"));
        change(f);
        QCOMPARE(f.grid.SelectedColumn()->FieldName(), fieldName);
        QVERIFY(!f.grid.isColumnHidden(f.grid.SelectedIndex()));
        QCOMPARE(f.grid.currentIndex().row(), 1);
        QCOMPARE(f.table.RecNo(), 2);
    }

    // Columns 1 and 2 form the run under "Мост". Hiding either one must leave the upper title over
    // the other, also when the hidden one is where the run begins.
    void upperTitleOverTheShownColumnsOfItsRun_data()
    {
        QTest::addColumn<int>("hidden"); // -1: none
        QTest::newRow("all shown") << -1;
        QTest::newRow("first of the run hidden") << 1;
        QTest::newRow("last of the run hidden") << 2;
    }
    void upperTitleOverTheShownColumnsOfItsRun()
    {
        QFETCH(int, hidden);
        TFixture f;
        if (hidden >= 0)
            f.grid.SetColumnVisible(hidden, false);
        QVERIFY(f.grid.HasTwoLevelTitles());
        QHeaderView *header = f.grid.horizontalHeader();
        const QImage image = header->viewport()->grab().toImage();
        // Half the header is the upper title line; the 2 pixels less keep the scan clear of the
        // border with the lower line.
        const int upperBottom = header->height() / 2 - 2;
        for (int column = 1; column <= 2; ++column) {
            if (column == hidden)
                continue;
            // An upper cell is drawn (frame and text) where nothing would leave one plain colour.
            QSet<QRgb> colours;
            const int left = header->sectionViewportPosition(column);
            // Scans the inside of the upper cell, leaving out its outermost pixels at the top and
            // sides. More than one colour means that something was drawn there.
            for (int y = 1; y < upperBottom; ++y)
                for (int x = left + 1; x < left + header->sectionSize(column) - 1; ++x)
                    colours.insert(image.pixel(x, y));
            QVERIFY2(colours.size() > 1, qPrintable(QStringLiteral("column %1").arg(column)));
        }
    }

    // Covers two uses of the title row: a click, which reports just for a column with a title
    // button, and a drag, which must reorder the column list.
    void titleClickAndMovedColumn()
    {
        TFixture f;
        QList<int> clicked;
        f.grid.OnTitleBtnClick.Set(&f.grid, [&](TDBGridEh *, int column, TColumnEh *) { clicked << column; });
        QList<QPair<int, int>> moved;
        f.grid.OnColumnMoved.Set(&f.grid, [&](TDBGridEh *, int from, int to) { moved << qMakePair(from, to); });
        QHeaderView *header = f.grid.horizontalHeader();
        const auto click = [&](int column) {
            // Aims 5 pixels inside the left edge and 4 above the bottom, which is the lower title
            // line when the titles have two levels.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() - 4));
        };
        click(0);
        QVERIFY(clicked.isEmpty()); // no title button
        f.grid.Column(0)->Title.TitleButton = true;
        const int rowBefore = f.table.RecNo();
        click(0);
        QCOMPARE(clicked, QList<int>({0}));
        // A click on a title must not move the dataset's cursor.
        QCOMPARE(f.table.RecNo(), rowBefore);
        // A column dragged in the title row moves in the column list too.
        header->moveSection(0, 2);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first(), qMakePair(0, 2));
        QCOMPARE(f.grid.Column(2)->FieldName(), QStringLiteral("Brd_No"));
        // The column list itself was reordered, so the header's visual and logical order must
        // agree again. If the header kept its own shift as well, the move would apply twice.
        QCOMPARE(header->logicalIndex(2), 2);
    }

    // The last column is the row count just after the Down key: two rows plus the new one, or
    // still two where appending is not allowed.
    void fixedRowSetRefusesInsertAndDelete_data()
    {
        QTest::addColumn<int>("operations");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("free") << int(alopInsertEh | alopUpdateEh | alopDeleteEh | alopAppendEh) << 3;
        QTest::newRow("fixed") << int(alopUpdateEh) << 2;
    }

    void fixedRowSetRefusesInsertAndDelete()
    {
        QFETCH(int, operations);
        QFETCH(int, rowsAfter);
        TFixture f(2);
        TAnswerer answerer;
        // Queues a "yes" for the delete question. Asked later tells whether the question was put
        // at all.
        answerer.Answers << IDYES;
        f.grid.SetEditing(true);
        f.grid.AllowedOperations = operations;
        f.grid.setFocus();
        // Down on the last row appends.
        f.table.Last();
        QTest::keyClick(&f.grid, Qt::Key_Down);
        QCOMPARE(f.table.DisplayRowCount(), rowsAfter);
        // Drops the row begun by the Down key, so the deletion below starts from two records in
        // both cases.
        f.table.Cancel();
        // Ctrl+Delete asks, then deletes.
        QTest::keyClick(&f.grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.table.RecordCount(), operations == alopUpdateEh ? 2 : 1);
        // Where deleting is not allowed the key must do nothing, which includes not asking the
        // user first.
        QCOMPARE(answerer.Asked.size(), operations == alopUpdateEh ? 0 : 1);
    }

    void editingInPlaceWritesTheField()
    {
        TFixture f(2);
        f.grid.SetEditing(true);
        const QModelIndex index = f.grid.model()->index(0, 1);
        QVERIFY(f.grid.model()->flags(index) & Qt::ItemIsEditable);
        // Writing through the model puts the dataset into its edit state without posting; the test
        // posts it before reading the text back.
        QVERIFY(f.grid.model()->setData(index, QStringLiteral("Новый"), Qt::EditRole));
        QCOMPARE(f.table.State(), dsEdit);
        f.table.Post();
        QCOMPARE(f.grid.Column(1)->DisplayText(0), QStringLiteral("Новый"));
        // A read-only grid edits nothing; another row than the current cannot be edited.
        QVERIFY(!(f.grid.model()->flags(f.grid.model()->index(1, 1)) & Qt::ItemIsEditable));
        f.grid.SetReadOnly(true);
        QVERIFY(!(f.grid.model()->flags(index) & Qt::ItemIsEditable));
    }

    // The hook is given a display row, and reading the column's text for that row must give that
    // row's own value, though the dataset's cursor stays on the first record.
    void cellHooksSeeTheRow()
    {
        TFixture f(3);
        QStringList seen;
        f.grid.OnGetCellParams.Set(&f.grid,
                                   [&](TDBGridEh *, int row, TColumnEh *column, TGridDrawState, QFont &, QColor &) {
                                       if (column->FieldName() == QStringLiteral("Brd_Name"))
                                           seen << column->DisplayText(row);
                                   });
        f.grid.grab();
        // A cell may be painted more than once and in any order, so duplicates are removed and the
        // names sorted before comparing.
        seen.removeDuplicates();
        seen.sort();
        QCOMPARE(seen, QStringList({QStringLiteral("Мост 1"), QStringLiteral("Мост 2"), QStringLiteral("Мост 3")}));
    }

    // The model behind the grid keeps the item-model contract through what a dataset does.
    void modelKeepsTheContract_data()
    {
        QTest::addColumn<TChange>("change");
        QTest::newRow("close and reopen") << TChange([](TFixture &f) {
            f.table.Close();
            f.table.Open();
        });
        QTest::newRow("scroll") << TChange([](TFixture &f) {
            f.table.Next();
            f.table.Last();
            f.table.MoveBy(-2);
            f.table.First();
            f.grid.setCurrentIndex(f.grid.model()->index(3, 2));
        });
        QTest::newRow("insert and post") << TChange([](TFixture &f) {
            f.table.SetRecNo(2);
            f.table.Insert();
            f.Field("Brd_No")->SetAsInteger(10);
            f.Field("Brd_Name")->SetAsString(QStringLiteral("Новый"));
            f.table.Post();
        });
        QTest::newRow("append and cancel") << TChange([](TFixture &f) {
            f.table.Append();
            f.Field("Brd_Name")->SetAsString(QStringLiteral("Отменённый"));
            f.table.Cancel();
        });
        QTest::newRow("edit and post") << TChange([](TFixture &f) {
            f.table.SetRecNo(3);
            f.table.Edit();
            f.Field("Brd_Length")->SetAsFloat(99);
            f.table.Post();
        });
        QTest::newRow("edit in place") << TChange([](TFixture &f) {
            f.grid.SetEditing(true);
            QAbstractItemModel *model = f.grid.model();
            // QVERIFY returns from the function it stands in, so a failure here ends the change
            // function and not the test slot.
            QVERIFY(model->setData(model->index(0, 1), QStringLiteral("Правка"), Qt::EditRole));
            f.table.Post();
        });
        QTest::newRow("delete every row") << TChange([](TFixture &f) {
            // Starts in the middle, so rows go away from inside the list as well as from its end.
            // The append afterwards covers the step from no rows to the first one.
            f.table.SetRecNo(3);
            while (!f.table.IsEmpty())
                f.table.Delete();
            f.table.Append();
            f.table.Post();
        });
        QTest::newRow("filter on and off") << TChange([](TFixture &f) {
            f.table.OnFilterRecord = [](TDataSet *dataSet) {
                // Keeps the odd numbers 1, 3 and 5, so two rows leave the view and return when the
                // filter is switched off.
                return dataSet->FieldByName(QStringLiteral("Brd_No"))->AsInteger() % 2 == 1;
            };
            f.table.SetFiltered(true);
            f.table.Last();
            f.table.SetFiltered(false);
        });
        QTest::newRow("a walk with the controls disabled") << TChange([](TFixture &f) {
            f.table.DisableControls();
            f.table.Last();
            // One row is added and one deleted while the controls are disabled, so the count is 5
            // before and after although the rows differ. A grid that compared counts alone would
            // miss the change.
            f.table.Append();
            f.table.Post();
            f.table.First();
            f.table.Delete();
            f.table.EnableControls();
        });
        QTest::newRow("columns change") << TChange([](TFixture &f) {
            f.grid.Column(1)->SetVisible(false);
            f.grid.MoveColumn(0, 2);
            f.grid.AddColumn(QStringLiteral("Brd_No"), QStringLiteral("Ещё"));
            f.grid.ClearColumns();
            // A record change while there are no columns.
            f.table.Edit();
            f.Field("Brd_Name")->SetAsString(QStringLiteral("Без колонок"));
            f.table.Post();
            f.grid.AddColumnsFromFields();
        });
        QTest::newRow("data source dropped and set again") << TChange([](TFixture &f) {
            f.grid.SetDataSource(nullptr);
            f.grid.SetDataSource(&f.source);
        });
        QTest::newRow("refresh") << TChange([](TFixture &f) {
            f.table.SetRecNo(4);
            f.table.Refresh();
            f.grid.RefreshRows();
        });
        QTest::newRow("table emptied") << TChange([](TFixture &f) { f.table.EmptyTable(); });
    }
    void modelKeepsTheContract()
    {
        QFETCH(TChange, change);
        TFixture f;
        // Attached before the change so that it sees each signal the model sends; in QtTest mode a
        // broken rule fails the running test.
        QAbstractItemModelTester tester(f.grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        change(f);
        // A closed table must count as no rows, so its display row count is used just while it is
        // active.
        QCOMPARE(f.grid.model()->rowCount(), f.table.Active() ? f.table.DisplayRowCount() : 0);
    }

    // A grid built hidden over a closed table lays its columns out as a grid built shown would, whichever of the
    // first show and the first data comes first.
    void hiddenGridLaysOutItsColumnsOnFirstNeed_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("opened");
        QTest::newRow("shown") << true << false;
        QTest::newRow("data opened") << false << true;
        QTest::newRow("both") << true << true;
    }
    // Adds, hides and moves columns while the grid has neither been shown nor had data, then
    // triggers one or both. The layout checks below are the same for every case; just the row
    // count and current row depend on the data.
    void hiddenGridLaysOutItsColumnsOnFirstNeed()
    {
        QFETCH(bool, shown);
        QFETCH(bool, opened);
        TMemTable table;
        table.AddFieldDef(QStringLiteral("Brd_No"), ftInteger);
        table.AddFieldDef(QStringLiteral("Brd_Name"), ftString, 40);
        table.AddFieldDef(QStringLiteral("Brd_Length"), ftFloat);
        TDataSource source;
        source.SetDataSet(&table);
        TDBGridEh grid;
        grid.hide();
        grid.SetDataSource(&source);
        grid.AddColumn(QStringLiteral("Brd_No"), QStringLiteral("№"), 40);
        grid.AddColumn(QStringLiteral("Brd_Name"), QStringLiteral("Мост"), 120);
        grid.AddColumn(QStringLiteral("Brd_Length"), QStringLiteral("Длина"), 70)->SetVisible(false);
        // Puts Brd_Name first, so the expected widths are 120 and then 40. Width and visibility
        // must travel with their columns.
        grid.MoveColumn(1, 0);
        if (shown) {
            grid.resize(400, 300);
            grid.show();
        }
        if (opened) {
            table.Open();
            for (int i = 1; i <= 3; ++i) {
                table.Append();
                table.FieldByName(QStringLiteral("Brd_No"))->SetAsInteger(i);
                table.Post();
            }
            table.First();
            // Leaves the cursor on the second record, so the grid has to take over row 1 and not
            // simply settle on the first row. Without data the current row is -1.
            table.Next();
        }
        QCOMPARE(grid.model()->columnCount(), 3);
        QCOMPARE(grid.model()->rowCount(), opened ? 3 : 0);
        const QHeaderView *header = grid.horizontalHeader();
        // The hidden third column still counts as a section; it is hidden, not missing.
        QCOMPARE(header->count(), 3);
        QCOMPARE(header->sectionSize(0), 120);
        QCOMPARE(header->sectionSize(1), 40);
        QCOMPARE(grid.Column(0)->FieldName(), QStringLiteral("Brd_Name"));
        QVERIFY(!grid.isColumnHidden(0));
        QVERIFY(grid.isColumnHidden(2));
        QCOMPARE(grid.currentIndex().row(), opened ? 1 : -1);
    }

    // Closing must clear the marks as well as the rows, and the footer text must be empty. Taking
    // the source away afterwards leaves the grid with no dataset at all.
    void closedDataSetShowsNothing()
    {
        TFixture f;
        f.grid.MarkAll();
        f.table.Close();
        QCOMPARE(f.grid.model()->rowCount(), 0);
        QCOMPARE(f.grid.MarkedCount(), 0);
        QCOMPARE(f.grid.Column(0)->FooterText(), QString());
        f.grid.SetDataSource(nullptr);
        QCOMPARE(f.grid.DataSet(), nullptr);
    }
};

QTEST_MAIN(TestGrid)
#include "test_grid.moc"
