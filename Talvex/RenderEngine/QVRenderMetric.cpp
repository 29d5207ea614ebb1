/*
 * Finds or makes one metric per name and adds up its samples. The table of names has one lock and
 * each metric another, so recording takes no lock that a lookup needs.
 */
#include <Talvex/RenderEngine/QVRenderMetric.h>

#include <map>
#include <memory>

QVRenderMetric::QVRenderMetric(std::string name, double minimum, double maximum, std::uint32_t rgba)
    : _name(std::move(name)), _minimum(minimum), _maximum(maximum), _rgba(rgba)
{
}

QVRenderMetric& QVRenderMetric::named(const std::string& name, double minimum, double maximum, std::uint32_t rgba)
{
    static std::mutex registryMutex;
    // Not deleted, so references handed out stay valid even while statics are destroyed at exit.
    static auto* registry = new std::map<std::string, std::unique_ptr<QVRenderMetric>>();
    std::lock_guard lock(registryMutex);
    std::unique_ptr<QVRenderMetric>& slot = (*registry)[name];
    if (!slot)
        slot.reset(new QVRenderMetric(name, minimum, maximum, rgba));
    return *slot;
}

QVRenderMetric& QVRenderMetric::build()
{
    // The static reference makes the lookup happen once; later calls skip the registry lock.
    static QVRenderMetric& metric = named("build", 0.0, 0.02, 0xff0000ffu);
    return metric;
}

void QVRenderMetric::addSample(double value)
{
    std::lock_guard lock(_mutex);
    ++_count;
    _last = value;
    _total += value;
}

std::uint64_t QVRenderMetric::getSampleCount() const
{
    std::lock_guard lock(_mutex);
    return _count;
}

double QVRenderMetric::getLastSample() const
{
    std::lock_guard lock(_mutex);
    return _last;
}

double QVRenderMetric::getTotal() const
{
    std::lock_guard lock(_mutex);
    return _total;
}
