#pragma once

// The buffer window of an input form ("Содержимое буфера"): a record dialog over the one-record buffer table
// of the form's page in "PFormDB", whose fields copy the form's (class, name, size, calculated and lookup
// definitions, read-only flag). It copies the form's lines into the buffer and pastes the buffer's lines into
// the form; the kinds of page with more to carry (the defects and their parameters) derive from it and are
// registered by the page's table name. Main thread only.

#include "framework/forms/editor_forms.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QPushButton;
class TTable;

class TFormBufferView : public TFormDlgInput
{
    Q_OBJECT
public:
    explicit TFormBufferView(QWidget *parent = nullptr);
    ~TFormBufferView() override;

    TTable *TableForm = nullptr;
    QPushButton *BtnPaste = nullptr;

    // The input form's editor the window copies from and pastes into.
    TDBInpListBox *SourceListBox() const { return m_source; }
    // The page's table, which names the buffer table.
    const QString &BufferTableName() const noexcept { return m_tableName; }

    // The window made ready for the editor: the buffer table (made when missing or changed) opened with the
    // form's fields and, when empty, given its first record.
    virtual void Setup(TDBInpListBox *source);
    // The form's lines into the buffer (the settings CopyAllFields and CopyUseBlankField); the buffer
    // record posted, and the number of `databaseNo` kept with it, when it changed.
    virtual void CopyFromForm(quint32 databaseNo);
    // The buffer's lines into the form (PasteAllFields, PasteOnlyBlankField, PasteOnlyNotBlankData). From
    // another database the lines whose lookup reads the working database are left out and named.
    virtual void PasteToForm(quint32 databaseNo);

    // Shown modally with the caption "<caption> (<page caption>)"; Paste runs `paste` meanwhile.
    int ShowBuffer(const QString &pageCaption, std::function<void()> paste);

protected:
    void showEvent(QShowEvent *event) override;
    // The table and the window's editor bound as showing binds them, without showing.
    void Bind();
    // The values of the first record of an empty buffer; the default sets every integer key of a lookup
    // field to -1, and the road category and kind to 1.
    virtual void FillFirstRecord();
    // The field tools of the buffer's lines: a tool registered for the page and the id first, 6 the support
    // kind first, 1001 the line's own list, the rest as in any record dialog.
    virtual void FieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId);
    // The number of the database the buffer was filled from (0: none known).
    quint32 SourceDatabase() const;
    // The ordinary paste of the lines (the settings' flags), leaving out and naming what `databaseNo` cannot take.
    void PasteLines(quint32 databaseNo);
    // The lines whose buffered lookup key must stay out of a form of `databaseNo`.
    QList<int> LinesLeftOut(quint32 databaseNo, bool allLines, int currentLine, QStringList *named) const;

private:
    void PasteClick();
    TDBInpListBox *m_source = nullptr;
    QString m_tableName;
    std::function<void()> m_paste;
};

// What the buffer of a kind of page needs beyond the plain one; registered by the page's table name.
struct TBufferKind
{
    // A window of the kind owned by the owner form.
    std::function<TFormBufferView *(QWidget *owner)> CreateView;
    // The copy and paste dialogs of the kind, run modally; each returns true on OK with the settings stored.
    std::function<bool(QWidget *owner, TDBInpListBox *listBox)> CopyDialog;
    std::function<bool(QWidget *owner, TDBInpListBox *listBox)> PasteDialog;
};
void RegisterBufferKind(const QString &table, TBufferKind kind);
// The kind registered for the table, or none.
const TBufferKind *BufferKindOf(const QString &table);
// Run on the buffer table's fields of the page after they were made (change handlers the page's own fields
// have).
using TBufferFieldSetup = std::function<void(TTable *buffer)>;
void RegisterBufferFieldSetup(const QString &table, TBufferFieldSetup setup);
// A field tool of the buffer's lines of a page (the page's own handling of a lookup id, such as the road kinds
// its road category allows); registered by the page's table name and the lookup id.
using TBufferFieldTool = std::function<void(TInpListBox *listBox, TInpEdit *editor)>;
void RegisterBufferFieldTool(const QString &table, int lookId, TBufferFieldTool tool);
// The kind of support asked before the standard values of lookup id 6 ("Выберите вид опоры"): the index
// chosen, or -1 when cancelled. While none is set the first kind is taken.
using TSupportKindChooser = std::function<int(QWidget *parent)>;
void SetBufferSupportKindChooser(TSupportKindChooser chooser);

// The buffer window for the editor: the active window when it is a buffer window of that page, else a new
// one owned by `owner`, which `created` then holds and frees.
TFormBufferView *GetBufferForm(QWidget *owner, TDBInpListBox *listBox, std::unique_ptr<TFormBufferView> &created);

// The caption of the page (a tab) that shows the widget; empty when none does.
QString PageCaptionOf(const QWidget *widget);
// The table the editor's descriptions name; empty for an editor without database descriptions.
QString EditorTableName(const TInpListBox *listBox);
