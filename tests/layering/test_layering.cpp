// Every quoted include of the project's sources stays within what the including room may know.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// The house, lowest floor first. A layer may include itself and the layers it names ("*": anything). A layer with a
// list of rooms knows only those rooms: InOrder rooms may include only themselves and the rooms listed before them,
// Listed rooms know each other freely; any other layer takes each of its subfolders as a room. In a layer with a
// list of rooms every file sits in one of them.
struct TLayer
{
    // Also the name of the layer's folder under the project root, since SourceFolders takes the
    // folders to read from here.
    const char *Name;
    // Layer names separated by blanks. An empty text leaves the layer itself and the freestanding
    // rooms.
    const char *MayInclude;
};

enum TRoomOrder
{
    InOrder,
    Listed
};

struct TRoomList
{
    // Must equal a Name in House, because FindRooms looks the list up by the layer of a path.
    const char *Layer;
    TRoomOrder Order;
    // Room names separated by blanks. For InOrder their sequence is the rule itself, so moving a
    // name changes what is allowed.
    const char *Rooms;
};

// clang-format off
constexpr TLayer House[] = {
    // layer      may include
    {"platform",  ""},
    {"framework", "platform"},
    {"passport",  "platform framework"},
    {"documents", "platform framework passport"},
    {"wear",      "platform framework passport"},
    {"loadcalc",  "platform framework passport"},
    {"installer", "platform framework"},
    {"tools",     "platform wear loadcalc"},
    {"app",       "*"},
    {"tests",     "*"},
    {"bench",     "*"},
};

// In platform, db (index 3) may include text (1) but not ui (4). A new room has to be entered
// here, at the right place for an InOrder layer, or includes between it and other rooms are
// reported as unknown. Layers without an entry, such as tools, get no room check.
constexpr TRoomList Rooms[] = {
    {"platform",  InOrder, "base text registry db ui shell grid office"},
    {"framework", InOrder, "routines settings fields field_editor controls grid_tools forms dialogs buffer"},
    {"passport",  Listed,  "main navigator dialogs bridge query reference database roads"},
    {"documents", InOrder, "word print excel html reports chart"},
    {"installer", InOrder, "klistrap setup run dist"},
    {"wear",      InOrder, "numeric dmg model norms page dialogs classify"},
    {"loadcalc",  Listed,  "loads section adddata span adddata_dialog repair passage"},
};

// Rooms that include nothing of the project but themselves and that anyone may include.
constexpr const char *Freestanding[] = {"wear/numeric"};

// clang-format on

