// The wear batches' stored results, as the user runs them in the program: a repair plan of every bridge evaluated
// from its dialog's "Запуск", then the change of the current year from its dialog's "Запуск", on a copy of the
// demonstration database and on one with a road of 1 000 more bridges made as the benchmarks make theirs. Every
// State and plan protocol row and the wear rows must stay what the program stored when these values were taken
// (data/<name>.txt beside this file): the speed of the batches may change, their figures may not. With
// VELMAROD_PRINT_BATCHES set the test prints what it found instead of the expected lines.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/settings/config.h"
#include "loadcalc/repair/form_eval_repair_plan.h"
#include "loadcalc/repair/form_repair_plan.h"
#include "loadcalc/repair/plan_store.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "test_support.h"
#include "tools/common/scale_database.h"
#include "wear/dialogs/year_change.h"
#include "wear/page/form_damage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

constexpr int PlanYear = 2040;
constexpr int NewYear = 2030;

TDatabase *Db()
{
    return ModuleDatabase()->DbVelmarod();
}

// A cell as stored, exactly: doubles with all their digits.
QString CellText(const QVariant &cell)
{
    if (cell.isNull())
        return QStringLiteral("NULL");
    if (cell.typeId() == QMetaType::Double)
        return QString::number(cell.toDouble(), 'g', 17);
    QString text = cell.toString();
    text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"));
    return text;
}

QStringList RowsText(const QString &sql)
{
    QStringList lines;
    for (const QVariantList &row : Db()->SelectRows(sql)) {
        QStringList cells;
        for (const QVariant &cell : row)
            cells << CellText(cell);
        lines << cells.join(u'|');
    }
    return lines;
}

// The rows, one line each, with the table's name before them.
QStringList TableLines(const char *name, const QString &sql)
{
    QStringList lines;
    for (const QString &row : RowsText(sql))
        lines << QLatin1String(name) + u'|' + row;
    return lines;
}

// A table whole: its row count and a digest of its rows.
QString DigestLine(const char *name, const QString &sql)
{
    const QStringList rows = RowsText(sql);
    const QByteArray digest = QCryptographicHash::hash(rows.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("%1 %2 rows %3").arg(QLatin1String(name)).arg(rows.size()).arg(QString::fromLatin1(digest));
}

// What the process holds in its mappings of the file, in kB.
qint64 MappedKb(const QString &file)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray path = QFile::encodeName(QFileInfo(file).canonicalFilePath());
    qint64 kb = 0;
    bool inFile = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // A mapping's first line holds its address range; its fields follow as "Name: value".
        if (!line.isEmpty() && !line.contains(':'))
            continue;
        if (line.contains('-') && line.indexOf(' ') > 0 && !line.endsWith(" kB")) {
            inFile = line.endsWith(' ' + path);
            continue;
        }
        if (inFile && line.startsWith("Rss:"))
            kb += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return kb;
}

QStringList Expected(const QString &name)
{
    QFile file(QStringLiteral(VELMAROD_BATCHES_DIR "/") + name + QStringLiteral(".txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestWearBatches : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    std::unique_ptr<TVelmarodRun> m_run;

    TFormMain *Main() const { return m_run->Main(); }
    TFormRepairPlan *PlanForm() const
    {
        return static_cast<TFormRepairPlan *>(Main()->ObjectForm(TObjectFormKind::RepairPlan));
    }

    // A plan of every bridge with a State row, its protocol rows not evaluated yet.
    static qint32 MakePlanOfEveryBridge()
    {
        Db()->ExecSQL(QStringLiteral("INSERT INTO RepPlan (RP_Name, RP_EvalYear, RP_Money) VALUES ('Все мосты', ?, "
                                     "1e9)"),
                      {PlanYear});
        const qint32 plan = qint32(Db()->LastInsertRowId());
        Db()->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (?, ?, ?)"),
                      {PlanListKind, plan, PlanListName(QStringLiteral("Все мосты"))});
        const qint64 list = Db()->LastInsertRowId();
        Db()->ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) SELECT ?, St_Bridge FROM State"), {list});
        Db()->ExecSQL(QStringLiteral("INSERT INTO RPlanPrt (RPP_RPNo, RPP_Bridge, RPP_ProtocolState) SELECT ?, "
                                     "St_Bridge, 1 FROM State"),
                      {plan});
        return plan;
    }

    // The plan's bridges marked in its grid and evaluated from the dialog.
    void EvaluatePlan(qint32 plan)
    {
        TFormRepairPlan *form = PlanForm();
        QVERIFY(form);
        // The grids as the plans' view makes them when first shown.
        form->EnsureViews();
        form->TblRepPlan->Refresh();
        QVERIFY(form->TblRepPlan->Locate(QStringLiteral("RP_No"), plan));
        form->RefreshPlans(false, plan);
        form->ShowPlanBridges(plan);
        form->DBGridListForRepPlan->MarkAll();
        const int bridges = Db()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM State")).toInt();
        QCOMPARE(int(form->MarkedBridges().size()), bridges);
        TFormEvalRepairPlan dialog(form);
        dialog.BtnStart->click();
        QCOMPARE(Db()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ? AND "
                                                  "RPP_ProtocolState > 1"),
                                   {plan})
                     .toInt(),
                 bridges);
    }

    void ChangeYear(int year)
    {
        SetModalRunner([](QDialog *dialog) {
            auto *change = qobject_cast<TFormDmgChangeCurYear *>(dialog);
            if (change) {
                change->show();
                change->BtnStart->click();
            }
            return dialog->result();
        });
        FormDamage()->ChangeCurrentYear(year);
        SetModalRunner({});
        QCOMPARE(FormDamage()->GetCurrentYear(), year);
    }

    // The program started on a copy of the demonstration database with a road of `added` more bridges, each with
    // wear rows, made as the benchmarks make theirs; the copy's folder.
    QString StartOn(int added)
    {
        m_home = new QTemporaryDir;
        const QString demo = MakeDemoHome(m_home->path());
        if (demo.isEmpty())
            return {};
        if (added > 0) {
            TDatabase db(QStringLiteral("BatchesScale"), QStringLiteral("velmarod.sqlite"));
            db.Open(demo);
            const int bridges = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
            const int roads = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt();
            db.StartTransaction();
            AddScaleBridges(db, {bridges + added, roads + 1, added});
            GiveEveryBridgeTheFirstBridgesWear(db, true);
            db.Commit();
            db.Close();
        }
        m_run = std::make_unique<TVelmarodRun>();
        if (!m_run->Start() || !QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000))
            return {};
        return demo;
    }

