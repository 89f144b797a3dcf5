#pragma once

// The bridge levels of the tree, served by the bridge form: the bridges of a
// road (3), a bridge (4), a bridge object (5), the bridges folder (6), the
// saved queries (7), a query (8), the bridge lists (9) and a list (10).

#include "passport/navigator/levels_database.h"

struct TBridgeView;
class TDBGridEh;
class TFormBridge;
class TQuery;
class TDataSet;
class QIcon;
class QWidget;

// The level classes of this room.
void RegisterBridgeLevels();

// What the bridge levels share: their form and the do-nothing builders.
class TPass_BridgeLevel : public TPass_Any
{
    Q_OBJECT
public:
    using TPass_Any::TPass_Any;
    void CreateFixedChildren() override {}
    // The key of the current row and, from the selected level, the grid column.
    void SavePosition(TLevelPosition &position) override;
    // The stored row located (unless -1) and the grid column set.
    void RestorePosition(const TLevelPosition &position) override;

protected:
    TFormBridge *BridgeForm() const;
    // The form's row of this level's view; none without the form or for a view it does not show.
    const TBridgeView *View() const;
    // The key of the current row of the view's query for this level's child; -1 when none.
    virtual qint32 CurrentChildKey() const;
    // The view's query stands on the child's key; false when it is not there.
    virtual bool LocateChildKey(qint32 key);
    // The grid of the level's view whose column the position keeps; none without a query.
    virtual TDBGridEh *PositionGrid() const;
};

// A folder whose children are bridges: a bridge node per row.
class TPass_BridgeFolder : public TPass_BridgeLevel
{
    Q_OBJECT
public:
    using TPass_BridgeLevel::TPass_BridgeLevel;
    // Node text: the bridge text cut to TreeNodeSize; a placeholder below.
    void AddBridgeNode(qint32 bridgeNo, const QString &name, double km, const QString &wayName) override;
    // The same with the kilometre already as text.
    void AddBridgeNodeText(qint32 bridgeNo, const QString &name, const QString &kmText, const QString &wayName);
    // A bridge node per row of the open tree query (Brd_No, Cm_Name, Cm_Kilometer
    // and the road's name from `wayField` when given), walked by WalkLevelQuery
    // and added to the folder in one insertion.
    void AddBridgeRows(TQuery *tree, QWidget *owner, int threshold, const QString &wayField = QString());
    // The same from the rows of a browsing dataset (those fields), the rows of `order` in its order, with the same
    // progress window; the dataset's cursor stays where it is.
    void AddBridgeRowsOf(const TDataSet *rows, const QList<int> &order, QWidget *owner, int threshold,
                         const QString &wayField);
    // The bridge's level of a node this folder built.
    TObj_Any *MakeChildLevel(TLazyLevelNode *node) override;

protected:
    // The form of the bridge nodes: this level's own, the bridge form.
    virtual TFormAnyObj *BridgeNodeForm() const { return Form(); }
    // The statement of one bridge's node (Cm_Name, Cm_Kilometer, the road's name) and its values; a folder
    // without one builds only whole.
    virtual QString BridgeNodeSql() const { return {}; }
    virtual QVariantList BridgeNodeParams(qint32) const { return {}; }
    bool BuildsChildAlone() const override { return !BridgeNodeSql().isEmpty(); }
    QTreeWidgetItem *BuildChildAlone(qint32 bridgeNo) override;

private:
    // The bridge's node, not yet under the folder, its level and text made when first asked for; `km` null for
    // none, a number or the kilometre's text.
    TObjectNode *MakeBridgeNode(qint32 bridgeNo, const QString &name, const QVariant &km, const QString &wayName,
                                int treeNodeSize, const QIcon &icon);
    // The pictures of a bridge's node, once for a build.
    static QIcon BridgeIcon();
};

