/*
 * Lets the user pick one row of a lookup dataset and hands back its key. Preparing the form
 * rebuilds a small in-memory table whose lookup field turns the chosen key into text, fills the
 * list with the rows' texts and keys, and makes the field's present key both the chosen and the
 * starting one. Moving in the list then changes only the chosen key, and OK is enabled while the
 * two keys differ and choosing is allowed. A flag mutes the list's signal while the list is being
 * filled or matched to a key.
 */
#include "framework/dialogs/form_edit_lookup_field.h"

#include "framework/field_editor/db_inp_list_box.h"
#include "platform/db/dataset.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString EmptyListMessage = QStringLiteral("Список возможных значений пуст");

constexpr int KeyRole = Qt::UserRole;

} // namespace

QString LookupFieldCaption(const QString &displayLabel)
{
    QString caption = displayLabel;
    const qsizetype at = caption.indexOf(QStringLiteral("[...]"));
    // Six characters go, the five of the marker and the one after it, so "City[...]:" becomes
    // "City". With the marker at the very end, remove() takes just what is left.
    if (at >= 0)
        caption.remove(at, 6);
    return caption;
}

bool SameLookupKey(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    bool aNumber = false;
    bool bNumber = false;
    // QVariant also converts numeric text, so the integer 5 and the text "5" are equal here, while
    // "A5" does not convert and falls through to the text comparison.
    const double x = a.toDouble(&aNumber);
    const double y = b.toDouble(&bNumber);
    if (aNumber && bNumber)
        return x == y;
    return a.toString() == b.toString();
}

