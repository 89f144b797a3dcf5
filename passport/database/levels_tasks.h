#pragma once

// The levels of the tasks folder and of the reports: the tasks (15, its fixed
// folders served by the tasks form), the load-passage calculations (16) and
// one calculation (17), the reports (20) and one report (21). The
// load-passage and report forms reach the levels through the interfaces
// below; a folder whose form the browser lacks stays out of the tree.

#include "passport/navigator/levels_database.h"
#include "passport/navigator/record_nodes.h"

class TQuery;

// The load-passage form as its levels see it.
class IPassLoadLevelForm
{
public:
    virtual ~IPassLoadLevelForm() = default;
    // The grid query of the calculations, with the fields Pld_No and Pld_Name.
    virtual TQuery *PassLoadList() = 0;
    // The list reopened when it is marked changed.
    virtual void ReopenPassLoadsIfChanged() = 0;
    virtual void MarkPassLoadsChanged() = 0;
    // Whether the Load table has the calculation's row (Load_No = the calculation's number).
    virtual bool LoadRowExists(qint32 pldNo) = 0;
    // The calculation's Load row inserted and posted without prompt.
    virtual void InsertLoadRow(qint32 pldNo) = 0;
    // The calculation's bridge list (QueryList) shows its bridges, reopened unless open with it.
    virtual void ShowCalculationBridges(qint32 pldNo) = 0;
};

// The report form as its levels see it.
class IReportLevelForm
{
public:
    virtual ~IReportLevelForm() = default;
    // The grid query of the reports, with the fields Rpt_No and Rpt_Name.
    virtual TQuery *ReportList() = 0;
    virtual void MarkReportsStale() = 0;
    // Runs the report; false when its row is gone.
    virtual bool RunReport(qint32 rptNo) = 0;
    // Rpt_Name of the report table; empty when there is none.
    virtual QString ReportName(qint32 rptNo) = 0;
};

// The level classes of the tasks and reports.
void RegisterTaskLevels();

class TPass_Tasks : public TPass_Any
{
    Q_OBJECT
public:
    TPass_Tasks(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    // "Пропуск нагрузки" (1) and "Планирование ремонта" (3), those whose forms there are.
    void CreateFixedChildren() override;
    void RebuildChildren() override;
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    TLevelCode LevelCode() const override { return lcTasks; }
    void SavePosition(TLevelPosition &position) override;
    void RestorePosition(const TLevelPosition &position) override;

private:
    IFolderListForm *TaskList() const;
};

// What the calculations and reports folders share: a record node per row of the form's list, no progress
// window, the key of the list's row in the position.
class TPass_TaskRecords : public TPass_Any, public IRecordFolder
{
    Q_OBJECT
public:
    using TPass_Any::TPass_Any;
    void CreateFixedChildren() override {}
    void RebuildChildren() override;
    void SavePosition(TLevelPosition &position) override;
    void RestorePosition(const TLevelPosition &position) override;

protected:
    // The list, reopened first where it needs it; none without the form.
    virtual TQuery *RecordList() = 0;
    virtual QString KeyField() const = 0;
    virtual QString NameField() const = 0;
    // Go-down mode: the key of the list's current row (the empty-list message and false when none);
    // locate mode: the list on the key.
    bool TakeOrLocate(bool locate, qint32 &childId, QString &name, const QString &emptyText, const QString &caption);
};

class TPass__Task_PassLoad : public TPass_TaskRecords
{
    Q_OBJECT
public:
    TPass__Task_PassLoad(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    TLevelCode LevelCode() const override { return lcPassLoads; }
    void AddRecordNode(qint32 id, const QString &name) override;

protected:
    TQuery *RecordList() override;
    QString KeyField() const override { return QStringLiteral("Pld_No"); }
    QString NameField() const override { return QStringLiteral("Pld_Name"); }
};

class TPass__PassLoad_Calculation : public TPass_Any
{
    Q_OBJECT
public:
    TPass__PassLoad_Calculation(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    void CreateFixedChildren() override {}
    void RebuildChildren() override {}
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &, const QString &) override { childCode = lcNone; }
    TLevelCode LevelCode() const override { return lcPassLoad; }
    void SavePosition(TLevelPosition &position) override;
    void RestorePosition(const TLevelPosition &) override {}
};

class TPass_Reports : public TPass_TaskRecords
{
    Q_OBJECT
public:
    TPass_Reports(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &name) override;
    TLevelCode LevelCode() const override { return lcReports; }
    void AddRecordNode(qint32 id, const QString &name) override;

protected:
    TQuery *RecordList() override;
    QString KeyField() const override { return QStringLiteral("Rpt_No"); }
    QString NameField() const override { return QStringLiteral("Rpt_Name"); }
};

class TPass_Reports_Report : public TPass_Any
{
    Q_OBJECT
public:
    TPass_Reports_Report(TFormAnyObj *form, qint32 id);
    int GetImageIndex(int selected) override;
    void CreateFixedChildren() override {}
    void RebuildChildren() override {}
    QString GetLevelCaption() override;
    void GetNextLevel(TLevelCode &childCode, qint32 &, const QString &) override { childCode = lcNone; }
    TLevelCode LevelCode() const override { return lcReport; }
    void SavePosition(TLevelPosition &position) override;
    void RestorePosition(const TLevelPosition &) override {}
};
