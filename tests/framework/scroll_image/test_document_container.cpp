/*
 * Tests the document container control and its blob format against an in-memory table. The blob
 * tests call the encode, decode and signature functions directly. The control tests build a fresh
 * fixture, move to a row, act on the container, and then compare the container, the table state
 * and the stored bytes. Changes reach the table in two steps: an action puts the record into edit,
 * and a post writes it. Message boxes, dialogs and the desktop opener are process-wide hooks that
 * the fixture installs and removes, while the clipboard is filled by the tests that paste.
 */
#include "framework/controls/db_document_container.h"
#include "platform/base/exceptions.h"
#include "platform/shell/document_blob.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"

#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Long documents are compared by digest, so one changed byte shows up as two short hex strings
// that differ.
QByteArray Sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A file that can't be opened reads as empty bytes, so a missing copy fails a comparison with real
// content instead of stopping the test here.
QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An existing file is cut to nothing first, then written and closed when the local object goes out
// of scope, so the content is on disk once the call returns. QVERIFY returns from this helper
// alone: a failed open is recorded, but the calling test runs on.
void WriteAll(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An OLE object: a container prefix, then the compound-file signature.
QByteArray CompoundFileBlob()
{
    // The length is given explicitly because the literal holds zero bytes, at which a plain C
    // string would end. With 8 bytes of prefix the signature starts at offset 8, so recognising it
    // takes a search and not just a look at the start.
    QByteArray blob("\x42\x4D\x00\x10\x00\x00\x00\x00", 8);
    blob += QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // The 600 filler bytes bring the blob to 616. The product wraps at a byte, which gives a
    // pattern that changes from byte to byte and would show a shift or a cut.
    for (int i = 0; i < 600; ++i)
        blob += char(i * 7);
    return blob;
}

// Bytes of every value, a document's worst case.
QByteArray AllBytes()
{
    QByteArray bytes;
    // 1024 bytes are four full runs of 0 to 255, so zero bytes, line ends and bytes above 127
    // appear several times.
    for (int i = 0; i < 1024; ++i)
        bytes += char(i % 256);
    return bytes;
}

// A table of BrdOle's shape (rows 1: a document, 2: an OLE compound file, 3: damaged, 4: empty) shown
// by the container; boxes, files and the desktop are answered, never shown or started.
struct TContainerFixture
{
    // Members are destroyed in reverse order: the form goes first and takes the container with it,
    // then the source, the table and last the folder with its files. Moving the form above the
    // table would leave the container alive after its data.
    QTemporaryDir Temp;
    TMemTable Table;
    TDataSource Source;
    QWidget Form;
    // Owned by the form as its child widget, so the fixture doesn't delete it.
    TDBDocumentContainer *Container;
    QStringList Boxes;
    // Filled before the opener gives its answer, so a refused attempt is counted here too.
    QList<QUrl> Opened;
    bool DesktopOpens = true;
    QString Chosen;      // the file dialogs' answer; empty: cancelled
    QString PasteChoice; // the paste-special answer (a radio button's name); empty: cancelled
    int PasteDialogs = 0;
    bool LinkOffered = false;

    TContainerFixture()
    {
        Table.AddField(std::make_unique<TIntegerField>(QStringLiteral("Ole_No")));
        Table.AddField(std::make_unique<TBlobField>(QStringLiteral("Ole_Data")));
        Table.Open();
        const QList<QByteArray> blobs{EncodeDocumentBlob(QStringLiteral("акт.odt"),
                                                         QStringLiteral("application/vnd.oasis.opendocument.text"),
                                                         AllBytes()),
                                      CompoundFileBlob(), QByteArray("not a document at all"), QByteArray()};
        for (int i = 0; i < blobs.size(); ++i) {
            Table.Append();
            Table.FieldByName(QStringLiteral("Ole_No"))->SetAsInteger(i + 1);
            // Row 4 gets no value at all, which leaves the field null; the tests expect the
            // container to report that as Empty.
            if (!blobs[i].isEmpty())
                Table.FieldByName(QStringLiteral("Ole_Data"))->SetAsBytes(blobs[i]);
            Table.Post();
        }
        // Tests start on row 1, the valid document акт.odt, and move to another row themselves
        // when they need one.
        Table.First();
        Source.SetDataSet(&Table);
        Container = new TDBDocumentContainer(&Form);
        // Copies opened for editing land in the fixture's folder and vanish with it;
        // documentLeavesByteIdentical checks that path.
        Container->SetTempFolder(Temp.path());
        Container->SetDataSource(&Source);
        Container->SetDataField(QStringLiteral("Ole_Data"));
        SetMessageBoxAnswerer([this](const QString &text, const QString &, unsigned) {
            Boxes << text;
            return IDOK;
        });
        SetShellOpener([this](const QUrl &url) {
            Opened << url;
            return DesktopOpens;
        });
        // Stands in for running a dialog: it sets the dialog's widgets and closes it at once,
        // returning the result the caller would get from a user. The paste dialog is recognised by
        // its object name, and what is left is treated as a file dialog.
        SetModalRunner([this](QDialog *dialog) {
            if (dialog->objectName() == QLatin1String("FormPasteSpecial")) {
                ++PasteDialogs;
                // Read before the answer is given, so a cancelled dialog records whether a link
                // was offered as well.
                LinkOffered = dialog->findChild<QRadioButton *>(QStringLiteral("RadioLink"))->isEnabled();
                if (PasteChoice.isEmpty()) {
                    dialog->reject();
                    return dialog->result();
                }
                // Setting the button in code works even when it is disabled. The picture row of
                // pasteSpecial relies on this to pick a link that isn't offered.
                dialog->findChild<QRadioButton *>(PasteChoice)->setChecked(true);
                dialog->accept();
                return dialog->result();
            }
            // The cast gives null for a dialog that isn't a file dialog, and such a dialog is
            // rejected, as is a file dialog when no name has been chosen.
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files || Chosen.isEmpty()) {
                dialog->reject();
                return dialog->result();
            }
            files->selectFile(Chosen);
            // Called through the QDialog pointer because QFileDialog makes its own accept
            // protected; the call is virtual, so the file dialog's version still runs.
            dialog->accept();
            return dialog->result();
        });
    }
    ~TContainerFixture()
    {
        // The hooks hold a pointer to this fixture. They are removed before the members are
        // destroyed, so neither the closing form nor the next test can call into a dead object.
        SetMessageBoxAnswerer({});
        SetShellOpener({});
        SetModalRunner({});
        QGuiApplication::clipboard()->clear();
    }
    // Reads the record the table stands on, so the result follows the cursor and a test must be on
    // its own row when it calls this.
    QByteArray Stored() const { return Table.FieldByName(QStringLiteral("Ole_Data"))->AsBytes(); }
    QString File(const QString &name, const QByteArray &bytes)
    {
        const QString path = Temp.filePath(name);
        WriteAll(path, bytes);
        return path;
    }
};

} // namespace

