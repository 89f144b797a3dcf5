/*
 * Turns a help context number into a topic file and shows its HTML as a pop-up or in one shared
 * window. The three request functions pass through Show(), which gives the request to the
 * installed handler if there is one and otherwise to ShowByService(). The number picks the help
 * set, the set picks the folder, and a topic that is not there becomes a message in its place. The
 * handler, the folder setting and the window pointer are function-local statics, read and set
 * through the same accessor.
 */
#include "platform/ui/help.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace {

THelpHandler &Handler()
{
    static THelpHandler handler;
    return handler;
}

QString &HelpFolderSetting()
{
    static QString folder;
    return folder;
}

QPointer<THelpWindow> &Window()
{
    // A QPointer turns null when the window is deleted, also when it deletes itself on closing, so
    // the next topic request builds a new one.
    static QPointer<THelpWindow> window;
    return window;
}

// A modal dialog blocks every window that is not its own, so the help window
// moves under the dialog that is up and back to the top level when it goes.
void KeepUsableOver(THelpWindow *window, QWidget *modal)
{
    if (!modal || modal == window || window->parentWidget() == modal)
        return;
    // setParent() hides the window and may lose its place, so the geometry is saved and put back;
    // the caller has to show the window again.
    const QRect geometry = window->geometry();
    window->setParent(modal, Qt::Window);
    window->setGeometry(geometry);
    // A widget emits destroyed before it deletes its children, so the window can still leave the
    // dialog here instead of dying with it. As the window is the context object, the connection is
    // gone if the window is closed first.
    QObject::connect(modal, &QObject::destroyed, window, [window, modal] {
        // The window may have moved under another dialog since; then the end of this one must not
        // touch it. The pointer is only compared, not followed.
        if (window->parentWidget() != modal)
            return;
        window->hide();
        window->setParent(nullptr, Qt::Window);
    });
}

THelpWindow *ShownWindow()
{
    THelpWindow *window = Window();
    if (!window) {
        window = new THelpWindow;
        Window() = window;
        // The program ends with its event loop; a help window left open must
        // neither keep it running nor outlive the application.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [window] { delete window; });
    }
    KeepUsableOver(window, QApplication::activeModalWidget());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QString ReadTopic(const QString &path, bool &found)
{
    QFile file(path);
    // Only a failed open counts as not found; an empty file is a topic with empty text.
    found = file.open(QIODevice::ReadOnly);
    return found ? QString::fromUtf8(file.readAll()) : QString();
}

void ShowByService(THelpKind kind, int context)
{
    switch (kind) {
    case THelpKind::Popup:
        QWhatsThis::showText(QCursor::pos(), HelpPopupText(context));
        break;
    case THelpKind::Topic:
        ShownWindow()->ShowTopic(HelpSetOf(context), context);
        break;
    case THelpKind::Contents:
        ShownWindow()->ShowTopic(THelpSet::Main, 0);
        break;
    }
}

void Show(THelpKind kind, int context)
{
    if (Handler()) {
        Handler()(kind, context);
        return;
    }
    ShowByService(kind, context);
}

} // namespace

void SetHelpHandler(THelpHandler handler)
{
    Handler() = std::move(handler);
}

void ShowHelpPopup(int context)
{
    // Zero would name the contents page in HelpTopicFile(), so a pop-up request without a context
    // is dropped here.
    if (context != 0)
        Show(THelpKind::Popup, context);
}

void ShowHelpTopic(int context)
{
    if (context != 0)
        Show(THelpKind::Topic, context);
}

void ShowHelpContents()
{
    Show(THelpKind::Contents, 0);
}

THelpSet HelpSetOf(int context)
{
    // The higher bound is tested first, as its numbers pass the lower test too: 49999 is Main,
    // 50000 to 65499 is Wear, 65500 and up is RepairPlanning. Zero and negative numbers fall to
    // Main.
    if (context > 65499)
        return THelpSet::RepairPlanning;
    if (context > 49999)
        return THelpSet::Wear;
    return THelpSet::Main;
}

