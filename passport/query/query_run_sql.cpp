#include "passport/query/query_run_sql.h"

#include "passport/navigator/bridge_list_sql.h"

#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/open_tables.h"
#include "platform/db/sql_cursor.h"

#include <QScopeGuard>

#include <algorithm>

#include <sqlite3.h>

namespace {

// Puts `piece` in front of `text`, with the separator between when both hold something.
void Prepend(QString &text, const QString &piece, const QString &separator)
{
    if (piece.isEmpty())
        return;
    text = text.isEmpty() ? piece : piece + separator + text;
}

} // namespace

void MapWayLookupLine(FieldTypeCode &kind, QString &fieldText)
{
    // The road's name and code are columns of Way, which the search joins anyway.
    if (fieldText == QLatin1String("Common.Look_WayName")) {
        fieldText = QStringLiteral("Way.Way_Name");
        kind = 1;
    } else if (fieldText == QLatin1String("Common.Look_WayCode")) {
        fieldText = QStringLiteral("Way.Way_Code");
        kind = 1;
    }
}

void AddPageConditions(TQueryRunPieces &pieces, const TPageSql &page, const QString &caption, bool withComments)
{
    if (page.Where.isEmpty())
        return;
    // Raises for a table that does not hang on a bridge, which would match every bridge.
    const QString join = QueryPageTableJoin(page.TableName);
    QString where = page.Where;
    if (withComments)
        where = QStringLiteral("\t/* %1 (%2) */\n").arg(caption, page.TableName) + where;
    where = QStringLiteral("(") + where + QStringLiteral("\n)");
    // Bridge, Common and State are in the search already.
    if (!join.isEmpty()) {
        Prepend(pieces.Tables, page.TableName, QStringLiteral(", "));
        Prepend(pieces.TableJoins, QStringLiteral("(%1)").arg(join), QStringLiteral(" AND\n"));
    }
    Prepend(pieces.FromItems, page.FromItems, QStringLiteral(", "));
    // Pages are always combined by AND; the page's own operator joins its lines.
    Prepend(pieces.WhereBlocks, where, QStringLiteral("\nAND\n"));
    Prepend(pieces.LookupJoins, page.Joins, QStringLiteral(" AND\n"));
}

const QStringList &QueryRunColumns()
{
    static const QStringList columns =
        QStringList{QStringLiteral("SourceList"), QStringLiteral("Brd_No")} + BridgeListColumnNames(blQueryRun);
    return columns;
}

QString QueryRunOrderBy(const QList<std::pair<QString, bool>> &sortedFields)
{
    const QStringList &columns = QueryRunColumns();
    QStringList items;
    for (const auto &[field, descending] : sortedFields) {
        // Only the result's own names go in; anything else is left out of the sort.
        const auto column = std::find_if(columns.cbegin(), columns.cend(), [&field](const QString &name) {
            return name.compare(field, Qt::CaseInsensitive) == 0;
        });
        if (column != columns.cend())
            items << *column + (descending ? QStringLiteral(" DESC") : QString());
    }
    return items.join(QStringLiteral(", "));
}

QString BuildQueryRunText(qint32 listNo, const TQueryScope &scope, const TQueryRunPieces &pieces, bool withComments,
                          const QString &orderBy)
{
    if (pieces.Empty())
        return {};
    // Only numbers and the pages' texts go in: every condition value reached the pages' texts validated as a
    // number or date, or quoted.
    // The columns of QueryRunColumns.
    QString sql = QStringLiteral("SELECT DISTINCT %1 SourceList, Bridge.Brd_No AS Brd_No, %2\nFROM ")
                      .arg(listNo)
                      .arg(BridgeListColumns(blQueryRun));
    if (scope.List != -1)
        sql += QStringLiteral("BrdLItem I, ");
    // The state and the dictionaries are joined on the left, so a bridge without them (or with a key that
    // names no row) is still found.
    sql += QStringLiteral("Bridge, Way, Common LEFT JOIN Region R ON (Common.Cm_Region = R.Reg_No) "
                          "LEFT JOIN State ON (State.St_Bridge = Bridge.Brd_No) "
                          "LEFT JOIN PSystemDB.Powers P ON (Common.Cm_ProjectLoads = P.Pwr_No) "
                          "LEFT JOIN PSystemDB.Actions A ON (State.St_ActionNo = A.Ac_No)");
    if (!pieces.FromItems.isEmpty())
        sql += QStringLiteral(", ") + pieces.FromItems;
    if (!pieces.Tables.isEmpty())
        sql += QStringLiteral(", ") + pieces.Tables;
    sql += QStringLiteral("\nWHERE\n");
    if (withComments)
        sql += QStringLiteral("\t/* Связи между таблицами */\n");
    sql += QStringLiteral("(Bridge.Brd_WayNo = Way.Way_No) AND\n(Common.Cm_Bridge = Bridge.Brd_No) AND\n");
    if (!pieces.LookupJoins.isEmpty())
        sql += pieces.LookupJoins + QStringLiteral(" AND\n");
    if (scope.List != -1) {
        if (withComments)
            sql += QStringLiteral("\t/* Добавочное условие поиска в списке */\n");
        sql += QStringLiteral("(I.List = %1) AND (Bridge.Brd_No = I.Bridge)\nAND\n").arg(scope.List);
    }
    if (scope.Road != -1) {
        if (withComments)
            sql += QStringLiteral("\t/* Добавочное условие поиска на одной дороге */\n");
        sql += QStringLiteral("(Way.Way_No = %1)\nAND\n").arg(scope.Road);
    }
    if (!pieces.TableJoins.isEmpty())
        sql += pieces.TableJoins + QStringLiteral("\nAND\n");
    sql += pieces.WhereBlocks;
    if (!orderBy.isEmpty())
        sql += QStringLiteral("\nORDER BY\n") + orderBy;
    // The pages write their line breaks Windows-style; the text is shown and split into lines by "\n".
    sql.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return sql;
}

