#pragma once

// The forms that edit records through a field-list editor: its field tools
// and field help, the input form and the modal one-record dialog.

#include "framework/field_editor/db_inp_list_box.h"
#include "framework/fields/inp_titles.h"
#include "framework/forms/form_any.h"
#include "platform/db/dataset.h"

#include <QPointer>

#include <exception>
#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QWidget;

// The caption of the field-tool menu item for a line caption: a final "..."
// removed, a final "[...]" made "...", leading blanks removed, the first letter
// in upper case.
QString FieldToolItemCaption(const QString &lineCaption);

// A form with field-list editors: their field tools and field help.
class TFormWithEditForm : public TFormAny
{
    Q_OBJECT
public:
    explicit TFormWithEditForm(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // Repaints the window at once.
    virtual void UpdateWindow();

    // The Options dialog on its page "Форма"; on OK this form and the main form re-apply the settings.
    void ItemPopEditFormPropertyClick();
    void DBInpListBoxCallFieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId);
    void DBInpListBoxCallFieldHelp(TInpListBox *listBox, const QString &dbName, const QString &fieldName);
    // Binds the list box's field tools and field help to the handlers above.
    void BindListBox(TInpListBox *listBox);

    // "RecNo" := the record number; "RecNoAndCount" := "<number> (<count>)".
    static void CalcRecNo(TDataSet *dataSet);
    static void CalcRecNoAndCount(TDataSet *dataSet);
    // Adds the two calculated fields ("RecNo" titled "№ п/п") to the dataset and computes them.
    static void AddRecNoFields(TDataSet *dataSet);
    // Enables the item when the list box shows a line with a field tool and
    // names it after the line; disabled otherwise.
    static void UpdateFieldToolItem(TInpListBox *listBox, QAction *item, QMenu *menu = nullptr);

protected:
    // The editor popup "PopEditForm" of a list box, shown on its right click;
    // F4 and Ctrl+F1 reach `shortcutHost` with the menu closed too.
    struct TEditFormMenu
    {
        QMenu *Menu = nullptr;
        QAction *CaseTable = nullptr;
        QAction *HelpOnField = nullptr;
        QAction *PropertyLine1 = nullptr;
        QAction *Property = nullptr;
    };
    TEditFormMenu CreateEditFormMenu(TInpListBox *listBox, QWidget *menuParent, QWidget *shortcutHost,
                                     Qt::ShortcutContext context);
};

// The dialogs behind the editors' field tools (F4) and field help (Ctrl+F1). The field dialogs install
// them at start-up; until then both do nothing.
struct TFieldToolDispatch
{
    std::function<void(TFormWithEditForm *form, TInpListBox *listBox, TInpEdit *editor, int lookId)> CallFieldTools;
    std::function<void(TFormWithEditForm *form, TInpListBox *listBox, const QString &dbName, const QString &fieldName)>
        CallFieldHelp;
};
void SetFieldToolDispatch(TFieldToolDispatch dispatch);

// The Options dialog reduced to its page "Форма": returns true on OK. While
// none is set, the item says the function is not ready.
using TEditorOptionsDialog = std::function<bool(QWidget *parent)>;
void SetEditorOptionsDialog(TEditorOptionsDialog dialog);

// A form whose client is a field-list editor over a record.
class TFormAnyInput : public TFormWithEditForm
{
    Q_OBJECT
public:
    explicit TFormAnyInput(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~TFormAnyInput() override;

    void ApplySettings() override;
    void CalcFields(TDataSet *dataSet) { CalcRecNoAndCount(dataSet); }

    QWidget *PnlInput = nullptr;
    QWidget *PnlBack = nullptr;
    TDBInpListBox *DBInpListBox = nullptr;
    TDBInpTitles DBTitlesEditForm;
    QMenu *PopEditForm = nullptr;
    QAction *ItemPopEditFormCaseTable = nullptr;
    QAction *ItemPopEditFormHelpOnField = nullptr;
    QAction *ItemPopEditFormPropertyLine1 = nullptr;
    QAction *ItemPopEditFormProperty = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    // The divider at half the client width, laid out anew.
    void FormShow();
};

// The modal dialog that edits the current record of EditDataSet. While shown
// it puts its edit-date and commit handlers on the dataset where the dataset
// has none and attaches its editor; closing or destroying it takes both off
// again, so the dataset is left as the caller gave it.
class TFormDlgInput : public TFormAnyInput
{
    Q_OBJECT
public:
    explicit TFormDlgInput(QWidget *parent = nullptr);
    ~TFormDlgInput() override;

    TDataSet *EditDataSet = nullptr;
    TDataSource *SourceEditForm = nullptr;
    QWidget *PnlBottom = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

    // Binds the dataset (its edit-date and commit handlers when it has none,
    // default values when inserting) and shows the dialog modally. Without a
    // dataset raises "Ошибка настройки формы редактирования".
    int ShowModal();
    void HandleException(const std::exception &error) override;
    void done(int result) override;

private:
    void UpdateButtons();
    // True when the dialog may close with the result; Cancel asks first when a field was changed.
    bool CloseQuery(int result);
    // Takes this dialog's handlers and editor off the dataset ShowModal bound.
    void ReleaseDataSet();
    // The values of the record's data fields.
    static QVariantList RecordValues(const TDataSet *dataSet);
    QPointer<TDataSet> m_boundDataSet;
    // The record as the dialog showed it.
    QVariantList m_shownRecord;
};
