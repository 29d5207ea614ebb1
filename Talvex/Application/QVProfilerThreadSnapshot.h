#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/// One row of the thread table: the thread's name and its busy share.
struct QVProfilerThread {
    KWString name;
    std::int64_t activePercentage = 0;
};

/// The busy counters turned into percentages of wall time since the previous
/// refresh.
class QV_EXPORT QVProfilerThreadSnapshot {
public:
    /// The process's snapshot, made on first use.
    static QVProfilerThreadSnapshot& shared();

    void refresh();
    std::size_t count() const { return _rows.size(); }
    const QVProfilerThread& row(std::size_t index) const { return _rows[index]; }

private:
    std::vector<QVProfilerThread> _rows;
};
