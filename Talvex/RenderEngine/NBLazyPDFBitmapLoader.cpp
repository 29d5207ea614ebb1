/*
 * Draws a resolution-independent page into a bitmap on the first request for pixels and serves
 * tiles and GL pages from it. RenderTile, RenderPage and RenderPDF all go through rasterise under
 * the lock; it takes the domain from GetDOD, shrinks it to the size limit, asks the element for
 * the page and installs the result with fillPlaceHolder. The full domain stays in _region while
 * the bitmap has its own rectangle, and the difference between the two tells the render methods
 * whether to read the pixels scaled. The PDF size and pixel transform have to be set before the
 * first request, because a finished drawing is not repeated.
 */
#include <Talvex/RenderEngine/NBLazyPDFBitmapLoader.h>

#include <Talvex/CompositorObject/QVImageElement.h>

#include <kernwell/KWBitmap.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/core/NBPage.h>
#include <nimbrel/core/NBTile.h>
#include <pictora/RSNimbrel.h>

#include <algorithm>
#include <cmath>
#include <vector>

NBLazyPDFBitmapLoader::NBLazyPDFBitmapLoader(QVImageElement* element, const QVRenderParams& params,
                                             const KWColorSpaceHandle& colorSpace)
    : NBBitmapLoader(nullptr, true), _element(element), _params(params), _colorSpace(colorSpace)
{
    // The placeholder: the page as the element gives it at its own size
    // (no size asked, the identity transform), held with an empty rectangle
    // until a renderer asks for pixels.
    if (_element) {
        QVRenderParams placeholder = _params;
        placeholder.setWidth(0);
        placeholder.setHeight(0);
        placeholder.setImageType(1);
        placeholder.setImageRequest(true);
        placeholder.clearHashes();
        std::int32_t value = 0;
        std::shared_ptr<KWBitmap> page =
            _element->getResIndependentNimbrel(placeholder, _colorSpace, KWMatrix44Tmpl<double>(), value);
        const NBFormat format = page ? RSNimbrel::makeFormat(page->getChannelOrder()) : kNBFormatNone;
        // A missing page or a channel order without a graph format leaves the loader with no
        // bitmap at all, which the render methods treat like the empty placeholder.
        if (format != kNBFormatNone) {
            NBRef<NBBitmap> empty =
                NBMakeRef<NBBitmap>(page->getData(), page->getBytesPerRow(), NBRect{0, 0, 0, 0}, format);
            empty->SetStorage(page);
            _page = page;
            SetBitmap(empty.get());
        }
    }
    _needsRender = true;
}

NBLazyPDFBitmapLoader::~NBLazyPDFBitmapLoader() = default;

namespace {

bool isEmpty(const NBRect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

} // namespace

void NBLazyPDFBitmapLoader::setPDFSize(int width, int height)
{
    // Halves are rounded up, so an odd side grows by one: 5 by 4 gives (-3, -2, 3, 2), six units
    // wide and four high.
    const std::int32_t w = (width + 1) >> 1, h = (height + 1) >> 1;
    _pdfRect = {-w, -h, w, h};
}

void NBLazyPDFBitmapLoader::limitRegion(NBRect& region, double& sx, double& sy, int limit)
{
    sx = sy = 1.0;
    const int width = region.x1 - region.x0, height = region.y1 - region.y0;
    if (width <= limit && height <= limit)
        return;
    // Each axis has its own factor, so the proportions may change: 4000 by 1000 with a limit of
    // 2000 gives sx 0.5 and sy 1.0. The min keeps the side that already fits from being enlarged.
    sx = std::min(1.0, static_cast<double>(limit) / width);
    sy = std::min(1.0, static_cast<double>(limit) / height);
    region.x0 = static_cast<int>(std::trunc(region.x0 * sx));
    region.x1 = static_cast<int>(std::trunc(region.x1 * sx));
    region.y0 = static_cast<int>(std::trunc(region.y0 * sy));
    region.y1 = static_cast<int>(std::trunc(region.y1 * sy));
}

NBRect NBLazyPDFBitmapLoader::GetDOD(NBRenderer*, int input, NBRect)
{
    if (input != 0)
        return NBRectNull();
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    const KWMatrix44Tmpl<double>& m = _pixelTransform;
    for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 of the corner picks left or right and bit 1 bottom or top, so corner 3 is right
        // and top.
        const double x = _pdfRect[corner & 1 ? 2 : 0], y = _pdfRect[corner & 2 ? 3 : 1];
        double w = m[3][0] * x + m[3][1] * y + m[3][3];
        // Written as a negated test so that a NaN divisor is replaced as well as one near zero.
        if (!(std::fabs(w) > 1e-12))
            w = 1.0;
        const double px = (m[0][0] * x + m[0][1] * y + m[0][3]) / w;
        const double py = (m[1][0] * x + m[1][1] * y + m[1][3]) / w;
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
    }
    // Still infinite when no corner gave a usable number, since NaN never wins the comparisons in
    // min and max.
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
        return NBRectNull();
    // Clamped first, because converting a double outside the range of int is undefined.
    auto side = [](double v) { return static_cast<int>(std::clamp(v, -1073741824.0, 1073741824.0)); };
    // The small offset absorbs rounding noise on the lower edges: 2.99999995 becomes 3, not 2, and
    // adds no extra column.
    return NBRect{side(std::floor(minX + 1e-7)), side(std::floor(minY + 1e-7)), side(std::ceil(maxX)),
                  side(std::ceil(maxY))};
}

