/*
 * Keeps the running total of texture memory for one build and ends the build with an exception
 * when a newly bound texture brings it to the limit. Bound textures are counted once per name;
 * maps add to the same totals unchecked, so their share is tested at the next new texture.
 */
#include <Talvex/CompositorObject/QVMaterialStatistics.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>

#include <cstdio>

QVMaterialStatistics::QVMaterialStatistics() : QVMaterialStatistics(systemAvailableMegs()) {}

// A given 1000 MiB sets the limit at 1250, the fallback of 1024 at 1280. The second initialiser
// reads _availableMegs, so that member must stay declared before _maxMegs.
QVMaterialStatistics::QVMaterialStatistics(int availableMegs)
    : _availableMegs(availableMegs > 0 ? availableMegs : kConfiguredBudgetMegs),
      _maxMegs(static_cast<int>(_availableMegs * 1.25))
{
}

QVMaterialStatistics::QVMaterialStatistics(const QVMaterialStatistics& other) = default;
QVMaterialStatistics& QVMaterialStatistics::operator=(const QVMaterialStatistics& other) = default;
QVMaterialStatistics::~QVMaterialStatistics() = default;

namespace {

// The two driver extensions that report free video memory, in KiB.
constexpr unsigned kQvCurrentAvailableVidmemNVX = 0x9049; // GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX
constexpr unsigned kQvTextureFreeMemoryATI = 0x87FC;      // GL_TEXTURE_FREE_MEMORY_ATI

} // namespace

int QVMaterialStatistics::systemAvailableMegs()
{
    // Asked of the context current on the calling thread (a build's); none
    // current, or a driver with neither extension (llvmpipe among them),
    // gives no figure.
    if (!Rasterine::currentContext())
        return 0;
    Rasterine::GL gl;
    // The ATI query writes four integers and the NVX query one, hence the array; the first is the
    // free memory in both cases.
    int kib[4] = {0, 0, 0, 0};
    if (gl.hasExtension("GL_NVX_gpu_memory_info"))
        gl.getIntegerv(kQvCurrentAvailableVidmemNVX, kib);
    else if (gl.hasExtension("GL_ATI_meminfo"))
        gl.getIntegerv(kQvTextureFreeMemoryATI, kib);
    return kib[0] > 0 ? kib[0] / 1024 : 0;
}

void QVMaterialStatistics::registerTexture(const Rasterine::TextureHandle& texture)
{
    registerTexture(texture.getName(), texture.getSizeInBytes());
}

void QVMaterialStatistics::registerTexture(std::uint32_t textureName, std::uint64_t bytes)
{
    KWHashWriteStream stream;
    stream.writeValue(textureName);
    const KWHash128 hash = stream.getHash();
    // A name seen before leaves here with the counts untouched, so a texture shared by several
    // materials is charged once.
    if (!_registeredTextures.insert(hash).second)
        return;
    ++_numTextures;
    // Each size is cut to whole MiB before it is added: 2.9 MiB adds 2.
    _textureMegs += static_cast<int>(static_cast<double>(bytes) / 1048576.0);
    if (_textureMegs >= _maxMegs) {
        std::fprintf(stderr, "QVMaterialStatistics(#textures:%d, megs:%d)  maxAvail:%d\n", _numTextures, _textureMegs,
                     _availableMegs);
        throw KWException("exceeded texture memory available");
    }
}

void QVMaterialStatistics::registerMap(std::uint32_t size, std::uint32_t count)
{
    _maps[size] += count;
    ++_numTextures;
    // Six maps of 1024 × 1024 add 24 MiB at four bytes a pixel.
    _textureMegs += static_cast<std::int32_t>((size * size * count * 4u) / 1048576u);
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
