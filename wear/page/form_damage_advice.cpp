// The wear page's advice: the recommendations of an element for its wear, the control of a derived wear
// function, the help on the selected element and whether it has a longevity curve.

#include "wear/page/form_damage.h"

#include "framework/field_editor/db_inp_list_box.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "wear/page/wear_advice.h"

namespace {

// Shared by the check of a derived wear function and by the help text, so both give the same
// explanation for a missing function.
const QString NoFunctionText = QStringLiteral("По введенным данным нельзя вычислить параметры функции износа.\r\n\r\n"
                                              "Износ текущего элемента не будет зависеть от времени.");

// Chooses only the wording of the help for calculation method 2: these elements are described as
// taking the largest wear of their criteria, the others as a weighted sum of nested elements.
// Nothing is calculated from it here.
bool TakesMaximum(int element)
{
    return element == 130 || element == 150 || element == 185 || element == 4001;
}

} // namespace

// The limits are upper bounds that belong to their own zone, and the first match wins, so they
// must come in ascending order. With limits 20, 40 and 60, a wear of 20 gives zone 1, 20.1 gives
// zone 2 and 61 gives zone 4.
int WearZone(double wear, double u1, double u2, double u3)
{
    if (wear <= u1)
        return 1;
    if (wear <= u2)
        return 2;
    if (wear <= u3)
        return 3;
    return 4;
}

// Keeps a record's lines from repeating one text. Starting from -1, a first line in zone 2 returns
// the text and remembers 2; a second line in zone 2 then returns the ditto mark, while one in zone
// 3 returns its own text.
QString RecommendationLine(const QString &recommendation, int zone, int &lastZone)
{
    // With no text, the remembered zone is dropped as well, so the next line is written out in
    // full instead of putting a ditto mark under a blank.
    if (recommendation.isEmpty()) {
        lastZone = -1;
        return {};
    }
    if (lastZone == -1) {
        lastZone = zone;
        return recommendation;
    }
    return zone == lastZone ? QStringLiteral("-//-") : recommendation;
}

// Goes from the element to its recommendation group, then from group and zone to the text. The
// zone limits come from the selected node and not from elementKey, so the selection must already
// stand on the element being described. Without a selection the text is empty and lastZone stays
// as it was.
bool TFormDamage::GetRecommendation(qint16 elementKey, double wear, QString &text, int &lastZone)
{
    text.clear();
    const TDamageCalculator *node = GetSelectedNode();
    if (!node)
        return false;
    const int zone = WearZone(wear, node->U1, node->U2, node->U3);
    TDatabase *system = OpenDatabaseByAlias(QStringLiteral("PSystemDB"));
    // A null group skips the second query; the empty text then passes through RecommendationLine,
    // which resets lastZone.
    const QVariant group =
        system->SelectValue(QStringLiteral("SELECT Recommendation FROM \"$DmgElem\" WHERE ID = ?"), {elementKey});
    QString recommendation;
    if (!group.isNull())
        recommendation = system
                             ->SelectValue(QStringLiteral("SELECT DR_Recommendation FROM \"$DmgRcmm\" WHERE DR_No = ? "
                                                          "AND DR_Zone = ?"),
                                           {group.toInt(), zone})
                             .toString();
    text = RecommendationLine(recommendation, zone, lastZone);
    return !text.isEmpty();
}

