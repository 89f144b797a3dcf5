/*
 * Tests a data grid that draws one column as check images, the dialog that edits another grid's
 * columns, and the saving and loading of grid layouts. Two fixtures supply the data: one fills a
 * small table and attaches the check grid to it, the other builds the five-column grid the dialog
 * works on. Most dialog tests load a grid with SetGrid, change the rows of the dialog's list,
 * close it with done(), and then compare the target grid as text. The layout tests go one step
 * further and pass the bytes written from one grid to a second, freshly built one. Between the
 * check grid and the dialog come tests for returning a record to its visible row after the table
 * has been walked.
 */
#include "framework/dialogs/form_grid_property.h"
#include "framework/grid_tools/db_grid_check.h"
#include "framework/settings/grids_columns.h"
#include "platform/ui/image_list.h"
#include "platform/ui/modal.h"
#include "test_support.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Pure red and pure green differ from each other and from the white test canvas, so a single pixel
// tells which image was painted.
const QRgb Unchecked = qRgb(255, 0, 0);
const QRgb Checked = qRgb(0, 255, 0);

// The 8 by 8 size has to match the size the fixture gives its image list.
QPixmap Solid(QRgb colour)
{
    QPixmap image(8, 8);
    image.fill(QColor(colour));
    return image;
}

// The check grid with its drawing open to the test.
class TTestCheckGrid : public TDBGridCheck
{
public:
    using TDBGridCheck::DrawDataCell;
};

// Rows of (Show, Mark): the grid shows Name and Mark; Mark is the check of the rows whose Show is true.
struct TCheckFixture
{
    // Members are destroyed in reverse order, so the grid goes first and the images, source and
    // table it points to are still alive at that moment. Keep Grid after them when reordering.
    TMemTable Table;
    TDataSource Source;
    TImageList Images{8, 8};
    TTestCheckGrid Grid;
    // The table owns the fields, since AddField takes them as unique_ptr. These are plain pointers
    // into it and must not be deleted here.
    TIntegerField *Id = nullptr;
    TStringField *Name = nullptr;
    TBooleanField *Show = nullptr;
    TIntegerField *Mark = nullptr;

    // Each pair gives one record as (Show, Mark). Mark is a QVariant, so a row could also be given
    // without a value.
    explicit TCheckFixture(const QList<QPair<bool, QVariant>> &rows)
    {
        Id = Table.AddField(std::make_unique<TIntegerField>(QStringLiteral("Id")));
        Name = Table.AddField(std::make_unique<TStringField>(QStringLiteral("Name"), 20));
        Show = Table.AddField(std::make_unique<TBooleanField>(QStringLiteral("Show")));
        Mark = Table.AddField(std::make_unique<TIntegerField>(QStringLiteral("Mark")));
        Table.Open();
        // Id and Name count from 1, so before any deletion a record's Id equals its record number.
        // The row-keeping test relies on Id still naming the same record once record numbers have
        // shifted.
        for (int i = 0; i < rows.size(); ++i) {
            Table.Append();
            Id->SetAsInteger(i + 1);
            Name->SetAsString(QStringLiteral("Row %1").arg(i + 1));
            Show->SetAsBoolean(rows[i].first);
            Mark->SetValue(rows[i].second);
            Table.Post();
        }
        // Posting leaves the table on the last record added, so it is rewound to let every test
        // start on the first row.
        Table.First();
        Source.SetDataSet(&Table);
        // The order matters: index 0 must be the unchecked image and index 1 the checked one,
        // because CheckImageIndex returns exactly these numbers.
        Images.Add(Solid(Unchecked));
        Images.Add(Solid(Checked));
        Grid.SetDataSource(&Source);
        Grid.SetEditing(true);
        // Name becomes column 0 and Mark column 1. The tests address cells by these positions, so
        // a column added in front would shift them all.
        Grid.AddColumn(QStringLiteral("Name"), QStringLiteral("Name"), 100);
        Grid.AddColumn(QStringLiteral("Mark"), QStringLiteral("Mark"), 60);
        // With the test field, the check field and the image list all set, Mark cells of rows with
        // Show true become check cells. The tests below take these settings away one at a time.
        Grid.SetTestField(Show);
        Grid.SetCheckField(Mark);
        Grid.SetCheckImageList(&Images);
    }

    // Clicks and visible row counts need a window that has really been laid out. The result is
    // false when the window is not exposed in time, so callers wrap the call in QVERIFY.
    bool ShowGrid()
    {
        Grid.resize(300, 200);
        Grid.show();
        return QTest::qWaitForWindowExposed(&Grid);
    }

    // The row counts from 0 while RecNo counts from 1: the second record is MarkOf(1) but RecNo 2.
    QVariant MarkOf(int row) const { return Table.RowValue(row, Mark); }
};

// The list grid the dialog edits: five columns, the first counting records in its footer.
struct TTargetGrid
{
    // As in the check fixture, the grid is declared last so that it is destroyed before its source
    // and table.
    TMemTable Table;
    TDataSource Source;
    TDBGridEh Grid;

    // The footer type of the first column is a parameter because it decides whether the dialog
    // offers the footer checkbox at all.
    explicit TTargetGrid(TFooterValueType firstFooter = fvtCount)
    {
        for (const char *name : {"No", "Name", "Road", "Length", "Year"})
            Table.AddField(std::make_unique<TStringField>(QString::fromLatin1(name), 20));
        Table.Open();
        Source.SetDataSet(&Table);
        // The second grid in the layout tests gets this same object name, so bytes saved from one
        // TTargetGrid can be loaded into another.
        Grid.setObjectName(QStringLiteral("GridBridges"));
        Grid.SetDataSource(&Source);
        Grid.AddColumn(QStringLiteral("No"), QStringLiteral("№"))->Footer.ValueType = firstFooter;
        Grid.AddColumn(QStringLiteral("Name"), QStringLiteral("Название"));
        Grid.AddColumn(QStringLiteral("Road"), QStringLiteral("Дорога"));
        Grid.AddColumn(QStringLiteral("Length"), QStringLiteral("Длина"));
        // One column starts hidden, so the tests also cover a row whose visible value is 0, and
        // turning it on is a real change.
        Grid.AddColumn(QStringLiteral("Year"), QStringLiteral("Год постройки"))->SetVisible(false);
    }
};

