/*
 * Shows how many records of each kind the open database holds, as a numbered read-only list that
 * can be copied to the clipboard. One table of labels and field names drives the display, and one
 * SQL statement delivers the numbers as a single row; the two are joined by field name. The list
 * is filled on the first show, not in the constructor, and a flag keeps later shows from filling
 * it again. Colours and font come from the program's settings when these are available.
 */
#include "passport/database/form_show_db_contents.h"

#include "framework/field_editor/inp_strings_box.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/font_props.h"
#include "platform/db/dataset.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// The wear counts follow their header line.
constexpr int PassportCountCount = 15;

} // namespace

// Each Field must equal an alias in DbContentsSql, because FormShow looks the value up by that
// name. The position here sets both the order and the number shown, so a new passport count goes
// before "DmgBridgeCount" and PassportCountCount has to grow with it; otherwise the wear header
// lands in the wrong place.
const QList<TDbContentsItem> &DbContentsItems()
{
    static const QList<TDbContentsItem> items{
        {"Дорог", "WayCount"},
        {"Мостов", "BrdCount"},
        {"Пролетных строений", "BldCount"},
        {"Данных для расчета на пропуск нагрузки", "AddCount"},
        {"Опор", "SupCount"},
        {"Документов", "DocCount"},
        {"Дефектов", "DefCount"},
        {"Параметров дефектов", "DefParCount"},
        {"Объектов", "ObjCount"},
        {"Запросов", "QryCount"},
        {"Списков", "LstCount"},
        {"Районов", "RegCount"},
        {"Эксплуатирующих организаций", "OwnCount"},
        {"Расчетов на пропуск нагрузки", "PldCount"},
        {"Планов ремонта", "RepPlanCount"},
        {"Мостов с данными об износе", "DmgBridgeCount"},
        {"Элементов", "DmgDataCount"},
        {"Параметров классификационных таблиц", "DmgParamCount"},
        {"Специальных данных", "DmgExtraCount"},
    };
    return items;
}

// An aggregate without GROUP BY yields exactly one row even when Way is empty, so the form can
// read the fields without testing for an end of data. The other counts are independent subqueries,
// which keeps them from multiplying each other as joined tables would. The two counts over DmgData
// differ by their filter: "DmgBridgeCount" takes the rows with DD_Element = 1, "DmgDataCount"
// takes them all.
QString DbContentsSql()
{
    // The region, organisation and list tables hold a built-in row 0 (no region, no organisation, the list
    // of every bridge) that the user never made: it is not counted.
    return QStringLiteral("SELECT\n"
                          "COUNT(W.Way_No) AS WayCount,\n"
                          "(SELECT COUNT(Brd_No) FROM Bridge) AS BrdCount,\n"
                          "(SELECT COUNT(Bld_No) FROM Building) AS BldCount,\n"
                          "(SELECT COUNT(Add_BldNo) FROM BuildAdd) AS AddCount,\n"
                          "(SELECT COUNT(Sup_No) FROM Support) AS SupCount,\n"
                          "(SELECT COUNT(Doc_No) FROM Document) AS DocCount,\n"
                          "(SELECT COUNT(Def_No) FROM Defect) AS DefCount,\n"
                          "(SELECT COUNT(DefPar_No) FROM DefParam) AS DefParCount,\n"
                          "(SELECT COUNT(Obj_No) FROM BrdObj) AS ObjCount,\n"
                          "(SELECT COUNT(Qry_No) FROM BrdQry) AS QryCount,\n"
                          "(SELECT COUNT(Lst_No) FROM BrdList WHERE Lst_No <> 0) AS LstCount,\n"
                          "(SELECT COUNT(Reg_No) FROM Region WHERE Reg_No <> 0) AS RegCount,\n"
                          "(SELECT COUNT(Own_No) FROM Owner WHERE Own_No <> 0) AS OwnCount,\n"
                          "(SELECT COUNT(Pld_No) FROM PassLoad) AS PldCount,\n"
                          "(SELECT COUNT(RP_No) FROM RepPlan) AS RepPlanCount,\n"
                          "(SELECT COUNT(DD_Bridge) FROM DmgData WHERE DD_Element = 1) AS DmgBridgeCount,\n"
                          "(SELECT COUNT(DD_Bridge) FROM DmgData) AS DmgDataCount,\n"
                          "(SELECT COUNT(DP_Bridge) FROM DmgParam) AS DmgParamCount,\n"
                          "(SELECT COUNT(DE_Bridge) FROM DmgExtra) AS DmgExtraCount\n"
                          "FROM Way W");
}

