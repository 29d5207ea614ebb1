/*
 * Times the analysis field by field. A reading taken while the timer runs also restarts it, so
 * successive updates each record only the time since the one before. The estimate then scales the
 * records of completed fields up to the whole job.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowFrameSets.h>
#include <Talvex/OpticalFlow/QVOpticalFlowJobTimer.h>

#include <algorithm>

using QVOpticalFlow::Private::JobTimer;

void JobTimer::start()
{
    if (_running)
        return;
    _timer.reset();
    _timer.start();
    _running = true;
}

void JobTimer::stop()
{
    if (!_running)
        return;
    _lastReading = _timer.elapsedSeconds();
    _timer.reset();
    _running = false;
}

void JobTimer::reset()
{
    stop();
    _records.clear();
}

double JobTimer::elapsedTime()
{
    if (_running) {
        stop();
        start();
    }
    return _lastReading;
}

void JobTimer::recordField(std::uint32_t field, double seconds) { _records.push_back(FieldInfo{field, seconds}); }

void JobTimer::updateFor1Field(std::uint32_t field) { recordField(field, elapsedTime()); }

void JobTimer::updateFor2Fields(std::uint32_t first, std::uint32_t second)
{
    // Read once for both, since a second call would measure only from the restart: 3 s for a pair
    // gives two records of 1.5 s.
    const double half = elapsedTime() * 0.5;
    recordField(first, half);
    recordField(second, half);
}

double JobTimer::estimateTimeRemaining(const Chronalg::IntervalSet<std::uint32_t>& total,
                                       const Chronalg::IntervalSet<std::uint32_t>& completed) const
{
    if (_records.empty() || completed.isEmpty())
        return 0.0;
    double all = 0.0, recent = 0.0;
    int found = 0;
    // Newest first, so the five matches summed in recent are the latest ones.
    for (auto it = _records.rbegin(); it != _records.rend(); ++it) {
        if (!completed.contains(it->field))
            continue;
        all += it->seconds;
        if (found < 5) {
            recent += it->seconds;
            ++found;
        }
    }
    if (found < 5)
        return 0.0;
    // With 100 fields in total, 10 completed and 2 s each, all is 20 and recent is 10: both
    // projections give 200 - 20, so the result is 180 s, 2 s for each of the 90 fields left.
    const double n = double(QVOpticalFlow::count(total));
    const double k = double(QVOpticalFlow::count(completed));
    return 0.5 * (all * n / k - all) + 0.5 * std::max(recent * n / 5.0 - all, 0.0);
}
