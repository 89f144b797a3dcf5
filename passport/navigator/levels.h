#pragma once

// The navigator: the current level of the browser and the moves between
// levels. The browser's view follows the current level only on Activate.

#include "framework/forms/object_browser.h"
#include "passport/navigator/level_codes.h"
#include "passport/navigator/level_position.h"
#include "platform/base/exceptions.h"

#include <QByteArray>
#include <QPointer>

class TPass_Any;
class TLevels;

// The browser of the passport as the levels see it: an object browser with
// its navigator and the main window's flag that a programmatic tree selection
// is being applied (so that it does not start another delayed change).
class ILevelBrowser : public IObjectBrowser
{
public:
    // None before the main window created it.
    virtual TLevels *Navigator() const = 0;
    virtual bool ApplyingChange() const = 0;
    virtual void SetApplyingChange(bool applying) = 0;
};

// The record of the row the user wanted to open is gone.
class EBadNextLevel : public Exception
{
public:
    EBadNextLevel(const QString &message, qint32 levelCode);
    qint32 LevelCode() const noexcept { return m_levelCode; }

private:
    qint32 m_levelCode;
};

class TLevels
{
public:
    TLevels(ILevelBrowser *mainForm, TPass_Any *root);

    TPass_Any *Current() const { return m_current; }
    ILevelBrowser *MainForm() const noexcept { return m_mainForm; }

    void SetCurrent(TPass_Any *level, bool activate);
    // Mode 0 opens the child of the current row, mode -1 creates a new child;
    // true when the current level changed.
    bool GoDown(int mode);
    void GoNewObject();
    // The parent becomes current (nothing is activated); false at the root.
    bool GoUp();
    // The browser shows the current level.
    void Activate();
    // The current level's titles; nothing without a navigator.
    static void RefreshTitles(TLevels *navigator);

private:
    ILevelBrowser *m_mainForm;
    QPointer<TPass_Any> m_current;
};

// ---- The stored position (the walk over the tree's path) ----

// The position of the selected level: it and then each ancestor write their
// parts. No selection gives the all-zero record.
TLevelPosition CollectLevelPosition(TPass_Any *selected);
// From the root down to the stop depth each child with the stored id is found
// or built; the deepest is selected and restores its part. False when
// there is nothing to restore or a step finds no level (the caller selects the
// root then). A silent abort of the deepest level passes on.
bool RestoreLevelPosition(TPass_Any *root, const TLevelPosition &position);
// The same from the settings' bytes: another length or a stop depth outside
// 0..5 restores nothing.
bool RestoreStoredPosition(TPass_Any *root, const QByteArray &stored);
