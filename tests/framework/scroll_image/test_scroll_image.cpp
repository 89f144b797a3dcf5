/*
 * Tests the picture viewer, from its size arithmetic to its behaviour as a widget. The layout
 * tests call two plain functions with sizes and no window. The others put a viewer in a small
 * window with a scale combo and a status bar, give it files made in a temporary folder, and check
 * the link name, the file shown, the labels, the events and the recorded message boxes. The name
 * set as the link and the file found for it are separate values, and many checks turn on that
 * difference.
 */
#include "framework/controls/scroll_image.h"
#include "framework/field_editor/inp_list_box.h"
#include "framework/routines/utils.h"
#include "platform/ui/message_box.h"

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Needed for TPictureRoom to be a column type in pictureRoom_data; the macro has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(TPictureRoom)

namespace {

// Panels of a status bar, as the object form's status bar has them.
class TTestStatusBar : public QWidget, public TInpStatusPanels
{
public:
    // Four empty panels. The tests expect the picture's size in panel 1 and the zoom in panel 2.
    QStringList Texts{4};
    int PanelCount() const override { return int(Texts.size()); }
    // The index isn't checked here, so it must lie between 0 and 3.
    void SetPanelText(int index, const QString &text) override { Texts[index] = text; }
};

struct TBox
{
    QString Text;
    QString Caption;
    unsigned Flags = 0;
};

// The viewer in a small window with its combo and status bar; message boxes are recorded, not shown.
struct TViewerFixture
{
    // The viewer, the combo and the status bar are children of the window and are deleted with it,
    // which is why they are plain pointers. The folder is declared first and so outlives them all.
    QTemporaryDir Temp;
    QWidget Window;
    TScrollImage *Viewer;
    QComboBox *Combo;
    TTestStatusBar *Status;
    QList<TBox> Boxes;
    // What a message box returns. The box hook reads it at the moment of the call, so a test can
    // change it after the fixture is built.
    int Answer = IDOK;
    int Changes = 0;
    QStringList Edits;

    TViewerFixture()
    {
        // The hook is process-wide and points to this fixture, so the destructor takes it away
        // again for the next test.
        SetMessageBoxAnswerer([this](const QString &text, const QString &caption, unsigned flags) {
            Boxes.append({text, caption, flags});
            return Answer;
        });
        Viewer = new TScrollImage(&Window);
        Viewer->setGeometry(0, 0, 200, 200);
        Combo = new QComboBox(&Window);
        Combo->move(0, 210);
        Status = new TTestStatusBar;
        Status->setParent(&Window);
        Viewer->SetScaleComboBox(Combo);
        Viewer->SetPropertyStatusBar(Status);
        // One event is counted and the other keeps the names it is given, so a test can see how
        // often the link changed and which name an edit was asked for.
        Viewer->OnFileNameChange.Set(&Window, [this](TScrollImage *) { ++Changes; });
        Viewer->OnDataSetEdit.Set(&Window, [this](TScrollImage *, const QString &name) { Edits << name; });
        Window.resize(220, 260);
    }
    ~TViewerFixture() { SetMessageBoxAnswerer({}); }

    QString Picture(const QString &name, QSize size)
    {
        const QString path = Temp.filePath(name);
        // Makes the parent folder first, so a name may hold subfolders such as e/Мосты/a.png; File
        // below doesn't do this.
        QDir().mkpath(QFileInfo(path).path());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path, "PNG");
        return path;
    }
    QString File(const QString &name, const QByteArray &bytes)
    {
        const QString path = Temp.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // Labels are looked up by object name and used without a null check, so renaming one in the
    // viewer crashes the test here.
    QString Message() const { return Viewer->findChild<QLabel *>(QStringLiteral("MessageLabel"))->text(); }
    // Asks whether the label would show if the viewer did, which gives an answer even in tests
    // that don't show the window.
    bool LabelsShown() const { return Viewer->findChild<QLabel *>(QStringLiteral("LinkLabel"))->isVisibleTo(Viewer); }
};

} // namespace

