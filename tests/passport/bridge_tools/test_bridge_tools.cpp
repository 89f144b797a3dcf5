/*
 * Qt Test cases that drive the bridge form's field tools, its checks before calculation, its
 * additional data command and the layout of its query view. The pure checks run on rows held in
 * maps, while the other cases build a fixture that copies two databases into a temporary folder
 * and puts the form over them. Dialogs, inherited tools and the additional data window are
 * replaced through static hooks, so a case records what would have been shown or forwarded. Those
 * hooks outlive the case that sets them, so they have to be cleared again. Rows prepared by SQL
 * are written before the form opens its tables.
 */
#include "fake_browser.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/fields/inp_titles.h"
#include "framework/forms/editor_forms.h"
#include "framework/routines/required_seams.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/bridge/span_checks.h"
#include "passport/dialogs/radio_group.h"
#include "passport/dialogs/support_kind.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/ui/modal.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Decodes the literal as UTF-8, which the Cyrillic messages and captions need in order to compare
// equal.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// A span structure that passes every check.
QVariantMap ValidSpan()
{
    // The three diaphragm keys are absent and so read as null, which this union method allows. The
    // beam height of 0.9 is also the limit that the case with the diaphragm too high is measured
    // against.
    return {{S("Bld_MainBeamCount"), 6},
            {S("Bld_Width_G"), 8.0},
            {S("Bld_Lmax"), 18.0},
            {S("Bld_MainBeamHeightSpan"), 0.9},
            {S("Bld_EdgeThickness"), 0.16},
            {S("Calc_SlabWidth"), 9.0},
            {S("Bld_PavementSlabThickness"), 0.15},
            {S("Bld_PavmClothesThickness"), 0.1},
            {S("Look_CrossUnionMethod"), S("Монолитная плита проезжей части, объединенная с балками")}};
}

// The map is captured by value, so the returned reader stays usable after the argument is gone. A
// key missing from the map gives an invalid QVariant, which stands for an empty field.
TRowValue RowOf(const QVariantMap &row)
{
    return [row](const QString &fieldName) {
        return row.value(fieldName);
    };
}

