/*
 * Holds one process-wide function pointer per kind of description, read and replaced atomically.
 * Both start null, so callers test what a getter returns before calling it.
 */
#include <Talvex/Document/QVTextLayerDescriber.h>

#include <atomic>

namespace {

std::atomic<QVTextLayerDescriber> gTextLayerDescriber{nullptr};
std::atomic<QVTextLayoutDescriber> gTextLayoutDescriber{nullptr};

} // namespace

QVTextLayerDescriber QVGetTextLayerDescriber() { return gTextLayerDescriber.load(std::memory_order_acquire); }

void QVSetTextLayerDescriber(QVTextLayerDescriber describer)
{
    // Release pairs with the getter's acquire: a thread that sees the describer also sees what was
    // written before it was stored.
    gTextLayerDescriber.store(describer, std::memory_order_release);
}

QVTextLayoutDescriber QVGetTextLayoutDescriber() { return gTextLayoutDescriber.load(std::memory_order_acquire); }

void QVSetTextLayoutDescriber(QVTextLayoutDescriber describer)
{
    gTextLayoutDescriber.store(describer, std::memory_order_release);
}