class TestScrollImage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void layoutSize_data();
    void layoutSize();
    void pictureRoom_data();
    void pictureRoom();

    void showsAndIgnoresSameName();
    void missingFileTriedAgain();
    void readErrors_data();
    void readErrors();
    void fileFoundOnAnotherDrive();
    void drop_data();
    void drop();
    void refusedLinkChangesNothing();
    void fitsWholePictureAndReportsIt();
    void keysScroll_data();
    void keysScroll();
    void askDeleteLink_data();
    void askDeleteLink();
    void scaleCombo();
};

// ---- Layout ----

void TestScrollImage::layoutSize_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QSize>("shown");

    // Odd sides make the rounding visible. Fractions are dropped: 150% of 101 x 61 is 151.5 x 91.5
    // and gives 151 x 91, and 75% is 75.75 x 45.75 and gives 75 x 45.
    const QSize odd(101, 61);
    QTest::newRow("200%") << odd << int(sc200) << QSize(202, 122);
    QTest::newRow("150%") << odd << int(sc150) << QSize(151, 91);
    QTest::newRow("100%") << odd << int(sc100) << QSize(101, 61);
    QTest::newRow("75%") << odd << int(sc75) << QSize(75, 45);
    QTest::newRow("50%") << odd << int(sc50) << QSize(50, 30);
    QTest::newRow("25%") << odd << int(sc25) << QSize(25, 15);
    QTest::newRow("10%") << odd << int(sc10) << QSize(10, 6);
    // The room below: 200 x 200 without bars, 184 with one.
    QTest::newRow("all: 2:1 in a square") << QSize(400, 200) << int(scAll) << QSize(200, 100);
    QTest::newRow("all: 1:4 in a square") << QSize(100, 400) << int(scAll) << QSize(50, 200);
    QTest::newRow("width: fits") << QSize(400, 200) << int(scWidth) << QSize(200, 100);
    // At the full width of 200 the height would be 800, more than 200, so a vertical bar is
    // needed. The width left is 184, and 184 x 4 gives 736.
    QTest::newRow("width: vertical bar") << QSize(100, 400) << int(scWidth) << QSize(184, 736);
    // The case where neither answer holds: at width 200 the height is 201 and needs a bar, but at
    // 184 the height is about 185 and needs none. The picture takes the full height instead, and
    // 200 x 200 / 201 gives 199.
    QTest::newRow("width: bar, then full height") << QSize(200, 201) << int(scWidth) << QSize(199, 200);
    QTest::newRow("height: fits") << QSize(100, 400) << int(scHeight) << QSize(50, 200);
    // The width cases turned on their side: at height 200 the width would be 800, so a horizontal
    // bar leaves 184 for the height and 736 for the width.
    QTest::newRow("height: horizontal bar") << QSize(400, 100) << int(scHeight) << QSize(736, 184);
    QTest::newRow("height: bar, then full width") << QSize(201, 200) << int(scHeight) << QSize(200, 199);
    // Zero sides must come back as zero and not lead to a division by them.
    QTest::newRow("no picture") << QSize(0, 0) << int(scAll) << QSize(0, 0);
}

void TestScrollImage::layoutSize()
{
    QFETCH(QSize, picture);
    QFETCH(int, scale);
    QFETCH(QSize, shown);
    // The order is width without and with a vertical bar, then height without and with a
    // horizontal bar.
    const TPictureRoom room{200, 184, 200, 184};
    QCOMPARE(PictureLayoutSize(picture, TScale(scale), room), shown);
}

void TestScrollImage::pictureRoom_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<TPictureRoom>("room");

    QTest::newRow("no bars") << QSize(200, 150) << TPictureRoom{200, 184, 150, 134};
    QTest::newRow("vertical bar") << QSize(184, 150) << TPictureRoom{200, 184, 150, 134};
    // The three rows expect the same room: bars that happen to be showing are added back, here 184
    // + 16 and 134 + 16. If the room followed the bars, the layout could switch them on and off in
    // turn.
    QTest::newRow("both bars") << QSize(184, 134) << TPictureRoom{200, 184, 150, 134};
}

