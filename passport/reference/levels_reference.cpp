/*
 * Feeds the tree's region and organisation folders, and the bridge folders under their records,
 * from the rows of a TFormReference's two queries. A folder turns the record list into nodes; a
 * record node fills its children from a separate tree query that follows the bridge grid's order.
 * Stepping down goes through GetNextLevel, which puts the form's cursor on the chosen row,
 * confirms that the target still exists and then hands back the next level's code. Stale flags on
 * the form are shared by both sides, so a list is reread when next needed, and a vanished record
 * or bridge sets the flag before EBadNextLevel is thrown.
 */
#include "passport/reference/levels_reference.h"

#include "framework/routines/utils.h"
#include "passport/bridge/bridge_services.h"
#include "passport/main/module_database.h"
#include "passport/navigator/level_position.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "passport/reference/form_reference.h"
#include "passport/roads/form_way.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"

#include <QTreeWidgetItem>

namespace {

void Inform(const QString &text, const QString &caption)
{
    ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION);
}

// The position's word for the row at this depth sits one past the depth: depth 2 reads Words[3]. A
// depth whose word would be 0 or lie beyond the array gives -1, which the RestorePosition methods
// take as "no row saved".
qint32 PositionWord(const TLevelPosition &position, int depth)
{
    const int word = depth + 1;
    return word >= 1 && word < TLevelPosition::WordCount ? position.Words[std::size_t(word)] : -1;
}

} // namespace

// Ties the four level codes to the classes that serve them. A code and the LevelCode() of its
// class must agree, since the rest of the navigation compares levels by code.
void RegisterReferenceLevels()
{
    RegisterLevelClass(lcRegions, &MakeLevel<TPass__Bridges_Regions>);
    RegisterLevelClass(lcRegion, &MakeLevel<TPass__Bridges_Regions_Region>);
    RegisterLevelClass(lcOwners, &MakeLevel<TPass__Bridges_Owners>);
    RegisterLevelClass(lcOwner, &MakeLevel<TPass__Bridges_Owners_Owner>);
}

// ---- The folders ----

TFormReference *TPass_ReferenceFolder::ReferenceForm() const
{
    return qobject_cast<TFormReference *>(Form());
}

// The old nodes go first, so without a form or an open database the folder is left empty rather
// than with outdated records.
void TPass_ReferenceFolder::RebuildChildren()
{
    DeleteChildNodes(Node());
    TFormReference *form = ReferenceForm();
    if (!form || !IsWorkingDatabaseOpen())
        return;
    form->ReopenListIfStale();
    TQuery *query = form->QueryList;
    const QString key = QString::fromUtf8(form->Traits().KeyField);
    // Looked up once, after the list is reopened; the callback below then reads the current row
    // through the same two fields as the walk moves on.
    const TField *keyField = query->FieldByName(key);
    const TField *name = query->FieldByName(QString::fromUtf8(form->Traits().NameField));
    WalkLevelQuery(form->GetBrowser(), query, key, RecordFolderProgressThreshold,
                   [&] { AddRecordNode(keyField->AsInteger(), name->AsString()); });
}

void TPass_ReferenceFolder::RefreshLevelData()
{
    if (TFormReference *form = ReferenceForm(); form && form->ListStale())
        form->ReopenListIfStale();
}

// Adds nothing while the folder holds just its placeholder: such a folder has not been filled yet,
// and RebuildChildren will read the new record along with the others.
void TPass_ReferenceFolder::AddRecordNode(qint32 id, const QString &name)
{
    TFormReference *form = ReferenceForm();
    if (!Node() || !form || HasOnlyPlaceholder())
        return;
    const bool region = form->Traits().IsRegion;
    auto *node = new TObjectNode(Node(), region ? RegionNodeText(name) : OwnerNodeText(name));
    if (region)
        TObj_Any::Create<TPass__Bridges_Regions_Region>(form, id, node);
    else
        TObj_Any::Create<TPass__Bridges_Owners_Owner>(form, id, node);
    // Gives the new node a child, so it can be expanded before its bridges have been read.
    AddPlaceholder(node);
}

