/*
 * Drives the field dialogs and their helper functions as a user would, with typed keys, clicks and
 * list selections, and checks the widgets, the return values and the stored data. Fixtures build
 * the input first: temporary SQLite databases for field help and standard values, in-memory tables
 * for the lookup picker. Dialogs that open modally are handled by a callback given to
 * SetModalRunner, which has to be set before the call that opens the dialog. That callback is
 * shared state, so it is cleared after each test. Most checks are table-driven, with a _data slot
 * giving the rows to the test slot of the same name.
 */
#include "framework/controls/my_list_box.h"
#include "framework/dialogs/form_edit_lookup_field.h"
#include "framework/dialogs/form_field_help.h"
#include "framework/dialogs/form_set_field_value.h"
#include "framework/dialogs/form_valid_chars.h"
#include "framework/dialogs/frm_edit_date.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/modal.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the whole script as UTF-8 text. A script that cannot be opened ends the test program
// through qFatal, so no test runs against a half-built database.
QString ReadSchema(const char *file)
{
    // VELMAROD_SCHEMA_DIR has to be a string literal supplied by the build, because it is joined
    // to "/system/" at compile time.
    QFile schema(QStringLiteral(VELMAROD_SCHEMA_DIR "/system/") + QLatin1String(file));
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("missing schema file %s", file);
    return QString::fromUtf8(schema.readAll());
}

