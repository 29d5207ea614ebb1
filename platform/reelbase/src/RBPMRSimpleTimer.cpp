/*
 * Measures time on the steady clock between a start call and a reporting call, using a record the
 * caller owns. Start stamps the record; either reporting function works out the seconds since the
 * stamp, logs a line if monitoring was on at the start, and returns its figure. Reporting leaves
 * the record unchanged, so one start can be reported several times.
 */
#include <reelbase/RBPMRSimpleTimer.h>

#include <reelbase/RBPMR.h>

#include <runtime/Log.h>

#include <chrono>
#include <cstring>

namespace {

std::uint64_t nowNanoseconds()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // 0 marks a record that was never started.
    return ns > 0 ? static_cast<std::uint64_t>(ns) : 1;
}

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

void RBPMRSimpleTimerStart(RBPMRSimpleTimer* timer)
{
    if (!timer)
        return;
    std::memset(timer, 0, sizeof *timer);
    // Sampled once here, so switching monitoring midway does not change whether this run logs.
    timer->shouldLog = RBPMR::isEnabled() ? 1 : 0;
    timer->start = nowNanoseconds();
}

double RBPMRSimpleTimerStopAndReportElapsedTime(RBPMRSimpleTimer* timer, const char* category, const char* name,
    const char* unit, double scale)
{
    if (!timer || timer->start == 0)
        return 0.0;
    const std::uint64_t now = nowNanoseconds();
    const double seconds = now > timer->start ? static_cast<double>(now - timer->start) * 1e-9 : 0.0;
    if (timer->shouldLog) {
        rt::Log::writef(rt::LogLevel::Info, "PMR [%s] %s: %.3f %s", orEmpty(category), orEmpty(name),
            seconds * scale, orEmpty(unit));
    }
    // The scale touches only the logged figure: 0.25 s with a scale of 1000 logs 250.000 and
    // returns 0.25.
    return seconds;
}

double RBPMRSimpleTimerStopAndReportFrameRate(RBPMRSimpleTimer* timer, std::uint32_t, const char* category,
    const char* name, const char* timeUnit, const char* rateUnit, double frames)
{
    if (!timer || timer->start == 0)
        return 0.0;
    const std::uint64_t now = nowNanoseconds();
    const double seconds = now > timer->start ? static_cast<double>(now - timer->start) * 1e-9 : 0.0;
    // 48 frames in 2 s give 24; no elapsed time gives 0 instead of a division by zero.
    const double rate = seconds > 0.0 ? frames / seconds : 0.0;
    if (timer->shouldLog) {
        rt::Log::writef(rt::LogLevel::Info, "PMR [%s] %s: %.3f %s (%.3f %s)", orEmpty(category), orEmpty(name), rate,
            orEmpty(rateUnit), seconds, orEmpty(timeUnit));
    }
    return rate;
}
