/*
 * Checks the line model behind a list box without opening a window: text wrapping, pixel layout,
 * posting of typed values, read-only rules and the link to a dataset. Fixed character widths
 * replace a real font, so expected rows can be counted by hand, and in-memory tables replace a
 * database. The sources call a fake owner, which counts or records some calls and passes rebuild
 * and post requests straight back to the source. The database tests set the titles before the data
 * source, because the source ignores a data source while it has no titles. Table-driven tests read
 * their cases from the slot with the same name plus "_data".
 */
#include "framework/field_editor/inp_lines_source.h"
#include "framework/field_editor/inp_object.h"
#include "framework/fields/inp_titles.h"
#include "framework/fields/my_fields.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/text/format.h"

#include <QtTest>

namespace {

// The source's PostLine appends this text to the error message. Post on a single line object
// reports the bare error, which is why postNumeric expects no hint.
const QString PostHint =
    QStringLiteral("\r\rДля продолжения работы необходимо исправить, отменить изменения или удалить неверные данные");

// Every character one pixel wide except 'W' (two) and, on request, the blank (two).
struct TFixedWidths
{
    // With 2 a blank can overflow a row that still has room for a letter: "abcd" takes 4 of 5
    // pixels and the blank would end at 6.
    int BlankWidth = 1;
    int operator()(QChar c) const
    {
        if (c == u'W')
            return 2;
        return c == u' ' ? BlankWidth : 1;
    }
};

// Gives the sources the same widths that wrapText uses directly, including the tab stop every 4
// pixels. MeasureFont takes ownership of it and returns its height, 13.
class TFixedMeasure : public TTextMeasure
{
public:
    int CharWidth(QChar c) const override { return TFixedWidths()(c); }
    int DefaultTabWidth() const override { return 4; }
    int Height() const override { return 13; }
};

// Rows are start and length pairs into the text, and only the first Count entries are read. Blanks
// and line breaks dropped between two rows belong to neither, so they vanish here and a wrong skip
// shows up as a difference.
QStringList RowTexts(const QString &text, const TLayoutRows &rows)
{
    QStringList result;
    for (int i = 0; i < rows.Count; ++i)
        result << text.mid(rows.Start[std::size_t(i)], rows.Length[std::size_t(i)]);
    return result;
}

// An empty string splits into one empty item, so an empty expectation means one empty row, not
// zero rows. Likewise "ab|" means "ab" followed by an empty row.
QStringList Split(const QString &rows)
{
    return rows.split(u'|');
}

// The list box as far as the line model calls it.
class TFakeOwner : public TInpLinesOwner
{
public:
    // Not owned. Set it right after the source is built, since RebuildLines and PostLineValue use
    // it unchecked. The tests declare the owner before the source, so the owner is destroyed last.
    TCustomInpLinesSource *Source = nullptr;
    // The line reported as current; dbSource sets it to choose the line that goes out when the
    // record is posted.
    int Current = 0;
    int Remeasured = 0;
    int Reloaded = 0;
    // Lines the source asked to select, in call order; a failed post is expected to add the
    // failing line.
    QList<int> Selected;
    void RebuildLines() override { Source->Relayout(false); }
    void RemeasureLines() override { ++Remeasured; }
    void RemeasureLine(int) override { ++Remeasured; }
    void ReloadEditor() override { ++Reloaded; }
    int CurrentLine() const override { return Current; }
    void SelectLine(int line) override { Selected << line; }
    // An exception from Post is not caught here, so it reaches the caller, and the result of Post
    // is dropped.
    void PostLineValue(int line) override { Source->GetInpObject(line)->Post(); }
};

// Returns an empty string when nothing is thrown, so tests can compare success and failure in one
// statement. Only Exception is caught; another type would escape and fail the test.
QString LastError(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

// The separator is a global setting. Restoring it in the destructor works even when a failed
// QCOMPARE returns early, so later tests that expect "12,5" are not disturbed.
struct TSeparatorScope
{
    // Member initializers run before the constructor body, so this holds the old separator before
    // the new one is written.
    QChar Saved = FormatSettings().DecimalSeparator;
    explicit TSeparatorScope(QChar separator) { FormatSettings().DecimalSeparator = separator; }
    ~TSeparatorScope() { FormatSettings().DecimalSeparator = Saved; }
};

} // namespace

// Qt Test runs the private slots in order of declaration, and each "_data" slot before its test.
// The class has no fields and no init or cleanup slots: every test builds its own tables, titles
// and sources as locals.
class TestInpLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wrapText_data();
    void wrapText();
    void layout_data();
    void layout();
    void layoutReaders();
    void postNumeric_data();
    void postNumeric();
    void readOnlyRules_data();
    void readOnlyRules();
    void maxLength_data();
    void maxLength();
    void dbSource();
    void dbSourcePostFailure();
    void dbSourceFieldsMadeAtOpen();
    void lookupLineFollowsItsKey();
    void stringSource();
};