QStringList Words(const char *text)
{
    // Skipping empty parts makes "" an empty list instead of a list with one empty name, which
    // would otherwise count as an allowed layer.
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

// Returns null for a name that is not in House. The pointer refers to the constant table, so it
// stays valid.
const TLayer *FindLayer(const QString &name)
{
    for (const TLayer &layer : House) {
        if (name == QLatin1String(layer.Name))
            return &layer;
    }
    return nullptr;
}

// Null means that the layer keeps no list of rooms, which is a normal case and not an error.
const TRoomList *FindRooms(const QString &layer)
{
    for (const TRoomList &rooms : Rooms) {
        if (layer == QLatin1String(rooms.Layer))
            return &rooms;
    }
    return nullptr;
}

// Expects the full "layer/room" form that TPlace::Name() gives; a bare room name never matches.
bool IsFreestanding(const QString &room)
{
    for (const char *free : Freestanding) {
        if (room == QLatin1String(free))
            return true;
    }
    return false;
}

// Where a project path sits: its layer and its room ("" for a file directly in the layer folder).
struct TPlace
{
    QString Layer;
    QString Room;

    explicit TPlace(const QString &path)
    {
        // split returns at least one part even for an empty path, so first() always has something
        // to take.
        const QStringList parts = path.split(u'/');
        Layer = parts.first();
        // "platform/db/sub/cursor.cpp" has four parts and belongs to room db, since deeper folders
        // do not count. "framework/validate.h" has two parts, and its room stays empty.
        if (parts.size() > 2)
            Room = parts.at(1);
    }
    QString Name() const { return Room.isEmpty() ? Layer : Layer + u'/' + Room; }
    // The folder a relative include must stay in.
    QString Folder() const { return Name() + u'/'; }
};

// Needs a path that went through QDir::cleanPath: only then are inner ".." resolved, so that a
// climb above the root shows at the very start. The slash in the test keeps a name like "..data"
// from matching.
bool IsOutsideRoot(const QString &path)
{
    return path == QLatin1String("..") || path.startsWith(QLatin1String("../"));
}

bool IsGenerated(const QString &include)
{
    // Only the last part of the path decides, so a generated header is recognised in a subfolder
    // as well.
    const QString name = include.section(u'/', -1);
    return name.endsWith(QLatin1String(".moc")) || name.startsWith(QLatin1String("moc_"))
           || name.startsWith(QLatin1String("ui_"));
}

QString FolderOf(const QString &file)
{
    // The trailing slash lets the caller append an include directly. A file in the root gives an
    // empty text, not "/", which would turn the joined path into an absolute one.
    return file.contains(u'/') ? file.section(u'/', 0, -2) + u'/' : QString();
}

QString JoinedList(QStringList names)
{
    // takeLast needs a list that is not empty; ForbiddenPath ensures this by appending the layer's
    // own name. With platform, framework and wear/numeric the result is "platform, framework and
    // wear/numeric".
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QLatin1String(", ")) + QLatin1String(" and ") + last;
}

// Why a room may not include a project path; empty when it may.
QString ForbiddenPath(const TPlace &from, const QString &path)
{
    const TPlace to(path);
    const TLayer *fromLayer = FindLayer(from.Layer);
    // Comes first because the lines below read through fromLayer.
    if (!fromLayer)
        return from.Layer + QLatin1String(" is not a layer of the house");
    // Stands before the room and layer checks, so app, tests and bench may include any path, even
    // one outside the house.
    if (QLatin1String(fromLayer->MayInclude) == QLatin1String("*"))
        return {};
    // The strict rule for a freestanding room must precede the layer rules: wear may include
    // platform, but wear/numeric may not.
    if (IsFreestanding(from.Name())) {
        if (to.Name() == from.Name())
            return {};
        return from.Name() + QLatin1String(" includes nothing of the project but itself");
    }
    // Has to come before the layer comparison, which would refuse platform/base including
    // wear/numeric/crc32.h.
    if (IsFreestanding(to.Name()))
        return {};
    if (!FindLayer(to.Layer))
        return to.Layer + QLatin1String(" is not a layer of the house");
    const TRoomList *fromRooms = FindRooms(from.Layer);
    const TRoomList *toRooms = FindRooms(to.Layer);
    // A layer without a room list never has an unknown room. In a layer with one, a file directly
    // in the layer folder has an empty room and counts as unknown.
    const auto isUnknownRoom = [](const TRoomList *rooms, const TPlace &place) {
        return rooms && (place.Room.isEmpty() || !Words(rooms->Rooms).contains(place.Room));
    };
    // The including file is judged first, so a file in the wrong place is named as the cause even
    // when its target is misplaced too.
    if (isUnknownRoom(fromRooms, from))
        return from.Name() + QLatin1String(" is not a room of the house");
    if (isUnknownRoom(toRooms, to))
        return to.Name() + QLatin1String(" is not a room of the house");
    // Between layers only MayInclude decides; the order of rooms matters only inside one layer.
    if (to.Layer != from.Layer) {
        const QStringList allowed = Words(fromLayer->MayInclude);
        if (allowed.contains(to.Layer))
            return {};
        // Builds the list for the message. For passport it gives platform, framework, passport and
        // wear/numeric.
        QStringList known = allowed;
        known.append(from.Layer);
        for (const char *free : Freestanding) {
            const QString room = QString::fromLatin1(free);
            // A freestanding room of the layer itself is left out, as the layer's own name already
            // covers it: wear is not told about wear/numeric separately.
            if (room.section(u'/', 0, 0) != from.Layer)
                known.append(room);
        }
        return from.Layer + QLatin1String(" may include only ") + JoinedList(known);
    }
    // From here both paths lie in one layer. Without a list, or with a Listed one, its rooms are
    // free to include each other.
    if (!fromRooms || fromRooms->Order != InOrder)
        return {};
    const QStringList rooms = Words(fromRooms->Rooms);
    // Both indexes are found, because unknown rooms were turned away above. Equal indexes are
    // allowed, so a room may include itself; text (1) including ui (4) is refused.
    if (rooms.indexOf(to.Room) > rooms.indexOf(from.Room))
        return to.Room + QLatin1String(" comes after ") + from.Room + QLatin1String(" in ") + from.Layer;
    return {};
}

