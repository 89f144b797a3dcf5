/*
 * Data-driven Qt tests run a list-box record editor over in-memory tables, checking both what the
 * table stores and what the editor shows. A fresh fixture per test row builds the line
 * descriptions in a temporary database, a two-entry materials list, and a shown window per editor.
 * Rows carry whole records as five positional values, written before the action and read back
 * after it. Message boxes are answered from a prepared list and lookup dialogs by an installed
 * callback, so no test waits for a user. The last test drives a strings box, whose lines are added
 * in code instead of coming from a table.
 */
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/field_editor/inp_strings_box.h"
#include "framework/fields/inp_titles.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"

#include "test_support.h"
#include <QVBoxLayout>

#include <QtTest>

namespace {

using TRecord = QVariantList; // Brd_Name, Brd_Len, Brd_Spans, Brd_MatId, Brd_KindId

enum TLine
{
    lnName,
    lnSection,
    lnLength,
    lnSpans,
    lnMaterial,
    lnKind,
};

// The descriptions of a bridge in a temporary system database, a list of
// materials, and an editor over a table of bridges.
class TFixture
{
public:
    TFixture()
        : Db(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"))
    {
        Db.Open(Dir.path(), true);
        // Two defaults are deliberately unusable. 'много' is not a number, so Brd_Spans stays
        // empty when defaults are filled, and Brd_Kind ends up with -1 although its default names
        // an existing material. The limits 1 to 100 and 1 to 9, and the Fld_IsFillAlways flags on
        // Brd_Name and Brd_Mat, decide which errors checkData expects.
        Db.ExecScript(
            DescriptionTablesDdl()
            + QStringLiteral(
                "INSERT INTO \"$TABLES\" VALUES (1, 'Bridge');"
                "INSERT INTO \"$FIELDS\" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID,"
                " Fld_Type, Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_DefaultValue) VALUES"
                " (1, 1, 'Brd_Name', '1', 'Название', 0, 'ALPHA 25', 1, 1, 0, 0, 'Мост'),"
                " (1, 2, 'NotField', NULL, 'Размеры', 0, NULL, 0, 0, 0, 0, NULL),"
                " (1, 3, 'Brd_Len', '2', 'Длина', 0, 'NUMBER 8', 0, 0, 1, 100, '10'),"
                " (1, 4, 'Brd_Spans', '3', 'Пролётов', 0, 'SHORT 2', 0, 0, 1, 9, 'много'),"
                " (1, 5, 'Brd_Mat', '4', 'Материал', 5, 'Ссылочное поле', 1, 1, 0, 0, 'Железобетон'),"
                " (1, 6, 'Brd_Kind', '5', 'Вид', 77777, 'Ссылочное поле', 0, 0, 0, 0, 'Железобетон');"));
        Titles.SetTableName(QStringLiteral("Bridge"));

        Materials.AddFieldDef(QStringLiteral("Mat_Id"), ftInteger);
        Materials.AddFieldDef(QStringLiteral("Mat_Name"), ftString, 20);
        Materials.Open();
        // The ids are what the key fields store and the names are what lookup lines show. Expected
        // values throughout rely on 1 being Металл and 2 being Железобетон, while Дерево must stay
        // out of the list for the failed-default row.
        for (const auto &[id, name] : {std::pair(1, u"Металл"), std::pair(2, u"Железобетон")}) {
            Materials.Append();
            Materials.FieldByName(QStringLiteral("Mat_Id"))->SetAsInteger(id);
            Materials.FieldByName(QStringLiteral("Mat_Name"))->SetAsString(QString::fromUtf16(name));
            Materials.Post();
        }
    }

    // An open table of bridges with one record, and its editor in a shown window.
    TDBInpListBox *AddEditor(const TRecord &record)
    {
        // The five stored fields are added first and in TRecord order, because SetRecord and
        // Record address them by index. A field inserted among them would shift the expected
        // values of every test.
        auto table = std::make_unique<TMemTable>();
        table->AddField(std::make_unique<TStringField>(QStringLiteral("Brd_Name"), 25));
        table->AddField(std::make_unique<TFloatField>(QStringLiteral("Brd_Len")));
        table->AddField(std::make_unique<TSmallintField>(QStringLiteral("Brd_Spans")));
        table->AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_MatId")));
        table->AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_KindId")));
        // The described names Brd_Mat and Brd_Kind belong to lookup fields, while the chosen id is
        // stored in Brd_MatId or Brd_KindId. For example, Brd_MatId 1 makes Brd_Mat read Металл
        // through Materials.
        for (const auto &[name, key] : {std::pair(u"Brd_Mat", u"Brd_MatId"), std::pair(u"Brd_Kind", u"Brd_KindId")}) {
            auto *lookup = table->AddField(std::make_unique<TStringField>(QString::fromUtf16(name), 20, fkLookup));
            lookup->KeyFields = QString::fromUtf16(key);
            lookup->LookupDataSet = &Materials;
            lookup->LookupKeyFields = QStringLiteral("Mat_Id");
            lookup->LookupResultField = QStringLiteral("Mat_Name");
        }
        table->Open();
        // An empty record leaves the table open with no rows, so fillDefaultValues can append its
        // own and count exactly one afterwards.
        if (!record.isEmpty()) {
            table->Append();
            SetRecord(table.get(), record);
            table->Post();
        }
        auto source = std::make_unique<TDataSource>();
        source->SetDataSet(table.get());
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        auto *box = new TDBInpListBox(window.get());
        layout->addWidget(box);
        box->SetInpTitles(&Titles);
        box->SetDataSource(source.get());
        window->resize(500, 400);
        window->show();
        // Moving a unique_ptr does not move the object it owns, so the raw pointers already given
        // to the data source and the box stay valid. The box itself belongs to its parent window
        // and must not be deleted by the caller.
        Tables.push_back(std::move(table));
        Sources.push_back(std::move(source));
        Windows.push_back(std::move(window));
        return box;
    }

    // Writes by position and stops at the record's own length, so an empty record changes nothing.
    // The dataset must already be in an insert or edit state.
    static void SetRecord(TDataSet *table, const TRecord &record)
    {
        for (int i = 0; i < record.size(); ++i)
            table->Field(i)->SetValue(record[i]);
    }
    // Reads the five stored fields of the current record and leaves out the two lookup fields
    // after them, so a comparison sees keys and not displayed names.
    static TRecord Record(const TDataSet *table)
    {
        TRecord record;
        for (int i = 0; i < 5; ++i)
            record << table->Field(i)->Value();
        return record;
    }

    // Members are destroyed in reverse order. The directory therefore outlives the database opened
    // in it, and the tables go before Materials, which their lookup fields point to.
    QTemporaryDir Dir;
    TDatabase Db;
    TDBInpTitles Titles;
    TMemTable Materials;
    std::vector<std::unique_ptr<QWidget>> Windows;
    std::vector<std::unique_ptr<TDataSource>> Sources;
    std::vector<std::unique_ptr<TMemTable>> Tables;
};

// An invalid QVariant marks an empty field. It is distinct from 0, which is a real but too small
// length, and from -1, the key an unchosen list line receives.
const QVariant Null;

// Passes every check: 12.5 lies within 1 to 100, 3 within 1 to 9, and both must-fill lines have a
// value. Key 1 shows as Металл and key 2 as Железобетон.
TRecord ValidBridge()
{
    return {QStringLiteral("Мост"), 12.5, 3, 1, 2};
}

// Builds one expected message box as text, caption and hexadecimal flags joined by bars. The
// layout has to equal the strings TAnswerer collects in Asked, since the two are compared whole.
QString Line(const QString &text, const QString &caption, unsigned flags)
{
    return text + u'|' + caption + u'|' + QString::number(flags, 16);
}

const QString Stop = QStringLiteral("\r\rОстановить проверку?");
const QString Found = QStringLiteral("Обнаружена ошибка");
// MB_DEFBUTTON2 preselects No, the second of the three buttons, so the default answer carries on
// with the check.
constexpr unsigned ErrorFlags = MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2;

} // namespace

// Qt Test finds these private slots through the meta-object and runs them in declaration order. A
// slot ending in _data supplies the rows for the slot with the same base name, which then runs
// once per row.
class TestDBInpListBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before the tests and sends QStandardPaths locations to separate test directories,
    // keeping the user's own settings and data out of it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void lines();
    void postAndCancel_data();
    void postAndCancel();
    void checkData_data();
    void checkData();
    void fillDefaultValues_data();
    void fillDefaultValues();
    void editLookup_data();
    void editLookup();
    void clearForm_data();
    void clearForm();
    void copyAndPaste_data();
    void copyAndPaste();
    void pasteOnlyNotBlankKeepsChoices();
    void stringsBox();
};

