/*
 * Drives a TInpListBox inside a real window with simulated keys and mouse events and checks what
 * it shows, stores and reports; the page, divider, field tools and text rules are also called
 * directly as plain functions. TFixture builds the window from a list of TLineSpec and waits until
 * it is exposed, so it comes first in a widget test, after which the test acts on the box or its
 * editor and reads the lines source back. A font measure based on points makes the expected pixel
 * values exact. Message boxes and reported exceptions pass through application-wide hooks, which
 * two helper objects hold for as long as they live.
 */
#include "framework/field_editor/inp_list_box.h"
#include "framework/field_editor/inp_object.h"
#include "framework/fields/inp_titles.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"

#include <QDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Characters as wide as the font has points, rows twice as high: the layout
// follows the font without depending on the fonts installed.
class TPointsMeasure : public TTextMeasure
{
public:
    // pointSizeF() is -1 for a font sized in pixels, so the lower limit of 1 keeps the widths and
    // heights positive. A fraction is cut off: 10.5 points measure as 10.
    explicit TPointsMeasure(const QFont &font)
        : m_points(std::max(int(font.pointSizeF()), 1))
    {}
    int CharWidth(QChar) const override { return m_points; }
    int DefaultTabWidth() const override { return 8 * m_points; }
    int Height() const override { return 2 * m_points; }

private:
    int m_points;
};

// A line whose post fails.
class TFailingObject : public TStringInpObject
{
public:
    using TStringInpObject::TStringInpObject;
    // Throws whether or not the value was changed, so just trying to leave such a line is enough
    // to fail.
    bool Post() override { throw Exception(QStringLiteral("Ошибка записи")); }
};

// One line of the fixture. Disabled also leaves the line without a TField, and Failing picks the
// object whose post throws; with the defaults a line is an enabled, editable string without a
// lookup id.
struct TLineSpec
{
    QString Title;
    QString Value;
    bool ReadOnly = false;
    bool Disabled = false;
    int LookId = 0;
    TFieldType Type = ftString;
    bool Failing = false;
};

// Supplies what TInpListBox leaves to its descendants: the fields by line, the lines source and
// the text measure. PostData only counts its calls and the other two data methods do nothing, so
// no dataset is needed.
class TTestBox : public TInpListBox
{
public:
    using TInpListBox::TInpListBox;
    // Indexed by line, with a null entry for a disabled line; an entry left out would shift the
    // fields of all the lines after it.
    std::vector<std::unique_ptr<TField>> Fields;
    int PostDataCalls = 0;

    // Null has two causes here: a line number outside the list, or a disabled line.
    TField *GetLineField(int line) const override
    {
        return line >= 0 && line < int(Fields.size()) ? Fields[std::size_t(line)].get() : nullptr;
    }
    void PostData() override { ++PostDataCalls; }
    void CancelData() override {}
    void ClearForm() override {}

protected:
    std::unique_ptr<TCustomInpLinesSource> CreateLinesSource() override
    {
        return std::make_unique<TStringsLinesSource>(this);
    }
    // A measure keeps the points it was built with, so a new font needs a new measure. fitFont
    // relies on this when it expects the row height to follow the font.
    std::unique_ptr<TTextMeasure> CreateTextMeasure(const QFont &font) const override
    {
        return std::make_unique<TPointsMeasure>(font);
    }
};

// Keeps the panel texts in a list for the test to read. SetPanelText does not check the index, so
// only 0 to 4 may be written.
class TTestStatusBar : public QWidget, public TInpStatusPanels
{
public:
    QStringList Panels = QStringList(5);
    int PanelCount() const override { return int(Panels.size()); }
    void SetPanelText(int index, const QString &text) override { Panels[index] = text; }
};

// A window with a list box of the lines, 10-point font: characters 10 px, rows 20 px.
struct TFixture
{
    // Owns the window and, through Qt parenthood, the box in it; Box is a plain pointer that is
    // valid only while Window lives.
    std::unique_ptr<QWidget> Window;
    TTestBox *Box = nullptr;
    TStringsInpTitles Titles;

    // Takes ownership of the window passed in, so a caller that hands over its own dialog must not
    // delete it. Without one a plain QWidget is made.
    explicit TFixture(const QList<TLineSpec> &lines, QWidget *window = nullptr, QSize size = QSize(400, 200))
    {
        Window.reset(window ? window : new QWidget);
        auto *layout = new QVBoxLayout(Window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        Box = new TTestBox(Window.get());
        layout->addWidget(Box);
        QFont font = Box->font();
        font.setPointSize(10);
        Box->setFont(font);
        for (int i = 0; i < lines.size(); ++i) {
            const TLineSpec &line = lines[i];
            Titles.AddTitle(QStringLiteral("F%1").arg(i), QString::number(i + 1), {}, {}, 0, 0, 0, 0,
                            FieldTypeCode(line.Type), 0, line.LookId, line.Title);
            if (line.Failing)
                Box->LinesSource()->AddInpObject(
                    std::make_unique<TFailingObject>(line.Value, line.ReadOnly, line.Disabled));
            else
                Box->LinesSource()->AddInpObject(
                    std::make_unique<TStringInpObject>(line.Value, line.ReadOnly, line.Disabled));
            // The null for a disabled line holds its place, so that GetLineField still finds the
            // later fields by line number.
            Box->Fields.push_back(line.Disabled ? nullptr
                                                : std::make_unique<TField>(QStringLiteral("F%1").arg(i), line.Type));
        }
        Window->resize(size);
        // The titles are attached once they are complete and the lines and fields exist, so the
        // box has the whole form before it is shown. The box is given the address of the Titles
        // member, which ties it to this fixture object.
        Box->SetInpTitles(&Titles);
        Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(Window.get()));
    }

