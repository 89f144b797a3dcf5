#pragma once

// The data-aware memo: a plain-text editor bound to one field of a dataset.

#include "platform/db/dataset.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

// A plain-text memo bound to a field: shows the field's text, puts the record
// in edit when the user types, writes the text back when the record is
// posted (UpdateData) or the memo loses the focus, and is read-only when the
// field cannot be changed. Esc with unsaved typing brings back the field's
// text. The right button always shows the memo's own menu, never the form's.
class TMyDBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TMyDBMemo(QWidget *parent = nullptr);
    ~TMyDBMemo() override;

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source);
    const QString &DataField() const noexcept { return m_dataField; }
    void SetDataField(const QString &fieldName);
    // The bound field; nullptr while the dataset lacks it or is closed.
    TField *Field() const;
    bool ReadOnly() const noexcept { return m_link.ReadOnly; }
    void SetReadOnly(bool on);
    // True while typed text has not been written to the field.
    bool Modified() const noexcept { return m_modified; }

    // The menu shown by the last right click (deleted when it closes).
    QMenu *LastContextMenu() const { return m_lastMenu; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void UpdateRecord();
    class TMemoDataLink : public TDataLink
    {
    public:
        explicit TMemoDataLink(TMyDBMemo *memo)
            : m_memo(memo)
        {}
        TMyDBMemo *m_memo;

    protected:
        void ActiveChanged() override;
        void DataSetChanged() override;
        void RecordChanged(TField *field) override;
        void EditingChanged() override;
        void UpdateData() override;
    };

    void LoadMemo();
    void UpdateReadOnly();
    void WriteMemo();
    void TextEdited();

    TMemoDataLink m_link;
    QString m_dataField;
    QPointer<QMenu> m_lastMenu;
    bool m_loading = false;
    bool m_modified = false;
    bool m_starting = false;
};
