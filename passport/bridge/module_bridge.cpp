/*
 * Opens and closes the datasets of a bridge passport and keeps their derived values in step with
 * what is typed. The first half holds plain rules that read schemes, sum widths, complete traffic
 * figures and build display texts; the class ties them to dataset events. Tables and their
 * handlers are made once in the constructor, while SetupFields prepares the data fields after an
 * open. Before a post come defaults, the question and the date stamp; after it the change is saved
 * first and the host told second. Values captured when editing begins decide which views and
 * repair results are out of date.
 */
#include "passport/bridge/module_bridge.h"

#include "framework/field_editor/db_inp_list_box.h"
#include "framework/fields/my_fields.h"
#include "framework/forms/form_any_obj.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_move1to2.h"
#include "passport/navigator/level_codes.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"

#include <QLocale>
#include <QScopedValueRollback>
#include <QStringList>

#include <cmath>

bool MoveAllWithoutAsking = false;

// ---------------------------------------------------------------------------
// Rules of the passport values

namespace {

// The codes 0x0425 and 0x0445 are the Cyrillic letters Х and х, which look like the Latin X and x.
// With them a scheme reads the same whichever keyboard layout was on.
bool IsMultiplySign(QChar c)
{
    return c == u'*' || c == u'X' || c == u'x' || c == QChar(0x0425) || c == QChar(0x0445);
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Both marks serve as a decimal point in typed schemes. The callers write either one as a dot into
// the number they gather, because NumberOf parses in the C locale, where a comma is not a decimal
// point.
bool IsSeparator(QChar c)
{
    return c == u',' || c == u'.';
}

// The gathered digits ("12", "1.5", "3.") as a number.
double NumberOf(const QString &digits)
{
    return QLocale::c().toDouble(digits.endsWith(u'.') ? digits.chopped(1) : digits);
}

} // namespace

// The largest span in a scheme written as span times count. Digits after a multiply sign are a
// count and are skipped, so they cannot win over a span: 24x2+18 gives 24, and 6x30 gives 6. A
// scheme without digits gives 0.
double GetMaxSpan(const QString &scheme)
{
    QString text = scheme;
    text.remove(u' ');
    double result = 0;
    QString number;
    bool separator = false;
    bool skipping = false;
    auto take = [&] {
        if (!number.isEmpty())
            result = std::max(result, NumberOf(number));
        number.clear();
        separator = false;
    };
    for (const QChar c : std::as_const(text)) {
        if (IsDigit(c)) {
            if (!skipping)
                number += c;
            continue;
        }
        if (IsSeparator(c) && !skipping && !number.isEmpty() && !separator) {
            number += u'.';
            separator = true;
            continue;
        }
        skipping = false;
        take();
        if (IsMultiplySign(c))
            skipping = true;
    }
    // A scheme that ends in a span has no sign after it to close that number, hence this last
    // call. After a count there is nothing to take.
    if (!skipping)
        take();
    return result;
}

// Adds up terms, each a number or a number times a count. A finished number waits in term, since a
// multiply sign may still follow it, and enters total when the next number or the end of its count
// is reached. For 1.5x2+3 the x puts 1.5 in term, the plus ends the count and makes total 3, and
// the last 3 is added at the return, which gives 6.
double SumSchemeTerms(const QString &text)
{
    double total = 0;
    double term = 0;
    QString number;
    bool separator = false;
    bool inCount = false;
    QString count;
    auto endNumber = [&] {
        if (number.isEmpty())
            return;
        total += term;
        term = NumberOf(number);
        number.clear();
        separator = false;
    };
    // Closes a term that has a multiply sign. A sign with no digits after it leaves the number
    // counted once, so 6x gives 6. The term is zeroed after it is added, or the next endNumber
    // would add it again.
    auto endCount = [&] {
        if (!count.isEmpty())
            term *= count.toLongLong();
        total += term;
        term = 0;
        inCount = false;
        count.clear();
    };
    qsizetype start = 0;
    while (start < text.size() && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    const QString trimmed = text.mid(start);
    for (const QChar c : trimmed) {
        if (IsDigit(c)) {
            (inCount ? count : number) += c;
            continue;
        }
        if (inCount) {
            endCount();
        } else if (IsSeparator(c) && !number.isEmpty() && !separator) {
            number += u'.';
            separator = true;
            continue;
        }
        endNumber();
        if (IsMultiplySign(c))
            inCount = true;
    }
    if (inCount)
        endCount();
    endNumber();
    return total + term;
}

// Sums what follows the last closing brace, so a part in braces stays out of the length:
// {2x1.5}3+3 gives 6. Without a brace lastIndexOf returns -1, mid starts at 0 and the whole scheme
// is summed.
double CalcSupportBeamLength(const QString &scheme)
{
    return SumSchemeTerms(scheme.mid(scheme.lastIndexOf(u'}') + 1));
}

TOptDouble TotalWidth(const TWidths &w)
{
    if (w.AllNull())
        return std::nullopt;
    auto v = [](const TOptDouble &d) {
        return d.value_or(0);
    };
    double sum = v(w.T1) + v(w.C1) + v(w.G) + v(w.G2) + v(w.C2) + v(w.T2);
    // Null parts count as 0, and C enters the sum only beside a nonzero G2. With G 8 and C 2 the
    // total is 8; with G2 also 8 it is 18.
    if (v(w.G2) != 0)
        sum += v(w.C);
    return sum;
}

// Builds the text from the nonzero parts after the total; without a total it is empty whatever the
// parts hold. Equal pairs of G or C1 are folded into one entry: B 20, G and G2 8 and the four side
// parts 1 give B=20; 2Г-8; T1=1; T2=1; 2C1=1.
QString FormatWidthText(TOptDouble b, const TWidths &w)
{
    if (!b)
        return {};
    auto v = [](const TOptDouble &d) {
        return d.value_or(0);
    };
    const double t1 = v(w.T1), c1 = v(w.C1), g = v(w.G), c = v(w.C), g2 = v(w.G2), c2 = v(w.C2), t2 = v(w.T2);
    QString text = QStringLiteral("B=") + FloatToStr(*b);
    if (g != 0)
        text += (g != g2 ? QStringLiteral("; Г-") : QStringLiteral("; 2Г-")) + FloatToStr(g);
    if (c != 0)
        text += QStringLiteral("; C=") + FloatToStr(c);
    if (g2 != 0 && g != g2)
        text += QStringLiteral("; Г-") + FloatToStr(g2);
    if (t1 != 0)
        text += QStringLiteral("; T1=") + FloatToStr(t1);
    if (t2 != 0)
        text += QStringLiteral("; T2=") + FloatToStr(t2);
    if (c2 != c1) {
        if (c1 != 0)
            text += QStringLiteral("; C1=") + FloatToStr(c1);
        if (c2 != 0)
            text += QStringLiteral("; C2=") + FloatToStr(c2);
    } else if (c1 != 0) {
        text += QStringLiteral("; 2C1=") + FloatToStr(c1);
    }
    return text;
}

// Null values are left out, but a filled 0 is shown. A width of 12, no height and a speed of 2
// give B=12м; V=2м/с, and the free text, if there is one, comes last.
QString ObstacleText(TOptDouble mirrorWidth, TOptDouble streamHeight, TOptDouble streamSpeed, const QString &other)
{
    QStringList parts;
    if (mirrorWidth)
        parts << QStringLiteral("B=") + FloatToStr(*mirrorWidth) + QStringLiteral("м");
    if (streamHeight)
        parts << QStringLiteral("H=") + FloatToStr(*streamHeight) + QStringLiteral("м");
    if (streamSpeed)
        parts << QStringLiteral("V=") + FloatToStr(*streamSpeed) + QStringLiteral("м/с");
    if (!other.isEmpty())
        parts << other;
    return parts.join(QStringLiteral("; "));
}

// Completes a pair of traffic figures by taking an hour as a tenth of a day. Filled figures in the
// wrong order, 300 daily and 500 hourly, are exchanged. Hourly 40 with a null daily gives 400
// daily; daily 405 with a null hourly gives 40, as the integer division drops the rest. Two nulls
// stay null.
void DeriveTraffic(TOptInt &daily, TOptInt &hourly)
{
    if (daily && hourly && *daily < *hourly)
        std::swap(daily, hourly);
    auto missing = [](const TOptInt &v) {
        return !v || *v == 0;
    };
    if (missing(daily) && !missing(hourly))
        daily = *hourly * 10;
    else if (missing(hourly) && !missing(daily))
        hourly = *daily / 10;
}

// Turns the highest defect category into a mark and tidies the category itself, which comes by
// reference and is stored by UpdateMaxDefectCategories next to the mark. Categories 1, 2 and 3
// give the marks 4, 3 and 2. An empty category gives 4 and becomes null; other text gives ? for
// both.
QString DefectMark(QVariant &maximum)
{
    const QString text = maximum.isNull() ? QString() : maximum.toString();
    if (text.isEmpty()) {
        maximum = QVariant();
        return QStringLiteral("4");
    }
    if (text == u"1")
        return QStringLiteral("4");
    if (text == u"2")
        return QStringLiteral("3");
    if (text == u"3")
        return QStringLiteral("2");
    maximum = QStringLiteral("?");
    return QStringLiteral("?");
}

QString MaxCategoriesText(const QString &safety, const QString &longevity)
{
    QString text;
    if (!safety.isEmpty())
        text = QStringLiteral("Б") + safety;
    if (!safety.isEmpty() && !longevity.isEmpty())
        text += QStringLiteral(", ");
    if (!longevity.isEmpty())
        text += QStringLiteral("Д") + longevity;
    // Six characters hold two one-character categories exactly, as in Б2, Д3; longer ones are cut.
    return text.left(6);
}

// Picks the wording by the shape of the typed text. With the span words, 3 becomes Пролет 3 and
// 1-3 becomes Пролеты 1-3, while text with other characters is returned trimmed, without a word in
// front.
QString NumbersText(const QString &numbers, const QString &single, const QString &plural)
{
    const QString text = numbers.trimmed();
    if (text.isEmpty())
        return {};
    if (std::all_of(text.cbegin(), text.cend(), IsDigit))
        return single + text;
    static const QString listChars = QStringLiteral(" \t\r\n,-.;");
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return IsDigit(c) || listChars.contains(c); }))
        return plural + text;
    return text;
}

