#pragma once

// The data of a span (TFormDmgCreateBuild, lines "DmgBuild") and of a support (TFormDmgCreateSupport, lines
// "DmgSup") as one-record dialogs over a memory table on their common base TFormAnyDmgExtra. The type line
// opens the characteristic dialog (9002), the input-method line the methods the type allows (9003), the
// support's span-structure and pedestal lines their lookup lists. What OK writes is a routine the caller
// hands in (part_writes.h), so that the command runs in one transaction; a refusal keeps the dialog open.

#include "framework/forms/editor_forms.h"
#include "wear/dialogs/part_writes.h"

#include <exception>
#include <functional>

class TDmgCatalog;
class TMemTable;
class TTable;

class TFormAnyDmgExtra : public TFormDlgInput
{
    Q_OBJECT
public:
    // element: 185 a span, 4001 a support; its lines are the descriptions of `tableName`.
    TFormAnyDmgExtra(const TDmgCatalog *catalog, qint16 element, const QString &tableName, QWidget *parent);
    ~TFormAnyDmgExtra() override;

    TMemTable *MemTblBldSup = nullptr;
    TTable *TblDmgInp = nullptr;

    TField *FieldByName(const QString &name) const;
    qint16 Type() const;
    // The type as the characteristic dialog gives it: an input method it does not allow becomes the first
    // allowed of 1, 2 and 4.
    void SetType(qint16 type);
    int InputMethod() const;
    void SetInputMethod(int method);
    // The record in edit state: the part exists and OK changes it.
    bool EditsExisting() const noexcept { return m_editing; }
    // The error that ended the dialog's write; rethrown by the caller after the dialog closed.
    std::exception_ptr Failure;

    void done(int result) override;

protected:
    // The fields of every part: its number, type and input method under the names of the table.
    void AddCommonFields(const char *number, const char *typeName, const char *methodName);
    // Opens the record with the values `fill` puts in, in insert state or, for an existing part, in edit state.
    void OpenRecord(bool editing, const std::function<void()> &fill);
    // A value the dialog computes, written also into a field the user cannot change.
    void SetComputed(const char *name, const QVariant &value);
    // The lines whose fields changed without the user typing into them show their new values.
    void RefreshLines();
    // Shows the error, puts the focus on the field's line and keeps the dialog open.
    void Refuse(const char *name, const QString &text, const QString &caption);
    // Runs the caller's write: false when the dialog stays open; a failure closes it.
    template<class Data>
    bool RunWrite(const std::function<TPartOutcome(const Data &)> &write, const Data &data, const char *number,
                  const QString &existsText, const QString &existsCaption);

    // The checks and the write of OK: false keeps the dialog open.
    virtual bool Accept() = 0;
    // True while the values are those the dialog opened with.
    virtual bool Unchanged() const = 0;
    // The enabled lines, captions and lists that follow the values.
    virtual void UpdateLines() {}
    void showEvent(QShowEvent *event) override;

    const TDmgCatalog *m_catalog;
    qint16 m_element;
    bool m_loading = false;

private:
    void FieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId);
    void ChooseType();
    void ChooseInputMethod();
    void CalcFields();

    QString m_typeName;
    bool m_editing = false;
};

class TFormDmgCreateBuild : public TFormAnyDmgExtra
{
    Q_OBJECT
public:
    using TWrite = std::function<TPartOutcome(const TSpanData &)>;
    // editing: the span exists and `values` are its stored ones.
    TFormDmgCreateBuild(const TDmgCatalog *catalog, const TSpanData &values, bool editing, TWrite write,
                        QWidget *parent = nullptr);

    TSpanData Values() const;

protected:
    bool Accept() override;
    bool Unchanged() const override { return Values() == m_opened; }

private:
    TWrite m_write;
    TSpanData m_opened;
};

class TFormDmgCreateSupport : public TFormAnyDmgExtra
{
    Q_OBJECT
public:
    using TWrite = std::function<TPartOutcome(const TSupportData &)>;
    // editing: the support exists and `values` are its stored ones.
    TFormDmgCreateSupport(const TDmgCatalog *catalog, const TSupportData &values, bool editing, TWrite write,
                          QWidget *parent = nullptr);

    // "$DmgBlds", offered without the frames (type 4) for an abutment; "YesOrNo" without its empty row.
    TTable *TblDmgBlds = nullptr;
    TTable *TblYesOrNo = nullptr;

    TSupportData Values() const;

protected:
    bool Accept() override;
    bool Unchanged() const override { return Values() == m_opened; }
    void UpdateLines() override;

private:
    void TypeChanged();
    void RecomputePrice();
    void RecomputeShares();

    TWrite m_write;
    TSupportData m_opened;
};
