/*
 * Routes the wear page's requests to the service object in force and keeps the classification
 * dialog factories by class name. WearServices chooses the object anew on each call, so a setter's
 * change shows at the next call. The service pointers are borrowed: an object must outlive its
 * installation or be replaced first.
 */
#include "wear/page/wear_services.h"

#include "framework/routines/required_seams.h"

#include <QHash>

namespace {

IWearServices StandIns;
IWearServices *Installed = nullptr;
IWearServices *Program = nullptr;

// Built on first use, so the hook can be set even during another file's static initialisation.
TLongevityChartHook &ChartHook()
{
    static TLongevityChartHook hook;
    return hook;
}

// The lambdas read the state when they are run, not when the seams are constructed.
const TRequiredSeam ProgramServicesSeam("SetProgramWearServices", [] { return Program != nullptr; });
const TRequiredSeam ChartHookSeam("SetLongevityChartHook", [] { return bool(ChartHook()); });

QHash<QString, TDmgDialogFactory> &DialogClasses()
{
    static QHash<QString, TDmgDialogFactory> classes;
    return classes;
}

} // namespace

// The program's services (wear/dialogs, installed by app/ and checked at the start) answer every call; these
// answers of "nothing done" serve only fakes that override part of the interface.
void IWearServices::CreateWearData(TFormDamage *) {}

void IWearServices::DeleteWearData(TFormDamage *) {}

bool IWearServices::CreateNestedElements(TFormDamage *, qint16)
{
    return false;
}

void IWearServices::DeleteChildElements(TFormDamage *, QTreeWidgetItem *) {}

void IWearServices::EditExtraData(TFormDamage *) {}

// On false the caller's `chosen` keeps its value.
bool IWearServices::ChooseCharacteristic(TFormDamage *, qint16, qint16, qint16 &)
{
    return false;
}

bool IWearServices::ManualInput(TFormDamage *, const std::array<double, 7> &, double &)
{
    return false;
}

bool IWearServices::ChooseDmgFolder(TFormDamage *)
{
    return false;
}

void IWearServices::ShowLongevityChart(TFormDamage *form)
{
    // Calling an empty std::function would throw, so without a hook nothing happens.
    if (ChartHook())
        ChartHook()(form);
}

void SetLongevityChartHook(TLongevityChartHook hook)
{
    ChartHook() = std::move(hook);
}

void IWearServices::ChangeCurrentYear(TFormDamage *, int) {}

IWearServices *WearServices()
{
    if (Installed)
        return Installed;
    return Program ? Program : &StandIns;
}

void SetProgramWearServices(IWearServices *services)
{
    Program = services;
}

void SetWearServices(IWearServices *services)
{
    // Null ends the override, and WearServices falls back to Program.
    Installed = services;
}

void RegisterDmgDialogClass(const QString &className, TDmgDialogFactory factory)
{
    // A second registration under the same name replaces the first.
    if (factory)
        DialogClasses().insert(className, std::move(factory));
    else
        DialogClasses().remove(className);
}

TDmgDialogFactory FindDmgDialogClass(const QString &className)
{
    // An unknown name gives an empty factory, which the caller must test before calling.
    return DialogClasses().value(className);
}
