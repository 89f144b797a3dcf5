/*
 * Exports a list's grid to an .xlsx document from a dialog and names the files such documents are
 * saved under. Start opens the template first, takes a snapshot of the grid, works out the
 * grouping columns, and then exports and saves inside RunDocument. The resulting counts, the time
 * taken and any rows or columns that did not fit go into the closing message. ExcelDocumentPath
 * also serves the durability chart dialog.
 */
#include "documents/excel/excel_print.h"

#include "documents/excel/grid_excel.h"
#include "documents/excel/grid_snapshot.h"
#include "documents/print/passport_print_data.h"
#include "framework/dialogs/form_options.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/excel_property.h"
#include "platform/office/excel_report.h"
#include "platform/office/private_output.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QString Caption = QStringLiteral("Создание документа Excel");

// Inserts no-break spaces from the right, so positions still to be visited do not shift: 1234567
// becomes 1234 567, then 1 234 567. Three digits or fewer stay as they are.
QString Thousands(qint64 value)
{
    QString digits = QString::number(value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u'\u00A0');
    return digits;
}

} // namespace

// Turns a title into a path not yet taken. "Мост 1/2.XLS" loses its extension and its slash,
// giving "Мост 1_2.xlsx", or "Мост 1_2 (2).xlsx" when that exists. Nothing is created here, so the
// name is not reserved until the caller saves.
QString ExcelDocumentPath(const QString &folderDoc, const QString &title)
{
    QString name = title.trimmed();
    // Only one extension is removed: "a.xls.xlsx" becomes "a.xls" and is saved as "a.xls.xlsx"
    // again.
    for (const QString &extension : {QStringLiteral(".xlsx"), QStringLiteral(".xls")})
        if (name.endsWith(extension, Qt::CaseInsensitive)) {
            name.chop(extension.size());
            break;
        }
    for (QChar &c : name)
        if (c == u'/' || c.unicode() < 32 || c.unicode() == 127)
            c = u'_';
    // A blank name would give a file with no visible title, and the dot names stand for folders.
    if (name.trimmed().isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("Документ");
    // The "x" is a throwaway title: only the folder of the returned path is used.
    const QString folder = QFileInfo(PassportDocumentPath(folderDoc, QStringLiteral("x"))).path();
    QString path = QDir(folder).filePath(name + QStringLiteral(".xlsx"));
    // exists() follows a link and is false when its target is gone, so links are tested
    // separately; otherwise a broken link's name would count as free.
    for (int n = 2; QFileInfo(path).exists() || QFileInfo(path).isSymLink(); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 (%2).xlsx").arg(name).arg(n));
    return path;
}

TFormExcelPrint::TFormExcelPrint(QWidget *parent)
    : TFormAnyPrint(parent)
{
    setObjectName(QStringLiteral("FormExcelPrint"));
    setWindowTitle(Caption);
    setProperty("HelpContext", 10480);
    EditDocumentCaption = new QLineEdit(WorkArea());
    EditDocumentCaption->setProperty("HelpContext", 10445);
    // Room for the document's figures and its file.
    Label1 = AddCaptionArea(QStringLiteral("Заголовок создаваемого документа:"), EditDocumentCaption, 5, opExcel);
    // A virtual call from a constructor runs this class's version, so a subclass with another step
    // count would have to set the maximum itself.
    ProgressPrint->setMaximum(GetStepCount());
    ConnectGuarded(BtnStart, &QPushButton::clicked, this, &TFormExcelPrint::BtnStartClick);
}

void TFormExcelPrint::SetDocumentCaption(const QString &caption)
{
    EditDocumentCaption->setText(caption);
}

void TFormExcelPrint::showEvent(QShowEvent *event)
{
    ShowSpreadsheetKind();
    TFormAnyPrint::showEvent(event);
}

// The reason is added to the message before the options page opens at the template field, so the
// user knows what to correct there.
void TFormExcelPrint::BadTemplate(const QString &why)
{
    ShowMessageBox(QStringLiteral("Введите в окне \"Параметры\" правильный шаблон создаваемого документа.\n\n") + why,
                   QStringLiteral("Ошибка в задании шаблона"), MB_OK | MB_ICONINFORMATION);
    ShowOptionsPage(this, opExcel, "Template");
}

void TFormExcelPrint::BtnStartClick()
{
    const TVelmarodConfig *config = GetConfig();
    // A local copy of the settings; without a configuration it keeps its default values.
    TExcelProperty settings;
    if (config)
        settings.Assign(*config->ExcelProperty());
    TExcelReport report;
    try {
        // Opened while the controls are still enabled, so a bad template leads to the options page
        // and Start can be pressed again. Only EOfficeError is handled here; other exceptions
        // leave the method.
        report.Create(settings.Template());
    } catch (const EOfficeError &error) {
        BadTemplate(error.Message());
        return;
    }
    // The export works from this snapshot, and the group columns are found in the same one, so
    // their indexes agree with the exported columns.
    const TGridSnapshot snapshot = SnapshotGrid(m_grid);
    // The road list groups nothing by road, the region list nothing by region.
    const std::vector<int> groups = GridGroupColumns(snapshot, settings.GroupByWay() && m_listKind != 1,
                                                     settings.GroupByRegion() && m_listKind != 10);
    const QString title = EditDocumentCaption->text();

    SetCaptionControlsEnabled(false);
    QElapsedTimer timer;
    timer.start();
    TGridExcelResult result;
    QString path;
    const auto make = [&] {
        StepProgress(QStringLiteral("Подключение к Excel..."));
        result = ExportGridToExcel(
            snapshot, report, settings, title, [this](const QString &text) { StepProgress(text); }, groups);
        // The free name is looked up after the export, just before saving, which leaves little
        // time for another file to take it.
        path = ExcelDocumentPath(config ? config->FolderDoc() : QString(), title);
        EnsureDocumentFolder(QFileInfo(path).absolutePath());
        report.SaveAs(path);
    };
    if (!RunDocument(make, QStringLiteral("Не удалось создать документ Excel.")))
        return;
    m_documentFile = path;
    // The path is filled in last, so a percent sign followed by a digit in its name is not taken
    // for a placeholder. The time covers export and saving: 1234 ms is shown as 1.234.
    QString text = QStringLiteral("Документ Excel успешно сформирован.\n"
                                  "Столбцов: %1, строк: %2, символов: %3; время создания: %4 сек.\n"
                                  "Файл: %5")
                       .arg(result.Columns)
                       .arg(Thousands(result.LastRow), Thousands(result.Characters))
                       .arg(Format(QStringLiteral("%4.3f"), {double(timer.elapsed()) / 1000.0}))
                       .arg(QDir::toNativeSeparators(path));
    // Each notice is formatted on its own and then appended, which keeps later arg calls away from
    // the path already in the text.
    if (result.CutRows > 0)
        text += QStringLiteral("\nНе вошли строки: %1 (на листе не больше %2 строк).")
                    .arg(Thousands(result.CutRows), Thousands(XlsxMaxRows));
    if (result.CutColumns > 0)
        text += QStringLiteral("\nНе вошли столбцы: %1 (на листе не больше %2 столбцов).")
                    .arg(result.CutColumns)
                    .arg(Thousands(XlsxMaxColumns));
    SetActionText(text);
    ShowDocumentFile(path);
}
