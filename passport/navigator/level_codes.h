#pragma once

// The levels of the navigation tree: their codes (also the browser's view
// kinds) and the one table of what each level is. A level's class derives from
// the class of its parent level in the table; the level combo indents a level
// 10 pixels for each derivation step below the database root.

#include <QtGlobal>

enum TLevelCode : quint8
{
    lcDatabase = 0,
    lcWays = 1,
    lcWay = 2,
    lcWayBridges = 3,
    lcBridge = 4,
    lcBridgeObject = 5,
    lcBridges = 6,
    lcQueries = 7,
    lcQuery = 8,
    lcLists = 9,
    lcList = 10,
    lcRegions = 11,
    lcRegion = 12,
    lcOwners = 13,
    lcOwner = 14,
    lcTasks = 15,
    lcPassLoads = 16,
    lcPassLoad = 17,
    lcRepairPlans = 18,
    lcRepairPlan = 19,
    lcReports = 20,
    lcReport = 21,
    lcNone = 255, // not a level: nothing is shown
};

inline constexpr int LevelCodeCount = 22;

struct TLevelTraits
{
    TLevelCode Code;
    const char *Name;      // "lcWays"
    const char *ClassName; // "TPass_Ways"
    // The level whose class this level's class derives from; lcNone below TPass_Any.
    TLevelCode Parent;
    // A level below a record (its nodes are rebuilt from the database).
    bool ItemLevel;
    // The level-down button works here (false for the leaves).
    bool CanGoDown;
};

// clang-format off
inline constexpr TLevelTraits LevelTraitsTable[LevelCodeCount] = {
    {lcDatabase,     "lcDatabase",     "TPass_Database",                lcNone,        false, true},
    {lcWays,         "lcWays",         "TPass_Ways",                    lcDatabase,    false, true},
    {lcWay,          "lcWay",          "TPass__Ways_Way",               lcWays,        true,  true},
    {lcWayBridges,   "lcWayBridges",   "TPass__Ways_Way_Bridges",       lcWay,         true,  true},
    {lcBridge,       "lcBridge",       "TPass_Bridge",                  lcWayBridges,  true,  true},
    {lcBridgeObject, "lcBridgeObject", "TPass__Bridge_Object",          lcBridge,      true,  false},
    {lcBridges,      "lcBridges",      "TPass_Bridges",                 lcDatabase,    false, true},
    {lcQueries,      "lcQueries",      "TPass__Bridges_Queries",        lcBridges,     false, true},
    {lcQuery,        "lcQuery",        "TPass__Bridges_Queries_Query",  lcQueries,     true,  false},
    {lcLists,        "lcLists",        "TPass__Bridges_Lists",          lcBridges,     false, true},
    {lcList,         "lcList",         "TPass__Bridges_Lists_List",     lcLists,       true,  true},
    {lcRegions,      "lcRegions",      "TPass__Bridges_Regions",        lcBridges,     false, true},
    {lcRegion,       "lcRegion",       "TPass__Bridges_Regions_Region", lcRegions,     true,  true},
    {lcOwners,       "lcOwners",       "TPass__Bridges_Owners",         lcBridges,     false, true},
    {lcOwner,        "lcOwner",        "TPass__Bridges_Owners_Owner",   lcOwners,      true,  true},
    {lcTasks,        "lcTasks",        "TPass_Tasks",                   lcDatabase,    false, true},
    {lcPassLoads,    "lcPassLoads",    "TPass__Task_PassLoad",          lcTasks,       false, true},
    {lcPassLoad,     "lcPassLoad",     "TPass__PassLoad_Calculation",   lcPassLoads,   true,  false},
    {lcRepairPlans,  "lcRepairPlans",  "TPass__Task_RepairPlans",       lcTasks,       false, true},
    {lcRepairPlan,   "lcRepairPlan",   "TPass__RepairPlan_Calculation", lcRepairPlans, true,  false},
    {lcReports,      "lcReports",      "TPass_Reports",                 lcDatabase,    false, true},
    {lcReport,       "lcReport",       "TPass_Reports_Report",          lcReports,     true,  false},
};
// clang-format on

constexpr bool IsLevelCode(int code)
{
    return code >= 0 && code < LevelCodeCount;
}

// The traits of a level code (IsLevelCode must hold).
constexpr const TLevelTraits &LevelTraits(TLevelCode code)
{
    return LevelTraitsTable[code];
}

// True when the class of `code` is the class of `ancestor` or derives from it.
constexpr bool LevelDerivesFrom(TLevelCode code, TLevelCode ancestor)
{
    for (TLevelCode c = code; c != lcNone; c = LevelTraits(c).Parent)
        if (c == ancestor)
            return true;
    return false;
}

// 10 for each derivation step from the level's class up to the database root's.
constexpr int LevelIndent(TLevelCode code)
{
    int steps = 0;
    for (TLevelCode c = code; c != lcDatabase && c != lcNone; c = LevelTraits(c).Parent)
        ++steps;
    return 10 * steps;
}

static_assert(LevelIndent(lcBridgeObject) == 50 && LevelIndent(lcReport) == 20);
