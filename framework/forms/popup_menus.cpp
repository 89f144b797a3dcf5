/*
 * Builds two context menus on demand, one offering help on the control under the mouse and one
 * with the edit commands of a text memo, and hooks them to widgets. A right click reaches a lambda
 * that turns the position into screen coordinates, builds a fresh menu and pops it up; closing the
 * menu deletes it. The help menu passes its control from the search to the click through a member
 * of the module, while the edit menu carries its target in its own connections. Object names tie
 * the edit items to the code that enables them.
 */
#include "framework/forms/popup_menus.h"

#include "framework/routines/utils.h"
#include "platform/ui/help.h"
#include "platform/ui/slot_guard.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMenu>
#include <QMimeData>
#include <QTextEdit>

#include <functional>

namespace {

// The menu deletes itself once closed, so a caller shows it and keeps no pointer. One that is
// never shown lives until the component, its parent, is destroyed.
QMenu *NewPopup(QWidget *component, const char *name)
{
    auto *menu = new QMenu(component);
    menu->setObjectName(QLatin1String(name));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

QAction *AddItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    return item;
}

// Looks only at direct children, which is where addAction puts its actions; null when the name is
// absent.
QAction *Item(const QMenu *menu, const char *name)
{
    return menu->findChild<QAction *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// Where a context-menu request's position is counted from: a scroll area
// reports it in its viewport.
QPoint RequestToGlobal(QWidget *component, QPoint pos)
{
    if (auto *area = qobject_cast<QAbstractScrollArea *>(component))
        return area->viewport()->mapToGlobal(pos);
    return component->mapToGlobal(pos);
}

// With the text "abc" characterCount is 4, so a selection from 0 to 3 counts as everything. An
// empty document passes too, which is why the caller tests for text first.
bool HasAllSelected(const QTextEdit *memo)
{
    const QTextCursor cursor = memo->textCursor();
    // The document's last position is its closing paragraph mark, which no selection takes.
    return cursor.selectionStart() == 0 && cursor.selectionEnd() >= memo->document()->characterCount() - 1;
}

// Mime data can be null, and a clipboard holding only an image offers no text.
bool ClipboardHasText()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

// Action is a plain function pointer, which the lambdas convert to because they capture nothing;
// the memo is handed in at click time.
struct TRichItem
{
    const char *Name;
    const char *Caption;
    void (*Action)(QTextEdit *memo);
};

// The edit items in menu order; nullptr names a separator.
const TRichItem RichItems[] = {
    {"RichItemEditUndo", "&Отменить",
     [](QTextEdit *memo) {
         memo->undo();
     }},
    {"RichItemEditRedo", "Вернут&ь",
     [](QTextEdit *memo) {
         memo->redo();
     }},
    {nullptr, nullptr, nullptr},
    {"RichItemEditCut", "&Вырезать",
     [](QTextEdit *memo) {
         memo->cut();
     }},
    {"RichItemEditCopy", "&Копировать",
     [](QTextEdit *memo) {
         memo->copy();
     }},
    {"RichItemEditPaste", "Вст&авить",
     [](QTextEdit *memo) {
         memo->paste();
     }},
    {"RichItemEditDel", "&Удалить",
     [](QTextEdit *memo) {
         // Cut and paste keep off a read-only memo by themselves; removing text does not.
         if (!memo->isReadOnly())
             memo->textCursor().removeSelectedText();
     }},
    {nullptr, nullptr, nullptr},
    {"RichItemEditSelectAll", "Выделить в&се",
     [](QTextEdit *memo) {
         memo->selectAll();
     }},
};

} // namespace

TModuleNavMenu::TModuleNavMenu(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("ModuleNavMenu"));
}

// Climbs from the innermost control to the first one with a help topic of its own. If a label has
// context 0 and its parent 120, the parent is remembered. The old result is cleared first, so a
// failed search leaves no control behind.
bool TModuleNavMenu::PopupWhatThisPopup(QWidget *component, QPoint screenPoint)
{
    m_whatThisControl = nullptr;
    for (QWidget *w = ControlAtScreenPoint(component, screenPoint); w; w = w->parentWidget()) {
        const int context = GetHelpContextOf(w);
        if (context != 0 && context != HelpContextUnderMouse) {
            m_whatThisControl = w;
            return true;
        }
        // The window's own topic has been tested by now; the search must not run on into the
        // window that owns it.
        if (w->isWindow())
            break;
    }
    return false;
}

