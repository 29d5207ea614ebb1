// The layout's font cache: a font is made once per key (name, size, fixed
// advance, transform) and handed out again; at most 32 are kept, the least
// recently used going first; threads asking together get one font per key.

#include <Letterloom/TXFontCache.h>

#include <typeset/TSFont.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace txfontcache_test {

/// A cache whose factory counts what it makes (without the catalogue).
struct CountingCache {
    std::atomic<int> made{0};
    TXFontCache cache{TXFontCache::kCapacity, [this](const KWString& name, double size, bool fixed,
                                                     const TXFontTransform& transform) {
                          made.fetch_add(1);
                          auto font = std::make_shared<TXLayoutFont>();
                          font->name = name;
                          font->size = size;
                          font->fixedAdvance = fixed;
                          font->transform = transform;
                          return std::shared_ptr<const TXLayoutFont>(font);
                      }};
    std::shared_ptr<const TXLayoutFont> size(double points) { return cache.lookup(KWString("DejaVuSans"), points, false, {}); }
};

TEST(TXFontCache, TransformsOrderByTheirComponentsInTurn)
{
    const TXFontTransform identity;
    EXPECT_FALSE(identity < identity);
    // Each component decides when the ones before it are equal.
    for (int k = 0; k < 6; ++k) {
        TXFontTransform more = identity;
        double* c[6] = {&more.a, &more.b, &more.c, &more.d, &more.tx, &more.ty};
        *c[k] += 1.0;
        EXPECT_TRUE(identity < more) << k;
        EXPECT_FALSE(more < identity) << k;
        // An earlier component outweighs a later one.
        if (k > 0) {
            TXFontTransform earlier = identity;
            double* e[6] = {&earlier.a, &earlier.b, &earlier.c, &earlier.d, &earlier.tx, &earlier.ty};
            *e[k - 1] -= 1.0;
            EXPECT_TRUE(earlier < more) << k;
        }
    }
}

TEST(TXFontCache, AnEqualKeyIsAHitAndEveryPartOfTheKeyCounts)
{
    CountingCache c;
    const auto first = c.cache.lookup(KWString("DejaVuSans"), 24.0, false, {});
    EXPECT_EQ(c.cache.lookup(KWString("DejaVuSans"), 24.0, false, {}), first);
    EXPECT_EQ(c.made.load(), 1);
    TXFontTransform scaled;
    scaled.a = 0.8;
    TXFontTransform moved;
    moved.ty = 2.0;
    struct Case {
        const char* what;
        KWString name;
        double size;
        bool fixed;
        TXFontTransform transform;
    };
    const Case cases[] = {
        {"name", KWString("DejaVuSerif"), 24.0, false, {}},
        {"size", KWString("DejaVuSans"), 24.5, false, {}},
        {"fixed advance", KWString("DejaVuSans"), 24.0, true, {}},
        {"matrix", KWString("DejaVuSans"), 24.0, false, scaled},
        {"translation", KWString("DejaVuSans"), 24.0, false, moved},
    };
    int expected = 1;
    for (const Case& k : cases) {
        const auto font = c.cache.lookup(k.name, k.size, k.fixed, k.transform);
        EXPECT_NE(font, first) << k.what;
        EXPECT_EQ(c.made.load(), ++expected) << k.what;
        EXPECT_EQ(font->name, k.name);
        EXPECT_EQ(font->transform, k.transform);
        EXPECT_EQ(c.cache.lookup(k.name, k.size, k.fixed, k.transform), font) << k.what;
        EXPECT_EQ(c.made.load(), expected) << k.what;
    }
    EXPECT_EQ(c.cache.size(), 6u);
}

TEST(TXFontCache, TheThirtyThirdFontEvictsTheLeastRecentlyUsed)
{
    CountingCache c;
    std::map<int, std::shared_ptr<const TXLayoutFont>> fonts;
    for (int k = 1; k <= 32; ++k)
        fonts[k] = c.size(k);
    EXPECT_EQ(c.cache.size(), 32u);
    EXPECT_EQ(c.made.load(), 32);
    // A hit counts as a use: font 1 is now the most recent, font 2 the least.
    EXPECT_EQ(c.size(1), fonts[1]);
    c.size(33);
    EXPECT_EQ(c.cache.size(), 32u);
    EXPECT_EQ(c.made.load(), 33);
    EXPECT_EQ(c.size(1), fonts[1]);
    EXPECT_EQ(c.size(3), fonts[3]);
    EXPECT_EQ(c.made.load(), 33);
    // Font 2 went: it is made anew, and that insertion evicts the next least
    // recently used (font 4: 3 and 1 were just used).
    EXPECT_NE(c.size(2), fonts[2]);
    EXPECT_EQ(c.made.load(), 34);
    EXPECT_NE(c.size(4), fonts[4]);
    EXPECT_EQ(c.made.load(), 35);
    EXPECT_EQ(c.cache.size(), 32u);
}

TEST(TXFontCache, ThirtyThreeFontsThenTheFirstAgainMakesItAnew)
{
    CountingCache c;
    const auto first = c.size(1);
    for (int k = 2; k <= 33; ++k)
        c.size(k);
    EXPECT_NE(c.size(1), first);
    EXPECT_EQ(c.made.load(), 34);
}

TEST(TXFontCache, ThreadsAskingTogetherGetOneFontPerKey)
{
    // Four threads released at once each ask for the same eight fonts, in
    // orders of their own, many times: every font is made once and every
    // thread holds the same font for a key.
    CountingCache c;
    constexpr int kThreads = 4;
    constexpr int kKeys = 8;
    std::latch start(kThreads);
    std::vector<std::vector<std::shared_ptr<const TXLayoutFont>>> seen(kThreads,
                                                                        std::vector<std::shared_ptr<const TXLayoutFont>>(kKeys));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 200; ++round)
                for (int i = 0; i < kKeys; ++i) {
                    const int key = (i * (t + 1) + round) % kKeys;
                    auto font = c.size(10 + key);
                    if (!seen[t][key])
                        seen[t][key] = font;
                    else if (seen[t][key] != font)
                        seen[t][key] = nullptr; // a second font for one key
                }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(c.made.load(), kKeys);
    for (int key = 0; key < kKeys; ++key)
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_NE(seen[t][key], nullptr) << "thread " << t << " key " << key;
            EXPECT_EQ(seen[t][key], seen[0][key]) << "thread " << t << " key " << key;
        }
}

TEST(TXFontCache, AMadeFontCarriesItsFaceFixedAdvanceAndCascade)
{
    TXFontTransform transform;
    transform.a = 2.0;
    const auto font = createFont(KWString("DejaVuSans"), 24.0, true, transform);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->face, nullptr);
    EXPECT_EQ(font->face->fontName(), KWString("DejaVuSans"));
    EXPECT_DOUBLE_EQ(font->face->pointSize(), 24.0);
    EXPECT_FLOAT_EQ(font->fixedAdvanceWidth, 24.0f);
    EXPECT_EQ(font->cascadeFont, KWString("Helvetica"));
    const TSFontAttribute attribute = font->attribute();
    EXPECT_EQ(attribute.name, KWString("DejaVuSans"));
    EXPECT_DOUBLE_EQ(attribute.size, 24.0);
    EXPECT_TRUE(attribute.monospace);
    EXPECT_EQ(attribute.matrix, (std::array<double, 4>{2.0, 0.0, 0.0, 1.0}));
    EXPECT_FLOAT_EQ(createFont(KWString("DejaVuSans"), 24.0, false, {})->fixedAdvanceWidth, 0.0f);
}

} // namespace txfontcache_test
