/*
 * Finds the browser a widget belongs to by walking up its parents until one implements the
 * interface.
 */
#include "framework/forms/object_browser.h"

#include <QApplication>
#include <QWidget>

IObjectBrowser *BrowserOfWidget(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *browser = dynamic_cast<IObjectBrowser *>(w))
            return browser;
    return nullptr;
}

IObjectBrowser *ActiveObjectBrowser()
{
    return BrowserOfWidget(QApplication::activeWindow());
}