void TestScrollImage::pictureRoom()
{
    QFETCH(QSize, client);
    QFETCH(TPictureRoom, room);
    // Both bars are taken as 16 thick, which gives 200 - 16 = 184 and 150 - 16 = 134.
    QCOMPARE(PictureRoom(QSize(200, 150), client, 16, 16), room);
}

// ---- File name ----

void TestScrollImage::showsAndIgnoresSameName()
{
    TViewerFixture f;
    f.Window.show();
    const QString path = f.Picture(QStringLiteral("мост.png"), QSize(40, 30));
    f.Viewer->SetFileName(path);
    QCOMPARE(f.Viewer->SoftFileName(), path);
    QCOMPARE(f.Viewer->Picture().size(), QSize(40, 30));
    QVERIFY(!f.LabelsShown());
    QVERIFY(f.Combo->isEnabled());
    // Combo rows are in the order of TScale, so an enum value serves as the index.
    QCOMPARE(f.Combo->currentIndex(), int(sc100));
    QCOMPARE(f.Changes, 1);
    QCOMPARE(f.Edits, QStringList{path});
    QVERIFY(f.Boxes.isEmpty());

    // The name shown already: nothing happens.
    f.Viewer->SetFileName(path);
    QCOMPARE(f.Changes, 1);

    // Clearing the link shows the labels again; clearing it twice does nothing more than the event.
    f.Viewer->SetFileName(QString());
    QVERIFY(f.Viewer->Picture().isNull());
    QVERIFY(f.LabelsShown());
    QCOMPARE(f.Message(), QStringLiteral("Нет рисунка для просмотра."));
    QVERIFY(!f.Combo->isEnabled());
    QCOMPARE(f.Combo->currentIndex(), -1);
    QCOMPARE(f.Changes, 2);
}

void TestScrollImage::missingFileTriedAgain()
{
    TViewerFixture f;
    const QString path = f.Temp.filePath(QStringLiteral("пролет.png"));
    f.Viewer->SetFileName(path);
    QCOMPARE(f.Boxes.size(), 1);
    QCOMPARE(f.Boxes[0].Text, QStringLiteral("Не могу найти файл с рисунком\n\"%1\".").arg(path));
    QCOMPARE(f.Boxes[0].Caption, QStringLiteral("Ошибка чтения графического файла"));
    QCOMPARE(f.Boxes[0].Flags, unsigned(MB_OK | MB_ICONERROR));
    // The link keeps the name that was set even though the file isn't there; the soft name is
    // empty because nothing is shown. A file that turns up later can therefore be loaded under the
    // same link.
    QCOMPARE(f.Viewer->FileName(), path);
    QVERIFY(f.Viewer->SoftFileName().isEmpty());
    QCOMPARE(f.Message(), QStringLiteral("Не могу найти файл \"%1\".").arg(path));
    QVERIFY(!f.Combo->isEnabled());

    // The same name again while nothing is shown: tried again, found now.
    f.Picture(QStringLiteral("пролет.png"), QSize(10, 10));
    f.Viewer->SetFileName(path);
    QCOMPARE(f.Viewer->SoftFileName(), path);
    QCOMPARE(f.Boxes.size(), 1);

    // Moved away and read again: the box and the label name "найти".
    QVERIFY(QFile::rename(path, f.Temp.filePath(QStringLiteral("другой.png"))));
    // Reloading meets the missing file, reports it again and leaves the link as it was.
    f.Viewer->ReloadPicture();
    QCOMPARE(f.Boxes.size(), 2);
    QVERIFY(f.Boxes[1].Text.contains(QStringLiteral("найти")));
    QVERIFY(f.Message().contains(QStringLiteral("найти")));
    QCOMPARE(f.Viewer->FileName(), path);
}

void TestScrollImage::readErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // The placeable metafile header and the EMF record header.
    QTest::newRow("WMF") << QStringLiteral("схема.wmf") << QByteArray("\xD7\xCD\xC6\x9A\0\0\0\0\0\0\0\0", 12);
    QTest::newRow("EMF") << QStringLiteral("схема.emf") << QByteArray("\x01\0\0\0\x6C\0\0\0 EMF\0\0\0\0", 16);
    QTest::newRow("damaged PNG") << QStringLiteral("фото.png") << QByteArray("\x89PNG\r\n\x1A\nbroken", 14);
}

