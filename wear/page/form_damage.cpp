/*
 * Runs the wear page of a bridge: it opens the wear tables, ranges them on one bridge, hands rows
 * and norms to the calculator nodes of the element tree and stores what they compute. The
 * constructor makes empty shells; EnsureBuilt creates the rest on first need and catches up with a
 * browser or database that came earlier. SetBridge moves the tables and the tree together to
 * another bridge. RecalcAndStore computes and stores inside one transaction and puts the cursor
 * back. Flags such as m_batch, m_busy and m_internalPost are held by scope guards, so an exception
 * cannot leave them set.
 */
#include "wear/page/form_damage.h"

#include "framework/controls/my_tree_view.h"
#include "framework/controls/my_win_msg.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/routines/data_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "framework/settings/without_prompt.h"
#include "passport/bridge/module_any_obj.h"
#include "passport/bridge/module_bridge.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/optional_value.h"
#include "platform/db/sql_cursor.h"
#include "platform/grid/db_grid.h"
#include "platform/ui/message_box.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"
#include "wear/model/wear_function.h"
#include "wear/page/wear_loop_rows.h"
#include "wear/page/wear_services.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <tuple>
#include <utility>

namespace {

// The fields of a wear row as the model reads it, in the order of TDmgRowFields.
constexpr const char *DmgRowFieldNames[] = {"DD_Bridge",    "DD_BldSup",        "DD_Element",     "DD_SubElement",
                                            "DD_StartYear", "DD_InputYear",     "DD_InputMethod", "DD_InputDamage",
                                            "DD_Factor",    "DD_CalcDamage",    "DD_Uo",          "DD_To",
                                            "DD_Lambda",    "DD_ChangeOfDamage"};

// The form the free function and the bridge module's hooks reach. The constructor sets it, the
// destructor clears it.
TFormDamage *TheForm = nullptr;

const QString SystemAlias = QStringLiteral("PSystemDB");
// Both the index order of the wear table and the key of its Locate calls, whose values must come
// in this order.
const QString DmgKeyFields = QStringLiteral("DD_Bridge;DD_BldSup;DD_Element");

// The common save and cancel questions of the data modules, for the wear tables.
class TModuleDamage : public TModuleAnyObj
{
public:
    using TModuleAnyObj::TModuleAnyObj;
    // Opening and closing are done by the form itself, in OpenWearTables and DatabaseClosed.
    void OpenTables() override {}
    void CloseTables() override {}
};

// Results of the norms compare as numbers; Null equals Null only.
bool SameNormResult(const QVariant &stored, const QVariant &computed)
{
    if (stored.isNull() || computed.isNull())
        return stored.isNull() == computed.isNull();
    // The comparison is exact, without a tolerance.
    return stored.toDouble() == computed.toDouble();
}

// An absent value becomes a null variant while 0 stays 0, so "no value" and "zero" remain apart in
// the table.
QVariant NullIfEmpty(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The wear rows. Writing a row opens the transaction that the form's after-post handling commits together
// with what it recalculates from the row.
class TDmgDataTable : public TTable
{
public:
    TDmgDataTable(QObject *parent, std::function<void()> begin, std::function<void()> failed)
        : TTable(parent)
        , m_begin(std::move(begin))
        , m_failed(std::move(failed))
    {}

protected:
    void InternalPost(std::vector<QVariant> &buffer, const QVariant *old) override
    {
        // Stands outside the try: a failure to begin goes straight to the caller, while m_failed
        // answers a failed write.
        m_begin();
        try {
            TTable::InternalPost(buffer, old);
        } catch (...) {
            m_failed();
            throw;
        }
    }

private:
    std::function<void()> m_begin;
    std::function<void()> m_failed;
};

} // namespace

TFormDamage *FormDamage()
{
    // Whoever reaches the wear form needs its tables: the first caller builds it.
    if (TheForm)
        TheForm->EnsureBuilt();
    // Null before the form is constructed and after it is destroyed, so callers have to test it.
    return TheForm;
}

// ---- Free routines ----

int RoadCategoryClassOf(const QVariant &category)
{
    // Categories 1 and 2 make class 1, categories 3 to 5 class 2. Null, a text that is no number,
    // 0 and 6 give -1, which ApplyBridgeDataChange answers with a message to the user.
    if (category.isNull())
        return -1;
    bool ok = false;
    const int value = category.toInt(&ok);
    if (!ok)
        return -1;
    if (value == 1 || value == 2)
        return 1;
    if (value >= 3 && value <= 5)
        return 2;
    return -1;
}

// Turns a bit mask into a filter over the input methods: 5 holds the bits 1 and 4 and gives "DI_No
// = 1 OR DI_No = 4". Higher bits are ignored, and a mask without any of the three gives an empty
// text.
QString InputMethodFilterText(int bits)
{
    QStringList parts;
    for (int bit : {1, 2, 4})
        if (bits & bit)
            parts << QStringLiteral("DI_No = ") + QString::number(bit);
    return parts.join(QStringLiteral(" OR "));
}

// The lowest of the three bits wins: 6 holds 2 and 4 and gives 2. 0 means that none is set.
int FirstAllowedInputMethod(int bits)
{
    for (int bit : {1, 2, 4})
        if (bits & bit)
            return bit;
    return 0;
}

// Replaces a bracketed ending instead of adding to it, so repeated calls leave one year: "Wear
// (2020)" with 2024 becomes "Wear (2024)". The ending is dropped whatever it holds, not just when
// it is a year.
QString CaptionWithYear(const QString &caption, int year)
{
    QString text = caption;
    if (text.endsWith(u')')) {
        const qsizetype open = text.lastIndexOf(QStringLiteral(" ("));
        // A closing bracket without a blank and an opening one before it belongs to the caption
        // and stays.
        if (open >= 0)
            text.truncate(open);
    }
    return text + QStringLiteral(" (") + QString::number(year) + u')';
}

// Takes the mark off before deciding whether to add it, so the function can be called again on its
// own result without doubling the mark.
QString CaptionWithTool(const QString &caption, bool tool)
{
    const QString suffix = QStringLiteral("[...]");
    QString text = caption;
    if (text.endsWith(suffix))
        text.chop(suffix.size());
    return tool ? text + suffix : text;
}

// Climbs from the element through its owners up to top, which is not named itself, and joins the
// names from the outermost inwards: a "Slab" owned by a "Deck" under top gives "Deck, slab". The
// callback returns the owner and the name of a code; an unknown code ends the climb with the names
// found so far.
QString ElementFullName(qint16 top, qint16 element,
                        const std::function<std::optional<std::pair<qint16, QString>>(qint16)> &row)
{
    QStringList names;
    qint16 code = element;
    // A cycle in the owners would never reach the top; no tree is that deep.
    for (int depth = 0; depth < 64 && code != top; ++depth) {
        const auto found = row(code);
        if (!found)
            break;
        names.prepend(found->second.toLower());
        code = found->first;
    }
    QString text = names.join(QStringLiteral(", "));
    // The text is empty when the element is top itself or is unknown, and an empty string has no
    // first character to raise.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// ---- Construction ----

TFormDamage::TFormDamage(IObjectBrowser *browser)
    : TFormAnyObj(browser)
{
    setObjectName(QStringLiteral("FormDamage"));
    TheForm = this;
    // The shells come before the registration, since WearSheet and WearToolPanel hand them out
    // without building the page.
    CreateShells();
    IBridgeServices::SetWearPage(this);
}

void TFormDamage::CreateShells()
{
    // The passport hosts the sheet and the tool panel from its first showing; their content comes later.
    TabDamage = new QWidget(ContainerForPanels);
    TabDamage->setObjectName(QStringLiteral("TabDamage"));
    new QVBoxLayout(TabDamage);
    PanelBrdDmg = new QWidget(ContainerForPanels);
    PanelBrdDmg->setObjectName(QStringLiteral("PanelBrdDmg"));
    new QHBoxLayout(PanelBrdDmg);
}

// Builds the page once. m_building turns away a nested call, which a step of the build causes when
// it reaches the form through FormDamage. The browser or the database may have arrived before the
// page was needed; what AttachToBrowser and DatabaseOpened left undone is made up for at the end.
void TFormDamage::EnsureBuilt()
{
    if (m_built || m_building)
        return;
    const QScopedValueRollback building(m_building, true);
    CreateDataSets();
    CreateQueries();
    // The grids must exist before CreatePage, which puts them into its stack.
    CreateGrids();
    CreatePage();
    CreateTree();
    CreateCommands();
    // From here on the widgets exist, so code that tests m_built may use them even while the
    // tables are still being opened.
    m_built = true;
    ApplyWearSettings();
    if (m_attached)
        PlaceTreeInBrowser();
    if (m_databaseOpen)
        OpenWearTables();
}

TFormDamage::~TFormDamage()
{
    // Another form may have registered itself since; this one withdraws nothing but its own
    // entries.
    if (IBridgeServices::WearPage() == this)
        IBridgeServices::SetWearPage(nullptr);
    if (TheForm == this)
        TheForm = nullptr;
    // The nodes' objects read the tables as they go; the tree goes first.
    if (TreeDmgElements) {
        // Deleting the nodes can change the current item. With the signals blocked, no handler of
        // the half-destroyed form runs for it. The flag needs no reset, as the form is going away.
        m_batch = true;
        const QSignalBlocker quiet(TreeDmgElements);
        TreeDmgElements->clear();
    }
}

// Creates the tables, declares the fields of the wear table and connects the handlers. Nothing is
// opened here, so the method needs no database.
void TFormDamage::CreateDataSets()
{
    // Owned by the form as its parent and fetched again below with findChild, for the questions
    // before a post or a cancel.
    new TModuleDamage(this);
    const auto table = [this](const char *name, const QString &alias, const QString &tableName) {
        auto *t = new TTable(this);
        t->setObjectName(QLatin1String(name));
        t->SetDatabaseName(alias);
        t->SetTableName(tableName);
        return t;
    };
    TblDmgElem = table("TblDmgElem", SystemAlias, QStringLiteral("$DmgElem"));
    TblDmgElem->SetIndexFieldNames(QStringLiteral("ID"));
    TblDmgElem->ReadOnly = true;
    TblDmgInp = table("TblDmgInp", SystemAlias, QStringLiteral("$DmgInp"));
    TblDmgInp->SetIndexFieldNames(QStringLiteral("DI_No"));
    TblDmgInp->ReadOnly = true;
    TblYesOrNo = table("TblYesOrNo", SystemAlias, QStringLiteral("YesOrNo"));
    TblYesOrNo->SetIndexFieldNames(QStringLiteral("YN_No"));
    TblYesOrNo->ReadOnly = true;
    TblDmgNorm = table("TblDmgNorm", SystemAlias, QStringLiteral("$DmgNorm"));
    TblDmgNorm->SetIndexFieldNames(QStringLiteral("Elem;WayCategory"));
    TblDmgNorm->ReadOnly = true;

    TblDmgData = new TDmgDataTable(
        this, [this] { BeginPostTransaction(); }, [this] { PostWriteFailed(); });
    TblDmgData->setObjectName(QStringLiteral("TblDmgData"));
    TblDmgData->SetDatabaseName(MainDatabaseName());
    TblDmgData->SetTableName(QStringLiteral("DmgData"));
    TblDmgData->SetIndexFieldNames(DmgKeyFields);
    TDataSet *d = TblDmgData;
    d->AddField(std::make_unique<TIntegerField>(QStringLiteral("DD_Bridge")));
    d->AddField(std::make_unique<TSmallintField>(QStringLiteral("DD_BldSup")));
    d->AddField(std::make_unique<TSmallintField>(QStringLiteral("DD_Element")));
    d->AddField(std::make_unique<TSmallintField>(QStringLiteral("DD_SubElement")));
    d->AddField(std::make_unique<TSmallintField>(QStringLiteral("DD_StartYear")));
    d->AddField(std::make_unique<TSmallintField>(QStringLiteral("DD_InputYear")));
    d->AddField(std::make_unique<TSmallintField>(QStringLiteral("DD_InputMethod")));
    d->AddField(std::make_unique<TFloatField>(QStringLiteral("DD_InputDamage")))->SetReadOnly(true);
    d->AddField(std::make_unique<TFloatField>(QStringLiteral("DD_Factor")));
    // DD_CalcDamage and DD_Lambda are computed values: read-only for the editors, while
    // WriteDmgValues lifts the mark for the moment of its own write.
    d->AddField(std::make_unique<TFloatField>(QStringLiteral("DD_CalcDamage")))->SetReadOnly(true);
    d->AddField(std::make_unique<TFloatField>(QStringLiteral("DD_Uo")));
    d->AddField(std::make_unique<TFloatField>(QStringLiteral("DD_To")));
    d->AddField(std::make_unique<TFloatField>(QStringLiteral("DD_Lambda")))->SetReadOnly(true);
    d->AddField(std::make_unique<TMemoField>(QStringLiteral("DD_Note")));
    d->AddField(std::make_unique<TSmallintField>(QStringLiteral("DD_ChangeOfDamage")));
    // Adds a field whose value comes from another table: the result column of the source row whose
    // sourceKey equals the key of the wear row. A row with DD_Element 185 thus shows the Name of
    // the element with ID 185. ftString makes a text of the given size, any other type a small
    // integer.
    const auto lookup = [d](const char *name, int size, TDataSet *source, const char *key, const char *sourceKey,
                            const char *result, TFieldType type) {
        std::unique_ptr<TField> field =
            type == ftString ? std::unique_ptr<TField>(new TStringField(QLatin1String(name), size, fkLookup))
                             : std::unique_ptr<TField>(new TSmallintField(QLatin1String(name), 0, fkLookup));
        field->KeyFields = QLatin1String(key);
        field->LookupDataSet = source;
        field->LookupKeyFields = QLatin1String(sourceKey);
        field->LookupResultField = QLatin1String(result);
        return d->AddField(std::move(field));
    };
    lookup("Look_Element", 50, TblDmgElem, "DD_Element", "ID", "Name", ftString);
    // The calculated fields get their values from TblDmgDataCalcFields, connected to OnCalcFields
    // below.
    d->AddField(std::make_unique<TStringField>(QStringLiteral("Look_SubElement"), 250, fkCalculated));
    lookup("Look_InputMethod", 24, TblDmgInp, "DD_InputMethod", "DI_No", "DI_Name", ftString);
    lookup("Look_DmgClass", 0, TblDmgElem, "DD_Element", "ID", "DmgClass", ftSmallint);
    m_calcRecommendation =
        d->AddField(std::make_unique<TStringField>(QStringLiteral("Calc_Recommendation"), 255, fkCalculated));
    m_curRecommendation =
        d->AddField(std::make_unique<TStringField>(QStringLiteral("Cur_Recommendation"), 255, fkCalculated));
    d->AddField(std::make_unique<TSmallintField>(QStringLiteral("Norm_To"), 0, fkCalculated));
    d->AddField(std::make_unique<TFloatField>(QStringLiteral("Norm_Lambda"), 0, fkCalculated));
    d->AddField(std::make_unique<TStringField>(QStringLiteral("Actual_Damage"), 250, fkCalculated));
    d->AddField(std::make_unique<TStringField>(QStringLiteral("Norm_Damage"), 250, fkCalculated));
    lookup("Look_ChangeOfDamage", 3, TblYesOrNo, "DD_ChangeOfDamage", "YN_No", "YN_Name", ftString);
    SourceDmgData = new TDataSource(this);
    SourceDmgData->setObjectName(QStringLiteral("SourceDmgData"));
    SourceDmgData->SetDataSet(TblDmgData);

    TblDmgParam = table("TblDmgParam", MainDatabaseName(), QStringLiteral("DmgParam"));
    TblDmgExtra = table("TblDmgExtra", MainDatabaseName(), QStringLiteral("DmgExtra"));
    TblDmgExtra->SetIndexFieldNames(QStringLiteral("DE_Bridge;DE_BldSup;DE_Element;DE_ValueNo"));
    TblDmgLock = table("TblDmgLock", MainDatabaseName(), QStringLiteral("DmgLock"));
    TblDmgLock->SetIndexFieldNames(QStringLiteral("Bridge"));

    auto *module = findChild<TModuleAnyObj *>();
    TblDmgData->BeforeEdit.Set(this, [this](TDataSet *ds) { TblDmgDataBeforeEdit(ds); });
    TblDmgData->AfterEdit.Set(this, [this](TDataSet *ds) { TblDmgDataAfterEdit(ds); });
    // The form's own handler runs before the module's question, so the user is asked about the row
    // as that handler leaves it. Where MayAskUser denies it, the post goes on without a question.
    TblDmgData->BeforePost.Set(this, [this, module](TDataSet *ds) {
        TblDmgDataBeforePost(ds);
        if (MayAskUser())
            module->AnyTableBeforePost(ds);
    });
    TblDmgData->AfterPost.Set(this, [this](TDataSet *ds) { TblDmgDataAfterPost(ds); });
    // The question before a cancel depends on another test than the one before a post: it is left
    // out while the handlers for user edits are quiet.
    TblDmgData->BeforeCancel.Set(this, [this, module](TDataSet *ds) {
        if (!UserEditHandlersQuiet())
            module->AnyTableBeforeCancel(ds);
    });
    TblDmgData->AfterCancel.Set(this, [this](TDataSet *ds) { TblDmgDataAfterCancel(ds); });
    TblDmgData->OnCalcFields.Set(this, [this](TDataSet *ds) { TblDmgDataCalcFields(ds); });
    TblDmgExtra->BeforePost.Set(this, [this, module](TDataSet *ds) {
        if (MayAskUser())
            module->AnyTableBeforePost(ds);
    });
    d->FieldByName(QStringLiteral("DD_InputMethod"))->OnChange.Set(this, [this](TField *f) {
        TblDmgDataDD_InputMethodChange(f);
    });
    d->FieldByName(QStringLiteral("DD_SubElement"))->OnChange.Set(this, [this](TField *f) {
        TblDmgDataDD_SubElementChange(f);
    });
    d->FieldByName(QStringLiteral("DD_ChangeOfDamage"))->OnChange.Set(this, [this](TField *f) {
        TblDmgDataDD_ChangeOfDamageChange(f);
    });
    d->FieldByName(QStringLiteral("DD_InputYear"))->OnChange.Set(this, [this](TField *f) {
        TblDmgDataDD_InputYearChange(f);
    });
    d->FieldByName(QStringLiteral("DD_Uo"))->OnChange.Set(this, [this](TField *f) { StartDataChange(f); });
    d->FieldByName(QStringLiteral("DD_To"))->OnChange.Set(this, [this](TField *f) { StartDataChange(f); });
    SourceDmgData->OnDataChange.Set(this, [this](TDataSource *, TField *f) { SourceDmgDataDataChange(f); });
    // Starting, posting and cancelling an edit all change the state of the source, so the Save and
    // Cancel commands follow from this one place.
    SourceDmgData->OnStateChange.Set(this, [this](TDataSource *) { UpdateSaveCancel(); });
}

// Only sets up the texts. The queries are prepared in OpenWearTables, when a database is there,
// and get their bridge later still.
void TFormDamage::CreateQueries()
{
    const auto query = [this](const char *name, const QStringList &sql) {
        auto *q = new TQuery(this);
        q->setObjectName(QLatin1String(name));
        q->SetDatabaseName(MainDatabaseName());
        q->SetSQL(sql);
        return q;
    };
    // Damage is the wear times its factor raised by 0.0000001: wear 40 with factor 0.5 gives
    // 20.000004, and factor 0 still leaves 0.000004. A Null in either column makes Damage Null, so
    // such a row is listed without a product.
    QryDmgSubElement = query("QryDmgSubElement",
                             {QStringLiteral("SELECT E.Name, D.DD_Element AS Element, D.DD_CalcDamage, D.DD_Factor, "
                                             "D.DD_CalcDamage*(D.DD_Factor + 0.0000001) AS Damage"),
                              QStringLiteral("FROM DmgData D, PSystemDB.\"$DmgElem\" E"), QStringLiteral("WHERE"),
                              QStringLiteral("D.DD_Bridge = :Bridge AND"), QStringLiteral("D.DD_BldSup = :BldSup AND"),
                              QStringLiteral("E.Owner = :OwnerElement AND"), QStringLiteral("D.DD_Element = E.ID"),
                              QStringLiteral("ORDER BY D.DD_Element")});
    // Joins the wear row of element 185 to its extra value 1 by the number of the part. A part is
    // listed only when both rows exist, and InsertExtraValue writes no row for a value of 0.
    QryDmgBuild =
        query("QryDmgBuild",
              {QStringLiteral("SELECT"), QStringLiteral("X.DE_BldSup AS BldNo, X.DE_Value AS BldLength,"),
               QStringLiteral("D.DD_SubElement AS BldType, D.DD_CalcDamage AS PrivateDamage, D.DD_Factor AS Factor, "
                              "D.DD_CalcDamage*(D.DD_Factor + 0.0000001) AS Damage, D.DD_InputMethod AS InputMethod"),
               QStringLiteral("FROM DmgExtra X, DmgData D"), QStringLiteral("WHERE"),
               QStringLiteral("X.DE_Bridge = :Bridge AND X.DE_BldSup = D.DD_BldSup AND X.DE_Element = 185 AND"),
               QStringLiteral("D.DD_Bridge = :Bridge AND X.DE_ValueNo = 1 AND D.DD_Element = 185"),
               QStringLiteral("ORDER BY BldNo ASC")});
    // The same join for element 4001, where extra value 1 is read as the price factor.
    QryDmgSup =
        query("QryDmgSup",
              {QStringLiteral("SELECT"), QStringLiteral("X.DE_BldSup AS SupNo, X.DE_Value AS PriceFactor,"),
               QStringLiteral("D.DD_SubElement AS SupType, D.DD_CalcDamage AS PrivateDamage, D.DD_Factor AS Factor, "
                              "D.DD_CalcDamage*(D.DD_Factor + 0.0000001) AS Damage, D.DD_InputMethod AS InputMethod"),
               QStringLiteral("FROM DmgExtra X, DmgData D"), QStringLiteral("WHERE"),
               QStringLiteral("X.DE_Bridge = :Bridge AND X.DE_BldSup = D.DD_BldSup AND X.DE_Element = 4001 AND"),
               QStringLiteral("D.DD_Bridge = :Bridge AND X.DE_ValueNo = 1 AND D.DD_Element = 4001"),
               QStringLiteral("ORDER BY SupNo ASC")});
    // Needs no extra value, so it reads the wear rows of element 3001 directly and joins the
    // element table just for the name, to which the number of the part is added.
    QryDmgSupportPart =
        query("QryDmgSupportPart",
              {QStringLiteral("SELECT"),
               QStringLiteral("D.DD_BldSup AS BldNo, E.Name || ' ' || CAST(D.DD_BldSup AS TEXT) AS ElementName, "
                              "D.DD_CalcDamage AS PrivateDamage, D.DD_Factor AS Factor, "
                              "D.DD_CalcDamage*(D.DD_Factor + 0.0000001) AS Damage"),
               QStringLiteral("FROM DmgData D, PSystemDB.\"$DmgElem\" E"), QStringLiteral("WHERE"),
               QStringLiteral("D.DD_Element = E.ID AND"),
               QStringLiteral("D.DD_Bridge = :Bridge AND D.DD_Element = 3001"), QStringLiteral("ORDER BY BldNo")});
    // The text has to stay a single line: UpdateCalcYear appends its exclusion as a second one and
    // cuts the list back to one line on the next call.
    QryCalc_CalcYear =
        query("QryCalc_CalcYear", {QStringLiteral("SELECT MAX(DD_InputYear) FROM DmgData WHERE DD_Bridge = :Bridge")});
    // The condition in ORDER BY is 0 for rows without an owner and 1 for those owned by element 1,
    // so the ownerless rows come first.
    QryDmgTop = query("QryDmgTop",
                      {QStringLiteral("SELECT ID, Name FROM PSystemDB.\"$DmgElem\" WHERE Owner IS NULL OR Owner = 1"),
                       QStringLiteral("ORDER BY Owner IS NOT NULL, ID")});
    QryDmgTop->SetDatabaseName(MainDatabaseName());
}

// Stacks the "no data" label and the data panel in one place, so one of them shows at a time. The
// panel is split into the grids above and the editor of the current row below.
void TFormDamage::CreatePage()
{
    // The cast relies on CreateShells having given the sheet a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(TabDamage->layout());
    layout->setContentsMargins(0, 0, 0, 0);
    StackDamage = new QStackedWidget(TabDamage);
    StackDamage->setObjectName(QStringLiteral("StackDamage"));
    layout->addWidget(StackDamage);
    LabelNoData = new QLabel(QStringLiteral("Н е т   д а н н ы х   о б   и з н о с е"), StackDamage);
    LabelNoData->setObjectName(QStringLiteral("LabelNoData"));
    LabelNoData->setAlignment(Qt::AlignCenter);
    QFont font = LabelNoData->font();
    font.setBold(true);
    LabelNoData->setFont(font);
    StackDamage->addWidget(LabelNoData);

    PanelDamage = new QWidget(StackDamage);
    PanelDamage->setObjectName(QStringLiteral("PanelDamage"));
    auto *panelLayout = new QVBoxLayout(PanelDamage);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    SplitterDamage = new QSplitter(Qt::Vertical, PanelDamage);
    SplitterDamage->setObjectName(QStringLiteral("SplitterDamage"));
    panelLayout->addWidget(SplitterDamage);
    PanelGrids = new QStackedWidget(SplitterDamage);
    PanelGrids->setObjectName(QStringLiteral("PanelGrids"));
    for (TDBGridEh *grid : {DBGridSubElement, DBGridBuild, DBGridSup, DBGridSupportPart})
        PanelGrids->addWidget(grid);
    SplitterDamage->addWidget(PanelGrids);

    DBInpElementDamage = new TDBInpListBox(SplitterDamage);
    DBInpElementDamage->setObjectName(QStringLiteral("DBInpElementDamage"));
    DBInpElementDamage->SetDividePos(300);
    DBInpElementDamage->SetAutoRefreshCalcField(true);
    // Names only where the titles are kept; OpenWearTables hands them to the editor once the
    // database is open.
    TitlesDmgData.SetDbName(SystemAlias);
    TitlesDmgData.SetTableName(QStringLiteral("DmgData"));
    BindListBox(DBInpElementDamage);
    DBInpElementDamage->SetOnCallFieldTools(this, [this](TInpListBox *listBox, TInpEdit *editor, int lookId) {
        ElementFieldTools(listBox, editor, lookId);
    });
    // The wear tab is left only when the element's row could be posted.
    AnswerCanLeavePage(DBInpElementDamage, this, [this] { return PostBeforeLeaving(false); });
    SplitterDamage->addWidget(DBInpElementDamage);
    SplitterDamage->setStretchFactor(0, 1);
    SplitterDamage->setStretchFactor(1, 2);
    StackDamage->addWidget(PanelDamage);
    // The page starts on the label, and DatabaseClosed brings it back to that state.
    StackDamage->setCurrentWidget(LabelNoData);
    PanelGrids->hide();
}

// Switched on after the tables and the tree stand, and off before they are taken down.
void TFormDamage::SetCalcFieldsActive(bool on)
{
    m_calcFieldsOn = on;
}

// ---- The object-form protocol ----

void TFormDamage::GetBridgesText(int, QString &text)
{
    // The wear page lists no bridges of its own.
    text.clear();
}

// Can come before the page is built. Then the tool panel moves to the browser now, and EnsureBuilt
// places the tree later.
void TFormDamage::AttachToBrowser()
{
    m_attached = true;
    if (m_built)
        PlaceTreeInBrowser();
    if (QWidget *tools = GetRightToolsPanel())
        MoveToBrowser(PanelBrdDmg, tools);
    PanelBrdDmg->hide();
    // The general data of a bridge were posted: its wear follows the road category and the carriageway. A
    // page not built yet has shown no bridge.
    if (TModuleBridge *module = BridgeModule()) {
        // The hooks go through TheForm instead of capturing this, so a call after the form's end
        // meets a null pointer and not a destroyed object.
        TBridgeModuleHooks &hooks = module->Hooks;
        hooks.ApplyBridgeDataChange = [](TModuleBridge *) {
            if (TheForm && TheForm->m_built)
                TheForm->ApplyBridgeDataChange();
        };
        // The state row being posted takes the allowed speed and the required clearance, failures told.
        hooks.AllowedSpeed = [](TModuleBridge *module) {
            if (!TheForm)
                return QVariant();
            // While ApplyBridgeDataChange posts the state row, the results it has just computed
            // are returned. At any other time the speed is computed on the spot.
            return TheForm->m_stateResults ? TheForm->m_stateResults->first : TheForm->BridgeAllowedSpeed(module, true);
        };
        hooks.RequiredGabarit = [](TModuleBridge *module) {
            if (!TheForm)
                return QVariant();
            return TheForm->m_stateResults ? TheForm->m_stateResults->second
                                           : TheForm->BridgeRequiredGabarit(module, true);
        };
    }
}

void TFormDamage::PlaceTreeInBrowser()
{
    // The element tree stands under the navigation tree, hidden until a bridge's wear page shows.
    if (TMyTreeView *navigation = GetTreeView()) {
        if (QWidget *left = navigation->parentWidget()) {
            SplitterTree->setParent(left);
            if (QLayout *leftLayout = left->layout())
                leftLayout->addWidget(SplitterTree);
        }
    }
    // EnsureBuilt and AttachToBrowser both come through here; ShowTreeIfWanted decides later
    // whether the tree appears.
    SplitterTree->hide();
}

// Undoes AttachToBrowser: the hooks are emptied, then the widgets return to this form's container.
// A widget left under a parent of the browser would be deleted together with that parent.
void TFormDamage::DetachFromBrowser()
{
    if (TModuleBridge *module = BridgeModule()) {
        TBridgeModuleHooks &hooks = module->Hooks;
        hooks.ApplyBridgeDataChange = {};
        hooks.AllowedSpeed = {};
        hooks.RequiredGabarit = {};
    }
    MoveFromBrowser(PanelBrdDmg, ContainerForPanels);
    m_attached = false;
    if (!m_built)
        return;
    {
        // The form lives on after this, so unlike in the destructor the flag is held just for the
        // time the nodes are deleted.
        const QScopedValueRollback batch(m_batch, true);
        const QSignalBlocker quiet(TreeDmgElements);
        TreeDmgElements->clear();
    }
    SplitterTree->setParent(ContainerForPanels);
}

void TFormDamage::DatabaseOpened()
{
    m_databaseOpen = true;
    if (m_built)
        OpenWearTables();
}

// The order of the steps matters: the reference tables open first because the lookup fields of the
// wear rows read them, the tree is created when the tables can answer, and the calculated fields
// are switched on after both.
void TFormDamage::OpenWearTables()
{
    for (TTable *t : {TblDmgElem, TblDmgInp, TblYesOrNo, TblDmgNorm})
        t->Open();
    // The method runs again at each opening of a database, so the list of the class 10 elements
    // starts empty.
    m_manualElements.clear();
    TDatabase *system = OpenDatabaseByAlias(SystemAlias);
    for (const QVariantList &row :
         system->SelectRows(QStringLiteral("SELECT ID FROM \"$DmgElem\" WHERE DmgClass = 10 ORDER BY ID")))
        m_manualElements << qint16(row.value(0).toInt());
    for (TQuery *q : {QryDmgSubElement, QryDmgBuild, QryDmgSup, QryDmgSupportPart, QryCalc_CalcYear})
        q->Prepare();
    // The wear tables hold rows of every bridge: they are read ranged on the bridge shown, none until then.
    // DmgParam is written and read through the extra store only.
    RangeBridgeTables(-2);
    TblDmgData->Open();
    TblDmgExtra->Open();
    TblDmgLock->Open();
    if (!DBInpElementDamage->InpTitles())
        DBInpElementDamage->SetInpTitles(&TitlesDmgData);
    DBInpElementDamage->SetDataSource(SourceDmgData);
    m_calcRecommendationCaption = QString();
    m_curRecommendationCaption = QString();
    CreateElementTree();
    LoadCurrentYearLimits();
    // The limits have just been read, so the tree is not behind the stored year. CurrentYearTaken,
    // connected next, raises the flag when another year arrives.
    m_treeYearStale = false;
    SetCurrentYearTakenHandler(this, [this](int year) { CurrentYearTaken(year); });
    SetCalcFieldsActive(true);
    ShowCurrentYear(GetCurrentYear());
    UpdateToolButtons();
}

// Takes the page down without destroying it: the calculated fields go off, the structure lock is
// dropped, the queries are closed and unprepared and the nodes deleted before the tables they read
// are closed. Afterwards DatabaseOpened can start again.
void TFormDamage::DatabaseClosed()
{
    // A page that was not built has opened nothing, so just the flag changes.
    if (!m_built) {
        m_databaseOpen = false;
        return;
    }
    SetCalcFieldsActive(false);
    // The open edit of this row is the structure lock. The row itself may stay behind, as
    // LockStructure does not take a mere row for a lock.
    if (TblDmgLock->Active() && TblDmgLock->Editing())
        TblDmgLock->Cancel();
    for (TQuery *q : {QryDmgSubElement, QryDmgBuild, QryDmgSup, QryDmgSupportPart, QryCalc_CalcYear, QryDmgTop}) {
        q->Close();
        q->UnPrepare();
    }
    m_treeRows.clear();
    m_dialogParams.reset();
    {
        const QScopedValueRollback batch(m_batch, true);
        const QSignalBlocker quiet(TreeDmgElements);
        TreeDmgElements->clear();
    }
    for (TTable *t : {TblDmgData, TblDmgParam, TblDmgExtra, TblDmgLock, TblDmgElem, TblDmgInp, TblYesOrNo, TblDmgNorm})
        t->Close();
    m_shownGrid = nullptr;
    m_bridge = 0;
    m_treeRowCount = 0;
    m_calcYear = -1;
    // An update still open ends here too. With the level back at 0 the next BeginWearUpdate takes
    // its lock and transaction anew.
    m_updateLevel = 0;
    m_databaseOpen = false;
    StackDamage->setCurrentWidget(LabelNoData);
    SplitterTree->hide();
}

void TFormDamage::ApplySettings()
{
    TFormAnyObj::ApplySettings();
    if (m_built)
        ApplyWearSettings();
}

// Without a configuration the fonts and the menu marks stay as they are. Turning the list off
// hides the grids at once; turning it on sets the mark but shows no grid from here.
void TFormDamage::ApplyWearSettings()
{
    ApplyEditorSettings(DBInpElementDamage);
    for (TDBGridEh *grid : {DBGridSubElement, DBGridBuild, DBGridSup, DBGridSupportPart})
        ApplyTreeFontToGrid(grid);
    if (const TVelmarodConfig *config = GetConfig()) {
        if (const TFont *font = config->TreeFont())
            TreeDmgElements->setFont(font->ToQFont());
        if (const TDamageConfig *damage = config->DamageConfig()) {
            PopTreeShowTree->setChecked(damage->ShowDmgElemTree());
            PopTreeShowList->setChecked(damage->ShowDmgElemList());
            if (!damage->ShowDmgElemList())
                PanelGrids->hide();
        }
    }
}

// Asking for the editor counts as needing the page, because there is no editor before the build.
TDBInpListBox *TFormDamage::GetActiveEditor()
{
    EnsureBuilt();
    return DBInpElementDamage;
}

// ---- IBridgeWearPage ----

QWidget *TFormDamage::WearSheet()
{
    return TabDamage;
}

QWidget *TFormDamage::WearToolPanel()
{
    return PanelBrdDmg;
}

TDBInpListBox *TFormDamage::WearEditor()
{
    EnsureBuilt();
    return DBInpElementDamage;
}

void TFormDamage::WearBridgeShown(qint32 bridge)
{
    if (!m_databaseOpen)
        return;
    // Showing a bridge reads and stores its wear: the page is needed from here on.
    EnsureBuilt();
    // The passport opens whatever the wear data say; their failure is told and the page stays empty.
    try {
        SetBridge(bridge);
        // SetBridge returns early for the bridge already shown, while the year in the captions is
        // renewed in either case.
        ShowCurrentYear(GetCurrentYear());
    } catch (...) {
        HandleCurrentException(this);
    }
}

void TFormDamage::WearPageActivated(bool active)
{
    // Kept even when the page is not built, since ShowTreeIfWanted reads it later.
    m_tabActive = active;
    if (active)
        EnsureBuilt();
    // Leaving a page that was never built has no tree to hide.
    if (!m_built)
        return;
    ShowTreeIfWanted();
    if (active)
        UpdateToolButtons();
}

// A refresh in progress does not count as editing, so an edit state that occurs inside it does not
// enable Save and Cancel.
bool TFormDamage::WearEditing()
{
    return m_built && TblDmgData->Active() && TblDmgData->Editing() && !m_refreshing;
}

void TFormDamage::PostWear()
{
    if (m_built)
        SaveClick();
}

void TFormDamage::CancelWear()
{
    if (m_built)
        CancelClick();
}

// The tree stands outside the page, under the navigation tree, and would stay visible on the other
// tabs. Three things must hold for it to show: the wear tab is active, the setting allows it or
// there is no configuration, and the data panel is in front instead of the label.
void TFormDamage::ShowTreeIfWanted()
{
    const TDamageConfig *damage = GetConfig() ? GetConfig()->DamageConfig() : nullptr;
    const bool wanted = !damage || damage->ShowDmgElemTree();
    SplitterTree->setVisible(m_tabActive && wanted && StackDamage->currentWidget() == PanelDamage);
}

// ---- IWearData ----

int TFormDamage::GetCurrentYear() const
{
    return CurrentYearLimits().CurrentYear;
}

TWearLimits TFormDamage::WearLimits() const
{
    const TCurrentYearLimits &limits = CurrentYearLimits();
    TWearLimits result;
    result.MinIndex = limits.WearFuncIndexMin;
    result.MaxIndex = limits.WearFuncIndexMax;
    result.MinDeviation = limits.DeviationMin;
    result.MaxDeviation = limits.DeviationMax;
    return result;
}

// The levels are shown unless a configuration turns them off.
bool TFormDamage::ShowNormLevels() const
{
    const TDamageConfig *damage = GetConfig() ? GetConfig()->DamageConfig() : nullptr;
    return !damage || damage->ShowNormLevels();
}

// 50 serves as the length while there is no configuration to ask.
int TFormDamage::DmgDiagramLength() const
{
    const TDamageConfig *damage = GetConfig() ? GetConfig()->DamageConfig() : nullptr;
    return damage ? damage->DmgDiagramLength() : 50;
}

// Returns the wear row of a key as plain values. Outside a bridge loop it also leaves the table's
// cursor on that row, which GotoElement relies on. The result is empty when the table is closed or
// has no such row.
std::optional<TDmgDataRow> TFormDamage::LocateDmgData(const TDmgKey &key)
{
    // A bridge loop reads each bridge's rows once, without moving the page's table.
    if (m_inBridgeLoop && key.Bridge == m_bridge && m_loopRows) {
        if (const TDmgDataRow *row = m_loopRows->Find(key.BldSup, key.Element))
            return *row;
        // A row missing from the loop's copy is a final answer; the table is not searched as well.
        return std::nullopt;
    }
    if (!TblDmgData->Active())
        return std::nullopt;
    // The fields are fetched in the order of DmgRowFieldNames, and the indexes 0 to 13 below
    // depend on it. A name inserted into that list shifts every index after it.
    std::array<TField *, std::size(DmgRowFieldNames)> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = TblDmgData->FieldByName(QLatin1String(DmgRowFieldNames[i]));
    const TField *bridge = fields[0];
    const TField *bldSup = fields[1];
    const TField *element = fields[2];
    // When the cursor already stands on the wanted row nothing moves: an edit pending there stays
    // pending, and its unposted values are the ones read.
    const bool there = !TblDmgData->IsEmpty() && bridge->AsInteger() == key.Bridge && bldSup->AsInteger() == key.BldSup
                       && element->AsInteger() == key.Element;
    if (!there) {
        // A pending leaf row is posted by the move, as a cursor move would.
        if (TblDmgData->Editing())
            PostDmgDataWithoutPrompt();
        // The key is compared again after the post, and Locate runs only if the cursor is not on
        // the row.
        const bool found = bridge->AsInteger() == key.Bridge && bldSup->AsInteger() == key.BldSup
                           && element->AsInteger() == key.Element;
        if (!found && !TblDmgData->Locate(DmgKeyFields, QVariantList{key.Bridge, key.BldSup, key.Element}))
            return std::nullopt;
    }
    TDmgDataRow row;
    row.Key = key;
    row.SubElement = qint16(fields[3]->AsInteger());
    row.StartYear = OptInt(fields[4]);
    row.InputYear = OptInt(fields[5]);
    row.InputMethod = OptInt(fields[6]);
    row.InputDamage = OptDouble(fields[7]);
    row.Factor = OptDouble(fields[8]);
    row.CalcDamage = OptDouble(fields[9]);
    row.Uo = OptDouble(fields[10]);
    row.To = OptDouble(fields[11]);
    row.Lambda = OptDouble(fields[12]);
    row.ChangeOfDamage = OptInt(fields[13]);
    return row;
}

// The damage class of an element, 0 for an unknown element, a Null class or a closed table. Within
// a bridge loop the answers, 0 included, are kept by element, because the same elements return on
// one bridge after another.
int TFormDamage::DmgClassOf(qint16 element)
{
    if (!TblDmgElem->Active())
        return 0;
    if (m_inBridgeLoop)
        if (const auto known = m_loopClasses.constFind(element); known != m_loopClasses.cend())
            return *known;
    const QVariant value = TblDmgElem->Lookup(QStringLiteral("ID"), element, QStringLiteral("DmgClass"));
    const int dmgClass = value.isNull() ? 0 : value.toInt();
    if (m_inBridgeLoop)
        m_loopClasses.insert(element, dmgClass);
    return dmgClass;
}

TDmgNormLookup TFormDamage::FindDmgNorm(qint16 elem, int roadCategoryClass)
{
    // Packs both numbers into one key, the class in the low eight bits. One is added so that class
    // -1 becomes 0 and stays apart from the others: element 185 with class 2 gives 185 * 256 + 3 =
    // 47363.
    const quint32 loopKey = (quint32(quint16(elem)) << 8) | quint32(quint8(roadCategoryClass + 1));
    if (m_inBridgeLoop)
        if (const auto known = m_loopNorms.constFind(loopKey); known != m_loopNorms.cend())
            return *known;
    const TDmgNormLookup lookup = ReadDmgNorm(elem, roadCategoryClass);
    // The result is kept whatever it is, so an element without norms is also read once per loop.
    if (m_inBridgeLoop)
        m_loopNorms.insert(loopKey, lookup);
    return lookup;
}

// Reads all norm rows of an element and leaves the choice by road class to LookupDmgNorm. It gets
// the rows without a category first, then the others by rising category.
TDmgNormLookup TFormDamage::ReadDmgNorm(qint16 elem, int roadCategoryClass)
{
    QList<TDmgNormRow> rows;
    TDatabase *system = OpenDatabaseByAlias(SystemAlias);
    for (const QVariantList &r : system->SelectRows(
             QStringLiteral("SELECT Elem, WayCategory, U1, U2, U3, L, \"To\" FROM \"$DmgNorm\" WHERE Elem = ? "
                            "ORDER BY WayCategory IS NOT NULL, WayCategory"),
             {elem})) {
        TDmgNormRow row;
        row.Elem = qint16(r[0].toInt());
        // Null columns stay empty instead of turning into 0, so a level that is not given cannot
        // pass for a level of zero.
        const auto optInt = [](const QVariant &v) {
            return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
        };
        const auto optDouble = [](const QVariant &v) {
            return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
        };
        row.WayCategory = optInt(r[1]);
        row.U1 = optDouble(r[2]);
        row.U2 = optDouble(r[3]);
        row.U3 = optDouble(r[4]);
        row.L = optDouble(r[5]);
        row.To = optInt(r[6]);
        rows << row;
    }
    return LookupDmgNorm(rows, roadCategoryClass);
}

// Puts computed values into the row of the key; with no changes or no such row nothing happens. A
// composite's row is posted and read again at once. Any other row stays in edit until the move to
// the next row or the final post of RecalcAndStore writes it.
void TFormDamage::WriteDmgValues(const TDmgKey &key, const QList<TDmgValueChange> &changes, bool composite)
{
    if (changes.isEmpty() || !LocateDmgData(key))
        return;
    // Marks the edit, the assignments and the post as the program's own until the method returns,
    // also by an exception.
    const QScopedValueRollback internal(m_internalPost, true);
    if (!TblDmgData->Editing())
        TblDmgData->Edit();
    for (const TDmgValueChange &change : changes) {
        // The name for CalcDamage is the starting value, which is why its case below has nothing
        // to do.
        const char *name = "DD_CalcDamage";
        switch (change.Field) {
        case TDmgField::Uo:
            name = "DD_Uo";
            break;
        case TDmgField::To:
            name = "DD_To";
            break;
        case TDmgField::Lambda:
            name = "DD_Lambda";
            break;
        case TDmgField::CalcDamage:
            break;
        }
        TField *field = TblDmgData->FieldByName(QLatin1String(name));
        const bool readOnly = field->ReadOnly();
        field->SetReadOnly(false);
        // Runs at the end of each pass, even if the assignment throws, so the editors find the
        // field as protected as before.
        const auto restore = qScopeGuard([field, readOnly] { field->SetReadOnly(readOnly); });
        field->SetValue(NullIfEmpty(change.Value));
    }
    if (composite)
        RefreshDmgDataWithoutPrompt();
}

// Stores the wear of the whole bridge in its state row: through the passport's table when that
// stands on this bridge, otherwise by SQL. Wear -1 means "none" and is stored as a Null St_Damage
// with St_ActionNo -1. Both ways leave an unchanged wear unwritten.
void TFormDamage::SetStateDamage(double wear)
{
    // Nothing is stored without a bridge, or where the form or the database takes no writes.
    if (m_bridge <= 0 || ReadOnly() || OpenDatabaseByAlias(MainDatabaseName())->ReadOnly())
        return;
    TModuleBridge *module = BridgeModule();
    TTable *state = module ? module->TblState : nullptr;
    const QVariant damage = wear == -1 ? QVariant() : QVariant(wear);
    const QVariant action = wear == -1 ? QVariant(-1) : QVariant(GetDamageActionNo(wear));
    if (state && state->Active() && !state->IsEmpty()
        && state->FieldByName(QStringLiteral("St_Bridge"))->AsInteger() == m_bridge) {
        TField *stDamage = state->FieldByName(QStringLiteral("St_Damage"));
        // Two Nulls or two equal numbers end the method without an edit. St_ActionNo is derived
        // from the wear, so it needs no comparison of its own.
        if (stDamage->IsNull() ? damage.isNull() : (!damage.isNull() && stDamage->AsFloat() == wear))
            return;
        if (!state->Editing())
            state->Edit();
        // Both fields are the program's own: the passport shows them read-only.
        for (auto [field, value] :
             {std::pair{stDamage, damage}, std::pair{state->FieldByName(QStringLiteral("St_ActionNo")), action}}) {
            const bool readOnly = field->ReadOnly();
            field->SetReadOnly(false);
            const auto restore = qScopeGuard([field = field, readOnly] { field->SetReadOnly(readOnly); });
            field->SetValue(value);
        }
        RefreshWithoutPrompt(state);
        return;
    }
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    const QVariantList row =
        db->SelectRows(QStringLiteral("SELECT St_Damage FROM State WHERE St_Bridge = ?"), {m_bridge}).value(0);
    // The bridge has no state row, and none is created here.
    if (row.isEmpty())
        return;
    if (row[0].isNull() ? damage.isNull() : (!damage.isNull() && row[0].toDouble() == wear))
        return;
    db->ExecSQL(QStringLiteral("UPDATE State SET St_Damage = ?, St_ActionNo = ? WHERE St_Bridge = ?"),
                {damage, action, m_bridge});
}

void TFormDamage::WriteBridgeExtraValue(qint16 element, int valueNo, double value)
{
    WriteExtraValue(m_bridge, element, value, valueNo);
}

// Calls LocateDmgData for its move of the cursor; the returned row is merely tested. Without a
// bridge the call does nothing, while a row missing on a shown bridge is an error.
void TFormDamage::GotoElement(qint16 element, qint16 bldSup)
{
    if (m_bridge > 0 && !LocateDmgData(TDmgKey{m_bridge, bldSup, element}))
        throw Exception(QStringLiteral("Ошибка в GotoElement"));
}

void TFormDamage::ShowModelError(const QString &text, const QString &caption)
{
    ShowMessageBox(text, caption, MB_OK | MB_ICONERROR);
}

// ---- Bridges ----

void TFormDamage::SetBridge(qint32 bridge)
{
    if (bridge == m_bridge)
        return;
    m_bridge = bridge;
    m_treeRows.clear();
    m_treeBridge = bridge;
    // An open result would still belong to the former bridge, so the query is closed before its
    // parameter changes.
    QryCalc_CalcYear->Close();
    QryCalc_CalcYear->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(bridge);
    // The tables hold the rows of the current bridge only; rows are still found by their keys.
    RangeBridgeTables(bridge);
    // Comes last, when m_bridge and the ranges of both tables already agree on the new bridge.
    ReloadTree();
}

void TFormDamage::RangeBridgeTables(qint32 bridge)
{
    TblDmgData->SetRange({bridge}, {bridge});
    RangeExtraTable(bridge);
}

// The extra values can be asked for another bridge than the one shown, so their range is tracked
// apart in m_extraBridge. Reading many values of one bridge sets the range once.
void TFormDamage::RangeExtraTable(qint32 bridge)
{
    if (m_extraBridge == bridge && TblDmgExtra->Active())
        return;
    m_extraBridge = bridge;
    TblDmgExtra->SetRange({bridge}, {bridge});
}

// Forgets the bridge but leaves the tables and the tree alone. The next SetBridge, even for the
// same bridge, then does not return early and loads everything again.
void TFormDamage::ResetBridge()
{
    m_bridge = 0;
}

// The width is the sum of two columns, with Null counting as 0: 7.5 and Null give 7.5. A bridge
// without a row in Common gets a null category, hence class -1, and the width 0.
void TFormDamage::ReadBridgeCommon(QVariant &category, double &width) const
{
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    const QVariantList row = db->SelectRows(QStringLiteral("SELECT Cm_WayCategory, Cm_Width_G, Cm_Width_G2 FROM "
                                                           "Common WHERE Cm_Bridge = ?"),
                                            {m_bridge})
                                 .value(0);
    category = row.value(0);
    width = row.value(1).toDouble() + row.value(2).toDouble();
}

// -1 stands for a year that is not stored, as in GetInspectionYear.
int TFormDamage::GetBuildingYear() const
{
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    const QVariant year =
        db->SelectValue(QStringLiteral("SELECT Cm_BuildingYear FROM Common WHERE Cm_Bridge = ?"), {m_bridge});
    return year.isNull() ? -1 : year.toInt();
}

int TFormDamage::GetInspectionYear() const
{
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    const QVariant date =
        db->SelectValue(QStringLiteral("SELECT Cm_InspectionDate FROM Common WHERE Cm_Bridge = ?"), {m_bridge});
    if (date.isNull())
        return -1;
    // Dates are stored as ISO text.
    bool ok = false;
    // An ISO date begins with the four digits of its year. A text whose first four characters are
    // no number gives -1.
    const int year = date.toString().left(4).toInt(&ok);
    return ok ? year : -1;
}

// The calculators keep the norms of a road class, so a new class makes them drop what they hold.
// Nothing is recalculated here; ApplyBridgeDataChange does that afterwards.
void TFormDamage::SetRoadCategoryClass(int roadCategoryClass)
{
    if (roadCategoryClass == m_roadCategoryClass)
        return;
    m_roadCategoryClass = roadCategoryClass;
    ForEachNode([](TDamage_Any *node) {
        if (auto *calculator = qobject_cast<TDamageCalculator *>(node))
            calculator->ResetCategoryNorms();
    });
}

void TFormDamage::ShowCategoryMessage()
{
    ShowMessageBox(QStringLiteral("Необходимо в форме \"Общие сведения\" ввести правильную категорию дороги."),
                   QStringLiteral("Неверная категория дороги"), MB_OK | MB_ICONINFORMATION);
}

// Brings the bridge in line with its newly posted general data. First the allowed speed and the
// required clearance in the state row are renewed. Then the road class and the width are compared
// with those the tree was calculated for, and the tree is recalculated from its root if either
// differs.
void TFormDamage::ApplyBridgeDataChange()
{
    if (m_bridge <= 0 || !m_databaseOpen)
        return;
    TModuleBridge *module = BridgeModule();
    if (TTable *state = module ? module->TblState : nullptr; state && state->Active() && !state->IsEmpty()) {
        const QVariant speed = BridgeAllowedSpeed(module, true);
        const QVariant gabarit = BridgeRequiredGabarit(module, true);
        TField *stSpeed = state->FieldByName(QStringLiteral("St_AllowedSpeed"));
        TField *stGabarit = state->FieldByName(QStringLiteral("St_RequiredGabarit"));
        // A result that became Null is written too: a stored speed the tables no longer give must go.
        if (!SameNormResult(stSpeed->Value(), speed) || !SameNormResult(stGabarit->Value(), gabarit)) {
            AssignFieldValue(stSpeed, speed);
            AssignFieldValue(stGabarit, gabarit);
            // The post's own evaluation takes these results instead of telling a failure a second time.
            const QScopedValueRollback results(m_stateResults, std::make_optional(std::make_pair(speed, gabarit)));
            PostWithoutPrompt(state);
        }
    }
    // A bridge without wear rows has no tree to recalculate, though its state row has been served
    // above.
    if (m_treeRowCount == 0)
        return;
    QVariant category;
    double width = 0;
    ReadBridgeCommon(category, width);
    const int categoryClass = RoadCategoryClassOf(category);
    bool changed = false;
    if (categoryClass != m_roadCategoryClass) {
        SetRoadCategoryClass(categoryClass);
        changed = true;
    }
    // Widths closer than 0.001 count as equal: 7.0 against 7.0004 changes nothing, 7.0 against 7.5
    // renews the factors.
    if (std::abs(width - m_storedWidth) > 0.001) {
        m_storedWidth = width;
        // The factors must be renewed before RecalcSelected below, which weighs the elements with
        // them.
        UpdateNormFactors(TreeDmgElements->topLevelItem(0));
        changed = true;
    }
    if (changed) {
        RecalcSelected(TreeDmgElements->topLevelItem(0));
        ReopenShownGrid();
    }
    // Told last, so the wear is already up to date while the message box waits for the user.
    if (categoryClass == -1)
        ShowCategoryMessage();
}

void TFormDamage::ReadSpanLengths(double &sum, double &largest)
{
    std::tie(sum, largest) = ExtraStore().SpanLengths(m_bridge);
}

// Uses the tolerance of ApplyBridgeDataChange but renews just the factors. A caller that needs the
// stored wear to follow has to recalculate afterwards.
void TFormDamage::SetStoredWidth(double width)
{
    if (std::abs(width - m_storedWidth) <= 0.001)
        return;
    m_storedWidth = width;
    if (TreeDmgElements)
        UpdateNormFactors(TreeDmgElements->topLevelItem(0));
}

void TFormDamage::ChangeCurrentYear(int year)
{
    WearServices()->ChangeCurrentYear(this, year);
}

// Gives ElementFullName the rows of the element table. A Lookup of two fields returns a list with
// the owner first; a Null result means an unknown code and ends the climb. An owner that is Null
// becomes 0.
QString TFormDamage::GetElementFullName(qint16 topElement, qint16 element)
{
    if (!TblDmgElem->Active())
        return {};
    return ElementFullName(topElement, element, [this](qint16 code) -> std::optional<std::pair<qint16, QString>> {
        const QVariant found = TblDmgElem->Lookup(QStringLiteral("ID"), code, QStringLiteral("Owner;Name"));
        if (found.isNull())
            return std::nullopt;
        const QVariantList values = found.toList();
        return std::make_pair(qint16(values.value(0).toInt()), values.value(1).toString());
    });
}

// ---- Extra values and parameters ----

TDmgExtraStore TFormDamage::ExtraStore() const
{
    // A store is made for each call on the database open at that moment, so none is kept across a
    // closing.
    return TDmgExtraStore(OpenDatabaseByAlias(MainDatabaseName()));
}

// The part of the row under the cursor. ReadPartExtraValue, DeleteExtraValues, DeleteDmgParams and
// InsertDmgParam work on this part, so the cursor must stand on the intended row before they are
// called.
qint16 TFormDamage::CurrentPart() const
{
    return qint16(TblDmgData->FieldByName(QStringLiteral("DD_BldSup"))->AsInteger());
}

// A missing row and a Null both read as 0, so a caller cannot tell them from a stored 0. The range
// is set first because the Lookup finds nothing outside it.
double TFormDamage::ReadExtraValue(qint32 bridge, qint16 bldSup, qint16 element, int valueNo)
{
    RangeExtraTable(bridge);
    const QVariant value =
        TblDmgExtra->Lookup(QStringLiteral("DE_Bridge;DE_BldSup;DE_Element;DE_ValueNo"),
                            QVariantList{bridge, bldSup, element, valueNo}, QStringLiteral("DE_Value"));
    return value.isNull() ? 0 : value.toDouble();
}

double TFormDamage::ReadBridgeExtraValue(qint16 bldSup, qint16 element, int valueNo)
{
    return ReadExtraValue(m_bridge, bldSup, element, valueNo);
}

double TFormDamage::ReadPartExtraValue(qint16 element, int valueNo)
{
    return ReadExtraValue(m_bridge, CurrentPart(), element, valueNo);
}

// Writes a value that belongs to the bridge as a whole: such rows carry -1 as their part. An
// existing row is changed, a missing one appended with its full key.
void TFormDamage::WriteExtraValue(qint32 bridge, qint16 element, double value, int valueNo)
{
    RangeExtraTable(bridge);
    const QScopedValueRollback internal(m_internalPost, true);
    // Declared ahead of Edit and Append, so it covers every way out between them and the Post.
    const TCancelUnposted unposted(TblDmgExtra);
    if (TblDmgExtra->Locate(QStringLiteral("DE_Bridge;DE_BldSup;DE_Element;DE_ValueNo"),
                            QVariantList{bridge, -1, element, valueNo})) {
        TField *field = TblDmgExtra->FieldByName(QStringLiteral("DE_Value"));
        // An equal value saves the write. A stored Null counts as different from any number, 0
        // included.
        if (!field->IsNull() && field->AsFloat() == value)
            return;
        TblDmgExtra->Edit();
        field->SetAsFloat(value);
    } else {
        TblDmgExtra->Append();
        TblDmgExtra->FieldByName(QStringLiteral("DE_Bridge"))->SetAsInteger(bridge);
        TblDmgExtra->FieldByName(QStringLiteral("DE_BldSup"))->SetAsInteger(-1);
        TblDmgExtra->FieldByName(QStringLiteral("DE_Element"))->SetAsInteger(element);
        TblDmgExtra->FieldByName(QStringLiteral("DE_ValueNo"))->SetAsInteger(valueNo);
        TblDmgExtra->FieldByName(QStringLiteral("DE_Value"))->SetAsFloat(value);
    }
    TblDmgExtra->Post();
}

void TFormDamage::InsertExtraValue(qint16 bldSup, qint16 element, double value, int valueNo)
{
    // A value of 0 is kept as no row at all, which ReadExtraValue reads as 0 again.
    if (value == 0)
        return;
    ExtraStore().InsertExtraValue(m_bridge, bldSup, element, valueNo, value);
    // The store writes past this table, so the table has to read its rows again to find the new
    // one.
    TblDmgExtra->Refresh();
}

void TFormDamage::DeleteExtraValues(qint16 element)
{
    ExtraStore().DeleteExtraValues(m_bridge, CurrentPart(), element);
    TblDmgExtra->Refresh();
}

void TFormDamage::DeleteDmgParams(qint16 element)
{
    ExtraStore().DeleteParams(m_bridge, CurrentPart(), element);
}

void TFormDamage::InsertDmgParam(qint16 element, const QString &paramNo, int value)
{
    ExtraStore().InsertParam(m_bridge, CurrentPart(), element, paramNo, value);
}

// Fills a dialog's table with the parameters kept in m_dialogParams: each is matched by its number
// with a row's Num, and its value goes into valueField. Parameters without a number or without a
// row are passed over. True means that at least one row was filled.
bool TFormDamage::LoadParamsInto(TDataSet *table, const QString &valueField)
{
    bool any = false;
    if (!m_dialogParams)
        return false;
    for (const TDmgParamValue &param : std::as_const(*m_dialogParams)) {
        if (param.ParamNo.isNull())
            continue;
        // Numbers are compared as text, trailing blanks aside.
        if (!table->Locate(QStringLiteral("Num"), param.ParamNo.trimmed()))
            continue;
        table->Edit();
        table->FieldByName(valueField)->SetValue(param.Value);
        table->Post();
        any = true;
    }
    return any;
}

// Sets the factor in the two places that have to agree: in the calculator nodes under the given
// item, or under the current one without it, and in the stored row.
void TFormDamage::SetNormFactor(qint16 bldSup, qint16 element, QTreeWidgetItem *node, double factor)
{
    QTreeWidgetItem *under = node ? node : TreeDmgElements->currentItem();
    // Walks the whole subtree without stopping at the first match, so each node of this element
    // and part gets the factor.
    std::function<void(QTreeWidgetItem *)> visit = [&](QTreeWidgetItem *item) {
        if (auto *calculator = qobject_cast<TDamageCalculator *>(NodeObject(item)))
            if (calculator->Element() == element && calculator->BldSup() == bldSup)
                calculator->Factor = factor;
        for (int i = 0; i < item->childCount(); ++i)
            visit(item->child(i));
    };
    if (under)
        visit(under);
    // Written by SQL and not through TblDmgData, so the cursor of the page and an edit pending
    // there are left alone.
    OpenDatabaseByAlias(MainDatabaseName())
        ->ExecSQL(QStringLiteral("UPDATE DmgData SET DD_Factor = ? WHERE DD_Bridge = ? AND DD_BldSup = ? AND "
                                 "DD_Element = ?"),
                  {factor, m_bridge, bldSup, element});
}

// ---- Locking ----

void TFormDamage::LockStructure()
{
    // Nothing is locked during a refresh or without a bridge. A lock already held is kept, so the
    // call may be repeated.
    if (m_refreshing || m_bridge <= 0 || (TblDmgLock->Active() && TblDmgLock->Editing()))
        return;
    if (!TblDmgLock->Locate(QStringLiteral("Bridge"), m_bridge)) {
        // A row another copy left behind is no lock; only the row's edit is.
        try {
            // The row must exist before it can be edited. OR IGNORE lets two copies create it at
            // the same moment without one of them failing on the duplicate.
            OpenDatabaseByAlias(MainDatabaseName())
                ->ExecSQL(QStringLiteral("INSERT OR IGNORE INTO DmgLock (Bridge) VALUES (?)"), {m_bridge});
        } catch (const EDatabaseError &) {
            // The row may still be found below; a real failure shows there.
        }
        // The insert went past the table, which has to be read again before the row can be found.
        TblDmgLock->Refresh();
        if (!TblDmgLock->Locate(QStringLiteral("Bridge"), m_bridge))
            RaiseRecordNotFound(QStringLiteral("DmgLock"));
    }
    // The edit stays open for as long as the lock is held. UnlockStructure ends it with a Cancel,
    // so no value is written.
    TblDmgLock->Edit();
}

void TFormDamage::UnlockStructure()
{
    if (!TblDmgLock->Active() || !TblDmgLock->Editing())
        return;
    // Ending the edit releases the lock; the deletion after it just clears the row away.
    TblDmgLock->Cancel();
    // The row goes when no other copy holds it.
    try {
        if (TblDmgLock->Locate(QStringLiteral("Bridge"), m_bridge))
            TblDmgLock->Delete();
    } catch (const EDatabaseError &) {
        // Another copy edits the structure now; the row is its lock.
    }
}

bool TFormDamage::StructureLocked() const
{
    return TblDmgLock->Active() && TblDmgLock->Editing();
}

// Nested updates share one lock and one transaction, taken by the outermost call, and each call
// needs its own EndWearUpdate. The lock comes first: if it cannot be had, no transaction has been
// opened and the level is still 0.
void TFormDamage::BeginWearUpdate()
{
    if (m_updateLevel == 0) {
        LockStructure();
        OpenDatabaseByAlias(MainDatabaseName())->StartTransaction();
    }
    ++m_updateLevel;
}

void TFormDamage::EndWearUpdate()
{
    // An end without a begin is ignored, for instance after DatabaseClosed has reset the level.
    if (m_updateLevel <= 0)
        return;
    // Inner ends just count down: after two begins the first end leaves level 1 and returns, the
    // second one recalculates and commits.
    if (--m_updateLevel > 0)
        return;
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    try {
        // Recalculated before the commit, so the changed structure and the wear that follows from
        // it are stored together or not at all.
        RecalcSelected();
        if (db->InTransaction())
            db->Commit();
    } catch (...) {
        if (db->InTransaction())
            db->Rollback();
        // On both ways out the lock is released after the transaction has ended, so another copy
        // cannot take it while changes are still uncommitted.
        UnlockStructure();
        throw;
    }
    UnlockStructure();
    ReopenShownGrid();
}

// ---- Posting ----

void TFormDamage::PostDmgDataWithoutPrompt()
{
    // Without a pending edit there is nothing to post, so callers need not ask first.
    if (!TblDmgData->Editing())
        return;
    const QScopedValueRollback internal(m_internalPost, true);
    PostWithoutPrompt(TblDmgData);
}

void TFormDamage::RefreshDmgDataWithoutPrompt()
{
    const QScopedValueRollback internal(m_internalPost, true);
    RefreshWithoutPrompt([this] {
        // A pending edit is posted before the rows are read again, so that its values reach the
        // table first.
        if (TblDmgData->Editing())
            TblDmgData->Post();
        TblDmgData->Refresh();
    });
}

void TFormDamage::SaveClick()
{
    if (!TblDmgData->Editing())
        return;
    DBInpElementDamage->PostData();
}

void TFormDamage::CancelClick()
{
    if (TblDmgData->Editing())
        TblDmgData->Cancel();
}

void TFormDamage::UpdateSaveCancel()
{
    const bool editing = WearEditing();
    // The state handler is connected in CreateDataSets and can run before the commands exist. The
    // test of ActSave stands for both of them.
    if (ActSave) {
        ActSave->setEnabled(editing);
        ActCancel->setEnabled(editing);
    }
    if (IBridgeServices *bridgeForm = BridgeServices())
        bridgeForm->UpdatePostCancelItems();
}

// ---- Recalculation and the calculation year ----

void TFormDamage::RecalcSelected(QTreeWidgetItem *node)
{
    QTreeWidgetItem *item = node ? node : TreeDmgElements->currentItem();
    auto *calculator = qobject_cast<TDamageCalculator *>(NodeObject(item));
    // An item without a calculator has no wear to compute, so the call ends quietly.
    if (!calculator)
        return;
    RecalcAndStore(calculator);
    // The rows were read again inside the batch, without their calculated lines: the shown row gets them back.
    if (!m_batch && !m_refreshing && TblDmgData->Active() && !TblDmgData->Editing())
        TblDmgData->Refresh();
}

// Recalculates a node and its parents and stores the results. The calculation moves the table's
// cursor from row to row, so the controls are silenced meanwhile, and a scope guard returns the
// cursor and the controls on every way out.
void TFormDamage::RecalcAndStore(TDamageCalculator *calculator)
{
    const QScopedValueRollback busy(m_busy, true);
    TWaitCursor wait;
    // The user's pending row is settled first, outside the transaction below, so the calculation
    // works with its latest values.
    PostDmgDataWithoutPrompt();
    const TBookmark mark = TblDmgData->GetBookmark();
    TblDmgData->DisableControls();
    const QScopedValueRollback batch(m_batch, true);
    // Declared after the batch flag and so destroyed before it: the jump back to the bookmark
    // still belongs to the batch. The bookmark is tested first, because its row may be gone by
    // then.
    const auto restore = qScopeGuard([this, mark] {
        if (TblDmgData->Active() && TblDmgData->BookmarkValid(mark))
            TblDmgData->GotoBookmark(mark);
        TblDmgData->EnableControls();
    });
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    // A database that takes no writes is computed and shown, not stored.
    if (ReadOnly() || db->ReadOnly()) {
        calculator->RecalcWithParents(false);
        return;
    }
    // One recalculation with storing is one transaction: a failure leaves the wear data as they were.
    TTransaction transaction(db);
    try {
        const TCancelUnposted unposted(TblDmgData);
        // Another copy may have changed the current year since this one read it: the wear is stored for the
        // year stored, the whole tree with it.
        TakeStoredCurrentYear();
        // Taking the stored year can end in CurrentYearTaken, which raises this flag. The exchange
        // reads and lowers it in one step, so the whole tree is stored once for the new year and
        // later calls are back to one branch.
        if (std::exchange(m_treeYearStale, false))
            if (auto *root = qobject_cast<TDamageCalculator *>(NodeObject(TreeDmgElements->topLevelItem(0))))
                root->RecalcAndStoreSubtree(true);
        calculator->RecalcWithParents(true);
        // The row written last can still be in edit. It has to be posted before the commit to be
        // part of this transaction.
        PostDmgDataWithoutPrompt();
        transaction.Commit();
    } catch (...) {
        // The rows read back as the rollback left them, and so do the nodes.
        TblDmgData->Refresh();
        TblDmgExtra->Refresh();
        // SetStateDamage may have changed the state row inside the transaction, so the passport's
        // state page is read again as well.
        if (IBridgeServices *bridgeForm = BridgeServices())
            bridgeForm->RereadPageTable(bpState);
        throw;
    }
}

// Just the captions follow a new year at once. The tree is marked, and the next storing
// recalculation renews it as a whole.
void TFormDamage::CurrentYearTaken(int year)
{
    ShowCurrentYear(year);
    m_treeYearStale = true;
}

// Computes all nodes for the current year without opening a transaction, under the same guards for
// cursor and controls as RecalcAndStore. A row in edit stops it, because moving to another row
// would post what the user has not finished.
void TFormDamage::RecalcTreeForYear()
{
    if (!m_built || m_treeRowCount == 0 || !TblDmgData->Active() || TblDmgData->Editing())
        return;
    auto *root = qobject_cast<TDamageCalculator *>(NodeObject(TreeDmgElements->topLevelItem(0)));
    if (!root)
        return;
    const QScopedValueRollback busy(m_busy, true);
    const TBookmark mark = TblDmgData->GetBookmark();
    TblDmgData->DisableControls();
    const QScopedValueRollback batch(m_batch, true);
    const auto restore = qScopeGuard([this, mark] {
        if (TblDmgData->Active() && TblDmgData->BookmarkValid(mark))
            TblDmgData->GotoBookmark(mark);
        TblDmgData->EnableControls();
    });
    root->CalculateSubtree();
}

// Finds the latest input year among the bridge's wear rows and shows it in the caption of the
// recommendation. With storeIt the year is also kept as extra value 1 of element 1; true means
// that it was written.
bool TFormDamage::UpdateCalcYear(bool excludeCurrent, bool storeIt)
{
    if (m_bridge <= 0 || !m_databaseOpen)
        return false;
    QStringList &sql = QryCalc_CalcYear->SQL();
    while (sql.size() > 1)
        sql.removeLast();
    int currentYear = -1;
    // The row under the cursor may hold a year not posted yet, so its stored one is left out of
    // the query and the one in the field is compared instead. With 2015 in another row and this
    // row changed from 2018 to 2012, the query gives 2015 and the result is 2015, not the outdated
    // 2018.
    if (excludeCurrent && TblDmgData->Active() && !TblDmgData->IsEmpty()) {
        const int bldSup = TblDmgData->FieldByName(QStringLiteral("DD_BldSup"))->AsInteger();
        const int element = TblDmgData->FieldByName(QStringLiteral("DD_Element"))->AsInteger();
        sql << QStringLiteral(" AND NOT ((DD_BldSup = :ExBldSup) AND (DD_Element = :ExElement))");
        // Set after the line was added, since these parameters exist only in the longer text.
        QryCalc_CalcYear->ParamByName(QStringLiteral("ExBldSup"))->SetAsInteger(bldSup);
        QryCalc_CalcYear->ParamByName(QStringLiteral("ExElement"))->SetAsInteger(element);
        const TField *inputYear = TblDmgData->FieldByName(QStringLiteral("DD_InputYear"));
        if (!inputYear->IsNull())
            currentYear = inputYear->AsInteger();
    }
    QryCalc_CalcYear->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(m_bridge);
    QryCalc_CalcYear->Open();
    const TField *max = QryCalc_CalcYear->Fields().value(0);
    // MAX over no rows, or over Null years alone, is Null; -1 then stands for "no year".
    int year = max && !max->IsNull() ? max->AsInteger() : -1;
    QryCalc_CalcYear->Close();
    if (currentYear > year)
        year = currentYear;
    if (year != m_calcYear) {
        m_calcYear = year;
        if (TDBInpListBox *list = DBInpElementDamage; list && list->InpTitles()) {
            const TField *field = TblDmgData->FieldByName(QStringLiteral("Calc_Recommendation"));
            const int line = list->IndexOfField(field);
            if (line >= 0)
                list->SetFieldCaption(field, CaptionWithYear(list->InpTitles()->GetTitle(line), year));
        }
        // Tells the editor of the row that the damage line has to be shown anew for the new year.
        // This is left out inside a data change, where it would set off the same handling again.
        if (TblDmgData->Editing() && !m_inDataChange)
            TblDmgData->DataEvent(deFieldChange, TblDmgData->FieldByName(QStringLiteral("DD_InputDamage")));
    }
    // A missing year is not stored, and neither is any year where nothing may be written. The
    // caption has been updated all the same.
    if (!storeIt || m_calcYear < 0 || ReadOnly() || OpenDatabaseByAlias(MainDatabaseName())->ReadOnly())
        return false;
    // The stored year is read first, so an unchanged one causes no write and the caller gets
    // false.
    if (ReadBridgeExtraValue(-1, 1, 1) == m_calcYear)
        return false;
    WriteBridgeExtraValue(1, 1, m_calcYear);
    return true;
}

// Puts the year into the captions of the wear page and the state page. They are built from the
// titles and not from the text on the screen, so any number of changes leaves one year in them.
void TFormDamage::ShowCurrentYear(int year)
{
    if (DBInpElementDamage->InpTitles() && TblDmgData->Active()) {
        const TField *field = TblDmgData->FieldByName(QStringLiteral("Cur_Recommendation"));
        const int line = DBInpElementDamage->IndexOfField(field);
        if (line >= 0)
            DBInpElementDamage->SetFieldCaption(field,
                                                CaptionWithYear(DBInpElementDamage->InpTitles()->GetTitle(line), year));
    }
    // The state page's heading of the current-year data, wherever its descriptions put it.
    IBridgeServices *bridgeForm = BridgeServices();
    TDBInpListBox *state = bridgeForm ? bridgeForm->PageEditor(bpState) : nullptr;
    // The loop condition also covers a state page that is missing or has no titles. The line is
    // found by the start of its title, and the search ends with the first match.
    for (int line = 0; state && state->InpTitles() && line < state->LineCount(); ++line)
        if (state->InpTitles()->GetTitle(line).startsWith(QStringLiteral("Данные на текущий год"))) {
            state->SetLineCaption(line, QStringLiteral("Данные на текущий год (%1):").arg(year));
            break;
        }
}
