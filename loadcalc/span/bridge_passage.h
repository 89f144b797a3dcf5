#pragma once

// The load-passage check of one bridge: every span structure of the bridge in the working database, the bridge's
// factors the largest of its spans'. Main thread, one calculation at a time.

#include "span_passage.h"

#include <QString>

#include <memory>

class TDataSet;
class TMovingLoad;
class TQuery;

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

    // The bridge's span structures in the order of their numbers and their additional data.
    void ReadSpans(int bridge);
    // The State record's factors of the bridge, each 1.0 when empty or missing.
    TStateFactors ReadStateFactors(int bridge);

    TQuery &Building() const noexcept { return *m_building; }
    TQuery &BuildAdd() const noexcept { return *m_buildAdd; }

private:
    std::unique_ptr<TQuery> m_building;
    std::unique_ptr<TQuery> m_buildAdd;
    std::unique_ptr<TQuery> m_state;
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
