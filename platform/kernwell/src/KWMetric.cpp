/*
 * Keeps named series of samples, each with a range and a colour, in one process-wide map guarded
 * by one mutex. Writers create or update an entry under the lock; readers get copies, so a result
 * stays valid but does not follow later samples. Either addMetric or addSample may come first for
 * a name.
 */
#include <kernwell/KWMetric.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, KWMetric::Info> metrics;
};

Registry& registry()
{
    // Never deleted, so destructors of other statics can still record samples during exit.
    static Registry* r = new Registry; // lives to the end of the process
    return *r;
}

} // namespace

void KWMetric::addMetric(const std::string& name, double minimum, double maximum, float r, float g, float b, float a)
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // Creates the entry or reuses it: adding a name again replaces its range and colour but keeps
    // its samples.
    Info& info = reg.metrics[name];
    info.name = name;
    info.minimum = minimum;
    info.maximum = maximum;
    info.color[0] = r;
    info.color[1] = g;
    info.color[2] = b;
    info.color[3] = a;
}

void KWMetric::addSample(const std::string& name, double value)
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    Info& info = reg.metrics[name];
    info.name = name;
    ++info.sampleCount;
    // Drops the oldest value once kHistory are held; sampleCount goes on counting, so it can
    // exceed samples.size().
    if (info.samples.size() == kHistory)
        info.samples.erase(info.samples.begin());
    info.samples.push_back(value);
}

bool KWMetric::hasMetric(const std::string& name)
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return reg.metrics.count(name) != 0;
}

KWMetric::Info KWMetric::metric(const std::string& name)
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.metrics.find(name);
    return it == reg.metrics.end() ? Info{} : it->second;
}

KWMetric::Metadata KWMetric::getMetricsMetadata()
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    Metadata data;
    data.ringSize = static_cast<std::int32_t>(kHistory);
    // Raises currentTime to the largest sample count of the metrics: counts 3 and 7 give 7.
    for (const auto& entry : reg.metrics)
        data.currentTime = std::max(data.currentTime, static_cast<double>(entry.second.sampleCount));
    return data;
}

std::vector<KWMetric::Info> KWMetric::getMetricsData()
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    std::vector<Info> all;
    all.reserve(reg.metrics.size());
    for (const auto& [name, info] : reg.metrics)
        all.push_back(info);
    return all;
}

void KWMetric::clearSamples()
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (auto& [name, info] : reg.metrics) {
        info.sampleCount = 0;
        info.samples.clear();
    }
}
