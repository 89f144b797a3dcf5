#pragma once

// A field-list editor over named text values a form adds in code (settings
// pages, calculation settings, summaries). Values are at most 200 characters.

#include "framework/field_editor/inp_list_box.h"
#include "framework/fields/inp_titles.h"

#include <memory>

class TInpStringsBox : public TInpListBox
{
    Q_OBJECT
public:
    explicit TInpStringsBox(QWidget *parent = nullptr);
    ~TInpStringsBox() override;

    // Adds a line; kind 0 is a heading the cursor skips. The form calls
    // RebuildLines after adding its lines.
    void AddLine(const QString &name, const QString &number, FieldTypeCode kind, qint32 helpContext, qint32 lookId,
                 const QString &value, const QString &caption);
    // Empty for a name no line has.
    QString GetValue(const QString &name) const;
    // Nothing for a name no line has.
    void SetValue(const QString &name, const QString &value);
    // -1 for none.
    int IndexOfName(const QString &name) const;

    // The help pop-up of the current line's help context.
    void CallFieldHelp() override;
    void ClearEditorHelpContext();

    void PostData() override {}
    void CancelData() override {}
    void ClearForm() override {}

protected:
    std::unique_ptr<TCustomInpLinesSource> CreateLinesSource() override;

private:
    std::unique_ptr<TStringsInpTitles> m_titles;
};
