// The texture store: one token per key (the same file, order and colour
// space share one), a token's texture made once per virtual screen and
// holding the file's pixels, cube maps found by name in the data folder at
// the quality asked for or a lower one, names that could leave the map
// folders refused, and tokens redeemed from four threads on two contexts.

#include "support/GLTestContext.h"

#include <Vantrix/BumpTextureImpl.h>
#include <Vantrix/CubeTextureImpl.h>
#include <Vantrix/SimpleTextureImpl.h>
#include <Vantrix/VxCachingDelegate.h>
#include <Vantrix/VxTextureStore.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHashWriteStream.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/RSContext.h>
#include <rasterine/GLConstants.h>
#include <runtime/Locations.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace vxtexturestore_test {

namespace fs = std::filesystem;

/// A solid red 100 × 80 PNG of the samples.
std::string redPicture() { return std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/../../../samples/render/depth3d-red.png"); }

/// A solid red 40 × 40 PNG of the samples.
std::string squarePicture()
{
    // Cube faces have to be square, which the 100 × 80 picture is not, so the cube-map tests copy
    // this one by default.
    return std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/../../../samples/render/layers2d-red.png");
}

KWURL url(const std::string& path) { return KWURL(KWString(path.c_str())); }

// For tests that call GL; those that need no context use plain TEST under the name VxTextureStore.
class VxTextureStoreGL : public plexa::test::GLContextTest {};

// Tokens are compared before any texture exists, then the shared texture is made by the first
// redeem and read back. Tokens are equal when file, channel order and colour space agree, whatever
// the purpose of the factory, which is why a diffuse and a mask texture share one.
TEST_F(VxTextureStoreGL, EqualKeysShareOneTokenAndItsTextureHoldsTheFile)
{
    const KWColorSpaceHandle linear = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    VxTextureStoreToken diffuse = VxTextureStore::getToken(VxMakeDiffuseTextureFactory(url(redPicture()), linear));
    VxTextureStoreToken mask = VxTextureStore::getToken(VxMakeMaskTextureFactory(url(redPicture()), linear));
    VxTextureStoreToken gray =
        VxTextureStore::getToken(VxMakeSpecularIntensityTextureFactory(url(redPicture()), linear));
    EXPECT_TRUE(diffuse.sameAs(mask)) << "same file, order and colour space";
    EXPECT_FALSE(diffuse.sameAs(gray)) << "another channel order";
    const KWColorSpaceHandle srgb = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB);
    EXPECT_FALSE(diffuse.sameAs(VxTextureStore::getToken(VxMakeDiffuseTextureFactory(url(redPicture()), srgb))))
        << "another colour space";
    EXPECT_TRUE(VxTextureStore::getToken(VxTextureFactory()).empty());

    Rasterine::GL gl;
    // Without an argument, redeem works on the current context; the overload further down is
    // handed the GL object instead.
    const Rasterine::TextureHandle texture = diffuse.redeem();
    ASSERT_NE(texture.getName(), 0u);
    EXPECT_EQ(diffuse.redeem().getName(), texture.getName()) << "made once per screen";
    EXPECT_EQ(diffuse.redeem(gl).getName(), texture.getName());
    EXPECT_EQ(mask.redeem().getName(), texture.getName());
    // Two tokens were redeemed four times in all, yet one texture exists.
    EXPECT_EQ(diffuse.textureCount(), 1u);
    // getTexImage writes the whole level, so the buffer must hold every texel of the file: 100 ×
    // 80 with four floats each.
    std::vector<float> texels(100 * 80 * 4);
    gl.bindTexture(GLe::kTexture2D, texture.getName());
    gl.getTexImage(GLe::kTexture2D, 0, GLe::kRGBA, GLe::kFloat, texels.data());
    gl.bindTexture(GLe::kTexture2D, 0);
    // The first texel, one in the middle (row 40, column 50, index 4050) and the last (7999), so a
    // picture of the wrong size or cut short would show.
    for (std::size_t i : {std::size_t(0), std::size_t(100 * 40 + 50), std::size_t(100 * 80 - 1)}) {
        EXPECT_NEAR(texels[i * 4 + 0], 1.0f, 1e-3);
        EXPECT_NEAR(texels[i * 4 + 1], 0.0f, 1e-3);
        EXPECT_NEAR(texels[i * 4 + 3], 1.0f, 1e-3);
    }
    EXPECT_EQ(gl.getError(), 0u);

    // Once every token of a key has gone, the key makes a fresh one.
    const std::size_t before = VxTextureStore::entryCount();
    {
        // The suffix gives a key that differs from the others here. Neither this token nor the
        // next is redeemed, so it does not matter whether such a file can be opened.
        VxTextureStoreToken once =
            VxTextureStore::getToken(VxMakeAbsorbTextureFactory(url(redPicture() + "?other"), KWColorSpaceHandle()));
        EXPECT_EQ(VxTextureStore::entryCount(), before + 1);
    }
    VxTextureStoreToken again =
        VxTextureStore::getToken(VxMakeAbsorbTextureFactory(url(redPicture() + "?other"), KWColorSpaceHandle()));
    // One more than before and not two: the entry of the first token went when that token did. The
    // new entry starts without a texture.
    EXPECT_EQ(VxTextureStore::entryCount(), before + 1);
    EXPECT_EQ(again.textureCount(), 0u);
}