    // Looks the editor up by object name instead of asking the box, so tests that use it also
    // depend on that name.
    TInpEdit *Editor() const { return Window->findChild<TInpEdit *>(QStringLiteral("TInpEdit")); }
};

QList<TLineSpec> PlainLines(int count)
{
    QList<TLineSpec> lines;
    for (int i = 0; i < count; ++i)
        lines << TLineSpec{QStringLiteral("Поле %1").arg(i), QStringLiteral("v%1").arg(i)};
    return lines;
}

// Answers message boxes in place of the user and notes each as text, caption and flags joined by
// bars, the flags in hexadecimal.
struct TAnswerer
{
    QStringList Asked;
    // Read at the moment a box is asked for, so a test may still change it after the object is
    // built.
    int Answer = IDNO;
    TAnswerer()
    {
        SetMessageBoxAnswerer([this](const QString &text, const QString &caption, unsigned flags) {
            Asked << text + u'|' + caption + u'|' + QString::number(flags, 16);
            return Answer;
        });
    }
    // The installed function holds a pointer to this object, so it has to be removed before the
    // object goes.
    ~TAnswerer() { SetMessageBoxAnswerer({}); }
};

// Collects the messages of exceptions that reach the application handler, so a test can see that
// an error was reported and how often. The handler points to this object and is removed with it.
struct THandlerCapture
{
    QStringList Messages;
    THandlerCapture()
    {
        SetApplicationExceptionHandler([this](QObject *, const std::exception &e) { Messages << ExceptionMessage(e); });
    }
    ~THandlerCapture() { SetApplicationExceptionHandler({}); }
};

// Turns a pattern into flags by line: x is disabled, any other character enabled. ".x." gives
// false, true, false.
std::vector<bool> DisabledFlags(const QString &pattern)
{
    std::vector<bool> flags;
    for (const QChar c : pattern)
        flags.push_back(c == u'x');
    return flags;
}

} // namespace

// Lets a test data column hold a std::vector<int>, as the page tests do with the line heights.
Q_DECLARE_METATYPE(std::vector<int>)

class TestInpListBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before each test function and each of its data rows. Test mode sends
    // standard paths to separate test folders, so nothing stored there touches the user's own
    // settings.
    void init() { QStandardPaths::setTestModeEnabled(true); }

    void componentNames()
    {
        TFixture f(PlainLines(2));
        QVERIFY(f.Window->findChild<TInpListBox *>(QStringLiteral("TInpListBox")));
        QVERIFY(f.Window->findChild<TInpSelection *>(QStringLiteral("TInpSelection")));
        QVERIFY(f.Editor());
    }

    void lineGeometry_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("rows");
        QTest::newRow("short value, one row") << QStringLiteral("abc") << 1;
        // With 200 px for the value a row holds 20 characters: the 40 letters a fill two rows and
        // the 15 letters b take a third.
        QTest::newRow("value wrapped into three rows") << QString(40, u'a') + u' ' + QString(15, u'b') << 3;
        // The CR and LF together make one break; counted apart they would give three rows.
        QTest::newRow("forced break") << QStringLiteral("a\r\nb") << 2;
    }
    void lineGeometry()
    {
        QFETCH(QString, value);
        QFETCH(int, rows);
        TFixture f({{QStringLiteral("Первое"), value}, {QStringLiteral("Второе"), QStringLiteral("x")}});
        TTestBox *box = f.Box;
        // Value width = client width - divider - 2; at 10 px a character.
        box->SetDividePos(box->ClientWidth() - 2 - 200);
        // At 10 points a row is 2 * 10 = 20 px. A line adds 2 px to its rows, so one row makes 22
        // px and three rows make 62.
        QCOMPARE(box->RowHeight(), 20);
        QCOMPARE(box->LineCount(), 2);
        QCOMPARE(box->LinesSource()->GetValueRows(0), rows);
        QCOMPARE(box->LineHeight(0), rows * 20 + 2);
        QCOMPARE(box->LineRect(1).top(), rows * 20 + 2);
        QCOMPARE(box->LineAtY(box->LineHeight(0) - 1), 0);
        QCOMPARE(box->LineAtY(box->LineHeight(0)), 1);
        QCOMPARE(box->CurrentLine(), 0);
        const QRect frame = box->Selection()->geometry();
        QCOMPARE(frame, QRect(box->DividePos() + 1, 0, box->ClientWidth() - box->DividePos() - 1, rows * 20 + 2));
        // The divider stands 202 px before the right edge, so the frame is 201 wide and the editor
        // 200, the same width the rows were measured for. A different width would make the editor
        // wrap the text in other places than the list does.
        QCOMPARE(box->Editor()->geometry(), QRect(2, 0, frame.width() - 1, frame.height() - 2));
        // Grabbing renders the widget, so the painting code runs here as well.
        QVERIFY(!box->grab().isNull());
    }

    void tooTallLineIsCut()
    {
        TFixture f({{QStringLiteral("Поле"), QStringLiteral("a\r\nb\r\nc\r\nd")}});
        // Whole rows are kept: two rows need 42 px and fit into 50, while three would need 62.
        f.Box->SetMaxLineHeight(50);
        f.Box->RemeasureLines();
        QCOMPARE(f.Box->LineHeight(0), 2 * 20 + 2);
        QCOMPARE(f.Box->LinesSource()->GetValueRows(0), 2);
        // A limit below one row of 20 px leaves nothing to show, and measuring then throws instead
        // of giving a line without rows.
        f.Box->SetMaxLineHeight(15);
        QVERIFY_THROWS_EXCEPTION(EBadFont, f.Box->RemeasureLines());
    }

    void pageUpTarget_data()
    {
        QTest::addColumn<std::vector<int>>("heights");
        QTest::addColumn<QString>("disabled");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("scrolledTop");
        const std::vector<int> even(10, 22);
        QTest::newRow("line 0: nothing") << even << QStringLiteral("..........") << 0 << -1 << false;
        QTest::newRow("page ending with the current line") << even << QStringLiteral("..........") << 8 << 5 << false;
        QTest::newRow("sum exactly the height counts the line")
            << std::vector<int>(10, 25) << QStringLiteral("..........") << 8 << 5 << false;
        QTest::newRow("top reached first") << even << QStringLiteral("..........") << 2 << 0 << false;
        QTest::newRow("current line alone fills: the line above")
            << std::vector<int>{22, 22, 150} << QStringLiteral("...") << 2 << 1 << false;
        QTest::newRow("disabled passed downward") << even << QStringLiteral("....xx....") << 8 << 6 << false;
        QTest::newRow("disabled line 0 scrolls to the top") << even << QStringLiteral("x.........") << 3 << 1 << true;
        QTest::newRow("reaching the current line searches upward")
            << even << QStringLiteral("xxxxx.....") << 5 << -1 << false;
        QTest::newRow("upward search finds an enabled line") << even << QStringLiteral(".xxxx.....") << 5 << 0 << false;
    }
    void pageUpTarget()
    {
        QFETCH(std::vector<int>, heights);
        QFETCH(QString, disabled);
        QFETCH(int, current);
        QFETCH(int, target);
        QFETCH(bool, scrolledTop);
        bool top = false;
        QCOMPARE(PageUpTarget(heights, DisabledFlags(disabled), current, 100, top), target);
        QCOMPARE(top, scrolledTop);
    }

    void pageDownTarget_data()
    {
        QTest::addColumn<std::vector<int>>("heights");
        QTest::addColumn<QString>("disabled");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("topLine");
        const std::vector<int> even(10, 22);
        QTest::newRow("last line: nothing") << even << QStringLiteral("..........") << 9 << -1 << -1;
        QTest::newRow("last line wholly inside a page") << even << QStringLiteral("..........") << 2 << 5 << 2;
        QTest::newRow("the rest fits: the last line") << even << QStringLiteral("..........") << 7 << 9 << 7;
        QTest::newRow("disabled passed upward") << even << QStringLiteral("....xx....") << 2 << 3 << 2;
        // Here the target itself goes to the top, since it cannot be seen below a line of 150 px.
        QTest::newRow("current line alone fills: next enabled")
            << std::vector<int>{150, 22, 22} << QStringLiteral("...") << 0 << 1 << 1;
        QTest::newRow("nothing enabled below") << std::vector<int>{150, 22} << QStringLiteral(".x") << 0 << -1 << -1;
    }
    void pageDownTarget()
    {
        QFETCH(std::vector<int>, heights);
        QFETCH(QString, disabled);
        QFETCH(int, current);
        QFETCH(int, target);
        QFETCH(int, topLine);
        // Starts at a value no row expects, so the rows with -1 prove that the function sets the
        // result even when there is nowhere to go.
        int top = -2;
        QCOMPARE(PageDownTarget(heights, DisabledFlags(disabled), current, 100, top), target);
        QCOMPARE(top, topLine);
    }

    void keys_data()
    {
        QTest::addColumn<QString>("disabled");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected");
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Down to the next line") << QStringLiteral("......") << 0 << int(Qt::Key_Down) << none << 1;
        QTest::newRow("Down skips disabled") << QStringLiteral(".xx...") << 0 << int(Qt::Key_Down) << none << 3;
        QTest::newRow("Down on the last line") << QStringLiteral("......") << 5 << int(Qt::Key_Down) << none << 5;
        QTest::newRow("Up skips disabled") << QStringLiteral("..xx..") << 4 << int(Qt::Key_Up) << none << 1;
        QTest::newRow("Up with none enabled above") << QStringLiteral("xx....") << 2 << int(Qt::Key_Up) << none << 2;
        QTest::newRow("Ctrl+Page Up: first enabled")
            << QStringLiteral("x.....") << 5 << int(Qt::Key_PageUp) << ctrl << 1;
        QTest::newRow("Ctrl+Page Down: last enabled")
            << QStringLiteral(".....x") << 0 << int(Qt::Key_PageDown) << ctrl << 4;
        QTest::newRow("Home does nothing") << QStringLiteral("......") << 3 << int(Qt::Key_Home) << none << 3;
        QTest::newRow("End does nothing") << QStringLiteral("......") << 3 << int(Qt::Key_End) << none << 3;
        QTest::newRow("Left does nothing") << QStringLiteral("......") << 3 << int(Qt::Key_Left) << none << 3;
        QTest::newRow("Right does nothing") << QStringLiteral("......") << 3 << int(Qt::Key_Right) << none << 3;
        // The target depends on the real client height, so -1 tells the test body to work it out.
        QTest::newRow("Page Down moves a page") << QStringLiteral("......") << 0 << int(Qt::Key_PageDown) << none << -1;
    }
    void keys()
    {
        QFETCH(QString, disabled);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        QList<TLineSpec> lines = PlainLines(int(disabled.size()));
        for (int i = 0; i < disabled.size(); ++i)
            lines[i].Disabled = disabled[i] == u'x';
        TFixture f(lines);
        // With the editor hidden the keys are sent to the box itself; keys that pass through the
        // editor are covered by editorKeysMoveByRows.
        f.Box->SetHideEditor(true);
        f.Box->SetCurrentLine(start);
        QTest::keyClick(f.Box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (expected < 0) {
            // The last line wholly inside one client height from the current line's top.
            expected = std::min(f.Box->ClientHeight() / 22, 6) - 1;
        }
        QCOMPARE(f.Box->CurrentLine(), expected);
        // The new current line must lie wholly inside the client area, so a move has to scroll
        // when needed.
        const QRect rect = f.Box->LineRect(expected);
        QVERIFY(rect.top() >= 0 && rect.bottom() < f.Box->ClientHeight());
    }

    void editorKeysMoveByRows_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("caretAtEnd");
        QTest::addColumn<int>("expected");
        QTest::newRow("Down from the first row stays") << int(Qt::Key_Down) << int(Qt::NoModifier) << false << 1;
        // The caret has no row below it in the two-row value, so the key goes on to the list.
        QTest::newRow("Down from the last row moves") << int(Qt::Key_Down) << int(Qt::NoModifier) << true << 2;
        QTest::newRow("Ctrl+Down moves from any row") << int(Qt::Key_Down) << int(Qt::ControlModifier) << false << 2;
        QTest::newRow("Up from the first row moves") << int(Qt::Key_Up) << int(Qt::NoModifier) << false << 0;
        QTest::newRow("Up from the last row stays") << int(Qt::Key_Up) << int(Qt::NoModifier) << true << 1;
        QTest::newRow("Shift+Down stays in the editor") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << true << 1;
    }
    void editorKeysMoveByRows()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, caretAtEnd);
        QFETCH(int, expected);
        QList<TLineSpec> lines = PlainLines(3);
        lines[1].Value = QStringLiteral("первая\r\nвторая");
        TFixture f(lines);
        f.Box->SetCurrentLine(1);
        f.Editor()->moveCursor(caretAtEnd ? QTextCursor::End : QTextCursor::Start);
        QTest::keyClick(f.Editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.Box->CurrentLine(), expected);
    }

    void enterGoesToNextLine_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("skips disabled and read-only without an id") << 0 << 3;
        QTest::newRow("read-only with its own lookup id counts") << 3 << 4;
        QTest::newRow("last editable line stays") << 4 << 4;
    }
    void enterGoesToNextLine()
    {
        QFETCH(int, start);
        QFETCH(int, expected);
        QList<TLineSpec> lines = PlainLines(6);
        lines[1].Disabled = true;
        lines[2].ReadOnly = true;
        lines[3].ReadOnly = false;
        lines[4].ReadOnly = true;
        lines[4].LookId = 12;
        lines[5].ReadOnly = true;
        lines[5].LookId = 77777;
        TFixture f(lines);
        f.Box->SetCurrentLine(start);
        QTest::keyClick(f.Editor(), Qt::Key_Return);
        QCOMPARE(f.Box->CurrentLine(), expected);
    }

    void wantReturnsBreaksTheLine()
    {
        TFixture f(PlainLines(2));
        f.Box->SetWantReturns(true);
        f.Editor()->moveCursor(QTextCursor::End);
        QTest::keyClick(f.Editor(), Qt::Key_Return);
        QCOMPARE(f.Box->CurrentLine(), 0);
        // A break typed in the editor is stored as CR LF, the same form the loaded values use.
        QCOMPARE(f.Box->LinesSource()->GetLineText(0), QStringLiteral("v0\r\n"));
    }

    void typingAndLeavingPostsTheLine()
    {
        TFixture f(PlainLines(2));
        QList<int> posted;
        f.Box->SetOnAfterDataChange(f.Box, [&](int line, TField *field) {
            QVERIFY(!field);
            posted << line;
        });
        f.Editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(f.Editor(), QStringLiteral(" new  "));
        // The source follows each keystroke, blanks at the end included; trimming waits for the
        // post.
        QCOMPARE(f.Box->LinesSource()->GetLineText(0), QStringLiteral("v0 new  "));
        QVERIFY(f.Box->LinesSource()->GetInpObject(0)->Modified());
        QTest::keyClick(f.Editor(), Qt::Key_Down);
        QCOMPARE(f.Box->CurrentLine(), 1);
        // Posting trims the blanks at the ends and keeps the text as the new original.
        QCOMPARE(f.Box->LinesSource()->GetLineText(0), QStringLiteral("v0 new"));
        QCOMPARE(f.Box->LinesSource()->GetInpObject(0)->GetOriginalText(), QStringLiteral("v0 new"));
        // One call for the whole edit: the typed characters alone do not report a change.
        QCOMPARE(posted, QList<int>{0});
        QCOMPARE(f.Editor()->LineText(), QStringLiteral("v1"));
    }

    // Tab, with Shift or Ctrl or alone, never becomes part of a value: plain Tab moves the focus on
    // when there is a control to move to, and stays otherwise.
    void tabIsNeverTyped_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("otherControl");
        QTest::addColumn<bool>("focusMoves");
        QTest::newRow("Tab to the next control") << int(Qt::NoModifier) << true << true;
        // The focus chain is a ring, so with two controls going back from the first one leads to
        // the other.
        QTest::newRow("Shift+Tab to the previous control") << int(Qt::ShiftModifier) << true << true;
        QTest::newRow("Tab with no other control") << int(Qt::NoModifier) << false << false;
        QTest::newRow("Ctrl+Tab") << int(Qt::ControlModifier) << true << false;
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::ControlModifier | Qt::ShiftModifier) << true << false;
    }
    void tabIsNeverTyped()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, otherControl);
        QFETCH(bool, focusMoves);
        TFixture f(PlainLines(2));
        QLineEdit *other = nullptr;
        if (otherControl) {
            other = new QLineEdit(f.Window.get());
            f.Window->layout()->addWidget(other);
            other->show();
        }
        f.Box->SetWantReturns(false);
        f.Window->activateWindow();
        f.Editor()->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return f.Editor()->hasFocus(); }));
        f.Editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(f.Editor(), QStringLiteral(" pos."));
        // Qt reports Tab with Shift as Key_Backtab, so a plain Key_Tab with the Shift modifier
        // would not be what a keyboard sends.
        const int key = modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab;
        QTest::keyClick(f.Editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Typing on shows that the focus is still in the editor and that the key left neither a
        // character nor a selection that the new text would replace.
        if (!focusMoves)
            QTest::keyClicks(f.Editor(), QStringLiteral(" Lesnoy"));
        QVERIFY(!f.Editor()->LineText().contains(u'\t'));
        QVERIFY(!f.Box->LinesSource()->GetLineText(0).contains(u'\t'));
        QCOMPARE(other && other->hasFocus(), focusMoves);
        if (focusMoves) {
            // Leaving the editor posted the line.
            QCOMPARE(f.Box->LinesSource()->GetInpObject(0)->GetOriginalText(), QStringLiteral("v0 pos."));
            QVERIFY(!other->text().contains(u'\t'));
        } else {
            QCOMPARE(f.Editor()->LineText(), QStringLiteral("v0 pos. Lesnoy"));
        }
    }

    void readOnlyLineRefusesTyping()
    {
        QList<TLineSpec> lines = PlainLines(2);
        lines[0].ReadOnly = true;
        TFixture f(lines);
        QVERIFY(f.Editor()->isReadOnly());
        QVERIFY(!f.Box->IsEditorWritable());
        QTest::keyClicks(f.Editor(), QStringLiteral("xyz"));
        QCOMPARE(f.Box->LinesSource()->GetLineText(0), QStringLiteral("v0"));
        f.Box->SetCurrentLine(1);
        QVERIFY(f.Box->IsEditorWritable());
        f.Box->SetReadOnly(true);
        QVERIFY(!f.Box->IsEditorWritable());
        // Over the line change and the switch to read-only, PostData has run exactly once.
        QCOMPARE(f.Box->PostDataCalls, 1);
    }

    void failedPostKeepsTheLine()
    {
        QList<TLineSpec> lines = PlainLines(2);
        lines[0].Failing = true;
        TFixture f(lines);
        THandlerCapture handler;
        // Nothing was typed, yet the key still leads to a post: leaving a line posts it even when
        // it is unchanged.
        QTest::keyClick(f.Editor(), Qt::Key_Down);
        QCOMPARE(f.Box->CurrentLine(), 0);
        QCOMPARE(f.Box->GetEditorText(), QStringLiteral("v0"));
        QCOMPARE(handler.Messages.size(), 1);
        QVERIFY(handler.Messages[0].startsWith(QStringLiteral("Ошибка записи")));
        handler.Messages.clear();
        // The same failure must block leaving the page too, and it is reported again, not just
        // remembered from the key press.
        QVERIFY(!f.Box->CanLeavePage());
        QCOMPARE(handler.Messages.size(), 1);
    }

    void canLeavePagePostsTheLine()
    {
        TFixture f(PlainLines(2));
        QTest::keyClicks(f.Editor(), QStringLiteral("z"));
        QVERIFY(f.Box->CanLeavePage());
        // The caret stands at the start of the value when the line is first shown, so the typed z
        // comes before v0.
        QCOMPARE(f.Box->LinesSource()->GetInpObject(0)->GetOriginalText(), QStringLiteral("zv0"));
    }

    void escape_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::newRow("unchanged line closes the dialog")
            << false << int(IDNO) << false << QStringLiteral("v0") << int(QDialog::Rejected);
        QTest::newRow("changed line, Yes restores") << true << int(IDYES) << true << QStringLiteral("v0") << -1;
        QTest::newRow("changed line, No keeps") << true << int(IDNO) << true << QStringLiteral("av0") << -1;
    }
    void escape()
    {
        QFETCH(bool, change);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(QString, text);
        QFETCH(int, result);
        auto *dialog = new QDialog;
        TFixture f(PlainLines(2), dialog);
        // A new dialog already has the result 0, which equals Rejected. Starting from -1 tells a
        // dialog that was closed from one that was not.
        dialog->setResult(-1);
        TAnswerer answerer;
        answerer.Answer = answer;
        if (change)
            QTest::keyClicks(f.Editor(), QStringLiteral("a"));
        QTest::keyClick(f.Editor(), Qt::Key_Escape);
        if (asked)
            QCOMPARE(answerer.Asked, QStringList{QStringLiteral("Вернуть старое содержание поля?|Отмена изменений в "
                                                                "поле|123")});
        else
            QVERIFY(answerer.Asked.isEmpty());
        QCOMPARE(f.Editor()->LineText(), text);
        QCOMPARE(f.Box->LinesSource()->GetLineText(0), text);
        QCOMPARE(dialog->result(), result);
    }

    void dividerDragBounds_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("leftMin");
        QTest::addColumn<int>("rightMin");
        QTest::addColumn<int>("expected");
        // Client width 400, number column 20.
        QTest::newRow("inside the bounds") << 200 << 25 << 25 << 200;
        // The right part keeps 25% of 400, so the divider stops at 400 - 100 = 300.
        QTest::newRow("far right stops at 75%") << 390 << 25 << 25 << 300;
        QTest::newRow("far left stops at 25%") << 10 << 25 << 25 << 100;
        // With the percentage at 0 the limit is 400 - 4 * 20 - 1 = 319.
        QTest::newRow("right rule off: 4 columns + 1 before the edge") << 399 << 25 << 0 << 319;
        // Six columns are 120 px. The row above allows 100, so a percentage replaces the column
        // limit and is not combined with it.
        QTest::newRow("left rule off: 6 columns") << 10 << 0 << 25 << 120;
    }
    void dividerDragBounds()
    {
        QFETCH(int, x);
        QFETCH(int, leftMin);
        QFETCH(int, rightMin);
        QFETCH(int, expected);
        QCOMPARE(ClampDividerDrag(x, 400, 20, leftMin, rightMin), expected);
    }

    void dividerAfterResize_data()
    {
        QTest::addColumn<int>("divider");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("expected");
        // -1 means the divider need not move; it is not a position.
        QTest::newRow("fits: stays") << 175 << 400 << -1;
        QTest::newRow("value part too narrow") << 380 << 400 << 319;
        // Both failures lead to the same place, 400 - 4 * 20 - 1 = 319, even when the caption side
        // was the narrow one.
        QTest::newRow("caption part too narrow") << 30 << 400 << 319;
    }
    void dividerAfterResize()
    {
        QFETCH(int, divider);
        QFETCH(int, width);
        QFETCH(int, expected);
        QCOMPARE(DividerAfterResize(divider, width, 20, 25, 25), expected);
    }

    // The divider rule waits while the form is loading: sizes the list box passes through before it is first
    // painted leave the divider where the form put it; the first size seen, and every later one, apply it.
    void dividerRuleWaitsForTheLoadedSize_data()
    {
        QTest::addColumn<int>("shownWidth");
        QTest::addColumn<int>("laidOutWidth");
        QTest::addColumn<int>("laterWidth");
        QTest::addColumn<bool>("moved");
        // A width of 0 skips that resize. Here the narrow 380 lasts only until the layout
        // finishes, so the divider at 300 must survive it.
        QTest::newRow("laid out narrow while loading") << 380 << 900 << 0 << false;
        QTest::newRow("narrow when first seen") << 380 << 0 << 0 << true;
        QTest::newRow("made narrow after loading") << 900 << 0 << 380 << true;
        QTest::newRow("wide throughout") << 900 << 0 << 0 << false;
    }
    void dividerRuleWaitsForTheLoadedSize()
    {
        QFETCH(int, shownWidth);
        QFETCH(int, laidOutWidth);
        QFETCH(int, laterWidth);
        QFETCH(bool, moved);
        // The window is built by hand because the TFixture constructor waits for the exposure,
        // which would leave no moment for a resize between show and the first paint.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *box = new TTestBox(&window);
        layout->addWidget(box);
        QFont font = box->font();
        font.setPointSize(10);
        box->setFont(font);
        TStringsInpTitles titles;
        for (int i = 0; i < 3; ++i) {
            titles.AddTitle(QStringLiteral("F%1").arg(i), QString::number(i + 1), {}, {}, 0, 0, 0, 0,
                            FieldTypeCode(ftString), 0, 0, QStringLiteral("Поле %1").arg(i));
            box->LinesSource()->AddInpObject(std::make_unique<TStringInpObject>(QStringLiteral("v"), false, false));
            box->Fields.push_back(std::make_unique<TField>(QStringLiteral("F%1").arg(i), ftString));
        }
        box->SetInpTitles(&titles);
        box->SetDividePos(300);
        window.resize(shownWidth, 200);
        window.show();
        if (laidOutWidth > 0)
            window.resize(laidOutWidth, 200);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Loaded once painted.
        QTest::qWait(50);
        if (laterWidth > 0) {
            window.resize(laterWidth, 200);
            QTRY_COMPARE(box->width(), laterWidth);
        }
        // The expected place comes from the rule itself and the box's real widths. With a number
        // column of 35 px and a client width of 380 it is 380 - 4 * 35 - 1 = 239.
        const int expected = moved ? DividerAfterResize(300, box->ClientWidth(), box->LinesSource()->NumberWidth(),
                                                        box->WidthLeftPartMin(), box->WidthRightPartMin())
                                   : 300;
        // Guards the rows that expect a move: -1 here would mean that the rule saw no reason for
        // one at these widths.
        QVERIFY(expected > 0);
        QTRY_COMPARE(box->DividePos(), expected);
        QCOMPARE(box->LinesSource()->DividePos(), expected);
    }

    void dividerDragWithTheMouse()
    {
        TFixture f(PlainLines(3));
        QWidget *viewport = f.Box->viewport();
        const int width = f.Box->ClientWidth();
        const int y = f.Box->LineRect(1).center().y();
        // Two pixels beside the divider still take hold of it.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(f.Box->DividePos() + 2, y));
        QVERIFY(f.Box->SplitControl()->Visible());
        // Built by hand so that the event says the left button is held down during the move, while
        // no button changes state.
        QMouseEvent move(QEvent::MouseMove, QPointF(width - 1, y), viewport->mapToGlobal(QPointF(width - 1, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(width - 1, y));
        QVERIFY(!f.Box->SplitControl()->Visible());
        // The pointer went to the right edge, but the box's own minimum for the value part, 25%,
        // stops the divider: 300 at a width of 400.
        QCOMPARE(f.Box->DividePos(), width - width * 25 / 100);
        QCOMPARE(f.Box->LinesSource()->DividePos(), f.Box->DividePos());
        QCOMPARE(f.Box->CurrentLine(), 0);
    }

    void clickMakesLineCurrent()
    {
        QList<TLineSpec> lines = PlainLines(3);
        lines[1].Disabled = true;
        TFixture f(lines);
        QTest::mouseClick(f.Box->viewport(), Qt::LeftButton, {}, QPoint(20, f.Box->LineRect(2).center().y()));
        QCOMPARE(f.Box->CurrentLine(), 2);
        QTest::mouseClick(f.Box->viewport(), Qt::LeftButton, {}, QPoint(20, f.Box->LineRect(1).center().y()));
        // A click on a disabled line is ignored and does not move on to a neighbour.
        QCOMPARE(f.Box->CurrentLine(), 2);
    }

    void fieldToolsId_data()
    {
        QTest::addColumn<int>("lookId");
        QTest::addColumn<bool>("date");
        QTest::addColumn<bool>("lookup");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<int>("expected");
        QTest::newRow("own lookup id") << 12 << false << false << false << 12;
        QTest::newRow("date: calendar") << 0 << true << false << false << -2;
        // Negative results name built-in tools, so they cannot be mistaken for a lookup id. The
        // next row shows that an id set on the line wins over the choice dialog.
        QTest::newRow("lookup without id: choice dialog") << 0 << false << true << false << -1;
        QTest::newRow("lookup with id keeps it") << 5 << false << true << false << 5;
        QTest::newRow("tagged id dropped") << 77777 << false << false << false << 0;
        QTest::newRow("tagged id kept in query-by-form") << 77777 << false << false << true << 77777;
        QTest::newRow("nothing") << 0 << false << false << false << 0;
    }
    void fieldToolsId()
    {
        QFETCH(int, lookId);
        QFETCH(bool, date);
        QFETCH(bool, lookup);
        QFETCH(bool, keep);
        QFETCH(int, expected);
        QCOMPARE(FieldToolsId(lookId, date, lookup, keep), expected);
    }

    void fieldToolsAndHelpKeys()
    {
        QList<TLineSpec> lines = PlainLines(3);
        lines[0].Type = ftDate;
        lines[1].LookId = 77778;
        lines[2].LookId = 7;
        TFixture f(lines);
        QList<int> ids;
        QStringList helped;
        f.Box->SetOnCallFieldTools(f.Box, [&](TInpListBox *box, TInpEdit *editor, int id) {
            QCOMPARE(box, f.Box);
            QCOMPARE(editor, f.Editor());
            ids << id;
        });
        f.Box->SetOnCallFieldHelp(f.Box, [&](TInpListBox *, const QString &dbName, const QString &field) {
            helped << dbName + u'|' + field;
        });
        for (int line = 0; line < 3; ++line) {
            f.Box->SetCurrentLine(line);
            QTest::keyClick(f.Editor(), Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(f.Box->CurrentLine(), line);
        }
        QCOMPARE(ids, (QList<int>{-2, 7}));
        QVERIFY(f.Box->HasFieldTools());
        f.Box->SetCurrentLine(1);
        QVERIFY(!f.Box->HasFieldTools());
        QTest::keyClick(f.Editor(), Qt::Key_F1, Qt::ControlModifier);
        QCOMPARE(helped, QStringList{QStringLiteral("|F1")});
    }

    void fitFont_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("message");
        // The number column is 3.5 characters: 9 columns at 20 points are 630 px.
        QTest::newRow("24 points set to 20") << 800 << 24 << 20 << false;
        // The limit of 20 points is a fixed one: 24 points would need 9 * 84 = 756 px and fit into
        // 800. A font at or below it is left alone when the width allows.
        QTest::newRow("small font stays") << 800 << 9 << 9 << false;
        // Nine columns need 630 px at 20 points, then 567, 504 and 441, and 378 at 12 points, the
        // first size that fits into 400. Only this kind of reduction is announced.
        QTest::newRow("narrow box shrinks by 2 points") << 400 << 20 << 12 << true;
    }
    void fitFont()
    {
        QFETCH(int, width);
        QFETCH(int, points);
        QFETCH(int, expected);
        QFETCH(bool, message);
        TAnswerer answerer;
        TFixture f(PlainLines(2), nullptr, QSize(width, 200));
        // The answerer is created before the fixture, so it may have noted something during
        // construction; only the font change below should count.
        answerer.Asked.clear();
        QFont font = f.Box->font();
        font.setPointSize(points);
        f.Box->setFont(font);
        QCOMPARE(f.Box->font().pointSize(), expected);
        QCOMPARE(f.Box->Editor()->font().pointSize(), expected);
        QCOMPARE(f.Box->RowHeight(), 2 * expected);
        QVERIFY(f.Box->ClientWidth() >= 9 * f.Box->LinesSource()->NumberWidth());
        if (message)
            QCOMPARE(answerer.Asked, QStringList{QStringLiteral("Высота шрифта уменьшена до допустимого значения|"
                                                                "Великоват размер шрифта|10")});
        else
            QVERIFY(answerer.Asked.isEmpty());
    }

    void linesAsText_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        // Numbers are padded on the left to three characters. An empty value drops the dash as
        // well, and an empty header adds no line.
        QTest::newRow("with header") << QStringLiteral("Мост") << QStringList{QStringLiteral("12"), QString()}
                                     << QStringLiteral("Мост\n  1 Длина - 12\n 12 Ширина\n");
        QTest::newRow("no header, value with a break")
            << QString() << QStringList{QStringLiteral("a\r\nb"), QStringLiteral("c")}
            << QStringLiteral("  1 Длина - a\nb\n 12 Ширина - c\n");
    }
    void linesAsText()
    {
        QFETCH(QString, header);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        const QStringList numbers{QStringLiteral("1"), QStringLiteral("12")};
        const QStringList captions{QStringLiteral("Длина"), QStringLiteral("Ширина")};
        QCOMPARE(LinesAsText(header, numbers, captions, values), expected);
    }

    void editingCommands()
    {
        TFixture f({{QStringLiteral("Поле"), QStringLiteral("abc")}, {QStringLiteral("Б"), QString()}});
        QCOMPARE(f.Box->LinesText(QString()), QStringLiteral("  1 Поле - abc\n  2 Б\n"));
        f.Box->SelectEditorText(2, 1);
        // Positions count from 1, so start 2 with length 1 is the b of abc. With a selection
        // GetEditorText returns just that part; failedPostKeepsTheLine shows that it returns the
        // whole text without one.
        QCOMPARE(f.Box->GetEditorText(), QStringLiteral("b"));
        QVERIFY(f.Box->EditorHasSelection());
        QVERIFY(f.Box->CanSelectAll());
        // With true the text replaces the selection and is set off by blanks: the b of abc becomes
        // " X ".
        f.Box->InsertEditorText(QStringLiteral("X"), true);
        QCOMPARE(f.Box->LinesSource()->GetLineText(0), QStringLiteral("a X c"));
        QVERIFY(f.Box->EditorCanUndo());
        // With false the whole value is replaced, and no blanks are added.
        f.Box->InsertEditorText(QStringLiteral("новый"), false);
        QCOMPARE(f.Box->LinesSource()->GetLineText(0), QStringLiteral("новый"));
        f.Box->SelectAll();
        QVERIFY(!f.Box->CanSelectAll());
        f.Box->SetLineCaption(0, QStringLiteral("Другое"));
        QCOMPARE(f.Box->CurrentLineCaption(), QStringLiteral("Другое"));
        QCOMPARE(f.Box->LinesSource()->CaptionText(0), QStringLiteral("Другое"));
    }

    void colors()
    {
        TFixture f(PlainLines(1));
        // Colour numbers start at 1, so 0 and 12 are both outside the range and give this fixed
        // value instead of an error.
        QCOMPARE(f.Box->GetColor(0), TColor(0x1FFFFFFF));
        QCOMPARE(f.Box->GetColor(12), TColor(0x1FFFFFFF));
        QCOMPARE(f.Box->GetColor(ciDataFont), TColor(0x800000));
        QCOMPARE(f.Box->GetColor(ciBack), TColor(0xC0C0C0));
        // Setting a number outside the range changes nothing, as the comparison with the defaults
        // shows.
        f.Box->SetColor(12, 0x123456);
        QCOMPARE(f.Box->GetColors(), TInpListBox::GetDefaultColors());
        TInpListBoxColors colors = TInpListBox::GetDefaultColors();
        // The array counts from 0 and the colour numbers from 1, hence the - 1. A TColor holds red
        // in its lowest byte, so 0x0000FF is red.
        colors[ciEditFont - 1] = 0x0000FF;
        f.Box->SetColors(colors);
        QCOMPARE(f.Editor()->palette().color(QPalette::Text), QColor(Qt::red));
        f.Box->ResetAppearance();
        QCOMPARE(f.Box->GetColors(), TInpListBox::GetDefaultColors());
        // The fixture set 10 points, so the 12 can only come from the reset.
        QCOMPARE(f.Box->font().pointSize(), 12);
    }

    void statusPanels()
    {
        TFixture f({{QStringLiteral("Поле"), QStringLiteral("ab\r\ncd")}});
        auto *bar = new TTestStatusBar;
        // The box is given no pointer to the bar; the object name and the window as parent are all
        // that connects them.
        bar->setObjectName(QStringLiteral("StatusBar"));
        bar->setParent(f.Window.get());
        f.Window->activateWindow();
        f.Editor()->setFocus();
        QTRY_VERIFY(f.Editor()->hasFocus());
        f.Editor()->moveCursor(QTextCursor::End);
        QTest::keyClick(f.Editor(), Qt::Key_Left);
        // After End and one step left the caret stands between c and d, at row 2 and column 2. The
        // break counts as two characters, so five lie before the caret and the text has six.
        QCOMPARE(bar->Panels.mid(1, 3), (QStringList{QStringLiteral("2:2"), QStringLiteral("5"), QStringLiteral("6")}));
        f.Editor()->clearFocus();
        // Once the editor loses the focus its three panels are emptied, so no old position stays
        // on the bar.
        QCOMPARE(bar->Panels.mid(1, 3), QStringList(3));
    }
};

QTEST_MAIN(TestInpListBox)
#include "test_inp_list_box.moc"
