#pragma once

// A generator that strokes the masks of its own object, read through the
// host's path API alone: for every path, the points at 32 steps of the
// parameter per vertex joined by one-pixel lines, opaque white on
// transparent black. The origin of the object's space is the bitmap's
// middle. Built into the in-process generator bundle and, as a service,
// into the out-of-process one, so that both draw from the same calls.

#include <extenda/FxPlugIn.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace pathoutline {

/// Sets pixel (x, y) of an 8-bit or 32-bit float bitmap, alpha first.
inline void plot(FxBitmap& bitmap, long x, long y)
{
    const FxImageInfo& info = bitmap.info();
    if (x < 0 || y < 0 || x >= info.width || y >= info.height)
        return;
    auto* row = static_cast<std::uint8_t*>(bitmap.data) + y * bitmap.rowBytes;
    if (info.depth == FxImageInfo::kDepth32Float) {
        auto* p = reinterpret_cast<float*>(row) + 4 * x;
        p[0] = p[1] = p[2] = p[3] = 1.0f;
    } else {
        std::memset(row + 4 * x, 255, 4);
    }
}

inline void line(FxBitmap& bitmap, double x0, double y0, double x1, double y1)
{
    const double steps = std::ceil(std::fmax(std::fabs(x1 - x0), std::fabs(y1 - y0)));
    const long n = std::isfinite(steps) ? static_cast<long>(std::fmin(steps, 1 << 16)) : 0;
    for (long i = 0; i <= n; ++i) {
        const double u = n ? double(i) / double(n) : 0.0;
        plot(bitmap, std::lround(x0 + u * (x1 - x0)), std::lround(y0 + u * (y1 - y0)));
    }
}

class PathOutline : public FxGenerator {
public:
    using FxGenerator::FxGenerator;
    static constexpr int kStepsPerVertex = 32;

    bool renderOutput(FxImage* output, const FxRenderInfo& info) override
    {
        auto* paths = fxAPI<FxPathAPI>(apiManager());
        auto* paths2 = fxAPI<FxPathAPI_v2>(apiManager());
        if (!output || output->kind() != FxImage::kBitmap || !paths || !paths2)
            return false;
        const FxImageInfo& image = output->info();
        if (image.depth != FxImageInfo::kDepth8 && image.depth != FxImageInfo::kDepth32Float)
            return false;
        auto& bitmap = *static_cast<FxBitmap*>(output);
        const std::size_t rowSize = std::size_t(image.width) * (image.depth == FxImageInfo::kDepth8 ? 4 : 16);
        for (std::int32_t y = 0; y < image.height; ++y)
            std::memset(static_cast<std::uint8_t*>(bitmap.data) + y * bitmap.rowBytes, 0, rowSize);
        const double cx = image.width / 2.0, cy = image.height / 2.0;
        const std::uint32_t count = paths->numberOfPathsAtTime(info.time.frame);
        for (std::uint32_t i = 0; i < count; ++i) {
            FxPathID path = 0;
            std::uint32_t vertices = 0;
            if (!paths2->pathID(&path, i, nullptr) ||
                !paths2->numberOfVertices(&vertices, path, info.time, nullptr) || vertices == 0)
                continue;
            const bool open = paths->isPathOpenAtTime(path, info.time.frame, nullptr);
            const int steps = kStepsPerVertex * int(vertices < 4096 ? vertices : 4096);
            const int last = open ? steps - kStepsPerVertex : steps;
            FxPoint2D previous{};
            for (int s = 0; s <= last; ++s) {
                FxPoint2D p{};
                if (!paths2->pointAtPercentageOfParameter(&p, double(s) / steps, path, info.time, nullptr))
                    break;
                p = {cx + p.x * info.scaleX, cy + p.y * info.scaleY};
                if (s > 0)
                    line(bitmap, previous.x, previous.y, p.x, p.y);
                previous = p;
            }
        }
        return true;
    }
};

} // namespace pathoutline
