#pragma once

// The popups that forms share: "Что это такое?", the help of the control
// under the pointer, and the edit menu of rich-text memos (QTextEdit).
//
// Each request builds a fresh menu owned by the component it opens for; an
// opened menu deletes itself when it closes. The module keeps only the control
// the last help popup was opened over. One module for the run (ModuleNavMenu),
// owned by the application object.

#include <QObject>
#include <QPoint>
#include <QPointer>

class QMenu;
class QWidget;

class TModuleNavMenu : public QObject
{
    Q_OBJECT
public:
    explicit TModuleNavMenu(QObject *parent = nullptr);

    // The help popup of `component` with the pointer at `screenPoint`; nullptr
    // when no control there has help (the popup does not open).
    QMenu *PopupWhatThis(QWidget *component, QPoint screenPoint);
    // The edit popup of `component`: a rich-text memo's items follow its
    // state, any other component's are all disabled.
    QMenu *PopupRichEdit(QWidget *component);

    // Right clicks on `component` (and on its children that have no menu of
    // their own) open the popup; it ends with the component or the module.
    void UsePopupWhatThis(QWidget *component);
    void UsePopupRichEdit(QWidget *component);

    // Finds the control under `screenPoint` inside `component` (the deepest
    // shown one, bevels skipped) and from it up the parents the first with a
    // help context neither 0 nor 2000000000; remembers it. False for none.
    bool PopupWhatThisPopup(QWidget *component, QPoint screenPoint);
    QWidget *WhatThisControl() const { return m_whatThisControl; }
    // Shows the remembered control's help as a pop-up.
    void ItemWhatThisClick();

    // Brings the edit items of `menu` up to the state of `component`.
    static void PopupRichEditPopup(QMenu *menu, QWidget *component);

private:
    QPointer<QWidget> m_whatThisControl;
};

// The module of the run, made on first use.
TModuleNavMenu *ModuleNavMenu();
