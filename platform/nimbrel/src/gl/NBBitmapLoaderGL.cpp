// GL side of NBBitmapLoader: the bitmap's pixels uploaded into the page.

#include "NBGLInternal.h"

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/nodes/NBBitmapLoader.h>

#include <cstdint>
#include <vector>

namespace {

int bitmapLoaderPage(NBNode& n, NBPage* page)
{
    auto& loader = static_cast<NBBitmapLoader&>(n);
    NBBitmap* bm = loader.GetBitmap();
    if (!bm)
        return 0;
    const NBRect r = NBRectIntersection(page->rect, bm->GetRect());
    if (NBRectIsNull(r))
        return 0;
    if (!loader.IsFlipped() && bm->GetFormat() == kNBFormatRGBAFloat && bm->GetRowBytes() % sizeof(NBVec4f) == 0 &&
        reinterpret_cast<std::uintptr_t>(bm->GetData()) % alignof(float) == 0) {
        const int stride = static_cast<int>(bm->GetRowBytes() / sizeof(NBVec4f));
        const NBRect b = bm->GetRect();
        nbgl::Upload(page->target.get(), b, static_cast<const NBVec4f*>(bm->GetData()), stride);
        return 0;
    }
    // 8-bit rows go up as they are, a quarter of the bytes of floats, and
    // the GL converts them as it stores them.
    const NBFormat format = bm->GetFormat();
    if (!loader.IsFlipped() && (format == kNBFormatRGBA8 || format == kNBFormatARGB8) && bm->GetRowBytes() % 4 == 0) {
        nbgl::Upload8(page->target.get(), bm->GetRect(), static_cast<const unsigned char*>(bm->GetData()),
                      static_cast<int>(bm->GetRowBytes() / 4), format == kNBFormatARGB8);
        return 0;
    }
    // Other formats and bottom-up rows: through the node's own reader.
    std::vector<NBVec4f> px(static_cast<std::size_t>(NBRectArea(r)));
    NBTile tile;
    tile.rect = r;
    tile.output = px.data();
    tile.outputStride = r.Width();
    tile.renderer = page->renderer;
    if (n.RenderTile(&tile) != 0)
        return -1;
    nbgl::Upload(page->target.get(), r, px.data(), r.Width());
    return 0;
}

const NBGLPathRegistrar nbBitmapLoaderGL("NBBitmapLoader", {.renderPage = &bitmapLoaderPage});

} // namespace
