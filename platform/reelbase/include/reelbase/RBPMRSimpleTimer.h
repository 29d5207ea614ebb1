#pragma once

#include <reelbase/ReelbaseExport.h>

#include <cstdint>

/// The record of a simple performance timer: 16 bytes that owners embed or
/// allocate zeroed. A zeroed record has not been started.
struct RBPMRSimpleTimer {
    /// Steady-clock time of the start, in nanoseconds; 0 = not started.
    std::uint64_t start;
    /// Whether the stop reports: the measurement facility's switch at the
    /// start (RBPMR::isEnabled).
    std::uint8_t shouldLog;
    std::uint8_t padding[7];
};
static_assert(sizeof(RBPMRSimpleTimer) == 16, "the timer record is 16 bytes");

/// Starts (or restarts) the timer. A null record is ignored.
RB_EXPORT void RBPMRSimpleTimerStart(RBPMRSimpleTimer* timer);

/// Stops the timer and answers the seconds since its start (0 for a null or
/// never-started record). When the facility was on at the start, logs one
/// line at info level:
///     "PMR [<category>] <name>: <seconds × scale> <unit>"
/// with the value written with three decimals, e.g.
///     "PMR [Plexa Effect] QVApplication::newDocument: 12.345 milliseconds"
/// Null texts count as empty. The record keeps its start, so a second stop
/// measures from the same start.
RB_EXPORT double RBPMRSimpleTimerStopAndReportElapsedTime(RBPMRSimpleTimer* timer, const char* category,
    const char* name, const char* unit, double scale);

/// Stops the timer and answers the frame rate of `frames` frames over the
/// seconds since its start (0 for a null or never-started record, or when no
/// time has passed). When the facility was on at the start, logs one line at
/// info level:
///     "PMR [<category>] <name>: <rate> <rate unit> (<seconds> <time unit>)"
/// both values with three decimals, e.g.
///     "PMR [General] Playback: 24.000 FPS (2.000 seconds)"
/// `flags` is reserved and must be 0. Null texts count as empty; the record
/// keeps its start.
RB_EXPORT double RBPMRSimpleTimerStopAndReportFrameRate(RBPMRSimpleTimer* timer, std::uint32_t flags,
    const char* category, const char* name, const char* timeUnit, const char* rateUnit, double frames);