// Qt Test runs the private slots in declaration order, and a slot with a matching _data slot once
// per row. Most control tests build their own fixture, so no record or edit state passes from one
// to the next.
class TestDocumentContainer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Test mode sends Qt's standard locations to separate test folders, which keeps the user's own
    // settings and data out of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void blobLayout();
    void decode_data();
    void decode();
    void compoundFile_data();
    void compoundFile();

    void documentLeavesByteIdentical();
    void editedCopyTakenBack();
    void foreignDataKept_data();
    void foreignDataKept();
    void noDesktopProgram();
    void insertCancelled();
    void deleteOnRequest();
    void paste_data();
    void paste();
    void pasteNotWhenReadOnly();
    void pasteSpecial_data();
    void pasteSpecial();
    void undo_data();
    void undo();
};

// ---- BLOB ----

void TestDocumentContainer::blobLayout()
{
    // The name is passed with a folder and expected without it: what is stored is акт.doc, not the
    // path it came from.
    const QByteArray blob = EncodeDocumentBlob(QStringLiteral("/дороги/акт.doc"), QStringLiteral("application/msword"),
                                               QByteArray("\0\1\2", 3));
    QByteArray expected("VLMDOC1\0", 8);
    // Lengths are two bytes, low byte first, and count UTF-8 bytes, not characters. In акт.doc
    // three Cyrillic letters take 6 bytes and .doc takes 4, so 10, or 0A 00.
    expected += QByteArray("\x0A\x00", 2) + QStringLiteral("акт.doc").toUtf8();
    // The type follows in the same way: application/msword is 18 characters, hence 12 00. The
    // document's bytes come last and have no length of their own; they run to the end of the blob.
    expected += QByteArray("\x12\x00", 2) + QByteArray("application/msword");
    expected += QByteArray("\0\1\2", 3);
    QCOMPARE(blob, expected);
}

