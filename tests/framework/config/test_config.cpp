/*
 * Checks the settings objects mostly through their Qt properties: default values, declaration
 * order, corrections made on load, the round trip through the registry store, and the lifetime of
 * the shared config instance. Expected values sit in tables keyed by dotted property paths, and
 * the free helpers resolve such a path, change the writable properties or take a snapshot of them,
 * so the broad tests need no code for single properties. Before each test the store is pointed at
 * a fresh temporary folder and the registry cache is dropped. Tests that save and then read back
 * drop the cache once more in between.
 */
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Lets the struct travel in a QVariant, which the QTest data column and QFETCH below rely on. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TCurrentYearLimits)

namespace {

// Tests write and read the store directly under this key, so it has to match the key that Load()
// and Save() use. Nested objects have subkeys below it, such as DamageConfig.
const QString StateKey = QStringLiteral("\\Software\\Velmarod\\2.0\\State");

// Used for the Cyrillic texts; the bytes of the literal must be UTF-8, so this source has to stay
// in that encoding.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Object-valued property of `root` at a dotted path ("DamageConfig.DmgFormTop").
QVariant ReadPath(const QObject *root, const QString &path)
{
    // For "DamageConfig.DmgFormTop" the first pass reads the DamageConfig pointer and steps into
    // it, and the second pass returns the value of DmgFormTop. A lookup that fails yields a marker
    // text holding the whole path.
    const QStringList parts = path.split(QLatin1Char('.'));
    const QObject *object = root;
    for (int i = 0; i < parts.size(); ++i) {
        // metaObject() is virtual, so the lookup sees the properties of the object's real class
        // and of its bases, whatever the static type of the pointer.
        const QMetaObject *meta = object->metaObject();
        const int index = meta->indexOfProperty(parts.at(i).toLatin1().constData());
        // indexOfProperty() gives -1 for a name that is not a declared property; dynamic
        // properties are not found either.
        if (index < 0)
            return QVariant(QStringLiteral("<no property %1>").arg(path));
        const QMetaProperty property = meta->property(index);
        const QVariant value = property.read(object);
        // Each part before the last one must be an object to descend into; only the last part may
        // be a plain value.
        if (i + 1 < parts.size()) {
            object = qvariant_cast<QObject *>(value);
            if (!object)
                return QVariant(QStringLiteral("<no object %1>").arg(path));
            continue;
        }
        // Enum values come back as key names, so a table row can say "cpkHtml" instead of a
        // number. Flag types also answer true to isEnumType() and are kept out, because a
        // combination of flags need not match a single key.
        if (property.isEnumType() && !property.isFlagType())
            return QString::fromLatin1(property.enumerator().valueToKey(value.toInt()));
        return value;
    }
    return QVariant();
}

bool IsObjectProperty(const QMetaProperty &property)
{
    // The flag is set for a pointer to any class derived from QObject, so nested settings objects
    // are recognised without naming their classes.
    return property.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

// One row of the defaults table. The type held in Expected matters as well as the value, because
// defaults() converts the actual value to that type before comparing.
struct TDefault
{
    QString Path;
    QVariant Expected; // invalid: an object is assigned
};

// Serves two tests: defaults() compares each row with a new config, and
// defaultsCoverEveryProperty() fails when a property has no row here. A new property in the
// checked classes therefore needs a row in this table.
QList<TDefault> Defaults()
{
    // Folder names are appended to this without a separator, so the rows expect exactly the text
    // GetAppRootFolder() returns followed by the name.
    const QString root = GetAppRootFolder();
    // Literal types are chosen on purpose: 0x800000u is compared as unsigned, 0.0 as double and 0
    // as int. GridsColumns has an invalid variant, so its row only asks for a non-null object. The
    // order of the rows has no effect on the result.
    QList<TDefault> rows = {
        {QStringLiteral("TopPosition"), 20},
        {QStringLiteral("LeftPosition"), 20},
        {QStringLiteral("ShowPanelTools"), true},
        {QStringLiteral("ShowStatusBar"), true},
        {QStringLiteral("ShowResource"), false},
        {QStringLiteral("ShowLeftPanel"), true},
        {QStringLiteral("ShowRightPanel"), true},
        {QStringLiteral("ShowPicture"), true},
        {QStringLiteral("ShowPictureMenu"), true},
        {QStringLiteral("Width"), 600},
        {QStringLiteral("Height"), 450},
        {QStringLiteral("Maximized"), true},
        {QStringLiteral("CurrentPrintKind"), QStringLiteral("cpkHtml")},
        {QStringLiteral("ActivePageIndexOption"), 0},
        {QStringLiteral("Reopen.Count"), 0},
        {QStringLiteral("Reopen.Text"), QString()},
        {QStringLiteral("ReadOnly"), false},
        {QStringLiteral("WantEnter"), false},
        {QStringLiteral("AutoPost"), true},
        {QStringLiteral("ConfirmCancel"), true},
        {QStringLiteral("ValidInput"), true},
        {QStringLiteral("ValidPost"), true},
        {QStringLiteral("FolderDatabase"), QString()},
        {QStringLiteral("FolderSystemDB"), root + QStringLiteral("SystemDB")},
        {QStringLiteral("FolderFormDB"), root + QStringLiteral("FormDB")},
        {QStringLiteral("DatabaseCacheMB"), 256},
        {QStringLiteral("DelayTime"), 0},
        {QStringLiteral("TreeNodeSize"), 79},
        {QStringLiteral("CaseSensitive"), false},
        {QStringLiteral("ExtendedSearch"), true},
        {QStringLiteral("ListActionReplace"), true},
        {QStringLiteral("CloseWord"), true},
        {QStringLiteral("CloseDocument"), true},
        {QStringLiteral("NumPages"), true},
        {QStringLiteral("DefectSheetStyle"), 0},
        {QStringLiteral("FolderDot"), root + QStringLiteral("Template")},
        // The user's own folder under the settings home, never the shared temporary one.
        {QStringLiteral("FolderDoc"), QStringLiteral("<home>/doc")},
        {QStringLiteral("BrdForm0"), S("Титул")},
        {QStringLiteral("BrdForm1"), S("Общие сведения")},
        {QStringLiteral("BrdForm2"), S("Пролетные строения")},
        {QStringLiteral("BrdForm3"), S("Опоры")},
        {QStringLiteral("BrdForm4"), S("Документы")},
        {QStringLiteral("BrdForm5"), S("Ведомость дефектов")},
        {QStringLiteral("BrdForm6"), S("Состояние")},
        {QStringLiteral("BrdForm7"), S("Объекты")},
        {QStringLiteral("PrintStandard"), false},
        {QStringLiteral("PrintForms"), 255},
        {QStringLiteral("CopyAllFields"), true},
        {QStringLiteral("CopyUseBlankField"), false},
        {QStringLiteral("CopyDefCode"), true},
        {QStringLiteral("CopyDefParams"), true},
        {QStringLiteral("AddEditDefParams"), false},
        {QStringLiteral("PasteAllFields"), true},
        {QStringLiteral("PasteOnlyBlankField"), false},
        {QStringLiteral("PasteOnlyNotBlankData"), false},
        {QStringLiteral("PasteDefCode"), true},
        {QStringLiteral("PasteDefParams"), true},
        {QStringLiteral("ObjTypeCreate"), QStringLiteral("otPicture")},
        {QStringLiteral("CopyForm4"), true},
        {QStringLiteral("CopyForm5"), true},
        {QStringLiteral("CopyForm7"), false},
        {QStringLiteral("WorkAllTime"), 0.0},
        {QStringLiteral("TrivolyEXE"), QString()},
        {QStringLiteral("ColorTitleFont"), 0x000000u},
        {QStringLiteral("ColorTitleBack"), 0xC0C0C0u},
        {QStringLiteral("ColorDataFont"), 0x800000u},
        {QStringLiteral("ColorDataBack"), 0xC0C0C0u},
        {QStringLiteral("ColorDisabledFont"), 0x80000016u},
        {QStringLiteral("ColorDisabledBack"), 0x808000u},
        {QStringLiteral("ColorBrightFont"), 0x000000u},
        {QStringLiteral("ColorBrightBack"), 0x80000016u},
        {QStringLiteral("ColorEditFont"), 0x800000u},
        {QStringLiteral("ColorEditBack"), 0xFFFFFFu},
        {QStringLiteral("ColorBack"), 0xC0C0C0u},
        {QStringLiteral("CurObjectInfoVariant"), QByteArray(36, '\0')},
        {QStringLiteral("FilterRegion"), false},
        {QStringLiteral("RegionList"), S("Районы")},
        {QStringLiteral("RegionBridges"), S("Мосты из района")},
        {QStringLiteral("FilterOwner"), false},
        {QStringLiteral("OwnerList"), S("Эксплуатирующие организации")},
        {QStringLiteral("OwnerBridges"), S("Мосты эксплуатирующей организации")},
        {QStringLiteral("PassLoadDateFilter"), 0},
        {QStringLiteral("PassLoadDateFrom"), 0.0},
        {QStringLiteral("PassLoadDateTo"), 0.0},
        {QStringLiteral("ActivePageIndexBuildAdd"), 0},
        {QStringLiteral("PassLoadList"), S("Расчеты на пропуск нагрузки")},
        {QStringLiteral("CalcBridgeList"), S("Список мостов для расчета")},
        {QStringLiteral("RepairPlanDateFilter"), 0},
        {QStringLiteral("RepairPlanDateFrom"), 0.0},
        {QStringLiteral("RepairPlanDateTo"), 0.0},
        {QStringLiteral("RepairPlanList"), S("Планы ремонта")},
        {QStringLiteral("RepPlanBridgeList"), S("Список мостов для плана ремонта")},
        {QStringLiteral("ReportList"), S("Список отчетов")},
        {QStringLiteral("ReportResult"), S("Отчет")},
        {QStringLiteral("ReportParams"), S("Параметры отчета")},
        {QStringLiteral("FolderReports"), QString()},
        {QStringLiteral("ReportResultGridRowLines"), 1},
        {QStringLiteral("UseColorBridgeStateView"), true},
        {QStringLiteral("BoldTreeNode"), true},
        {QStringLiteral("Ways"), S("Дороги")},
        {QStringLiteral("Lists"), S("Списки мостов")},
        {QStringLiteral("ListBridges"), S("Список мостов")},
        {QStringLiteral("WayBridges"), S("Мосты на дороге")},
        {QStringLiteral("ListQueries"), S("Запросы")},
        {QStringLiteral("FolderHtml"), QStringLiteral("<home>/html")},
        {QStringLiteral("HtmlDelete"), false},
        {QStringLiteral("HtmlUseRecycleBin"), false},
        {QStringLiteral("HtmlOverwritePrompt"), false},
        {QStringLiteral("HtmlGroupByWay"), true},
        {QStringLiteral("HtmlGroupByRegion"), true},
        {QStringLiteral("HtmlSetFileName"), false},
        {QStringLiteral("GridsColumns"), QVariant()},
        {QStringLiteral("DamageConfig.CopyDmgData"), false},
        {QStringLiteral("DamageConfig.FolderDmgFile"), root + QStringLiteral("DmgFiles")},
        {QStringLiteral("DamageConfig.DmgFormTop"), 50},
        {QStringLiteral("DamageConfig.DmgFormLeft"), 50},
        {QStringLiteral("DamageConfig.DmgFormHeight"), 400},
        {QStringLiteral("DamageConfig.DmgFormWidth"), 600},
        {QStringLiteral("DamageConfig.DmgFormParam1"), 2},
        {QStringLiteral("DamageConfig.ShowDmgElemTree"), true},
        {QStringLiteral("DamageConfig.ShowDmgElemList"), true},
        {QStringLiteral("DamageConfig.ShowNormLevels"), true},
        {QStringLiteral("DamageConfig.DmgCreateBldLength"), 11.36},
        {QStringLiteral("DamageConfig.DmgCreateBldBeamHeight"), 1.0},
        {QStringLiteral("DamageConfig.DmgCreateBldSlabWidth"), 12.0},
        {QStringLiteral("DamageConfig.DmgCreateBldSlabConsolesWidth"), 2.0},
        {QStringLiteral("DamageConfig.DmgCreateBldType"), 186},
        {QStringLiteral("DamageConfig.DmgCreateBldInputMethod"), 2},
        {QStringLiteral("DamageConfig.DmgCreateSupType"), 4015},
        {QStringLiteral("DamageConfig.DmgCreateSupInputMethod"), 2},
        {QStringLiteral("DamageConfig.DmgCreateSupBuildingsType"), 1},
        {QStringLiteral("DamageConfig.DmgCreateSupExtra"), -1.0},
        {QStringLiteral("DamageConfig.DmgCreateSupPedestalsNeed"), 1},
        {QStringLiteral("DamageConfig.DmgDiagramTemplate"), root + S("Excel/График долговечности.xltx")},
        {QStringLiteral("DamageConfig.DmgDiagramCloseExcel"), false},
        {QStringLiteral("DamageConfig.DmgDiagramLength"), 56},
        {QStringLiteral("DamageConfig.SafeSpeed_DatCRC"), 0u},
        {QStringLiteral("DamageConfig.ReqGabarit_DatCRC"), 0u},
        {QStringLiteral("DamageConfig.Scores_DatCRC"), 0u},
        {QStringLiteral("ExcelProperty.Template"), root + S("Excel/Документ Velmarod.xltx")},
        {QStringLiteral("ExcelProperty.CaptionBold"), true},
        {QStringLiteral("ExcelProperty.CaptionItalic"), false},
        {QStringLiteral("ExcelProperty.CaptionFill"), true},
        {QStringLiteral("ExcelProperty.GroupByRegion"), true},
        {QStringLiteral("ExcelProperty.GroupByWay"), true},
        {QStringLiteral("ExcelProperty.AsTemplate"), true},
        {QStringLiteral("ExcelProperty.Landscape"), true},
        {QStringLiteral("ExcelProperty.WidthOnePage"), true},
        {QStringLiteral("ExcelProperty.CloseExcel"), true},
    };
    // Adds Form0OR up to Form7OR, the same eight names that propertyOrder_data() lists.
    for (int i = 0; i < 8; ++i)
        rows.append({QStringLiteral("Form%1OR").arg(i), false});
    // Both fonts share the same five defaults, giving ten rows such as "EditorFont.Name". The font
    // properties themselves get no row; the coverage test accepts them because of these nested
    // paths.
    for (const QString &font : {QStringLiteral("EditorFont"), QStringLiteral("TreeFont")}) {
        rows.append({font + QStringLiteral(".Name"), QStringLiteral("Arial")});
        rows.append({font + QStringLiteral(".Size"), 12});
        rows.append({font + QStringLiteral(".Charset"), 204});
        rows.append({font + QStringLiteral(".Style"), 0});
        rows.append({font + QStringLiteral(".Color"), 0x80000008u});
    }
    return rows;
}

// Starting at propertyOffset() leaves out inherited properties, so a base class has to be asked
// separately. Names come in index order, which is the order of declaration and is what
// propertyOrder() compares.
QStringList OwnPropertyNames(const QMetaObject &meta)
{
    QStringList names;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names.append(QString::fromLatin1(meta.property(i).name()));
    return names;
}

// Walks the same range as OwnPropertyNames() and keeps the names that cannot be written, again in
// declaration order.
QStringList ReadOnlyPropertyNames(const QMetaObject &meta)
{
    QStringList names;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        if (!meta.property(i).isWritable())
            names.append(QString::fromLatin1(meta.property(i).name()));
    }
    return names;
}

// Gives every writable property a value other than its current one.
void ChangeEveryProperty(QObject *object)
{
    const QMetaObject *meta = object->metaObject();
    // Starts just after QObject's own properties, so objectName is skipped but what
    // TVelmarodConfig inherits from TAnyConfig is included, unlike in OwnPropertyNames().
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // This also passes over whole objects behind a read-only property, such as GridsColumns;
        // Snapshot() leaves out the same ones.
        if (!property.isWritable())
            continue;
        const QVariant value = property.read(object);
        // A nested object is changed in place; its pointer is not replaced, so the parent keeps
        // the object it already has.
        if (IsObjectProperty(property)) {
            ChangeEveryProperty(qvariant_cast<QObject *>(value));
            continue;
        }
        QVariant changed;
        // Flags must be tested before enums, because isEnumType() is true for both. The fixed bold
        // and underline pair differs from the default style of 0.
        if (property.isFlagType()) {
            changed = QVariant::fromValue(TFont::TFontStyles(TFont::fsBold | TFont::fsUnderline));
        } else if (property.isEnumType()) {
            const QMetaEnum enumerator = property.enumerator();
            // Finds the position of the current value and takes the next key, wrapping at the end:
            // with three keys and the last one current, (2 + 1) % 3 gives key 0. An enum with a
            // single key would wrap to itself, and saveLoadRoundTrip() would then report it as
            // unchanged.
            int at = 0;
            while (at < enumerator.keyCount() && enumerator.value(at) != value.toInt())
                ++at;
            // The key name is enough here, since QMetaProperty::write() turns a string into the
            // enum value.
            changed = QString::fromLatin1(enumerator.key((at + 1) % enumerator.keyCount()));
        } else {
            switch (property.metaType().id()) {
            case QMetaType::Bool:
                changed = !value.toBool();
                break;
            case QMetaType::Int:
                // The step of 2 is not arbitrary. TreeNodeSize starts at 79, and a step of 1 would
                // give 80, which the setter stores as 79 again. The date filters start at 0, and a
                // step of 3 would give a value that Load() resets to 0. With 2 they become 81 and
                // 2, and both survive.
                changed = value.toInt() + 2;
                break;
            case QMetaType::Short:
                // The sum is an int after promotion; the cast puts a short back into the variant
                // so that it has the property's own type.
                changed = QVariant::fromValue<short>(short(value.toInt() + 2));
                break;
            case QMetaType::UInt:
                changed = value.toUInt() + 2;
                break;
            case QMetaType::Double:
                // The half makes a fraction appear in values such as 0.0 and 12.0, so a store that
                // kept only whole numbers would be noticed.
                changed = value.toDouble() + 1.5;
                break;
            case QMetaType::QString:
                // A Cyrillic letter makes the round trip cover text outside Latin-1, and it also
                // turns an empty default into a non-empty text.
                changed = value.toString() + S("ж");
                break;
            case QMetaType::QByteArray:
                // Ten digits and 26 letters make exactly 36 bytes. SetCurObjectInfoVariant()
                // ignores other lengths, so a longer or shorter value would leave the zero bytes
                // in place.
                changed = QByteArray("0123456789abcdefghijklmnopqrstuvwxyz");
                break;
            default:
                // A property of a type not handled above fails the test here, so a new type needs
                // its own case. QFAIL returns from this function only, which is why the caller
                // asks currentTestFailed() afterwards.
                QFAIL(qPrintable(QStringLiteral("no change for %1").arg(QLatin1String(property.name()))));
            }
        }
        // write() returns false when the value cannot be converted to the property's type. After a
        // failure inside a nested object, the loop of the outer object still goes on.
        QVERIFY2(property.write(object, changed), property.name());
    }
}

