// The baseline of the start benchmark: a bare Qt main window that answers on the
// instance socket once its event loop runs, as Velmarod does. With --menu the window
// also shows one menu title, which measures what the first text costs (the font set-up).

#include "platform/shell/single_instance.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TInstanceGuard instance(QStringLiteral("TBareWindow"), QStringLiteral("Bare window"));
    if (!instance.TryAcquire() || !instance.Listen())
        return 1;
    QMainWindow window;
    if (QCoreApplication::arguments().contains(QStringLiteral("--menu")))
        window.menuBar()->addMenu(QStringLiteral("Файл"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