using TExists = std::function<bool(const QString &)>;

// Why `file` may not hold `#include "include"`; empty when it may. Paths are relative to the project root; an
// include names a file beside the including one when there is one, else a file from the root; generated files and
// names found nowhere are no concern of the layering.
QString Forbidden(const QString &file, const QString &include, const TExists &exists)
{
    if (IsGenerated(include) || QDir::isAbsolutePath(include))
        return {};
    const TPlace from(file);
    // For platform/db/sub/cursor.cpp and "../dataset.h" this gives platform/db/dataset.h.
    const QString beside = QDir::cleanPath(FolderOf(file) + include);
    const QString fromRoot = QDir::cleanPath(include);
    QString path;
    // The file's own folder is tried before the root, as the compiler does for quoted includes.
    // The outside test comes first so that exists is never asked about a path above the root.
    if (!IsOutsideRoot(beside) && exists(beside))
        path = beside;
    else if (!IsOutsideRoot(fromRoot) && exists(fromRoot))
        path = fromRoot;
    // Looks at the include as written, because cleanPath has removed the inner ".." from the other
    // paths. It runs before the return for an unresolved name, so a climb to a file that does not
    // exist is refused too, and before ForbiddenPath, so it also binds the "*" layers.
    if (include.split(u'/').contains(QLatin1String(".."))) {
        const QString target = path.isEmpty() ? beside : path;
        // Folder() ends in a slash, so a neighbouring folder whose name merely begins like the
        // room's does not pass as inside it.
        if (!target.startsWith(from.Folder()))
            return QLatin1String("\"..\" climbs out of ") + from.Name();
    }
    if (path.isEmpty())
        return {};
    return ForbiddenPath(from, path);
}

// The folders of the house that hold C++ sources.
QStringList SourceFolders()
{
    // Taken from House, so a new layer is read without a change here. Files, and with them the
    // failures, follow the order of that table.
    QStringList folders;
    for (const TLayer &layer : House)
        folders.append(QString::fromLatin1(layer.Name));
    return folders;
}

// Walks dir recursively while relative carries the same folder as a path from the project root,
// the form that TPlace and Forbidden expect.
void CollectSources(const QDir &dir, const QString &relative, QStringList &files)
{
    // A configured build folder holds generated copies, not sources.
    if (dir.exists(QStringLiteral("CMakeCache.txt")))
        return;
    // Sorting by name, with a folder's own files before its subfolders, keeps the order of the
    // failures the same on every run.
    for (const QString &name : dir.entryList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDir::Name))
        files.append(relative + u'/' + name);
    // Hidden folders are left out because the filter does not ask for them. Without NoSymLinks a
    // link to a parent folder could make the recursion endless.
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        // Catches build folders by name, including those that hold no CMakeCache.txt.
        if (sub == QLatin1String("build") || sub.startsWith(QLatin1String("build-")))
            continue;
        CollectSources(QDir(dir.filePath(sub)), relative + u'/' + sub, files);
    }
}

