/*
 * Decides whether a bridge and its span have enough data entered for further calculation, stopping
 * at the first gap. Both public checks pull values through the caller's getter and return an empty
 * optional on success; otherwise Fail pairs a field name with a message. The order of the tests is
 * therefore the order in which the user meets the messages, one per run.
 */
#include "passport/bridge/span_checks.h"

namespace {

bool IsBlank(const QVariant &value)
{
    // The text test applies to strings alone, so a numeric zero counts as given here; so does a
    // text of blanks.
    return !value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

// Not given, or zero: a measure that cannot be zero.
bool IsBlankOrZero(const QVariant &value)
{
    return IsBlank(value) || value.toDouble() == 0.0;
}

TSpanCheckResult Fail(const char *field, const char *message)
{
    return TSpanCheckFailure{QLatin1String(field), QString::fromUtf8(message)};
}

} // namespace

TSpanCheckResult CheckCommonForCalc(const TRowValue &common)
{
    if (IsBlank(common(QStringLiteral("Cm_WayCategory"))))
        return Fail("Look_WayCategory", "Необходимо ввести категорию дороги");
    const QVariant lanes = common(QStringLiteral("Cm_TraceNum"));
    if (IsBlank(lanes) || lanes.toInt() <= 0)
        return Fail("Cm_TraceNum", "Необходимо ввести число полос движения");
    return std::nullopt;
}

TSpanCheckResult CheckSpanData(const TRowValue &building)
{
    const auto value = [&](const char *field) {
        return building(QLatin1String(field));
    };

    const QVariant beams = value("Bld_MainBeamCount");
    if (IsBlank(beams))
        return Fail("Bld_MainBeamCount", "Необходимо ввести число балок");
    // The accepted range is 2 to 100 inclusive. Text that is not a number becomes 0 and gets this
    // message.
    if (beams.toInt() < 2)
        return Fail("Bld_MainBeamCount", "Число балок должно быть не менее 2");
    if (beams.toInt() > 100)
        return Fail("Bld_MainBeamCount", "Число балок должно быть не более 100");
    if (IsBlankOrZero(value("Bld_Width_G")))
        return Fail("Bld_Width_G", "Необходимо ввести габарит проезжей части");
    // The largest span comes from the scheme, so the scheme's line is the one to fill.
    if (IsBlankOrZero(value("Bld_Lmax")))
        return Fail("Bld_BuildingCircuit", "Необходимо ввести продольную схему пролетного строения");
    const QVariant beamHeight = value("Bld_MainBeamHeightSpan");
    if (IsBlankOrZero(beamHeight))
        return Fail("Bld_MainBeamHeightSpan", "Необходимо ввести высоту балки");
    if (IsBlankOrZero(value("Bld_EdgeThickness")))
        return Fail("Bld_EdgeThickness", "Необходимо ввести толщину ребра балки");
    // The slab width is worked out from the cross scheme.
    if (IsBlankOrZero(value("Calc_SlabWidth")))
        return Fail("Bld_CrossScheme", "Необходимо ввести поперечную схему пролетного строения");
    if (IsBlankOrZero(value("Bld_PavementSlabThickness")))
        return Fail("Bld_PavementSlabThickness", "Необходимо ввести толщину плиты проезжей части");
    // IsBlank rather than IsBlankOrZero: a pavement thickness of 0 is accepted.
    if (IsBlank(value("Bld_PavmClothesThickness")))
        return Fail("Bld_PavmClothesThickness", "Необходимо ввести толщину одежды ездового полотна");
    const QVariant unionMethod = value("Look_CrossUnionMethod");
    if (IsBlank(unionMethod))
        return Fail("Look_CrossUnionMethod",
                    "Необходимо выбрать значение для поля \"Способ поперечного объединения конструкции\"");

    const QVariant count = value("Bld_CrossBeamCount");
    const QVariant height = value("Bld_CrossBeamHeight");
    const QVariant thickness = value("Bld_CrossBeamThickness");
    // The match is on the method's text, ignoring case, so rewording the methods can change
    // whether diaphragms are required.
    const bool countRequired = unionMethod.toString().contains(QString::fromUtf8("диафрагм"), Qt::CaseInsensitive);
    const int given = int(!IsBlank(count)) + int(!IsBlank(height)) + int(!IsBlank(thickness));
    // Height and thickness without a count make given 2, which fails; all three blank make 0,
    // which fails only when the method requires diaphragms. An entered 0 counts as given and goes
    // on to the minimum below.
    if ((countRequired && IsBlank(count)) || (given != 0 && given != 3))
        return Fail("Bld_CrossBeamCount", "Не полностью введены данные о диафрагмах");
    if (given == 0)
        return std::nullopt;
    if (count.toInt() < 2)
        return Fail("Bld_CrossBeamCount", "Число диафрагм должно быть не менее 2");
    // Equal heights pass.
    if (height.toDouble() > beamHeight.toDouble())
        return Fail("Bld_CrossBeamHeight", "Высота диафрагмы не должна быть больше высоты балки");
    return std::nullopt;
}
