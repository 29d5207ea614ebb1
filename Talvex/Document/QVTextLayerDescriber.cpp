#include <Talvex/Document/QVTextLayerDescriber.h>

#include <atomic>

namespace {

std::atomic<QVTextLayerDescriber> gTextLayerDescriber{nullptr};

} // namespace

QVTextLayerDescriber QVGetTextLayerDescriber() { return gTextLayerDescriber.load(std::memory_order_acquire); }

void QVSetTextLayerDescriber(QVTextLayerDescriber describer)
{
    gTextLayerDescriber.store(describer, std::memory_order_release);
}