class TPass__Ways_Way_Bridges : public TPass_BridgeFolder
{
    Q_OBJECT
public:
    TPass__Ways_Way_Bridges(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    void RebuildChildren() override;
    void RefreshLevelData() override;
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    TLevelCode LevelCode() const override { return lcWayBridges; }

protected:
    QString BridgeNodeSql() const override;
    QVariantList BridgeNodeParams(qint32 bridgeNo) const override;
};

class TPass_Bridge : public TPass_BridgeLevel
{
    Q_OBJECT
public:
    // The node's pictures.
    static constexpr int NodeImage = 6;
    static constexpr int NodeSelectedImage = 7;

    TPass_Bridge(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    // The bridge's objects, by kind then name.
    void RebuildChildren() override;
    void RefreshLevelData() override;
    QString GetLevelCaption() override;
    QString GetObjectTitle() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    TLevelCode LevelCode() const override { return lcBridge; }
    void AddObjectNode(qint32 objNo, int kind, const QString &caption) override;
    // Back from an object: the passport shows its objects page.
    void AfterGoUp() override;
    // The page, its current row and the editor's line when the passport is selected; the child key else.
    void SavePosition(TLevelPosition &position) override;
    void RestorePosition(const TLevelPosition &position) override;
    // The bridge caption with its road.
    QString BridgeCaption();
};

class TPass__Bridge_Object : public TPass_BridgeLevel
{
    Q_OBJECT
public:
    TPass__Bridge_Object(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    void RebuildChildren() override {}
    QString GetLevelCaption() override;
    QString GetObjectTitle() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &, const QString &) override { childCode = lcNone; }
    TLevelCode LevelCode() const override { return lcBridgeObject; }
    void AfterActivate() override;

    int ObjectKind() const noexcept { return m_objectKind; }
    // The object's Obj_Name, as the record holds it.
    QString ObjectName() const;
    // The kind, and the node's images after it.
    void SetObjectKind(int kind);

private:
    int m_objectKind = 0;
};

class TPass_Bridges : public TPass_BridgeLevel
{
    Q_OBJECT
public:
    TPass_Bridges(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    // Queries, lists, regions and organisations, those whose forms there are.
    void CreateFixedChildren() override;
    void RebuildChildren() override;
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    TLevelCode LevelCode() const override { return lcBridges; }

protected:
    qint32 CurrentChildKey() const override;
    bool LocateChildKey(qint32 key) override;
};

class TPass__Bridges_Queries : public TPass_BridgeLevel
{
    Q_OBJECT
public:
    TPass__Bridges_Queries(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    void RebuildChildren() override;
    void RefreshLevelData() override;
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    TLevelCode LevelCode() const override { return lcQueries; }
    // A child without a placeholder (a query has no children).
    void AddQueryNode(qint32 qryNo, const QString &name) override;
};

class TPass__Bridges_Queries_Query : public TPass_BridgeLevel
{
    Q_OBJECT
public:
    TPass__Bridges_Queries_Query(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    void RebuildChildren() override {}
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &, const QString &) override { childCode = lcNone; }
    TLevelCode LevelCode() const override { return lcQuery; }
    // The bridge of the result's current row and the result grid's column.
    void SavePosition(TLevelPosition &position) override;
    void RestorePosition(const TLevelPosition &position) override;
};

class TPass__Bridges_Lists : public TPass_BridgeLevel
{
    Q_OBJECT
public:
    TPass__Bridges_Lists(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    void RebuildChildren() override;
    void RefreshLevelData() override;
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    TLevelCode LevelCode() const override { return lcLists; }
    // "Список без имени" for an empty name; a placeholder below.
    void AddListNode(qint32 listNo, const QString &name) override;
};

class TPass__Bridges_Lists_List : public TPass_BridgeFolder
{
    Q_OBJECT
public:
    TPass__Bridges_Lists_List(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    void RebuildChildren() override;
    void RefreshLevelData() override;
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    TLevelCode LevelCode() const override { return lcList; }

protected:
    QString BridgeNodeSql() const override;
    QVariantList BridgeNodeParams(qint32 bridgeNo) const override;
};

// The progress window thresholds of the rebuilds.
inline constexpr int RecordFolderProgressThreshold = 50;
inline constexpr int WayBridgesProgressThreshold = 20;
inline constexpr int ObjectsProgressThreshold = 100;
