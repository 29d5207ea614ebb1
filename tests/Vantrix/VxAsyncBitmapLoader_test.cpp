// Bitmap loading: the channel order and colour space a load settles on, the
// caching delegate in front of it (one read per key, also from two threads),
// and the delegate functions without a delegate.

#include <Vantrix/VxAsyncBitmapLoader.h>
#include <Vantrix/VxCachingDelegate.h>

#include <imageio/KWImageIO.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWString.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;

/// A caching delegate that keeps bitmaps in a map and counts its calls.
class RecordingDelegate : public VxCachingDelegate {
public:
    bool addTexture(const VxTextureCacheEntry&, int, const KWHash128&, double) override { return ++textures, true; }
    bool getTextureForKey(int, const KWHash128&, VxTextureCacheEntry&) override { return false; }
    void disableLimits() override { ++limits; }
    void enableLimits() override { --limits; }
    void addBitmap(const std::shared_ptr<KWBitmap>& bitmap, const KWHash128& key, double) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++adds;
        bitmaps[key] = bitmap;
    }
    std::shared_ptr<KWBitmap> getBitmapForKey(const KWHash128& key) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = bitmaps.find(key);
        return it == bitmaps.end() ? nullptr : it->second;
    }
    std::mutex mutex;
    std::map<KWHash128, std::shared_ptr<KWBitmap>> bitmaps;
    int adds = 0;
    int textures = 0;
    int limits = 0;
};

class VxAsyncBitmapLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("vxloader-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // A grey picture without alpha and a colour one with it.
        KWBitmap gray(8, 4, KWPixelFormat::kGray8, KWColorSpaceHandle(), false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                gray.getRowAddress(y)[x] = static_cast<unsigned char>(30 * x);
        KWImageIO::writePNG(gray, url("gray.png"));
        KWBitmap colour(8, 4, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                unsigned char* p = colour.getRowAddress(y) + 4 * x;
                p[0] = 200;
                p[1] = static_cast<unsigned char>(20 * y);
                p[2] = 10;
                p[3] = 128;
            }
        KWImageIO::writePNG(colour, url("colour.png"));
    }
    void TearDown() override
    {
        VxSetCachingDelegate(nullptr);
        fs::remove_all(dir);
    }
    KWURL url(const char* name) const { return KWURL(KWString::fromUTF8((dir / name).string())); }

    fs::path dir;
};

TEST_F(VxAsyncBitmapLoaderTest, ChannelOrderAndColourSpace)
{
    // Grey without alpha stays so, premultiplied, in the file's space.
    auto gray = VxLoadBitmapAsync(KWHash128(0, 0, 1, 1), url("gray.png"), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false)
                    .get();
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->getChannelOrder(), KWPixelFormat::kGray8);
    EXPECT_TRUE(gray->isPremultiplied());
    EXPECT_EQ(gray->getRowAddress(0)[3], 90);

    // 8 bits stay 8 bits when no colour conversion is needed...
    auto same = VxLoadBitmapAsync(KWHash128(0, 0, 2, 1), url("colour.png"), KWPixelFormat::kRGBAFloat, KWColorSpaceHandle(),
                                  false)
                    .get();
    EXPECT_EQ(same->getChannelOrder(), KWPixelFormat::kRGBA8);
    EXPECT_EQ(same->getRowAddress(0)[0], 100); // 200 × 128 / 255, premultiplied
    // ...and become float when one is.
    const KWColorSpaceHandle linear = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    auto converted = VxLoadBitmapAsync(KWHash128(0, 0, 3, 1), url("colour.png"), KWPixelFormat::kRGBAFloat, linear, true).get();
    EXPECT_EQ(converted->getChannelOrder(), KWPixelFormat::kRGBAFloat);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(converted->getColorSpace(), linear));
    const float* row = reinterpret_cast<const float*>(converted->getRowAddress(3)); // flipped: file row 0
    EXPECT_NEAR(row[3], 128 / 255.0f, 1e-5f);
    EXPECT_LT(row[0], 200 / 255.0f * row[3]); // sRGB 200 is darker in linear light
    EXPECT_NEAR(row[1], 0.0f, 1e-6f);

    // A request in the file's own space needs no conversion.
    auto own = VxLoadBitmapAsync(KWHash128(0, 0, 4, 1), url("colour.png"), KWPixelFormat::kRGBA8,
                                 KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), false)
                   .get();
    EXPECT_EQ(own->getChannelOrder(), KWPixelFormat::kRGBA8);
    EXPECT_THROW(VxLoadBitmapAsync(KWHash128(0, 0, 5, 1), url("missing.png"), KWPixelFormat::kRGBA8, KWColorSpaceHandle(),
                                   false)
                     .get(),
                 KWIOException);
}

TEST_F(VxAsyncBitmapLoaderTest, TheDelegateReadsEachKeyOnce)
{
    // Without a delegate every load reads the file.
    const KWHash128 key(0, 0, 9, 9);
    auto a = VxLoadBitmapAsync(key, url("colour.png"), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false).get();
    auto b = VxLoadBitmapAsync(key, url("colour.png"), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false).get();
    EXPECT_NE(a, b);

    RecordingDelegate delegate;
    VxSetCachingDelegate(&delegate);
    std::shared_ptr<KWBitmap> got[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            got[t] = VxLoadBitmapAsync(key, url("colour.png"), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false).get();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(delegate.adds, 1);
    for (auto& g : got)
        EXPECT_EQ(g, got[0]);
}

TEST_F(VxAsyncBitmapLoaderTest, DelegateFunctions)
{
    VxTextureCacheEntry entry;
    entry.rect = KWRect<int>(1, 2, 3, 4);
    EXPECT_FALSE(VxCachingDelegateGet(0, KWHash128(0, 0, 1, 2), entry)); // none installed
    EXPECT_EQ(entry.rect.width, 3);
    EXPECT_FALSE(VxCachingDelegateAdd(entry, 0, KWHash128(0, 0, 1, 2), 1.0));
    EXPECT_FALSE(VxCachingDelegateGetBitmap(KWHash128(0, 0, 1, 2)));
    VxCachingDelegateDisableLimits();

    RecordingDelegate delegate;
    VxSetCachingDelegate(&delegate);
    EXPECT_TRUE(VxCachingDelegateAdd(entry, 0, KWHash128(0, 0, 1, 2), 1.0));
    VxCachingDelegateDisableLimits();
    EXPECT_EQ(delegate.limits, 1);
    VxCachingDelegateEnableLimits();
    EXPECT_EQ(delegate.limits, 0);
    auto bitmap = std::make_shared<KWBitmap>(1, 1, KWPixelFormat::kRGBA8, KWColorSpaceHandle());
    VxCachingDelegateAddBitmap(bitmap, KWHash128(0, 0, 3, 4), 0.5);
    EXPECT_EQ(VxCachingDelegateGetBitmap(KWHash128(0, 0, 3, 4)), bitmap);
}

} // namespace
