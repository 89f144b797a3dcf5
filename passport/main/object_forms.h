#pragma once

// The object forms the browser creates, one of each kind at most, in the
// fixed order of TObjectFormKind. The program fills the list (app/) before
// the main window is created; a kind not in it is absent, and the levels it
// would serve are kept out of the tree.

#include "passport/navigator/level_codes.h"

#include <QString>

#include <functional>
#include <vector>

class IObjectBrowser;
class TFormAnyObj;
class TMyTreeView;
class TPass_Any;

// In the order of creation (and of the notifications the forms get).
enum class TObjectFormKind
{
    DatabaseContents,
    Way,
    Bridge,
    Regions,
    Owners,
    Tasks,
    PassLoad,
    Damage,
    RepairPlan,
    Report,
};
inline constexpr int ObjectFormKindCount = 10;

struct TObjectFormFactory
{
    TObjectFormKind Kind;
    // Creates the form with the browser's window as its owner.
    std::function<TFormAnyObj *(IObjectBrowser *browser)> Create;
    // The database contents form only: puts the root node with its fixed
    // folders into the tree and returns the root's level.
    std::function<TPass_Any *(TFormAnyObj *form, TMyTreeView *tree)> CreateTreeRoot;
};

// Adds or replaces the factory of the kind.
void RegisterObjectForm(TObjectFormFactory factory);
// The registered factories in creation order.
std::vector<TObjectFormFactory> ObjectFormFactories();
// Empties the list (tests).
void ClearObjectFormFactories();

// The form kind that serves a level, and the names of the component and the
// tool panel it docks into the browser for that view kind. The names are
// empty where the form supplies them itself (the active page's tool panel,
// the picture or document of a bridge object).
struct TViewKindEntry
{
    TObjectFormKind Form;
    const char *RightComponent;
    const char *RightToolsPanel;
};
const TViewKindEntry &ViewKindEntry(TLevelCode code);
