#pragma once

// The line model of a field-list editor: one line per field description, each
// with an input object holding its value, and the layout of its caption and
// value into word-wrapped text rows. The list box draws and edits what the
// model holds; the model measures nothing on screen itself, it is given the
// character widths of the list box font (MeasureFont).

#include "framework/field_editor/inp_object.h"
#include "platform/db/dataset.h"

#include <QFontMetrics>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <vector>

class TCustomInpTitles;

// ---- Text wrapping ----

constexpr int MaxLayoutRows = 10;

// The rows of one wrapped text: where each row starts in the text and how
// many characters of it are shown.
struct TLayoutRows
{
    qint32 Count = 0;
    std::array<qint32, MaxLayoutRows> Start{};
    std::array<qint32, MaxLayoutRows> Length{};

    // One empty row at the start of the text.
    static TLayoutRows OneEmptyRow();
};

// The layout of one line: the caption half, then the value half.
struct LineLayout
{
    TLayoutRows Caption;
    TLayoutRows Value;
};

// Pixel width of one character of the font.
using TCharWidthFunc = std::function<int(QChar)>;

// Cuts the text into at most MaxLayoutRows rows that fit `width` pixels,
// breaking after blanks and tabs and at CR LF; tabs stop at multiples of
// `tabWidth`. A word wider than the row is cut, at least one character a row.
// A text ending in CR LF gets an empty last row for the caret; an empty text
// is one empty row.
TLayoutRows WrapText(QStringView text, int width, const TCharWidthFunc &charWidth, int tabWidth);
// The starts of all rows of one paragraph (a text without line breaks) by the
// same rule, without the row limit: the in-place editor lays its rows out so.
QList<int> WrapRowStarts(QStringView paragraph, int width, const TCharWidthFunc &charWidth, int tabWidth);

// ---- Font measurement ----

// What the model needs to know of a font.
class TTextMeasure
{
public:
    virtual ~TTextMeasure() = default;
    virtual int CharWidth(QChar c) const = 0;
    // The width a tab advances to when no tab stops are set.
    virtual int DefaultTabWidth() const = 0;
    virtual int Height() const = 0;
};

// The measure of a screen font.
class TFontTextMeasure : public TTextMeasure
{
public:
    explicit TFontTextMeasure(const QFont &font)
        : m_metrics(font)
    {}
    int CharWidth(QChar c) const override { return m_metrics.horizontalAdvance(c); }
    // Eight average characters, the usual default tab of a text control.
    int DefaultTabWidth() const override { return 8 * m_metrics.averageCharWidth(); }
    int Height() const override { return m_metrics.height(); }

private:
    QFontMetrics m_metrics;
};

// ---- The list box as the model sees it ----

class TInpLinesOwner
{
public:
    virtual ~TInpLinesOwner() = default;
    // Recreates the list's items for the descriptions (full layout, line 0 current).
    virtual void RebuildLines() = 0;
    virtual void RemeasureLines() = 0;
    virtual void RemeasureLine(int line) = 0;
    // Loads the current line's text into the in-place editor again.
    virtual void ReloadEditor() = 0;
    virtual int CurrentLine() const = 0;
    // Makes the line current and selects all of its text in the editor.
    virtual void SelectLine(int line) = 0;
    // Trims the editor text of the line and posts its input object; raises on failure.
    virtual void PostLineValue(int line) = 0;
};

// ---- Line sources ----

// Owns the input objects of one list box and the layout of its lines. Every
// reader takes a line index and answers a neutral value outside the lines.
// The descriptions and the list box are borrowed; the list box outlives its source.
class TCustomInpLinesSource
{
public:
    explicit TCustomInpLinesSource(TInpLinesOwner *listBox);
    virtual ~TCustomInpLinesSource();
    TCustomInpLinesSource(const TCustomInpLinesSource &) = delete;
    TCustomInpLinesSource &operator=(const TCustomInpLinesSource &) = delete;

    // Frees the layouts and the input objects.
    virtual void Clear();
    // Creates one input object per description and lays the lines out.
    virtual void BuildLines() = 0;
    // Called before a line's text changes.
    virtual void BeginEdit() = 0;
    virtual void Relayout(bool valuesOnly);
    // Editor length limit of the line; 0 = none.
    virtual int MaxLength(int line) const;

    TInpLinesOwner *ListBox() const noexcept { return m_listBox; }

    int AddInpObject(std::unique_ptr<TInpObject> inpObject);
    int InpObjectCount() const { return int(m_inpObjects.size()); }
    int TitleCount() const;
    TInpObject *GetInpObject(int line) const;
    bool IsLineReadOnly(int line) const;
    bool IsLineDisabled(int line) const;
    void SetLineDisabled(int line, bool disabled);
    QString GetLineText(int line) const;
    void SetLineText(int line, const QString &text);
    int GetLineLength(int line) const;
    // -1 when every line is empty.
    int FirstFilledLine() const;

    QString GetNumberText(int line) const;
    int GetNumberLength(int line) const;

    // Layout: a line without a layout is one empty row. Pieces are positions
    // in the caption text (CaptionText) and in the line text; -1 for none.
    int GetCaptionRows(int line) const;
    int GetValueRows(int line) const;
    int GetCaptionPiece(int line, int row) const;
    int GetValuePiece(int line, int row) const;
    int GetCaptionPieceLength(int line, int row) const;
    int GetValuePieceLength(int line, int row) const;
    QString GetCaptionRowText(int line, int row) const;
    QString GetValueRowText(int line, int row) const;
    int GetLineRows(int line) const;
    void LimitLineRows(int line, int maxRows);
    // The text the caption rows are cut from (the description's title).
    QString CaptionText(int line) const;

