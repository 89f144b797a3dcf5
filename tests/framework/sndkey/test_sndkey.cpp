/*
 * Checks that SendKeys turns a text of keys into the right strokes, and that those strokes become
 * the right Qt key events. SendKeys hands its strokes to a replaceable sink. Some tests record
 * them there as short text, one passes them through DispatchKeyStroke to an object that logs the
 * key presses, and the last sets no sink and types into real line edits. The sink and the message
 * box answerer are program-wide, so a test that sets them must clear them again before the objects
 * they refer to go away.
 */
#include "framework/routines/sndkey32.h"
#include "platform/base/exceptions.h"
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// "+Shift" for a key going down, "-Shift" for it going up, "*" for the extended
// flag, 'x' for a character sent as text alone.
QString StrokeText(const TKeyStroke &stroke)
{
    // A code absent from this table is printed as its number, which is why the brace rows below
    // expect "+219" and "+221".
    static const QHash<int, QString> names{{16, u"Shift"_s}, {17, u"Ctrl"_s},  {18, u"Alt"_s},
                                           {9, u"Tab"_s},    {13, u"Enter"_s}, {27, u"Esc"_s},
                                           {35, u"End"_s},   {37, u"Left"_s},  {115, u"F4"_s}};
    QString name;
    // Code 0 marks a character sent as text alone. It must be tested first, or the lookup below
    // would print it as "0".
    if (stroke.VirtualKey == 0)
        name = u'\'' + stroke.Text + u'\'';
    else if ((stroke.VirtualKey >= 'A' && stroke.VirtualKey <= 'Z')
             || (stroke.VirtualKey >= '0' && stroke.VirtualKey <= '9'))
        name = QChar(char16_t(stroke.VirtualKey));
    else
        name = names.value(stroke.VirtualKey, QString::number(stroke.VirtualKey));
    return (stroke.KeyUp ? u"-"_s : u"+"_s) + name + (stroke.Extended ? u"*"_s : QString());
}

// Runs SendKeys with the strokes and the messages recorded.
struct TRecorder
{
    QStringList strokes;
    QList<TKeyStroke> raw;
    QStringList messages;

    TRecorder()
    {
        // The lambdas keep a pointer to this recorder, so it must stay where it was built until
        // the destructor removes them.
        SetSendKeysSink([this](const TKeyStroke &stroke) {
            raw << stroke;
            strokes << StrokeText(stroke);
        });
        // Answering here keeps a real message box from stopping the test. An entry reads
        // text/caption/flags, as in "No Close/SendKeys/0".
        SetMessageBoxAnswerer([this](const QString &text, const QString &caption, unsigned flags) {
            messages << text + u'/' + caption + u'/' + QString::number(flags);
            return IDOK;
        });
    }
    ~TRecorder()
    {
        // This also runs when a failed check returns early or SendKeys throws, so no later test
        // reaches a dead recorder.
        SetSendKeysSink({});
        SetMessageBoxAnswerer({});
    }
};

// Records the key presses (not the modifier keys) a widget receives.
class TKeyLog : public QObject
{
public:
    QStringList presses;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::event(event);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Modifier presses are taken but not logged; they still show in the combination of the key
        // that follows, as in "Shift+A=A".
        if (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt)
            return true;
        QString text = key->text();
        // Control characters are logged by code, so Tab gives "#9". Keys without text leave
        // nothing after the equals sign, as in "Home=".
        if (!text.isEmpty() && !text.at(0).isPrint())
            text = u"#"_s + QString::number(text.at(0).unicode());
        presses << QKeySequence(key->keyCombination()).toString(QKeySequence::PortableText) + u'=' + text;
        return true;
    }
};

} // namespace

class TestSendKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("first name") << u"BACKSPACE"_s << 8;
        QTest::newRow("last name") << u"UP"_s << 38;
        QTest::newRow("small letters") << u"scrolllock"_s << 145;
        QTest::newRow("mixed case") << u"PgDn"_s << 34;
        // As text "F10" comes before "F2", so a lookup that relies on sorted names has to keep
        // that order.
        QTest::newRow("F10 sorts before F2") << u"F10"_s << 121;
        QTest::newRow("F16") << u"f16"_s << 127;
        QTest::newRow("break") << u"BREAK"_s << 3;
        // An unknown name gives -1. F16 is still accepted, F17 is not, and a part of a name such
        // as "TA" does not match TAB.
        QTest::newRow("no F17") << u"F17"_s << -1;
        QTest::newRow("prefix of a name") << u"TA"_s << -1;
        QTest::newRow("empty") << QString() << -1;
    }

    void keyNames()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QCOMPARE(SendKeyCode(name), code);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("strokes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("result");
        const QString none;
        QTest::newRow("shift tab") << u"+{TAB}"_s << u"+Shift +Tab -Tab -Shift"_s << none << true;
        // Parentheses keep the modifier down for the whole group; without them, as in the next
        // row, it goes up after one key.
        QTest::newRow("ctrl over a group") << u"^(ab)"_s << u"+Ctrl +A -A +B -B -Ctrl"_s << none << true;
        QTest::newRow("ctrl over one key") << u"^ab"_s << u"+Ctrl +A -A -Ctrl +B -B"_s << none << true;
        QTest::newRow("repeat, small letters, extended")
            << u"{left 2}"_s << u"+Left* -Left* +Left* -Left*"_s << none << true;
        QTest::newRow("repeat three") << u"{TAB 3}"_s << u"+Tab -Tab +Tab -Tab +Tab -Tab"_s << none << true;
        QTest::newRow("ctrl end") << u"^{END}"_s << u"+Ctrl +End* -End* -Ctrl"_s << none << true;
        QTest::newRow("alt F4") << u"%{F4}"_s << u"+Alt +F4 -F4 -Alt"_s << none << true;
        QTest::newRow("enter") << u"~"_s << u"+Enter -Enter"_s << none << true;
        QTest::newRow("escape") << u"{ESC}"_s << u"+Esc -Esc"_s << none << true;
        QTest::newRow("opening brace") << u"{{}"_s << u"+Shift +219 -219 -Shift"_s << none << true;
        QTest::newRow("closing brace") << u"{}}"_s << u"+Shift +221 -221 -Shift"_s << none << true;
        QTest::newRow("one character in braces") << u"{+}"_s << u"+Shift +187 -187 -Shift"_s << none << true;
        QTest::newRow("capital letter") << u"A"_s << u"+Shift +A -A -Shift"_s << none << true;
        QTest::newRow("shifted digit") << u"!"_s << u"+Shift +1 -1 -Shift"_s << none << true;
        QTest::newRow("character without a key") << QString::fromUtf8("я") << u"+'я' -'я'"_s << none << true;
        QTest::newRow("empty text") << QString() << QString() << none << false;
        // A brace without its close ends the run with false, yet the Ctrl already pressed must
        // still be released.
        QTest::newRow("no close, modifiers released")
            << u"^{TAB"_s << u"+Ctrl -Ctrl"_s << u"No Close/SendKeys/0"_s << false;
        // A bad name is reported but does not stop the run: "a" is still typed and the result is
        // true.
        QTest::newRow("unknown key name") << u"{NOPE}a"_s << u"+A -A"_s << u"Invalid Key Name/SendKeys/0"_s << true;
        QTest::newRow("empty key name") << u"{}"_s << QString() << u"Invalid Key Name/SendKeys/0"_s << true;
        // This message says "KeyName" where the one for names in braces says "Key Name"; the two
        // texts are compared exactly.
        QTest::newRow("character with no key")
            << u"a\u0001b"_s << u"+A -A +B -B"_s << u"Invalid KeyName/SendKeys/0"_s << true;
        QTest::newRow("group left open released at the end")
            << u"+(ab"_s << u"+Shift +A -A +B -B -Shift"_s << none << true;
    }

    void parse()
    {
        QFETCH(QString, keys);
        QFETCH(QString, strokes);
        QFETCH(QString, message);
        QFETCH(bool, result);
        TRecorder recorder;
        QCOMPARE(SendKeys(keys), result);
        QCOMPARE(recorder.strokes.join(u' '), strokes);
        QCOMPARE(recorder.messages.join(u'|'), message);
    }

    void strokesCarryHeldModifiers()
    {
        TRecorder recorder;
        QVERIFY(SendKeys(u"^+a"_s));
        // Modifiers go up in the reverse of the order they went down. The checks below index this
        // list: 2 is A going down, 4 is Shift going up.
        QCOMPARE(recorder.strokes.join(u' '), u"+Ctrl +Shift +A -A -Shift -Ctrl"_s);
        QCOMPARE(recorder.raw.at(2).Modifiers, Qt::ControlModifier | Qt::ShiftModifier);
        // The release of Shift already carries Ctrl alone, so a modifier leaves the held set
        // before its own release is sent.
        QCOMPARE(recorder.raw.at(4).Modifiers, Qt::KeyboardModifiers(Qt::ControlModifier));
        QCOMPARE(recorder.raw.last().Modifiers, Qt::KeyboardModifiers());
    }

    void repeatCountNotANumber()
    {
        TRecorder recorder;
        // The exception leaves SendKeys before Tab is sent, but Ctrl must be released on the way
        // out.
        QVERIFY_THROWS_EXCEPTION(EConvertError, SendKeys(u"^{TAB x}"_s));
        QCOMPARE(recorder.strokes.join(u' '), u"+Ctrl -Ctrl"_s);
    }

    void qtEvents_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("presses");
        // Qt reports Tab with Shift as a key of its own, Backtab, while the text stays character
        // 9.
        QTest::newRow("shift tab is backtab") << u"+{TAB}"_s << QStringList{u"Shift+Backtab=#9"_s};
        QTest::newRow("letters with their text") << u"aA"_s << QStringList{u"A=a"_s, u"Shift+A=A"_s};
        QTest::newRow("shifted symbol") << u"5$"_s << QStringList{u"5=5"_s, u"Shift+$=$"_s};
        QTest::newRow("navigation keys") << u"{HOME}{END}{PGUP}{PGDN}"_s
                                         << QStringList{u"Home="_s, u"End="_s, u"PgUp="_s, u"PgDown="_s};
        QTest::newRow("enter and escape") << u"~{ESC}"_s << QStringList{u"Return=#13"_s, u"Esc=#27"_s};
        QTest::newRow("function keys") << u"{F1}{F16}"_s << QStringList{u"F1="_s, u"F16="_s};
        QTest::newRow("text without a key") << QString::fromUtf8("ж") << QStringList{QString::fromUtf8("=ж")};
    }

    void qtEvents()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, presses);
        TKeyLog log;
        SetSendKeysSink([&log](const TKeyStroke &stroke) { DispatchKeyStroke(stroke, &log); });
        const bool done = SendKeys(keys);
        // Cleared before the checks, because a failed check returns at once and the sink refers to
        // the local log.
        SetSendKeysSink({});
        QVERIFY(done);
        QCOMPARE(log.presses, presses);
    }

    void typesIntoFocusedWidget()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *first = new QLineEdit(&window);
        auto *second = new QLineEdit(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        window.activateWindow();
        // A line edit gets the keyboard focus only in an active window, so both waits must pass
        // before keys are sent.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());

        // The Tab moves the focus before "cd" is delivered.
        QVERIFY(SendKeys(u"ab{TAB}cd"_s));
        // Retried to give the event loop time to deliver the strokes. Once "cd" has arrived, the
        // earlier "ab" can be compared directly.
        QTRY_COMPARE(second->text(), u"cd"_s);
        QCOMPARE(first->text(), u"ab"_s);
    }
};

QTEST_MAIN(TestSendKeys)
#include "test_sndkey.moc"
