#pragma once

// The object browser: the base of the main window that owns the object forms
// of all levels, shows the component and tool panel of the current view kind
// in its right panels, routes the Edit and Form commands to the form of the
// current view, and opens and closes working databases.
//
// The forms come from the list of object_forms.h and are created in its
// order; they live as long as the browser and are detached, in creation
// order, before it goes (FormDestroy). A form shows a view by docking a
// widget named as in ViewKindEntry() into PanelRight and PanelToolsRight, or
// by a getter (SetViewGetter) where the widget changes with its state.

#include "passport/main/form_any_main.h"
#include "passport/main/module_database.h"
#include "passport/main/object_forms.h"
#include "passport/main/paste_ole_form.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/levels_database.h"
#include "passport/navigator/obj_any.h"

#include <QPointer>

class QToolButton;

#include <array>
#include <functional>
#include <map>
#include <memory>

class TFormAnyObj;

class TFormAnyOpen : public TFormAnyMain, public ILevelBrowser, public ILevelForms, public IDatabaseBrowser
{
    Q_OBJECT
public:
    explicit TFormAnyOpen(QWidget *parent = nullptr);
    ~TFormAnyOpen() override;

    // TFormAnyMain::FormCreate, then the object forms (CreateObjectForms).
    void FormCreate();
    // Detaches the object forms in creation order, stores the placement,
    // frees the navigator. The forms themselves go with the window.
    void FormDestroy();

    // ---- Virtual operations of the browser ----
    virtual void ApplyPendingChange();
    TMyTreeView *GetTreeView() override;
    virtual int GetExtraHeight();
    virtual bool HasPendingChange();
    virtual void DatabaseOpened();
    virtual void DatabaseClosed(bool full);
    void RefreshCaption() override;
    // In the object view: the paste buttons of all browsers (UpdatePasteOleButtons).
    virtual void AppActivated();
    virtual void DeleteChildNode(qint32 id);
    virtual void ShowBridgeOnMap(qint32 bridgeNo);

    // ---- IDatabaseBrowser ----
    bool OpenDatabase(bool silent, const QString &folder) override;
    void CloseDatabase(bool full) override;
    void RefreshCurrentObject() override { ItemViewRefreshClick(); }
    bool IsDatabaseOpen() const;

    // ---- IObjectBrowser ----
    QWidget *BrowserWidget() override { return this; }
    QWidget *PanelRight() override { return PanelRightWidget; }
    QWidget *PanelToolsRight() override { return PanelToolsRightWidget; }
    TMyComboBox *LevelCombo() override { return MyComboBox; }
    QMenu *MenuObject() override { return MenuObjectMenu; }
    QMenu *MenuEdit() override { return MenuEditMenu; }
    QMenu *MenuForm() override { return m_menuForm; }
    QMenu *PopupAnyInpEdit() override { return m_popupAnyInpEdit; }
    QMenu *PopupAnyListBridgeEdit() override { return m_popupAnyListBridgeEdit; }
    QMenu *PopupFormEdit() override { return m_popupFormEdit; }
    QAction *EditItem(TBrowserEditItem item) override;
    int ObjectMenuCount() const override { return m_objectMenuCount; }
    bool InMenuLoop() const override { return m_inMenuLoop; }
    quint8 GetViewKind() const override { return m_viewKind; }
    void SetViewKind(quint8 kind) override;
    void UpdateLevelButtons() override;
    void ReopenLevelQuery() override;
    QObject *GetCurrentLevel() const override;
    quint32 GetDatabaseNumber() const override { return m_databaseNumber; }
    void PrevLevel() override;
    void NextLevel() override;
    void CommitCurrentForm() override;
    void AddBridgesToList() override;
    bool AddBridgeToList(qint32 listNo, qint32 bridgeNo, qint32 ownerId, int ownerKind) override;
    void RemoveBridgesFromList(qint32 listNo, int ownerKind, const QList<qint32> &bridgeNumbers,
                               qint32 ownerId) override;
    void RefreshListViews(qint32 listNo, bool reopen) override;

    // ---- ILevelBrowser ----
    TLevels *Navigator() const override { return m_navigator.get(); }
    bool ApplyingChange() const override { return m_applyingChange; }
    void SetApplyingChange(bool applying) override { m_applyingChange = applying; }

    // ---- Views ----
    // The form of the current view; none for ViewKindNone or an absent form.
    TFormAnyObj *GetViewForm() const;
    // The form of the kind when it exists.
    TFormAnyObj *ObjectForm(TObjectFormKind kind) const;
    // The paste buttons of this browser's forms, and of every browser among the top-level windows.
    void UpdatePasteOleButton();
    static void UpdatePasteOleButtons();
    // The view's widgets; raise "RightComponent=nil" / "RightToolsPanel=nil" when there is none.
    QWidget *GetRightComponent(quint8 kind);
    QWidget *GetRightToolsPanel(quint8 kind);
    // The form of a level's view kind builds its views if it has not yet.
    void EnsureViewsOf(quint8 kind);
    // A form whose component or tool panel of a kind changes with its state
    // (the active page, the kind of a bridge object) answers through getters.
    using TWidgetGetter = std::function<QWidget *()>;
    void SetViewGetter(quint8 kind, TWidgetGetter component, TWidgetGetter toolsPanel);
    // Whether the level's serving form exists (a level without one is kept out of the tree).
    bool LevelHasForm(TLevelCode code) const;
    // ILevelForms: the form that serves the level, none when it is absent.
    TFormAnyObj *LevelForm(TLevelCode code) const override;
    QString GetLevelCaption() const override;

