/*
 * Converts tiles of float RGBA pixels to and from a bitmap's stored format, row by row. A bitmap
 * either wraps memory handed to it or takes a zeroed block from a process-wide store, which gets
 * the block back when the last owner lets go. Reading fills whatever lies outside the bitmap with
 * transparent pixels, while writing drops it, so callers may pass tiles that overhang the edges.
 * Colour is never multiplied or divided by alpha here.
 */
#include <nimbrel/core/NBBitmap.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

// Works on the bit pattern: the sign moves to bit 15 and the magnitude is handled by range,
// largest first, since each test relies on the ones before it. Infinity stays infinity, and a NaN
// stays a NaN but loses its payload.
std::uint16_t nbbmFloatToHalf(float f)
{
    std::uint32_t x;
    std::memcpy(&x, &f, 4);
    const std::uint32_t sign = (x >> 16) & 0x8000u;
    const std::uint32_t absx = x & 0x7FFFFFFFu;
    if (absx >= 0x7F800000u) // inf or NaN
        return static_cast<std::uint16_t>(sign | 0x7C00u | (absx > 0x7F800000u ? 0x200u : 0u));
    // This bound is 65520, halfway between the largest half, 65504, and the next step, 65536. The
    // tie rounds up, so it already counts as overflow.
    if (absx >= 0x477FF000u) // overflows to infinity
        return static_cast<std::uint16_t>(sign | 0x7C00u);
    // Below 2^-14 a half counts in steps of 2^-24, so scaling by 2^24 gives the mantissa directly.
    // A value that rounds up to 1024 becomes 0x400, which is the smallest normal half, so the
    // carry needs no extra case.
    if (absx < 0x38800000u) { // subnormal or zero
        float a;
        std::memcpy(&a, &absx, 4);
        return static_cast<std::uint16_t>(sign | static_cast<std::uint32_t>(std::nearbyint(a * 16777216.0f)));
    }
    // Round to nearest even.
    const std::uint32_t mant = absx + 0xFFFu + ((absx >> 13) & 1u);
    // Subtracting 112 << 23 changes the exponent bias from 127 to 15. For 1.0f, 0x3F800000 plus
    // 0xFFF less 0x38000000 is 0x07800FFF, and the shift gives 0x3C00. A rounding carry out of the
    // mantissa correctly raises the exponent.
    return static_cast<std::uint16_t>(sign | ((mant - 0x38000000u) >> 13));
}

float nbbmHalfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = (h & 0x8000u) << 16;
    const std::uint32_t exp = (h >> 10) & 0x1Fu;
    const std::uint32_t mant = h & 0x3FFu;
    float f;
    if (exp == 0) {
        // Zero and subnormals have no implicit leading one, so the value is simply mant * 2^-24.
        // Negating the float afterwards keeps negative zero.
        f = std::ldexp(static_cast<float>(mant), -24);
        return sign ? -f : f;
    }
    std::uint32_t bits;
    // Exponent 31 marks infinity (mantissa 0) or NaN. Otherwise adding 112 restores the float
    // bias: 0x3C00 has exponent 15, which becomes 127, giving 1.0.
    if (exp == 31)
        bits = sign | 0x7F800000u | (mant << 13);
    else
        bits = sign | ((exp + 112u) << 23) | (mant << 13);
    std::memcpy(&f, &bits, 4);
    return f;
}

std::uint8_t nbbmToByte(float v)
{
    // Written as a negated test so that NaN also gives 0. Together with the upper test it keeps
    // the cast below within range.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    // Adding a half before truncating rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

std::uint16_t nbbmToShort(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 65535;
    return static_cast<std::uint16_t>(v * 65535.0f + 0.5f);
}

// Rec. 709 weights, which add up to 1, so a grey pixel keeps its level. Alpha plays no part.
float nbbmLuma(const NBVec4f& p) { return 0.2126f * p.x + 0.7152f * p.y + 0.0722f * p.z; }

/// Storage of whole frames let go, kept for the next bitmap of the same
/// size: frames made one after another (a render's outputs) would otherwise
/// fault fresh pages in every time. At most a few blocks, each a frame's.
class NBBitmapStore {
public:
    static NBBitmapStore& shared()
    {
        // Never destroyed: bitmaps may be let go on other threads at exit.
        static auto* store = new NBBitmapStore;
        return *store;
    }

    /// Zeroed bytes, as calloc gives them.
    void* take(std::size_t bytes)
    {
        // Smaller requests skip the lock and go straight to calloc.
        if (bytes >= kLeastBytes) {
            void* kept = nullptr;
            {
                std::lock_guard lock(_mutex);
                for (auto it = _blocks.begin(); it != _blocks.end(); ++it)
                    if (it->first == bytes) {
                        kept = it->second;
                        // Once erased, the block belongs to this caller alone, so it can be
                        // cleared after the lock is released.
                        _blocks.erase(it);
                        break;
                    }
            }
            if (kept)
                return std::memset(kept, 0, bytes);
        }
        return std::calloc(bytes, 1);
    }

    // `bytes` must be the size the block was taken with, because `take` matches on exactly that
    // number.
    void give(void* p, std::size_t bytes)
    {
        if (bytes >= kLeastBytes) {
            std::lock_guard lock(_mutex);
            if (_blocks.size() < kBlocks) {
                _blocks.emplace_back(bytes, p);
                return;
            }
            // The oldest goes: a scene of another size keeps its own.
            std::free(_blocks.front().second);
            _blocks.erase(_blocks.begin());
            _blocks.emplace_back(bytes, p);
            return;
        }
        std::free(p);
    }

private:
    // 4 MiB: a 1024 x 1024 image at 4 bytes per pixel just reaches it.
    static constexpr std::size_t kLeastBytes = std::size_t(4) << 20;
    static constexpr std::size_t kBlocks = 2;
    std::mutex _mutex;
    std::vector<std::pair<std::size_t, void*>> _blocks;
};

} // namespace