void TestDBInpListBox::lines()
{
    TFixture fixture;
    TDBInpListBox *box = fixture.AddEditor(ValidBridge());
    TDataSet *table = box->DataSet();
    TField *length = table->FieldByName(QStringLiteral("Brd_Len"));
    // Six lines come from the six description rows, heading included, although the table has seven
    // fields.
    QCOMPARE(box->LineCount(), 6);
    QCOMPARE(box->IndexOfField(length), int(lnLength));
    // The heading line and an index just past the end, 6, both give a null field, so callers of
    // FieldOfLine must check for null.
    QCOMPARE(box->FieldOfLine(lnSection), nullptr);
    QCOMPARE(box->FieldOfLine(6), nullptr);
    box->GoToField(length);
    QCOMPARE(box->GetCurrentField(), length);

    QString name, value;
    // The name comes back in both cases, the value only for the material, whose Fld_IsPrint is 1.
    // The length has Fld_IsPrint 0, so its text is empty although the record holds 12.5. A lookup
    // line yields the displayed name, not key 1.
    box->GetLinePrintValue(lnMaterial, name, value);
    QCOMPARE(name + u'=' + value, QStringLiteral("Brd_Mat=Металл"));
    box->GetLinePrintValue(lnLength, name, value);
    QCOMPARE(name + u'=' + value, QStringLiteral("Brd_Len="));

    // A new caption must reach both the description list and the dataset field. The list is shared
    // by all editors of the fixture.
    box->SetFieldCaption(length, QStringLiteral("Полная длина"));
    QCOMPARE(fixture.Titles.GetTitle(lnLength), QStringLiteral("Полная длина"));
    QCOMPARE(length->DisplayLabel(), QStringLiteral("Полная длина"));

    // Disabling the current line moves up to the previous enabled line.
    box->SetFieldDisabled(length, true);
    QVERIFY(box->IsLineDisabled(lnLength));
    QCOMPARE(box->CurrentLine(), int(lnName));

    // The tagged lookup id disables the kind line.
    box->DisableReadOnlyLines(lnKind);
    QVERIFY(box->IsLineDisabled(lnKind));
    QVERIFY(!box->IsLineDisabled(lnMaterial));
    QCOMPARE(box->CurrentLine(), int(lnName));
}

