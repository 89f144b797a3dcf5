#pragma once

// The application object of the program: a QApplication whose notify() is the
// last safety net for exceptions, and the application title the program's
// windows and messages use.

#include <QApplication>
#include <QString>

class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

QString ApplicationTitle();
void SetApplicationTitle(const QString &title);
