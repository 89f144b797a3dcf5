#pragma once

// The base forms: context help, the shared grid handlers (title sorting,
// bridge-state colours, the picture column), the commit and edit-date handlers
// of datasets, the form's exception hook, the dialog frames with their bottom
// buttons, and the forms that edit records through a field-list editor with
// its field tools and field help, down to the modal one-record dialog.
//
// Dialog results are the modal results of platform/ui/modal.h; a rejected
// form (Esc, close box) ends with mrCancel.

#include "framework/field_editor/db_inp_list_box.h"
#include "framework/fields/inp_titles.h"
#include "platform/grid/db_grid.h"
#include "platform/ui/modal.h"

#include <QDialog>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPushButton;
class QFrame;
class QWidget;

// The bridge-state colour of a grid cell ($00BBGGRR): by the first character
// of an "Estimation" column's value, by the thresholds of a "Damage" column's
// number (never a "DamageScore" column); none otherwise.
std::optional<quint32> BridgeStateCellColor(const QString &fieldName, const TField *field);
// The same for a value read from a row.
std::optional<quint32> BridgeStateCellColor(const QString &fieldName, const QVariant &value);

// The caption of the field-tool menu item for a line caption: a final "..."
// removed, a final "[...]" made "...", leading blanks removed, the first letter
// in upper case.
QString FieldToolItemCaption(const QString &lineCaption);

// The help context of a request on `control`: the first context other than 0
// from the control up; 2000000000 takes the deepest visible control under
// `screenPoint` and climbs from there to the first context neither 0 nor
// 2000000000. 0 = no help.
int ResolveHelpContext(QWidget *control, QPoint screenPoint);

// Installs the application-wide handling of help requests (F1 and the
// What's This click) that hands them to the form of the control; once.
void InstallContextHelp();

class TFormAny : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAny(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~TFormAny() override;

    // Image index of a picture cell showing `value`; -1 = no picture.
    virtual int GetPictureIndex(bool selected, int value);
    // Re-applies fonts, colours and images from the settings.
    virtual void ApplySettings();
    // The form's own handling of an error that reached the application's
    // handler while this form was active.
    virtual void HandleException(const std::exception &error);
    virtual void UpdateState();

    // ---- Grid handlers (bound with BindGrid) ----
    void GetCellParamsBridgeStateColor(TDBGridEh *grid, int row, TColumnEh *column, TGridDrawState state,
                                       QColor &background);
    void DBGridColumnMoved(TDBGridEh *grid, int from, int to);
    void DBGridEHTitleBtnClick(TDBGridEh *grid, int column, TColumnEh *columnObject);
    // Re-sorts the grid's query for column 1.
    void ResortGrid(TDBGridEh *grid);
    bool GridPictureDrawColumnCell(TDBGridEh *grid, QPainter *painter, const QRect &rect, int row, int column,
                                   TColumnEh *columnObject, TGridDrawState state);
    enum TGridBinding
    {
        gbSorting = 1,     // title clicks and moved columns re-sort
        gbStateColors = 2, // bridge-state colours
        gbPictures = 4,    // column 0 is the picture column
    };
    void BindGrid(TDBGridEh *grid, int bindings = gbSorting | gbStateColors);

    // ---- Dataset handlers ----
    void AnyTableCommit(TDataSet *dataSet);
    void Set_EditDate(TDataSet *dataSet);

    // The help of a control of this form: resolves and shows it as a pop-up.
    // With Ctrl held nothing happens (Ctrl+F1 is the editor's field help).
    void ShowContextHelp(QWidget *control, QPoint screenPoint);
    // The help context of a menu action: its own, else the one of the same
    // action in the form's popup menus.
    int MenuItemHelpContext(const QAction *action) const;

    void reject() override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// A dialog frame with the OK and Cancel buttons at the bottom.
class TFormAnyDialog : public TFormAny
{
    Q_OBJECT
public:
    explicit TFormAnyDialog(QWidget *parent = nullptr);

    // The area above the bottom panel where the derived dialog puts its controls.
    QWidget *ClientArea() const noexcept { return m_client; }
    QWidget *PnlBottom = nullptr;
    QWidget *PnlButtons = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

private:
    QWidget *m_client = nullptr;
};

// The frame of the document and batch-calculation windows: Start, Close and
// Options at the bottom.
class TFormAnyAction : public TFormAny
{
    Q_OBJECT
public:
    explicit TFormAnyAction(QWidget *parent = nullptr);

    QWidget *ClientArea() const noexcept { return m_client; }
    QWidget *PnlActionButtons = nullptr;
    QPushButton *BtnStart = nullptr;
    QPushButton *BtnClose = nullptr;
    QPushButton *BtnOptions = nullptr;

private:
    QWidget *m_client = nullptr;
};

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
    std::function<void(TFormWithEditForm *form, TInpListBox *listBox, const QString &dbName,
                       const QString &fieldName)>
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
    // True when the dialog may close with the result.
    bool CloseQuery(int result);
    // Takes this dialog's handlers and editor off the dataset ShowModal bound.
    void ReleaseDataSet();
    QPointer<TDataSet> m_boundDataSet;
};

// The active window's form, when it is one of the base forms.
TFormAny *ActiveFormAny();
