#pragma once

// The base form: context help, the commit and edit-date handlers of datasets,
// the form's exception hook and the grid handlers (defined in
// grid_handlers.cpp).
//
// Dialog results are the modal results of platform/ui/modal.h; a rejected
// form (Esc, close box) ends with mrCancel.

#include "platform/grid/db_grid.h"

#include <QDialog>

#include <exception>

class QAction;
class QPainter;
class QWidget;
class TDataSet;

// The help context of a request on `control`: the first context other than 0
// from the control up; 2000000000 takes the deepest visible control under
// `screenPoint` (the top-most one at each level, bevels skipped) and climbs
// from there to the first context neither 0 nor 2000000000. Contexts are the
// "HelpContext" properties; a tool button without one counts its "Tag", no
// other control does. 0 = no help.
int ResolveHelpContext(QWidget *control, QPoint screenPoint);

// Installs the application-wide handling of help requests (F1 and the
// What's This click) that hands them to the form of the control; once.
void InstallContextHelp();

// What every form of the program answers, whatever its window: the dialogs
// (TFormAny) and the main window, which is a QMainWindow. The form of a
// control is the nearest widget up its parents that has this protocol; help
// requests and the application's error handler reach the form through it.
class IFormAny
{
public:
    virtual ~IFormAny() = default;

    // The form's window widget.
    virtual QWidget *FormWidget() const = 0;
    // Re-applies fonts, colours and images from the settings.
    virtual void ApplySettings() = 0;
    // The form's own handling of an error that reached the application's
    // handler while this form was active.
    virtual void HandleException(const std::exception &error) = 0;
    virtual void UpdateState() = 0;

    // The help of a control of this form: resolves and shows it as a pop-up.
    // With Ctrl held nothing happens (Ctrl+F1 is the editor's field help).
    void ShowContextHelp(QWidget *control, QPoint screenPoint);
    // The help context of a menu action: its own, else the one of the same
    // action in the form's popup menus.
    int MenuItemHelpContext(const QAction *action) const;
};

// The form of the widget: it or its nearest parent with the form protocol.
IFormAny *FormOf(QWidget *widget);

class TFormAny : public QDialog, public IFormAny
{
    Q_OBJECT
public:
    explicit TFormAny(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~TFormAny() override;

    QWidget *FormWidget() const override { return const_cast<TFormAny *>(this); }
    // Image index of a picture cell showing `value`; -1 = no picture.
    virtual int GetPictureIndex(bool selected, int value);
    void ApplySettings() override;
    void HandleException(const std::exception &error) override;
    void UpdateState() override;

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

    void reject() override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The active window's form, when it has the form protocol.
IFormAny *ActiveFormAny();
