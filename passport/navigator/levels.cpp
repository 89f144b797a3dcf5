/*
 * Moves a current level through the navigation tree and makes the browser show it. Going down or
 * up only changes which level is current; the browser follows when Activate runs, so a move of
 * several steps needs only one activation at its end. The free functions turn the path from the
 * root to a level into a stored position and walk that path back. The current level sits in a
 * QPointer, which reads as null once the level object is deleted, so the moves test it first.
 */
#include "passport/navigator/levels.h"

#include "framework/controls/my_tree_view.h"
#include "passport/navigator/obj_any.h"

#include <QScopeGuard>

EBadNextLevel::EBadNextLevel(const QString &message, qint32 levelCode)
    : Exception(message)
    , m_levelCode(levelCode)
{}

TLevels::TLevels(ILevelBrowser *mainForm, TPass_Any *root)
    : m_mainForm(mainForm)
    , m_current(root)
{}

void TLevels::SetCurrent(TPass_Any *level, bool activate)
{
    m_current = level;
    if (activate)
        Activate();
}

bool TLevels::GoDown(int mode)
{
    if (!m_current)
        return false;
    // Going in with lcNone asks for the child of the current row; coming back with lcNone means
    // there is nothing to open.
    TLevelCode childCode = lcNone;
    qint32 childId = -1;
    try {
        if (mode == 0)
            m_current->GetNextLevel(childCode, childId, QString());
        else
            m_current->CreateNewChild(childCode, childId);
        if (childCode == lcNone)
            return false;
        QTreeWidgetItem *node = m_current->FindOrBuildChild(childId);
        auto *child = node ? qobject_cast<TPass_Any *>(LevelOfNode(node)) : nullptr;
        if (!child)
            return false;
        m_current = child;
        return true;
    } catch (const EBadNextLevel &) {
        // The selected folder is rebuilt to match the records before the error goes on to the
        // caller. m_current still names the level the move started from.
        TMyTreeView *tree = m_mainForm ? m_mainForm->GetTreeView() : nullptr;
        if (auto *selected = qobject_cast<TPass_Any *>(LevelOfNode(tree ? tree->Selected() : nullptr))) {
            selected->RebuildChildren();
            selected->ExpandNode();
        }
        throw;
    }
}

void TLevels::GoNewObject()
{
    if (GoDown(-1))
        Activate();
}

bool TLevels::GoUp()
{
    TPass_Any *parent = m_current ? m_current->ParentPass() : nullptr;
    if (!parent)
        return false;
    m_current = parent;
    return true;
}

void TLevels::Activate()
{
    TPass_Any *current = m_current;
    if (!current || !m_mainForm)
        return;
    m_mainForm->SetViewKind(current->LevelCode());
    m_mainForm->UpdateLevelButtons();
    current->UpdateLevelCombo();
    // When the flag is already up, a tree selection is being applied: the node is not selected
    // again and the flag is left to whoever raised it.
    if (!m_mainForm->ApplyingChange()) {
        m_mainForm->SetApplyingChange(true);
        const auto clear = qScopeGuard([this] { m_mainForm->SetApplyingChange(false); });
        current->SelectLevelNode();
    }
    // A folder shown has all its rows in the tree.
    current->CompleteChildren();
    m_mainForm->ReopenLevelQuery();
    TPass_Any::RefreshLevelTitles(current);
    current->AfterActivate();
}

void TLevels::RefreshTitles(TLevels *navigator)
{
    if (navigator)
        TPass_Any::RefreshLevelTitles(navigator->Current());
}

TLevelPosition CollectLevelPosition(TPass_Any *selected)
{
    TLevelPosition position;
    for (TPass_Any *level = selected; level; level = level->ParentPass())
        level->SavePosition(position);
    return position;
}

bool RestoreLevelPosition(TPass_Any *root, const TLevelPosition &position)
{
    // With stop depth 2, Words[1] = 2 and Words[2] = 1 the walk goes from the root to its child 2,
    // then to that child's child 1.
    const int stop = position.StopDepth();
    if (!root || stop < 1 || stop > TLevelPosition::MaxDepth)
        return false;
    TPass_Any *level = root;
    for (int depth = 1; depth <= stop; ++depth) {
        QTreeWidgetItem *node = level->FindOrBuildChild(position.Words[std::size_t(depth)]);
        auto *child = qobject_cast<TPass_Any *>(LevelOfNode(node));
        if (!child)
            return false;
        level = child;
    }
    // Only the deepest level is shown: the levels above put their rows on the path as it becomes current, their
    // views (a list of thousands of bridges) wait until the user goes there.
    level->SelectLevelNode();
    level->RestorePosition(position);
    return true;
}

bool RestoreStoredPosition(TPass_Any *root, const QByteArray &stored)
{
    const std::optional<TLevelPosition> position = TLevelPosition::FromBytes(stored);
    return position && RestoreLevelPosition(root, *position);
}
