/*
 * Builds a QMessageBox from the flags and turns the pressed button back into its id. ButtonsOf()
 * is the one table of button sets; the default result, the escape result and the window all work
 * from it. ShowMessageBox() first runs PrepareModalWait(), then takes the first route that
 * applies: the installed answerer, the error stream when there is no QApplication, or the window.
 */
#include "platform/ui/message_box.h"

#include "platform/ui/modal.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <QWidget>

namespace {

TMessageBoxAnswerer &Answerer()
{
    static TMessageBoxAnswerer answerer;
    return answerer;
}

struct TButtonSpec
{
    QMessageBox::StandardButton Button;
    int Id;
};

// The buttons speak the program's language whatever translation Qt found.
QString ButtonText(int id)
{
    switch (id) {
    case IDOK:
        return QStringLiteral("ОК");
    case IDCANCEL:
        return QStringLiteral("Отмена");
    case IDABORT:
        return QStringLiteral("&Прервать");
    case IDRETRY:
        return QStringLiteral("П&овторить");
    case IDIGNORE:
        return QStringLiteral("Пропу&стить");
    case IDYES:
        return QStringLiteral("&Да");
    case IDNO:
        return QStringLiteral("&Нет");
    default:
        return {};
    }
}

QList<TButtonSpec> ButtonsOf(unsigned flags)
{
    // The low four bits hold the button set; a value without a case, such as 6, gives OK alone.
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The program's texts break lines with "\r" alone or "\r\n"; the box shows
// them as lines.
QString DisplayText(const QString &text)
{
    QString result = text;
    // The pairs go first; otherwise "\r\n" would become two line breaks.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(u'\r', u'\n');
    return result;
}

} // namespace

void SetMessageBoxAnswerer(TMessageBoxAnswerer answerer)
{
    Answerer() = std::move(answerer);
}

int MessageBoxDefaultResult(unsigned flags)
{
    const QList<TButtonSpec> buttons = ButtonsOf(flags);
    // Bits 8 to 11 hold the default button's index. MB_YESNO with MB_DEFBUTTON2 gives 1, so IDNO;
    // MB_OK with MB_DEFBUTTON3 gives 2, which is past the end, so the first button is taken.
    const int index = int((flags & 0x0F00) >> 8);
    return buttons.value(index < buttons.size() ? index : 0).Id;
}

int MessageBoxEscapeResult(unsigned flags)
{
    const QList<TButtonSpec> buttons = ButtonsOf(flags);
    for (const TButtonSpec &b : buttons)
        if (b.Id == IDCANCEL)
            return IDCANCEL;
    if (buttons.size() == 1)
        return buttons.first().Id;
    if ((flags & 0x0F) == MB_YESNO)
        return IDNO;
    return IDCANCEL;
}

int ShowMessageBox(const QString &text, const QString &caption, unsigned flags)
{
    PrepareModalWait();
    if (Answerer())
        return Answerer()(text, caption, flags);

    // The cast gives null both for a plain QCoreApplication and for no application object at all.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // No window system: say it on the error stream and take the default.
        QTextStream err(stderr);
        err << caption << ": " << DisplayText(text) << Qt::endl;
        return MessageBoxDefaultResult(flags);
    }

    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    // A window just hidden (the splash) may still count as active; a box over it would not be seen.
    if (owner && !owner->isVisible())
        owner = nullptr;
    // The box starts without buttons, because each is added below to get its own text and to keep
    // its pointer.
    QMessageBox box(IconOf(flags), caption, DisplayText(text), QMessageBox::NoButton, owner);
    box.setWindowFlags(DialogWindowFlags());
    // Without this Qt guesses the format, and a message that looks like HTML would lose its tags.
    box.setTextFormat(Qt::PlainText);
    const QList<TButtonSpec> buttons = ButtonsOf(flags);
    QList<QAbstractButton *> made;
    for (const TButtonSpec &b : buttons) {
        QAbstractButton *button = box.addButton(b.Button);
        button->setText(ButtonText(b.Id));
        // The list keeps the order of `buttons`, so one index finds both a button and its id.
        made.append(button);
    }
    const int defIndex = int((flags & 0x0F00) >> 8);
    box.setDefaultButton(static_cast<QPushButton *>(made.value(defIndex < made.size() ? defIndex : 0)));
    const int escape = MessageBoxEscapeResult(flags);
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].Id == escape)
            box.setEscapeButton(made[i]);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // The result is found by the button's pointer, as the ids here are not Qt's own button values.
    for (int i = 0; i < made.size(); ++i)
        if (made[i] == clicked)
            return buttons[i].Id;
    return escape;
}
