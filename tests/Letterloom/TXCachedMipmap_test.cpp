// Glyph mipmap chains: the prefilter, level counts, geometry and keys, the
// lazily drawn level images and textures, the level nodes on the CPU and GL
// renderers, and the bounded cache of chains.

#include "TextLayerFixture.h"

#include <Letterloom/TXCachedMipmap.h>
#include <Letterloom/TXCachedMipmapLevel.h>
#include <Letterloom/TXMipmapCache.h>
#include <Letterloom/TXMipmapPrefilter.h>
#include <Letterloom/TXNBCachedMipmap.h>
#include <Letterloom/TXNBCachedMipmapLevel.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBTile.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/region/NBTransform.h>

#include <pictora/RSNimbrel.h>

#include <rasterine/Context.h>
#include <rasterine/RSTexture.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace txcachedmipmap_test {

using Requests = std::vector<TXCachedMipmap::Request>;

// Requests placed at the origin with default glyph requests. That is enough for chains made
// without a glyph, whose geometry, keys and costs can be checked without drawing.
Requests sizes(std::initializer_list<std::pair<int, int>> list)
{
    Requests out;
    for (auto [w, h] : list)
        out.emplace_back(KWRect<int>(0, 0, w, h), TXSyncedGlyphRequest());
    return out;
}

// Spreads n over two 32-bit words, so different numbers give different keys: 0x100000002 puts 1 in
// the second word and 2 in the third.
KWHash128 keyOf(std::uint64_t n)
{
    return KWHash128(0x7e57u, static_cast<std::uint32_t>(n >> 32), static_cast<std::uint32_t>(n), 1u);
}

TEST(TXMipmapPrefilter, AWindowedSincThatKeepsTheSumAndReportsItsDomain)
{
    auto filter = TXMipmapPrefilter::make(2.0);
    EXPECT_EQ(filter->radius(), 3);
    // Radius 3 gives 2 * 3 + 1 = 7 taps, with the centre at index 3, so the tap at distance t is
    // w[3 + t].
    const auto& w = filter->weights();
    ASSERT_EQ(w.size(), 7u);
    EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 1.0, 1e-6);
    // sinc(t / 2) · sinc(t / 4), normalised: the even taps past the centre
    // are zeros of the sinc, the odd ones its lobes.
    const double raw1 = (std::sin(M_PI / 2) / (M_PI / 2)) * (std::sin(M_PI / 4) / (M_PI / 4));
    // At t = 3 the first factor is -0.212 and the second 0.300, which makes the lobe about -0.064;
    // at t = 1 the product is about 0.573.
    const double raw3 = (std::sin(3 * M_PI / 2) / (3 * M_PI / 2)) * (std::sin(3 * M_PI / 4) / (3 * M_PI / 4));
    // The taps at distance 2 are zero and are left out. The sum is 1 + 1.146 - 0.127 = 2.019, so
    // the centre weight is about 0.495.
    const double sum = 1.0 + 2.0 * raw1 + 2.0 * raw3;
    EXPECT_NEAR(w[3], 1.0 / sum, 1e-6);
    EXPECT_NEAR(w[4], raw1 / sum, 1e-6);
    EXPECT_NEAR(w[5], 0.0, 1e-7);
    EXPECT_NEAR(w[6], raw3 / sum, 1e-6);
    EXPECT_LT(w[6], 0.0f) << "a lobe below zero";
    // The domain grows by the radius on each side: x goes from 0 to -3 and the width from 10 to 10
    // + 6 = 16.
    EXPECT_EQ(filter->domain(KWRect<int>(0, 0, 10, 4)).x, -3);
    EXPECT_EQ(filter->domain(KWRect<int>(0, 0, 10, 4)).width, 16);
    EXPECT_EQ(TXMipmapPrefilter::make(1.0)->radius(), 1);

    // An impulse spreads as the outer product of the weights; a constant
    // stays constant away from the edges.
    std::vector<float> impulse(5 * 5, 0.0f), out;
    impulse[2 * 5 + 2] = 1.0f;
    filter->apply(impulse.data(), 5, 5, out);
    // The output covers the grown domain, 5 + 2 * 3 = 11 a side, so the impulse at (2, 2) has its
    // centre at (5, 5).
    ASSERT_EQ(out.size(), 11u * 11u);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            const int dx = x - 5, dy = y - 5;
            const double want = std::abs(dx) <= 3 && std::abs(dy) <= 3 ? w[dx + 3] * w[dy + 3] : 0.0;
            EXPECT_NEAR(out[y * 11 + x], want, 1e-6) << x << "," << y;
        }
    std::vector<float> flat(20 * 20, 0.5f);
    filter->apply(flat.data(), 20, 20, out);
    // Output (13, 13) of the 26 x 26 result is source pixel (10, 10). Its taps reach from 7 to 13,
    // all inside the 20 x 20 square, so the weights add up to 1 and the value stays 0.5.
    EXPECT_NEAR(out[13 * 26 + 13], 0.5f, 1e-6);
    // Holds just because the output includes the margin: what spreads past the square's edges is
    // still counted, giving 400 * 0.5 = 200.
    EXPECT_NEAR(std::accumulate(out.begin(), out.end(), 0.0), 0.5 * 400, 1e-3) << "the filter keeps the sum";
}

