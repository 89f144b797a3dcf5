/*
 * Moves lines between an input form and a one-record buffer table, and shows that table in a
 * window of its own. GetBufferForm finds or makes the window and Setup prepares its table; only
 * then can CopyFromForm, PasteToForm or ShowBuffer run. The number of the database the buffer was
 * filled from decides which lookup lines may cross, because LinesLeftOut compares it with the
 * form's database for both copy and paste. Page-specific behaviour comes from registries keyed by
 * the lower-case table name.
 */
#include "framework/buffer/form_buffer_view.h"

#include "framework/buffer/buffer_tables.h"
#include "framework/fields/fixed2_field.h"
#include "framework/fields/inp_titles.h"
#include "framework/fields/my_fields.h"
#include "framework/routines/data_utils.h"
#include "framework/settings/config.h"
#include "framework/settings/without_prompt.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

constexpr int MinimumWidth = 400;
constexpr int MinimumHeight = 300;

// A static inside a function is built on first use, so a registration made while another file's
// globals are being initialized still finds its table. The other registries below work the same
// way.
QHash<QString, TBufferKind> &Kinds()
{
    static QHash<QString, TBufferKind> kinds;
    return kinds;
}

QHash<QString, TBufferFieldSetup> &FieldSetups()
{
    static QHash<QString, TBufferFieldSetup> setups;
    return setups;
}

QHash<std::pair<QString, int>, TBufferFieldTool> &FieldTools()
{
    static QHash<std::pair<QString, int>, TBufferFieldTool> tools;
    return tools;
}

// Holds an empty function until one is set, so FieldTools tests it before calling.
TSupportKindChooser &SupportKindChooser()
{
    static TSupportKindChooser chooser;
    return chooser;
}

// The buffer window being shown: the paste it starts works on that window.
QPointer<TFormBufferView> &ShownView()
{
    // The QPointer turns null when the window is destroyed, so GetBufferForm cannot be handed a
    // dead window.
    static QPointer<TFormBufferView> view;
    return view;
}

// A field like the form's: its class where the class reads or writes its own text, its name, size, kind,
// lookup definition and flags.
std::unique_ptr<TField> CloneField(const TField *field)
{
    const QString &name = field->FieldName();
    const TFieldKind kind = field->FieldKind();
    std::unique_ptr<TField> clone;
    if (dynamic_cast<const TKmField *>(field))
        clone = std::make_unique<TKmField>(name, kind);
    else if (dynamic_cast<const TFixed2Field *>(field))
        clone = std::make_unique<TFixed2Field>(name, field->Size(), kind);
    else if (dynamic_cast<const TMyMemoField *>(field))
        clone = std::make_unique<TMyMemoField>(name, field->Size(), kind);
    else if (dynamic_cast<const TMyBlobField *>(field))
        clone = std::make_unique<TMyBlobField>(name, field->Size(), kind);
    else if (dynamic_cast<const TCharSetField *>(field))
        clone = std::make_unique<TCharSetField>(name, kind);
    else {
        // CreateField takes no field kind, so it is set afterwards; the classes above take it in
        // their constructors.
        clone = CreateField(name, field->DataType(), field->Size());
        clone->SetFieldKind(kind);
    }
    clone->SetDisplayLabel(field->DisplayLabel());
    clone->SetDisplayWidth(field->DisplayWidth());
    clone->SetReadOnly(field->ReadOnly());
    clone->SetVisible(field->Visible());
    clone->KeyFields = field->KeyFields;
    // The clone reads the form's own lookup dataset, which therefore has to exist as long as the
    // buffer window uses it. Handlers are not copied here; a registered field setup adds those it
    // needs.
    clone->LookupDataSet = field->LookupDataSet;
    clone->LookupKeyFields = field->LookupKeyFields;
    clone->LookupResultField = field->LookupResultField;
    return clone;
}

// A null field gives false, so callers pass the result of FindField straight in.
bool IsIntegerKey(const TField *field)
{
    return field && (field->DataType() == ftInteger || field->DataType() == ftSmallint);
}

} // namespace

// ---- The registry ----

void RegisterBufferKind(const QString &table, TBufferKind kind)
{
    // Registering the same table again replaces the earlier kind, whatever the case of the name.
    Kinds().insert(table.toLower(), std::move(kind));
}

void RegisterBufferFieldSetup(const QString &table, TBufferFieldSetup setup)
{
    FieldSetups().insert(table.toLower(), std::move(setup));
}

void RegisterBufferFieldTool(const QString &table, int lookId, TBufferFieldTool tool)
{
    FieldTools().insert({table.toLower(), lookId}, std::move(tool));
}