// Widths are in pixels and the expected rows are joined with '|', so no case text may contain that
// character.
void TestInpLines::wrapText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("blankWidth");
    QTest::addColumn<QString>("rows");

    QTest::newRow("empty text is one empty row") << QString() << 5 << 1 << QString();
    QTest::newRow("short text") << QStringLiteral("abc") << 5 << 1 << QStringLiteral("abc");
    // The five characters fill the row exactly, yet the trailing blank is cut from it and opens no
    // second row.
    QTest::newRow("full row ending in a blank") << QStringLiteral("abcd ") << 5 << 1 << QStringLiteral("abcd");
    QTest::newRow("long word cut at the width") << QStringLiteral("abcdefgh") << 5 << 1 << QStringLiteral("abcde|fgh");
    // "ab cd" fills 5 pixels and 'e' overflows, so the break moves back to the blank, which is
    // left out of both rows.
    QTest::newRow("break after the last blank") << QStringLiteral("ab cdef") << 5 << 1 << QStringLiteral("ab|cdef");
    QTest::newRow("full word then blank") << QStringLiteral("abcde fg") << 5 << 1 << QStringLiteral("abcde|fg");
    // Both the blank and the line break after a full row are swallowed; otherwise an empty row
    // would stand between the two words.
    QTest::newRow("full word, blank and line break skipped")
        << QStringLiteral("abcde \r\nfg") << 5 << 1 << QStringLiteral("abcde|fg");
    QTest::newRow("full word then line break") << QStringLiteral("abcde\r\nfg") << 5 << 1 << QStringLiteral("abcde|fg");
    // The row fits exactly and ends at the line break, so the earlier blank is not used as a break
    // point.
    QTest::newRow("full row with a blank then line break")
        << QStringLiteral("ab de\r\nfg") << 5 << 1 << QStringLiteral("ab de|fg");
    QTest::newRow("forced break") << QStringLiteral("ab\r\ncd") << 5 << 1 << QStringLiteral("ab|cd");
    QTest::newRow("final line break gives an empty row") << QStringLiteral("ab\r\n") << 5 << 1 << QStringLiteral("ab|");
    // The line break is swallowed after the full row but still opens an empty last row, unlike the
    // trailing blank in "abcd ".
    QTest::newRow("full row and final line break") << QStringLiteral("abcde\r\n") << 5 << 1 << QStringLiteral("abcde|");
    QTest::newRow("only line breaks") << QStringLiteral("\r\n\r\n") << 5 << 1 << QStringLiteral("||");
    // Only the pair CR LF ends a row.
    QTest::newRow("lone CR is a character") << QStringLiteral("ab\rcd") << 5 << 1 << QStringLiteral("ab\rcd");
    // 'a' ends at 1, the tab moves to the stop at 4 and "bc" ends at 6, within the 8 pixels.
    QTest::newRow("tab to the next stop") << QStringLiteral("a\tbc") << 8 << 1 << QStringLiteral("a\tbc");
    // The word ends at 6 and the tab would reach 8, past 7. The break falls on the tab, which is
    // dropped.
    QTest::newRow("tab overflowing after a word")
        << QStringLiteral("abcdef\tgh") << 7 << 1 << QStringLiteral("abcdef|gh");
    // Here the last break point is the blank ending at 6, so the tab itself is kept. On the next
    // row it runs to 4 and "gh" ends at 6.
    QTest::newRow("tab overflowing after a blank begins the next row")
        << QStringLiteral("abcde \tgh") << 7 << 1 << QStringLiteral("abcde|\tgh");
    QTest::newRow("full word then tab") << QStringLiteral("abcd\tef") << 4 << 1 << QStringLiteral("abcd|ef");
    QTest::newRow("wide character overflowing") << QStringLiteral("aaaaW") << 5 << 1 << QStringLiteral("aaaa|W");
    QTest::newRow("wide blank overflowing") << QStringLiteral("abcd ef") << 5 << 2 << QStringLiteral("abcd|ef");
    // A row takes at least one character even if that character is too wide; otherwise wrapping
    // could not advance.
    QTest::newRow("character wider than the row") << QStringLiteral("WW") << 1 << 1 << QStringLiteral("W|W");

    QStringList fifteen;
    for (int i = 1; i <= 15; ++i)
        fifteen << QString::number(i);
    QTest::newRow("15 lines show 10 rows")
        << fifteen.join(QStringLiteral("\r\n")) << 5 << 1 << fifteen.mid(0, 10).join(u'|');
    // 60 characters would need 12 rows of 5; the first 10 rows hold 50 characters and the rest is
    // not laid out.
    QTest::newRow("long text stops after 10 rows")
        << QString(60, u'a') << 5 << 1 << QStringList(10, QString(5, u'a')).join(u'|');
}