private Q_SLOTS:
    void initTestCase() { RegisterVelmarodObjectForms(); }
    void cleanup()
    {
        SetModalRunner({});
        m_run.reset();
        ResetRegistryCache();
        delete m_home;
        m_home = nullptr;
    }

    // A batch reads every bridge's wear rows; when it ends it gives back the pages of the database file it mapped
    // (what the process holds of the file's mapping), however many a look at the rows had mapped before.
    void batchGivesBackItsPages_data()
    {
        QTest::addColumn<bool>("plan");
        QTest::newRow("year change") << false;
        QTest::newRow("plan evaluation") << true;
    }
    void batchGivesBackItsPages()
    {
        QFETCH(bool, plan);
        TAnswerer answerer;
        const QString demo = StartOn(1000);
        QVERIFY(!demo.isEmpty());
        const qint32 planNo = plan ? MakePlanOfEveryBridge() : 0;
        // Every page of the database read once, as a look at all its rows would.
        QVERIFY(!Db()->SelectRows(QStringLiteral("SELECT * FROM DmgData")).isEmpty());
        for (const QVariantList &table :
             Db()->SelectRows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
            Db()->SelectRows(QStringLiteral("SELECT * FROM \"%1\"").arg(table.value(0).toString()));
        const QString file = QDir(demo).filePath(QStringLiteral("velmarod.sqlite"));
        const qint64 before = MappedKb(file);
        QVERIFY2(before > 100, qPrintable(QString::number(before)));
        if (plan)
            EvaluatePlan(planNo);
        else
            ChangeYear(NewYear);
        const qint64 after = MappedKb(file);
        QVERIFY2(after < before / 2, qPrintable(QStringLiteral("%1 kB before, %2 after").arg(before).arg(after)));
    }

    void storedResults_data()
    {
        QTest::addColumn<int>("added");
        QTest::newRow("demo") << 0;
        QTest::newRow("scale1000") << 1000;
    }
    void storedResults()
    {
        QFETCH(int, added);
        TAnswerer answerer;
        QVERIFY(!StartOn(added).isEmpty());

        const qint32 plan = MakePlanOfEveryBridge();
        EvaluatePlan(plan);
        ChangeYear(NewYear);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));

        QStringList found;
        found << DigestLine("DmgData", QStringLiteral("SELECT * FROM DmgData ORDER BY 1, 2, 3"));
        found << DigestLine("DmgExtra", QStringLiteral("SELECT * FROM DmgExtra ORDER BY 1, 2, 3, 4"));
        found << DigestLine("DmgParam", QStringLiteral("SELECT * FROM DmgParam ORDER BY 1, 2, 3, 4, 5"));
        found << DigestLine("State", QStringLiteral("SELECT * FROM State ORDER BY St_Bridge"));
        found << TableLines("State", QStringLiteral("SELECT St_Bridge, St_Damage, St_ActionNo, St_CurTrafficDaily, "
                                                    "St_CurTrafficHourly, St_AllowedSpeed, St_RequiredGabarit FROM "
                                                    "State ORDER BY St_Bridge"));
        found << TableLines("RPlanPrt", QStringLiteral("SELECT * FROM RPlanPrt WHERE RPP_RPNo = %1 ORDER BY "
                                                       "RPP_Bridge")
                                            .arg(plan));
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        if (qEnvironmentVariableIsSet("VELMAROD_PRINT_BATCHES")) {
            std::printf("%s\n", qPrintable(found.join(u'\n')));
            return;
        }
        const QStringList expected = Expected(name);
        QVERIFY2(!expected.isEmpty(), qPrintable(name));
        for (qsizetype i = 0; i < std::min(found.size(), expected.size()); ++i)
            QCOMPARE(found.at(i), expected.at(i));
        QCOMPARE(found.size(), expected.size());
    }
};

QTEST_MAIN(TestWearBatches)
#include "test_wear_batches.moc"
