/*
 * Runs the two dialogs that enter or change a span and a support, each on a one-record memory
 * table shown line by line in the input list. The constructor adds the fields and OpenRecord loads
 * the values; later a change of type can replace the input method and, for the support, recompute
 * price and shares. On closing, done posts the typed line and, on OK, calls Accept, which checks
 * the values and passes them to the caller's write function through RunWrite. A number already in
 * use sends the user back to the dialog; an exception from the write closes it and waits in
 * Failure for the caller.
 */
#include "wear/dialogs/part_dialogs.h"

#include "framework/field_editor/inp_lines_source.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "wear/dialogs/dmg_dialogs.h"
#include "wear/dialogs/element_set.h"
#include "wear/dialogs/wear_rules.h"
#include "wear/page/form_damage.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

#include <initializer_list>

namespace {

const QString SystemAlias = QStringLiteral("PSystemDB");

// A list the dialog's lookup lines choose from, read-only.
TTable *SystemTable(QObject *owner, const char *name, const QString &tableName, const char *index)
{
    auto *table = new TTable(owner);
    table->setObjectName(QLatin1String(name));
    table->SetDatabaseName(SystemAlias);
    table->SetTableName(tableName);
    table->SetIndexFieldNames(QLatin1String(index));
    table->ReadOnly = true;
    return table;
}

TField *AddLookup(TMemTable *table, const char *name, int size, const char *key, TTable *source, const char *sourceKey,
                  const char *result)
{
    // The number stays in the key field and this field only displays a name: for the input method,
    // DmgInputMethodNo is matched with DI_No of the source and DI_Name is shown.
    auto *field = table->AddField(std::make_unique<TStringField>(QLatin1String(name), size, fkLookup));
    field->KeyFields = QLatin1String(key);
    field->LookupDataSet = source;
    field->LookupKeyFields = QLatin1String(sourceKey);
    field->LookupResultField = QLatin1String(result);
    return field;
}

// The order is that of TSupportData::Shares: loading, Values and RecomputeShares pair name and
// share by index, so both must change together.
const char *const ShareFields[] = {"CrossBarFactor", "ClosetWallsFactor", "LeantoesFactor", "PedestalsFactor"};

} // namespace

// ---- The base ----

TFormAnyDmgExtra::TFormAnyDmgExtra(const TDmgCatalog *catalog, qint16 element, const QString &tableName,
                                   QWidget *parent)
    : TFormDlgInput(parent)
    , m_catalog(catalog)
    , m_element(element)
{
    DBTitlesEditForm.SetTableName(tableName);
    MemTblBldSup = new TMemTable(this);
    MemTblBldSup->setObjectName(QStringLiteral("MemTblBldSup"));
    TblDmgInp = SystemTable(this, "TblDmgInp", QStringLiteral("$DmgInp"), "DI_No");
    TblDmgInp->Open();
    MemTblBldSup->OnCalcFields.Set(this, [this](TDataSet *) { CalcFields(); });
    // The record lives in the dialog only: nothing stamps or commits it.
    MemTblBldSup->BeforePost.Set(this, [](TDataSet *) {});
    MemTblBldSup->AfterPost.Set(this, [](TDataSet *) {});
    EditDataSet = MemTblBldSup;
    DBInpListBox->SetOnCallFieldTools(
        this, [this](TInpListBox *listBox, TInpEdit *editor, int lookId) { FieldTools(listBox, editor, lookId); });
}

TFormAnyDmgExtra::~TFormAnyDmgExtra() = default;

// Type and input method are each kept as a hidden number with a text field beside it, calculated
// or looked up. This has to run before OpenRecord, which opens the table and fills these fields by
// name.
void TFormAnyDmgExtra::AddCommonFields(const char *number, const char *typeName, const char *methodName)
{
    MemTblBldSup->AddField(std::make_unique<TSmallintField>(QLatin1String(number)));
    MemTblBldSup->AddField(std::make_unique<TSmallintField>(QStringLiteral("DmgTypeNo")))->SetVisible(false);
    m_typeName = QLatin1String(typeName);
    MemTblBldSup->AddField(std::make_unique<TStringField>(m_typeName, 250, fkCalculated))->SetReadOnly(true);
    MemTblBldSup->AddField(std::make_unique<TSmallintField>(QStringLiteral("DmgInputMethodNo")))->SetVisible(false);
    AddLookup(MemTblBldSup, methodName, 24, "DmgInputMethodNo", TblDmgInp, "DI_No", "DI_Name");
}

