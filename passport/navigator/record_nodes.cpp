/*
 * Finds, adds, renames and deletes the tree nodes of single records by their number, and words
 * their texts. The callers name a record, and the constants below lead to its fixed folder;
 * ChildOf then searches that folder's level, while AddTo hands a new record to it. A missing
 * folder or node makes these operations do nothing.
 */
#include "passport/navigator/record_nodes.h"

#include "framework/routines/utils.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"

#include <QTreeWidgetItem>

namespace {

// The folders' places: top folder, then the child of it (0: the top folder itself).
constexpr qint32 BridgesFolder = 2;
constexpr qint32 TasksFolder = 3;
constexpr qint32 ReportsFolder = 4;
constexpr qint32 RegionsSub = 3;
constexpr qint32 OwnersSub = 4;
constexpr qint32 PassLoadSub = 1;

TPass_Any *LevelAt(QTreeWidgetItem *node)
{
    return qobject_cast<TPass_Any *>(LevelOfNode(node));
}

// With `build` false only children that already stand are searched, so a record in an unbuilt
// folder gives null. With it true the folder may build one child or all of them.
QTreeWidgetItem *ChildOf(QTreeWidgetItem *folder, qint32 id, bool build)
{
    TPass_Any *level = LevelAt(folder);
    if (!level)
        return nullptr;
    return build ? level->FindOrBuildChild(id) : level->FindChild(id);
}

void SetTextWhenDiffers(QTreeWidgetItem *node, const QString &text)
{
    if (node && node->text(0) != text)
        node->setText(0, text);
}

void AddTo(QTreeWidgetItem *folder, qint32 id, const QString &name)
{
    // The level must also implement IRecordFolder; one that does not, or a null level, adds
    // nothing.
    if (auto *records = dynamic_cast<IRecordFolder *>(LevelAt(folder)))
        records->AddRecordNode(id, name);
}

} // namespace

QString RegionNodeText(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("Район без имени") : LineBreaksToBlanks(name);
}

QString OwnerNodeText(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("Эксплуатирующая организация без имени") : LineBreaksToBlanks(name);
}

QString RegionTitle(const QString &name)
{
    // Unlike the node text, the title keeps line breaks and gains a suffix: "Северный" becomes
    // "Северный район". An empty name gets the same substitute in both.
    return name.isEmpty() ? QStringLiteral("Район без имени") : name + QStringLiteral(" район");
}

QTreeWidgetItem *FindRegionNode(QTreeWidget *tree, qint32 regNo)
{
    return ChildOf(FindSubNode(tree, BridgesFolder, RegionsSub), regNo, false);
}

void DeleteRegionNode(QTreeWidget *tree, qint32 regNo)
{
    // Deleting null does nothing, so a record without a node needs no check. Deleting a node also
    // frees its level object.
    delete FindRegionNode(tree, regNo);
}

void RenameRegionNode(QTreeWidget *tree, qint32 regNo, const QString &name)
{
    SetTextWhenDiffers(FindRegionNode(tree, regNo), RegionNodeText(name));
}

void AddRegionNode(QTreeWidget *tree, qint32 regNo, const QString &name)
{
    AddTo(FindSubNode(tree, BridgesFolder, RegionsSub), regNo, name);
}

QTreeWidgetItem *FindOwnerNode(QTreeWidget *tree, qint32 ownNo)
{
    return ChildOf(FindSubNode(tree, BridgesFolder, OwnersSub), ownNo, false);
}

void DeleteOwnerNode(QTreeWidget *tree, qint32 ownNo)
{
    delete FindOwnerNode(tree, ownNo);
}

void RenameOwnerNode(QTreeWidget *tree, qint32 ownNo, const QString &name)
{
    SetTextWhenDiffers(FindOwnerNode(tree, ownNo), OwnerNodeText(name));
}

void AddOwnerNode(QTreeWidget *tree, qint32 ownNo, const QString &name)
{
    AddTo(FindSubNode(tree, BridgesFolder, OwnersSub), ownNo, name);
}

QTreeWidgetItem *FindPassLoadNode(QTreeWidget *tree, qint32 pldNo, bool build)
{
    return ChildOf(FindSubNode(tree, TasksFolder, PassLoadSub), pldNo, build);
}

void DeletePassLoadNode(QTreeWidget *tree, qint32 pldNo)
{
    delete FindPassLoadNode(tree, pldNo, false);
}

void RenamePassLoadNode(QTreeWidget *tree, qint32 pldNo, const QString &name)
{
    // The name is used as it is, with no substitute for an empty one and no replacement of line
    // breaks.
    SetTextWhenDiffers(FindPassLoadNode(tree, pldNo, false), name);
}

void AddReportNode(QTreeWidget *tree, qint32 rptNo, const QString &name)
{
    AddTo(FindTopNode(tree, ReportsFolder), rptNo, name);
}