// Every readable value under `object`, by dotted path; read-only objects are left out.
void Snapshot(const QObject *object, const QString &prefix, QVariantMap &values)
{
    // The map is sorted by path, so the key lists of two snapshots can be compared directly.
    // Nested values get names such as "DamageConfig.DmgFormTop", the form ReadPath() uses too.
    const QMetaObject *meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString path = prefix + QString::fromLatin1(property.name());
        const QVariant value = property.read(object);
        if (IsObjectProperty(property)) {
            // Only the object behind a read-only property is skipped. Plain read-only values are
            // recorded, as with Reopen.Count, which follows the text written to Reopen.Text.
            if (property.isWritable())
                Snapshot(qvariant_cast<QObject *>(value), path + QLatin1Char('.'), values);
        } else if (property.isEnumType()) {
            // Enums and flags both land here and are stored as plain numbers, so comparing two
            // snapshots does not depend on the enum's meta type.
            values.insert(path, value.toInt());
        } else {
            values.insert(path, value);
        }
    }
}

// Puts raw values into the store, bypassing the config classes and their setters, so that Load()
// meets values the setters might not let through. The map key is a value name, optionally with a
// subkey before it.
void WriteStored(const QVariantMap &values)
{
    TRegistry registry;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QString key = StateKey;
        QString name = it.key();
        // Splits at the last backslash: "DamageConfig\\DmgDiagramLength" becomes the subkey
        // DamageConfig under StateKey and the value name DmgDiagramLength.
        const int slash = name.lastIndexOf(QLatin1Char('\\'));
        if (slash >= 0) {
            key += QLatin1Char('\\') + name.left(slash);
            name = name.mid(slash + 1);
        }
        // The key is opened again for each entry, because the entries may belong to different
        // subkeys. A failed QVERIFY leaves this helper only; the calling test runs on.
        QVERIFY(registry.OpenKey(key, true));
        // Anything that is not a string is written as an integer. Booleans must therefore be
        // passed as the texts "True" and "False", as the rows of loadClamps_data() do; a bool
        // variant would end up as a number.
        if (it.value().typeId() == QMetaType::QString)
            registry.WriteString(name, it.value().toString());
        else
            registry.WriteInteger(name, it.value().toInt());
    }
    registry.CloseKey();
}

} // namespace

