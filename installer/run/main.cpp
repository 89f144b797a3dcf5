// Run: the installer of a distribution folder (see form_main.h).
#include "installer/run/form_main.h"
#include "installer/run/run_answers.h"
#include "platform/base/app_title.h"
#include "platform/ui/application.h"

#include <QDir>
#include <QFileInfo>

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Run"));
    const QString runFile = QCoreApplication::applicationFilePath();
    // Every relative path of the distribution is relative to Run's folder.
    const QString folder = QFileInfo(runFile).absolutePath();
    if (QDir::currentPath().toLower() != folder.toLower() && !QDir::setCurrent(folder))
        return 1;
    SetApplicationTitle(QStringLiteral("Установка Velmarod"));
    InstallAnswersFromEnvironment();

    TFormMain window(runFile);
    if (window.WantsUninstall(QCoreApplication::arguments().mid(1)))
        return window.BtnDeleteClick(false);
    window.show();
    return app.exec();
}