void TFormAnyDmgExtra::OpenRecord(bool editing, const std::function<void()> &fill)
{
    m_editing = editing;
    MemTblBldSup->Open();
    // While this is set the support's change handlers do nothing, so loading one field cannot
    // recompute others from a half-filled record. The old value comes back on leaving, also when
    // fill throws.
    const QScopedValueRollback loading(m_loading, true);
    MemTblBldSup->Append();
    fill();
    if (editing) {
        MemTblBldSup->Post();
        MemTblBldSup->Edit();
    }
}

TField *TFormAnyDmgExtra::FieldByName(const QString &name) const
{
    return MemTblBldSup->FieldByName(name);
}

qint16 TFormAnyDmgExtra::Type() const
{
    return qint16(FieldByName(QStringLiteral("DmgTypeNo"))->AsInteger());
}

void TFormAnyDmgExtra::SetType(qint16 type)
{
    FieldByName(QStringLiteral("DmgTypeNo"))->SetAsInteger(type);
    const TDmgElemInfo *info = m_catalog->Find(type);
    // The allowed methods are bits: with 6 allowed, method 2 stays because 2 & 6 is not 0, while
    // method 1 gives 0 and is replaced by the first allowed one. Where FirstAllowedInputMethod
    // returns 0 the current method is left alone.
    const int allowed = info ? info->InputMethod : 0;
    if (!(allowed & InputMethod()))
        if (const int first = FirstAllowedInputMethod(allowed))
            SetInputMethod(first);
    RefreshLines();
}

int TFormAnyDmgExtra::InputMethod() const
{
    return FieldByName(QStringLiteral("DmgInputMethodNo"))->AsInteger();
}

void TFormAnyDmgExtra::SetInputMethod(int method)
{
    FieldByName(QStringLiteral("DmgInputMethodNo"))->SetAsInteger(method);
    RefreshLines();
}

void TFormAnyDmgExtra::CalcFields()
{
    // ElementFullName gets the rows through this callback, as a pair of owner and name. A missing
    // owner is passed as 0 and an unknown code as nullopt.
    const auto row = [this](qint16 code) -> std::optional<std::pair<qint16, QString>> {
        const TDmgElemInfo *info = m_catalog->Find(code);
        if (!info)
            return std::nullopt;
        return std::pair<qint16, QString>{info->Owner.value_or(qint16(0)), info->Name};
    };
    FieldByName(m_typeName)->SetAsString(ElementFullName(m_element, Type(), row));
}

void TFormAnyDmgExtra::SetComputed(const char *name, const QVariant &value)
{
    TField *field = FieldByName(QLatin1String(name));
    // The share fields are read-only to the user, so the flag is lifted for this one write. The
    // guard puts back the flag that was found, even if SetValue throws, so an editable field stays
    // editable.
    const bool readOnly = field->ReadOnly();
    field->SetReadOnly(false);
    const auto restore = qScopeGuard([field, readOnly] { field->SetReadOnly(readOnly); });
    field->SetValue(value);
}

void TFormAnyDmgExtra::RefreshLines()
{
    // The setters call this from the constructor too, when the list may still be without lines.
    if (!MemTblBldSup->Active() || DBInpListBox->LineCount() == 0)
        return;
    TDBInpLinesSource *source = DBInpListBox->DBLinesSource();
    const int current = DBInpListBox->CurrentLine();
    const QString before = source->GetLineText(current);
    for (const TField *field : MemTblBldSup->Fields())
        source->RefreshFieldLine(field);
    // The editor follows only a value it shows that changed under it.
    if (current >= 0 && source->GetLineText(current) != before)
        DBInpListBox->ReloadEditor();
    DBInpListBox->viewport()->update();
}

void TFormAnyDmgExtra::Refuse(const char *name, const QString &text, const QString &caption)
{
    ShowMessageBox(text, caption, MB_OK | MB_ICONERROR);
    DBInpListBox->GoToField(FieldByName(QLatin1String(name)));
}