    void SetPendingChange(bool value);
    bool PendingChange() const noexcept { return m_pendingChange; }
    // The tree's popup state as the tree last reported it.
    bool TreePopupActive() const noexcept { return m_treePopupActive; }

    // ---- Print ----
    // Kind 0 HTML, 1 Word, 2 Excel: the print button takes the item's hint, help context and picture, and
    // the item becomes the menu's default; Word never becomes the stored choice.
    void SetPrintKind(int kind);
    // The item becomes the kind (unless it is already the default), then the print button is clicked.
    void ItemAnyPrintClick(QAction *item);
    void ActPrintExecute();
    QAction *ActPrint = nullptr;
    QToolButton *ToolBtnPrint = nullptr;
    QMenu *PopupMenuPrint = nullptr;
    QAction *ItemPrintHTML = nullptr;
    QAction *ItemPrintWord = nullptr;
    QAction *ItemPrintExcel = nullptr;

    // ---- Edit and Form commands on the form of the current view ----
    void ItemEditInpClick(TBrowserEditItem item);
    void ItemEditBrdCutClick();
    void ItemEditBrdCopyClick();
    void ItemEditBrdPasteClick();
    // 0 marks every row (unless all are marked), 1 clears the marks, 2 inverts them.
    void ItemEditBrdSelectAction(int tag);
    void ItemFormEditCopyClick();
    void ItemFormEditPasteClick();
    void ItemFormEditClearClick();
    void ItemFormEditCheckClick();
    void ItemFormEditBufferViewClick();
    QAction *ItemFormEditCopy = nullptr;
    QAction *ItemFormEditPaste = nullptr;
    QAction *ItemFormEditClear = nullptr;
    QAction *ItemFormEditCheck = nullptr;
    QAction *ItemFormEditBufferView = nullptr;
    // Numeric "+", "-" and "*" over the right panel: the three selection commands.
    QAction *ItemEditBrdSelectKeys[3] = {};

    void ItemViewGridPropertyClick();
    void ItemViewPictureMenuClick() override;
    QAction *ItemViewGridProperty = nullptr;
    QAction *ItemViewGridPropertyLine = nullptr;

    // ---- Commands ----
    void ItemViewRefreshClick();
    void ItemViewOptionsClick();
    void ApplySettings() override;
    void HandleException(const std::exception &error) override;
    // The current form commits; false refuses the close. A silent abort with
    // help context 7 (the user discards the edits) cancels the edits and lets
    // the window close; another silent abort refuses silently; other failures
    // refuse and pass on.
    bool FormCloseQuery();

    // The options dialog; while none is set "Параметры..." says it is not ready.
    using TOptionsDialog = std::function<bool(QWidget *owner)>;
    static void SetOptionsDialog(TOptionsDialog dialog);

    // The add-bridges dialog over the target list of (kind, id): the list's number when bridges were added,
    // else -1. While none is set the command says it is not ready.
    using TAddBridgesDialog = std::function<qint32(TFormAnyOpen *browser, int kind, qint32 id)>;
    static void SetAddBridgesDialog(TAddBridgesDialog dialog);
    // What the forms of the list views do when a list changed (the view kind tells which one is shown).
    using TListViewsRefresh = std::function<void(TFormAnyOpen *browser, qint32 listNo, bool reopen)>;
    static void SetListViewsRefresh(TListViewsRefresh refresh);

protected:
    // The navigator, once the tree root exists.
    void SetNavigator(std::unique_ptr<TLevels> navigator) { m_navigator = std::move(navigator); }
    // The root of the tree from the database contents form; null without it.
    TPass_Any *CreateTreeRoot(TMyTreeView *tree);
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void PanelRightResize();
    void showEvent(QShowEvent *event) override;
    // The window stays high enough for the tallest view with the tool panel, the status bar and the info line.
    void UpdateMinimumSize();

private:
    void CreateObjectForms();
    void ReadDatabaseNumber(bool silent, const QString &folder);
    void ForEachForm(const std::function<void(TFormAnyObj *)> &call) const;
    void MenuLoopStarted();
    void MenuLoopEnded();
    void CreateCommands();
    // The selection keys work only where the view shows a bridge grid.
    void UpdateSelectKeys();

    QMenu *m_menuForm = nullptr;
    QMenu *m_popupAnyInpEdit = nullptr;
    QMenu *m_popupAnyListBridgeEdit = nullptr;
    QMenu *m_popupFormEdit = nullptr;
    std::map<TBrowserEditItem, QAction *> m_editItems;

    std::array<QPointer<TFormAnyObj>, ObjectFormKindCount> m_forms{};
    std::array<std::function<TPass_Any *(TFormAnyObj *, TMyTreeView *)>, ObjectFormKindCount> m_rootBuilders{};
    std::map<quint8, std::pair<TWidgetGetter, TWidgetGetter>> m_viewGetters;
    std::unique_ptr<TLevels> m_navigator;

    bool m_committing = false;
    quint8 m_viewKind = ViewKindNone;
    int m_objectMenuCount = 0;
    bool m_inMenuLoop = false;
    quint32 m_databaseNumber = 0;
    bool m_pendingChange = false;
    bool m_applyingChange = false;
    bool m_detached = false;
    bool m_treePopupActive = false;
};