void TestScrollImage::readErrors()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    TViewerFixture f;
    const QString path = f.File(name, bytes);
    f.Viewer->SetFileName(path);
    QCOMPARE(f.Boxes.size(), 1);
    // Just the start is compared: after the blank line comes the reason for the failure, which
    // this test doesn't fix.
    QVERIFY2(f.Boxes[0].Text.startsWith(QStringLiteral("Не могу прочитать файл с рисунком\n\"%1\".\n\n").arg(path)),
             qPrintable(f.Boxes[0].Text));
    QCOMPARE(f.Message(), QStringLiteral("Не могу прочитать файл \"%1\".").arg(path));
    // A file that exists but can't be read sets ReadError, and its message says "прочитать" where
    // a missing file's says "найти". The link is kept in both cases.
    QVERIFY(f.Viewer->ReadError());
    QVERIFY(f.Viewer->SoftFileName().isEmpty());
    QCOMPARE(f.Viewer->FileName(), path);
}

void TestScrollImage::fileFoundOnAnotherDrive()
{
    TViewerFixture f;
    const QString shown = f.Picture(QStringLiteral("e/Мосты/a.png"), QSize(8, 8));
    QDir().mkpath(f.Temp.filePath(QStringLiteral("d")));
    // Drive letters are mapped to folders of the fixture. D exists but is empty and E holds the
    // picture, so the stored D: path can be satisfied from E alone.
    SetDriveTable({{u'D', DRIVE_FIXED, f.Temp.filePath(QStringLiteral("d"))},
                   {u'E', DRIVE_FIXED, f.Temp.filePath(QStringLiteral("e"))}});
    // The drive table outlives the fixture. A failed QCOMPARE returns at once, so the reset is
    // left to a guard that runs on each way out.
    const auto restore = qScopeGuard([] { SetDriveTable({}); });
    const QString stored = QStringLiteral("D:\\Мосты\\a.png");
    f.Viewer->SetFileName(stored);
    // The link stays as stored, with its D: letter, while the soft name gives the file actually
    // found; showing a picture must not rewrite the record.
    QCOMPARE(f.Viewer->FileName(), stored);
    QCOMPARE(f.Viewer->SoftFileName(), shown);
    QVERIFY(!f.Viewer->Picture().isNull());
    // The soft name is what is shown: no edit asked for it.
    f.Edits.clear();
    f.Viewer->SetFileName(shown);
    QVERIFY(f.Edits.isEmpty());
}

void TestScrollImage::drop_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one file") << 1;
    QTest::newRow("two files") << 2;
}

void TestScrollImage::drop()
{
    QFETCH(int, count);
    TViewerFixture f;
    f.Window.show();
    const QString first = f.Picture(QStringLiteral("a.png"), QSize(4, 4));
    const QString second = f.Picture(QStringLiteral("b.png"), QSize(4, 4));
    QList<QUrl> urls{QUrl::fromLocalFile(first)};
    if (count == 2)
        urls << QUrl::fromLocalFile(second);
    QMimeData data;
    data.setUrls(urls);
    const QPointF at(50, 50);
    // Drag events for a scroll area arrive at its viewport, so they are sent there. The enter
    // event comes first, as in a real drag, and is accepted for two files as well; the count is
    // judged at the drop.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Viewer->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Viewer->viewport(), &drop);
    if (count == 1) {
        QCOMPARE(f.Viewer->FileName(), first);
        QVERIFY(f.Boxes.isEmpty());
    } else {
        // With two files neither is taken: the link stays empty, no change is reported, and one
        // message says why.
        QVERIFY(f.Viewer->FileName().isEmpty());
        QCOMPARE(f.Changes, 0);
        QCOMPARE(f.Boxes.size(), 1);
        QCOMPARE(f.Boxes[0].Text, QStringLiteral("Можно выбрать только один файл"));
        QCOMPARE(f.Boxes[0].Caption, QStringLiteral("Ошибка перетаскивания файла"));
        QCOMPARE(f.Boxes[0].Flags, unsigned(MB_OK | MB_ICONINFORMATION));
    }
}

