#pragma once

// The object forms lend the items of their popup menus to the main window's
// menus. The same QAction stands in both places, so the main menu shows
// whatever state the form gives its popup; an action whose Tag is 1000 or more
// stays in the popup only.
//
// Conventions on actions: the dynamic int properties "Tag", "HelpContext" and
// "ImageIndex"; the hint is the status tip. A menu's own hint is the status
// tip of its menuAction(), and so is its enabled state in the menu bar.

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QObject;
class TImageList;

// Tags from this value up mark popup-only actions.
inline constexpr int PopupOnlyTag = 1000;

int ActionTag(const QAction *action);

// Takes the first actions out of `item` while more than `keep` remain (the
// lent ones stand at the top, the menu's own fixed ones at the bottom). Only
// actions the menu owns are deleted; lent ones go back to being the popup's.
// With `keep` 0 the menu also gets the hint "Команды этого меню недоступны"
// and is disabled.
void ClearMenuItems(QMenu *item, int keep);

// Puts the popup's actions with a Tag below 1000, in order, into `target` at
// `index`, `index` + 1, ...; their submenus come with them. The target's hint
// is cleared, then taken from the first lent separator that has one.
void CopyPopupItems(QMenu *popup, QMenu *target, int index);

// Before the target menu opens: lets the form update its popup (the popup's
// aboutToShow), which the shared actions then show in the target too. Nothing
// happens without a popup or target, when the target is empty, or when it has
// fewer actions than the popup has from its first lendable action on.
void SyncPopupItems(QMenu *popup, QMenu *target, int index);

// Inserts at the top of `item` a new action "&<number> <caption>" (the
// numbered entries such as recent folders) with the hint, help context and
// image index; `images`, when given, supplies its icon. The click runs
// `onClick` inside the slot guard. The menu owns the action (ClearMenuItems
// frees it); it is also deleted with `owner` when one is given.
QAction *InsertNumberedMenuItem(QMenu *item, int number, const QString &caption, int imageIndex, const QString &hint,
                                int helpContext, std::function<void()> onClick, QObject *owner,
                                const TImageList *images = nullptr);