TFormEditLookupField::TFormEditLookupField(QWidget *parent)
    : TFormAny(parent)
{
    setObjectName(QStringLiteral("FormEditLookupField"));
    setWindowTitle(QStringLiteral("Выбор значения для поля"));
    resize(388, 260);

    LblFieldName = new QLabel(this);
    LblFieldName->setObjectName(QStringLiteral("LblFieldName"));
    LblFieldName->setWordWrap(true);
    DBLookupListBox = new QListWidget(this);
    DBLookupListBox->setObjectName(QStringLiteral("DBLookupListBox"));
    DBLookupListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    DBLookupListBox->installEventFilter(this);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    LookTable = new TMemTable(this);
    LookTable->setObjectName(QStringLiteral("LookTable"));
    SourceData = new TDataSource(this);
    SourceData->setObjectName(QStringLiteral("SourceData"));
    SourceData->SetDataSet(LookTable);
    SourceLookup = new TDataSource(this);
    SourceLookup->setObjectName(QStringLiteral("SourceLookup"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LblFieldName);
    layout->addWidget(DBLookupListBox, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);

    ConnectGuarded(DBLookupListBox, &QListWidget::currentRowChanged, this, [this] { ListChoice(); });
    connect(DBLookupListBox, &QListWidget::itemDoubleClicked, this, [this] { ListConfirm(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Both keys are still null at this point and so equal, which leaves OK disabled until a
    // different key is chosen.
    UpdateButtons();
}

TFormEditLookupField::~TFormEditLookupField()
{
    // The lookup dataset belongs to someone else; the table must stop pointing at it first.
    LookTable->Close();
}

void TFormEditLookupField::SetLookupField(TField *field)
{
    TDataSet *lookupDataSet = field ? field->LookupDataSet : nullptr;
    TField *keyField =
        lookupDataSet && lookupDataSet->Active() ? lookupDataSet->FindField(field->LookupKeyFields) : nullptr;
    TField *resultField =
        lookupDataSet && lookupDataSet->Active() ? lookupDataSet->FindField(field->LookupResultField) : nullptr;
    // These checks come before any change, so a throw leaves the previous setup in place. A null
    // field or a closed lookup dataset arrives here as null pointers, and a null key in the
    // dataset's current record counts as an empty list.
    if (!keyField || !resultField || keyField->IsNull())
        throw Exception(EmptyListMessage);

    LookTable->Close();
    LookTable->ClearFields();
    m_integerField = LookTable->AddField(std::make_unique<TIntegerField>(QStringLiteral("IntegerField")));
    auto name = std::make_unique<TStringField>(QStringLiteral("Name"), field->Size(), fkLookup);
    name->KeyFields = QStringLiteral("IntegerField");
    name->LookupDataSet = lookupDataSet;
    name->LookupKeyFields = field->LookupKeyFields;
    name->LookupResultField = field->LookupResultField;
    m_nameField = LookTable->AddField(std::move(name));
    LookTable->Open();
    // The appended record is the one SetChosenKey writes the key into and GetCurrentText reads the
    // name from.
    LookTable->Append();
    SourceLookup->SetDataSet(lookupDataSet);

    m_keyField = keyField;
    // The comparison must precede the assignment below, and both members must be set before
    // FillList, which reads them.
    const bool sameField = field == m_lookupField;
    m_lookupField = field;
    FillList();
    if (!sameField)
        LblFieldName->setText(LookupFieldCaption(field->DisplayLabel()));

    // If the field has no dataset or no key field is found there, the key stays an invalid
    // QVariant, which counts as null and matches only a null key.
    QVariant key;
    if (TDataSet *own = field->DataSet()) {
        if (const TField *ownKey = own->FindField(field->KeyFields))
            key = ownKey->Value();
    }
    SetCurrentKey(key);
    DBLookupListBox->setFocus();
}

void TFormEditLookupField::FillList()
{
    // Clearing and filling can move the list's current row; without the flag ListChoice would take
    // that for the user's choice and overwrite the chosen key.
    m_filling = true;
    DBLookupListBox->clear();
    const TDataSet *lookupDataSet = m_lookupField->LookupDataSet;
    const TField *resultField = lookupDataSet->FieldByName(m_lookupField->LookupResultField);
    for (int row = 0; row < lookupDataSet->DisplayRowCount(); ++row) {
        auto *item = new QListWidgetItem(lookupDataSet->RowDisplayText(row, resultField), DBLookupListBox);
        item->setData(KeyRole, lookupDataSet->RowValue(row, m_keyField));
    }
    m_filling = false;
}

void TFormEditLookupField::SelectKeyInList()
{
    m_filling = true;
    // The first row with an equal key wins. With no match, -1 leaves the list without a current
    // row, which showEvent later looks for.
    int found = -1;
    for (int i = 0; i < DBLookupListBox->count(); ++i) {
        if (SameLookupKey(DBLookupListBox->item(i)->data(KeyRole), m_currentKey)) {
            found = i;
            break;
        }
    }
    DBLookupListBox->setCurrentRow(found);
    if (found < 0)
        DBLookupListBox->clearSelection();
    m_filling = false;
}

void TFormEditLookupField::SetChosenKey(const QVariant &key)
{
    m_currentKey = key;
    if (m_integerField && LookTable->Active()) {
        // The table accepts a value only while editing or inserting, so it is put in edit unless
        // the record from Append is still open.
        if (LookTable->State() != dsEdit && LookTable->State() != dsInsert)
            LookTable->Edit();
        m_integerField->SetValue(key);
    }
}

void TFormEditLookupField::SetOriginalKey(const QVariant &key)
{
    // Only the starting key moves. With 5 chosen, a starting key of 3 allows OK and a starting key
    // of 5 disables it.
    m_originalKey = key;
    UpdateButtons();
}

void TFormEditLookupField::SetCurrentKey(const QVariant &key)
{
    // The key is stored before the list is searched, because SelectKeyInList looks for
    // m_currentKey. As both keys end up equal, OK is disabled.
    SetChosenKey(key);
    m_originalKey = key;
    SelectKeyInList();
    UpdateButtons();
}

QString TFormEditLookupField::GetCurrentText() const
{
    return m_nameField && LookTable->Active() ? m_nameField->DisplayText() : QString();
}

void TFormEditLookupField::SetCanChoose(bool canChoose)
{
    m_canChoose = canChoose;
    UpdateButtons();
}

bool TFormEditLookupField::KeyChanged() const
{
    return !SameLookupKey(m_currentKey, m_originalKey);
}

void TFormEditLookupField::UpdateButtons()
{
    BtnOK->setEnabled(m_canChoose && KeyChanged());
}

void TFormEditLookupField::ListChoice()
{
    if (m_filling)
        return;
    const QListWidgetItem *item = DBLookupListBox->currentItem();
    if (!item)
        return;
    SetChosenKey(item->data(KeyRole));
    UpdateButtons();
}

void TFormEditLookupField::ListConfirm()
{
    // A double click or Enter on an unchanged key, or in a read-only picker, closes the dialog as
    // Cancel.
    done(BtnOK->isEnabled() ? mrOk : mrCancel);
}

void TFormEditLookupField::done(int result)
{
    // Repeats the button's condition for calls that reach done() without the button, so mrOk
    // always means a new key that was allowed to be chosen.
    if (result == mrOk && (!m_canChoose || !KeyChanged()))
        result = mrCancel;
    TFormAny::done(result);
}

// Selecting the first row here is not muted, so it counts as a choice: with starting key 9 missing
// from the list and 4 in the first row, 4 becomes the chosen key and OK is enabled if choosing is
// allowed.
void TFormEditLookupField::showEvent(QShowEvent *event)
{
    TFormAny::showEvent(event);
    // A key the list does not hold: the list starts at its first item.
    if (!DBLookupListBox->currentItem() && DBLookupListBox->count() > 0)
        DBLookupListBox->setCurrentRow(0);
    DBLookupListBox->setFocus();
}

bool TFormEditLookupField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBLookupListBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning true keeps Enter from both the list and the dialog's own default-button
        // handling, so the dialog is closed just once.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ListConfirm();
            return true;
        }
    }
    return TFormAny::eventFilter(watched, event);
}

bool PickLookupValue(TField *lookupField, bool canChoose, QVariant &key)
{
    TFormEditLookupField form(QApplication::activeWindow());
    // An exception for an empty list leaves from here, before the dialog is shown. The caller's
    // key is written only after OK.
    form.SetLookupField(lookupField);
    form.SetCanChoose(canChoose);
    if (ExecModal(&form) != mrOk)
        return false;
    key = form.GetCurrentKey();
    return true;
}

void InstallLookupPicker()
{
    SetLookupPicker(&PickLookupValue);
}