TEST(TXCachedMipmap, LevelCountsRepeatTheLastLevelUpToTheHalvings)
{
    struct Case {
        std::vector<std::pair<int, int>> requests;
        int levels;
    };
    // The counts follow the larger of the number of requests and the base-two logarithm of the
    // longest side, rounded up, with 1 as the least. 256 gives 8 and 257 gives 9; a side of 300
    // gives 9 as well, but its ten requests win.
    const Case cases[] = {
        {{{256, 64}, {128, 32}, {64, 16}}, 8},
        {{{257, 10}, {128, 5}}, 9},
        {{{1, 1}}, 1},
        {{{2, 1}}, 1},
        {{{40, 300}, {20, 150}, {10, 75}, {5, 37}, {2, 18}, {1, 9}, {1, 4}, {1, 2}, {1, 1}, {1, 1}}, 10},
    };
    for (const Case& c : cases) {
        Requests requests;
        for (auto [w, h] : c.requests)
            requests.emplace_back(KWRect<int>(0, 0, w, h), TXSyncedGlyphRequest());
        auto chain = MakeNewTXCachedMipmap(nullptr, requests, false, keyOf(7));
        ASSERT_TRUE(chain);
        SCOPED_TRACE(std::to_string(c.requests.front().first) + " x " + std::to_string(c.requests.front().second));
        EXPECT_EQ(chain->getNumMips(), c.levels);
        EXPECT_EQ(chain->levelSizes.size(), chain->levels.size());
        EXPECT_EQ(chain->levelOrigins.size(), chain->levels.size());
        // Repeated levels share one object, so they share its image too. In the first case levels
        // 3 to 7 are all level 2.
        for (int i = static_cast<int>(c.requests.size()); i < c.levels; ++i)
            EXPECT_EQ(chain->levels[i], chain->levels[c.requests.size() - 1]) << "the same level object " << i;
    }
    // Without a request there is no level to repeat, so the caller gets a null chain and has to
    // check for it.
    EXPECT_FALSE(MakeNewTXCachedMipmap(nullptr, {}, false, keyOf(7)));

    auto chain = MakeNewTXCachedMipmap(nullptr, sizes({{256, 64}, {128, 32}, {64, 16}}), false, keyOf(7));
    EXPECT_FLOAT_EQ(chain->levelSizes[2].first, 64.0f);
    // The origin is the filter's margin: a sampling scale of 2 has radius 3, so the level image
    // starts 3 pixels before the glyph's own rectangle.
    EXPECT_FLOAT_EQ(chain->levelOrigins[1].first, -3.0f);
    EXPECT_EQ(chain->levels[1]->getOutDOD().width, 128 + 6);
    EXPECT_DOUBLE_EQ(chain->getSamplingScale(), 2.0);
    // Level 2 is 64 x 16 against 256 x 64 at level 0, a factor of 4 both ways.
    EXPECT_EQ(chain->getScale(2), std::make_pair(4.0f, 4.0f));
    // Counts the room the three vectors have reserved, hence capacity and not size, plus a fixed
    // 20 bytes. The pixels of the levels have no part in it.
    EXPECT_EQ(chain->getSizeInBytes(), chain->levels.capacity() * sizeof(chain->levels[0]) +
                                           chain->levelSizes.capacity() * 8 + chain->levelOrigins.capacity() * 8 + 20);
    // Levels of detail outside the chain are its ends.
    EXPECT_EQ(chain->GetLevelOfDetail(nullptr, static_cast<unsigned>(-1)), chain->levels[0]);
    // Index 3 lies within the eight levels although just three were requested, so it is not
    // clamped; it gives the object it shares with level 2.
    EXPECT_EQ(chain->GetLevelOfDetail(nullptr, 3), chain->levels[3]);
    EXPECT_EQ(chain->GetLevelOfDetail(nullptr, 99), chain->levels[7]);
}