// A missing file does not show when the token is made but when it is redeemed. A failure leaves no
// texture behind, so the second redeem tries again and throws again.
TEST_F(VxTextureStoreGL, AFailedLoadIsRethrownByEveryRedeemAndStoresNothing)
{
    VxTextureStoreToken missing = VxTextureStore::getToken(
        VxMakeDiffuseTextureFactory(url(redPicture() + ".missing.png"), KWColorSpaceHandle()));
    // The token is valid although its file does not exist, since it stands for the key and not for
    // a loaded picture.
    ASSERT_FALSE(missing.empty());
    Rasterine::GL gl;
    EXPECT_ANY_THROW(missing.redeem(gl));
    EXPECT_ANY_THROW(missing.redeem(gl)) << "nothing stored for the screen: the failure comes again";
    EXPECT_EQ(missing.textureCount(), 0u);
}

// The result is the largest of 1, 2, 4 and 8, the alignments GL accepts, that divides the bytes of
// a pixel: 12 = 4 · 3 gives 4, 6 gives 2 and 32 is capped at 8. A tightly packed row is a whole
// number of pixels, so this alignment fits it at any width.
TEST(VxTextureStore, UploadsAlignToTheLargestPowerOfTwoOfThePixelUpToEight)
{
    const int cases[][2] = {{1, 1}, {2, 2}, {3, 1}, {4, 4}, {6, 2}, {8, 8}, {12, 4}, {16, 8}, {32, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(SimpleTextureImpl::unpackAlignment(c[0]), c[1]) << c[0] << " bytes per pixel";
}

TEST_F(VxTextureStoreGL, AnUploadReadsOddRowsWholeAndLeavesTheAlignmentAtFour)
{
    // Three pixels of 6 bytes (RGB, 16 bits) make rows of 18 bytes, which
    // the default alignment of 4 would misread from the second row on.
    std::shared_ptr<KWBitmap> b = KWCreateBitmap(3, 2, KWPixelFormat::kRGB16, KWColorSpaceHandle());
    auto* px = static_cast<std::uint16_t*>(b->getData());
    // Eighteen different values from 1000 to 18000, so a shifted row or swapped channel lands at
    // least 1000 away from what is expected.
    for (int i = 0; i < 3 * 2 * 3; ++i)
        px[i] = static_cast<std::uint16_t>(1000 * (i + 1));
    Rasterine::GL gl;
    // The texture stores half floats, so 16-bit values come back slightly rounded. Near 18000 of
    // 65535, about 0.27, neighbouring halves lie 2^-12 apart, or 16 in these units; the tolerance
    // of 40 covers that and stays far below the step of 1000.
    const Rasterine::TextureHandle texture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(GLe::kTexture2D, 3, 2, GLe::kRGBA16F));
    gl.bindTexture(GLe::kTexture2D, texture.getName());
    SimpleTextureImpl::upload(gl, GLe::kTexture2D, *b);
    int alignment = 0;
    gl.getIntegerv(GLe::kUnpackAlignment, &alignment);
    // Alignment is state of the context. An upload that left its own value behind would make later
    // uploads read their rows at the wrong places.
    EXPECT_EQ(alignment, 4);
    std::vector<std::uint16_t> back(3 * 2 * 4);
    // The pack alignment governs reading back, separately from the unpack alignment checked above.
    // It too is put back to 4 afterwards.
    gl.pixelStorei(GLe::kPackAlignment, 1);
    gl.getTexImage(GLe::kTexture2D, 0, GLe::kRGBA, GLe::kUnsignedShort, back.data());
    gl.pixelStorei(GLe::kPackAlignment, 4);
    gl.bindTexture(GLe::kTexture2D, 0);
    // The source has three channels per pixel and the copy read back has four, hence 3 * p against
    // 4 * p. The last value compared, p = 5 and c = 2, is 1000 * 18 read from index 22.
    for (int p = 0; p < 6; ++p)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back[std::size_t(4 * p + c)], 1000 * (3 * p + c + 1), 40) << "pixel " << p << " channel " << c;
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxTextureStoreGL, SpecularAnglesAreOneGrayChannelSampledNearest)
{
    const KWURL file = url(redPicture());
    VxTextureStoreToken angles = VxTextureStore::getToken(VxMakeSpecularAngleTextureFactory(file));
    // An angle texture's key is the plain picture key for half-float gray with no colour space. An
    // intensity texture made without a colour space has the same key, so the two share a token;
    // naming a colour space parts them again.
    EXPECT_EQ(VxMakeSpecularAngleTextureFactory(file).getKey(),
              getSimpleTextureHash(file, KWPixelFormat::kGrayHalf, KWColorSpaceHandle()));
    EXPECT_TRUE(angles.sameAs(
        VxTextureStore::getToken(VxMakeSpecularIntensityTextureFactory(file, KWColorSpaceHandle()))))
        << "one key with an intensity texture of the file without a colour space";
    EXPECT_FALSE(angles.sameAs(VxTextureStore::getToken(VxMakeSpecularIntensityTextureFactory(
        file, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709)))));

    Rasterine::GL gl;
    const Rasterine::TextureHandle texture = angles.redeem(gl);
    ASSERT_NE(texture.getName(), 0u);
    gl.bindTexture(GLe::kTexture2D, texture.getName());
    int mag = 0, min = 0, maxLevel = 0;
    gl.getTexParameteriv(GLe::kTexture2D, GLe::kTextureMagFilter, &mag);
    gl.getTexParameteriv(GLe::kTexture2D, GLe::kTextureMinFilter, &min);
    gl.getTexParameteriv(GLe::kTexture2D, GLe::kTextureMaxLevel, &maxLevel);
    // One channel is asked for, so one float per texel is enough room.
    std::vector<float> texels(100 * 80);
    gl.getTexImage(GLe::kTexture2D, 0, GLe::kRed, GLe::kFloat, texels.data());
    gl.bindTexture(GLe::kTexture2D, 0);
    EXPECT_EQ(mag, static_cast<int>(GLe::kNearest)) << "nearest";
    EXPECT_EQ(min, static_cast<int>(GLe::kNearestMipmapNearest)) << "nearest level, nearest texel";
    EXPECT_EQ(maxLevel, 7);
    // The red picture's gray, unconverted: its red channel's share of the luminance.
    EXPECT_GT(texels[100 * 40 + 50], 0.0f);
    EXPECT_EQ(texels[0], texels[100 * 80 - 1]) << "one gray all over";
    EXPECT_EQ(gl.getError(), 0u);
}

