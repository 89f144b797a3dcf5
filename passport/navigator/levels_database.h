#pragma once

// The root of the navigation tree ("База данных", level 0) and what it needs
// to make its fixed folders: the list its form shows, the browser's form of
// each level and the class of each level.
//
// The root's folders are roads (1), bridges (2), tasks (3) and reports (4). A
// folder whose form the browser lacks, or whose level class is not
// registered, is left out of the tree and out of the list.

#include "passport/navigator/obj_any.h"

#include <QString>

#include <array>

class TFormAnyObj;
class TObjectNode;

// The folder list of a form that serves a fixed-folder level: the rows (No,
// Name) its grid shows, one per fixed child.
class IFolderListForm
{
public:
    virtual ~IFolderListForm() = default;
    virtual void ClearFolderRows() = 0;
    virtual void AddFolderRow(qint32 no, const QString &name) = 0;
    // The current row becomes the one with that No; false when there is none.
    virtual bool LocateFolderRow(qint32 no) = 0;
    // The No of the current row; -1 when the list is empty.
    virtual qint32 CurrentFolderRow() const = 0;
};

// What the browser tells the levels about its object forms.
class ILevelForms
{
public:
    virtual ~ILevelForms() = default;
    // The object form that serves the level; none when that form does not exist.
    virtual TFormAnyObj *LevelForm(TLevelCode code) const = 0;
};

// The form that serves the level in the browser of `form`; none without such a browser or form.
TFormAnyObj *FormOfLevel(const TFormAnyObj *form, TLevelCode code);

// A level class: makes the level object of the node (TObj_Any::Create).
using TLevelClass = TPass_Any *(*)(TFormAnyObj *form, qint32 id, TObjectNode *node);

template<class T>
TPass_Any *MakeLevel(TFormAnyObj *form, qint32 id, TObjectNode *node)
{
    return TObj_Any::Create<T>(form, id, node);
}

// The level classes the program has, registered once by their modules at
// start-up (a null class takes a registration off). Main thread only.
void RegisterLevelClass(TLevelCode code, TLevelClass levelClass);
TLevelClass LevelClass(TLevelCode code);

class TPass_Database : public TPass_Any
{
    Q_OBJECT
public:
    // One fixed folder of the root.
    struct TFolder
    {
        qint32 No;
        const char *Name;
        TLevelCode Code;
        // The folder has fixed folders of its own (else a placeholder).
        bool HasFixedChildren;
    };
    static const std::array<TFolder, 4> &Folders();

    TPass_Database(TFormAnyObj *form, qint32 id);

    int GetImageIndex(int selected) override;
    // The folders that exist, each with a row in the form's list; then the
    // list stands on its first row (roads) and the root is expanded.
    void CreateFixedChildren() override;
    // Record folders fall back to their placeholders; the fixed ones stay.
    void RebuildChildren() override;

    QString GetLevelCaption() override;
    // The child of the list's current row (go-down) or of the row childId (locate).
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    TLevelCode LevelCode() const override { return lcDatabase; }
    // Word 1: the No of the list's current row.
    void SavePosition(TLevelPosition &position) override;
    void RestorePosition(const TLevelPosition &position) override;

private:
    IFolderListForm *FolderList() const;
    TFormAnyObj *FolderForm(TLevelCode code) const;
};
