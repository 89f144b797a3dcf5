/*
 * Ties the line list to the current record of a dataset. Lines are matched to fields through the
 * lines source, and GetLineField gives null for a heading. Typed text enters through TakeLineText,
 * which uses either the open editor or the lines source; lookup lines are changed through their
 * key instead, after which RefreshLookupLines brings their text up to date. Posting and checking
 * the record first post the current line, so that typed text is not left out. Choosing a lookup
 * value needs a picker installed beforehand with SetLookupPicker.
 */
#include "framework/field_editor/db_inp_list_box.h"

#include "framework/fields/inp_titles.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "platform/text/cp1251.h"
#include "platform/ui/message_box.h"

#include <QFile>
#include <QScopeGuard>

namespace {

// Lookup ids above this are tags of the forms, not choice lists of their own.

TLookupPicker &LookupPicker()
{
    // Built on first use, so a picker can be installed even from another unit's static
    // initialisation. Until then it is an empty function, which EditLookup tests for.
    static TLookupPicker picker;
    return picker;
}

// Accepts null, so callers can pass DataSet() straight in without a data source.
bool IsEditing(const TDataSet *dataSet)
{
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

// Splits the fields in two for CheckDataResult: those the user types into, and the rest, which are
// checked only on request.
bool IsEditableField(const TField *field)
{
    return !field->ReadOnly() && !field->Lookup() && !field->Calculated();
}

QString HtmlCell(const QString &text)
{
    // An empty cell gets a non-breaking space so that browsers still draw its border.
    if (text.isEmpty())
        return QStringLiteral("&nbsp;");
    // Escaping has to come first: done after the replacement, it would turn the inserted break
    // tags into visible text. Only CR LF pairs become breaks.
    return text.toHtmlEscaped().replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
}

} // namespace

// Replaces the picker for every list box in the program; an empty function makes EditLookup do
// nothing.
void SetLookupPicker(TLookupPicker picker)
{
    LookupPicker() = std::move(picker);
}

TDBInpListBox::TDBInpListBox(QWidget *parent)
    : TInpListBox(parent)
{
    setObjectName(QStringLiteral("TDBInpListBox"));
}

TDBInpListBox::~TDBInpListBox() = default;

std::unique_ptr<TCustomInpLinesSource> TDBInpListBox::CreateLinesSource()
{
    return std::make_unique<TDBInpLinesSource>(this);
}

TDBInpLinesSource *TDBInpListBox::DBLinesSource()
{
    // The cast is unchecked and rests on CreateLinesSource making a TDBInpLinesSource; an override
    // that creates another kind of source would break it.
    return static_cast<TDBInpLinesSource *>(LinesSource());
}

const TDBInpLinesSource *TDBInpListBox::Source() const
{
    return const_cast<TDBInpListBox *>(this)->DBLinesSource();
}

TDataSource *TDBInpListBox::DataSource() const
{
    return Source()->GetDataSource();
}

void TDBInpListBox::SetDataSource(TDataSource *source)
{
    DBLinesSource()->SetDataSource(source);
}

TDataSet *TDBInpListBox::DataSet() const
{
    const TDataSource *source = DataSource();
    return source ? source->DataSet() : nullptr;
}

TField *TDBInpListBox::GetCurrentField() const
{
    return GetLineField(CurrentLine());
}

TField *TDBInpListBox::GetLineField(int line) const
{
    if (line < 0 || line >= Source()->TitleCount())
        return nullptr;
    // Null comes back for a line whose object is not built yet as well as for a heading, so
    // callers must test the result even for a line in range.
    const auto *object = dynamic_cast<const TDBInpObject *>(Source()->GetInpObject(line));
    return object ? object->Field() : nullptr;
}

bool TDBInpListBox::TrimBeforePost() const
{
    const TDataSet *dataSet = DataSet();
    return dataSet && dataSet->State() != dsBrowse;
}

void TDBInpListBox::DoAfterDataChange(int line, TField *field)
{
    TInpListBox::DoAfterDataChange(line, field);
    if (m_autoRefreshCalcField) {
        // Any field can feed a calculated one, so all calculated lines are reread and the whole
        // viewport is repainted, not just the changed line.
        DBLinesSource()->RefreshCalcLines();
        viewport()->update();
    }
}

void TDBInpListBox::RefreshLookupLines()
{
    bool current = false;
    for (int i = 0; i < LineCount(); ++i) {
        const TField *field = GetLineField(i);
        // Lines that already show the field's text are passed over, so the editor is reloaded only
        // when the current line was out of date.
        if (!field || !field->Lookup() || DBLinesSource()->GetLineText(i) == field->AsString())
            continue;
        DBLinesSource()->RefreshFieldLine(field);
        current = current || i == CurrentLine();
    }
    if (current)
        ReloadEditor();
    viewport()->update();
}

// ---- Posting and cancelling ----

void TDBInpListBox::PostData()
{
    // The line goes first so that the typed text is in the field before the record is posted. If
    // posting the line throws, the record stays unposted.
    PostCurrentLine();
    if (TDataSet *dataSet = DataSet(); IsEditing(dataSet))
        dataSet->Post();
}

void TDBInpListBox::CancelData()
{
    TDataSet *dataSet = DataSet();
    if (!IsEditing(dataSet))
        return;
    dataSet->Cancel();
    // The lines took the old values back; nothing of the edit is pending.
    DBLinesSource()->DataLink().SetModified(false);
    ReloadEditor();
}

// ---- Lines and fields ----

int TDBInpListBox::IndexOfField(const TField *field) const
{
    // Headings have a null field too, so without this test a null argument would match the first
    // heading.
    if (!field)
        return -1;
    // Fields are compared by pointer, and the first match wins when two lines name the same field.
    for (int i = 0; i < LineCount(); ++i) {
        if (GetLineField(i) == field)
            return i;
    }
    return -1;
}

void TDBInpListBox::GoToField(const TField *field)
{
    const int line = IndexOfField(field);
    if (line >= 0)
        SetCurrentLine(line);
}

void TDBInpListBox::SetFieldCaption(const TField *field, const QString &text)
{
    const int line = IndexOfField(field);
    if (line < 0 || !InpTitles() || InpTitles()->GetTitle(line) == text)
        return;
    SetLineCaption(line, text);
    // The field is not null here, because IndexOfField found the line by it. The label is kept
    // equal to the caption, as BuildLines also sets it from the title.
    GetLineField(line)->SetDisplayLabel(text);
    RemeasureLine(line);
}

void TDBInpListBox::SetFieldDisabled(const TField *field, bool disabled)
{
    const int line = IndexOfField(field);
    // Nothing happens when the state is already right, so a repeated call does not move the
    // cursor.
    if (line < 0 || IsLineDisabled(line) == disabled)
        return;
    DBLinesSource()->SetLineDisabled(line, disabled);
    viewport()->update();
    if (disabled && line == CurrentLine()) {
        GoPrevEnabledLine();
        // Without an enabled line above the cursor must still leave the disabled one.
        if (CurrentLine() == line)
            GoNextEnabledLine();
    }
}

void TDBInpListBox::DisableReadOnlyLines(int line)
{
    TCustomInpTitles *titles = InpTitles();
    for (int i = 0; i < LineCount(); ++i) {
        const TField *field = GetLineField(i);
        const int lookId = titles ? titles->GetLookID(i) : 0;
        // A read-only field with lookup id 0 is disabled, while one with an id from 1 to
        // LastStandardValuesLookId stays enabled so its list can be reached. A larger id disables
        // the line whatever its field. Lines are only ever disabled here, not enabled again.
        if ((field && field->ReadOnly() && lookId <= 0) || lookId > LastStandardValuesLookId)
            DBLinesSource()->SetLineDisabled(i, true);
    }
    viewport()->update();
    if (line >= 0 && line < LineCount() && !IsLineDisabled(line))
        SetCurrentLine(line);
}

void TDBInpListBox::GetLinePrintValue(int line, QString &name, QString &value) const
{
    const TCustomInpTitles *titles = InpTitles();
    name = titles ? titles->GetFieldName(line) : QString();
    value = titles && titles->GetIsPrint(line) ? Source()->GetLineText(line) : QString();
}

// ---- Values ----

void TDBInpListBox::FillDefaultValues()
{
    // Only empty fields are filled: a lookup line is judged by its key field, any other line by
    // its own field. Headings are passed over.
    TDataSet *dataSet = DataSet();
    TCustomInpTitles *titles = InpTitles();
    if (!IsEditing(dataSet) || !titles)
        return;
    // Also after a failure, and for keys set before the call: the lookup lines follow their keys.
    const auto refresh = qScopeGuard([this] { RefreshLookupLines(); });
    for (int i = 0; i < LineCount(); ++i) {
        TField *field = GetLineField(i);
        if (!field)
            continue;
        const QString defaultText = titles->GetDefaultValue(i);
        if (field->Lookup()) {
            // A key that is set but not in the list shows as NULL too; it is the
            // key that tells whether the line holds a value.
            TField *keyField = dataSet->FindField(field->KeyFields);
            if (!keyField || !keyField->IsNull())
                continue;
            // The key stays -1 when there is no default or the list lacks it. The key is then no
            // longer null, so a second call leaves the line alone.
            QVariant key = -1;
            if (titles->GetLookID(i) <= LastStandardValuesLookId && !defaultText.isEmpty() && field->LookupDataSet) {
                // Searches the list backwards, from the shown text to the key: if the default text
                // belongs to the row with key 7, then 7 is stored.
                const QVariant found =
                    field->LookupDataSet->Lookup(field->LookupResultField, defaultText, field->LookupKeyFields);
                if (!found.isNull())
                    key = found.toInt();
            }
            keyField->SetValue(key);
            continue;
        }
        if (!field->IsNull() || field->ReadOnly() || field->Calculated() || defaultText.isEmpty())
            continue;
        try {
            field->SetText(defaultText);
        } catch (const Exception &) {
            // A default that does not convert leaves the field empty.
        }
    }
}

// Returns whether the text differed from what the line held; callers use this to decide if lookup
// lines need refreshing.
bool TDBInpListBox::TakeLineText(int line, const QString &text)
{
    TDBInpLinesSource *source = DBLinesSource();
    if (line == CurrentLine() && Editor()->Line() == line) {
        if (Editor()->LineText() == text)
            return false;
        // The open editor holds the latest text of this line, so the new text goes there. It is
        // not posted yet; CopyLinesTo does that itself.
        Editor()->SetLineText(text);
        return true;
    }
    if (source->GetLineText(line) == text)
        return false;
    // Must precede SetLineText: starting the edit can reload the lines with fresh values from the
    // dataset, which would overwrite a text set earlier.
    source->BeginEdit();
    source->SetLineText(line, text);
    RewrapLineValue(line);
    source->PostLine(line);
    return true;
}

void TDBInpListBox::ClearForm()
{
    if (ShowMessageBox(QStringLiteral("Очистить текущую форму?"), QStringLiteral("Удаление данных из формы"),
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    TDBInpLinesSource *source = DBLinesSource();
    bool changed = false;
    for (int i = 0; i < LineCount(); ++i) {
        TField *field = GetLineField(i);
        if (!field)
            continue;
        if (source->IsLineReadOnly(i)) {
            // A lookup line takes no typed text, but it is emptied through its key, where -1
            // stands for nothing chosen.
            if (field->Lookup() && !field->ReadOnly()) {
                AssignLookupKey(field, -1);
                changed = true;
            }
            continue;
        }
        // The call stands left of the || on purpose; the other way round, the first change would
        // keep all later lines from being cleared.
        changed = TakeLineText(i, QString()) || changed;
    }
    if (changed)
        RefreshLookupLines();
}

void TDBInpListBox::EditLookup()
{
    TField *field = GetCurrentField();
    if (!field || !field->Lookup() || !LookupPicker())
        return;
    QVariant key;
    // The picker also opens for a read-only list, just to show the choice, so ReadOnly is tested
    // again before the key is assigned.
    if (LookupPicker()(field, !ReadOnly(), key) && !ReadOnly()) {
        AssignLookupKey(field, key);
        RefreshLookupLines();
    }
}

// ---- Validation ----

bool TDBInpListBox::CheckData(bool showLines, bool reportSuccess, bool otherFields)
{
    // False covers both a clean record and one whose errors were passed over; only CheckDataResult
    // tells them apart.
    return CheckDataResult(showLines, reportSuccess, otherFields) == cdStopped;
}

TCheckDataResult TDBInpListBox::CheckDataResult(bool showLines, bool reportSuccess, bool otherFields)
{
    PostCurrentLine();
    const int remembered = CurrentLine();
    // With descriptions of another type the loop does not run at all and the result is cdValid.
    const auto *titles = dynamic_cast<const TDBInpTitles *>(InpTitles());
    bool errors = false;
    for (int i = 0; titles && i < LineCount(); ++i) {
        const TField *field = GetLineField(i);
        // With otherFields false this keeps the editable fields, with true only the read-only,
        // lookup and calculated ones.
        if (!field || IsEditableField(field) == otherFields)
            continue;
        if (showLines)
            SetCurrentLine(i);
        QString message;
        if (titles->CheckFieldValue(i, field, message))
            continue;
        const int answer =
            ShowMessageBox(message + QStringLiteral("\r\rОстановить проверку?"), QStringLiteral("Обнаружена ошибка"),
                           MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
        // Yes and Cancel, which closing the box also gives, both stop the walk; only No goes on.
        if (answer != IDNO) {
            SelectLine(i);
            return cdStopped;
        }
        errors = true;
    }
    // Reached only when the walk ran to its end; after a stop the cursor stays on the faulty line.
    SetCurrentLine(remembered);
    if (errors)
        return cdErrorsSkipped;
    if (reportSuccess)
        ShowMessageBox(QStringLiteral("Все поля содержат допустимые значения"), QStringLiteral("Ошибок не обнаружено"),
                       MB_OK | MB_ICONINFORMATION);
    return cdValid;
}

// ---- Copying between two forms ----

namespace {

bool IsCalculatedLine(const TDBInpListBox *listBox, int line)
{
    const TField *field = listBox->GetLineField(line);
    return field && field->Calculated();
}

} // namespace

void TDBInpListBox::CopyLinesTo(bool allLines, bool copyBlankValues, TDBInpListBox *target)
{
    if (!target)
        return;
    const int first = allLines ? 0 : CurrentLine();
    // With 12 lines here and 10 in the target, the last line copied is 9. Without allLines the
    // range is just the current line, and a current line of -1 gives an empty range.
    const int last = allLines ? std::min(LineCount(), target->LineCount()) - 1 : CurrentLine();
    TDataSet *dataSet = DataSet();
    for (int i = std::max(first, 0); i <= last && i < target->LineCount(); ++i) {
        // A calculated line has no value of its own to carry over.
        if (IsCalculatedLine(this, i) || IsCalculatedLine(target, i))
            continue;
        if (DBLinesSource()->IsLineReadOnly(i)) {
            TField *targetField = target->GetLineField(i);
            if (targetField && targetField->Lookup() && dataSet) {
                // The key is read from this dataset under the name the target's lookup field uses,
                // so both datasets need a key field of that name.
                if (const TField *keyField = dataSet->FindField(targetField->KeyFields))
                    AssignLookupKey(targetField, keyField->Value());
            }
            continue;
        }
        // Text still being typed is copied too, since the lines source does not have it yet.
        const QString text =
            i == CurrentLine() && Editor()->Line() == i ? Editor()->LineText() : DBLinesSource()->GetLineText(i);
        if (!text.isEmpty() || copyBlankValues) {
            // On the target's current line TakeLineText may only have filled the editor, so the
            // line is posted here.
            if (target->TakeLineText(i, text) && i == target->CurrentLine())
                target->PostCurrentLine();
        }
    }
    target->RefreshLookupLines();
}

void TDBInpListBox::PasteLinesFrom(bool allLines, bool onlyIntoBlankLines, TDBInpListBox *source, bool onlyNotBlankData,
                                   const QList<int> &leftOut)
{
    if (!source)
        return;
    const int first = allLines ? 0 : CurrentLine();
    const int last = allLines ? std::min(LineCount(), source->LineCount()) - 1 : CurrentLine();
    TDataSet *sourceDataSet = source->DataSet();
    bool changed = false;
    for (int i = std::max(first, 0); i <= last && i < source->LineCount(); ++i) {
        if (leftOut.contains(i) || IsCalculatedLine(this, i) || IsCalculatedLine(source, i))
            continue;
        if (DBLinesSource()->IsLineReadOnly(i)) {
            TField *field = GetLineField(i);
            if (field && field->Lookup() && sourceDataSet) {
                // A value chosen from the list fills the line as typed text does.
                const TField *ownKey = DataSet() ? DataSet()->FindField(field->KeyFields) : nullptr;
                // A key of -1 counts as blank just as null does, because that is what clearing and
                // default filling store.
                if (onlyIntoBlankLines && ownKey && !ownKey->IsNull() && ownKey->AsInteger() != -1)
                    continue;
                const TField *keyField = sourceDataSet->FindField(field->KeyFields);
                const QVariant value = keyField ? keyField->Value() : QVariant();
                // Only integer keys are carried over. A null key is skipped with onlyNotBlankData
                // and otherwise written as -1, which empties the line.
                const bool integer = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
                if (onlyNotBlankData && (!integer || value.toInt() == -1))
                    continue;
                AssignLookupKey(field, integer ? value : QVariant(-1));
                changed = true;
            }
            continue;
        }
        const bool current = i == CurrentLine() && Editor()->Line() == i;
        const QString here = current ? Editor()->LineText() : DBLinesSource()->GetLineText(i);
        if (onlyIntoBlankLines && !here.isEmpty())
            continue;
        const QString text = source->DBLinesSource()->GetLineText(i);
        if (text.isEmpty() && onlyNotBlankData)
            continue;
        // The call comes first so that it runs for every line, even after a change was already
        // noted.
        changed = TakeLineText(i, text) || changed;
    }
    if (changed)
        RefreshLookupLines();
}

// ---- Document output ----

void TDBInpListBox::SaveAsHtml(const QString &fileName, const QString &title, const QString &caption, bool withLines)
{
    // Both texts are filled in by one arg call, so a title that itself contains %2 is not replaced
    // a second time.
    QString html = QStringLiteral("<html>\r\n"
                                  "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\r\n"
                                  "<meta name=\"generator\" content=\"Velmarod\">\r\n"
                                  "<title>%1</title>\r\n"
                                  "<body lang=RU>\r\n"
                                  "<table border=1 cellPadding=2 cellSpacing=0 frame=box rules=all width=\"100%\" "
                                  "id=TABLE1 style=\"WIDTH: 100%\">\r\n"
                                  "<caption valign=top><font face=Arial><big>%2</big></font></caption>\r\n")
                       .arg(title.toHtmlEscaped(), caption.toHtmlEscaped());
    for (int i = 0; withLines && i < LineCount(); ++i) {
        const QString lineCaption = HtmlCell(TrimLeadingBlanks(InpTitles()->GetTitle(i)));
        // A line without a field is a heading and spans the number, caption and value columns.
        if (!GetLineField(i)) {
            html += QStringLiteral("<tr><td colspan=3><b>") + lineCaption + QStringLiteral("</b></td></tr>\r\n");
            continue;
        }
        html += QStringLiteral("<tr><td valign=top>") + HtmlCell(InpTitles()->GetNumberText(i))
                + QStringLiteral("</td><td valign=top>") + lineCaption + QStringLiteral("</td><td valign=top>")
                + HtmlCell(DBLinesSource()->GetLineText(i)) + QStringLiteral("</td></tr>\r\n");
    }
    html += QStringLiteral("</table>\r\n</body>\r\n</html>\r\n");
    QFile file(fileName);
    // The bytes must match the windows-1251 charset declared in the head. A failed open and a
    // failed write raise the same exception.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Cp1251Encode(html)) < 0)
        throw Exception(QStringLiteral("Ошибка записи файла \"") + fileName + QStringLiteral("\""));
}