    TCustomInpTitles *InpTitles() const noexcept { return m_inpTitles; }
    void SetInpTitles(TCustomInpTitles *titles);

    int DividePos() const noexcept { return m_dividePos; }
    void SetDividePos(int x);
    int ClientWidth() const noexcept { return m_clientWidth; }
    void SetClientWidth(int width) noexcept { m_clientWidth = width; }

    // Takes the font's measure and the column widths; returns the font height.
    int MeasureFont(std::unique_ptr<const TTextMeasure> measure);
    int CharWidth(QChar c) const;
    int NumberWidth() const noexcept { return m_numberWidth; }
    int TabWidth() const noexcept { return m_tabWidth; }
    int CaptionWidth(int line) const;
    int ValueWidth() const { return m_clientWidth - m_dividePos - 2; }
    // Whole blanks of the font in the width.
    int BlanksForWidth(int pixels) const;

    // True when the line's height changes.
    bool RewrapValue(int line);
    void RewrapCaption(int line);

    void RefreshLines();
    // -1 = the list box's current line. A failure makes the line current, selects
    // its text and raises with the instruction to fix the value appended.
    void PostLine(int line);
    void RefreshFieldLine(const TField *field);
    // The record was read anew: every line whose field's text differs from the line's
    // takes the field's text; the editor is reloaded when its line was one of them.
    void RefreshRecordLines();
    // How often RefreshRecordLines reloaded the editor's line.
    int EditorReloads() const noexcept { return m_editorReloads; }
    int FailedPosts() const noexcept { return m_failedPosts; }

protected:
    // The query-by-form source keeps the whole title of every description.
    virtual bool IsQueryByFormSource() const { return false; }
    // After new descriptions are linked and the list box rebuilt its lines.
    virtual void TitlesLinked() {}
    void FreeInpObjects() { m_inpObjects.clear(); }
    // The dataset field a line edits; none for lines without one.
    TField *LineField(int line) const;
    void RemeasureAndReload();

private:
    TLayoutRows WrapCaption(int line) const;
    TLayoutRows WrapValue(int line) const;
    const LineLayout *Layout(int line) const;
    TCharWidthFunc WidthFunc() const;
    // True when the editor's line was reloaded.
    bool ReloadFieldLines(const std::function<bool(const TField *)> &takes);

    std::vector<std::unique_ptr<TInpObject>> m_inpObjects;
    TInpLinesOwner *m_listBox = nullptr;
    TCustomInpTitles *m_inpTitles = nullptr;
    // Asked of the font the first time a character is laid out: a list box
    // nobody has looked at yet measures next to nothing.
    std::unique_ptr<const TTextMeasure> m_measure;
    mutable std::array<int, 256> m_charWidths{};
    mutable std::bitset<256> m_measured;
    std::vector<LineLayout> m_layouts;
    int m_numberWidth = 0;
    int m_tabWidth = 0;
    int m_dividePos = -1;
    int m_clientWidth = 0;
    int m_failedPosts = 0;
    bool m_posting = false;
    bool m_refreshing = false;
    int m_editorReloads = 0;
};

class TDBInpLinesSource;

// Ties a line source to its dataset.
class TInpDataLink : public TDataLink
{
public:
    explicit TInpDataLink(TDBInpLinesSource *source)
        : m_source(source)
    {}
    // Set while the record was put in edit for a line and not yet posted.
    bool Modified() const noexcept { return m_modified; }
    void SetModified(bool modified) noexcept { m_modified = modified; }

protected:
    friend class TDBInpLinesSource;
    void ActiveChanged() override;
    void DataSetChanged() override;
    void RecordChanged(TField *field) override;
    void RecordRefreshed() override;
    void EditingChanged() override {}
    void UpdateData() override;

private:
    TDBInpLinesSource *m_source;
    bool m_modified = false;
    bool m_updating = false;
    bool m_inRecordChange = false;
    bool m_recordRefreshed = false; // since BeginEdit asked for the edit
};

// Lines over the fields of a dataset, one per description, by field name.
class TDBInpLinesSource : public TCustomInpLinesSource
{
public:
    explicit TDBInpLinesSource(TInpLinesOwner *listBox);
    ~TDBInpLinesSource() override;

    TDataSource *GetDataSource() const { return m_dataLink.DataSource(); }
    // Ignored while no descriptions are linked.
    void SetDataSource(TDataSource *source);
    TInpDataLink &DataLink() noexcept { return m_dataLink; }

    // A description of "NotField" or of a field the dataset lacks gives a
    // disabled line without a field; found fields take the title as their label.
    void BuildLines() override;
    // Puts the record in edit; on failure the lines are resynchronised and the error passes on.
    // When the edit found the record changed by another user, every line bound to it shows the
    // new values and the user is told.
    void BeginEdit() override;
    void Relayout(bool valuesOnly) override;
    // Raises "Добавить еще тип..." for a field type without a limit.
    int MaxLength(int line) const override;

    // The record changed as a whole: the calculated lines take their new values.
    void RefreshCalcLines();

protected:
    void TitlesLinked() override;

private:
    friend class TInpDataLink;
    // The lines follow a dataset that opened, closed or was replaced.
    void DataSetActivityChanged();

    TInpDataLink m_dataLink;
    bool m_firstLayoutDone = false;
    // The dataset whose fields the input objects hold.
    QPointer<TDataSet> m_builtFor;
};

// Lines added in code over plain strings.
class TStringsLinesSource : public TCustomInpLinesSource
{
public:
    using TCustomInpLinesSource::TCustomInpLinesSource;
    void BuildLines() override {}
    void BeginEdit() override {}
    int MaxLength(int) const override { return 200; }
};
