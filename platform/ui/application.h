#pragma once

// The application object of the program: a QApplication whose notify() is the
// last safety net for exceptions. It speaks Russian in Qt's own dialogs too:
// Qt's Russian translation (qtbase_ru from Qt's translations folder) is
// installed at construction whatever the system's language.

#include <QApplication>

class QTranslator;

class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Whether Qt's Russian translation was found and installed.
    bool QtTranslationLoaded() const noexcept { return m_qtTranslation != nullptr; }

private:
    QTranslator *m_qtTranslation = nullptr;
};