// "field:title:visible" for every column of the grid, in order.
QStringList Layout(const TDBGridEh &grid)
{
    // A grid with only the first column would give the single entry "No:№:1". Position, title and
    // visibility are all in the text, so one comparison of lists covers the whole layout.
    QStringList layout;
    for (int i = 0; i < grid.ColumnCount(); ++i)
        layout << grid.ColumnFieldName(i) + u':' + grid.ColumnTitle(i) + u':'
                      + QString::number(grid.ColumnVisible(i) ? 1 : 0);
    return layout;
}

// The same for the rows of the dialog's list, with the row number first.
QStringList Rows(const TFormGridProperty &form)
{
    // The number printed is the stored RecNo field and not the loop index, so a move that swapped
    // rows without renumbering them would show up in the comparison.
    QStringList rows;
    TMemTable *table = form.MemTblColumns;
    for (int row = 0; row < table->DisplayRowCount(); ++row)
        rows << table->RowValue(row, form.MemTblColumnsRecNo).toString() + u'.'
                    + table->RowValue(row, form.MemTblColumnsFieldName).toString() + u':'
                    + table->RowValue(row, form.MemTblColumnsDisplayLabel).toString() + u':'
                    + table->RowValue(row, form.MemTblColumnsVisible).toString();
    return rows;
}

// The literals hold Cyrillic text and are read as UTF-8. The Latin-1 conversion used for the field
// names would garble them.
QStringList Strings(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result << QString::fromUtf8(item);
    return result;
}

