/*
 * Edits the additional calculation record of one span structure and computes its derived values,
 * dead-load moments and limit moment. FindOrCreateData reads the passport and opens the record,
 * then FormShow fills the grids from two binary fields. The grids are in-memory tables whose
 * figures pass to m_variants and m_deadLoad, and BeforePost writes these back. While
 * m_internalRows is set, the table handlers take row changes as the program's own. The edit state
 * of TblBuildAdd marks unsaved changes, so code altering those two lists must also call
 * EnsureEditing.
 */
#include "loadcalc/adddata_dialog/form_add_build.h"

#include "framework/controls/my_db_memo.h"
#include "framework/controls/my_page_control.h"
#include "framework/forms/form_any_obj.h"
#include "framework/forms/form_buttons.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "loadcalc/adddata_dialog/beam_picture.h"
#include "loadcalc/loads/load.h"
#include "loadcalc/loads/powers.h"
#include "loadcalc/section/limit_moment.h"
#include "loadcalc/span/grillage.h"
#include "loadcalc/span/span_calc_data.h"
#include "passport/bridge/module_bridge.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString SCaptionSizes = QStringLiteral("Ошибка в размерах балки");
const QString SCaptionLimitMoment = QStringLiteral("Расчет предельного момента");
const QString SCaptionDeadMoments = QStringLiteral("Расчет усилий от постоянной нагрузки");
const QString SCaptionCheck = QStringLiteral("Контроль данных");
const QString SCaptionWarning = QStringLiteral("Внимание");

// Page tags.
enum
{
    tagMain = 1,
    tagSizes = 2,
    tagArm = 3,
    tagCover = 5,
    tagPhys = 6,
    tagFixed = 7,
};

// Translates the page name carried by a failed check into the tag used to find the tab. A name
// that matches none of the four, an empty one included, leads to the main page.
int TagOfPage(const QString &page)
{
    if (page == SAddPageSizes)
        return tagSizes;
    if (page == SAddPageArmature)
        return tagArm;
    if (page == SAddPagePhysics)
        return tagPhys;
    if (page == SAddPageCover)
        return tagCover;
    return tagMain;
}

// A blank passport value counts as 0 here, which is how TBuildAddValues represents an empty field.
// Use IsBlank first where blank and zero must differ.
double ToDouble(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toDouble() : 0.0;
}

bool IsBlank(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Exact comparison with 1.0 is enough because the coefficients taken from the grids are rounded to
// two decimals. An empty list passes, so a single beam without joints is judged by its beam
// coefficient alone.
bool IsAllOnes(const TCoefficientVariant &variant)
{
    const auto one = [](double x) {
        return x == 1.0;
    };
    return std::all_of(variant.Beams.begin(), variant.Beams.end(), one)
           && std::all_of(variant.Joints.begin(), variant.Joints.end(), one);
}

// "Б1" for beam 1: the grids show the beam numbers so.
class TBeamNumberField : public TIntegerField
{
public:
    using TIntegerField::TIntegerField;
    // The prefix is added to the display text alone; the edit text stays a plain number that can
    // be read back as an integer.
    QString GetText(bool displayText) const override
    {
        if (displayText && !IsNull())
            return QStringLiteral("Б") + QString::number(AsInteger());
        return TIntegerField::GetText(displayText);
    }
    QString DisplayFormat() const override { return QStringLiteral("@"); }
};

// A number shown with two decimals ("#0.00").
class TMomentField : public TFloatField
{
public:
    using TFloatField::TFloatField;
    // Rounds what is displayed and leaves the stored number as it is. The edit text comes from the
    // base class unrounded.
    QString GetText(bool displayText) const override
    {
        if (displayText && !IsNull())
            return FloatToStrFixed(AsFloat(), 2);
        return TFloatField::GetText(displayText);
    }
    QString DisplayFormat() const override { return QStringLiteral("0.00"); }
};

// The user cannot type into these fields: they come from the passport or from the calculation. The
// form still fills them itself through AssignFieldValue.
const char *const ReadOnlyFields[] = {
    "Add_CalculationBay",
    "Add_StripeCount",
    "Add_WayCategory",
    "Add_A",
    "Add_Zc",
    "Add_Jz",
    "Add_Jk",
    "Add_Jx",
    "Add_Jxk",
};

} // namespace

// ---- The passport ----

bool ReadAddBuildPassport(qint32 bldNo, TAddBuildPassport &passport)
{
    // The column order of this query is a contract with the indexes 0 to 23 used below. A new
    // column belongs at the end, since one put in the middle would shift every later index without
    // any error. The scalar subqueries give null when the bridge has no Common or State row, so
    // the span structure is still found.
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    const QList<QVariantList> rows = db->SelectRows(
        QStringLiteral("SELECT b.Bld_Bridge, b.Bld_Lmax, b.Bld_MainBeamCount, b.Bld_MainBeamHeightSpan, "
                       "b.Bld_AddLayerThickness, b.Bld_CrossBeamCount, b.Bld_CrossBeamHeight, "
                       "b.Bld_CrossBeamThickness, b.Bld_EdgeThickness, b.Bld_PavementSlabThickness, b.Bld_Width_B, "
                       "b.Bld_Width_G, b.Bld_Width_T1, b.Bld_Width_C1, b.Bld_Width_T2, b.Bld_Width_C2, "
                       "b.Bld_PavmClothesThickness, b.Bld_CrossScheme, b.Bld_ProjectLoads, "
                       "(SELECT Cm_TraceNum FROM Common WHERE Cm_Bridge = b.Bld_Bridge), "
                       "(SELECT Cm_WayCategory FROM Common WHERE Cm_Bridge = b.Bld_Bridge), "
                       "(SELECT St_Ks FROM State WHERE St_Bridge = b.Bld_Bridge LIMIT 1), "
                       "(SELECT St_Kg FROM State WHERE St_Bridge = b.Bld_Bridge LIMIT 1), "
                       "(SELECT St_Kp FROM State WHERE St_Bridge = b.Bld_Bridge LIMIT 1) "
                       "FROM Building b WHERE b.Bld_No = ?"),
        {bldNo});
    // An unknown number returns before anything is assigned, so the caller's passport keeps its
    // former contents.
    if (rows.isEmpty())
        return false;
    const QVariantList &r = rows.first();
    // Turns a database null into an invalid QVariant, so that "not filled in" survives into the
    // passport. The widths below do without it and become 0 when null, because the formulas need
    // plain numbers.
    const auto value = [&r](int i) {
        return r.value(i).isNull() ? QVariant() : r.value(i);
    };
    passport = TAddBuildPassport();
    passport.BldNo = bldNo;
    passport.BridgeNo = r.value(0).toInt();
    passport.Bld_Lmax = value(1);
    passport.Bld_MainBeamCount = r.value(2).toInt();
    passport.Bld_MainBeamHeightSpan = value(3);
    passport.Bld_AddLayerThickness = value(4);
    passport.Bld_CrossBeamCount = value(5);
    passport.Bld_CrossBeamHeight = value(6);
    passport.Bld_CrossBeamThickness = value(7);
    passport.Bld_EdgeThickness = value(8);
    passport.Bld_PavementSlabThickness = value(9);
    passport.Bld_Width_B = r.value(10).toDouble();
    passport.Bld_Width_G = r.value(11).toDouble();
    passport.Bld_Width_T1 = r.value(12).toDouble();
    passport.Bld_Width_C1 = r.value(13).toDouble();
    passport.Bld_Width_T2 = r.value(14).toDouble();
    passport.Bld_Width_C2 = r.value(15).toDouble();
    passport.Bld_PavmClothesThickness = r.value(16).toDouble();
    // Calc_SlabWidth is the sum of the terms of the cross scheme. It stays blank when no scheme is
    // entered, and SetDefaults then leaves the flange width alone.
    if (!r.value(17).isNull())
        passport.Calc_SlabWidth = SumSchemeTerms(r.value(17).toString());
    // The name of the project load comes from another database, hence the separate query. Without
    // a load number the string stays empty and the calculated field shows a blank.
    if (!r.value(18).isNull())
        passport.ProjectLoads =
            db->SelectValue(QStringLiteral("SELECT Pwr_Name FROM PSystemDB.Powers WHERE Pwr_No = ?"), {r.value(18)})
                .toString();
    passport.Cm_TraceNum = value(19);
    passport.Cm_WayCategory = value(20);
    passport.St_Ks = value(21);
    passport.St_Kg = value(22);
    passport.St_Kp = value(23);
    return true;
}

// ---- Dead-load moments ----

TDeadLoadGrillage DeadLoadGrillage(const TBuildAddValues &v, double jz, double jk, double jx, double jxk,
                                   double diaphArmatureArea, double diaphArmatureFix)
{
    // The four inertias and the diaphragm reinforcement come as arguments, while the geometry, the
    // moduli and the loads come from the record copy. No calculation of moments happens here; the
    // result is the complete input of SolveDeadLoadGrillage.
    TDeadLoadGrillage g;
    g.BeamCount = v.Look_BldMainBeamCount;
    g.DiaphragmCount = v.Look_DiaphragmCount;
    g.Span = v.Add_CalculationBay;
    g.FlangeWidth = v.Add_FlangeWidth;
    // The reinforcement position is in cm and the area in cm2, so they are scaled by 0.01 and
    // 0.0001. With a slab of 0.15 m, a diaphragm of 0.9 m and a position of 5 cm the arm is 0.075
    // + 0.85 = 0.925 m. An area of 10 cm2 in 5 diaphragms over 12 m gives 0.001 * 3 / 12 = 0.00025
    // m2 per metre. A zero span gives 0 instead of a division by zero.
    if (diaphArmatureArea > 0) {
        g.DiaphragmArm = 0.5 * v.Add_ConsoleSlabThickness + (v.Look_DiaphragmHeight - 0.01 * diaphArmatureFix);
        // Fewer than two diaphragms leave no inner one to reinforce.
        g.Fci = g.Span > 0 ? diaphArmatureArea * 0.0001 * std::max(0, g.DiaphragmCount - 2) / g.Span : 0.0;
    } else {
        g.Fci = diaphArmatureArea;
    }
    g.Jz = jz;
    g.Jk = jk;
    g.Jx = jx;
    g.Jxk = jxk;
    g.Es = v.Add_Es;
    g.Eb = v.Add_Eb;
    g.Gb = 0.4 * v.Add_Eb;
    g.Forces = DeadLoadItems(v);
    return g;
}

