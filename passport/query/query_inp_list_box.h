#pragma once

// The query-by-form editor: a field-list editor that looks like a passport page but holds one condition text
// per line instead of a value. TDBQueryInpListBox keeps a page's conditions in a BLOB field of the query table
// (ConditionsBlob) and turns the filled lines into SQL pieces (BuildSql) for the builders of a whole query.
//
// Ownership: the list boxes own their line sources; the descriptions, the data source and DataInpListBox are
// borrowed (the data source and DataInpListBox are dropped when they are destroyed). Main thread only.

#include "framework/field_editor/db_inp_list_box.h"
#include "framework/field_editor/inp_list_box.h"
#include "framework/fields/inp_titles.h"
#include "passport/query/conditions_blob.h"

#include <QPointer>

#include <functional>

class TDBInpTitles;
class TDBQueryInpListBox;

// Numbers the lookup aliases of one query (W1, P2, ...): the builders of a whole query set it to 0 first.
int &LookupAliasCounter();

// ---- Line sources ----

// One free-text line per description; the lines of computed descriptions are read-only.
class TStringInpLinesSource : public TCustomInpLinesSource
{
public:
    explicit TStringInpLinesSource(TInpLinesOwner *listBox);

    void BuildLines() override;
    // Typing marks the lines modified.
    void BeginEdit() override { SetModified(true); }

    bool Modified() const noexcept { return m_modified; }
    void SetModified(bool modified) noexcept { m_modified = modified; }

    // No line holds a text.
    bool IsEmpty() const;
    // Empties the texts without laying the lines out again.
    void ClearTexts();
    // Empties every line and shows it.
    void ClearLines();
    // The page's table: TableName of the descriptions; empty for other descriptions.
    QString TableName() const;
    QStringList FieldNames() const;
    QList<TConditionLine> Lines() const;
    // Empties the lines, then fills them from a ConditionsBlob and shows them; EBadQuery leaves them empty.
    void ReadConditions(QByteArrayView blob);
    // The lines as a ConditionsBlob; false (nothing to write) without descriptions or a table name.
    bool WriteConditions(QByteArray &blob) const;
    // Takes the stored conditions again; plain lines have no store.
    virtual void ReloadConditions() {}
    // Lays the values out again, measures the lines and reloads the editor.
    void UpdateView();

    // Called with the field name and text of each stored line as it is read.
    TReadLineHandler OnReadLine;

protected:
    bool IsQueryByFormSource() const override { return true; }
    void TitlesLinked() override { BuildLines(); }

private:
    bool m_modified = false;
};

// The lines over the BLOB field DataField of the data source's dataset.
class TDBQueryInpLinesSource : public TStringInpLinesSource
{
public:
    explicit TDBQueryInpLinesSource(TDBQueryInpListBox *listBox);
    ~TDBQueryInpLinesSource() override;

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source);
    const QString &DataField() const noexcept { return m_dataField; }
    void SetDataField(const QString &fieldName);
    // The BLOB field; none without an open dataset or with a field the dataset lacks.
    TField *Field() const;
    TDataSet *DataSet() const { return m_link.DataSet(); }

    // Puts the record in edit before a line changes; when the engine refuses, the lines are read from the
    // field again and the error passes on.
    void BeginEdit() override;
    int MaxLength(int) const override { return 200; }
    void ReloadConditions() override { DataChange(); }

    // The record changed: the lines show the field's conditions. A field that cannot be read is set to NULL and
    // the record posted, with a message; when that fails it stays as it is until the user next saves the query.
    void DataChange();
    // Writes the lines into the field (the record must be in edit): the damaged contents of a field read
    // last are replaced too. Nothing in a read-only list box.
    void UpdateData();
    // Puts the record in edit and marks the lines for writing.
    void MarkModified();
    // The field read last could not be read.
    bool Damaged() const noexcept { return m_damaged; }
    bool LinkModified() const noexcept { return m_link.Modified; }

private:
    class TLink : public TDataLink
    {
    public:
        explicit TLink(TDBQueryInpLinesSource *source)
            : m_source(source)
        {}
        TDBQueryInpLinesSource *m_source;
        bool Modified = false;

    protected:
        void ActiveChanged() override { Changed(); }
        void DataSetChanged() override { Changed(); }
        void RecordChanged(TField *field) override;
        void RecordRefreshed() override { Changed(); }
        void UpdateData() override;

    private:
        void Changed();
    };
    friend class TLink;
    void LoadFromField(TField *field);
    // Sets the damaged field to NULL and posts the record; the failure's message, or empty when it was cleared.
    QString ClearDamagedField(TField *field);

    TDBQueryInpListBox *m_owner;
    TLink m_link;
    QString m_dataField;
    bool m_markingModified = false;
    bool m_loading = false;
    bool m_writing = false;
    bool m_damaged = false;
};

// ---- List boxes ----

// A field-list editor of free texts.
class TStringInpListBox : public TInpListBox
{
    Q_OBJECT
public:
    explicit TStringInpListBox(QWidget *parent = nullptr);

