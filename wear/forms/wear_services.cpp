#include "wear/forms/wear_services.h"

#include "framework/routines/utils.h"

#include <QHash>

namespace {

IWearServices StandIns;
IWearServices *Installed = nullptr;
IWearServices *Program = nullptr;

// Built at the first call, so a registration made during static initialisation elsewhere already
// finds it constructed.
TLongevityChartHook &ChartHook()
{
    static TLongevityChartHook hook;
    return hook;
}

QHash<QString, TDmgDialogFactory> &DialogClasses()
{
    static QHash<QString, TDmgDialogFactory> classes;
    return classes;
}

} // namespace

void IWearServices::CreateWearData(TFormDamage *)
{
    ShowUnfinishedNotice();
}

void IWearServices::DeleteWearData(TFormDamage *)
{
    ShowUnfinishedNotice();
}

bool IWearServices::CreateNestedElements(TFormDamage *, qint16)
{
    ShowUnfinishedNotice();
    return false;
}

void IWearServices::DeleteChildElements(TFormDamage *, QTreeWidgetItem *)
{
    ShowUnfinishedNotice();
}

void IWearServices::EditExtraData(TFormDamage *)
{
    ShowUnfinishedNotice();
}

bool IWearServices::ChooseCharacteristic(TFormDamage *, qint16, qint16, qint16 &)
{
    ShowUnfinishedNotice();
    return false;
}

bool IWearServices::ManualInput(TFormDamage *, const std::array<double, 7> &, double &)
{
    ShowUnfinishedNotice();
    return false;
}

bool IWearServices::ChooseDmgFolder(TFormDamage *)
{
    ShowUnfinishedNotice();
    return false;
}

void IWearServices::ShowLongevityChart(TFormDamage *form)
{
    if (ChartHook())
        ChartHook()(form);
    else
        ShowUnfinishedNotice();
}

void SetLongevityChartHook(TLongevityChartHook hook)
{
    ChartHook() = std::move(hook);
}

void IWearServices::ChangeCurrentYear(TFormDamage *, int)
{
    ShowUnfinishedNotice();
}

// Setting Installed back to null uncovers the program's object again, so a temporary replacement
// needs no copy of it.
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
    Installed = services;
}

// A second registration under the same name replaces the first; an empty factory removes the
// entry.
void RegisterDmgDialogClass(const QString &className, TDmgDialogFactory factory)
{
    if (factory)
        DialogClasses().insert(className, std::move(factory));
    else
        DialogClasses().remove(className);
}

// An unknown name gives a default-constructed factory, so callers test the result before using it.
TDmgDialogFactory FindDmgDialogClass(const QString &className)
{
    return DialogClasses().value(className);
}