/// Records the host's bitmap cache.
class BitmapRecorder : public VxCachingDelegate {
public:
    // A refusal: the entry is not taken, and the lookup below likewise reports nothing found.
    bool addTexture(const VxTextureCacheEntry&, int, const KWHash128&, double) override { return false; }
    bool getTextureForKey(int, const KWHash128&, VxTextureCacheEntry&) override { return false; }
    void disableLimits() override {}
    void enableLimits() override {}
    void addBitmap(const std::shared_ptr<KWBitmap>& bitmap, const KWHash128& key, double) override
    {
        // Adding and looking up may run on different threads, and both touch the map.
        std::lock_guard<std::mutex> lock(mutex);
        bitmaps[key] = bitmap;
        // Counts calls and not keys, so storing a key a second time shows here although the map
        // does not grow.
        ++adds;
    }
    std::shared_ptr<KWBitmap> getBitmapForKey(const KWHash128& key) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = bitmaps.find(key);
        // Null tells the caller that the key is not held, so the bitmap has to be computed.
        return it == bitmaps.end() ? nullptr : it->second;
    }
    std::mutex mutex;
    std::map<KWHash128, std::shared_ptr<KWBitmap>> bitmaps;
    int adds = 0;
};

// Each case goes from key to token to texels, then to the recorder. The host's cache must hold the
// map under the factory's own key, which is what lets a later token skip the computation.
TEST_F(VxTextureStoreGL, BumpTexturesHoldTheNormalsOrLeanMapsOfTheirFileOncePerKey)
{
    // The red picture read as encoded normals: n = (2·1 − 1, 2·0 − 1, 0)
    // normalised; read as heights it is flat, so its normal is +z and its
    // slopes are 0.
    const double h = std::sqrt(0.5);
    // The vector (1, -1, 0) has length √2, so its normalised parts are ±0.7071.
    struct Case {
        const char* what;
        VxBumpTextureInfo info;
        std::array<double, 4> texel;
    };
    // Inverting negates x and y and leaves z. Flat heights have zero slopes at any strength, so
    // the first LEAN map keeps the normal +z with 0 in alpha, and the second is zero throughout.
    const Case cases[] = {
        {"normals", {.kind = 1, .invert = false, .heightMap = false, .strength = 1.0f}, {h, -h, 0, 1}},
        {"normals inverted", {.kind = 1, .invert = true, .heightMap = false, .strength = 1.0f}, {-h, h, 0, 1}},
        {"heights", {.kind = 1, .invert = false, .heightMap = true, .strength = 2.0f}, {0, 0, 1, 1}},
        {"first LEAN map of heights", {.kind = 2, .invert = false, .heightMap = true, .strength = 2.0f}, {0, 0, 1, 0}},
        {"second LEAN map of heights", {.kind = 3, .invert = false, .heightMap = true, .strength = 2.0f},
         {0, 0, 0, 0}},
    };
    BitmapRecorder recorder;
    // Installed before the first redeem, so that the maps computed below pass through it.
    VxSetCachingDelegate(&recorder);
    const KWURL file = url(redPicture());
    // A set, so two cases that shared a key would make it smaller than the list of cases.
    std::set<KWHash128> keys;
    Rasterine::GL gl;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VxTextureFactory factory = VxMakeBumpTextureFactory(file, c.info);
        EXPECT_EQ(factory.getKey(), getBumpTextureHash(file, c.info));
        keys.insert(factory.getKey());
        VxTextureStoreToken token = VxTextureStore::getToken(factory);
        EXPECT_TRUE(token.sameAs(VxTextureStore::getToken(VxMakeBumpTextureFactory(file, c.info))));
        const Rasterine::TextureHandle texture = token.redeem(gl);
        ASSERT_NE(texture.getName(), 0u);
        std::vector<float> texels(100 * 80 * 4);
        gl.bindTexture(GLe::kTexture2D, texture.getName());
        gl.getTexImage(GLe::kTexture2D, 0, GLe::kRGBA, GLe::kFloat, texels.data());
        gl.bindTexture(GLe::kTexture2D, 0);
        for (std::size_t i : {std::size_t(0), std::size_t(100 * 40 + 50), std::size_t(100 * 80 - 1)})
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_NEAR(texels[i * 4 + k], c.texel[k], 2e-3) << "texel " << i << " channel " << k;
        ASSERT_EQ(recorder.bitmaps.count(factory.getKey()), 1u) << "the host's cache keeps the map";
    }
    EXPECT_EQ(keys.size(), std::size(cases)) << "kind, invert, heights and strength all take part in the key";
    // Differs from the third case in strength alone, 1 against 2, so the strength by itself must
    // change the key.
    const VxBumpTextureInfo weaker{.kind = 1, .invert = false, .heightMap = true, .strength = 1.0f};
    EXPECT_NE(getBumpTextureHash(file, weaker), getBumpTextureHash(file, cases[2].info));
    // A key the cache holds is not computed again.
    const int adds = recorder.adds;
    {
        // The tokens of the loop have gone and their textures with them, so this redeem has to
        // make a texture anew. It should take the bitmap from the recorder, which leaves the count
        // of adds unchanged.
        VxTextureStoreToken again = VxTextureStore::getToken(VxMakeBumpTextureFactory(file, cases[0].info));
        again.redeem(gl);
    }
    EXPECT_EQ(recorder.adds, adds);
    EXPECT_EQ(gl.getError(), 0u);
    // The recorder is a local of this test, so the delegate is cleared before it goes out of
    // scope.
    VxSetCachingDelegate(nullptr);
}