void TestInpLines::wrapText()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, blankWidth);
    QFETCH(QString, rows);
    TFixedWidths widths;
    widths.BlankWidth = blankWidth;
    // The last argument is the tab width; the expected rows of the tab cases depend on stops every
    // 4 pixels.
    const TLayoutRows result = WrapText(text, width, widths, 4);
    QCOMPARE(RowTexts(text, result), Split(rows));
}

void TestInpLines::layout_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("lookID");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("dividePos");
    QTest::addColumn<QString>("captionRows");
    QTest::addColumn<QString>("valueRows");

    // Number column 3 pixels; client width 30: caption 7, value 15, heading 26 pixels.
    QTest::newRow("caption and value wrapped")
        << QStringLiteral("Длина моста") << 0 << false << QStringLiteral("Через реку Волга у села") << 13
        << QStringLiteral("Длина|моста") << QStringLiteral("Через реку|Волга у села");
    // The text is 22 pixels wide: it would wrap in the 7 pixels of a caption but fits the 26 of a
    // heading. The disabled flag is what makes the line a heading.
    QTest::newRow("heading uses the whole line") << QStringLiteral("Общие сведения о мосте") << 0 << true << QString()
                                                 << 13 << QStringLiteral("Общие сведения о мосте") << QString();
    QTest::newRow("tool tag of the title not shown")
        << QStringLiteral("Тип#7777") << 77777 << false << QStringLiteral("1") << 13 << QStringLiteral("Тип")
        << QStringLiteral("1");
    // This title is shorter than the tag in the case above and has no '#', so nothing may be cut
    // from it.
    QTest::newRow("short title with tool id kept")
        << QStringLiteral("Тип") << 77777 << false << QString() << 13 << QStringLiteral("Тип") << QString();
    // Two number columns take 6 pixels and the divider stands at 5, so no text is laid out. Both
    // sides still report one row, which is empty.
    QTest::newRow("divider left of two number columns")
        << QStringLiteral("Длина моста") << 0 << false << QStringLiteral("Через реку Волга у села") << 5 << QString()
        << QString();
}

void TestInpLines::layout()
{
    QFETCH(QString, title);
    QFETCH(int, lookID);
    QFETCH(bool, disabled);
    QFETCH(QString, value);
    QFETCH(int, dividePos);
    QFETCH(QString, captionRows);
    QFETCH(QString, valueRows);

    TStringsInpTitles titles;
    titles.AddTitle(QStringLiteral("F"), QStringLiteral("1"), {}, {}, 0, 0, 0, 0, ftString, 0, lookID, title);
    TFakeOwner owner;
    TStringsLinesSource source(&owner);
    owner.Source = &source;
    // The second argument makes the line read-only, the third disables it.
    source.AddInpObject(std::make_unique<TStringInpObject>(value, false, disabled));
    QCOMPARE(source.MeasureFont(std::make_unique<TFixedMeasure>()), 13);
    QCOMPARE(source.NumberWidth(), 3);
    source.SetClientWidth(30);
    source.SetInpTitles(&titles);
    source.SetDividePos(dividePos);

    QStringList captions, values;
    for (int row = 0; row < source.GetCaptionRows(0); ++row)
        captions << source.GetCaptionRowText(0, row);
    for (int row = 0; row < source.GetValueRows(0); ++row)
        values << source.GetValueRowText(0, row);
    QCOMPARE(captions, Split(captionRows));
    QCOMPARE(values, Split(valueRows));
    // A line is as high as the taller of its two sides.
    QCOMPARE(source.GetLineRows(0), std::max(captions.size(), values.size()));
}

