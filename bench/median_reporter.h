#pragma once

// A console reporter that keeps the median of each benchmark (by its name and
// its arguments, "BM_Name/8"), so a program can print its ratios against the
// baseline measured in the same run.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

// The memory SQLite holds for the connections of this process (page caches included): its peak since the
// last reset, in megabytes, for a benchmark's counters.
inline void ResetSqliteMemoryPeak()
{
    sqlite3_int64 current = 0;
    sqlite3_int64 peak = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 1);
}

inline double SqliteMemoryPeakMb()
{
    sqlite3_int64 current = 0;
    sqlite3_int64 peak = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 0);
    return double(peak) / (1024.0 * 1024.0);
}

class TMedianReporter : public benchmark::ConsoleReporter
{
public:
    // Plain text: the ratio lines that follow must not sit behind a colour code.
    TMedianReporter()
        : benchmark::ConsoleReporter(OO_Tabular)
    {}

    std::map<std::string, double> Medians;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.aggregate_name == "median")
                Medians[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Median of `measured` over the median of `baseline`; 0 when either is missing.
    double Ratio(const char *measured, const char *baseline) const
    {
        const auto m = Medians.find(measured);
        const auto b = Medians.find(baseline);
        return m != Medians.end() && b != Medians.end() && b->second > 0 ? m->second / b->second : 0.0;
    }

    // Median of `measured` over the median of `baseline`; 0 when the baseline is missing.
    double Ratio(const char *measured, const char *baseline)
    {
        const double base = Medians[baseline];
        return base > 0 ? Medians[measured] / base : 0.0;
    }
};
