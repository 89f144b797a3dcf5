#pragma once

// Tells the active form when a menu opens and when the last open menu closes
// (TMenuLoopEvent, the menu-loop messages), so forms can bring their menu
// items up to date. An application event filter over the Show and Hide of
// every menu window; submenus opened from an open menu count as one loop.

#include <QObject>
#include <QPointer>
#include <QSet>

class QMenu;
class QWidget;

class TAddPopupList : public QObject
{
    Q_OBJECT
public:
    explicit TAddPopupList(QObject *parent = nullptr);
    // The number of menus open now.
    int OpenMenus() const { return int(m_open.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void MenuDestroyed(QObject *object);

private:
    void MenuShown(QMenu *menu);
    void SendMenuLoopEntered();
    void MenuHidden(const QObject *menu);

    // By address: a menu being destroyed is no longer a QMenu.
    QSet<const QObject *> m_open;
    QPointer<QWidget> m_form; // the form told of the open loop
};

// Installs the filter on the application once; returns it (owned by the application).
TAddPopupList *InstallAddPopupList();