// QtTest pairs each slot X with X_data: the data slot runs once and fills the table, then X runs
// for each row with init() before it and cleanup() after it. Data slots run ahead of init(), so
// they must not depend on the temporary home.
class TestConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void defaults_data();
    void defaults();
    void defaultsCoverEveryProperty();
    void propertyOrder_data();
    void propertyOrder();
    void loadClamps_data();
    void loadClamps();
    void treeNodeSizeAssignment_data();
    void treeNodeSizeAssignment();
    void dmgFormParam1IsCutWhenStored();
    void folderDatabaseAndReopen_data();
    void folderDatabaseAndReopen();
    void reopenText_data();
    void reopenText();
    void colorByIndex_data();
    void colorByIndex();
    void curObjectInfoTakesOnly36Bytes_data();
    void curObjectInfoTakesOnly36Bytes();
    void listCaption_data();
    void listCaption();
    void defectCodeFilter_data();
    void defectCodeFilter();
    void joinOperatorText();
    void currentYearLimitsFromValues_data();
    void currentYearLimitsFromValues();
    void currentYearLimitsOfTheRun();
    void saveLoadRoundTrip();
    void loadSkipsValuesOfTheWrongType();
    void destroyConfigSavesOnce();
    void destroyConfigFreesWhenSaveFails();
    void freeConfigDoesNotSave();