TEST(TXCachedMipmap, RectanglesAndTransformsBetweenALevelAndLevelZero)
{
    auto chain = MakeNewTXCachedMipmap(nullptr, sizes({{256, 64}, {128, 32}}), false, keyOf(1));
    // Level 1: factor 2, origin (-3, -3).
    struct Case {
        NBRect in;
        bool toLevel;
        NBRect out;
    };
    const Case cases[] = {
        // Into level space: floor of the low edges, ceiling of the high.
        {{0, 0, 6, 6}, true, {-2, -2, 2, 2}},     // (-3 / 2, 3 / 2)
        {{1, 1, 7, 7}, true, {-1, -1, 2, 2}},
        {{-1, -1, 8, 8}, true, {-2, -2, 3, 3}},
        // Out of level space: scaled, less the origin, truncated.
        {{0, 0, 10, 4}, false, {3, 3, 23, 11}},
        {{-2, -2, 1, 1}, false, {-1, -1, 5, 5}},
    };
    for (const Case& c : cases) {
        // The last argument is an arbitrary 12345 here and 0 in the calls below, and the expected
        // rectangles take nothing from it.
        const NBRect got = chain->GetRect(1, c.in, c.toLevel, 12345);
        EXPECT_EQ(got, c.out) << c.in.x0 << "," << c.in.y0 << "," << c.in.x1 << "," << c.in.y1 << " to level "
                              << c.toLevel;
    }
    // Level 0 is level 0's own space but for its origin.
    EXPECT_EQ(chain->GetRect(0, NBRect{0, 0, 4, 4}, true, 0), (NBRect{-3, -3, 1, 1}));
    // A four-channel level starts its low edges at the origin less 4.
    auto cpu = MakeNewTXCachedMipmap(nullptr, sizes({{256, 64}, {128, 32}}), true, keyOf(1));
    // The low edges don't depend on the input: 40 would give floor(18.5) = 18, but -3 - 4 = -7
    // halves to -3.5 and floors to -4. The high edges still follow it: (50 - 3) / 2 = 23.5 rounds
    // up to 24.
    EXPECT_EQ(cpu->GetRect(1, NBRect{40, 40, 50, 50}, true, 0), (NBRect{-4, -4, 24, 24}));

    // GetTransform returns a bare pointer that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<NBTransform> forward(chain->GetTransform(1, true));
    std::unique_ptr<NBTransform> back(chain->GetTransform(1, false));
    double x = 0.0, y = 0.0;
    forward->Map(10.0, 4.0, &x, &y);
    EXPECT_DOUBLE_EQ(x, 2.0 * (10.0 - 3.0));
    EXPECT_DOUBLE_EQ(y, 2.0 * (4.0 - 3.0));
    back->Map(14.0, 6.0, &x, &y);
    EXPECT_DOUBLE_EQ(x, (14.0 + 3.0) / 2.0);
    EXPECT_DOUBLE_EQ(y, (6.0 + 3.0) / 2.0);
    // The chain is a temporary that is gone when this statement ends, yet the transform is used on
    // the next line. It therefore has to carry its own scale and origin and not look them up in
    // the chain.
    std::unique_ptr<NBTransform> none(MakeNewTXCachedMipmap(nullptr, sizes({{1, 1}}), false, keyOf(1))->GetTransform(0, true));
    none->Map(5.0, 6.0, &x, &y);
    EXPECT_DOUBLE_EQ(x, 5.0 - 3.0) << "scale 1, moved by the origin";
}