void TestDBInpListBox::postAndCancel_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("shown");

    // The expectations look at two moments: state and shown are checked right after the action,
    // stored only once any edit still open has been dropped. A refused action thus shows the typed
    // text while the record keeps the old one.
    const QString typed = QStringLiteral("Путепровод");
    const QString old = QStringLiteral("Мост");
    QTest::newRow("post writes the record") << true << false << typed << int(dsBrowse) << typed;
    QTest::newRow("post refused by its confirmation") << true << true << old << int(dsEdit) << typed;
    QTest::newRow("cancel restores the record") << false << false << old << int(dsBrowse) << old;
    QTest::newRow("cancel refused by its confirmation") << false << true << old << int(dsEdit) << typed;
}

void TestDBInpListBox::postAndCancel()
{
    QFETCH(bool, post);
    QFETCH(bool, refused);
    QFETCH(QString, stored);
    QFETCH(int, state);
    QFETCH(QString, shown);

    TFixture fixture;
    TDBInpListBox *box = fixture.AddEditor(ValidBridge());
    TDataSet *table = box->DataSet();
    // The dataset module's confirmations answer No by aborting silently.
    if (refused) {
        table->BeforePost = [](TDataSet *) {
            throw EAbort();
        };
        table->BeforeCancel = [](TDataSet *) {
            throw EAbort();
        };
    }
    box->SetCurrentLine(lnName);
    // Typing alone must switch the table from browsing to editing, without an explicit Edit call.
    box->Editor()->SetLineText(QStringLiteral("Путепровод"));
    QCOMPARE(int(table->State()), int(dsEdit));
    try {
        // Each branch checks the opposite outcome: getting past the call means nothing refused it,
        // and EAbort is acceptable only in the refused rows. The exception must travel through the
        // box to its caller.
        post ? box->PostData() : box->CancelData();
        QVERIFY(!refused);
    } catch (const EAbort &) {
        QVERIFY(refused);
    }
    QCOMPARE(int(table->State()), state);
    QCOMPARE(box->Editor()->LineText(), shown);
    // A refused action leaves the edit open. The hook is removed first, as it would abort this
    // Cancel too; after that the field shows the stored value instead of the edit buffer.
    if (table->State() == dsEdit) {
        table->BeforeCancel = nullptr;
        table->Cancel();
    }
    QCOMPARE(table->FieldByName(QStringLiteral("Brd_Name"))->AsString(), stored);
}

