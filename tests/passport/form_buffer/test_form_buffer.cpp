// The form buffer of the passport pages as a user meets it: the copy, paste and view commands of the browser
// in the program started on a copy of the demonstration database, the buffer database kept between runs.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/buffer/buffer_tables.h"
#include "framework/buffer/form_buffer_view.h"
#include "framework/buffer/form_edit_copy.h"
#include "framework/controls/my_tree_view.h"
#include "framework/dialogs/form_edit_lookup_field.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/bridge/form_buffer_defect.h"
#include "passport/bridge/module_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/levels.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/registry/registry.h"
#include "platform/ui/modal.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the scripted user chooses in the copy and paste dialogs.
struct TChoices
{
    // The defaults describe a plain full run: `Script({})` takes all fields, leaves the
    // blank-field boxes unticked, and for a defect takes neither its code nor its parameters.
    bool AllFields = true;
    bool Blank = false;    // "Копировать пустые поля" / "Только в пустые поля"
    bool NotBlank = false; // "Только не пустые данные"
    bool Code = false;
    bool Params = false;
    bool Adding = false; // "Добавлять"
};

} // namespace

// Each test gets its own temporary home and a program started on it. Modal windows are answered by
// a function given to SetModalRunner, so no test waits for a person. The result is then read by
// SQL, past the forms, from the passport database or the buffer database.
class TestFormBuffer : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    // Holds the running program. Stop() empties it and Start() fills it again over the same home,
    // which is how a test restarts the program without losing its data.
    std::unique_ptr<TVelmarodRun> m_run;
    // Captions of the windows opened since the last Script() call. An unexpected window adds its
    // caption here too, so comparing the whole list also shows that nothing else was opened.
    QStringList m_dialogs;

    // The database is asked for at each call and not kept, so these helpers follow the program
    // through a restart.
    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    static TDatabase *Buffer() { return ModuleDatabase()->DbFormEdit(); }
    TFormMain *Main() const { return m_run->Main(); }
    // The cast is unchecked. OpenPassport() looks at the view kind before it uses this.
    TFormBridge *Form() const { return static_cast<TFormBridge *>(Main()->ObjectForm(TObjectFormKind::Bridge)); }

    bool Start()
    {
        m_run = std::make_unique<TVelmarodRun>();
        if (!m_run->Start())
            return false;
        // The tree may get its current line only once events are handled, so the wait runs the
        // event loop for up to 5 seconds instead of looking once.
        if (!QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000))
            return false;
        // Gives all tests the same starting setting, whatever the home holds. A test that needs it
        // off turns it off after this.
        GetConfig()->SetAutoPost(true);
        return true;
    }
    void Stop()
    {
        // The runner goes first: some tests install lambdas that hold references to their local
        // variables, and those are gone by the time cleanup() gets here. A window opened during
        // shutdown must not reach them.
        SetModalRunner({});
        m_run.reset();
        ResetRegistryCache();
    }
    // Runs the browser's command; a failure is the test's failure, with its message.
    static bool Run(TFormMain *main, void (TFormAnyOpen::*command)())
    {
        // The exception is turned into false so that the caller's QVERIFY fails at its own line,
        // with the message in the log.
        try {
            (main->*command)();
            return true;
        } catch (const std::exception &error) {
            qWarning("%s", error.what());
            return false;
        }
    }
    // Fails, instead of going on, when the program shows something other than a bridge or the
    // pages are not built yet, since the loop below needs the pages.
    bool OpenPassport(qint32 bridge, int page)
    {
        Main()->GotoBridge(bridge);
        if (Main()->GetViewKind() != lcBridge || !Form()->PagesBuilt())
            return false;
        // `page` is compared with the Tag property and not with the position of the tab, so the
        // two numbers may differ. The first page with the tag decides the result.
        for (int i = 0; i < Form()->PagesBridge->count(); ++i)
            if (Form()->PagesBridge->widget(i)->property("Tag").toInt() == page)
                return Form()->PagesBridge->SetActivePageIndex(i);
        return false;
    }
    // The dialogs answer with the choices; every modal window's caption is kept.
    void Script(const TChoices &choices)
    {
        m_dialogs.clear();
        // `choices` is captured by value because the runner outlives this call, and callers pass
        // temporaries such as `{}`.
        SetModalRunner([this, choices](QDialog *dialog) {
            m_dialogs << dialog->windowTitle();
            // All four copy and paste dialogs share this base. Any other window is cancelled, with
            // its caption already noted above.
            auto *edit = qobject_cast<TFormEditAny *>(dialog);
            if (!edit) {
                dialog->done(mrCancel);
                return dialog->result();
            }
            edit->SetAllFields(choices.AllFields);
            edit->CheckBlankField->setChecked(choices.Blank);
            // The casts from here on are separate tests and not an else chain, so a dialog that
            // fits several of these classes gets the settings of each.
            if (auto *paste = qobject_cast<TFormEditPaste *>(dialog))
                paste->CheckNotBlankData->setChecked(choices.NotBlank);
            if (auto *copy = qobject_cast<TFormDefCopy *>(dialog)) {
                copy->CheckCopyDefCode->setChecked(choices.Code);
                copy->CheckCopyDefParams->setChecked(choices.Params);
                // Index 1 adds to the parameters already there, index 0 replaces them.
                copy->ComboParamCopy->setCurrentIndex(choices.Adding ? 1 : 0);
            }
            if (auto *paste = qobject_cast<TFormDefPaste *>(dialog)) {
                paste->CheckPasteDefCode->setChecked(choices.Code);
                paste->CheckPasteDefParams->setChecked(choices.Params);
                paste->ComboParamPaste->setCurrentIndex(choices.Adding ? 1 : 0);
            }
            // The button is clicked, instead of closing the dialog with a code, so that the
            // dialog's own handling of OK runs and sets the result.
            edit->BtnOK->click();
            return dialog->result();
        });
    }
    // The current line of the page's editor stands on the field.
    void GoToField(int page, const char *fieldName)
    {
        // This matters for a copy with AllFields off, which takes the current line alone.
        TDBInpListBox *editor = Form()->PageEditor(page);
        editor->GoToField(editor->DataSet()->FieldByName(QLatin1String(fieldName)));
    }
    static QVariant Common(const char *field, qint32 bridge)
    {
        // The column name is put into the text because SQL placeholders can stand for values but
        // not for names. The bridge number is bound.
        return Db()->SelectValue(QStringLiteral("SELECT %1 FROM Common WHERE Cm_Bridge = ?").arg(QLatin1String(field)),
                                 {bridge});
    }
    static void SetCommon(qint32 bridge, const char *field, const QVariant &value)
    {
        // Writes past the form, so the tests call it before they open the passport. An empty
        // QVariant is passed to make a field blank.
        Db()->ExecSQL(QStringLiteral("UPDATE Common SET %1 = ? WHERE Cm_Bridge = ?").arg(QLatin1String(field)),
                      {value, bridge});
    }
    static QList<qint32> Bridges(int count)
    {
        // The order makes the choice repeatable. The list is shorter than `count` when the table
        // has fewer bridges, so a test that indexes it relies on the demonstration data.
        QList<qint32> bridges;
        for (const QVariantList &row :
             Db()->SelectRows(QStringLiteral("SELECT Cm_Bridge FROM Common ORDER BY Cm_Bridge LIMIT ?"), {count}))
            bridges << row.value(0).toInt();
        return bridges;
    }
    static QString Dump(TDatabase *database, const QString &sql)
    {
        // Turns a result into text that one comparison can check: cells joined by a bar, rows by a
        // line break, as in "A|5\nB|5". NULL is written out so that it differs from an empty
        // string. No rows give an empty string, and the row order is that of the query.
        QStringList lines;
        for (const QVariantList &row : database->SelectRows(sql)) {
            QStringList cells;
            for (const QVariant &cell : row)
                cells << (cell.isNull() ? QStringLiteral("NULL") : cell.toString());
            lines << cells.join(u'|');
        }
        return lines.join(u'\n');
    }
    // A bridge with two defects, each with one parameter of its own.
    static QList<qint32> TwoDefects(qint32 &bridge)
    {
        // `bridge` is an output: the lowest bridge number, to which both defects are added.
        bridge = Db()->SelectValue(QStringLiteral("SELECT MIN(Cm_Bridge) FROM Common")).toInt();
        QList<qint32> defects;
        for (const char *letter : {"A", "B"}) {
            // Both defects get the same code and differ in description and parameter name, "Дефект
            // A" with A and "Дефект B" with B, so a dump shows which one a value came from.
            Db()->ExecSQL(QStringLiteral("INSERT INTO Defect (Def_BrdNo, Def_Code, Def_Description) VALUES (?, ?, ?)"),
                          {bridge, QStringLiteral("1.1."), QStringLiteral("Дефект ") + QLatin1String(letter)});
            // Read before the next INSERT, which would replace the last row id with that of the
            // parameter.
            defects << qint32(Db()->LastInsertRowId());
            Db()->ExecSQL(QStringLiteral("INSERT INTO DefParam (DefPar_Defect, DefPar_Param, DefPar_Value, DefPar_Dim) "
                                         "VALUES (?, ?, '5', 'м')"),
                          {defects.last(), QLatin1String(letter)});
        }
        return defects;
    }
    bool OpenDefect(qint32 bridge, qint32 defect)
    {
        if (!OpenPassport(bridge, bpDefect))
            return false;
        // Finding the line in the navigator is not enough: the table that the page edits must have
        // followed it to the same defect, or a copy would take another row.
        return Form()->QueryNavDefect->Locate(QStringLiteral("Def_No"), defect)
               && Form()->Module->TblDefect->FieldByName(QStringLiteral("Def_No"))->AsInteger() == defect;
    }
    static QString BufferedParams()
    {
        // The parameters are looked up through the number of the buffered defect. A parameter left
        // behind under another number would not be listed, so this also checks the link between
        // the two tables.
        return Dump(Buffer(), QStringLiteral("SELECT DefPar_Param, DefPar_Value FROM DefParam WHERE DefPar_Defect = "
                                             "(SELECT Def_No FROM Defect) ORDER BY DefPar_No"));
    }

