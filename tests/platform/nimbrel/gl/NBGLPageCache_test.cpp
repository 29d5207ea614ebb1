// The GL renderer's page cache: a still's converted page (loader, clamped
// edges, colour conversion) is kept between renders, found again while the
// still's pixels and the conversion are the same and the kept page holds
// every pixel of the still that the render needs, drawn again when they
// change, and the least recently used page goes first past the byte limit.
// Every render is compared with one on a renderer that keeps nothing.

#include "NBGLTestSupport.h"

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBTextureWrap.h>

#include <rasterine/RSContext.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace nbtest;

namespace {

const NBRect kStill{-3, 2, 45, 33};

/// A still of seeded bytes, as footage arrives (8-bit, rows bottom-up).
struct Still {
    std::vector<unsigned char> bytes;
    NBRef<NBBitmap> bitmap;

    explicit Still(std::uint32_t seed)
    {
        bytes.resize(static_cast<std::size_t>(NBRectArea(kStill)) * 4);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            seed = seed * 1664525u + 1013904223u;
            const unsigned char a = static_cast<unsigned char>(seed >> 24);
            for (int c = 0; c < 3; ++c)
                bytes[i + static_cast<std::size_t>(c)] = static_cast<unsigned char>((seed >> (8 * c)) % (a + 1u));
            bytes[i + 3] = a;
        }
        bitmap = NBMakeRef<NBBitmap>(bytes.data(), static_cast<std::size_t>(kStill.Width()) * 4, kStill, kNBFormatRGBA8);
    }
};

/// The layer's graph of a still: loader, clamped edges around it, sRGB to
/// linear, read by a crop (a node the cache does not keep).
NBRef<NBNode> layerOf(const Still& still, int transfer = 13)
{
    NBRef<NBBitmapLoader> loader = NBMakeRef<NBBitmapLoader>(still.bitmap.get(), true);
    NBRef<NBTextureWrap> wrap = NBMakeRef<NBTextureWrap>(NBTextureWrap::kClamp);
    wrap->SetInput(0, loader);
    wrap->SetCropRect(NBRect{kStill.x0 - 4, kStill.y0 - 4, kStill.x1 + 4, kStill.y1 + 4});
    NBRef<NBColorConform> conform = NBMakeRef<NBColorConform>();
    EXPECT_TRUE(conform->SetConversion(NBColorGamma{0, transfer, 0}, NBColorGamma{0, 8, 0}));
    conform->SetInput(0, wrap);
    NBRef<NBNode> crop = NBMakeRef<NBCrop>(-20, -20, 80, 80);
    crop->SetInput(0, conform);
    return crop;
}

NBRef<NBGLRenderer> glRenderer(std::size_t limit)
{
    NBRef<NBGLRenderer> r = NBMakeRef<NBGLRenderer>();
    r->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    r->SetPageCacheLimit(limit);
    return r;
}

/// GL memory of the still's converted page: only the still's own pixels
/// are kept, the rest being transparent (float texels).
constexpr std::size_t kPageBytes = static_cast<std::size_t>(48 * 31) * 16;

} // namespace

class NBGLPageCacheTest : public NBGLTest {};