void NBLazyPDFBitmapLoader::RenderPDF()
{
    std::lock_guard<std::mutex> lock(_lock);
    rasterise();
}

// The caller must hold _lock. The mutex is not recursive, so nothing called from here may take it
// again; GetDOD and fillPlaceHolder do not.
void NBLazyPDFBitmapLoader::rasterise()
{
    if (!_needsRender)
        return;
    NBRect region = GetDOD(nullptr, 0, NBRectNull());
    // Kept before limitRegion shrinks the local copy: RenderTile derives its scale from this full
    // domain and the bitmap's size.
    _region = region;
    // Nothing to draw is an answer, not a failure: it is not asked again.
    if (!_element || region.x1 <= region.x0 || region.y1 <= region.y0) {
        _needsRender = false;
        return;
    }
    const int limit = _params.getDoHighQualityResampling() ? kHighQualityLimit : kLimit;
    KWMatrix44Tmpl<double> m = _pixelTransform;
    double sx = 1.0, sy = 1.0;
    limitRegion(region, sx, sy, limit);
    // Scaling the two output rows applies the factors after the pixel transform, in the loader's
    // pixels.
    for (int column = 0; column < 4; ++column) {
        m[0][column] *= sx;
        m[1][column] *= sy;
    }
    const int width = region.x1 - region.x0, height = region.y1 - region.y0;
    if (width <= 0 || height <= 0) {
        _needsRender = false;
        return;
    }
    // The region's corner becomes the drawing's origin.
    for (int column = 0; column < 4; ++column) {
        // The corner is multiplied by the divisor row, so that after the perspective divide the
        // shift is exactly region.x0 and region.y0. This has to follow the scaling, as the region
        // is already in scaled pixels.
        m[0][column] -= region.x0 * m[3][column];
        m[1][column] -= region.y0 * m[3][column];
    }
    QVRenderParams params = _params;
    params.setWidth(width);
    params.setHeight(height);
    params.setImageType(1);
    params.setImageRequest(true);
    params.clearHashes();
    std::int32_t value = 0;
    std::shared_ptr<KWBitmap> page = _element->getResIndependentNimbrel(params, _colorSpace, m, value);
    ++_rasterCount;
    // The rectangle takes its size from the page received, which need not be the size asked for.
    if (page && page->getWidth() >= 1 && page->getHeight() >= 1 &&
        fillPlaceHolder(page,
                        NBRect{region.x0, region.y0, region.x0 + page->getWidth(), region.y0 + page->getHeight()})) {
        _needsRender = false;
        return;
    }
    // An element without footage has no page to give. A failed drawing is
    // tried again by a later request, a few times at most: a page that
    // never draws must not cost every tile a drawing.
    if (!_element->getFootage() || ++_failedDraws >= kMaxFailedDraws)
        _needsRender = false;
}

// Takes no lock itself; rasterise calls it with the lock held. The format is checked before
// anything is assigned, so a refused bitmap leaves the former pixels in place.
bool NBLazyPDFBitmapLoader::fillPlaceHolder(const std::shared_ptr<KWBitmap>& bitmap, const NBRect& rect)
{
    const NBFormat format = bitmap ? RSNimbrel::makeFormat(bitmap->getChannelOrder()) : kNBFormatNone;
    if (format == kNBFormatNone)
        return false;
    NBRef<NBBitmap> pixels = NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(), rect, format);
    pixels->SetStorage(bitmap);
    _page = bitmap;
    SetBitmap(pixels.get());
    return true;
}

int NBLazyPDFBitmapLoader::getRasterCount() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return _rasterCount;
}

bool NBLazyPDFBitmapLoader::hasPage() const
{
    std::lock_guard<std::mutex> lock(_lock);
    const NBBitmap* bitmap = GetBitmap();
    // The placeholder also sets _page, so only the non-empty rectangle tells a drawn page from it.
    return _page != nullptr && bitmap && !isEmpty(bitmap->GetRect());
}

std::shared_ptr<const KWBitmap> NBLazyPDFBitmapLoader::getPage() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return _page;
}

