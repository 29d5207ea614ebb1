/*
 * Renders one mipmap level as a source node, on the processor or into a GL page. Both paths share
 * the level's output domain and the tile code: the page path renders the whole domain into a float
 * bitmap through RenderTile, then gives that bitmap to the bitmap loader's GL path.
 */
#include <Letterloom/TXNBCachedMipmapLevel.h>

#include <Letterloom/TXCachedMipmapLevel.h>

#include <kernwell/KWBitmap.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/core/NBPage.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/region/NBTransform.h>

#include <algorithm>

namespace {

NBRect domainOf(const TXCachedMipmapLevel& level)
{
    const KWRect<int>& d = level.getOutDOD();
    // Converts origin and size to half-open corners: origin -3 with width 16 gives x0 = -3 and x1
    // = 13.
    return NBRect{d.x, d.y, d.x + d.width, d.y + d.height};
}

} // namespace

TXNBCachedMipmapLevel::TXNBCachedMipmapLevel(std::shared_ptr<TXCachedMipmapLevel> l, int index)
    : NBMipmapLevel(index), level(std::move(l))
{
}

TXNBCachedMipmapLevel::~TXNBCachedMipmapLevel() = default;

NBRect TXNBCachedMipmapLevel::GetDOD(NBRenderer*, int input, NBRect)
{
    if (input != 0 || !level)
        return NBRectNull();
    return domainOf(*level);
}

NBRect TXNBCachedMipmapLevel::GetROI(NBRenderer*, int, NBRect)
{
    return NBRectNull();
}

NBTransform* TXNBCachedMipmapLevel::GetTransform() const
{
    return new NBTransform();
}

int TXNBCachedMipmapLevel::RenderTile(NBTile* tile)
{
    if (!tile || !tile->output)
        return -1;
    // Cleared before anything else, so pixels outside the domain, or a level without an image,
    // come out transparent.
    for (int y = tile->rect.y0; y < tile->rect.y1; ++y)
        std::fill(tile->OutputRow(y), tile->OutputRow(y) + tile->rect.Width(), NBVec4f{0.0f, 0.0f, 0.0f, 0.0f});
    std::shared_ptr<KWBitmap> image = level ? level->getImage() : nullptr;
    if (!image)
        return 0;
    const NBRect domain = domainOf(*level);
    const int channels = image->getPixelFormat().getBytesPerPixel();
    const int x0 = std::max(tile->rect.x0, domain.x0), x1 = std::min(tile->rect.x1, domain.x1);
    const int y0 = std::max(tile->rect.y0, domain.y0), y1 = std::min(tile->rect.y1, domain.y1);
    const int width = image->getWidth(), height = image->getHeight();
    for (int y = y0; y < y1; ++y) {
        const int row = y - domain.y0;
        if (row >= height)
            break;
        const unsigned char* in = image->getRowAddress(row);
        // Shifted back by the tile's left edge so that out can be indexed with the absolute x.
        NBVec4f* out = tile->OutputRow(y) - tile->rect.x0;
        for (int x = x0; x < x1; ++x) {
            const int col = x - domain.x0;
            if (col >= width)
                break;
            // Coverage is the last byte of the pixel, which makes one expression serve both
            // layouts: offset 0 with one channel, offset 3 with four.
            const float v = in[col * channels + channels - 1] / 255.0f;
            out[x] = channels == 1 ? NBVec4f{0.0f, 0.0f, 0.0f, v} : NBVec4f{v, v, v, v};
        }
    }
    return 0;
}

int TXNBCachedMipmapLevel::RenderPage(NBPage* page)
{
    if (!page || !level)
        return -1;
    std::shared_ptr<KWBitmap> image = level->getImage();
    if (!image)
        return 0; // transparent
    const NBGLPath* path = NBFindGLPath("NBBitmapLoader");
    // The page is drawn by another node class's GL path, so rendering fails when that path is not
    // registered.
    if (!path || !path->renderPage)
        return -1;
    const NBRect domain = domainOf(*level);
    NBRef<NBBitmap> floats = NBMakeRef<NBBitmap>(domain, kNBFormatRGBAFloat);
    NBTile tile;
    tile.rect = domain;
    tile.output = static_cast<NBVec4f*>(floats->GetData());
    // The stride is counted in pixels, hence the division of the row's bytes by the pixel size.
    tile.outputStride = static_cast<int>(floats->GetRowBytes() / sizeof(NBVec4f));
    tile.renderer = page->renderer;
    RenderTile(&tile);
    NBRef<NBBitmapLoader> source = NBMakeRef<NBBitmapLoader>(floats.get(), false);
    return path->renderPage(*source, page);
}
