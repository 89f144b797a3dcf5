/*
 * Runs the dialog that turns a wear element's figures into a durability chart saved as an .xlsx
 * document. Start checks the template, asks the data source for the figures, then picks a free
 * file name and calls ExportLongevityChart inside RunDocument. The source has to be set before
 * Start is pressed, and the file is remembered and shown only after that run succeeds.
 */
#include "documents/chart/form_dmg_excel_diagram.h"

#include "documents/excel/excel_print.h"
#include "framework/dialogs/form_options.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QString Caption = QStringLiteral("Создание графика долговечности");

} // namespace

TFormDmgExcelDiagram::TFormDmgExcelDiagram(QWidget *parent)
    : TFormAnyPrint(parent)
{
    setObjectName(QStringLiteral("FormDmgExcelDiagram"));
    setWindowTitle(Caption);
    setProperty("HelpContext", 60150);
    EditDocumentCaption = new QPlainTextEdit(WorkArea());
    // Tab leaves the multi-line field for the next control instead of typing a tab character into
    // the title.
    EditDocumentCaption->setTabChangesFocus(true);
    EditDocumentCaption->setFixedHeight(4 * EditDocumentCaption->fontMetrics().lineSpacing());
    Label1 = AddCaptionArea(QStringLiteral("Заголовок графика:"), EditDocumentCaption, 3, opLongevity);
    // ExportLongevityChart reports two stages, each passed on as one StepProgress call.
    // GetStepCount returns 0 for this dialog, so the maximum is set by hand and must follow the
    // number of stages.
    ProgressPrint->setMaximum(2);
    BtnStart->setText(QStringLiteral("З&апуск"));
    ConnectGuarded(BtnStart, &QPushButton::clicked, this, &TFormDmgExcelDiagram::BtnStartClick);
}

void TFormDmgExcelDiagram::SetDocumentCaption(const QString &caption)
{
    EditDocumentCaption->setPlainText(caption);
}

void TFormDmgExcelDiagram::showEvent(QShowEvent *event)
{
    ShowSpreadsheetKind();
    TFormAnyPrint::showEvent(event);
}

void TFormDmgExcelDiagram::BtnStartClick()
{
    const TVelmarodConfig *config = GetConfig();
    const TDamageConfig *damage = config ? config->DamageConfig() : nullptr;
    const QString templatePath = damage ? damage->DmgDiagramTemplate() : QString();
    // Checked before the controls are disabled, so the user can correct the setting and press
    // Start again. A missing configuration leaves the path empty and ends here too.
    if (templatePath.isEmpty() || !QFileInfo(templatePath).isFile()) {
        ShowMessageBox(QStringLiteral("Введите в окне \"Параметры\" правильный шаблон создаваемого документа."),
                       QStringLiteral("Ошибка в задании шаблона"), MB_OK | MB_ICONINFORMATION);
        ShowOptionsPage(this, opLongevity, "DmgDiagramTemplate");
        return;
    }
    SetCaptionControlsEnabled(false);
    SetActionText(QStringLiteral("Вычисление данных для диаграммы..."));
    TLongevityChartData data;
    // An unset source, a false result and an empty row list all close the dialog with mrCancel;
    // BuildLongevityWorkbook would throw on empty rows.
    if (!m_source || !m_source(data) || data.Rows.isEmpty()) {
        ShowMessageBox(QStringLiteral("Износ текущего элемента не изменяется от времени"),
                       QStringLiteral("Нельзя построить график долговечности"), MB_OK | MB_ICONINFORMATION);
        done(mrCancel);
        return;
    }
    QString title = EditDocumentCaption->toPlainText();
    title.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString path;
    // Captures by reference: the path chosen inside is read below once RunDocument has returned
    // true.
    const auto make = [&] {
        // The file is named by the title on one line, as the documents of the lists are named by theirs.
        path = ExcelDocumentPath(config ? config->FolderDoc() : QString(), QString(title).replace(u'\n', u' '));
        ExportLongevityChart(title, data, templatePath, path, [this](const QString &text) { StepProgress(text); });
    };
    if (!RunDocument(make, QStringLiteral("Не удалось создать документ Excel.")))
        return;
    // A failed run has returned above, so DocumentFile still names the previous chart.
    m_documentFile = path;
    SetActionText(
        QStringLiteral("График долговечности успешно сформирован.\nФайл: %1").arg(QDir::toNativeSeparators(path)));
    SetCaptionControlsEnabled(true);
    ShowDocumentFile(path);
}
