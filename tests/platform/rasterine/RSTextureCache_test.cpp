/*
 * Checks how the texture cache stores, replaces and evicts entries, and how live textures are
 * found by their ID. Entries are added under a virtual screen and a hash key, optionally with a
 * matrix that a later find copies out. A find also marks its entry as recently used, which decides
 * what goes when the byte limit is passed. The last test leaves the cache aside and follows a
 * texture from creation to the release of its last reference.
 */
#include <rasterine/GLConstants.h>
#include <rasterine/RSInfo.h>
#include <rasterine/RSTexture.h>
#include <rasterine/RSTextureCache.h>
#include <rasterine/TextureHandle.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <gtest/gtest.h>

namespace {

namespace GLe = Rasterine::GLenums;

// Texture objects on made-up names: the cache never touches GL.
RSTexturePtr texture(unsigned name, int side)
{
    return RSTexture::make(Rasterine::TextureHandle::wrap(name, {GLe::kTexture2D, side, side, GLe::kRGBA8}));
}

} // namespace

TEST(RSTextureCacheTest, FindsByScreenAndKeyWithTheStoredMatrix)
{
    RSTextureCache cache;
    const KWHash128 key(1, 2, 3, 4);
    const RSTexturePtr a = texture(11, 4);
    KWMatrix44Tmpl<double> matrix;
    matrix[0][3] = 5.0;
    cache.add(a, 0, key, 0.5, 1, &matrix);
    KWMatrix44Tmpl<double> out;
    EXPECT_EQ(cache.find(0, key, &out), a);
    EXPECT_EQ(out[0][3], 5.0);
    EXPECT_EQ(cache.find(1, key), nullptr) << "another virtual screen";
    EXPECT_EQ(cache.find(0, KWHash128(1, 2, 3, 5)), nullptr);

    const RSTexturePtr b = texture(12, 4);
    // The screen and key are those of a, so the entry is replaced and its matrix goes with it. The
    // out matrix still holds 5.0 from the earlier find, so the 0.0 below shows that find overwrote
    // it.
    cache.add(b, 0, key, 0.5, 1);
    EXPECT_EQ(cache.find(0, key, &out), b) << "replaced";
    EXPECT_EQ(out[0][3], 0.0) << "identity when no matrix was stored";
    EXPECT_EQ(cache.count(), 1u);
    cache.remove(0, key);
    EXPECT_EQ(cache.find(0, key), nullptr);
    EXPECT_EQ(cache.bytes(), 0u);
}

TEST(RSTextureCacheTest, LimitsDropTheLeastRecentlyUsedUnlessSwitchedOff)
{
    RSTextureCache cache;
    // Each texture takes 4 × 4 × 4 = 64 bytes, so a third one would make 192 against a limit of
    // 128.
    cache.setLimits(2 * 64, 100); // room for two 4×4 RGBA8 textures
    const RSTexturePtr a = texture(21, 4);
    const RSTexturePtr b = texture(22, 4);
    const RSTexturePtr c = texture(23, 4);
    cache.add(a, 0, KWHash128(0, 0, 0, 1), 0, 0);
    cache.add(b, 0, KWHash128(0, 0, 0, 2), 0, 0);
    // This lookup matters for more than its result: without it a would be the oldest entry and
    // would be dropped in place of b.
    EXPECT_EQ(cache.find(0, KWHash128(0, 0, 0, 1)), a); // a is now the most recent
    cache.add(c, 0, KWHash128(0, 0, 0, 3), 0, 0);
    EXPECT_EQ(cache.find(0, KWHash128(0, 0, 0, 2)), nullptr) << "b was the least recently used";
    EXPECT_EQ(cache.count(), 2u);

    cache.disableLimits();
    EXPECT_FALSE(cache.limitsEnabled());
    cache.add(b, 0, KWHash128(0, 0, 0, 2), 0, 0);
    EXPECT_EQ(cache.count(), 3u);
    // Switching the limits back on trims at once, without waiting for the next add: 192 bytes fall
    // back to 128.
    cache.enableLimits();
    EXPECT_EQ(cache.count(), 2u);
    cache.clear();
    EXPECT_EQ(cache.count(), 0u);
}

TEST(RSTextureTest, IsFoundByIDWhileAlive)
{
    unsigned id = 31;
    {
        const RSTexturePtr t = texture(id, 8);
        float coords[4];
        t->getTexCoords(coords);
        EXPECT_EQ(coords[2], 1.0f);
        const float used[4] = {0, 0, 0.5f, 0.25f};
        t->setTexCoords(used);
        EXPECT_EQ(RSTexture::findRSTextureForID(id), t);
        // The size comes from the full 8 × 8 texels, not from the smaller used area set above.
        EXPECT_EQ(RSTexture::findRSTextureForID(id)->getMemorySize(), 8u * 8u * 4u);
    }
    // The lookup by ID does not keep a texture alive: once t is gone the ID finds nothing.
    EXPECT_EQ(RSTexture::findRSTextureForID(id), nullptr);
    const auto rect = RSTextureRect::make(Rasterine::TextureHandle::wrap(
        32, {GLe::kTextureRectangle, 30, 20, GLe::kRGBA8}));
    float coords[4];
    rect->getTexCoords(coords);
    // Rectangle textures are addressed in texels, so the far corner is 30, 20 where the 2D texture
    // gave 1.0.
    EXPECT_EQ(coords[2], 30.0f);
    EXPECT_EQ(coords[3], 20.0f);
}
