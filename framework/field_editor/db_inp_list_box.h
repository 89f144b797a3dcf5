#pragma once

// The field-list editor over the current record of a dataset: each line edits
// the dataset field its description names, lookup lines are chosen from lists,
// and the record is posted, cancelled, filled with default values and checked
// against the descriptions.
//
// The data source and the descriptions are borrowed. Errors of posting a line
// or the record pass to the caller.

#include "framework/field_editor/inp_list_box.h"

#include <QList>
#include <QVariant>

#include <functional>

class TDBInpLinesSource;

// The outcome of the validation walk: a caller that saves on it must tell a
// clean record from one whose errors the user chose to pass over.
enum TCheckDataResult
{
    cdValid,         // every tested value is valid
    cdErrorsSkipped, // errors were shown and the user went on past each
    cdStopped,       // the user stopped at an error; its line is current
};

// The value picker of a lookup line: shows the choice for the lookup field and
// returns true with the chosen key on OK. `canChoose` is false for a read-only
// list, whose picker only shows. The program's picker dialog installs itself here.
using TLookupPicker = std::function<bool(TField *lookupField, bool canChoose, QVariant &key)>;
void SetLookupPicker(TLookupPicker picker);

class TDBInpListBox : public TInpListBox
{
    Q_OBJECT
public:
    explicit TDBInpListBox(QWidget *parent = nullptr);
    ~TDBInpListBox() override;

    TDBInpLinesSource *DBLinesSource();
    TDataSource *DataSource() const;
    // Ignored while no descriptions are linked.
    void SetDataSource(TDataSource *source);
    // The edited dataset; none without a data source.
    TDataSet *DataSet() const;
    // When set, every change of a line repaints the whole list with the
    // calculated values refreshed.
    bool AutoRefreshCalcField() const noexcept { return m_autoRefreshCalcField; }
    void SetAutoRefreshCalcField(bool on) noexcept { m_autoRefreshCalcField = on; }

    TField *GetCurrentField() const override;
    // None for a line past the descriptions or without a field.
    TField *GetLineField(int line) const override;
    // Posts the editor's line, then the record when it is being edited or inserted.
    void PostData() override;
    // Cancels the record when it is being edited or inserted.
    void CancelData() override;
    // Asks first; empties every line that can take input.
    void ClearForm() override;
    // The picker of a lookup field on the current line; OK assigns the chosen key.
    void EditLookup() override;
    // True when the user stopped the walk at an error (that line is current).
    bool CheckData(bool showLines, bool reportSuccess, bool otherFields) override;
    TCheckDataResult CheckDataResult(bool showLines, bool reportSuccess, bool otherFields);

    int IndexOfField(const TField *field) const;
    TField *FieldOfLine(int line) const { return GetLineField(line); }
    void GoToField(const TField *field);
    void SetFieldCaption(const TField *field, const QString &text);
    void SetFieldDisabled(const TField *field, bool disabled);
    // Disables the lines of read-only fields without a choice list and the
    // lines with tagged lookup ids, then makes `line` current unless disabled.
    void DisableReadOnlyLines(int line);
    // The description's field name; the value text only when the description is printed.
    void GetLinePrintValue(int line, QString &name, QString &value) const;
    // Fills the empty fields of the record being edited or inserted from the descriptions.
    void FillDefaultValues();
    // Both list boxes show the same descriptions line for line.
    void CopyLinesTo(bool allLines, bool copyBlankValues, TDBInpListBox *target);
    // The lines of `leftOut` keep what they hold.
    void PasteLinesFrom(bool allLines, bool onlyIntoBlankLines, TDBInpListBox *source, bool onlyNotBlankData,
                        const QList<int> &leftOut = {});
    // Writes the list as an HTML table (Windows-1251) under the title and the
    // caption; without `withLines` only the head and the closing tags.
    void SaveAsHtml(const QString &fileName, const QString &title, const QString &caption, bool withLines = true);

protected:
    std::unique_ptr<TCustomInpLinesSource> CreateLinesSource() override;
    void DoAfterDataChange(int line, TField *field) override;
    // Only while the record is being edited: passing over a stored value never changes it.
    bool TrimBeforePost() const override;

private:
    const TDBInpLinesSource *Source() const;
    bool TakeLineText(int line, const QString &text);
    // The lookup lines show the results of the keys just assigned.
    void RefreshLookupLines();
    bool m_autoRefreshCalcField = false;
};
