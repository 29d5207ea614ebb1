#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstdint>

namespace QVOpticalFlow {

/// Names one analysis job. A default-made identifier takes the next value
/// of a process-wide counter (from 1); values are compared as numbers.
class QV_EXPORT JobID {
public:
    JobID();
    explicit JobID(std::uint32_t value) : _value(value) {}

    std::uint32_t toInt() const { return _value; }

    friend bool operator==(const JobID& a, const JobID& b) { return a._value == b._value; }
    friend bool operator!=(const JobID& a, const JobID& b) { return a._value != b._value; }
    friend bool operator<(const JobID& a, const JobID& b) { return a._value < b._value; }
    friend bool operator<=(const JobID& a, const JobID& b) { return a._value <= b._value; }
    friend bool operator>(const JobID& a, const JobID& b) { return a._value > b._value; }
    friend bool operator>=(const JobID& a, const JobID& b) { return a._value >= b._value; }

private:
    std::uint32_t _value;
};

/// What the progress window shows of one job (`Analyzer::getJobStatus`).
class QV_EXPORT Job {
public:
    enum State : std::int32_t {
        kWaiting = 0,
        kRunning = 1,
        kPaused = 2,
        kError = 3,
    };

    Job(JobID id, std::int32_t state, std::uint32_t totalFrames, std::uint32_t completedFrames,
        double estimatedTimeRemaining, const KWString& footageName)
        : _id(id), _state(state), _totalFrames(totalFrames), _completedFrames(completedFrames),
          _estimatedTimeRemaining(estimatedTimeRemaining), _footageName(footageName)
    {
    }

    JobID getID() const { return _id; }
    std::int32_t getState() const { return _state; }
    std::uint32_t getTotalFrames() const { return _totalFrames; }
    std::uint32_t getCompletedFrames() const { return _completedFrames; }
    /// Seconds; 0 while no estimate exists.
    double getEstimatedTimeRemaining() const { return _estimatedTimeRemaining; }
    const KWString& getFootageName() const { return _footageName; }

private:
    JobID _id;
    std::int32_t _state;
    std::uint32_t _totalFrames;
    std::uint32_t _completedFrames;
    double _estimatedTimeRemaining;
    KWString _footageName;
};

/// Why a footage item gets no motion vectors.
enum ErrorCode : std::int32_t {
    kErrorNone = 0,
    kErrorIO = 1,
    kErrorDiskFull = 2,
    kErrorEstimation = 3,
    kErrorMissing = 4,
    kErrorAccessDenied = 5,
    kErrorReadOnly = 6,
    kErrorOutdated = 7,
};

} // namespace QVOpticalFlow
