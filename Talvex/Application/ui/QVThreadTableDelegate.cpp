/*
 * Answers a table's row count and cell texts from the shared thread snapshot. Only the count call
 * refreshes the snapshot and the cell calls read what it left, so the table has to ask for the
 * count before the cells.
 */
#include <Talvex/Application/ui/QVThreadTableDelegate.h>

#include <Talvex/Application/QVProfilerThreadSnapshot.h>

#include <cstdio>

int QVThreadTableDelegate::numberOfRowsInTableView(WGTableView&)
{
    QVProfilerThreadSnapshot& snapshot = QVProfilerThreadSnapshot::shared();
    snapshot.refresh();
    return static_cast<int>(snapshot.count());
}

std::string QVThreadTableDelegate::objectValueForTableColumn(WGTableView&, const std::string& column, int row)
{
    const QVProfilerThreadSnapshot& snapshot = QVProfilerThreadSnapshot::shared();
    // The sign is tested before the cast, as a negative row would become a huge index.
    if (row < 0 || static_cast<std::size_t>(row) >= snapshot.count())
        return {};
    const QVProfilerThread& thread = snapshot.row(static_cast<std::size_t>(row));
    if (column == "Thread")
        return thread.name.toUTF8();
    if (column == "Active") {
        char text[32];
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(thread.activePercentage));
        return text;
    }
    return {};
}

void QVThreadTableDelegate::setObjectValueForTableColumn(WGTableView& table, const std::string&, const std::string&,
                                                         int)
{
    table.reloadData();
}