void TestInpLines::layoutReaders()
{
    TStringsInpTitles titles;
    titles.AddTitle(QStringLiteral("F"), QStringLiteral("12"), {}, {}, 0, 0, 0, 0, ftString, 0, 0,
                    QStringLiteral("Ширина"));
    TFakeOwner owner;
    TStringsLinesSource source(&owner);
    owner.Source = &source;
    source.AddInpObject(std::make_unique<TStringInpObject>(QStringLiteral("ab"), false, false));
    source.MeasureFont(std::make_unique<TFixedMeasure>());
    source.SetClientWidth(30);
    source.SetInpTitles(&titles);
    source.SetDividePos(13);

    // Outside the lines every reader answers its neutral value.
    QCOMPARE(source.GetCaptionRows(-1), 1);
    QCOMPARE(source.GetValueRows(5), 1);
    QCOMPARE(source.GetValuePiece(0, 3), -1);
    QCOMPARE(source.GetValuePieceLength(-1, 0), 0);
    QCOMPARE(source.GetLineText(7), QString());
    // A line that does not exist counts as read-only and disabled, so callers need no separate
    // range check before they refuse an edit.
    QVERIFY(source.IsLineReadOnly(7));
    QVERIFY(source.IsLineDisabled(-1));
    QCOMPARE(source.GetNumberText(0), QStringLiteral("12"));
    QCOMPARE(source.GetNumberLength(0), 2);
    QCOMPARE(source.BlanksForWidth(7), 7);
    QCOMPARE(source.BlanksForWidth(0), 0);

    // The height changes when the value row count changes beyond the caption's.
    source.SetLineText(0, QStringLiteral("abcdefghijklmnopq"));
    // The value column is 15 pixels wide, so 17 letters need 2 rows while the caption has 1. True
    // means the line height changed.
    QVERIFY(source.RewrapValue(0));
    QCOMPARE(source.GetValueRows(0), 2);
    source.SetLineText(0, QStringLiteral("abcdefghijklmnopqrst"));
    // 20 letters still take 2 rows, so the height stays and the result is false.
    QVERIFY(!source.RewrapValue(0));
    source.SetLineText(0, QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghij"));
    // 36 letters take rows of 15, 15 and 6, so the height grows to 3.
    QVERIFY(source.RewrapValue(0));
    QCOMPARE(source.GetLineRows(0), 3);
    // Caps the height at 2 rows without raising the caption, which keeps its single row.
    source.LimitLineRows(0, 2);
    QCOMPARE(source.GetLineRows(0), 2);
    QCOMPARE(source.GetCaptionRows(0), 1);
}

// The stored value is checked only when the error is empty; the 0.0 in the failing cases is a
// filler.
void TestInpLines::postNumeric_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("error");

    const QString bad = QStringLiteral("Недопустимый символ \"%1\" в числовом поле.");
    // Comma and point are both accepted as the decimal separator, whichever one the global setting
    // holds.
    QTest::newRow("comma in float, comma separator") << "F"
                                                     << "12,5" << QChar(u',') << 12.5 << QString();
    QTest::newRow("comma in float, point separator") << "F"
                                                     << "12,5" << QChar(u'.') << 12.5 << QString();
    QTest::newRow("point in float") << "F"
                                    << "12.5" << QChar(u',') << 12.5 << QString();
    QTest::newRow("plus in plain float") << "F"
                                         << "12+5" << QChar(u',') << 0.0 << bad.arg(QChar(u'+'));
    // In this field the plus parts kilometres from metres: 12 + 500 / 1000 = 12.5. The plain float
    // field above refuses the same character.
    QTest::newRow("plus in kilometre field") << "K"
                                             << "12+500" << QChar(u',') << 12.5 << QString();
    // The first separator is accepted, so the error names the second one, the point.
    QTest::newRow("second separator") << "F"
                                      << "1,2.5" << QChar(u',') << 0.0 << bad.arg(QChar(u'.'));
    QTest::newRow("minus in float") << "F"
                                    << "-3" << QChar(u',') << 0.0 << bad.arg(QChar(u'-'));
    QTest::newRow("minus in integer") << "I"
                                      << "-3" << QChar(u',') << 0.0 << bad.arg(QChar(u'-'));
    QTest::newRow("separator in integer") << "I"
                                          << "3,5" << QChar(u',') << 0.0 << bad.arg(QChar(u','));
    QTest::newRow("blank in small integer") << "S"
                                            << "1 2" << QChar(u',') << 0.0 << bad.arg(QChar(u' '));
    QTest::newRow("digits in integer") << "I"
                                       << "42" << QChar(u',') << 42.0 << QString();
}