QString HelpSetFolderName(THelpSet set)
{
    switch (set) {
    case THelpSet::Wear:
        return QStringLiteral("wear");
    case THelpSet::RepairPlanning:
        return QStringLiteral("repair");
    case THelpSet::Main:
        break;
    }
    return QStringLiteral("main");
}

QString HelpSetTitle(THelpSet set)
{
    switch (set) {
    case THelpSet::Wear:
        return QStringLiteral("Износ");
    case THelpSet::RepairPlanning:
        return QStringLiteral("Планирование ремонтов");
    case THelpSet::Main:
        break;
    }
    return QStringLiteral("Velmarod");
}

QString HelpFolder()
{
    if (!HelpFolderSetting().isEmpty())
        return HelpFolderSetting();
    // The path goes up one level from the program's folder, and cleanPath() folds the "..": a
    // program in /opt/app/bin gets /opt/app/help.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../help"));
}

void SetHelpFolder(const QString &folder)
{
    HelpFolderSetting() = folder;
}

QString HelpTopicFile(THelpSet set, int context)
{
    // Context 50010 in the Wear set gives "wear/50010.html" under the help folder, context 0 gives
    // "wear/contents.html".
    const QString name = context == 0 ? QStringLiteral("contents") : QString::number(context);
    return HelpFolder() + u'/' + HelpSetFolderName(set) + u'/' + name + QStringLiteral(".html");
}

QString MissingHelpTopicText(THelpSet set, int context)
{
    if (context == 0)
        return QStringLiteral("В справке «%1» нет содержания.").arg(HelpSetTitle(set));
    return QStringLiteral("В справке «%1» нет раздела %2.").arg(HelpSetTitle(set)).arg(context);
}

QString HelpPopupText(int context)
{
    const THelpSet set = HelpSetOf(context);
    bool found = false;
    const QString html = ReadTopic(HelpTopicFile(set, context), found);
    return found ? html : MissingHelpTopicText(set, context);
}

// ---- THelpWindow ----

THelpWindow::THelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Keeps this window out of Qt's check for the last closed window, so an open help window does
    // not hold the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(640, 520);

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBarHelp"));
    QAction *contents = tools->addAction(QStringLiteral("&Содержание"));
    contents->setObjectName(QStringLiteral("ActHelpContents"));
    QAction *back = tools->addAction(QStringLiteral("&Назад"));
    back->setObjectName(QStringLiteral("ActHelpBack"));
    back->setEnabled(false);
    QAction *forward = tools->addAction(QStringLiteral("&Вперёд"));
    forward->setObjectName(QStringLiteral("ActHelpForward"));
    forward->setEnabled(false);

    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("BrowserHelp"));
    Browser->setOpenExternalLinks(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(Browser, 1);

    // Uses the set last given to ShowTopic(); following a link in the browser does not change
    // m_set.
    connect(contents, &QAction::triggered, this, [this] { ShowTopic(m_set, 0); });
    connect(back, &QAction::triggered, Browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, Browser, &QTextBrowser::forward);
    // The browser's history alone switches the two actions, which start disabled because there is
    // no history yet.
    connect(Browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
}

void THelpWindow::ShowTopic(THelpSet set, int context)
{
    m_set = set;
    m_context = context;
    setWindowTitle(QStringLiteral("Справка: %1").arg(HelpSetTitle(set)));
    const QString path = HelpTopicFile(set, context);
    if (QFileInfo(path).isFile()) {
        Browser->setSource(QUrl::fromLocalFile(path));
        return;
    }
    Browser->setPlainText(MissingHelpTopicText(set, context));
}

THelpWindow *HelpWindow()
{
    return Window();
}

void CloseHelpWindow()
{
    // Deleting a null pointer does nothing, so no check is needed; the QPointer clears itself.
    delete Window().data();
}
