/*
 * Gives tests a real QWidget that implements the browser interface, so that forms and level code
 * can dock panels, fill menus and send commands without the full window. The constructor builds
 * the child widgets, the menus and one action per edit item, and the getters hand out those same
 * objects. Commands such as a level change or a list refresh append a line of text to Calls, which
 * a test compares with the calls it expects. The idle form at the end is the counterpart for tests
 * of the browser side: it satisfies the form interface with empty overrides.
 */
#pragma once

// A browser window for object-form and level tests: a plain widget with the
// panels, tree, level combo and menus of the real one, recording what the
// forms and levels ask of it.

#include "framework/controls/my_combo_box.h"
#include "framework/controls/my_tree_view.h"
#include "framework/forms/form_any_obj.h"
#include "framework/forms/object_browser.h"

#include <QAction>
#include <QMenu>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <map>

// TInterface must declare each virtual function overridden below, or the class does not compile; a
// wider interface derived from IObjectBrowser can be passed, with its extra functions implemented
// in a subclass. Q_OBJECT is absent because moc does not support class templates, so no signals or
// slots can be declared here.
template<class TInterface = IObjectBrowser>
class TFakeBrowser : public QWidget, public TInterface
{
public:
    TFakeBrowser()
    {
        setObjectName(QStringLiteral("FakeBrowser"));
        auto *layout = new QVBoxLayout(this);
        Tree = new TMyTreeView(this);
        Tree->setObjectName(QStringLiteral("Tree"));
        Combo = new TMyComboBox(this);
        Combo->setObjectName(QStringLiteral("ComboLevel"));
        Right = new QWidget(this);
        Right->setObjectName(QStringLiteral("PanelRight"));
        ToolsRight = new QWidget(this);
        ToolsRight->setObjectName(QStringLiteral("PanelToolsRight"));
        for (QWidget *w : {static_cast<QWidget *>(Tree), static_cast<QWidget *>(Combo), Right, ToolsRight})
            layout->addWidget(w);
        // The loop runs over the addresses of the members so that its body can assign them; a loop
        // over the pointers themselves would set only copies.
        for (QMenu **menu : {&Object, &Edit, &Form, &InpPopup, &BrdPopup, &FormPopup})
            *menu = new QMenu(this);
        Object->setTitle(QStringLiteral("&Объект"));
        // These two actions are the ones ObjectMenuCount() reports; change the number there when
        // adding or removing one.
        Object->addAction(QStringLiteral("Обновить"));
        Object->addAction(QStringLiteral("Выход"));
        // Covers the values from 0 to BrdInvertSelection inclusive, so an enumerator placed after
        // that one gets no action until the bound is moved.
        for (int i = 0; i <= int(TBrowserEditItem::BrdInvertSelection); ++i)
            Items[TBrowserEditItem(i)] = new QAction(QString::number(i), this);
    }

    QWidget *BrowserWidget() override { return this; }
    QWidget *PanelRight() override { return Right; }
    QWidget *PanelToolsRight() override { return ToolsRight; }
    TMyTreeView *GetTreeView() override { return Tree; }
    TMyComboBox *LevelCombo() override { return Combo; }
    QMenu *MenuObject() override { return Object; }
    QMenu *MenuEdit() override { return Edit; }
    QMenu *MenuForm() override { return Form; }
    QMenu *PopupAnyInpEdit() override { return InpPopup; }
    QMenu *PopupAnyListBridgeEdit() override { return BrdPopup; }
    QMenu *PopupFormEdit() override { return FormPopup; }
    // at() throws for an item the constructor did not create, where operator[] would quietly
    // insert a null action.
    QAction *EditItem(TBrowserEditItem item) override { return Items.at(item); }
    int ObjectMenuCount() const override { return 2; }
    bool InMenuLoop() const override { return MenuLoop; }
    quint8 GetViewKind() const override { return ViewKind; }
    void SetViewKind(quint8 kind) override
    {
        ViewKind = kind;
        Calls << QStringLiteral("SetViewKind %1").arg(kind);
    }
    void UpdateLevelButtons() override { Calls << QStringLiteral("UpdateLevelButtons"); }
    void ReopenLevelQuery() override { Calls << QStringLiteral("ReopenLevelQuery"); }
    void RefreshCaption() override { Calls << QStringLiteral("RefreshCaption"); }
    QString GetLevelCaption() const override { return LevelCaption; }
    QObject *GetCurrentLevel() const override { return nullptr; }
    quint32 GetDatabaseNumber() const override { return 0x1234ABCD; }
    void PrevLevel() override { Calls << QStringLiteral("PrevLevel"); }
    void NextLevel() override { Calls << QStringLiteral("NextLevel"); }
    void CommitCurrentForm() override { Calls << QStringLiteral("CommitCurrentForm"); }
    void AddBridgesToList() override { Calls << QStringLiteral("AddBridgesToList"); }
    bool AddBridgeToList(qint32 listNo, qint32 bridgeNo, qint32 ownerId, int ownerKind) override
    {
        Calls << QStringLiteral("AddBridgeToList %1 %2 %3 %4").arg(listNo).arg(bridgeNo).arg(ownerId).arg(ownerKind);
        // True whatever the arguments, so a caller that branches on the result takes only that
        // path here.
        return true;
    }
    void RemoveBridgesFromList(qint32 listNo, int ownerKind, const QList<qint32> &bridges, qint32 ownerId) override
    {
        QStringList numbers;
        for (qint32 bridge : bridges)
            numbers << QString::number(bridge);
        // List 2, kind 1, bridges 5 and 7 and owner 9 give "RemoveBridgesFromList 2 1 5,7 9". The
        // owner comes last here, but before its kind in AddBridgeToList.
        Calls << QStringLiteral("RemoveBridgesFromList %1 %2 %3 %4")
                     .arg(listNo)
                     .arg(ownerKind)
                     .arg(numbers.join(u','))
                     .arg(ownerId);
    }
    void RefreshListViews(qint32 listNo, bool reopen) override
    {
        Calls << QStringLiteral("RefreshListViews %1 %2").arg(listNo).arg(reopen);
    }

    TMyTreeView *Tree;
    TMyComboBox *Combo;
    QWidget *Right;
    QWidget *ToolsRight;
    QMenu *Object;
    QMenu *Edit;
    QMenu *Form;
    QMenu *InpPopup;
    QMenu *BrdPopup;
    QMenu *FormPopup;
    std::map<TBrowserEditItem, QAction *> Items;
    bool MenuLoop = false;
    quint8 ViewKind = ViewKindNone;
    // Grows in call order and is not cleared by the class, so a comparison of the whole list
    // covers everything since construction.
    QStringList Calls;
    QString LevelCaption;
};

// An object form that docks nothing and does nothing with databases: what a test
// needs where only the form's presence or its base operations matter.
class TIdleForm : public TFormAnyObj
{
public:
    using TFormAnyObj::TFormAnyObj;
    void GetBridgesText(int, QString &) override {}
    void AttachToBrowser() override {}
    void DetachFromBrowser() override {}
    void DatabaseOpened() override {}
    void DatabaseClosed() override {}
};