// Joins the filled parts of a defect's place: spans 2, no supports and the element балка give
// Пролет 2; балка. The parts are trimmed before the test, so one made of spaces leaves no empty
// entry.
QString DefPositionText(const QString &spans, const QString &supports, const QString &element,
                        const QString &localization, const QString &material)
{
    QStringList parts;
    for (const QString &part : {NumbersText(spans, QStringLiteral("Пролет "), QStringLiteral("Пролеты ")),
                                NumbersText(supports, QStringLiteral("Опора "), QStringLiteral("Опоры ")),
                                element.trimmed(), localization.trimmed(), material.trimmed()})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral("; "));
}

// The road types a category allows, as a comma list of their numbers. RoadKindAfterCategory holds
// the same rule in another form, so the two have to change together. Another category, including
// the 0 used for a null field, gives an empty list.
QString GetWayTypeCodes(int category)
{
    switch (category) {
    case 1:
        return QStringLiteral("1,2,3");
    case 2:
    case 3:
        return QStringLiteral("1,3");
    case 4:
    case 5:
        return QStringLiteral("1");
    default:
        return {};
    }
}

// Brings the road type into line with GetWayTypeCodes. With category 2 or 3 a type 2 becomes 1;
// with 4 or 5 the type becomes 1 even when it was null. Otherwise the type is returned as it came.
TOptInt RoadKindAfterCategory(int category, TOptInt wayType)
{
    if ((category == 2 || category == 3) && wayType == 2)
        return 1;
    if (category == 4 || category == 5)
        return 1;
    return wayType;
}

// ---------------------------------------------------------------------------
// TModuleBridge

namespace {

const QString SystemAlias = QStringLiteral("PSystemDB");

TOptDouble OptDouble(const TDataSet *dataSet, const char *name)
{
    return OptDouble(dataSet->FieldByName(QLatin1String(name)));
}

TOptInt OptInt(const TDataSet *dataSet, const char *name)
{
    return OptInt(dataSet->FieldByName(QLatin1String(name)));
}

QString Text(const TDataSet *dataSet, const char *name)
{
    return dataSet->FieldByName(QLatin1String(name))->AsString();
}

// The width components of a Common ("Cm_") or Building ("Bld_") row.
TWidths WidthsOf(const TDataSet *dataSet, const QString &prefix)
{
    auto w = [&](const char *part) {
        return OptDouble(dataSet->FieldByName(prefix + QLatin1String("Width_") + QLatin1String(part)));
    };
    return {w("T1"), w("C1"), w("G"), w("C"), w("G2"), w("C2"), w("T2")};
}

// SetupFields hangs WidthChanged on these parts. They have to be the parts WidthsOf reads, or a
// change of a missing one would leave the stored total old.
const char *const WidthParts[] = {"T1", "C1", "G", "C", "G2", "C2", "T2"};

// Assigns (lifting read-only) and tells whether the value changed.
bool AssignChanged(TField *field, const QVariant &value)
{
    // The value is read back after the assignment, so the test uses what the field holds, not what
    // was passed in. Nullness is compared separately, because a null and an empty value can
    // compare equal as variants.
    const QVariant before = field->Value();
    AssignFieldValue(field, value);
    return field->Value() != before || field->IsNull() != before.isNull();
}

} // namespace

