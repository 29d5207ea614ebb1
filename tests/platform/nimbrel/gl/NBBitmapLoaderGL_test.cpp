// The GL side of the bitmap loader: 8-bit bitmaps go up as bytes and come
// out as the processor reads them (c / 255), in either channel order, at
// float and 8-bit page depth, over requests around, inside and beside them.

#include "NBGLTestSupport.h"

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/nodes/NBBitmapLoader.h>

#include <cstdint>
#include <vector>

using namespace nbtest;

namespace {

/// A bitmap of seeded bytes over `rect`, rows padded past the pixels.
NBRef<NBBitmap> byteBitmap(NBRect rect, NBFormat format, std::vector<unsigned char>& storage, std::uint32_t seed)
{
    const std::size_t rowBytes = static_cast<std::size_t>(rect.Width()) * 4 + 12;
    storage.resize(rowBytes * static_cast<std::size_t>(rect.Height()));
    for (unsigned char& b : storage) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    return NBMakeRef<NBBitmap>(storage.data(), rowBytes, rect, format);
}

} // namespace

class NBBitmapLoaderGLTest : public NBGLTest {};

TEST_F(NBBitmapLoaderGLTest, ByteBitmapsMatchTheProcessorInBothChannelOrders)
{
    const NBRect source{-5, 7, 38, 31}; // odd sizes, off the origin
    const NBRect requests[] = {NBRect{-20, -4, 60, 50}, NBRect{0, 10, 17, 23}, NBRect{30, 0, 70, 12}};
    for (NBFormat format : {kNBFormatRGBA8, kNBFormatARGB8}) {
        std::vector<unsigned char> storage;
        NBRef<NBBitmap> bitmap = byteBitmap(source, format, storage, 7u + static_cast<unsigned>(format));
        NBRef<NBBitmapLoader> loader = NBMakeRef<NBBitmapLoader>(bitmap.get());
        for (const NBRect& rect : requests) {
            SCOPED_TRACE(std::to_string(static_cast<int>(format)) + " at " + std::to_string(rect.x0) + ", " +
                         std::to_string(rect.y0));
            expectSame(loader.get(), rect, 1e-6f);
            // 8-bit pages hold the bytes themselves.
            NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
            gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBA8);
            const Image g = renderGL(loader.get(), rect, gl.get());
            const Image c = render(loader.get(), rect);
            EXPECT_LE(maxError(g, c), 1e-6f) << worstPixel(g, c);
        }
    }
}
