#include "NBGaussian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nbgauss {

int reach(float sigma)
{
    if (!(sigma >= 0.01f))
        return 0;
    return static_cast<int>(std::ceil(3.0f * std::min(sigma, 10000.0f)));
}

std::vector<float> weights(float sigma)
{
    const int r = reach(sigma);
    std::vector<float> w(static_cast<std::size_t>(2 * r + 1), 1.0f);
    if (r == 0)
        return w;
    double sum = 0.0;
    std::vector<double> d(w.size());
    for (int k = -r; k <= r; ++k) {
        d[static_cast<std::size_t>(k + r)] = std::exp(-0.5 * k * k / (static_cast<double>(sigma) * sigma));
        sum += d[static_cast<std::size_t>(k + r)];
    }
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = static_cast<float>(d[i] / sum);
    return w;
}

namespace {

// The input over `area` copied into `dst` (area.w pixels a row), transparent
// outside the region held.
void gather(const NBTile& t, int input, NBRect area, NBVec4f* dst)
{
    const int w = area.x1 - area.x0;
    const NBRect held = t.input[input] ? t.inputRect[input] : NBRectNull();
    for (int y = area.y0; y < area.y1; ++y) {
        NBVec4f* row = dst + static_cast<long>(y - area.y0) * w;
        const int x0 = std::max(area.x0, held.x0);
        const int x1 = std::min(area.x1, held.x1);
        if (y < held.y0 || y >= held.y1 || x0 >= x1) {
            std::memset(static_cast<void*>(row), 0, sizeof(NBVec4f) * static_cast<std::size_t>(w));
            continue;
        }
        std::memset(static_cast<void*>(row), 0, sizeof(NBVec4f) * static_cast<std::size_t>(x0 - area.x0));
        std::memcpy(static_cast<void*>(row + (x0 - area.x0)),
                    t.input[input] + static_cast<long>(y - t.rect.y0) * t.inputStride[input] + (x0 - t.rect.x0),
                    sizeof(NBVec4f) * static_cast<std::size_t>(x1 - x0));
        std::memset(static_cast<void*>(row + (x1 - area.x0)), 0, sizeof(NBVec4f) * static_cast<std::size_t>(area.x1 - x1));
    }
}

thread_local std::vector<NBVec4f> tlsSource;
thread_local std::vector<NBVec4f> tlsMiddle;

NBVec4f* scratch(std::vector<NBVec4f>& v, long long n)
{
    if (static_cast<long long>(v.size()) < n)
        v.resize(static_cast<std::size_t>(n));
    return v.data();
}

} // namespace

void blur(const NBTile& t, int input, float sx, float sy, NBVec4f* out, int stride)
{
    const NBRect r = t.rect;
    const int rx = reach(sx);
    const int ry = reach(sy);
    const std::vector<float> wx = weights(sx);
    const std::vector<float> wy = weights(sy);
    const NBRect area{r.x0 - rx, r.y0 - ry, r.x1 + rx, r.y1 + ry};
    const int aw = area.x1 - area.x0;
    const int ah = area.y1 - area.y0;
    const int w = r.x1 - r.x0;
    NBVec4f* src = scratch(tlsSource, static_cast<long long>(aw) * ah);
    gather(t, input, area, src);
    // Along x: every row of the grown area, the tile's columns.
    NBVec4f* mid = scratch(tlsMiddle, static_cast<long long>(w) * ah);
    const int nx = 2 * rx + 1;
    for (int j = 0; j < ah; ++j) {
        const float* s = reinterpret_cast<const float*>(src + static_cast<long>(j) * aw);
        float* m = reinterpret_cast<float*>(mid + static_cast<long>(j) * w);
        for (int i = 0; i < w; ++i) {
            float a0 = 0, a1 = 0, a2 = 0, a3 = 0;
            const float* p = s + 4 * i;
            for (int k = 0; k < nx; ++k) {
                const float c = wx[static_cast<std::size_t>(k)];
                a0 += c * p[4 * k];
                a1 += c * p[4 * k + 1];
                a2 += c * p[4 * k + 2];
                a3 += c * p[4 * k + 3];
            }
            m[4 * i] = a0;
            m[4 * i + 1] = a1;
            m[4 * i + 2] = a2;
            m[4 * i + 3] = a3;
        }
    }
    // Along y: rows of the tile.
    const int ny = 2 * ry + 1;
    for (int j = 0; j < r.y1 - r.y0; ++j) {
        float* o = reinterpret_cast<float*>(out + static_cast<long>(j) * stride);
        std::memset(o, 0, sizeof(float) * 4 * static_cast<std::size_t>(w));
        for (int k = 0; k < ny; ++k) {
            const float c = wy[static_cast<std::size_t>(k)];
            const float* m = reinterpret_cast<const float*>(mid + static_cast<long>(j + k) * w);
            for (int i = 0; i < 4 * w; ++i)
                o[i] += c * m[i];
        }
    }
}

void minMax(const NBTile& t, int input, int rx, int ry, bool max, NBVec4f* out, int stride)
{
    const NBRect r = t.rect;
    rx = std::max(rx, 0);
    ry = std::max(ry, 0);
    const NBRect area{r.x0 - rx, r.y0 - ry, r.x1 + rx, r.y1 + ry};
    const int aw = area.x1 - area.x0;
    const int ah = area.y1 - area.y0;
    const int w = r.x1 - r.x0;
    NBVec4f* src = scratch(tlsSource, static_cast<long long>(aw) * ah);
    gather(t, input, area, src);
    NBVec4f* mid = scratch(tlsMiddle, static_cast<long long>(w) * ah);
    auto pick = [max](float a, float b) { return max ? std::max(a, b) : std::min(a, b); };
    for (int j = 0; j < ah; ++j)
        for (int i = 0; i < w; ++i) {
            NBVec4f acc = src[static_cast<long>(j) * aw + i];
            for (int k = 1; k <= 2 * rx; ++k) {
                const NBVec4f& p = src[static_cast<long>(j) * aw + i + k];
                acc = NBVec4f{pick(acc.x, p.x), pick(acc.y, p.y), pick(acc.z, p.z), pick(acc.w, p.w)};
            }
            mid[static_cast<long>(j) * w + i] = acc;
        }
    for (int j = 0; j < r.y1 - r.y0; ++j)
        for (int i = 0; i < w; ++i) {
            NBVec4f acc = mid[static_cast<long>(j) * w + i];
            for (int k = 1; k <= 2 * ry; ++k) {
                const NBVec4f& p = mid[static_cast<long>(j + k) * w + i];
                acc = NBVec4f{pick(acc.x, p.x), pick(acc.y, p.y), pick(acc.z, p.z), pick(acc.w, p.w)};
            }
            out[static_cast<long>(j) * stride + i] = acc;
        }
}

} // namespace nbgauss
