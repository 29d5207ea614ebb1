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

namespace {

// The vectors below never cross a library boundary, so how a processor
// without AVX passes them does not matter.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Two pixels (eight floats) as one vector; on processors with AVX the hot
// loops are compiled a second time for 256-bit registers.
typedef float GaussV8 __attribute__((vector_size(32)));
// Clones are chosen by a resolver that runs while the program is loaded,
// before a sanitizer's run time is ready, so sanitized builds keep one. GCC
// names its sanitizers in macros; clang answers __has_feature instead.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define NB_GAUSS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__) || defined(NB_GAUSS_SANITIZED)
#define NB_GAUSS_CLONES
#else
#define NB_GAUSS_CLONES __attribute__((target_clones("avx2", "default")))
#endif
typedef float GaussV4 __attribute__((vector_size(16)));

// Loads and stores through memcpy, written in place: a helper function
// returning a 256-bit vector would have to be compiled for AVX as well.
#define NB_GAUSS_LOAD(v, p) std::memcpy(&(v), (p), sizeof(v))
#define NB_GAUSS_STORE(p, v) std::memcpy((p), &(v), sizeof(v))

// Along x: `rows` rows of `w` output pixels; source row j starts r pixels
// left of its first output pixel.
NB_GAUSS_CLONES
void gaussRows(const float* src, long srcStride, float* dst, long dstStride, int rows, int w, const float* wk, int r)
{
    for (int j = 0; j < rows; ++j) {
        const float* s = src + static_cast<long>(j) * srcStride * 4 + 4L * r;
        float* d = dst + static_cast<long>(j) * dstStride * 4;
        int i = 0;
        for (; i + 2 <= w; i += 2) {
            const float* c = s + 4L * i;
            GaussV8 acc, lo, hi;
            NB_GAUSS_LOAD(acc, c);
            acc *= wk[0];
            for (int k = 1; k <= r; ++k) {
                NB_GAUSS_LOAD(lo, c - 4L * k);
                NB_GAUSS_LOAD(hi, c + 4L * k);
                acc += (lo + hi) * wk[k];
            }
            NB_GAUSS_STORE(d + 4L * i, acc);
        }
        for (; i < w; ++i) {
            const float* c = s + 4L * i;
            GaussV4 acc, lo, hi;
            NB_GAUSS_LOAD(acc, c);
            acc *= wk[0];
            for (int k = 1; k <= r; ++k) {
                NB_GAUSS_LOAD(lo, c - 4L * k);
                NB_GAUSS_LOAD(hi, c + 4L * k);
                acc += (lo + hi) * wk[k];
            }
            NB_GAUSS_STORE(d + 4L * i, acc);
        }
    }
}

// Along y: output row j mixes source rows j .. j + 2r (row j + r at the
// centre), in strips of columns that stay in the first-level cache.
NB_GAUSS_CLONES
void gaussColumns(const float* src, long srcStride, float* dst, long dstStride, int rows, int w, const float* wk, int r)
{
    constexpr int kStrip = 64;
    for (int x0 = 0; x0 < w; x0 += kStrip) {
        const int x1 = std::min(w, x0 + kStrip);
        for (int j = 0; j < rows; ++j) {
            const float* c = src + static_cast<long>(j + r) * srcStride * 4;
            float* d = dst + static_cast<long>(j) * dstStride * 4;
            int i = x0;
            for (; i + 2 <= x1; i += 2) {
                GaussV8 acc, lo, hi;
                NB_GAUSS_LOAD(acc, c + 4L * i);
                acc *= wk[0];
                for (int k = 1; k <= r; ++k) {
                    NB_GAUSS_LOAD(lo, c + 4L * i - static_cast<long>(k) * srcStride * 4);
                    NB_GAUSS_LOAD(hi, c + 4L * i + static_cast<long>(k) * srcStride * 4);
                    acc += (lo + hi) * wk[k];
                }
                NB_GAUSS_STORE(d + 4L * i, acc);
            }
            for (; i < x1; ++i) {
                GaussV4 acc, lo, hi;
                NB_GAUSS_LOAD(acc, c + 4L * i);
                acc *= wk[0];
                for (int k = 1; k <= r; ++k) {
                    NB_GAUSS_LOAD(lo, c + 4L * i - static_cast<long>(k) * srcStride * 4);
                    NB_GAUSS_LOAD(hi, c + 4L * i + static_cast<long>(k) * srcStride * 4);
                    acc += (lo + hi) * wk[k];
                }
                NB_GAUSS_STORE(d + 4L * i, acc);
            }
        }
    }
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
    const int w = r.x1 - r.x0;
    const int h = r.y1 - r.y0;
    const int ah = area.y1 - area.y0;
    // Read the input in place when it holds the whole grown area.
    const NBVec4f* src;
    long srcStride;
    if (t.input[input] && NBRectContains(t.inputRect[input], area)) {
        src = t.input[input] + static_cast<long>(area.y0 - r.y0) * t.inputStride[input] + (area.x0 - r.x0);
        srcStride = t.inputStride[input];
    } else {
        NBVec4f* copy = scratch(tlsSource, NBRectArea(area));
        gather(t, input, area, copy);
        src = copy;
        srcStride = area.x1 - area.x0;
    }
    // Rows of the middle buffer are padded so that the rows one column
    // reads do not all fall into the same cache set.
    const int midStride = w + 3;
    NBVec4f* mid = scratch(tlsMiddle, static_cast<long long>(midStride) * ah);
    gaussRows(reinterpret_cast<const float*>(src), srcStride, reinterpret_cast<float*>(mid), midStride, ah, w,
              wx.data() + rx, rx);
    gaussColumns(reinterpret_cast<const float*>(mid), midStride, reinterpret_cast<float*>(out), stride, h, w,
                 wy.data() + ry, ry);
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
