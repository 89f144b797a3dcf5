#pragma once

// The load-passage check of one bridge: every span structure of the bridge in the working database, the bridge's
// factors the largest of its spans'. Main thread, one calculation at a time.

#include "span_passage.h"

#include <QString>

#include <memory>
#include <vector>

class TDatabase;
class TDataSet;
class TField;
class TMovingLoad;
class TQuery;
struct TSqlCursor;

// A statement over one bridge's rows of the working database, prepared once, its values in the form a dataset's
// fields over it would give them.
class TBridgeRowReader
{
public:
    explicit TBridgeRowReader(QString sql);
    ~TBridgeRowReader();
    TBridgeRowReader(const TBridgeRowReader &) = delete;
    TBridgeRowReader &operator=(const TBridgeRowReader &) = delete;

    // The bridge's rows into `rows` from the first on, each by field name; how many there are. The records past
    // them are left as they were: the next read fills them again without making them anew.
    std::size_t Read(int bridge, std::vector<TRecordValues> &rows);

private:
    void Prepare(TDatabase *database);

    QString m_sql;
    std::unique_ptr<TSqlCursor> m_cursor;
    std::vector<std::unique_ptr<TField>> m_fields;
    std::vector<bool> m_declared; // false: the column's kind is that of its value in the first row
};

// One span structure's records as the calculation takes them; none for its additional data when it has none.
struct TSpanRecords
{
    const TRecordValues *Building = nullptr;
    const TRecordValues *BuildAdd = nullptr;
};

// The reads of a bridge's calculation data on the working database ("Velmarod"), their statements prepared once:
// a batch keeps one for its run and binds it to each bridge in turn, instead of making and preparing its
// datasets again for every bridge.
class TBridgePassageReads
{
public:
    TBridgePassageReads();
    ~TBridgePassageReads();
    TBridgePassageReads(const TBridgePassageReads &) = delete;
    TBridgePassageReads &operator=(const TBridgePassageReads &) = delete;

    // The bridge's span structures in the order of their numbers, each with its additional data, as records;
    // they stand until the next read. The calculation reads these: a dataset opened per bridge would cost a
    // batch more than many a span's calculation.
    std::vector<TSpanRecords> ReadSpanRecords(int bridge);
    // The same rows into the datasets Building and BuildAdd.
    void ReadSpans(int bridge);
    // The State record's factors of the bridge, each 1.0 when empty or missing.
    TStateFactors ReadStateFactors(int bridge);

    TQuery &Building() const noexcept { return *m_building; }
    TQuery &BuildAdd() const noexcept { return *m_buildAdd; }

private:
    std::unique_ptr<TQuery> m_building;
    std::unique_ptr<TQuery> m_buildAdd;
    TBridgeRowReader m_buildingRows;
    TBridgeRowReader m_buildAddRows;
    TBridgeRowReader m_stateRows;
    std::vector<TRecordValues> m_buildingRecords;
    std::vector<TRecordValues> m_buildAddRecords;
    std::vector<TRecordValues> m_stateRecords;
};

// What the load-passage form supplies for a bridge.
struct TBridgePassageForm
{
    // The passport's Building table of the bridge form, on the working database ("Velmarod"); none: the
    // calculation opens one of its own.
    TDataSet *Building = nullptr;
    // The reads of a running batch; none: the calculation makes its own.
    TBridgePassageReads *Reads = nullptr;
    // The prepared vehicle; it is moved along and across the spans.
    TMovingLoad *Vehicle = nullptr;
    TStateFactors StateFactors;
    // Write "Calc.Log", created anew; its first span heading starts with the bridge heading.
    bool CalcWithLog = false;
    QString BridgeHeading;
};

// State 0 when every span was calculated, 3 when a span's carriageway is too narrow, 5 when data are missing (also
// for a bridge with no span structure), 1 when a span cannot be calculated (the bridge ends there). Exceptions
// (engine errors, ESingularGrillage with the span's number in front, the silent abort of the crowd check) leave
// the function; the log is closed in every case.
TPassageResult CalcBridgePassage(int bridge, TBridgePassageForm &form);

// The State record's factors of a bridge, each 1.0 when empty or missing.
TStateFactors ReadStateFactors(int bridge);
