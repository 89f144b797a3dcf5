/*
 * Keeps one process-wide wear factory behind a function-local static; creating a wear object
 * raises an Exception when no factory is set or it returns null.
 */
#include "loadcalc/repair/plan_wear.h"

#include "platform/base/exceptions.h"

namespace {

TPlanWearFactory &Factory()
{
    static TPlanWearFactory factory;
    return factory;
}

} // namespace

void SetPlanWearFactory(TPlanWearFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<IPlanWear> CreatePlanWear()
{
    std::unique_ptr<IPlanWear> wear = Factory() ? Factory()() : nullptr;
    if (!wear)
        throw Exception(QStringLiteral("Расчет износа недоступен: модуль износа не подключен."));
    return wear;
}
