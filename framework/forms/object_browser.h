#pragma once

// What an object form needs of the browser window that owns it: the panels it
// docks its grids and tool panels into, the tree and the level combo, the
// shared menus and their editor and bridge-list commands, the current view
// and level, and the level navigation. The browser of the passport
// implements it; tests implement it with a plain widget.
//
// The browser outlives every object form it owns, and the widgets it hands
// out live as long as the browser.

#include <QList>
#include <QString>
#include <QtGlobal>

class QAction;
class QMenu;
class QObject;
class QWidget;
class TMyComboBox;
class TMyTreeView;

// The view kind when no level is shown.
inline constexpr quint8 ViewKindNone = 255;

// The commands of the browser's Edit menu that the object forms enable.
enum class TBrowserEditItem
{
    // Editor commands (the popup PopupAnyInpEdit).
    InpUndo,
    InpCut,
    InpCopy,
    InpPaste,
    InpDelete,
    InpSelectAll,
    // Bridge-list commands (the popup PopupAnyListBridgeEdit).
    BrdCut,
    BrdCopy,
    BrdPaste,
    BrdSelectAll,
    BrdClearSelection,
    BrdInvertSelection,
};

class IObjectBrowser
{
public:
    virtual ~IObjectBrowser() = default;

    // The browser as a window: the owner of its object forms.
    virtual QWidget *BrowserWidget() = 0;
    // "PanelRight": where grids and pages are shown.
    virtual QWidget *PanelRight() = 0;
    // "PanelToolsRight": where tool panels are shown.
    virtual QWidget *PanelToolsRight() = 0;
    // The navigation tree; none while the browser has no tree.
    virtual TMyTreeView *GetTreeView() = 0;
    virtual TMyComboBox *LevelCombo() = 0;

    // "&Объект", "&Правка", "&Форма" and the popups lent to them.
    virtual QMenu *MenuObject() = 0;
    virtual QMenu *MenuEdit() = 0;
    virtual QMenu *MenuForm() = 0;
    virtual QMenu *PopupAnyInpEdit() = 0;
    virtual QMenu *PopupAnyListBridgeEdit() = 0;
    virtual QMenu *PopupFormEdit() = 0;
    virtual QAction *EditItem(TBrowserEditItem item) = 0;
    // The items of "&Объект" that are the browser's own (the forms' items stand above them).
    virtual int ObjectMenuCount() const = 0;
    // True while a menu of the browser is open.
    virtual bool InMenuLoop() const = 0;

    // The current view kind: a level code 0..21, or ViewKindNone.
    virtual quint8 GetViewKind() const = 0;
    // Shows the component and tool panel of the kind and activates the view's form.
    virtual void SetViewKind(quint8 kind) = 0;
    virtual void UpdateLevelButtons() = 0;
    // The form of the current view reopens its stale level query.
    virtual void ReopenLevelQuery() = 0;
    virtual void RefreshCaption() = 0;
    // The current level's caption on one line (what the browser shows as its caption); the title of the
    // documents made of the view.
    virtual QString GetLevelCaption() const = 0;
    // The navigator's current level object, or none.
    virtual QObject *GetCurrentLevel() const = 0;
    // The number of the open working database, 0 when none.
    virtual quint32 GetDatabaseNumber() const = 0;

    // One level up and one level down, each after the current form committed.
    virtual void PrevLevel() = 0;
    virtual void NextLevel() = 0;
    // The current view's form posts its pending edits; a silent abort vetoes.
    virtual void CommitCurrentForm() = 0;

    // ---- Bridge lists, kept for the forms (owner kind 2 load passage, 3 repair plan) ----
    // The add-bridges dialog over the current view's target list.
    virtual void AddBridgesToList() = 0;
    // One bridge into the list with its protocol row of the owner; false on any failure, nothing shown.
    virtual bool AddBridgeToList(qint32 listNo, qint32 bridgeNo, qint32 ownerId, int ownerKind) = 0;
    // The bridges and their protocol rows of the owner out of the list, in one transaction.
    virtual void RemoveBridgesFromList(qint32 listNo, int ownerKind, const QList<qint32> &bridgeNumbers,
                                       qint32 ownerId) = 0;
    // The views that show the list are marked stale, the current one reread (`reopen`) or its node rebuilt.
    virtual void RefreshListViews(qint32 listNo, bool reopen) = 0;
};

// The browser whose window is `widget` (or holds it); none otherwise.
IObjectBrowser *BrowserOfWidget(QWidget *widget);
// The browser of the active window, or none.
IObjectBrowser *ActiveObjectBrowser();
