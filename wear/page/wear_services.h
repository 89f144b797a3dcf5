#pragma once

// What the wear page asks of the wear dialogs and calculations that stand beside it: creation and
// deletion of wear data, recommendations, the element and manual-input dialogs, the span and support
// data, the options dialog and the durability chart. The program installs its own at the start (checked
// there); the base answers "nothing done", for fakes that override part of it.
//
// The classification dialogs are found by their registered class name ("TFormDmg" + the dialog's name of
// "$DmgForm"), registered by the program.

#include "platform/base/exceptions.h"

#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>

class QDialog;
class QTreeWidgetItem;
class TFormDamage;

class IWearServices
{
public:
    virtual ~IWearServices() = default;

    // The create and delete commands of the page for the selected element (structure, span, support).
    virtual void CreateWearData(TFormDamage *form);
    virtual void DeleteWearData(TFormDamage *form);
    // The nested elements of an element whose input method became 4; true when they were made.
    virtual bool CreateNestedElements(TFormDamage *form, qint16 element);
    // Removes the nested elements of the node with their data.
    virtual void DeleteChildElements(TFormDamage *form, QTreeWidgetItem *node);
    // "Дополнительные данные" of the selected element (span, support or structure).
    virtual void EditExtraData(TFormDamage *form);

    // The characteristic dialog for the element: true and the chosen code on OK.
    virtual bool ChooseCharacteristic(TFormDamage *form, qint16 element, qint16 current, qint16 &chosen);
    // The manual-input dialog over the seven levels (-1 where a level is unknown): true and the value on OK.
    virtual bool ManualInput(TFormDamage *form, const std::array<double, 7> &levels, double &value);
    // The options dialog on its wear tab with the focus on the damage-files folder; false when cancelled.
    virtual bool ChooseDmgFolder(TFormDamage *form);
    // The durability chart of the selected element.
    virtual void ShowLongevityChart(TFormDamage *form);
    // The change of the current year of the wear module.
    virtual void ChangeCurrentYear(TFormDamage *form, int year);
};

// The program's durability chart, which ShowLongevityChart opens (the chart is made beside the wear layer, so
// the program connects it).
using TLongevityChartHook = std::function<void(TFormDamage *form)>;
void SetLongevityChartHook(TLongevityChartHook hook);

// The services the page uses: those set, else the program's, else the base answers. The page owns none of them.
IWearServices *WearServices();
void SetWearServices(IWearServices *services);
// The program's own services, which stand whenever none are set.
void SetProgramWearServices(IWearServices *services);

// ---- Classification dialogs ----

// Why a classification file could not be read; the page's message follows the kind.
enum class TDmgFileErrorKind
{
    FileMissing,
    FolderInvalid,
    Malformed,
};

class EDmgFileError : public Exception
{
public:
    EDmgFileError(TDmgFileErrorKind kind, const QString &message)
        : Exception(message)
        , m_kind(kind)
    {}
    TDmgFileErrorKind Kind() const noexcept { return m_kind; }

private:
    TDmgFileErrorKind m_kind;
};

// A classification dialog of an element, modal over the page.
class IDmgDialog
{
public:
    virtual ~IDmgDialog() = default;
    // Reads the file; EDmgFileError when it cannot.
    virtual void SetDmgFileName(const QString &path) = 0;
    virtual QDialog *Dialog() = 0;
    // The wear the dialog gives (kind 1: the element's wear).
    virtual double GetDamage(int kind) = 0;
    // Writes the values OK kept, inside the page's transaction that also stores the element's wear; nothing for
    // a dialog that wrote them itself.
    virtual void StoreValues() {}
    // The row height of its table; 0 when it does not report one.
    virtual int RowLines() const { return 0; }
    virtual void SetRowLines(int kind, int lines) {}
};

using TDmgDialogFactory = std::function<std::unique_ptr<IDmgDialog>(TFormDamage *form, qint16 element)>;
// Registers (or with an empty factory removes) the dialog class of the name.
void RegisterDmgDialogClass(const QString &className, TDmgDialogFactory factory);
TDmgDialogFactory FindDmgDialogClass(const QString &className);