void TestInpLines::postNumeric()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(double, stored);
    QFETCH(QString, error);

    TSeparatorScope scope(separator);
    TMemTable table;
    table.AddField(std::make_unique<TFloatField>(QStringLiteral("F")));
    table.AddField(std::make_unique<TKmField>(QStringLiteral("K")));
    table.AddField(std::make_unique<TIntegerField>(QStringLiteral("I")));
    table.AddField(std::make_unique<TSmallintField>(QStringLiteral("S")));
    table.Open();
    table.Append();
    TField *field = table.FieldByName(fieldName);
    // A known value is stored first, so a refused post can be told from one that wrote something.
    field->SetAsFloat(7);
    TDBInpObject object(field, false, false);
    object.SetText(text);
    // Post returns true when the field cut the text, as dbSource shows; nothing is cut here. On a
    // refused text Post throws before QVERIFY can judge its result.
    QCOMPARE(LastError([&] { QVERIFY(!object.Post()); }), error);
    if (error.isEmpty()) {
        QCOMPARE(field->AsFloat(), stored);
        QVERIFY(!object.Modified());
    } else {
        QCOMPARE(field->AsFloat(), 7.0); // the field keeps its value, the line its edit
        QVERIFY(object.Modified());
        QCOMPARE(object.Text(), text);
    }
}

// Being read-only and refusing typed text are separate rules: the lookup and closed cases are
// read-only, yet SetText accepts their text without an error.
void TestInpLines::readOnlyRules_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("typingError");

    const QString refused = QStringLiteral("Это поле только для чтения");
    QTest::newRow("writable field") << "plain" << false << QString();
    QTest::newRow("read-only field") << "readonly" << true << refused;
    QTest::newRow("read-only lookup field is chosen, not typed") << "lookup" << true << QString();
    QTest::newRow("closed dataset") << "closed" << true << QString();
    QTest::newRow("no field") << "none" << true << refused;
}

void TestInpLines::readOnlyRules()
{
    QFETCH(QString, setup);
    QFETCH(bool, readOnly);
    QFETCH(QString, typingError);

    TMemTable table;
    TField *name = table.AddField(std::make_unique<TStringField>(QStringLiteral("Name"), 20));
    table.Open();
    table.Append();
    name->SetAsString(QStringLiteral("Мост"));
    table.Post();

    // This field is never added to the table. It lives on the stack and is declared before the
    // line object, which keeps working on it.
    TStringField lookup(QStringLiteral("L"), 20, fkLookup);
    TField *field = name;
    if (setup == u"readonly")
        name->SetReadOnly(true);
    if (setup == u"lookup") {
        lookup.SetReadOnly(true);
        field = &lookup;
    }
    // The field was added in code, not made by Open, so the pointer stays valid after Close.
    if (setup == u"closed")
        table.Close();
    if (setup == u"none")
        field = nullptr;

    TDBInpObject object(field, false, false);
    QCOMPARE(object.IsReadOnly(), readOnly);
    // The typed text must differ from the stored "Мост", because setting an unchanged text is not
    // treated as an edit.
    QCOMPARE(LastError([&] { object.SetText(QStringLiteral("Новый")); }), typingError);
    QCOMPARE(object.Modified(), typingError.isEmpty());
}

// The size matters only for the text case, where it is the limit. The other cases pass 0 and take
// the limit from the field type.
void TestInpLines::maxLength_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("error");

    QTest::newRow("text") << int(ftString) << 25 << 25 << QString();
    QTest::newRow("small integer") << int(ftSmallint) << 0 << 5 << QString();
    QTest::newRow("integer") << int(ftInteger) << 0 << 10 << QString();
    QTest::newRow("float") << int(ftFloat) << 0 << 10 << QString();
    QTest::newRow("currency") << int(ftCurrency) << 0 << 10 << QString();
    QTest::newRow("date") << int(ftDate) << 0 << 10 << QString();
    QTest::newRow("date and time") << int(ftDateTime) << 0 << 20 << QString();
    QTest::newRow("memo") << int(ftMemo) << 0 << 2000 << QString();
    QTest::newRow("boolean has no limit") << int(ftBoolean) << 0 << 0 << QStringLiteral("Добавить еще тип...");
}

void TestInpLines::maxLength()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(int, length);
    QFETCH(QString, error);

    TMemTable table;
    // The field is made from this definition at Open. The titles below carry type 0, so the
    // expected limits follow the dataset field.
    table.AddFieldDef(QStringLiteral("V"), TFieldType(type), size);
    table.Open();
    TStringsInpTitles titles;
    titles.AddTitle(QStringLiteral("V"), QStringLiteral("1"), {}, {}, 0, 0, 0, 0, 0, 0, 0, QStringLiteral("Поле"));
    titles.AddTitle(QStringLiteral("NotField"), {}, {}, {}, 0, 0, 0, 0, 0, 0, 0, QStringLiteral("Раздел"));
    TDataSource dataSource;
    dataSource.SetDataSet(&table);
    TDBInpLinesSource source(nullptr);
    source.SetInpTitles(&titles);
    source.SetDataSource(&dataSource);
    int result = -1;
    QCOMPARE(LastError([&] { result = source.MaxLength(0); }), error);
    if (error.isEmpty())
        QCOMPARE(result, length);
    // A heading has no field to type into, so its limit is 0 and no error is raised.
    QCOMPARE(source.MaxLength(1), 0);
}

