#include "documents/chart/form_dmg_excel_diagram.h"

#include "documents/excel/excel_print.h"
#include "documents/print/print_images.h"
#include "framework/dialogs/form_options.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("Создание графика долговечности");

} // namespace

TFormDmgExcelDiagram::TFormDmgExcelDiagram(QWidget *parent)
    : TFormAnyPrint(parent)
{
    setObjectName(QStringLiteral("FormDmgExcelDiagram"));
    setWindowTitle(Caption);
    setProperty("HelpContext", 60150);
    Label1 = new QLabel(QStringLiteral("Заголовок графика:"), WorkArea());
    Label1->setObjectName(QStringLiteral("Label1"));
    EditDocumentCaption = new QPlainTextEdit(WorkArea());
    EditDocumentCaption->setObjectName(QStringLiteral("EditDocumentCaption"));
    EditDocumentCaption->setTabChangesFocus(true);
    EditDocumentCaption->setFixedHeight(4 * EditDocumentCaption->fontMetrics().lineSpacing());
    Label1->setBuddy(EditDocumentCaption);
    WorkArea()->layout()->addWidget(Label1);
    WorkArea()->layout()->addWidget(EditDocumentCaption);
    static_cast<QVBoxLayout *>(WorkArea()->layout())->addStretch(1);
    SetActionText(QStringLiteral("Нажмите кнопку [Запуск] для формирования документа."));
    LabelAction->setMinimumHeight(3 * LabelAction->fontMetrics().height());
    LabelAction->setMinimumWidth(360);
    ProgressPrint->setMaximum(2);
    ProgressPrint->hide();
    BtnStart->setText(QStringLiteral("З&апуск"));
    BtnStart->setToolTip(QStringLiteral("Начать процесс формирования документа"));
    ConnectGuarded(BtnStart, &QPushButton::clicked, this, &TFormDmgExcelDiagram::BtnStartClick);
    ConnectGuarded(BtnOptions, &QPushButton::clicked, this, &TFormDmgExcelDiagram::BtnOptionsClick);
}

void TFormDmgExcelDiagram::SetDocumentCaption(const QString &caption)
{
    EditDocumentCaption->setPlainText(caption);
}

void TFormDmgExcelDiagram::showEvent(QShowEvent *event)
{
    SetDocumentKind(2);
    BtnStart->setIcon(PrintResourcePicture(QStringLiteral("RUN")));
    TFormAnyPrint::showEvent(event);
}

void TFormDmgExcelDiagram::BtnOptionsClick()
{
    ShowOptionsPage(this, opLongevity);
}

void TFormDmgExcelDiagram::SetControlsEnabled(bool enabled)
{
    EditDocumentCaption->setEnabled(enabled);
    BtnStart->setEnabled(enabled);
    BtnOptions->setEnabled(enabled);
}

void TFormDmgExcelDiagram::BtnStartClick()
{
    const TVelmarodConfig *config = GetConfig();
    const TDamageConfig *damage = config ? config->DamageConfig() : nullptr;
    const QString templatePath = damage ? damage->DmgDiagramTemplate() : QString();
    if (templatePath.isEmpty() || !QFileInfo(templatePath).isFile()) {
        ShowMessageBox(QStringLiteral("Введите в окне \"Параметры\" правильный шаблон создаваемого документа."),
                       QStringLiteral("Ошибка в задании шаблона"), MB_OK | MB_ICONINFORMATION);
        ShowOptionsPage(this, opLongevity, "DmgDiagramTemplate");
        return;
    }
    SetControlsEnabled(false);
    SetActionText(QStringLiteral("Вычисление данных для диаграммы..."));
    TLongevityChartData data;
    if (!m_source || !m_source(data) || data.Rows.isEmpty()) {
        ShowMessageBox(QStringLiteral("Износ текущего элемента не изменяется от времени"),
                       QStringLiteral("Нельзя построить график долговечности"), MB_OK | MB_ICONINFORMATION);
        done(mrCancel);
        return;
    }
    QString title = EditDocumentCaption->toPlainText();
    title.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ProgressPrint->setValue(0);
    ProgressPrint->show();
    SetRunning(true);
    SetModalResult(mrNone);
    QString path;
    try {
        // The file is named by the title on one line, as the documents of the lists are named by theirs.
        path = ExcelDocumentPath(config ? config->FolderDoc() : QString(), QString(title).replace(u'\n', u' '));
        ExportLongevityChart(title, data, templatePath, path, [this](const QString &text) { StepProgress(text); });
        SetRunning(false);
    } catch (const EAbort &) {
        SetRunning(false);
        if (parentWidget())
            parentWidget()->activateWindow();
        done(mrCancel);
        return;
    } catch (...) {
        SetRunning(false);
        ProgressPrint->hide();
        SetActionText(QStringLiteral("Не удалось создать документ Excel."));
        SetControlsEnabled(true);
        throw;
    }
    m_documentFile = path;
    ProgressPrint->setValue(0);
    ProgressPrint->hide();
    SetActionText(
        QStringLiteral("График долговечности успешно сформирован.\nФайл: %1").arg(QDir::toNativeSeparators(path)));
    SetControlsEnabled(true);
    if (!ShellOpenFile(path))
        ShowMessageBox(QStringLiteral("Документ сохранен в файле \"%1\".\n\nПрограмма для просмотра файлов .xlsx на "
                                      "компьютере не найдена.")
                           .arg(QDir::toNativeSeparators(path)),
                       Caption, MB_OK | MB_ICONINFORMATION);
}
