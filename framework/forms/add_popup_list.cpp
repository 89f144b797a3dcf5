/*
 * Turns the Show and Hide events of menu windows into one enter and one exit message per menu
 * loop. The set of open menus decides when: the first menu added sends the enter, the last one
 * removed sends the exit. The form active at the start is remembered so that both messages go to
 * the same place.
 */
#include "framework/forms/add_popup_list.h"

#include "framework/controls/my_win_msg.h"
#include "platform/ui/slot_guard.h"

#include <QApplication>
#include <QMenu>

TAddPopupList::TAddPopupList(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("TAddPopupList"));
}

bool TAddPopupList::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide) {
        auto *menu = qobject_cast<QMenu *>(watched);
        // A menu embedded in another widget is not a window and opens no loop.
        if (menu && menu->isWindow()) {
            if (type == QEvent::Show)
                MenuShown(menu);
            else
                MenuHidden(menu);
        }
    }
    // The filter only observes; false lets the menu handle the event itself.
    return false;
}

void TAddPopupList::MenuShown(QMenu *menu)
{
    if (m_open.contains(menu))
        return;
    const bool first = m_open.isEmpty();
    m_open.insert(menu);
    // A menu destroyed while open sends no Hide.
    connect(menu, &QObject::destroyed, this, &TAddPopupList::MenuDestroyed, Qt::UniqueConnection);
    if (!first)
        return;
    m_form = QApplication::activeWindow();
    Guard(this, &TAddPopupList::SendMenuLoopEntered);
}

void TAddPopupList::SendMenuLoopEntered()
{
    TMenuLoopEvent enter(true);
    SendProgramEvent(m_form, enter);
}

void TAddPopupList::MenuHidden(const QObject *menu)
{
    if (!m_open.remove(menu) || !m_open.isEmpty())
        return;
    // The pointer is null if the form was destroyed while the menu was open; the window active now
    // is told instead.
    QWidget *form = m_form ? m_form.data() : QApplication::activeWindow();
    m_form = nullptr;
    Guard(this, [form] {
        TMenuLoopEvent exit(false);
        SendProgramEvent(form, exit);
    });
}

void TAddPopupList::MenuDestroyed(QObject *object)
{
    // A menu that was hidden before its destruction is no longer in the set, so no second exit is
    // sent.
    MenuHidden(object);
}

TAddPopupList *InstallAddPopupList()
{
    static QPointer<TAddPopupList> filter;
    // The pointer clears itself when the application deletes the filter, so a later application
    // object gets a new one.
    if (!filter && qApp) {
        filter = new TAddPopupList(qApp);
        qApp->installEventFilter(filter);
    }
    return filter;
}