// Follows one source through binding, scrolling, editing, posting, cancelling, closing and
// reopening. Each step starts from the record state the previous one left, so the order matters.
void TestInpLines::dbSource()
{
    TMemTable table;
    TField *name = table.AddField(std::make_unique<TStringField>(QStringLiteral("Name"), 10));
    TField *length = table.AddField(std::make_unique<TFloatField>(QStringLiteral("Len")));
    table.Open();
    // std::pair takes its arguments by value, so literals of different lengths both become
    // pointers and the list has a single element type.
    for (const auto &[n, l] : {std::pair(u"Мост", 12.5), std::pair(u"Путепровод", 40.0)}) {
        table.Append();
        name->SetAsString(QString::fromUtf16(n));
        length->SetAsFloat(l);
        table.Post();
    }
    table.First();

    TStringsInpTitles titles;
    // The leading tab and blank must be stripped before the title becomes the display label of the
    // field.
    titles.AddTitle(QStringLiteral("Name"), QStringLiteral("1"), {}, {}, 0, 0, 0, 0, ftString, 0, 0,
                    QStringLiteral("\t Название"));
    titles.AddTitle(QStringLiteral("NotField"), {}, {}, {}, 0, 0, 0, 0, 0, 0, 0, QStringLiteral("Размеры"));
    titles.AddTitle(QStringLiteral("Len"), QStringLiteral("2"), {}, {}, 0, 0, 0, 0, ftFloat, 0, 0,
                    QStringLiteral("Длина"));
    // The table has no such field; the line stays in place but is empty, disabled and read-only.
    titles.AddTitle(QStringLiteral("Missing"), QStringLiteral("3"), {}, {}, 0, 0, 0, 0, ftString, 0, 0,
                    QStringLiteral("Нет такого"));
    TDataSource dataSource;
    dataSource.SetDataSet(&table);
    TFakeOwner owner;
    TDBInpLinesSource source(&owner);
    owner.Source = &source;
    source.MeasureFont(std::make_unique<TFixedMeasure>());
    source.SetClientWidth(60);
    source.SetDividePos(20);

    source.SetDataSource(&dataSource); // no descriptions yet: ignored
    QCOMPARE(source.GetDataSource(), nullptr);
    source.SetInpTitles(&titles);
    source.SetDataSource(&dataSource);

    const auto texts = [&] {
        QStringList result;
        for (int i = 0; i < source.InpObjectCount(); ++i)
            result << source.GetLineText(i);
        return result;
    };
    // The comma comes from the global decimal separator, which this test leaves as it is.
    QCOMPARE(texts(), (QStringList{QStringLiteral("Мост"), QString(), QStringLiteral("12,5"), QString()}));
    QCOMPARE(name->DisplayLabel(), QStringLiteral("Название"));
    QCOMPARE((QList<bool>{source.IsLineDisabled(0), source.IsLineDisabled(1), source.IsLineDisabled(3)}),
             (QList<bool>{false, true, true}));
    QVERIFY(source.IsLineReadOnly(3));
    QCOMPARE(source.FirstFilledLine(), 0);

    // Scrolling reloads the values.
    const int reloads = owner.Reloaded;
    table.Next();
    QCOMPARE(texts().at(0), QStringLiteral("Путепровод"));
    QCOMPARE(texts().at(2), QStringLiteral("40"));
    QVERIFY(owner.Reloaded > reloads);

    // Typing puts the record in edit; posting the record posts the current line first.
    source.BeginEdit();
    // BeginEdit alone must move the table into edit, before any text has changed.
    QCOMPARE(table.State(), dsEdit);
    QVERIFY(source.DataLink().Modified());
    source.SetLineText(2, QStringLiteral("41.5"));
    // Posting the table asks the owner for the current line, so this must name the line just
    // edited. Its text has been held only in the line object until now.
    owner.Current = 2;
    table.Post();
    QCOMPARE(length->AsFloat(), 41.5);
    QVERIFY(!source.DataLink().Modified());
    QVERIFY(!source.GetInpObject(2)->Modified());

    // A field changed in code shows at once.
    table.Edit();
    name->SetAsString(QStringLiteral("Эстакада"));
    QCOMPARE(source.GetLineText(0), QStringLiteral("Эстакада"));
    // Cancel restores the stored record, and the line must follow it back without a scroll.
    table.Cancel();
    QCOMPARE(source.GetLineText(0), QStringLiteral("Путепровод"));

    // A text cut by the field size is reported so the line is reloaded.
    table.Edit();
    source.SetLineText(0, QStringLiteral("Мост большой"));
    // The text has 12 characters and the field holds 10, so the last two are lost and Post returns
    // true.
    QVERIFY(source.GetInpObject(0)->Post());
    QCOMPARE(name->AsString(), QStringLiteral("Мост больш"));
    QCOMPARE(source.GetLineText(0), QStringLiteral("Мост больш"));
    table.Post();

    // Closing empties the lines; reopening (an in-memory table comes back empty)
    // binds the fields again.
    table.Close();
    // The four lines remain after Close; only their texts go.
    QCOMPARE(texts(), QStringList(4, QString()));
    QVERIFY(source.IsLineReadOnly(0));
    table.Open();
    QVERIFY(!source.IsLineReadOnly(0));
    table.Append();
    name->SetAsString(QStringLiteral("Тоннель"));
    QCOMPARE(texts().at(0), QStringLiteral("Тоннель"));
}