// Copies the description into the solver's own span and load objects, runs the solver and returns
// one moment per beam, in beam order. It shares nothing with the form, so it can be run on any
// TDeadLoadGrillage.
QList<double> SolveDeadLoadGrillage(const TDeadLoadGrillage &g)
{
    const int n = g.BeamCount;
    TSpanCalcData span;
    span.BeamCount = n;
    span.DiaphragmCount = g.DiaphragmCount;
    span.SpanLength = g.Span;
    span.FlangeWidth = g.FlangeWidth;
    span.DiaphragmArm = g.DiaphragmArm;
    span.Fci = g.Fci;
    // The axis name changes on the way: the inertia called Jz in the record is Jy in the solver's
    // structure.
    span.Jy = g.Jz;
    span.Jk = g.Jk;
    span.Jx = g.Jx;
    span.Jxk = g.Jxk;
    span.Ea = g.Es;
    span.Eb = g.Eb;
    span.Gb = g.Gb;
    span.MM = g.Terms;
    span.NN = 2 * n;
    span.FlangesWidth = n * g.FlangeWidth;
    // The grillage is asked for the moments these are to become.
    span.DeadMoments.assign(std::size_t(std::max(0, n)), 0.0);
    TLoad load;
    for (const TDeadLoadItem &force : g.Forces) {
        // A point load carries its distance X along the span as well as its lateral position. For
        // a distributed load X has no meaning and is not passed on.
        if (force.Concentrated)
            load.Add(std::make_unique<TPower>(force.X, force.Y, force.Intensity));
        else
            load.Add(std::make_unique<TDivided>(-1.0, force.Y, force.Intensity));
    }
    TGrillage grillage;
    grillage.AllocGrillage(span);
    // The release is tied to the scope because building or solving may throw. It is set up right
    // after the allocation, and both objects it refers to are declared earlier, so they still
    // exist when it runs.
    const auto release = qScopeGuard([&grillage, &span] { grillage.FreeGrillage(span); });
    grillage.BuildGrillageMatrices(span);
    // The vector must have its full length before the call, as it is handed over to receive the
    // results. The clamp keeps a negative beam count from turning into a huge unsigned size.
    std::vector<double> moments(std::size_t(std::max(0, n)), 0.0);
    grillage.SolveGrillage(load, span, moments);
    return QList<double>(moments.begin(), moments.end());
}

// ---- The dialog ----