void SetBufferSupportKindChooser(TSupportKindChooser chooser)
{
    SupportKindChooser() = std::move(chooser);
}

const TBufferKind *BufferKindOf(const QString &table)
{
    const auto found = Kinds().constFind(table.toLower());
    // The pointer leads into the registry itself, so it should not be kept across a later
    // registration.
    return found == Kinds().constEnd() ? nullptr : &found.value();
}

QString PageCaptionOf(const QWidget *widget)
{
    // A QTabWidget keeps its pages in an inner QStackedWidget, so a page is the widget whose
    // parent is such a stack and whose grandparent is the tab widget. The walk goes upwards, so
    // with nested tabs the innermost caption wins. The mnemonic sign is removed: "&Road" gives
    // "Road".
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const auto *stack = qobject_cast<const QStackedWidget *>(w->parentWidget());
        const auto *tabs = stack ? qobject_cast<const QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabs) {
            const int index = tabs->indexOf(const_cast<QWidget *>(w));
            if (index >= 0)
                return tabs->tabText(index).remove(u'&');
        }
    }
    return {};
}

QString EditorTableName(const TInpListBox *listBox)
{
    // The cast of a null pointer is null, so a missing list box, missing titles and titles of
    // another class all end in an empty name.
    const auto *titles = listBox ? dynamic_cast<const TDBInpTitles *>(listBox->InpTitles()) : nullptr;
    return titles ? titles->TableName() : QString();
}

// ---- The window ----

TFormBufferView::TFormBufferView(QWidget *parent)
    : TFormDlgInput(parent)
{
    setObjectName(QStringLiteral("FormBufferView"));
    setWindowTitle(QStringLiteral("Содержимое буфера"));
    setMinimumSize(MinimumWidth, MinimumHeight);
    TableForm = new TTable(this);
    TableForm->setObjectName(QStringLiteral("TableForm"));
    TableForm->SetDatabaseName(BufferDatabaseAlias);
    // The buffer is no record of the bridge: nothing stamps an edit date on it.
    TableForm->BeforePost.Set(TableForm, [](TDataSet *) {});
    BtnPaste = new QPushButton(QStringLiteral("&Вставить..."), PnlBottom);
    BtnPaste->setObjectName(QStringLiteral("BtnPaste"));
    BtnPaste->setProperty("HelpContext", 5454);
    if (auto *buttons = qobject_cast<QBoxLayout *>(PnlBottom->layout()))
        buttons->insertWidget(buttons->indexOf(BtnOK), BtnPaste);
    BtnOK->setProperty("HelpContext", 5455);
    BtnCancel->setProperty("HelpContext", 5456);
    // PasteClick does nothing until ShowBuffer has stored a paste action.
    ConnectGuarded(BtnPaste, &QPushButton::clicked, this, &TFormBufferView::PasteClick);
    // The call goes through the virtual FieldTools, so a derived window's override receives it.
    DBInpListBox->SetOnCallFieldTools(
        this, [this](TInpListBox *listBox, TInpEdit *editor, int lookId) { FieldTools(listBox, editor, lookId); });
}

TFormBufferView::~TFormBufferView()
{
    // The binding is undone from the editor down to the table, so nothing is still attached when
    // the table closes.
    DBInpListBox->SetDataSource(nullptr);
    SourceEditForm->SetDataSet(nullptr);
    TableForm->Close();
}

void TFormBufferView::Setup(TDBInpListBox *source)
{
    m_source = source;
    m_tableName = EditorTableName(source);
    TDataSet *form = source->DataSet();
    if (!form)
        throw Exception(QStringLiteral("Ошибка настройки формы редактирования"));
    TDatabase *buffer = BufferDatabase();
    TDatabase *working = form->Database();
    // The working connection must be open because EnsureBufferTable reads the table's columns
    // through it.
    if (!working || !working->Connected())
        DatabaseError(TDbErrorKind::NotADatabase, {}, m_tableName);
    if (EnsureBufferTable(buffer, working, m_tableName))
        ShowMessageBox(BufferTableRemadeText(m_tableName), QStringLiteral("Буфер формы"), MB_OK | MB_ICONWARNING);

    if (const auto *titles = dynamic_cast<const TDBInpTitles *>(source->InpTitles()))
        DBTitlesEditForm.SetDbName(titles->DbName());
    DBTitlesEditForm.SetTableName(m_tableName);
    // Closing and clearing first lets Setup run again on the same window without leaving the
    // earlier fields behind.
    TableForm->Close();
    TableForm->ClearFields();
    TableForm->SetTableName(m_tableName);
    for (const TField *field : form->Fields())
        TableForm->AddField(CloneField(field));
    // These four stay read-only in the buffer even where the form's own field is not; a name the
    // form lacks is skipped.
    if (m_tableName.compare(QLatin1String("BrdObj"), Qt::CaseInsensitive) == 0)
        for (const char *name : {"Obj_Type", "Obj_Source", "CreateDate", "EditDate"})
            if (TField *field = TableForm->FindField(QLatin1String(name)))
                field->SetReadOnly(true);
    // Runs before the table opens, so handlers added here are already in place when
    // FillFirstRecord assigns its values.
    if (const auto setup = FieldSetups().constFind(m_tableName.toLower()); setup != FieldSetups().constEnd())
        setup.value()(TableForm);
    TableForm->Open();
    // From here on the buffer holds a record, so a copy changes an existing one.
    if (TableForm->IsEmpty())
        FillFirstRecord();
    EditDataSet = TableForm;
}