// On entry childCode tells the two uses apart: lcNone means "go down from the list's current row"
// and childId is filled in here; any other code means "go to the record childId", with name
// serving the error text. On success childCode is the bridges level of the form's traits, lcRegion
// for regions.
void TPass_ReferenceFolder::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name)
{
    const bool locate = childCode != lcNone;
    // Cleared before the first exit, so a return without a form or with an empty list reports that
    // there is no level to go to.
    childCode = lcNone;
    TFormReference *form = ReferenceForm();
    if (!form)
        return;
    const TReferenceTraits &traits = form->Traits();
    const bool region = traits.IsRegion;
    form->ReopenListIfStale();
    QString recordName = name;
    if (locate) {
        // The result is not needed: whether the record can be entered is settled by RecordExists
        // below.
        form->LocateRecord(childId);
    } else {
        childId = form->CurrentRecord();
        if (childId < 0) {
            Inform(QStringLiteral("База данных не содержит ")
                       + (region ? QStringLiteral("районов.") : QStringLiteral("эксплуатирующих организаций.")),
                   region ? QStringLiteral("Переход к просмотру района")
                          : QStringLiteral("Переход к эксплуатирующей организации"));
            return;
        }
        recordName = form->CurrentName();
    }
    // The list may have been read before another copy deleted the record, so existence is checked
    // separately. The list is marked stale before the throw, which makes the next visit read it
    // again; the exception carries the folder's own level.
    if (!form->RecordExists(childId)) {
        form->MarkListStale();
        throw EBadNextLevel(Format(region ? QStringLiteral("Район \"%s\" был удален")
                                          : QStringLiteral("Эксплуатирующая организация \"%s\" была удалена"),
                                   {recordName}),
                            region ? lcRegions : lcOwners);
    }
    // The bridge list must show this record before the level code is handed back, since the next
    // view displays that list.
    form->ShowBridgesOf(childId);
    childCode = traits.BridgesLevel;
}

// Without a form or a current record the row is saved as -1, and without a grid the column as 0;
// RestorePosition accepts both.
void TPass_ReferenceFolder::SavePosition(TLevelPosition &position)
{
    const TFormReference *form = ReferenceForm();
    position.WriteRow(Depth(), form ? form->CurrentRecord() : -1,
                      form && form->DBGridList ? form->DBGridList->SelectedIndex() : 0);
}

// A saved key of -1 leaves the row alone and restores just the column. A key that can no longer be
// found ends the restore, so the column is not applied to some other row.
void TPass_ReferenceFolder::RestorePosition(const TLevelPosition &position)
{
    TFormReference *form = ReferenceForm();
    if (!form)
        return;
    // The grid is built on demand, and SetSelectedIndex below needs it.
    form->EnsureViews();
    const qint32 key = PositionWord(position, Depth());
    if (key != -1 && !form->LocateRecord(key))
        return;
    form->DBGridList->SetSelectedIndex(position.Words[8]);
}

// ---- One record's bridges ----

TFormReference *TPass_ReferenceRecord::ReferenceForm() const
{
    return qobject_cast<TFormReference *>(Form());
}

TFormAnyObj *TPass_ReferenceRecord::BridgeNodeForm() const
{
    return FormOfLevel(Form(), lcBridge);
}

QString TPass_ReferenceRecord::RecordName() const
{
    const TFormReference *form = ReferenceForm();
    return form ? form->RecordName(Id()) : QString();
}

// Reads the children through the module's tree query, not through QueryBridges, so the cursor of
// the visible bridge list is not walked along. Old nodes are dropped even when the form, the
// module or the database is not there.
void TPass_ReferenceRecord::RebuildChildren()
{
    DeleteChildNodes(Node());
    TFormReference *form = ReferenceForm();
    TModuleTree *module = ModuleTree();
    if (!form || !module || !BridgeNodeForm() || !IsWorkingDatabaseOpen())
        return;
    const bool region = form->Traits().IsRegion;
    TQuery *tree = region ? module->QueryRegionBridgesTree : module->QueryOwnerBridgesTree;
    // Closed before its parameter and order change; the same query serves every record of its
    // kind, so it may still be open for the previous one.
    tree->Close();
    tree->ParamByName(QString::fromUtf8(form->Traits().Param))->SetAsInteger(Id());
    // The tree takes the bridge grid's order.
    form->EnsureViews();
    // Must come before the order is copied from QueryBridges. It does nothing when the bridge list
    // shows a different record.
    RefreshLevelData();
    TModuleTree::SyncTreeOrder(form->QueryBridges, tree);
    tree->Open();
    AddBridgeRows(tree, form->GetBrowser(), RecordFolderProgressThreshold, QStringLiteral("Way_Name"));
}

void TPass_ReferenceRecord::RefreshLevelData()
{
    // Only the bridges of this record: another one's list is left for its own visit.
    if (TFormReference *form = ReferenceForm(); form && form->BridgesRecord() == Id())
        form->ReopenBridgesIfStale();
}

