#include <Talvex/RenderEngine/QVOpticalFlow.h>

#include <algorithm>
#include <atomic>
#include <cmath>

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

QVOpticalFlow::VectorField::VectorField(std::uint32_t width, std::uint32_t height)
    : _width(width), _height(height), _data(std::size_t(width) * height * 2, 0.0f)
{
}

void QVOpticalFlow::VectorField::getMaxDisplacement(float& x, float& y) const
{
    x = y = 0.0f;
    for (std::size_t i = 0; i + 1 < _data.size(); i += 2) {
        if (std::isfinite(_data[i]))
            x = std::max(x, std::fabs(_data[i]));
        if (std::isfinite(_data[i + 1]))
            y = std::max(y, std::fabs(_data[i + 1]));
    }
}

QVOpticalFlow::CacheFile::~CacheFile() = default;

std::shared_ptr<QVOpticalFlow::CacheFile> QVOpticalFlow::CacheFile::open(const KWString&) { return nullptr; }

// No analysis runs until retiming builds optical-flow caches.
void QVOpticalFlow::Analyzer::cancel(QVImageElement*) {}

void QVOpticalFlow::Analyzer::analyze(QVImageElement* element)
{
    if (gStarter && element)
        gStarter(element);
}

void QVOpticalFlow::Analyzer::setStarter(Starter starter) { gStarter = starter; }