/// The half float nearest below a float of the range the pictures use.
std::uint16_t halfBelow(float v)
{
    // Zero is handled apart: its exponent field is 0, which the rebias below would turn into -112.
    if (!(v != 0.0f))
        return 0;
    // Copying the bytes is the well-defined way to read a float's bits; a pointer cast would break
    // the aliasing rules.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    // Moves the exponent from a bias of 127 to one of 15. The result is not checked and has to
    // stay within 1 to 30, that is for magnitudes from 2^-14 to below 65536; the pictures here run
    // from about 0.1 to 1.
    const int exponent = static_cast<int>((bits >> 23) & 0xFFu) - 127 + 15;
    // Sign in bit 15, exponent in bits 10 to 14, then the upper ten of the 23 mantissa bits. The
    // other 13 are dropped, not rounded.
    return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) | ((bits >> 13) & 0x3FFu));
}

/// A picture of half floats, channel by channel from f(x, y, channel).
template <class F>
std::shared_ptr<KWBitmap> halfPicture(KWPixelFormat::ChannelOrder order, int w, int h, F f)
{
    auto b = std::make_shared<KWBitmap>(w, h, order, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB));
    // Two bytes per channel: one channel for half-float gray, four for half-float RGBA.
    const int channels = b->getPixelFormat().getBytesPerPixel() / 2;
    for (int y = 0; y < h; ++y) {
        // The address is asked for row by row, so nothing is assumed about padding between rows.
        auto* row = reinterpret_cast<std::uint16_t*>(b->getRowAddress(y));
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                row[x * channels + c] = halfBelow(f(x, y, c));
    }
    return b;
}

