/*
 * Extends a timer with extremes, waiting and event counting between statistics. addWaiter raises
 * the waiter's pending count; popWaiter hands waiters out in the order they came, and a signal to
 * a waiter lowers the count again. The signal that brings it to zero ends a running timing through
 * finishTiming, which updates the extremes and takes the statistic off the counters list it was
 * on.
 */
#include <Talvex/Application/QVProfilerTimeStat.h>

#include <Talvex/Application/QVProfiler.h>

#include <cstdio>
#include <mutex>

QVProfilerTimeStat::QVProfilerTimeStat(const KWString& statName, std::int32_t statIndex)
    : QVProfilerStat(statName, statIndex)
{
}

QVProfilerTimeStat::~QVProfilerTimeStat() = default;

void QVProfilerTimeStat::print() const
{
    const double total = timer.getTotalSeconds();
    const double rate = total != 0.0 ? timer.getNumTimings() / total : 0.0;
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s:\tsec=%.3f\trate=%.3f\n", name.toUTF8().c_str(),
                  timer.getAverageSeconds(), rate);
    QVProfiler::writeOutput(buffer);
}

void QVProfilerTimeStat::reset()
{
    // Clears the measurements only: waitTime, pending, the two lists and countingFor keep their
    // values.
    timer.reset();
    minSeconds = kNoMinimum;
    maxSeconds = 0.0;
}

double QVProfilerTimeStat::getSeconds() const { return timer.getSeconds() - waitTime; }

double QVProfilerTimeStat::getAverageSeconds() const { return timer.getAverageSeconds() - waitTime; }

double QVProfilerTimeStat::getRate() const
{
    if (timer.getAverageSeconds() == 0.0)
        return 0.0;
    double rate = timer.getNumTimings() / timer.getTotalSeconds();
    if (waitTime != 0.0)
        rate += -1.0 / waitTime;
    return rate;
}

// minSeconds starts at kNoMinimum, so that value means nothing was recorded and is reported as 0.
double QVProfilerTimeStat::getMinSeconds() const { return minSeconds >= kNoMinimum ? 0.0 : minSeconds; }

void QVProfilerTimeStat::setCountingFor(QVProfilerTimeStat* other)
{
    // Leaving the old list before joining the new one keeps this statistic in one counters list at
    // a time.
    if (countingFor)
        countingFor->removeCounter(this);
    countingFor = other;
    if (other)
        other->addCounter(this);
}

namespace {
const char* formatInto(std::string& text, const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    // The result points into `text`, so it holds until the same text is next changed. Each getter
    // has a string of its own, so one does not overwrite another's result.
    text = buffer;
    return text.c_str();
}
} // namespace

const char* QVProfilerTimeStat::getAverageSecondsStr()
{
    return formatInto(averageText, "%.3f", timer.getAverageSeconds() - waitTime);
}

const char* QVProfilerTimeStat::getRateStr()
{
    if (timer.getAverageSeconds() == 0.0) {
        rateText = "N/A";
        return rateText.c_str();
    }
    return formatInto(rateText, "%.4f", getRate());
}

const char* QVProfilerTimeStat::getNumCallsStr()
{
    callsText = std::to_string(getNumCalls());
    return callsText.c_str();
}

const char* QVProfilerTimeStat::getMinSecondsStr()
{
    if (minSeconds >= kNoMinimum) {
        minText = "N/A";
        return minText.c_str();
    }
    return formatInto(minText, "%.4f", minSeconds);
}

const char* QVProfilerTimeStat::getMaxSecondsStr()
{
    if (maxSeconds == 0.0) {
        maxText = "N/A";
        return maxText.c_str();
    }
    return formatInto(maxText, "%.4f", maxSeconds);
}

void QVProfilerTimeStat::addWaiter(QVProfilerTimeStat* waiter)
{
    waiters.push_back(waiter);
    ++waiter->pending;
}

void QVProfilerTimeStat::addCounter(QVProfilerTimeStat* counter) { counters.push_back(counter); }

void QVProfilerTimeStat::removeCounter(QVProfilerTimeStat* counter) { counters.remove(counter); }

void QVProfilerTimeStat::finishTiming()
{
    timer.stop();
    stopEventTime = getCurentEventTime() - waitTime;
    const double d = timer.getSeconds() - waitTime;
    // With the starting limits 1000000 and 0, a first duration of 0.5 becomes both minimum and
    // maximum.
    if (d < minSeconds)
        minSeconds = d;
    if (d > maxSeconds)
        maxSeconds = d;
    // Once off the list, a finished statistic gets no more events from notifyCounters.
    if (countingFor) {
        countingFor->removeCounter(this);
        countingFor = nullptr;
    }
}

bool QVProfilerTimeStat::signal(QVProfilerTimeStat* /*signaller*/)
{
    --pending;
    // With pending at 2, the first signal leaves 1 and returns false; the second reaches 0 and
    // finishes the timing if it is running.
    if (pending != 0 || !timer.isRunning())
        return false;
    finishTiming();
    return true;
}

QVProfilerTimeStat* QVProfilerTimeStat::popWaiter()
{
    // Taking a waiter off the list leaves its pending count alone; signal lowers that.
    if (waiters.empty())
        return nullptr;
    QVProfilerTimeStat* waiter = waiters.front();
    waiters.pop_front();
    return waiter;
}

void QVProfilerTimeStat::notifyCounters()
{
    for (QVProfilerTimeStat* counter : counters)
        ++counter->otherEventCount;
}

double QVProfilerTimeStat::convertHostTimeToSeconds(std::uint64_t hostTicks)
{
    // The host clock counts nanoseconds: numerator 1, denominator 1.
    static double rate = 0.0;
    static std::once_flag once;
    // 1500000000 ticks become 1.5 seconds.
    std::call_once(once, [] { rate = 1.0 * 1e-9 / 1.0; });
    return static_cast<double>(hostTicks) * rate;
}

double QVProfilerTimeStat::getCurentEventTime() { return QVProfilerTimer::now(); }