struct TTreeCheck
{
    // Counts the files that could be opened; an unreadable one appears in Failures instead.
    int Files = 0;
    // Counts each quoted include found, allowed and generated ones too, so zero means that nothing
    // was checked.
    int Includes = 0;
    QStringList Failures;
};

// Reads every quoted include under the source folders of `root` and lists each one the house forbids.
TTreeCheck CheckTree(const QString &root)
{
    // The first capture is the path between the quotes. Includes in angle brackets do not match,
    // nor does a line that starts with //, because only blanks may precede the #.
    static const QRegularExpression quoted(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    const QDir rootDir(root);
    // Holds rootDir by reference, so it may be used only while this function runs. isFile keeps a
    // folder of the same name from counting as an included file.
    const TExists exists = [&rootDir](const QString &path) {
        return QFileInfo(rootDir.filePath(path)).isFile();
    };
    QStringList files;
    for (const QString &folder : SourceFolders()) {
        // A layer without a folder is passed over, which lets the test work on a small tree with
        // only some of the layers.
        if (rootDir.exists(folder))
            CollectSources(QDir(rootDir.filePath(folder)), folder, files);
    }
    TTreeCheck check;
    for (const QString &file : std::as_const(files)) {
        QFile source(rootDir.filePath(file));
        // A file that cannot be read becomes a failure, so it cannot slip through unchecked.
        if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
            check.Failures.append(file + QLatin1String(": cannot be read"));
            continue;
        }
        ++check.Files;
        int lineNo = 0;
        while (!source.atEnd()) {
            const QString line = QString::fromUtf8(source.readLine());
            // Counts before the match and for each line, so the number starts at 1 and blank lines
            // are included.
            ++lineNo;
            const auto match = quoted.match(line);
            if (!match.hasMatch())
                continue;
            ++check.Includes;
            const QString include = match.captured(1);
            const QString reason = Forbidden(file, include, exists);
            // Passing the texts in one arg call replaces the markers in a single pass, so a "%1"
            // inside a path would not be replaced again.
            if (!reason.isEmpty())
                check.Failures.append(QStringLiteral("%1:%2: %3 must not include %4 (%5)")
                                          .arg(file, QString::number(lineNo), TPlace(file).Name(), include, reason));
        }
    }
    return check;
}

QString SourceRoot()
{
    // The environment variable lets the same program check another tree; set but empty, it counts
    // as not set and the folder fixed at build time is used.
    if (!qEnvironmentVariableIsEmpty("VELMAROD_LAYERING_ROOT"))
        return qEnvironmentVariable("VELMAROD_LAYERING_ROOT");
    return QString::fromUtf8(VELMAROD_SOURCE_DIR);
}

bool WriteFile(const QString &path, const QByteArray &text)
{
    // open does not create missing folders, so the path is made first. The result is false when
    // any step fails or fewer bytes than given are written.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

// Tests in three steps: the rules alone against an imagined set of files, the reading of a small
// tree on disk with its exact messages, and last the project's own sources.
class TestLayering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data();
    void rules();
    void treeFailuresNameFileLineAndRule();
    void sourceTreeKeepsTheLayers();
};

