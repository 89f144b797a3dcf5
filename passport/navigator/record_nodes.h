#pragma once

// The nodes of the record folders the object forms change as they create,
// rename and delete their records: regions and organisations (under
// "Мосты"), load-passage calculations (under "Задачи" / "Пропуск нагрузки")
// and reports. None of them finds anything through a node that was never
// built, and a folder that shows only its placeholder takes no new node (the
// record is shown when the folder is expanded).

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// A folder whose children are records the forms add to it.
class IRecordFolder
{
public:
    virtual ~IRecordFolder() = default;
    // A node for the record; nothing while the folder shows only its placeholder.
    virtual void AddRecordNode(qint32 id, const QString &name) = 0;
};

// The node texts: the name with line breaks as blanks, a nameless record by its kind.
QString RegionNodeText(const QString &name);
QString OwnerNodeText(const QString &name);
// The region as the bridge captions name it: "<name> район", "Район без имени" when empty.
QString RegionTitle(const QString &name);

QTreeWidgetItem *FindRegionNode(QTreeWidget *tree, qint32 regNo);
void DeleteRegionNode(QTreeWidget *tree, qint32 regNo);
void RenameRegionNode(QTreeWidget *tree, qint32 regNo, const QString &name);
void AddRegionNode(QTreeWidget *tree, qint32 regNo, const QString &name);

QTreeWidgetItem *FindOwnerNode(QTreeWidget *tree, qint32 ownNo);
void DeleteOwnerNode(QTreeWidget *tree, qint32 ownNo);
void RenameOwnerNode(QTreeWidget *tree, qint32 ownNo, const QString &name);
void AddOwnerNode(QTreeWidget *tree, qint32 ownNo, const QString &name);

// With `build` the calculations are built first when the one asked for is missing.
QTreeWidgetItem *FindPassLoadNode(QTreeWidget *tree, qint32 pldNo, bool build);
void DeletePassLoadNode(QTreeWidget *tree, qint32 pldNo);
// The name is the node's text as it stands.
void RenamePassLoadNode(QTreeWidget *tree, qint32 pldNo, const QString &name);

// Under "Отчеты".
void AddReportNode(QTreeWidget *tree, qint32 rptNo, const QString &name);