TFormAddBuild::TFormAddBuild(QWidget *parent)
    : TFormDlgInput(parent)
{
    setObjectName(QStringLiteral("FormAddBuild"));
    setWindowTitle(QStringLiteral("Дополнительные данные"));
    resize(900, 620);

    // The table is only configured here. It is opened in FindOrCreateData, once the passport has
    // been read, because the handlers for calculated fields and new records take their values from
    // m_passport.
    TblBuildAdd = new TTable(this);
    TblBuildAdd->setObjectName(QStringLiteral("TblBuildAdd"));
    TblBuildAdd->SetDatabaseName(MainDatabaseName());
    TblBuildAdd->SetTableName(QStringLiteral("BuildAdd"));
    TblBuildAdd->SetIndexFieldNames(QStringLiteral("Add_BldNo"));
    AddCalcFields();
    TblBuildAdd->OnCalcFields.Set(this, [this](TDataSet *ds) { CalcFields(ds); });
    // Runs again after every opening. A listed name that the table does not have is skipped.
    TblBuildAdd->AfterOpen.Set(this, [](TDataSet *ds) {
        for (const char *name : ReadOnlyFields)
            if (TField *field = ds->FindField(QLatin1String(name)))
                field->SetReadOnly(true);
    });
    // Insert in FindOrCreateData leads here, so a new record has its key and defaults before the
    // form is shown.
    TblBuildAdd->AfterInsert.Set(this, [this](TDataSet *ds) { NewRecord(ds); });
    TblBuildAdd->BeforePost.Set(this, [this](TDataSet *ds) { BeforePost(ds); });

    ItemCheckData = new QAction(QStringLiteral("&Контроль данных"), this);
    ItemCheckData->setObjectName(QStringLiteral("ItemCheckData"));
    ItemCheckData->setShortcut(QKeySequence(Qt::Key_F11));
    ItemCheckData->setShortcutContext(Qt::WindowShortcut);
    addAction(ItemCheckData);
    // The argument asks for the closing message that everything is in order; failures are reported
    // regardless of it.
    ConnectGuarded(ItemCheckData, &QAction::triggered, this, [this] { CheckDataClick(true); });
    ItemWhatIsIt = new QAction(QStringLiteral("&Что это такое?"), this);
    ItemWhatIsIt->setObjectName(QStringLiteral("ItemWhatIsIt"));
    ConnectGuarded(ItemWhatIsIt, &QAction::triggered, this, [this] {
        if (QWidget *focus = focusWidget())
            ShowContextHelp(focus, focus->mapToGlobal(focus->rect().center()));
    });
    // Creates the tabs, editors and grids. The buttons, the shortcut handling through
    // m_pages.first() and ApplySettings below rely on it having run.
    BuildPages();
    // The window is never narrower than its page captions.
    resize(std::max(width(), minimumSizeHint().width()), height());

    // "Сохранить" and "Удалить..." take the place of the dialog's own buttons.
    BtnOK->hide();
    BtnCancel->hide();
    BtnSave = MakeButton(PnlBottom, QStringLiteral("BtnSave"), QStringLiteral("&Сохранить"));
    BtnDeleteData = MakeButton(PnlBottom, QStringLiteral("BtnDeleteData"), QStringLiteral("Удалить..."));
    if (auto *bottom = qobject_cast<QBoxLayout *>(PnlBottom->layout())) {
        bottom->insertWidget(0, BtnDeleteData);
        bottom->insertWidget(0, BtnSave);
    }
    ConnectGuarded(BtnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    ConnectGuarded(BtnDeleteData, &QPushButton::clicked, this, [this] { DeleteDataClick(); });
    // Save and Delete follow the edit state, so any path that puts the record into edit enables
    // Save without calling UpdateButtons itself.
    SourceEditForm->OnStateChange.Set(this, [this](TDataSource *) { UpdateButtons(); });

    PopEditForm->addSeparator();
    PopEditForm->addAction(ItemCheckData);
    PopEditForm->addAction(ItemWhatIsIt);
    // F4 and Ctrl+F1 go to the editor of the page shown, each page holding its own.
    for (QAction *action : {ItemPopEditFormCaseTable, ItemPopEditFormHelpOnField}) {
        // The actions are taken off the form and limited to the first page. If they stayed
        // window-wide, their keys would clash with the same keys of the other pages, and Qt does
        // not trigger an action whose shortcut is ambiguous.
        removeAction(action);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_pages.first()->addAction(action);
    }
    // The page editors exist from here on, so they can now take over the font and colours of the
    // general editor.
    ApplySettings();
}

TFormAddBuild::~TFormAddBuild()
{
    // The base releases the edit source after this part is gone; its handler must not reach it then.
    SourceEditForm->OnStateChange.Clear();
    // The data sources go before the controls that show them.
    MemoNote->SetDataSource(nullptr);
    for (TDBGridEh *grid : {GridFixedData, GridBeamRigidity, GridJointRigidity, GridVariants})
        grid->SetDataSource(nullptr);
    for (TDBInpListBox *editor :
         {DBInpListBoxSizes, DBInpListBoxArm, DBInpListBoxPhys, DBInpListBoxCover, DBInpListBoxFixed}) {
        editor->SetDataSource(nullptr);
        // The title objects are members and are destroyed before the child widgets, so each editor
        // has to let go of its titles while both still exist.
        editor->ClearInpTitles();
    }
}

// Declares the calculated fields, which have to be in place before the table is opened. CalcFields
// fills every field named here, so a name added to one of the two methods belongs in the other as
// well.
void TFormAddBuild::AddCalcFields()
{
    const auto number = [this](const char *name) {
        TblBuildAdd->AddField(std::make_unique<TFloatField>(QLatin1String(name), 0, fkCalculated));
    };
    TblBuildAdd->AddField(std::make_unique<TStringField>(QStringLiteral("Look_ProjectLoads"), 24, fkCalculated));
    number("Look_BeamHeight");
    number("Look_BldAddLayerThickness");
    TblBuildAdd->AddField(std::make_unique<TIntegerField>(QStringLiteral("Look_BldMainBeamCount"), 0, fkCalculated));
    TblBuildAdd->AddField(std::make_unique<TIntegerField>(QStringLiteral("Look_DiaphragmCount"), 0, fkCalculated));
    for (const char *name : {"Look_DiaphragmHeight", "Look_DiaphragmThickness", "Look_Ks", "Look_Kg", "Look_Kp",
                             "Calc_Gb", "Calc_SafetyBand", "Calc_AsphaltThickness", "Calc_StartRoadway",
                             "Calc_RoadwayWidth", "Calc_PavementWidth", "Calc_AddLayerPower", "Calc_PavementPower"})
        number(name);
}

// Fills the calculated fields from two sources: the Look_ ones straight from the passport, the
// Calc_ ones from the record through CalcBuildAddFields. Blank passport values are stored as null,
// so the editor shows an empty line and not 0.
void TFormAddBuild::CalcFields(TDataSet *ds)
{
    const auto set = [ds](const char *name, const QVariant &value) {
        ds->FieldByName(QLatin1String(name))->SetValue(IsBlank(value) ? QVariant() : value);
    };
    set("Look_ProjectLoads", m_passport.ProjectLoads.isEmpty() ? QVariant() : QVariant(m_passport.ProjectLoads));
    set("Look_BeamHeight", m_passport.Bld_MainBeamHeightSpan);
    set("Look_BldAddLayerThickness", m_passport.Bld_AddLayerThickness);
    set("Look_BldMainBeamCount", m_passport.Bld_MainBeamCount);
    set("Look_DiaphragmCount", m_passport.Bld_CrossBeamCount);
    set("Look_DiaphragmHeight", m_passport.Bld_CrossBeamHeight);
    set("Look_DiaphragmThickness", m_passport.Bld_CrossBeamThickness);
    set("Look_Ks", m_passport.St_Ks);
    set("Look_Kg", m_passport.St_Kg);
    set("Look_Kp", m_passport.St_Kp);
    // Values() reads the stored fields and the passport but none of the calculated fields. The
    // result therefore does not depend on the order in which the fields of this method are set,
    // and the calculation does not call itself.
    const TBuildAddCalcFields calc = CalcBuildAddFields(Values());
    set("Calc_Gb", calc.Calc_Gb);
    set("Calc_SafetyBand", calc.Calc_SafetyBand);
    set("Calc_AsphaltThickness", calc.Calc_AsphaltThickness);
    set("Calc_StartRoadway", calc.Calc_StartRoadway);
    set("Calc_RoadwayWidth", calc.Calc_RoadwayWidth);
    set("Calc_PavementWidth", calc.Calc_PavementWidth);
    set("Calc_AddLayerPower", calc.Calc_AddLayerPower);
    set("Calc_PavementPower", calc.Calc_PavementPower);
}

// Both a null field and a name the table does not know give 0. Code that must tell a blank from an
// entered zero has to ask the field itself, as SetNumber and SetDefaults do.
double TFormAddBuild::Number(const char *fieldName) const
{
    const TField *field = TblBuildAdd->FindField(QLatin1String(fieldName));
    return field && !field->IsNull() ? field->AsFloat() : 0.0;
}

// Takes a snapshot of the record and the passport for the calculation rules. Later changes to the
// fields do not reach a copy already taken, so call it again after writing to the record.
TBuildAddValues TFormAddBuild::Values() const
{
    TBuildAddValues v;
// Uses one name for both the structure member and the database field. If the two ever differ,
// Number finds no field and the member is silently 0.
#define VELMAROD_ADD_VALUE(name) v.name = Number(#name)
    VELMAROD_ADD_VALUE(Add_FlangeWidth);
    VELMAROD_ADD_VALUE(Add_RibThicknessUp);
    VELMAROD_ADD_VALUE(Add_RibThicknessDown);
    VELMAROD_ADD_VALUE(Add_RootSlabThickness);
    VELMAROD_ADD_VALUE(Add_ConsoleSlabThickness);
    VELMAROD_ADD_VALUE(Add_UpperRibSwellHeight);
    VELMAROD_ADD_VALUE(Add_UpperRibSwellWidth);
    VELMAROD_ADD_VALUE(Add_BracketThickness);
    VELMAROD_ADD_VALUE(Add_BracketLowrPartHeight);
    VELMAROD_ADD_VALUE(Add_BracketFullHeight);
    VELMAROD_ADD_VALUE(Add_Eb);
    VELMAROD_ADD_VALUE(Add_Rb);
    VELMAROD_ADD_VALUE(Add_ConcreteUnitWeight);
    VELMAROD_ADD_VALUE(Add_Es);
    VELMAROD_ADD_VALUE(Add_Rs);
    VELMAROD_ADD_VALUE(Add_ArmatureUnitWeight);
    VELMAROD_ADD_VALUE(Add_AsphaltUnitWeight);
    VELMAROD_ADD_VALUE(Add_ProtLayerThickness);
    VELMAROD_ADD_VALUE(Add_ProtLayerUnitWeight);
    VELMAROD_ADD_VALUE(Add_WaterIsolThickness);
    VELMAROD_ADD_VALUE(Add_WaterIsolUnitWeight);
    VELMAROD_ADD_VALUE(Add_AlgnLayerThickness);
    VELMAROD_ADD_VALUE(Add_AlgnLayerUnitWeight);
    VELMAROD_ADD_VALUE(Add_RibArmatureAreaLower);
    VELMAROD_ADD_VALUE(Add_RibArmatureFixLower);
    VELMAROD_ADD_VALUE(Add_SlabArmatureAreaUpper);
    VELMAROD_ADD_VALUE(Add_SlabArmatureFixUpper);
    VELMAROD_ADD_VALUE(Add_SlabArmatureAreaLower);
    VELMAROD_ADD_VALUE(Add_SlabArmatureFixLower);
    VELMAROD_ADD_VALUE(Add_CrossArmatureAreaUppr);
    VELMAROD_ADD_VALUE(Add_CrossArmatureFixUpper);
    VELMAROD_ADD_VALUE(Add_CrossArmatureAreaLowr);
    VELMAROD_ADD_VALUE(Add_CrossArmatureFixLower);
    VELMAROD_ADD_VALUE(Add_DiaphArmatureArea);
    VELMAROD_ADD_VALUE(Add_DiaphArmatureFix);
    VELMAROD_ADD_VALUE(Add_CalculationBay);
    VELMAROD_ADD_VALUE(Add_BeamWeight);
    VELMAROD_ADD_VALUE(Add_DiaphragmWeight);
    VELMAROD_ADD_VALUE(Add_FootWeightLeft);
    VELMAROD_ADD_VALUE(Add_FootFixationLeft);
    VELMAROD_ADD_VALUE(Add_FootWeightRight);
    VELMAROD_ADD_VALUE(Add_FootFixationRight);
    VELMAROD_ADD_VALUE(Add_LimitMoment);
#undef VELMAROD_ADD_VALUE
    v.Look_BeamHeight = ToDouble(m_passport.Bld_MainBeamHeightSpan);
    v.Look_BldAddLayerThickness = ToDouble(m_passport.Bld_AddLayerThickness);
    v.Look_BldMainBeamCount = m_passport.Bld_MainBeamCount;
    // The passport keeps the diaphragm count as a possibly blank value; blank becomes 0
    // diaphragms, and a fraction would be cut off.
    v.Look_DiaphragmCount = int(ToDouble(m_passport.Bld_CrossBeamCount));
    v.Look_DiaphragmHeight = ToDouble(m_passport.Bld_CrossBeamHeight);
    v.Look_DiaphragmThickness = ToDouble(m_passport.Bld_CrossBeamThickness);
    v.Bld_Width_B = m_passport.Bld_Width_B;
    v.Bld_Width_G = m_passport.Bld_Width_G;
    v.Bld_Width_C1 = m_passport.Bld_Width_C1;
    v.Bld_Width_T1 = m_passport.Bld_Width_T1;
    v.Bld_Width_C2 = m_passport.Bld_Width_C2;
    v.Bld_Width_T2 = m_passport.Bld_Width_T2;
    v.Bld_PavmClothesThickness = m_passport.Bld_PavmClothesThickness;
    return v;
}

// A null field is filled in either case, a filled one is replaced only with overwrite and only by
// a different value. An entered 0 counts as filled: with overwrite off it stays 0. The flag is set
// to true on a write and otherwise left alone, so one variable can gather the outcome of a whole
// series of calls.
void TFormAddBuild::SetNumber(const char *fieldName, double value, bool overwrite, bool &changed)
{
    TField *field = TblBuildAdd->FieldByName(QLatin1String(fieldName));
    if (!field->IsNull() && (!overwrite || field->AsFloat() == value))
        return;
    // This comes after the comparison, so that a value that is already right does not put the
    // record into edit and enable Save.
    EnsureEditing();
    AssignFieldValue(field, value);
    changed = true;
}

// ---- Pages ----

namespace {

// A widget to the right of an editor page's editor.
void AddBeside(QWidget *page, QWidget *widget)
{
    // Relies on the splitter that AddEditorPage puts into each of its pages, with the editor at
    // position 0. The added widget gets position 1 and belongs to the splitter from then on. The
    // stretch factors share extra width as 3 for the editor to 2 for the widget.
    auto *split = page->findChild<QSplitter *>();
    split->addWidget(widget);
    split->setStretchFactor(1, 2);
}

} // namespace

// Builds one tab with a record editor of its own. All these editors share SourceEditForm, so they
// show different lines of the same record, and what is entered on one page is at once visible to
// the calculations and the other pages. The titles table decides which lines the page has.
TDBInpListBox *TFormAddBuild::AddEditorPage(int tag, const QString &caption, const char *editorName,
                                            TDBInpTitles &titles, const char *titlesTable)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabAdd%1").arg(tag));
    // The tag is how ShowLine and PostShownEditor find the page and its editor, independent of the
    // tab's position.
    page->setProperty("Tag", tag);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The editor beside its picture or grid, the user moving the border between them.
    auto *split = new QSplitter(Qt::Horizontal, page);
    split->setObjectName(QStringLiteral("SplitAdd%1").arg(tag));
    split->setChildrenCollapsible(false);
    layout->addWidget(split);
    auto *editor = new TDBInpListBox(split);
    editor->setObjectName(QLatin1String(editorName));
    editor->SetDividePos(280);
    editor->SetAutoRefreshCalcField(true);
    titles.SetDbName(QStringLiteral("PSystemDB"));
    titles.SetTableName(QLatin1String(titlesTable));
    editor->SetInpTitles(&titles);
    editor->SetDataSource(SourceEditForm);
    BindListBox(editor);
    // The tool number 8001 starts the limit moment calculation of this form. Other numbers go to
    // the base handler, with those above LastStandardValuesLookId passed as -1. The handler of the
    // general editor in BuildPages follows the same rule and has to be changed together with this
    // one.
    editor->SetOnCallFieldTools(this, [this](TInpListBox *listBox, TInpEdit *edit, int lookId) {
        if (lookId == 8001) {
            CalcLimitMomentClick();
            return;
        }
        DBInpListBoxCallFieldTools(listBox, edit, lookId > LastStandardValuesLookId ? -1 : lookId);
    });
    // The menu's shortcuts are limited to this page, so that the same keys can exist on the other
    // pages without a conflict.
    const TEditFormMenu menu = CreateEditFormMenu(editor, page, page, Qt::WidgetWithChildrenShortcut);
    menu.Menu->addSeparator();
    menu.Menu->addAction(ItemCheckData);
    menu.Menu->addAction(ItemWhatIsIt);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this,
            [popup = menu.Menu, editor](QPoint pos) { popup->popup(editor->mapToGlobal(pos)); });
    split->addWidget(editor);
    split->setStretchFactor(0, 3);
    PagesAddBuild->addTab(page, caption);
    m_pages << page;
    return editor;
}

