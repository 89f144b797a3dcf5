/*
 * Adds the road's name and code to a query page in two halves that meet only through the shared
 * field names. The titles class creates the lines, and the lookup class supplies fields of the
 * same names, both reading one road table. That table must be opened before a value is picked.
 */
#include "passport/query/query_road_lines.h"

#include "framework/routines/utils.h"
#include "platform/db/dataset.h"

bool IsRoadLineField(const QString &fieldName)
{
    return fieldName == QLatin1String(RoadNameLineField) || fieldName == QLatin1String(RoadCodeLineField);
}

void TQueryRoadTitles::LoadTitles()
{
    TDBInpTitles title;
    title.SetDbName(DbName());
    title.SetTableName(QStringLiteral("Bridge"));
    // The outer loop fixes the order, name before code, whatever their order in the title page; a
    // name missing there simply adds no line.
    for (const char *name : {RoadNameLineField, RoadCodeLineField})
        for (int i = 0; i < title.GetCount(); ++i) {
            if (title.GetFieldName(i) != QLatin1String(name))
                continue;
            // No number: the page's own numbering starts with its first description.
            AddTitle(title.GetFieldName(i), QString(), QString(), CharSetBytes(), 0, 0, 0, title.GetIsPrint(i) ? 1 : 0,
                     0, title.GetHelpContext(i), -1, title.GetTitle(i));
            break;
        }
    // Runs last so that the page's own descriptions follow the road lines.
    TDBInpTitles::LoadTitles();
}

TQueryRoadLookup::TQueryRoadLookup()
    : m_roads(std::make_unique<TTable>())
{
    m_roads->setObjectName(QStringLiteral("TblQueryWay"));
    m_roads->SetDatabaseName(MainDatabaseName());
    m_roads->SetTableName(QStringLiteral("Way"));
    m_roads->SetIndexFieldNames(QStringLiteral("Way_Name"));
    m_roads->ReadOnly = true;
    const auto make = [this](const char *name, int size, const char *result) {
        auto field = std::make_unique<TStringField>(QLatin1String(name), size, fkLookup);
        field->KeyFields = QStringLiteral("Brd_WayNo");
        // A borrowed pointer: m_roads is declared before both fields, so it is destroyed after
        // them.
        field->LookupDataSet = m_roads.get();
        field->LookupKeyFields = QStringLiteral("Way_No");
        field->LookupResultField = QLatin1String(result);
        return field;
    };
    m_name = make(RoadNameLineField, 100, "Way_Name");
    m_code = make(RoadCodeLineField, 20, "Way_Code");
}

TQueryRoadLookup::~TQueryRoadLookup()
{
    m_roads->Close();
}

void TQueryRoadLookup::Open()
{
    // Closing first lets a repeated Open start from a closed table too.
    m_roads->Close();
    m_roads->Open();
}

void TQueryRoadLookup::Close()
{
    m_roads->Close();
}
