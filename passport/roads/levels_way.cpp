/*
 * Supplies the tree nodes for the roads folder and for one road, and decides which level opens
 * next from each. Neither level keeps rows of its own: both read and move the current rows of the
 * roads form reached through WayForm(), so the form's list position is state they share. In
 * GetNextLevel an incoming lcNone means "open the form's current row", while another code asks for
 * the row childId. On return, lcNone means that no level is to be opened.
 */
#include "passport/roads/levels_way.h"

#include "framework/routines/utils.h"
#include "passport/main/module_database.h"
#include "passport/navigator/level_position.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "passport/roads/form_way.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"

#include <QTreeWidgetItem>

void RegisterWayLevels()
{
    RegisterLevelClass(lcWays, &MakeLevel<TPass_Ways>);
    RegisterLevelClass(lcWay, &MakeLevel<TPass__Ways_Way>);
}

TFormWay *TPass_WayLevel::WayForm() const
{
    // Null when the form is missing or of another class, so each caller tests the result.
    return qobject_cast<TFormWay *>(Form());
}

// ---- TPass_Ways ----

TPass_Ways::TPass_Ways(TFormAnyObj *form, qint32 id)
    : TPass_WayLevel(form, id)
{}

int TPass_Ways::GetImageIndex(int selected)
{
    return selected ? 3 : 2;
}

void TPass_Ways::RebuildChildren()
{
    // Runs before the checks, so with the database closed the folder ends up empty instead of
    // keeping old roads.
    DeleteChildNodes(Node());
    TFormWay *form = WayForm();
    if (!form || !IsWorkingDatabaseOpen())
        return;
    // The walk below reads QueryWay as it stands, so a stale list has to be reopened first.
    form->ReopenWayListIfStale();
    TQuery *query = form->QueryWay;
    WalkLevelQuery(form->GetBrowser(), query, QStringLiteral("Way_No"), 50, [&] {
        AddWayNode(query->FieldByName(QStringLiteral("Way_No"))->AsInteger(),
                   query->FieldByName(QStringLiteral("Way_Name"))->AsString());
    });
}

void TPass_Ways::AddWayNode(qint32 wayNo, const QString &name)
{
    if (!Node())
        return;
    auto *node = new TObjectNode(Node(), CutLevelTitle(LineBreaksToBlanks(name), TreeNodeSize()));
    auto *way = TObj_Any::Create<TPass__Ways_Way>(Form(), wayNo, node);
    way->CreateFixedChildren();
}

QString TPass_Ways::GetLevelCaption()
{
    return QStringLiteral("Все дороги");
}

void TPass_Ways::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name)
{
    // Must be read before the reset on the next line, which makes each early return mean "no
    // transition".
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    TFormWay *form = WayForm();
    if (!form)
        return;
    QString wayName = name;
    if (locate) {
        // Reopening does nothing unless the list is marked stale, hence the mark before the second
        // try. That try's result is not tested, because the SELECT below decides whether the road
        // exists.
        if (!form->LocateWay(childId)) {
            // A road made since the list was read.
            form->MarkWayListStale();
            form->ReopenWayListIfStale();
            form->LocateWay(childId);
        }
    } else {
        childId = form->CurrentWayNo();
        if (childId < 0) {
            ShowMessageBox(QStringLiteral("База данных не содержит ") + QStringLiteral("дорог."),
                           QStringLiteral("Переход к просмотру содержимого дороги"), MB_OK | MB_ICONINFORMATION);
            return;
        }
        wayName = form->CurrentWayName();
    }
    // Asks the table itself, since the list in memory may still show a road deleted after it was
    // read. The list is then marked stale before the throw, so its next reading drops that road.
    const QVariant found = OpenDatabaseByAlias(MainDatabaseName())
                               ->SelectValue(QStringLiteral("SELECT 1 FROM Way WHERE Way_No = ?"), {childId});
    if (found.isNull()) {
        form->MarkWayListStale();
        throw EBadNextLevel(QStringLiteral("Дорога \"%1\" была удалена").arg(wayName), 1);
    }
    childCode = lcWay;
}

void TPass_Ways::SavePosition(TLevelPosition &position)
{
    const TFormWay *form = WayForm();
    position.WriteRow(Depth(), form ? form->CurrentWayNo() : -1,
                      form && form->DBGridWay ? form->DBGridWay->SelectedIndex() : 0);
}

void TPass_Ways::RestorePosition(const TLevelPosition &position)
{
    TFormWay *form = WayForm();
    if (!form)
        return;
    // DBGridWay starts out null and is used below without a test, so the views have to exist by
    // then.
    form->EnsureViews();
    const int depth = Depth();
    // The row key is the word after the level's own depth: at depth 1 it is Words[2]. The test
    // keeps the index inside the array.
    if (depth + 1 < TLevelPosition::WordCount)
        form->LocateWay(position.Words[std::size_t(depth + 1)]);
    form->DBGridWay->SetSelectedIndex(position.Words[8]);
}

// ---- TPass__Ways_Way ----

TPass__Ways_Way::TPass__Ways_Way(TFormAnyObj *form, qint32 id)
    : TPass_WayLevel(form, id)
{}

int TPass__Ways_Way::GetImageIndex(int selected)
{
    return selected ? 5 : 4;
}

void TPass__Ways_Way::CreateFixedChildren()
{
    const TLevelClass levelClass = LevelClass(lcWayBridges);
    TFormAnyObj *bridgeForm = FormOfLevel(Form(), lcWayBridges);
    if (!Node() || !levelClass || !bridgeForm)
        return;
    auto *node = new TObjectNode(Node(), QStringLiteral("Мосты"));
    // The id 1 equals the content row number that GetNextLevel accepts for this folder.
    levelClass(bridgeForm, 1, node);
    AddPlaceholder(node);
}

void TPass__Ways_Way::RebuildChildren()
{
    ResetToPlaceholders();
}

QString TPass__Ways_Way::GetLevelCaption()
{
    const TFormWay *form = WayForm();
    // The name comes from the list's current row, not from Id(), so the list must already stand on
    // this road.
    return QStringLiteral("Содержимое а/д ") + (form ? form->CurrentWayName() : QString());
}

void TPass__Ways_Way::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &)
{
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    TFormWay *form = WayForm();
    if (!form)
        return;
    if (locate) {
        if (!form->LocateContentRow(childId))
            return;
    } else {
        childId = form->CurrentContentRow();
    }
    // Only row 1, the bridges folder, leads further; another value leaves childCode at lcNone.
    if (childId != 1)
        return;
    // childId is the folder's row here, so the road number passed on is Id(). The bridge list is
    // switched to this road before the level code is returned.
    if (auto *bridges = dynamic_cast<IWayBridgesForm *>(FormOfLevel(Form(), lcWayBridges)))
        bridges->ShowWayBridges(Id());
    childCode = lcWayBridges;
}

void TPass__Ways_Way::SavePosition(TLevelPosition &position)
{
    const TFormWay *form = WayForm();
    position.WriteRow(Depth(), form ? form->CurrentContentRow() : -1, 0);
}

void TPass__Ways_Way::RestorePosition(const TLevelPosition &position)
{
    if (TFormWay *form = WayForm(); form && Depth() + 1 < TLevelPosition::WordCount)
        form->LocateContentRow(position.Words[std::size_t(Depth() + 1)]);
}
