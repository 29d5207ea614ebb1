/*
 * Presents a texture as a source node; tiles are filled from the CPU pixels given to SetCPUPixels.
 * Without such pixels, or outside the texture's width and height, the result is transparent.
 */
#include <nimbrel/nodes/NBTexture.h>

#include <nimbrel/core/NBTile.h>

#include "NBPixelLoop.h"

#include <algorithm>

NBTexture::NBTexture(const Rasterine::TextureHandle& texture, NBFormat format, int width, int height, bool flipped)
    : NBNode(0, 0), _texture(texture), _format(format), _width(std::max(width, 0)), _height(std::max(height, 0)),
      _flipped(flipped)
{
    OrFlags(kNBFlagPointwise);
}

void NBTexture::SetCPUPixels(std::vector<NBVec4f> pixels)
{
    // A vector of the wrong size is dropped and the earlier pixels stay, because RenderTile
    // indexes by _width and _height alone.
    if (pixels.size() == static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height))
        _pixels = std::move(pixels);
    ClearBits();
}

NBRect NBTexture::GetDOD(NBRenderer*, int input, NBRect) { return input == 0 ? NBRectCanonical(GetRect()) : NBRectNull(); }

NBRect NBTexture::GetROI(NBRenderer*, int, NBRect) { return NBRectNull(); }

int NBTexture::RenderTile(NBTile* tile)
{
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        if (_pixels.empty() || x < 0 || y < 0 || x >= _width || y >= _height) {
            out = NBVec4f{};
            return;
        }
        // For a height of 4, y = 0 reads stored row 3.
        const int row = _flipped ? _height - 1 - y : y;
        out = _pixels[static_cast<std::size_t>(row) * _width + x];
    });
    return 0;
}