void TestDBInpListBox::checkData_data()
{
    QTest::addColumn<TRecord>("record");
    QTest::addColumn<bool>("otherFields");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("current");

    const QString low = QStringLiteral("Значение поля \"Длина\" (0) меньше минимального (1).") + Stop;
    const QString high = QStringLiteral("Значение поля \"Пролётов\" (20) больше максимального (9).") + Stop;
    // Two lines break their limits: length 0 is below 1 and spans 20 is above 9. The empty kind
    // adds no third error, because its Fld_IsFillAlways is 0.
    const TRecord bad = {QStringLiteral("Мост"), 0.0, 20, 1, Null};
    const QString success = Line(QStringLiteral("Все поля содержат допустимые значения"),
                                 QStringLiteral("Ошибок не обнаружено"), MB_OK | MB_ICONINFORMATION);

    QTest::newRow("all valid: the success box once")
        << ValidBridge() << false << QList<int>() << QStringList{success} << int(cdValid) << int(lnName);
    QTest::newRow("Yes stops at the first bad line")
        << bad << false << QList<int>{IDYES} << QStringList{Line(low, Found, ErrorFlags)} << int(cdStopped)
        << int(lnLength);
    QTest::newRow("Cancel stops too") << bad << false << QList<int>{IDCANCEL}
                                      << QStringList{Line(low, Found, ErrorFlags)} << int(cdStopped) << int(lnLength);
    // Answering No moves on to the next error. A walk that reaches the end puts the current line
    // back on the name, while a stopped one stays at the offending line.
    QTest::newRow("No to every error: all checked, no success box")
        << bad << false << QList<int>{IDNO, IDNO}
        << QStringList{Line(low, Found, ErrorFlags), Line(high, Found, ErrorFlags)} << int(cdErrorsSkipped)
        << int(lnName);
    // The same record serves this row and the next. Name and material are both empty and must be
    // filled; otherFields selects which one is reported, the lookup when true and the typed line
    // when false.
    QTest::newRow("other fields: the must-fill lookup is reported, the editable one is not")
        << TRecord{Null, 12.5, 3, Null, Null} << true << QList<int>{IDNO}
        << QStringList{Line(QStringLiteral("Поле \"Материал\" не содержит никакого значения.") + Stop, Found,
                            ErrorFlags)}
        << int(cdErrorsSkipped) << int(lnName);
    QTest::newRow("editable fields: the empty must-fill name is reported")
        << TRecord{Null, 12.5, 3, Null, Null} << false << QList<int>{IDYES}
        << QStringList{Line(QStringLiteral("Поле \"Название\" не содержит никакого значения.") + Stop, Found,
                            ErrorFlags)}
        << int(cdStopped) << int(lnName);
}