void TestDocumentContainer::decode_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray good =
        EncodeDocumentBlob(QStringLiteral("схема.pdf"), QStringLiteral("application/pdf"), AllBytes());
    QTest::newRow("document") << good << true << QStringLiteral("схема.pdf") << AllBytes();
    // A document of no bytes is still a document: its header is complete, so it must decode,
    // unlike the empty blob in the last row.
    QTest::newRow("no bytes") << EncodeDocumentBlob(QStringLiteral("пусто.txt"), QStringLiteral("text/plain"), {})
                              << true << QStringLiteral("пусто.txt") << QByteArray();
    // Replaces the 8 signature bytes and keeps the remainder valid, so nothing but the signature
    // can cause the refusal.
    QTest::newRow("other magic") << QByteArray("VLMDOC2\0", 8) + good.mid(8) << false << QString() << QByteArray();
    QTest::newRow("magic without its 0") << QByteArray("VLMDOC1x") + good.mid(8) << false << QString() << QByteArray();
    // 12 bytes are the signature, the name's length and 2 of the 14 bytes that length promises, so
    // the decoder has to check a length against what is left before it reads.
    QTest::newRow("cut in the name") << good.left(12) << false << QString() << QByteArray();
    // The name схема.pdf takes 14 bytes, so 8 + 2 + 15 ends one byte into the type's two-byte
    // length.
    QTest::newRow("cut before the type") << good.left(8 + 2 + 15) << false << QString() << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QString() << QByteArray();
}

void TestDocumentContainer::decode()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, valid);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const auto document = DecodeDocumentBlob(blob);
    QCOMPARE(document.has_value(), valid);
    if (valid) {
        QCOMPARE(document->Name, name);
        QCOMPARE(document->Bytes, bytes);
        // Encoding the decoded parts must give back the same blob, which also covers the type,
        // though it has no column of its own.
        QCOMPARE(EncodeDocumentBlob(document->Name, document->Mime, document->Bytes), blob);
    }
}

void TestDocumentContainer::compoundFile_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("found");
    QTest::newRow("at the start") << 0 << true;
    QTest::newRow("after a short header") << 40 << true;
    // The span limits where the signature may start and includes its end: an offset equal to it is
    // found, one more is not.
    QTest::newRow("at the end of the span") << CompoundFileSearchSpan << true;
    QTest::newRow("deep inside") << CompoundFileSearchSpan + 1 << false;
    // A negative offset means that no signature is written.
    QTest::newRow("none") << -1 << false;
}