void TModuleNavMenu::ItemWhatThisClick()
{
    ShowControlHelp(m_whatThisControl);
}

// Returns null when no help topic is found, so no menu appears. The search must come first, since
// it sets the control that the item's click uses.
QMenu *TModuleNavMenu::PopupWhatThis(QWidget *component, QPoint screenPoint)
{
    if (!component || !PopupWhatThisPopup(component, screenPoint))
        return nullptr;
    QMenu *menu = NewPopup(component, "PopupWhatThis");
    QAction *item = AddItem(menu, "ItemWhatThis", QStringLiteral("&Что это такое?"));
    item->setStatusTip(QStringLiteral("Получение справки об элементе экрана"));
    ConnectGuarded(item, &QAction::triggered, this, &TModuleNavMenu::ItemWhatThisClick);
    return menu;
}

QMenu *TModuleNavMenu::PopupRichEdit(QWidget *component)
{
    if (!component)
        return nullptr;
    QMenu *menu = NewPopup(component, "PopupRichEdit");
    // The component may be destroyed before an item is triggered; the guarded pointer then reads
    // null and the action is skipped.
    QPointer<QWidget> target = component;
    for (const TRichItem &entry : RichItems) {
        if (!entry.Name) {
            menu->addSeparator();
            continue;
        }
        QAction *item = AddItem(menu, entry.Name, QString::fromUtf8(entry.Caption));
        const auto action = entry.Action;
        connect(item, &QAction::triggered, menu, [menu, target, action] {
            Guard(menu, [&] {
                if (auto *memo = qobject_cast<QTextEdit *>(target.data()))
                    action(memo);
            });
        });
    }
    // Item states are refreshed at each showing, because selection and clipboard can change after
    // building. The direct call below sets them at once for a caller that inspects the menu before
    // showing it.
    connect(menu, &QMenu::aboutToShow, menu, [menu, target] { PopupRichEditPopup(menu, target); });
    PopupRichEditPopup(menu, component);
    return menu;
}

// A component that is not a QTextEdit gives a null memo, which disables every edit item.
void TModuleNavMenu::PopupRichEditPopup(QMenu *menu, QWidget *component)
{
    if (!menu)
        return;
    auto *memo = qobject_cast<QTextEdit *>(component);
    const bool selection = memo && memo->textCursor().hasSelection();
    const bool text = memo && !memo->document()->isEmpty();
    const auto set = [menu](const char *name, bool enabled) {
        if (QAction *item = Item(menu, name))
            item->setEnabled(enabled);
    };
    set("RichItemEditUndo", memo && memo->document()->isUndoAvailable());
    set("RichItemEditRedo", memo && memo->document()->isRedoAvailable());
    set("RichItemEditCut", selection);
    set("RichItemEditCopy", selection);
    set("RichItemEditPaste", memo && ClipboardHasText());
    set("RichItemEditDel", selection);
    set("RichItemEditSelectAll", text && !HasAllSelected(memo));
}

void TModuleNavMenu::UsePopupWhatThis(QWidget *component)
{
    if (!component)
        return;
    component->setContextMenuPolicy(Qt::CustomContextMenu);
    // The connection ends when either the component or this module is destroyed, so the captured
    // pointers stay valid. Call this once per component, as a second connection would open a
    // second menu.
    connect(component, &QWidget::customContextMenuRequested, this, [this, component](QPoint pos) {
        Guard(component, [&] {
            // The same screen point serves both to find the control and to place the menu.
            const QPoint point = RequestToGlobal(component, pos);
            if (QMenu *menu = PopupWhatThis(component, point))
                menu->popup(point);
        });
    });
}

void TModuleNavMenu::UsePopupRichEdit(QWidget *component)
{
    if (!component)
        return;
    component->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(component, &QWidget::customContextMenuRequested, this, [this, component](QPoint pos) {
        Guard(component, [&] {
            if (QMenu *menu = PopupRichEdit(component))
                menu->popup(RequestToGlobal(component, pos));
        });
    });
}

TModuleNavMenu *ModuleNavMenu()
{
    // The application object owns the module; the guarded pointer turns null when it is deleted,
    // so a later call makes a new one.
    static QPointer<TModuleNavMenu> module;
    if (!module)
        module = new TModuleNavMenu(QCoreApplication::instance());
    return module;
}
