#pragma once

// "Создание графика долговечности": the title of the durability chart of a wear element and Start, which
// saves the chart as a spreadsheet document where the program's .xlsx documents go and has the desktop's
// program show it. The chart's figures are asked of the caller at Start.

#include "documents/chart/longevity_chart.h"
#include "documents/print/any_print.h"

#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;

// Fills the figures of the chart; false when the wear does not change with time.
using TLongevityDataSource = std::function<bool(TLongevityChartData &data)>;

class TFormDmgExcelDiagram : public TFormAnyPrint
{
    Q_OBJECT
public:
    explicit TFormDmgExcelDiagram(QWidget *parent = nullptr);

    // Set by the caller before the dialog is shown.
    void SetDataSource(TLongevityDataSource source) { m_source = std::move(source); }
    void SetDocumentCaption(const QString &caption);

    QLabel *Label1 = nullptr;
    QPlainTextEdit *EditDocumentCaption = nullptr;

    void BtnStartClick();
    // The file of the last chart made; empty before.
    QString DocumentFile() const { return m_documentFile; }

    // No document stays open to be closed, named or counted.
    void CloseDocuments() override {}
    QString GetDocumentName() override { return {}; }
    int GetStepCount() override { return 0; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    TLongevityDataSource m_source;
    QString m_documentFile;
};