private:
    // Owned here and renewed for each test row; destroying it deletes the folder with all that was
    // stored in it.
    std::unique_ptr<QTemporaryDir> m_home;
};

// Gives each test and each data row an empty store of its own, so no result depends on the order
// of tests. If the folder cannot be created, QtTest does not run the test body.
void TestConfig::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("VELMAROD_HOME", QFile::encodeName(m_home->path()));
    // Comes after the variable is set, so that whatever the registry caches from here on belongs
    // to the new home.
    ResetRegistryCache();
}

void TestConfig::cleanup()
{
    // The cache goes first, while the folder still exists. The environment variable keeps the old
    // path until the next init() overwrites it.
    ResetRegistryCache();
    m_home.reset();
}

void TestConfig::defaults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("expected");
    // Each row is named after its property path, so a failure report shows at once which default
    // is wrong.
    for (const TDefault &row : Defaults())
        QTest::newRow(qPrintable(row.Path)) << row.Path << row.Expected;
}

void TestConfig::defaults()
{
    QFETCH(QString, path);
    QFETCH(QVariant, expected);
    // Load() is not called, so what is compared are the values set on construction.
    TVelmarodConfig config;
    QVariant actual = ReadPath(&config, path);
    // For object rows it is enough that a non-null object is assigned; its contents have rows of
    // their own, if they have values to check.
    if (!expected.isValid()) {
        QVERIFY(qvariant_cast<QObject *>(actual) != nullptr);
        return;
    }
    // Lets the table use plain literals for properties whose C++ type differs, such as flags
    // compared with 0. A value that cannot be converted fails here, before the comparison.
    if (actual.metaType() != expected.metaType())
        QVERIFY2(actual.convert(expected.metaType()), qPrintable(actual.toString()));
    // The data rows are made before init() points VELMAROD_HOME at the test's home.
    if (expected.metaType() == QMetaType::fromType<QString>())
        expected = expected.toString().replace(QStringLiteral("<home>"), qEnvironmentVariable("VELMAROD_HOME"));
    QCOMPARE(actual, expected);
}

// Guards the defaults table: adding a property to one of the four classes below without a row in
// Defaults() fails this test with the missing path.
void TestConfig::defaultsCoverEveryProperty()
{
    QStringList covered;
    for (const TDefault &row : Defaults())
        covered.append(row.Path);
    // A path counts as covered by its own row or by a row beneath it, so "EditorFont" is covered
    // by "EditorFont.Name". The dot in the prefix keeps similar names apart: "CopyForm" would not
    // be covered by "CopyForm4".
    const auto coveredPath = [&](const QString &path) {
        return covered.contains(path) || std::any_of(covered.cbegin(), covered.cend(), [&](const QString &c) {
                   return c.startsWith(path + QLatin1Char('.'));
               });
    };
    // TAnyConfig needs an entry of its own because OwnPropertyNames() leaves out inherited
    // properties. Its names have no prefix, since a config object shows them at top level.
    const QList<QPair<QString, const QMetaObject *>> classes = {
        {QString(), &TAnyConfig::staticMetaObject},
        {QString(), &TVelmarodConfig::staticMetaObject},
        {QStringLiteral("DamageConfig."), &TDamageConfig::staticMetaObject},
        {QStringLiteral("ExcelProperty."), &TExcelProperty::staticMetaObject},
    };
    for (const auto &[prefix, meta] : classes) {
        for (const QString &name : OwnPropertyNames(*meta))
            QVERIFY2(coveredPath(prefix + name), qPrintable(prefix + name));
    }
}

// Each list is one string split at spaces, and empty parts are kept. Every piece of the joined
// literals that is followed by another must therefore end in exactly one space; a missing one
// would fuse two names and a double one would add an empty name.
void TestConfig::propertyOrder_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("readOnly");

    QTest::newRow("TAnyConfig") << QStringLiteral("TAnyConfig")
                                << QStringLiteral("TopPosition LeftPosition ShowPanelTools ShowStatusBar ShowResource "
                                                  "ShowLeftPanel ShowRightPanel ShowPicture ShowPictureMenu Width "
                                                  "Height Maximized EditorFont TreeFont CurrentPrintKind")
                                       .split(QLatin1Char(' '))
                                << QStringList();
    QTest::newRow("TVelmarodConfig")
        << QStringLiteral("TVelmarodConfig")
        << QStringLiteral(
               "ActivePageIndexOption Reopen ExcelProperty DamageConfig ReadOnly WantEnter AutoPost ConfirmCancel "
               "ValidInput ValidPost FolderDatabase FolderSystemDB FolderFormDB DatabaseCacheMB DelayTime TreeNodeSize "
               "CaseSensitive "
               "ExtendedSearch ListActionReplace CloseWord CloseDocument NumPages DefectSheetStyle FolderDot FolderDoc "
               "BrdForm0 BrdForm1 BrdForm2 BrdForm3 BrdForm4 BrdForm5 BrdForm6 BrdForm7 PrintStandard PrintForms "
               "CopyAllFields CopyUseBlankField CopyDefCode CopyDefParams AddEditDefParams PasteAllFields "
               "PasteOnlyBlankField PasteOnlyNotBlankData PasteDefCode PasteDefParams ObjTypeCreate CopyForm4 "
               "CopyForm5 CopyForm7 WorkAllTime TrivolyEXE ColorTitleFont ColorTitleBack ColorDataFont ColorDataBack "
               "ColorDisabledFont ColorDisabledBack ColorBrightFont ColorBrightBack ColorEditFont ColorEditBack "
               "ColorBack CurObjectInfoVariant FilterRegion RegionList RegionBridges FilterOwner OwnerList "
               "OwnerBridges PassLoadDateFilter PassLoadDateFrom PassLoadDateTo ActivePageIndexBuildAdd PassLoadList "
               "CalcBridgeList RepairPlanDateFilter RepairPlanDateFrom RepairPlanDateTo RepairPlanList "
               "RepPlanBridgeList ReportList ReportResult ReportParams FolderReports ReportResultGridRowLines "
               "UseColorBridgeStateView BoldTreeNode Ways Lists ListBridges WayBridges ListQueries FolderHtml "
               "HtmlDelete HtmlUseRecycleBin HtmlOverwritePrompt HtmlGroupByWay HtmlGroupByRegion HtmlSetFileName "
               "Form0OR Form1OR Form2OR Form3OR Form4OR Form5OR Form6OR Form7OR GridsColumns")
               .split(QLatin1Char(' '))
        << QStringList{QStringLiteral("GridsColumns")};
    QTest::newRow("TDamageConfig")
        << QStringLiteral("TDamageConfig")
        << QStringLiteral(
               "CopyDmgData FolderDmgFile DmgFormTop DmgFormLeft DmgFormHeight DmgFormWidth DmgFormParam1 "
               "ShowDmgElemTree ShowDmgElemList ShowNormLevels DmgCreateBldLength DmgCreateBldBeamHeight "
               "DmgCreateBldSlabWidth DmgCreateBldSlabConsolesWidth DmgCreateBldType DmgCreateBldInputMethod "
               "DmgCreateSupType DmgCreateSupInputMethod DmgCreateSupBuildingsType DmgCreateSupExtra "
               "DmgCreateSupPedestalsNeed DmgDiagramTemplate DmgDiagramCloseExcel DmgDiagramLength SafeSpeed_DatCRC "
               "ReqGabarit_DatCRC Scores_DatCRC")
               .split(QLatin1Char(' '))
        << QStringList();
    QTest::newRow("TExcelProperty") << QStringLiteral("TExcelProperty")
                                    << QStringLiteral("Template CaptionBold CaptionItalic CaptionFill GroupByRegion "
                                                      "GroupByWay AsTemplate Landscape WidthOnePage CloseExcel")
                                           .split(QLatin1Char(' '))
                                    << QStringList();
    // Count cannot be written because it follows from the lines; only Text can be set.
    QTest::newRow("TReopenStringList") << QStringLiteral("TReopenStringList")
                                       << QStringList{QStringLiteral("Count"), QStringLiteral("Text")}
                                       << QStringList{QStringLiteral("Count")};
}