// Returns false only when the number is already taken, which keeps the dialog open. True covers
// both a finished write and a thrown one; done tells them apart by Failure. Without a write
// function the data counts as written.
template<class Data>
bool TFormAnyDmgExtra::RunWrite(const std::function<TPartOutcome(const Data &)> &write, const Data &data,
                                const char *number, const QString &existsText, const QString &existsCaption)
{
    TPartOutcome outcome = TPartOutcome::Written;
    if (write) {
        try {
            outcome = write(data);
        } catch (...) {
            // The caller shows the error once the dialog is closed.
            Failure = std::current_exception();
            return true;
        }
    }
    if (outcome == TPartOutcome::AlreadyExists) {
        Refuse(number, existsText, existsCaption);
        return false;
    }
    return true;
}

void TFormAnyDmgExtra::FieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId)
{
    switch (lookId) {
    case 9002:
        ChooseType();
        break;
    case 9003:
        ChooseInputMethod();
        break;
    default:
        DBInpListBoxCallFieldTools(listBox, editor, lookId);
        break;
    }
}

void TFormAnyDmgExtra::ChooseType()
{
    TFormSelectSubElement dialog(m_catalog, this);
    dialog.SetElement(m_element);
    dialog.SelectById(Type());
    if (ExecModal(&dialog) != QDialog::Accepted)
        return;
    SetType(dialog.Chosen());
}

void TFormAnyDmgExtra::ChooseInputMethod()
{
    const TDmgElemInfo *info = m_catalog->Find(Type());
    const int allowed = info ? info->InputMethod : 0;
    // Lets through the methods whose bit is allowed for the current type: with 6 allowed, rows 2
    // and 4 pass and row 1 does not. An unknown type allows 0, so no row passes.
    TblDmgInp->OnFilterRecord.Set(this, [allowed](TDataSet *ds) {
        return (ds->FieldByName(QStringLiteral("DI_No"))->AsInteger() & allowed) != 0;
    });
    TblDmgInp->SetFiltered(true);
    // The same table feeds the method's lookup field, so the filter is on only while EditLookup
    // runs; the guard lifts it even when that throws.
    const auto unfilter = qScopeGuard([this] { TblDmgInp->SetFiltered(false); });
    DBInpListBox->EditLookup();
}

void TFormAnyDmgExtra::showEvent(QShowEvent *event)
{
    TFormDlgInput::showEvent(event);
    // RefreshLines does nothing while the list has no lines, so the state and texts of the lines
    // are brought up to date again on each showing.
    UpdateLines();
    RefreshLines();
}

// The order matters: the line being typed is posted before Accept or Unchanged looks at the
// record. A refused Accept returns with the dialog open, and an exception caught here is shown and
// also leaves it open. When a changed record is cancelled, it is still being edited when
// TFormDlgInput::done takes over.
void TFormAnyDmgExtra::done(int result)
{
    try {
        if (MemTblBldSup->Editing()) {
            // What is typed into the current line counts.
            DBInpListBox->PostLineValue(DBInpListBox->CurrentLine());
            if (result == mrOk) {
                if (!Accept())
                    return;
                // Accept also returns true when the write threw. The record is then dropped and
                // the dialog closes as cancelled, so the caller must look at Failure to tell this
                // from a real cancel.
                if (Failure) {
                    MemTblBldSup->Cancel();
                    result = mrCancel;
                }
            } else if (Unchanged()) {
                // Nothing was changed: nothing to lose, nothing to ask.
                MemTblBldSup->Cancel();
            }
        }
    } catch (...) {
        HandleCurrentException(this);
        return;
    }
    TFormDlgInput::done(result);
}

// ---- The span ----