// Adds the tabs in the order the user sees them. The number of the open tab is remembered between
// sessions by done and restored by FormShow, so a tab inserted in the middle shifts the meaning of
// a remembered number.
void TFormAddBuild::BuildPages()
{
    PagesAddBuild = new TMyPageControl(this);
    PagesAddBuild->setObjectName(QStringLiteral("PagesAddBuild"));
    // Every caption whole: the tab strip neither cuts nor scrolls them, the window is made wide enough.
    PagesAddBuild->setElideMode(Qt::ElideNone);
    PagesAddBuild->setUsesScrollButtons(false);

    // The general editor of the dialog becomes the first page.
    auto *mainPage = new QWidget;
    mainPage->setObjectName(QStringLiteral("TabAdd1"));
    mainPage->setProperty("Tag", int(tagMain));
    auto *mainLayout = new QVBoxLayout(mainPage);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    // The input panel belongs to the layout of the base dialog; it is taken out there before it
    // moves to the page, so that one layout alone manages it.
    layout()->removeWidget(PnlInput);
    PnlInput->setParent(mainPage);
    mainLayout->addWidget(PnlInput);
    PagesAddBuild->addTab(mainPage, QStringLiteral("Основные данные"));
    m_pages << mainPage;
    DBTitlesEditForm.SetTableName(QStringLiteral("BuildAdd"));
    DBInpListBox->SetOnCallFieldTools(this, [this](TInpListBox *listBox, TInpEdit *edit, int lookId) {
        if (lookId == 8001) {
            CalcLimitMomentClick();
            return;
        }
        DBInpListBoxCallFieldTools(listBox, edit, lookId > LastStandardValuesLookId ? -1 : lookId);
    });

    DBInpListBoxSizes =
        AddEditorPage(tagSizes, QStringLiteral("Размеры"), "DBInpListBoxSizes", m_titlesSizes, "BldSizes");
    auto *picture = new TBeamPicture;
    picture->setObjectName(QStringLiteral("ImageSizes"));
    ImageSizes = picture;
    // m_pages.last() is the page just made by AddEditorPage, so this has to come before the next
    // page is added.
    AddBeside(m_pages.last(), picture);
    // The visibility is set after the picture has a parent, because showing a widget without one
    // would open it as a separate window. When hidden, it leaves the full width to the editor.
    picture->setVisible(picture->Loaded());

    DBInpListBoxArm = AddEditorPage(tagArm, QStringLiteral("Арматура"), "DBInpListBoxArm", m_titlesArm, "BuildArm");
    DBInpListBoxPhys = AddEditorPage(tagPhys, QStringLiteral("Физические характеристики"), "DBInpListBoxPhys",
                                     m_titlesPhys, "BldPhys");
    DBInpListBoxCover =
        AddEditorPage(tagCover, QStringLiteral("Ездовое полотно"), "DBInpListBoxCover", m_titlesCover, "BldCover");
    // Alone on their pages, these have room for the captions of the general editor.
    for (TDBInpListBox *editor : {DBInpListBoxArm, DBInpListBoxPhys, DBInpListBoxCover})
        editor->SetDividePos(420);
    DBInpListBoxFixed =
        AddEditorPage(tagFixed, QStringLiteral("Постоянная нагрузка"), "DBInpListBoxFixed", m_titlesFixed, "BldFixed");
    // Again the last page is meant, here the dead-load page created directly above.
    BuildFixedPage(m_pages.last());

    auto *defects = new QWidget;
    defects->setObjectName(QStringLiteral("TabAddDefects"));
    BuildDefectsPage(defects);
    PagesAddBuild->addTab(defects, QStringLiteral("Дефекты"));
    m_pages << defects;

    auto *note = new QWidget;
    note->setObjectName(QStringLiteral("TabAddNote"));
    auto *noteLayout = new QVBoxLayout(note);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    MemoNote = new TMyDBMemo(note);
    MemoNote->setObjectName(QStringLiteral("MemoNote"));
    MemoNote->SetDataSource(SourceEditForm);
    MemoNote->SetDataField(QStringLiteral("Add_Note"));
    noteLayout->addWidget(MemoNote);
    PagesAddBuild->addTab(note, QStringLiteral("Примечание"));
    m_pages << note;

    auto *help = new QTextBrowser;
    help->setObjectName(QStringLiteral("TabAddHelp"));
    help->setHtml(QStringLiteral(
        "<p>Дополнительные данные нужны для расчета пролетного строения на пропуск нагрузки: размеры балки, "
        "армирование, физические характеристики материалов, слои ездового полотна, изгибающие моменты от "
        "постоянной нагрузки и варианты коэффициентов ослабления балок и стыков.</p>"
        "<p>Серые строки вычисляются программой. Кнопка «Рассчитать нагрузку» пересчитывает вес балки, "
        "диафрагм и тротуаров, кнопка «Рассчитать моменты» — моменты от постоянной нагрузки в середине "
        "пролета. Предельный момент рассчитывается инструментом его строки на странице «Основные данные» "
        "(F4).</p><p>«Контроль данных» (F11) проверяет размеры балки и заполняет незаполненные вычисляемые "
        "поля.</p>"));
    PagesAddBuild->addTab(help, QStringLiteral("Справка"));
    m_pages << help;

    // The tabs go to the top of the dialog and take the free height, with the button panel below.
    // The cast depends on the base dialog being laid out with a box layout.
    static_cast<QBoxLayout *>(layout())->insertWidget(0, PagesAddBuild, 1);
}

// Puts the moment grid and the two calculation buttons beside the dead-load editor. The grid works
// on MemFixedData with one row per beam; a figure typed by the user travels from there to
// m_deadLoad when its row is posted, and figures from the calculation travel the other way through
// FillDeadLoadGrid.
void TFormAddBuild::BuildFixedPage(QWidget *page)
{
    auto *side = new QWidget;
    side->setObjectName(QStringLiteral("PnlFixedData"));
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(4, 0, 0, 0);
    MemFixedData = new TMemTable(this);
    MemFixedData->setObjectName(QStringLiteral("MemFixedData"));
    MemFixedData->AddField(std::make_unique<TBeamNumberField>(QStringLiteral("Num")));
    auto *moment = MemFixedData->AddField(std::make_unique<TMomentField>(QStringLiteral("Moment")));
    moment->SetDisplayLabel(QStringLiteral("Расчетный момент в середине балки, кНм"));
    m_sourceFixedData = new TDataSource(this);
    m_sourceFixedData->SetDataSet(MemFixedData);
    GridFixedData = new TDBGridEh(side);
    GridFixedData->setObjectName(QStringLiteral("GridFixedData"));
    GridFixedData->SetDataSource(m_sourceFixedData);
    // Both columns whole with their titles, numbers and sums: the page gives the grid its width.
    GridFixedData->AddColumn(QStringLiteral("Num"), QStringLiteral("Балка"))->ReadOnly = true;
    GridFixedData->AddColumn(QStringLiteral("Moment"), moment->DisplayLabel())->Alignment = taRightJustify;
    GridFixedData->SetWholeColumns(true);
    // The user may change moments but not add or remove rows, since row i stands for beam i. The
    // table handlers below enforce the same rule for changes that do not come through the grid.
    GridFixedData->AllowedOperations = alopUpdateEh;
    GridFixedData->SetEditing(true);
    GridFixedData->SetFooterRowCount(1);
    GridFixedData->Column(0)->Footer.ValueType = fvtStaticText;
    GridFixedData->Column(1)->Footer.ValueType = fvtStaticText;
    sideLayout->addWidget(GridFixedData, 1);
    auto *buttons = new QWidget(side);
    BtnCalcLoad = MakeButton(buttons, QStringLiteral("BtnCalcLoad"), QStringLiteral("Рассчитать &нагрузку"));
    BtnCalcMoments = MakeButton(buttons, QStringLiteral("BtnCalcMoments"), QStringLiteral("Рассчитать &моменты"));
    AddButtons(buttons, {BtnCalcLoad, BtnCalcMoments});
    sideLayout->addWidget(buttons);
    AddBeside(page, side);
    ConnectGuarded(BtnCalcLoad, &QPushButton::clicked, this, &TFormAddBuild::CalcLoadClick);
    ConnectGuarded(BtnCalcMoments, &QPushButton::clicked, this, [this] { CalcMoments(true); });

    // Rows may be added only while the program itself builds the table. Abort stops the insertion
    // before a row exists.
    MemFixedData->BeforeInsert.Set(this, [this](TDataSet *) {
        if (!m_internalRows)
            Abort();
    });
    MemFixedData->BeforeDelete.Set(this, [this](TDataSet *) {
        if (!m_internalRows)
            Abort();
    });
    // Without the test for m_internalRows, filling the grid from the record would come back here
    // and put the record into edit although the user has changed nothing.
    MemFixedData->AfterPost.Set(this, [this](TDataSet *) {
        if (m_internalRows)
            return;
        EnsureEditing();
        CopyDeadLoadGridToBuffer();
    });
}