// Compares complete lists in order, so adding, removing, renaming or merely moving a property
// declaration needs a matching change in the data.
void TestConfig::propertyOrder()
{
    QFETCH(QString, className);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, readOnly);
    const QHash<QString, const QMetaObject *> classes = {
        {QStringLiteral("TAnyConfig"), &TAnyConfig::staticMetaObject},
        {QStringLiteral("TVelmarodConfig"), &TVelmarodConfig::staticMetaObject},
        {QStringLiteral("TDamageConfig"), &TDamageConfig::staticMetaObject},
        {QStringLiteral("TExcelProperty"), &TExcelProperty::staticMetaObject},
        {QStringLiteral("TReopenStringList"), &TReopenStringList::staticMetaObject},
    };
    // value() gives a null pointer for a name that is not in the map, and the next line
    // dereferences it, so each class named in the data needs an entry above.
    const QMetaObject *meta = classes.value(className);
    QCOMPARE(OwnPropertyNames(*meta), expected);
    QCOMPARE(ReadOnlyPropertyNames(*meta), readOnly);
}

// The two maps name nested values differently: stored keys use a backslash for the registry
// subkey, expected keys use a dot for the property path.
void TestConfig::loadClamps_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QVariantMap>("expected");

    // With the parameter types spelled out, the nested braces in the calls below can build a
    // QVariantMap directly.
    const auto row = [](const char *name, QVariantMap stored, QVariantMap expected) {
        QTest::newRow(name) << stored << expected;
    };
    row("DelayTime 9 -> 5", {{QStringLiteral("DelayTime"), 9}}, {{QStringLiteral("DelayTime"), 5}});
    row("DelayTime -1 -> 0", {{QStringLiteral("DelayTime"), -1}}, {{QStringLiteral("DelayTime"), 0}});
    // Together with the next two rows this fixes the range as 2 to 4096: 0 is raised, 100000 is
    // lowered and 512 is left alone.
    row("DatabaseCacheMB 0 -> 2", {{QStringLiteral("DatabaseCacheMB"), 0}}, {{QStringLiteral("DatabaseCacheMB"), 2}});
    row("DatabaseCacheMB 100000 -> 4096", {{QStringLiteral("DatabaseCacheMB"), 100000}},
        {{QStringLiteral("DatabaseCacheMB"), 4096}});
    row("DatabaseCacheMB 512 kept", {{QStringLiteral("DatabaseCacheMB"), 512}},
        {{QStringLiteral("DatabaseCacheMB"), 512}});
    row("DelayTime 3 kept", {{QStringLiteral("DelayTime"), 3}}, {{QStringLiteral("DelayTime"), 3}});
    // The limits on load are 30 and 249. They hold for loading only; treeNodeSizeAssignment()
    // shows that the setter keeps 300.
    row("TreeNodeSize 10 -> 30", {{QStringLiteral("TreeNodeSize"), 10}}, {{QStringLiteral("TreeNodeSize"), 30}});
    row("TreeNodeSize 300 -> 249", {{QStringLiteral("TreeNodeSize"), 300}}, {{QStringLiteral("TreeNodeSize"), 249}});
    // At least one panel has to be visible. When both are stored as hidden, the left one stays
    // hidden and the right one is switched on again.
    row("both panels off -> right shown",
        {{QStringLiteral("ShowLeftPanel"), QStringLiteral("False")},
         {QStringLiteral("ShowRightPanel"), QStringLiteral("False")}},
        {{QStringLiteral("ShowLeftPanel"), false}, {QStringLiteral("ShowRightPanel"), true}});
    // The correction applies only when both panels are off; a single hidden panel is a valid state
    // and must be kept.
    row("only the right panel off is kept", {{QStringLiteral("ShowRightPanel"), QStringLiteral("False")}},
        {{QStringLiteral("ShowLeftPanel"), true}, {QStringLiteral("ShowRightPanel"), false}});
    row("ReadOnly True kept", {{QStringLiteral("ReadOnly"), QStringLiteral("True")}},
        {{QStringLiteral("ReadOnly"), true}});
    // Filter values outside 0 to 2 are reset to 0 instead of being moved to the nearest limit, so
    // 3 gives 0 and not 2.
    row("PassLoadDateFilter -1 -> 0", {{QStringLiteral("PassLoadDateFilter"), -1}},
        {{QStringLiteral("PassLoadDateFilter"), 0}});
    row("PassLoadDateFilter 3 -> 0", {{QStringLiteral("PassLoadDateFilter"), 3}},
        {{QStringLiteral("PassLoadDateFilter"), 0}});
    row("PassLoadDateFilter 2 kept", {{QStringLiteral("PassLoadDateFilter"), 2}},
        {{QStringLiteral("PassLoadDateFilter"), 2}});
    row("RepairPlanDateFilter -1 -> 0", {{QStringLiteral("RepairPlanDateFilter"), -1}},
        {{QStringLiteral("RepairPlanDateFilter"), 0}});
    row("RepairPlanDateFilter 3 -> 0", {{QStringLiteral("RepairPlanDateFilter"), 3}},
        {{QStringLiteral("RepairPlanDateFilter"), 0}});
    // The accepted range is 5 to 200; the value sits in the DamageConfig subkey, so these rows
    // also check that nested values are corrected on load.
    row("DmgDiagramLength 2 -> 5", {{QStringLiteral("DamageConfig\\DmgDiagramLength"), 2}},
        {{QStringLiteral("DamageConfig.DmgDiagramLength"), 5}});
    row("DmgDiagramLength 500 -> 200", {{QStringLiteral("DamageConfig\\DmgDiagramLength"), 500}},
        {{QStringLiteral("DamageConfig.DmgDiagramLength"), 200}});
    row("DmgFormParam1 9 -> 5", {{QStringLiteral("DamageConfig\\DmgFormParam1"), 9}},
        {{QStringLiteral("DamageConfig.DmgFormParam1"), 5}});
    row("ReportResultGridRowLines 9 -> 5", {{QStringLiteral("ReportResultGridRowLines"), 9}},
        {{QStringLiteral("ReportResultGridRowLines"), 5}});
    // Negative coordinates are raised to 0, and each one is handled separately from the other.
    row("negative placement -> 0", {{QStringLiteral("TopPosition"), -40}, {QStringLiteral("LeftPosition"), -1}},
        {{QStringLiteral("TopPosition"), 0}, {QStringLiteral("LeftPosition"), 0}});
}