TModuleBridge::TModuleBridge(TFormAnyObj *owner, IBridgeModuleHost *host)
    : TModuleAnyObj(owner)
    , m_host(host ? host : dynamic_cast<IBridgeModuleHost *>(owner))
{
    // With no host passed and an owner that does not implement the interface, the module keeps a
    // plain IBridgeModuleHost of its own. m_host is thus set from here on, and the handlers call
    // it without a null test.
    if (!m_host) {
        m_ownHost = std::make_unique<IBridgeModuleHost>();
        m_host = m_ownHost.get();
    }
    const QString working = MainDatabaseName();
    TblBridge = NewTable("TblBridge", working, QStringLiteral("Bridge"), QStringLiteral("Brd_No"));
    TblCommon = NewTable("TblCommon", working, QStringLiteral("Common"), QStringLiteral("Cm_Bridge"));
    // The position on the road is shown and typed as kilometre text (8+440), as in the bridge lists.
    TblCommon->SetFieldClass(QStringLiteral("Cm_Kilometer"),
                             [](const QString &name) { return std::make_unique<TKmField>(name); });
    TblBuilding = NewTable("TblBuilding", working, QStringLiteral("Building"), QStringLiteral("Bld_Bridge;Bld_No"));
    TblSupport = NewTable("TblSupport", working, QStringLiteral("Support"), QStringLiteral("Sup_Bridge;Sup_No"));
    TblDocument = NewTable("TblDocument", working, QStringLiteral("Document"), QStringLiteral("Doc_Bridge;Doc_No"));
    TblDefect = NewTable("TblDefect", working, QStringLiteral("Defect"), QStringLiteral("Def_BrdNo;Def_No"));
    TblState = NewTable("TblState", working, QStringLiteral("State"), QStringLiteral("St_Bridge"));
    TblBrdObj = NewTable("TblBrdObj", working, QStringLiteral("BrdObj"), QStringLiteral("Obj_Bridge;Obj_No"));
    TblRegion = NewTable("TblRegion", working, QStringLiteral("Region"), QStringLiteral("Reg_Name"));
    TblOwner = NewTable("TblOwner", working, QStringLiteral("Owner"), QStringLiteral("Own_Name"));
    // Dictionaries are read-only tables of the system database. They are not among PassportTables,
    // so they get none of the post and cancel handlers, and CloseTables leaves them alone when the
    // working database goes.
    const std::pair<TTable **, const char *> dictionaries[] = {
        {&TblPowers, "Powers"},     {&TblMaterial, "Material"},       {&TblCoverMat, "CoverMat"},
        {&TblStream, "Stream"},     {&TblUnionMethod, "UnionMtd"},    {&TblIsOrNot, "IsOrNot"},
        {&TblBrdMater, "BrdMater"}, {&TblWayCtg, "WayCtg"},           {&TblWayType, "WayType"},
        {&TblActions, "Actions"},   {&TblPavementAction, "PvAction"}, {&TblBrdState, "BrdState"},
        {&TblBldPrice, "BldPrice"},
    };
    for (const auto &[table, name] : dictionaries) {
        *table = NewTable(nullptr, SystemAlias, QLatin1String(name), {});
        (*table)->setObjectName(QStringLiteral("Tbl") + QLatin1String(name));
        (*table)->ReadOnly = true;
    }
    // The database names of these two tables are UnionMtd and PvAction, so the object name built
    // in the loop differs from the member's and is replaced.
    TblUnionMethod->setObjectName(QStringLiteral("TblUnionMethod"));
    TblPavementAction->setObjectName(QStringLiteral("TblPavementAction"));

    QueryMaxCategories = new TQuery(this);
    QueryMaxCategories->setObjectName(QStringLiteral("QueryMaxCategories"));
    QueryMaxCategories->SetDatabaseName(working);
    // UpdateMaxDefectCategories reads the columns by the aliases Safety and TimeFailure, so the
    // two have to change together.
    QueryMaxCategories->SetSQL({QStringLiteral("SELECT Max(Def_CategSafety) Safety, Max(Def_CategTimeFailure) "
                                               "TimeFailure FROM Defect WHERE Def_BrdNo = :Bridge;")});
    QueryDefParam = new TQuery(this);
    QueryDefParam->setObjectName(QStringLiteral("QueryDefParam"));
    QueryDefParam->SetDatabaseName(working);
    QueryDefParam->RequestLive = true;
    QueryDefParam->SetSQL({QStringLiteral("SELECT DefPar_No, DefPar_Defect, DefPar_Param, DefPar_Value, DefPar_Dim "
                                          "FROM DefParam WHERE DefPar_Defect = :Defect")});

    const std::pair<TDataSource **, TTable *> sources[] = {
        {&SourceTblBridge, TblBridge},   {&SourceTblCommon, TblCommon},     {&SourceTblBuilding, TblBuilding},
        {&SourceTblSupport, TblSupport}, {&SourceTblDocument, TblDocument}, {&SourceTblDefect, TblDefect},
        {&SourceTblState, TblState},     {&SourceTblBrdObj, TblBrdObj},
    };
    for (const auto &[source, table] : sources) {
        *source = new TDataSource(this);
        (*source)->setObjectName(QStringLiteral("Source") + table->objectName());
        (*source)->SetDataSet(table);
    }
    // These compute their display fields when a row is read, not on every field change.
    for (TTable *table : {TblSupport, TblDocument, TblState, TblBridge, TblBrdObj})
        table->AutoCalcFields = false;
    AddDisplayFields();
    BindEvents();
}

TModuleBridge::~TModuleBridge() = default;

// The table is a child of the module and goes with it. A null name leaves naming to the caller, as
// in the dictionary loop, and an empty index leaves the row order unset.
TTable *TModuleBridge::NewTable(const char *name, const QString &database, const QString &table, const QString &index)
{
    auto *result = new TTable(this);
    if (name)
        result->setObjectName(QLatin1String(name));
    result->SetDatabaseName(database);
    result->SetTableName(table);
    if (!index.isEmpty())
        result->SetIndexFieldNames(index);
    return result;
}

// The position in this list is the page number given to the host. PageOf looks it up, and the list
// of sources in BindEvents repeats the same order, so a table added or moved here has to be added
// or moved there too.
QList<TTable *> TModuleBridge::PassportTables() const
{
    return {TblBridge, TblCommon, TblBuilding, TblSupport, TblDocument, TblDefect, TblState, TblBrdObj};
}

// The casts serve a comparison of pointers; nothing is changed through them. A dataset outside the
// list gives -1.
int TModuleBridge::PageOf(const TDataSet *dataSet) const
{
    return int(PassportTables().indexOf(static_cast<TTable *>(const_cast<TDataSet *>(dataSet))));
}

// Adds the fields that have no column of their own. A lookup shows a name from another table for
// the key stored in its KeyFields, which MoveIdenticalDataForm1ToForm2 reads to find that key; a
// calculated field is filled by the table's OnCalcFields handler. They are added once, before the
// tables are first opened.
void TModuleBridge::AddDisplayFields()
{
    auto lookup = [](TTable *table, const char *name, int size, const char *key, TTable *dictionary,
                     const char *dictionaryKey, const char *result, bool readOnly = false) {
        auto *field = table->AddField(std::make_unique<TStringField>(QLatin1String(name), size, fkLookup));
        field->KeyFields = QLatin1String(key);
        field->LookupDataSet = dictionary;
        field->LookupKeyFields = QLatin1String(dictionaryKey);
        field->LookupResultField = QLatin1String(result);
        field->SetReadOnly(readOnly);
    };
    auto text = [](TTable *table, const char *name, int size) {
        table->AddField(std::make_unique<TStringField>(QLatin1String(name), size, fkCalculated));
    };
    text(TblBridge, "Look_WayName", 100);
    text(TblBridge, "Look_WayCode", 20);

    lookup(TblCommon, "Look_WayCategory", 20, "Cm_WayCategory", TblWayCtg, "WC_No", "WC_Name");
    lookup(TblCommon, "Look_WayType", 24, "Cm_WayType", TblWayType, "WT_No", "WT_Name");
    lookup(TblCommon, "Look_MarkPresent", 4, "Cm_MarkPresent", TblIsOrNot, "IN_No", "IN_Name");
    lookup(TblCommon, "Look_CrossSlabPresence", 4, "Cm_CrossSlabPresence", TblIsOrNot, "IN_No", "IN_Name");
    lookup(TblCommon, "Look_Region", 50, "Cm_Region", TblRegion, "Reg_No", "Reg_Name");
    lookup(TblCommon, "Look_Owner", 50, "Cm_Owner", TblOwner, "Own_No", "Own_Name");
    lookup(TblCommon, "Look_DirectionStream", 16, "Cm_DirectionStream", TblStream, "DS_No", "DS_Name");
    lookup(TblCommon, "Look_CmProjectLoads", 24, "Cm_ProjectLoads", TblPowers, "Pwr_No", "Pwr_Name");
    lookup(TblCommon, "Look_CmBrdMaterial", 4, "Cm_BrdMaterial", TblBrdMater, "BM_No", "BM_Name");
    lookup(TblCommon, "Look_CoveringPavement", 50, "Cm_CoveringPavement", TblCoverMat, "CM_No", "CM_Name");
    text(TblCommon, "Look_ObstacleProperty", 2000);
    text(TblCommon, "Look_CmWidthSize", 100);

    lookup(TblBuilding, "Look_BldProjectLoads", 24, "Bld_ProjectLoads", TblPowers, "Pwr_No", "Pwr_Name");
    lookup(TblBuilding, "Look_PavementMaterial", 50, "Bld_PavementMaterial", TblCoverMat, "CM_No", "CM_Name");
    lookup(TblBuilding, "LookMainPartMaterial", 30, "Bld_MainPartMaterial", TblMaterial, "Mt_No", "Mt_Name");
    lookup(TblBuilding, "Look_CrossBeamMaterial", 30, "Bld_CrossBeamMaterial", TblMaterial, "Mt_No", "Mt_Name");
    lookup(TblBuilding, "Look_PavSlabMaterial", 30, "Bld_PavSlabMaterial", TblMaterial, "Mt_No", "Mt_Name");
    lookup(TblBuilding, "Look_AlongBeamMaterial", 30, "Bld_AlongBeamMaterial", TblMaterial, "Mt_No", "Mt_Name");
    lookup(TblBuilding, "Look_CrossUnionMethod", 86, "Bld_CrossUnionMethod", TblUnionMethod, "UM_No", "UM_Name");
    lookup(TblBuilding, "Look_BuildAddition", 4, "Bld_AddInfo", TblIsOrNot, "IN_No", "IN_Name", true);
    text(TblBuilding, "Look_BldWidthSize", 100);
    TblBuilding->AddField(std::make_unique<TFloatField>(QStringLiteral("Calc_SlabWidth"), 0, fkCalculated));

    lookup(TblSupport, "Look_SupMaterial", 30, "Sup_Material", TblMaterial, "Mt_No", "Mt_Name");

    lookup(TblDefect, "Look_DefMaterial", 30, "Def_Material", TblMaterial, "Mt_No", "Mt_Name");
    text(TblDefect, "Look_Params", 300);
    text(TblDefect, "CalcSection", 300);
    text(TblDefect, "Look_DefPosition", 300);

    lookup(TblState, "Look_Action", 16, "St_ActionNo", TblActions, "Ac_No", "Ac_Name", true);
    lookup(TblState, "Look_PavementAction", 20, "St_PavActNo", TblPavementAction, "PA_No", "PA_Name", true);
    lookup(TblState, "Look_CurBrdState", 40, "St_CurBrdState", TblBrdState, "BS_No", "BS_Name");
    lookup(TblState, "Look_Price", 60, "St_PriceNo", TblBldPrice, "BP_No", "BP_Name");
    text(TblState, "Look_MaxCategories", 20);
}