TEST(TXCachedMipmap, LevelKeysFollowTheChainKeyTheLevelAndItsDomain)
{
    // Against chain a, b is the same in everything, c has another chain key, and d differs just in
    // the width of level 1, 33 instead of 32.
    auto a = MakeNewTXCachedMipmap(nullptr, sizes({{64, 64}, {32, 32}, {16, 16}}), false, keyOf(5));
    auto b = MakeNewTXCachedMipmap(nullptr, sizes({{64, 64}, {32, 32}, {16, 16}}), false, keyOf(5));
    auto c = MakeNewTXCachedMipmap(nullptr, sizes({{64, 64}, {32, 32}, {16, 16}}), false, keyOf(6));
    auto d = MakeNewTXCachedMipmap(nullptr, sizes({{64, 64}, {33, 32}, {16, 16}}), false, keyOf(5));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a->levels[i]->getKey(), b->levels[i]->getKey()) << i;
        EXPECT_NE(a->levels[i]->getKey(), c->levels[i]->getKey()) << i;
        // Levels of one chain need keys of their own, because the level images are shared by key
        // and a clash would hand one level another's image.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(a->levels[i]->getKey(), a->levels[j]->getKey()) << i << " " << j;
    }
    // Level 0 is the same in both chains and keeps its key, so a level's key doesn't take in the
    // sizes of its neighbours.
    EXPECT_EQ(a->levels[0]->getKey(), d->levels[0]->getKey());
    EXPECT_NE(a->levels[1]->getKey(), d->levels[1]->getKey()) << "the domain's size is in the key";
}

// Supplies a real glyph, an "e", with the requests its own getMipmap fills in, for the tests that
// draw. The image cache outlives a single test, so SetUp empties it; otherwise a level could be
// found there already and the draw counts would be off.
class TXCachedMipmapGlyphTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        layer = laidOutLayer(u"e", "DejaVuSans", 60.0);
        glyph = layer->getTextObjects().front();
        QVRenderParams params;
        glyph->getMipmap(params, KWMatrix44Tmpl<double>(), nullptr, nullptr, nullptr, false, 0.0, &requests);
        QVCacheManager::Instance()->clearImageCache();
    }
    std::unique_ptr<TXTextLayout> layer;
    std::shared_ptr<TXTextObject> glyph;
    Requests requests;
};

// A level's byte is its filtered coverage rounded to the nearest of 255
// steps: cut down instead, every edge pixel loses half a step on average
// and a small glyph drawn from the chain comes out lighter than its
// outline.
TEST_F(TXCachedMipmapGlyphTest, ALevelImageRoundsItsFilteredCoverageToTheNearestStep)
{
    // At least three requests make the first and last levels different ones, so the rounding is
    // checked on a large image and on a small one.
    ASSERT_GE(requests.size(), 3u);
    auto chain = MakeNewTXCachedMipmap(glyph, requests, false, keyOf(0x70d));
    for (const std::size_t i : {std::size_t{0}, requests.size() - 1}) {
        SCOPED_TRACE(i);
        TXCachedMipmapLevel& level = *chain->levels[i];
        std::shared_ptr<KWBitmap> source = level.getSrcBitmap();
        std::shared_ptr<KWBitmap> image = level.getImage();
        ASSERT_TRUE(source);
        ASSERT_TRUE(image);
        const int w = source->getWidth(), h = source->getHeight();
        std::vector<float> coverage;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                coverage.push_back(source->getRowAddress(y)[x] / 255.0f);
        std::vector<float> filtered;
        // Runs the level's own filter again on the unfiltered glyph. The result has the size of
        // the level's output domain, margin included, so it is indexed by the domain's width
        // below.
        level.filter->apply(coverage.data(), w, h, filtered);
        const KWRect<int> domain = level.getOutDOD();
        int rounded = 0, mismatched = 0;
        for (int y = 0; y < domain.height; ++y)
            for (int x = 0; x < domain.width; ++x) {
                // The negative lobes can push a value below 0 or above 1, and neither fits in a
                // byte, so the expected value is clamped before it is scaled.
                const float v = std::clamp(filtered[static_cast<std::size_t>(y) * domain.width + x], 0.0f, 1.0f);
                const long want = std::lround(v * 255.0f);
                mismatched += image->getRowAddress(y)[x] != want;
                // Counts the pixels where rounding and truncation part: 100.6 becomes 101 by one
                // and 100 by the other. With none of these the mismatch count couldn't tell the
                // two apart.
                rounded += want != static_cast<long>(v * 255.0f);
            }
        EXPECT_GT(rounded, 0) << "pixels that rounding takes up a step";
        EXPECT_EQ(mismatched, 0);
    }
}