void TestConfig::loadClamps()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QVariantMap, expected);
    WriteStored(stored);
    TVelmarodConfig config;
    // Load() is called without a list for skipped values, so a row that stored the wrong type
    // would raise an exception instead of being passed over.
    config.Load();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVariant actual = ReadPath(&config, it.key());
        // The property may have another numeric type than the literal in the row, so the value is
        // brought to the row's type first.
        QVERIFY(actual.convert(it.value().metaType()));
        QCOMPARE(actual, it.value());
    }
}

// 80 is the one value shown to be replaced on assignment: it becomes 79, while its neighbours 79
// and 81 are kept. The last row shows that the limits used on load play no part here.
void TestConfig::treeNodeSizeAssignment_data()
{
    QTest::addColumn<int>("assigned");
    QTest::addColumn<int>("expected");
    QTest::newRow("80 stores 79") << 80 << 79;
    QTest::newRow("79 kept") << 79 << 79;
    QTest::newRow("81 kept") << 81 << 81;
    QTest::newRow("no range check on assignment") << 300 << 300;
}

void TestConfig::treeNodeSizeAssignment()
{
    QFETCH(int, assigned);
    QFETCH(int, expected);
    TVelmarodConfig config;
    config.SetTreeNodeSize(assigned);
    QCOMPARE(config.TreeNodeSize(), expected);
}

// Here the limit sits in the setter itself, unlike that of TreeNodeSize: 9 is cut to 5 at once and
// 3 stays as it is. The object is created alone, without a config around it.
void TestConfig::dmgFormParam1IsCutWhenStored()
{
    TDamageConfig damage;
    damage.SetDmgFormParam1(9);
    QCOMPARE(damage.DmgFormParam1(), 5);
    damage.SetDmgFormParam1(3);
    QCOMPARE(damage.DmgFormParam1(), 3);
}

void TestConfig::folderDatabaseAndReopen_data()
{
    QTest::addColumn<QStringList>("assigned");
    QTest::addColumn<QStringList>("expectedReopen");
    QTest::addColumn<QString>("expectedFolder");

    // The folders are assigned oldest first, from db1 to db11, and the expected list runs the
    // other way, from db11 down to db2. The history holds ten entries, so db1 is the one to drop
    // out.
    QStringList eleven;
    for (int i = 1; i <= 11; ++i)
        eleven.append(QStringLiteral("/data/db%1").arg(i));
    QStringList newestTen;
    for (int i = 11; i >= 2; --i)
        newestTen.append(QStringLiteral("/data/db%1").arg(i));
    QTest::newRow("an eleventh folder drops the oldest") << eleven << newestTen << QStringLiteral("/data/db11");
    // After three assignments the list is c, Мосты, a. The fourth folder equals the second one
    // except for case, so no entry is added: the old one moves to the top and keeps its old
    // spelling, while FolderDatabase takes the new spelling.
    QTest::newRow("a known folder in another case moves to the top")
        << QStringList{QStringLiteral("/data/a"), S("/data/Мосты"), QStringLiteral("/data/c"), S("/DATA/мосты")}
        << QStringList{S("/data/Мосты"), QStringLiteral("/data/c"), QStringLiteral("/data/a")} << S("/DATA/мосты");
    // Assigning an empty folder clears FolderDatabase but puts no entry into the history, so b and
    // a remain in place.
    QTest::newRow("an empty folder leaves the list")
        << QStringList{QStringLiteral("/data/a"), QStringLiteral("/data/b"), QString()}
        << QStringList{QStringLiteral("/data/b"), QStringLiteral("/data/a")} << QString();
}

void TestConfig::folderDatabaseAndReopen()
{
    QFETCH(QStringList, assigned);
    QFETCH(QStringList, expectedReopen);
    QFETCH(QString, expectedFolder);
    TVelmarodConfig config;
    // The order of assignment matters, as the history is built up step by step with the latest
    // folder first.
    for (const QString &folder : assigned)
        config.SetFolderDatabase(folder);
    QCOMPARE(config.Reopen()->Strings(), expectedReopen);
    QCOMPARE(config.FolderDatabase(), expectedFolder);
}

void TestConfig::reopenText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("joined");
    QTest::newRow("CR LF") << QStringLiteral("/a\r\n/b") << QStringList{QStringLiteral("/a"), QStringLiteral("/b")}
                           << QStringLiteral("/a\r\n/b");
    // Both kinds of line break are accepted in one text and empty lines are dropped, so only "/a"
    // and "/b" remain. Reading the text back joins them with CR LF and adds no break at the end.
    QTest::newRow("LF, trailing break and empty lines")
        << QStringLiteral("/a\n\r\n/b\r\n\n") << QStringList{QStringLiteral("/a"), QStringLiteral("/b")}
        << QStringLiteral("/a\r\n/b");
    // An empty text must give no lines at all, not a single empty one.
    QTest::newRow("empty") << QString() << QStringList() << QString();
}

void TestConfig::reopenText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, joined);
    TReopenStringList list;
    list.SetText(text);
    QCOMPARE(list.Strings(), lines);
    // The cast is needed because QCOMPARE takes two values of the same type and size() is wider
    // than int.
    QCOMPARE(list.Count(), int(lines.size()));
    QCOMPARE(list.Text(), joined);
}

// Indexes start at 1 and follow the declaration order of the colour properties, from
// ColorTitleFont at 1 to ColorBack at 11. The rows take both ends, one in the middle, and 0 and 12
// just outside; an empty property name marks an index that must be refused.
void TestConfig::colorByIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("property");
    QTest::newRow("1 is ColorTitleFont") << 1 << QStringLiteral("ColorTitleFont");
    QTest::newRow("5 is ColorDisabledFont") << 5 << QStringLiteral("ColorDisabledFont");
    QTest::newRow("11 is ColorBack") << 11 << QStringLiteral("ColorBack");
    QTest::newRow("0 is outside") << 0 << QString();
    QTest::newRow("12 is outside") << 12 << QString();
}