void TestDBInpListBox::checkData()
{
    QFETCH(TRecord, record);
    QFETCH(bool, otherFields);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, asked);
    QFETCH(int, result);
    QFETCH(int, current);

    TFixture fixture;
    TDBInpListBox *box = fixture.AddEditor(record);
    TAnswerer answerer;
    answerer.Answers = answers;
    QCOMPARE(int(box->CheckDataResult(true, true, otherFields)), result);
    QCOMPARE(answerer.Asked, asked);
    QCOMPARE(box->CurrentLine(), current);
    // After a stop the editor has moved to the bad line, so its text must agree with what the box
    // reports for it.
    if (result == cdStopped)
        QCOMPARE(box->GetEditorText(), box->Editor()->LineText());

    // The Boolean form answers whether the walk was stopped.
    answerer.Answers = answers;
    // True means stopped, so false does not mean the data is valid: a walk with every error
    // answered No gives cdErrorsSkipped and also returns false here.
    QCOMPARE(box->CheckData(false, false, otherFields), result == cdStopped);
}

void TestDBInpListBox::fillDefaultValues_data()
{
    QTest::addColumn<TRecord>("before");
    QTest::addColumn<QString>("materialDefault");
    QTest::addColumn<TRecord>("after");
    QTest::addColumn<QString>("materialShown");

    const QString concrete = QStringLiteral("Железобетон");
    // Traced by line: the name becomes Мост, '10' becomes 10.0, 'много' leaves spans empty,
    // Железобетон is found in the list as key 2, and the kind gets -1.
    QTest::newRow("an empty record takes the defaults; a bad number stays empty")
        << TRecord() << concrete << TRecord{QStringLiteral("Мост"), 10.0, Null, 2, -1} << concrete;
    QTest::newRow("values already there stay")
        << TRecord{QStringLiteral("Путепровод"), 7.0, 2, 1, 2} << concrete
        << TRecord{QStringLiteral("Путепровод"), 7.0, 2, 1, 2} << QStringLiteral("Металл");
    QTest::newRow("a lookup default not in the list gives -1")
        << TRecord() << QStringLiteral("Дерево") << TRecord{QStringLiteral("Мост"), 10.0, Null, -1, -1} << QString();
    QTest::newRow("a lookup without a default gives -1")
        << TRecord() << QString() << TRecord{QStringLiteral("Мост"), 10.0, Null, -1, -1} << QString();
}

void TestDBInpListBox::fillDefaultValues()
{
    QFETCH(TRecord, before);
    QFETCH(QString, materialDefault);
    QFETCH(TRecord, after);
    QFETCH(QString, materialShown);

    TFixture fixture;
    // The override has to come before FillDefaultValues, which takes the material's default from
    // this description.
    fixture.Titles.GetTitleInfo(lnMaterial)->DefaultValue = materialDefault;
    TDBInpListBox *box = fixture.AddEditor({});
    TDataSet *table = box->DataSet();
    table->Append();
    TFixture::SetRecord(table, before);
    box->FillDefaultValues();
    // Compared before posting, while the appended record is still being edited, so the result is
    // due to the fill alone.
    QCOMPARE(TFixture::Record(table), after);
    QCOMPARE(box->LinesSource()->GetLineText(lnMaterial), materialShown);
    box->PostData();
    QCOMPARE(table->RecordCount(), 1);
}

void TestDBInpListBox::editLookup_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("picked");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shown");

    QTest::newRow("OK sets the key and shows the result") << false << true << 2 << QStringLiteral("Железобетон");
    // Cancel and read-only both keep key 1, but for different reasons: here the picker returns
    // false, while in the next row it returns true and the box must still ignore the choice.
    QTest::newRow("Cancel changes nothing") << false << false << 1 << QStringLiteral("Металл");
    QTest::newRow("a read-only list only shows") << true << true << 1 << QStringLiteral("Металл");
}

