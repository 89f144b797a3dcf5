/*
 * Tests the database side of the passport program: the contents form with its menus, the number
 * file, creating a database, the list of its contents and the tasks form. TFixture prepares the
 * settings, the folder levels and temporary folders, and TContentsBrowser opens and closes
 * databases for the form while noting the calls. A test typically triggers a menu item, answers
 * through the message, folder or dialog hooks, and compares the questions asked, the calls made
 * and the state of the database. These hooks, the tool path and the level classes belong to the
 * whole process, so each test or the fixture has to take back what it set.
 */
#include "fake_browser.h"
#include "framework/dialogs/browse_folder.h"
#include "framework/field_editor/inp_strings_box.h"
#include "framework/settings/config.h"
#include "framework/settings/reopen_string_list.h"
#include "passport/database/form_create_database.h"
#include "passport/database/form_database_contents.h"
#include "passport/database/form_show_db_contents.h"
#include "passport/database/form_tasks.h"
#include "passport/main/module_database.h"
#include "passport/navigator/database_id.h"
#include "passport/navigator/level_position.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/levels_database.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/text/cp1251.h"
#include "platform/ui/modal.h"
#include "test_support.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

namespace {

// A browser that opens working databases the way the real one does, as far as
// the contents form can tell: the folder, the recent list and the number file.
class TContentsBrowser : public TFakeBrowser<ILevelBrowser>, public IDatabaseBrowser, public ILevelForms
{
public:
    // There is no navigator, so the tests cover only paths that can do without one.
    TLevels *Navigator() const override { return nullptr; }
    bool ApplyingChange() const override { return false; }
    void SetApplyingChange(bool) override {}

    void RefreshCurrentObject() override { Calls << QStringLiteral("RefreshCurrentObject"); }
    // The flag only goes into the noted call, "CloseDatabase 1" for a full close; the rest is the
    // same either way. Number, folder setting and connection are reset together, so none of them
    // speaks of a database that is no longer open.
    void CloseDatabase(bool full) override
    {
        Calls << QStringLiteral("CloseDatabase %1").arg(full ? 1 : 0);
        Number = 0;
        GetConfig()->SetFolderDatabase({});
        Db.Close();
    }
    // False means that nothing was done: no folder was given, or that folder is the one already
    // open. A failure is an exception instead, so a caller can tell the two apart.
    bool OpenDatabase(bool silent, const QString &folder) override
    {
        Calls << QStringLiteral("OpenDatabase");
        if (folder.isEmpty() || (Db.Connected() && SameDatabaseFolder(folder, GetConfig()->FolderDatabase())))
            return false;
        // Comes after the test for the same folder, so choosing the open database again does not
        // close it.
        if (Db.Connected())
            CloseDatabase(false);
        try {
            // The folder is stored only once the database is open, and the number is read last,
            // because that may create the file and ask about it.
            Db.Open(folder);
            GetConfig()->SetFolderDatabase(folder);
            Number = ReadOrCreateDatabaseId(folder, silent);
        } catch (...) {
            // Whatever step failed, the half-opened state is taken back before the exception goes
            // on to the caller, which does the reporting.
            CloseDatabase(true);
            throw;
        }
        return true;
    }
    // A null result means that no form serves the level. Tests take an entry out of Forms to get
    // that case.
    TFormAnyObj *LevelForm(TLevelCode code) const override
    {
        const auto form = Forms.find(code);
        return form == Forms.end() ? nullptr : form->second;
    }

    TDatabase Db{QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite")};
    // Plain pointers to forms made elsewhere; erasing an entry does not delete the form.
    std::map<TLevelCode, TFormAnyObj *> Forms;
    // Is 0 while no database is open, but also for an open one whose number file holds no number,
    // so it does not tell whether one is open.
    quint32 Number = 0;
};

// A form serving the other folders.
using TOtherForm = TIdleForm;

// A folder level; its fixed children are one plain node.
template<TLevelCode Code>
class TFakeFolder : public TPass_Any
{
public:
    TFakeFolder(TFormAnyObj *form, qint32 id)
        : TPass_Any(form, id)
    {}
    int GetImageIndex(int selected) override { return 2 * int(Code) + selected; }
    // The node called "fixed" lets a test tell a folder that was given its fixed children from one
    // that holds only a placeholder.
    void CreateFixedChildren() override { new QTreeWidgetItem(Node(), QStringList{QStringLiteral("fixed")}); }
    void RebuildChildren() override {}
    void GetNextLevel(TLevelCode &, qint32 &, const QString &) override {}
    TLevelCode LevelCode() const override { return Code; }
    void SavePosition(TLevelPosition &) override {}
    void RestorePosition(const TLevelPosition &) override {}
};

// The fixture uses this list to assign the forms and to unregister the classes, so it has to hold
// the same codes as RegisterFakeFolders.
constexpr TLevelCode FolderCodes[] = {lcWays, lcBridges, lcTasks, lcReports};

// Written out one by one, because the code is a template argument and has to be known when
// compiling.
void RegisterFakeFolders()
{
    RegisterLevelClass(lcWays, &MakeLevel<TFakeFolder<lcWays>>);
    RegisterLevelClass(lcBridges, &MakeLevel<TFakeFolder<lcBridges>>);
    RegisterLevelClass(lcTasks, &MakeLevel<TFakeFolder<lcTasks>>);
    RegisterLevelClass(lcReports, &MakeLevel<TFakeFolder<lcReports>>);
}

// The settings, the browser with the contents form and one other form serving every folder, and folders:
// "db" with a database, "empty" without one, "gone" not there at all.
struct TFixture
{
    // Declared first and so destroyed last: the folders are removed only after the browser and its
    // database are gone.
    QTemporaryDir Dir;
    TContentsBrowser Browser;
    TFormDatabaseContents *Form;
    TOtherForm *Other;

