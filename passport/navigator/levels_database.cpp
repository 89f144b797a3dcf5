/*
 * Builds the fixed top of the navigation tree and keeps the table that maps level codes to level
 * classes. For each folder CreateFixedChildren joins the fixed folder table, the registered class
 * and the browser's form, and adds the same folders to the tree and to the form's list. Classes
 * must therefore be registered before the root makes its folders. Going down, saving and restoring
 * a position then work through the folder numbers in that list.
 */
#include "passport/navigator/levels_database.h"

#include "framework/forms/form_any_obj.h"
#include "passport/navigator/level_position.h"

namespace {

std::array<TLevelClass, LevelCodeCount> &LevelClasses()
{
    // A static inside a function is made at the first call, so registration does not depend on the
    // order in which modules are initialized. The empty braces give unregistered codes a null
    // class.
    static std::array<TLevelClass, LevelCodeCount> classes{};
    return classes;
}

} // namespace

void RegisterLevelClass(TLevelCode code, TLevelClass levelClass)
{
    if (IsLevelCode(code))
        LevelClasses()[code] = levelClass;
}

TLevelClass LevelClass(TLevelCode code)
{
    return IsLevelCode(code) ? LevelClasses()[code] : nullptr;
}

// clang-format off
const std::array<TPass_Database::TFolder, 4> &TPass_Database::Folders()
{
    static const std::array<TFolder, 4> folders = {{
        {1, "Дороги", lcWays,    false},
        {2, "Мосты",  lcBridges, true},
        {3, "Задачи", lcTasks,   true},
        {4, "Отчеты", lcReports, false},
    }};
    return folders;
}
// clang-format on

TPass_Database::TPass_Database(TFormAnyObj *form, qint32 id)
    : TPass_Any(form, id)
{}

int TPass_Database::GetImageIndex(int selected)
{
    return selected ? 1 : 0;
}

IFolderListForm *TPass_Database::FolderList() const
{
    return dynamic_cast<IFolderListForm *>(Form());
}

TFormAnyObj *FormOfLevel(const TFormAnyObj *form, TLevelCode code)
{
    const auto *forms = form ? dynamic_cast<const ILevelForms *>(form->Browser()) : nullptr;
    return forms ? forms->LevelForm(code) : nullptr;
}

TFormAnyObj *TPass_Database::FolderForm(TLevelCode code) const
{
    return FormOfLevel(Form(), code);
}

void TPass_Database::CreateFixedChildren()
{
    IFolderListForm *list = FolderList();
    if (list)
        list->ClearFolderRows();
    qint32 first = -1;
    for (const TFolder &folder : Folders()) {
        const TLevelClass levelClass = LevelClass(folder.Code);
        TFormAnyObj *form = FolderForm(folder.Code);
        if (!levelClass || !form)
            continue;
        const QString name = QString::fromUtf8(folder.Name);
        if (list)
            list->AddFolderRow(folder.No, name);
        // Keeps the number of the first folder really made: 1 as a rule, 2 when the roads are left
        // out and the bridges are there.
        if (first < 0)
            first = folder.No;
        auto *node = new TObjectNode(Node(), name);
        TPass_Any *level = levelClass(form, folder.No, node);
        // A null level takes the placeholder branch too, so CreateFixedChildren is not called
        // through it.
        if (folder.HasFixedChildren && level)
            level->CreateFixedChildren();
        else
            AddPlaceholder(node);
    }
    // Roads, or the first folder there is when the roads are not.
    if (list && first >= 0)
        list->LocateFolderRow(first);
    if (Node())
        Node()->setExpanded(true);
}

void TPass_Database::RebuildChildren()
{
    ResetToPlaceholders();
}

QString TPass_Database::GetLevelCaption()
{
    return QStringLiteral("Содержимое базы данных");
}

void TPass_Database::GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &)
{
    IFolderListForm *list = FolderList();
    // childCode works both ways: a code on entry asks for the row childId, lcNone asks for the
    // list's current row. It is then cleared, so that the early exits report no child.
    const bool locate = childCode != lcNone;
    childCode = lcNone;
    if (!list)
        return;
    if (locate) {
        if (!list->LocateFolderRow(childId))
            return;
    } else {
        // An empty list gives -1, which is no folder's number, so childCode stays lcNone.
        childId = list->CurrentFolderRow();
    }
    for (const TFolder &folder : Folders())
        if (folder.No == childId)
            childCode = folder.Code;
}

void TPass_Database::SavePosition(TLevelPosition &position)
{
    const IFolderListForm *list = FolderList();
    position.WriteRow(Depth(), list ? list->CurrentFolderRow() : -1, 0);
}

void TPass_Database::RestorePosition(const TLevelPosition &position)
{
    if (IFolderListForm *list = FolderList())
        list->LocateFolderRow(position.Words[1]);
}