void TestDBInpListBox::editLookup()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, picked);
    QFETCH(int, key);
    QFETCH(QString, shown);

    TFixture fixture;
    TDBInpListBox *box = fixture.AddEditor(ValidBridge());
    box->SetReadOnly(readOnly);
    QList<bool> canChoose;
    QStringList names;
    // The picker writes 2 in every row, even when it reports Cancel, so an unchanged key proves
    // that the box honours the return value. It captures locals by reference and is therefore
    // uninstalled once EditLookup has returned.
    SetLookupPicker([&](TField *field, bool choose, QVariant &chosen) {
        canChoose << choose;
        names << field->FieldName();
        chosen = 2;
        return picked;
    });
    box->SetCurrentLine(lnLength);
    box->EditLookup(); // not a lookup line
    QVERIFY(canChoose.isEmpty());
    box->SetCurrentLine(lnMaterial);
    box->EditLookup();
    SetLookupPicker({});
    // A read-only box still opens the list, but tells the picker that choosing is not allowed.
    QCOMPARE(canChoose, QList<bool>{!readOnly});
    // The picker receives the lookup field Brd_Mat; the key it selects goes to Brd_MatId, checked
    // next.
    QCOMPARE(names, QStringList{QStringLiteral("Brd_Mat")});
    QCOMPARE(box->DataSet()->FieldByName(QStringLiteral("Brd_MatId"))->AsInteger(), key);
    QCOMPARE(box->LinesSource()->GetLineText(lnMaterial), shown);
}

void TestDBInpListBox::clearForm_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<TRecord>("after");

    // Typed lines become NULL, but list lines get -1, the same mark for no choice that
    // FillDefaultValues leaves.
    QTest::newRow("Yes empties every line") << int(IDYES) << TRecord{Null, Null, Null, -1, -1};
    QTest::newRow("No keeps the form") << int(IDNO) << ValidBridge();
}

void TestDBInpListBox::clearForm()
{
    QFETCH(int, answer);
    QFETCH(TRecord, after);

    TFixture fixture;
    TDBInpListBox *box = fixture.AddEditor(ValidBridge());
    TAnswerer answerer;
    answerer.Answers = {answer};
    box->ClearForm();
    QCOMPARE(answerer.Asked,
             QStringList{Line(QStringLiteral("Очистить текущую форму?"), QStringLiteral("Удаление данных из формы"),
                              MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)});
    // Posting is done after either answer; after No it must leave the record exactly as it was.
    box->PostData();
    QCOMPARE(TFixture::Record(box->DataSet()), after);
}

void TestDBInpListBox::copyAndPaste_data()
{
    QTest::addColumn<bool>("paste");
    QTest::addColumn<bool>("allLines");
    // The meaning of flag1 depends on the direction. When copying it includes blank source data;
    // when pasting it limits the paste to blank target lines. flag2 matters only for pasting,
    // where it skips blank source data.
    QTest::addColumn<bool>("flag1");
    QTest::addColumn<bool>("flag2");
    QTest::addColumn<TRecord>("after");

    // From {Мост, 12.5, NULL, 1, 2} into {Путепровод, NULL, 4, 2, NULL}.
    QTest::newRow("copy all lines without blanks")
        << false << true << false << false << TRecord{QStringLiteral("Мост"), 12.5, 4, 1, 2};
    QTest::newRow("copy all lines with blanks")
        << false << true << true << false << TRecord{QStringLiteral("Мост"), 12.5, Null, 1, 2};
    // No line has been selected, so the current one is the first and only the name is copied.
    QTest::newRow("copy the current line only")
        << false << false << false << false << TRecord{QStringLiteral("Мост"), Null, 4, 2, Null};
    // The material chosen in the form (2) stays; the empty kind takes the source's.
    QTest::newRow("paste only into blank lines never overwrites")
        << true << true << true << true << TRecord{QStringLiteral("Путепровод"), 12.5, 4, 2, 2};
    // With both flags off the source replaces everything, so its empty spans erase the 4 in the
    // target.
    QTest::newRow("paste all lines, blank data too")
        << true << true << false << false << TRecord{QStringLiteral("Мост"), 12.5, Null, 1, 2};
}