private Q_SLOTS:
    // Done once for the whole run, before init() first starts the program. The restarts do not
    // repeat it.
    void initTestCase() { RegisterVelmarodObjectForms(); }
    void init()
    {
        // A new home for each test also means an empty form buffer, on which
        // firstCopyMakesTheRecord() depends.
        m_home = new QTemporaryDir;
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
        QVERIFY(Start());
    }
    void cleanup()
    {
        // The program is stopped before its home is removed, because its databases lie there and
        // some systems refuse to delete open files.
        Stop();
        delete m_home;
    }

    // Copy a bridge's general data, paste them into another only into its blank lines, restart: the pasted
    // bridge keeps its filled lines, its blank ones hold the copy, and the buffer is still there for a third.
    void copyPasteIntoBlankLinesAndRestart()
    {
        const QList<qint32> bridges = Bridges(3);
        QCOMPARE(bridges.size(), 3);
        const qint32 from = bridges[0], into = bridges[1], third = bridges[2];
        SetCommon(from, "Cm_NearestPoint", QStringLiteral("Альфа"));
        SetCommon(from, "Cm_HeightSize", QStringLiteral("5,2"));
        SetCommon(into, "Cm_NearestPoint", QStringLiteral("Бета"));
        // The one blank line of the target: the paste must fill this one and leave the name and
        // the region alone.
        SetCommon(into, "Cm_HeightSize", QVariant());
        SetCommon(third, "Cm_NearestPoint", QVariant());
        // A value chosen from a list counts as filled; -1 (none chosen) as blank.
        const QList<QVariantList> regions = Db()->SelectRows(QStringLiteral("SELECT Reg_No FROM Region LIMIT 2"));
        QCOMPARE(regions.size(), 2);
        SetCommon(from, "Cm_Region", regions[0][0]);
        SetCommon(into, "Cm_Region", regions[1][0]);
        SetCommon(third, "Cm_Region", -1);

        QVERIFY(OpenPassport(from, bpCommon));
        Script({});
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        QCOMPARE(m_dialogs, QStringList{QStringLiteral("Копирование формы")});
        // The copy must be in the buffer database as soon as the command returns, before another
        // passport is opened.
        QCOMPARE(Buffer()->SelectValue(QStringLiteral("SELECT Cm_NearestPoint FROM Common")).toString(),
                 QStringLiteral("Альфа"));

        QVERIFY(OpenPassport(into, bpCommon));
        TChoices intoBlank;
        intoBlank.Blank = true;
        Script(intoBlank);
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditPasteClick));
        QCOMPARE(m_dialogs, QStringList{QStringLiteral("Вставка в форму")});
        // The checks below read the table by SQL, so what the paste left in the form has to be
        // stored first.
        Form()->CommitChanges();
        QCOMPARE(Common("Cm_NearestPoint", into).toString(), QStringLiteral("Бета"));
        QCOMPARE(Common("Cm_HeightSize", into).toString(), QStringLiteral("5,2"));
        QCOMPARE(Common("Cm_Region", into), regions[1][0]);

        // No copy is made after this restart, so whatever the third bridge receives can come only
        // from the buffer database on disk.
        Stop();
        QVERIFY(Start());
        QCOMPARE(Common("Cm_NearestPoint", into).toString(), QStringLiteral("Бета"));
        QCOMPARE(Common("Cm_HeightSize", into).toString(), QStringLiteral("5,2"));
        QVERIFY(OpenPassport(third, bpCommon));
        Script(intoBlank);
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditPasteClick));
        Form()->CommitChanges();
        QCOMPARE(Common("Cm_NearestPoint", third).toString(), QStringLiteral("Альфа"));
        // The -1 was taken as blank and gave way to the copied region, while the same paste kept
        // the real region of the second bridge.
        QCOMPARE(Common("Cm_Region", third), regions[0][0]);
    }

    // The view shows the buffer under the page's caption; its paste button pastes into the form.
    void viewTheBuffer()
    {
        const QList<qint32> bridges = Bridges(2);
        SetCommon(bridges[0], "Cm_NearestPoint", QStringLiteral("Гамма"));
        SetCommon(bridges[1], "Cm_NearestPoint", QVariant());
        QVERIFY(OpenPassport(bridges[0], bpCommon));
        Script({});
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        QVERIFY(OpenPassport(bridges[1], bpCommon));

        QString caption, shown;
        bool pasteEnabled = false;
        // The runner is entered twice, one call inside the other: first for the view, then for the
        // paste dialog that the view's button opens. The locals are captured by reference to carry
        // the findings out.
        SetModalRunner([&](QDialog *dialog) {
            auto *view = qobject_cast<TFormBufferView *>(dialog);
            if (!view) {
                // The paste dialog the view's button opens.
                auto *paste = qobject_cast<TFormEditPaste *>(dialog);
                if (!paste)
                    return int(mrCancel);
                paste->SetAllFields(true);
                // Pasting into blank lines alone is enough here, since the name of the second
                // bridge was set to NULL.
                paste->CheckBlankField->setChecked(true);
                paste->BtnOK->click();
                return paste->result();
            }
            caption = view->windowTitle();
            TDBInpListBox *box = view->DBInpListBox;
            // Takes the text of the line as the list shows it, not the field's value, so the check
            // covers what the user sees.
            shown = box->LinesSource()->GetLineText(
                box->IndexOfField(view->TableForm->FieldByName(QStringLiteral("Cm_NearestPoint"))));
            // Noted before the click, because clicking a disabled button does nothing and the
            // paste would then be missing without a reason.
            pasteEnabled = view->BtnPaste->isEnabled();
            view->BtnPaste->click();
            // Closing the view with Cancel must not undo the paste, which the last check of the
            // test confirms.
            view->BtnCancel->click();
            return view->result();
        });
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditBufferViewClick));
        QCOMPARE(caption, QStringLiteral("Содержимое буфера (Общие сведения)"));
        QCOMPARE(shown, QStringLiteral("Гамма"));
        QVERIFY(pasteEnabled);
        Form()->CommitChanges();
        QCOMPARE(Common("Cm_NearestPoint", bridges[1]).toString(), QStringLiteral("Гамма"));
    }

    // The road-kind tool offers in the buffer what the passport offers for the same road category.
    void bufferRoadKindsFollowTheCategory()
    {
        const QList<qint32> bridges = Bridges(1);
        // A new buffer record starts with category 1, so finding 4 in the buffer below shows that
        // the value was really copied.
        SetCommon(bridges[0], "Cm_WayCategory", 4);
        SetCommon(bridges[0], "Cm_WayType", 1);
        QVERIFY(OpenPassport(bridges[0], bpCommon));
        Script({});
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        QCOMPARE(Buffer()->SelectValue(QStringLiteral("SELECT Cm_WayCategory FROM Common")).toInt(), 4);
        // One script for the pickers and the buffer window: the picker's rows go to `sink`.
        QStringList passport, buffer;
        // Points to the list being filled. It starts with the passport's, because the page's own
        // picker is opened first.
        QStringList *sink = &passport;
        // Goes to the road kind and starts its tool. The picker opens inside this call, so its
        // rows have been gathered when it returns.
        const auto pick = [](TDBInpListBox *box) {
            box->GoToField(box->DataSet()->FieldByName(QStringLiteral("Look_WayType")));
            box->CallFieldTools();
        };
        SetModalRunner([&](QDialog *dialog) {
            if (auto *picker = qobject_cast<TFormEditLookupField *>(dialog)) {
                for (int i = 0; i < picker->DBLookupListBox->count(); ++i)
                    *sink << picker->DBLookupListBox->item(i)->text();
            } else if (auto *view = qobject_cast<TFormBufferView *>(dialog)) {
                // Switched before the tool is called, since the picker re-enters this same runner
                // and writes to `sink` at once.
                sink = &buffer;
                pick(view->DBInpListBox);
            }
            return int(mrCancel);
        });
        pick(Form()->PageEditor(bpCommon));
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditBufferViewClick));
        QVERIFY(!passport.isEmpty());
        QCOMPARE(buffer, passport);
        const int kinds =
            ModuleDatabase()->DbSystemTables()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM WayType")).toInt();
        // Two unfiltered lists would be equal as well. Having fewer rows than the whole table
        // proves that the category did narrow the choice.
        QVERIFY2(passport.size() < kinds, qPrintable(passport.join(u',')));
    }

    // The first copy makes the buffer record: lookup keys -1, the road's category and kind 1. Copying only an
    // empty current line without blanks leaves it so.
    void firstCopyMakesTheRecord()
    {
        const qint32 bridge = Bridges(1).value(0);
        SetCommon(bridge, "Cm_NearestPoint", QVariant());
        // The copy must start without a table, or the values checked below could be those of an
        // older record.
        QVERIFY(!Buffer()->TableExists(QStringLiteral("Common")));
        QVERIFY(OpenPassport(bridge, bpCommon));
        GoToField(bpCommon, "Cm_NearestPoint");
        TChoices current;
        // The current line is blank and blanks are not copied, so nothing is carried over and the
        // record shows its starting values alone.
        current.AllFields = false;
        Script(current);
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        // In the order of the columns: region and owner -1, category and kind 1, the two other
        // list fields -1, and the name NULL because its blank was not copied.
        QCOMPARE(Dump(Buffer(), QStringLiteral("SELECT Cm_Region, Cm_Owner, Cm_WayCategory, Cm_WayType, "
                                               "Cm_MarkPresent, Cm_ProjectLoads, Cm_NearestPoint FROM Common")),
                 QStringLiteral("-1|-1|1|1|-1|-1|NULL"));
    }

    // A paste from a buffer filled in another database leaves the region and the owner as they are, and says so.
    void pasteFromAnotherDatabase()
    {
        const QList<qint32> bridges = Bridges(2);
        const QList<QVariantList> regions = Db()->SelectRows(QStringLiteral("SELECT Reg_No FROM Region LIMIT 2"));
        const QList<QVariantList> owners = Db()->SelectRows(QStringLiteral("SELECT Own_No FROM Owner LIMIT 2"));
        // Two different regions and owners are needed: with equal ones, a wrongly pasted value
        // would look like an untouched one.
        QVERIFY(regions.size() == 2 && owners.size() == 2);
        SetCommon(bridges[0], "Cm_Region", regions[0][0]);
        SetCommon(bridges[0], "Cm_Owner", owners[0][0]);
        SetCommon(bridges[0], "Cm_NearestPoint", QStringLiteral("Дельта"));
        SetCommon(bridges[1], "Cm_Region", regions[1][0]);
        SetCommon(bridges[1], "Cm_Owner", owners[1][0]);
        QVERIFY(OpenPassport(bridges[0], bpCommon));
        Script({});
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        // As if the copy had been made in another database.
        Buffer()->ExecSQL(QStringLiteral("UPDATE BufferSource SET Buf_Database = Buf_Database + 1"));

        QVERIFY(OpenPassport(bridges[1], bpCommon));
        TAnswerer answerer;
        Script({});
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditPasteClick));
        Form()->CommitChanges();
        // The rest of the form is still pasted; the foreign source holds back the region and the
        // owner.
        QCOMPARE(Common("Cm_NearestPoint", bridges[1]).toString(), QStringLiteral("Дельта"));
        QCOMPARE(Common("Cm_Region", bridges[1]), regions[1][0]);
        QCOMPARE(Common("Cm_Owner", bridges[1]), owners[1][0]);
        // One message covers both fields. Its entry holds the text and the window caption,
        // separated by bars.
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY2(answerer.Asked[0].contains(QStringLiteral("район"))
                     && answerer.Asked[0].contains(QStringLiteral("Эксплуатирующая организация"))
                     && answerer.Asked[0].contains(QStringLiteral("|Вставка в форму|")),
                 qPrintable(answerer.Asked[0]));
    }

    // A buffer table with other columns than the page's table is made again, and the lost record is told.
    void changedBufferTableIsRemade()
    {
        // The program started by init() is stopped first, so that the buffer database can be
        // prepared while nothing else has it open.
        Stop();
        {
            // The inner block ends the life of this connection before the program starts again on
            // the same database.
            TDatabase old(QStringLiteral("OldBuffer"), QStringLiteral("formdb.sqlite"));
            old.Open(m_home->filePath(QStringLiteral("FormDB")), true);
            // Cm_Gone is not a column of the page's table, and the row gives the program a record
            // to lose.
            old.ExecScript(QStringLiteral("CREATE TABLE Common (Cm_Bridge INTEGER PRIMARY KEY, Cm_Gone TEXT);"
                                          "INSERT INTO Common VALUES (1, 'старое');"));
        }
        QVERIFY(Start());
        QVERIFY(OpenPassport(Bridges(1).value(0), bpCommon));
        TAnswerer answerer;
        Script({});
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        // The expected text comes from the program's own function, so this checks that the message
        // appears exactly once and under which caption, not how it is worded.
        QCOMPARE(answerer.Asked,
                 QStringList{BufferTableRemadeText(QStringLiteral("Common")) + QStringLiteral("|Буфер формы|30")});
        // The lists are compared whole, so the order of the columns must match too. The single row
        // counted next is the new copy, with the old record gone.
        QCOMPARE(Buffer()->ColumnNames(QStringLiteral("Common")), Db()->ColumnNames(QStringLiteral("Common")));
        QCOMPARE(Buffer()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Common")).toInt(), 1);
    }

    // A defect copied with "Добавлять" keeps the parameters already buffered; "Заменять" replaces them.
    void defectCopyAddsParameters()
    {
        qint32 bridge = 0;
        const QList<qint32> defects = TwoDefects(bridge);
        QVERIFY(OpenDefect(bridge, defects[0]));
        TChoices replace;
        replace.Code = true;
        replace.Params = true;
        Script(replace);
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        QCOMPARE(m_dialogs, QStringList{QStringLiteral("Копирование дефекта")});
        QCOMPARE(BufferedParams(), QStringLiteral("A|5"));
        QCOMPARE(Buffer()->SelectValue(QStringLiteral("SELECT Def_Description FROM Defect")).toString(),
                 QStringLiteral("Дефект A"));

        QVERIFY(OpenDefect(bridge, defects[1]));
        TChoices adding = replace;
        // The second copy replaces the buffered defect but not its parameters: A stays from the
        // first copy and B joins it.
        adding.Adding = true;
        Script(adding);
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        QCOMPARE(BufferedParams(), QStringLiteral("A|5\nB|5"));

        // The same defect is copied again, now replacing: "A|5\nB|5" shrinks to "B|5", with B
        // neither doubled nor lost.
        Script(replace);
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        QCOMPARE(BufferedParams(), QStringLiteral("B|5"));
    }

    // The pasted code and lines are stored whether or not the parameters go with them.
    void defectPasteStoresTheRow_data()
    {
        QTest::addColumn<bool>("params");
        QTest::addColumn<QString>("storedParams");
        // The second value is what the target ends with: its own B when the parameters stay
        // behind, A in place of B when they are pasted with replacement.
        QTest::newRow("without the parameters") << false << "B";
        QTest::newRow("with the parameters") << true << "A";
    }
    void defectPasteStoresTheRow()
    {
        QFETCH(bool, params);
        QFETCH(QString, storedParams);
        qint32 bridge = 0;
        const QList<qint32> defects = TwoDefects(bridge);
        // Both defects start with the code "1.1.", so without this change a pasted code could not
        // be told from the target's own.
        Db()->ExecSQL(QStringLiteral("UPDATE Defect SET Def_Code = '1.3.1.' WHERE Def_No = ?"), {defects[0]});
        QVERIFY(OpenDefect(bridge, defects[0]));
        TChoices choices;
        choices.Code = true;
        choices.Params = true;
        Script(choices);
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        QVERIFY(OpenDefect(bridge, defects[1]));
        // The copy took the parameters in both cases, so the buffer holds A each time and the
        // paste dialog alone makes the difference.
        choices.Params = params;
        Script(choices);
        TAnswerer answerer;
        // Holds a Yes ready for a question asked during the paste.
        answerer.Answers = {IDYES};
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditPasteClick));
        QCOMPARE(Dump(Db(),
                      QStringLiteral("SELECT Def_Code, Def_Description FROM Defect WHERE Def_No = %1").arg(defects[1])),
                 QStringLiteral("1.3.1.|Дефект A"));
        QCOMPARE(
            Dump(Db(), QStringLiteral("SELECT DefPar_Param FROM DefParam WHERE DefPar_Defect = %1").arg(defects[1])),
            storedParams);
        // The row must have been posted, not left open for editing with its values waiting in the
        // form.
        QVERIFY(!Form()->Module->TblDefect->Editing());
    }

    // A defect paste writes the row and its parameters together.
    void defectPasteWithParameters()
    {
        qint32 bridge = 0;
        const QList<qint32> defects = TwoDefects(bridge);
        QVERIFY(OpenDefect(bridge, defects[0]));
        TChoices choices;
        choices.Code = true;
        choices.Params = true;
        Script(choices);
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        QVERIFY(OpenDefect(bridge, defects[1]));
        TAnswerer answerer;
        answerer.Answers = {IDYES};
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditPasteClick));
        QCOMPARE(Db()->SelectValue(QStringLiteral("SELECT Def_Description FROM Defect WHERE Def_No = ?"), {defects[1]})
                     .toString(),
                 QStringLiteral("Дефект A"));
        // The target had B before. A alone, and not B followed by A, shows that the old parameters
        // were removed.
        QCOMPARE(Dump(Db(), QStringLiteral("SELECT DefPar_Param FROM DefParam WHERE DefPar_Defect = %1 ORDER BY "
                                           "DefPar_No")
                                .arg(defects[1])),
                 QStringLiteral("A"));
        QVERIFY(!Form()->Module->TblDefect->Editing());
    }

    // The copy and paste dialogs are wide enough for their captions in the title bar.
    void dialogCaptionsWhole_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("form copy") << 0;
        QTest::newRow("form paste") << 1;
        QTest::newRow("defect copy") << 2;
        QTest::newRow("defect paste") << 3;
    }
    void dialogCaptionsWhole()
    {
        QFETCH(int, kind);
        std::unique_ptr<TFormEditAny> dialog;
        switch (kind) {
        case 0:
            dialog = std::make_unique<TFormEditCopy>(nullptr);
            break;
        case 1:
            dialog = std::make_unique<TFormEditPaste>(nullptr);
            break;
        case 2:
            dialog = std::make_unique<TFormDefCopy>(nullptr);
            break;
        // Stands for kind 3, the last of the data rows.
        default:
            dialog = std::make_unique<TFormDefPaste>(nullptr);
            break;
        }
        // The size is meaningful once the window has been shown and laid out; before that, width()
        // may be a default.
        dialog->show();
        QFont bold = dialog->font();
        bold.setBold(true);
        // The caption beside the window's icon and its three buttons.
        const int needed = QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 4 * 32;
        QVERIFY2(dialog->width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(dialog->width()).arg(needed)));
    }

    // At 1024 x 768 the copy, paste and view windows of a page's buffer, opened by the commands, show their
    // buttons' texts whole and are wide enough for their captions.
    void bufferWindowTextsWhole_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("general data") << int(bpCommon);
        QTest::newRow("spans") << int(bpBuilding);
        QTest::newRow("defects") << int(bpDefect);
    }
    void bufferWindowTextsWhole()
    {
        QFETCH(int, page);
        Main()->resize(1024, 768);
        QVERIFY(OpenPassport(Bridges(1)[0], page));
        QStringList shown;
        QStringList cut;
        // The runner takes the place of the usual modal loop, so it must show the window and
        // handle events itself before anything can be measured.
        SetModalRunner([&](QDialog *dialog) {
            dialog->show();
            QCoreApplication::processEvents();
            shown << dialog->objectName();
            QFont bold = dialog->font();
            bold.setBold(true);
            // The caption beside the window's icon and its three buttons.
            if (dialog->width() < QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 4 * 32)
                cut << dialog->windowTitle();
            // Covers check boxes and radio buttons as well as push buttons. Hidden ones are
            // skipped because their size may not be laid out, and those without text have nothing
            // to cut. A width below the size hint counts as cut text.
            for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
                if (button->isVisible() && !button->text().isEmpty() && button->width() < button->sizeHint().width())
                    cut << button->text();
            dialog->done(mrCancel);
            return dialog->result();
        });
        // The runner cancels the copy, so the next two commands run without a finished copy behind
        // them. Both must open their windows all the same, which makes three.
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditPasteClick));
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditBufferViewClick));
        QCOMPARE(shown.size(), 3);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'|')));
    }

    // A failure in the middle of a defect paste changes no table, and AutoPost is as it was.
    void defectPasteFailureChangesNothing()
    {
        qint32 bridge = 0;
        const QList<qint32> defects = TwoDefects(bridge);
        QVERIFY(OpenDefect(bridge, defects[0]));
        TChoices choices;
        choices.Code = true;
        choices.Params = true;
        Script(choices);
        QVERIFY(Run(Main(), &TFormAnyOpen::ItemFormEditCopyClick));
        QVERIFY(OpenDefect(bridge, defects[1]));
        // Added after the defects were inserted, because from here on each new parameter row is
        // refused. The paste then fails in its parameter part, where the defect row could already
        // have been changed.
        Db()->ExecScript(QStringLiteral("CREATE TRIGGER FailParam BEFORE INSERT ON DefParam "
                                        "BEGIN SELECT RAISE(ABORT, 'сбой записи'); END;"));
        const QString sql = QStringLiteral("SELECT * FROM Defect ORDER BY Def_No");
        const QString params = QStringLiteral("SELECT * FROM DefParam ORDER BY DefPar_No");
        const QString state = QStringLiteral("SELECT * FROM State ORDER BY St_Bridge");
        // Whole tables are compared, so a change to another defect or to the State table would be
        // noticed as well.
        const QString before = Dump(Db(), sql) + Dump(Db(), params) + Dump(Db(), state);
        // The opposite of what Start() sets. A paste that switched it on for its own work and did
        // not put it back after the failure would be caught.
        GetConfig()->SetAutoPost(false);
        TAnswerer answerer;
        answerer.Answers = {IDYES};
        bool failed = false;
        try {
            // Called directly, since the exception is the expected outcome here and Run() would
            // log it as a warning.
            Main()->ItemFormEditPasteClick();
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(Dump(Db(), sql) + Dump(Db(), params) + Dump(Db(), state), before);
        QVERIFY(!GetConfig()->AutoPost());
        QVERIFY(!Form()->Module->TblDefect->Editing());
        // Besides the stored rows, the record held by the form must be back to the target's own
        // text, or the next save could still write the pasted one.
        QCOMPARE(Form()->Module->TblDefect->FieldByName(QStringLiteral("Def_Description"))->AsString(),
                 QStringLiteral("Дефект B"));
    }
};

QTEST_MAIN(TestFormBuffer)
#include "test_form_buffer.moc"
