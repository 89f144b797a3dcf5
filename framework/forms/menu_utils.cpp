/*
 * Moves actions between a form's popup menu and a main-window menu, and builds numbered entries.
 * CopyPopupItems puts the popup's own QAction objects into the target, SyncPopupItems has the form
 * refresh them, and ClearMenuItems takes them out again. Parentage decides what may be deleted: an
 * action whose parent is the menu is freed, a lent one is only removed.
 */
#include "framework/forms/menu_utils.h"

#include "platform/ui/image_list.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <utility>

// A null action or one without the property gives 0, so untagged actions count as lendable.
int ActionTag(const QAction *action)
{
    return action ? action->property("Tag").toInt() : 0;
}

void ClearMenuItems(QMenu *item, int keep)
{
    if (!item)
        return;
    // With five actions and `keep` 2, the first three go and the last two stay.
    while (item->actions().size() > std::max(keep, 0)) {
        QAction *action = item->actions().constFirst();
        item->removeAction(action);
        if (action->parent() == item)
            delete action;
    }
    if (keep == 0) {
        item->menuAction()->setStatusTip(QStringLiteral("Команды этого меню недоступны"));
        item->menuAction()->setEnabled(false);
    }
}

void CopyPopupItems(QMenu *popup, QMenu *target, int index)
{
    if (!popup || !target)
        return;
    QAction *hintHolder = target->menuAction();
    hintHolder->setStatusTip(QString());
    int position = std::max(index, 0);
    const QList<QAction *> actions = popup->actions();
    for (QAction *action : actions) {
        if (ActionTag(action) >= PopupOnlyTag)
            continue;
        // A position past the end yields null, and insertAction then appends. Skipped actions do
        // not advance `position`, so the lent ones stand together without gaps.
        target->insertAction(target->actions().value(position, nullptr), action);
        ++position;
        if (action->isSeparator() && hintHolder->statusTip().isEmpty())
            hintHolder->setStatusTip(action->statusTip());
    }
}

void SyncPopupItems(QMenu *popup, QMenu *target, int index)
{
    Q_UNUSED(index);
    if (!popup || !target || target->actions().isEmpty())
        return;
    const QList<QAction *> actions = popup->actions();
    qsizetype first = 0;
    while (first < actions.size() && ActionTag(actions.at(first)) >= PopupOnlyTag)
        ++first;
    if (target->actions().size() < actions.size() - first)
        return;
    // Emitting the signal runs the form's update handlers without opening the popup.
    Q_EMIT popup->aboutToShow();
}

QAction *InsertNumberedMenuItem(QMenu *item, int number, const QString &caption, int imageIndex, const QString &hint,
                                int helpContext, std::function<void()> onClick, QObject *owner,
                                const TImageList *images)
{
    if (!item)
        return nullptr;
    // The menu owns the action, so clearing the menu frees it; it also goes
    // with its owner, whose handler it calls.
    auto *action = new QAction(u'&' + QString::number(number) + u' ' + caption, item);
    // The action is the connection's context, so if the menu frees it first the connection goes
    // too and it is not deleted twice.
    if (owner && owner != item)
        QObject::connect(owner, &QObject::destroyed, action, [action] { delete action; });
    action->setStatusTip(hint);
    action->setProperty("HelpContext", helpContext);
    action->setProperty("ImageIndex", imageIndex);
    if (images && imageIndex >= 0)
        action->setIcon(images->Icon(imageIndex));
    if (onClick) {
        QObject::connect(action, &QAction::triggered, action,
                         [action, onClick = std::move(onClick)] { Guard(action, onClick); });
    }
    // Each new entry goes on top, so adding 3, 2, 1 shows them as 1, 2, 3.
    item->insertAction(item->actions().value(0, nullptr), action);
    return action;
}
