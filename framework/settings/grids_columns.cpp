#include "framework/settings/grids_columns.h"

#include "platform/base/exceptions.h"
#include "platform/text/cp1251.h"

#include <algorithm>
#include <optional>

namespace {

TGridsColumns *g_global = nullptr;

void PutString(QByteArray &out, const QString &text)
{
    const QByteArray bytes = Cp1251Encode(text).left(255);
    out.append(char(bytes.size()));
    out.append(bytes);
}

void PutByte(QByteArray &out, int value)
{
    out.append(char(value & 0xFF));
}

// Reads the stored layout; a value stored by another version may be cut
// short, so every read checks what is left and the walk ends at the first gap.
class TLayoutReader
{
public:
    explicit TLayoutReader(const QByteArray &data)
        : m_data(data)
    {}

    bool Byte(int &value)
    {
        if (m_pos >= m_data.size())
            return false;
        value = static_cast<unsigned char>(m_data[m_pos++]);
        return true;
    }

    bool String(QString &value)
    {
        int length = 0;
        if (!Byte(length) || m_pos + length > m_data.size())
            return false;
        value = Cp1251Decode(QByteArrayView(m_data).sliced(m_pos, length));
        m_pos += length;
        return true;
    }

    qsizetype Pos() const noexcept { return m_pos; }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

} // namespace

TGridsColumns::TGridsColumns(QObject *parent)
    : QObject(parent)
{
    if (!g_global)
        g_global = this;
}

TGridsColumns::~TGridsColumns()
{
    if (g_global == this)
        g_global = nullptr;
}

TGridsColumns *GlobalGridsColumns()
{
    return g_global;
}

bool IsGridRegistered(const IGridLayout *grid)
{
    return g_global && g_global->IsRegistered(grid);
}

bool TGridsColumns::IsRegistered(const IGridLayout *grid) const
{
    if (!grid)
        return false;
    const QString name = grid->GridName();
    for (const IGridLayout *known : m_grids) {
        if (known == grid)
            return true;
        if (known->GridName() == name)
            throw Exception(QStringLiteral("Дублируется Grid.Name"));
    }
    return false;
}

IGridLayout *TGridsColumns::FindGrid(const QString &name) const
{
    for (IGridLayout *grid : m_grids)
        if (grid->GridName() == name)
            return grid;
    return nullptr;
}

void TGridsColumns::RegisterGrid(IGridLayout *grid)
{
    if (!grid || IsRegistered(grid))
        return;
    m_grids.append(grid);
    // A grid made after the load takes its stored layout now.
    const QString name = grid->GridName();
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        if (m_pending.at(i).Name == name) {
            QByteArray one;
            PutByte(one, 1);
            one += m_pending.at(i).Record;
            m_pending.removeAt(i);
            ApplyLayouts(one, false);
            return;
        }
}

void TGridsColumns::UnregisterGrid(IGridLayout *grid)
{
    m_grids.removeAll(grid);
}

QByteArray TGridsColumns::GetData() const
{
    QByteArray out;
    PutByte(out, int(m_grids.size() + m_pending.size()));
    for (const IGridLayout *grid : m_grids) {
        PutString(out, grid->GridName());
        PutByte(out, grid->ColumnCount());
        PutByte(out, grid->ShowTitles() ? 1 : 0);
        PutByte(out, grid->HasFooter() ? 1 : 0);
        PutByte(out, grid->FitColumnWidths() ? 1 : 0);
        PutByte(out, grid->RowLines());
        for (int c = 0; c < grid->ColumnCount(); ++c) {
            PutString(out, grid->ColumnFieldName(c));
            PutString(out, grid->ColumnTitle(c));
            PutByte(out, grid->ColumnSortMarker(c));
            PutByte(out, grid->ColumnVisible(c) ? 1 : 0);
        }
    }
    // The layouts of grids not made in this run go back as they came.
    for (const TPendingLayout &pending : m_pending)
        out += pending.Record;
    return out;
}

void TGridsColumns::SetData(const QByteArray &data)
{
    m_pending.clear();
    ApplyLayouts(data, true);
}

bool TGridsColumns::PendingLayoutSorts(const QString &name) const
{
    for (const TPendingLayout &pending : m_pending)
        if (pending.Name == name)
            return pending.Sorts;
    return false;
}

void TGridsColumns::ApplyLayouts(const QByteArray &data, bool keepUnknown)
{
    TLayoutReader in(data);
    int gridCount = 0;
    if (!in.Byte(gridCount))
        return;
    for (int g = 0; g < gridCount; ++g) {
        const qsizetype start = in.Pos();
        QString name;
        int columnCount = 0, titles = 0, footer = 0, fit = 0, rowLines = 0;
        if (!in.String(name) || !in.Byte(columnCount) || !in.Byte(titles) || !in.Byte(footer) || !in.Byte(fit)
            || !in.Byte(rowLines))
            return;
        IGridLayout *grid = FindGrid(name);
        const bool applies = grid && grid->ColumnCount() == columnCount;
        // The rules of the column settings dialog hold for a stored layout too, however its record ends.
        std::optional<TGridLayoutRules> rules;
        bool sorts = false;
        if (applies) {
            rules.emplace(grid);
            grid->SetShowTitles(titles != 0);
            grid->SetHasFooter(footer != 0);
            grid->SetFitColumnWidths(fit != 0);
            grid->SetRowLines(std::min(rowLines, 5));
        }
        for (int c = 0; c < columnCount; ++c) {
            QString fieldName, title;
            int marker = 0, visible = 0;
            if (!in.String(fieldName) || !in.String(title) || !in.Byte(marker) || !in.Byte(visible))
                return;
            sorts = sorts || marker != 0;
            if (!applies)
                continue;
            int found = -1;
            // From the record's position on: columns already placed keep their place,
            // and of two columns on one field the first takes the first record.
            for (int i = c; i < grid->ColumnCount() && found < 0; ++i)
                if (grid->ColumnFieldName(i) == fieldName)
                    found = i;
            if (found < 0)
                return; // a column gone by name ends the load; what was applied stays
            if (found != c)
                grid->MoveColumn(found, c);
            grid->SetColumnTitle(c, title);
            grid->SetColumnSortMarker(c, marker);
            grid->SetColumnVisible(c, visible != 0);
        }
        if (!grid && keepUnknown) {
            // Kept whole for a grid registered later; of two records of one name the last one holds, as it would.
            m_pending.removeIf([&name](const TPendingLayout &pending) { return pending.Name == name; });
            m_pending.append({name, data.mid(start, in.Pos() - start), sorts});
        }
    }
}
