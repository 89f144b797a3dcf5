#pragma once

// The reference levels of the tree under "Мосты": the regions (11), one
// region's bridges (12), the operating organisations (13) and one
// organisation's bridges (14). The folders are served by the region and
// organisation forms; the bridges below them are bridge nodes of the bridge
// form.

#include "passport/bridge/levels_bridge.h"
#include "passport/navigator/record_nodes.h"

class TFormReference;

// The level classes of this room.
void RegisterReferenceLevels();

// The folder of all regions or all organisations: a record node per row of the form's list.
class TPass_ReferenceFolder : public TPass_Any, public IRecordFolder
{
    Q_OBJECT
public:
    using TPass_Any::TPass_Any;
    void CreateFixedChildren() override {}
    void RebuildChildren() override;
    void RefreshLevelData() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    void SavePosition(TLevelPosition &position) override;
    void RestorePosition(const TLevelPosition &position) override;
    // A region or organisation node with its placeholder.
    void AddRecordNode(qint32 id, const QString &name) override;

protected:
    TFormReference *ReferenceForm() const;
};

// The bridges of one region or organisation.
class TPass_ReferenceRecord : public TPass_BridgeFolder
{
    Q_OBJECT
public:
    using TPass_BridgeFolder::TPass_BridgeFolder;
    void RebuildChildren() override;
    void RefreshLevelData() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    void SavePosition(TLevelPosition &position) override;
    void RestorePosition(const TLevelPosition &position) override;
    // The record's name, as the form's list or its table holds it.
    QString RecordName() const;

protected:
    TFormReference *ReferenceForm() const;
    TFormAnyObj *BridgeNodeForm() const override;
    // What the bridge list is called in the empty-list message.
    virtual QString EmptyOwner() = 0;
};

class TPass__Bridges_Regions : public TPass_ReferenceFolder
{
    Q_OBJECT
public:
    TPass__Bridges_Regions(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    QString GetLevelCaption() override;
    TLevelCode LevelCode() const override { return lcRegions; }
};

class TPass__Bridges_Regions_Region : public TPass_ReferenceRecord
{
    Q_OBJECT
public:
    TPass__Bridges_Regions_Region(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    QString GetLevelCaption() override;
    QString GetChildBridgeSuffix() override;
    TLevelCode LevelCode() const override { return lcRegion; }

protected:
    QString EmptyOwner() override;
};

class TPass__Bridges_Owners : public TPass_ReferenceFolder
{
    Q_OBJECT
public:
    TPass__Bridges_Owners(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    QString GetLevelCaption() override;
    TLevelCode LevelCode() const override { return lcOwners; }
};

class TPass__Bridges_Owners_Owner : public TPass_ReferenceRecord
{
    Q_OBJECT
public:
    TPass__Bridges_Owners_Owner(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    QString GetLevelCaption() override;
    QString GetChildBridgeSuffix() override;
    TLevelCode LevelCode() const override { return lcOwner; }

protected:
    QString EmptyOwner() override;
};