// The working database (a copy of the demonstration one) and the system database in a temporary
// folder, the bridge form over them with its tables open, and field-list editors over its pages.
class TFixture
{
public:
    // Works on copies, so the cases may update and insert freely without touching the source
    // databases. The folders have to exist before the copies are made, and the copies before the
    // databases are opened.
    TFixture()
    {
        const QString systemFolder = Dir.filePath(QStringLiteral("SystemDB"));
        const QString workFolder = Dir.filePath(QStringLiteral("Work"));
        QDir().mkpath(systemFolder);
        QDir().mkpath(workFolder);
        QFile::copy(QStringLiteral(VELMAROD_SYSTEM_DB), systemFolder + QStringLiteral("/system.sqlite"));
        QFile::copy(QStringLiteral(VELMAROD_DEMO_DB), workFolder + QStringLiteral("/velmarod.sqlite"));
        System = std::make_unique<TDatabase>(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"));
        System->Open(systemFolder);
        Working = std::make_unique<TDatabase>(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
        Working->Open(workFolder);
        // A bridge with two supports at least and a span structure.
        Bridge = Working
                     ->SelectValue(QStringLiteral("SELECT Sup_Bridge FROM Support GROUP BY Sup_Bridge HAVING COUNT(*) "
                                                  "> 1 AND Sup_Bridge IN (SELECT Bld_Bridge FROM Building) LIMIT 1"))
                     .toInt();
        // MIN picks one definite span structure when the bridge has several, so the updates,
        // Locate calls and final queries all speak of the same row.
        Building =
            Working->SelectValue(QStringLiteral("SELECT MIN(Bld_No) FROM Building WHERE Bld_Bridge = ?"), {Bridge})
                .toInt();
    }
    // Tears down from the users to the used: the editor boxes point at data sources of the form,
    // and the form works over the databases. The temporary folder goes after this body, once both
    // database objects are gone.
    ~TFixture()
    {
        Editors.clear();
        Form.reset();
        Working.reset();
        System.reset();
    }
    // Opens the form on the bridge; false when it cannot stand on it.
    bool Open()
    {
        // Form is null until this runs, so Editor and EnsurePage may be called only afterwards.
        // Changes made by SQL belong before it, so that the tables are opened on the changed rows.
        Form = std::make_unique<TFormBridge>(&Browser);
        Form->Module->OpenTables();
        return Form->SelectBridge(Bridge);
    }
    // An editor over the table's source with the descriptions of "PSystemDB", on the field's line.
    TDBInpListBox *Editor(const QString &titles, TDataSource *source, const QString &field = QString())
    {
        // The editor lives on the heap because the box keeps a pointer to its titles and the
        // caller gets a pointer to the box. Growth of the vector moves just the owning pointers,
        // so both addresses hold until the fixture is destroyed.
        auto editor = std::make_unique<TEditor>();
        editor->Titles.SetTableName(titles);
        editor->Box.SetInpTitles(&editor->Titles);
        editor->Box.SetDataSource(source);
        if (!field.isEmpty())
            editor->Box.GoToField(source->DataSet()->FieldByName(field));
        Editors.push_back(std::move(editor));
        return &Editors.back()->Box;
    }
    // Reads through the working database and not through the form's tables, so it shows what was
    // stored rather than what is being edited.
    QVariant Value(const QString &sql, const QVariantList &params = {}) { return Working->SelectValue(sql, params); }
    // A page of PagesBridge with the tag, added when the form has none yet.
    void EnsurePage(int tag)
    {
        // As the browser's first showing of the form would.
        Form->EnsureViews();
        for (int i = 0; i < Form->PagesBridge->count(); ++i)
            if (Form->PagesBridge->widget(i)->property("Tag") == tag)
                return;
        // The page is recognised by its "Tag" property, not by its position, so a tag need not
        // equal the tab index.
        auto *page = new QWidget(Form->PagesBridge);
        page->setProperty("Tag", tag);
        Form->PagesBridge->addTab(page, QString::number(tag));
    }
    // Fills the span structure so that it passes every check (no additional data yet).
    void MakeSpanValid()
    {
        // The diaphragm columns are emptied together, because a partly filled set is refused.
        // Bld_AddInfo starts at 2, the value later cases expect to find again when nothing has
        // been stored.
        Working->ExecSQL(
            QStringLiteral("UPDATE Building SET Bld_MainBeamCount = 6, Bld_Width_G = 8, Bld_Lmax = 18, "
                           "Bld_BuildingCircuit = '18', Bld_MainBeamHeightSpan = 0.9, Bld_EdgeThickness = 0.16, "
                           "Bld_CrossScheme = '9', Bld_PavementSlabThickness = 0.15, Bld_PavmClothesThickness = 0.1, "
                           "Bld_CrossUnionMethod = 6, Bld_CrossBeamCount = NULL, Bld_CrossBeamHeight = NULL, "
                           "Bld_CrossBeamThickness = NULL, Bld_AddInfo = 2 WHERE Bld_No = ?"),
            {Building});
        // The general data of the same bridge must be complete too, since the additional data
        // command also refuses a missing number of lanes.
        Working->ExecSQL(QStringLiteral("UPDATE Common SET Cm_WayCategory = 3, Cm_TraceNum = 2 WHERE Cm_Bridge = ?"),
                         {Bridge});
    }

    // Box points at Titles, so Titles is declared first: members are destroyed in reverse order
    // and the box goes before what it points to.
    struct TEditor
    {
        TDBInpTitles Titles;
        TDBInpListBox Box;
    };
    // Declared before the databases so that it is destroyed after them and the folder is not
    // removed while they still use its files.
    QTemporaryDir Dir;
    std::unique_ptr<TDatabase> System;
    std::unique_ptr<TDatabase> Working;
    TFakeBrowser<> Browser;
    std::unique_ptr<TFormBridge> Form;
    std::vector<std::unique_ptr<TEditor>> Editors;
    qint32 Bridge = -1;
    qint32 Building = -1;
};

// The ids the inherited field tools were called with.
struct TForwarded
{
    // Filled in call order for as long as the object lives. An empty list means that nothing
    // reached the inherited tools.
    QList<int> Ids;
    // Optional action run inside the forwarded call, for looking at a state that exists only at
    // that moment or for making the call fail.
    std::function<void(int)> During;
    // The dispatch captures this object's address, so the object must stay where it was built, and
    // the destructor must withdraw the dispatch before the address becomes invalid.
    TForwarded()
    {
        SetFieldToolDispatch({[this](TFormWithEditForm *, TInpListBox *, TInpEdit *, int lookId) {
                                  Ids << lookId;
                                  // The id is noted before During runs, so it is kept even when
                                  // During throws; the failing case of roadKind counts on that.
                                  if (During)
                                      During(lookId);
                              },
                              {}});
    }
    ~TForwarded() { SetFieldToolDispatch({}); }
};

// Marks a row that expects no forwarding. It cannot be -1, because -1 is itself an id that gets
// forwarded, the one for the lookup list.
constexpr int NotForwarded = -100;

} // namespace

// Each private slot with a _data partner runs once per row of that table, and the cases working on
// the form build a new fixture per row, so changes made by one row do not reach the next.
class TestBridgeTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode redirects the QStandardPaths locations, so it has to be on before the
        // configuration is created and could ask for one.
        QStandardPaths::setTestModeEnabled(true);
        CreateConfig();
    }
    // Qt Test calls this after every test function and data row, including those a failed
    // comparison left early. Without it a hook could stay behind with references to local
    // variables that no longer exist.
    void cleanup()
    {
        SetModalRunner({});
        TFormBridge::SetAddBuildDialog({});
    }

    // ---- The checks ----

    void commonForCalc_data()
    {
        QTest::addColumn<QVariant>("category");
        QTest::addColumn<QVariant>("lanes");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("complete") << QVariant(3) << QVariant(2) << QString() << QString();
        // The category is read from Cm_WayCategory, but the failure names Look_WayCategory, so the
        // field reported is not always the field tested.
        QTest::newRow("no category") << QVariant() << QVariant(2) << S("Look_WayCategory")
                                     << S("Необходимо ввести категорию дороги");
        QTest::newRow("no lanes") << QVariant(3) << QVariant() << S("Cm_TraceNum")
                                  << S("Необходимо ввести число полос движения");
        // Zero lanes are treated like no entry and give the same message as null.
        QTest::newRow("no lane counted") << QVariant(3) << QVariant(0) << S("Cm_TraceNum")
                                         << S("Необходимо ввести число полос движения");
    }
    void commonForCalc()
    {
        QFETCH(QVariant, category);
        QFETCH(QVariant, lanes);
        QFETCH(QString, field);
        QFETCH(QString, message);
        const TSpanCheckResult failure =
            CheckCommonForCalc(RowOf({{S("Cm_WayCategory"), category}, {S("Cm_TraceNum"), lanes}}));
        // A passed check returns an empty result, which is turned into two empty strings here so
        // that passing and failing rows share the same comparisons.
        QCOMPARE(failure ? failure->Field : QString(), field);
        QCOMPARE(failure ? failure->Message : QString(), message);
    }

    void spanData_data()
    {
        // A row lists just its differences from ValidSpan, so the field and message expected are
        // the consequence of those differences alone.
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        // An invalid QVariant plays the part of a null field, as opposed to a stored zero.
        const QVariant none;
        const QString beams = S("Bld_MainBeamCount");
        const QString count = S("Bld_CrossBeamCount");
        const QString partial = S("Не полностью введены данные о диафрагмах");
        const QString byDiaphragms = S("Сварка закладных деталей диафрагм");
        QTest::newRow("complete") << QVariantMap() << QString() << QString();
        // Two is the smallest beam count accepted; 1 and 101 in the next rows lie just outside the
        // range of 2 to 100.
        QTest::newRow("2 beams, no diaphragms, union without them")
            << QVariantMap{{beams, 2}} << QString() << QString();
        QTest::newRow("101 beams") << QVariantMap{{beams, 101}} << beams << S("Число балок должно быть не более 100");
        QTest::newRow("1 beam") << QVariantMap{{beams, 1}} << beams << S("Число балок должно быть не менее 2");
        QTest::newRow("no beams") << QVariantMap{{beams, none}} << beams << S("Необходимо ввести число балок");
        QTest::newRow("no carriageway") << QVariantMap{{S("Bld_Width_G"), 0.0}} << S("Bld_Width_G")
                                        << S("Необходимо ввести габарит проезжей части");
        // The value tested is Bld_Lmax, while the field reported is Bld_BuildingCircuit. The cross
        // scheme works alike: Calc_SlabWidth is tested and Bld_CrossScheme reported.
        QTest::newRow("no longitudinal scheme") << QVariantMap{{S("Bld_Lmax"), none}} << S("Bld_BuildingCircuit")
                                                << S("Необходимо ввести продольную схему пролетного строения");
        QTest::newRow("no beam height") << QVariantMap{{S("Bld_MainBeamHeightSpan"), 0.0}}
                                        << S("Bld_MainBeamHeightSpan") << S("Необходимо ввести высоту балки");
        QTest::newRow("no web") << QVariantMap{{S("Bld_EdgeThickness"), none}} << S("Bld_EdgeThickness")
                                << S("Необходимо ввести толщину ребра балки");
        QTest::newRow("no cross scheme") << QVariantMap{{S("Calc_SlabWidth"), 0.0}} << S("Bld_CrossScheme")
                                         << S("Необходимо ввести поперечную схему пролетного строения");
        QTest::newRow("no slab") << QVariantMap{{S("Bld_PavementSlabThickness"), none}}
                                 << S("Bld_PavementSlabThickness")
                                 << S("Необходимо ввести толщину плиты проезжей части");
        QTest::newRow("no pavement") << QVariantMap{{S("Bld_PavmClothesThickness"), none}}
                                     << S("Bld_PavmClothesThickness")
                                     << S("Необходимо ввести толщину одежды ездового полотна");
        // Here zero passes and only null is refused, unlike the carriageway width, the beam height
        // and the slab width, where zero counts as missing.
        QTest::newRow("no pavement layer is a value")
            << QVariantMap{{S("Bld_PavmClothesThickness"), 0.0}} << QString() << QString();
        QTest::newRow("no union method")
            << QVariantMap{{S("Look_CrossUnionMethod"), S("")}} << S("Look_CrossUnionMethod")
            << S("Необходимо выбрать значение для поля \"Способ поперечного объединения конструкции\"");
        // This union method makes the diaphragm data compulsory, so the absent set that passes in
        // the complete row is reported as incomplete here.
        QTest::newRow("union by diaphragms without them")
            << QVariantMap{{S("Look_CrossUnionMethod"), byDiaphragms}} << count << partial;
        QTest::newRow("union by diaphragms with them") << QVariantMap{{S("Look_CrossUnionMethod"), byDiaphragms},
                                                                      {count, 4},
                                                                      {S("Bld_CrossBeamHeight"), 0.7},
                                                                      {S("Bld_CrossBeamThickness"), 0.12}}
                                                       << QString() << QString();
        // Two of the three diaphragm values are given and the thickness is missing, so the set is
        // refused even though the union method does not need diaphragms.
        QTest::newRow("partial diaphragm data")
            << QVariantMap{{count, 4}, {S("Bld_CrossBeamHeight"), 0.7}} << count << partial;
        // The set is complete, so the check gets past completeness and reaches the lower limit of
        // 2 for the count.
        QTest::newRow("one diaphragm with height and thickness")
            << QVariantMap{{count, 1}, {S("Bld_CrossBeamHeight"), 0.7}, {S("Bld_CrossBeamThickness"), 0.12}} << count
            << S("Число диафрагм должно быть не менее 2");
        // The height of 1.2 is compared with the beam height of 0.9 from ValidSpan.
        QTest::newRow("a diaphragm higher than the beam")
            << QVariantMap{{count, 4}, {S("Bld_CrossBeamHeight"), 1.2}, {S("Bld_CrossBeamThickness"), 0.12}}
            << S("Bld_CrossBeamHeight") << S("Высота диафрагмы не должна быть больше высоты балки");
    }
    void spanData()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QString, field);
        QFETCH(QString, message);
        QVariantMap row = ValidSpan();
        // Inserting a map overwrites the keys already present and adds the new ones, so the
        // diaphragm keys appear only in rows that name them.
        row.insert(changes);
        const TSpanCheckResult failure = CheckSpanData(RowOf(row));
        QCOMPARE(failure ? failure->Field : QString(), field);
        QCOMPARE(failure ? failure->Message : QString(), message);
    }

    // ---- The field tools ----

    // Lines without a tool of the form's own go to the inherited tools; a line the program fills
    // offers its lookup list at most.
    void inheritedTools_data()
    {
        QTest::addColumn<int>("lookId");
        QTest::addColumn<int>("forwarded");
        // An ordinary id such as 3 passes through unchanged, while 77777 and the larger 80000 are
        // both turned into -1, the lookup list.
        QTest::newRow("standard values") << 3 << 3;
        QTest::newRow("lookup list") << -1 << -1;
        QTest::newRow("filled by the program") << 77777 << -1;
        QTest::newRow("beyond") << 80000 << -1;
    }
    void inheritedTools()
    {
        QFETCH(int, lookId);
        QFETCH(int, forwarded);
        TFixture fixture;
        QVERIFY(fixture.Open());
        TForwarded tools;
        fixture.Form->BridgeFieldTools(fixture.Editor(S("Common"), fixture.Form->Module->SourceTblCommon), nullptr,
                                       lookId);
        QCOMPARE(tools.Ids, QList<int>{forwarded});
    }

    // The defect code goes to the catalogue and the parameters to their dialog, never to the standard tools.
    void defectTools()
    {
        TFixture fixture;
        // Inserted before Open, so that the defect table is opened with a row of this bridge to
        // work on.
        fixture.Working->ExecSQL(QStringLiteral("INSERT INTO Defect (Def_BrdNo, Def_Code) VALUES (?, '1.')"),
                                 {fixture.Bridge});
        QVERIFY(fixture.Open());
        TForwarded tools;
        TAnswerer answerer;
        QStringList shown;
        // Records the dialog's name and answers Cancel at once, so no real window waits for input.
        SetModalRunner([&](QDialog *dialog) {
            shown << dialog->objectName();
            return int(mrCancel);
        });
        // The runner holds a reference to shown. The guard is declared after shown and so clears
        // the runner first, on any way out of the function.
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        TDBInpListBox *defects = fixture.Editor(S("Defect"), fixture.Form->Module->SourceTblDefect);
        fixture.Form->BridgeFieldTools(defects, nullptr, 5001);
        QCOMPARE(shown, QStringList{S("FormEditParams")});
        // Without the bridge's level current the general data count as gone: nothing is shown.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, fixture.Form->BridgeFieldTools(defects, nullptr, 5000));
        // Still one dialog, the parameters one from the first call, so the refused catalogue call
        // opened nothing.
        QCOMPARE(shown.size(), 1);
        QVERIFY(answerer.Asked.isEmpty());
        QVERIFY(tools.Ids.isEmpty());
    }

    void supportKind_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("choose");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("preselected");
        QTest::addColumn<int>("forwarded");
        // A choose of -1 leaves the radio group as the form set it. The forwarded id follows the
        // final choice: index 0 gives 6 and index 1 gives 7, and a cancelled dialog forwards
        // nothing.
        QTest::newRow("first support, cancelled") << 1 << -1 << false << 0 << NotForwarded;
        QTest::newRow("first support, as offered") << 1 << -1 << true << 0 << 6;
        QTest::newRow("second support, as offered") << 2 << -1 << true << 1 << 7;
        // The second support is offered index 1, but the answer is changed to 0, so 6 is forwarded
        // and not 7.
        QTest::newRow("second support, abutment chosen") << 2 << 0 << true << 1 << 6;
    }
    void supportKind()
    {
        QFETCH(int, record);
        QFETCH(int, choose);
        QFETCH(bool, ok);
        QFETCH(int, preselected);
        QFETCH(int, forwarded);
        TFixture fixture;
        QVERIFY(fixture.Open());
        TTable *supports = fixture.Form->Module->TblSupport;
        QVERIFY(supports->RecordCount() > 1);
        // The table stands on its first record after opening and RecNo counts from 1, so record 2
        // means one step forward.
        supports->MoveBy(record - 1);
        QCOMPARE(supports->RecNo(), record);
        // Stays -1 if the support kind dialog never appears, which differs from both expected
        // indexes and so fails the comparison.
        int offered = -1;
        SetModalRunner([&](QDialog *dialog) {
            auto *kind = qobject_cast<TFormSupportKind *>(dialog);
            if (!kind)
                return int(mrCancel);
            offered = kind->RadioGroupKind->ItemIndex();
            if (choose >= 0)
                kind->RadioGroupKind->SetItemIndex(choose);
            return int(ok ? mrOk : mrCancel);
        });
        TForwarded tools;
        fixture.Form->BridgeFieldTools(
            fixture.Editor(S("Support"), fixture.Form->Module->SourceTblSupport, S("Sup_SupportType")), nullptr, 6);
        QCOMPARE(offered, preselected);
        QCOMPARE(tools.Ids, forwarded == NotForwarded ? QList<int>() : QList<int>{forwarded});
    }

    // The road kinds offered are those of the record's road category; the dictionary shows every
    // row again afterwards, also when the choice fails.
    void roadKind_data()
    {
        QTest::addColumn<QVariant>("category");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QList<int>>("offered");
        // The kinds left depend on the category: 1, 2 and 3 for category 1, kinds 1 and 3 for
        // category 2, kind 1 for category 4, and none when the category is empty.
        QTest::newRow("category I") << QVariant(1) << false << QList<int>{1, 2, 3};
        QTest::newRow("category IV") << QVariant(4) << false << QList<int>{1};
        QTest::newRow("no kind allowed") << QVariant() << false << QList<int>();
        QTest::newRow("the choice fails") << QVariant(2) << true << QList<int>{1, 3};
    }
    void roadKind()
    {
        QFETCH(QVariant, category);
        QFETCH(bool, fails);
        QFETCH(QList<int>, offered);
        TFixture fixture;
        QVERIFY(fixture.Open());
        TTable *common = fixture.Form->Module->TblCommon;
        TTable *kinds = fixture.Form->Module->TblWayType;
        QVERIFY(kinds->Active());
        // Taken before the call, as the measure for checking afterwards that the filter has left
        // no row hidden.
        const int allRows = kinds->DisplayRowCount();
        TAnswerer answerer;
        // The category is set in the open edit and not posted, so the filter has to follow the
        // value being edited and not the stored one.
        common->Edit();
        common->FieldByName(S("Cm_WayCategory"))->SetValue(category);
        TDBInpListBox *editor = fixture.Editor(S("Common"), fixture.Form->Module->SourceTblCommon, S("Look_WayType"));
        QList<int> shown;
        TForwarded tools;
        // The dictionary is narrowed only while the inherited tool runs, so its rows have to be
        // read from inside that call.
        tools.During = [&](int) {
            const TField *code = kinds->FieldByName(S("WT_No"));
            for (int row = 0; row < kinds->DisplayRowCount(); ++row)
                shown << kinds->RowValue(row, code).toInt();
            if (fails)
                throw Exception(S("Выбор не удался"));
        };
        // The exception must come out of BridgeFieldTools to the caller, and the checks below then
        // apply to the failed call just as to the successful one.
        if (fails)
            QVERIFY_THROWS_EXCEPTION(Exception, fixture.Form->BridgeFieldTools(editor, nullptr, 1001));
        else
            fixture.Form->BridgeFieldTools(editor, nullptr, 1001);
        QCOMPARE(tools.Ids, QList<int>{-1});
        QCOMPARE(shown, offered);
        // Both the flag and the handler must be cleared; the row count then confirms that the full
        // dictionary is visible again.
        QVERIFY(!kinds->Filtered());
        QVERIFY(!kinds->OnFilterRecord);
        QCOMPARE(kinds->DisplayRowCount(), allRows);
        // Drops the unposted category, so the table is not left in edit when the form is
        // destroyed. The check that nothing was asked comes afterwards and covers this step as
        // well.
        fixture.Form->Module->CancelWithoutPrompt(common);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // ---- The additional data ----

    // No data yet and the answer No, or the span structure being edited: nothing happens.
    void additionalDataStops_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("no data yet, not wanted")
            << false << int(IDNO) << QStringList{S("Создание дополнительных данных")};
        // Yes gets past the first question, and the open edit then stops the command with a second
        // box.
        QTest::newRow("being edited") << true << int(IDYES)
                                      << QStringList{S("Создание дополнительных данных"),
                                                     S("Переход к дополнительным данным")};
    }
    void additionalDataStops()
    {
        QFETCH(bool, editing);
        QFETCH(int, answer);
        QFETCH(QStringList, captions);
        TFixture fixture;
        fixture.MakeSpanValid();
        QVERIFY(fixture.Open());
        TTable *building = fixture.Form->Module->TblBuilding;
        QVERIFY(building->Locate(S("Bld_No"), fixture.Building));
        if (editing)
            building->Edit();
        bool opened = false;
        // Notes that the dialog was reached and would answer true, so a call made by mistake shows
        // in opened.
        TFormBridge::SetAddBuildDialog([&](QWidget *, qint32) { return opened = true; });
        TAnswerer answerer;
        answerer.Answers = {answer};
        fixture.Form->OpenAdditionalData();
        QStringList asked;
        // An entry of Asked is text divided by '|', and its second part is the caption.
        for (const QString &box : std::as_const(answerer.Asked))
            asked << box.section(u'|', 1, 1);
        QCOMPARE(asked, captions);
        QVERIFY(answerer.Asked.first().contains(S("Хотите создать дополнительные данные?")));
        QVERIFY(!opened);
        // The command must leave the state as it found it: an edit begun by the user is neither
        // posted nor cancelled.
        QCOMPARE(building->State(), editing ? dsEdit : dsBrowse);
        if (editing)
            fixture.Form->Module->CancelWithoutPrompt(building);
    }

    // A failed check shows its page and raises its message; nothing is stored.
    void additionalDataCheckFails_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("message");
        // The tag is that of the page holding the refused value: 2 for the span structure, 1 for
        // the general data.
        QTest::newRow("101 beams") << S("UPDATE Building SET Bld_MainBeamCount = 101 WHERE Bld_No = :No") << 2
                                   << S("Число балок должно быть не более 100");
        QTest::newRow("no lanes") << S(
            "UPDATE Common SET Cm_TraceNum = NULL WHERE Cm_Bridge = (SELECT Bld_Bridge FROM Building "
            "WHERE Bld_No = :No)") << 1
                                  << S("Необходимо ввести число полос движения");
    }
    void additionalDataCheckFails()
    {
        QFETCH(QString, sql);
        QFETCH(int, tag);
        QFETCH(QString, message);
        TFixture fixture;
        // Everything is made valid first and one value is then spoilt, so only the check under
        // test can fail.
        fixture.MakeSpanValid();
        // The id is put into the text because both statements start from the span structure; the
        // one on Common finds its bridge through it.
        fixture.Working->ExecSQL(QString(sql).replace(S(":No"), QString::number(fixture.Building)));
        QVERIFY(fixture.Open());
        // The form can switch only to a page that exists, so pages with these tags are ensured
        // before the command runs.
        for (int page : {0, 1, 2})
            fixture.EnsurePage(page);
        fixture.Form->PagesBridge->setCurrentIndex(0);
        TTable *building = fixture.Form->Module->TblBuilding;
        QVERIFY(building->Locate(S("Bld_No"), fixture.Building));
        bool opened = false;
        TFormBridge::SetAddBuildDialog([&](QWidget *, qint32) { return opened = true; });
        TAnswerer answerer;
        answerer.Answers = {IDYES};
        QString raised;
        // Caught by hand because the message itself is compared. If nothing is thrown, raised
        // stays empty and the comparison fails.
        try {
            fixture.Form->OpenAdditionalData();
        } catch (const Exception &error) {
            raised = error.Message();
        }
        QCOMPARE(raised, message);
        QCOMPARE(fixture.Form->GetPageTag(), tag);
        QVERIFY(!opened);
        QCOMPARE(building->State(), dsBrowse);
        // The 2 written by MakeSpanValid is still there, so the refused command stored nothing.
        QCOMPARE(fixture.Value(S("SELECT Bld_AddInfo FROM Building WHERE Bld_No = ?"), {fixture.Building}).toInt(), 2);
    }

    // The checks passed: the dialog opens on the span structure in edit and its answer is stored.
    void additionalDataOpens_data()
    {
        QTest::addColumn<bool>("ownRow");
        QTest::addColumn<int>("stored");
        // The dialog's answer decides what is stored in Bld_AddInfo: true gives 1 and false gives
        // 2.
        QTest::newRow("its own data") << true << 1;
        QTest::newRow("another's data") << false << 2;
    }
    void additionalDataOpens()
    {
        QFETCH(bool, ownRow);
        QFETCH(int, stored);
        TFixture fixture;
        fixture.MakeSpanValid();
        QVERIFY(fixture.Open());
        TTable *building = fixture.Form->Module->TblBuilding;
        QVERIFY(building->Locate(S("Bld_No"), fixture.Building));
        // Starting values that differ from the expected ones, so a dialog that is never called
        // makes the comparisons below fail.
        qint32 shownOn = -1;
        TDataSetState stateShown = dsInactive;
        // The state is taken inside the hook, as it has to be dsEdit while the dialog is up and
        // dsBrowse again once the command has stored the answer.
        TFormBridge::SetAddBuildDialog([&](QWidget *, qint32 buildingNo) {
            shownOn = buildingNo;
            stateShown = building->State();
            return ownRow;
        });
        // The hook refers to local variables, so it is withdrawn before they go out of scope, also
        // when a comparison returns early.
        auto clearDialog = qScopeGuard([] { TFormBridge::SetAddBuildDialog({}); });
        TAnswerer answerer;
        answerer.Answers = {IDYES};
        TDBInpListBox *editor =
            fixture.Editor(S("Building"), fixture.Form->Module->SourceTblBuilding, S("Look_BuildAddition"));
        // Enters through the field tools rather than OpenAdditionalData: on the Look_BuildAddition
        // line the id -1 leads to the additional data command and not to a lookup list.
        fixture.Form->BridgeFieldTools(editor, nullptr, -1);
        QCOMPARE(answerer.Asked.size(), 1);
        QCOMPARE(shownOn, fixture.Building);
        QCOMPARE(stateShown, dsEdit);
        QCOMPARE(building->State(), dsBrowse);
        QCOMPARE(fixture.Value(S("SELECT Bld_AddInfo FROM Building WHERE Bld_No = ?"), {fixture.Building}).toInt(),
                 stored);
    }

    // Without the dialog the program does not start: the seam is named at the start, never met by the command.
    void additionalDataDialogIsRequired()
    {
        // An empty hook counts as missing and is listed by name; setting one takes the name off
        // the list. It is emptied again at the end so that later cases start without it.
        TFormBridge::SetAddBuildDialog({});
        QVERIFY(MissingRequiredSeams().contains(S("TFormBridge::SetAddBuildDialog")));
        TFormBridge::SetAddBuildDialog([](QWidget *, qint32) { return false; });
        QVERIFY(!MissingRequiredSeams().contains(S("TFormBridge::SetAddBuildDialog")));
        TFormBridge::SetAddBuildDialog({});
    }

    // ---- The query view ----

    // The result grid keeps its minimum when the splitter is pulled down and when the panel shrinks;
    // the pages give way instead.
    void queryGridKeepsItsHeight()
    {
        TFixture fixture;
        // Built directly and not through Open, as the layout needs neither open tables nor a
        // selected bridge.
        fixture.Form = std::make_unique<TFormBridge>(&fixture.Browser);
        TFormBridge *form = fixture.Form.get();
        form->EnsureViews();
        const int least = TFormBridge::GetQueryGridMinHeight();
        QCOMPARE(least, 150);
        QWidget *panel = NamedChild<QWidget>(form, "PanelBrdQuery");
        // The order matters below, since setSizes takes its heights by position: pages first, grid
        // second.
        QCOMPARE(NamedChild<QSplitter>(form, "SplitterH")->widget(0), static_cast<QWidget *>(form->PagesBrdQuery));
        QCOMPARE(NamedChild<QSplitter>(form, "SplitterH")->widget(1), static_cast<QWidget *>(form->DBGridRunQuery));
        // As a window of its own the panel can be shown and resized without showing the whole
        // form, and it gets real heights to measure.
        panel->setWindowFlags(Qt::Window);
        panel->resize(600, 700);
        panel->show();
        // Asks for 50 for the grid, but its minimum of 150 wins and the pages get less than the
        // 650 requested.
        NamedChild<QSplitter>(form, "SplitterH")->setSizes({650, 50});
        QCOMPARE(form->DBGridRunQuery->height(), least);
        NamedChild<QSplitter>(form, "SplitterH")->setSizes({300, 400});
        // The panel loses 300. The grid can give up about 250, from 400 down to 150, and the pages
        // must yield the rest, which is why they end below 300.
        panel->resize(600, 400);
        QCOMPARE(panel->height(), 400);
        QCOMPARE(form->DBGridRunQuery->height(), least);
        QVERIFY(form->PagesBrdQuery->height() >= least);
        QVERIFY(form->PagesBrdQuery->height() < 300);
        panel->hide();
    }
};

// Generates a main function that creates the application object and runs the slots. The moc output
// is included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestBridgeTools)
#include "test_bridge_tools.moc"
