/*
 * Ties each dialog class to a name in the wear page's map through a factory. The factory runs when
 * a dialog is requested, so ContextOf reads the form's row as it stands then, not at registration.
 * The context has KeepWrite set, so OK leaves the tables alone until StoreValues is called on the
 * dialog. Names repeats the names of the Register calls; a dialog added to one list must go into
 * the other, or it stays registered after removal.
 */
#include "wear/classify/classify_register.h"

#include "framework/routines/utils.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "wear/classify/form_dmg_extent.h"
#include "wear/classify/form_dmg_sag.h"
#include "wear/page/form_damage.h"

#include <QPointer>

namespace {

// The context of the page's current wear row.
TDmgDialogContext ContextOf(TFormDamage *form, qint16 element)
{
    TDmgDialogContext context;
    context.Db = OpenDatabaseByAlias(MainDatabaseName());
    context.Key.Bridge = form->CurrentBridge();
    context.Key.Part = qint16(form->TblDmgData->FieldByName(QStringLiteral("DD_BldSup"))->AsInteger());
    context.Key.Element = element;
    const TField *stored = form->TblDmgData->FieldByName(QStringLiteral("DD_InputDamage"));
    // A null field leaves StoredWear empty, which the dialog treats differently from a stored 0:
    // with no stored wear OK is enabled at once.
    if (!stored->IsNull())
        context.StoredWear = stored->AsFloat();
    // The span of the row: its length and type from the span rows of the structure.
    const QList<QVariantList> span = context.Db->SelectRows(
        QStringLiteral("SELECT X.DE_Value, D.DD_SubElement FROM DmgExtra X, DmgData D WHERE X.DE_Bridge = ? AND "
                       "X.DE_BldSup = ? AND X.DE_Element = 185 AND X.DE_ValueNo = 1 AND D.DD_Bridge = X.DE_Bridge AND "
                       "D.DD_BldSup = X.DE_BldSup AND D.DD_Element = 185"),
        {context.Key.Bridge, context.Key.Part});
    // Without a span row the length and the type both stay 0; of several rows the first is taken.
    if (!span.isEmpty()) {
        context.SpanLength = span.first().value(0).toDouble();
        context.SpanType = span.first().value(1).toInt();
    }
    // The parameters, the element's wear and its recalculation commit together.
    context.KeepWrite = true;
    // The callback may outlive the form. QPointer turns null when the form is destroyed, where a
    // plain pointer would dangle.
    QPointer<TFormDamage> page(form);
    context.AfterSave = [page] {
        if (page && page->TblDmgExtra && page->TblDmgExtra->Active())
            page->TblDmgExtra->Refresh();
    };
    return context;
}

template<class T>
void Register(const char *name)
{
    // The template argument fixes the class inside the lambda, so it needs no captures.
    RegisterDmgDialogClass(QLatin1String(name), [](TFormDamage *form, qint16 element) -> std::unique_ptr<IDmgDialog> {
        QWidget *parent = form->WearSheet() ? form->WearSheet()->window() : nullptr;
        return std::make_unique<T>(ContextOf(form, element), parent);
    });
}

constexpr const char *Names[] = {"TFormDmgExtent",        "TFormDmgExtentLight",    "TFormDmgTypeExtent",
                                 "TFormDmgFootPath",      "TFormDmgProtect",        "TFormDmgBuildSag",
                                 "TFormDmgRailingHeight", "TFormDmgRailingSolidity"};

} // namespace

void RegisterClassificationDialogs()
{
    Register<TFormDmgExtent>("TFormDmgExtent");
    Register<TFormDmgExtentLight>("TFormDmgExtentLight");
    Register<TFormDmgTypeExtent>("TFormDmgTypeExtent");
    Register<TFormDmgFootPath>("TFormDmgFootPath");
    Register<TFormDmgProtect>("TFormDmgProtect");
    Register<TFormDmgBuildSag>("TFormDmgBuildSag");
    Register<TFormDmgRailingHeight>("TFormDmgRailingHeight");
    Register<TFormDmgRailingSolidity>("TFormDmgRailingSolidity");
}

void UnregisterClassificationDialogs()
{
    for (const char *name : Names)
        RegisterDmgDialogClass(QLatin1String(name), {});
}