void TestDocumentContainer::compoundFile()
{
    QFETCH(int, at);
    QFETCH(bool, found);
    QByteArray blob(1000, 'x');
    // Overwrites 8 bytes in place, so the blob stays 1000 bytes long while the offset is at most
    // 992.
    if (at >= 0)
        blob.replace(at, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    QCOMPARE(IsCompoundFileBlob(blob), found);
}

// ---- Container ----

void TestDocumentContainer::documentLeavesByteIdentical()
{
    TContainerFixture f;
    // The last row is the empty one, so the document found later can have come from the insert
    // alone.
    f.Table.Last();
    QCOMPARE(f.Container->Kind(), TDocumentKind::Empty);

    // Insert: the chosen file goes in whole, with its name.
    const QByteArray original = AllBytes() + QByteArray("\r\n\0end", 6);
    f.Chosen = f.File(QStringLiteral("ведомость.ods"), original);
    f.Container->InsertNewObject();
    // The insert changes the record but doesn't post it; the name is already readable from the
    // container before the post on the next lines.
    QCOMPARE(f.Table.State(), dsEdit);
    QCOMPARE(f.Container->DocumentName(), QStringLiteral("ведомость.ods"));
    f.Table.Post();
    const auto stored = DecodeDocumentBlob(f.Stored());
    QVERIFY(stored);
    QCOMPARE(Sha256(stored->Bytes), Sha256(original));

    // Out again: to another record and back, opened, the copy holds the inserted file's bytes.
    f.Table.First();
    f.Table.Last();
    f.Container->Activate();
    QCOMPARE(f.Opened.size(), 1);
    QVERIFY(f.Container->Running());
    QCOMPARE(f.Opened[0].toLocalFile(), f.Container->CheckoutFileName());
    QVERIFY(f.Container->CheckoutFileName().startsWith(f.Temp.path()));
    QVERIFY(f.Container->CheckoutFileName().endsWith(QStringLiteral("/ведомость.ods")));
    QCOMPARE(Sha256(ReadAll(f.Container->CheckoutFileName())), Sha256(original));

    // Closed unchanged: nothing to post, the field as it was.
    const QByteArray before = f.Stored();
    // Ending the edit and then checking must not put the record into edit when the copy's content
    // is the same, or viewing a document would count as changing it.
    f.Container->EndEdit();
    f.Container->CheckModified();
    QCOMPARE(f.Table.State(), dsBrowse);
    QCOMPARE(f.Stored(), before);

    // Saved out on request: the file's bytes.
    f.Chosen = f.Temp.filePath(QStringLiteral("out.ods"));
    f.Container->SaveOut();
    QCOMPARE(Sha256(ReadAll(f.Chosen)), Sha256(original));
}

void TestDocumentContainer::editedCopyTakenBack()
{
    TContainerFixture f;
    // Row 1 is current, so this checks out акт.odt, and its copy is then overwritten as an editing
    // program would do on saving.
    f.Container->Activate();
    QVERIFY(f.Container->Running());
    const QString copy = f.Container->CheckoutFileName();
    const QByteArray edited = AllBytes() + QByteArray("исправлено");
    WriteAll(copy, edited);

    // The browser checks before it commits: the change is taken, the record edits.
    f.Container->CheckModified();
    QCOMPARE(f.Table.State(), dsEdit);
    QVERIFY(f.Container->ObjectModified());
    QCOMPARE(f.Container->DocumentBytes(), edited);

    // The copy is still out: no post.
    try {
        f.Table.Post();
        QFAIL("posted while the copy was out");
    } catch (const Exception &e) {
        QCOMPARE(e.Message(), QStringLiteral("Не могу сохранить данные пока работает приложение-сервер"));
    }
    QCOMPARE(f.Table.State(), dsEdit);

    // Ending the edit removes the copy and lifts the bar on posting, so it has to come before the
    // second post.
    f.Container->EndEdit();
    QVERIFY(!f.Container->Running());
    QVERIFY(!QFile::exists(copy));
    f.Table.Post();
    const auto stored = DecodeDocumentBlob(f.Stored());
    QVERIFY(stored);
    // The changed bytes replaced the content alone; the document keeps the name it was stored
    // under.
    QCOMPARE(stored->Name, QStringLiteral("акт.odt"));
    QCOMPARE(stored->Bytes, edited);
}

void TestDocumentContainer::foreignDataKept_data()
{
    QTest::addColumn<int>("recNo");
    QTest::addColumn<int>("kind");
    QTest::newRow("compound file") << 2 << int(TDocumentKind::CompoundFile);
    QTest::newRow("damaged") << 3 << int(TDocumentKind::Damaged);
}

void TestDocumentContainer::foreignDataKept()
{
    QFETCH(int, recNo);
    QFETCH(int, kind);
    TContainerFixture f;
    f.Table.SetRecNo(recNo);
    const QByteArray original = f.Stored();
    QCOMPARE(int(f.Container->Kind()), kind);
    // Two wordings are accepted, singular and plural, so the same check serves both rows.
    QVERIFY(f.Container->findChild<QLabel *>(QStringLiteral("TextLabel"))
                ->text()
                .contains(QStringLiteral("не может быть открыт"))
            || f.Container->findChild<QLabel *>(QStringLiteral("TextLabel"))
                   ->text()
                   .contains(QStringLiteral("не могут быть открыты")));

    // Viewed, opened, checked and the record posted: nothing cleared, nothing started.
    f.Container->Activate();
    QCOMPARE(f.Boxes.size(), 1);
    QVERIFY(f.Boxes[0].contains(QStringLiteral("сохранить в файл или удалить")));
    QVERIFY(f.Opened.isEmpty());
    f.Container->CheckModified();
    f.Table.Edit();
    f.Table.Post();
    // Leaving the row and returning makes the comparison use what the table holds after the post,
    // not what the container had loaded.
    f.Table.First();
    f.Table.SetRecNo(recNo);
    QCOMPARE(Sha256(f.Stored()), Sha256(original));

    // Saved out: the stored bytes as they are.
    f.Chosen = f.Temp.filePath(QStringLiteral("old.ole"));
    f.Container->SaveOut();
    // There is no document header to strip here, so the whole blob goes to the file, its prefix
    // included.
    QCOMPARE(ReadAll(f.Chosen), original);
}

void TestDocumentContainer::noDesktopProgram()
{
    TContainerFixture f;
    // The opener still notes the address but reports failure. The container must then count the
    // document as not checked out, or later posts would be refused because of a program that isn't
    // there.
    f.DesktopOpens = false;
    f.Container->Activate();
    QCOMPARE(f.Opened.size(), 1);
    QCOMPARE(f.Boxes.size(), 1);
    QVERIFY(f.Boxes[0].startsWith(QStringLiteral("Не найдена программа, открывающая документ \"акт.odt\"")));
    QVERIFY(!f.Container->Running());
    QCOMPARE(f.Table.State(), dsBrowse);
}

void TestDocumentContainer::insertCancelled()
{
    TContainerFixture f;
    f.Table.Last();
    // No name has been chosen, so the file dialog is rejected. The record must stay in browse,
    // which means edit mode may begin only after a file is picked.
    f.Container->InsertNewObject();
    QCOMPARE(f.Table.State(), dsBrowse);
    QCOMPARE(f.Container->Kind(), TDocumentKind::Empty);

    // Enter without a document inserts; a double click with one opens it.
    f.Chosen = f.File(QStringLiteral("план.txt"), "план");
    // The key goes straight to the container, so the form needn't be shown. The same empty row now
    // takes the file, and its type comes out as text/plain.
    QTest::keyClick(f.Container, Qt::Key_Return);
    QCOMPARE(f.Container->DocumentName(), QStringLiteral("план.txt"));
    QCOMPARE(f.Container->DocumentMime(), QStringLiteral("text/plain"));
    f.Table.Post();
    QTest::mouseDClick(f.Container, Qt::LeftButton);
    QCOMPARE(f.Opened.size(), 1);
}

void TestDocumentContainer::deleteOnRequest()
{
    TContainerFixture f;
    f.Table.SetRecNo(2);
    // Row 2 holds a compound file, which can't be opened but can be deleted. The container is
    // empty at once, while the field changes with the post and ends up null rather than holding a
    // blob without content.
    f.Container->DeleteObject();
    QCOMPARE(f.Table.State(), dsEdit);
    QCOMPARE(f.Container->Kind(), TDocumentKind::Empty);
    f.Table.Post();
    QVERIFY(f.Table.FieldByName(QStringLiteral("Ole_Data"))->IsNull());
}

// ---- Paste and undo ----

namespace {

QImage TestPicture()
{
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // One pixel differs from the fill, so a picture of the right size and colour but with lost
    // detail doesn't compare equal.
    image.setPixel(3, 2, qRgb(200, 10, 10));
    return image;
}

// The clipboard as the desktop leaves it: `kind` names what it holds.
void SetClipboard(const QString &kind, const QStringList &files)
{
    // The clipboard takes ownership of this object, so it is allocated here and not deleted. A
    // kind that matches no branch, such as "none", leaves it without content, which is how the
    // empty row is made.
    auto *data = new QMimeData;
    if (kind == QLatin1String("urls")) {
        QList<QUrl> urls;
        for (const QString &file : files)
            urls << (file.startsWith(QLatin1String("http")) ? QUrl(file) : QUrl::fromLocalFile(file));
        data->setUrls(urls);
    } else if (kind == QLatin1String("image")) {
        data->setImageData(TestPicture());
    } else if (kind == QLatin1String("text")) {
        data->setText(QStringLiteral("просто текст"));
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

void TestDocumentContainer::paste_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    // Names of files made in the fixture's folder; "-" a folder, "~" a file that is not there.
    QTest::newRow("one local file") << QStringLiteral("urls") << QStringList{QStringLiteral("смета.txt")} << true
                                    << QStringLiteral("смета.txt") << QStringLiteral("text/plain");
    QTest::newRow("a file beside a remote address")
        << QStringLiteral("urls")
        << QStringList{QStringLiteral("смета.txt"), QStringLiteral("http://example.org/a.txt")} << true
        << QStringLiteral("смета.txt") << QStringLiteral("text/plain");
    QTest::newRow("picture data as PNG") << QStringLiteral("image") << QStringList{} << true
                                         << QStringLiteral("рисунок.png") << QStringLiteral("image/png");
    QTest::newRow("two files: no one document")
        << QStringLiteral("urls") << QStringList{QStringLiteral("смета.txt"), QStringLiteral("план.txt")} << false
        << QString() << QString();
    QTest::newRow("a folder") << QStringLiteral("urls") << QStringList{QStringLiteral("-")} << false << QString()
                              << QString();
    QTest::newRow("a file gone") << QStringLiteral("urls") << QStringList{QStringLiteral("~")} << false << QString()
                                 << QString();
    QTest::newRow("a remote address only")
        << QStringLiteral("urls") << QStringList{QStringLiteral("http://example.org/a.txt")} << false << QString()
        << QString();
    QTest::newRow("text") << QStringLiteral("text") << QStringList{} << false << QString() << QString();
    QTest::newRow("empty") << QStringLiteral("none") << QStringList{} << false << QString() << QString();
}

void TestDocumentContainer::paste()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, files);
    QFETCH(bool, pasted);
    QFETCH(QString, name);
    QFETCH(QString, mime);
    TContainerFixture f;
    // Starts on the empty row, so HasObject afterwards tells whether the paste happened.
    f.Table.Last();
    QStringList paths;
    for (const QString &file : files) {
        if (file == QLatin1String("-"))
            paths << f.Temp.path();
        else if (file == QLatin1String("~"))
            paths << f.Temp.filePath(QStringLiteral("нет.txt"));
        else if (file.startsWith(QLatin1String("http")))
            paths << file;
        else
            paths << f.File(file, file.toUtf8() + QByteArray("\0", 1) + QStringLiteral("содержимое").toUtf8());
    }
    SetClipboard(kind, paths);
    // CanPaste must give the same answer as Paste for the same clipboard. A refusal is silent: no
    // message box, and the record stays in browse.
    QCOMPARE(f.Container->CanPaste(), pasted);
    QCOMPARE(f.Container->Paste(), pasted);
    QVERIFY(f.Boxes.isEmpty());
    QCOMPARE(f.Table.State(), pasted ? dsEdit : dsBrowse);
    QCOMPARE(f.Container->HasObject(), pasted);
    if (!pasted)
        return;
    f.Table.Post();
    const auto stored = DecodeDocumentBlob(f.Stored());
    QVERIFY(stored);
    QCOMPARE(stored->Name, name);
    QCOMPARE(stored->Mime, mime);
    if (kind == QLatin1String("image")) {
        QImage image;
        QVERIFY(image.loadFromData(stored->Bytes, "PNG"));
        // The PNG reader picks its own pixel format, and QImage equality takes the format into
        // account, so the picture is converted before comparing.
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32), TestPicture());
    } else {
        // In the rows that paste addresses the local file is listed first, so the first path is
        // the one that must have been stored.
        QCOMPARE(stored->Bytes, ReadAll(paths.first()));
    }
}