TFormDmgCreateBuild::TFormDmgCreateBuild(const TDmgCatalog *catalog, const TSpanData &values, bool editing,
                                         TWrite write, QWidget *parent)
    : TFormAnyDmgExtra(catalog, 185, QStringLiteral("DmgBuild"), parent)
    , m_write(std::move(write))
{
    setObjectName(QStringLiteral("FormDmgCreateBuild"));
    AddCommonFields("DmgBldNo", "DmgBldType", "DmgBldInputMethod");
    for (const char *name : {"DmgBldLength", "DmgBeamHeight", "DmgSlabWidth", "DmgSlabConsolesWidth"})
        MemTblBldSup->AddField(std::make_unique<TFloatField>(QLatin1String(name)));
    // The method is set before the type, because SetType compares the method in the record with
    // those the type allows.
    OpenRecord(editing, [&] {
        const auto set = [this](const char *name, const QVariant &value) {
            FieldByName(QLatin1String(name))->SetValue(value);
        };
        set("DmgBldNo", values.No);
        set("DmgInputMethodNo", values.Method);
        set("DmgBldLength", values.Length);
        set("DmgBeamHeight", values.BeamHeight);
        set("DmgSlabWidth", values.SlabWidth);
        set("DmgSlabConsolesWidth", values.ConsolesWidth);
        // An existing record keeps its method even where the type does not allow it, so the type
        // is written directly. For a new one SetType may swap the method for an allowed one.
        if (editing)
            set("DmgTypeNo", values.Type);
        else
            SetType(values.Type);
    });
    // Taken after the fill, so a method replaced by SetType belongs to the starting values.
    m_opened = Values();
    resize(460, 300);
}

TSpanData TFormDmgCreateBuild::Values() const
{
    const auto value = [this](const char *name) {
        return FieldByName(QLatin1String(name))->AsFloat();
    };
    TSpanData data;
    data.No = qint16(FieldByName(QStringLiteral("DmgBldNo"))->AsInteger());
    data.Type = Type();
    data.Method = InputMethod();
    data.Length = value("DmgBldLength");
    data.BeamHeight = value("DmgBeamHeight");
    data.SlabWidth = value("DmgSlabWidth");
    data.ConsolesWidth = value("DmgSlabConsolesWidth");
    return data;
}

bool TFormDmgCreateBuild::Accept()
{
    const TSpanData data = Values();
    const QString invalid = QStringLiteral("Недопустимые данные");
    if (data.No <= 0) {
        Refuse("DmgBldNo",
               QStringLiteral("Номер пролетного строения должен быть > 0.\r\nНеобходимо ввести правильный номер "
                              "пролетного строения."),
               QStringLiteral("Неверный номер пролетного строения"));
        return false;
    }
    const struct
    {
        const char *Field;
        double Value;
        const char *Text;
    } sizes[] = {
        {"DmgBldLength", data.Length, "Длина пролета должна быть больше 0."},
        {"DmgBeamHeight", data.BeamHeight, "Высота балок пролетного строения должна быть больше 0."},
        {"DmgSlabWidth", data.SlabWidth, "Ширина плиты должна быть больше 0."},
        {"DmgSlabConsolesWidth", data.ConsolesWidth, "Ширина консолей плиты должна быть больше 0."},
    };
    // Sizes are tested in the order of the table above, up to the first failure. The limit is
    // 0.01: that value passes, while 0.005 is refused like 0 or a negative one.
    for (const auto &size : sizes)
        if (size.Value < 0.01) {
            Refuse(size.Field, QString::fromUtf8(size.Text), invalid);
            return false;
        }
    // The slab must be wider than its consoles by about 0.001 or more, so equal widths are
    // refused: with consoles of 2, a slab of 2 fails and one of 2.1 passes.
    if (data.SlabWidth < data.ConsolesWidth + 0.001) {
        Refuse("DmgSlabWidth", QStringLiteral("Ширина плиты должна быть больше ширины консолей плиты."), invalid);
        return false;
    }
    return RunWrite(m_write, data, "DmgBldNo",
                    QStringLiteral("Пролетное строение с таким номером уже существует.\r\nНеобходимо изменить номер "
                                   "пролетного строения."),
                    invalid);
}

// ---- The support ----

