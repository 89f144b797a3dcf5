#pragma once

// The repair-plan evaluation's view of the wear module: the program's wear page, its year-change routine over a
// tree of the run's own, and the checked normative files.

#include "loadcalc/repair/plan_wear.h"

class TFormDamage;

// Null without a wear page. The page's bridge loop lasts as long as the object.
std::unique_ptr<IPlanWear> CreateProgramPlanWear(TFormDamage *form);