TEST_F(NBGLPageCacheTest, KeepsFindsRedrawsAndEvictsStillPages)
{
    Still a(11), b(23), changed(11);
    changed.bytes[200] ^= 0x5a; // one byte of a's copy differs
    struct Step {
        const char* what;
        const Still* still;
        int transfer;           // the conversion's source transfer
        NBRect request;
        std::size_t limit;      // set before the render
        int used, made;         // kept pages used and made by the render
        long evicted;           // evictions so far
        std::size_t entries;    // pages kept after it
    };
    const NBRect whole{-10, -10, 60, 50};
    const NBRect part{10, 5, 30, 20};       // inside the still: less than the kept page
    const NBRect cornerOnly{-10, -10, 5, 8}; // reads only a corner of the still
    const NBRect around{-30, -30, 90, 90};   // all of the crop: more transparent pixels
    const Step steps[] = {
        {"first render of a", &a, 13, whole, 4 * kPageBytes, 0, 1, 0, 1},
        {"a again", &a, 13, whole, 4 * kPageBytes, 1, 0, 0, 1},
        {"a, less of it", &a, 13, part, 4 * kPageBytes, 1, 0, 0, 1},
        {"a, more around it than kept", &a, 13, around, 4 * kPageBytes, 1, 0, 0, 1},
        {"b", &b, 13, whole, 4 * kPageBytes, 0, 1, 0, 2},
        {"a once more", &a, 13, whole, 4 * kPageBytes, 1, 0, 0, 2},
        {"a with one byte changed", &changed, 13, whole, 4 * kPageBytes, 0, 1, 0, 3},
        {"a, another conversion", &a, 1, whole, 4 * kPageBytes, 0, 1, 0, 4},
        {"limit of one page: the three oldest go, then the newest for b", &b, 13, whole, kPageBytes, 0, 1, 4, 1},
        {"a was freed", &a, 13, whole, kPageBytes, 0, 1, 5, 1},
        {"a corner only of b: drawn, kept in place of a", &b, 13, cornerOnly, kPageBytes, 0, 1, 6, 1},
        {"b whole: more than its kept corner", &b, 13, whole, kPageBytes, 0, 1, 6, 1},
        {"nothing kept at limit 0", &a, 13, whole, 0, 0, 0, 7, 0},
    };
    NBRef<NBGLRenderer> kept = glRenderer(4 * kPageBytes);
    NBRef<NBGLRenderer> plain = glRenderer(0);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        kept->SetPageCacheLimit(s.limit);
        NBRef<NBNode> layer = layerOf(*s.still, s.transfer);
        const Image got = renderGL(layer.get(), s.request, kept.get());
        const NBGLRenderer::Stats stats = kept->GetLastStats();
        EXPECT_EQ(stats.keptPagesUsed, s.used);
        EXPECT_EQ(stats.keptPagesMade, s.made);
        // A page found is not drawn, nor what only it reads (loader, wrap).
        if (s.used > 0) {
            EXPECT_EQ(stats.pages, 1);
        }
        const NBGLRenderer::PageCacheCounts counts = kept->GetPageCacheCounts();
        EXPECT_EQ(counts.evictions, s.evicted);
        EXPECT_EQ(counts.entries, s.entries);
        EXPECT_LE(counts.bytes, s.limit);
        // The same pixels as a renderer that keeps nothing: exactly.
        const Image want = renderGL(layer.get(), s.request, plain.get());
        EXPECT_EQ(maxError(got, want), 0.0f) << worstPixel(got, want);
        EXPECT_EQ(plain->GetLastStats().keptPagesUsed, 0);
    }
    // Lookups: every render with a limit asks once for the conversion's page.
    const NBGLRenderer::PageCacheCounts counts = kept->GetPageCacheCounts();
    EXPECT_EQ(counts.hits, 4);
    EXPECT_EQ(counts.misses, 8);
}

TEST_F(NBGLPageCacheTest, KeptPagesMatchTheProcessorAndGoWithAPurge)
{
    Still a(5);
    NBRef<NBNode> layer = layerOf(a);
    NBRef<NBGLRenderer> gl = glRenderer(8 * kPageBytes);
    const NBRect rect{-10, -10, 60, 50};
    const Image first = renderGL(layer.get(), rect, gl.get());
    const Image second = renderGL(layer.get(), rect, gl.get());
    EXPECT_EQ(gl->GetLastStats().keptPagesUsed, 1);
    const Image cpu = render(layer.get(), rect);
    EXPECT_LE(maxError(second, cpu), 1e-5f) << worstPixel(second, cpu);
    EXPECT_EQ(maxError(first, second), 0.0f);
    EXPECT_EQ(gl->GetPageCacheCounts().entries, 1u);
    // A GL purge (engine stop, memory pressure) empties every cache.
    RSPurgeAll();
    EXPECT_EQ(gl->GetPageCacheCounts().entries, 0u);
    EXPECT_EQ(gl->GetPageCacheCounts().bytes, 0u);
    renderGL(layer.get(), rect, gl.get());
    EXPECT_EQ(gl->GetLastStats().keptPagesUsed, 0);
    EXPECT_EQ(gl->GetLastStats().keptPagesMade, 1);
}

TEST_F(NBGLPageCacheTest, SplitPagesAreKeptWholeAndSplitAgain)
{
    // Pages above 50 pixels a side are drawn as tiles: the conversion's
    // page (70 x 60) is split, while the still's pixels (48 x 31) are kept
    // in one texture and copied into today's tiles.
    Still a(7);
    NBRef<NBNode> layer = layerOf(a);
    NBRef<NBGLRenderer> kept = glRenderer(8 * kPageBytes);
    NBRef<NBGLRenderer> plain = glRenderer(0);
    kept->SetOption(kNBOptionPageSize, 50);
    plain->SetOption(kNBOptionPageSize, 50);
    const NBRect rect{-10, -10, 60, 50};
    const Image want = renderGL(layer.get(), rect, plain.get());
    EXPECT_GT(plain->GetLastStats().splitPages, 0);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "drawn and kept" : "from the cache");
        const Image got = renderGL(layer.get(), rect, kept.get());
        EXPECT_EQ(kept->GetLastStats().keptPagesUsed, pass);
        EXPECT_EQ(kept->GetLastStats().keptPagesMade, 1 - pass);
        EXPECT_GT(kept->GetLastStats().splitPages, 0);
        EXPECT_EQ(kept->GetPageCacheCounts().bytes, kPageBytes);
        EXPECT_EQ(maxError(got, want), 0.0f) << worstPixel(got, want);
    }
}
