#include "app/object_forms_list.h"

#include "app/longevity_chart.h"
#include "app/plan_wear_program.h"

#include "documents/excel/excel_print.h"
#include "documents/html/html_print.h"
#include "documents/print/bridge_print_data.h"
#include "documents/reports/form_report.h"
#include "documents/reports/report_file_type.h"
#include "framework/dialogs/form_options.h"
#include "framework/forms/editor_forms.h"
#include "loadcalc/adddata_dialog/form_add_build.h"
#include "loadcalc/passage/form_pass_load.h"
#include "loadcalc/repair/form_repair_plan.h"
#include "loadcalc/repair/levels_repair_plan.h"
#include "passport/bridge/bridge_services.h"
#include "passport/bridge/form_buffer_defect.h"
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
#include "wear/classify/classify_register.h"
#include "wear/dialogs/options_wear.h"
#include "wear/dialogs/wear_commands.h"
#include "wear/page/form_damage.h"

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
    RegisterObjectForm(
        {TObjectFormKind::Bridge, [](IObjectBrowser *browser) { return CreateBridgeForm(browser); }, {}});
    RegisterBridgeLevels();
    // The form buffer of the passport pages: the defects with their parameters, the road kind of the general data.
    RegisterBridgeBufferKinds();
    RegisterObjectForm({TObjectFormKind::Regions,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormRegions(browser); },
                        {}});
    RegisterObjectForm({TObjectFormKind::Owners,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormOwners(browser); },
                        {}});
    RegisterReferenceLevels();
    // The tasks folder and the reports stay out of the tree until their forms are registered.
    RegisterTaskLevels();
    IBridgeServices::SetPrintPassportDialog(ShowPrintPassport);
    // The load-passage calculations (levels 16 and 17) in the tasks folder.
    RegisterObjectForm({TObjectFormKind::PassLoad,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormPassLoad(browser); },
                        {}});
    IBridgeServices::SetListOwnerGoto(
        IBridgeServices::ListOfLoadPassage, [](IBridgeServices *bridges, qint32 owner, qint32 bridge) {
            if (auto *form = dynamic_cast<TFormPassLoad *>(FormOfLevel(bridges->AsObjectForm(), lcPassLoad)))
                form->GotoCalculation(owner, bridge);
        });
    RegisterObjectForm({TObjectFormKind::Damage,
                        [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFormDamage(browser); },
                        {}});
    SetProgramWearServices(ProgramWearServices());
    InstallLongevityChart();
    // The classification dialogs of the wear input, found by their class names.
    RegisterClassificationDialogs();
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
        IBridgeServices *form = BridgeServices();
        return form ? form->AddBridgesToList(browser, kind, id) : -1;
    });
    TFormAnyOpen::SetListViewsRefresh([](TFormAnyOpen *browser, qint32 listNo, bool reopen) {
        if (IBridgeServices *form = BridgeServices())
            form->BridgeListChanged(listNo, reopen, browser->GetViewKind());
        if (auto *passLoad = dynamic_cast<TFormPassLoad *>(browser->ObjectForm(TObjectFormKind::PassLoad)))
            passLoad->BridgeListChanged(listNo);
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
    // The user reports; the desktop learns the report file type once, when the program's forms are made.
    RegisterObjectForm({TObjectFormKind::Report,
                        [](IObjectBrowser *browser) -> TFormAnyObj * {
                            static const bool registered = (RegisterReportFileType(), true);
                            Q_UNUSED(registered);
                            return new TFormReport(browser);
                        },
                        {}});
    IBridgeServices::SetAddBuildDialog(
        [](QWidget *parent, qint32 buildingNo) { return ExecAddBuildDialog(parent, buildingNo); });
}
