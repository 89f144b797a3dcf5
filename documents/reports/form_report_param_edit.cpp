#include "documents/reports/form_report_param_edit.h"

#include "documents/reports/form_report.h"
#include "documents/reports/report_param_kinds.h"
#include "documents/reports/report_params.h"
#include "documents/reports/report_result.h"
#include "platform/db/dataset.h"
#include "platform/ui/modal.h"

namespace {

// Values compared in one form: numbers as numbers, everything else as its text; null only equals null.
bool SameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    bool okA = false;
    bool okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    if (okA && okB)
        return x == y;
    return a.toString() == b.toString();
}

} // namespace

TFormReportParamEdit::TFormReportParamEdit(TFormReport *owner)
    : TFormDlgInput(owner)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("FormReportParamEdit"));
    setWindowTitle(QStringLiteral("Задание параметра отчета"));
    DBInpListBox->setProperty("HelpContext", 11100);
    DBTitlesEditForm.SetTableName(QStringLiteral("PrmValue"));
    MemoryParamValue = new TMemTable(this);
    MemoryParamValue->setObjectName(QStringLiteral("MemoryParamValue"));
    MemoryParamValue->AddField(std::make_unique<TStringField>(QStringLiteral("PV_Name"), 25));
    MemoryParamValue->AddField(std::make_unique<TStringField>(QStringLiteral("PV_Caption"), 100));
    // The type's name, as long as "$ParType" names are.
    MemoryParamValue->AddField(std::make_unique<TStringField>(QStringLiteral("PV_Type"), 40));
    MemoryParamValue->AddField(std::make_unique<TIntegerField>(QStringLiteral("PV_LookInt")));
    MemoryParamValue->AddField(std::make_unique<TStringField>(QStringLiteral("PV_LookChar"), 1));
}

TFormReportParamEdit::~TFormReportParamEdit() = default;

int TFormReportParamEdit::Execute()
{
    TQuery *values = m_owner->QueryParValue;
    const int type = values->FieldByName(QStringLiteral("PV_ValueType"))->AsInteger();
    const QString name = values->FieldByName(QStringLiteral("PV_ParamName"))->AsString();
    const QString storedName = ReportValueField(type);
    TField *stored = storedName.isEmpty() ? nullptr : values->FieldByName(storedName);
    // A code without a kind has no value column, so nothing below looks at it.
    const TReportParamKind *kind = FindReportParamKind(type);
    TTable *lookup = kind && kind->HasList() ? m_owner->LookupTable(type) : nullptr;

    if (stored) {
        if (lookup) {
            auto *field =
                MemoryParamValue->AddField(std::make_unique<TStringField>(QStringLiteral("PV_Value"), 100, fkLookup));
            field->KeyFields =
                kind->Key == TReportKeyKind::Char ? QStringLiteral("PV_LookChar") : QStringLiteral("PV_LookInt");
            field->LookupDataSet = lookup;
            field->LookupKeyFields = QString::fromLatin1(kind->List.KeyField);
            field->LookupResultField = QString::fromLatin1(kind->List.ResultField);
            ValueField = field;
        } else {
            const int dataType = kind->DataType;
            std::unique_ptr<TField> field =
                ReportFieldClass(dataType, kind->Tool == TReportEditTool::Kilometre, QStringLiteral("PV_Value"),
                                 m_owner->ReportName(m_owner->ShownReport()));
            if (dataType == 1 || dataType == 16)
                field->SetSize(100);
            ValueField = MemoryParamValue->AddField(std::move(field));
        }
    }
    MemoryParamValue->Open();
    MemoryParamValue->Append();
    MemoryParamValue->FieldByName(QStringLiteral("PV_Name"))->SetAsString(name);
    MemoryParamValue->FieldByName(QStringLiteral("PV_Caption"))
        ->SetAsString(values->FieldByName(QStringLiteral("ParamCaption"))->AsString());
    if (!m_owner->TblParamType->Active())
        m_owner->TblParamType->Open();
    MemoryParamValue->FieldByName(QStringLiteral("PV_Type"))
        ->SetAsString(
            m_owner->TblParamType->Lookup(QStringLiteral("TypeNo"), type, QStringLiteral("TypeName")).toString());
    const QVariant old = stored && !stored->IsNull() ? stored->Value() : QVariant();
    if (ValueField) {
        if (lookup)
            MemoryParamValue->FieldByName(ValueField->KeyFields)->SetValue(old);
        else
            ValueField->SetValue(old);
    }
    for (const char *fixed : {"PV_Name", "PV_Caption", "PV_Type"})
        MemoryParamValue->FieldByName(QLatin1String(fixed))->SetReadOnly(true);

    EditDataSet = MemoryParamValue;
    SourceEditForm->SetDataSet(MemoryParamValue);
    DBInpListBox->ClearInpTitles();
    DBInpListBox->SetInpTitles(&DBTitlesEditForm);
    DBInpListBox->SetDataSource(SourceEditForm);
    if (ValueField) {
        const int line = DBInpListBox->IndexOfField(ValueField);
        if (line >= 0) {
            const QString caption = DBTitlesEditForm.GetTitle(line);
            // The field tool of the line (F4): the list's choice, or the date dialog.
            const bool date = kind->Tool == TReportEditTool::Date;
            if (lookup)
                DBTitlesEditForm.SetLookID(line, -1);
            else if (date)
                DBTitlesEditForm.SetLookID(line, -2);
            if (lookup)
                DBInpListBox->SetFieldCaption(ValueField, caption + QStringLiteral(" [...]"));
            else if (date)
                DBInpListBox->SetFieldCaption(ValueField, caption + QStringLiteral(" ..."));
        }
        DBInpListBox->GoToField(ValueField);
    }
    if (ShowModal() != mrOk || !ValueField)
        return mrCancel;
    const QVariant now = lookup ? MemoryParamValue->FieldByName(ValueField->KeyFields)->Value() : ValueField->Value();
    if (SameValue(now, old))
        return mrCancel;
    values->Edit();
    stored->SetValue(now);
    values->Post();
    return mrOk;
}