void TestDocumentContainer::pasteNotWhenReadOnly()
{
    TContainerFixture f;
    const QByteArray before = f.Stored();
    SetClipboard(QStringLiteral("urls"), {f.File(QStringLiteral("a.txt"), "a")});
    f.Container->SetReadOnly(true);
    QVERIFY(!f.Container->CanPaste());
    QVERIFY(!f.Container->Paste());
    // An answer is prepared that would embed the file if the dialog came up, so the zero dialog
    // count shows that read-only is checked before asking.
    f.PasteChoice = QStringLiteral("RadioEmbed");
    QCOMPARE(f.Container->PasteSpecial().Mode, TPasteMode::None);
    QCOMPARE(f.PasteDialogs, 0);
    QCOMPARE(f.Table.State(), dsBrowse);
    QCOMPARE(f.Stored(), before);
}

void TestDocumentContainer::pasteSpecial_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("linkAccepted");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("linkOffered");
    QTest::newRow("file embedded") << QStringLiteral("urls") << QStringLiteral("RadioEmbed") << true
                                   << int(TPasteMode::Embedded) << true;
    QTest::newRow("file linked") << QStringLiteral("urls") << QStringLiteral("RadioLink") << true
                                 << int(TPasteMode::Linked) << true;
    // The owner is asked about the file and refuses. The result is then None, not a fall back to
    // embedding, and the record keeps its old document.
    QTest::newRow("link refused by the owner")
        << QStringLiteral("urls") << QStringLiteral("RadioLink") << false << int(TPasteMode::None) << true;
    QTest::newRow("cancelled") << QStringLiteral("urls") << QStringLiteral("") << true << int(TPasteMode::None) << true;
    // The answer picks the disabled link button, yet a picture on the clipboard has no file to
    // link to, so the result must be embedded.
    QTest::newRow("picture: embedded only")
        << QStringLiteral("image") << QStringLiteral("RadioLink") << true << int(TPasteMode::Embedded) << false;
}

