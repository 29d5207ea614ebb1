#pragma once

#include <reelbase/ReelbaseExport.h>

#include <functional>

/// The engine's front to the performance-measurement facility. This part
/// decides, once per process, whether performance monitoring is on.
class RB_EXPORT RBPerformanceController {
public:
    /// Where the monitoring switch is read from.
    using SwitchSource = std::function<bool()>;

    /// The monitoring switch: read from the source on the first call and kept;
    /// later calls answer the kept value, so a change takes effect at the next
    /// launch. Safe from any thread.
    static bool performanceMonitoringEnabled();

    /// Replaces the source and forgets the kept answer, so the next question
    /// reads the new source. The application wires its user default
    /// "PERFORMANCE_MONITORING" here; tests inject their answer. An empty
    /// function restores the default source.
    static void setSwitchSource(SwitchSource source);

    /// The default source: the environment variable
    /// PLEXA_PERFORMANCE_MONITORING read as a boolean ("YES", "true", "on" in
    /// any case, or a non-zero integer; anything else, or no variable, is
    /// off).
    static bool readEnvironmentSwitch();
    /// The same reading of one text (null is off).
    static bool parseSwitch(const char* text);
};
