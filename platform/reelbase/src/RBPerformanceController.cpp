/*
 * Answers whether performance monitoring is on, deciding once and keeping the answer until the
 * source is replaced. An installed source takes precedence over the environment variable, whose
 * text parseSwitch() interprets.
 */
#include <reelbase/RBPerformanceController.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <strings.h>

namespace {

struct Switch {
    std::mutex mutex;
    RBPerformanceController::SwitchSource source;
    std::optional<bool> kept;
};

Switch& monitoringSwitch()
{
    // Allocated and not deleted, so it stays usable by code that runs during static destruction.
    static Switch* instance = new Switch;
    return *instance;
}

} // namespace

bool RBPerformanceController::performanceMonitoringEnabled()
{
    Switch& s = monitoringSwitch();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The source runs with the mutex held, so it must not call back into the two locking methods
    // here: std::mutex is not recursive.
    if (!s.kept)
        s.kept = s.source ? s.source() : readEnvironmentSwitch();
    return *s.kept;
}

void RBPerformanceController::setSwitchSource(SwitchSource source)
{
    Switch& s = monitoringSwitch();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.source = std::move(source);
    s.kept.reset();
}

bool RBPerformanceController::readEnvironmentSwitch()
{
    return parseSwitch(std::getenv("PLEXA_PERFORMANCE_MONITORING"));
}

bool RBPerformanceController::parseSwitch(const char* text)
{
    if (!text || !*text)
        return false;
    for (const char* word : {"yes", "true", "on"}) {
        if (strcasecmp(text, word) == 0)
            return true;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be a nonzero decimal number in range: "2" is true, while "0", "1x" and
    // an overflowing number are false.
    return errno == 0 && end != text && *end == '\0' && value != 0;
}
