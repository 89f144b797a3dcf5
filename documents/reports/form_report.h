#pragma once

// The object form of the user reports (TFormReport): at level 20 the list of reports of the system database, at
// level 21 one report with its result and its parameter values. The report levels reach it through
// IReportLevelForm. A report runs on the report connection (report_connection.h), which cannot write: its SQL is
// prepared there at each run, the values stored in the working database (ParValue) are bound, the result fields come
// from the stored field list and the grid from the stored column list.
//
// The browser owns the form for the whole run; its widgets are made and its queries open when a report view is
// first shown.

#include "documents/reports/report_connection.h"
#include "documents/reports/report_items.h"
#include "documents/reports/report_params.h"
#include "framework/forms/form_any_obj.h"
#include "passport/database/levels_tasks.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QTabWidget;
class QToolButton;
class TDataSource;
class TReportResult;
class TTable;
class TFormReportEdit;

// The stored values of a report in a working database (ParValue) brought in line with its parameters, in one
// transaction: rows of parameters that are gone are deleted, a row whose type changed gets the new type and no value,
// missing ones are added. Nothing is written to a database that cannot be written. `params` are the report's
// (name, type) pairs in order.
void SyncReportValues(TDatabase *working, qint32 report, const QList<QPair<QString, int>> &params);
// The ParValue rows of reports or parameters the system database no longer has, deleted in one transaction (the
// working connection attaches the system database); nothing on a database that cannot be written.
void RemoveOrphanReportValues(TDatabase *working);
// The report's row and its RptParam rows deleted in one transaction.
void DeleteReport(TDatabase *system, qint32 report);
// "DELETE FROM RptParam WHERE RP_Report = ?".
void DeleteReportParams(TDatabase *system, qint32 report);

class TFormReport : public TFormAnyObj, public IReportLevelForm
{
    Q_OBJECT
public:
    explicit TFormReport(IObjectBrowser *browser);
    ~TFormReport() override;

    // ---- IReportLevelForm ----
    TQuery *ReportList() override;
    void MarkReportsStale() override { m_listStale = true; }
    bool RunReport(qint32 rptNo) override;
    QString ReportName(qint32 rptNo) override;

    // ---- The object-form protocol ----
    void DatabaseOpened() override;
    void DatabaseClosed() override;
    void ActivateView(quint8 viewKind) override;
    void PrepareEditMenu() override;
    void ApplySettings() override;
    // The result grid's row lines go to the settings, for the next run.
    void DBGridRowsHeightChanged();
    void UpdateActions() override;
    QString GetUniqueNameMessage() override;
    int GetNameLineIndex() override;
    void RefreshTreeNode() override;
    void ReopenLevelQuery() override;
    quint8 GetPrintKinds() override { return pkHtmlExcel; }
    void Print() override;
    // The list grid, the report pages and the tool panels, when a report view is first shown.
    void BuildViews() override;

    // ---- The report list ----
    // Reopened on the report (-1: the current one).
    void ReopenList(qint32 key = -1);
    qint32 CurrentReport() const;

    // ---- The running report ----
    // The report the result shows; -1 before any.
    qint32 ShownReport() const noexcept { return m_shownReport; }
    // The result's bridge-number field, or none.
    TField *BridgeField() const noexcept { return m_bridgeField; }
    // The report connection, opened on the working and system databases when first needed.
    TReportConnection *Connection();
    // Runs the shown report again with the stored values (after a value changed).
    void RerunReport();
    // The stored values of the shown report, in the order of QueryParValue.
    QList<TReportParamValue> StoredValues() const;
    // The value text of the current ParValue row ("Значение").
    QString ValueText() const;

    // ---- Handlers ----
    void ActObjectEditExecute();
    void ActObjectInsertExecute();
    void ActObjectDeleteExecute();
    // The value dialog of the current parameter; OK with a change runs the report again.
    void EditParamValue();
    // Puts the value column's ellipsis button on the current row, or hides it when there is none.
    void PlaceParamValueButton();
    // The bridge of the current result row, after the question.
    void PopItemRptResultGotoBridgeClick();
    // Posts the edited report with its RptParam rows in one transaction (the editor's OK and "Сохранить").
    void PostReport();
    bool Posted() const noexcept { return m_posted; }

    // ---- Components ----
    TQuery *QueryReport = nullptr;
    TDataSource *SourceReport = nullptr;
    TTable *TblReport = nullptr;
    TTable *TblParamType = nullptr;
    TTable *TblYesOrNo = nullptr;
    TTable *TblFooter = nullptr;
    TQuery *QueryRptParam = nullptr;
    TQuery *QueryParValue = nullptr;
    TDataSource *SourceParValue = nullptr;
    TReportResult *QueryResult = nullptr;
    TDataSource *SourceResult = nullptr;
    TDBGridEh *DBGridReports = nullptr;
    QWidget *PanelDBGridReports = nullptr;
    QTabWidget *PagesReport = nullptr;
    QWidget *TabResult = nullptr;
    QWidget *TabParams = nullptr;
    TDBGridEh *DBGridResult = nullptr;
    TDBGridEh *DBGridParams = nullptr;
    // The value column's ellipsis button, over the current row's value cell: the value dialog, as a double click.
    QToolButton *BtnParamValue = nullptr;
    QWidget *PanelPagesReport = nullptr;
    QMenu *PopupDBGridReports = nullptr;
    QMenu *PopupPagesReport = nullptr;
    QAction *ItemRptHTML = nullptr;
    QAction *ItemRptExcel = nullptr;
    QAction *PopItemRptResultGotoBridge = nullptr;
    QAction *PopItemRptResultSeparator = nullptr;
    QAction *ItemRptResultHTML = nullptr;
    QAction *ItemRptResultExcel = nullptr;

    // The open editor, while one is shown.
    TFormReportEdit *Editor() const noexcept { return m_editor; }

    // The list a parameter type's values are keys of, opened; none for a type without one.
    TTable *LookupTable(int code);
    // The list's text for a stored key; "Lookup-поле типа <code>" for a type without a list.
    QString LookupText(int code, const QVariant &key);

private:
    void CreateDataSets();
    void CreateGrids();
    void CreatePopups();
    void CreateToolPanels();
    void OpenSystemTables();
    // The report's RptParam rows in QueryRptParam, and with `syncValues` its ParValue rows in line and open.
    void OpenReportParams(qint32 report, bool syncValues);
    void CreateResultFields(const TReportFieldList &fields, const QString &report);
    void SetupResultColumns(const TReportColumnList &columns);
    void SetSortMarkers();
    void PrintView(int kind);
    // The editor over TblReport, shown modally; true when a post happened.
    bool ShowEditor(const QString &caption, bool readOnly);
    bool ResultView() const;
    void BeforePostReport(TDataSet *dataSet);
    void ReportValuesCalcFields(TDataSet *dataSet);

    std::unique_ptr<TReportConnection> m_connection;
    QHash<int, TTable *> m_lookupTables;
    TFormReportEdit *m_editor = nullptr;
    TField *m_bridgeField = nullptr;
    qint32 m_shownReport = -1;
    bool m_listStale = true;
    bool m_databaseOpen = false;
    bool m_posted = false;
    bool m_includeRecNo = false;
    bool m_includeFooter = false;
    bool m_changeOrder = false;
    bool m_autoFit = false;
};

// The instance the browser made, or none.
TFormReport *FormReport();
