#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <atomic>
#include <cstdint>

/// Abstract base of the profiler's statistics: creation number, enabled flag
/// and metric name.
class QV_EXPORT QVProfilerStat {
public:
    QVProfilerStat(const KWString& name, std::int32_t index);
    virtual ~QVProfilerStat();
    QVProfilerStat(const QVProfilerStat&) = delete;
    QVProfilerStat& operator=(const QVProfilerStat&) = delete;

    virtual void print() const = 0;
    virtual void reset();

    std::int32_t getIndex() const { return index; }
    // The debug window sets the flag on the main thread while render threads
    // read it.
    bool isEnabled() const { return enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool value) { enabled.store(value, std::memory_order_relaxed); }
    const KWString& getName() const { return name; }

protected:
    std::int32_t index;
    std::atomic<bool> enabled{false};
    KWString name;
};
