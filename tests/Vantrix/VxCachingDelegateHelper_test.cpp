// The renderer's way to the host's cache: without a delegate every operation
// misses and touches nothing; with one, each reaches it with its arguments.
// The process-wide delegate in place before each test is put back after it.

#include <Vantrix/VxCachingDelegate.h>
#include <Vantrix/VxCachingDelegateHelper.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHash128.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vxcachingdelegatehelper_test {

/// Notes every call and answers hits.
class Recorder : public VxCachingDelegate {
public:
    // Answers true, where the helper answers false when no delegate is installed, so a true result
    // in a test shows that the call arrived here. Of the entry only the rectangle is kept, which
    // is enough to tell that the caller's entry came through.
    bool addTexture(const VxTextureCacheEntry& entry, int kind, const KWHash128& key, double cost) override
    {
        calls.push_back("addTexture");
        lastKind = kind;
        lastKey = key;
        lastCost = cost;
        lastRect = entry.rect;
        return true;
    }
    // Writes a single matrix element of the caller's entry. Finding 9.0 there afterwards shows
    // that the helper passed on the caller's own object and not a temporary.
    bool getTextureForKey(int kind, const KWHash128& key, VxTextureCacheEntry& entry) override
    {
        calls.push_back("getTextureForKey");
        lastKind = kind;
        lastKey = key;
        entry.matrix[0][3] = 9.0;
        return true;
    }
    void disableLimits() override { calls.push_back("disableLimits"); }
    void enableLimits() override { calls.push_back("enableLimits"); }
    // Keeps the shared pointer, so that getBitmapForKey can hand back the very same bitmap,
    // whatever key it is asked for.
    void addBitmap(const std::shared_ptr<KWBitmap>& b, const KWHash128& key, double cost) override
    {
        calls.push_back("addBitmap");
        bitmap = b;
        lastKey = key;
        lastCost = cost;
    }
    std::shared_ptr<KWBitmap> getBitmapForKey(const KWHash128& key) override
    {
        calls.push_back("getBitmapForKey");
        lastKey = key;
        return bitmap;
    }

    std::vector<std::string> calls;
    // No test passes kind -1, so this start value cannot be taken for a recorded one.
    int lastKind = -1;
    KWHash128 lastKey;
    double lastCost = 0.0;
    KWRect<int> lastRect;
    std::shared_ptr<KWBitmap> bitmap;
};

class VxCachingDelegateHelperTest : public testing::Test {
protected:
    // Runs after a failed ASSERT as well, and while the recorders are still alive, so the
    // process-wide pointer is not left aimed at a destroyed member.
    void TearDown() override { VxCachingDelegateHelper::install(previous); }

    // The initializer runs when the fixture is built, before the test body installs anything, and
    // so catches the delegate that TearDown has to put back.
    VxCachingDelegate* previous = VxCachingDelegateHelper::installed();
    /// Members, so that they outlive their time as the installed delegate.
    Recorder gone;
    Recorder recorder;
    std::shared_ptr<KWBitmap> bitmap = std::make_shared<KWBitmap>(
        2, 2, KWPixelFormat::kARGB8, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), true);
    const KWHash128 key{0, 1, 2, 3};
};

TEST_F(VxCachingDelegateHelperTest, WithoutADelegateEveryOperationMissesAndChangesNothing)
{
    // A delegate that was installed and taken away again hears nothing.
    VxCachingDelegateHelper::install(&gone);
    VxCachingDelegateHelper::install(nullptr);
    ASSERT_EQ(VxCachingDelegateHelper::installed(), nullptr);

    VxTextureCacheEntry entry;
    // Marks the entry with values that differ from the defaults, so that a miss which cleared or
    // overwrote it would show.
    entry.matrix[1][3] = 4.0;
    entry.rect = KWRect<int>(1, 2, 3, 4);
    EXPECT_FALSE(VxCachingDelegateHelper::add(entry, 1, key, 10.0));
    EXPECT_FALSE(VxCachingDelegateHelper::get(1, key, entry));
    EXPECT_EQ(entry.matrix[1][3], 4.0) << "the entry is left as it was";
    // This is the element a Recorder would have set to 9.0.
    EXPECT_EQ(entry.matrix[0][3], 0.0);
    EXPECT_EQ(entry.rect, KWRect<int>(1, 2, 3, 4));
    VxCachingDelegateHelper::enableLimits();
    VxCachingDelegateHelper::disableLimits();
    VxCachingDelegateHelper::addBitmap(bitmap, key, 10.0);
    EXPECT_FALSE(VxCachingDelegateHelper::getBitmap(key));
    // The free functions go the same way.
    EXPECT_FALSE(VxCachingDelegateAdd(entry, 1, key, 10.0));
    EXPECT_FALSE(VxCachingDelegateGet(1, key, entry));
    EXPECT_EQ(entry.rect, KWRect<int>(1, 2, 3, 4));
    VxCachingDelegateEnableLimits();
    VxCachingDelegateDisableLimits();
    VxCachingDelegateAddBitmap(bitmap, key, 10.0);
    EXPECT_FALSE(VxCachingDelegateGetBitmap(key));
    EXPECT_TRUE(gone.calls.empty());
}

TEST_F(VxCachingDelegateHelperTest, EachOperationReachesTheInstalledDelegate)
{
    // Installs through the free function and reads back through the class: both must work on the
    // same pointer.
    VxSetCachingDelegate(&recorder);
    ASSERT_EQ(VxCachingDelegateHelper::installed(), &recorder);

    VxTextureCacheEntry entry;
    entry.rect = KWRect<int>(5, 6, 7, 8);
    EXPECT_TRUE(VxCachingDelegateHelper::add(entry, 3, key, 2.5));
    EXPECT_EQ(recorder.lastKind, 3);
    EXPECT_EQ(recorder.lastKey, key);
    EXPECT_EQ(recorder.lastCost, 2.5);
    EXPECT_EQ(recorder.lastRect, KWRect<int>(5, 6, 7, 8));
    // Kind 4 follows kind 3 from the add above, so a value left over from that call would not
    // pass.
    EXPECT_TRUE(VxCachingDelegateHelper::get(4, key, entry));
    EXPECT_EQ(recorder.lastKind, 4);
    EXPECT_EQ(entry.matrix[0][3], 9.0);
    VxCachingDelegateHelper::enableLimits();
    VxCachingDelegateHelper::disableLimits();
    VxCachingDelegateHelper::addBitmap(bitmap, key, 1.5);
    EXPECT_EQ(recorder.lastCost, 1.5);
    // Compares pointers, so an equal copy of the bitmap would fail.
    EXPECT_EQ(VxCachingDelegateHelper::getBitmap(key), bitmap);
    // The order matters: enableLimits was called before disableLimits, so forwarding that swapped
    // the two would show here.
    const std::vector<std::string> expected = {"addTexture",    "getTextureForKey", "enableLimits",
                                               "disableLimits", "addBitmap",        "getBitmapForKey"};
    EXPECT_EQ(recorder.calls, expected);
}

} // namespace vxcachingdelegatehelper_test
