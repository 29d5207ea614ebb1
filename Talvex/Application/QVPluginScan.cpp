#include <Talvex/Application/QVPluginScan.h>

#include <atomic>

namespace {

std::atomic<int> gScanCount{0};

} // namespace

void QVPluginScan::scanPlugins(QVApplication&)
{
    gScanCount.fetch_add(1, std::memory_order_relaxed);
}

int QVPluginScan::scanCount()
{
    return gScanCount.load(std::memory_order_relaxed);
}
