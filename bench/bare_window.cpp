// The baseline of the start benchmark: a bare Qt main window that answers on the
// instance socket once its event loop runs, as Velmarod does.

#include "platform/shell/single_instance.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TInstanceGuard instance(QStringLiteral("TBareWindow"), QStringLiteral("Bare window"));
    if (!instance.TryAcquire() || !instance.Listen())
        return 1;
    QMainWindow window;
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