TEST_F(TXCachedMipmapGlyphTest, LevelImagesAreTheFilteredGlyphDrawnOnceForEveryChainOfTheirKey)
{
    ASSERT_GE(requests.size(), 3u);
    // Each level is smaller than the one before: a side held at its
    // rounding floor ends the chain rather than repeating its level.
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_TRUE(requests[i].first.width < requests[i - 1].first.width ||
                    requests[i].first.height < requests[i - 1].first.height)
            << i;
    // Both chains are made under one key on purpose: what the first one draws, the second has to
    // find in the image cache.
    const KWHash128 key = keyOf(0x5eed);
    auto a = MakeNewTXCachedMipmap(glyph, requests, false, key);
    auto b = MakeNewTXCachedMipmap(glyph, requests, false, key);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        TXCachedMipmapLevel& level = *a->levels[i];
        std::shared_ptr<KWBitmap> source = level.getSrcBitmap();
        ASSERT_TRUE(source);
        // The source is the glyph at the requested size without the filter's margin; the image
        // checked further down has the larger size of the output domain.
        EXPECT_EQ(source->getWidth(), requests[i].first.width);
        std::shared_ptr<KWBitmap> image = level.getImage();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getChannelOrder(), KWPixelFormat::kGray8);
        EXPECT_EQ(image->getWidth(), level.getOutDOD().width);
        EXPECT_EQ(image->getHeight(), level.getOutDOD().height);
        // The filter keeps the ink (less what clamping and truncation take).
        double in = 0.0, out = 0.0;
        for (int y = 0; y < source->getHeight(); ++y)
            for (int x = 0; x < source->getWidth(); ++x)
                in += source->getRowAddress(y)[x];
        for (int y = 0; y < image->getHeight(); ++y)
            for (int x = 0; x < image->getWidth(); ++x)
                out += image->getRowAddress(y)[x];
        EXPECT_GT(in, 0.0);
        EXPECT_GT(out, 0.0);
        // Clamping the lobes below zero adds a little ink round the edges,
        // which weighs in the small levels.
        if (std::min(source->getWidth(), source->getHeight()) >= 8) {
            EXPECT_NEAR(out / in, 1.0, 0.04);
        }
        // The other chain of the key finds the same image.
        EXPECT_EQ(b->levels[i]->getImage(), image);
        // Together the two levels drew once: a's level made the image, and b's level took it from
        // the cache without drawing.
        EXPECT_EQ(a->levels[i]->drawCount() + b->levels[i]->drawCount(), 1);
    }
    // The counter of the "e" is background in level 0: its centre column
    // passes ink, background, ink from the top down.
    std::shared_ptr<KWBitmap> top = a->GetBitmap(0);
    // Walks down the middle column and counts each crossing of the half-way value. It starts
    // outside the ink, so one solid stroke gives 2 changes, and two strokes with the counter
    // between them give 4.
    const int column = top->getWidth() / 2;
    int changes = 0;
    bool inked = false;
    for (int y = 0; y < top->getHeight(); ++y) {
        const bool now = top->getRowAddress(y)[column] > 128;
        changes += now != inked;
        inked = now;
    }
    EXPECT_GE(changes, 4) << "ink, counter, ink (and the lower bowl)";
    EXPECT_GT(a->totalSize(), 0u);

    // Four channels for the processor: the filtered value in each.
    auto cpu = MakeNewTXCachedMipmap(glyph, requests, true, keyOf(0x5eee));
    std::shared_ptr<KWBitmap> rgba = cpu->GetBitmap(0);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->getChannelOrder(), KWPixelFormat::kRGBA8);
    int inkedPixels = 0;
    for (int y = 0; y < rgba->getHeight(); ++y)
        for (int x = 0; x < rgba->getWidth(); ++x) {
            const unsigned char* p = rgba->getRowAddress(y) + 4 * x;
            ASSERT_TRUE(p[0] == p[3] && p[1] == p[3] && p[2] == p[3]) << x << "," << y;
            // Ties the two formats together: the filter and the rounding have to give the same
            // byte whether it is stored once or four times.
            ASSERT_EQ(p[3], top->getRowAddress(y)[x]) << "the same value as the alpha level";
            inkedPixels += p[3] > 0;
        }
    EXPECT_GT(inkedPixels, 100);
}

