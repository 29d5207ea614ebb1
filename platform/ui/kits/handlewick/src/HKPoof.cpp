#include <handlewick/HKPoof.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>

namespace {

struct PoofLog {
    std::mutex mutex;
    std::deque<HKPoofRecord> records;
};

PoofLog& poofLog()
{
    static PoofLog log;
    return log;
}

double nowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void HKPoofAtViewLocation(double x, double y, ui::View* view, bool animate)
{
    PoofLog& log = poofLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.records.push_back(HKPoofRecord{x, y, view, animate, nowSeconds()});
    while (log.records.size() > 64)
        log.records.pop_front();
}

std::vector<HKPoofRecord> HKRecordedPoofs()
{
    PoofLog& log = poofLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    return {log.records.begin(), log.records.end()};
}

void HKClearRecordedPoofs()
{
    PoofLog& log = poofLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.records.clear();
}

double HKPoofOpacityAt(double t)
{
    if (t <= 0.0)
        return 1.0;
    if (t >= HKPoofDuration)
        return 0.0;
    return 1.0 - t / HKPoofDuration;
}

double HKPoofRadiusAt(double t)
{
    const double f = std::clamp(t / HKPoofDuration, 0.0, 1.0);
    return 8.0 + 16.0 * f;
}