    TFixture()
    {
        CreateConfig();
        RegisterFakeFolders();
        Form = new TFormDatabaseContents(&Browser);
        Other = new TOtherForm(&Browser);
        for (TLevelCode code : FolderCodes)
            Browser.Forms[code] = Other;
        QDir(Dir.path()).mkdir(QStringLiteral("db"));
        QDir(Dir.path()).mkdir(QStringLiteral("empty"));
        // A separate connection that ends with the constructor, so the browser itself starts with
        // nothing open. No number file is written for "db", which is why opening it normally
        // brings up the question about the missing file.
        TDatabase made(QStringLiteral("Made"), QStringLiteral("velmarod.sqlite"));
        made.Open(Folder("db"), true);
    }
    ~TFixture()
    {
        // The tree goes first, while the forms its levels refer to and the settings are still
        // there. The database is closed before the temporary folder is removed.
        Browser.Tree->clear();
        Browser.Db.Close();
        for (TLevelCode code : FolderCodes)
            RegisterLevelClass(code, nullptr);
        SetFolderChooser({});
        FreeConfig();
    }
    QString Folder(const char *name) const { return QDir(Dir.path()).filePath(QString::fromLatin1(name)); }
    QStringList Recent() const { return GetConfig()->Reopen()->Strings(); }
    // The first entry is the one opened last.
    void SetRecent(const QStringList &folders) const { GetConfig()->Reopen()->SetText(folders.join(u'\n')); }
    // The numbered items of "Переоткрыть", top first.
    QStringList ReopenItems() const
    {
        QStringList items;
        for (QAction *action : Form->PopItemDatabaseReopen->actions()) {
            // The numbered items stand above this separator; what follows it, the clearing item
            // among them, is not part of the list.
            if (action == Form->PopItemReopenLine1)
                break;
            items << action->text();
        }
        return items;
    }
    // Reads the folder list in the order it is displayed, as number and name: "1 Дороги".
    QStringList Rows() const
    {
        QStringList rows;
        TMemTable *table = Form->MemTable0;
        for (int row = 0; row < table->DisplayRowCount(); ++row)
            rows << QStringLiteral("%1 %2")
                        .arg(table->RowValue(row, Form->MemTable0No).toInt())
                        .arg(table->RowValue(row, Form->MemTable0Name).toString());
        return rows;
    }
};

// Group 1 is the number as eight upper-case hexadecimal digits, group 2 the moment. The hour may
// have a single digit, as in "01.02.2003 4:05:06". The anchors allow nothing before or after, not
// even a line end.
const QRegularExpression &DatabaseIdPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9A-F]{8}) - номер базы данных для импорта (\\d\\d\\.\\d\\d\\.\\d{4} \\d{1,2}:\\d\\d:\\d\\d)$"));
    return pattern;
}

// A stand-in for tolvarn that ends with `code` (after `seconds`), in a folder of its own.
QString FakeTool(const QString &folder, int code, int seconds = 0)
{
    const QString path = QDir(folder).filePath(QStringLiteral("tool%1").arg(code));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QStringLiteral("#!/bin/sh\nsleep %1\nexit %2\n").arg(seconds).arg(code).toLatin1());
    file.close();
    // A new file is not executable, and without this the tool could not be started at all.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

// The create dialog answered with the name (OK), recording its caption and whether OK was enabled.
struct TCreateAnswer
{
    QString Caption;
    bool OkEnabled = false;
    // The installed function keeps a pointer to this object, so the object has to stay in place
    // until its destructor removes the function. It types the name and clicks OK, so the dialog's
    // own check of the name runs as it would for a user.
    explicit TCreateAnswer(const QString &name)
    {
        SetModalRunner([this, name](QDialog *dialog) {
            auto *form = qobject_cast<TFormCreateDatabase *>(dialog);
            // A dialog of another kind is cancelled, and Caption then stays empty.
            if (!form)
                return int(mrCancel);
            Caption = form->windowTitle();
            form->EditFolder->setText(name);
            // Read after the name is typed and before the click, as the button starts disabled.
            OkEnabled = form->BtnOK->isEnabled();
            form->BtnOK->click();
            return form->result();
        });
    }
    ~TCreateAnswer() { SetModalRunner({}); }
};

} // namespace

