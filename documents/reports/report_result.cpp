/*
 * Runs a report's SQL on the report connection and keeps the rows as a read-only dataset.
 * SetStatement stores what to run; the open then prepares it, binds the values, compares the
 * stored fields with the columns and steps the rows into the row store. While it steps, SQLite
 * calls back a progress function that asks a process-wide stop check or, when none is set, looks
 * for Escape. A stop, an oversized value and any other SQLite error leave the stepping as
 * exceptions with different texts.
 */
#include "documents/reports/report_result.h"

#include "documents/reports/report_connection.h"
#include "framework/fields/my_fields.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/text/format.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

#include <sqlite3.h>

#include <cmath>
#include <new>

namespace {

// Input reaches no window while a report runs (a click could close the database under it); Escape is noted.
class TEscapeWatch : public QObject
{
public:
    bool Pressed = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                Pressed = true;
            // True ends the event here: it is dropped, not kept for after the run. Events outside
            // this list, such as painting and timers, go on to their receivers.
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }
};

bool EscapePressed()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    // The filter is in place only for this one pass over the pending events, so input is swallowed
    // just while the report itself pumps the queue.
    TEscapeWatch watch;
    app->installEventFilter(&watch);
    QCoreApplication::processEvents();
    app->removeEventFilter(&watch);
    return watch.Pressed;
}

TReportStopCheck &StopCheck()
{
    // One check serves all runs in the process. An empty function means that the keyboard is
    // watched instead.
    static TReportStopCheck check;
    return check;
}

// The state of one run, on the stack of StepReportStatement. Stopped outlives the callback so that
// the caller can tell a requested stop from other failures.
struct TProgress
{
    QElapsedTimer Clock;
    qint64 LastCheck = 0;
    bool Stopped = false;
};

// Asked every few thousand virtual machine steps; the clock keeps the look at the keyboard to a few times a second.
int Progress(void *context)
{
    auto *progress = static_cast<TProgress *>(context);
    const qint64 now = progress->Clock.elapsed();
    // Times are in milliseconds since the start. A call at 100 returns at once, one at 160 looks,
    // and the next look comes at 310 or later.
    if (now - progress->LastCheck < 150)
        return 0;
    progress->LastCheck = now;
    const TReportStopCheck &check = StopCheck();
    progress->Stopped = check ? check() : EscapePressed();
    // A non-zero result makes SQLite break off the running sqlite3_step with SQLITE_INTERRUPT.
    return progress->Stopped ? 1 : 0;
}

TFieldType FieldTypeOfReportType(int type)
{
    switch (type) {
    case 2:
        return ftSmallint;
    case 3:
        return ftInteger;
    case 6:
        return ftFloat;
    case 7:
        return ftCurrency;
    case 9:
        return ftDate;
    case 11:
        return ftDateTime;
    case 16:
        return ftMemo;
    default:
        return ftString;
    }
}

// A float shown as "#,##0.#0": two decimals and the thousands grouped.
class TReportFloatField : public TFloatField
{
public:
    using TFloatField::TFloatField;
    QString GetText(bool displayText) const override
    {
        // Only the display text is grouped; the edit text and a null value keep the base class's
        // form.
        if (!displayText || IsNull())
            return TFloatField::GetText(displayText);
        return ReportFloatText(AsFloat());
    }
    QString DisplayFormat() const override { return QStringLiteral("#,##0.00"); }
};

} // namespace

QString ReportFloatText(double value)
{
    QString text = FloatToStrFixed(value, 2);
    // Infinities, NaN and exponent notation have no plain run of digits to group.
    if (!std::isfinite(value) || text.contains(u'E'))
        return text;
    const qsizetype separator = text.indexOf(DecimalSeparator());
    const qsizetype first = text.startsWith(u'-') ? 1 : 0;
    // Works from right to left, so an insertion does not shift the places still to come. With ","
    // and "." as separators, "1234567.89" gets commas at 4 and then 1, giving "1,234,567.89". For
    // "-123.45" the first place is 1, right after the sign, so nothing is inserted.
    for (qsizetype at = (separator < 0 ? text.size() : separator) - 3; at > first; at -= 3)
        text.insert(at, FormatSettings().ThousandSeparator);
    return text;
}

QString ReportFieldTypeText(const QString &report)
{
    return Format(QStringLiteral("Недопустимый тип поля в отчете \"%s\"."), {report});
}

QString ReportErrorCaption()
{
    return QStringLiteral("Ошибка в отчете");
}

QString ReportStoppedText()
{
    return QStringLiteral("Выполнение отчета прервано.");
}

void SetReportStopCheck(TReportStopCheck check)
{
    StopCheck() = std::move(check);
}

