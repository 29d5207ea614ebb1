#include <Talvex/Library/QVLibThumbnail.h>

#include <kernwell/KWBitmap.h>

#include <algorithm>
#include <cmath>

namespace QVLibThumbnail {

std::pair<std::uint32_t, std::uint32_t> boxSize(std::uint32_t width, std::uint32_t height)
{
    // In integers, so that exact quotients stay exact: the side the scale
    // comes from becomes the box's side, the other one the quotient.
    const auto atLeastOne = [](std::uint64_t n) { return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, n)); };
    if (width == 0 && height == 0)
        return {1, 1};
    if (std::uint64_t(width) * kBoxHeight >= std::uint64_t(height) * kBoxWidth)
        return {kBoxWidth, atLeastOne(std::uint64_t(height) * kBoxWidth / width)};
    return {atLeastOne(std::uint64_t(width) * kBoxHeight / height), kBoxHeight};
}

std::shared_ptr<KWBitmap> scaled(const KWBitmap& source, std::uint32_t width, std::uint32_t height)
{
    const KWPixelFormat format = source.getPixelFormat();
    if (format.isFloat() || format.getBytesPerPixel() != 4 || width == 0 || height == 0 || source.getWidth() <= 0 ||
        source.getHeight() <= 0)
        return nullptr;
    auto out = std::make_shared<KWBitmap>(static_cast<int>(width), static_cast<int>(height),
                                          source.getChannelOrder(), source.getColorSpace(), source.isPremultiplied());
    const auto* in = static_cast<const unsigned char*>(source.getData());
    auto* dst = static_cast<unsigned char*>(out->getData());
    const int sw = source.getWidth(), sh = source.getHeight();
    const double fx = double(sw) / width, fy = double(sh) / height;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            double weight = 0;
            if (fx >= 1 && fy >= 1) {
                // Average the source pixels the target pixel covers.
                const int x0 = static_cast<int>(x * fx), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * fx));
                const int y0 = static_cast<int>(y * fy), y1 = std::max(y0 + 1, static_cast<int>((y + 1) * fy));
                for (int sy = y0; sy < std::min(y1, sh); ++sy)
                    for (int sx = x0; sx < std::min(x1, sw); ++sx) {
                        const unsigned char* p = in + sy * source.getBytesPerRow() + sx * 4;
                        for (int c = 0; c < 4; ++c)
                            sum[c] += p[c];
                        weight += 1;
                    }
            } else {
                // Bilinear between the four nearest source pixels.
                const double sx = std::clamp((x + 0.5) * fx - 0.5, 0.0, double(sw - 1));
                const double sy = std::clamp((y + 0.5) * fy - 0.5, 0.0, double(sh - 1));
                const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
                const int jx = std::min(ix + 1, sw - 1), jy = std::min(iy + 1, sh - 1);
                const double ax = sx - ix, ay = sy - iy;
                const std::pair<int, int> taps[4] = {{ix, iy}, {jx, iy}, {ix, jy}, {jx, jy}};
                const double weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
                for (int t = 0; t < 4; ++t) {
                    const unsigned char* p = in + taps[t].second * source.getBytesPerRow() + taps[t].first * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c] * weights[t];
                    weight += weights[t];
                }
            }
            unsigned char* q = dst + y * out->getBytesPerRow() + x * 4;
            for (int c = 0; c < 4; ++c)
                q[c] = static_cast<unsigned char>(std::lround(weight > 0 ? sum[c] / weight : 0));
        }
    }
    return out;
}

} // namespace QVLibThumbnail
