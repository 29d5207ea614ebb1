// Glyph mipmap chains sampled on three threads at once while the chain
// cache and the render cache are small enough to evict under them: every
// level image equals the serial run's, and evicted chains stay whole in the
// hands of the threads that still sample them. Run under ThreadSanitizer
// and AddressSanitizer too (scripts/test-sanitizer).

#include "TextLayerFixture.h"

#include <Letterloom/TXCachedMipmap.h>
#include <Letterloom/TXCachedMipmapLevel.h>
#include <Letterloom/TXMipmapCache.h>
#include <Letterloom/TXNBCachedMipmap.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWBitmap.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <thread>
#include <vector>

namespace txcachedmipmapthreads_test {

// Builds six glyph chains serially and records a checksum of every level, then has three threads
// sample the same chains and compare. The chain cache holds two of the six and the image cache a
// few levels, so chains and images are dropped and redrawn throughout the run. A thread that
// misses builds the chain itself and keeps it alive through its own shared pointer. The expected
// sums are complete before the first thread starts and are just read after that.
class TXCachedMipmapThreadsTest : public txtest::TextLayerFixture {};

// Folds the pixel bytes in one at a time, row by row, so their order counts and bytes past a row's
// end are left out. The width goes in last, shifted up 40 bits, so that the same bytes laid out as
// 2 x 3 and as 3 x 2 give different sums.
std::uint64_t checksum(const KWBitmap& image)
{
    std::uint64_t sum = 1469598103934665603ull;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth() * image.getPixelFormat().getBytesPerPixel(); ++x)
            sum = (sum ^ image.getRowAddress(y)[x]) * 1099511628211ull;
    return sum ^ static_cast<std::uint64_t>(image.getWidth()) << 40;
}

TEST_F(TXCachedMipmapThreadsTest, ThreeThreadsSampleChainsWhileBothCachesEvict)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    layer->setString(KWString(u"aeg"), false);
    layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    // The run has to span all three characters of the new string for the font and size to reach
    // each glyph.
    layer->getStyleRuns().front()->setRange(0, 3);
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(48.0);
    layer->doLayout(QVRenderState(kCMTimeZero));
    const auto& glyphs = layer->getTextObjects();
    ASSERT_EQ(glyphs.size(), 3u);

    // Per glyph: its requests at two scales (so six chains) and the serial
    // run's level checksums.
    struct Chain {
        std::shared_ptr<TXTextObject> glyph;
        std::vector<TXCachedMipmap::Request> requests;
        KWHash128 key;
        bool rgba = false;
        std::vector<std::uint64_t> sums;
    };
    std::vector<Chain> chains;
    QVRenderParams params;
    for (std::size_t g = 0; g < glyphs.size(); ++g)
        for (const double s : {1.0, 3.0}) {
            Chain c;
            c.glyph = glyphs[g];
            KWMatrix44Tmpl<double> m;
            m(0, 0) = m(1, 1) = s;
            c.glyph->getMipmap(params, m, nullptr, nullptr, nullptr, false, 0.0, &c.requests);
            ASSERT_FALSE(c.requests.empty());
            // Every glyph adds two chains, so the parity follows the scale: chains 0, 2 and 4
            // (scale 1) have one channel, chains 1, 3 and 5 (scale 3) have four.
            c.rgba = chains.size() % 2 == 1;
            c.key = KWHash128(0x7417u, static_cast<std::uint32_t>(chains.size()), 0u, 9u);
            auto chain = MakeNewTXCachedMipmap(c.glyph, c.requests, c.rgba, c.key);
            for (int i = 0; i < chain->getNumMips(); ++i) {
                std::shared_ptr<KWBitmap> image = chain->GetBitmap(i);
                c.sums.push_back(image ? checksum(*image) : 0u);
            }
            chains.push_back(std::move(c));
        }

    QVCacheManager* renderCache = QVCacheManager::Instance();
    // Drops the images the serial run left behind, so the threads can't simply be handed those.
    renderCache->clearImageCache();
    const std::uint64_t before = renderCache->getImageCacheLimit();
    renderCache->setImageCache(16 * 1024); // a few level images
    // With room for 1 GiB, the limit of two entries is what forces chains out.
    TXMipmapCache cache(2, std::size_t(1) << 30);

    // One counter per thread, so the count itself needs no lock; the totals are read after the
    // joins.
    std::vector<int> mismatches(3, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                // 7 leaves 1 when divided by 6, so a thread moves on one chain a round. Threads 0
                // and 2 both start at chain 0 and tend to meet on the same key, while thread 1
                // starts at chain 3.
                Chain& c = chains[static_cast<std::size_t>((round * 7 + t * 3) % chains.size())];
                std::shared_ptr<TXCachedMipmap> chain = cache.find(c.key);
                if (!chain) {
                    // Finding and storing are separate steps, so two threads can miss on one key
                    // and both build it. That does no harm to the result, as both chains come from
                    // the same requests and key.
                    chain = MakeNewTXCachedMipmap(c.glyph, c.requests, c.rgba, c.key);
                    cache.store(c.key, chain, TXMipmapCache::Info());
                }
                NBRef<TXNBCachedMipmap> node = NBMakeRef<TXNBCachedMipmap>(chain);
                for (int i = 0; i < chain->getNumMips(); ++i) {
                    // The first level shifts with the round: with 5 levels, round 2 reads 2, 3, 4,
                    // 0, 1. Threads on the same chain in different rounds thus touch different
                    // levels.
                    std::shared_ptr<KWBitmap> image = chain->GetBitmap((i + round) % chain->getNumMips());
                    const std::uint64_t want = c.sums[static_cast<std::size_t>((i + round) % chain->getNumMips())];
                    if ((image ? checksum(*image) : 0u) != want)
                        ++mismatches[static_cast<std::size_t>(t)];
                    node->GetLevelOfDetail(nullptr, i);
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    // The render cache is shared by the whole process, so later tests would otherwise run with the
    // tiny limit.
    renderCache->setImageCache(before);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
    EXPECT_LE(cache.entries(), 2u);
}

} // namespace txcachedmipmapthreads_test
