#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWHash128.h>

#include <cstdint>
#include <map>
#include <set>

namespace Rasterine {
class TextureHandle;
}

/// The texture memory that the materials of one build take: the textures
/// bound (each GL texture counted once) and the maps (shadow maps and the
/// like) asked for, by map size. One record belongs to one build.
class QV_EXPORT QVMaterialStatistics {
public:
    /// The budget in MiB taken when the driver reports no video memory
    /// (Mesa reports none): 1 GiB.
    static constexpr int kConfiguredBudgetMegs = 1024;

    /// Counts 0; the available memory of the system (the configured budget
    /// when the driver gives no figure); the limit 1.25 times that.
    QVMaterialStatistics();
    /// With a given available memory in MiB (a value ≤ 0 takes the
    /// configured budget).
    explicit QVMaterialStatistics(int availableMegs);
    QVMaterialStatistics(const QVMaterialStatistics& other);
    QVMaterialStatistics& operator=(const QVMaterialStatistics& other);
    ~QVMaterialStatistics();

    /// The free video memory in MiB that the driver of the calling thread's
    /// current context reports (NVX or ATI memory info); 0 without a
    /// current context or when the driver reports none.
    static int systemAvailableMegs();

    /// Counts a bound texture once per GL texture name: one texture more and
    /// its size in whole MiB. Reaching the limit writes one line on standard
    /// error and throws KWException "exceeded texture memory available".
    void registerTexture(const Rasterine::TextureHandle& texture);
    /// The same for a texture given by its GL name and size in bytes.
    void registerTexture(std::uint32_t textureName, std::uint64_t bytes);
    /// Adds count maps of size × size pixels: one texture more and
    /// size × size × count × 4 bytes in whole MiB (32-bit arithmetic); no
    /// limit is checked.
    void registerMap(std::uint32_t size, std::uint32_t count);

    int getNumTextures() const { return _numTextures; }
    int getTextureMegs() const { return _textureMegs; }
    int getAvailableMegs() const { return _availableMegs; }
    int getMaxMegs() const { return _maxMegs; }
    /// Always true.
    bool isWatchOn() const { return true; }

    /// The maps registered of that size.
    std::uint32_t getMapCount(std::uint32_t size) const;
    /// Every map registered.
    std::uint32_t getTotalMapCount() const;
    /// The pixels of every map registered.
    std::uint64_t getTotalMapPixels() const;

private:
    int _availableMegs = 0;
    int _numTextures = 0;
    int _textureMegs = 0;
    int _maxMegs = 0;
    std::set<KWHash128> _registeredTextures;
    std::map<std::uint32_t, std::uint32_t> _maps;
};