void TestScrollImage::refusedLinkChangesNothing()
{
    TViewerFixture f;
    const QString kept = f.Picture(QStringLiteral("a.png"), QSize(4, 4));
    const QString refused = f.Picture(QStringLiteral("длинное имя.png"), QSize(4, 4));
    f.Viewer->SetFileName(kept);
    // Set after the first picture is loaded, and it refuses a single name. That file exists and is
    // readable, so the refusal alone can keep it from being linked.
    f.Viewer->OnCanLink.Set(&f.Window, [&](TScrollImage *, const QString &name) { return name != refused; });
    f.Viewer->DropFiles({refused});
    QCOMPARE(f.Viewer->FileName(), kept);
    QCOMPARE(f.Viewer->SoftFileName(), kept);
    // The one change counted is the first picture's.
    QCOMPARE(f.Changes, 1);
}

void TestScrollImage::fitsWholePictureAndReportsIt()
{
    TViewerFixture f;
    f.Window.show();
    // Keyboard focus needs a window that is really on the screen, and the panels are checked with
    // the viewer focused.
    QVERIFY(QTest::qWaitForWindowExposed(&f.Window));
    f.Viewer->SetScale(scAll);
    f.Viewer->SetFileName(f.Picture(QStringLiteral("a.png"), QSize(400, 200)));
    f.Viewer->setFocus();
    QVERIFY(f.Viewer->hasFocus());
    // The frame's width depends on the style, so the expected size is worked out from the widget.
    // The picture is 2:1, hence a height of half the inner width, and neither bar has a range.
    const int inner = f.Viewer->width() - 2 * f.Viewer->frameWidth();
    QCOMPARE(f.Viewer->ShownSize(), QSize(inner, inner / 2));
    QCOMPARE(f.Viewer->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(f.Viewer->verticalScrollBar()->maximum(), 0);
    QCOMPARE(f.Combo->currentIndex(), int(scAll));
    QCOMPARE(f.Status->Texts[1], QStringLiteral("400x200"));
    QCOMPARE(f.Status->Texts[2], QStringLiteral("%1%").arg(ZoomPercent(inner, 400)));

    // The combo sets the zoom; losing the focus empties the panels.
    f.Combo->setCurrentIndex(int(sc50));
    QCOMPARE(f.Viewer->Scale(), sc50);
    QCOMPARE(f.Viewer->ShownSize(), QSize(200, 100));
    QCOMPARE(f.Status->Texts[2], QStringLiteral("50%"));
    f.Combo->setFocus();
    QVERIFY(!f.Viewer->hasFocus());
    QCOMPARE(f.Status->Texts[1], QString());
    QCOMPARE(f.Status->Texts[2], QString());
}

void TestScrollImage::keysScroll_data()
{
    QTest::addColumn<QPoint>("from"); // -1: the bar's maximum
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("to");

    const int ctrl = int(Qt::ControlModifier);
    QTest::newRow("End") << QPoint(0, 0) << int(Qt::Key_End) << 0 << QPoint(-1, 0);
    QTest::newRow("Ctrl+End") << QPoint(0, 0) << int(Qt::Key_End) << ctrl << QPoint(-1, -1);
    QTest::newRow("Home") << QPoint(-1, -1) << int(Qt::Key_Home) << 0 << QPoint(0, -1);
    QTest::newRow("Ctrl+Home") << QPoint(-1, -1) << int(Qt::Key_Home) << ctrl << QPoint(0, 0);
    QTest::newRow("Ctrl+PageDown") << QPoint(0, 0) << int(Qt::Key_PageDown) << ctrl << QPoint(0, -1);
    QTest::newRow("Ctrl+PageUp") << QPoint(0, -1) << int(Qt::Key_PageUp) << ctrl << QPoint(0, 0);
    // At the limit already, a further step must leave the position alone; the row below does the
    // same at the top.
    QTest::newRow("Right past the edge") << QPoint(-1, 0) << int(Qt::Key_Right) << 0 << QPoint(-1, 0);
    QTest::newRow("Up past the edge") << QPoint(0, 0) << int(Qt::Key_Up) << ctrl << QPoint(0, 0);
}

void TestScrollImage::keysScroll()
{
    QFETCH(QPoint, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QPoint, to);
    TViewerFixture f;
    f.Window.show();
    // At 800 x 800 the picture is larger than the 200 x 200 viewer both ways, so both bars have a
    // range to move in.
    f.Viewer->SetFileName(f.Picture(QStringLiteral("a.png"), QSize(800, 800)));
    QScrollBar *h = f.Viewer->horizontalScrollBar();
    QScrollBar *v = f.Viewer->verticalScrollBar();
    QVERIFY(h->maximum() > 0 && v->maximum() > 0);
    // Turns -1 into the bar's maximum, known only once the picture is laid out. For "End" the
    // target (-1, 0) becomes the far right at the top, so the vertical position must not move.
    const auto place = [&](QPoint p) {
        return QPoint(p.x() < 0 ? h->maximum() : p.x(), p.y() < 0 ? v->maximum() : p.y());
    };
    h->setValue(place(from).x());
    v->setValue(place(from).y());
    QTest::keyClick(f.Viewer, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QPoint(h->value(), v->value()), place(to));
}

void TestScrollImage::askDeleteLink_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Yes") << int(IDYES) << true;
    QTest::newRow("No") << int(IDNO) << false;
    QTest::newRow("Cancel") << int(IDCANCEL) << false;
}

