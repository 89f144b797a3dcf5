#pragma once

// Small pieces several test programs share: the description tables of a
// system database, and message boxes answered by a script.

#include "platform/ui/message_box.h"

#include <QApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

// "$TABLES" and "$FIELDS" as the system database holds them.
inline QString DescriptionTablesDdl()
{
    return QStringLiteral("CREATE TABLE \"$TABLES\" (TableNo SMALLINT PRIMARY KEY, TableName VARCHAR(8));"
                          "CREATE TABLE \"$FIELDS\" (Fld_TableNo SMALLINT, Fld_Order DOUBLE, Fld_Name VARCHAR(25),"
                          " Fld_Number VARCHAR(3), Fld_Title VARCHAR(80), Fld_LookID INTEGER, Fld_Type VARCHAR(20),"
                          " Fld_IsPrint SMALLINT, Fld_IsFillAlways SMALLINT, Fld_MinValue DOUBLE, Fld_MaxValue DOUBLE,"
                          " Fld_HelpContext INTEGER, Fld_ValidChars BLOB, Fld_DefaultValue TEXT, Fld_HelpText TEXT);");
}

// Records every box as "text|caption|flags in hex" and answers from Answers (OK when empty).
struct TAnswerer
{
    QStringList Asked;
    QList<int> Answers;
    TAnswerer()
    {
        SetMessageBoxAnswerer([this](const QString &text, const QString &caption, unsigned flags) {
            Asked << text + u'|' + caption + u'|' + QString::number(flags, 16);
            return Answers.isEmpty() ? IDOK : Answers.takeFirst();
        });
    }
    ~TAnswerer() { SetMessageBoxAnswerer({}); }
};

// The owner's child of that object name, or else the one in a window of the program: a form lends its view and
// tool panels to its browser once shown. A missing one ends the test program, so that no check passes on nothing.
template<class T>
T *NamedChild(const QObject *owner, const char *name)
{
    const QString objectName = QLatin1String(name);
    T *child = owner ? owner->findChild<T *>(objectName) : nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto window = windows.begin(); !child && window != windows.end(); ++window)
        child = (*window)->findChild<T *>(objectName);
    if (!child)
        qFatal("No child named %s", name);
    return child;
}