// The including file need not exist, as Forbidden uses just its path. The target should stand in
// the tree set of rules(): a name found nowhere is allowed whatever the rules say, so a new row
// without its target would test nothing.
void TestLayering::rules_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("include");
    QTest::addColumn<bool>("allowed");

    auto row = [](const char *name, const char *file, const char *include, bool allowed) {
        QTest::newRow(name) << QString::fromLatin1(file) << QString::fromLatin1(include) << allowed;
    };
    row("platform room includes an earlier room", "platform/db/dataset.h", "platform/text/format.h", true);
    row("platform room includes itself", "platform/db/dataset.cpp", "platform/db/dataset.h", true);
    row("platform grid includes ui", "platform/grid/db_grid.cpp", "platform/ui/exceptions.h", true);
    row("platform room includes a later room", "platform/text/cp1251.cpp", "platform/registry/registry.h", false);
    row("platform base includes ui", "platform/base/exceptions.cpp", "platform/ui/message_box.h", false);
    row("platform includes framework", "platform/base/exceptions.cpp", "framework/routines/utils.h", false);
    row("platform db includes ui", "platform/db/database.h", "platform/ui/exceptions.h", false);
    row("unknown platform room", "platform/audio/beep.cpp", "platform/base/exceptions.h", false);
    row("framework includes platform", "framework/fields/my_fields.h", "platform/db/dataset.h", true);
    row("framework room includes an earlier room", "framework/forms/form_any.h", "framework/controls/my_page_control.h",
        true);
    row("framework room includes a later room", "framework/settings/config.h", "framework/dialogs/form_about.h", false);
    // The path has two parts, so its room is empty, and framework keeps a list of rooms.
    row("framework file in no room", "framework/config.cpp", "framework/routines/utils.h", false);
    row("framework room includes a file in no room", "framework/routines/utils.cpp", "framework/validate.h", false);
    row("framework includes passport", "framework/routines/utils.cpp", "passport/main/startup.h", false);
    row("framework includes installer", "framework/forms/form_any.cpp", "installer/setup/setup.h", false);
    row("unknown framework room", "framework/forms/form_any.cpp", "framework/printing/printer.h", false);
    row("passport rooms know each other", "passport/bridge/form_bridge.cpp", "passport/query/form_query.h", true);
    row("passport includes framework", "passport/main/form_main.cpp", "framework/forms/form_any.h", true);
    row("passport includes wear", "passport/main/form_main.cpp", "wear/page/form_wear.h", false);
    row("passport includes documents", "passport/main/form_main.cpp", "documents/word/ms_word.h", false);
    row("passport includes loadcalc", "passport/bridge/form_bridge.cpp", "loadcalc/adddata_dialog/form_load.h", false);
    row("documents includes passport", "documents/word/ms_word.cpp", "passport/main/form_main.h", true);
    row("documents includes loadcalc", "documents/word/ms_word.cpp", "loadcalc/adddata_dialog/form_load.h", false);
    row("documents includes wear numeric", "documents/word/ms_word.cpp", "wear/numeric/spline.h", true);
    row("loadcalc includes wear numeric", "loadcalc/adddata_dialog/form_load.cpp", "wear/numeric/crc32.h", true);
    row("loadcalc includes another wear room", "loadcalc/adddata_dialog/form_load.cpp", "wear/page/form_wear.h", false);
    row("wear includes documents", "wear/page/form_wear.cpp", "documents/word/ms_word.h", false);
    row("wear room includes wear numeric", "wear/page/form_wear.cpp", "wear/numeric/spline.h", true);
    row("wear numeric includes itself", "wear/numeric/spline.cpp", "wear/numeric/spline.h", true);
    // Contrasts with the rows where wear includes other layers: the freestanding rule overrides
    // the wider permission of wear.
    row("wear numeric includes platform", "wear/numeric/spline.cpp", "platform/text/format.h", false);
    row("wear numeric includes wear", "wear/numeric/spline.cpp", "wear/page/form_wear.h", false);
    row("platform includes wear numeric", "platform/base/checksum.cpp", "wear/numeric/crc32.h", true);
    row("installer includes framework", "installer/klistrap/main.cpp", "framework/settings/config.h", true);
    row("installer includes passport", "installer/setup/setup.cpp", "passport/main/startup.h", false);
    row("installer setup includes klistrap", "installer/setup/install.cpp", "installer/klistrap/klistrap.h", true);
    row("installer setup includes run", "installer/setup/install.cpp", "installer/run/form_main.h", false);
    row("tools includes tools", "tools/dbbuild/main.cpp", "tools/common/new_database.h", true);
    row("tools includes platform", "tools/dbbuild/main.cpp", "platform/db/database.h", true);
    row("tools includes framework", "tools/tolvarn/main.cpp", "framework/routines/utils.h", false);
    row("tools includes wear", "tools/normfiles/main.cpp", "wear/dmg/dmg_file.h", true);
    row("app includes anything", "app/main.cpp", "loadcalc/adddata_dialog/form_load.h", true);
    row("tests include anything", "tests/framework/config/test_config.cpp", "passport/main/startup.h", true);
    row("bench includes anything", "bench/bench_dataset.cpp", "framework/settings/config.h", true);
    // new_database.h exists beside the file and in the root. The one beside it wins and lies in
    // tools/common; the root one would be refused, as its first path part is not a layer.
    row("include beside the file before the root", "tools/common/new_database.cpp", "new_database.h", true);
    row("include beside the bench", "bench/bench_dataset.cpp", "median_reporter.h", true);
    row("moc output", "platform/db/dataset.cpp", "dataset.moc", true);
    row("moc source", "framework/forms/form_any.cpp", "moc_form_any.cpp", true);
    row("ui header", "framework/forms/form_any.cpp", "ui_form_any.h", true);
    row("name found nowhere", "platform/db/dataset.cpp", "sqlite_config.h", true);
    row("dotdot within the room", "platform/db/sub/cursor.cpp", "../dataset.h", true);
    row("dotdot out of the room", "platform/db/dataset.cpp", "../ui/exceptions.h", false);
    // The target does not exist, and the climb out of platform/db is refused all the same.
    row("dotdot out of the room to nowhere", "platform/db/dataset.cpp", "../missing/missing.h", false);
    // tests may include anything, but its room here is tests/platform, and the path leads to
    // tests/support.
    row("dotdot out of a tests room", "tests/platform/db/test_db.cpp", "../../support/test_support.h", false);
    // The joined path cleans to "../outside.h", above the root, so neither lookup is tried and the
    // climb is reported.
    row("dotdot out of the tree", "tools/common/new_database.cpp", "../../../outside.h", false);
}

