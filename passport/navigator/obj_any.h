#pragma once

// The level objects the nodes of the navigation tree carry. TObj_Any knows its
// object form, its node and the record or fixed folder it stands for; TPass_Any
// adds what the passport's levels share: the browser's level combo and tree,
// the lazily built children ("Blank" placeholders), the path synchronisation
// and the level's part of the stored position. The concrete levels derive
// from TPass_Any, one class per level code.
//
// A level object is owned by its node (TObjectNode) and lives exactly as long
// as it; freeing it also removes its entry from the level combo. The node of a
// record in a large folder (TLazyLevelNode) gets its object from the folder
// when it is first asked for. The form,
// the tree and the combo are borrowed and outlive every level object (the
// browser clears the tree before it frees them).

#include "framework/forms/tree_nodes.h"
#include "passport/navigator/level_codes.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <utility>

class ILevelBrowser;
class QTreeWidgetItem;
class TFormAnyObj;
class TLevels;
class TMyComboBox;
class TMyTreeView;
struct TLevelPosition;

class TObj_Any : public TNodeObject
{
    Q_OBJECT
public:
    ~TObj_Any() override;

    // Makes the object of class T (constructed from form, id and `args`) the
    // object of the node, and gives the node the object's two images.
    template<class T, class... TArgs>
    static T *Create(TFormAnyObj *form, qint32 id, TObjectNode *node, TArgs &&...args)
    {
        auto *object = new T(form, id, std::forward<TArgs>(args)...);
        object->AttachNode(node);
        return object;
    }

    TFormAnyObj *Form() const noexcept { return m_form; }
    qint32 Id() const noexcept { return m_id; }
    // A record created under a level takes its key at its first save.
    void SetId(qint32 id) noexcept { m_id = id; }

    // Image index of the node: 0 the normal image, 1 the selected one.
    virtual int GetImageIndex(int selected) = 0;
    // Adds the fixed folder children of a folder level.
    virtual void CreateFixedChildren() = 0;

    // The object of the parent node; none at the root.
    TObj_Any *GetParentLevel() const;

protected:
    TObj_Any(TFormAnyObj *form, qint32 id);
    virtual void AttachNode(TObjectNode *node);

private:
    TFormAnyObj *m_form;
    qint32 m_id;
};

// The node of a record of a folder of thousands, built without its level object: the folder makes it
// (TPass_Any::MakeChildLevel) when LevelOfNode first asks for it, so a folder's rows cost a node each.
class TLazyLevelNode : public TObjectNode
{
public:
    explicit TLazyLevelNode(qint32 id)
        : TObjectNode(QString())
        , m_id(id)
    {}
    // The id of its level, whether or not that is made.
    qint32 LevelId() const;

private:
    qint32 m_id;
};

// The node exists and carries a level object, or will when asked (a lazy node).
bool IsObjectNode(const QTreeWidgetItem *node);
// The level of the node; a lazy node's made by its folder.
TObj_Any *LevelOfNode(const QTreeWidgetItem *node);
// The id of the node's level without making a lazy node's; false when the node has none.
bool LevelIdOfNode(const QTreeWidgetItem *node, qint32 &id);
// The node icon of a pair of images of the tree's image list, shared by every node that shows them.
QIcon LevelNodeIcon(int image, int selected);

// What a level writes into a level description (FillLevelInfo).
struct TLevelInfo
{
    int Kind = 0; // 1, 2, 3 or 777
    int Picture = 0;
};

class TPass_Any : public TObj_Any
{
    Q_OBJECT
public:
    ~TPass_Any() override;

    TMyComboBox *LevelCombo() const;
    TMyTreeView *TreeView() const;