// Writes the field directly instead of through the grid's check, so the rules of ToggleCheck do
// not apply. The list is left standing on recNo, and callers that need another row must move there
// afterwards.
void SetVisibleAt(TFormGridProperty &form, int recNo, int visible)
{
    form.MemTblColumns->SetRecNo(recNo);
    form.MemTblColumns->Edit();
    form.MemTblColumnsVisible->SetAsInteger(visible);
    form.MemTblColumns->Post();
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot with the same name plus "_data"
// first, to supply its rows. Every data row is a separate run with newly built fixtures.
class TestGridProperty : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode sends the standard settings and data paths to separate locations, so a run does
    // not touch the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after each test and each data row, also after a failed one. It drops a runner whose
    // lambda holds references to locals of the test that has just ended.
    void cleanup() { SetModalRunner({}); }

    // ---- The check grid ----

    void checkValueRules_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("image");
        QTest::addColumn<int>("toggled");
        QTest::newRow("0 unchecked, toggles on") << QVariant(0) << 0 << 1;
        QTest::newRow("1 checked, toggles off") << QVariant(1) << 1 << 0;
        QTest::newRow("5 checked, toggles to 0") << QVariant(5) << 1 << 0;
        // The image and the toggle follow different rules: a value is drawn checked only above
        // zero, but any value other than zero toggles to 0. So -3 looks unchecked, and the first
        // toggle still gives 0 and not 1.
        QTest::newRow("negative unchecked, becomes 0") << QVariant(-3) << 0 << 0;
        // A missing value counts as zero on both sides: the unchecked image, and 1 after a toggle.
        QTest::newRow("no value unchecked, toggles on") << QVariant() << 0 << 1;
    }
    void checkValueRules()
    {
        QFETCH(QVariant, value);
        QFETCH(int, image);
        QFETCH(int, toggled);
        QCOMPARE(CheckImageIndex(value), image);
        QCOMPARE(ToggledCheckValue(value), toggled);
    }

    void checkCellIsDrawnAsItsImage_data()
    {
        QTest::addColumn<bool>("show");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("colour"); // 0 unchecked image, 1 checked image, -1 no image
        QTest::newRow("5 draws checked") << true << QVariant(5) << 1;
        QTest::newRow("1 draws checked") << true << QVariant(1) << 1;
        QTest::newRow("0 draws unchecked") << true << QVariant(0) << 0;
        QTest::newRow("-2 draws unchecked") << true << QVariant(-2) << 0;
        // Mark is 1 here, so only the false test field keeps the image from being drawn.
        QTest::newRow("test field false: an ordinary cell") << false << QVariant(1) << -1;
    }
    void checkCellIsDrawnAsItsImage()
    {
        QFETCH(bool, show);
        QFETCH(QVariant, value);
        QFETCH(int, colour);
        TCheckFixture f({{show, value}});
        // The arguments are row and column, both from 0: the Mark cell is a check when an image is
        // expected, and the Name cell beside it never is.
        QCOMPARE(f.Grid.IsCheckCell(0, 1), colour >= 0);
        QVERIFY(!f.Grid.IsCheckCell(0, 0));
        // An 8 by 8 image centred on 40 by 20 covers x 16 to 23 and y 6 to 13. Pixel (20, 10) is
        // therefore inside the image and (1, 1) is well outside it.
        QImage canvas(40, 20, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are read from the canvas.
            QPainter painter(&canvas);
            QVERIFY(f.Grid.DrawDataCell(&painter, canvas.rect(), 0, 1, 0));
        }
        const QRgb centre = canvas.pixel(20, 10);
        // An ordinary cell may put text or background at the centre, so the test only demands that
        // neither image colour appears.
        if (colour < 0) {
            QVERIFY(centre != Checked && centre != Unchecked);
            QVERIFY(canvas.pixel(1, 1) != Checked && canvas.pixel(1, 1) != Unchecked);
        } else {
            QCOMPARE(centre, colour ? Checked : Unchecked);
            // Filled around the centred image.
            QVERIFY(canvas.pixel(1, 1) != Checked && canvas.pixel(1, 1) != Unchecked);
        }
    }

    void withoutImageListNothingIsACheckCell()
    {
        TCheckFixture f({{true, 1}});
        f.Grid.SetCheckImageList(nullptr);
        QVERIFY(!f.Grid.IsCheckCell(0, 1));
        // The image list is put back before the test field is removed, so the second check can
        // only fail because of the missing field.
        f.Grid.SetCheckImageList(&f.Images);
        f.Grid.SetTestField(nullptr);
        QVERIFY(!f.Grid.IsCheckCell(0, 1));
    }

    void clickTogglesTheCheck_data()
    {
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("5 toggles to 0") << true << false << 1 << QVariant(0);
        QTest::newRow("read-only check field changes nothing") << true << true << 1 << QVariant(5);
        // Show is false for the clicked row, so the cell is an ordinary one and the click only
        // selects it.
        QTest::newRow("row without a check changes nothing") << false << false << 1 << QVariant(5);
        QTest::newRow("another column changes nothing") << true << false << 0 << QVariant(5);
    }
    void clickTogglesTheCheck()
    {
        QFETCH(bool, show);
        QFETCH(bool, readOnly);
        QFETCH(int, column);
        QFETCH(QVariant, expected);
        // The middle row is clicked, and the rows around it hold 0 and 1, so a toggle landing on a
        // neighbour would be noticed.
        TCheckFixture f({{true, 0}, {show, 5}, {true, 1}});
        // Read-only is set after the fixture has filled the table, since the fixture writes Mark
        // through this same field.
        f.Mark->SetReadOnly(readOnly);
        QVERIFY(f.ShowGrid());
        QTest::mouseClick(f.Grid.viewport(), Qt::LeftButton, {}, f.Grid.CellRect(1, column).center());
        // The click makes the row current in every case, also when nothing is toggled.
        QCOMPARE(f.Table.RecNo(), 2);
        QCOMPARE(f.MarkOf(1).toInt(), expected.toInt());
        // The toggle must post its change at once. A record left in edit state would fail here
        // even with the right value.
        QCOMPARE(f.Table.State(), dsBrowse);
        QCOMPARE(f.MarkOf(0).toInt(), 0);
        QCOMPARE(f.MarkOf(2).toInt(), 1);
    }

    void secondClickTogglesBack()
    {
        TCheckFixture f({{true, 0}});
        QVERIFY(f.ShowGrid());
        // Toggling must not move or scroll the row, as the second click goes to the same point and
        // has to find the same cell.
        const QPoint cell = f.Grid.CellRect(0, 1).center();
        QTest::mouseClick(f.Grid.viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(f.MarkOf(0).toInt(), 1);
        QTest::mouseClick(f.Grid.viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(f.MarkOf(0).toInt(), 0);
    }

    void keysOnACheckCell_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("Space toggles") << int(Qt::Key_Space) << QStringLiteral(" ") << 0;
        QTest::newRow("Backspace is ignored") << int(Qt::Key_Backspace) << QStringLiteral("\b") << 5;
        // A digit would normally start editing a cell with itself as the first character. On a
        // check cell it must neither open an editor nor replace the 5.
        QTest::newRow("a digit does not edit") << int(Qt::Key_7) << QStringLiteral("7") << 5;
    }
    void keysOnACheckCell()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, expected);
        TCheckFixture f({{true, 5}});
        QVERIFY(f.ShowGrid());
        // Keys act on the selected cell, so the selection is first moved to the Mark column.
        f.Grid.SetSelectedIndex(1);
        // The event is built by hand so that it carries exactly the text of the data row, and
        // sendEvent delivers it before returning.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&f.Grid, &press);
        QCOMPARE(f.MarkOf(0).toInt(), expected);
        QCOMPARE(f.Table.State(), dsBrowse);
        // The grid may have no editor yet or may keep a hidden one. Both are fine, only a visible
        // one is wrong.
        const QLineEdit *editor = f.Grid.findChild<QLineEdit *>();
        QVERIFY(!editor || !editor->isVisible());
    }

    void spaceOnAReadOnlyCheckChangesNothing()
    {
        TCheckFixture f({{true, 1}});
        f.Mark->SetReadOnly(true);
        QVERIFY(f.ShowGrid());
        f.Grid.SetSelectedIndex(1);
        QTest::keyClick(&f.Grid, Qt::Key_Space);
        QCOMPARE(f.MarkOf(0).toInt(), 1);
        // The value alone would not show a record that was put into edit state and never posted,
        // so the state is compared too.
        QCOMPARE(f.Table.State(), dsBrowse);
    }

    void checkCellNeverOpensTheEditor()
    {
        TCheckFixture f({{true, 1}, {false, 1}});
        const QAbstractItemModel *model = f.Grid.model();
        // Item views look at this flag before they open an editor, so clearing it for check cells
        // blocks every way of starting an edit.
        QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
        QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
        // The second record has Show false, which makes its Mark cell an ordinary editable one.
        // The table moves there first, so the question is asked about the current row.
        f.Table.Next();
        QVERIFY(model->flags(model->index(1, 1)) & Qt::ItemIsEditable);
    }

    void freedFieldsAndImagesAreForgotten()
    {
        TCheckFixture f({{true, 1}});
        // A second table owns these fields, so they can be freed while the grid and its own table
        // live on.
        auto other = std::make_unique<TMemTable>();
        TBooleanField *test = other->AddField(std::make_unique<TBooleanField>(QStringLiteral("T")));
        TIntegerField *check = other->AddField(std::make_unique<TIntegerField>(QStringLiteral("C")));
        other->Open();
        f.Grid.SetTestField(test);
        f.Grid.SetCheckField(check);
        QCOMPARE(f.Grid.TestField(), test);
        other->Close();
        // Clearing the fields destroys them, and the grid has to drop both pointers by itself.
        // Otherwise the next paint would read freed memory.
        other->ClearFields();
        QCOMPARE(f.Grid.TestField(), nullptr);
        QCOMPARE(f.Grid.CheckField(), nullptr);

        TIntegerField *again = other->AddField(std::make_unique<TIntegerField>(QStringLiteral("C")));
        f.Grid.SetCheckField(again);
        QCOMPARE(f.Grid.CheckField(), again);
        // The second way to lose a field: the whole table is destroyed without being closed or
        // cleared first.
        other.reset();
        QCOMPARE(f.Grid.CheckField(), nullptr);

        auto images = std::make_unique<TImageList>(8, 8);
        f.Grid.SetCheckImageList(images.get());
        QCOMPARE(f.Grid.CheckImageList(), images.get());
        // The image list is not owned by the grid either, and destroying it must reset the grid's
        // pointer in the same way.
        images.reset();
        QCOMPARE(f.Grid.CheckImageList(), nullptr);
    }

    // ---- Keeping the record on its row ----

    void rowRestoreMoves_data()
    {
        // The expected moves follow one sum: n is the data rows (visible minus footer, at least 1)
        // minus the 1-based grid row, and not below 0. Forward is the smaller of n and the records
        // after. If the two are equal, the way back is left to the caller and Returned is n; if
        // not, BackAtOnce is true and Returned is 0.
        QTest::addColumn<int>("visibleRows");
        QTest::addColumn<int>("footerRows");
        QTest::addColumn<int>("gridRow");
        QTest::addColumn<int>("recordsAfter");
        QTest::addColumn<int>("forward");
        QTest::addColumn<bool>("backAtOnce");
        QTest::addColumn<int>("returned");
        // 10 rows minus row 4 gives n = 6, equal to the 6 records after, so the 6 steps back are
        // returned to the caller.
        QTest::newRow("n equals the records after") << 10 << 0 << 4 << 6 << 6 << false << 6;
        QTest::newRow("fewer than the records after") << 10 << 0 << 4 << 20 << 6 << true << 0;
        QTest::newRow("more than the records after") << 10 << 0 << 4 << 2 << 2 << true << 0;
        // The footer takes one of the 10 rows, so n is 9 - 4 = 5 and matches the 5 records after.
        QTest::newRow("footer rows are not data rows") << 10 << 1 << 4 << 5 << 5 << false << 5;
        // 1 visible row minus 1 footer row would leave no data row. It is raised to 1, so n is 1 -
        // 1 = 0.
        QTest::newRow("at least one data row") << 1 << 1 << 1 << 0 << 0 << false << 0;
        // 3 - 5 is negative and becomes 0, so there is no move forward. As 0 differs from the 4
        // records after, the move back is flagged at once with nothing to return.
        QTest::newRow("remembered row below the data rows") << 3 << 0 << 5 << 4 << 0 << true << 0;
        QTest::newRow("last record on the bottom row") << 10 << 0 << 10 << 0 << 0 << false << 0;
    }
    void rowRestoreMoves()
    {
        QFETCH(int, visibleRows);
        QFETCH(int, footerRows);
        QFETCH(int, gridRow);
        QFETCH(int, recordsAfter);
        QFETCH(int, forward);
        QFETCH(bool, backAtOnce);
        QFETCH(int, returned);
        const TRowRestoreMoves moves = RowRestoreMoves(visibleRows, footerRows, gridRow, recordsAfter);
        QCOMPARE(moves.Forward, forward);
        QCOMPARE(moves.BackAtOnce, backAtOnce);
        QCOMPARE(moves.Returned, returned);
    }

    void recordStaysOnItsRowAroundAWalk_data()
    {
        QTest::addColumn<int>("top"); // first record shown (0-based); -1: scrolled to the end
        QTest::addColumn<int>("row"); // visible row of the record; -1: the bottom row
        QTest::addColumn<bool>("footer");
        QTest::addColumn<int>("removed"); // records before it deleted during the walk
        // The columns are the first record shown, the visible row, the footer and the number of
        // deletions. The special value -1 is resolved in the test, once the real number of visible
        // rows is known.
        QTest::newRow("middle") << 20 << 3 << false << 0;
        QTest::newRow("top row") << 20 << 0 << false << 0;
        QTest::newRow("bottom row") << 20 << -1 << false << 0;
        QTest::newRow("with a footer") << 20 << 3 << true << 0;
        QTest::newRow("scrolled to the end") << -1 << 2 << false << 0;
        QTest::newRow("scrolled to the end, footer") << -1 << 2 << true << 0;
        QTest::newRow("record moved up by the walk") << 20 << 3 << false << 10;
        QTest::newRow("record moved up, bottom row, footer") << 30 << -1 << true << 10;
    }
    void recordStaysOnItsRowAroundAWalk()
    {
        QFETCH(int, top);
        QFETCH(int, row);
        QFETCH(bool, footer);
        QFETCH(int, removed);
        QList<QPair<bool, QVariant>> rows;
        for (int i = 0; i < 100; ++i)
            rows << qMakePair(true, QVariant(i % 2));
        TCheckFixture f(rows);
        f.Grid.SetFooterRowCount(footer ? 1 : 0);
        QVERIFY(f.ShowGrid());
        const int visible = f.Grid.VisibleRowCount();
        // More than four rows must fit, so that visible row 3 exists and is not also the bottom
        // row.
        QVERIFY(visible > 4);
        if (top < 0)
            top = 100 - visible;
        if (row < 0)
            row = visible - 1;
        // RecNo counts from 1 while top and row count from 0: top 20 and row 3 give record 24.
        f.Table.SetRecNo(top + row + 1);
        f.Grid.SetCurrentVisibleRow(row);
        QCOMPARE(f.Grid.CurrentVisibleRow(), row);
        // The record is remembered by Id because deletions shift record numbers: after 10
        // deletions record 24 is number 14, but its Id is still 24.
        const int id = f.Id->AsInteger();

        // The position is saved while the grid still follows the table. Once controls are
        // disabled, the grid no longer tracks the current record.
        f.Grid.SaveRowPosition();
        f.Table.DisableControls();
        // The empty body is intended, since visiting every record is the walk that would otherwise
        // lose the row.
        for (f.Table.First(); !f.Table.Eof(); f.Table.Next()) {
        }
        // Going back to the first record makes every deletion fall before the remembered one,
        // which stands at 24 or later in the rows that delete.
        for (f.Table.First(); removed > 0; --removed)
            f.Table.Delete();
        QVERIFY(f.Table.Locate(QStringLiteral("Id"), id));
        // The restore runs with controls still disabled and after the record has been located
        // again, because it counts from the current record.
        const int back = f.Grid.RestoreRowPosition();
        f.Table.EnableControls();
        // The steps returned by the restore are undone only after controls are enabled, so that
        // the grid sees the move back and puts the record on its old row.
        f.Table.MoveBy(-back);

        QCOMPARE(f.Id->AsInteger(), id);
        QCOMPARE(f.Grid.CurrentVisibleRow(), row);
    }

    // ---- The dialog ----

    void loadsTheGridLayout()
    {
        TTargetGrid target;
        // Titles are switched off and the other two options on, so a checkbox that did not follow
        // the grid would show a wrong state.
        target.Grid.SetShowTitles(false);
        target.Grid.SetFooterRowCount(1);
        target.Grid.SetAutoFitColWidths(true);
        TFormGridProperty form;
        form.SetGrid(&target.Grid);
        QCOMPARE(form.objectName(), QStringLiteral("FormGridProperty"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Свойства таблицы"));
        QCOMPARE(Rows(form), Strings({"1.No:№:1", "2.Name:Название:1", "3.Road:Дорога:1", "4.Length:Длина:1",
                                      "5.Year:Год постройки:0"}));
        // Filling the list must not leave it on its last record: the dialog opens on the first
        // column.
        QCOMPARE(form.MemTblColumns->RecNo(), 1);
        QVERIFY(!form.CheckShowTitle->isChecked());
        QVERIFY(form.CheckShowFooter->isEnabled());
        QVERIFY(form.CheckShowFooter->isChecked());
        QVERIFY(form.CheckFitColWidths->isChecked());
        // Only updating is allowed, which is what keeps keys from adding or deleting rows in the
        // list.
        QCOMPARE(form.DBGridColumns->AllowedOperations, int(alopUpdateEh));
        QCOMPARE(form.DBGridColumns->CheckField(), form.MemTblColumnsVisible);
        QCOMPARE(form.DBGridColumns->TestField(), form.MemTblColumnsAlwaysTrue);
        QCOMPARE(form.DBGridColumns->property("HelpContext").toInt(), 10064);
        QCOMPARE(form.ToolBtnUp->text(), QStringLiteral("Вверх"));
        QCOMPARE(form.ToolBtnUp->toolTip(), QStringLiteral("Переместить вверх"));
        QCOMPARE(form.ToolBtnDown->property("Tag").toInt(), 10063);
        // The field name stays in the table, where Rows reads it, but it is not shown to the user
        // as a column.
        QVERIFY(!form.DBGridColumns->FindColumn(QStringLiteral("FieldName")));
        // Every row has a check in column 2, also the first row, whose check refuses to toggle,
        // and the row of the hidden column.
        for (int row = 0; row < 5; ++row)
            QVERIFY(form.DBGridColumns->IsCheckCell(row, 2));
    }

    void upAndDownFollowTheRow_data()
    {
        QTest::addColumn<int>("recNo");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("visibilityFixed");
        // The first row is fixed: it cannot move in either direction and its visibility cannot be
        // changed.
        QTest::newRow("row 1") << 1 << false << false << true;
        // Row 2 may not go up, because that would push the fixed first row out of its place.
        QTest::newRow("row 2") << 2 << false << true << false;
        QTest::newRow("row 3") << 3 << true << true << false;
        QTest::newRow("row 4 (last but one)") << 4 << true << true << false;
        QTest::newRow("row 5 (last)") << 5 << true << false << false;
    }
    void upAndDownFollowTheRow()
    {
        QFETCH(int, recNo);
        QFETCH(bool, up);
        QFETCH(bool, down);
        QFETCH(bool, visibilityFixed);
        TTargetGrid target;
        TFormGridProperty form;
        form.SetGrid(&target.Grid);
        form.MemTblColumns->SetRecNo(recNo);
        QCOMPARE(form.ToolBtnUp->isEnabled(), up);
        QCOMPARE(form.ToolBtnDown->isEnabled(), down);
        const int before = form.MemTblColumnsVisible->AsInteger();
        // ToggleCheck reports whether it changed anything. The next line confirms the answer
        // against the stored value, which must stay the same exactly when the toggle was refused.
        QCOMPARE(form.DBGridColumns->ToggleCheck(), !visibilityFixed);
        QCOMPARE(form.MemTblColumnsVisible->AsInteger() == before, visibilityFixed);
    }

    void moveSwapsWithTheNeighbour_data()
    {
        QTest::addColumn<int>("recNo");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("current");
        // The columns change places while the numbers stay in order, and the current record
        // follows the moved column from row 3 to row 2.
        QTest::newRow("up from row 3") << 3 << true
                                       << Strings({"1.No:№:1", "2.Road:Дорога:1", "3.Name:Название:1",
                                                   "4.Length:Длина:1", "5.Year:Год постройки:0"})
                                       << 2;
        // The hidden Year column moves up to row 4 and takes its 0 along, so visibility belongs to
        // the column and not to the position.
        QTest::newRow("down from row 4") << 4 << false
                                         << Strings({"1.No:№:1", "2.Name:Название:1", "3.Road:Дорога:1",
                                                     "4.Year:Год постройки:0", "5.Length:Длина:1"})
                                         << 5;
        // Nothing changes, and the current record stays on row 2.
        QTest::newRow("up from row 2 refused") << 2 << true
                                               << Strings({"1.No:№:1", "2.Name:Название:1", "3.Road:Дорога:1",
                                                           "4.Length:Длина:1", "5.Year:Год постройки:0"})
                                               << 2;
        QTest::newRow("down from the last refused") << 5 << false
                                                    << Strings({"1.No:№:1", "2.Name:Название:1", "3.Road:Дорога:1",
                                                                "4.Length:Длина:1", "5.Year:Год постройки:0"})
                                                    << 5;
    }
    void moveSwapsWithTheNeighbour()
    {
        QFETCH(int, recNo);
        QFETCH(bool, up);
        QFETCH(QStringList, rows);
        QFETCH(int, current);
        TTargetGrid target;
        TFormGridProperty form;
        form.SetGrid(&target.Grid);
        form.MemTblColumns->SetRecNo(recNo);
        // The handlers are called directly, which bypasses the disabled state of the buttons. The
        // refusals must therefore hold in the handlers too.
        if (up)
            form.ToolBtnUpClick();
        else
            form.ToolBtnDownClick();
        QCOMPARE(Rows(form), rows);
        QCOMPARE(form.MemTblColumns->RecNo(), current);
    }

    void rowsCannotBeAddedOrDeleted_data()
    {
        QTest::addColumn<int>("recNo");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Insert") << 3 << int(Qt::Key_Insert) << int(Qt::NoModifier);
        // Moving down past the last record is a usual way of appending one in a data grid, so it
        // is tried along with Insert.
        QTest::newRow("Down on the last row") << 5 << int(Qt::Key_Down) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+Delete") << 3 << int(Qt::Key_Delete) << int(Qt::ControlModifier);
    }
    void rowsCannotBeAddedOrDeleted()
    {
        QFETCH(int, recNo);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TTargetGrid target;
        TFormGridProperty form;
        form.SetGrid(&target.Grid);
        form.MemTblColumns->SetRecNo(recNo);
        TAnswerer answers;
        // A Yes stands ready, so a question about deleting would be confirmed and the record count
        // would drop. The empty Asked list shows that the key never gets as far as a question.
        answers.Answers << IDYES;
        QTest::keyClick(form.DBGridColumns, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(form.MemTblColumns->RecordCount(), 5);
        QCOMPARE(form.MemTblColumns->State(), dsBrowse);
        QCOMPARE(answers.Asked, QStringList());
    }

    void okNeedsTwoVisibleColumns_data()
    {
        QTest::addColumn<QList<int>>("visibleRows");
        QTest::addColumn<bool>("accepted");
        // The first column alone gives a count of one, just below the limit of two.
        QTest::newRow("only the first column") << QList<int>{1} << false;
        QTest::newRow("two columns") << QList<int>{1, 4} << true;
        QTest::newRow("all but one") << QList<int>{1, 2, 3, 5} << true;
    }
    void okNeedsTwoVisibleColumns()
    {
        QFETCH(QList<int>, visibleRows);
        QFETCH(bool, accepted);
        TTargetGrid target;
        const QStringList before = Layout(target.Grid);
        TFormGridProperty form;
        form.SetGrid(&target.Grid);
        // The loop starts at 2 because the first row is visible from the start and fixed.
        for (int recNo = 2; recNo <= 5; ++recNo)
            SetVisibleAt(form, recNo, visibleRows.contains(recNo) ? 1 : 0);
        // The list is placed on row 3 so that a refused OK can be seen to leave the user on the
        // same row.
        form.MemTblColumns->SetRecNo(3);
        TAnswerer answers;
        // Calling done() directly runs the same acceptance check without a shown window or a
        // click.
        form.done(mrOk);
        if (accepted) {
            QVERIFY(answers.Asked.isEmpty());
            QCOMPARE(form.result(), int(mrOk));
            // Columns count from 0 and list rows from 1. Nothing was moved here, so column i is
            // still row i + 1.
            for (int i = 0; i < 5; ++i)
                QCOMPARE(target.Grid.ColumnVisible(i), visibleRows.contains(i + 1));
        } else {
            QCOMPARE(answers.Asked.size(), 1);
            QVERIFY(answers.Asked.first().startsWith(
                QStringLiteral("Необходимо оставить в таблице не менее двух колонок|")));
            // A refused OK resets the result to mrNone and must leave the target grid as it was,
            // without a part of the changes applied.
            QCOMPARE(form.result(), int(mrNone));
            QCOMPARE(form.MemTblColumns->RecNo(), 3);
            QCOMPARE(Layout(target.Grid), before);
        }
    }

    void okAppliesTheLayout()
    {
        TTargetGrid target;
        TFormGridProperty form;
        form.SetGrid(&target.Grid);
        form.MemTblColumns->SetRecNo(3);
        form.ToolBtnUpClick(); // Road before Name
        // The move up took the current record to row 2 together with Road. Name was pushed down to
        // row 3, so that row is selected again before its title is edited.
        form.MemTblColumns->SetRecNo(3);
        form.MemTblColumns->Edit();
        form.MemTblColumnsDisplayLabel->SetAsString(QStringLiteral("Наименование"));
        form.MemTblColumns->Post();
        SetVisibleAt(form, 4, 0); // Length hidden
        SetVisibleAt(form, 5, 1); // Year shown
        form.CheckShowFooter->setChecked(true);
        form.CheckFitColWidths->setChecked(true);
        form.CheckShowTitle->setChecked(false);
        form.done(mrOk);
        QCOMPARE(form.result(), int(mrOk));
        QCOMPARE(Layout(target.Grid),
                 Strings({"No:№:1", "Road:Дорога:1", "Name:Наименование:1", "Length:Длина:0", "Year:Год постройки:1"}));
        QCOMPARE(target.Grid.FooterRowCount(), 1);
        // Showing the footer also turns on the sums, since the footer values come from them.
        QVERIFY(target.Grid.SumListActive());
        QVERIFY(target.Grid.AutoFitColWidths());
        QVERIFY(!target.Grid.ShowTitles());

        // Switching the footer off also stops the sums.
        TFormGridProperty again;
        // A second dialog on the same grid must read back what the first one applied, here the
        // footer that is now on.
        again.SetGrid(&target.Grid);
        QVERIFY(again.CheckShowFooter->isChecked());
        again.CheckShowFooter->setChecked(false);
        again.done(mrOk);
        QCOMPARE(target.Grid.FooterRowCount(), 0);
        QVERIFY(!target.Grid.SumListActive());
    }

    void longTitleSurvivesUnlessEdited()
    {
        TTargetGrid target;
        // A title of 150 characters has to come back unchanged when its row was not edited.
        // Passing through the list must not shorten it.
        const QString longTitle = QString(150, u'Ж');
        target.Grid.SetColumnTitle(1, longTitle);
        TFormGridProperty form;
        form.SetGrid(&target.Grid);
        form.done(mrOk);
        QCOMPARE(target.Grid.ColumnTitle(1), longTitle);
    }

    void footerOnlyWhenTheFirstColumnCounts_data()
    {
        QTest::addColumn<int>("footerType");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("count") << int(fvtCount) << true;
        QTest::newRow("sum") << int(fvtSum) << false;
        QTest::newRow("none") << int(fvtNon) << false;
    }
    void footerOnlyWhenTheFirstColumnCounts()
    {
        QFETCH(int, footerType);
        QFETCH(bool, enabled);
        TTargetGrid target{TFooterValueType(footerType)};
        // The sums are switched off beforehand, so an active list at the end can only be the work
        // of the dialog.
        target.Grid.SetSumListActive(false);
        TFormGridProperty form;
        form.SetGrid(&target.Grid);
        QCOMPARE(form.CheckShowFooter->isEnabled(), enabled);
        // setChecked also works on a disabled checkbox. For the sum and none rows the dialog must
        // therefore ignore the tick and leave the footer off.
        form.CheckShowFooter->setChecked(true);
        form.done(mrOk);
        QCOMPARE(target.Grid.FooterRowCount(), enabled ? 1 : 0);
        QCOMPARE(target.Grid.SumListActive(), enabled);
    }

    void cancelLeavesTheGridAlone()
    {
        TTargetGrid target;
        // The move and the unticked titles exist only in the dialog until it is accepted, so after
        // Cancel the grid must equal this copy.
        const QStringList before = Layout(target.Grid);
        TFormGridProperty form;
        form.SetGrid(&target.Grid);
        form.MemTblColumns->SetRecNo(3);
        form.ToolBtnUpClick();
        form.CheckShowTitle->setChecked(false);
        form.done(mrCancel);
        QCOMPARE(form.result(), int(mrCancel));
        QCOMPARE(Layout(target.Grid), before);
        QVERIFY(target.Grid.ShowTitles());
    }

    void showGridPropertiesRunsTheDialog_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void showGridPropertiesRunsTheDialog()
    {
        QFETCH(bool, ok);
        TTargetGrid target;
        const QStringList before = Layout(target.Grid);
        bool ran = false;
        // The runner takes the place of the modal loop: it gets the dialog, works it like a user
        // and returns the modal result. It must be set before ShowGridProperties is called.
        SetModalRunner([&](QDialog *dialog) {
            ran = true;
            auto *form = qobject_cast<TFormAnyDialog *>(dialog);
            auto *list = dialog->findChild<TDBGridCheck *>(QStringLiteral("DBGridColumns"));
            auto *down = dialog->findChild<QToolButton *>(QStringLiteral("ToolBtnDown"));
            // QVERIFY cannot be used here, because it leaves with a plain return while this lambda
            // must return an int. With mrNone the OK row fails in the comparison below.
            if (!form || !list || !down || !form->BtnOK || !form->BtnCancel)
                return int(mrNone);
            // Row 2 is chosen before the click because Down is disabled on the first row, and
            // click() does nothing on a disabled button.
            list->DataSet()->SetRecNo(2);
            down->click();
            (ok ? form->BtnOK : form->BtnCancel)->click();
            return dialog->result();
        });
        // The function returns true for OK and false for Cancel, so its result can be compared
        // with the data value directly.
        QCOMPARE(ShowGridProperties(&target.Grid), ok);
        QVERIFY(ran);
        if (ok)
            QCOMPARE(Layout(target.Grid),
                     Strings({"No:№:1", "Road:Дорога:1", "Name:Название:1", "Length:Длина:1", "Year:Год постройки:0"}));
        else
            QCOMPARE(Layout(target.Grid), before);
    }

    void resortsTheQueryWhenColumnsMoved_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("sortList");
        // Road now stands before Name, so it sorts first. It is the third field of the SELECT and
        // Name the second, and its smUpEh marker means descending, which gives "3 DESC, 2".
        QTest::newRow("moved: re-sorted") << true << QStringLiteral("3 DESC, 2");
        // The columns keep their order, so the ORDER BY text must stay exactly as written, names
        // included.
        QTest::newRow("titles only: left alone") << false << QStringLiteral("Name, Road DESC");
    }
    void resortsTheQueryWhenColumnsMoved()
    {
        QFETCH(bool, move);
        QFETCH(QString, sortList);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The query finds this database by the name "Work". It is declared before the query, so it
        // also outlives it.
        TDatabase db(QStringLiteral("Work"), QStringLiteral("work.sqlite"));
        db.Open(dir.path(), true);
        db.ExecScript(QStringLiteral("CREATE TABLE T (No INTEGER PRIMARY KEY, Name VARCHAR(20), Road VARCHAR(20));"
                                     "INSERT INTO T VALUES (1, 'b', 'x'), (2, 'a', 'y'), (3, 'c', 'z');"));
        TQuery query;
        query.SetDatabaseName(QStringLiteral("Work"));
        // The sort list is a line of its own at the end, because the test reads the last line to
        // see whether it was replaced.
        query.SetSQL({QStringLiteral("SELECT No, Name, Road FROM T"), QStringLiteral("ORDER BY"),
                      QStringLiteral("Name, Road DESC")});
        query.Open();
        TDataSource source;
        source.SetDataSet(&query);
        TDBGridEh grid;
        grid.setObjectName(QStringLiteral("GridT"));
        grid.SetDataSource(&source);
        grid.AddColumn(QStringLiteral("No"), QStringLiteral("№"));
        // The markers agree with the SQL: smDownEh stands for the ascending Name and smUpEh for
        // the descending Road.
        grid.AddColumn(QStringLiteral("Name"), QStringLiteral("Название"))->Title.SortMarker = smDownEh;
        grid.AddColumn(QStringLiteral("Road"), QStringLiteral("Дорога"))->Title.SortMarker = smUpEh;
        // The query stands on No 1, which is first in neither sort order, so a query that went
        // back to its first record would be caught.
        QVERIFY(query.Locate(QStringLiteral("No"), 1));
        {
            TFormGridProperty form;
            form.SetGrid(&grid);
            form.MemTblColumns->SetRecNo(3);
            if (move)
                form.ToolBtnUpClick();
            else {
                form.MemTblColumns->Edit();
                form.MemTblColumnsDisplayLabel->SetAsString(QStringLiteral("Улица"));
                form.MemTblColumns->Post();
            }
            form.done(mrOk);
            QCOMPARE(form.result(), int(mrOk));
        }
        QCOMPARE(std::as_const(query).SQL().last(), sortList);
        QVERIFY(query.Active());
        // Accepting the dialog must leave the query open and still on the same record, whether or
        // not it was sorted again.
        QCOMPARE(query.FieldByName(QStringLiteral("No"))->AsInteger(), 1);
        query.First();
        // Road descending gives z, y, x, so No 3 comes first. The untouched order by Name starts
        // with 'a', which is No 2.
        QCOMPARE(query.FieldByName(QStringLiteral("No"))->AsInteger(), move ? 3 : 2);
        grid.SetDataSource(nullptr);
        query.Close();
    }

    // ---- The stored layout ----

    void storedLayoutRoundTrips()
    {
        TTargetGrid target;
        {
            TFormGridProperty form;
            form.SetGrid(&target.Grid);
            form.MemTblColumns->SetRecNo(2);
            // Down from row 2 swaps Name and Road, so the grid order becomes No, Road, Name,
            // Length, Year.
            form.ToolBtnDownClick();
            // Rows 4 and 5 swap their visibility: Year is shown and Length hidden, so the stored
            // layout differs from a new grid in order and in visibility.
            SetVisibleAt(form, 5, 1);
            SetVisibleAt(form, 4, 0);
            form.CheckShowTitle->setChecked(false);
            form.CheckShowFooter->setChecked(true);
            form.CheckFitColWidths->setChecked(true);
            form.done(mrOk);
        }
        // The sort marker is set on the grid itself after the dialog has closed. Column 1 is Road
        // by now.
        target.Grid.SetColumnSortMarker(1, smUpEh);
        TGridsColumns stored;
        stored.RegisterGrid(&target.Grid);
        const QByteArray data = stored.GetData();

        TTargetGrid fresh;
        TGridsColumns loaded;
        // The grid is registered before the data is set, so that the loaded layout has a grid to
        // go to.
        loaded.RegisterGrid(&fresh.Grid);
        loaded.SetData(data);
        QCOMPARE(Layout(fresh.Grid), Layout(target.Grid));
        QCOMPARE(fresh.Grid.ColumnSortMarker(1), int(smUpEh));
        QCOMPARE(fresh.Grid.ShowTitles(), false);
        QCOMPARE(fresh.Grid.FooterRowCount(), 1);
        QCOMPARE(fresh.Grid.AutoFitColWidths(), true);

        // The dialog opened on the restored grid shows the same rows.
        TFormGridProperty a, b;
        // One dialog reads the saved grid and one the restored grid. Equal rows show that the
        // restored grid is a complete source for the dialog as well.
        a.SetGrid(&target.Grid);
        b.SetGrid(&fresh.Grid);
        QCOMPARE(Rows(b), Rows(a));
    }

    void storedLayoutKeepsTheDialogRules_data()
    {
        using TArrange = std::function<void(TDBGridEh &)>;
        // Each function changes the grid directly, so it can reach layouts that the dialog would
        // refuse. Loading has to repair them or reject them.
        QTest::addColumn<TArrange>("arrange");     // the grid as stored, arranged past the dialog
        QTest::addColumn<QStringList>("expected"); // empty: the grid keeps its own layout
        QTest::newRow("the number column moved: back to first place") << TArrange([](TDBGridEh &grid) {
            // The first move gives No, Length, Name, Road, Year and the second one Length, Name,
            // No, Road, Year. On loading, No returns to first place and the others keep their
            // order.
            grid.MoveColumn(3, 1);
            grid.MoveColumn(0, 2);
        }) << Strings({"No:№:1", "Length:Длина:1", "Name:Название:1", "Road:Дорога:1", "Year:Год постройки:0"});
        // Only the visibility of the first column is corrected. The new title in the same record
        // is still taken.
        QTest::newRow("the number column hidden: shown") << TArrange([](TDBGridEh &grid) {
            grid.SetColumnVisible(0, false);
            grid.SetColumnTitle(1, QStringLiteral("Мост"));
        }) << Strings({"No:№:1", "Name:Мост:1", "Road:Дорога:1", "Length:Длина:1", "Year:Год постройки:0"});
        QTest::newRow("only the number column shown: not taken") << TArrange([](TDBGridEh &grid) {
            for (int i = 1; i < grid.ColumnCount(); ++i)
                grid.SetColumnVisible(i, false);
            // The title and row height are changed as well, to show that a rejected record is
            // dropped whole and not just its visibility.
            grid.SetColumnTitle(1, QStringLiteral("Мост"));
            grid.SetRowLines(3);
        }) << QStringList();
        QTest::newRow("every column hidden: not taken") << TArrange([](TDBGridEh &grid) {
            // The number column is also moved to the end, and a rejected record must not pass on
            // that order either.
            grid.MoveColumn(0, 4);
            for (int i = 0; i < grid.ColumnCount(); ++i)
                grid.SetColumnVisible(i, false);
        }) << QStringList();
        // Two visible columns are exactly the minimum that the dialog accepts, so this layout is
        // taken as it is.
        QTest::newRow("two shown: taken") << TArrange([](TDBGridEh &grid) {
            for (int i = 2; i < grid.ColumnCount(); ++i)
                grid.SetColumnVisible(i, false);
        }) << Strings({"No:№:1", "Name:Название:1", "Road:Дорога:0", "Length:Длина:0", "Year:Год постройки:0"});
    }
    void storedLayoutKeepsTheDialogRules()
    {
        using TArrange = std::function<void(TDBGridEh &)>;
        QFETCH(TArrange, arrange);
        QFETCH(QStringList, expected);
        TTargetGrid target;
        arrange(target.Grid);
        TGridsColumns stored;
        stored.RegisterGrid(&target.Grid);
        const QByteArray data = stored.GetData();

        TTargetGrid fresh;
        const QStringList original = Layout(fresh.Grid);
        TGridsColumns loaded;
        loaded.RegisterGrid(&fresh.Grid);
        loaded.SetData(data);
        // An empty expectation stands for a rejected layout, so the new grid must still equal its
        // own starting layout.
        QCOMPARE(Layout(fresh.Grid), expected.isEmpty() ? original : expected);
        // A rejected record leaves the row height at 1, the value of a new grid. An accepted one
        // must bring the saved value along.
        QCOMPARE(fresh.Grid.RowLines(), expected.isEmpty() ? 1 : target.Grid.RowLines());
    }

    void truncatedLayoutIsIgnored()
    {
        TTargetGrid target;
        // Year moves to place 1, giving No, Year, Name, Road, Length. Titles and visibility are
        // untouched, and the comparison of sorted lists below depends on that.
        target.Grid.MoveColumn(4, 1);
        target.Grid.SetShowTitles(false);
        TGridsColumns stored;
        stored.RegisterGrid(&target.Grid);
        const QByteArray data = stored.GetData();
        // The temporary grid lives until the end of this statement, which is enough because Layout
        // returns its list by value.
        const QStringList original = Layout(TTargetGrid().Grid);
        // Every shorter prefix is tried, from no bytes at all up to one byte missing. The complete
        // data is left out, as it would be applied normally.
        for (int length = 0; length < data.size(); ++length) {
            TTargetGrid fresh;
            TGridsColumns loaded;
            loaded.RegisterGrid(&fresh.Grid);
            loaded.SetData(data.left(length));
            QStringList layout = Layout(fresh.Grid);
            QCOMPARE(layout.size(), original.size());
            // A late cut may still move some columns, so the order is not compared here. Sorted
            // lists show that no column was lost, doubled, renamed or changed in visibility.
            layout.sort();
            QStringList sorted = original;
            sorted.sort();
            QCOMPARE(layout, sorted);
            // Cut inside the grid's own record: nothing applied.
            if (length < 1 + 1 + 11 + 5) {
                // For cuts of 0 to 17 bytes even the order must be the original one, and the
                // titles stay on although the saved grid had them off.
                QCOMPARE(Layout(fresh.Grid), original);
                QVERIFY(fresh.Grid.ShowTitles());
            }
        }
    }
};

// QTEST_MAIN supplies main() with the application object that widgets need. The moc include has to
// follow the class, because a Q_OBJECT class defined in a .cpp file has its generated code
// compiled into that same file.
QTEST_MAIN(TestGridProperty)
#include "test_grid_property.moc"