TEST_F(TXCachedMipmapGlyphTest, LevelNodesRenderTheLevelImagesOnTheProcessorAndOnGL)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for the level textures: " << why;
    auto chain = MakeNewTXCachedMipmap(glyph, requests, false, keyOf(0xabc));
    NBRef<TXNBCachedMipmap> node = NBMakeRef<TXNBCachedMipmap>(chain);
    EXPECT_EQ(node->getNumMips(), chain->getNumMips());
    NBRef<NBNode> one = node->GetLevelOfDetail(nullptr, 1);
    // The node is kept by its parent, so asking for a level twice doesn't build a second one.
    EXPECT_EQ(node->GetLevelOfDetail(nullptr, 1).get(), one.get()) << "the same node each time";
    // The node has no geometry of its own to keep in step: its rectangles are those of the chain
    // it wraps.
    EXPECT_EQ(node->GetRect(1, NBRect{0, 0, 6, 6}, true, 0), chain->GetRect(1, NBRect{0, 0, 6, 6}, true, 0));
    auto* level = dynamic_cast<TXNBCachedMipmapLevel*>(one.get());
    ASSERT_TRUE(level);
    const KWRect<int> d = chain->levels[1]->getOutDOD();
    // KWRect stores a corner and a size, NBRect two corners, so the far edges have to be added up.
    const NBRect domain{d.x, d.y, d.x + d.width, d.y + d.height};
    EXPECT_EQ(level->GetDOD(nullptr, 0, NBRect{}), domain);
    std::shared_ptr<KWBitmap> image = chain->levels[1]->getImage();
    ASSERT_TRUE(image);

    RSNimbrel& pool = RSNimbrel::Instance();
    for (const bool cpu : {true, false}) {
        SCOPED_TRACE(cpu ? "CPU" : "GL");
        NBRef<NBRenderer> renderer = pool.acquireRenderer(cpu);
        ASSERT_TRUE(renderer) << (cpu ? "the processor's renderer" : "the GL renderer");
        // Asks for float pixels over exactly the level's domain, so drawn pixel (x, y) can be
        // compared with image byte (x, y) without any offset.
        std::shared_ptr<KWBitmap> drawn = RSNimbrel::renderNodeToBitmap(renderer.get(), one.get(), domain,
                                                                        KWPixelFormat::kRGBAFloat,
                                                                        KWColorSpaceCache::linearGray(), 32);
        ASSERT_TRUE(drawn);
        ASSERT_EQ(drawn->getWidth(), image->getWidth());
        ASSERT_EQ(drawn->getHeight(), image->getHeight());
        // Alpha is the level's coverage; the rows come in the same order
        // from both renderers.
        double worst = 0.0, ink = 0.0;
        for (int y = 0; y < image->getHeight(); ++y)
            for (int x = 0; x < image->getWidth(); ++x) {
                const float* p = reinterpret_cast<const float*>(drawn->getRowAddress(y)) + 4 * x;
                worst = std::max(worst, std::abs(p[3] - image->getRowAddress(y)[x] / 255.0));
                ink += p[3];
            }
        // One byte step is 1 / 255, about 0.0039, so the limit of 0.001 catches even a single step
        // of error.
        EXPECT_LT(worst, 1e-3);
        // A blank drawing of a blank image would pass the comparison above, so some ink is asked
        // for as well.
        EXPECT_GT(ink, 10.0);
    }

    // A texture in the calling thread's context, backed by the image.
    Rasterine::PerThreadContextSentry current;
    // Needs the context made current just above, which stays so until the end of the test.
    std::shared_ptr<RSTexture> texture = chain->levels[1]->getTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), image->getWidth());
    EXPECT_EQ(texture->getHeight(), image->getHeight());
    EXPECT_EQ(texture->getTarget(), 0x84F5u);
    EXPECT_EQ(texture->getInternalFormat(), Rasterine::GLenums::kAlpha8) << "one alpha byte a texel";
    auto* rect = dynamic_cast<RSTextureRect*>(texture.get());
    ASSERT_TRUE(rect);
    // The texture refers to the very same bitmap object as the level, not to a copy with equal
    // pixels.
    EXPECT_EQ(rect->getBitmapRef(), image);
    EXPECT_EQ(chain->levels[1]->getTexture(), texture) << "made once";
}

