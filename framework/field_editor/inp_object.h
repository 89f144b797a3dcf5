#pragma once

// Input objects: the value of one line of a field-list editor. An object holds
// the edit text the user types and knows how to write it back to its source
// (a plain string or a dataset field) and how to reload it.

#include <QString>

class TField;

class TInpObject
{
public:
    TInpObject() = default;
    virtual ~TInpObject();
    TInpObject(const TInpObject &) = delete;
    TInpObject &operator=(const TInpObject &) = delete;

    // The line refuses input.
    virtual bool IsReadOnly() const = 0;
    // The text before editing, which Esc restores.
    virtual QString GetOriginalText() const = 0;
    virtual bool IsFieldReadOnly() const { return IsReadOnly(); }
    // Writes the edit text to the source; true when the caller must reload the line.
    virtual bool Post() = 0;
    // Reloads the edit text from the source.
    virtual void Refresh() = 0;

    // A changed text marks the object modified first, which a read-only object refuses.
    void SetText(const QString &text);
    // Raises "Это поле только для чтения" when set on a read-only object.
    void SetModified(bool modified);
    bool Modified() const noexcept { return m_modified; }
    // A caption-only line the cursor skips.
    bool Disabled() const noexcept { return m_disabled; }
    void SetDisabled(bool disabled) noexcept { m_disabled = disabled; }
    const QString &Text() const noexcept { return m_editText; }
    int TextLength() const { return int(m_editText.size()); }
    bool ReadOnlyFlag() const noexcept { return m_readOnly; }

    // Takes a text from the source: not an edit, so no read-only check and not modified.
    void LoadText(const QString &text);

protected:
    TInpObject(bool disabled, bool readOnly)
        : m_disabled(disabled)
        , m_readOnly(readOnly)
    {}
    // Whether a read-only object may still be modified (lookup values are chosen, not typed).
    virtual bool ModifiableWhenReadOnly() const { return false; }

    bool m_modified = false;
    bool m_disabled = false;
    QString m_editText;
    bool m_readOnly = false;
};

// A line over a plain string; posting keeps the text as the new original.
class TStringInpObject : public TInpObject
{
public:
    TStringInpObject(const QString &text, bool readOnly, bool disabled);

    bool IsReadOnly() const override { return m_readOnly; }
    QString GetOriginalText() const override { return m_savedText; }
    // Keeps the edit text; never asks for a reload.
    bool Post() override;
    void Refresh() override {}

private:
    QString m_savedText;
};

// A line over a dataset field; a line without a field (a heading or a missing
// field) has no field. The field is borrowed from its dataset.
class TDBInpObject : public TInpObject
{
public:
    TDBInpObject(TField *field, bool disabled, bool readOnly);

    TField *Field() const noexcept { return m_field; }
    // Forgets or replaces the field (the dataset is about to destroy its fields).
    void SetField(TField *field) noexcept { m_field = field; }

    bool IsFieldReadOnly() const override;
    bool IsReadOnly() const override;
    QString GetOriginalText() const override;
    // Numeric fields accept digits only, and a float field one decimal point
    // ("," or "."; "+" only in a kilometre field); anything else raises
    // "Недопустимый символ "<c>" в числовом поле." and leaves the field as it was.
    // True when a text field stored a text of another length (it was cut).
    bool Post() override;
    // The field's text while its dataset is open; empty while it is closed.
    void Refresh() override;

protected:
    bool ModifiableWhenReadOnly() const override;

private:
    TField *m_field = nullptr;
};
