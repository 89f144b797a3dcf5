/*
 * Finds the help for whatever the user points at and gives the dialogs their default behaviour.
 * One application-wide filter, installed by the first TFormAny built, takes What's This clicks and
 * F1 in open menus; other F1 presses arrive at the form's keyPressEvent when no child has used
 * them. Clicks and form key presses go through ShowContextHelp, which climbs the parent chain to a
 * help number and shows it unless it is 0. Menu items are looked up by their own number or by an
 * item of the same text.
 */
#include "framework/forms/form_any.h"

#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "platform/ui/help.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace {

// A missing property reads as 0, so "not set" and "set to 0" both mean no help of its own.
int OwnContext(const QObject *object)
{
    return object ? object->property("HelpContext").toInt() : 0;
}

// A control's help context; a tool button without one answers with its Tag,
// the help number tool buttons carry. Other controls use their Tags for other things.
int ContextOf(const QWidget *control)
{
    const int context = OwnContext(control);
    if (context != 0 || !qobject_cast<const QToolButton *>(control))
        return context;
    return control->property("Tag").toInt();
}

bool IsBevel(const QWidget *w)
{
    return qobject_cast<const QFrame *>(w) && w->property("Bevel").toBool();
}

bool HoldsScreenPoint(const QWidget *w, QPoint screenPoint)
{
    return w->isVisible() && !w->testAttribute(Qt::WA_TransparentForMouseEvents)
           && w->rect().contains(w->mapFromGlobal(screenPoint));
}

// The deepest shown control under the point, taking at each level the top-most
// child there (the one drawn over the others: last in child order), bevels skipped.
QWidget *TopControlAt(QWidget *start, QPoint screenPoint)
{
    if (!start || !HoldsScreenPoint(start, screenPoint))
        return nullptr;
    QWidget *current = start;
    for (;;) {
        QWidget *next = nullptr;
        const QObjectList &children = current->children();
        // Walks from the last child to the first, and the loop condition stops it at the first
        // hit, which is the top-most one.
        for (auto child = children.crbegin(); child != children.crend() && !next; ++child) {
            // Dialogs and popups owned by this widget are in its child list too; isWindow keeps
            // them out, as they are not drawn inside it.
            auto *widget = qobject_cast<QWidget *>(*child);
            if (widget && !widget->isWindow() && !IsBevel(widget) && HoldsScreenPoint(widget, screenPoint))
                next = widget;
        }
        if (!next)
            return current;
        current = next;
    }
}

// Help requests of every form: F1 on a control or in an open menu, and the
// click of What's This mode.
class TContextHelpFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::QueryWhatsThis:
            // Accepting the query tells Qt that What's This help is to be had here. Every control
            // inside a form says yes, even if its number later turns out to be 0.
            if (FormOf(qobject_cast<QWidget *>(watched))) {
                event->accept();
                return true;
            }
            break;
        case QEvent::WhatsThis: {
            auto *widget = qobject_cast<QWidget *>(watched);
            IFormAny *form = FormOf(widget);
            if (!form)
                break;
            const QPoint point = static_cast<QHelpEvent *>(event)->globalPos();
            Guard(form->FormWidget(), [&] { form->ShowContextHelp(widget, point); });
            return true;
        }
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            // Auto-repeat is ignored so that holding F1 does not ask for help again and again.
            if (key->key() != Qt::Key_F1 || key->isAutoRepeat())
                break;
            if (auto *menu = qobject_cast<QMenu *>(watched)) {
                QAction *action = menu->activeAction();
                IFormAny *form = FormOf(menu->parentWidget());
                // With no item highlighted the action is null, which OwnContext answers with 0.
                int context = OwnContext(action);
                if (form && action && context == 0)
                    context = form->MenuItemHelpContext(action);
                if (context != 0 && !(key->modifiers() & Qt::ControlModifier)) {
                    ShowHelpPopup(context);
                    return true;
                }
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int ResolveHelpContext(QWidget *control, QPoint screenPoint)
{
    QWidget *w = control;
    int context = 0;
    for (; w; w = w->parentWidget()) {
        context = ContextOf(w);
        if (context != 0)
            break;
        // The window's own number was tried just above; the climb ends here, so the owner of a
        // dialog does not answer for it.
        if (w->isWindow())
            return 0;
    }
    if (context != HelpContextUnderMouse)
        return context;
    // Starts from the whole window, not from the control asked about, as the pointer may be over a
    // quite different control.
    QWidget *under = TopControlAt(w->window(), screenPoint);
    for (QWidget *u = under; u; u = u->parentWidget()) {
        const int found = ContextOf(u);
        if (found != 0 && found != HelpContextUnderMouse)
            return found;
        if (u->isWindow())
            break;
    }
    return 0;
}

void InstallContextHelp()
{
    // The application object owns the filter and the guarded pointer clears with it, so a later
    // application object gets a filter of its own.
    static QPointer<TContextHelpFilter> filter;
    if (filter || !qApp)
        return;
    filter = new TContextHelpFilter(qApp);
    qApp->installEventFilter(filter);
}

// Unlike the help lookup, this climb goes on past window borders, so a popup or child dialog
// without the protocol leads to the form that owns it. IFormAny is no QObject, hence dynamic_cast.
IFormAny *FormOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *form = dynamic_cast<IFormAny *>(w))
            return form;
    return nullptr;
}

IFormAny *ActiveFormAny()
{
    return FormOf(QApplication::activeWindow());
}

// ---- TFormAny ----

TFormAny::TFormAny(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    QFont font = this->font();
    font.setFamily(QStringLiteral("Liberation Sans"));
    setFont(font);
    InstallContextHelp();
}

TFormAny::~TFormAny() = default;

int TFormAny::GetPictureIndex(bool, int)
{
    return -1;
}

void TFormAny::ApplySettings() {}

void TFormAny::HandleException(const std::exception &) {}

void TFormAny::UpdateState() {}

void TFormAny::AnyTableCommit(TDataSet *dataSet)
{
    SaveDataSetChanges(dataSet);
}

void TFormAny::Set_EditDate(TDataSet *dataSet)
{
    StampEditDate(dataSet);
}

void IFormAny::ShowContextHelp(QWidget *control, QPoint screenPoint)
{
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        return;
    const int context = ResolveHelpContext(control ? control : FormWidget(), screenPoint);
    if (context != 0)
        ShowHelpPopup(context);
}

// The fallback compares captions exactly, "&" marks included, skips items without text and takes
// the first match that has a number.
int IFormAny::MenuItemHelpContext(const QAction *action) const
{
    if (!action)
        return 0;
    if (const int context = OwnContext(action))
        return context;
    // The same command in one of the form's popup menus.
    for (const QMenu *menu : FormWidget()->findChildren<QMenu *>())
        for (const QAction *item : menu->actions())
            if (item != action && !item->text().isEmpty() && item->text() == action->text())
                if (const int context = OwnContext(item))
                    return context;
    return 0;
}

void TFormAny::reject()
{
    // Goes through the virtual done, so an override such as the one of TFormDlgInput sees Esc like
    // any other way of closing.
    done(mrCancel);
}

bool TFormAny::event(QEvent *event)
{
    if (event->type() == QEvent::EnterWhatsThisMode)
        SetApplicationHint(ContextHelpPrompt());
    return QDialog::event(event);
}

void TFormAny::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1 && !(event->modifiers() & Qt::ControlModifier)) {
        // Nothing may have the focus; ShowContextHelp then starts at the form itself. The cursor
        // position matters only for controls that defer to what lies under the mouse.
        Guard(this, [&] { ShowContextHelp(QApplication::focusWidget(), QCursor::pos()); });
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