void TestConfig::colorByIndex()
{
    QFETCH(int, index);
    QFETCH(QString, property);
    TVelmarodConfig config;
    // Kept so that a write with an index outside the range can be shown to have changed none of
    // the colours.
    const TAnyConfig::TColors before = config.Colors();
    config.SetColor(index, 0x123456);
    if (property.isEmpty()) {
        QCOMPARE(config.Color(index), TAnyConfig::NoColor);
        QVERIFY(config.Colors() == before);
    } else {
        QCOMPARE(config.Color(index), TColor(0x123456));
        // Reading through the named property proves that the index leads to that colour; reading
        // back by index alone would pass even if two indexes were swapped.
        QCOMPARE(config.property(property.toLatin1().constData()).toUInt(), 0x123456u);
    }
}

// Lengths one below and one above 36 are tried as well as an empty value, so neither cutting nor
// padding to size would pass.
void TestConfig::curObjectInfoTakesOnly36Bytes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("taken");
    QTest::newRow("36 bytes") << 36 << true;
    QTest::newRow("35 bytes") << 35 << false;
    QTest::newRow("37 bytes") << 37 << false;
    QTest::newRow("empty") << 0 << false;
}

void TestConfig::curObjectInfoTakesOnly36Bytes()
{
    QFETCH(int, size);
    QFETCH(bool, taken);
    TVelmarodConfig config;
    // Filled with a byte other than zero, so an accepted value cannot be mistaken for the 36 zero
    // bytes of the default, which must remain when the value is refused.
    const QByteArray value(size, '\x7');
    config.SetCurObjectInfoVariant(value);
    QCOMPARE(config.CurObjectInfoVariant(), taken ? value : QByteArray(36, '\0'));
}

void TestConfig::listCaption_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("property");
    // The numbers run in groups with gaps between them, and each must lead to the caption held in
    // the property of that name.
    const QList<QPair<int, const char *>> kinds = {
        {1, "Ways"},          {2, "Lists"},         {3, "ListBridges"},     {4, "WayBridges"},
        {5, "ListQueries"},   {10, "RegionList"},   {11, "RegionBridges"},  {20, "OwnerList"},
        {21, "OwnerBridges"}, {30, "PassLoadList"}, {31, "CalcBridgeList"}, {40, "ReportList"},
        {41, "ReportResult"}, {42, "ReportParams"}, {50, "RepairPlanList"}, {51, "RepPlanBridgeList"},
    };
    for (const auto &[kind, property] : kinds)
        QTest::addRow("%d is %s", kind, property) << kind << QString::fromLatin1(property);
    // Numbers in the gaps, above the last group and below zero must give the fixed text "Report";
    // the empty property name signals this to the test.
    for (int kind : {0, 6, 12, 52, -1})
        QTest::addRow("%d is Report", kind) << kind << QString();
}

void TestConfig::listCaption()
{
    QFETCH(int, kind);
    QFETCH(QString, property);
    TVelmarodConfig config;
    if (property.isEmpty()) {
        QCOMPARE(config.GetListCaption(kind), QStringLiteral("Report"));
        return;
    }
    // The property name is part of the text, so a caption taken from the wrong property cannot
    // match by chance.
    const QString marker = S("Мой документ ") + property;
    // setProperty() returns true only for a declared property, so a misspelt name in the table
    // fails here and does not quietly create a dynamic one.
    QVERIFY(config.setProperty(property.toLatin1().constData(), marker));
    QCOMPARE(config.GetListCaption(kind), marker);
}

void TestConfig::defectCodeFilter_data()
{
    // Bit n of the mask selects the codes that begin with digit n + 1. Mask 5 is 1 + 4, so bits 0
    // and 2 are set and the digits are 1 and 3. A mask of -1 tells the test to keep the initial
    // one.
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all sections at start") << -1
                                           << QStringLiteral("AND ((Def_Code LIKE '1%') OR (Def_Code LIKE '2%') OR "
                                                             "(Def_Code LIKE '3%') OR (Def_Code LIKE '4%') OR "
                                                             "(Def_Code LIKE '5%'))");
    QTest::newRow("bits 1 and 4") << 5 << QStringLiteral("AND ((Def_Code LIKE '1%') OR (Def_Code LIKE '3%'))");
    QTest::newRow("bit 16 only") << 16 << QStringLiteral("AND ((Def_Code LIKE '5%'))");
    QTest::newRow("no section") << 0 << QString();
    // 32 is bit 5, just above the five sections, so it selects nothing and the filter is empty,
    // with no "AND" left over.
    QTest::newRow("bits above the five sections ignored") << 32 << QString();
}

void TestConfig::defectCodeFilter()
{
    QFETCH(int, mask);
    QFETCH(QString, expected);
    TVelmarodConfig config;
    // The setter takes an unsigned value, so -1 is never passed to it. In that case the initial
    // mask is checked instead: 1 + 2 + 4 + 8 + 16 is 31, all five sections.
    if (mask >= 0)
        config.SetDefectSectionMask(uint(mask));
    else
        QCOMPARE(config.DefectSectionMask(), 31u);
    QCOMPARE(config.GetDefectCodeFilter(), expected);
}

void TestConfig::joinOperatorText()
{
    QCOMPARE(JoinOperatorText(true), QStringLiteral("OR"));
    QCOMPARE(JoinOperatorText(false), QStringLiteral("AND"));
}

void TestConfig::currentYearLimitsFromValues_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<TCurrentYearLimits>("expected");

    const TCurrentYearLimits defaults = DefaultCurrentYearLimits();
    // Zero stands for "no value", so nine zeros must give the complete set of defaults.
    QTest::newRow("no rows give the defaults") << QList<double>(9, 0.0) << defaults;

    TCurrentYearLimits stored{2010, 1960, 2005, 1990, 2010, 0.001, 0.1, 0.5, 1.5};
    // Years are rounded to the nearest whole number, not cut: 2009.6 becomes 2010 and 1960.4
    // becomes 1960. The last four values are fractions and are taken as they are.
    QTest::newRow("stored values, years rounded")
        << QList<double>{2009.6, 1960.4, 2005, 1990, 2010, 0.001, 0.1, 0.5, 1.5} << stored;

    // Each value is judged separately: position 3 is InputYearMin and position 8 is DeviationMax,
    // while the seven zeros around them keep their defaults.
    TCurrentYearLimits partly = defaults;
    partly.InputYearMin = 2000;
    partly.DeviationMax = 1.1;
    QTest::newRow("zero values take their defaults") << QList<double>{0, 0, 0, 2000, 0, 0, 0, 0, 1.1} << partly;
    // CurrentYear is a short. 65536 has only zeros in its low 16 bits, so it becomes 0 there, and
    // the default must be used although the number passed in was not zero.
    QTest::newRow("a year of zero in 16 bits is no year") << QList<double>{65536, 0, 0, 0, 0, 0, 0, 0, 0} << defaults;
}

void TestConfig::currentYearLimitsFromValues()
{
    QFETCH(QList<double>, values);
    QFETCH(TCurrentYearLimits, expected);
    // Zero-filled, so a shorter list would leave defaults at the end. The copy below does not
    // check the size: a data row must not hold more than nine values.
    std::array<double, 9> row{};
    std::copy(values.cbegin(), values.cend(), row.begin());
    QVERIFY(CurrentYearLimitsFromValues(row) == expected);
}

