/*
 * Computes soft-edge falloff profiles and bakes them into sample arrays and square corner
 * textures. Everything rests on eval, which maps a distance d to coverage between full at 0 and
 * none at r. The array samples it along one line, while the bitmaps multiply a column value by a
 * row value. Both keep a one-sample margin beyond either end of the ramp, which is where the - 2
 * and - 3 in the index arithmetic come from.
 */
#include <nimbrel/fx/NBEdgeKernel.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

void NBEdgeKernel::check(int kernel)
{
    if (kernel < linear || kernel > smoothStep)
        throw KWIllegalArgumentException("unknown edge kernel");
}

double NBEdgeKernel::eval(double d, double r, int kernel)
{
    // These two tests pin the ends for every kernel, so the cases below see only 0 < d < r.
    if (d <= 0.0)
        return 1.0;
    if (d >= r)
        return 0.0;
    const double pi = std::numbers::pi;
    switch (kernel) {
    case linear:
        return d < 0.5 ? 1.0 : (d > 1.5 ? 0.0 : 1.5 - d);
    // Subtracting the value at r and rescaling makes the bell reach exactly 1 at d = 0 and 0 at d
    // = r, with no step at the rim.
    case gaussian: {
        const double c = std::exp(-1.5 * r * r);
        return (std::exp(-1.5 * d * d) - c) / (1.0 - c);
    }
    case sine:
        return d >= 2.0 ? 0.0 : (std::cos(d * pi / 2.0) + 1.0) / 2.0;
    // Centred on half the radius: at d = r / 2, y is 0 and erfc(0) is 1, so the result is 0.5.
    case erfc_filter: {
        const double h = r / 2.0, c = std::erfc(1.5 * h), y = d - h;
        if (y <= -h)
            return 1.0;
        if (y >= h)
            return 0.0;
        return (std::erfc(1.5 * y) - c) / (2.0 * (1.0 - c));
    }
    case inverseSine:
        return d >= 2.0 ? 0.0 : std::sin(d * -0.96875 * pi * 0.25) + 1.0;
    case inverseSineMirrored: {
        if (d >= 2.0)
            return 0.0;
        const double g = static_cast<float>(2.0 - d);
        return std::sin(g * 0.96875 * pi * 0.25);
    }
    case smoothStep: {
        const double t = (2.0 - d) / 2.0, a = std::pow(t, 1.5), b = std::pow(1.0 - t, 1.5);
        return (1.0 - t / 2.0) * (a - t) + t + (0.5 + t / 2.0) * (1.0 - b - t);
    }
    default:
        throw KWIllegalArgumentException("unknown edge kernel");
    }
}

NBRef<NBArray<float>> NBEdgeKernel::createArray(int n, int kernel)
{
    check(kernel);
    // Zero asks for the default resolution. Three samples would make the divisor n - 3 below
    // zero-valued, hence the minimum of four.
    if (n == 0)
        n = kDefaultResolution;
    if (n <= 3)
        throw KWIllegalArgumentException("edge profile needs more than 3 samples");
    std::vector<float> v(static_cast<std::size_t>(n));
    // Samples rise from none to full. For n = 5 the distances are 3, 2, 1, 0 and -1, so the first
    // two are 0 and the last two 1.
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<float>(eval((n - 2 - i) * 2.0 / (n - 3), 2.0, kernel));
    return NBMakeRef<NBArray<float>>(std::move(v));
}

double NBEdgeKernel::evalTexel(int row, int column, int N, double R, int kernel)
{
    // Spacing between texels: column 1 lies at distance R and column N - 2 at 0, and rows
    // likewise. The product rounds off the corner.
    const double s = R / (N - 3);
    return eval((N - 2 - column) * s, R, kernel) * eval((N - 2 - row) * s, R, kernel);
}

unsigned char NBEdgeKernel::evalTexel8(int row, int column, int N, double R, int kernel)
{
    // Rounds to nearest; the tiny extra term lifts halves that floating point left a hair short. A
    // value of 0.5 gives 127.5 + 0.5, so 128.
    const double v = std::floor(evalTexel(row, column, N, R, kernel) * 255.0 + 0.5 + 1e-7);
    return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
}

void NBEdgeKernel::evalBitmap(unsigned char* texels, std::size_t rowBytes, int channels, int N, double R, int kernel)
{
    check(kernel);
    for (int r = 0; r < N; ++r) {
        unsigned char* row = texels + static_cast<std::size_t>(r) * rowBytes;
        for (int c = 0; c < N; ++c) {
            const unsigned char v = evalTexel8(r, c, N, R, kernel);
            unsigned char* texel = row + static_cast<std::size_t>(c) * static_cast<std::size_t>(channels);
            std::fill(texel, texel + channels, v);
        }
    }
}

void NBEdgeKernel::evalBitmap(float* texels, std::size_t rowBytes, int N, double R, int kernel)
{
    check(kernel);
    for (int r = 0; r < N; ++r) {
        // rowBytes counts bytes, so the row is found through a byte pointer before going back to
        // floats.
        unsigned char* start = reinterpret_cast<unsigned char*>(texels) + static_cast<std::size_t>(r) * rowBytes;
        float* row = reinterpret_cast<float*>(start);
        for (int c = 0; c < N; ++c) {
            const float v = static_cast<float>(std::clamp(evalTexel(r, c, N, R, kernel), 0.0, 1.0));
            float* p = row + 4 * c;
            p[0] = p[1] = p[2] = p[3] = v;
        }
    }
}

NBRef<NBBitmap> NBEdgeKernel::createNimbrelBitmap(bool floats, int kernel, int N, double R)
{
    check(kernel);
    NBRef<NBBitmap> b = NBMakeRef<NBBitmap>(NBRectMake4i(0, 0, N, N), floats ? kNBFormatRGBAFloat : kNBFormatRGBA8);
    if (floats)
        evalBitmap(static_cast<float*>(b->GetData()), b->GetRowBytes(), N, R, kernel);
    else
        evalBitmap(static_cast<unsigned char*>(b->GetData()), b->GetRowBytes(), 4, N, R, kernel);
    return b;
}
