/*
 * Builds a normalised one-dimensional windowed sinc for a sampling scale and applies it along
 * rows, then along columns. The scale fixes the radius, and the radius fixes the number of
 * weights, the growth of the domain and the size of the filtered output, so these agree with one
 * another.
 */
#include <Letterloom/TXMipmapPrefilter.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double sinc(double x)
{
    // The quotient would be 0 / 0 at zero; its limit there is 1.
    if (std::abs(x) < 1e-12)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

} // namespace

std::shared_ptr<const TXMipmapPrefilter> TXMipmapPrefilter::make(double samplingScale)
{
    return std::shared_ptr<const TXMipmapPrefilter>(new TXMipmapPrefilter(samplingScale));
}

TXMipmapPrefilter::TXMipmapPrefilter(double samplingScale)
{
    // Infinity and NaN are replaced by 1 before the clamp could see them.
    _scale = std::isfinite(samplingScale) ? std::clamp(samplingScale, 1.0, 16.0) : 1.0;
    _radius = std::max(1, static_cast<int>(std::ceil(2.0 * _scale)) - 1);
    // The window reaches zero one tap beyond the radius. For scale 2 the radius is 3 and the
    // window 4, and the normalised weights from the centre outwards are about 0.495, 0.284, 0 and
    // -0.032.
    const double window = _radius + 1.0;
    _weights.resize(static_cast<std::size_t>(2 * _radius + 1));
    double sum = 0.0;
    for (int t = -_radius; t <= _radius; ++t) {
        const double w = sinc(t / _scale) * sinc(t / window);
        _weights[static_cast<std::size_t>(t + _radius)] = static_cast<float>(w);
        sum += w;
    }
    for (float& w : _weights)
        w = static_cast<float>(w / sum);
}

KWRect<int> TXMipmapPrefilter::domain(const KWRect<int>& source) const
{
    return KWRect<int>(source.x - _radius, source.y - _radius, source.width + 2 * _radius,
                       source.height + 2 * _radius);
}

void TXMipmapPrefilter::apply(const float* source, int width, int height, std::vector<float>& out) const
{
    const int r = _radius;
    const int ow = width + 2 * r, oh = height + 2 * r;
    // The output is resized and zeroed before the source is read, so source must not point into
    // out. The column pass relies on the zeros because it accumulates.
    out.assign(static_cast<std::size_t>(std::max(ow, 0)) * static_cast<std::size_t>(std::max(oh, 0)), 0.0f);
    if (!source || width <= 0 || height <= 0)
        return;
    // Rows first into a buffer of the output's width and the source's
    // height, then columns.
    std::vector<float> rows(static_cast<std::size_t>(ow) * static_cast<std::size_t>(height), 0.0f);
    for (int y = 0; y < height; ++y) {
        const float* in = source + static_cast<std::size_t>(y) * width;
        float* line = rows.data() + static_cast<std::size_t>(y) * ow;
        for (int x = 0; x < ow; ++x) {
            // Output column x sits over source column x − r.
            float acc = 0.0f;
            for (int t = -r; t <= r; ++t) {
                // With radius 1, output column 0 reaches source column 0 through tap -1 alone; its
                // other taps fall outside and add nothing.
                const int sx = x - r - t;
                if (sx >= 0 && sx < width)
                    acc += _weights[static_cast<std::size_t>(t + r)] * in[sx];
            }
            line[x] = acc;
        }
    }
    for (int y = 0; y < oh; ++y) {
        float* line = out.data() + static_cast<std::size_t>(y) * ow;
        for (int t = -r; t <= r; ++t) {
            const int sy = y - r - t;
            if (sy < 0 || sy >= height)
                continue;
            const float w = _weights[static_cast<std::size_t>(t + r)];
            const float* in = rows.data() + static_cast<std::size_t>(sy) * ow;
            for (int x = 0; x < ow; ++x)
                line[x] += w * in[x];
        }
    }
}