void TFormBufferView::FillFirstRecord()
{
    TCancelUnposted unposted(TableForm);
    TableForm->Append();
    for (const TField *field : TableForm->Fields()) {
        if (!field->Lookup())
            continue;
        // A lookup whose KeyFields names no integer field is passed over, and its key stays as
        // Append left it.
        TField *key = TableForm->FindField(field->KeyFields);
        if (!IsIntegerKey(key))
            continue;
        const bool road = key->FieldName().compare(QLatin1String("Cm_WayCategory"), Qt::CaseInsensitive) == 0
                          || key->FieldName().compare(QLatin1String("Cm_WayType"), Qt::CaseInsensitive) == 0;
        // LinesLeftOut reads -1 as "no reference" and does not name such a line. Cm_WayCategory
        // and Cm_WayType start at 1 instead.
        AssignFieldValue(key, road ? 1 : -1);
    }
    TableForm->Post();
}

// Both copy and paste call this, so the previous titles are cleared before the window's own are
// set again.
void TFormBufferView::Bind()
{
    SourceEditForm->SetDataSet(TableForm);
    DBInpListBox->ClearInpTitles();
    DBInpListBox->SetInpTitles(&DBTitlesEditForm);
    DBInpListBox->SetDataSource(SourceEditForm);
}

quint32 TFormBufferView::SourceDatabase() const
{
    return BufferSourceDatabase(BufferDatabase(), m_tableName);
}

void TFormBufferView::CopyFromForm(quint32 databaseNo)
{
    Bind();
    // Without a configuration every flag is false, and just the current line is copied.
    const TVelmarodConfig *config = GetConfig();
    const bool allLines = config && config->CopyAllFields();
    const bool blanks = config && config->CopyUseBlankField();
    TCancelUnposted unposted(TableForm);
    // Keys of the working database that stay from a copy in another database would name other rows here.
    const QList<int> stale = LinesLeftOut(databaseNo, true, -1, nullptr);
    m_source->CopyLinesTo(allLines, blanks, DBInpListBox);
    // The table is in an editing state only if the copy changed something. Otherwise the record
    // and its source number both stay as they were.
    if (!TableForm->Editing())
        return;
    for (int line : stale) {
        if (allLines || line == m_source->CurrentLine())
            continue;
        if (TField *key = TableForm->FindField(DBInpListBox->GetLineField(line)->KeyFields); IsIntegerKey(key))
            AssignFieldValue(key, -1);
    }
    // Record and number are committed together, so the buffer is not left with keys of one
    // database under the number of another. The number is written last because LinesLeftOut above
    // needs the old one.
    TTransaction transaction(BufferDatabase());
    TableForm->Post();
    SetBufferSourceDatabase(BufferDatabase(), m_tableName, databaseNo);
    transaction.Commit();
}

QList<int> TFormBufferView::LinesLeftOut(quint32 databaseNo, bool allLines, int currentLine, QStringList *named) const
{
    QList<int> lines;
    const quint32 source = SourceDatabase();
    // An unknown source (0) restricts nothing, just like a buffer filled from the same database.
    if (source == 0 || source == databaseNo)
        return lines;
    const TCustomInpTitles *titles = m_source->InpTitles();
    for (int i = 0; i < m_source->LineCount(); ++i) {
        if (!allLines && i != currentLine)
            continue;
        const TField *field = m_source->GetLineField(i);
        if (!LooksUpWorkingDatabase(field))
            continue;
        // The line is left out whatever its key holds, but it is named only when the key is a real
        // reference, neither null nor -1. The user thus hears only of values that were held back.
        lines << i;
        const TField *key = TableForm->FindField(field->KeyFields);
        if (named && key && !key->IsNull() && key->AsInteger() != -1)
            *named << (titles ? titles->GetTitle(i).trimmed() : field->FieldName());
    }
    return lines;
}