// A message in TAnswerer's Asked list is the text, the title and the flags, joined by "|", and the
// expected strings are written in that form. Where a folder belongs in the text they hold %1,
// which the test fills in.
class TestDatabaseContents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In noForm and noClass -1 means that nothing is missing. A folder without a form or without a
    // level class drops out, but the others keep their numbers: without roads the rows are 2, 3
    // and 4. The first row left becomes the current one.
    void rootFolders_data()
    {
        QTest::addColumn<int>("noForm");
        QTest::addColumn<int>("noClass");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<int>("current");
        QTest::newRow("every folder") << -1 << -1
                                      << QStringList{u"1 Дороги"_qs, u"2 Мосты"_qs, u"3 Задачи"_qs, u"4 Отчеты"_qs}
                                      << QStringList{u"Дороги/Blank"_qs, u"Мосты/fixed"_qs, u"Задачи/fixed"_qs,
                                                     u"Отчеты/Blank"_qs}
                                      << 1;
        QTest::newRow("no roads form") << int(lcWays) << -1
                                       << QStringList{u"2 Мосты"_qs, u"3 Задачи"_qs, u"4 Отчеты"_qs}
                                       << QStringList{u"Мосты/fixed"_qs, u"Задачи/fixed"_qs, u"Отчеты/Blank"_qs} << 2;
        QTest::newRow("no tasks level") << -1 << int(lcTasks)
                                        << QStringList{u"1 Дороги"_qs, u"2 Мосты"_qs, u"4 Отчеты"_qs}
                                        << QStringList{u"Дороги/Blank"_qs, u"Мосты/fixed"_qs, u"Отчеты/Blank"_qs} << 1;
    }
    void rootFolders()
    {
        QFETCH(int, noForm);
        QFETCH(int, noClass);
        QFETCH(QStringList, rows);
        TFixture f;
        // With -1 there is no such entry, and nothing is erased.
        f.Browser.Forms.erase(TLevelCode(noForm));
        RegisterLevelClass(TLevelCode(noClass), nullptr);
        // Built twice: the second root replaces the first, with the same rows.
        f.Form->CreateTreeRoot(f.Browser.Tree);
        TPass_Database *root = f.Form->CreateTreeRoot(f.Browser.Tree);
        QCOMPARE(f.Browser.Tree->topLevelItemCount(), 1);
        QTreeWidgetItem *node = f.Browser.Tree->topLevelItem(0);
        QCOMPARE(node->text(0), u"База данных"_qs);
        QCOMPARE(LevelOfNode(node), root);
        QCOMPARE(root->Id(), -1);
        QCOMPARE(root->Form(), f.Form);
        QCOMPARE(node->data(0, NodeImageRole).toInt(), 0);
        QCOMPARE(node->data(0, NodeSelectedImageRole).toInt(), 1);
        QVERIFY(node->isExpanded());
        QCOMPARE(root->GetLevelCaption(), u"Содержимое базы данных"_qs);
        QStringList children;
        for (int i = 0; i < node->childCount(); ++i) {
            QTreeWidgetItem *child = node->child(i);
            const auto *level = qobject_cast<TPass_Any *>(LevelOfNode(child));
            QVERIFY(level);
            QCOMPARE(level->Form(), f.Other);
            // The level's id must be the number at the start of its row: "2 Мосты" gives 2. The
            // check fails if the tree and the list drift apart when a folder is left out.
            QCOMPARE(level->Id(), rows.at(i).section(u' ', 0, 0).toInt());
            // A folder shows "Blank" when only the placeholder is below it, else the text of its
            // first child. Roads and reports are expected with the placeholder, bridges and tasks
            // with their fixed node.
            children << child->text(0) + u'/'
                            + (HasOnlyPlaceholder(child) ? QStringLiteral("Blank") : child->child(0)->text(0));
        }
        QTEST(children, "children");
        QCOMPARE(f.Rows(), rows);
        QTEST(f.Form->CurrentFolderRow(), "current");
    }

    void goingDownAndPosition_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("child");
        QTest::newRow("roads") << 1 << int(lcWays);
        QTest::newRow("bridges") << 2 << int(lcBridges);
        QTest::newRow("tasks") << 3 << int(lcTasks);
        QTest::newRow("reports") << 4 << int(lcReports);
    }
    void goingDownAndPosition()
    {
        QFETCH(int, row);
        TFixture f;
        TPass_Database *root = f.Form->CreateTreeRoot(f.Browser.Tree);
        QVERIFY(f.Form->LocateFolderRow(row));
        // With lcNone the root reports the child of the row the list stands on.
        TLevelCode code = lcNone;
        qint32 id = 0;
        root->GetNextLevel(code, id, {});
        QCOMPARE(id, row);
        QTEST(int(code), "child");
        QCOMPARE(LevelOfNode(root->FindChild(id))->Id(), row);

        TLevelPosition position;
        root->SavePosition(position);
        // The position keeps 0 in the first word and the row's number in the second.
        QCOMPARE(position.Words[0], 0);
        QCOMPARE(position.Words[1], row);
        // Moves to a different row, 4 when the test is about row 1 and otherwise 1, so the
        // restoring has to change something to pass.
        f.Form->LocateFolderRow(row == 1 ? 4 : 1);
        root->RestorePosition(position);
        QCOMPARE(f.Form->CurrentFolderRow(), row);

        // Locate mode puts the list on the child; a row that is not there has no child.
        f.Form->LocateFolderRow(row == 1 ? 4 : 1);
        // Any code but lcNone asks to locate the given id. A bridge is no child of the root, which
        // shows that the code passed in does not matter beyond that and is replaced by the child's
        // own.
        code = lcBridge;
        id = row;
        root->GetNextLevel(code, id, {});
        QTEST(int(code), "child");
        QCOMPARE(f.Form->CurrentFolderRow(), row);
        code = lcBridge;
        // No folder has the number 9, so the code has to come back as lcNone.
        id = 9;
        root->GetNextLevel(code, id, {});
        QCOMPARE(int(code), int(lcNone));
    }

    // The selected picture follows right after the normal one, as 2 and 3 for roads; an unknown
    // number gives -1 for both.
    void pictures_data()
    {
        QTest::addColumn<int>("no");
        QTest::addColumn<int>("normal");
        QTest::addColumn<int>("selected");
        QTest::newRow("roads") << 1 << 2 << 3;
        QTest::newRow("bridges") << 2 << 6 << 7;
        QTest::newRow("tasks") << 3 << 10 << 11;
        QTest::newRow("reports") << 4 << 26 << 27;
        QTest::newRow("other") << 5 << -1 << -1;
    }
    void pictures()
    {
        QFETCH(int, no);
        TFixture f;
        QTEST(f.Form->GetPictureIndex(false, no), "normal");
        QTEST(f.Form->GetPictureIndex(true, no), "selected");
    }

    void reopenMenu_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("recent");
        QTest::addColumn<QStringList>("items");
        // While a database is open the first recent entry is taken to be that database and left
        // out, and the rest keep their places, so the numbering starts with 1. With nothing open
        // it starts with 0.
        QTest::newRow("open, two recent") << true << 2 << QStringList{u"&1 f1"_qs};
        QTest::newRow("closed, two recent") << false << 2 << QStringList{u"&0 f0"_qs, u"&1 f1"_qs};
        QTest::newRow("open, only the open one") << true << 1 << QStringList();
        QTest::newRow("closed, none") << false << 0 << QStringList();
    }
    void reopenMenu()
    {
        QFETCH(bool, open);
        QFETCH(int, recent);
        QFETCH(QStringList, items);
        TFixture f;
        QStringList folders;
        for (int i = 0; i < recent; ++i)
            folders << QStringLiteral("f%1").arg(i);
        // The open folder is "db" while the first recent entry is "f0", so the entry is dropped
        // for its place in the list and not because the paths match.
        if (open)
            f.Browser.Db.Open(f.Folder("db"));
        f.SetRecent(folders);
        f.Form->RebuildReopenMenu();
        // Rebuilding again replaces the items, it does not add to them.
        f.Form->RebuildReopenMenu();
        QCOMPARE(f.ReopenItems(), items);
        QCOMPARE(f.Form->PopItemDatabaseReopen->menuAction()->isEnabled(), !items.isEmpty());
        // The clearing item stays last after both rebuilds; only the numbered items are replaced.
        QCOMPARE(f.Form->PopItemDatabaseReopen->actions().last(), f.Form->PopItemReopenClear);

        // Clearing empties the stored list and the menu in one go and disables the submenu, with
        // no rebuilding by the test.
        f.Form->PopItemReopenClearClick();
        QVERIFY(f.Recent().isEmpty());
        QVERIFY(f.ReopenItems().isEmpty());
        QVERIFY(!f.Form->PopItemDatabaseReopen->menuAction()->isEnabled());
    }

    void reopenItem_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("opened");
        // The fixture's database has no number file, so the opening succeeds with a warning that
        // the file will be made.
        QTest::newRow("a database") << u"db"_qs << int(IDYES)
                                    << u"В папке с базой данных отсутствует файл \"DATABASE.ID\".\nОн будет создан "
                                       "повторно.|Предупреждение|0"_qs
                                    << true << true;
        // Declining leaves the folder in the list, and no second message follows.
        QTest::newRow("declined") << u"db"_qs << int(IDNO) << QString() << true << false;
        // A folder that cannot be opened leaves the list, whether it holds no database or does not
        // exist; the two cases differ only in the text.
        QTest::newRow("no database") << u"empty"_qs << int(IDYES)
                                     << u"Папка \"%1\" не содержит базы данных|Ошибка открытия базы данных|10"_qs
                                     << false << false;
        QTest::newRow("no folder") << u"gone"_qs << int(IDYES)
                                   << u"Папка \"%1\" отсутствует|Ошибка открытия базы данных|10"_qs << false << false;
    }
    void reopenItem()
    {
        QFETCH(QString, folder);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(bool, kept);
        QFETCH(bool, opened);
        TFixture f;
        const QString path = f.Folder(folder.toLatin1().constData());
        f.SetRecent({u"/elsewhere"_qs, path});
        f.Form->RebuildReopenMenu();
        TAnswerer answerer;
        answerer.Answers = {answer};
        // Nothing is open, so the numbering starts with 0 and the action at index 1 is the second
        // folder, the one under test.
        f.Form->PopItemDatabaseReopen->actions().at(1)->trigger();
        QStringList asked{QStringLiteral("Открыть базу данных \"%1\"?|Открытие базы данных|24").arg(path)};
        // The warning about the number file names no folder, so the path is filled in only where
        // the text has a place for it.
        if (!message.isEmpty())
            asked << (message.contains(u"%1") ? message.arg(path) : message);
        QCOMPARE(answerer.Asked, asked);
        QCOMPARE(f.Recent().contains(path), kept);
        // Two folders were in the list. Opened, the folder heads the list and is left out of the
        // menu, so 1 remains; declined, both remain; failed, it is removed and again 1 remains.
        QCOMPARE(IsWorkingDatabaseOpen(), opened);
        // The menu shows the list as it is now.
        QCOMPARE(f.ReopenItems().size(), opened ? 1 : kept ? 2 : 1);
        if (opened) {
            QCOMPARE(f.Recent().first(), path);
            QVERIFY(f.Browser.Number != 0);
        }
    }

    void openCommand_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("opened");
        QTest::newRow("a database") << u"db"_qs << QString() << true;
        // The open command words this differently from the reopening menu, which asks for its own
        // text to be compared.
        QTest::newRow("no database")
            << u"empty"_qs << u"Папка \"%1\" не содержит правильной базы данных|Ошибка открытия базы данных|10"_qs
            << false;
        QTest::newRow("cancelled") << QString() << QString() << false;
    }
    void openCommand()
    {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QFETCH(bool, opened);
        TFixture f;
        const QString path = folder.isEmpty() ? QString() : f.Folder(folder.toLatin1().constData());
        QString offered;
        QString title;
        // The second parameter works both ways: it comes in with the folder offered as a start and
        // goes out with the choice. False means the user cancelled.
        SetFolderChooser([&](const QString &caption, QString &chosen) {
            title = caption;
            offered = chosen;
            if (path.isEmpty())
                return false;
            chosen = path;
            return true;
        });
        TAnswerer answerer;
        // The number file is there: opening asks nothing.
        QFile id(QDir(f.Folder("db")).filePath(DatabaseIdFileName()));
        QVERIFY(id.open(QIODevice::WriteOnly));
        id.write(DatabaseIdContent(0xC0FFEE, u"01.02.2003 4:05:06"_qs));
        id.close();
        f.Form->PopItemDatabaseOpen->trigger();
        QCOMPARE(title, u"Выберите папку с базой данных"_qs);
        // With nothing open and no recent folder, the choice starts at the process's current
        // folder.
        QCOMPARE(offered, QDir::currentPath());
        QCOMPARE(answerer.Asked, message.isEmpty() ? QStringList() : QStringList{message.arg(path)});
        QCOMPARE(IsWorkingDatabaseOpen(), opened);
        if (opened)
            QCOMPARE(f.Browser.Number, 0xC0FFEEu);
    }

    // The folder choice starts at the open database, else at the last one opened while it is still there.
    void openCommandStartsAtTheDatabase_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QString>("start");
        QTest::newRow("open") << true << QStringList{u"/elsewhere"_qs} << u"db"_qs;
        QTest::newRow("closed, the last one") << false << QStringList{u"db"_qs, u"empty"_qs} << u"db"_qs;
        // An empty start means the process's current folder, which is offered when the last
        // database's folder no longer exists.
        QTest::newRow("closed, the last one gone") << false << QStringList{u"gone"_qs} << QString();
    }
    void openCommandStartsAtTheDatabase()
    {
        QFETCH(bool, open);
        QFETCH(QStringList, recent);
        QFETCH(QString, start);
        TFixture f;
        // Names without a leading slash are turned into paths inside the temporary folder;
        // "/elsewhere" stays as it is.
        for (QString &folder : recent)
            if (!folder.startsWith(u'/'))
                folder = f.Folder(folder.toLatin1().constData());
        if (open) {
            TAnswerer opening;
            QVERIFY(f.Browser.OpenDatabase(true, f.Folder("db")));
            GetConfig()->SetFolderDatabase(f.Folder("db"));
        }
        // Set after the opening, so the list is the one the row asks for whatever the opening did
        // to it.
        f.SetRecent(recent);
        QString offered;
        SetFolderChooser([&](const QString &, QString &chosen) {
            offered = chosen;
            // Cancels at once, as only the offered start matters here.
            return false;
        });
        f.Form->PopItemDatabaseOpen->trigger();
        QCOMPARE(offered, start.isEmpty() ? QDir::currentPath() : f.Folder(start.toLatin1().constData()));
    }

    void closeCommand_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("calls");
        // The current object is refreshed first and the database closed after it, as a full close.
        QTest::newRow("confirmed") << int(IDOK) << QStringList{u"RefreshCurrentObject"_qs, u"CloseDatabase 1"_qs};
        QTest::newRow("cancelled") << int(IDCANCEL) << QStringList();
    }
    void closeCommand()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, calls);
        TFixture f;
        f.SetRecent({u"/elsewhere"_qs});
        {
            // Has a block of its own, so the messages of the opening do not mix with those of the
            // close command below.
            TAnswerer opening;
            QVERIFY(f.Browser.OpenDatabase(true, f.Folder("db")));
            QVERIFY(opening.Asked.isEmpty());
        }
        // The browser used here does not tell its forms that a database was opened, so the test
        // does it.
        f.Form->DatabaseOpened();
        QVERIFY(f.Form->PopItemDatabaseClose->isEnabled());
        // "/elsewhere" has number 1 although it was the only entry set, which shows that the open
        // folder was put before it in the list.
        QCOMPARE(f.ReopenItems(), QStringList{u"&1 /elsewhere"_qs});
        f.Browser.Calls.clear();
        TAnswerer answerer;
        answerer.Answers = {answer};
        f.Form->PopItemDatabaseClose->trigger();
        QCOMPARE(answerer.Asked, QStringList{u"Закрыть текущую базу данных?|Закрытие базы данных|121"_qs});
        QCOMPARE(f.Browser.Calls, calls);
        // Cancelled, the database stays open and the menu still has its one item. Closed, the
        // folder that was open is offered too, which makes two.
        QCOMPARE(IsWorkingDatabaseOpen(), calls.isEmpty());
        // Closed, the folder that was open can be reopened.
        QCOMPARE(f.ReopenItems().size(), calls.isEmpty() ? 1 : 2);
    }

    void databaseItemsFollowTheDatabase()
    {
        TFixture f;
        const QList<QAction *> items{f.Form->PopItemDatabaseNextLevel, f.Form->PopItemDatabasePack,
                                     f.Form->PopItemDatabaseContents, f.Form->PopItemDatabaseClose};
        for (QAction *item : items)
            QVERIFY(!item->isEnabled());
        // Only the notice is sent, with no database really open: the items follow the notices
        // here.
        f.Form->DatabaseOpened();
        for (QAction *item : items)
            QVERIFY(item->isEnabled());
        f.Form->DatabaseClosed();
        for (QAction *item : items)
            QVERIFY(!item->isEnabled());
        // Opened behind the form's back: the menu is right by the time it shows.
        f.SetRecent({u"/elsewhere"_qs});
        QVERIFY(f.Browser.OpenDatabase(true, f.Folder("db")));
        // Emitted by hand in place of showing the popup. The form was not told of the opening, so
        // the items and the list can be right only if they are brought up to date at this signal.
        Q_EMIT f.Form->PopupDBGridDatabase->aboutToShow();
        for (QAction *item : items)
            QVERIFY(item->isEnabled());
        QCOMPARE(f.ReopenItems(), QStringList{u"&1 /elsewhere"_qs});
        // The view lends the popup to the Object menu, above the browser's own items.
        f.Form->ActivateView(lcDatabase);
        const QList<QAction *> object = f.Browser.Object->actions();
        QCOMPARE(object.first(), f.Form->PopItemDatabaseNextLevel);
        QVERIFY(object.contains(f.Form->PopItemDatabaseReopen->menuAction()));
        QCOMPARE(object.size(), f.Form->PopupDBGridDatabase->actions().size() + 2);
    }

    void databaseId_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<quint32>("number");
        const QString missing = u"В папке с базой данных отсутствует файл \"DATABASE.ID\".\nОн будет создан "
                                "повторно.|Предупреждение|0"_qs;
        // Empty content means that no file is written. The expected number is not compared in
        // these two rows, as the new number depends on the moment.
        QTest::newRow("missing") << QByteArray() << false << QStringList{missing} << 0u;
        QTest::newRow("missing, silent") << QByteArray() << true << QStringList() << 0u;
        // Reading stops at the first character that is no hexadecimal digit, and fewer than eight
        // digits are enough: "1F" gives 31.
        QTest::newRow("a number") << QByteArray("0000ABCD - x") << false << QStringList() << 0xABCDu;
        QTest::newRow("a number alone") << QByteArray("1F") << false << QStringList() << 0x1Fu;
        // Without a number the result is 0. The silent variant gives the same result and only
        // leaves out the warning.
        QTest::newRow("not hexadecimal")
            << Cp1251Encode(u"номер") << false
            << QStringList{u"Файл \"DATABASE.ID\" в папке с базой данных не содержит номера базы данных.\nНомер базы "
                           "данных будет равен 0.|Предупреждение|30"_qs}
            << 0u;
        QTest::newRow("not hexadecimal, silent") << Cp1251Encode(u"номер") << true << QStringList() << 0u;
    }
    void databaseId()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, silent);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(DatabaseIdFileName());
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file object ends with the block, which flushes and closes the file before the
            // number is read from it.
            file.write(content);
        }
        TAnswerer answerer;
        const quint32 number = ReadOrCreateDatabaseId(dir.path(), silent);
        QTEST(answerer.Asked, "asked");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        if (!content.isEmpty()) {
            QTEST(number, "number");
            // Never written again, whatever it holds.
            QCOMPARE(written, content);
            return;
        }
        // Made anew: the number, the text and the moment, with no line end; the number is the folder's and the
        // moment's checksum, and it reads back the same.
        const QRegularExpressionMatch match = DatabaseIdPattern().match(Cp1251Decode(written));
        QVERIFY2(match.hasMatch(), written.constData());
        // The number returned has to be the one written, not one worked out a second time at a
        // later moment.
        QCOMPARE(match.captured(1).toUInt(nullptr, 16), number);
        // Worked out again from the folder and the moment found in the file, which shows that the
        // number depends on nothing else.
        QCOMPARE(DatabaseNumberOf(dir.path(), match.captured(2)), number);
        answerer.Asked.clear();
        // Asked without silence this time: the file now exists, so no message may come, and the
        // number is the stored one.
        QCOMPARE(ReadOrCreateDatabaseId(dir.path(), false), number);
        QVERIFY(answerer.Asked.isEmpty());
    }

    void demonstrationDatabaseHasItsNumber()
    {
        const QString folder = QStringLiteral(VELMAROD_DEMO_DIR);
        QFile file(QDir(folder).filePath(DatabaseIdFileName()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch match = DatabaseIdPattern().match(Cp1251Decode(file.readAll()));
        QVERIFY(match.hasMatch());
        const quint32 number = ReadDatabaseIdFile(file.fileName());
        QCOMPARE(match.captured(1).toUInt(nullptr, 16), number);
        // The folder goes into the checksum, so it is given as an absolute path, however the build
        // spells it.
        QCOMPARE(DatabaseNumberOf(QFileInfo(folder).absoluteFilePath(), match.captured(2)), number);
    }

    // ---- Creating a database ----

    void folderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("Cyrillic and blank") << u"Мосты района"_qs << true;
        QTest::newRow("Ё and ё") << u"Ёлкино ёлки"_qs << true;
        QTest::newRow("Latin, digits, underscore") << u"db_2024"_qs << true;
        QTest::newRow("another alphabet") << u"Straße"_qs << true;
        QTest::newRow("a path of folders") << u"базы/новая"_qs << true;
        QTest::newRow("an absolute path") << u"/srv/базы/новая"_qs << true;
        // The rule looks at the characters alone, so a single blank passes it.
        QTest::newRow("a blank only") << u" "_qs << true;
        QTest::newRow("dot first") << u".скрытая"_qs << false;
        QTest::newRow("dot inside") << u"база.1"_qs << false;
        QTest::newRow("dot last") << u"база."_qs << false;
        // Refused through the rule about dots, which keeps a name from leading up out of the base
        // folder.
        QTest::newRow("dot-dot") << u"../чужая"_qs << false;
        QTest::newRow("hyphen first") << u"-база"_qs << false;
        QTest::newRow("hyphen inside") << u"база-1"_qs << false;
        QTest::newRow("hyphen last") << u"база-"_qs << false;
        QTest::newRow("colon") << u"c:база"_qs << false;
        QTest::newRow("backslash") << u"a\\b"_qs << false;
        QTest::newRow("tab") << u"a\tb"_qs << false;
        QTest::newRow("quote") << u"a\"b"_qs << false;
    }
    void folderNames()
    {
        QFETCH(QString, name);
        QTEST(ValidDatabaseFolderName(name), "valid");
    }

    // The dialog keeps a name outside the rule with the warning; OK needs a name.
    void createDialogRefusesOtherCharacters()
    {
        TAnswerer answerer;
        TFormCreateDatabase dialog;
        QCOMPARE(dialog.windowTitle(), u"Создание базы данных"_qs);
        QVERIFY(!dialog.BtnOK->isEnabled());
        QCOMPARE(dialog.focusWidget(), dialog.EditFolder);
        dialog.EditFolder->setText(u"база-1"_qs);
        // The button needs only a name, of whatever characters; these are checked when it is
        // clicked.
        QVERIFY(dialog.BtnOK->isEnabled());
        // Shown and not run modally, so the test goes on and can see whether a click closed the
        // dialog.
        dialog.show();
        dialog.BtnOK->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(answerer.Asked, QStringList{u"Используйте только буквы и цифры.|Недопустимые символы|30"_qs});
        dialog.EditFolder->setText(u"база 1"_qs);
        dialog.BtnOK->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(mrOk));
    }

    // Blanks around the name are dropped and a relative name goes under the base, inner folders
    // included: "  а/б " in /data gives /data/а/б. An absolute name ignores the base.
    void newFolderPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("folder");
        QTest::newRow("relative") << u"Новая"_qs << u"/data/базы"_qs << u"/data/базы/Новая"_qs;
        QTest::newRow("two levels, blanks around") << u"  а/б "_qs << u"/data"_qs << u"/data/а/б"_qs;
        QTest::newRow("absolute") << u"/srv/новая"_qs << u"/data"_qs << u"/srv/новая"_qs;
    }
    void newFolderPath()
    {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QTEST(NewDatabaseFolder(name, base), "folder");
    }

    // From the root with no database open: the base is chosen, tolvarn makes the tables, the database opens
    // silently with its number. A second relative name goes beside the open database, not into it, and the
    // process's current folder never moves.
    void createFromTheRoot()
    {
        TFixture f;
        TAnswerer answerer;
        // The real tool is used here, so the tables checked below are the ones it makes.
        SetDatabaseToolPath(QStringLiteral(VELMAROD_TOLVARN));
        const auto restore = qScopeGuard([] { SetDatabaseToolPath({}); });
        QStringList chooserTitles;
        SetFolderChooser([&](const QString &title, QString &path) {
            chooserTitles << title;
            path = f.Dir.path();
            return true;
        });
        const QString current = QDir::currentPath();
        {
            // The block takes the dialog's answer away again before the state is checked. The
            // click runs the whole chain: the name, the base folder, the tool and the opening.
            TCreateAnswer create(u"Новая база"_qs);
            f.Form->PopItemDatabaseCreateClick();
            QCOMPARE(create.Caption, u"Создание базы данных"_qs);
            QVERIFY(create.OkEnabled);
        }
        const QString folder = QDir(f.Dir.path()).filePath(u"Новая база"_qs);
        QCOMPARE(chooserTitles, QStringList{u"Выберите папку, в которой будет создана база данных"_qs});
        QVERIFY(f.Browser.Db.Connected());
        QCOMPARE(QDir::cleanPath(f.Browser.Db.Folder()), folder);
        QVERIFY(f.Browser.Number != 0);
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(DatabaseIdFileName())));
        QVERIFY(f.Browser.Db.TableExists(u"Bridge"_qs));
        // The joined messages are printed on failure, so an unexpected question shows its text.
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        // The wear limits of the year it was made in, so that this year's wear data are accepted.
        const auto restoreLimits = qScopeGuard([] { CurrentYearLimits() = DefaultCurrentYearLimits(); });
        LoadCurrentYearLimits();
        const int year = QDate::currentDate().year();
        QCOMPARE(CurrentYearLimits(),
                 (TCurrentYearLimits{short(year), 1970, year, 1995, year, 0.0001, 0.05, 0.75, 1.25}));

        {
            TCreateAnswer create(u"Вторая"_qs);
            f.Form->PopItemDatabaseCreateClick();
        }
        // Still one call: with a database open the base is taken from its folder, and the user is
        // not asked for it again.
        QCOMPARE(chooserTitles.size(), 1);
        QCOMPARE(QDir::cleanPath(f.Browser.Db.Folder()), QDir(f.Dir.path()).filePath(u"Вторая"_qs));
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(u"Вторая"_qs)));
        QCOMPARE(QDir::currentPath(), current);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        // The function refers to chooserTitles, which is destroyed before the fixture, so it is
        // removed here and not left to the fixture's destructor.
        SetFolderChooser({});
    }

    // A number file without a number already in the folder: the database made there opens silently, number 0
    // and nothing asked, and the file stays as it was.
    void createBesideANumberlessId()
    {
        TFixture f;
        TAnswerer answerer;
        SetDatabaseToolPath(QStringLiteral(VELMAROD_TOLVARN));
        const auto restore = qScopeGuard([] { SetDatabaseToolPath({}); });
        SetFolderChooser([&](const QString &, QString &path) {
            path = f.Dir.path();
            return true;
        });
        const QString id = QDir(f.Folder("empty")).filePath(DatabaseIdFileName());
        {
            QFile file(id);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(Cp1251Encode(u"номер"));
        }
        {
            // The name is that of a folder that already exists without a database, so this also
            // covers creating into an existing folder.
            TCreateAnswer create(u"empty"_qs);
            f.Form->PopItemDatabaseCreateClick();
        }
        QVERIFY(f.Browser.Db.Connected());
        QCOMPARE(QDir::cleanPath(f.Browser.Db.Folder()), f.Folder("empty"));
        // Zero stands for the missing number here, while the database is open all the same.
        QCOMPARE(f.Browser.Number, 0u);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QFile file(id);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), Cp1251Encode(u"номер"));
    }

    // Every end but a new database: what is said, and that the folder is as it was (a folder the command
    // made is gone again) with no database opened.
    void createFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tool"); // exit code of the stand-in; -1 the real tolvarn, -2 none at all
        QTest::addColumn<QString>("message");
        QTest::newRow("a folder with a database")
            << u"db"_qs << -1 << u"Папка \"%1\" уже содержит базу данных.|Не могу создать базу данных.|30"_qs;
        // Exit code 2 brings the same message as a folder found to hold a database beforehand,
        // although this folder was new.
        QTest::newRow("tolvarn says exit 2")
            << u"новая"_qs << 2 << u"Папка \"%1\" уже содержит базу данных.|Не могу создать базу данных.|30"_qs;
        // Two levels have to be made for this name, so both must be gone again after the failure.
        QTest::newRow("tolvarn fails, exit 3")
            << u"новая/вложенная"_qs << 3
            << u"База данных в папке \"%1\" не создана.\nПрограмма создания таблиц закончила работу с кодом "
               "3.|Не могу создать базу данных.|10"_qs;
        QTest::newRow("no tolvarn")
            << u"новая"_qs << -2
            << u"База данных в папке \"%1\" не создана.\nНе удалось запустить программу создания таблиц "
               "(%2).|Не могу создать базу данных.|10"_qs;
    }
    void createFailures()
    {
        QFETCH(QString, name);
        QFETCH(int, tool);
        QFETCH(QString, message);
        TFixture f;
        TAnswerer answerer;
        QTemporaryDir tools;
        // A missing file gives the case where the tool cannot be started. The other codes get a
        // script that ends with them at once.
        const QString toolPath = tool == -1   ? QStringLiteral(VELMAROD_TOLVARN)
                                 : tool == -2 ? QDir(tools.path()).filePath(u"missing"_qs)
                                              : FakeTool(tools.path(), tool);
        SetDatabaseToolPath(toolPath);
        const auto restore = qScopeGuard([] { SetDatabaseToolPath({}); });
        SetFolderChooser([&](const QString &, QString &path) {
            path = f.Dir.path();
            return true;
        });
        // Taken after the fixture has made its folders, so a difference can only come from the
        // creation.
        const QStringList before = QDir(f.Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList dbBefore = QDir(f.Folder("db")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        {
            TCreateAnswer create(name);
            f.Form->PopItemDatabaseCreateClick();
        }
        const QString folder = QDir(f.Dir.path()).filePath(name);
        // The list must hold this one message and no other. The tool's path matters only for the
        // text that has a %2.
        QCOMPARE(answerer.Asked, QStringList{message.arg(folder, toolPath)});
        QVERIFY(!f.Browser.Db.Connected());
        QCOMPARE(QDir(f.Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // Looks inside the folder with the database too, where a refused creation must not leave
        // anything new.
        QCOMPARE(QDir(f.Folder("db")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), dbBefore);
        SetFolderChooser({});
    }

    // tolvarn still running at the time-out: the creation says so and takes its empty folder back.
    void createTimesOut()
    {
        QTemporaryDir dir;
        // The script would end with success after 3 seconds, but the limit below is 200 ms, so the
        // outcome can only be the time-out.
        const QString tool = FakeTool(dir.path(), 0, 3);
        const QString folder = QDir(dir.path()).filePath(u"медленная"_qs);
        const TCreateDatabaseOutcome outcome =
            CreateWorkingDatabaseFolder(folder, tool, QStringLiteral("velmarod.sqlite"), 200);
        QCOMPARE(int(outcome.Result), int(TCreateDatabaseResult::TimedOut));
        QVERIFY(!QFileInfo::exists(folder));
        // Only the presence of the folder in the text is checked, not the wording.
        QVERIFY(CreateDatabaseFailureText(outcome, folder).contains(folder));
    }

    // ---- The contents of a database ----

    // A new empty database counts nothing, the built-in region and organisation rows included, but for its nine
    // wear settings; "Копировать" puts the lines under the database's line.
    void contentsOfANewDatabase()
    {
        TFixture f;
        const QString folder = QDir(f.Dir.path()).filePath(u"пустая"_qs);
        // Created without the form, with a limit of 30 seconds, and opened by the test itself, so
        // only the contents command is left to the form.
        QCOMPARE(int(CreateWorkingDatabaseFolder(folder, QStringLiteral(VELMAROD_TOLVARN),
                                                 QStringLiteral("velmarod.sqlite"), 30000)
                         .Result),
                 int(TCreateDatabaseResult::Created));
        QVERIFY(f.Browser.OpenDatabase(true, folder));
        // The built-in rows every new database has: no region, no organisation, the list of every bridge.
        for (const QString &sql :
             {u"SELECT COUNT(*) FROM Region WHERE Reg_No = 0"_qs, u"SELECT COUNT(*) FROM Owner WHERE Own_No = 0"_qs,
              u"SELECT COUNT(*) FROM BrdList WHERE Lst_No = 0"_qs})
            QCOMPARE(f.Browser.Db.SelectValue(sql).toInt(), 1);
        QStringList captions;
        QStringList numbers;
        QStringList values;
        QString caption;
        // Everything is read inside this function, while the dialog exists; afterwards only the
        // copied strings are left.
        SetModalRunner([&](QDialog *dialog) {
            auto *form = qobject_cast<TFormShowDBContents *>(dialog);
            caption = dialog->windowTitle();
            TInpStringsBox *box = form->InpBoxDBContents;
            for (int i = 0; i < box->LineCount(); ++i) {
                captions << box->LinesSource()->CaptionText(i);
                numbers << box->LinesSource()->GetNumberText(i);
                values << box->LinesSource()->GetLineText(i);
            }
            form->ItemCopy->trigger();
            return int(mrOk);
        });
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        f.Form->PopItemDatabaseContentsClick();
        QCOMPARE(caption, u"Состав текущей базы данных"_qs);
        QCOMPARE(captions.size(), 20);
        QCOMPARE(captions.at(0), u"Дорог"_qs);
        QCOMPARE(captions.at(15), u"Данных об износе:"_qs);
        QCOMPARE(captions.at(19), u"Специальных данных"_qs);
        QCOMPARE(numbers.at(0), u"1."_qs);
        QCOMPARE(numbers.at(14), u"15."_qs);
        QCOMPARE(numbers.at(15), QString());
        QCOMPARE(numbers.at(16), u"16."_qs);
        QCOMPARE(numbers.at(19), u"19."_qs);
        // With the heading taken out, eighteen zeros and the nine wear settings remain.
        values.removeAt(15);
        QCOMPARE(values, QStringList(18, u"0"_qs) << u"9"_qs);
        // The first copied line is the folder and the database number, padded to eight digits and
        // in upper case: 0xABCD would read 0000ABCD.
        const QString header = QStringLiteral("%1 - %2").arg(folder).arg(
            QStringLiteral("%1").arg(f.Form->GetDatabaseNumber(), 8, 16, QLatin1Char('0')).toUpper());
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.startsWith(header), qPrintable(copied));
        QVERIFY2(copied.contains(u"Дорог"_qs), qPrintable(copied));
    }

    // On the demonstration database every count is that of its table (regions and organisations without
    // their built-in row).
    void contentsOfTheDemonstration()
    {
        TDatabase db(QStringLiteral("DemoContents"), QStringLiteral("velmarod.sqlite"));
        db.Open(QStringLiteral(VELMAROD_DEMO_DIR));
        // One query gives one row with a column for each item. Should there be no row, value(0)
        // gives an empty list and the comparison of sizes fails.
        const QVariantList row = db.SelectRows(DbContentsSql()).value(0);
        const QList<TDbContentsItem> &items = DbContentsItems();
        QCOMPARE(row.size(), items.size());
        // Stands in the order of the items, since the loop pairs them by index. DmgData is counted
        // twice, once for its rows with DD_Element = 1 and once as a whole.
        const QStringList expected{
            u"SELECT COUNT(*) FROM Way"_qs,
            u"SELECT COUNT(*) FROM Bridge"_qs,
            u"SELECT COUNT(*) FROM Building"_qs,
            u"SELECT COUNT(*) FROM BuildAdd"_qs,
            u"SELECT COUNT(*) FROM Support"_qs,
            u"SELECT COUNT(*) FROM Document"_qs,
            u"SELECT COUNT(*) FROM Defect"_qs,
            u"SELECT COUNT(*) FROM DefParam"_qs,
            u"SELECT COUNT(*) FROM BrdObj"_qs,
            u"SELECT COUNT(*) FROM BrdQry"_qs,
            u"SELECT COUNT(*) FROM BrdList WHERE Lst_No <> 0"_qs,
            u"SELECT COUNT(*) FROM Region WHERE Reg_No <> 0"_qs,
            u"SELECT COUNT(*) FROM Owner WHERE Own_No <> 0"_qs,
            u"SELECT COUNT(*) FROM PassLoad"_qs,
            u"SELECT COUNT(*) FROM RepPlan"_qs,
            u"SELECT COUNT(*) FROM DmgData WHERE DD_Element = 1"_qs,
            u"SELECT COUNT(*) FROM DmgData"_qs,
            u"SELECT COUNT(*) FROM DmgParam"_qs,
            u"SELECT COUNT(*) FROM DmgExtra"_qs,
        };
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(row.at(i).toLongLong(), db.SelectValue(expected.at(i)).toLongLong());
        // Makes sure that the comparison was not merely of zeros: index 1 is the bridges, index 11
        // the regions without the built-in row.
        QVERIFY(row.at(1).toInt() > 0);
        QVERIFY(row.at(11).toInt() > 0);
    }

    // ---- The tasks folder's form ----

    void tasksForm_data()
    {
        QTest::addColumn<int>("no");
        QTest::addColumn<int>("normal");
        QTest::addColumn<int>("selected");
        QTest::newRow("load passage") << 1 << 22 << 23;
        QTest::newRow("repair planning") << 3 << 28 << 29;
        QTest::newRow("other") << 2 << -1 << -1;
    }
    void tasksForm()
    {
        QFETCH(int, no);
        TFixture f;
        TFormTasks tasks(&f.Browser);
        QTEST(tasks.GetPictureIndex(false, no), "normal");
        QTEST(tasks.GetPictureIndex(true, no), "selected");
        tasks.AddFolderRow(1, u"Пропуск нагрузки"_qs);
        tasks.AddFolderRow(3, u"Планирование ремонта"_qs);
        QVERIFY(tasks.LocateFolderRow(3));
        QCOMPARE(tasks.CurrentFolderRow(), 3);
        // A number without a row is answered with false.
        QVERIFY(!tasks.LocateFolderRow(2));
        // With no rows left the current number is -1.
        tasks.ClearFolderRows();
        QCOMPARE(tasks.CurrentFolderRow(), -1);
        QCOMPARE(tasks.PopupDBGridTasks->defaultAction(), tasks.PopItemBridgesNextLevel);
        QCOMPARE(tasks.PopItemBridgesPrevLevel->text(), u"Предыдущий &уровень"_qs);
        QCOMPARE(tasks.PopItemBridgesNextLevel->text(), u"&Следующий уровень"_qs);
        tasks.AttachToBrowser();
        // The browser builds the grid when it first shows the folder.
        QVERIFY(!tasks.DBGridTasks);
        // Makes the grid that was still null after attaching and puts it into the browser's panel,
        // with the tools beside it in the tool panel.
        tasks.EnsureViews();
        QCOMPARE(tasks.DBGridTasks->property("HelpContext").toInt(), 5022);
        QCOMPARE(tasks.DBGridTasks->parentWidget(), f.Browser.Right);
        QCOMPARE(tasks.PanelDBGridTasks->parentWidget(), f.Browser.ToolsRight);
        tasks.DetachFromBrowser();
        // Detached, the grid belongs to the form again, so it goes with the form and does not stay
        // behind in the browser.
        QCOMPARE(tasks.DBGridTasks->parentWidget(), &tasks);
    }

    // Paths are compared after tidying: a trailing slash and dots make no difference, and a
    // relative path counts from the current folder. Letter case does matter, and a common
    // beginning is not enough, as db and db2 show.
    void sameFolder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("trailing slash") << u"/data/db"_qs << u"/data/db/"_qs << true;
        QTest::newRow("dot and dot-dot") << u"/data/./x/../db"_qs << u"/data/db"_qs << true;
        QTest::newRow("letter case") << u"/data/db"_qs << u"/data/DB"_qs << false;
        QTest::newRow("relative") << u"db"_qs << QDir::current().filePath(u"db"_qs) << true;
        QTest::newRow("other folder") << u"/data/db"_qs << u"/data/db2"_qs << false;
    }
    void sameFolder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QTEST(SameDatabaseFolder(a, b), "same");
    }
};

// Supplies main() with the application object that the dialogs, menus and the clipboard need.
QTEST_MAIN(TestDatabaseContents)
#include "test_database_contents.moc"