void TestDBInpListBox::copyAndPaste()
{
    QFETCH(bool, paste);
    QFETCH(bool, allLines);
    QFETCH(bool, flag1);
    QFETCH(bool, flag2);
    QFETCH(TRecord, after);

    TFixture fixture;
    // Each editor gets its own table and window, but they share the descriptions and the materials
    // list, so a key means the same material on both sides.
    TDBInpListBox *from = fixture.AddEditor({QStringLiteral("Мост"), 12.5, Null, 1, 2});
    TDBInpListBox *into = fixture.AddEditor({QStringLiteral("Путепровод"), Null, 4, 2, Null});
    if (paste)
        into->PasteLinesFrom(allLines, flag1, from, flag2);
    else
        from->CopyLinesTo(allLines, flag1, into);
    into->PostData();
    QCOMPARE(TFixture::Record(into->DataSet()), after);
}

// A list line the source left unchosen (-1 or NULL) is blank data: "only non-blank data" keeps the form's choice.
void TestDBInpListBox::pasteOnlyNotBlankKeepsChoices()
{
    TFixture fixture;
    TDBInpListBox *from = fixture.AddEditor({QStringLiteral("Мост"), Null, Null, -1, Null});
    TDBInpListBox *into = fixture.AddEditor({QStringLiteral("Путепровод"), 7.0, 2, 2, 1});
    // Only the name is replaced, with Мост. The source's NULL length, spans and kind and its -1
    // material leave 7.0, 2, 1 and 2 in place; a test for NULL alone would let -1 wipe out the
    // material.
    into->PasteLinesFrom(true, false, from, true);
    into->PostData();
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into further macro arguments.
    QCOMPARE(TFixture::Record(into->DataSet()), (TRecord{QStringLiteral("Мост"), 7.0, 2, 2, 1}));
}

void TestDBInpListBox::stringsBox()
{
    // The window lives on the stack and owns the layout and the box through Qt parenting, so
    // nothing is deleted by hand.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new TInpStringsBox(&window);
    layout->addWidget(box);
    box->AddLine(QStringLiteral("Head"), QString(), 0, 0, 0, QString(), QStringLiteral("Расчёт"));
    box->AddLine(QStringLiteral("Load"), QStringLiteral("1234"), 1, 10, 0, QStringLiteral("А11"),
                 QStringLiteral("Нагрузка"));
    box->AddLine(QStringLiteral("Speed"), QStringLiteral("2"), 6, 11, 0, QStringLiteral("60"),
                 QStringLiteral("Скорость"));
    // Called once all lines are added and before any of them is read or selected.
    box->RebuildLines();
    window.show();

    QCOMPARE(box->LineCount(), 3);
    // Head was added with type 0 and acts as a heading, so it cannot be edited.
    QVERIFY(box->IsLineDisabled(0));
    // The number text is cut to three characters: '1234' reads back as '123'.
    QCOMPARE(box->InpTitles()->GetNumberText(1), QStringLiteral("123"));
    QCOMPARE(int(box->InpTitles()->GetFieldType(2)), 6);
    QCOMPARE(box->GetValue(QStringLiteral("Load")), QStringLiteral("А11"));
    QCOMPARE(box->GetValue(QStringLiteral("Nothing")), QString());

    box->SetValue(QStringLiteral("Speed"), QStringLiteral("80"));
    // An unknown name is ignored on writing, just as reading one gives an empty string; neither
    // adds a line nor throws.
    box->SetValue(QStringLiteral("Nothing"), QStringLiteral("1"));
    QCOMPARE(box->GetValue(QStringLiteral("Speed")), QStringLiteral("80"));

    // Typing into the current line is what GetValue reads back.
    box->SetCurrentLine(1);
    box->Editor()->SetLineText(QStringLiteral("НК-80"));
    box->PostData();
    QCOMPARE(box->GetValue(QStringLiteral("Load")), QStringLiteral("НК-80"));
    QCOMPARE(box->LinesSource()->MaxLength(1), 200);
}

// Supplies main with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestDBInpListBox)
#include "test_db_inp_list_box.moc"