// Same convention as in the folder: lcNone on entry takes the bridge list's current row, any other
// code looks for bridge childId. Success returns lcBridge.
void TPass_ReferenceRecord::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name)
{
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    TFormReference *form = ReferenceForm();
    // The cast gives null both for a missing bridge form and for one without these services, so
    // one check covers the two cases.
    auto *bridges = dynamic_cast<IBridgeServices *>(BridgeNodeForm());
    if (!form || !bridges)
        return;
    form->ShowBridgesOf(Id());
    TQuery *rows = form->QueryBridges;
    bool found = true;
    if (locate) {
        found = rows->Active() && rows->Locate(QStringLiteral("Brd_No"), childId);
    } else {
        childId = form->CurrentBridge();
        if (childId < 0) {
            Inform(EmptyOwner() + QStringLiteral(" не содержит мостов."),
                   QStringLiteral("Переход к просмотру паспорта моста"));
            return;
        }
    }
    // The road form is moved to the bridge's road before the bridge itself is selected. It needs
    // the list's cursor on the right bridge, hence the check of found.
    if (found)
        if (TFormWay *way = bridges->GetFormWay())
            way->LocateWay(form->CurrentBridgeWay());
    // SelectBridge is not called for a bridge missing from the list. Either failure marks the
    // bridge list stale and throws with this record's own level; the message starts with the given
    // name, or with "Мост" when the current row was used.
    if (!found || !bridges->SelectBridge(childId)) {
        form->MarkBridgesStale();
        throw EBadNextLevel((locate ? name : QStringLiteral("Мост")) + QStringLiteral(" был удален"), LevelCode());
    }
    childCode = lcBridge;
}

void TPass_ReferenceRecord::SavePosition(TLevelPosition &position)
{
    const TFormReference *form = ReferenceForm();
    position.WriteRow(Depth(), form ? form->CurrentBridge() : -1,
                      form && form->DBGridBridges ? form->DBGridBridges->SelectedIndex() : 0);
}

// Unlike the folder, it does not reopen the list: if the bridge query is closed or lacks the saved
// bridge, both row and column stay as they are.
void TPass_ReferenceRecord::RestorePosition(const TLevelPosition &position)
{
    TFormReference *form = ReferenceForm();
    if (!form)
        return;
    form->EnsureViews();
    const qint32 key = PositionWord(position, Depth());
    if (key != -1 && !(form->QueryBridges->Active() && form->QueryBridges->Locate(QStringLiteral("Brd_No"), key)))
        return;
    form->DBGridBridges->SetSelectedIndex(position.Words[8]);
}

// ---- Regions ----

TPass__Bridges_Regions::TPass__Bridges_Regions(TFormAnyObj *form, qint32 id)
    : TPass_ReferenceFolder(form, id)
{}

int TPass__Bridges_Regions::GetImageIndex(int selected)
{
    return selected ? 9 : 8;
}

QString TPass__Bridges_Regions::GetLevelCaption()
{
    return QStringLiteral("Районы");
}

TPass__Bridges_Regions_Region::TPass__Bridges_Regions_Region(TFormAnyObj *form, qint32 id)
    : TPass_ReferenceRecord(form, id)
{}

int TPass__Bridges_Regions_Region::GetImageIndex(int selected)
{
    return selected ? 9 : 8;
}

// A name "Северный" gives: Мосты из района "Северный". An empty name, which RecordName also
// returns without a form, gives "Мосты из района без имени".
QString TPass__Bridges_Regions_Region::GetLevelCaption()
{
    const QString name = RecordName();
    return QStringLiteral("Мосты из района")
           + (name.isEmpty() ? QStringLiteral(" без имени") : QStringLiteral(" \"") + LineBreaksToBlanks(name) + u'"');
}

QString TPass__Bridges_Regions_Region::GetChildBridgeSuffix()
{
    return QStringLiteral(" (") + RegionTitle(RecordName()) + u')';
}

QString TPass__Bridges_Regions_Region::EmptyOwner()
{
    return RegionTitle(RecordName());
}

// ---- Organisations ----

TPass__Bridges_Owners::TPass__Bridges_Owners(TFormAnyObj *form, qint32 id)
    : TPass_ReferenceFolder(form, id)
{}

int TPass__Bridges_Owners::GetImageIndex(int selected)
{
    return selected ? 21 : 20;
}

QString TPass__Bridges_Owners::GetLevelCaption()
{
    return QStringLiteral("Эксплуатирующие организации");
}

TPass__Bridges_Owners_Owner::TPass__Bridges_Owners_Owner(TFormAnyObj *form, qint32 id)
    : TPass_ReferenceRecord(form, id)
{}

int TPass__Bridges_Owners_Owner::GetImageIndex(int selected)
{
    return selected ? 21 : 20;
}

QString TPass__Bridges_Owners_Owner::GetLevelCaption()
{
    return Format(QStringLiteral("Мосты, эксплуатирующиеся \"%s\""), {LineBreaksToBlanks(RecordName())});
}

// The organisation's name goes into the brackets as it stands, whereas a region's passes through
// RegionTitle first.
QString TPass__Bridges_Owners_Owner::GetChildBridgeSuffix()
{
    return QStringLiteral(" (") + RecordName() + u')';
}

QString TPass__Bridges_Owners_Owner::EmptyOwner()
{
    return RecordName();
}