// Shows a list of coefficient variants with the beam and joint coefficients of the selected one.
// The two coefficient tables hold a single variant at a time; the scroll handlers of the variant
// table exchange their contents with m_variants.
void TFormAddBuild::BuildDefectsPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QWidget(page);
    BtnFirst = MakeButton(bar, QStringLiteral("BtnFirst"), QStringLiteral("&Начало"));
    BtnPrior = MakeButton(bar, QStringLiteral("BtnPrior"), QStringLiteral("Н&азад"));
    BtnNext = MakeButton(bar, QStringLiteral("BtnNext"), QStringLiteral("&Далее"));
    BtnLast = MakeButton(bar, QStringLiteral("BtnLast"), QStringLiteral("&Конец"));
    BtnCreate = MakeButton(bar, QStringLiteral("BtnCreate"), QStringLiteral("&Создать"));
    BtnDelete = MakeButton(bar, QStringLiteral("BtnDelete"), QStringLiteral("&Удалить"));
    AddButtons(bar, {BtnFirst, BtnPrior, BtnNext, BtnLast, BtnCreate, BtnDelete});
    layout->addWidget(bar);

    MemTblCoeffiicientsVariants = new TMemTable(this);
    MemTblCoeffiicientsVariants->setObjectName(QStringLiteral("MemTblCoeffiicientsVariants"));
    MemTblCoeffiicientsVariants->AddField(std::make_unique<TIntegerField>(QStringLiteral("VarNo")));
    // "number (count)": written with the numbers, since every row shows the count of them all.
    MemTblCoeffiicientsVariants->AddField(std::make_unique<TStringField>(QStringLiteral("RecNoAndCount"), 20));
    MemTblBeamRigidity = new TMemTable(this);
    MemTblBeamRigidity->setObjectName(QStringLiteral("MemTblBeamRigidity"));
    MemTblBeamRigidity->AddField(std::make_unique<TBeamNumberField>(QStringLiteral("Num")));
    MemTblBeamRigidity->AddField(std::make_unique<TFloatField>(QStringLiteral("BeamRigidity")));
    MemTblJointRigidity = new TMemTable(this);
    MemTblJointRigidity->setObjectName(QStringLiteral("MemTblJointRigidity"));
    MemTblJointRigidity->AddField(std::make_unique<TStringField>(QStringLiteral("Num"), 12));
    MemTblJointRigidity->AddField(std::make_unique<TFloatField>(QStringLiteral("JointRigidity")));
    m_sourceVariants = new TDataSource(this);
    m_sourceVariants->SetDataSet(MemTblCoeffiicientsVariants);
    m_sourceBeams = new TDataSource(this);
    m_sourceBeams->SetDataSet(MemTblBeamRigidity);
    m_sourceJoints = new TDataSource(this);
    m_sourceJoints->SetDataSet(MemTblJointRigidity);

    auto *grids = new QWidget(page);
    grids->setObjectName(QStringLiteral("PnlDefectGrids"));
    auto *gridsLayout = new QHBoxLayout(grids);
    gridsLayout->setContentsMargins(0, 0, 0, 0);
    GridVariants = new TDBGridEh(grids);
    GridVariants->setObjectName(QStringLiteral("GridVariants"));
    GridVariants->SetDataSource(m_sourceVariants);
    GridVariants->AddColumn(QStringLiteral("RecNoAndCount"), QStringLiteral("Вариант"), 90);
    GridVariants->SetReadOnly(true);
    GridBeamRigidity = new TDBGridEh(grids);
    GridBeamRigidity->setObjectName(QStringLiteral("GridBeamRigidity"));
    GridBeamRigidity->SetDataSource(m_sourceBeams);
    GridBeamRigidity->AddColumn(QStringLiteral("Num"), QStringLiteral("Балка"), 60)->ReadOnly = true;
    GridBeamRigidity->AddColumn(QStringLiteral("BeamRigidity"), QStringLiteral("Коэффициент жесткости балки"), 200);
    GridBeamRigidity->AllowedOperations = alopUpdateEh;
    GridBeamRigidity->SetEditing(true);
    GridJointRigidity = new TDBGridEh(grids);
    GridJointRigidity->setObjectName(QStringLiteral("GridJointRigidity"));
    GridJointRigidity->SetDataSource(m_sourceJoints);
    GridJointRigidity->AddColumn(QStringLiteral("Num"), QStringLiteral("Стык"), 70)->ReadOnly = true;
    GridJointRigidity->AddColumn(QStringLiteral("JointRigidity"), QStringLiteral("Коэффициент жесткости стыка"), 200);
    GridJointRigidity->AllowedOperations = alopUpdateEh;
    GridJointRigidity->SetEditing(true);
    gridsLayout->addWidget(GridVariants, 1);
    gridsLayout->addWidget(GridBeamRigidity, 2);
    gridsLayout->addWidget(GridJointRigidity, 2);
    layout->addWidget(grids, 1);
    LabelNoDefects = new QLabel(QStringLiteral("Д е ф е к т о в   н е т"), page);
    LabelNoDefects->setObjectName(QStringLiteral("LabelNoDefects"));
    LabelNoDefects->setAlignment(Qt::AlignCenter);
    QFont font = LabelNoDefects->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    LabelNoDefects->setFont(font);
    layout->addWidget(LabelNoDefects, 1);

    // Variants are added and removed through m_variants by the buttons, and the coefficient rows
    // follow the beam count. Any other insertion or deletion of rows would break the match between
    // row number and list index.
    for (TMemTable *table : {MemTblCoeffiicientsVariants, MemTblBeamRigidity, MemTblJointRigidity}) {
        table->BeforeInsert.Set(this, [this](TDataSet *) {
            if (!m_internalRows)
                Abort();
        });
        table->BeforeDelete.Set(this, [this](TDataSet *) {
            if (!m_internalRows)
                Abort();
        });
    }
    // A changed coefficient goes into m_variants as soon as its row is posted, and the record is
    // put into edit so that it can be saved. The record's own field is written later, in
    // BeforePost.
    for (TMemTable *table : {MemTblBeamRigidity, MemTblJointRigidity})
        table->AfterPost.Set(this, [this](TDataSet *) {
            if (m_internalRows)
                return;
            StoreGridsIntoVariant(m_currentVariant);
            MarkModified();
        });
    // Saves the grids while m_currentVariant still names the variant they show. After the scroll
    // it would be too late, as AfterScroll loads the new variant over them.
    MemTblCoeffiicientsVariants->BeforeScroll.Set(this, [this](TDataSet *) {
        if (!m_internalRows)
            StoreGridsIntoVariant(m_currentVariant);
    });
    MemTblCoeffiicientsVariants->AfterScroll.Set(this, [this](TDataSet *ds) {
        if (m_internalRows || ds->IsEmpty())
            return;
        // VarNo counts from 1 and the list from 0, so the row with VarNo 3 selects m_variants[2].
        m_currentVariant = ds->FieldByName(QStringLiteral("VarNo"))->AsInteger() - 1;
        LoadVariantIntoGrids(m_currentVariant);
    });

    // The buttons move the cursor and nothing more; storing the old variant and loading the new
    // one is left to the scroll handlers.
    const auto move = [this](QPushButton *button, auto step) {
        ConnectGuarded(button, &QPushButton::clicked, this, [this, step] {
            if (MemTblCoeffiicientsVariants->Active())
                step(MemTblCoeffiicientsVariants);
            UpdateVariantControls();
        });
    };
    move(BtnFirst, [](TDataSet *ds) { ds->First(); });
    move(BtnPrior, [](TDataSet *ds) { ds->Prior(); });
    move(BtnNext, [](TDataSet *ds) { ds->Next(); });
    move(BtnLast, [](TDataSet *ds) { ds->Last(); });
    ConnectGuarded(BtnCreate, &QPushButton::clicked, this, &TFormAddBuild::CreateVariantClick);
    ConnectGuarded(BtnDelete, &QPushButton::clicked, this, &TFormAddBuild::DeleteVariantClick);
}

// The pages for defects, note and help carry no tag and so are passed over. The result is -1 when
// no page has the tag.
int TFormAddBuild::PageIndexOfTag(int tag) const
{
    for (int i = 0; i < PagesAddBuild->count(); ++i) {
        const QVariant pageTag = PagesAddBuild->widget(i)->property("Tag");
        if (pageTag.isValid() && pageTag.toInt() == tag)
            return i;
    }
    return -1;
}

// Gives null for a tag without an editor, which the callers test before using the result.
TDBInpListBox *TFormAddBuild::EditorOfTag(int tag) const
{
    switch (tag) {
    case tagMain:
        return DBInpListBox;
    case tagSizes:
        return DBInpListBoxSizes;
    case tagArm:
        return DBInpListBoxArm;
    case tagCover:
        return DBInpListBoxCover;
    case tagPhys:
        return DBInpListBoxPhys;
    case tagFixed:
        return DBInpListBoxFixed;
    default:
        return nullptr;
    }
}

// The list is written with points and converted to the separator in use, so that a picked entry
// reads as a number when it is put into the cell.
QString TFormAddBuild::CoefficientPickList()
{
    QString text = QStringLiteral("1\n0.95\n0.9\n0.85\n0.8\n0.75\n0.7\n0.6\n0.5\n0.4\n0.3\n0.2\n0.1\n0.05\n0.01\n0");
    return text.replace(u'.', DecimalSeparator());
}

// ---- Opening ----