// Shows what a refused post leaves behind: one counted failure, the line selected again, and the
// field value unchanged. No font or width is set, since posting does not need a layout.
void TestInpLines::dbSourcePostFailure()
{
    TMemTable table;
    TField *length = table.AddField(std::make_unique<TFloatField>(QStringLiteral("Len")));
    table.Open();
    table.Append();
    length->SetAsFloat(3);
    table.Post();
    TStringsInpTitles titles;
    titles.AddTitle(QStringLiteral("Len"), QStringLiteral("1"), {}, {}, 0, 0, 0, 0, ftFloat, 0, 0,
                    QStringLiteral("Длина"));
    TDataSource dataSource;
    dataSource.SetDataSet(&table);
    TFakeOwner owner;
    TDBInpLinesSource source(&owner);
    owner.Source = &source;
    source.SetInpTitles(&titles);
    source.SetDataSource(&dataSource);

    source.BeginEdit();
    source.SetLineText(0, QStringLiteral("-3"));
    // The index -1 stands for the current line, which the fake owner reports as 0.
    const QString message = LastError([&] { source.PostLine(-1); });
    QCOMPARE(message, QStringLiteral("Недопустимый символ \"-\" в числовом поле.") + PostHint);
    QCOMPARE(source.FailedPosts(), 1);
    QCOMPARE(owner.Selected, QList<int>{0});
    QCOMPARE(length->AsFloat(), 3.0);

    source.SetLineText(0, QStringLiteral("4"));
    // The record is still in edit after the failure, so no second BeginEdit is needed. A
    // successful post sets the failure count back to 0.
    source.PostLine(0);
    QCOMPARE(source.FailedPosts(), 0);
    QCOMPARE(length->AsFloat(), 4.0);
}

void TestInpLines::dbSourceFieldsMadeAtOpen()
{
    TMemTable table;
    table.AddFieldDef(QStringLiteral("Name"), ftString, 10);
    table.Open();
    TStringsInpTitles titles;
    titles.AddTitle(QStringLiteral("Name"), QStringLiteral("1"), {}, {}, 0, 0, 0, 0, ftString, 0, 0,
                    QStringLiteral("Название"));
    TDataSource dataSource;
    dataSource.SetDataSet(&table);
    TDBInpLinesSource source(nullptr);
    source.SetInpTitles(&titles);
    source.SetDataSource(&dataSource);
    // The field is asked for anew on each call, because it changes when the table closes and
    // reopens.
    const auto lineField = [&] {
        return dynamic_cast<TDBInpObject *>(source.GetInpObject(0))->Field();
    };
    QCOMPARE(lineField(), table.FieldByName(QStringLiteral("Name")));

    // The fields made at Open go with Close: the line lets go of its field and takes the new one.
    table.Close();
    QCOMPARE(lineField(), nullptr);
    table.Open();
    // The new field is found again by its name; a pointer kept from before Close would refer to a
    // destroyed object.
    QCOMPARE(lineField(), table.FieldByName(QStringLiteral("Name")));
    QVERIFY(!source.IsLineReadOnly(0));
}

