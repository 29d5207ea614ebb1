#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <map>

/// Counts the maps (shadow maps and the like) that the materials of one
/// render ask for, by map size. One record belongs to one build.
class QV_EXPORT QVMaterialStatistics {
public:
    QVMaterialStatistics();
    QVMaterialStatistics(const QVMaterialStatistics& other);
    QVMaterialStatistics& operator=(const QVMaterialStatistics& other);
    ~QVMaterialStatistics();

    /// Adds count maps of size × size pixels.
    void registerMap(std::uint32_t size, std::uint32_t count);
    /// The maps registered of that size.
    std::uint32_t getMapCount(std::uint32_t size) const;
    /// Every map registered.
    std::uint32_t getTotalMapCount() const;
    /// The pixels of every map registered.
    std::uint64_t getTotalMapPixels() const;

private:
    std::map<std::uint32_t, std::uint32_t> _maps;
};