// Draws each map on the GPU and computes it on the processor from the same source, then compares
// them pixel by pixel. The other checks guard against an agreement that proves nothing, such as
// two blank maps.
TEST_F(VxTextureStoreGL, BumpMapsDrawnOnTheGPUMatchTheProcessorsWithinHalfFloatRounding)
{
    // Rolling heights and turning normals, an odd size so that rows are read
    // the right way up and to their last pixel.
    const int w = 37, h = 23;
    // The slow rise of 0.01 per row adds to the waves, so the rows differ from top to bottom and a
    // flipped picture would not match.
    const std::shared_ptr<KWBitmap> heights = halfPicture(KWPixelFormat::kGrayHalf, w, h, [](int x, int y, int) {
        return 0.5f + 0.3f * std::sin(x * 0.4f) * std::cos(y * 0.3f) + 0.01f * y;
    });
    // Normals encoded as colours from 0 to 1: red turns with x, green with y, while blue and alpha
    // stay constant.
    const std::shared_ptr<KWBitmap> normals = halfPicture(KWPixelFormat::kRGBAHalf, w, h, [](int x, int y, int c) {
        const float v[4] = {0.5f + 0.4f * std::sin(x * 0.2f), 0.5f + 0.3f * std::cos(y * 0.25f), 0.9f, 1.0f};
        return v[c];
    });
    const std::shared_ptr<KWBitmap> flatHeights =
        halfPicture(KWPixelFormat::kGrayHalf, w, h, [](int, int, int) { return 0.25f; });
    struct Case {
        const char* what;
        VxBumpTextureInfo info;
    };
    const Case cases[] = {
        {"heights", {.kind = 1, .invert = false, .heightMap = true, .strength = 3.0f}},
        {"heights inverted", {.kind = 1, .invert = true, .heightMap = true, .strength = 1.5f}},
        {"first LEAN map of heights", {.kind = 2, .invert = false, .heightMap = true, .strength = 3.0f}},
        {"second LEAN map of heights", {.kind = 3, .invert = false, .heightMap = true, .strength = 3.0f}},
        {"first LEAN map of flat heights: alpha 0, blue 1", {.kind = 2, .invert = false, .heightMap = true,
                                                            .strength = 3.0f}},
        {"normals", {.kind = 1, .invert = false, .heightMap = false, .strength = 1.0f}},
        {"second LEAN map of normals", {.kind = 3, .invert = true, .heightMap = false, .strength = 1.0f}},
    };
    // Half-float sources and intermediates against the processor's floats:
    // a few units in the last place of a half around 1.
    const float tolerance = 4e-3f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The source is picked by the label: a case gets the flat picture when its text contains
        // "flat". Keep that word out of the labels of other cases.
        const bool flat = std::strstr(c.what, "flat") != nullptr;
        const std::shared_ptr<KWBitmap> source = flat ? flatHeights : c.info.heightMap ? heights : normals;
        // On a job thread of its own, with that thread's own context.
        std::shared_ptr<KWBitmap> gpu;
        std::string failure;
        std::thread job([&] {
            // An exception leaving a thread's function would end the process, so it is caught here
            // and carried out as text. Assertions on the result wait until the thread has ended.
            try {
                gpu = BumpTextureImpl::createBitmapOnGPU(source, c.info);
                // Asked on the job thread itself, as the answer belongs to the calling thread.
                if (!Rasterine::findPerThreadContext())
                    failure = "the job made no context of its own";
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
        // Both gpu and failure are written by the job without a lock, so they may be read only
        // after the join.
        job.join();
        ASSERT_EQ(failure, "");
        ASSERT_TRUE(gpu) << "the GPU map needs a GL context on the job thread";
        const std::shared_ptr<KWBitmap> cpu = BumpTextureImpl::createBitmapOnCPU(source, c.info);
        ASSERT_TRUE(cpu);
        // The loop steps 8 bytes per pixel, which is right only for four half-float channels;
        // order and size are therefore settled before any pixel is read.
        ASSERT_EQ(gpu->getChannelOrder(), KWPixelFormat::kRGBAHalf);
        ASSERT_EQ(gpu->getWidth(), w);
        ASSERT_EQ(gpu->getHeight(), h);
        float worst = 0.0f;
        bool varied = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float a[4], b[4];
                KWPixelFormat::readRGBA(gpu->getRowAddress(y) + 8 * x, KWPixelFormat::kRGBAHalf, a);
                KWPixelFormat::readRGBA(cpu->getRowAddress(y) + 8 * x, KWPixelFormat::kRGBAHalf, b);
                for (int k = 0; k < 4; ++k) {
                    // Keeps the largest difference, which is recorded at the end of the case to
                    // show how much of the tolerance is used.
                    worst = std::max(worst, std::fabs(a[k] - b[k]));
                    ASSERT_NEAR(a[k], b[k], tolerance) << "pixel (" << x << ", " << y << ") channel " << k;
                }
                float first[4];
                KWPixelFormat::readRGBA(cpu->getRowAddress(0), KWPixelFormat::kRGBAHalf, first);
                // Compares with the top left pixel of the processor's map. A change above 0.05 in
                // red or green, over ten times the tolerance, shows that the map has content and
                // that the two did not agree merely by being constant.
                varied = varied || std::fabs(b[0] - first[0]) > 0.05f || std::fabs(b[1] - first[1]) > 0.05f;
            }
        if (flat) {
            float p[4];
            // The pixel at (18, 11), well inside the picture. 1 and 0 are exact as halves, so no
            // tolerance is needed.
            KWPixelFormat::readRGBA(gpu->getRowAddress(h / 2) + 8 * (w / 2), KWPixelFormat::kRGBAHalf, p);
            EXPECT_EQ(p[2], 1.0f) << "the normal +z kept where the slope product is 0";
            EXPECT_EQ(p[3], 0.0f);
        } else {
            EXPECT_TRUE(varied) << "a map that changes across the picture";
        }
        RecordProperty(std::string(c.what) + " worst", std::to_string(worst));
    }
    // The job's entry point draws on the GPU where a context can be had.
    const std::shared_ptr<KWBitmap> drawn = BumpTextureImpl::createBitmap(heights, cases[0].info);
    const std::shared_ptr<KWBitmap> cpu = BumpTextureImpl::createBitmapOnCPU(heights, cases[0].info);
    ASSERT_TRUE(drawn);
    float a[4], b[4];
    // The last pixel of the last row, (36, 22), which a wrong size or row order would miss. The
    // check holds whether the map was drawn or computed, since both must agree within the
    // tolerance.
    KWPixelFormat::readRGBA(drawn->getRowAddress(h - 1) + 8 * (w - 1), KWPixelFormat::kRGBAHalf, a);
    KWPixelFormat::readRGBA(cpu->getRowAddress(h - 1) + 8 * (w - 1), KWPixelFormat::kRGBAHalf, b);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance) << k;
    // A kind outside 1 to 3 gives no map, reported as null and not as an exception.
    EXPECT_EQ(BumpTextureImpl::createBitmapOnGPU(heights, {.kind = 4}), nullptr);
}

