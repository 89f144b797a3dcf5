#pragma once

// NewChild builds a named child in one call: NewChild<T>(parent, "Name", args...)
// runs new T(args..., parent) and sets the object name. The parent goes last, as
// in QLabel(text, parent), QPushButton(text, parent), QWidget(parent),
// QAction(text, parent) and QTimer(parent); constructors that take arguments
// after the parent (window flags) are not reached this way. The parent owns the
// child; a widget needs a widget parent, a QAction or QTimer takes any QObject.

#include <QLatin1String>
#include <QObject>

#include <concepts>
#include <utility>

template<std::derived_from<QObject> T, std::derived_from<QObject> Parent, class... Args>
T *NewChild(Parent *parent, const char *objectName, Args &&...args)
{
    T *child = new T(std::forward<Args>(args)..., parent);
    child->setObjectName(QLatin1String(objectName));
    return child;
}