void TestDocumentContainer::pasteSpecial()
{
    QFETCH(QString, kind);
    QFETCH(QString, choice);
    QFETCH(bool, linkAccepted);
    QFETCH(int, mode);
    QFETCH(bool, linkOffered);
    TContainerFixture f;
    const QByteArray before = f.Stored();
    const QString file = f.File(QStringLiteral("схема.txt"), "схема моста");
    SetClipboard(kind, {file});
    f.PasteChoice = choice;
    QStringList asked;
    // Records the path before answering, so the test can tell a refused link from one that the
    // owner was not asked about.
    const TPasteResult result = f.Container->PasteSpecial([&](const QString &path) {
        asked << path;
        return linkAccepted;
    });
    QCOMPARE(f.PasteDialogs, 1);
    QCOMPARE(f.LinkOffered, linkOffered);
    QCOMPARE(int(result.Mode), mode);
    QCOMPARE(result.FileName, mode == int(TPasteMode::Linked) ? file : QString());
    // The owner is asked once when a link is both chosen and offered, and not at all when
    // embedding, cancelling or pasting a picture.
    QCOMPARE(asked, choice == QLatin1String("RadioLink") && linkOffered ? QStringList{file} : QStringList{});
    if (result.Mode == TPasteMode::None) {
        QCOMPARE(f.Table.State(), dsBrowse);
        QCOMPARE(f.Container->DocumentName(), QStringLiteral("акт.odt"));
        QCOMPARE(f.Stored(), before);
        return;
    }
    // A link keeps the file's contents too: the document opens where the file is gone.
    f.Table.Post();
    const auto stored = DecodeDocumentBlob(f.Stored());
    QVERIFY(stored);
    QCOMPARE(stored->Name,
             kind == QLatin1String("image") ? QStringLiteral("рисунок.png") : QStringLiteral("схема.txt"));
    if (kind != QLatin1String("image"))
        QCOMPARE(stored->Bytes, QStringLiteral("схема моста").toUtf8());
}