bool NBLazyPDFBitmapLoader::getNeedsRender() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return _needsRender;
}

int NBLazyPDFBitmapLoader::RenderTile(NBTile* tile)
{
    {
        // The lock covers the drawing only, so that tiles do not wait for each other while they
        // copy pixels.
        std::lock_guard<std::mutex> lock(_lock);
        rasterise();
    }
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return 0;
    NBBitmap* bitmap = GetBitmap();
    if (!bitmap || isEmpty(bitmap->GetRect())) {
        // Without a page (or with the placeholder only) the loader is
        // transparent.
        for (int y = r.y0; y < r.y1; ++y)
            std::fill(tile->OutputRow(y), tile->OutputRow(y) + (r.x1 - r.x0), NBVec4f{0.0f, 0.0f, 0.0f, 0.0f});
        return 0;
    }
    const NBRect b = bitmap->GetRect();
    const int regionW = _region.x1 - _region.x0, regionH = _region.y1 - _region.y0;
    const int bitmapW = b.x1 - b.x0, bitmapH = b.y1 - b.y0;
    // Same size and corner means one drawn pixel for each domain pixel, which the base class can
    // serve directly.
    if (regionW == bitmapW && regionH == bitmapH && b.x0 == _region.x0 && b.y0 == _region.y0)
        return NBBitmapLoader::RenderTile(tile);
    // A page drawn smaller than its domain: each pixel reads the drawn pixel
    // under its centre (rows stored top first).
    const double kx = static_cast<double>(bitmapW) / regionW, ky = static_cast<double>(bitmapH) / regionH;
    std::vector<NBVec4f> row(static_cast<std::size_t>(bitmapW));
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = tile->OutputRow(y);
        const int by = static_cast<int>(std::floor((y - _region.y0 + 0.5) * ky));
        if (y < _region.y0 || y >= _region.y1 || by < 0 || by >= bitmapH) {
            std::fill(out, out + (r.x1 - r.x0), NBVec4f{0.0f, 0.0f, 0.0f, 0.0f});
            continue;
        }
        // by counts from the bottom while the rows are stored from the top, so by 0 reads the last
        // stored row.
        const int stored = b.y0 + (bitmapH - 1 - by);
        bitmap->ReadTile(NBRect{b.x0, stored, b.x1, stored + 1}, row.data(), bitmapW);
        for (int x = r.x0; x < r.x1; ++x) {
            const int bx = static_cast<int>(std::floor((x - _region.x0 + 0.5) * kx));
            out[x - r.x0] = x < _region.x0 || x >= _region.x1 || bx < 0 || bx >= bitmapW
                                ? NBVec4f{0.0f, 0.0f, 0.0f, 0.0f}
                                : row[static_cast<std::size_t>(bx)];
        }
    }
    return 0;
}

int NBLazyPDFBitmapLoader::RenderPage(NBPage* page)
{
    {
        std::lock_guard<std::mutex> lock(_lock);
        rasterise();
    }
    NBBitmap* bitmap = GetBitmap();
    const NBGLPath* path = NBFindGLPath("NBBitmapLoader");
    // Tested before the GL path, so a transparent page succeeds even where no path is registered;
    // with pixels to show, a missing path returns -1.
    if (!bitmap || isEmpty(bitmap->GetRect()))
        return 0; // transparent
    if (!path || !path->renderPage)
        return -1;
    const NBRect b = bitmap->GetRect();
    if (b.x0 == _region.x0 && b.y0 == _region.y0 && b.x1 == _region.x1 && b.y1 == _region.y1)
        return path->renderPage(*this, page);
    // Scaled: the page's part of the domain read as the tile road reads it,
    // uploaded as float pixels.
    const NBRect r = NBRectIntersection(page->rect, _region);
    if (NBRectIsNull(r))
        return 0;
    NBRef<NBBitmap> floats = NBMakeRef<NBBitmap>(r, kNBFormatRGBAFloat);
    NBTile tile;
    tile.rect = r;
    tile.output = static_cast<NBVec4f*>(floats->GetData());
    // The stride counts pixels, not bytes: rows of 1600 bytes with 16-byte pixels give 100.
    tile.outputStride = static_cast<int>(floats->GetRowBytes() / sizeof(NBVec4f));
    tile.renderer = page->renderer;
    // Takes the lock again, which works only because the block above has already released it.
    RenderTile(&tile);
    // A plain loader over the finished pixels goes to the GL path in place of this one, whose own
    // bitmap is still the smaller one. The references keep both alive until the call returns.
    NBRef<NBBitmapLoader> copy = NBMakeRef<NBBitmapLoader>(floats.get(), false);
    const int result = path->renderPage(*copy, page);
    return result;
}