// Ties the datasets to the methods below. Every passport table is committed after a delete and
// after a post, the latter either directly here or as the first step of its own post handler.
void TModuleBridge::BindEvents()
{
    for (TTable *table : PassportTables()) {
        table->AfterOpen.Set(this, [this](TDataSet *ds) { SetupFields(ds); });
        table->AfterDelete.Set(this, [this](TDataSet *ds) { AnyTableCommit(ds); });
        if (table != TblBrdObj)
            table->BeforeCancel.Set(this, [this](TDataSet *ds) { AnyNewTableBeforeCancel(ds); });
    }
    for (TTable *table : {TblBridge, TblCommon, TblDocument, TblDefect})
        table->BeforePost.Set(this, [this](TDataSet *ds) { BeforePostCommon(ds); });
    for (TTable *table : {TblBuilding, TblSupport, TblDocument})
        table->AfterPost.Set(this, [this](TDataSet *ds) { AnyTableCommit(ds); });
    TblBridge->AfterPost.Set(this, [this](TDataSet *ds) { TblBridgeAfterPost(ds); });
    TblBuilding->BeforePost.Set(this, [this](TDataSet *ds) { TblBuildingBeforePost(ds); });
    TblSupport->BeforePost.Set(this, [this](TDataSet *ds) { TblSupportBeforePost(ds); });
    TblState->BeforePost.Set(this, [this](TDataSet *ds) { TblStateBeforePost(ds); });
    TblBrdObj->BeforePost.Set(this, [this](TDataSet *ds) { TblBrdObjBeforePost(ds); });
    TblBrdObj->BeforeCancel.Set(this, [this](TDataSet *ds) { TblBrdObjBeforeCancel(ds); });
    TblBrdObj->AfterCancel.Set(this, [this](TDataSet *ds) { TblBrdObjAfterCancel(ds); });
    TblBrdObj->AfterPost.Set(this, [this](TDataSet *ds) { TblBrdObjAfterPost(ds); });
    TblCommon->AfterEdit.Set(this, [this](TDataSet *ds) { TblCommonAfterEdit(ds); });
    TblCommon->AfterInsert.Set(this, [this](TDataSet *ds) { TblCommonAfterEdit(ds); });
    TblCommon->AfterScroll.Set(this, [this](TDataSet *ds) { TblCommonAfterScroll(ds); });
    TblCommon->AfterPost.Set(this, [this](TDataSet *ds) { TblCommonAfterPost(ds); });
    TblState->AfterEdit.Set(this, [this](TDataSet *ds) { TblStateAfterEdit(ds); });
    TblState->AfterInsert.Set(this, [this](TDataSet *ds) { TblStateAfterEdit(ds); });
    TblState->AfterPost.Set(this, [this](TDataSet *ds) { TblStateAfterPost(ds); });
    TblDefect->AfterPost.Set(this, [this](TDataSet *ds) { TblDefectAfterPost(ds); });
    TblDefect->AfterScroll.Set(this, [this](TDataSet *ds) { TblDefectAfterScroll(ds); });

    TblBridge->OnCalcFields.Set(this, [this](TDataSet *ds) { TblBridgeCalcFields(ds); });
    TblCommon->OnCalcFields.Set(this, [this](TDataSet *ds) { TblCommonCalcFields(ds); });
    TblBuilding->OnCalcFields.Set(this, [this](TDataSet *ds) { TblBuildingCalcFields(ds); });
    TblDefect->OnCalcFields.Set(this, [this](TDataSet *ds) { TblDefectCalcFields(ds); });
    TblState->OnCalcFields.Set(this, [this](TDataSet *ds) { TblStateCalcFields(ds); });

    const QList<TDataSource *> sources = {SourceTblBridge,   SourceTblCommon, SourceTblBuilding, SourceTblSupport,
                                          SourceTblDocument, SourceTblDefect, SourceTblState,    SourceTblBrdObj};
    // The lambda keeps its page number by value, so the number still holds after the loop ends.
    // Insert and edit are reported alike as true, and a change to another state as false.
    for (int page = 0; page < sources.size(); ++page)
        sources[page]->OnStateChange.Set(this, [this, page](TDataSource *source) {
            m_host->PageStateChanged(page, source->State() == dsEdit || source->State() == dsInsert);
        });
}