    TStringInpLinesSource *StringLinesSource();
    TField *GetCurrentField() const override { return nullptr; }
    void PostData() override {}
    void CancelData() override {}
    // Empties every line.
    void ClearForm() override;
    // Makes the first non-empty line current; false when every line is empty.
    bool GoFirstFilledLine();

protected:
    std::unique_ptr<TCustomInpLinesSource> CreateLinesSource() override;
};

class TQueryInpListBox : public TStringInpListBox
{
    Q_OBJECT
public:
    using TStringInpListBox::TStringInpListBox;
};

// The SQL pieces of one page.
struct TPageSql
{
    QString TableName; // the page's table; empty when no line holds a condition
    QString Where;     // the lines' conditions joined by the operator
    QString Joins;     // "(key = alias.key)" of the lookup lines, joined by " AND\r\n"
    QString FromItems; // "table alias" of the lookup lines, joined by ", "
};

// May give a kind (and another column) to a line whose description has none.
using TLineKindCallback = std::function<void(FieldTypeCode &kind, QString &fieldText)>;

// The pieces of a page from its descriptions, the line texts and the lookup fields of its lines (the fields of
// the page's passport editor, `lineField(i)`). False when no line holds a condition. Raises the parser's
// message with the line index as help context for an invalid condition, "Не указан тип поля <column>" for a
// line without a kind whose field is no lookup field. A BLANK condition on a lookup line also holds for a
// key that names no dictionary row (unset, -1, or a row since deleted): such a line compares the dictionary
// value through a subquery instead of a join.
bool BuildPageSql(const TDBInpTitles *titles, const QStringList &texts, const std::function<TField *(int)> &lineField,
                  const TLineKindCallback &callback, const QString &op, bool caseSensitive, TPageSql &sql);

// The join of a page's table with the bridge in a whole query: empty for the tables already in it (Bridge,
// Common, State), "Bld_Bridge = Brd_No" and the like for the others. Raises for a table it does not know, which
// would otherwise multiply every bridge by all of its rows.
QString QueryPageTableJoin(const QString &tableName);

// The query-by-form editor of one passport page over a BLOB field of the query table.
class TDBQueryInpListBox : public TQueryInpListBox
{
    Q_OBJECT
public:
    explicit TDBQueryInpListBox(QWidget *parent = nullptr);
    ~TDBQueryInpListBox() override;

    TDBQueryInpLinesSource *QueryLinesSource();
    TDataSource *DataSource();
    void SetDataSource(TDataSource *source);
    QString DataField();
    // Reloads the conditions.
    void SetDataField(const QString &fieldName);
    // Kept while `owner` lives.
    void SetOnReadLine(QObject *owner, std::function<void(const QString &fieldName, const QString &text)> handler)
    {
        m_onReadLine.Set(owner, std::move(handler));
    }
    // The passport editor of the same page, whose fields give the lookup definitions of the lines; set by
    // the owning form.
    TDBInpListBox *DataInpListBox() const { return m_dataInpListBox; }
    void SetDataInpListBox(TDBInpListBox *listBox) { m_dataInpListBox = listBox; }
    // A lookup field for the lines of its name that the passport editor lacks; borrowed, it must outlive the
    // list box. Its label becomes the title of its line.
    void AddLineLookupField(TField *field);
    // The field whose lookup line `line` picks from and joins: that of the same name in DataInpListBox, else
    // one added; none for a line without.
    TField *LineLookupField(int line) const;

    void TitlesChanged() override;
    // Also on lines with their own tool (LookID above 77776), which may hold conditions.
    bool HasFieldTools() const override;
    // The next line that is not disabled; the last line stays.
    void GoNextLine() override;
    // Writes the lines into the field and posts the record.
    void PostData() override;
    // Clears the field when any line holds a condition; the lines follow.
    void ClearForm() override;
    // The lookup picker of the line's passport field; the chosen value, quoted, or "Blank" for an empty one,
    // becomes the line's text.
    void EditLookup() override;

    // The page's SQL pieces; see BuildPageSql. Uses the setting CaseSensitive.
    bool BuildSql(const TLineKindCallback &callback, const QString &op, TPageSql &sql);
    // True when some line holds a condition; raises for an invalid one.
    bool CheckConditions(const TLineKindCallback &callback);
    // Writes the lines into the field (the record is put in edit, not posted).
    void SaveConditions();

protected:
    std::unique_ptr<TCustomInpLinesSource> CreateLinesSource() override;
    bool KeepsTaggedLookIds() const override { return true; }
    // Typing into a line that cannot hold a condition raises "Это поле только для чтения".
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual void DoReadLine(const QString &fieldName, const QString &text);

private:
    friend class TDBQueryInpLinesSource;
    TEvent<void(const QString &, const QString &)> m_onReadLine;
    QPointer<TDBInpListBox> m_dataInpListBox;
    QList<TField *> m_lineLookupFields;
};