TEST_F(TXCachedMipmapGlyphTest, ALevelWhoseGlyphDrawsNothingHasNoImageAndRendersNothing)
{
    // An 8 x 8 rectangle with a default glyph request: the level has a size and a domain but
    // nothing to draw.
    TXCachedMipmap::Request empty(KWRect<int>(0, 0, 8, 8), TXSyncedGlyphRequest());
    auto chain = MakeNewTXCachedMipmap(glyph, {empty}, false, keyOf(0xdead));
    EXPECT_FALSE(chain->GetBitmap(0));
    EXPECT_FALSE(chain->levels[0]->getTexture());
    EXPECT_EQ(chain->totalSize(), 0u);
    TXNBCachedMipmapLevel node(chain->levels[0], 0);
    // Filled with ones beforehand, so the zero alpha checked at the end shows that the node wrote
    // to the tile and didn't merely leave it alone.
    std::vector<NBVec4f> pixels(4 * 4, NBVec4f{1, 1, 1, 1});
    NBTile tile;
    tile.rect = NBRect{0, 0, 4, 4};
    tile.output = pixels.data();
    tile.outputStride = 4;
    EXPECT_EQ(node.RenderTile(&tile), 0);
    for (const NBVec4f& p : pixels)
        EXPECT_EQ(p.w, 0.0f);
}

