/*
 * Stretches contrast and convolves images held in caller-owned buffers, and multiplies or squares
 * strided float arrays. The image functions validate their buffers first and return an error
 * before writing anything; the vector functions check nothing. Rows are reached through rowBytes,
 * so padding after the pixels is allowed and left untouched. Both convolutions centre an odd-sized
 * kernel on an offset source position and share the same edge choice, extension or background.
 */
#include <kernwell/KWDSP.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Checks that a row can hold its pixels; the height cannot be checked against the allocation, so
// that stays the caller's duty.
bool usable(const vImage_Buffer* b, std::size_t pixelBytes)
{
    return b && b->data && b->rowBytes >= b->width * pixelBytes;
}

// Needs n of at least 1, because n - 1 would wrap at zero; both convolutions reject empty sources
// first. For n = 4, -2 becomes 0 and 7 becomes 3.
std::size_t clampIndex(std::ptrdiff_t i, std::size_t n)
{
    if (i < 0)
        return 0;
    return std::min(std::size_t(i), n - 1);
}

} // namespace

// Each channel is stretched on its own range. The ranges are complete before the first write and
// each byte is read before it is replaced, so src and dest may be the same buffer.
vImage_Error vImageContrastStretch_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, vImage_Flags flags)
{
    if (!usable(src, 4) || !usable(dest, 4) || src->width != dest->width || src->height != dest->height)
        return kvImageInvalidParameter;
    int lo[4] = {255, 255, 255, 255};
    int hi[4] = {0, 0, 0, 0};
    for (std::size_t y = 0; y < src->height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(src->data) + y * src->rowBytes;
        for (std::size_t x = 0; x < src->width; ++x)
            for (int c = 0; c < 4; ++c) {
                lo[c] = std::min<int>(lo[c], row[x * 4 + std::size_t(c)]);
                hi[c] = std::max<int>(hi[c], row[x * 4 + std::size_t(c)]);
            }
    }
    for (std::size_t y = 0; y < src->height; ++y) {
        const auto* in = static_cast<const std::uint8_t*>(src->data) + y * src->rowBytes;
        auto* out = static_cast<std::uint8_t*>(dest->data) + y * dest->rowBytes;
        for (std::size_t x = 0; x < src->width; ++x)
            for (int c = 0; c < 4; ++c) {
                const int v = in[x * 4 + std::size_t(c)];
                int r = v;
                // A channel with a single value is copied, which also avoids dividing by zero.
                // Channel 0 is alpha.
                if (!(c == 0 && (flags & kvImageLeaveAlphaUnchanged)) && hi[c] > lo[c])
                    r = ((v - lo[c]) * 255 * 2 + (hi[c] - lo[c])) / (2 * (hi[c] - lo[c]));
                out[x * 4 + std::size_t(c)] = std::uint8_t(r);
            }
    }
    return kvImageNoError;
}

// The destination size sets how many pixels are produced, and its pixel (0, 0) is centred on
// (offsetX, offsetY) in the source. Output is written while later pixels still read the source, so
// the buffers must not overlap.
vImage_Error vImageConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void*,
                                     vImagePixelCount offsetX, vImagePixelCount offsetY, const std::int16_t* kernel,
                                     std::uint32_t kh, std::uint32_t kw, std::int32_t divisor,
                                     const std::uint8_t* background, vImage_Flags flags)
{
    // The parity test also rejects a kernel dimension of zero.
    if (!usable(src, 4) || !usable(dest, 4) || !kernel || kh % 2 == 0 || kw % 2 == 0 || divisor == 0 ||
        src->width == 0 || src->height == 0)
        return kvImageInvalidParameter;
    const bool extend = (flags & kvImageEdgeExtend) != 0;
    const bool keepAlpha = (flags & kvImageLeaveAlphaUnchanged) != 0;
    const auto* base = static_cast<const std::uint8_t*>(src->data);
    for (std::size_t y = 0; y < dest->height; ++y) {
        auto* out = static_cast<std::uint8_t*>(dest->data) + y * dest->rowBytes;
        for (std::size_t x = 0; x < dest->width; ++x) {
            const std::ptrdiff_t sx = std::ptrdiff_t(x + offsetX);
            const std::ptrdiff_t sy = std::ptrdiff_t(y + offsetY);
            for (int c = 0; c < 4; ++c) {
                if (c == 0 && keepAlpha) {
                    // The offset may put this position outside the source, so alpha comes from the
                    // nearest edge pixel whatever the edge flag says.
                    out[x * 4] = base[clampIndex(sy, src->height) * src->rowBytes + clampIndex(sx, src->width) * 4];
                    continue;
                }
                std::int64_t sum = 0;
                for (std::uint32_t i = 0; i < kh; ++i)
                    for (std::uint32_t j = 0; j < kw; ++j) {
                        // Signed arithmetic lets positions left of or above the image go negative:
                        // with kw = 3 and sx = 0, px runs -1, 0, 1. The kernel is applied
                        // unflipped, its first entry weighting the upper left neighbour.
                        const std::ptrdiff_t px = sx + std::ptrdiff_t(j) - std::ptrdiff_t(kw / 2);
                        const std::ptrdiff_t py = sy + std::ptrdiff_t(i) - std::ptrdiff_t(kh / 2);
                        int v;
                        if (px >= 0 && py >= 0 && std::size_t(px) < src->width && std::size_t(py) < src->height)
                            v = base[std::size_t(py) * src->rowBytes + std::size_t(px) * 4 + std::size_t(c)];
                        else if (extend)
                            v = base[clampIndex(py, src->height) * src->rowBytes + clampIndex(px, src->width) * 4 +
                                     std::size_t(c)];
                        else
                            v = background ? background[c] : 0;
                        sum += std::int64_t(kernel[i * kw + j]) * v;
                    }
                // Division truncates toward zero, so 2294 / 9 gives 254. Clamping must precede the
                // narrowing cast, which would turn 300 into 44.
                const std::int64_t q = sum / divisor;
                out[x * 4 + std::size_t(c)] = std::uint8_t(std::clamp<std::int64_t>(q, 0, 255));
            }
        }
    }
    return kvImageNoError;
}

