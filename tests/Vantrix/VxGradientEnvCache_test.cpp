// The process-wide cache of gradient environments: look-ups, insertion and
// its bound of 32 gradients, least recently used first out.

#include <Vantrix/VxGradientEnvCache.h>
#include <Vantrix/VxGradientEnvGenerator.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Gives kTexels RGBA texels, four floats each, with red in the first channel and 1.0 in the other
// three; envCacheRamp(0.5f) repeats 0.5, 1, 1, 1.
std::vector<float> envCacheRamp(float red)
{
    std::vector<float> texels(VxGradientEnvGenerator::kTexels * 4, 1.0f);
    for (int i = 0; i < VxGradientEnvGenerator::kTexels; ++i)
        texels[static_cast<std::size_t>(4 * i)] = red;
    return texels;
}

// Only the last word varies, so different n give different keys and equal n the same key.
KWHash128 envCacheKey(std::uint32_t n) { return KWHash128(0x67726164u, 0, 0, n); }

} // namespace

TEST(VxGradientEnvCache, AnAddedGradientIsFoundWithItsFourTextures)
{
    VxGradientEnvCache& cache = VxGradientEnvCache::instance();
    // The instance is shared by the whole process, so entries left by another test would upset the
    // counts and the expected misses below.
    cache.clear();
    VxGradientEnvCache::Value value;
    EXPECT_FALSE(cache.get(envCacheKey(1), value));
    // A miss must leave the caller's default-constructed handles empty.
    EXPECT_TRUE(value.specular.empty());
    const std::vector<float> texels = envCacheRamp(0.5f);
    VxGradientEnvCache::Value added;
    cache.add(envCacheKey(1), texels.data(), added);
    for (const VxTextureStoreToken* t : {&added.specular, &added.specularBlurLow, &added.specularBlurHigh, &added.diffuse})
        EXPECT_FALSE(t->empty());
    ASSERT_TRUE(cache.get(envCacheKey(1), value));
    EXPECT_TRUE(value.specular.sameAs(added.specular));
    EXPECT_TRUE(value.diffuse.sameAs(added.diffuse));

    // Adding under a key already there keeps its textures.
    VxGradientEnvCache::Value again;
    // The ramp differs (0.9 against 0.5) under the same key, so getting the first textures back
    // shows that the key decides, not the texels. The temporary vector lives until the call
    // returns, which keeps data() valid throughout it.
    cache.add(envCacheKey(1), envCacheRamp(0.9f).data(), again);
    EXPECT_TRUE(again.specular.sameAs(added.specular));
    EXPECT_EQ(cache.count(), 1u);
}

TEST(VxGradientEnvCache, ThirtyThreeGradientsKeepTheThirtyTwoUsedLast)
{
    VxGradientEnvCache& cache = VxGradientEnvCache::instance();
    cache.clear();
    const std::vector<float> texels = envCacheRamp(0.25f);
    VxGradientEnvCache::Value first;
    cache.add(envCacheKey(100), texels.data(), first);
    // Keys 101 to 131 are 31 entries; with key 100 they fill the cache to 32 without pushing any
    // out.
    for (std::uint32_t n = 101; n < 132; ++n) {
        VxGradientEnvCache::Value v;
        cache.add(envCacheKey(n), texels.data(), v);
    }
    EXPECT_EQ(cache.count(), 32u);
    // Using the first makes the second the oldest.
    VxGradientEnvCache::Value value;
    // This look-up matters for its effect on the order: without it key 100 would be the oldest and
    // go when 132 is added, instead of 101.
    ASSERT_TRUE(cache.get(envCacheKey(100), value));
    VxGradientEnvCache::Value last;
    cache.add(envCacheKey(132), texels.data(), last);
    EXPECT_EQ(cache.count(), VxGradientEnvCache::kMaxEntries);
    EXPECT_TRUE(cache.get(envCacheKey(100), value));
    EXPECT_FALSE(cache.get(envCacheKey(101), value));
    EXPECT_TRUE(cache.get(envCacheKey(132), value));
    // A material's handles outlive the entry.
    EXPECT_FALSE(first.specular.empty());
}

TEST(VxGradientEnvCache, TwoThreadsAddingDifferentGradientsBothFindTheirs)
{
    VxGradientEnvCache& cache = VxGradientEnvCache::instance();
    cache.clear();
    VxGradientEnvCache::Value a, b;
    // Each thread writes its own Value, so the cache is the only object both change.
    std::thread one([&] { cache.add(envCacheKey(201), envCacheRamp(0.1f).data(), a); });
    std::thread two([&] { cache.add(envCacheKey(202), envCacheRamp(0.7f).data(), b); });
    // Both joins must come before a and b are read, and before the locals captured by reference go
    // out of scope.
    one.join();
    two.join();
    VxGradientEnvCache::Value value;
    ASSERT_TRUE(cache.get(envCacheKey(201), value));
    EXPECT_TRUE(value.specular.sameAs(a.specular));
    ASSERT_TRUE(cache.get(envCacheKey(202), value));
    EXPECT_TRUE(value.specular.sameAs(b.specular));
}
