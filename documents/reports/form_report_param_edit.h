#pragma once

// The value dialog of one report parameter (TFormReportParamEdit): the parameter's name, caption and type, and its
// value, whose field is made for the parameter's type when the dialog opens (a list's name for a key type). OK with
// a changed value stores it in the report form's current ParValue row; OK without a change is a cancel.

#include "framework/forms/editor_forms.h"

class TFormReport;
class TMemTable;

class TFormReportParamEdit : public TFormDlgInput
{
    Q_OBJECT
public:
    explicit TFormReportParamEdit(TFormReport *owner);
    ~TFormReportParamEdit() override;

    // Shows the dialog for the current value row; mrOk when a new value was stored.
    int Execute();

    TMemTable *MemoryParamValue = nullptr;
    // The value line's field ("PV_Value"), none for a type without a value.
    TField *ValueField = nullptr;

private:
    TFormReport *m_owner;
};