// Only informs: neither the row nor the node is changed. Nodes with a ChangeMode other than 1, or
// a NormLevel of 0 or 1, are passed over silently.
void TFormDamage::CheckWearFunction()
{
    const TDamageCalculator *node = GetSelectedNode();
    if (!node || node->ChangeMode != 1 || node->NormLevel <= 1)
        return;
    const QString caption = QStringLiteral("Контроль вычисленных данных");
    const TField *lambda = TblDmgData->FieldByName(QStringLiteral("DD_Lambda"));
    // The negated comparison catches zero, negative values and NaN together; the null test comes
    // first so that an unset field is never judged by its number.
    if (lambda->IsNull() || !(lambda->AsFloat() > 0)) {
        ShowMessageBox(NoFunctionText, caption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const double value = lambda->AsFloat();
    const TWearLimits limits = WearLimits();
    const auto tell = [&](const QString &relation, double limit) {
        ShowMessageBox(Format(QStringLiteral("Вычисленное фактическое значение показателя функции износа (%s) %s "
                                             "ограничения (%s), заданного на вкладке \"Износ\" окна \"Параметры\"."),
                              {FormatFixedTrimmed(5, value), relation, FloatToStr(limit)}),
                       caption, MB_OK | MB_ICONINFORMATION);
    };
    // The limits themselves are accepted: with limits 0.5 and 2, a value of 2 gives no message and
    // 2.1 is told as too large.
    if (value > limits.MaxIndex)
        tell(QStringLiteral("больше"), limits.MaxIndex);
    else if (value < limits.MinIndex)
        tell(QStringLiteral("меньше"), limits.MinIndex);
}

// The calculation method decides first, then ChangeMode, then NormLevel. The list of editable
// fields is assembled separately for each outcome, so a change in what the input form lets the
// user edit has to be repeated here.
QString TFormDamage::ElementHelpText()
{
    const TDamageCalculator *node = GetSelectedNode();
    if (!node)
        return {};
    // The second line of the list is the characteristic; while it takes edits it is one of the fields.
    const QString editable = DBInpElementDamage->LineCount() > 1 && !DBInpElementDamage->IsLineDisabled(1)
                                 ? QStringLiteral("\r\n  • Характеристика элемента")
                                 : QString();
    const QString yearsAndWear = QStringLiteral("\r\n  • Способ ввода износа\r\n  • Год начала износа\r\n  • Год "
                                                "ввода износа\r\n  • Вводимый износ\r\n  • Зависимость от времени");
    const bool noLambda = TblDmgData->FieldByName(QStringLiteral("DD_Lambda"))->IsNull();
    // Methods 1 and 2 return a finished text; any other method goes on to the time-dependent cases
    // below.
    switch (node->GetCalcMethod()) {
    case 1:
        return Format(QStringLiteral("Износ текущего элемента остается постоянным и не изменяется от времени.\r\n\r\n"
                                     "Редактируемые поля:%s\r\n  • Способ ввода износа\r\n  • Год ввода износа\r\n  • "
                                     "Вводимый износ\r\n  • Примечания."),
                      {editable});
    case 2:
        return Format(QStringLiteral("Износ текущего элемента определяется %s\r\n\r\nРедактируемые поля:%s\r\n  • "
                                     "Способ ввода износа\r\n  • Примечания."),
                      {TakesMaximum(node->Element())
                           ? QStringLiteral("максимальным значением износа из применяемых критериев оценки.")
                           : QStringLiteral("суммой частных износов вложенных элементов, умноженных на коэффициенты "
                                            "значимости."),
                       editable});
    default:
        break;
    }
    if (node->ChangeMode != 1)
        return QStringLiteral("Износ текущего элемента остается постоянным.\r\n\r\nРедактируемые поля:") + editable
               + yearsAndWear + QStringLiteral("\r\n  • Примечания.");
    QString text;
    // Levels 0 and 1 return at once. Level 2 and the levels above break out instead, so that the
    // note about a missing wear function can still be appended.
    switch (node->NormLevel) {
    case 0:
        return QStringLiteral("В форме \"Общие сведения\" не введена правильная категория дороги.\r\nИзнос текущего "
                              "элемента не будет изменяться от времени.\r\n\r\nРедактируемые поля:")
               + editable + yearsAndWear + QStringLiteral("\r\n  • Примечания.");
    case 1:
        return QStringLiteral("Для текущего элемента не заданы нормативные параметры долговечности.\r\n\r\nТАКОГО НЕ "
                              "ДОЛЖНО БЫТЬ.");
    case 2:
        text = QStringLiteral("Отсутствуют нормативные данные для автоматического определения параметров функции "
                              "износа.\r\n\r\nРедактируемые поля:")
               + editable + yearsAndWear
               + QStringLiteral("\r\n  • Начальный износ\r\n  • Период приработки\r\n  • Примечания.");
        break;
    default:
        text = QStringLiteral("Параметры износа текущего элемента определяются автоматически с использованием "
                              "нормативных данных.\r\n\r\nРедактируемые поля:")
               + editable + yearsAndWear + QStringLiteral("\r\n  • Примечания.");
        break;
    }
    if (noLambda)
        text += QStringLiteral("\r\n\r\n") + NoFunctionText;
    return text;
}

// The text describes the selected tree node, but the title takes its name from the current DmgData
// row, so both must stand on the same element.
void TFormDamage::PopFormDmgHelpOnElementClick()
{
    const QString text = ElementHelpText();
    if (text.isEmpty())
        return;
    ShowMessageBox(text,
                   QStringLiteral("Справка по элементу \"")
                       + TblDmgData->FieldByName(QStringLiteral("Look_Element"))->AsString() + u'"',
                   MB_OK | MB_ICONINFORMATION);
}

// Calculation method 2 has a curve whatever its norm level, method 1 has none, and for the other
// methods the norm level decides.
bool TFormDamage::CanShowLongevityCurve() const
{
    const TDamageCalculator *node = GetSelectedNode();
    if (!node)
        return false;
    switch (node->GetCalcMethod()) {
    case 2:
        return true;
    case 1:
        return false;
    default:
        if (node->NormLevel < 2)
            return false;
        if (node->NormLevel >= 3)
            return true;
        // Only level 2 is left here, where the curve depends on a DD_Lambda stored in the current
        // row. The table's state is tested first, so the field is not read while the table is
        // closed or empty.
        return TblDmgData->Active() && !TblDmgData->IsEmpty()
               && !TblDmgData->FieldByName(QStringLiteral("DD_Lambda"))->IsNull();
    }
}