// A system database with the real description, value-list and yes/no tables.
struct TSystemDb
{
    // Creates the database file in the temporary folder and runs both schema scripts. The name
    // PSystemDB is the one the tests later pass to the dialogs, so the two must stay the same.
    TSystemDb()
        : Db(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"))
    {
        Db.Open(Dir.path(), true);
        Db.ExecScript(ReadSchema("10_fields.sql"));
        Db.ExecScript(ReadSchema("20_dictionaries.sql"));
    }
    // Declared before Db so that it is destroyed after it: the database object goes first, and
    // then the folder with its file is removed.
    QTemporaryDir Dir;
    TDatabase Db;
};

// Sends each character as a typed key.
void Type(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        // The key code is a rough class and the event text carries the real character. For
        // example, both "b" and "я" go out as Key_A with their own text, while a tab would go out
        // with key 0. Blank and carriage return get their true codes, so a widget may test either
        // the code or the text.
        const int key = c == u' ' ? Qt::Key_Space : c == u'\r' ? Qt::Key_Return : c.isLetterOrNumber() ? Qt::Key_A : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Builds an expected set from visible text plus character codes that are awkward to write in a
// string, such as 9, 13 and 10.
CharSetBytes SetOf(const QString &ordinary, const QList<int> &codes)
{
    CharSetBytes set = TextToCharSet(ordinary);
    for (int code : codes)
        set.Include(code);
    return set;
}

// Materials to choose from and one bridge whose material is a lookup line.
struct TLookupFixture
{
    // The defaults give three materials and a bridge pointing at key 2. Passing false leaves the
    // list empty, and a null QVariant gives a bridge without a material.
    explicit TLookupFixture(bool withMaterials = true, const QVariant &bridgeMaterial = 2)
    {
        Materials.AddFieldDef(QStringLiteral("Mat_Id"), ftInteger);
        Materials.AddFieldDef(QStringLiteral("Mat_Name"), ftString, 20);
        Materials.Open();
        if (withMaterials) {
            // The names are char16_t literals, which is why they are turned into strings with
            // fromUtf16 below.
            for (const auto &[id, name] :
                 {std::pair(1, u"Металл"), std::pair(2, u"Железобетон"), std::pair(3, u"Дерево")}) {
                Materials.Append();
                Materials.FieldByName(QStringLiteral("Mat_Id"))->SetAsInteger(id);
                Materials.FieldByName(QStringLiteral("Mat_Name"))->SetAsString(QString::fromUtf16(name));
                Materials.Post();
            }
            // Appending leaves the cursor at the last material, so it is put back to the first row
            // before the lookup uses the table.
            Materials.First();
        }
        Bridges.AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_MatId")));
        auto lookup = std::make_unique<TStringField>(QStringLiteral("Brd_Mat"), 20, fkLookup);
        lookup->KeyFields = QStringLiteral("Brd_MatId");
        // The lookup field keeps the address of Materials. Materials is declared before Bridges
        // and is therefore destroyed after the table that owns the field.
        lookup->LookupDataSet = &Materials;
        lookup->LookupKeyFields = QStringLiteral("Mat_Id");
        lookup->LookupResultField = QStringLiteral("Mat_Name");
        // The label carries the "[...]" marker on purpose: the picker is expected to show
        // "Материал пролёта" without it.
        lookup->SetDisplayLabel(QStringLiteral("Материал [...] пролёта"));
        // Ownership moves to Bridges. The raw pointer kept in Lookup is valid as long as the table
        // holds the field.
        Lookup = Bridges.AddField(std::move(lookup));
        Bridges.Open();
        Bridges.Append();
        Bridges.FieldByName(QStringLiteral("Brd_MatId"))->SetValue(bridgeMaterial);
        Bridges.Post();
    }
    TMemTable Materials;
    TMemTable Bridges;
    TField *Lookup = nullptr;
};

// Descriptions of two tables, one name in both, and a working database that
// holds only the first table.
struct THelpFixture
{
    // Sys is declared before Work and Dialog, so the schema tables already exist when this body
    // inserts rows. The dialog is created last, after both databases are filled, because
    // OpenDatabase reads what is there at that moment.
    THelpFixture()
        : Work(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"))
    {
        // The rows are inserted out of order on purpose: EditDate of table 2 comes first and
        // Cm_Sub last. Sorted by Fld_TableNo and Fld_Order they run Brd_Title, NotField, Brd_Len,
        // Brd_Date, EditDate, Cm_Sub, EditDate, which is the order the navigation test expects.
        // Brd_Len is the one row with a help context other than 0. Changing a number, title or
        // indent here changes expected captions in several tests.
        Sys.Db.ExecScript(
            QStringLiteral("INSERT INTO \"$TABLES\" VALUES (1, 'Bridge'), (2, 'Common');"
                           "INSERT INTO YesOrNo VALUES (1, 'Да'), (2, 'Нет');"
                           "INSERT INTO \"$FIELDS\" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_Type,"
                           " Fld_IsPrint, Fld_IsFillAlways, Fld_HelpContext, Fld_HelpText) VALUES"
                           " (2, 2, 'EditDate', '2', 'Дата изменения общих сведений', 'DATE 4', 1, 2, 0, 'Общие'),"
                           " (1, 1, 'Brd_Title', '1', 'Название', 'ALPHA 50', 1, 1, 0, 'Справка о названии'),"
                           " (1, 2, 'NotField', '2', 'Размеры', 'Вычислимое поле', 0, 0, 0, NULL),"
                           " (1, 3, 'Brd_Len', '2а', '  длина', 'NUMBER 8', 1, 2, 777, NULL),"
                           " (1, 4, 'Brd_Date', '3', 'Дата', 'DATE 4', 1, 2, 0, NULL),"
                           " (1, 5, 'EditDate', '4', 'Дата изменения моста', 'DATE 4', 1, 2, 0, 'Мост'),"
                           " (2, 1, 'Cm_Sub', '1а', '  подстрока', 'ALPHA 10', 1, 2, 0, NULL);"));
        Work.Open(WorkDir.path(), true);
        // Common is deliberately not created, so its fields are reported as belonging to a
        // temporary table.
        Work.ExecSQL(QStringLiteral("CREATE TABLE Bridge (Brd_No INTEGER)"));
        Dialog = std::make_unique<TFormFieldHelp>();
        Dialog->OpenDatabase(QStringLiteral("PSystemDB"));
    }
    ~THelpFixture()
    {
        // The dialog is destroyed while both databases still exist, since its dataset reads from
        // them.
        Dialog.reset();
        SetModalRunner({});
    }
    // Reads a field of the dialog's current record, so the answer depends on the last LocateField
    // call or navigation key.
    QString Field(const char *name) const
    {
        return Dialog->QueryHelp->FieldByName(QString::fromLatin1(name))->AsString();
    }
    // Reads the value straight from the database, past the dialog's dataset, and so shows whether
    // an edit was really posted. The column name is quoted into the SQL because an identifier
    // cannot be a bound parameter. Table number and field name are both needed, as EditDate exists
    // in two tables.
    QVariant Stored(int tableNo, const QString &fieldName, const QString &column)
    {
        return Sys.Db.SelectValue(QStringLiteral("SELECT %1 FROM \"$FIELDS\" WHERE Fld_TableNo = ? AND Fld_Name = ?")
                                      .arg(QuoteIdentifier(column)),
                                  {tableNo, fieldName});
    }
    bool LineDisabled(const char *fieldName) const
    {
        // The line is found through its field and not by a fixed position, so reordering the list
        // does not break the tests.
        const TField *field = Dialog->QueryHelp->FieldByName(QString::fromLatin1(fieldName));
        return Dialog->DBInpListBoxSetup->IsLineDisabled(Dialog->DBInpListBoxSetup->IndexOfField(field));
    }

    TSystemDb Sys;
    QTemporaryDir WorkDir;
    TDatabase Work;
    std::unique_ptr<TFormFieldHelp> Dialog;
};

} // namespace

// Each private slot is a test that Qt Test calls by itself, and a slot ending in _data fills the
// rows for its namesake. The test slot runs once per row, with fresh fixtures and dialogs each
// time, so rows do not depend on one another.
class TestFieldDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after a test even when a failed check has returned early. Without it a
    // callback holding references to locals of a finished test could run in the next one.
    void cleanup() { SetModalRunner({}); }

    // ---- Valid characters ----

    void memoTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("beeps");
        // The second "a" is refused with a beep. "b" goes behind "a" and "1" in front of both,
        // giving "1ab" with one beep.
        QTest::newRow("code order, no repeats") << QStringLiteral("aab1") << QStringLiteral("1ab") << 1;
        QTest::newRow("blank and line break only beep") << QStringLiteral("b \ra") << QStringLiteral("ab") << 2;
        // Windows-1251 order: z (7A) < Ё (A8) < А (C0) < е (E5), unlike the Unicode order of Ё.
        QTest::newRow("code page order") << QStringLiteral("еАzЁ") << QStringLiteral("zЁАе") << 0;
    }
    void memoTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, beeps);
        TValidateCharMemo memo;
        Type(&memo, typed);
        QCOMPARE(memo.toPlainText(), text);
        QCOMPARE(memo.BeepCount(), beeps);
    }

    // A character already in the memo is not inserted again. The caret goes right behind the
    // existing one instead: for "a" in "abc" that is position 1, although the caret stood at 3.
    void memoTypedDuplicateMovesCaret()
    {
        TValidateCharMemo memo;
        Type(&memo, QStringLiteral("abc"));
        Type(&memo, QStringLiteral("a"));
        QCOMPARE(memo.textCursor().position(), 1);
        QCOMPARE(memo.toPlainText(), QStringLiteral("abc"));
    }

    void memoPasteInsertsOrdinaryCharacters()
    {
        TValidateCharMemo memo;
        Type(&memo, QStringLiteral("by"));
        // The memo holds "by". Of the pasted text, "z" and "x" are new, "y" is already there, and
        // the blank and the tab are dropped. Unlike typing, pasting does all this without a beep.
        QGuiApplication::clipboard()->setText(QStringLiteral("z y\tx"));
        memo.paste();
        QCOMPARE(memo.toPlainText(), QStringLiteral("bxyz"));
        QCOMPARE(memo.BeepCount(), 0);
        // Behind the last ordinary character of the pasted text.
        QCOMPARE(memo.textCursor().position(), 2);

        // Pasting over a selection first removes the selected characters, so nothing of "bxyz" is
        // left and the repeated "q" is taken once.
        memo.selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("q q"));
        memo.paste();
        QCOMPARE(memo.toPlainText(), QStringLiteral("q"));
    }

    // The rows fix how carriage return and line feed pair up. Code 13 decides whether ENTER is
    // ticked, and a ticked ENTER gives back both 13 and 10. A set holding 10 alone shows no tick,
    // so the 10 is gone after the round trip.
    void charSetWithSpecials_data()
    {
        QTest::addColumn<QString>("ordinary");
        QTest::addColumn<QList<int>>("specials");
        QTest::addColumn<QList<bool>>("ticks"); // Tab, blank, ENTER
        QTest::addColumn<QList<int>>("back");   // the specials GetCharSet gives
        QTest::newRow("all three") << QStringLiteral("ab") << QList<int>{9, 32, 13, 10} << QList<bool>{true, true, true}
                                   << QList<int>{9, 32, 13, 10};
        QTest::newRow("carriage return gives line feed too")
            << QStringLiteral("1") << QList<int>{13} << QList<bool>{false, false, true} << QList<int>{13, 10};
        QTest::newRow("line feed alone is no ENTER")
            << QStringLiteral("я") << QList<int>{10} << QList<bool>{false, false, false} << QList<int>{};
        QTest::newRow("blank only") << QString() << QList<int>{32} << QList<bool>{false, true, false} << QList<int>{32};
    }
    void charSetWithSpecials()
    {
        QFETCH(QString, ordinary);
        QFETCH(QList<int>, specials);
        QFETCH(QList<bool>, ticks);
        QFETCH(QList<int>, back);
        TFormValidChars form;
        form.SetCharSet(SetOf(ordinary, specials));
        // Special characters are kept out of the memo and appear as ticks in the list.
        QCOMPARE(form.Memo1->toPlainText(), ordinary);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(form.CheckListBoxSpecial->item(i)->checkState() == Qt::Checked, ticks[i]);
        QCOMPARE(form.GetCharSet(), SetOf(ordinary, back));
    }

    void addItemsInsertTheirLetters()
    {
        TFormValidChars form;
        form.ItemAddRussian->trigger();
        // 33 Russian letters in two cases make 66. The English item adds 2 × 26 = 52 and the
        // digits add 10.
        QCOMPARE(form.Memo1->toPlainText().size(), 66);
        form.ItemAddEnglish->trigger();
        form.ItemAddDigits->trigger();
        QCOMPARE(form.Memo1->toPlainText().size(), 66 + 52 + 10);
        // The digits were added last but stand first, which shows that the items insert by
        // character code and do not append.
        QVERIFY(form.Memo1->toPlainText().startsWith(QStringLiteral("0123456789AB")));
        QCOMPARE(form.Memo1->BeepCount(), 0);
        // Adding the digits a second time leaves the length at 128, because each of them is
        // already present.
        form.ItemAddDigits->trigger();
        QCOMPARE(form.Memo1->toPlainText().size(), 66 + 52 + 10);
    }

    // ---- Numbered list box ----

    void listBoxShowsOneListAtATime()
    {
        TMyListBox box;
        // The narrow width matters: it forces the long text below to wrap, and the test then
        // expects that item to be taller than the short one.
        box.resize(160, 300);
        QCOMPARE(box.ListIndex(), -1);
        QCOMPARE(box.NumberWidth(), 30);
        QCOMPARE(box.ItemHeight(), 26);
        const int first = box.AddList();
        box.AddItem(first, QStringLiteral("коротко"));
        box.AddItem(first, QStringLiteral("длинный текст, который не помещается в одну строку списка и переносится"));
        const int second = box.AddList();
        box.AddItem(second, QStringLiteral("один"));

        box.ShowList(first);
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.currentRow(), 0);
        QVERIFY(box.ListItem(first, 0)->Height > 0);
        QVERIFY(box.ListItem(first, 1)->Height > box.ListItem(first, 0)->Height);

        box.setCurrentRow(1);
        box.ShowList(first); // already shown: nothing changes
        QCOMPARE(box.currentRow(), 1);
        // Only lists 0 and 1 exist. An index outside them is ignored and the list on show stays,
        // so callers get no error for a wrong index.
        box.ShowList(5);
        QCOMPARE(box.ListIndex(), first);
        box.ShowList(second);
        QCOMPARE(box.count(), 1);
        QCOMPARE(box.SelectedText(), QStringLiteral("один"));
    }

    // ---- Standard values ----

    void valueTextCut_data()
    {
        QTest::addColumn<int>("maxSize");
        QTest::addColumn<int>("length");
        QTest::newRow("10 cuts 25") << 10 << 10;
        QTest::newRow("0 keeps all") << 0 << 25;
        QTest::newRow("below 0 keeps all") << -1 << 25;
        QTest::newRow("above the length") << 30 << 25;
    }
    void valueTextCut()
    {
        QFETCH(int, maxSize);
        QFETCH(int, length);
        // 25 letters, "a" to "y". With a limit of 10 the result is "abcdefghij"; a limit of 0,
        // below 0 or above 25 returns the text whole.
        const QString text = QStringLiteral("abcdefghijklmnopqrstuvwxy");
        QCOMPARE(CutValueText(text, maxSize), text.left(length));
    }

    // Groups and texts are matched by group number, not by position. The group with a NULL number
    // is left out, and so is the text of group 7, which has no group row. Group 1 stays in the
    // list although it has no texts, so the group indexes here equal the numbers 0 to 2.
    void valueGroupsPairByNumber()
    {
        TSystemDb sys;
        sys.Db.ExecScript(
            QStringLiteral("INSERT INTO \"$GrpItem\" VALUES (0, 'Первая', 10), (1, 'Пустая', 0), (2, 'Третья', 0),"
                           " (NULL, 'Без номера', 5);"
                           "INSERT INTO \"$FldItem\" VALUES (0, 2, 'abcdefghijklmnopqrstuvwxy'), (0, 1, 'первый'),"
                           " (2, 1, 'третья группа'), (7, 1, 'без группы');"));
        TFormSetFieldValue form;
        form.LoadFromDatabase(QStringLiteral("PSystemDB"));
        QCOMPARE(form.GetGroupCount(), 3);
        // The texts come in the order of their second column, not of insertion, and are kept in
        // full length here.
        QCOMPARE(form.Groups()[0].Texts,
                 QStringList({QStringLiteral("первый"), QStringLiteral("abcdefghijklmnopqrstuvwxy")}));
        QVERIFY(form.Groups()[1].Texts.isEmpty());
        QCOMPARE(form.Groups()[2].Texts, QStringList{QStringLiteral("третья группа")});

        form.SelectGroup(0);
        form.ListBox->setCurrentRow(1);
        // The limit of 10 from the group row is applied when the value is fetched, cutting 25
        // letters to 10. Group 2 has limit 0, so its 13-character text comes back whole.
        QCOMPARE(form.GetValueText(), QStringLiteral("abcdefghij"));
        form.SelectGroup(2);
        QCOMPARE(form.LabelTitle->text(), QStringLiteral("Третья"));
        QCOMPARE(form.GetValueText(), QStringLiteral("третья группа"));
        form.SelectGroup(1);
        QCOMPARE(form.GetValueText(), QString());
        QVERIFY(form.ReplaceText());
        form.RadioAddText->setChecked(true);
        QVERIFY(!form.ReplaceText());
    }

    void valueListOkAndInstance()
    {
        TFormSetFieldValue form;
        form.SetCanChoose(false);
        QVERIFY(!form.BtnOK->isEnabled());
        form.SetCanChoose(true);
        QVERIFY(form.CanChoose());
        // The shared instance pointer is expected to be null before any form has been set.
        QVERIFY(!FormSetFieldValue());
        SetFormSetFieldValue(&form);
        QCOMPARE(FormSetFieldValue(), &form);
        // The form is a local object, so the shared pointer is cleared before the form is
        // destroyed.
        SetFormSetFieldValue(nullptr);
    }

    // ---- Date ----

    void dateMonthAndYear_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("month");
        QTest::addColumn<QDate>("result");
        // A day that the new month lacks becomes the 1st of that month, not its last day: 31
        // January moved to February gives 1 February.
        QTest::newRow("31st into February") << QDate(2023, 1, 31) << 2 << QDate(2023, 2, 1);
        QTest::newRow("31st into April") << QDate(2023, 3, 31) << 4 << QDate(2023, 4, 1);
        QTest::newRow("a day every month has") << QDate(2023, 3, 28) << 2 << QDate(2023, 2, 28);
        QTest::newRow("29th into a leap February") << QDate(2024, 1, 29) << 2 << QDate(2024, 2, 29);
    }
    void dateMonthAndYear()
    {
        QFETCH(QDate, date);
        QFETCH(int, month);
        QFETCH(QDate, result);
        TFrmEditDate dialog;
        dialog.SetDate(date);
        // The combo box counts from 0, so month 2 is index 1. The handler is then called directly,
        // and the test does not rely on which combo box signal is connected to it.
        dialog.ComboBoxMonth->setCurrentIndex(month - 1);
        dialog.ComboBoxMonthChange();
        QCOMPARE(dialog.GetDate(), result);
        QCOMPARE(dialog.EditYear->text(), QString::number(result.year()));
    }

    void yearSteps_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("stepped");
        // StepYear moves by one and stops at the ends of the range 0 to 9999. It does let 1 step
        // down to 0; turning that 0 into 1 is left to the year edit, which dateDialogYearEdit
        // checks.
        QTest::newRow("up") << 2024 << true << 2025;
        QTest::newRow("9998 up") << 9998 << true << 9999;
        QTest::newRow("9999 stays") << 9999 << true << 9999;
        QTest::newRow("down") << 2024 << false << 2023;
        QTest::newRow("1 down") << 1 << false << 0;
        QTest::newRow("0 stays") << 0 << false << 0;
    }
    void yearSteps()
    {
        QFETCH(int, year);
        QFETCH(bool, up);
        QFETCH(int, stepped);
        QCOMPARE(StepYear(year, up), stepped);
    }

    void dateDialogYearEdit()
    {
        TFrmEditDate dialog;
        QCOMPARE(dialog.Calendar->firstDayOfWeek(), Qt::Monday);
        dialog.SetDate(QDate(9999, 5, 5));
        dialog.UpDownYear->BtnNext->click();
        QCOMPARE(dialog.GetDate(), QDate(9999, 5, 5));

        // Year 0 does not exist: the edit turns it into 1.
        dialog.SetDate(QDate(1, 5, 5));
        dialog.UpDownYear->BtnPrev->click();
        QCOMPARE(dialog.EditYear->text(), QStringLiteral("1"));
        QCOMPARE(dialog.GetDate(), QDate(1, 5, 5));
        // Clearing the edit gives "1" at once, so the dialog does not pass through a state without
        // a year.
        dialog.EditYear->setText(QString());
        QCOMPARE(dialog.EditYear->text(), QStringLiteral("1"));

        dialog.SetDate(QDate(2023, 2, 14));
        // The arrow keys step the year and keep day and month: 2023 goes up to 2024, then two
        // steps down lead to 2022.
        QTest::keyClick(dialog.EditYear, Qt::Key_Up);
        QCOMPARE(dialog.GetDate(), QDate(2024, 2, 14));
        QTest::keyClick(dialog.EditYear, Qt::Key_Down);
        QTest::keyClick(dialog.EditYear, Qt::Key_Down);
        QCOMPARE(dialog.GetDate(), QDate(2022, 2, 14));
        QTest::keyClicks(dialog.EditYear, QStringLiteral("5"));
        QTest::keyClick(dialog.EditYear, Qt::Key_Delete);
        QCOMPARE(dialog.EditYear->text(), QStringLiteral("2022"));

        // 29 February does not exist in 2025, so a year step follows the same rule as a month
        // change and lands on the 1st.
        dialog.SetDate(QDate(2024, 2, 29));
        dialog.UpDownYearClick(true);
        QCOMPARE(dialog.GetDate(), QDate(2025, 2, 1));
    }

    void dateDialogOneDayButtons()
    {
        TFrmEditDate dialog;
        dialog.SetDate(QDate(2021, 7, 15));
        QCOMPARE(dialog.ComboBoxMonth->currentIndex(), 6);
        // The day buttons run opposite to the year buttons: BtnNext goes back one day and BtnPrev
        // goes forward. From the 15th, one BtnNext gives the 14th, and two BtnPrev give the 16th.
        dialog.UpDownOneDay->BtnNext->click();
        QCOMPARE(dialog.GetDate(), QDate(2021, 7, 14));
        dialog.UpDownOneDay->BtnPrev->click();
        dialog.UpDownOneDay->BtnPrev->click();
        QCOMPARE(dialog.GetDate(), QDate(2021, 7, 16));
        // Stepping back over a month boundary must also move the month box, here from March to
        // index 1, February.
        dialog.SetDate(QDate(2021, 3, 1));
        dialog.UpDownOneDay->BtnNext->click();
        QCOMPARE(dialog.GetDate(), QDate(2021, 2, 28));
        QCOMPARE(dialog.ComboBoxMonth->currentIndex(), 1);
    }

    // ---- Lookup picker ----

    void lookupCaption_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::newRow("marker and blank removed") << QStringLiteral("Вид [...] дороги") << QStringLiteral("Вид дороги");
        QTest::newRow("no marker") << QStringLiteral("Район") << QStringLiteral("Район");
    }
    void lookupCaption()
    {
        QFETCH(QString, label);
        QFETCH(QString, caption);
        QCOMPARE(LookupFieldCaption(label), caption);
    }

    // The picker compares the current key with the original one, and OK is enabled only while they
    // differ. Starting from key 2, row 0 (key 1) enables it and going back to row 1 (key 2)
    // disables it again.
    void lookupOkOnlyForChangedKey()
    {
        TLookupFixture data;
        TFormEditLookupField form;
        form.SetLookupField(data.Lookup);
        QCOMPARE(form.LblFieldName->text(), QStringLiteral("Материал пролёта"));
        QCOMPARE(form.DBLookupListBox->count(), 3);
        QCOMPARE(form.GetCurrentKey().toInt(), 2);
        QCOMPARE(form.GetCurrentText(), QStringLiteral("Железобетон"));
        QVERIFY(!form.BtnOK->isEnabled());
        form.DBLookupListBox->setCurrentRow(0);
        QVERIFY(form.BtnOK->isEnabled());
        QCOMPARE(form.GetCurrentText(), QStringLiteral("Металл"));
        form.DBLookupListBox->setCurrentRow(1);
        QVERIFY(!form.BtnOK->isEnabled());
        // Closing with mrOk while the key is unchanged is turned into mrCancel, so a caller sees
        // no change even if the dialog is closed by a way other than the button.
        form.done(mrOk);
        QCOMPARE(form.result(), int(mrCancel));

        // Either key may be the one that moves. Current 2 against original 3 enables OK; setting
        // the current key to 3 as well disables it and selects row 2.
        form.SetOriginalKey(3);
        QVERIFY(form.BtnOK->isEnabled());
        form.SetCurrentKey(3);
        QVERIFY(!form.BtnOK->isEnabled());
        QCOMPARE(form.DBLookupListBox->currentRow(), 2);
    }

    void lookupPicker_data()
    {
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<int>("row"); // -1: no choice
        QTest::addColumn<bool>("canChoose");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVariant>("key");
        QTest::newRow("another key") << QVariant(2) << 2 << true << true << QVariant(3);
        QTest::newRow("same key counts as Cancel") << QVariant(2) << 1 << true << false << QVariant();
        QTest::newRow("read-only list") << QVariant(2) << 0 << false << false << QVariant();
        // A null start key differs from the first item's key 1, so OK works at once without a
        // selection being made.
        QTest::newRow("no key starts at the first item") << QVariant() << -1 << true << true << QVariant(1);
    }
    void lookupPicker()
    {
        QFETCH(QVariant, start);
        QFETCH(int, row);
        QFETCH(bool, canChoose);
        QFETCH(bool, accepted);
        QFETCH(QVariant, key);
        TLookupFixture data(true, start);
        // Takes the place of the modal loop: it receives the dialog that PickLookupValue opened,
        // acts on it and returns its result.
        SetModalRunner([row](QDialog *dialog) {
            auto *form = qobject_cast<TFormEditLookupField *>(dialog);
            if (row >= 0)
                form->DBLookupListBox->setCurrentRow(row);
            // In Qt, clicking a disabled button does nothing. With the unchanged key no mrOk can
            // come out, and the pick is reported as not accepted.
            form->BtnOK->click();
            return dialog->result();
        });
        QVariant chosen;
        QCOMPARE(PickLookupValue(data.Lookup, canChoose, chosen), accepted);
        // Null is checked first because toInt gives 0 for a null value and would hide the
        // difference between no key and key 0.
        QCOMPARE(chosen.isNull(), key.isNull());
        if (!key.isNull())
            QCOMPARE(chosen.toInt(), key.toInt());
    }

    // An empty list raises an exception before any dialog opens. If nothing were thrown, message
    // would stay empty and the comparison would fail, so the catch needs no separate failure
    // check.
    void lookupEmptyList()
    {
        TLookupFixture data(false);
        bool shown = false;
        SetModalRunner([&shown](QDialog *) {
            shown = true;
            return int(mrOk);
        });
        QString message;
        QVariant chosen;
        try {
            PickLookupValue(data.Lookup, true, chosen);
        } catch (const Exception &e) {
            message = e.Message();
        }
        QCOMPARE(message, QStringLiteral("Список возможных значений пуст"));
        QVERIFY(!shown);
    }

    // ---- Field help ----

    void fullCaption_data()
    {
        // Rows "name|number|title", "<null>" for no title; the last row is the field's.
        QTest::addColumn<QStringList>("rows");
        // Expected captions stack the titles of the parents above the field's own title, one per
        // line, with each indent kept. For the numbers 1, 1а and 1а1 that gives three lines
        // indented by 0, 2 and 4 blanks.
        QTest::addColumn<QString>("caption");
        QTest::newRow("sub-line under its group")
            << QStringList{u"NotField|2|Размеры"_s, u"Brd_Len|2а|  длина"_s} << u"Размеры\n  длина"_s;
        QTest::newRow("two levels") << QStringList{u"NotField|1|A"_s, u"NotField|1а|  B"_s, u"F|1а1|    c"_s}
                                    << u"A\n  B\n    c"_s;
        QTest::newRow("siblings are passed over")
            << QStringList{u"NotField|1|A"_s, u"F1|1а|  b"_s, u"F2|1б|  c"_s} << u"A\n  c"_s;
        QTest::newRow("a row without number is no parent")
            << QStringList{u"NotField|1|A"_s, u"F0||    deep"_s, u"F2|1б|  c"_s} << u"A\n  c"_s;
        QTest::newRow("stops at the nearest top title")
            << QStringList{u"NotField|1|X"_s, u"NotField|2|Y"_s, u"F|2а|  z"_s} << u"Y\n  z"_s;
        QTest::newRow("top title unchanged") << QStringList{u"NotField|1|X"_s, u"F|2|Название"_s} << u"Название"_s;
        QTest::newRow("no title") << QStringList{u"F|1|<null>"_s} << u"Без названия"_s;
        QTest::newRow("sub-line without parent") << QStringList{u"F|1|  один"_s} << u"  один"_s;
    }
    void fullCaption()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, caption);
        QList<TCaptionRow> captionRows;
        for (const QString &row : rows) {
            // Empty parts are kept by split, so "F0||    deep" still yields three parts with an
            // empty number. The "<null>" mark sets the flag that tells a missing title from an
            // empty one.
            const QStringList parts = row.split(u'|');
            const bool null = parts[2] == u"<null>"_s;
            captionRows << TCaptionRow{parts[0], parts[1], null ? QString() : parts[2], null};
        }
        QCOMPARE(FieldFullCaption(captionRows, int(captionRows.size()) - 1), caption);
    }

    void setupLineStates_data()
    {
        // In these rows text types allow a character set, numeric types allow limits, and dates
        // and calculated fields allow neither. Most type names carry a length, as in "ALPHA 50",
        // so the rule has to work with the number attached.
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("validChars");
        QTest::addColumn<bool>("minMax");
        QTest::newRow("DATE 4") << u"DATE 4"_s << false << false;
        QTest::newRow("NUMBER 8") << u"NUMBER 8"_s << false << true;
        QTest::newRow("KILOMETER") << u"KILOMETER"_s << false << true;
        QTest::newRow("SHORT 2") << u"SHORT 2"_s << false << true;
        QTest::newRow("INTEGER 4") << u"INTEGER 4"_s << false << true;
        QTest::newRow("ALPHA 50") << u"ALPHA 50"_s << true << false;
        QTest::newRow("MEMO 100") << u"MEMO 100"_s << true << false;
        QTest::newRow("calculated") << u"Вычислимое поле"_s << false << false;
    }
    void setupLineStates()
    {
        QFETCH(QString, type);
        QFETCH(bool, validChars);
        QFETCH(bool, minMax);
        const TSetupLineStates states = SetupLineStates(type);
        QCOMPARE(states.ValidChars, validChars);
        QCOMPARE(states.MinMax, minMax);
    }

    void helpDialogLinesFollowTheType_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("validChars");
        QTest::addColumn<bool>("minMax");
        QTest::newRow("DATE 4") << u"Brd_Date"_s << false << false;
        QTest::newRow("NUMBER 8") << u"Brd_Len"_s << false << true;
        QTest::newRow("ALPHA") << u"Brd_Title"_s << true << false;
    }
    void helpDialogLinesFollowTheType()
    {
        QFETCH(QString, field);
        QFETCH(bool, validChars);
        QFETCH(bool, minMax);
        THelpFixture help;
        QVERIFY(help.Dialog->LocateField(u"Bridge"_s, field));
        QCOMPARE(help.LineDisabled("Look_ValidChars"), !validChars);
        QCOMPARE(help.LineDisabled("Fld_MinValue"), !minMax);
        QCOMPARE(help.LineDisabled("Fld_MaxValue"), !minMax);
        // The extra help label belongs to Brd_Len alone, whose help context is 777. isHidden is
        // used because the dialog is not shown here, and isVisible would be false for every child
        // of a hidden window.
        QCOMPARE(!help.Dialog->LblAddHelp->isHidden(), field == u"Brd_Len"_s);
    }

    void helpDialogCaptionsAndTables()
    {
        THelpFixture help;
        QVERIFY(help.Dialog->LocateField(u"Bridge"_s, u"Brd_Len"_s));
        QCOMPARE(help.Dialog->DBTextFullCaption->text(), u"Размеры\n  длина"_s);
        QCOMPARE(help.Field("Look_TableName"), u"Bridge"_s);
        QCOMPARE(help.Field("Look_FullTableName"), help.Work.Folder() + u"/Bridge"_s);
        // The stored numbers are shown through the YesOrNo table: 1 becomes "Да" and 2 becomes
        // "Нет". The fixture sets no character set for this field, which reads as all characters
        // allowed.
        QCOMPARE(help.Field("Look_IsPrint"), u"Да"_s);
        QCOMPARE(help.Field("Look_IsFillAlways"), u"Нет"_s);
        QCOMPARE(help.Field("Look_ValidChars"), u"ВСЕ СИМВОЛЫ"_s);
        // The walk stays within the table: the bridge rows before it are not its parents.
        QVERIFY(help.Dialog->LocateField(u"Common"_s, u"Cm_Sub"_s));
        QCOMPARE(help.Dialog->DBTextFullCaption->text(), u"  подстрока"_s);
        QCOMPARE(help.Field("Look_FullTableName"), u"Временная таблица"_s);
    }

    void helpDialogCaptionSpansThePage()
    {
        THelpFixture help;
        QVERIFY(help.Dialog->LocateField(u"Common"_s, u"EditDate"_s));
        // Positions and sizes are final only after the layout has run, so the dialog has to be
        // shown and exposed before its geometry is read.
        help.Dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(help.Dialog.get()));
        const QRect caption = help.Dialog->DBTextFullCaption->geometry();
        const QRect memo = help.Dialog->DBMemoHelp->geometry();
        // The whole width of the page above the memo, every line of it shown.
        QCOMPARE(caption.width(), memo.width());
        QVERIFY(caption.bottom() < memo.top());
        // heightForWidth gives the height the wrapped caption needs at its present width, so a
        // smaller label would cut off lines.
        QVERIFY(caption.height() >= help.Dialog->DBTextFullCaption->heightForWidth(caption.width()));
        help.Dialog->hide();
    }

    void helpDialogLocatesByTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("help");
        QTest::newRow("second table") << u"Common"_s << true << u"Общие"_s;
        QTest::newRow("first table") << u"Bridge"_s << true << u"Мост"_s;
        QTest::newRow("table name case") << u"COMMON"_s << true << u"Общие"_s;
        // Without a table name the first match in table order wins, which is the Bridge row even
        // though the Common row was inserted before it.
        QTest::newRow("any table") << QString() << true << u"Мост"_s;
        QTest::newRow("unknown table") << u"Nothing"_s << false << QString();
    }
    void helpDialogLocatesByTable()
    {
        QFETCH(QString, table);
        QFETCH(bool, found);
        QFETCH(QString, help);
        THelpFixture fixture;
        QCOMPARE(fixture.Dialog->LocateField(table, u"EditDate"_s), found);
        if (found)
            QCOMPARE(fixture.Dialog->DBMemoHelp->toPlainText(), help);
    }

    void helpDialogOkPostsHelpText_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK posts") << true;
        QTest::newRow("Cancel drops") << false;
    }
    void helpDialogOkPostsHelpText()
    {
        QFETCH(bool, ok);
        THelpFixture help;
        QVERIFY(help.Dialog->LocateField(u"Common"_s, u"EditDate"_s));
        // OK stays disabled until something is edited. Changing the memo puts the dataset into the
        // edit state and enables the button.
        QVERIFY(!help.Dialog->BtnOK->isEnabled());
        help.Dialog->DBMemoHelp->setPlainText(u"Новый текст"_s);
        QCOMPARE(help.Dialog->QueryHelp->State(), dsEdit);
        QVERIFY(help.Dialog->BtnOK->isEnabled());
        (ok ? help.Dialog->BtnOK : help.Dialog->BtnCancel)->click();
        QCOMPARE(help.Dialog->result(), int(ok ? mrOk : mrCancel));
        // Both ways of closing must leave the edit state: OK by posting the record, Cancel by
        // dropping the change.
        QCOMPARE(help.Dialog->QueryHelp->State(), dsBrowse);
        QCOMPARE(help.Stored(2, u"EditDate"_s, u"Fld_HelpText"_s).toString(), ok ? u"Новый текст"_s : u"Общие"_s);
        // The Bridge row with the same field name must keep its text, which would fail if the post
        // went by field name alone.
        QCOMPARE(help.Stored(1, u"EditDate"_s, u"Fld_HelpText"_s).toString(), u"Мост"_s);
    }

    void helpDialogKeepsHtmlHelp()
    {
        THelpFixture help;
        help.Sys.Db.ExecSQL(u"UPDATE \"$FIELDS\" SET Fld_HelpText = ? WHERE Fld_Name = 'Brd_Title'"_s,
                            {u"<p>Жирный <b>текст</b></p>"_s});
        // The fixture had already opened the dialog before this update, so it is opened again to
        // load the changed text.
        help.Dialog->OpenDatabase(u"PSystemDB"_s);
        QVERIFY(help.Dialog->LocateField(u"Bridge"_s, u"Brd_Title"_s));
        // The stored markup is rendered, not shown as tags. After an edit the text must go back as
        // rich text, or the bold part would be lost.
        QCOMPARE(help.Dialog->DBMemoHelp->toPlainText(), u"Жирный текст"_s);
        help.Dialog->DBMemoHelp->append(u"ещё"_s);
        help.Dialog->BtnOK->click();
        const QString stored = help.Stored(1, u"Brd_Title"_s, u"Fld_HelpText"_s).toString();
        QVERIFY(Qt::mightBeRichText(stored));
        QVERIFY(stored.contains(u"ещё"_s));
    }

    void helpDialogValidCharsTool()
    {
        THelpFixture help;
        QVERIFY(help.Dialog->LocateField(u"Bridge"_s, u"Brd_Title"_s));
        // Plays the user in the character dialog: "zyx" is inserted, to be sorted to "xyz", and
        // item 1, the blank, is ticked. The callback must be in place before CallFieldTools opens
        // the dialog.
        SetModalRunner([](QDialog *dialog) {
            auto *form = qobject_cast<TFormValidChars *>(dialog);
            form->Memo1->InsertText(u"zyx"_s);
            form->CheckListBoxSpecial->item(1)->setCheckState(Qt::Checked);
            form->BtnOK->click();
            return dialog->result();
        });
        TDBInpListBox *box = help.Dialog->DBInpListBoxSetup;
        // CallFieldTools works on the current line, so the line for the character set is selected
        // first.
        box->SetCurrentLine(box->IndexOfField(help.Dialog->QueryHelp->FieldByName(u"Look_ValidChars"_s)));
        box->CallFieldTools();
        QCOMPARE(help.Dialog->QueryHelp->State(), dsEdit);
        // The blank is shown by name and comes before the letters. At this point the change is
        // only in the dataset; the stored bytes are checked after OK.
        QCOMPARE(help.Field("Look_ValidChars"), u"<Пробел>xyz"_s);
        help.Dialog->BtnOK->click();
        QCOMPARE(CharSetBytes::FromByteArray(help.Stored(1, u"Brd_Title"_s, u"Fld_ValidChars"_s).toByteArray()),
                 SetOf(u"xyz"_s, {32}));
    }

    // With Ctrl held, Right and Left go to the next and previous field, Home and End to the first
    // and last. The keys work from the memo as well as from the list box, and moves run across
    // table borders: from EditDate of table 2 back to Cm_Sub.
    void helpDialogMovesBetweenFields()
    {
        THelpFixture help;
        help.Dialog->show();
        QCOMPARE(help.Field("Fld_Name"), u"Brd_Title"_s);
        QTest::keyClick(help.Dialog->DBMemoHelp, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(help.Field("Fld_Name"), u"Brd_Len"_s); // the "NotField" row is not a field
        QTest::keyClick(help.Dialog->DBInpListBoxSetup, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(help.Field("Fld_Name"), u"EditDate"_s);
        // The name alone does not tell which EditDate was reached, so the table number is checked
        // too.
        QCOMPARE(help.Field("Fld_TableNo"), u"2"_s);
        QTest::keyClick(help.Dialog->DBMemoHelp, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(help.Field("Fld_Name"), u"Cm_Sub"_s);
        QTest::keyClick(help.Dialog->DBMemoHelp, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(help.Field("Fld_Name"), u"Brd_Title"_s);
        QTest::keyClick(help.Dialog->DBMemoHelp, Qt::Key_Escape);
        QCOMPARE(help.Dialog->result(), int(mrCancel));
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFieldDialogs)
#include "test_field_dialogs.moc"