// The data fields are made anew at every open: their flags and handlers are set here.
void TModuleBridge::SetupFields(TDataSet *dataSet)
{
    // One list serves the different tables: FindField returns null for a name the dataset lacks,
    // and the loop passes it by. Read-only stops typing into these fields, while the module can
    // still write them through AssignFieldValue, which lifts the flag.
    static const char *const readOnly[] = {
        "Cm_Width_B",
        "Cm_Lmax",
        "Bld_Width_B",
        "Bld_Lmax",
        "Def_Code",
        "St_Safety",
        "St_Longevity",
        "St_MaxCategSafety",
        "St_MaxCategLongevity",
        "St_Damage",
        "St_CurTrafficDaily",
        "St_CurTrafficHourly",
        "St_AllowedSpeed",
        "St_RequiredGabarit",
        "St_PavDamage",
        "Obj_Type",
        "Obj_Source",
    };
    for (const char *name : readOnly)
        if (TField *field = dataSet->FindField(QLatin1String(name)))
            field->SetReadOnly(true);
    for (const char *name : {"Brd_WayNo", "Obj_Bridge", "Obj_TypeID"})
        if (TField *field = dataSet->FindField(QLatin1String(name)))
            field->SetRequired(true);

    if (dataSet == TblCommon || dataSet == TblBuilding) {
        const QString prefix = dataSet == TblCommon ? QStringLiteral("Cm_") : QStringLiteral("Bld_");
        for (const char *part : WidthParts)
            dataSet->FieldByName(prefix + QLatin1String("Width_") + QLatin1String(part))
                ->OnChange.Set(this, [this](TField *field) { WidthChanged(field); });
        dataSet
            ->FieldByName(dataSet == TblCommon ? QStringLiteral("Cm_BridgeCircuit")
                                               : QStringLiteral("Bld_BuildingCircuit"))
            ->OnChange.Set(this, [this](TField *field) { CircuitChanged(field); });
    }
    if (dataSet == TblCommon) {
        TblCommon->FieldByName(QStringLiteral("Cm_WayCategory"))->OnChange.Set(this, [this](TField *field) {
            WayCategoryChanged(field);
        });
        // Captures the row the table opened on; later moves of the cursor come through
        // TblCommonAfterScroll.
        CaptureCommonForState();
    }
    if (dataSet == TblState) {
        // The bounds are inclusive and a null passes. The hourly limit is a tenth of the daily
        // one, so a figure that DeriveTraffic works out from a valid partner stays inside its own
        // range: 50000 hourly gives 500000 daily.
        const std::tuple<const char *, double, double> ranges[] = {
            {"St_InpTrafficDaily", 0, 500000},
            {"St_InpTrafficHourly", 0, 50000},
            {"St_InpTrafficYearlyAdd", 0, 100},
        };
        // low and high are copied into the handler, because the array of ranges is local and gone
        // by the time a value is typed.
        for (const auto &[name, low, high] : ranges)
            TblState->FieldByName(QLatin1String(name))->OnValidate.Set(this, [low = low, high = high](TField *field) {
                if (field->IsNull())
                    return;
                const double value = field->AsFloat();
                if (value < low || value > high)
                    DatabaseError(TDbErrorKind::InvalidValue,
                                  QStringLiteral("Значение %1 поля \"%2\" вне допустимого диапазона от %3 до %4.")
                                      .arg(FloatToStr(value), field->DisplayLabel(), FloatToStr(low), FloatToStr(high)),
                                  QStringLiteral("State"));
            });
        for (const char *name :
             {"St_InpTrafficDaily", "St_InpTrafficHourly", "St_InpTrafficYear", "St_InpTrafficYearlyAdd"})
            TblState->FieldByName(QLatin1String(name))->OnChange.Set(this, [this](TField *field) {
                SetCurrentTraffic(field);
            });
    }
    // Opens the parameter query for the defect the table opened on, without waiting for the cursor
    // to move.
    if (dataSet == TblDefect)
        TblDefectAfterScroll(TblDefect);
}

void TModuleBridge::OpenTables()
{
    // The current year of the traffic belongs to the working database.
    LoadCurrentYearLimits();
    // Prepared before the tables open, because opening TblDefect already runs QueryDefParam
    // through SetupFields.
    QueryMaxCategories->Prepare();
    QueryDefParam->Prepare();
    for (TTable *table : PassportTables())
        table->Open();
    // Set last, so an exception from an open does not leave the module marked as open.
    m_tablesOpen = true;
}

void TModuleBridge::CloseTables()
{
    // The flag goes down first, so events raised while the datasets close already find the module
    // marked as closed. TblRegion and TblOwner are closed too, though OpenTables does not open
    // them itself, as they belong to the working database. The queries are closed before they are
    // unprepared.
    m_tablesOpen = false;
    for (TDataSet *dataSet : std::initializer_list<TDataSet *>{TblBridge, TblCommon, TblRegion, TblOwner, TblBuilding,
                                                               TblSupport, TblDocument, TblDefect, TblState, TblBrdObj,
                                                               QueryMaxCategories, QueryDefParam})
        dataSet->Close();
    QueryMaxCategories->UnPrepare();
    QueryDefParam->UnPrepare();
}

// The three wrappers here need the :: prefix: without it the name would find the method itself,
// which would call itself without end.
void TModuleBridge::PostWithoutPrompt(TDataSet *dataSet)
{
    ::PostWithoutPrompt(dataSet);
}

void TModuleBridge::CancelWithoutPrompt(TDataSet *dataSet)
{
    ::CancelWithoutPrompt(dataSet);
}

void TModuleBridge::RefreshWithoutPrompt(TDataSet *dataSet)
{
    ::RefreshWithoutPrompt(dataSet);
}

// Opens the price dictionary on first use and leaves it open. An unknown price number, or a price
// without a value, gives 0, which a caller cannot tell from a stored 0.
double TModuleBridge::GetBuildPrice(int priceNo)
{
    if (!TblBldPrice->Active())
        TblBldPrice->Open();
    const QVariant value = TblBldPrice->Lookup(QStringLiteral("BP_No"), priceNo, QStringLiteral("BP_Value"));
    return value.isNull() ? 0 : value.toDouble();
}

TOptInt TModuleBridge::CalcCurTrafficDaily(int currentYear, TOptInt inputTraffic, TOptDouble growth,
                                           TOptInt inputYear) const
{
    return CurrentTraffic(currentYear, inputTraffic, growth, inputYear);
}

TOptInt TModuleBridge::CalcCurTrafficHourly(int currentYear, TOptInt inputTraffic, TOptDouble growth,
                                            TOptInt inputYear) const
{
    return CurrentTraffic(currentYear, inputTraffic, growth, inputYear);
}

QString TModuleBridge::GetWayTypeCodes(TField *categoryField) const
{
    return ::GetWayTypeCodes(categoryField && !categoryField->IsNull() ? categoryField->AsInteger() : 0);
}

// ---- Before post ----

void TModuleBridge::FillDefaults(TDataSet *dataSet)
{
    // Defaults belong to new rows; in an edit they could bring back values the user had cleared.
    if (dataSet->State() != dsInsert)
        return;
    if (TDBInpListBox *editor = m_host->PageEditor(PageOf(dataSet)))
        editor->FillDefaultValues();
}

// The order matters: the defaults are in place before the question, and a refusal leaves through
// Abort before the date is stamped, so a record that stays in editing carries no new date.
void TModuleBridge::BeforePostCommon(TDataSet *dataSet)
{
    FillDefaults(dataSet);
    AnyTableBeforePost(dataSet);
    Set_EditDate(dataSet);
}

void TModuleBridge::TblBuildingBeforePost(TDataSet *dataSet)
{
    FillDefaults(dataSet);
    if (dataSet->State() == dsInsert)
        AssignFieldValue(dataSet->FieldByName(QStringLiteral("Bld_AddInfo")), 2);
    AnyTableBeforePost(dataSet);
    // Copying comes after the save question, so a refused post does not lead to further questions
    // about fields. The row is still being edited at this point, and the copied values go out with
    // the same post.
    MoveIdenticalDataForm1ToForm2();
    Set_EditDate(dataSet);
}

void TModuleBridge::TblSupportBeforePost(TDataSet *dataSet)
{
    FillDefaults(dataSet);
    AnyTableBeforePost(dataSet);
    TField *length = dataSet->FieldByName(QStringLiteral("Sup_BeamLength"));
    TField *scheme = dataSet->FieldByName(QStringLiteral("Sup_SupportScheme"));
    // The length is offered only when it is empty and there is a scheme to work it out from, so a
    // typed length is left alone. Here No and Cancel do not stop the post; the length just stays
    // null.
    if (length->IsNull() && !scheme->IsNull()
        && ShowMessageBox(QStringLiteral("Вычислить длину ригеля?"), QStringLiteral("Помощь при вводе"),
                          MB_YESNOCANCEL | MB_ICONQUESTION)
               == IDYES)
        AssignFieldValue(length, CalcSupportBeamLength(scheme->AsString()));
    Set_EditDate(dataSet);
}