TFormDmgCreateSupport::TFormDmgCreateSupport(const TDmgCatalog *catalog, const TSupportData &values, bool editing,
                                             TWrite write, QWidget *parent)
    : TFormAnyDmgExtra(catalog, 4001, QStringLiteral("DmgSup"), parent)
    , m_write(std::move(write))
{
    setObjectName(QStringLiteral("FormDmgCreateSupport"));
    TblDmgBlds = SystemTable(this, "TblDmgBlds", QStringLiteral("$DmgBlds"), "DmgBld_Type");
    // Only prepared here: the filter hides type 4 once UpdateLines switches it on for abutments.
    TblDmgBlds->OnFilterRecord.Set(
        this, [](TDataSet *ds) { return ds->FieldByName(QStringLiteral("DmgBld_Type"))->AsInteger() != 4; });
    TblDmgBlds->Open();
    TblYesOrNo = SystemTable(this, "TblYesOrNo", QStringLiteral("YesOrNo"), "YN_No");
    // Unlike the one above, this filter is on from the start and keeps the -1 row out of the
    // choice.
    TblYesOrNo->OnFilterRecord.Set(
        this, [](TDataSet *ds) { return ds->FieldByName(QStringLiteral("YN_No"))->AsInteger() != -1; });
    TblYesOrNo->Open();
    TblYesOrNo->SetFiltered(true);

    AddCommonFields("DmgSupNo", "DmgSupType", "DmgSupInputMethod");
    MemTblBldSup->AddField(std::make_unique<TFloatField>(QStringLiteral("DmgSupExtra")));
    MemTblBldSup->AddField(std::make_unique<TFloatField>(QStringLiteral("DmgSupPriceFactor")));
    for (const char *name : ShareFields)
        MemTblBldSup->AddField(std::make_unique<TFloatField>(QLatin1String(name)))->SetReadOnly(true);
    MemTblBldSup->AddField(std::make_unique<TSmallintField>(QStringLiteral("BuildingsTypeNo")))->SetVisible(false);
    AddLookup(MemTblBldSup, "BuildingsType", 50, "BuildingsTypeNo", TblDmgBlds, "DmgBld_Type", "DmgBld_Name");
    MemTblBldSup->AddField(std::make_unique<TSmallintField>(QStringLiteral("PedestalsNeedNo")))->SetVisible(false);
    AddLookup(MemTblBldSup, "PedestalsNeed", 3, "PedestalsNeedNo", TblYesOrNo, "YN_No", "YN_Name");

    const auto onChange = [this](const char *name, void (TFormDmgCreateSupport::*handler)()) {
        // m_loading is tested when the change happens, not here, so the handlers can be attached
        // before the record is loaded and still stay silent until it is.
        FieldByName(QLatin1String(name))->OnChange.Set(this, [this, handler](TField *) {
            if (!m_loading)
                (this->*handler)();
        });
    };
    onChange("DmgTypeNo", &TFormDmgCreateSupport::TypeChanged);
    onChange("DmgSupExtra", &TFormDmgCreateSupport::RecomputePrice);
    onChange("BuildingsTypeNo", &TFormDmgCreateSupport::RecomputeShares);
    onChange("PedestalsNeedNo", &TFormDmgCreateSupport::RecomputeShares);

    OpenRecord(editing, [&] {
        const auto set = [this](const char *name, const QVariant &value) {
            SetComputed(name, value);
        };
        set("DmgSupNo", values.No);
        set("DmgInputMethodNo", values.Method);
        set("DmgSupExtra", values.Extra > 0 ? values.Extra : 0.0);
        set("DmgSupPriceFactor", values.PriceFactor);
        set("BuildingsTypeNo", values.SpanType);
        set("PedestalsNeedNo", values.Pedestals);
        for (int i = 0; i < 4; ++i)
            set(ShareFields[i], values.Shares[std::size_t(i)]);
        if (editing)
            set("DmgTypeNo", values.Type);
        else
            SetType(values.Type);
    });
    // The shares and the price follow the type as it stands.
    TypeChanged();
    // Taken after TypeChanged, so what that corrects or recomputes on opening is part of the
    // starting values.
    m_opened = Values();
    resize(520, 420);
}

TSupportData TFormDmgCreateSupport::Values() const
{
    const auto value = [this](const char *name) {
        return FieldByName(QLatin1String(name))->AsFloat();
    };
    TSupportData data;
    data.No = qint16(FieldByName(QStringLiteral("DmgSupNo"))->AsInteger());
    data.Type = Type();
    data.Method = InputMethod();
    data.Extra = value("DmgSupExtra");
    data.PriceFactor = value("DmgSupPriceFactor");
    data.SpanType = FieldByName(QStringLiteral("BuildingsTypeNo"))->AsInteger();
    data.Pedestals = FieldByName(QStringLiteral("PedestalsNeedNo"))->AsInteger();
    for (int i = 0; i < 4; ++i)
        data.Shares[std::size_t(i)] = value(ShareFields[i]);
    return data;
}

