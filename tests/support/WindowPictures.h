#pragma once

// Grabs of a window (ui::Image, 8-bit RGBA rows at the window's backing
// scale) as bitmaps for the golden comparison, whole or in part.

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWPixelFormat.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <algorithm>
#include <memory>

namespace plexa::test {

/// The part [x0, x1) x [y0, y1) of a grab, clipped to it (at least one
/// pixel each way).
inline std::shared_ptr<KWBitmap> crop(const ui::Image& image, int x0, int y0, int x1, int y1)
{
    x0 = std::max(0, x0), y0 = std::max(0, y0);
    x1 = std::min(image.pixelWidth(), x1), y1 = std::min(image.pixelHeight(), y1);
    auto out = std::make_shared<KWBitmap>(std::max(1, x1 - x0), std::max(1, y1 - y0), KWPixelFormat::kRGBA8,
                                          KWColorSpaceCache::sRGB());
    for (int y = y0; y < y1; ++y)
        std::copy_n(image.row(y) + 4 * x0, 4 * (x1 - x0), out->getRowAddress(y - y0));
    return out;
}

/// A whole grab.
inline std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& image)
{
    return crop(image, 0, 0, image.pixelWidth(), image.pixelHeight());
}

/// The part of a grab a view covers, clipped to `within` (window points;
/// the grab at backing scale 1).
inline std::shared_ptr<KWBitmap> cropTo(const ui::Image& image, const ui::View& view, const ui::Rect& within)
{
    const ui::Rect area = view.convertRectToWindow(view.bounds()).intersection(within);
    return crop(image, int(area.minX()), int(area.minY()), int(area.maxX()), int(area.maxY()));
}

} // namespace plexa::test