QString StripSourceListColumn(const QString &sql)
{
    static const QString head = QStringLiteral("SELECT DISTINCT ");
    if (!sql.startsWith(head, Qt::CaseInsensitive))
        return sql;
    const qsizetype comma = sql.indexOf(QStringLiteral(", "), head.size());
    if (comma < 0 || !sql.mid(head.size(), comma - head.size()).endsWith(QLatin1String("SourceList")))
        return sql;
    return sql.left(head.size()) + sql.mid(comma + 2);
}

void CheckFreeQuery(TDatabase *database, const QString &sql)
{
    // Preparing also refuses a text with a second statement behind the first.
    TSqlCursor cursor(database, sql);
    if (!cursor.Stmt)
        throw Exception(QStringLiteral("Текст запроса пуст."));
    if (!sqlite3_stmt_readonly(cursor.Stmt))
        throw Exception(QStringLiteral("Выполнить можно только запрос на выборку (SELECT): "
                                       "этот запрос изменил бы базу данных."));
    bool sourceList = false;
    bool bridge = false;
    for (int column = 0; column < cursor.ColumnCount(); ++column) {
        const QString name = cursor.ColumnName(column);
        sourceList = sourceList || name.compare(QLatin1String("SourceList"), Qt::CaseInsensitive) == 0;
        bridge = bridge || name.compare(QLatin1String("Brd_No"), Qt::CaseInsensitive) == 0;
    }
    if (!sourceList || !bridge)
        throw Exception(QStringLiteral("Запрос должен давать столбцы SourceList и Brd_No."));
}

void SaveFoundBridges(TDatabase *database, qint32 listNo, const QList<qint32> &bridges, bool replace)
{
    const QString table = QStringLiteral("BrdLItem");
    const bool lockTaken = !database->TableLocked(table);
    if (lockTaken)
        database->LockTable(table);
    const auto release = qScopeGuard([&] {
        if (lockTaken)
            database->UnlockTable(table);
    });
    {
        TTransaction transaction(database);
        if (replace)
            database->ExecSQL(QStringLiteral("DELETE FROM BrdLItem WHERE List = ?"), {listNo});
        // A pair already in the list stays as it is; a number that is no bridge (a text typed by hand
        // gives any) is not stored. One statement over all the numbers, bound as one array, in their order.
        QByteArray numbers;
        numbers.reserve(bridges.size() * 7 + 2);
        numbers += '[';
        for (qsizetype i = 0; i < bridges.size(); ++i) {
            if (i > 0)
                numbers += ',';
            numbers += QByteArray::number(bridges.at(i));
        }
        numbers += ']';
        database->ExecSQL(QStringLiteral("INSERT OR IGNORE INTO BrdLItem (List, Bridge) "
                                         "SELECT ?, B.Brd_No FROM json_each(?) J JOIN Bridge B ON B.Brd_No = J.value "
                                         "ORDER BY J.key"),
                          {listNo, QString::fromLatin1(numbers)});
        transaction.Commit();
    }
    // The open tables show the items as they were.
    RefreshOpenTables(database, {table});
}

bool TSqlEditGesture::Press(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool doubleClick)
{
    struct TStep
    {
        Qt::MouseButton Button;
        Qt::KeyboardModifiers Keys;
        bool DoubleClick;
    };
    static const TStep steps[StepCount] = {
        {Qt::RightButton, Qt::ControlModifier, false},
        {Qt::RightButton, Qt::ShiftModifier, false},
        {Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::LeftButton, Qt::ShiftModifier, true},
    };
    const Qt::KeyboardModifiers keys = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (m_step >= StepCount)
        m_step = 0;
    const TStep &step = steps[m_step];
    if (button == step.Button && keys == step.Keys) {
        if (step.DoubleClick && !doubleClick)
            return false; // the first press of the double click
        if (++m_step == StepCount)
            return true;
        return false;
    }
    m_step = 0;
    // A press that breaks the sequence may start it again.
    if (!doubleClick && button == steps[0].Button && keys == steps[0].Keys)
        m_step = 1;
    return false;
}