void TestScrollImage::askDeleteLink()
{
    QFETCH(int, answer);
    QFETCH(bool, cleared);
    TViewerFixture f;
    const QString path = f.Picture(QStringLiteral("a.png"), QSize(4, 4));
    f.Viewer->SetFileName(path);
    // The box is recorded and this answer returned. Yes alone removes the link; both No and Cancel
    // keep it.
    f.Answer = answer;
    f.Viewer->AskDeleteLink();
    QCOMPARE(f.Boxes.size(), 1);
    QCOMPARE(f.Boxes[0].Text, QStringLiteral("Удалить ссылку на файл \"%1\"?").arg(path));
    QCOMPARE(f.Boxes[0].Caption, QStringLiteral("Удаление ссылки на графический файл"));
    // The second button is the default, so pressing Enter by reflex answers No.
    QCOMPARE(f.Boxes[0].Flags, unsigned(MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION));
    QCOMPARE(f.Viewer->FileName().isEmpty(), cleared);
}

void TestScrollImage::scaleCombo()
{
    TViewerFixture f;
    QStringList texts;
    for (int i = 0; i < f.Combo->count(); ++i)
        texts << f.Combo->itemText(i);
    // The order has to follow TScale, since other tests use its values as indexes into this list.
    // A maximum of 10 visible items lets the whole list open without scrolling.
    QCOMPARE(texts,
             (QStringList{QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"), QStringLiteral("75%"),
                          QStringLiteral("50%"), QStringLiteral("25%"), QStringLiteral("10%"),
                          QStringLiteral("По ширине"), QStringLiteral("По высоте"), QStringLiteral("Весь рисунок")}));
    QVERIFY(!f.Combo->isEditable());
    QCOMPARE(f.Combo->maxVisibleItems(), 10);
    QCOMPARE(f.Combo->toolTip(), QStringLiteral("Масштаб"));
    QVERIFY(!f.Combo->isEnabled());

    // A new combo takes over; the old one is disabled and no longer heard.
    QComboBox other(&f.Window);
    f.Viewer->SetFileName(f.Picture(QStringLiteral("a.png"), QSize(4, 4)));
    QVERIFY(f.Combo->isEnabled());
    f.Viewer->SetScaleComboBox(&other);
    QVERIFY(!f.Combo->isEnabled());
    // The old combo is moved to 200% to show that it is disconnected: the viewer stays at 100%,
    // and the new combo shows that scale from the moment it is attached.
    f.Combo->setCurrentIndex(int(sc200));
    QCOMPARE(f.Viewer->Scale(), sc100);
    QVERIFY(other.isEnabled());
    QCOMPARE(other.currentIndex(), int(sc100));
}

QTEST_MAIN(TestScrollImage)
#include "test_scroll_image.moc"