/// A data folder of its own for the cube-map search, the faces copies of
/// the red picture.
class VxCubeMapSearch : public plexa::test::GLContextTest {
protected:
    // Points the data folder at a temporary directory, so the searches see the files of the test
    // and not those of the user.
    void SetUp() override
    {
        plexa::test::GLContextTest::SetUp();
        const char* old = std::getenv("XDG_DATA_HOME");
        // An unset variable and an empty one are both kept as an empty string, and TearDown unsets
        // the variable for either; the XDG rules treat the two alike.
        _saved = old ? old : "";
        // The process id keeps test programs running at the same time out of each other's folders.
        _root = fs::temp_directory_path() / ("plexa-cube-" + std::to_string(::getpid()));
        fs::create_directories(_root / "plexa" / "Environment Maps");
        ::setenv("XDG_DATA_HOME", _root.c_str(), 1);
        // Asked once the directory exists and the variable is set, so that the answer lies under
        // _root.
        _folder = rt::Locations::applicationSupportFolder("Environment Maps");
    }
    void TearDown() override
    {
        // The variable is restored before the directory is deleted, so it does not point at a
        // folder that has gone.
        if (_saved.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", _saved.c_str(), 1);
        fs::remove_all(_root);
        plexa::test::GLContextTest::TearDown();
    }
    // Writes the six faces of one map under names such as Studio_warm_q2_px.png. The extension
    // changes the name alone: faces called .exr still hold the bytes of a PNG.
    void faces(const std::string& stem, const char* extension, const std::string& picture = squarePicture())
    {
        for (const char* face : {"px", "nx", "py", "ny", "pz", "nz"})
            fs::copy_file(picture, _folder + "/" + stem + "_" + face + "." + extension,
                          fs::copy_options::overwrite_existing);
    }
    std::string _saved;
    fs::path _root;
    std::string _folder;
};

// The folder is filled with maps that differ in quality, extension and shape, then searched by
// name. The search halves the quality from the one asked for, so 4 leads to 2 and then to 1, and
// takes the first level with usable faces.
TEST_F(VxCubeMapSearch, TheQualityAskedForOrEachHalfBelowIsFound)
{
    faces("Studio_warm_q2", "png");
    faces("Studio_warm_q1", "exr");
    faces("Oblong_warm_q1", "png", redPicture());
    // Sizes come from the files' headers while searching: oblong q2 faces
    // give way to square q1 ones, and a file that is no picture is passed by.
    faces("Mixed_warm_q2", "png", redPicture());
    faces("Mixed_warm_q1", "png");
    {
        // The stream's block ends before the search begins, which closes the file and puts its
        // text on disk.
        std::ofstream junk(_folder + "/Junk_warm_q1_px.png");
        junk << "not a picture";
    }
    struct Case {
        const char* name;
        const char* variant;
        int quality;
        const char* found; // stem of the px face, or nullptr
    };
    // Names and variants with a slash are refused before they can reach another folder, even
    // though ../Studio ends in a name that exists. An unknown variant is not replaced by a known
    // one.
    const Case cases[] = {
        {"Studio", "warm", 4, "Studio_warm_q2_px.png"}, // q4 missing: q2's PNG
        {"Studio", "warm", 2, "Studio_warm_q2_px.png"},
        {"Studio", "warm", 1, "Studio_warm_q1_px.exr"},
        {"Studio", "cold", 4, nullptr},
        {"../Studio", "warm", 2, nullptr}, // could climb out of the folder
        {"Studio", "../warm", 2, nullptr},
        {"Stu/dio", "warm", 2, nullptr},
        {"Studio", "a/b", 2, nullptr},
        {"Oblong", "warm", 1, nullptr}, // oblong faces make no cube map
        {"Mixed", "warm", 2, "Mixed_warm_q1_px.png"},
        {"Junk", "warm", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.variant);
        std::array<std::string, 6> files;
        // Here quality comes before the variant, whereas VxCubeTextureInfo below takes name,
        // variant and quality in that order.
        const bool found = CubeTextureImpl::getFilenames(c.name, c.quality, c.variant, files);
        EXPECT_EQ(found, c.found != nullptr);
        if (c.found) {
            EXPECT_EQ(files[0], _folder + "/" + c.found);
            // The faces run from px to nz. With a three-letter extension the name ends in six
            // characters such as "nz.png", so the two taken from there are the face.
            EXPECT_EQ(files[5].substr(files[5].size() - 6, 2), "nz");
        }
    }
    // A refused or missing map redeems no texture; a found one a cube map.
    VxCubeTextureInfo refused{"../Studio", "warm", 2};
    // A refused name shows as an empty handle with name 0; redeem does not throw for it.
    EXPECT_EQ(VxTextureStore::getToken(VxMakeCubeMapTextureFactory(refused, KWColorSpaceHandle())).redeem().getName(),
              0u);
    VxCubeTextureInfo studio{"Studio", "warm", 4};
    const Rasterine::TextureHandle cube =
        VxTextureStore::getToken(VxMakeCubeMapTextureFactory(studio, KWColorSpaceHandle())).redeem();
    EXPECT_NE(cube.getName(), 0u);
    Rasterine::GL gl;
    // GL refuses to bind a texture of another kind to the cube-map target and leaves the binding
    // as it was. Reading the binding back therefore proves the kind, which a nonzero name alone
    // would not.
    int bound = 0;
    gl.bindTexture(GLe::kTextureCubeMap, cube.getName());
    gl.getIntegerv(GLe::kTextureBindingCubeMap, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), cube.getName()) << "a cube-map texture";
    gl.bindTexture(GLe::kTextureCubeMap, 0);
    // Faces that are not square cannot make a cube map: none, no GL error.
    VxCubeTextureInfo oblong{"Oblong", "warm", 1};
    EXPECT_EQ(VxTextureStore::getToken(VxMakeCubeMapTextureFactory(oblong, KWColorSpaceHandle())).redeem().getName(),
              0u);
    EXPECT_EQ(gl.getError(), 0u);
}

