#pragma once

// Sets of load placements with one row of beam moments per placement, the normative loads of a design-load code,
// the crowd on the sidewalks, and their table in the calculation log.

#include "loadcalc/loads/load.h"

#include <QString>
#include <memory>
#include <span>
#include <vector>

class QIODevice;

// Owns its loads. The moment matrix has RowCount placement rows and, after them, the maximum row, each of
// BeamCount values; the caller fills the placement rows.
class TLoads
{
public:
    explicit TLoads(int beamCount);
    virtual ~TLoads() = default;
    TLoads(const TLoads &) = delete;
    TLoads &operator=(const TLoads &) = delete;

    TLoad *Add(std::unique_ptr<TLoad> load);
    int Count() const noexcept { return int(m_items.size()); }
    int BeamCount() const noexcept { return m_beamCount; }
    int RowCount() const noexcept { return m_rowCount; }

    // A new zero-filled matrix of N placement rows.
    void SetRowCount(int n);
    // Row I for 0 <= I <= RowCount (RowCount is the maximum row); empty when there is no such row.
    std::span<double> GetMomentRow(int i);
    // Load I, or none.
    TLoad *GetLoad(int i) const;
    // Each beam's maximum takes row I's value when it is strictly larger.
    void UpdateMaxRow(int i);
    // Adds the crowd's maximum row to each of the first CrowdRows rows.
    void AddCrowdMoments(TLoads &crowd);
    // Updates the maximum row from every placement row; writes the table (UTF-8) when LogFile is open.
    void CalcAndLogMoments(QIODevice *logFile);

    QString Title;
    int CrowdRows = 0;
    double Factor = 1.0;

private:
    int m_beamCount;
    int m_rowCount = 0;
    std::vector<double> m_moments;
    std::vector<std::unique_ptr<TLoad>> m_items;
};

// The normative loads of a span structure's design-load code (1 to 6, 8, 10): Kind 1 the stream loads (class А
// lanes or class Н columns), any other Kind the single heavy load. Another code raises Exception.
class TDesignedLoads : public TLoads
{
public:
    TDesignedLoads(int designLoadCode, const TCarriagewayData &carriageway, double factor, int beamCount, int kind);
};

// The crowd on the left, the right and both sidewalks. FlangesWidth is the total flange width n·a; a sidewalk
// whose middle lies outside the beams is shown ("Внимание") and ends the calculation with the silent abort.
class TCrowdLoads : public TLoads
{
public:
    TCrowdLoads(int beamCount, const TCarriagewayData &carriageway, double flangesWidth);
};
