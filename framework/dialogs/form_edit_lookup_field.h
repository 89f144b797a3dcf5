#pragma once

// The picker of a lookup line: the rows of the lookup field's dataset as a
// list, from which one key is chosen. OK counts only when the chosen key
// differs from the one the picker started with.

#include "framework/forms/form_any.h"

#include <QVariant>

class QLabel;
class QListWidget;
class QPushButton;
class TDataSource;
class TField;
class TMemTable;

// The caption of the picker for a field's display label: "[...]" and the
// character after it removed.
QString LookupFieldCaption(const QString &displayLabel);
// Keys compare as numbers when both are numbers, else as texts; null only equals null.
bool SameLookupKey(const QVariant &a, const QVariant &b);

class TFormEditLookupField : public TFormAny
{
    Q_OBJECT
public:
    explicit TFormEditLookupField(QWidget *parent = nullptr);
    ~TFormEditLookupField() override;

    // Prepares the picker for `field`, a lookup field of an open dataset; the
    // chosen and the starting key become its key field's value. Raises
    // "Список возможных значений пуст" when the lookup list has nothing to offer.
    void SetLookupField(TField *field);
    TField *LookupField() const noexcept { return m_lookupField; }

    QVariant GetCurrentKey() const { return m_currentKey; }
    // The key the choice is compared with.
    void SetOriginalKey(const QVariant &key);
    // The chosen key, which becomes the starting key too.
    void SetCurrentKey(const QVariant &key);
    QString GetCurrentText() const;
    // False keeps OK disabled (a read-only list only shows the choice).
    void SetCanChoose(bool canChoose);
    // True when the chosen key differs from the starting key.
    bool KeyChanged() const;

    QLabel *LblFieldName = nullptr;
    QListWidget *DBLookupListBox = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;
    TMemTable *LookTable = nullptr;
    TDataSource *SourceData = nullptr;
    TDataSource *SourceLookup = nullptr;

    // OK on an unchanged key counts as Cancel.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillList();
    void SelectKeyInList();
    void ListChoice();
    void ListConfirm();
    void SetChosenKey(const QVariant &key);
    void UpdateButtons();

    TField *m_lookupField = nullptr;
    TField *m_keyField = nullptr;     // of the lookup dataset
    TField *m_integerField = nullptr; // "IntegerField" of LookTable
    TField *m_nameField = nullptr;    // "Name" of LookTable
    QVariant m_currentKey;
    QVariant m_originalKey;
    bool m_canChoose = true;
    bool m_filling = false;
};

// The lookup-line picker of the program: shows the dialog for the field and
// returns true with the chosen key when OK took a new key.
bool PickLookupValue(TField *lookupField, bool canChoose, QVariant &key);
// Installs PickLookupValue as the picker of the field-list editors.
void InstallLookupPicker();
