#pragma once

// What the query-run window needs of the form that runs it (the bridge form): the conditions of its
// eight query pages, its query-result grid with the result list's bridges, and the stale marks of
// the views that show a list. The host outlives the window.

#include "passport/query/query_run_sql.h"

#include <QString>
#include <QtGlobal>

class TDataSource;
class TDBGridEh;

class IQueryRunHost
{
public:
    virtual ~IQueryRunHost() = default;

    // The tab caption of query page 0..7.
    virtual QString QueryPageCaption(int page) = 0;
    // The SQL pieces of page 0..7's filled lines (its query list box's BuildSql with the callback and the
    // operator joining the lines); false when the page holds no condition. An invalid condition raises
    // its message with the line's index as help context.
    virtual bool BuildQueryPageSql(int page, const TLineKindCallback &map, const QString &lineOperator,
                                   TPageSql &pieces) = 0;

    // The grid of the query's result list and the source of its dataset, whose key field is named by
    // QueryResultKeyField.
    virtual TDBGridEh *QueryResultGrid() = 0;
    virtual TDataSource *QueryResultSource() = 0;
    virtual QString QueryResultKeyField() = 0;
    // The result list is read again when it is marked stale.
    virtual void ReopenQueryResultIfStale() = 0;
    // The items of list `listNo` changed: the query result and the list views are marked stale (the
    // list's bridges only when they show that list).
    virtual void QueryListChanged(qint32 listNo) = 0;
};
