/*
 * Keeps the list of form factories and a fixed table that gives each level code its form kind and
 * widget names. Registration leaves one entry per kind, sorted by kind, so a reader gets the
 * creation order without sorting. The table does not depend on the list: a level has its entry
 * even when no factory of its kind is registered.
 */
#include "passport/main/object_forms.h"

#include <algorithm>

namespace {

std::vector<TObjectFormFactory> &Factories()
{
    // Built on the first call, so registering works however early it happens.
    static std::vector<TObjectFormFactory> factories;
    return factories;
}

using K = TObjectFormKind;
// clang-format off
constexpr TViewKindEntry ViewKinds[LevelCodeCount] = {
    {K::DatabaseContents, "DBGridDatabase",       "PanelDBGridDatabase"},
    {K::Way,              "DBGridWay",            "PanelDBGridWay"},
    {K::Way,              "DBGridBridgeTube",     "PanelDBGridBridgeTube"},
    {K::Bridge,           "DBGridBridge",         "PanelDBGridBridge"},
    {K::Bridge,           "PagesBridge",          ""},
    {K::Bridge,           "",                     ""},
    {K::Bridge,           "DBGridBridges",        "PanelDBGridBridges"},
    {K::Bridge,           "DBGridQueryList",      "PanelDBGridQueryList"},
    {K::Bridge,           "PanelBrdQuery",        "PanelPagesBrdQuery"},
    {K::Bridge,           "DBGridListList",       "PanelDBGridListList"},
    {K::Bridge,           "DBGridListBridges",    "PanelDBGridListBridges"},
    {K::Regions,          "DBGridListRegion",     "PanelDBGridListRegion"},
    {K::Regions,          "DBGridRegionBridges",  "PanelDBGridRegionBridges"},
    {K::Owners,           "DBGridListOwner",      "PanelDBGridListOwner"},
    {K::Owners,           "DBGridOwnerBridges",   "PanelDBGridOwnerBridges"},
    {K::Tasks,            "DBGridTasks",          "PanelDBGridTasks"},
    {K::PassLoad,         "DBGridPassLoad",       "PanelDBGridPassLoad"},
    {K::PassLoad,         "PagesPassLoad",        ""},
    {K::RepairPlan,       "DBGridRepairPlan",     "PanelRepairPlan"},
    {K::RepairPlan,       "PageRepairPlan",       ""},
    {K::Report,           "DBGridReports",        "PanelDBGridReports"},
    {K::Report,           "PagesReport",          "PanelPagesReport"},
};
// clang-format on

} // namespace

void RegisterObjectForm(TObjectFormFactory factory)
{
    auto &factories = Factories();
    // The old entry goes first, so registering a kind twice leaves the later factory alone.
    std::erase_if(factories, [&](const TObjectFormFactory &f) { return f.Kind == factory.Kind; });
    factories.push_back(std::move(factory));
    // Registering Bridge and then Way still yields Way, Bridge.
    std::stable_sort(factories.begin(), factories.end(),
                     [](const TObjectFormFactory &a, const TObjectFormFactory &b) { return a.Kind < b.Kind; });
}

std::vector<TObjectFormFactory> ObjectFormFactories()
{
    // Returns a copy, which later registering or clearing does not touch.
    return Factories();
}

void ClearObjectFormFactories()
{
    Factories().clear();
}

const TViewKindEntry &ViewKindEntry(TLevelCode code)
{
    // The code is the row index, unchecked: rows must follow the order of TLevelCode, and the code
    // must lie between 0 and LevelCodeCount - 1.
    return ViewKinds[code];
}