// There is no divisor and no clamping, so the kernel must carry its own scale and results may
// leave the range of the input.
vImage_Error vImageConvolve_PlanarF(const vImage_Buffer* src, const vImage_Buffer* dest, void*,
                                    vImagePixelCount offsetX, vImagePixelCount offsetY, const float* kernel,
                                    std::uint32_t kh, std::uint32_t kw, float background, vImage_Flags flags)
{
    if (!usable(src, sizeof(float)) || !usable(dest, sizeof(float)) || !kernel || kh % 2 == 0 || kw % 2 == 0 ||
        src->width == 0 || src->height == 0)
        return kvImageInvalidParameter;
    const bool extend = (flags & kvImageEdgeExtend) != 0;
    // Rows advance in bytes but px counts floats, so the cast to float comes after the row offset.
    const auto at = [&](std::ptrdiff_t px, std::ptrdiff_t py) -> float {
        if (px >= 0 && py >= 0 && std::size_t(px) < src->width && std::size_t(py) < src->height)
            return reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(src->data) +
                                                  std::size_t(py) * src->rowBytes)[px];
        if (!extend)
            return background;
        return reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(src->data) +
                                              clampIndex(py, src->height) * src->rowBytes)[clampIndex(px, src->width)];
    };
    // The destination may be the source: work from a copy of the results.
    std::vector<float> result(dest->width * dest->height);
    for (std::size_t y = 0; y < dest->height; ++y)
        for (std::size_t x = 0; x < dest->width; ++x) {
            float sum = 0;
            for (std::uint32_t i = 0; i < kh; ++i)
                for (std::uint32_t j = 0; j < kw; ++j)
                    sum += kernel[i * kw + j] * at(std::ptrdiff_t(x + offsetX + j) - std::ptrdiff_t(kw / 2),
                                                   std::ptrdiff_t(y + offsetY + i) - std::ptrdiff_t(kh / 2));
            result[y * dest->width + x] = sum;
        }
    // The copy is tightly packed while destination rows may be padded, hence one copy per row.
    for (std::size_t y = 0; y < dest->height; ++y)
        std::copy_n(result.data() + y * dest->width, dest->width,
                    reinterpret_cast<float*>(static_cast<std::uint8_t*>(dest->data) + y * dest->rowBytes));
    return kvImageNoError;
}

// Strides count elements, not bytes: a stride of 2 visits 0, 2, 4. The signed index lets a
// negative stride walk backwards from the pointer given.
void vDSP_vmul(const float* a, std::ptrdiff_t ia, const float* b, std::ptrdiff_t ib, float* c, std::ptrdiff_t ic,
               std::size_t count)
{
    for (std::size_t n = 0; n < count; ++n)
        c[std::ptrdiff_t(n) * ic] = a[std::ptrdiff_t(n) * ia] * b[std::ptrdiff_t(n) * ib];
}

void vDSP_vsq(const float* a, std::ptrdiff_t ia, float* c, std::ptrdiff_t ic, std::size_t count)
{
    for (std::size_t n = 0; n < count; ++n) {
        // Reading the value before the store lets a and c be the same array with equal strides.
        const float v = a[std::ptrdiff_t(n) * ia];
        c[std::ptrdiff_t(n) * ic] = v * v;
    }
}
