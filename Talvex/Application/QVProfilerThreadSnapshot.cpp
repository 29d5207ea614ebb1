/*
 * Turns the busy counters of the circular thread list into percentage rows. A refresh locks the
 * list, takes the time since the previous refresh from one shared timer, then walks the ring once
 * and drains each counter.
 */
#include <Talvex/Application/QVProfilerThreadSnapshot.h>

#include <Talvex/Application/QVProfilerTimer.h>
#include <Talvex/Application/QVThreadStat.h>

#include <kernwell/KWMutex.h>

#include <cmath>

QVProfilerThreadSnapshot& QVProfilerThreadSnapshot::shared()
{
    static QVProfilerThreadSnapshot snapshot;
    return snapshot;
}

void QVProfilerThreadSnapshot::refresh()
{
    static QVProfilerTimer* clockTimer = nullptr;
    _rows.clear();
    KWLockGuard<KWMutex> guard(QVThreadStat::mutex());
    if (!clockTimer) {
        clockTimer = new QVProfilerTimer;
        clockTimer->start();
    }
    const double lapSeconds = clockTimer->lap();
    const double whole = std::floor(lapSeconds);
    // Whole seconds and the fraction are converted apart: 2.25 s gives 2000000 + 250000.
    const auto elapsed = static_cast<std::int64_t>(whole) * 1000000 +
                         static_cast<std::int64_t>(std::llround((lapSeconds - whole) * 1e6));
    QVThreadStat* entry = *QVThreadStat::all_pointer();
    if (!entry)
        return;
    QVThreadStat* record = entry;
    do {
        const std::int64_t busy = record->busy.load();
        // Subtracting the amount read, not storing zero, keeps time a thread adds in between for
        // the next refresh.
        record->busy.fetch_sub(busy);
        QVProfilerThread row;
        row.name = record->name;
        // 500000 busy of 2000000 elapsed gives 25.
        row.activePercentage =
            elapsed > 0 ? static_cast<std::int64_t>(static_cast<double>(busy) * 100.0 / static_cast<double>(elapsed))
                        : 0;
        _rows.push_back(row);
        record = record->next;
    } while (record && record != entry);
}
