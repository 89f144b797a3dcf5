// The passport printing in the program started on a copy of the demonstration database: the bridge form's
// print command opens the dialog, which makes the documents of the richest bridge from the built templates.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "documents/print/form_print_brd.h"
#include "documents/word/ms_word.h"
#include "framework/controls/my_tree_view.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "platform/db/database.h"
#include "platform/office/docx_document.h"
#include "platform/office/office_renderer.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_open.h"
#include "platform/text/kilometre.h"
#include "platform/ui/modal.h"
#include "test_support.h"

#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <zip.h>

namespace {

// The made documents and what the dialog knew of them at the end of its run.
struct TRunResult
{
    // Kept in the order the dialog lists them, and PrintAll fills Paths from the same loop, so
    // Paths.at(i) is the document of Forms.at(i). Pages is different: it is indexed by the form
    // number itself, not by the position in this list.
    QList<int> Forms;
    std::array<int, PassportFormCount> Pages{};
    QStringList Paths;
};

// Reopens the package from disk on each call and returns the raw XML of the part, tags included,
// so a phrase that the markup splits between two runs is not found by contains().
QString Text(const QString &file, const QString &part = QStringLiteral("word/document.xml"))
{
    const auto document = TDocxDocument::Open(file);
    return QString::fromUtf8(document->PartXml(part));
}

// Keeps an absent bookmark apart from an empty one: the first gives "<missing>", the second an
// empty string. A comparison with QString() therefore passes just when the bookmark is there and
// holds nothing.
QString BookmarkText(const QString &file, const QString &name)
{
    const auto document = TDocxDocument::Open(file);
    return document->GoToBookmark(name) ? document->SelectionText() : QStringLiteral("<missing>");
}

} // namespace

// QtTest calls init and cleanup around each test function and around each data row, so every case
// gets its own home directory, its own run of the program and an empty list of messages.
class TestPrintRun : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<TVelmarodRun> m_run;
    std::unique_ptr<TAnswerer> m_answerer;
    qint32 m_bridge = -1;
    QString m_bridgeName;

    TFormMain *Main() const { return m_run->Main(); }
    TFormBridge *Form() const { return FormBridge(); }
    // A path and nothing more: init passes it to the settings without creating the directory. A
    // test that needs the folder beforehand, as the link row of badInputs does, makes it itself.
    QString DocFolder() const { return m_home->filePath(QStringLiteral("Документы")); }

    // The print command of the passport's menu, the dialog run to its end; `after` runs in the done state.
    TRunResult PrintAll(const std::function<void(TFormPrintBrd *)> &after = {})
    {
        TRunResult result;
        // Stands in for the modal loop: the dialog that would have been executed is handed to this
        // function, and the returned number becomes its modal result. A dialog of another class is
        // answered with Cancel, which leaves the result empty.
        SetModalRunner([&](QDialog *dialog) {
            auto *print = qobject_cast<TFormPrintBrd *>(dialog);
            if (!print)
                return int(mrCancel);
            // The lists are read straight after the click, so this counts on the click returning
            // once the run has ended, not merely started.
            print->BtnStart->click();
            result.Forms = print->ListedForms();
            result.Pages = print->PageCounts();
            // The path is worked out from the form number, so its presence in Paths does not show
            // that the file was made; withoutOffice checks the files themselves.
            for (int form : result.Forms)
                result.Paths << TFormPrintBrd::DocumentPath(form);
            if (after)
                after(print);
            print->BtnClose->click();
            print->BtnClose->click();
            return print->result();
        });
        Form()->PrintPassport(true);
        // The runner refers to `result` and `after`, which live in this call. Left installed, it
        // would write into a dead stack frame when the next dialog opened.
        SetModalRunner({});
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // In test mode QStandardPaths gives separate test locations for settings and data, so the
        // user's own are left alone. It has to be on before init starts the program.
        QStandardPaths::setTestModeEnabled(true);
        RegisterVelmarodObjectForms();
    }
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        // The current item of the tree appears while events are being handled, after Start has
        // returned, and the jump to the bridge further down needs a tree that has settled.
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
        TVelmarodConfig *config = GetConfig();
        config->SetFolderDot(QStringLiteral(VELMAROD_TEMPLATE_DIR));
        config->SetFolderDoc(DocFolder());
        config->SetPrintForms(255);
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        // Adds up the rows that point to a bridge in three tables and takes the largest sum: 3
        // defects, 2 documents and 4 objects give 9 and win over 5 + 1 + 1 = 7. The lower Brd_No
        // wins a tie, so the choice is the same on every run.
        m_bridge = db->SelectValue(QStringLiteral("SELECT Brd_No FROM Bridge ORDER BY "
                                                  "(SELECT COUNT(*) FROM Defect WHERE Def_BrdNo = Brd_No) + "
                                                  "(SELECT COUNT(*) FROM Document WHERE Doc_Bridge = Brd_No) + "
                                                  "(SELECT COUNT(*) FROM BrdObj WHERE Obj_Bridge = Brd_No) DESC, "
                                                  "Brd_No LIMIT 1"),
                                   {})
                       .toInt();
        m_bridgeName =
            db->SelectValue(QStringLiteral("SELECT Cm_Name FROM Common WHERE Cm_Bridge = ?"), {m_bridge}).toString();
        // An empty name must stop here, because contains() is true for an empty string and the
        // later searches for the name would pass whatever the documents held.
        QVERIFY(!m_bridgeName.isEmpty());
        Main()->GotoBridge(m_bridge);
        QVERIFY(Form()->PagesBuilt());
        // Created last, so Asked starts empty for the test and the checks on its size count
        // nothing that came up while the bridge was being opened.
        m_answerer = std::make_unique<TAnswerer>();
    }
    void cleanup()
    {
        // The order matters: the program goes before the cached registry values and the home
        // directory, since it works on the files in that directory. The office path and the shell
        // opener are process-wide and would reach the next test; the opener also refers to a local
        // of the test that set it.
        m_answerer.reset();
        TOfficeRenderer::SetOfficeProgram(QString());
        SetShellOpener({});
        m_run.reset();
        ResetRegistryCache();
        m_home.reset();
    }