void TModuleBridge::TblStateBeforePost(TDataSet *dataSet)
{
    FillDefaults(dataSet);
    AnyTableBeforePost(dataSet);
    Set_EditDate(dataSet);
    TOptInt daily = OptInt(dataSet, "St_InpTrafficDaily");
    TOptInt hourly = OptInt(dataSet, "St_InpTrafficHourly");
    DeriveTraffic(daily, hourly);
    AssignFieldValue(dataSet->FieldByName(QStringLiteral("St_InpTrafficDaily")), VariantOf(daily));
    AssignFieldValue(dataSet->FieldByName(QStringLiteral("St_InpTrafficHourly")), VariantOf(hourly));
    // The traffic stored is that of the year the database has, which another copy may have changed.
    TakeStoredCurrentYear();
    // Called here although the assignments above can trigger it through OnChange, because the year
    // was read after them. The null argument does no harm, as the method takes its inputs from
    // TblState and not from the field.
    SetCurrentTraffic(nullptr);
    // Until the speed and clearance computations are installed, the stored values stay.
    if (Hooks.AllowedSpeed)
        AssignFieldValue(dataSet->FieldByName(QStringLiteral("St_AllowedSpeed")), Hooks.AllowedSpeed(this));
    if (Hooks.RequiredGabarit)
        AssignFieldValue(dataSet->FieldByName(QStringLiteral("St_RequiredGabarit")), Hooks.RequiredGabarit(this));
}

void TModuleBridge::TblBrdObjBeforePost(TDataSet *dataSet)
{
    FillDefaults(dataSet);
    const QString kind = Text(dataSet, "Obj_TypeID");
    const bool picture = kind == u"G";
    TField *name = dataSet->FieldByName(QStringLiteral("Obj_Name"));
    if (name->IsNull()) {
        if (picture)
            name->SetAsString(QStringLiteral("Рисунок без имени"));
        else if (kind == u"O")
            name->SetAsString(QStringLiteral("Объект без имени"));
    }
    // In the object's own view the common question is not asked: a picture (G) gets a question
    // about its file link, and other kinds are saved silently. In other views the common question
    // is asked. With AutoPost on neither appears.
    if (!AutoPostOn()) {
        if (m_host->ModuleViewKind() != lcBridgeObject) {
            AnyTableBeforePost(dataSet);
        } else if (picture) {
            if (ShowMessageBox(QStringLiteral("Сохранить текущую ссылку на графический файл?"),
                               QStringLiteral("Сохранение изменений"), MB_YESNOCANCEL | MB_ICONQUESTION)
                != IDYES)
                Abort();
        }
    }
    Set_EditDate(dataSet);
}