TEST(TXMipmapCache, EvictsTheLeastRecentlyUsedChainsWithTheirRecords)
{
    // The byte limit is far out of reach here, so the limit of three entries decides what is
    // evicted.
    TXMipmapCache cache(3, std::size_t(1) << 40);
    std::vector<std::shared_ptr<TXCachedMipmap>> chains;
    for (std::uint64_t i = 0; i < 5; ++i)
        chains.push_back(MakeNewTXCachedMipmap(nullptr, sizes({{32, 32}, {16, 16}}), false, keyOf(i)));
    TXMipmapCache::Info info;
    info.scaleX = 2.0;
    for (int i = 0; i < 3; ++i)
        cache.store(keyOf(i), chains[i], info);
    EXPECT_EQ(cache.entries(), 3u);
    // 0 used: 1 is now the oldest.
    EXPECT_EQ(cache.find(keyOf(0)), chains[0]);
    // From newest to oldest the order is now 0, 2, 1, so storing 3 drops 1 and leaves 3, 0, 2.
    cache.store(keyOf(3), chains[3], info);
    EXPECT_FALSE(cache.contains(keyOf(1)));
    // Asking contains must not count as a use. If it moved 0 to the front, 3 would be the oldest
    // by the time key 1 is stored again, and the check that 0 is gone would fail.
    EXPECT_TRUE(cache.contains(keyOf(0)));
    // A key stored again takes the front with its new chain and record, once.
    TXMipmapCache::Info larger;
    larger.scaleX = 4.0;
    larger.clamped = true;
    // Key 2 is already present, so its chain and record are replaced and nothing is evicted; the
    // order becomes 2, 3, 0.
    cache.store(keyOf(2), chains[4], larger);
    EXPECT_EQ(cache.entries(), 3u);
    cache.store(keyOf(1), chains[1], info); // evicts 0, the oldest
    EXPECT_FALSE(cache.contains(keyOf(0)));
    TXMipmapCache::Info got;
    EXPECT_EQ(cache.find(keyOf(2), &got), chains[4]);
    EXPECT_DOUBLE_EQ(got.scaleX, 4.0);
    EXPECT_TRUE(got.clamped);
    EXPECT_FALSE(cache.find(keyOf(0), &got)) << "the record went with its chain";
    // The total follows the chains held now, under keys 1, 3 and 2. The chain that key 2 had at
    // first was replaced and must no longer be counted.
    EXPECT_EQ(cache.bytes(), chains[1]->getCacheCost() + chains[3]->getCacheCost() + chains[4]->getCacheCost());

    // The byte bound: each chain costs its images and textures.
    const std::size_t one = chains[0]->getCacheCost();
    // Sides of 32 and 16 grow by 6 to 38 and 22, which is 1444 + 484 = 1928 pixels; counted once
    // for the image and once for the texture, that makes at least 3856 bytes.
    EXPECT_GE(one, 2u * (38u * 38u + 22u * 22u));
    // New limits take effect at once, without waiting for the next store. The three chains have
    // equal sizes and so equal costs, and two of them fit.
    cache.setLimits(100, 2 * one);
    EXPECT_EQ(cache.entries(), 2u);
    EXPECT_LE(cache.bytes(), 2 * one);
    // A chain larger than the bound alone stays as the newest entry.
    auto big = MakeNewTXCachedMipmap(nullptr, sizes({{512, 512}}), false, keyOf(77));
    // Both older chains are pushed out to make room, but the eviction stops short of the entry
    // just stored, so the caller's new chain can still be found.
    cache.store(keyOf(77), big, info);
    EXPECT_EQ(cache.entries(), 1u);
    EXPECT_EQ(cache.find(keyOf(77)), big);
    cache.clear();
    EXPECT_EQ(cache.entries(), 0u);
    EXPECT_EQ(cache.bytes(), 0u);
}

TEST(TXMipmapCache, ChainsOfAnAnimatedSizeStayWithinTheBoundsOverALongRender)
{
    // One chain a frame, each under a new key (the size is in the key):
    // the cache holds at most its bound, while chains still sampled live on
    // through their own pointers.
    TXMipmapCache cache(16, std::size_t(1) << 30);
    // Stands for a node that is still sampling an old chain while the cache moves on.
    std::shared_ptr<TXCachedMipmap> held;
    for (std::uint64_t frame = 0; frame < 2000; ++frame) {
        // Sides run from 20 to 219 and then repeat, but the key is the frame number, so a repeated
        // size still arrives as a new chain.
        const int side = 20 + static_cast<int>(frame % 200);
        auto chain = MakeNewTXCachedMipmap(nullptr, sizes({{side, side}, {side / 2, side / 2}}), false, keyOf(frame));
        if (frame == 3)
            held = chain;
        cache.store(keyOf(frame), chain, TXMipmapCache::Info());
        ASSERT_LE(cache.entries(), 16u);
    }
    // Frame 19 is the seventeenth store since frame 3 plus sixteen more, so at the latest by then
    // 3 has left and the cache holds 4 to 19.
    EXPECT_FALSE(cache.contains(keyOf(3)));
    ASSERT_TRUE(held);
    // The loop's own pointer is gone, so a count of 1 means the cache has let go as well and keeps
    // no hidden reference to what it evicted.
    EXPECT_EQ(held.use_count(), 1) << "the node's pointer keeps the evicted chain";
    // The chain is still usable after eviction. Its longest side is 20 + 3 = 23, which rounds up
    // to 2 to the power of 5, hence five levels from two requests.
    EXPECT_EQ(held->getNumMips(), 5);
}

} // namespace txcachedmipmap_test
