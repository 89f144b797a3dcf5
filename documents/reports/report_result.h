#pragma once

// The result of a running report: a read-only dataset whose rows a report statement gives on the report connection
// (report_connection.h). The statement is prepared, checked and bound at each open; while it runs, Escape stops it.
// Its fields are the report's stored field list, made before the open (CreateReportResultFields).

#include "documents/reports/report_items.h"
#include "documents/reports/report_params.h"
#include "platform/db/dataset.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TReportConnection;

// The field of a result column of the type: string, small integer, integer, float (the kilometre field with
// `kilometre`), currency, date, date-time or memo. Raises Exception "Недопустимый тип поля в отчете "<report>"."
// for another type.
std::unique_ptr<TField> ReportFieldClass(int type, bool kilometre, const QString &fieldName, const QString &report);
// The text of that refusal, and its caption.
QString ReportFieldTypeText(const QString &report);
// The text of a plain float of a result ("#,##0.#0"): two decimals, the thousands grouped.
QString ReportFloatText(double value);
QString ReportErrorCaption();

// Whether a result field is the bridge number: the first integer field whose lower-cased name holds "brd_no",
// "bridge" or "brdno".
bool IsBridgeNumberField(const TField *field);

// Asks, now and then while a statement runs, whether the user wants it stopped. The default watches the keyboard
// for Escape (input to the windows waits meanwhile); tests put their own.
using TReportStopCheck = std::function<bool()>;
void SetReportStopCheck(TReportStopCheck check);
// "Выполнение отчета прервано."
QString ReportStoppedText();

class TReportResult : public TDataSet
{
    Q_OBJECT
public:
    explicit TReportResult(QObject *parent = nullptr);
    ~TReportResult() override;

    // What the next open runs; the connection must outlive the open.
    void SetStatement(TReportConnection *connection, const QString &sql, const QList<TReportParamValue> &values);
    const QString &Sql() const noexcept { return m_sql; }
    void SetValues(const QList<TReportParamValue> &values) { m_values = values; }

    bool CanModify() const override { return false; }

protected:
    void InternalOpen() override;
    void InternalPost(std::vector<QVariant> &buffer, const QVariant *old) override;
    void InternalDelete(const QVariant *row) override;

private:
    TReportConnection *m_connection = nullptr;
    QString m_sql;
    QList<TReportParamValue> m_values;
};

// Steps a prepared report statement to its end, calling `row` for each row; Escape (the stop check) ends it with
// Exception ReportStoppedText(). Raises Exception with SQLite's text for a failing step.
void StepReportStatement(TReportConnection *connection, struct sqlite3_stmt *stmt, const std::function<void()> &row);