// Stricter than FieldTypeOfReportType, which takes an unknown type as a string: here it throws
// with the report's name. The kilometre flag matters for type 6 alone.
std::unique_ptr<TField> ReportFieldClass(int type, bool kilometre, const QString &fieldName, const QString &report)
{
    switch (type) {
    case 1:
        return std::make_unique<TStringField>(fieldName, 255);
    case 2:
        return std::make_unique<TSmallintField>(fieldName);
    case 3:
        return std::make_unique<TIntegerField>(fieldName);
    case 6:
        if (kilometre)
            return std::make_unique<TKmField>(fieldName);
        return std::make_unique<TReportFloatField>(fieldName);
    case 7:
        return std::make_unique<TCurrencyField>(fieldName);
    case 9:
        return std::make_unique<TDateField>(fieldName);
    case 11:
        return std::make_unique<TDateTimeField>(fieldName);
    case 16:
        return std::make_unique<TMemoField>(fieldName);
    default:
        throw Exception(ReportFieldTypeText(report));
    }
}

bool IsBridgeNumberField(const TField *field)
{
    // Small integers and calculated fields do not qualify, whatever their name. The test looks at
    // one field and does not know whether an earlier one has passed.
    if (!field || field->FieldKind() != fkData || field->DataType() != ftInteger)
        return false;
    const QString name = field->FieldName().toLower();
    return name.contains(QLatin1String("brd_no")) || name.contains(QLatin1String("bridge"))
           || name.contains(QLatin1String("brdno"));
}

void StepReportStatement(TReportConnection *connection, sqlite3_stmt *stmt, const std::function<void()> &row)
{
    sqlite3 *db = connection->Handle();
    TProgress progress;
    progress.Clock.start();
    sqlite3_progress_handler(db, 4000, Progress, &progress);
    // SQLite holds a pointer to the local progress state, so the handler must be removed on every
    // way out, including an exception thrown by the row callback.
    struct TDone
    {
        sqlite3 *Db;
        ~TDone() { sqlite3_progress_handler(Db, 0, nullptr, nullptr); }
    } done{db};
    int rc;
    try {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row();
    } catch (const std::bad_alloc &) {
        throw Exception(ReportValueTooBigText());
    }
    if (rc == SQLITE_DONE)
        return;
    // Asked before the other codes so that a stop by the user is reported as such and not as an
    // SQL error.
    if (progress.Stopped || rc == SQLITE_INTERRUPT)
        throw Exception(ReportStoppedText());
    if (rc == SQLITE_TOOBIG || rc == SQLITE_NOMEM)
        throw Exception(ReportValueTooBigText());
    throw Exception(ReportSqlErrorText(rc, QString::fromUtf8(sqlite3_errmsg(db))));
}

TReportResult::TReportResult(QObject *parent)
    : TDataSet(parent)
{}

TReportResult::~TReportResult()
{
    CloseSilently();
}

void TReportResult::SetStatement(TReportConnection *connection, const QString &sql,
                                 const QList<TReportParamValue> &values)
{
    // Comes before the assignments, so a refusal leaves the old connection, text and values
    // together.
    CheckInactive();
    m_connection = connection;
    m_sql = sql;
    m_values = values;
}

void TReportResult::InternalOpen()
{
    if (!m_connection || !m_connection->IsOpen())
        throw Exception(QStringLiteral("База данных для отчетов не открыта."));
    TReportStatementInfo info;
    sqlite3_stmt *stmt = m_connection->Prepare(m_sql, &info);
    // Finalizes the statement however the open ends: a refused binding, a missing field, a stopped
    // run or success.
    struct TFinal
    {
        sqlite3_stmt *Stmt;
        ~TFinal() { sqlite3_finalize(Stmt); }
    } final{stmt};
    BindReportParams(stmt, m_values);
    const int n = int(info.Columns.size());
    std::vector<TFieldDef> defs(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) {
        TFieldDef &def = defs[std::size_t(c)];
        def.Name = info.Columns[c].Name;
        const int type = ReportFieldTypeOfDeclared(info.Columns[c].DeclaredType);
        // A column whose declaration gives no type, as can happen with an expression, is defined
        // as a string.
        def.DataType = FieldTypeOfReportType(type == 0 ? 1 : type);
    }
    // A stored field the statement no longer gives is a fault of the report, said by the field list's name.
    for (TField *field : Fields()) {
        // Only data fields need a column; calculated and lookup fields get their values elsewhere.
        // Names match in any case, so "ROAD" finds "Road".
        if (field->FieldKind() != fkData)
            continue;
        const bool found = std::any_of(defs.begin(), defs.end(), [field](const TFieldDef &def) {
            return def.Name.compare(field->FieldName(), Qt::CaseInsensitive) == 0;
        });
        if (!found)
            throw Exception(Format(QStringLiteral("Поле \"%s\" отсутствует в результате оператора SQL отчета."),
                                   {field->FieldName()}));
    }
    // The definitions are moved away here, so the check above has to come first; they are set
    // before the first row is stored.
    SetFieldDefs(std::move(defs));
    TRowStore &store = Store();
    StepReportStatement(m_connection, stmt, [&] {
        // The row is copied out within the callback because SQLite's column values last only until
        // the next step.
        store.SetSqlRow(BeginRow(), stmt, n);
        EndRow();
    });
}

void TReportResult::InternalPost(std::vector<QVariant> &, const QVariant *)
{
    DatabaseError(TDbErrorKind::ReadOnlyDataSet);
}

void TReportResult::InternalDelete(const QVariant *)
{
    DatabaseError(TDbErrorKind::ReadOnlyDataSet);
}