void TestConfig::currentYearLimitsOfTheRun()
{
    const TCurrentYearLimits defaults = DefaultCurrentYearLimits();
    // The cast matches the field's type, as QCOMPARE does not compare a short with an int.
    QCOMPARE(defaults.CurrentYear, short(2002));
    QCOMPARE(defaults.StartYearMin, 1970);
    QCOMPARE(defaults.StartYearMax, 2002);
    QCOMPARE(defaults.InputYearMin, 1995);
    QCOMPARE(defaults.InputYearMax, 2002);
    QCOMPARE(defaults.WearFuncIndexMin, 0.0001);
    QCOMPARE(defaults.WearFuncIndexMax, 0.05);
    QCOMPARE(defaults.DeviationMin, 0.75);
    QCOMPARE(defaults.DeviationMax, 1.25);

    TCurrentYearLimits changed = defaults;
    changed.CurrentYear = 2024;
    // Saving replaces the limits in use at once. Loading afterwards gives the defaults again, so
    // the saved set lasts only until the next load, and the shared limits end up as they were for
    // later tests.
    SaveCurrentYearLimits(changed);
    QVERIFY(CurrentYearLimits() == changed);
    LoadCurrentYearLimits();
    QVERIFY(CurrentYearLimits() == defaults);
}

// Changes every writable value, saves, and loads into a second object. The two snapshots must
// agree, so a property that is left out of saving or loading is caught without being named here.
void TestConfig::saveLoadRoundTrip()
{
    QVariantMap defaults;
    QVariantMap saved;
    {
        // The scope ends the life of the first object before loading starts; only the store and
        // the two snapshots carry over.
        TVelmarodConfig config;
        Snapshot(&config, QString(), defaults);
        ChangeEveryProperty(&config);
        // A failure in the helper has left only the helper, so the test has to stop here by
        // itself.
        if (QTest::currentTestFailed())
            return;
        // Both panels hidden is corrected on load; keep one of them.
        config.SetShowRightPanel(true);
        Snapshot(&config, QString(), saved);
        config.Save();
    }
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        // A value still equal to its default would pass the comparison below even if it were never
        // stored. ShowRightPanel is the exception, because it was set back to its default of true
        // above.
        if (it.key() != QLatin1String("ShowRightPanel"))
            QVERIFY2(it.value() != defaults.value(it.key()), qPrintable(it.key()));
    }

    // Without this the second object could be served from the cache and the stored data would not
    // be tested.
    ResetRegistryCache();
    TVelmarodConfig loaded;
    QStringList skipped;
    loaded.Load(&skipped);
    // An empty list shows that each value was stored with the same type that loading expects.
    QCOMPARE(skipped, QStringList());
    QVariantMap values;
    Snapshot(&loaded, QString(), values);
    // Comparing the names first makes sure that the lookups in the loop below do not meet a
    // missing path.
    QCOMPARE(values.keys(), saved.keys());
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        QVERIFY2(values.value(it.key()) == it.value(), qPrintable(it.key()));
}

void TestConfig::loadSkipsValuesOfTheWrongType()
{
    {
        // Stores two values of the wrong type, a number for the text FolderDot and a text for the
        // number DelayTime, and next to them two correct ones.
        TRegistry registry;
        QVERIFY(registry.OpenKey(StateKey, true));
        registry.WriteInteger(QStringLiteral("FolderDot"), 7);
        registry.WriteString(QStringLiteral("DelayTime"), QStringLiteral("3"));
        registry.WriteInteger(QStringLiteral("Width"), 800);
        registry.WriteString(QStringLiteral("Lists"), S("Мои списки"));
        registry.CloseKey();
    }
    TVelmarodConfig config;
    // FolderDot depends on the application folder, so the expected default is taken from a second,
    // unloaded object and not written out.
    const TVelmarodConfig defaults;
    QStringList skipped;
    config.Load(&skipped);
    // Exactly two entries also means that the two correct values were not reported.
    QCOMPARE(skipped.size(), 2);
    // filter() looks for the name inside each entry, so the test does not depend on the rest of
    // the wording.
    QVERIFY2(!skipped.filter(QStringLiteral("FolderDot")).isEmpty(), qPrintable(skipped.join(u',')));
    QVERIFY2(!skipped.filter(QStringLiteral("DelayTime")).isEmpty(), qPrintable(skipped.join(u',')));
    QCOMPARE(config.FolderDot(), defaults.FolderDot());
    // The text "3" is not turned into a number; the default of 0 stays.
    QCOMPARE(config.DelayTime(), 0);
    // The correct values are still taken, so one bad value does not end the loading.
    QCOMPARE(config.Width(), 800);
    QCOMPARE(config.Lists(), S("Мои списки"));

    TVelmarodConfig strict;
    // Without a list to report into, the same stored data makes Load() throw.
    QVERIFY_THROWS_EXCEPTION(ERegistryException, strict.Load());
}

void TestConfig::destroyConfigSavesOnce()
{
    // The instance is shared by the whole process, so each test that creates it must also release
    // it, or this check fails.
    QVERIFY(GetConfig() == nullptr);
    TVelmarodConfig *config = CreateConfig();
    QVERIFY(config != nullptr);
    QCOMPARE(GetConfig(), config);
    // A second call hands out the existing instance and does not create another.
    QCOMPARE(CreateConfig(), config);
    config->SetWidth(777);
    DestroyConfig();
    QVERIFY(GetConfig() == nullptr);
    // With no instance left, the call must do nothing and not throw.
    DestroyConfig();

    // Makes the check below read what was written to the store instead of a cached copy.
    ResetRegistryCache();
    TRegistry registry;
    QVERIFY(registry.OpenKeyReadOnly(StateKey));
    QCOMPARE(registry.ReadInteger(QStringLiteral("Width")), 777);
}

void TestConfig::destroyConfigFreesWhenSaveFails()
{
    // A plain file where the store's folder should be: the hive cannot be written.
    const QString blocker = m_home->filePath(QStringLiteral("blocker"));
    {
        // The scope closes the empty file before the path below it is used.
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The home now lies below a plain file, where no folder can be created. The next init() sets
    // the variable again, and the file disappears with the temporary folder.
    qputenv("VELMAROD_HOME", QFile::encodeName(blocker + QStringLiteral("/home")));
    ResetRegistryCache();

    CreateConfig();
    QVERIFY_THROWS_EXCEPTION(ERegistryException, DestroyConfig());
    // The exception reaches the caller, yet the instance must be gone; otherwise the next test
    // would start with a stale one.
    QVERIFY(GetConfig() == nullptr);
}

void TestConfig::freeConfigDoesNotSave()
{
    CreateConfig()->SetWidth(777);
    FreeConfig();
    QVERIFY(GetConfig() == nullptr);
    ResetRegistryCache();
    // The home was empty at the start, so a missing key proves that nothing was written, neither
    // on creation nor by the setter nor by FreeConfig().
    QVERIFY(!TRegistry().KeyExists(StateKey));
}

// Runs with a QCoreApplication, so the tests need no display. The include that follows brings in
// the generated meta-object code, which is needed because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