    // ---- Virtual operations ----
    virtual QString GetLevelCaption();
    virtual QString GetObjectTitle();
    virtual void FillLevelInfo(TLevelInfo &info);
    virtual bool IsItemLevel() const;
    // Reopens the level form's query for this level.
    virtual void RefreshLevelData();
    // Go-down mode (childCode lcNone on entry): childId := the key of the
    // form's current row (an information box and lcNone when there is none).
    // Locate mode (childCode set): the form's grid goes to childId. Either way
    // a record that vanished raises EBadNextLevel; then childCode := the code
    // of the row's child level, lcNone when it has none.
    virtual void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) = 0;
    // Creates a record below this level: childCode := its level (lcNone: none
    // made) and childId := its key (-1 when the level does not say).
    virtual void CreateNewChild(TLevelCode &childCode, qint32 &childId);
    virtual TLevelCode LevelCode() const = 0;
    virtual QString GetChildBridgeSuffix();
    // Run last when the level becomes current.
    virtual void AfterActivate();
    // Run after the browser went up to this level from one of its children and activated it.
    virtual void AfterGoUp() {}
    // The node builders of the levels that hold such children; the others add nothing.
    virtual void AddBridgeNode(qint32, const QString &, double, const QString &) {}
    virtual void AddObjectNode(qint32, int, const QString &) {}
    virtual void AddQueryNode(qint32, const QString &) {}
    virtual void AddListNode(qint32, const QString &) {}
    // The level of a child node built without one (TLazyLevelNode), attached to it; none from a folder that
    // builds no such nodes.
    virtual TObj_Any *MakeChildLevel(TLazyLevelNode *) { return nullptr; }
    virtual void SavePosition(TLevelPosition &position) = 0;
    virtual void RestorePosition(const TLevelPosition &position) = 0;

    // ---- Routines ----
    // The browser that owns the level's form, when it is a level browser.
    ILevelBrowser *GetBrowser() const;
    TLevels *Navigator() const;
    TPass_Any *ParentPass() const;
    // The depth of the node: 0 at the root.
    int Depth() const;

    // The child node whose level object has that id, or none; never builds children.
    QTreeWidgetItem *FindChild(qint32 id) const;
    // FindChild; when nothing is found the children are rebuilt and searched again.
    QTreeWidgetItem *FindOrBuildChild(qint32 id);
    void DeleteChild(qint32 id);
    // The same for many ids, the children walked once (a folder of thousands loses many in one command).
    void DeleteChildren(const QList<qint32> &ids);
    void RenameChild(qint32 id, const QString &text);
    bool HasOnlyPlaceholder() const;
    // Some children were built alone (BuildChildAlone), the others not yet.
    bool IsPartlyBuilt() const;
    // Builds the children when only the placeholder stands or they were partly built, then expands one level.
    // The expansion that shows a child being selected (SelectLevelNode) leaves a partly built folder as it is.
    void ExpandNode();
    // A partly built folder built whole, the children it had kept; nothing for any other.
    void CompleteChildren();
    // For the folder levels' RebuildChildren: record children go back to a
    // placeholder, fixed folders keep theirs.
    void ResetToPlaceholders();
    void SyncParent();
    // Synchronises the path from the root down; in locate mode this level's
    // form shows the row of the child on the path.
    void SyncPath(bool locate, qint32 childId, const QString &childName, TLevelCode childCode = lcNone);
    // The user's tree selection applied: the path, then the navigator's current level.
    void MakeCurrent();
    void UpdateLevelCombo();
    int GetDepthIndent() const;
    // The node made visible and selected.
    void SelectLevelNode();
    static void RefreshLevelTitles(TPass_Any *level);

protected:
    TPass_Any(TFormAnyObj *form, qint32 id);

    // A folder of thousands of records builds the child FindOrBuildChild looks for alone while it was not built
    // whole: the node of the record under this level, none when the folder's rows do not hold it.
    virtual bool BuildsChildAlone() const { return false; }
    virtual QTreeWidgetItem *BuildChildAlone(qint32) { return nullptr; }
    // The start of the RebuildChildren of a folder that builds through TFolderBuild: its children go, unless it
    // was partly built (the build keeps those of its rows).
    void ClearChildrenForBuild();

private:
    // Rebuilds the children with the tree's painting held.
    void BuildChildren();
    // Inserts the record levels of the path into the combo; the index of this level's entry.
    int InsertPathEntries();

    QPointer<TMyComboBox> m_levelCombo;
    QPointer<TMyTreeView> m_treeView;
    // Where FindChild last saw each child, checked before it is trusted: a road's
    // folder holds thousands of bridges, and a scan casts every one of them.
    mutable QHash<qint32, int> m_childRows;
};

// The children of a folder, in the order of its rows, added in one insertion when the build ends (a failure
// half way keeps those made). The children a partly built folder had stay for their rows, with their level
// objects, their children and the tree's current node; those the rows no longer hold go.
class TFolderBuild
{
public:
    TFolderBuild(TPass_Any *folder, qsizetype expected);
    ~TFolderBuild();
    TFolderBuild(const TFolderBuild &) = delete;
    TFolderBuild &operator=(const TFolderBuild &) = delete;

    // The row's child was built already: it takes the row's place. False: the caller makes one and Adds it.
    bool Keep(qint32 id);
    void Add(QTreeWidgetItem *child) { m_rows.append(child); }

private:
    QTreeWidgetItem *m_node;
    QHash<qint32, QTreeWidgetItem *> m_built;
    QList<QTreeWidgetItem *> m_rows;
    QList<QTreeWidgetItem *> m_kept;
};

// The title cut to `treeNodeSize` characters, the last three "...".
QString CutLevelTitle(const QString &title, int treeNodeSize);
QString CutLevelTitle(QString &&title, int treeNodeSize);

// The level the path was last synchronised to (for the main window's error recovery).
TPass_Any *LastSyncedLevel();
// While MakeCurrent synchronises the path: the level it goes to; none else.
TPass_Any *PathEndLevel();
