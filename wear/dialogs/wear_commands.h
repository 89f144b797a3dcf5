#pragma once

// The wear page's commands that open the wear dialogs: creation of the structure's element set, of a span
// and of a support, their editing, the deletion of wear data, the nested elements of an element and the
// characteristic dialog. The program installs one TWearServices for the run (SetWearServices); it keeps the
// classifier it reads on first need.

#include "wear/dialogs/element_set.h"
#include "wear/page/wear_services.h"

#include <optional>

class TFormDamage;

class TWearServices : public IWearServices
{
public:
    void CreateWearData(TFormDamage *form) override;
    void DeleteWearData(TFormDamage *form) override;
    bool CreateNestedElements(TFormDamage *form, qint16 element) override;
    void DeleteChildElements(TFormDamage *form, QTreeWidgetItem *node) override;
    void EditExtraData(TFormDamage *form) override;
    bool ChooseCharacteristic(TFormDamage *form, qint16 element, qint16 current, qint16 &chosen) override;
    // "Ручной ввод износа" over the levels the page offers (-1: not offered); level 7 is the typed value.
    bool ManualInput(TFormDamage *form, const std::array<double, 7> &levels, double &value) override;
    // The year change over every structure with its dialog; nothing changes when it is cancelled.
    void ChangeCurrentYear(TFormDamage *form, int year) override;
    // The options dialog on its page "Износ"; true when closed with OK.
    bool ChooseDmgFolder(TFormDamage *form) override;

    // The classifier of the system database, read once.
    const TDmgCatalog &Catalog(TFormDamage *form);
    // The classifier is read again at the next need (another system database).
    void ForgetCatalog() { m_catalog.reset(); }

private:
    void CreateSpan(TFormDamage *form);
    void CreateSupport(TFormDamage *form);
    void EditSpan(TFormDamage *form);
    void EditSupport(TFormDamage *form);
    void InsertSet(TFormDamage *form, qint16 bldSup, const QList<TElementSetRow> &rows);
    // The regulation factors of the current wear row's regulation structure; programStarted: right after its
    // nested elements were made, without Cancel.
    void EditRegulation(TFormDamage *form, bool programStarted);

    std::optional<TDmgCatalog> m_catalog;
};

// The program's wear services.
TWearServices *ProgramWearServices();
