#pragma once

// The road of a bridge on the general data page of a query by form. The road's name and code are no general
// data, so the passport's page has no lines for them, yet a search by road is the commonest one: the query
// page puts the title page's two road lines in front of its own, as lookup lines whose values are picked from
// the roads. The run compares them with the road's columns directly (MapWayLookupLine).
//
// Ownership: TQueryRoadLookup owns its road table and the two lookup fields that the query editor borrows; the
// table is open only while a value is picked. Main thread only.

#include "framework/fields/inp_titles.h"

#include <memory>

class TField;
class TTable;

// The fields of the road lines.
inline constexpr const char *RoadNameLineField = "Look_WayName";
inline constexpr const char *RoadCodeLineField = "Look_WayCode";
bool IsRoadLineField(const QString &fieldName);

// The descriptions of a page with the road lines first: their titles and help come from the title page's
// descriptions ("Bridge" of the same database), their kind is a lookup's.
class TQueryRoadTitles : public TDBInpTitles
{
public:
    void LoadTitles() override;
};

// The lookup fields of the road lines over the roads of the working database.
class TQueryRoadLookup
{
public:
    TQueryRoadLookup();
    ~TQueryRoadLookup();
    TQueryRoadLookup(const TQueryRoadLookup &) = delete;
    TQueryRoadLookup &operator=(const TQueryRoadLookup &) = delete;

    TField *NameField() const noexcept { return m_name.get(); }
    TField *CodeField() const noexcept { return m_code.get(); }
    // The roads as they are now; closed again, so that no read stays open between picks.
    void Open();
    void Close();

private:
    std::unique_ptr<TTable> m_roads;
    std::unique_ptr<TField> m_name;
    std::unique_ptr<TField> m_code;
};
