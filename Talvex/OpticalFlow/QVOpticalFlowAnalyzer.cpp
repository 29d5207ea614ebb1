#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzer.h>

#include <atomic>

namespace {
QVOpticalFlow::Analyzer::Starter gStarter = nullptr;
std::atomic<std::uint64_t> gInterestingFields{0};
} // namespace

void QVOpticalFlow::Analyzer::setInterestingField(QVImageElement*, std::uint32_t)
{
    gInterestingFields.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t QVOpticalFlow::Analyzer::getInterestingFieldCount()
{
    return gInterestingFields.load(std::memory_order_relaxed);
}

// No analysis runs until retiming builds optical-flow caches.
void QVOpticalFlow::Analyzer::cancel(QVImageElement*) {}

void QVOpticalFlow::Analyzer::analyze(QVImageElement* element)
{
    if (gStarter && element)
        gStarter(element);
}

void QVOpticalFlow::Analyzer::setStarter(Starter starter) { gStarter = starter; }
