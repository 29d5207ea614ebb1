#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGTableView.h>

/// The debug window's thread table over the process's thread snapshot:
/// each count of rows refreshes the snapshot, so each reload shows the busy
/// share since the previous one.
class QV_EXPORT QVThreadTableDelegate : public WGTableViewDataSource {
public:
    int numberOfRowsInTableView(WGTableView& table) override;
    /// "Thread" the name, "Active" the percentage ("%lld"), anything else
    /// (and rows past the end) nothing.
    std::string objectValueForTableColumn(WGTableView& table, const std::string& column, int row) override;
    /// An edit reloads the table.
    void setObjectValueForTableColumn(WGTableView& table, const std::string& value, const std::string& column,
                                      int row) override;
};