TFormShowDBContents::TFormShowDBContents(QWidget *parent)
    : TFormAnyDialog(parent)
{
    setObjectName(QStringLiteral("FormShowDBContents"));
    setWindowTitle(QStringLiteral("Состав текущей базы данных"));
    auto *layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    InpBoxDBContents = new TInpStringsBox(ClientArea());
    InpBoxDBContents->setObjectName(QStringLiteral("InpBoxDBContents"));
    layout->addWidget(InpBoxDBContents);
    QueryDBContents = new TQuery(this);
    QueryDBContents->setObjectName(QStringLiteral("QueryDBContents"));
    QueryDBContents->SetDatabaseName(MainDatabaseName());
    PopupContents = new QMenu(this);
    PopupContents->setObjectName(QStringLiteral("PopupContents"));
    ItemCopy = PopupContents->addAction(QStringLiteral("Копировать"));
    ItemCopy->setObjectName(QStringLiteral("ItemCopy"));
    ItemCopy->setStatusTip(QStringLiteral("Копирование данных в буфер обмена"));
    ConnectGuarded(ItemCopy, &QAction::triggered, this, &TFormShowDBContents::ItemCopyClick);
    // The same menu is given to the box's editor and, by the handler below, to the box itself, so
    // a right click in either place offers the copy command.
    InpBoxDBContents->SetEditorPopupMenu(PopupContents);
    InpBoxDBContents->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(InpBoxDBContents, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupContents->popup(InpBoxDBContents->mapToGlobal(pos)); });
    resize(320, 300);
}

void TFormShowDBContents::showEvent(QShowEvent *event)
{
    TFormAnyDialog::showEvent(event);
    // A show event comes each time the dialog is shown again, hence the test before filling.
    if (!m_filled)
        Guard(this, &TFormShowDBContents::FormShow);
}

void TFormShowDBContents::FormShow()
{
    if (m_filled)
        return;
    // Set ahead of the query, so a read that throws is not started again by the next show.
    m_filled = true;
    {
        TWaitCursor wait;
        // The statement is handed over as a list of lines, cut at the line breaks that
        // DbContentsSql puts after each column.
        QueryDBContents->SetSQL(DbContentsSql().split(u'\n'));
        QueryDBContents->Open();
        const QList<TDbContentsItem> &items = DbContentsItems();
        for (int i = 0; i < items.size(); ++i) {
            // The header goes in just before index 15 and has no number of its own: "Планов
            // ремонта" at index 14 is "15.", then comes the header, then "Мостов с данными об
            // износе" is "16.".
            if (i == PassportCountCount)
                InpBoxDBContents->AddLine(QStringLiteral("DmgHeader"), QString(), 0, 0, 0, QString(),
                                          QStringLiteral("Данных об износе:"));
            const QString field = QString::fromLatin1(items.at(i).Field);
            // The field name doubles as the name of the line, and the value is stored as text, so
            // the list no longer needs the query once it is closed.
            InpBoxDBContents->AddLine(field, QStringLiteral("%1.").arg(i + 1), fcCalculated, 0, 0,
                                      QueryDBContents->FieldByName(field)->AsString(),
                                      QString::fromUtf8(items.at(i).Label));
        }
        QueryDBContents->Close();
    }
    if (const TVelmarodConfig *config = GetConfig()) {
        TInpListBoxColors colors;
        // The settings number their colours from 1 and the array from 0: colors[0] takes Color(1).
        for (int i = 0; i < int(colors.size()); ++i)
            colors[std::size_t(i)] = config->Color(i + 1);
        InpBoxDBContents->SetColors(colors);
        if (config->EditorFont())
            InpBoxDBContents->setFont(config->EditorFont()->ToQFont());
    }
    InpBoxDBContents->SetWantReturns(false);
    InpBoxDBContents->SetReadOnly(true);
    InpBoxDBContents->RebuildLines();
}

void TFormShowDBContents::ItemCopyClick()
{
    // HeaderText is read at the moment of the click, so the owner may set it any time before that.
    InpBoxDBContents->CopyLinesToClipboard(HeaderText);
}
