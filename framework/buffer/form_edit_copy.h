#pragma once

// The dialogs of the form buffer ("Копирование формы", "Вставка в форму") and the three form-edit commands
// that run them: copy into the buffer, paste from it, and view it. The dialogs start from the settings and
// store them on OK. Main thread only.

#include "framework/forms/form_frames.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QVBoxLayout;
class TDBInpListBox;
class TInpListBox;

class TFormEditAny : public TFormAnyDialog
{
    Q_OBJECT
public:
    explicit TFormEditAny(TDBInpListBox *listBox, QWidget *parent = nullptr);

    QGroupBox *RadioFields = nullptr;
    QRadioButton *RadioAllFields = nullptr;
    QRadioButton *RadioCurrentField = nullptr;
    QCheckBox *CheckBlankField = nullptr;
    TDBInpListBox *ListBox() const noexcept { return m_listBox; }

    bool AllFields() const;
    void SetAllFields(bool all);

    // The settings go into the controls, and back on OK.
    virtual void LoadSettings() {}
    virtual void StoreSettings() {}
    void done(int result) override;
    // The width the window needs for its caption in the window manager's title bar, at most the screen's.
    static int CaptionWidth(const QWidget *window);

protected:
    QVBoxLayout *ClientLayout() const noexcept { return m_layout; }
    void changeEvent(QEvent *event) override;

private:
    TDBInpListBox *m_listBox;
    QVBoxLayout *m_layout = nullptr;
};

class TFormEditCopy : public TFormEditAny
{
    Q_OBJECT
public:
    explicit TFormEditCopy(TDBInpListBox *listBox, QWidget *parent = nullptr);
    void LoadSettings() override;
    void StoreSettings() override;
};

class TFormEditPaste : public TFormEditAny
{
    Q_OBJECT
public:
    explicit TFormEditPaste(TDBInpListBox *listBox, QWidget *parent = nullptr);
    QCheckBox *CheckNotBlankData = nullptr;
    void LoadSettings() override;
    void StoreSettings() override;
};

// Runs the dialog modally after loading its settings; true on OK (the settings are stored then).
bool RunEditDialog(TFormEditAny *dialog);

// "&Копировать...": the copy dialog of the editor's page; on OK the form's lines go into the buffer.
void FormEditCopy(QWidget *owner, TInpListBox *listBox, quint32 databaseNo);
// "&Вставить...": the paste dialog; on OK the buffer's lines go into the form. Nothing for a read-only form.
void FormEditPaste(QWidget *owner, TInpListBox *listBox, quint32 databaseNo);
// "&Просмотр буфера...": the buffer of the editor's page shown modally, its paste button running the paste.
void FormEditBufferView(QWidget *owner, TInpListBox *listBox, quint32 databaseNo);