// Wraps the caller's pixels without taking ownership, so `data` must outlive their use here.
// `rowBytes` may exceed the pixel bytes of a row when rows are padded.
NBBitmap::NBBitmap(void* data, std::size_t rowBytes, NBRect rect, NBFormat format)
    : _data(data), _rowBytes(rowBytes), _rect(rect), _format(format)
{
}

// Allocates tightly packed, zeroed rows. An empty rectangle counts as zero width or height.
NBBitmap::NBBitmap(NBRect rect, NBFormat format) : _rect(rect), _format(format)
{
    const int bpp = BytesPerPixel(format);
    const long long w = std::max(0, rect.x1 - rect.x0);
    const long long h = std::max(0, rect.y1 - rect.y0);
    _rowBytes = static_cast<std::size_t>(w * bpp);
    // At least one byte is requested, so a null pointer can only mean that memory ran out.
    const std::size_t size = std::max<std::size_t>(1, _rowBytes * static_cast<std::size_t>(h));
    void* p = NBBitmapStore::shared().take(size);
    if (!p)
        throw std::bad_alloc();
    // The deleter carries the size, since the store files blocks by it.
    _owner = std::shared_ptr<void>(p, [size](void* q) { NBBitmapStore::shared().give(q, size); });
    _data = p;
}

NBBitmap::~NBBitmap() = default;

// Gives 0 for a format not listed. The tile code's fixed offsets (i * 4, i * 8, i * 16) must agree
// with these sizes.
int NBBitmap::BytesPerPixel(NBFormat format)
{
    switch (format) {
    case kNBFormatGray8: return 1;
    case kNBFormatARGB8:
    case kNBFormatRGBA8: return 4;
    case kNBFormatRGBA16:
    case kNBFormatRGBAHalf: return 8;
    case kNBFormatGrayHalf: return 2;
    case kNBFormatRGBAFloat:
    case kNBFormatARGBFloat: return 16;
    default: return 0;
    }
}

// `stride` counts pixels, not bytes, and `out` points at the pixel (rect.x0, rect.y0). Every pixel
// of `rect` is written, so the caller need not clear the buffer.
void NBBitmap::ReadTile(NBRect rect, NBVec4f* out, int stride) const
{
    for (int y = rect.y0; y < rect.y1; ++y) {
        NBVec4f* row = out + static_cast<long>(y - rect.y0) * stride;
        const bool rowIn = y >= _rect.y0 && y < _rect.y1;
        const unsigned char* src =
            rowIn ? static_cast<const unsigned char*>(_data) + static_cast<std::size_t>(y - _rect.y0) * _rowBytes
                  : nullptr;
        if (_format == kNBFormatRGBAFloat) {
            // Float rows are copied; the rest of the row is transparent.
            const int x0 = std::clamp(_rect.x0, rect.x0, rect.x1);
            // Clamping against x0 keeps x1 >= x0 even when the tile misses the bitmap. For a
            // bitmap spanning 0 to 100 and a tile spanning 90 to 110, x0 = 90 and x1 = 100: ten
            // pixels are copied and ten cleared.
            const int x1 = std::clamp(_rect.x1, x0, rect.x1);
            if (!src || x0 >= x1) {
                std::memset(static_cast<void*>(row), 0, sizeof(NBVec4f) * static_cast<std::size_t>(rect.x1 - rect.x0));
                continue;
            }
            std::memset(static_cast<void*>(row), 0, sizeof(NBVec4f) * static_cast<std::size_t>(x0 - rect.x0));
            std::memcpy(static_cast<void*>(row + (x0 - rect.x0)), src + static_cast<std::size_t>(x0 - _rect.x0) * 16,
                        sizeof(NBVec4f) * static_cast<std::size_t>(x1 - x0));
            std::memset(static_cast<void*>(row + (x1 - rect.x0)), 0, sizeof(NBVec4f) * static_cast<std::size_t>(rect.x1 - x1));
            continue;
        }
        for (int x = rect.x0; x < rect.x1; ++x) {
            NBVec4f& p = row[x - rect.x0];
            if (!src || x < _rect.x0 || x >= _rect.x1) {
                p = NBVec4f{};
                continue;
            }
            const long i = x - _rect.x0;
            switch (_format) {
            case kNBFormatGray8: {
                const float g = src[i] / 255.0f;
                // Grey has no stored alpha, so it reads back opaque.
                p = NBVec4f{g, g, g, 1.0f};
                break;
            }
            case kNBFormatARGB8: {
                const unsigned char* s = src + i * 4;
                // Alpha is stored first, so it moves to the last component.
                p = NBVec4f{s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f, s[0] / 255.0f};
                break;
            }
            case kNBFormatRGBA8: {
                const unsigned char* s = src + i * 4;
                p = NBVec4f{s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f};
                break;
            }
            case kNBFormatRGBA16: {
                std::uint16_t s[4];
                // Copied out rather than read through a cast pointer, because wrapped memory need
                // not be aligned for 16-bit access.
                std::memcpy(s, src + i * 8, 8);
                p = NBVec4f{s[0] / 65535.0f, s[1] / 65535.0f, s[2] / 65535.0f, s[3] / 65535.0f};
                break;
            }
            case kNBFormatGrayHalf: {
                std::uint16_t s;
                std::memcpy(&s, src + i * 2, 2);
                const float g = nbbmHalfToFloat(s);
                p = NBVec4f{g, g, g, 1.0f};
                break;
            }
            case kNBFormatRGBAHalf: {
                std::uint16_t s[4];
                std::memcpy(s, src + i * 8, 8);
                p = NBVec4f{nbbmHalfToFloat(s[0]), nbbmHalfToFloat(s[1]), nbbmHalfToFloat(s[2]), nbbmHalfToFloat(s[3])};
                break;
            }
            case kNBFormatRGBAFloat:
                std::memcpy(&p, src + i * 16, 16);
                break;
            case kNBFormatARGBFloat: {
                float s[4];
                std::memcpy(s, src + i * 16, 16);
                p = NBVec4f{s[1], s[2], s[3], s[0]};
                break;
            }
            default:
                p = NBVec4f{};
                break;
            }
        }
    }
}

