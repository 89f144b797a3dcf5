#include "app/object_forms_list.h"

#include "app/plan_wear_program.h"

#include "documents/excel/excel_print.h"
#include "documents/html/html_print.h"
#include "documents/print/bridge_print_data.h"
#include "framework/dialogs/form_options.h"
#include "framework/forms/editor_forms.h"
#include "loadcalc/forms/form_add_build.h"
#include "loadcalc/repair/form_repair_plan.h"
#include "loadcalc/repair/levels_repair_plan.h"
#include "passport/bridge/form_bridge.h"
#include "passport/bridge/levels_bridge.h"
#include "passport/database/form_database_contents.h"
#include "passport/database/form_tasks.h"
#include "passport/database/levels_tasks.h"
#include "passport/main/form_any_open.h"
#include "passport/main/object_forms.h"
#include "passport/reference/form_reference.h"
#include "passport/reference/levels_reference.h"
#include "passport/roads/form_way.h"
#include "passport/roads/levels_way.h"
#include "platform/ui/modal.h"
#include "wear/dialogs/options_wear.h"
#include "wear/dialogs/wear_commands.h"
#include "wear/forms/form_damage.h"

void RegisterVelmarodObjectForms()
{
    // One RegisterObjectForm per form that is built, in any order (the browser
    // creates them in the order of TObjectFormKind).
    RegisterObjectForm({TObjectFormKind::DatabaseContents,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormDatabaseContents(browser); },
                        [](TFormAnyObj *form, TMyTreeView *tree) -> TPass_Any * {
                            return static_cast<TFormDatabaseContents *>(form)->CreateTreeRoot(tree);
                        }});
    RegisterObjectForm(
        {TObjectFormKind::Tasks, [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormTasks(browser); }, {}});
    RegisterObjectForm(
        {TObjectFormKind::Way, [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormWay(browser); }, {}});
    RegisterWayLevels();
    RegisterObjectForm({TObjectFormKind::Bridge,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormBridge(browser); },
                        {}});
    RegisterBridgeLevels();
    RegisterObjectForm({TObjectFormKind::Regions,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormRegions(browser); },
                        {}});
    RegisterObjectForm({TObjectFormKind::Owners,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormOwners(browser); },
                        {}});
    RegisterReferenceLevels();
    // The tasks folder and the reports stay out of the tree until their forms are registered.
    RegisterTaskLevels();
    TFormBridge::SetPrintPassportDialog(ShowPrintPassport);
    RegisterObjectForm({TObjectFormKind::Damage,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormDamage(browser); },
                        {}});
    SetProgramWearServices(ProgramWearServices());
    // The options dialog: the main window's with its rules, the field-list editors' on the page "Форма"; its
    // page "Износ" reaches the wear page.
    static TOptionsWearPage optionsWearPage;
    SetOptionsWearPage(&optionsWearPage);
    TFormAnyOpen::SetOptionsDialog([](QWidget *owner) {
        const auto *browser = qobject_cast<TFormAnyOpen *>(owner);
        TFormAnyObj *view = browser ? browser->GetViewForm() : nullptr;
        return ShowOptionsDialog(owner, view && view->HasPendingChanges());
    });
    SetEditorOptionsDialog([](QWidget *parent) { return ShowOptionsPage(parent, opForm); });
    SetPlanWearFactory([] { return CreateProgramPlanWear(FormDamage()); });
    // The repair plans: their form and the levels of "Планирование ремонта".
    RegisterObjectForm({TObjectFormKind::RepairPlan,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormRepairPlan(browser); },
                        {}});
    RegisterRepairPlanLevels();
    // The browser's bridge-list commands go through the bridge form, which knows the lists.
    TFormAnyOpen::SetAddBridgesDialog([](TFormAnyOpen *browser, int kind, qint32 id) -> qint32 {
        TFormBridge *form = FormBridge();
        return form ? form->AddBridgesToList(browser, kind, id) : -1;
    });
    TFormAnyOpen::SetListViewsRefresh([](TFormAnyOpen *browser, qint32 listNo, bool reopen) {
        if (TFormBridge *form = FormBridge())
            form->BridgeListChanged(listNo, reopen, browser->GetViewKind());
    });
    TGridPrintDialogs printDialogs;
    printDialogs.Excel = [](QWidget *owner, TDBGridEh *grid, const QString &caption, int listKind) {
        TFormExcelPrint dialog(owner);
        dialog.SetGrid(grid);
        dialog.SetDocumentCaption(caption);
        dialog.SetListKind(listKind);
        ExecModal(&dialog);
    };
    printDialogs.Html = [](QWidget *owner, TDBGridEh *grid, const QString &caption, int listKind) {
        TFormHtmlPrint dialog(owner);
        dialog.SetGrid(grid);
        dialog.SetDocumentCaption(caption);
        dialog.SetListKind(listKind);
        ExecModal(&dialog);
    };
    printDialogs.HtmlFile = [](QWidget *owner, const QString &fileName) {
        TFormHtmlPrint dialog(owner);
        dialog.MakeDocument(fileName);
        ExecModal(&dialog);
    };
    SetGridPrintDialogs(std::move(printDialogs));
    TFormBridge::SetAddBuildDialog(
        [](QWidget *parent, qint32 buildingNo) { return ExecAddBuildDialog(parent, buildingNo); });
}