// A key changed in code (not through the lookup line) shows at once on the lookup line.
void TestInpLines::lookupLineFollowsItsKey()
{
    // Declared before the table whose lookup field points at it, so it is destroyed after that
    // table.
    TMemTable materials;
    TField *code = materials.AddField(std::make_unique<TIntegerField>(QStringLiteral("Mat_No")));
    TField *title = materials.AddField(std::make_unique<TStringField>(QStringLiteral("Mat_Name"), 20));
    materials.Open();
    for (const auto &[n, t] : {std::pair(1, u"железобетон"), std::pair(2, u"сталь")}) {
        materials.Append();
        code->SetAsInteger(n);
        title->SetAsString(QString::fromUtf16(t));
        materials.Post();
    }

    TMemTable table;
    TField *key = table.AddField(std::make_unique<TIntegerField>(QStringLiteral("Cm_Material")));
    // The field stores nothing itself: it takes Cm_Material, finds the row with that Mat_No and
    // shows its Mat_Name. Key 1 gives "железобетон", key 2 gives "сталь".
    auto lookup = std::make_unique<TStringField>(QStringLiteral("Look_Material"), 20, fkLookup);
    lookup->KeyFields = QStringLiteral("Cm_Material");
    lookup->LookupDataSet = &materials;
    lookup->LookupKeyFields = QStringLiteral("Mat_No");
    lookup->LookupResultField = QStringLiteral("Mat_Name");
    table.AddField(std::move(lookup));
    table.Open();
    table.Append();
    key->SetAsInteger(1);
    table.Post();

    TStringsInpTitles titles;
    titles.AddTitle(QStringLiteral("Look_Material"), QStringLiteral("1"), {}, {}, 0, 0, 0, 0, 0, 0, -1,
                    QStringLiteral("Материал"));
    TDataSource dataSource;
    dataSource.SetDataSet(&table);
    TFakeOwner owner;
    TDBInpLinesSource source(&owner);
    owner.Source = &source;
    source.MeasureFont(std::make_unique<TFixedMeasure>());
    source.SetClientWidth(60);
    source.SetDividePos(20);
    source.SetInpTitles(&titles);
    source.SetDataSource(&dataSource);
    QCOMPARE(source.GetLineText(0), QStringLiteral("железобетон"));

    table.Edit();
    key->SetAsInteger(2);
    // The changed field is the key, not the field bound to the line, so the line must refresh on
    // changes of its key too. Nothing has been posted yet.
    QCOMPARE(source.GetLineText(0), QStringLiteral("сталь"));
    table.Cancel();
}

void TestInpLines::stringSource()
{
    TStringsInpTitles titles;
    TStringsLinesSource source(nullptr);
    for (int i = 0; i < 3; ++i)
        titles.AddTitle(QString(), QString::number(i + 1), {}, {}, 0, 0, 0, 0, ftString, 0, 0,
                        QStringLiteral("Строка"));
    QCOMPARE(source.AddInpObject(std::make_unique<TStringInpObject>(QString(), false, false)), 0);
    source.AddInpObject(std::make_unique<TStringInpObject>(QStringLiteral("Старое"), false, false));
    source.AddInpObject(std::make_unique<TStringInpObject>(QStringLiteral("Итог"), true, false));
    source.SetInpTitles(&titles);
    QCOMPARE(source.InpObjectCount(), 3);
    QCOMPARE(source.TitleCount(), 3);
    QCOMPARE(source.MaxLength(1), 200);
    QCOMPARE(source.FirstFilledLine(), 1);

    TInpObject *object = source.GetInpObject(1);
    source.SetLineText(1, QStringLiteral("Новое"));
    QVERIFY(object->Modified());
    QCOMPARE(object->GetOriginalText(), QStringLiteral("Старое"));
    // Nothing is cut, so Post returns false. It also makes the typed text the new original, which
    // GetOriginalText shows next.
    QVERIFY(!object->Post());
    QCOMPARE(object->GetOriginalText(), QStringLiteral("Новое"));

    QVERIFY(source.IsLineReadOnly(2));
    QCOMPARE(LastError([&] { source.SetLineText(2, QStringLiteral("x")); }),
             QStringLiteral("Это поле только для чтения"));
    // The refused text was not kept, not even as a pending edit.
    QCOMPARE(source.GetLineText(2), QStringLiteral("Итог"));
    source.SetLineText(2, QStringLiteral("Итог")); // unchanged text is no edit
}

// The guiless main creates no GUI application, which is enough because no real font is measured.
// The generated moc code is included below because the Q_OBJECT class is declared in a source
// file.
QTEST_GUILESS_MAIN(TestInpLines)
#include "test_inp_lines.moc"