void TFormBufferView::PasteToForm(quint32 databaseNo)
{
    Bind();
    PasteLines(databaseNo);
}

void TFormBufferView::PasteLines(quint32 databaseNo)
{
    const TVelmarodConfig *config = GetConfig();
    const bool allLines = config && config->PasteAllFields();
    QStringList named;
    // With PasteAllFields off only the current line is examined, so the message cannot name lines
    // the user did not ask to paste.
    const QList<int> leftOut = LinesLeftOut(databaseNo, allLines, m_source->CurrentLine(), &named);
    m_source->PasteLinesFrom(allLines, config && config->PasteOnlyBlankField(), DBInpListBox,
                             config && config->PasteOnlyNotBlankData(), leftOut);
    if (!named.isEmpty())
        ShowMessageBox(QStringLiteral("Буфер заполнен в другой базе данных. Не вставлены строки со ссылками на "
                                      "справочники текущей базы данных:\r\n")
                           + named.join(QStringLiteral("\r\n")),
                       QStringLiteral("Вставка в форму"), MB_OK | MB_ICONINFORMATION);
}

int TFormBufferView::ShowBuffer(const QString &pageCaption, std::function<void()> paste)
{
    m_paste = std::move(paste);
    setWindowTitle(QStringLiteral("Содержимое буфера")
                   + (pageCaption.isEmpty() ? QString() : QStringLiteral(" (") + pageCaption + u')'));
    const QPointer<TFormBufferView> before = ShownView();
    ShownView() = this;
    // The guard puts the previous window back on every way out, exceptions included. Meanwhile a
    // paste that calls GetBufferForm for the same editor gets this window and not a second one.
    const auto restore = qScopeGuard([before] { ShownView() = before; });
    return ShowModal();
}

void TFormBufferView::showEvent(QShowEvent *event)
{
    TFormDlgInput::showEvent(event);
    const TVelmarodConfig *config = GetConfig();
    // Decided anew on each showing: there must be a paste action and a source editor, and neither
    // the program nor that editor may be read-only.
    BtnPaste->setEnabled(m_paste && !(config && config->ReadOnly()) && m_source && !m_source->ReadOnly());
    DBInpListBox->DisableReadOnlyLines(m_source ? m_source->CurrentLine() : 0);
}

void TFormBufferView::PasteClick()
{
    // Calling an empty std::function throws, hence the test before the call.
    if (m_paste && BtnPaste->isEnabled())
        m_paste();
}

void TFormBufferView::FieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId)
{
    // The leading :: reaches the registry function, which this method's name would otherwise hide.
    // A registered tool replaces the standard handling entirely, for id 6 too.
    if (const auto tool = ::FieldTools().constFind({m_tableName.toLower(), lookId});
        tool != ::FieldTools().constEnd()) {
        tool.value()(listBox, editor);
        return;
    }
    if (lookId == 6) {
        int kind = 0;
        if (const TSupportKindChooser &chooser = SupportKindChooser()) {
            kind = chooser(this);
            if (kind < 0)
                return;
        }
        // The kinds occupy consecutive ids from 6, so a chosen index of 2 opens id 8. Without a
        // chooser the index stays 0; a negative answer has already ended the call.
        DBInpListBoxCallFieldTools(listBox, editor, 6 + kind);
        return;
    }
    DBInpListBoxCallFieldTools(listBox, editor, lookId == 1001 || lookId > LastStandardValuesLookId ? -1 : lookId);
}

// ---- Finding the window ----

TFormBufferView *GetBufferForm(QWidget *owner, TDBInpListBox *listBox, std::unique_ptr<TFormBufferView> &created)
{
    const QString table = EditorTableName(listBox);
    // Reuse requires the same editor as well as the same table. In that case "created" is left
    // untouched and the caller does not own the returned window.
    if (TFormBufferView *shown = ShownView();
        shown && shown->SourceListBox() == listBox && shown->BufferTableName() == table)
        return shown;
    const TBufferKind *kind = BufferKindOf(table);
    // A kind registered without CreateView gets the plain window. The owner is also the plain
    // window's Qt parent, so "created" has to be released before the owner is destroyed, or the
    // window would be deleted twice.
    created.reset(kind && kind->CreateView ? kind->CreateView(owner) : new TFormBufferView(owner));
    created->Setup(listBox);
    return created.get();
}
