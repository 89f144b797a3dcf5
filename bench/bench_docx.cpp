// Making the passport documents of the richest demonstration bridge (all eight forms from the built
// templates, filled from the bridge form, saved) against the office converting the same eight documents to
// PDF in one start. The making runs with the office hidden, so it counts no pages; the conversion is what a
// run with the office adds on top.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "documents/print/bridge_print_data.h"
#include "documents/print/form_print_brd.h"
#include "framework/controls/my_tree_view.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "platform/base/app_title.h"
#include "platform/db/database.h"
#include "platform/office/office_renderer.h"
#include "platform/registry/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include "median_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Declared before g_run, so static destruction removes the folder only after the run that works in
// it.
std::unique_ptr<QTemporaryDir> g_home;
std::unique_ptr<TVelmarodRun> g_run;
// Paths from the latest making pass. BM_ConvertDocuments reads them, so it depends on
// BM_MakeDocuments having run first.
QStringList g_documents;

TFormBridge *Form()
{
    return FormBridge();
}

// Returns false when the home cannot be made, the run does not start, or the bridge form is
// missing or has no built pages.
bool StartOnRichestBridge()
{
    g_home = std::make_unique<QTemporaryDir>();
    if (MakeDemoHome(g_home->path()).isEmpty())
        return false;
    g_run = std::make_unique<TVelmarodRun>();
    if (!g_run->Start())
        return false;
    // The working database opens from the event loop after the window is up.
    QElapsedTimer wait;
    wait.start();
    // Pumps events until the tree has a current item, for at most 10 seconds. A timeout is not
    // reported here; the return value still rests on the form check at the end.
    while (!g_run->Main()->Tree->currentItem() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    TVelmarodConfig *config = GetConfig();
    config->SetFolderDot(QStringLiteral(VELMAROD_TEMPLATE_DIR));
    // Keeps the output inside the temporary home, so the documents are deleted with it.
    config->SetFolderDoc(g_home->filePath(QStringLiteral("docs")));
    // 255 has its eight low bits set; BM_MakeDocuments checks that the dialog then lists
    // PassportFormCount forms.
    config->SetPrintForms(255);
    // Richness is the sum of three row counts: 4 defects, 2 documents and 3 objects give 9. Ties
    // go to the lowest Brd_No, so repeated runs choose the same bridge.
    const qint32 bridge =
        ModuleDatabase()
            ->DbVelmarod()
            ->SelectValue(QStringLiteral("SELECT Brd_No FROM Bridge ORDER BY "
                                         "(SELECT COUNT(*) FROM Defect WHERE Def_BrdNo = Brd_No) + "
                                         "(SELECT COUNT(*) FROM Document WHERE Doc_Bridge = Brd_No) + "
                                         "(SELECT COUNT(*) FROM BrdObj WHERE Obj_Bridge = Brd_No) DESC, "
                                         "Brd_No LIMIT 1"),
                          {})
            .toInt();
    g_run->Main()->GotoBridge(bridge);
    return Form() && Form()->PagesBuilt();
}

void BM_MakeDocuments(benchmark::State &state)
{
    // A path inside the home where no program is placed hides the office. The setting is global,
    // so it is put back after the loop, which a failed pass also reaches through break.
    TOfficeRenderer::SetOfficeProgram(g_home->filePath(QStringLiteral("no-office")));
    for (auto _ : state) {
        TBridgePrintData data(Form());
        TFormPrintBrd dialog(nullptr, &data);
        // The state is checked right after the click with no event loop between, so the making has
        // to finish within this call.
        dialog.BtnStart->click();
        if (dialog.RunState() != TFormWordPrint::rsDone || dialog.ListedForms().size() != PassportFormCount) {
            state.SkipWithError("the documents were not made");
            break;
        }
        // Without clearing, the paths would pile up over the passes and the office would convert
        // the same files repeatedly.
        g_documents.clear();
        for (int form : dialog.ListedForms())
            g_documents << TFormPrintBrd::DocumentPath(form);
    }
    TOfficeRenderer::SetOfficeProgram(QString());
}

void BM_ConvertDocuments(benchmark::State &state)
{
    // Made once outside the loop, so creating and removing the folder is not timed.
    QTemporaryDir out;
    for (auto _ : state) {
        // A new renderer for each pass puts its construction and destruction into the measured
        // time.
        TOfficeRenderer renderer;
        try {
            renderer.ConvertToPdf(g_documents, out.path());
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            break;
        }
    }
}

// Registered ahead of the conversion because benchmarks run in registration order and this one
// fills g_documents.
BENCHMARK(BM_MakeDocuments)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ConvertDocuments)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform when the application object is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    QStringList asked;
    // Answers each message box with OK so that none waits for a user, and keeps its text. The
    // lambda refers to the local list, hence the answerer is removed before main returns.
    SetMessageBoxAnswerer([&asked](const QString &text, const QString &, unsigned) {
        asked << text;
        return IDOK;
    });
    if (TOfficeRenderer::OfficeProgram().isEmpty()) {
        std::printf("docx skipped: soffice is not on the PATH (libreoffice-writer-nogui is not installed)\n");
        return 0;
    }
    RegisterVelmarodObjectForms();
    if (!StartOnRichestBridge()) {
        std::fprintf(stderr, "bench_docx: the demonstration passport did not open\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Ended while the application and the answerer still exist, so messages raised during shutdown
    // are collected too.
    g_run.reset();
    SetMessageBoxAnswerer({});
    // Goes to stderr, leaving stdout to the results.
    if (!asked.isEmpty())
        std::fprintf(stderr, "bench_docx: %s\n", qPrintable(asked.join(u'\n')));
    std::printf("ratio docx %.3f\n", reporter.Ratio("BM_MakeDocuments", "BM_ConvertDocuments"));
    return 0;
}
