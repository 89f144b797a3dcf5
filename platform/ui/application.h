#pragma once

// The application object of the program: a QApplication whose notify() is the
// last safety net for exceptions.

#include <QApplication>

class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