void TestLayering::rules()
{
    QFETCH(QString, file);
    QFETCH(QString, include);
    QFETCH(bool, allowed);

    // Only these files exist, so the table shows how includes resolve as well as the rules.
    static const QSet<QString> tree = {
        QStringLiteral("platform/base/exceptions.h"),
        QStringLiteral("platform/text/format.h"),
        QStringLiteral("platform/registry/registry.h"),
        QStringLiteral("platform/db/dataset.h"),
        QStringLiteral("platform/db/database.h"),
        QStringLiteral("platform/ui/exceptions.h"),
        QStringLiteral("platform/ui/message_box.h"),
        QStringLiteral("framework/routines/utils.h"),
        QStringLiteral("framework/validate.h"),
        QStringLiteral("framework/config.h"),
        QStringLiteral("framework/controls/my_page_control.h"),
        QStringLiteral("framework/dialogs/form_about.h"),
        QStringLiteral("framework/forms/form_any.h"),
        QStringLiteral("framework/settings/config.h"),
        QStringLiteral("framework/printing/printer.h"),
        QStringLiteral("passport/main/startup.h"),
        QStringLiteral("passport/main/form_main.h"),
        QStringLiteral("passport/query/form_query.h"),
        QStringLiteral("documents/word/ms_word.h"),
        QStringLiteral("wear/numeric/spline.h"),
        QStringLiteral("wear/numeric/crc32.h"),
        QStringLiteral("wear/page/form_wear.h"),
        QStringLiteral("loadcalc/adddata_dialog/form_load.h"),
        QStringLiteral("installer/setup/setup.h"),
        QStringLiteral("installer/klistrap/klistrap.h"),
        QStringLiteral("installer/run/form_main.h"),
        QStringLiteral("tools/common/new_database.h"),
        QStringLiteral("bench/median_reporter.h"),
        QStringLiteral("tests/support/test_support.h"),
        // at the root too, so the tools row shows the file's own folder wins
        QStringLiteral("new_database.h"),
    };
    // Forbidden asks this set instead of the disk, so the result does not depend on the files
    // really present.
    const QString reason = Forbidden(file, include, [](const QString &path) { return tree.contains(path); });
    // Fails in both directions: the message holds the reason when an include was refused
    // unexpectedly, and "allowed" when it should have been refused.
    QVERIFY2(reason.isEmpty() == allowed, qPrintable(reason.isEmpty() ? QStringLiteral("allowed") : reason));
}