#ifndef VELMAROD_WITH_OFFICE
    // Without the office the documents are still made and can be viewed; nothing is counted, and printing
    // says what is missing and where the documents are.
    void withoutOffice()
    {
        // A path inside the fresh home that nothing creates, so the outcome is the same on a
        // machine with an office and on one without.
        TOfficeRenderer::SetOfficeProgram(m_home->filePath(QStringLiteral("no-such-soffice")));
        QStringList opened;
        SetShellOpener([&](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        // PrintAll has already made the documents when this runs. The two further starts, one in
        // each mode, must together give one opened file, the first document, and one message.
        const TRunResult run = PrintAll([&](TFormPrintBrd *dialog) {
            dialog->SetPrintModeIndex(1);
            dialog->BtnStart->click();
            dialog->SetPrintModeIndex(0);
            dialog->BtnStart->click();
        });
        QCOMPARE(run.Forms.size(), PassportFormCount);
        QCOMPARE(opened, QStringList{run.Paths.first()});
        QCOMPARE(m_answerer->Asked.size(), 1);
        QVERIFY(m_answerer->Asked.first().contains(TOfficeRenderer::OfficeMissingText())
                || m_answerer->Asked.first().contains(TOfficeRenderer::PrintMissingText()));
        QVERIFY(m_answerer->Asked.first().contains(DocFolder()));
        // Said once.
        QCOMPARE(m_answerer->Asked.first().count(DocFolder()), 1);
        // A form that was not counted holds -1. TRunResult starts with 0, so the value has to come
        // from the dialog.
        for (int form : run.Forms)
            QCOMPARE(run.Pages[form], -1);
        for (const QString &path : run.Paths)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY(Text(run.Paths.at(1)).contains(m_bridgeName));
        QCOMPARE(BookmarkText(run.Paths.first(), QStringLiteral("PagesF1")), QString());
        // The kilometre is printed as the passport and the bridge lists show it.
        const QVariant km = ModuleDatabase()->DbVelmarod()->SelectValue(
            QStringLiteral("SELECT Cm_Kilometer FROM Common WHERE Cm_Bridge = ?"), {m_bridge});
        QVERIFY(!km.isNull());
        QCOMPARE(BookmarkText(run.Paths.at(1), QStringLiteral("Cm_Kilometer")), FormatKilometre(km.toDouble()));
    }

    // A bad template or documents folder ends the run with one message naming the path; a template that
    // lacks bookmarks gives one message naming them, and the run completes.
    void badInputs_data()
    {
        // The kind picks the setup branches in badInputs by plain string comparison. "missing" has
        // no branch of its own, because the removal of Form1.dotx that all kinds go through is
        // already its setup.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("completes");
        QTest::newRow("missing template") << QStringLiteral("missing") << false;
        QTest::newRow("not a zip") << QStringLiteral("text") << false;
        QTest::newRow("malformed main part") << QStringLiteral("malformed") << false;
        QTest::newRow("unwritable documents folder") << QStringLiteral("folder") << false;
        QTest::newRow("a link named like a document") << QStringLiteral("link") << false;
        QTest::newRow("a link in the documents folder's place") << QStringLiteral("folder link") << false;
        QTest::newRow("a template entry climbing out") << QStringLiteral("climbing") << false;
        QTest::newRow("bookmarks missing") << QStringLiteral("bookmarks") << true;
    }
    void badInputs()
    {
        QFETCH(QString, kind);
        QFETCH(bool, completes);
        TOfficeRenderer::SetOfficeProgram(m_home->filePath(QStringLiteral("no-such-soffice")));
        TVelmarodConfig *config = GetConfig();
        const QString dot = m_home->filePath(QStringLiteral("dot"));
        QVERIFY(QDir().mkpath(dot));
        // The damage is done to a copy, so the built templates stay whole for the other tests.
        for (const QString &name : QDir(QStringLiteral(VELMAROD_TEMPLATE_DIR)).entryList({QStringLiteral("*.dotx")}))
            QVERIFY(QFile::copy(QStringLiteral(VELMAROD_TEMPLATE_DIR "/") + name, dot + u'/' + name));
        config->SetFolderDot(dot);
        const QString form1 = dot + QStringLiteral("/Form1.dotx");
        QString named = form1;
        // QFile::copy does not overwrite, so the old file has to go before "bookmarks" and
        // "climbing" put another in its place. For the folder and link kinds the template stays
        // missing, yet the message must name the folder or the link: those are met before Form1 is
        // needed.
        QFile::remove(form1);
        if (kind == u"text" || kind == u"malformed") {
            QFile file(form1);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // "malformed" gets an empty file here, replaced by a real zip in the next block. The
            // file object closes at the end of this block, which puts the text on disk before
            // printing starts.
            file.write(kind == u"text" ? QByteArray("not a package") : QByteArray());
        }
        if (kind == u"malformed") {
            // A zip whose main part is not XML.
            QFile::remove(form1);
            QTemporaryDir stage;
            QDir(stage.path()).mkpath(QStringLiteral("word"));
            QFile part(stage.filePath(QStringLiteral("word/document.xml")));
            QVERIFY(part.open(QIODevice::WriteOnly));
            // Two opened elements that are never closed: the zip is readable, the XML inside it is
            // not well formed.
            part.write("<w:document><w:body>");
            part.close();
            QProcess zip;
            zip.setWorkingDirectory(stage.path());
            // CMake's own tar command writes the zip, so no separate zip tool is needed. The
            // relative path together with the working directory makes the entry name exactly
            // word/document.xml.
            zip.start(QStringLiteral(VELMAROD_CMAKE),
                      {QStringLiteral("-E"), QStringLiteral("tar"), QStringLiteral("cf"), form1,
                       QStringLiteral("--format=zip"), QStringLiteral("word/document.xml")});
            QVERIFY(zip.waitForFinished(30000) && zip.exitCode() == 0);
        }
        // A sound package with the wrong content: Form6 lacks bookmarks that Form1 is filled
        // through, among them Cm_Name, which the message must list.
        if (kind == u"bookmarks")
            QVERIFY(QFile::copy(dot + QStringLiteral("/Form6.dotx"), form1));
        if (kind == u"folder") {
            // A plain file takes the place of the parent directory, so file/docs cannot be created
            // by anyone. Permission bits would not do: they do not hold back a run as root.
            QFile blocker(m_home->filePath(QStringLiteral("file")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            named = m_home->filePath(QStringLiteral("file/docs"));
            config->SetFolderDoc(named);
        }
        // Another user's link in a shared folder, pointing at a file of the printing user.
        const QString victim = m_home->filePath(QStringLiteral("victim"));
        if (kind == u"link" || kind == u"folder link") {
            QVERIFY(QDir().mkpath(victim));
            // Bears the name of the title document, so a write through either link would land on
            // it: shared-docs/Титул.docx and victim/Титул.docx are the same file in the "folder
            // link" case.
            QFile keep(victim + QStringLiteral("/Титул.docx"));
            QVERIFY(keep.open(QIODevice::WriteOnly));
            keep.write("keep");
        }
        if (kind == u"link") {
            QVERIFY(QDir().mkpath(DocFolder()));
            named = DocFolder() + QStringLiteral("/Титул.docx");
            QVERIFY(QFile::link(victim + QStringLiteral("/Титул.docx"), named));
        }
        if (kind == u"folder link") {
            named = m_home->filePath(QStringLiteral("shared-docs"));
            QVERIFY(QFile::link(victim, named));
            config->SetFolderDoc(named);
        }
        if (kind == u"climbing") {
            QVERIFY(QFile::copy(dot + QStringLiteral("/Form0.dotx"), form1));
            int error = 0;
            zip_t *archive = zip_open(QFile::encodeName(form1).constData(), 0, &error);
            QVERIFY(archive);
            // The source is created with a last argument of 0, so libzip neither copies nor frees
            // the buffer and reads it as late as zip_close; static storage keeps it alive until
            // then. The size less one drops the closing zero byte and leaves the four characters.
            static const char part[] = "<x/>";
            zip_source_t *source = zip_source_buffer(archive, part, sizeof part - 1, 0);
            QVERIFY(zip_file_add(archive, "../../escaped.xml", source, ZIP_FL_ENC_UTF_8) >= 0);
            QCOMPARE(zip_close(archive), 0);
        }
        bool done = false;
        PrintAll([&](TFormPrintBrd *dialog) { done = dialog->RunState() == TFormWordPrint::rsDone; });
        QCOMPARE(done, completes);
        QCOMPARE(m_answerer->Asked.size(), 1);
        const QString message = m_answerer->Asked.first();
        if (completes) {
            QVERIFY(message.contains(QStringLiteral("Восстановите в шаблоне документа закладку")));
            QVERIFY(message.contains(QStringLiteral("Cm_Name")));
        } else {
            // The message may show the path with the platform's own separators, so both spellings
            // are accepted.
            QVERIFY2(message.contains(named) || message.contains(QDir::toNativeSeparators(named)), qPrintable(message));
        }
        if (kind == u"link" || kind == u"folder link") {
            QFile keep(victim + QStringLiteral("/Титул.docx"));
            QVERIFY(keep.open(QIODevice::ReadOnly));
            QCOMPARE(keep.readAll(), QByteArray("keep"));
            // The content alone would not reveal a second file written beside it. Hidden files are
            // listed too, so a leftover with a leading dot also counts.
            QCOMPARE(QDir(victim).entryList(QDir::Files | QDir::Hidden).size(), 1);
        }
    }

    // By default the documents go to a folder of the user's own that no other user can enter, so nobody can
    // plant a link there, and two users printing at once do not overwrite each other's documents.
    void defaultFolderIsPrivate()
    {
        TOfficeRenderer::SetOfficeProgram(m_home->filePath(QStringLiteral("no-such-soffice")));
        const QString folder = m_home->filePath(QStringLiteral("doc"));
        TVelmarodConfig *config = GetConfig();
        // A newly made config still holds the default folder; taking it from there undoes the
        // DocFolder that init has set.
        config->SetFolderDoc(TVelmarodConfig().FolderDoc());
        QCOMPARE(config->FolderDoc(), folder);
        // The folder must not exist yet, so that the permissions checked at the end are the ones
        // the program gave when it created it.
        QVERIFY(!QFileInfo::exists(folder));
        const TRunResult run = PrintAll();
        QCOMPARE(run.Forms.size(), PassportFormCount);
        for (const QString &path : run.Paths)
            QCOMPARE(QFileInfo(path).absolutePath(), folder);
        // Strips the owner's bits and expects nothing to remain: mode 0700 leaves none and passes,
        // while 0750 leaves the group's read and enter bits and fails.
        QCOMPARE(QFileInfo(folder).permissions()
                     & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                         | QFile::ExeUser),
                 QFile::Permissions());
    }
#else
    // With the office the documents convert, the title page holds each form's page count as the PDFs have
    // it, and the numbering runs on from document to document.
    void withOffice()
    {
        if (TOfficeRenderer::OfficeProgram().isEmpty())
            QSKIP("soffice is not on the PATH: install libreoffice-writer-nogui (scripts/install-deps) to run this");
        const TRunResult run = PrintAll();
        QCOMPARE(run.Forms.size(), PassportFormCount);
        QVERIFY2(m_answerer->Asked.isEmpty(), qPrintable(m_answerer->Asked.join(u'\n')));

        QTemporaryDir out;
        QProcess soffice;
        // A profile directory of its own keeps this conversion away from the user's office
        // settings and from an office that is already running, which would otherwise take over the
        // request.
        QStringList arguments{QStringLiteral("--headless"),
                              QStringLiteral("--norestore"),
                              QStringLiteral("-env:UserInstallation=")
                                  + QUrl::fromLocalFile(out.filePath(QStringLiteral("profile"))).toString(),
                              QStringLiteral("--convert-to"),
                              QStringLiteral("pdf"),
                              QStringLiteral("--outdir"),
                              out.filePath(QStringLiteral("pdf"))};
        soffice.start(TOfficeRenderer::OfficeProgram(), arguments + run.Paths);
        QVERIFY(soffice.waitForFinished(300000));
        QCOMPARE(soffice.exitStatus(), QProcess::NormalExit);
        QCOMPARE(soffice.exitCode(), 0);

        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            qInfo("pdftotext is not installed: the bridge's name is looked for in the documents instead of the PDFs");
        // Forms up to this number carry the running page numbers, later ones have 0 as their first
        // page. A limit below 2 would leave the running on from one document to the next hardly
        // tested.
        const int limit = PassportNumberingLimit(run.Forms, true);
        QVERIFY(limit >= 2);
        int total = 0;
        for (qsizetype i = 0; i < run.Forms.size(); ++i) {
            const int form = run.Forms.at(i);
            const QString pdf = out.filePath(QStringLiteral("pdf/") + QFileInfo(run.Paths.at(i)).completeBaseName()
                                             + QStringLiteral(".pdf"));
            const int pages = TOfficeRenderer::PdfPageCount(pdf);
            QVERIFY2(pages > 0, qPrintable(pdf));
            QCOMPARE(run.Pages[form], pages);
            const auto document = TDocxDocument::Open(run.Paths.at(i));
            // `total` holds the pages of the documents before this one: with 1, 2 and 5 pages the
            // first numbers are 1, 2 and 4. It is increased after the check for that reason.
            QCOMPARE(document->FirstPageNumber(), form <= limit ? total + 1 : 0);
            total += pages;
            if (form >= 1 && form <= 6)
                QCOMPARE(BookmarkText(run.Paths.first(), QStringLiteral("PagesF%1").arg(form)), QString::number(pages));
            QString text;
            if (!pdftotext.isEmpty()) {
                QProcess reader;
                reader.start(pdftotext, {pdf, QStringLiteral("-")});
                QVERIFY(reader.waitForFinished(60000));
                text = QString::fromUtf8(reader.readAllStandardOutput());
            } else {
                // The code may stand in the page header, which is a separate part of the package,
                // so the main part alone is not enough when there is no PDF text to search.
                text = Text(run.Paths.at(i)) + Text(run.Paths.at(i), QStringLiteral("word/header1.xml"));
            }
            const QString code =
                ModuleDatabase()
                    ->DbVelmarod()
                    ->SelectValue(QStringLiteral("SELECT Brd_Code FROM Bridge WHERE Brd_No = ?"), {m_bridge})
                    .toString();
            QVERIFY2(text.contains(code) || (form == 1 && text.contains(m_bridgeName)), qPrintable(run.Paths.at(i)));
        }
    }
#endif
};

QTEST_MAIN(TestPrintRun)
#include "test_print_run.moc"