// Textures are kept per virtual screen, so threads on one screen must get the same name and
// threads on different screens different ones, even when they ask at the same time.
TEST_F(VxTextureStoreGL, TokensRedeemedFromFourThreadsOnTwoScreensMakeOneTextureEach)
{
    VxTextureStoreToken token = VxTextureStore::getToken(
        VxMakeDiffuseTextureFactory(url(redPicture()), KWColorSpaceCache::getColorSpaceByID(0)));
    // Four threads on contexts of their own (sharing objects, as every
    // context of the process does), two on each screen.
    Rasterine::ContextPtr own[4];
    for (int t = 0; t < 4; ++t) {
        own[t] = Rasterine::makeSharedContext();
        // Threads 0 and 2 get screen 0, threads 1 and 3 screen 1. The screens are set here, before
        // any thread starts.
        RSContext::setVirtualScreen(own[t].get(), t % 2);
    }
    unsigned names[4] = {0, 0, 0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Makes the thread's own context current until the thread's function returns. redeem
            // takes no argument below and finds its screen through that context.
            Rasterine::CurrentContextSentry current(own[t].get());
            for (int i = 0; i < 10; ++i) {
                const unsigned n = token.redeem().getName();
                // The first answer is kept in the thread's own slot and the nine that follow must
                // repeat it.
                if (i == 0)
                    names[t] = n;
                EXPECT_EQ(n, names[t]);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_NE(names[0], 0u);
    EXPECT_EQ(names[0], names[2]);
    EXPECT_EQ(names[1], names[3]);
    // The contexts share their objects, so texture names are common to all of them and two
    // different names do mean two textures.
    EXPECT_NE(names[0], names[1]) << "one texture per screen";
    EXPECT_EQ(token.textureCount(), 2u);
}

} // namespace vxtexturestore_test

// An empty factory is a valid value: it answers with the default key, and asking the store for its
// token leaves the store as it was.
TEST(VxTextureStore, AFactoryWithoutAnImplementationHasTheDefaultKeyAndNoToken)
{
    const VxTextureFactory none;
    EXPECT_EQ(none.getKey(), VxTextureFactory::defaultKey);
    EXPECT_EQ(VxTextureFactory::defaultKey, KWHash128());
    const std::size_t before = VxTextureStore::entryCount();
    VxTextureStore::getToken(none);
    EXPECT_EQ(VxTextureStore::entryCount(), before) << "nothing is stored for it";
}

TEST(VxTextureStore, TheHelperWrapsAnImplementationAndGivesItBack)
{
    // The least an implementation needs: the inherited constructor takes the key, start does
    // nothing and makeTexture returns an empty handle. The texture is not asked for in this test.
    struct Impl : VxTextureFactoryImpl {
        using VxTextureFactoryImpl::VxTextureFactoryImpl;
        void start() override {}
        Rasterine::TextureHandle makeTexture(Rasterine::GL&) override { return {}; }
    };
    KWHashWriteStream stream;
    stream.writeValue("a helper's texture");
    const auto impl = std::make_shared<Impl>(stream.getHash());
    const VxTextureFactory factory = VxTextureFactoryHelper::makeFactoryWithImpl(impl);
    EXPECT_EQ(VxTextureFactoryHelper::getImpl(factory), impl);
    EXPECT_EQ(factory.getKey(), impl->key);
    const VxTextureFactory copy = factory; // a value sharing the implementation
    EXPECT_EQ(VxTextureFactoryHelper::getImpl(copy), impl);
    // Held by impl, factory and copy. The pointers returned by getImpl were temporaries and are
    // gone by now, so copying a factory shares the implementation and does not clone it.
    EXPECT_EQ(impl.use_count(), 3);
    EXPECT_EQ(VxTextureFactoryHelper::getImpl(VxTextureFactory()), nullptr);
    EXPECT_EQ(VxTextureFactoryHelper::getImpl(VxTextureFactoryHelper::makeFactoryWithImpl(nullptr)), nullptr);
    // Wrapping null gives a factory that behaves like a default one, down to its key.
    EXPECT_EQ(VxTextureFactoryHelper::makeFactoryWithImpl(nullptr).getKey(), VxTextureFactory::defaultKey);
}

// The path is the resources folder, then EnvironmentMap, then the name in lower case: /res and
// OUTDOOR_Dusk give /res/EnvironmentMap/outdoor_dusk. With no resources folder the path is empty
// and does not start at the root.
TEST(VxTextureStore, TheBundledMapOfANameIsInTheResourcesFolderInLowerCase)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"/res", "Sky", "/res/EnvironmentMap/sky"},
        {"/res", "OUTDOOR_Dusk", "/res/EnvironmentMap/outdoor_dusk"},
        {"", "Sky", ""},
    };
    for (const Case& c : cases) {
        CubeTextureImpl::setResourcesFolder(c.folder);
        EXPECT_EQ(CubeTextureImpl::bundleResourcePath(c.name), c.expected) << c.folder << " " << c.name;
        const std::vector<std::string> folders = CubeTextureImpl::searchFolders(c.name);
        // Checked before front() is called, which is undefined on an empty vector.
        ASSERT_FALSE(folders.empty());
        // With a resources folder the bundled map comes before the support folder, so it is found
        // first; without one the list shrinks to the support folder alone.
        if (*c.expected)
            EXPECT_EQ(folders.front(), c.expected) << "searched first";
        else
            EXPECT_EQ(folders.size(), 1u) << "only the support folder";
    }
    // The folder is a setting of the whole process, so it is cleared for tests that run afterwards
    // and expect to search the support folder alone.
    CubeTextureImpl::setResourcesFolder("");
}