// `in` and `stride` describe the whole of `rect`, not the clipped part. With no overlap the
// intersection is null and nothing is written.
void NBBitmap::WriteTile(NBRect rect, const NBVec4f* in, int stride)
{
    const NBRect r = NBRectIntersection(rect, _rect);
    for (int y = r.y0; y < r.y1; ++y) {
        const NBVec4f* row = in + static_cast<long>(y - rect.y0) * stride;
        unsigned char* dst = static_cast<unsigned char*>(_data) + static_cast<std::size_t>(y - _rect.y0) * _rowBytes;
        if (_format == kNBFormatRGBAFloat) {
            std::memcpy(dst + static_cast<std::size_t>(r.x0 - _rect.x0) * 16, row + (r.x0 - rect.x0),
                        static_cast<std::size_t>(r.x1 - r.x0) * 16);
            continue;
        }
        for (int x = r.x0; x < r.x1; ++x) {
            // Source columns count from rect.x0 and stored columns from _rect.x0. For a tile
            // starting at 90 in a bitmap starting at 0, x = 90 reads column 0 and writes column
            // 90.
            const NBVec4f& p = row[x - rect.x0];
            const long i = x - _rect.x0;
            switch (_format) {
            // Only the luma is kept; the pixel's alpha is lost.
            case kNBFormatGray8: dst[i] = nbbmToByte(nbbmLuma(p)); break;
            case kNBFormatARGB8: {
                unsigned char* d = dst + i * 4;
                d[0] = nbbmToByte(p.w); d[1] = nbbmToByte(p.x); d[2] = nbbmToByte(p.y); d[3] = nbbmToByte(p.z);
                break;
            }
            case kNBFormatRGBA8: {
                unsigned char* d = dst + i * 4;
                d[0] = nbbmToByte(p.x); d[1] = nbbmToByte(p.y); d[2] = nbbmToByte(p.z); d[3] = nbbmToByte(p.w);
                break;
            }
            case kNBFormatRGBA16: {
                // Integer formats clamp to 0..1, whereas the half and float formats keep negative
                // values and values above 1.
                const std::uint16_t s[4] = {nbbmToShort(p.x), nbbmToShort(p.y), nbbmToShort(p.z), nbbmToShort(p.w)};
                std::memcpy(dst + i * 8, s, 8);
                break;
            }
            case kNBFormatGrayHalf: {
                const std::uint16_t s = nbbmFloatToHalf(nbbmLuma(p));
                std::memcpy(dst + i * 2, &s, 2);
                break;
            }
            case kNBFormatRGBAHalf: {
                const std::uint16_t s[4] = {nbbmFloatToHalf(p.x), nbbmFloatToHalf(p.y), nbbmFloatToHalf(p.z), nbbmFloatToHalf(p.w)};
                std::memcpy(dst + i * 8, s, 8);
                break;
            }
            case kNBFormatARGBFloat: {
                const float s[4] = {p.w, p.x, p.y, p.z};
                std::memcpy(dst + i * 16, s, 16);
                break;
            }
            default: break;
            }
        }
    }
}