void TFormAddBuild::FindOrCreateData(qint32 bldNo)
{
    // The passport has to be read first: opening or inserting below triggers handlers that use it.
    // A number that does not exist ends here with an exception, before the table is touched.
    if (!ReadAddBuildPassport(bldNo, m_passport))
        throw Exception(QStringLiteral("Не найдено пролетное строение № %1").arg(bldNo));
    TblBuildAdd->Close();
    // The same number at both ends of the range on the index Add_BldNo restricts the table to the
    // record of this span structure. IsEmpty below thus asks whether this one has data.
    TblBuildAdd->SetRange({bldNo}, {bldNo});
    TblBuildAdd->Open();
    if (!TblBuildAdd->IsEmpty())
        return;
    // Creation needs an explicit Yes, as the second button is the default. Any other answer
    // aborts, which also leaves ExecAddBuildDialog before the form is shown.
    if (ShowMessageBox(QStringLiteral("Дополнительные данные вводятся для расчета железобетонных балочных разрезных "
                                      "пролетных строений с диафрагмами или без диафрагм.\n\nВнимание! Другие типы "
                                      "пролетных строений текущая версия Velmarod расчитать не может!\n\nПродолжить "
                                      "создание Дополнительных данных?"),
                       QStringLiteral("Создание данных для расчета пролетных строений"),
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        Abort();
    // The record is not in the database yet. It stays in the insert state until the user saves,
    // and FormShow treats it as new because of that state.
    TblBuildAdd->Insert();
}

// The key ties the record to the span structure and matches the range set in FindOrCreateData.
void TFormAddBuild::NewRecord(TDataSet *ds)
{
    AssignFieldValue(ds->FieldByName(QStringLiteral("Add_BldNo")), m_passport.BldNo);
    SetDefaults();
}

// Asks the database and not TblBuildAdd, so a new record that was never saved does not count.
bool TFormAddBuild::HasStoredData() const
{
    return OpenDatabaseByAlias(MainDatabaseName())
               ->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BuildAdd WHERE Add_BldNo = ?"), {m_passport.BldNo})
               .toInt()
           > 0;
}

// The edited table has to be named before the modal loop starts, as the dialog works on
// EditDataSet.
int TFormAddBuild::Execute()
{
    EditDataSet = TblBuildAdd;
    return ShowModal();
}

void TFormAddBuild::showEvent(QShowEvent *event)
{
    TFormDlgInput::showEvent(event);
    // This belongs to the general editor and is repeated at every showing, unlike the one-time
    // preparation below.
    DBInpListBox->SetDividePos(420);
    // Qt can send a show event more than once. A second FormShow would read the stored variants
    // and moments again and replace what the user has changed since.
    if (m_shown)
        return;
    m_shown = true;
    Guard(this, &TFormAddBuild::FormShow);
}

// Builds the rows that stay fixed while the dialog works: n for moments and beams, n - 1 for
// joints. With 3 beams the joints are Б1-Б2 and Б2-Б3. Values are filled in afterwards by
// FillDeadLoadGrid and LoadVariantIntoGrids, which rely on row i matching list entry i.
void TFormAddBuild::SetupGrids()
{
    const int n = m_passport.Bld_MainBeamCount;
    // For an unchanged beam count the existing rows are kept, and with them the figures they hold.
    if (m_gridsBeamCount == n)
        return;
    m_gridsBeamCount = n;
    // The handlers would refuse the appended rows without this flag. The scope guard clears it
    // even if opening or posting throws; left set, it would make later edits by the user go
    // unnoticed.
    m_internalRows = true;
    const auto done = qScopeGuard([this] { m_internalRows = false; });
    for (TMemTable *table : {MemFixedData, MemTblBeamRigidity, MemTblJointRigidity, MemTblCoeffiicientsVariants}) {
        if (!table->Active())
            table->Open();
        table->EmptyTable();
    }
    for (int i = 1; i <= n; ++i) {
        MemFixedData->Append();
        MemFixedData->FieldByName(QStringLiteral("Num"))->SetAsInteger(i);
        MemFixedData->FieldByName(QStringLiteral("Moment"))->SetAsFloat(0);
        MemFixedData->Post();
        MemTblBeamRigidity->Append();
        MemTblBeamRigidity->FieldByName(QStringLiteral("Num"))->SetAsInteger(i);
        MemTblBeamRigidity->Post();
        if (i < n) {
            MemTblJointRigidity->Append();
            MemTblJointRigidity->FieldByName(QStringLiteral("Num"))
                ->SetAsString(QStringLiteral("Б%1-Б%2").arg(i).arg(i + 1));
            MemTblJointRigidity->Post();
        }
    }
    MemFixedData->First();
    MemTblBeamRigidity->First();
    MemTblJointRigidity->First();
    // The buffer gets the same length as the moment rows. CopyDeadLoadGridToBuffer accepts the
    // grid only when the two lengths agree.
    m_deadLoad = QList<double>(n, 0.0);
    const QStringList picks = CoefficientPickList().split(u'\n');
    GridBeamRigidity->Column(1)->PickList = picks;
    GridJointRigidity->Column(1)->PickList = picks;
}

// Decodes the stored coefficients for the present number of beams and selects the first variant.
// When the reader reports a change, the record is put into edit so that the altered form can be
// saved.
void TFormAddBuild::ReadVariants()
{
    const int n = m_passport.Bld_MainBeamCount;
    try {
        bool changed = false;
        m_variants =
            ReadCoefficientVariants(TblBuildAdd->FieldByName(QStringLiteral("Coeffiicients"))->AsBytes(), n, changed);
        if (changed)
            MarkModified();
    } catch (const Exception &error) {
        // Data that cannot be read is reported and the dialog goes on without variants. The stored
        // bytes stay in the database until the user saves the record.
        ShowMessageBox(error.Message(), SCaptionWarning, MB_OK | MB_ICONERROR);
        m_variants.clear();
        MarkModified();
    }
    // Runs after success and failure alike, so the grids and buttons match the list in both cases,
    // including an empty one.
    RenumberVariants(0);
}

// Brings the three fields copied from the passport up to date with it. For an existing record a
// different span sets recalcDue, since the stored moments belong to the old span; the calculation
// itself is left to FormShow.
void TFormAddBuild::RefreshFromPassport(bool &recalcDue)
{
    const auto refresh = [this](const char *name, const QVariant &value) {
        TField *field = TblBuildAdd->FieldByName(QLatin1String(name));
        // Nothing is written when both sides are blank or both hold the same whole number. Merely
        // opening the dialog thus leaves an up-to-date record out of edit.
        if (field->IsNull() == IsBlank(value) && (IsBlank(value) || field->AsInteger() == value.toInt()))
            return;
        EnsureEditing();
        AssignFieldValue(field, IsBlank(value) ? QVariant() : value);
    };
    refresh("Add_StripeCount", m_passport.Cm_TraceNum);
    refresh("Add_WayCategory", m_passport.Cm_WayCategory);
    TField *bay = TblBuildAdd->FieldByName(QStringLiteral("Add_CalculationBay"));
    const double span = ToDouble(m_passport.Bld_Lmax);
    // An empty span also counts as different. For a new record it is filled in without a message,
    // as there are no earlier moments to replace.
    if (bay->IsNull() || bay->AsFloat() != span) {
        const bool isNew = TblBuildAdd->State() == dsInsert;
        EnsureEditing();
        AssignFieldValue(bay, span);
        if (!isNew) {
            ShowMessageBox(QStringLiteral("Изменился расчетный пролет.\r\rУсилия от постоянной нагрузки будут "
                                          "пересчитаны автоматически"),
                           SCaptionWarning, MB_OK | MB_ICONERROR);
            recalcDue = true;
        }
    }
}

// Loads the record into the grids in a fixed order. The rows must exist before variants are loaded
// into them, and the span must be current before it is decided whether the stored moments can be
// used. Any recalculation comes last, when the defaults are in place.
void TFormAddBuild::FormShow()
{
    SetupGrids();
    TVelmarodConfig *config = GetConfig();
    int page = config ? config->ActivePageIndexBuildAdd() : 0;
    // The remembered number may not fit the present tabs; anything out of range opens the first
    // one.
    if (page < 0 || page >= PagesAddBuild->count())
        page = 0;
    PagesAddBuild->setCurrentIndex(page);

    ReadVariants();
    bool recalcDue = false;
    RefreshFromPassport(recalcDue);
    if (!recalcDue) {
        QList<double> buffer;
        // The stored moments are used when they can be read for this number of beams. Otherwise
        // they are calculated anew, and the record goes into edit so that the result can be saved.
        if (ReadFixedData(TblBuildAdd->FieldByName(QStringLiteral("FixedData"))->AsBytes(),
                          m_passport.Bld_MainBeamCount, false, buffer)) {
            m_deadLoad = buffer;
            FillDeadLoadGrid();
        } else {
            recalcDue = true;
            EnsureEditing();
        }
    }
    if (TblBuildAdd->State() == dsInsert) {
        // The preparations of posting: a check that fails has said so and leaves the record to the user.
        try {
            StoreGridsIntoVariant(m_currentVariant);
            TField *coefficients = TblBuildAdd->FieldByName(QStringLiteral("Coeffiicients"));
            AssignFieldValue(coefficients, WriteCoefficientVariants(m_variants, m_passport.Bld_MainBeamCount));
            // Fills blanks from the passport before the sizes are checked, so that the check does
            // not stop at a value that could have been supplied.
            SetDefaults();
            CheckSizes();
        } catch (const EAbort &) {
            // The check ends in Abort after its message. Catching it here lets the dialog open so
            // that the user can correct the size, and the moments are not calculated from sizes
            // that failed.
            recalcDue = false;
        }
    }
    // The argument skips the confirmation, since this calculation was not requested by a click.
    if (recalcDue)
        CalcMoments(false);
    UpdateButtons();
}

// ---- Defaults and checks ----

void TFormAddBuild::SetDefaults()
{
    // Writes only real differences, so repeated calls leave a complete record untouched.
    // NewRecord, FormShow and BeforePost all call SetDefaults and depend on that.
    const auto assign = [this](const char *name, const QVariant &value) {
        TField *field = TblBuildAdd->FieldByName(QLatin1String(name));
        if (field->Value() == value || (field->IsNull() && IsBlank(value)))
            return;
        EnsureEditing();
        AssignFieldValue(field, IsBlank(value) ? QVariant() : value);
    };
    // There are two degrees of "missing": for the flange width and the rib thicknesses a zero is
    // replaced as well, while for the slab thicknesses a zero entered by the user is kept and only
    // a null is filled.
    const auto emptyOrZero = [this](const char *name) {
        const TField *field = TblBuildAdd->FieldByName(QLatin1String(name));
        return field->IsNull() || field->AsFloat() == 0.0;
    };
    const auto empty = [this](const char *name) {
        return TblBuildAdd->FieldByName(QLatin1String(name))->IsNull();
    };
    assign("Add_StripeCount", m_passport.Cm_TraceNum);
    assign("Add_WayCategory", m_passport.Cm_WayCategory);
    const int n = m_passport.Bld_MainBeamCount;
    // The total width of the scheme is shared equally between the beams: 8.4 m over 5 beams gives
    // 1.68. The test n > 0 keeps the division from running with no beams.
    if (emptyOrZero("Add_FlangeWidth") && n > 0 && !IsBlank(m_passport.Calc_SlabWidth))
        assign("Add_FlangeWidth", RoundToDecimals(2, m_passport.Calc_SlabWidth.toDouble() / n));
    for (const char *name : {"Add_RibThicknessUp", "Add_RibThicknessDown"})
        if (emptyOrZero(name) && !IsBlank(m_passport.Bld_EdgeThickness))
            assign(name, m_passport.Bld_EdgeThickness);
    for (const char *name : {"Add_RootSlabThickness", "Add_ConsoleSlabThickness"})
        if (empty(name) && !IsBlank(m_passport.Bld_PavementSlabThickness))
            assign(name, m_passport.Bld_PavementSlabThickness);
}

// Brings the user to a line of an editor. The page is made active first, because a control on a
// hidden page cannot take the focus. If the page control refuses the change, the current line
// stays where it is.
void TFormAddBuild::ShowLine(int tag, int line)
{
    const int index = PageIndexOfTag(tag);
    if (index < 0 || !PagesAddBuild->SetActivePageIndex(index))
        return;
    if (TDBInpListBox *editor = EditorOfTag(tag)) {
        editor->SetCurrentLine(line);
        editor->setFocus();
    }
}

// Does not return: Abort ends the operation that called it. The message comes first and the jump
// second, so the focus is on the faulty line once the message is closed.
void TFormAddBuild::FailOnLine(int tag, int line, const QString &message, const QString &caption, unsigned icon)
{
    ShowMessageBox(message, caption, MB_OK | icon);
    ShowLine(tag, line);
    Abort();
}

// Returns only when the sizes pass. Inside BeforePost a failure therefore also stops the record
// from being written.
void TFormAddBuild::CheckSizes()
{
    const TAddDataCheck check = CheckBeamSizes(Values());
    if (check.Failed())
        FailOnLine(TagOfPage(check.Page), check.Line, check.Message,
                   check.Caption.isEmpty() ? SCaptionSizes : check.Caption, MB_ICONWARNING);
}

// CheckData returns true when it has found something wrong and leaves the editor on that line. The
// line number is read before ShowLine changes the page.
void TFormAddBuild::CheckEditorFields(TDBInpListBox *editor, int tag)
{
    if (editor->CheckData(true, false, false)) {
        const int line = editor->CurrentLine();
        ShowLine(tag, line);
        Abort();
    }
}

// Moves the text still being typed on the visible page into the record. Pages without an editor,
// such as the defects, have nothing to hand over.
void TFormAddBuild::PostShownEditor()
{
    const QVariant tag = PagesAddBuild->currentWidget() ? PagesAddBuild->currentWidget()->property("Tag") : QVariant();
    if (TDBInpListBox *editor = tag.isValid() ? EditorOfTag(tag.toInt()) : nullptr)
        editor->PostCurrentLine();
}

// Sizes are checked before anything is derived, because the formulas divide by some of them and
// raise an exception on zero. The derived values then fill blank fields without replacing entered
// ones, and the page is checked again with them in place. Each failure leaves through Abort, so
// the final message appears only when every step has passed.
void TFormAddBuild::CheckDataClick(bool fromMenu)
{
    // F11 and the popup menu leave the focus on the line: what is typed there is checked too.
    PostShownEditor();
    CheckSizes();
    CheckEditorFields(DBInpListBoxSizes, tagSizes);
    ApplyDerivedValues(false);
    CheckEditorFields(DBInpListBoxSizes, tagSizes);
    if (fromMenu)
        ShowMessageBox(QStringLiteral("Все поля содержат допустимые значения."), SCaptionCheck,
                       MB_OK | MB_ICONINFORMATION);
}

// Calculates all derived values from one snapshot and then stores them. With overwrite off it
// completes a record, with it on it recalculates one. The result tells whether any field was
// written, which CalcLoadClick uses to decide whether the moments are worth asking about.
bool TFormAddBuild::ApplyDerivedValues(bool overwrite)
{
    bool sidewalkError = false;
    const TBuildAddDerived d = CalcDerivedValues(Values(), sidewalkError);
    bool changed = false;
    SetNumber("Add_A", d.Add_A, overwrite, changed);
    SetNumber("Add_Zc", d.Add_Zc, overwrite, changed);
    SetNumber("Add_Jz", d.Add_Jz, overwrite, changed);
    SetNumber("Add_Jk", d.Add_Jk, overwrite, changed);
    SetNumber("Add_Jx", d.Add_Jx, overwrite, changed);
    SetNumber("Add_Jxk", d.Add_Jxk, overwrite, changed);
    SetNumber("Add_BeamWeight", d.Add_BeamWeight, overwrite, changed);
    SetNumber("Add_DiaphragmWeight", d.Add_DiaphragmWeight, overwrite, changed);
    SetNumber("Add_FootFixationLeft", d.Add_FootFixationLeft, overwrite, changed);
    SetNumber("Add_FootFixationRight", d.Add_FootFixationRight, overwrite, changed);
    // The weights of the sidewalks cannot be used when the widths contradict each other, so they
    // are not stored. The values assigned above this point remain in the record, which is still in
    // edit.
    if (sidewalkError) {
        ShowMessageBox(SWrongGabarit, SCaptionCheck, MB_OK | MB_ICONINFORMATION);
        Abort();
    }
    SetNumber("Add_FootWeightLeft", d.Add_FootWeightLeft, overwrite, changed);
    SetNumber("Add_FootWeightRight", d.Add_FootWeightRight, overwrite, changed);
    return changed;
}

// ---- Dead load ----

double TFormAddBuild::DeadLoadMoment(int index) const
{
    // The index counts from 0, so beam 1 is index 0. An index outside the list raises an exception
    // and does not pass for a moment of zero.
    if (index < 0 || index >= m_deadLoad.size())
        throw Exception(QStringLiteral("Выход за диапазон"));
    return m_deadLoad[index];
}

// Calculates the moments of all beams and puts them into the buffer and the grid. The list starts
// with zeros, and these are what is stored when the sidewalk check fails or there is no load.
// Declining the question keeps the earlier moments.
void TFormAddBuild::CalcMoments(bool ask)
{
    const TBuildAddValues v = Values();
    QList<double> moments(v.Look_BldMainBeamCount, 0.0);
    // Compares with the old buffer before replacing it. The new moments are rounded to two
    // decimals, so an unchanged calculation gives equal numbers and does not put the record into
    // edit.
    const auto store = [this, &moments] {
        bool changed = moments.size() != m_deadLoad.size();
        for (int i = 0; !changed && i < moments.size(); ++i)
            changed = moments[i] != m_deadLoad[i];
        m_deadLoad = moments;
        FillDeadLoadGrid();
        if (changed)
            EnsureEditing();
    };
    if (const TAddDataCheck check = CheckSidewalkFixations(v); check.Failed()) {
        ShowMessageBox(check.Message, check.Caption.isEmpty() ? SCaptionDeadMoments : check.Caption,
                       MB_OK | MB_ICONINFORMATION);
        // The check names a page only when a particular line is at fault; blocks lying outside the
        // flanges altogether have none to show.
        if (!check.Page.isEmpty())
            ShowLine(tagFixed, check.Line);
        // Moments calculated for an earlier position of the sidewalks no longer apply, so zeros
        // replace them.
        store();
        return;
    }
    if (ask
        && ShowMessageBox(QStringLiteral("Выполнить расчет усилий от постоянной нагрузки?"), SCaptionDeadMoments,
                          MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES)
        return;
    // The inertias and reinforcement are read from the record as stored, so values entered by hand
    // are used as they are. Blank ones go in as 0.
    const TDeadLoadGrillage grillage =
        DeadLoadGrillage(v, Number("Add_Jz"), Number("Add_Jk"), Number("Add_Jx"), Number("Add_Jxk"),
                         Number("Add_DiaphArmatureArea"), Number("Add_DiaphArmatureFix"));
    // With no load at all the answer is zero for each beam, and the solver need not be run on data
    // that may be incomplete.
    const bool anyLoad = std::any_of(grillage.Forces.begin(), grillage.Forces.end(),
                                     [](const TDeadLoadItem &f) { return f.Intensity != 0.0; });
    if (anyLoad) {
        const QList<double> solved = SolveDeadLoadGrillage(grillage);
        // A result that is infinite or not a number becomes 0, as such a value could be neither
        // rounded nor usefully stored. An ordinary 123.456 becomes 123.46.
        for (int i = 0; i < moments.size() && i < solved.size(); ++i)
            moments[i] = std::isfinite(solved[i]) ? RoundToDecimals(2, solved[i]) : 0.0;
    }
    store();
}

void TFormAddBuild::CalcLoadClick()
{
    if (ShowMessageBox(QStringLiteral("Пересчитать величину постоянной нагрузки?"),
                       QStringLiteral("Расчет величины постоянной нагрузки"), MB_YESNOCANCEL | MB_ICONQUESTION)
        != IDYES)
        return;
    // When the recalculation gives exactly the stored values, the moments are still right and
    // there is nothing further to ask.
    if (!ApplyDerivedValues(true))
        return;
    CheckSizes();
    if (ShowMessageBox(QStringLiteral("Величина постоянной нагрузки была изменена.\r\rПересчитать моменты?"),
                       SCaptionDeadMoments, MB_YESNOCANCEL | MB_ICONQUESTION)
        == IDYES)
        CalcMoments(false);
}

// Writes the buffer into the grid and renews the beam count and the sum below it. The direction is
// from m_deadLoad to the grid, so anything not yet copied from the grid is lost.
void TFormAddBuild::FillDeadLoadGrid()
{
    // Keeps AfterPost from copying the half-filled grid back into the buffer that is being written
    // out here.
    m_internalRows = true;
    const auto done = qScopeGuard([this] { m_internalRows = false; });
    double sum = 0;
    for (double m : m_deadLoad)
        sum += m;
    GridFixedData->Column(0)->Footer.Value = QString::number(m_deadLoad.size());
    GridFixedData->Column(1)->Footer.Value = Format(QStringLiteral("%2.1f кНм"), {sum});
    if (!MemFixedData->Active())
        return;
    // The loop runs through the rows with the cursor, so the user's place is kept and restored
    // afterwards.
    const TBookmark mark = MemFixedData->GetBookmark();
    int i = 0;
    for (MemFixedData->First(); !MemFixedData->Eof() && i < m_deadLoad.size(); MemFixedData->Next(), ++i) {
        MemFixedData->Edit();
        MemFixedData->FieldByName(QStringLiteral("Moment"))->SetAsFloat(m_deadLoad[i]);
        MemFixedData->Post();
    }
    if (MemFixedData->BookmarkValid(mark))
        MemFixedData->GotoBookmark(mark);
}

// The counterpart of FillDeadLoadGrid: takes the moments from the grid into m_deadLoad and renews
// the sum. BeforePost calls it so that the saved figures are the ones on the screen.
void TFormAddBuild::CopyDeadLoadGridToBuffer()
{
    if (!MemFixedData->Active())
        return;
    // A figure still being typed counts only after its row is posted. Outside the program's own
    // filling, that post runs AfterPost, which calls this method once more.
    if (MemFixedData->Editing())
        MemFixedData->Post();
    QList<double> buffer;
    for (int row = 0; row < MemFixedData->DisplayRowCount(); ++row)
        buffer << ToDouble(MemFixedData->RowValue(row, MemFixedData->FieldByName(QStringLiteral("Moment"))));
    // The buffer has one entry per beam; a grid with another number of rows does not replace it.
    if (buffer.size() == m_deadLoad.size())
        m_deadLoad = buffer;
    double sum = 0;
    for (double m : m_deadLoad)
        sum += m;
    GridFixedData->Column(1)->Footer.Value = Format(QStringLiteral("%2.1f кНм"), {sum});
}

// ---- Variants ----

void TFormAddBuild::StoreGridsIntoVariant(int index)
{
    // An index of -1 means that no variant is selected, and there is then nowhere to store the
    // grids.
    if (index < 0 || index >= m_variants.size())
        return;
    // Completes a coefficient that is still being typed. Posting it by the user's hand or from
    // here runs the same AfterPost handler, so the record is marked as changed as well.
    for (TMemTable *table : {MemTblBeamRigidity, MemTblJointRigidity})
        if (table->Editing())
            table->Post();
    TCoefficientVariant &variant = m_variants[index];
    const TField *beam = MemTblBeamRigidity->FieldByName(QStringLiteral("BeamRigidity"));
    // Both limits are tested, so neither a missing row nor a short list is read past its end.
    // Rounding to two decimals makes 0.954 into 0.95, and an empty cell is stored as 0.
    for (int row = 0; row < MemTblBeamRigidity->DisplayRowCount() && row < variant.Beams.size(); ++row)
        variant.Beams[row] = RoundToDecimals(2, ToDouble(MemTblBeamRigidity->RowValue(row, beam)));
    const TField *joint = MemTblJointRigidity->FieldByName(QStringLiteral("JointRigidity"));
    for (int row = 0; row < MemTblJointRigidity->DisplayRowCount() && row < variant.Joints.size(); ++row)
        variant.Joints[row] = RoundToDecimals(2, ToDouble(MemTblJointRigidity->RowValue(row, joint)));
}

// Shows a variant in the two coefficient grids. It does not store what they held before, so a
// caller that still needs those figures calls StoreGridsIntoVariant first.
void TFormAddBuild::LoadVariantIntoGrids(int index)
{
    if (index < 0 || index >= m_variants.size())
        return;
    m_internalRows = true;
    // The guard sets the flag to false and not to its former value. Calling this method inside
    // another stretch with m_internalRows set would end that protection early, which is why
    // RenumberVariants clears its own flag first.
    const auto done = qScopeGuard([this] { m_internalRows = false; });
    const TCoefficientVariant &variant = m_variants[index];
    const auto fill = [](TMemTable *table, const char *name, const QList<double> &values) {
        int i = 0;
        for (table->First(); !table->Eof() && i < values.size(); table->Next(), ++i) {
            table->Edit();
            table->FieldByName(QLatin1String(name))->SetAsFloat(values[i]);
            table->Post();
        }
        table->First();
    };
    fill(MemTblBeamRigidity, "BeamRigidity", variant.Beams);
    fill(MemTblJointRigidity, "JointRigidity", variant.Joints);
}

// Rebuilds the variant list after an addition, removal or reading, then selects a variant and
// shows it. All rows are rewritten because each contains the total: the second of five reads "2
// (5)".
void TFormAddBuild::RenumberVariants(int select)
{
    {
        m_internalRows = true;
        const auto done = qScopeGuard([this] { m_internalRows = false; });
        if (!MemTblCoeffiicientsVariants->Active())
            MemTblCoeffiicientsVariants->Open();
        MemTblCoeffiicientsVariants->EmptyTable();
        for (int i = 0; i < m_variants.size(); ++i) {
            MemTblCoeffiicientsVariants->Append();
            MemTblCoeffiicientsVariants->FieldByName(QStringLiteral("VarNo"))->SetAsInteger(i + 1);
            MemTblCoeffiicientsVariants->FieldByName(QStringLiteral("RecNoAndCount"))
                ->SetAsString(Format(QStringLiteral("%d (%d)"), {i + 1, qint32(m_variants.size())}));
            MemTblCoeffiicientsVariants->Post();
        }
    }
    // Until a variant is selected again the old index may point to a different one or past the
    // end, so it is withdrawn.
    m_currentVariant = -1;
    if (!m_variants.isEmpty()) {
        // Deleting the last of three variants asks for index 2 when only 0 and 1 remain; the clamp
        // selects 1.
        select = std::clamp(select, 0, int(m_variants.size()) - 1);
        m_internalRows = true;
        // The flag keeps the scroll handlers quiet. Without it the move would store and load
        // variants by itself while the grids still hold the figures from before the change.
        MemTblCoeffiicientsVariants->Locate(QStringLiteral("VarNo"), select + 1);
        m_internalRows = false;
        m_currentVariant = select;
        LoadVariantIntoGrids(select);
    }
    UpdateVariantControls();
}

void TFormAddBuild::UpdateVariantControls()
{
    const bool any = !m_variants.isEmpty();
    // The parent is the panel holding all three grids, so they vanish together and the label takes
    // their place.
    GridVariants->parentWidget()->setVisible(any);
    BtnDelete->setVisible(any);
    // The navigation stays in its place, idle while there is nothing to move through.
    for (QPushButton *button : {BtnFirst, BtnPrior, BtnNext, BtnLast})
        button->setEnabled(any);
    LabelNoDefects->setVisible(!any);
}

// Gives the user a variant of ones to start from. If one exists already it is selected and none is
// added, with the current variant preferred over an earlier one in the list. Storing the grids
// first matters, since the comparison looks at m_variants and not at the cells.
void TFormAddBuild::CreateVariantClick()
{
    StoreGridsIntoVariant(m_currentVariant);
    int found = -1;
    if (m_currentVariant >= 0 && m_currentVariant < m_variants.size() && IsAllOnes(m_variants[m_currentVariant]))
        found = m_currentVariant;
    for (int i = 0; found < 0 && i < m_variants.size(); ++i)
        if (IsAllOnes(m_variants[i]))
            found = i;
    if (found >= 0) {
        RenumberVariants(found);
        return;
    }
    const int n = m_passport.Bld_MainBeamCount;
    // A joint lies between two neighbouring beams, so 5 beams have 4. The lower limit of 0 keeps
    // an empty span structure from asking for a list of length -1.
    m_variants.append({QList<double>(n, 1.0), QList<double>(std::max(0, n - 1), 1.0)});
    RenumberVariants(int(m_variants.size()) - 1);
    MarkModified();
}

void TFormAddBuild::DeleteVariantClick()
{
    if (m_currentVariant < 0 || m_currentVariant >= m_variants.size())
        return;
    const int removed = m_currentVariant;
    m_variants.removeAt(removed);
    // The variant that followed moves up to the removed index and becomes the selected one. The
    // grids are not stored beforehand, as they show the variant being deleted.
    RenumberVariants(removed);
    MarkModified();
}

// ---- Limit moment ----

void TFormAddBuild::CalcLimitMomentClick()
{
    // A confirmation is needed only when an existing value would be replaced; an empty field is
    // calculated straight away.
    if (!TblBuildAdd->FieldByName(QStringLiteral("Add_LimitMoment"))->IsNull()
        && ShowMessageBox(QStringLiteral("Пересчитать предельный момент?"), SCaptionLimitMoment,
                          MB_YESNOCANCEL | MB_ICONQUESTION)
               != IDYES)
        return;
    const TBuildAddValues v = Values();
    const TAddDataCheck check = CheckLimitMomentData(v);
    // Does not come back on missing data, so the calculation below runs with the quantities it
    // needs.
    if (check.Failed())
        FailOnLine(TagOfPage(check.Page), check.Line, check.Message, SCaptionLimitMoment, MB_ICONWARNING);
    // LimitMomentSection converts cm2 and cm to metres for the calculation, and LimitMomentField
    // turns the result from MN·m into the kN·m of the field.
    const double moment = LimitMomentField(CalcLimitMoment(true, LimitMomentSection(v)));
    TField *field = TblBuildAdd->FieldByName(QStringLiteral("Add_LimitMoment"));
    // An equal result is not written again, so recalculating an unchanged record leaves it out of
    // edit.
    if (field->IsNull() || field->AsFloat() != moment) {
        EnsureEditing();
        AssignFieldValue(field, moment);
    }
    if (ShowMessageBox(QStringLiteral("Показать протокол расчета предельного момента?"), SCaptionLimitMoment,
                       MB_YESNOCANCEL | MB_ICONQUESTION)
        == IDYES) {
        // The HTML dialog at its viewer step when the program has one; the desktop's browser otherwise.
        if (const auto &showFile = InstalledGridPrintDialogs().HtmlFile)
            showFile(this, LimitMomentProtocolFile());
        else
            ShowLimitMomentProtocol();
    }
}

// ---- Posting, deleting, closing ----

void TFormAddBuild::BeforePost(TDataSet *ds)
{
    // Gathers what lives outside the record before it is written. The coefficients and moments are
    // first taken from the grids, then checked, then encoded into their binary fields. Every
    // failing check ends in Abort, which cancels the posting and keeps the record in edit.
    const int n = m_passport.Bld_MainBeamCount;
    StoreGridsIntoVariant(m_currentVariant);
    // What the readers would refuse as damaged is not written: the record stays in edit with its page shown.
    if (const QString bad = BadCoefficientValue(m_variants); !bad.isEmpty())
        RefusePost(GridVariants, CoefficientsRefusedText(bad));
    AssignFieldValue(ds->FieldByName(QStringLiteral("Coeffiicients")), WriteCoefficientVariants(m_variants, n));
    // Missing sizes are filled from the passport before the check, which would otherwise judge
    // blanks as zeros.
    SetDefaults();
    CheckSizes();
    CopyDeadLoadGridToBuffer();
    if (const QString bad = BadFixedDataValue(m_deadLoad); !bad.isEmpty())
        RefusePost(GridFixedData, FixedDataRefusedText(bad));
    AssignFieldValue(ds->FieldByName(QStringLiteral("FixedData")), WriteFixedData(m_deadLoad));
    Set_EditDate(ds);
}

void TFormAddBuild::RefusePost(QWidget *grid, const QString &message)
{
    // The page of the grid that holds the value, so that the user sees what to mend.
    for (QWidget *page = grid; page; page = page->parentWidget())
        if (const int index = PagesAddBuild->indexOf(page); index >= 0) {
            // The search climbs from the grid through its parents until one of them is a tab page,
            // so it works however deeply the grid is nested.
            PagesAddBuild->setCurrentIndex(index);
            break;
        }
    ShowMessageBox(message, QStringLiteral("Ошибка в данных"), MB_OK | MB_ICONWARNING);
    Abort();
}

void TFormAddBuild::SaveClick()
{
    if (!TblBuildAdd->Editing())
        return;
    // The text in the current line of the general editor must reach the record before Post, or the
    // old value would be saved.
    DBInpListBox->PostLineValue(DBInpListBox->CurrentLine());
    TblBuildAdd->Post();
}

void TFormAddBuild::DeleteDataClick()
{
    // A record not yet saved has nothing in the database to delete; closing the dialog discards
    // it.
    if (TblBuildAdd->State() == dsInsert || TblBuildAdd->IsEmpty())
        return;
    if (ShowMessageBox(QStringLiteral("Удалить данные о дополнительных данных?"),
                       QStringLiteral("Удаление дополнительных данных"),
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    // Open changes are dropped first, so that the deletion starts from a table that is not in
    // edit.
    if (TblBuildAdd->Editing())
        TblBuildAdd->Cancel();
    TblBuildAdd->Delete();
    // Closes the dialog, since there is no record left to show. HasStoredData then reports to the
    // caller that the data are gone.
    done(mrCancel);
}

// Accepting, rejecting and deleting all pass through this method, so the open tab is remembered
// whichever way the dialog closes.
void TFormAddBuild::done(int result)
{
    if (TVelmarodConfig *config = GetConfig())
        config->SetActivePageIndexBuildAdd(PagesAddBuild->currentIndex());
    TFormDlgInput::done(result);
}

void TFormAddBuild::ApplySettings()
{
    TFormDlgInput::ApplySettings();
    // The base applies them while this form's own editors are not made yet.
    for (TDBInpListBox *editor :
         {DBInpListBoxSizes, DBInpListBoxArm, DBInpListBoxPhys, DBInpListBoxCover, DBInpListBoxFixed}) {
        // The pointers are empty until BuildPages has run, so a call made earlier must pass over
        // them.
        if (!editor)
            continue;
        // The base has already set up the general editor, and copying from it keeps all pages
        // alike.
        editor->setFont(DBInpListBox->font());
        editor->SetColors(DBInpListBox->GetColors());
        editor->SetWantReturns(false);
    }
}

// Does nothing on a closed table or a record already being edited or inserted, so it can be called
// before every write.
void TFormAddBuild::EnsureEditing()
{
    if (TblBuildAdd->Active() && !TblBuildAdd->Editing())
        TblBuildAdd->Edit();
}

void TFormAddBuild::MarkModified()
{
    // The variants are kept outside the record, and no separate flag records their change. Being
    // in edit is what enables Save and lets SaveClick post.
    EnsureEditing();
}

void TFormAddBuild::UpdateButtons()
{
    const bool editing = TblBuildAdd->Editing();
    BtnSave->setEnabled(editing);
    // A record in the insert state cannot be deleted, as DeleteDataClick would refuse it.
    BtnDeleteData->setEnabled(TblBuildAdd->Active() && TblBuildAdd->State() != dsInsert);
}

bool ExecAddBuildDialog(QWidget *parent, qint32 bldNo)
{
    TFormAddBuild form(parent);
    form.FindOrCreateData(bldNo);
    form.Execute();
    // The answer is whether data exist now, not how the dialog was closed. Cancelling changes to
    // an existing record still gives true, while leaving a new one unsaved gives false.
    return form.HasStoredData();
}
