#include <Talvex/CompositorObject/QVMaterialStatistics.h>

QVMaterialStatistics::QVMaterialStatistics() = default;
QVMaterialStatistics::QVMaterialStatistics(const QVMaterialStatistics& other) = default;
QVMaterialStatistics& QVMaterialStatistics::operator=(const QVMaterialStatistics& other) = default;
QVMaterialStatistics::~QVMaterialStatistics() = default;

void QVMaterialStatistics::registerMap(std::uint32_t size, std::uint32_t count)
{
    _maps[size] += count;
}

std::uint32_t QVMaterialStatistics::getMapCount(std::uint32_t size) const
{
    const auto it = _maps.find(size);
    return it == _maps.end() ? 0u : it->second;
}

std::uint32_t QVMaterialStatistics::getTotalMapCount() const
{
    std::uint32_t total = 0;
    for (const auto& [size, count] : _maps)
        total += count;
    return total;
}

std::uint64_t QVMaterialStatistics::getTotalMapPixels() const
{
    std::uint64_t total = 0;
    for (const auto& [size, count] : _maps)
        total += static_cast<std::uint64_t>(size) * size * count;
    return total;
}
