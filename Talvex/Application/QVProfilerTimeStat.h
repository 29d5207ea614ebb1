#pragma once

#include <Talvex/Application/QVProfilerStat.h>
#include <Talvex/Application/QVProfilerTimer.h>

#include <cstdint>
#include <list>
#include <string>

/// A timing statistic: the timer plus minimum, maximum, waiters and counters.
class QV_EXPORT QVProfilerTimeStat : public QVProfilerStat {
public:
    static constexpr double kNoMinimum = 1000000.0;

    QVProfilerTimeStat(const KWString& name, std::int32_t index);
    ~QVProfilerTimeStat() override;

    void print() const override;
    void reset() override;

    QVProfilerTimer& getTimer() { return timer; }
    const QVProfilerTimer& getTimer() const { return timer; }

    double getSeconds() const;
    double getAverageSeconds() const;
    double getRate() const;
    std::int32_t getNumCalls() const { return timer.getNumTimings(); }
    double getMinSeconds() const;
    double getMaxSeconds() const { return maxSeconds; }
    double getStopEventTime() const { return stopEventTime; }
    std::int32_t getOtherEventCount() const { return otherEventCount; }
    std::int32_t getPending() const { return pending; }
    double getWaitTime() const { return waitTime; }
    void setWaitTime(double seconds) { waitTime = seconds; }
    QVProfilerTimeStat* getCountingFor() const { return countingFor; }
    /// Puts this statistic into `other`'s counters list (null: leaves it).
    void setCountingFor(QVProfilerTimeStat* other);

    const char* getAverageSecondsStr();
    const char* getRateStr();
    const char* getNumCallsStr();
    const char* getMinSecondsStr();
    const char* getMaxSecondsStr();

    void addWaiter(QVProfilerTimeStat* waiter);
    void addCounter(QVProfilerTimeStat* counter);
    void removeCounter(QVProfilerTimeStat* counter);
    /// Called by a statistic this one waits for; true when this one stopped.
    bool signal(QVProfilerTimeStat* signaller);

    /// Stops the timer and records the duration (the bookkeeping of a stop).
    void finishTiming();
    /// The first waiter, taken off the list; null when there is none.
    QVProfilerTimeStat* popWaiter();
    /// Adds one to the other event count of every counter.
    void notifyCounters();

    static double convertHostTimeToSeconds(std::uint64_t hostTicks);
    static double getCurentEventTime();

private:
    QVProfilerTimer timer;
    std::string averageText, rateText, callsText, minText, maxText;
    std::list<QVProfilerTimeStat*> waiters;
    std::list<QVProfilerTimeStat*> counters;
    QVProfilerTimeStat* countingFor = nullptr;
    std::int32_t pending = 0;
    double minSeconds = kNoMinimum;
    double maxSeconds = 0.0;
    double stopEventTime = 0.0;
    std::int32_t otherEventCount = 0;
    double waitTime = 0.0;
};