// Corrects the inputs first and recomputes afterwards, because the price is worked out from the
// extra value and the shares from the span type. An abutment that comes with span type 4 gets 1,
// matching the filter that hides 4 from its list.
void TFormDmgCreateSupport::TypeChanged()
{
    const qint16 type = Type();
    // An abutment carries no frames.
    if (IsAbutmentType(type) && FieldByName(QStringLiteral("BuildingsTypeNo"))->AsInteger() == 4)
        SetComputed("BuildingsTypeNo", 1);
    if (SupportTypeHasNoExtra(type))
        SetComputed("DmgSupExtra", 0.0);
    RecomputePrice();
    RecomputeShares();
}

void TFormDmgCreateSupport::RecomputePrice()
{
    const qint16 type = Type();
    // An editable price is left as it is; otherwise it is worked out again from the type and the
    // extra value, which is why a change of DmgSupExtra ends up here.
    if (!SupportPriceEditable(type))
        SetComputed("DmgSupPriceFactor",
                    SupportPriceFactor(type, FieldByName(QStringLiteral("DmgSupExtra"))->AsFloat()));
    UpdateLines();
    RefreshLines();
}

void TFormDmgCreateSupport::RecomputeShares()
{
    const qint16 type = Type();
    const bool pedestals = FieldByName(QStringLiteral("PedestalsNeedNo"))->AsInteger() == 1;
    // Without a result the shares keep the values they have. For the pedestals only 1 counts as
    // yes.
    if (const auto shares =
            SupportPartShares(type, FieldByName(QStringLiteral("BuildingsTypeNo"))->AsInteger(), pedestals))
        for (int i = 0; i < 4; ++i)
            SetComputed(ShareFields[i], (*shares)[std::size_t(i)]);
    // This comes after the shares are written, so that the zeros win over whatever
    // SupportPartShares gave for these two parts.
    if (IsIntermediateType(type)) {
        SetComputed("ClosetWallsFactor", 0.0);
        SetComputed("LeantoesFactor", 0.0);
    }
    UpdateLines();
    RefreshLines();
}

void TFormDmgCreateSupport::UpdateLines()
{
    const qint16 type = Type();
    TDBInpListBox *list = DBInpListBox;
    const TField *extra = FieldByName(QStringLiteral("DmgSupExtra"));
    const bool noExtra = SupportTypeHasNoExtra(type);
    list->SetFieldDisabled(extra, noExtra);
    if (!noExtra)
        list->SetFieldCaption(extra, SupportExtraCaption(type));
    // SetComputed writes past this flag and puts it back, so a computed price stays closed to
    // typing.
    FieldByName(QStringLiteral("DmgSupPriceFactor"))->SetReadOnly(!SupportPriceEditable(type));
    const bool intermediate = IsIntermediateType(type);
    list->SetFieldDisabled(FieldByName(QStringLiteral("ClosetWallsFactor")), intermediate);
    list->SetFieldDisabled(FieldByName(QStringLiteral("LeantoesFactor")), intermediate);
    list->SetFieldDisabled(FieldByName(QStringLiteral("PedestalsFactor")),
                           FieldByName(QStringLiteral("PedestalsNeedNo"))->AsInteger() != 1);
    // Switched only when the state differs, since this runs at each recomputation.
    if (TblDmgBlds->Filtered() != IsAbutmentType(type))
        TblDmgBlds->SetFiltered(IsAbutmentType(type));
}

bool TFormDmgCreateSupport::Accept()
{
    const TSupportData data = Values();
    if (data.No <= 0) {
        Refuse("DmgSupNo", QStringLiteral("Номер опоры должен быть > 0.\r\nНеобходимо ввести правильный номер опоры."),
               QStringLiteral("Неверный номер опоры"));
        return false;
    }
    // The lower limit is 0.1, so 0.1 passes and 0.05 is refused. The check covers computed prices
    // as well as typed ones.
    if (data.PriceFactor < 0.1) {
        Refuse("DmgSupPriceFactor",
               QStringLiteral("Коэффициент стоимости опоры должен быть > 0.\r\nНеобходимо ввести правильный "
                              "коэффициент стоимости опоры."),
               QStringLiteral("Неверный коэффициент стоимости опоры"));
        return false;
    }
    return RunWrite(m_write, data, "DmgSupNo",
                    QStringLiteral("Опора с таким номером уже существует.\r\nНеобходимо изменить номер опоры."),
                    QStringLiteral("Неверный номер опоры"));
}
