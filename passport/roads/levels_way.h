#pragma once

// The road levels of the tree: the folder "Дороги" (level 1, its roads built
// from the roads form's list) and one road (level 2, with its fixed folder
// "Мосты" of the bridge form).

#include "passport/navigator/levels_database.h"

class TFormWay;

// The level classes of this room, for the root's folders and the road nodes.
void RegisterWayLevels();

// The record levels' shared do-nothing builders.
class TPass_WayLevel : public TPass_Any
{
    Q_OBJECT
public:
    using TPass_Any::TPass_Any;
    void CreateFixedChildren() override {}

protected:
    TFormWay *WayForm() const;
};

class TPass_Ways : public TPass_WayLevel
{
    Q_OBJECT
public:
    TPass_Ways(TFormAnyObj *form, qint32 id);

    int GetImageIndex(int selected) override;
    // The roads of the roads list, in its order.
    void RebuildChildren() override;
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    TLevelCode LevelCode() const override { return lcWays; }
    void SavePosition(TLevelPosition &position) override;
    void RestorePosition(const TLevelPosition &position) override;

    // A road node with its fixed folder; added whether or not the folder was built.
    void AddWayNode(qint32 wayNo, const QString &name);
};

class TPass__Ways_Way : public TPass_WayLevel
{
    Q_OBJECT
public:
    TPass__Ways_Way(TFormAnyObj *form, qint32 id);

    int GetImageIndex(int selected) override;
    // "Мосты" (id 1) of the bridge form, with its placeholder.
    void CreateFixedChildren() override;
    void RebuildChildren() override;
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    TLevelCode LevelCode() const override { return lcWay; }
    void SavePosition(TLevelPosition &position) override;
    void RestorePosition(const TLevelPosition &position) override;
};
