#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/IntervalSet.h>
#include <kernwell/KWTimer.h>

#include <cstdint>
#include <vector>

namespace QVOpticalFlow::Private {

/// Measures how long an analysis job's vector fields take and estimates the
/// time the job has left from the fields it has completed.
class QV_EXPORT JobTimer {
public:
    struct FieldInfo {
        std::uint32_t field = 0;
        double seconds = 0.0;
    };

    /// Starts a measurement (nothing when running).
    void start();
    /// Ends it (nothing when not running).
    void stop();
    /// Stops and forgets every record.
    void reset();
    /// The current reading: while running, the measurement is ended, read
    /// and started again; else the last reading.
    double elapsedTime();
    bool isRunning() const { return _running; }

    /// Records the time since the previous reading for `field`.
    void updateFor1Field(std::uint32_t field);
    /// Records half of it for each of the two fields.
    void updateFor2Fields(std::uint32_t first, std::uint32_t second);
    /// Appends a record as the updates do.
    void recordField(std::uint32_t field, double seconds);
    const std::vector<FieldInfo>& getRecords() const { return _records; }

    /// Seconds left for `total` once `completed` is done, projected from the
    /// records of completed fields: the mean of a projection over all of
    /// them and one over the five newest, each less the time spent. 0 until
    /// five completed fields are recorded.
    double estimateTimeRemaining(const Chronalg::IntervalSet<std::uint32_t>& total,
                                 const Chronalg::IntervalSet<std::uint32_t>& completed) const;

private:
    KWTimer _timer;
    bool _running = false;
    double _lastReading = 0.0;
    std::vector<FieldInfo> _records;
};

} // namespace QVOpticalFlow::Private