void TestLayering::treeFailuresNameFileLineAndRule()
{
    // The folder and its content are removed when root goes out of scope, also after a failed
    // check.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const auto write = [&root](const char *path, const char *text) {
        return WriteFile(root.filePath(QString::fromLatin1(path)), text);
    };
    QVERIFY(write("platform/ui/message_box.h", "#pragma once\n"));
    QVERIFY(write("platform/text/format.h", "#pragma once\n#include \"platform/ui/message_box.h\"\n"));
    // The include follows a blank line on purpose: the expected line number 4 shows that lines
    // without an include are counted.
    QVERIFY(write("framework/routines/utils.h",
                  "#pragma once\n#include <QString>\n\n#include \"passport/main/startup.h\"\n"));
    QVERIFY(write("passport/main/startup.h", "#pragma once\n#include \"framework/routines/utils.h\"\n"));
    // Covers three cases at once: an allowed include, a forbidden one with blanks after the #, and
    // a generated name that is passed over.
    QVERIFY(write("passport/main/startup.cpp",
                  "#include \"passport/main/startup.h\"\n#  include \"wear/page/form_wear.h\"\n"
                  "#include \"startup.moc\"\n"));
    QVERIFY(write("wear/page/form_wear.h", "#pragma once\n"));
    // Outside the source folders, in build folders and in hidden ones nothing is read.
    QVERIFY(write("scripts/kept.h", "#include \"framework/routines/utils.h\"\n"));
    QVERIFY(write("platform/build/gen.cpp", "#include \"framework/routines/utils.h\"\n"));
    // "out" is not a name that CollectSources skips, so only the presence of this file, empty as
    // it is, keeps gen.cpp beside it from being read.
    QVERIFY(write("tools/out/CMakeCache.txt", ""));
    QVERIFY(write("tools/out/gen.cpp", "#include \"framework/routines/utils.h\"\n"));
    QVERIFY(write("platform/.cache/gen.cpp", "#include \"framework/routines/utils.h\"\n"));

    const TTreeCheck check = CheckTree(root.path());
    // The six files written before scripts/kept.h; a higher count would mean that one of the
    // excluded folders was read.
    QCOMPARE(check.Files, 6);
    // The whole list is compared, order included: platform, framework, passport, as in House.
    QCOMPARE(check.Failures,
             QStringList({QStringLiteral("platform/text/format.h:2: platform/text must not include "
                                         "platform/ui/message_box.h (ui comes after text in platform)"),
                          QStringLiteral("framework/routines/utils.h:4: framework/routines must not include "
                                         "passport/main/startup.h (framework may include only platform, framework "
                                         "and wear/numeric)"),
                          QStringLiteral("passport/main/startup.cpp:2: passport/main must not include "
                                         "wear/page/form_wear.h "
                                         "(passport may include only platform, framework, passport and "
                                         "wear/numeric)")}));
}

void TestLayering::sourceTreeKeepsTheLayers()
{
    const QString root = SourceRoot();
    // CheckTree passes over missing folders, so a wrong root would yield no failures and look like
    // a success; this check and the next prevent that.
    QVERIFY2(QDir(root).exists(QStringLiteral("platform")), qPrintable(root + QLatin1String(" holds no platform/")));
    const TTreeCheck check = CheckTree(root);
    QVERIFY2(check.Files > 0 && check.Includes > 0, qPrintable(root + QLatin1String(" holds no sources")));
    // Puts each failure on its own line, so one run shows the complete list.
    QVERIFY2(check.Failures.isEmpty(), qPrintable(QLatin1Char('\n') + check.Failures.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestLayering)

#include "test_layering.moc"