void TModuleBridge::TblBrdObjBeforeCancel(TDataSet *dataSet)
{
    // For a picture in the object view this replaces the common question, and the return keeps
    // AnyTableBeforeCancel from asking a second time. With ConfirmCancel off the cancel goes on at
    // once.
    if (m_host->ModuleViewKind() == lcBridgeObject && Text(dataSet, "Obj_TypeID") == u"G") {
        if (ConfirmCancelOn()
            && ShowMessageBox(QStringLiteral("Вернуть старую ссылку на графический файл?"),
                              QStringLiteral("Отмена изменений"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
                   != IDYES)
            Abort();
        return;
    }
    AnyTableBeforeCancel(dataSet);
}

// By now the record holds its old values again, so the picture is loaded from the restored
// Obj_Source. Before the cancel the field would still hold the link being dropped.
void TModuleBridge::TblBrdObjAfterCancel(TDataSet *dataSet)
{
    if (m_host->ModuleViewKind() == lcBridgeObject && Text(dataSet, "Obj_TypeID") == u"G")
        m_host->ReloadPicture(Text(dataSet, "Obj_Source"));
}

void TModuleBridge::TblBrdObjAfterPost(TDataSet *dataSet)
{
    // Saved before the host is told, so whatever it reads again from the database includes this
    // post.
    AnyTableCommit(dataSet);
    m_host->RefreshObjects(dataSet->FieldByName(QStringLiteral("Obj_No"))->AsInteger(), Text(dataSet, "Obj_Name"));
    m_host->RefreshLevelTitles();
}

// ---- Copy of identical data ----

void TModuleBridge::MoveIdenticalDataForm1ToForm2()
{
    struct TPair
    {
        const char *General;
        const char *Span;
    };
    static const TPair pairs[] = {
        {"Cm_Width_T1", "Bld_Width_T1"},
        {"Cm_Width_C1", "Bld_Width_C1"},
        {"Cm_Width_G", "Bld_Width_G"},
        {"Cm_Width_C", "Bld_Width_C"},
        {"Cm_Width_G2", "Bld_Width_G2"},
        {"Cm_Width_C2", "Bld_Width_C2"},
        {"Cm_Width_T2", "Bld_Width_T2"},
        {"Cm_BuildingYear", "Bld_MakeYear"},
        {"Cm_DeformationSeam", "Bld_DeformationSeam"},
        {"Cm_CoveringPavement", "Bld_PavementMaterial"},
        {"Look_CmProjectLoads", "Look_BldProjectLoads"},
        {"Look_CoveringPavement", "Look_PavementMaterial"},
    };
    if (!TblCommon->Active() || TblCommon->IsEmpty())
        return;
    // A local copy, so the answer for all fields lasts until this call ends and does not switch
    // the global on.
    bool all = MoveAllWithoutAsking;
    // A dictionary key counts as unset when it is null or -1, while plain fields are tested for
    // null alone.
    auto unsetKey = [](const TField *key) {
        return key->IsNull() || key->AsInteger() == -1;
    };
    for (const TPair &pair : pairs) {
        TField *general = TblCommon->FieldByName(QLatin1String(pair.General));
        TField *span = TblBuilding->FieldByName(QLatin1String(pair.Span));
        TField *from = general;
        TField *to = span;
        // A lookup field shows a name, so what is copied is the key behind it: Look_CmProjectLoads
        // leads to Cm_ProjectLoads, and Look_BldProjectLoads to Bld_ProjectLoads. A value the span
        // already has is not overwritten, in this branch or the next.
        if (general->Lookup()) {
            from = TblCommon->FieldByName(general->KeyFields);
            to = TblBuilding->FieldByName(span->KeyFields);
            if (unsetKey(from) || !unsetKey(to))
                continue;
        } else if (from->IsNull() || !to->IsNull()) {
            continue;
        }
        if (!all) {
            // Cancel ends the copying but not the post, and fields copied before it keep their new
            // values. No passes over this field, and the answer for all fields ends the questions
            // for the rest.
            const int answer = AskMoveField(ObjectForm(), span->DisplayLabel());
            if (answer == mrCancel)
                return;
            if (answer == mrNo)
                continue;
            all = answer == mrAll;
        }
        to->SetValue(from->Value());
    }
}

// ---- After post and edit ----

void TModuleBridge::TblCommonAfterEdit(TDataSet *dataSet)
{
    // The values before the user's changes, for TblCommonAfterPost to compare with. The braces
    // fill the capture by position, so the order has to be the same in both places.
    m_common = {dataSet->FieldByName(QStringLiteral("Cm_BridgeLength"))->Value(),
                dataSet->FieldByName(QStringLiteral("Cm_Obstacle"))->Value(),
                dataSet->FieldByName(QStringLiteral("Cm_Kilometer"))->Value(),
                dataSet->FieldByName(QStringLiteral("Cm_Name"))->Value(),
                dataSet->FieldByName(QStringLiteral("Cm_Region"))->Value(),
                dataSet->FieldByName(QStringLiteral("Cm_Owner"))->Value()};
}

void TModuleBridge::TblCommonAfterScroll(TDataSet *)
{
    CaptureCommonForState();
}

// Keeps the category and the carriageway width of the current bridge. Without a row both are
// cleared, or those of the former bridge would remain. Null widths count as 0: G 8 with a null G2
// gives 8, and two of 8 give 16.
void TModuleBridge::CaptureCommonForState()
{
    if (!TblCommon->Active() || TblCommon->IsEmpty()) {
        m_wayCategory.reset();
        m_carriagewayWidth = 0;
        return;
    }
    m_wayCategory = OptInt(TblCommon, "Cm_WayCategory");
    m_carriagewayWidth =
        OptDouble(TblCommon, "Cm_Width_G").value_or(0) + OptDouble(TblCommon, "Cm_Width_G2").value_or(0);
}

void TModuleBridge::TblBridgeAfterPost(TDataSet *dataSet)
{
    AnyTableCommit(dataSet);
    // The edit read the row again: another copy may have moved the bridge to another road meanwhile.
    const TField *bridge = dataSet->FieldByName(QStringLiteral("Brd_No"));
    const TField *road = dataSet->FieldByName(QStringLiteral("Brd_WayNo"));
    // The host gets the numbers of the posted row; with either one null it is not told.
    if (!bridge->IsNull() && !road->IsNull())
        m_host->BridgePosted(bridge->AsInteger(), road->AsInteger());
}

void TModuleBridge::TblCommonAfterPost(TDataSet *dataSet)
{
    AnyTableCommit(dataSet);
    const TCommonCapture now = {dataSet->FieldByName(QStringLiteral("Cm_BridgeLength"))->Value(),
                                dataSet->FieldByName(QStringLiteral("Cm_Obstacle"))->Value(),
                                dataSet->FieldByName(QStringLiteral("Cm_Kilometer"))->Value(),
                                dataSet->FieldByName(QStringLiteral("Cm_Name"))->Value(),
                                dataSet->FieldByName(QStringLiteral("Cm_Region"))->Value(),
                                dataSet->FieldByName(QStringLiteral("Cm_Owner"))->Value()};
    // Nullness has to agree as well as the value, so clearing a field that held 0 or an empty text
    // counts as a change.
    auto same = [](const QVariant &a, const QVariant &b) {
        return a.isNull() == b.isNull() && a == b;
    };
    const bool treeDataChanged = !same(now.Length, m_common.Length) || !same(now.Obstacle, m_common.Obstacle)
                                 || !same(now.Kilometer, m_common.Kilometer) || !same(now.Name, m_common.Name)
                                 || !same(now.Region, m_common.Region) || !same(now.Owner, m_common.Owner);
    // Only the six compared values make the views and titles out of date; a post that changes a
    // width alone leaves them as they are.
    if (treeDataChanged) {
        m_host->MarkBridgeViewsStale();
        m_host->RefreshLevelTitles();
    }
    // The post may have changed the category or the widths without a move of the cursor, so the
    // capture is renewed before the hook runs.
    CaptureCommonForState();
    if (Hooks.ApplyBridgeDataChange)
        Hooks.ApplyBridgeDataChange(this);
}

void TModuleBridge::TblStateAfterEdit(TDataSet *dataSet)
{
    const TField *damage = dataSet->FieldByName(QStringLiteral("St_Damage"));
    // The values as they were when editing began. TblStateAfterPost compares them with the posted
    // ones, so a new input that affects the repair protocol has to be added in both methods.
    m_state.Estimation = dataSet->FieldByName(QStringLiteral("St_Estimation"))->Value();
    // -1 stands for a null damage, and the comparison after the post uses the same mark.
    m_state.Damage = damage->IsNull() ? -1.0 : damage->AsFloat();
    m_state.MaxDiffGradient = dataSet->FieldByName(QStringLiteral("St_InpMaxDiffGradient"))->Value();
    m_state.Daily = dataSet->FieldByName(QStringLiteral("St_InpTrafficDaily"))->Value();
    m_state.Hourly = dataSet->FieldByName(QStringLiteral("St_InpTrafficHourly"))->Value();
    m_state.Year = dataSet->FieldByName(QStringLiteral("St_InpTrafficYear"))->Value();
    m_state.YearlyAdd = dataSet->FieldByName(QStringLiteral("St_InpTrafficYearlyAdd"))->Value();
}

void TModuleBridge::TblStateAfterPost(TDataSet *dataSet)
{
    AnyTableCommit(dataSet);
    auto differs = [&](const char *name, const QVariant &captured) {
        const QVariant now = dataSet->FieldByName(QLatin1String(name))->Value();
        return now.isNull() != captured.isNull() || now != captured;
    };
    const TField *damage = dataSet->FieldByName(QStringLiteral("St_Damage"));
    const bool damageChanged = damage->IsNull() ? m_state.Damage != -1.0 : damage->AsFloat() != m_state.Damage;
    const bool stale = differs("St_Estimation", m_state.Estimation) || damageChanged;
    if (stale)
        m_host->MarkBridgeViewsStale();
    // Estimation and damage affect both the views and the protocol; the gradient and the traffic
    // inputs affect the protocol alone. A post that changes none of them keeps the stored repair
    // results.
    if (stale || differs("St_InpMaxDiffGradient", m_state.MaxDiffGradient)
        || differs("St_InpTrafficDaily", m_state.Daily) || differs("St_InpTrafficHourly", m_state.Hourly)
        || differs("St_InpTrafficYear", m_state.Year) || differs("St_InpTrafficYearlyAdd", m_state.YearlyAdd))
        ResetRepairProtocol(dataSet->FieldByName(QStringLiteral("St_Bridge"))->AsInteger());
}

// Clears the results in the bridge's rows of RPlanPrt and sets their protocol state to 1. A bridge
// without such rows is left as it is. The hook, when installed, runs after the update, so views
// that reload then find the cleared rows.
void TModuleBridge::ResetRepairProtocol(qint32 bridge)
{
    ExecSqlText(QStringLiteral("UPDATE RPlanPrt SET RPP_ProtocolState=1,RPP_Speed=NULL,RPP_VolumeOfTraffic=NULL,"
                               "RPP_Damage=NULL,RPP_ActionNo=NULL,RPP_Money=NULL,RPP_TonnageScore=NULL,"
                               "RPP_AgeScore=NULL,RPP_DamageScore=NULL,RPP_SpeedScore=NULL,RPP_TotalScore=NULL "
                               "WHERE RPP_Bridge=?"),
                {bridge}, nullptr, MainDatabaseName());
    if (Hooks.MarkRepairPlanViewsStale)
        Hooks.MarkRepairPlanViewsStale(bridge);
}

void TModuleBridge::TblDefectAfterPost(TDataSet *dataSet)
{
    // Saved first, because the query for the highest categories reads the Defect table. The
    // parameters are checked again as well, since a post may give the row another Def_No without a
    // move of the cursor.
    AnyTableCommit(dataSet);
    TblDefectAfterScroll(dataSet);
    UpdateMaxDefectCategories();
}

void TModuleBridge::TblDefectAfterScroll(TDataSet *dataSet)
{
    // An empty table asks for defect -1, so the query moves off the defect it held before.
    const QVariant defect = dataSet->IsEmpty() ? QVariant(-1) : dataSet->FieldByName(QStringLiteral("Def_No"))->Value();
    TQuery::TParam *param = QueryDefParam->ParamByName(QStringLiteral("Defect"));
    // The same defect needs no new query, which spares a reload after a post that keeps its
    // number.
    if (QueryDefParam->Active() && param->Value() == defect)
        return;
    QueryDefParam->Close();
    param->SetValue(defect);
    QueryDefParam->Open();
}

void TModuleBridge::UpdateMaxDefectCategories()
{
    if (!TblState->Active() || TblState->IsEmpty())
        return;
    // Closed and reopened so that the maximum is taken again with the defect just posted.
    QueryMaxCategories->Close();
    QueryMaxCategories->ParamByName(QStringLiteral("Bridge"))
        ->SetAsInteger(TblState->FieldByName(QStringLiteral("St_Bridge"))->AsInteger());
    QueryMaxCategories->Open();
    bool changed = false;
    const std::tuple<const char *, const char *, const char *> pairs[] = {
        {"St_Safety", "St_MaxCategSafety", "Safety"},
        {"St_Longevity", "St_MaxCategLongevity", "TimeFailure"},
    };
    for (const auto &[mark, maximumField, queryField] : pairs) {
        // DefectMark changes maximum as well as returning the mark, so it has to run before
        // maximum is stored. A highest category of 3 stores 3 and the mark 2; no category stores
        // null and 4.
        QVariant maximum = QueryMaxCategories->FieldByName(QLatin1String(queryField))->Value();
        const QString markText = DefectMark(maximum);
        // The right side of |= runs even when changed is already true; || would skip the later
        // assignments.
        changed |= AssignChanged(TblState->FieldByName(QLatin1String(mark)), markText);
        changed |= AssignChanged(TblState->FieldByName(QLatin1String(maximumField)), maximum);
    }
    if (changed)
        RefreshWithoutPrompt(TblState);
}

// ---- Field changes ----

void TModuleBridge::WidthChanged(TField *field)
{
    TDataSet *dataSet = field->DataSet();
    if (!dataSet->Editing())
        return;
    const QString prefix = dataSet == TblCommon ? QStringLiteral("Cm_") : QStringLiteral("Bld_");
    // The total is summed anew from the parts, not adjusted by the change, so it cannot drift.
    // Clearing the last filled part makes it null.
    AssignFieldValue(dataSet->FieldByName(prefix + QStringLiteral("Width_B")),
                     VariantOf(TotalWidth(WidthsOf(dataSet, prefix))));
}

// Keeps the longest span beside the scheme: 24x2+18 stores 24. A null scheme clears the span,
// while a text without digits stores 0.
void TModuleBridge::CircuitChanged(TField *field)
{
    TDataSet *dataSet = field->DataSet();
    TField *lmax = dataSet->FieldByName(dataSet == TblCommon ? QStringLiteral("Cm_Lmax") : QStringLiteral("Bld_Lmax"));
    AssignFieldValue(lmax, field->IsNull() ? QVariant() : QVariant(GetMaxSpan(field->AsString())));
}

void TModuleBridge::WayCategoryChanged(TField *field)
{
    if (field->IsNull())
        return;
    TField *wayType = TblCommon->FieldByName(QStringLiteral("Cm_WayType"));
    // Category 4 with type 3 stores type 1; a type the category allows is written back unchanged.
    const TOptInt kind = RoadKindAfterCategory(field->AsInteger(), OptInt(TblCommon, "Cm_WayType"));
    AssignFieldValue(wayType, VariantOf(kind));
}

// Works out the current year's daily and hourly traffic from the inputs of TblState. The field
// argument is not used, so the method serves both as a change handler and as a direct call.
void TModuleBridge::SetCurrentTraffic(TField *)
{
    if (!TblState->Editing() || m_derivedBusy)
        return;
    // Blocks a second entry in case an assignment below raises a change event again. The rollback
    // restores the flag on leaving, by an exception too; otherwise later changes would be ignored.
    const QScopedValueRollback busy(m_derivedBusy, true);
    const int year = CurrentYearLimits().CurrentYear;
    const TOptDouble growth = OptDouble(TblState, "St_InpTrafficYearlyAdd");
    const TOptInt inputYear = OptInt(TblState, "St_InpTrafficYear");
    AssignFieldValue(TblState->FieldByName(QStringLiteral("St_CurTrafficDaily")),
                     VariantOf(CalcCurTrafficDaily(year, OptInt(TblState, "St_InpTrafficDaily"), growth, inputYear)));
    AssignFieldValue(TblState->FieldByName(QStringLiteral("St_CurTrafficHourly")),
                     VariantOf(CalcCurTrafficHourly(year, OptInt(TblState, "St_InpTrafficHourly"), growth, inputYear)));
}

// ---- Display fields ----

void TModuleBridge::TblBridgeCalcFields(TDataSet *dataSet)
{
    const TField *wayNo = dataSet->FieldByName(QStringLiteral("Brd_WayNo"));
    TField *name = dataSet->FieldByName(QStringLiteral("Look_WayName"));
    TField *code = dataSet->FieldByName(QStringLiteral("Look_WayCode"));
    TDatabase *database = DatabaseByAlias(dataSet->DatabaseName());
    if (wayNo->IsNull() || !database || !database->Connected())
        return;
    // One query per calculation. TblBridge has AutoCalcFields off, so it is not repeated at each
    // field change.
    const QList<QVariantList> rows =
        database->SelectRows(QStringLiteral("SELECT Way_Name, Way_Code FROM Way WHERE Way_No = ?"), {wayNo->Value()});
    if (rows.isEmpty())
        return;
    name->SetValue(rows.first().value(0));
    code->SetValue(rows.first().value(1));
}

void TModuleBridge::TblCommonCalcFields(TDataSet *dataSet)
{
    dataSet->FieldByName(QStringLiteral("Look_ObstacleProperty"))
        ->SetAsString(ObstacleText(OptDouble(dataSet, "Cm_MirrorWidth"), OptDouble(dataSet, "Cm_StreamHeight"),
                                   OptDouble(dataSet, "Cm_StreamSpeed"), Text(dataSet, "Cm_OtherParameters")));
    // The total is the stored Cm_Width_B, not a new sum; where it is null the text is empty even
    // if parts are filled.
    dataSet->FieldByName(QStringLiteral("Look_CmWidthSize"))
        ->SetAsString(FormatWidthText(OptDouble(dataSet, "Cm_Width_B"), WidthsOf(dataSet, QStringLiteral("Cm_"))));
}

void TModuleBridge::TblBuildingCalcFields(TDataSet *dataSet)
{
    dataSet->FieldByName(QStringLiteral("Look_BldWidthSize"))
        ->SetAsString(FormatWidthText(OptDouble(dataSet, "Bld_Width_B"), WidthsOf(dataSet, QStringLiteral("Bld_"))));
    // A null scheme gives a null width, not 0; the scheme 1.2x4 gives 4.8.
    const TField *scheme = dataSet->FieldByName(QStringLiteral("Bld_CrossScheme"));
    dataSet->FieldByName(QStringLiteral("Calc_SlabWidth"))
        ->SetValue(scheme->IsNull() ? QVariant() : QVariant(SumSchemeTerms(scheme->AsString())));
}

void TModuleBridge::TblDefectCalcFields(TDataSet *dataSet)
{
    // The two hooks are optional, and without them their fields are not filled here. The position
    // text takes the material from the lookup field, so it shows the name and not the key in
    // Def_Material.
    if (Hooks.DefectParamsText)
        dataSet->FieldByName(QStringLiteral("Look_Params"))->SetAsString(Hooks.DefectParamsText(this));
    if (Hooks.DefectSectionText)
        dataSet->FieldByName(QStringLiteral("CalcSection"))->SetAsString(Hooks.DefectSectionText(this));
    dataSet->FieldByName(QStringLiteral("Look_DefPosition"))
        ->SetAsString(DefPositionText(Text(dataSet, "Def_BuildingsNumbers"), Text(dataSet, "Def_SupportsNumbers"),
                                      Text(dataSet, "Def_Element"), Text(dataSet, "Def_Localization"),
                                      Text(dataSet, "Look_DefMaterial")));
}

// Categories 2 and 3 give Б2, Д3. The fields hold what UpdateMaxDefectCategories stored, so an
// unknown safety category shows as Б?.
void TModuleBridge::TblStateCalcFields(TDataSet *dataSet)
{
    dataSet->FieldByName(QStringLiteral("Look_MaxCategories"))
        ->SetAsString(MaxCategoriesText(Text(dataSet, "St_MaxCategSafety"), Text(dataSet, "St_MaxCategLongevity")));
}