void TestDocumentContainer::undo_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("insert over a document") << QStringLiteral("insert");
    QTest::newRow("paste over a document") << QStringLiteral("paste");
    QTest::newRow("delete") << QStringLiteral("delete");
    QTest::newRow("two changes: the last one undone") << QStringLiteral("twice");
}

void TestDocumentContainer::undo()
{
    QFETCH(QString, change);
    TContainerFixture f;
    const QByteArray before = f.Stored();
    QVERIFY(!f.Container->CanUndo());
    const QString file = f.File(QStringLiteral("новый.txt"), "новый");
    if (change == QLatin1String("insert")) {
        QVERIFY(f.Container->InsertFromFile(file));
    } else if (change == QLatin1String("paste")) {
        SetClipboard(QStringLiteral("image"), {});
        QVERIFY(f.Container->Paste());
    } else if (change == QLatin1String("delete")) {
        f.Container->DeleteObject();
    } else {
        // Two changes in a row, the delete and then the insert, of which one undo must take back
        // the insert alone.
        f.Container->DeleteObject();
        QVERIFY(f.Container->InsertFromFile(file));
    }
    QVERIFY(f.Container->CanUndo());
    f.Container->Undo();
    // Undo holds one step: after it is used there is nothing more to take back, even in the row
    // with two changes.
    QVERIFY(!f.Container->CanUndo());
    if (change == QLatin1String("twice")) {
        // Back to the deleted state, which a post then writes.
        QCOMPARE(f.Container->Kind(), TDocumentKind::Empty);
        QVERIFY(f.Container->ObjectModified());
        f.Table.Post();
        QVERIFY(f.Table.FieldByName(QStringLiteral("Ole_Data"))->IsNull());
        return;
    }
    QCOMPARE(f.Container->DocumentName(), QStringLiteral("акт.odt"));
    QCOMPARE(f.Container->DocumentBytes(), AllBytes());
    // The undone document equals the stored one, so the container must no longer count as
    // modified, and the bytes it would write match the field down to the header.
    QVERIFY(!f.Container->ObjectModified());
    QCOMPARE(f.Container->FieldData(), before);
    f.Table.Post();
    QCOMPARE(f.Stored(), before);

    // A posted change is the field's own: nothing is left to undo.
    QVERIFY(f.Container->InsertFromFile(file));
    f.Table.Post();
    QVERIFY(!f.Container->CanUndo());
}

// Creates the application object that widgets and the clipboard need, then runs the slots. The
// include after it supplies the meta-object code, because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(TestDocumentContainer)
#include "test_document_container.moc"
