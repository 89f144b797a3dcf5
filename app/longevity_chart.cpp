/*
 * Flattens a wear element's longevity rows into plain values and installs the hook that shows them
 * in a modal dialog, which gets the figures through a callback.
 */
#include "app/longevity_chart.h"

#include "documents/chart/form_dmg_excel_diagram.h"
#include "platform/ui/modal.h"
#include "wear/model/damage_any.h"
#include "wear/page/form_damage.h"
#include "wear/page/wear_services.h"

#include <QPointer>
#include <QTreeWidgetItem>

bool LongevityChartData(const TDamageCalculator &element, TLongevityChartData &data)
{
    // Cleared before the query, so a false return leaves no figures of an earlier element.
    data = {};
    QList<double> header;
    QList<TDamageCalculator::TLongevityRow> rows;
    bool hasNorm = false;
    if (!element.GetLongevityData(header, rows, hasNorm))
        return false;
    data.Header = header;
    data.Rows.reserve(rows.size());
    for (const TDamageCalculator::TLongevityRow &row : std::as_const(rows)) {
        QVariantList values{row.Year, row.Actual};
        // The width follows hasNorm, not the row: with it set, a row without a norm becomes {1990,
        // 12, null}, keeping three values like its neighbours.
        if (hasNorm)
            values << (row.Norm ? QVariant(*row.Norm) : QVariant());
        data.Rows << values;
    }
    return true;
}

void InstallLongevityChart()
{
    SetLongevityChartHook([](TFormDamage *form) {
        TDamageCalculator *selected = form ? form->GetSelectedNode() : nullptr;
        if (!selected)
            return;
        // The element stays while the modal dialog runs; the guard only keeps a vanished one from being read.
        const QPointer<TDamageCalculator> element(selected);
        const QString name = selected->Node() ? selected->Node()->text(0) : QString();
        TFormDmgExcelDiagram dialog(form);
        dialog.SetDocumentCaption(QStringLiteral("График долговечности элемента\n\"%1\"").arg(name));
        // A destroyed element gives false, the same answer as one without figures.
        dialog.SetDataSource(
            [element](TLongevityChartData &data) { return element && LongevityChartData(*element, data); });
        ExecModal(&dialog);
    });
}
