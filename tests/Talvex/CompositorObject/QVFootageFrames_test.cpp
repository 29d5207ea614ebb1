// The footage item's frames: cache keys, reading a frame once for every
// render thread that asks, the missing-media picture, memory estimates,
// assignment and deletion.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Application/QVShowErrorDialog.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVPlaybackEngine.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <footloom/FLFrameRequest.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPixelFormat.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelEnum.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>
#include <kernwell/KWRect.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace qvfootageframestest {

/// A test clip whose reads a test can hold, fail or count.
class GatedClip : public FLTestClip {
public:
    // The picture is 8 by 6 pixels with 10 frames. Tests further down rely on these numbers, for
    // instance when they expect a failed read's placeholder to be 8 by 6.
    explicit GatedClip(const char* path) : FLTestClip(KWURL(KWString(path))) { setVideo(8, 6, 10); }
    /// Runs before each read with the read's number (from 1); it may wait
    /// or throw.
    std::function<void(int)> beforeRead;
    // Atomic because two render threads can enter a read of the same clip at once, while the test
    // thread looks at the total after joining them.
    std::atomic<int> reads{0};

    // The hook runs before the base class is asked for the frame, so a hook that throws leaves the
    // caller's bitmap untouched, and a hook that waits holds back the whole read.
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest& request,
                                  std::shared_ptr<KWBitmap>& bitmap) override
    {
        // Counting comes first, so a read that goes on to throw is counted too. The number is kept
        // in a local, so the hook sees its own read's number even if another thread starts a read
        // meanwhile.
        const int read = ++reads;
        // An empty std::function throws when called, so a clip without a hook skips it.
        if (beforeRead)
            beforeRead(read);
        return FLTestClip::getFrameAsBitmap(time, request, bitmap);
    }
};

/// Waits until the item reports `count` threads waiting for a frame. No
/// clock: the other thread gets there or the test never ends.
void awaitWaiters(const QVFootage& footage, std::size_t count)
{
    // The comparison is for exactly `count`, so a caller must know how many threads can be waiting
    // at that moment. With two threads asking and one of them inside the read, the answer can be 1
    // but not 2.
    while (footage.getFrameWaiters() != count)
        std::this_thread::yield();
}

// Sets the time alone; size, resolution, depth and the rest stay at the defaults of QVRenderParams
// until the calling test changes them.
QVRenderParams paramsAt(const CMTime& time)
{
    QVRenderParams params;
    params.setTime(time);
    return params;
}

// Reads one pixel of an alpha-first bitmap with four bytes a pixel and returns its colour without
// the alpha. Callers must have made sure that the bitmap is that large, since the address is
// computed without a bounds check.
std::array<unsigned char, 3> rgbAt(const KWBitmap& bitmap, int x, int y)
{
    const unsigned char* pixel = bitmap.getRowAddress(y) + 4 * x;
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so cannot
    // be used in a function that returns one.
    EXPECT_EQ(pixel[0], 255) << "alpha at " << x << ", " << y;
    return {pixel[1], pixel[2], pixel[3]};
}

// Compares pairs of cache keys. Keys that differ too seldom would show the wrong picture, and keys
// that differ too often would read the same frame again, so the rows check both directions.
TEST(FootageFrameKey, ChangesWithWhatChangesThePixelsOnly)
{
    QVFootage footage(nullptr, "movie", 0);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/key.mov")));
    // Frames last 1/30 s, so in the 300ths used below frame n starts at 10n: frame 3 covers 30 to
    // 39 and frame 4 starts at 40.
    clip->setVideo(64, 48, 100, CMTimeMake(1, 30));
    footage.setClip(clip);
    const QVRenderParams params = paramsAt(kCMTimeZero);
    // The render parameters stay at time zero in these calls. A difference between two keys
    // therefore comes from the media time or the field order handed in, not from the render time.
    auto key = [&](CMTime time, std::int32_t fieldOrder) {
        FLFrameRequest request;
        request.fieldOrder = fieldOrder;
        return footage.getCacheHashKey(time, request, params);
    };
    struct Row {
        const char* name;
        CMTime a, b;
        std::int32_t fieldsA, fieldsB;
        bool equal;
    };
    // With fields the step is 1/60 s. 2/60 and 3/60 are the two halves of frame 1 and need
    // separate keys, while 120/3600 equals 2/60 and 179/3600 is still short of 3/60, so both fall
    // in the same field.
    const Row rows[] = {
        {"two times in one frame", CMTimeMake(30, 300), CMTimeMake(39, 300), 0, 0, true},
        {"the next frame", CMTimeMake(30, 300), CMTimeMake(40, 300), 0, 0, false},
        {"a time just before a frame's start", CMTimeMake(29, 300), CMTimeMake(30, 300), 0, 0, false},
        {"the two fields of one frame", CMTimeMake(2, 60), CMTimeMake(3, 60), 1, 1, false},
        {"two times in one field", CMTimeMake(120, 3600), CMTimeMake(179, 3600), 1, 1, true},
        {"upper and lower field first", CMTimeMake(2, 60), CMTimeMake(2, 60), 1, 2, false},
        {"fields against frames", CMTimeMake(2, 60), CMTimeMake(2, 60), 0, 1, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(key(row.a, row.fieldsA) == key(row.b, row.fieldsB), row.equal) << row.name;

    // Taken before the crop is set, to be compared with the same request afterwards.
    const KWHash128 before = key(CMTimeMake(1, 30), 0);
    dynamic_cast<QVChannel*>(footage.getCropChannel().getChildWithID(QVChannelCrop::kLeftID))
        ->setValue(kCMTimeZero, 10.0);
    EXPECT_NE(key(CMTimeMake(1, 30), 0), before) << "a crop of 10 on the left";
    FLFrameRequest inverted;
    inverted.alphaInvert = true;
    // Both keys are computed after the crop was set, so the crop is in both and the inverted alpha
    // is the one difference left between them.
    EXPECT_NE(footage.getCacheHashKey(CMTimeMake(1, 30), inverted, params), key(CMTimeMake(1, 30), 0));
    QVRenderParams half = params;
    // A copy of the parameters with half the resolution on both axes. The frame is then read
    // smaller, so it must not share a key with the full-size one.
    half.setResolution(KWVector2<double>(0.5, 0.5));
    FLFrameRequest plain;
    EXPECT_NE(footage.getCacheHashKey(CMTimeMake(1, 30), plain, half), key(CMTimeMake(1, 30), 0));
}

// Probes single pixels on both sides of the edges of border and cells, so that a border or cell
// that is one pixel off is noticed.
TEST(FootagePlaceholder, TheMissingPatternAtScales1AndHalf)
{
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    // The colours are the 8-bit values in linear Rec. 709, the space handed to the builder.
    // Another space would give other numbers for the same pattern.
    const std::array<unsigned char, 3> red{204, 0, 0}, dark{155, 108, 115}, light{204, 210, 222};
    struct Probe {
        int x, y;
        std::array<unsigned char, 3> colour;
    };
    struct Row {
        const char* name;
        double scale;
        int width, height;
        std::vector<Probe> probes;
    };
    // A cell is dark when its column and row numbers add up to an even number. At scale 1, (251,
    // 252) lies in column 10 and row 10, so it is dark, while x = 252 is already border because
    // 256 - 4 = 252. At half scale the right border starts at 128 - 2 = 126 and the bottom one at
    // 128 - 1 = 127.
    const Row rows[] = {
        // Border 3 rows and 4 columns deep; cells 25 pixels from the corner.
        {"scale 1",
         1.0,
         256,
         256,
         {{0, 0, red}, {3, 2, red}, {4, 3, dark}, {24, 24, dark}, {25, 3, light}, {4, 25, light}, {25, 25, dark},
          {251, 252, dark}, {252, 100, red}, {100, 253, red}, {255, 255, red}}},
        // Half scale: 1 row, 2 columns, cells of 12.
        {"scale 0.5",
         0.5,
         128,
         128,
         {{1, 0, red}, {2, 1, dark}, {11, 11, dark}, {12, 1, light}, {125, 126, dark}, {126, 50, red},
          {50, 127, red}}},
    };
    for (const Row& row : rows) {
        // The size handed in is the full one and the scale is applied inside: 256 at 0.5 gives a
        // bitmap 128 wide.
        auto bitmap = QVFootage::createPlaceHolderBitmap(256, 256, row.scale, row.scale, linear);
        // The two size checks are fatal because the probes below compute addresses from x and y,
        // and would read outside a smaller bitmap.
        ASSERT_EQ(bitmap->getWidth(), row.width) << row.name;
        ASSERT_EQ(bitmap->getHeight(), row.height) << row.name;
        EXPECT_EQ(bitmap->getChannelOrder(), KWPixelFormat::kARGB8);
        for (const Probe& probe : row.probes)
            EXPECT_EQ(rgbAt(*bitmap, probe.x, probe.y), probe.colour) << row.name << " at " << probe.x << ", " << probe.y;
    }
    // The error picture: the render size, yellow border, green even cells.
    QVRenderParams params;
    // The size is set here because the error picture takes it from the render parameters, while
    // the pattern above gets its size as arguments.
    params.setWidth(100);
    params.setHeight(50);
    auto error = QVFootage::createErrorBitmap(params, linear);
    ASSERT_EQ(error->getWidth(), 100);
    ASSERT_EQ(error->getHeight(), 50);
    EXPECT_EQ(rgbAt(*error, 0, 0), (std::array<unsigned char, 3>{204, 204, 0}));
    // With cells of 25 pixels, (10, 10) lies in cell 0, 0 and is an even one. (30, 10) lies in
    // column 1, row 0, which makes it odd, hence the other colour in the next check.
    EXPECT_EQ(rgbAt(*error, 10, 10), (std::array<unsigned char, 3>{100, 200, 100}));
    EXPECT_EQ(rgbAt(*error, 30, 10), (std::array<unsigned char, 3>{204, 100, 222}));
}

// The colour space argument goes both ways: the caller puts in the space it wants and reads back
// the one the graph is in. An empty handle comes back filled.
TEST(FootagePlaceholder, TheErrorGraphIsDrawnInTheSpaceAskedForElseInLinearRec709)
{
    // A 100 x 50 render whose working space is sRGB. The error pattern's
    // border, (204, 204, 0) in linear Rec. 709, comes as 231, 231, 0 in
    // sRGB.
    struct Row {
        const char* name;
        KWColorSpaceHandle asked;
        KWColorSpaceHandle delivered;
        std::array<unsigned char, 3> border;
    };
    // The sRGB border follows from the linear one: 204 / 255 is 0.8, the sRGB curve turns that
    // into about 0.906, and 0.906 times 255 is 231.
    const Row rows[] = {
        {"none asked for", KWColorSpaceHandle(), KWColorSpaceCache::linearRec709(), {204, 204, 0}},
        {"linear Rec. 709", KWColorSpaceCache::linearRec709(), KWColorSpaceCache::linearRec709(), {204, 204, 0}},
        {"sRGB", KWColorSpaceCache::sRGB(), KWColorSpaceCache::sRGB(), {231, 231, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QVRenderParams params;
        params.setWidth(100);
        params.setHeight(50);
        // The working space differs from linear Rec. 709 on purpose. If the graph fell back to the
        // working space when none is asked for, the first row would deliver sRGB and fail.
        params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        // A copy, since the call overwrites it and the rows are const.
        KWColorSpaceHandle space = row.asked;
        KWMatrix44Tmpl<double> transform;
        NBRef<NBNode> node = QVFootage::getErrorNimbrelGraph(params, space, transform);
        ASSERT_TRUE(node);
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(space, row.delivered));
        // The translation is half the render size, 100 / 2 and 50 / 2, which places the object's
        // origin in the middle of the picture.
        EXPECT_EQ(transform[0][3], 50.0);
        EXPECT_EQ(transform[1][3], 25.0);
        // The node is drawn by the processor renderer, so that the pixels can be checked without a
        // graphics device.
        NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
        VxRenderingTechnology technology;
        technology.setBitDepth(KWBitDepth::k32Bit);
        // The colour space passed here is empty and the expected bytes are those of the space the
        // graph was delivered in, so the check is on the graph's own values and not on a
        // conversion to the output.
        std::shared_ptr<KWBitmap> bitmap = VxNimbrel::renderNodeToBitmap(
            cpu.get(), node, KWRect<int>(0, 0, 100, 50), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), technology);
        ASSERT_TRUE(bitmap);
        // This bitmap is RGBA, with red at byte 0 and alpha at byte 3, so rgbAt, which expects
        // alpha first, does not fit it.
        const unsigned char* pixel = bitmap->getRowAddress(0);
        EXPECT_EQ((std::array<unsigned char, 3>{pixel[0], pixel[1], pixel[2]}), row.border);
        EXPECT_EQ(pixel[3], 255);
    }
}

// Two ways to end up with the placeholder: an item without a clip, and an item whose clip exists
// but is asked for a layer it doesn't have.
TEST(FootagePlaceholder, AMissingItemRendersThePatternAndABadLayerReadsAsIt)
{
    QVFootage missing(nullptr, "missing", 0);
    QVRenderParams params;
    KWColorSpaceHandle space;
    KWMatrix44Tmpl<double> transform;
    EXPECT_TRUE(missing.getNimbrelGraph(params, nullptr, space, transform)) << "the placeholder, not nothing";
    // Half of the 256 pixels that a missing item without a known size takes as its width.
    EXPECT_EQ(transform[0][3], 128.0);
    auto placeholder = missing.getPlaceHolderBitmap(params, KWColorSpaceCache::linearRec709());
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->getWidth(), 256);
    // The same pointer comes back although this call names no colour space, so the item keeps the
    // bitmap it built for the first request.
    EXPECT_EQ(missing.getPlaceHolderBitmap(params, KWColorSpaceHandle()), placeholder) << "built once";

    // Layer 3 of a clip with 2 layers.
    QVFootage layered(nullptr, "layered", 0);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/layers.psd")));
    clip->setVideo(40, 30);
    FLLayerDescription one, two;
    one.width = two.width = 40;
    one.height = two.height = 30;
    clip->setLayers({one, two});
    layered.setClip(clip);
    FLFrameRequest request;
    // Layer 0 stands for the merged picture and 1 and 2 for the two layers set above, so 3 is the
    // first number out of range.
    request.layer = 3;
    std::int32_t result = 0;
    // An empty key together with a nonzero result tells the caller that there is no frame to
    // cache. The result starts at 0, so the 2 checked next must have been written by this call.
    EXPECT_EQ(layered.generateHashKey(params, request, result), KWHash128());
    EXPECT_EQ(result, 2);
    auto bitmap = layered.getBitmap(params, request, KWHash128(), KWColorSpaceCache::linearRec709());
    ASSERT_TRUE(bitmap);
    // The test clip's own frames come as kRGBA8, so alpha first tells the placeholder from a
    // frame. Other tests below use the same sign.
    EXPECT_EQ(bitmap->getChannelOrder(), KWPixelFormat::kARGB8) << "the placeholder";
}

/// An item bound to a gated clip, with the key of its first frame.
struct GatedItem {
    QVFootage footage{nullptr, "gated", 0};
    std::shared_ptr<GatedClip> clip;
    QVRenderParams params = paramsAt(kCMTimeZero);
    FLFrameRequest request;
    KWHash128 key;

    // Binds the clip first, since the key is asked of an item that must already have its media,
    // and then clears the cache entry so that the first get() really reads.
    explicit GatedItem(const char* path) : clip(std::make_shared<GatedClip>(path))
    {
        footage.setClip(clip);
        // The key is computed once, here. A test that changes `request` afterwards still uses the
        // key of the unchanged request.
        key = footage.getCacheHashKey(kCMTimeZero, request, params);
        // The cache manager is one shared instance that outlives a test, so an image left under
        // this key would be returned without reading the clip.
        QVCacheManager::Instance()->removeImage(key);
    }
    // Asks through the cache with the stored key. This is the call that several threads make at
    // once in the tests below, and the result is shared between them, not copied.
    std::shared_ptr<KWBitmap> get()
    {
        return footage.getCachedBitmap(params, request, kCMTimeZero, key, KWColorSpaceHandle());
    }
};

// Checks that the timed section encloses the read. The hook looks at the timer while the clip is
// being read, and the number of calls is compared before and after.
TEST(FootageFrameFetch, IsTimedAsOneCallOfItsMetricWhileProfilingIsOn)
{
    QVProfiler* profiler = QVProfiler::getInstance();
    QVProfilerTimeStat* stat = profiler->getTimeStat("QVFootage::getBitmap");
    // Both switches belong to objects shared by the whole process, so their state is kept and put
    // back for the tests that run later.
    const bool wasActive = profiler->isActive(), wasEnabled = stat->isEnabled();
    // The metric stays enabled for all rows; the rows switch the profiler as a whole, so the
    // second row shows that an enabled metric counts nothing while the profiler is off.
    stat->setEnabled(true);
    struct Row {
        const char* name;
        bool profiling;
        std::int32_t layer;
        int calls;
    };
    const Row rows[] = {
        {"profiling on", true, 0, 1},
        {"profiling off", false, 0, 0},
        {"a layer the clip lacks gives the placeholder, untimed", true, 3, 0},
    };
    int index = 0;
    for (const Row& row : rows) {
        // Each row has a path of its own, "/media/timed-0.mov" and so on, so that the rows don't
        // share a piece of media.
        const std::string path = "/media/timed-" + std::to_string(index++) + ".mov";
        GatedItem item(path.c_str());
        item.request.layer = row.layer;
        // Starts as false, which is also the right answer when the clip isn't read at all and the
        // hook never runs.
        bool timedWhileReading = false;
        item.clip->beforeRead = [&](int) { timedWhileReading = stat->getTimer().isRunning(); };
        profiler->setActive(row.profiling);
        // The number of calls adds up over the life of the process, so only the difference across
        // one getBitmap says something.
        const int before = stat->getNumCalls();
        const std::shared_ptr<KWBitmap> frame =
            item.footage.getBitmap(item.params, item.request, item.key, KWColorSpaceHandle());
        // Put back before the assertions, because a failing ASSERT_TRUE leaves the test at once
        // and would keep the row's setting.
        profiler->setActive(wasActive);
        ASSERT_TRUE(frame) << row.name;
        EXPECT_EQ(stat->getNumCalls() - before, row.calls) << row.name;
        EXPECT_EQ(timedWhileReading, row.calls == 1) << row.name << ": the read is inside the section";
        EXPECT_FALSE(stat->getTimer().isRunning()) << row.name;
    }
    stat->setEnabled(wasEnabled);
}

// One thread loads and the other waits for its result. The names of the two threads mean nothing:
// whichever comes first does the reading, and the checks hold either way.
TEST(FootageFrameCache, TwoThreadsAskingForOneFrameReadItOnce)
{
    GatedItem item("/media/once.mov");
    // The first read is held until the second thread waits for it.
    item.clip->beforeRead = [&](int) { awaitWaiters(item.footage, 1); };
    std::shared_ptr<KWBitmap> first, second;
    std::thread loader([&] { first = item.get(); });
    std::thread waiter([&] { second = item.get(); });
    loader.join();
    waiter.join();
    EXPECT_EQ(item.clip->reads.load(), 1);
    ASSERT_TRUE(first);
    // The same object, not merely equal pixels: the waiter gets the very bitmap that the loader
    // read.
    EXPECT_EQ(first, second);
    // Shows that both got the frame and not the alpha-first placeholder, which would also be a
    // shared, non-null bitmap.
    EXPECT_EQ(first->getChannelOrder(), KWPixelFormat::kRGBA8);
    EXPECT_EQ(QVCacheManager::Instance()->getImageForKey(item.key), first);
}

// The loader's exception must reach its own caller, and it must also wake the waiter, which then
// becomes the loader. The first read throws and the second goes through.
TEST(FootageFrameCache, AReadThatThrowsFreesItsFrameForTheWaitersAndLaterCalls)
{
    // Before the fix a throwing read left its key pending and every later
    // request for the frame waited for ever.
    GatedItem item("/media/throws.mov");
    item.clip->beforeRead = [&](int read) {
        if (read == 1) {
            // The exception waits until the other thread is waiting; thrown earlier, it would
            // leave nobody to wake and the test would prove nothing about waiters.
            awaitWaiters(item.footage, 1);
            throw std::runtime_error("decoder gave up");
        }
    };
    // Either thread may be the one whose read throws; the other waits for
    // it and then reads the frame itself.
    std::atomic<int> thrown{0};
    // Each thread writes to its own element, and the test thread reads them after both joins, so
    // no lock is needed.
    std::shared_ptr<KWBitmap> got[2];
    auto pull = [&](int i) {
        // The exception has to be caught inside the thread function: one that leaves a std::thread
        // ends the whole process through std::terminate.
        try {
            got[i] = item.get();
        } catch (const std::runtime_error&) {
            ++thrown;
        }
    };
    std::thread one(pull, 0), two(pull, 1);
    one.join();
    two.join();
    EXPECT_EQ(thrown.load(), 1);
    // One of the two is empty, because the thread whose read threw had nothing assigned. The other
    // holds the frame.
    const std::shared_ptr<KWBitmap> waited = got[0] ? got[0] : got[1];
    ASSERT_TRUE(waited) << "the waiter read the frame itself";
    // Read 1 threw and read 2 was made by the waiter. A third would mean that the waiter's frame
    // was not kept or was asked for again.
    EXPECT_EQ(item.clip->reads.load(), 2);
    EXPECT_EQ(item.footage.getFrameWaiters(), 0u);
    EXPECT_EQ(item.get(), waited) << "cached now";
}

// The clip fails by returning an error here, not by throwing. The caller then gets a placeholder,
// and the next request must try the clip again.
TEST(FootageFrameCache, AFailedReadsPlaceholderIsNotCached)
{
    // A passing failure used to stick: its placeholder was cached under the
    // frame's key.
    GatedItem item("/media/fails.mov");
    item.clip->setFrameError(-50, "busy");
    auto failed = item.get();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->getChannelOrder(), KWPixelFormat::kARGB8);
    // The placeholder has the size of the clip's frame, 8 by 6, and not the 256 by 256 of an item
    // without media.
    EXPECT_EQ(failed->getWidth(), 8);
    EXPECT_EQ(failed->getHeight(), 6);
    EXPECT_FALSE(QVCacheManager::Instance()->isImageCachedForKey(item.key));
    // Clears the error, so the same request under the same key now succeeds.
    item.clip->setFrameError(0, "");
    auto frame = item.get();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getChannelOrder(), KWPixelFormat::kRGBA8) << "the frame, read again";
    // The graph of a failed read is empty.
    item.clip->setFrameError(-50, "busy");
    // The good frame read just before is now in the cache. Unless it is removed, the graph would
    // be built from it and the failing read would not be reached.
    QVCacheManager::Instance()->removeImage(item.key);
    KWColorSpaceHandle space;
    KWMatrix44Tmpl<double> transform;
    // A failed read gives the bitmap caller a placeholder but gives the graph caller nothing, so
    // code that draws has to allow for an empty node.
    EXPECT_FALSE(item.footage.getNimbrelGraph(item.params, nullptr, space, transform));
}

// Two threads build the graph of one element while this thread changes a setting of that element.
// It checks that both get a graph from one read.
TEST(FootageFrameCache, TwoRenderThreadsPullOneMovieFrameWhileTheRetimingChanges)
{
    // The frame is read once; the main thread meanwhile switches the
    // element's retime sampling (none, frame blending, optical flow).
    qvnodetest::NodeTestScene scene(nullptr, CMTimeMake(1, 30));
    // The item is handed to the scene as a raw pointer and the test doesn't delete it. The same
    // goes for the element below.
    auto* footage = new QVFootage(nullptr, "movie", 7301);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<GatedClip>("/media/threads.mov");
    footage->setClip(clip);
    auto* element = new QVImageElement(nullptr, "element", 7302);
    scene.addRootNodeBefore(element, nullptr);
    element->setFootage(footage, false, 0);
    const QVRenderParams params = paramsAt(CMTimeMake(3, 30));
    {
        FLFrameRequest request;
        CMTime mediaTime = kCMTimeZero;
        // The element first maps the render time to the item's time and the item then maps that to
        // the media time. The key must be made from the media time, or the removal below would
        // miss the entry that the threads use.
        footage->getFootageTime(element->globalToFootageTime(params.getTime()), mediaTime);
        QVCacheManager::Instance()->removeImage(footage->getCacheHashKey(mediaTime, request, params));
    }
    // The read is held until the other thread waits for the frame and the
    // main thread has let it go: the changes cover everything both threads
    // read of the element before the frame, whatever the interleaving.
    std::atomic<bool> held{false}, release{false};
    // The order inside the hook matters: first the other thread is known to wait, then `held`
    // tells the main thread so, and then the read stays open until the main thread has made its
    // last changes.
    clip->beforeRead = [&](int) {
        awaitWaiters(*footage, 1);
        held = true;
        while (!release)
            std::this_thread::yield();
    };
    NBRef<NBNode> nodes[2];
    // The colour space and transform are local to each call, since the graph call writes to both.
    // Each thread stores its node in a slot of its own.
    auto pull = [&](int i) {
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        nodes[i] = element->getNimbrelGraph(params, nullptr, space, transform);
    };
    std::thread first(pull, 0), second(pull, 1);
    int changes = 0;
    // Runs while the threads are on their way to the frame. It may go round many times or not at
    // all, depending on how fast they get there.
    while (!held)
        element->setRetimeSamplingValue(changes++ % 3);
    // Three more changes while the read is certainly open. The counter carries on from the loop
    // above, so three steps modulo 3 go through all of 0, 1 and 2 wherever it stood.
    for (int i = 0; i < 3; ++i, ++changes)
        element->setRetimeSamplingValue(changes % 3);
    // Must come before the joins: the loading thread spins until this is set, and the other one
    // waits for the loader.
    release = true;
    first.join();
    second.join();
    // The second loop alone gives 3, so this holds even if the first loop made no change.
    EXPECT_GE(changes, 3);
    EXPECT_TRUE(nodes[0]);
    EXPECT_TRUE(nodes[1]);
    EXPECT_EQ(clip->reads.load(), 1);
}

// Checks the crop in three places that must agree: the frame's sizes, the transform that places
// the object's origin, and the pixels that come out opaque.
TEST(FootageFrameGraph, TheCropCutsThePictureAndKeepsItsVisiblePartCentred)
{
    struct Row {
        const char* name;
        double left, right, top, bottom;
        double centreX, centreY; // graph pixels of the object's origin
        int firstColumn, lastColumn; // opaque columns of row 3
    };
    // The origin is the middle of what is left. 10 cut from the left of 20 leaves 10, so x is 10 +
    // 10 / 2 = 15. In the last row 6 - 1 - 2 = 3 rows are left and y is 2 + 3 / 2 = 3.5, which
    // counts from the bottom edge.
    const Row rows[] = {
        {"no crop", 0, 0, 0, 0, 4.0, 3.0, 0, 7},
        // 10 on the left of a 20-pixel-wide picture: 5 pixels to the right.
        {"10 on the left", 10, 0, 0, 0, 15.0, 3.0, 10, 19},
        {"2 right, 1 top, 2 bottom", 0, 2, 1, 2, 9.0, 3.5, 0, 17},
    };
    for (const Row& row : rows) {
        QVFootage footage(nullptr, "cropped", 0);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString(std::string("/media/crop-") + row.name + ".mov")));
        // The row without a crop to the left or right uses a picture 8 wide and the other rows one
        // 20 wide, in line with the columns they expect.
        const std::uint32_t width = row.left == 0 && row.right == 0 ? 8 : 20;
        clip->setVideo(width, 6);
        footage.setClip(clip);
        auto set = [&](std::uint32_t id, double value) {
            dynamic_cast<QVChannel*>(footage.getCropChannel().getChildWithID(id))->setValue(kCMTimeZero, value);
        };
        set(QVChannelCrop::kLeftID, row.left);
        set(QVChannelCrop::kRightID, row.right);
        set(QVChannelCrop::kTopID, row.top);
        set(QVChannelCrop::kBottomID, row.bottom);
        QVRenderParams params;
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        // The frame's sizes: the crop each way and what it leaves.
        QVFootage::FrameInfo info;
        // Asks for the sizes without reading a frame; the graph call below does the reading.
        footage.getClipBitmapInfo(kCMTimeZero, FLFrameRequest{}, params, info);
        EXPECT_EQ(info.crop.horizontalCrop(), static_cast<int>(row.left + row.right)) << row.name;
        EXPECT_EQ(info.crop.verticalCrop(), static_cast<int>(row.top + row.bottom)) << row.name;
        EXPECT_EQ(info.croppedSize().width, static_cast<int>(width - row.left - row.right)) << row.name;
        EXPECT_EQ(info.croppedSize().height, static_cast<int>(6 - row.top - row.bottom)) << row.name;
        NBRef<NBNode> node = footage.getNimbrelGraph(params, nullptr, space, transform);
        ASSERT_TRUE(node) << row.name;
        EXPECT_EQ(transform[0][3], row.centreX) << row.name;
        EXPECT_EQ(transform[1][3], row.centreY) << row.name;
        NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
        VxRenderingTechnology technology;
        technology.setBitDepth(KWBitDepth::k32Bit);
        const int w = static_cast<int>(width);
        std::shared_ptr<KWBitmap> bitmap = VxNimbrel::renderNodeToBitmap(
            cpu.get(), node, KWRect<int>(0, 0, w, 6), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), technology);
        ASSERT_TRUE(bitmap) << row.name;
        // Walks along row 3, which stays inside the visible part in all rows, also with 1 cut at
        // the top and 2 at the bottom of 6, whichever way the rows are counted. Columns cut away
        // must be fully transparent and not just dark.
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= row.firstColumn && x <= row.lastColumn;
            EXPECT_EQ(bitmap->getRowAddress(3)[4 * x + 3], inside ? 255 : 0) << row.name << " column " << x;
        }
    }
    // A crop that leaves nothing gives no graph.
    QVFootage gone(nullptr, "gone", 0);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/crop-all.mov")));
    clip->setVideo(8, 6);
    gone.setClip(clip);
    // 8 cut from a picture 8 wide leaves a width of 0. The graph is empty then, although
    // getClipBitmapInfo reports at least 1 for a side, so that size can't be used to tell whether
    // something is visible.
    dynamic_cast<QVChannel*>(gone.getCropChannel().getChildWithID(QVChannelCrop::kLeftID))->setValue(kCMTimeZero, 8.0);
    QVRenderParams params;
    KWColorSpaceHandle space;
    KWMatrix44Tmpl<double> transform;
    EXPECT_FALSE(gone.getNimbrelGraph(params, nullptr, space, transform));
}

// The transform scales from graph pixels, which stay those of the 100 by 50 picture, to the item's
// fixed size. That is why the scale is the picture's size divided by the fixed size: 100 / 200
// gives 0.5.
TEST(FootageFrameGraph, AStillAtAFixedSizeIsScaledToItPerAxisOrFittedWhenItIsLargerThanTheSizeCanBe)
{
    // A 100 x 50 still. Its fixed size can be set up to 8192 x 4096 unless
    // a row lowers the largest values.
    struct Row {
        const char* name;
        std::uint32_t fixedWidth, fixedHeight;
        double maxWidth, maxHeight; // 0: as binding left them
        double cropLeft;
        double sx, sy, tx, ty; // the pixel transform
        int firstColumn, lastColumn; // opaque graph columns of row 10
    };
    // A cut is given in the item's units and has to be turned into picture pixels: 20 times 0.5 is
    // 10, which leaves 90 columns with their middle at 10 + 45 = 55. In the last row the axes are
    // apart, 100 / 40 = 2.5 and 50 / 25 = 2.
    const Row rows[] = {
        {"its own size", 100, 50, 0, 0, 0, 1.0, 1.0, 50.0, 25.0, 0, 99},
        {"twice its size", 200, 100, 0, 0, 0, 0.5, 0.5, 50.0, 25.0, 0, 99},
        {"twice its width only", 200, 50, 0, 0, 0, 0.5, 1.0, 50.0, 25.0, 0, 99},
        // 20 item units on the left are 10 of the picture's pixels.
        {"twice its size, 20 cut on the left", 200, 100, 0, 0, 20, 0.5, 0.5, 55.0, 25.0, 10, 99},
        // Larger than the largest width: 1 / min(50 / 100, 40 / 50).
        {"fitted at the largest width", 50, 40, 50, 100, 0, 2.0, 2.0, 50.0, 25.0, 0, 99},
        // 1 / min(40 / 100, 30 / 50).
        {"fitted at the largest height", 40, 30, 50, 30, 0, 2.5, 2.5, 50.0, 25.0, 0, 99},
        // Neither side at its largest: per axis.
        {"larger, neither side at its largest", 40, 25, 50, 30, 0, 2.5, 2.0, 50.0, 25.0, 0, 99},
    };
    for (const Row& row : rows) {
        QVFootage footage(nullptr, "still", 0);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString(std::string("/media/fixed-") + row.name + ".png")));
        // A single frame, which makes the clip a still.
        clip->setVideo(100, 50, 1);
        footage.setClip(clip);
        // The largest values are lowered after binding, because binding sets them, and before the
        // fixed size is set. The rows with 0 keep what binding chose.
        if (row.maxWidth > 0) {
            footage.getFixedWidthChannel().setMax(static_cast<float>(row.maxWidth));
            footage.getFixedHeightChannel().setMax(static_cast<float>(row.maxHeight));
        }
        footage.setFixedResolution(row.fixedWidth, row.fixedHeight, kCMTimeZero);
        // Makes sure that the fixed size was taken as given. Had a limit changed it, the scales
        // below would be compared with numbers for another size.
        ASSERT_EQ(footage.getFixedWidth(kCMTimeZero), row.fixedWidth) << row.name;
        ASSERT_EQ(footage.getFixedHeight(kCMTimeZero), row.fixedHeight) << row.name;
        dynamic_cast<QVChannel*>(footage.getCropChannel().getChildWithID(QVChannelCrop::kLeftID))
            ->setValue(kCMTimeZero, row.cropLeft);
        QVRenderParams params;
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        NBRef<NBNode> node = footage.getNimbrelGraph(params, nullptr, space, transform);
        ASSERT_TRUE(node) << row.name;
        EXPECT_DOUBLE_EQ(transform[0][0], row.sx) << row.name;
        EXPECT_DOUBLE_EQ(transform[1][1], row.sy) << row.name;
        EXPECT_DOUBLE_EQ(transform[0][3], row.tx) << row.name;
        EXPECT_DOUBLE_EQ(transform[1][3], row.ty) << row.name;
        // The item's bounds stay the fixed size less the crop.
        KWRect<double> bounds;
        footage.getBounds(bounds, QVRenderState(), FLFrameRequest());
        // The bounds are in the item's units, not in picture pixels: twice the size with 20 cut
        // gives 200 - 20 = 180, while the graph shows 90 columns.
        EXPECT_DOUBLE_EQ(bounds.width, row.fixedWidth - row.cropLeft) << row.name;
        EXPECT_DOUBLE_EQ(bounds.height, row.fixedHeight) << row.name;
        NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
        VxRenderingTechnology technology;
        technology.setBitDepth(KWBitDepth::k32Bit);
        std::shared_ptr<KWBitmap> bitmap = VxNimbrel::renderNodeToBitmap(
            cpu.get(), node, KWRect<int>(0, 0, 100, 50), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), technology);
        ASSERT_TRUE(bitmap) << row.name;
        // The whole width of 100 is checked for each fixed size, since the graph is in picture
        // pixels and only the crop changes which columns are opaque.
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= row.firstColumn && x <= row.lastColumn;
            EXPECT_EQ(bitmap->getRowAddress(10)[4 * x + 3], inside ? 255 : 0) << row.name << " column " << x;
        }
    }
}

// The application wants to show that media is missing, while a host must not get the pattern in
// its output. The same element is asked twice and only the playback engine in the parameters
// differs.
TEST(FootageFrameGraph, AnElementShowingMissingMediaDrawsItsPlaceholderExceptInTheHostsRenders)
{
    QVDocument document(false);
    qvnodetest::NodeTestScene scene(&document, CMTimeMake(1, 30));
    auto* footage = new QVFootage(nullptr, "gone", 7411);
    scene.addRootNodeBefore(footage, nullptr);
    auto* element = new QVImageElement(nullptr, "shows gone", 7412);
    scene.addRootNodeBefore(element, nullptr);
    element->setFootage(footage, false, 0);
    // No clip was bound and no file opened, which is enough for the item to count as missing.
    ASSERT_TRUE(footage->getIsFileMissing());
    for (const bool host : {false, true}) {
        QVRenderParams params;
        if (host)
            params.setPlaybackEngine(QVPlaybackEngine(kQVPlaybackEngineTypeHost));
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        EXPECT_EQ(static_cast<bool>(element->getNimbrelGraph(params, nullptr, space, transform)), !host)
            << (host ? "a host render" : "the application's render");
    }
}

/// A resolution-independent page that notes the window each read asks for.
class WindowedPageClip : public FLTestClip {
public:
    // A single page of 100 by 50 that can be drawn at any size, so the item may ask for just the
    // part it needs, at the size it needs.
    explicit WindowedPageClip(const std::string& path) : FLTestClip(KWURL(KWString(path)))
    {
        setVideo(100, 50, 1);
        setResolutionIndependent(true);
    }
    // Starts at -1 in all places, which no row expects, so a row in which the clip was not read
    // fails.
    std::array<std::int32_t, 4> region{-1, -1, -1, -1};

    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest& request,
                                  std::shared_ptr<KWBitmap>& bitmap) override
    {
        // Keeps the window of the latest read only. The request goes on to the base class
        // unchanged, so noting it doesn't affect the picture.
        region = request.region;
        return FLTestClip::getFrameAsBitmap(time, request, bitmap);
    }
};

// The scale comes from the render size against what the crop leaves, and the window is given in
// pixels of the enlarged page as x, y, width and height.
TEST(FootageFrameGraph, APageDrawnAtTheRenderSizeIsAskedForTheWindowItsCropLeaves)
{
    // A 100 x 50 page drawn at twice the size of what its crop leaves.
    struct Row {
        const char* name;
        double left, right, top, bottom;
        int width, height; // the render size
        std::array<std::int32_t, 4> region;
    };
    // With 10 cut on the left and 5 at the top, 90 by 45 is left; a render of 180 by 90 makes the
    // scale 2, so the window starts at 20, 10. Cuts on the right or at the bottom make it smaller
    // but don't move it, as the page is counted from its top left corner.
    const Row rows[] = {
        {"no crop", 0, 0, 0, 0, 200, 100, {0, 0, 200, 100}},
        {"10 left, 5 top", 10, 0, 5, 0, 180, 90, {20, 10, 180, 90}},
        {"10 right", 0, 10, 0, 0, 180, 100, {0, 0, 180, 100}},
        {"10 bottom", 0, 0, 0, 10, 200, 80, {0, 0, 200, 80}},
        {"every side", 10, 20, 5, 15, 140, 60, {20, 10, 140, 60}},
    };
    for (const Row& row : rows) {
        QVFootage footage(nullptr, "page", 0);
        auto clip = std::make_shared<WindowedPageClip>(std::string("/media/window-") + row.name + ".pdf");
        footage.setClip(clip);
        auto set = [&](std::uint32_t id, double value) {
            dynamic_cast<QVChannel*>(footage.getCropChannel().getChildWithID(id))->setValue(kCMTimeZero, value);
        };
        set(QVChannelCrop::kLeftID, row.left);
        set(QVChannelCrop::kRightID, row.right);
        set(QVChannelCrop::kTopID, row.top);
        set(QVChannelCrop::kBottomID, row.bottom);
        QVRenderParams params;
        params.setWidth(row.width);
        params.setHeight(row.height);
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        // The returned graph is not looked at, since the clip has noted the window by the time the
        // call returns.
        footage.getNimbrelGraph(params, nullptr, space, transform);
        EXPECT_EQ(clip->region, row.region) << row.name;
    }
}

// This form of the graph call takes a filled request and reports a result code. An empty node with
// result 0 means that there is deliberately nothing to draw, while 2 means that the request can't
// be met.
TEST(FootageFrameGraph, AFilledRequestDrawsThePlaceholderForMissingMediaExceptForTheHostOrADropZone)
{
    auto layered = std::make_shared<FLTestClip>(KWURL(KWString("/media/request-graph.psd")));
    layered->setVideo(8, 6, 1);
    FLLayerDescription one, two;
    one.width = two.width = 8;
    one.height = two.height = 6;
    layered->setLayers({one, two});
    struct Row {
        const char* name;
        bool bound, dropZone, host;
        std::int32_t layer;
        bool drawn;
        std::int32_t result;
    };
    const Row rows[] = {
        {"missing media", false, false, false, 0, true, 0},
        {"missing media in a host render", false, false, true, 0, false, 0},
        {"a drop zone's missing placeholder", false, true, false, 0, false, 0},
        {"the merged picture", true, false, false, 0, true, 0},
        {"the merged picture in a host render", true, false, true, 0, true, 0},
        {"the last layer", true, false, false, 2, true, 0},
        {"a layer beyond the last", true, false, false, 3, false, 2},
    };
    for (const Row& row : rows) {
        // The last argument of the call is tried both ways, and neither the node, the result nor
        // the transform may depend on it.
        for (const bool own : {true, false}) {
            QVFootage footage(nullptr, "request", 0);
            if (row.bound) {
                footage.setClip(layered);
            } else if (row.dropZone) {
                // Marked as drop zone media before the address is set and the media opened, so
                // that the failed open is recorded as a missing drop zone file.
                footage.setIsDropZoneMedia(true);
                footage.setAbsoluteFileURL(KWURL(KWString("/old/install/Drop Zone.tiff")));
                footage.openMedia();
                ASSERT_TRUE(footage.getIsDZFileMissing()) << row.name;
            }
            // A bound clip is the one thing that makes an item not missing here; the drop zone
            // item counts as missing as well as having its own flag.
            ASSERT_EQ(footage.getIsFileMissing(), !row.bound) << row.name;
            QVRenderParams params;
            if (row.host)
                params.setPlaybackEngine(QVPlaybackEngine(kQVPlaybackEngineTypeHost));
            FLFrameRequest request;
            request.layer = row.layer;
            KWColorSpaceHandle space;
            KWMatrix44Tmpl<double> transform;
            // -1 is a value no row expects, so the call must write the result even when it is 0.
            std::int32_t result = -1;
            const NBRef<NBNode> node =
                footage.getNimbrelGraph(params, request, nullptr, space, transform, result, own);
            EXPECT_EQ(static_cast<bool>(node), row.drawn) << row.name;
            EXPECT_EQ(result, row.result) << row.name;
            // The placeholder comes at the remembered 256 x 256, centred.
            if (row.drawn && !row.bound) {
                EXPECT_DOUBLE_EQ(transform[0][3], 128.0) << row.name;
                EXPECT_DOUBLE_EQ(transform[1][3], 128.0) << row.name;
            }
        }
    }
}

// The caller keeps one set of keys while it goes over many items. A key already in the set adds no
// bytes, so a frame used twice is counted once.
TEST(FootageRenderMemory, EachFrameIsCountedOncePerSet)
{
    struct Row {
        const char* name;
        bool bound;
        double resolution;
        std::uint64_t bytes;
    };
    // Width times height times bytes per pixel: 8 * 6 * 4 = 192, and at half the resolution both
    // sides halve, 4 * 3 * 4 = 48, a quarter of it.
    const Row rows[] = {
        {"an 8 x 6 frame", true, 1.0, 8 * 6 * 4},
        {"at half resolution", true, 0.5, 4 * 3 * 4},
        // 256 x 256 remembered, 8 bits a channel, 4 channels.
        {"a missing item", false, 1.0, 256 * 256 * 4},
    };
    for (const Row& row : rows) {
        GatedItem item("/media/memory.mov");
        QVFootage missing(nullptr, "missing", 0);
        // Both items exist in each row and this picks one. The request comes from the gated item
        // in either case and is a default one.
        QVFootage& footage = row.bound ? item.footage : missing;
        QVRenderParams params;
        params.setResolution(KWVector2<double>(row.resolution, row.resolution));
        params.setDepth(8);
        params.setNumChannels(4);
        // New for each row, since a key left from the row before could turn the expected bytes
        // into 0.
        std::set<KWHash128> keys;
        EXPECT_EQ(footage.estimateRenderMemory(keys, params, item.request), row.bytes) << row.name;
        EXPECT_EQ(footage.estimateRenderMemory(keys, params, item.request), 0u) << row.name << ", again";
        // One key after two calls: the repeated call found its key and did not add a second.
        EXPECT_EQ(keys.size(), 1u);
    }
}

// Assignment through the base class has to work for footage and fail for other kinds of node,
// because the compiler can't rule out a mismatch there.
TEST(FootageAssignment, TakesTheInterpretationAndClipAndRefusesOtherNodes)
{
    QVFootage source(nullptr, "source", 0);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/assign.mov")));
    clip->setVideo(16, 9);
    source.setClip(clip);
    source.getInvertAlphaChannel().setValue(kCMTimeZero, 1.0);
    QVFootage target(nullptr, "target", 0);
    // The cast selects the assignment that takes any scene node instead of the one for another
    // QVFootage.
    target = static_cast<const QVSceneNode&>(source);
    // The clip is shared: both items hold the same object, so nothing is opened again.
    EXPECT_EQ(target.getClip(), clip);
    EXPECT_FALSE(target.getIsFileMissing());
    EXPECT_TRUE(target.getInvertAlpha());
    // Checked before the target's channel is changed below, since the two items are meant to
    // differ from then on.
    EXPECT_TRUE(target == source);
    // The channels are the target's own after the assignment.
    target.getInvertAlphaChannel().setValue(kCMTimeZero, 0.0);
    EXPECT_TRUE(source.getInvertAlpha());

    qvnodetest::TestNode other("other");
    // std::bad_cast is what a failed dynamic_cast to a reference throws, so callers can catch the
    // standard type.
    EXPECT_THROW(target = static_cast<const QVSceneNode&>(other), std::bad_cast);
}

// Each refusal is set up alone and undone before the next, so that canDelete() is answered by one
// cause at a time. The item is finally refused for its own lock.
TEST(FootageDeletion, NotOutsideAScene_NorWhileALockedElementShowsIt)
{
    QVFootage loose(nullptr, "loose", 0);
    EXPECT_FALSE(loose.canDelete()) << "outside a scene";

    qvnodetest::NodeTestScene scene(nullptr, CMTimeMake(1, 30));
    auto* footage = new QVFootage(nullptr, "movie", 7101);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/delete.mov")));
    clip->setVideo(16, 9);
    footage->setClip(clip);
    auto* element = new QVImageElement(nullptr, "element", 7102);
    scene.addRootNodeBefore(element, nullptr);
    element->setFootage(footage, false, 0);
    EXPECT_TRUE(footage->canDelete());
    element->lock();
    EXPECT_FALSE(footage->canDelete()) << "a locked element shows it";
    // Without this the lock would still be the reason for the refusal below, and the drop zone
    // would not be tested.
    element->unlock();
    element->setIsDropZone(1);
    // The element is not locked by hand here. Its drop zone type alone makes it count as locked,
    // which protects both the element and the footage it shows.
    element->setDropZoneType(QVImageElement::kDropZoneTransitionA);
    EXPECT_TRUE(element->isLockedDropZone());
    EXPECT_FALSE(element->canDelete());
    EXPECT_FALSE(footage->canDelete()) << "a transition's source shows it";
    element->setDropZoneType(QVImageElement::kDropZoneEffectSource);
    EXPECT_FALSE(element->isLockedDropZone()) << "the effect source outside an effect document";
    EXPECT_TRUE(footage->canDelete());
    footage->lock();
    EXPECT_FALSE(footage->canDelete());
}

// Two rules for the frame's description: which pixel layout it is read in, and how small a side
// may get.
TEST(FootageFrameSizes, TheChannelOrderComesFromTheLayerAndEachCroppedSideIsAtLeastOne)
{
    struct OrderRow {
        std::int32_t layer, expected;
    };
    // 16-bit RGB is the one order here that changes, as it is read as half-float RGBA. An order of
    // 0 passes through as 0.
    const OrderRow orders[] = {
        {KWPixelFormat::kRGBA8, KWPixelFormat::kRGBA8},         {KWPixelFormat::kRGB16, KWPixelFormat::kRGBAHalf},
        {KWPixelFormat::kRGBA16, KWPixelFormat::kRGBA16},       {KWPixelFormat::kRGBAHalf, KWPixelFormat::kRGBAHalf},
        {KWPixelFormat::kRGBAFloat, KWPixelFormat::kRGBAFloat}, {KWPixelFormat::kGray8, KWPixelFormat::kGray8},
        {0, 0},
    };
    for (const OrderRow& row : orders) {
        QVFootage footage(nullptr, "orders", 0);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/orders.mov")));
        clip->setVideo(8, 6, 10);
        clip->setChannelOrder(row.layer);
        footage.setClip(clip);
        QVFootage::FrameInfo info;
        ASSERT_EQ(footage.getClipBitmapInfo(kCMTimeZero, FLFrameRequest{}, paramsAt(kCMTimeZero), info), 0);
        EXPECT_EQ(info.channelOrder, row.expected) << "layer order " << row.layer;
    }

    struct SideRow {
        const char* name;
        bool independent;
        double left, top;
        std::uint32_t requested;
        double resolution;
        std::int32_t width, height;
    };
    // A side of 8 less 12 would be -4 and is raised to 1. For a page the size asked for is divided
    // by the resolution: 2 / 4 is 0.5 and is raised to 1, while 8 / 2 gives 4 and needs no help.
    const SideRow sides[] = {
        {"no crop", false, 0, 0, 0, 1.0, 8, 6},
        {"a crop of the whole width and height", false, 8, 6, 0, 1.0, 1, 1},
        {"a crop beyond the frame", false, 12, 9, 0, 1.0, 1, 1},
        {"a page asked at 2 x 2 at four times the resolution", true, 0, 0, 2, 4.0, 1, 1},
        {"a page asked at 8 x 8 at twice the resolution", true, 0, 0, 8, 2.0, 4, 4},
    };
    for (const SideRow& row : sides) {
        QVFootage footage(nullptr, "sides", 0);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/sides.pdf")));
        clip->setVideo(8, 6, 1);
        clip->setResolutionIndependent(row.independent);
        footage.setClip(clip);
        dynamic_cast<QVChannel*>(footage.getCropChannel().getChildWithID(QVChannelCrop::kLeftID))
            ->setValue(kCMTimeZero, row.left);
        dynamic_cast<QVChannel*>(footage.getCropChannel().getChildWithID(QVChannelCrop::kTopID))
            ->setValue(kCMTimeZero, row.top);
        FLFrameRequest request;
        // 0 in the rows with a plain frame means that no size is asked for, and the clip's own 8
        // by 6 applies.
        request.requestedWidth = request.requestedHeight = row.requested;
        QVRenderParams params = paramsAt(kCMTimeZero);
        params.setResolution(KWVector2<double>(row.resolution, row.resolution));
        QVFootage::FrameInfo info;
        ASSERT_EQ(footage.getClipBitmapInfo(kCMTimeZero, request, params, info), 0) << row.name;
        EXPECT_EQ(info.croppedWidth, row.width) << row.name;
        EXPECT_EQ(info.croppedHeight, row.height) << row.name;
    }
}

// The estimate must match the layout that the frame is held in, not the one in the file: 16-bit
// RGB has 6 bytes a pixel in itself but is counted with 8.
TEST(FootageRenderMemory, BytesPerPixelFollowTheFramesChannelOrder)
{
    // An 8 x 6 frame at full resolution; 16-bit RGB is counted as the
    // half-float RGBA it is read as.
    const std::pair<std::int32_t, std::uint64_t> rows[] = {
        {KWPixelFormat::kGray8, 4},          {KWPixelFormat::kARGB8, 4},      {KWPixelFormat::kRGBA8, 4},
        {KWPixelFormat::kGrayAlpha16, 4},    {KWPixelFormat::kRGB16, 8},      {KWPixelFormat::kRGBA16, 8},
        {KWPixelFormat::kGrayHalf, 4},       {KWPixelFormat::kGrayAlphaHalf, 4}, {KWPixelFormat::kRGBAHalf, 8},
        {KWPixelFormat::kGrayFloat, 4},      {KWPixelFormat::kGrayAlphaFloat, 4}, {KWPixelFormat::kRGBAFloat, 16},
        {KWPixelFormat::kARGBHalf, 4},       {KWPixelFormat::kARGBFloat, 4},  {0, 4},
    };
    for (const auto& [order, bytes] : rows) {
        QVFootage footage(nullptr, "memory", 0);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/memory-orders.mov")));
        clip->setVideo(8, 6, 10);
        clip->setChannelOrder(order);
        footage.setClip(clip);
        // Empty at the start of each row, so the frame counts as new although all rows use the
        // same path.
        std::set<KWHash128> keys;
        EXPECT_EQ(footage.estimateRenderMemory(keys, paramsAt(kCMTimeZero), FLFrameRequest{}), bytes * 8 * 6)
            << "channel order " << order;
    }
}

// Checks how render settings become fields of the request: where the frame is wanted (hint and
// location) and in which resolution mode the clip should deliver it.
TEST(FootageFrameRequest, TheLocationHintAndTheMediaResolutionModeOfARender)
{
    QVDocument document(false);
    qvnodetest::NodeTestScene scene(&document, CMTimeMake(1, 30));
    auto* footage = new QVFootage(nullptr, "movie", 7401);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/request.mov")));
    clip->setVideo(8, 6, 10);
    footage->setClip(clip);
    struct Row {
        const char* name;
        bool cpu;
        int screen;
        std::int32_t documentMode;
        bool reduced, override;
        std::int32_t hint, location, mode;
    };
    // A processor render gives hint 0, a graphics render hint 1 with the virtual screen as
    // location. For the mode the override wins and gives 0; next comes a document mode other than
    // 0; a request for reduced media turns 0 into 1 but doesn't replace a 2.
    const Row rows[] = {
        {"a processor render", true, 0, 0, false, false, 0, 0, 0},
        {"a graphics render on screen 3", false, 3, 0, false, false, 1, 3, 0},
        {"the document's mode", false, 0, 2, false, false, 1, 0, 2},
        {"reduced-resolution media at full resolution", false, 0, 0, true, false, 1, 0, 1},
        {"reduced-resolution media keep the document's mode", false, 0, 2, true, false, 1, 0, 2},
        {"the override, reduced media asked", true, 0, 0, true, true, 0, 0, 0},
        {"the override of the document's mode", true, 0, 2, false, true, 0, 0, 0},
    };
    for (const Row& row : rows) {
        document.setMediaResolutionMode(row.documentMode);
        QVRenderParams params = paramsAt(kCMTimeZero);
        // The technology is changed in a local copy, so it has to be put back into the parameters
        // two lines below to have an effect.
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(row.cpu);
        params.setRenderingTechnology(technology);
        params.setVirtualScreen(row.screen);
        params.enableDynamic();
        params.setReducedResolutionMedia(row.reduced);
        params.setReducedResolutionOverride(row.override);
        FLFrameRequest request;
        footage->prepareFrameRequest(params, request);
        EXPECT_EQ(request.imageLocationHint, row.hint) << row.name;
        EXPECT_EQ(request.imageLocation, row.location) << row.name;
        EXPECT_EQ(request.resolutionMode, row.mode) << row.name;
    }
    // Outside a document the mode starts from full resolution.
    QVFootage loose(nullptr, "loose", 0);
    // The clip is shared with the item in the scene; what differs is that this item has no
    // document to ask for a mode.
    loose.setClip(clip);
    QVRenderParams params = paramsAt(kCMTimeZero);
    params.enableDynamic();
    params.setReducedResolutionMedia(true);
    FLFrameRequest request;
    loose.prepareFrameRequest(params, request);
    EXPECT_EQ(request.resolutionMode, 1);
}

// A clip's own rate matters only while the item is on its own. In a scene the frames are asked for
// at the scene's rate, even if the media runs at another.
TEST(FootageFrameRequest, TheFrameDurationIsTheScenesOrOutsideASceneTheClips)
{
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/thirty.mov")));
    clip->setVideo(8, 6, 10, CMTimeMake(1, 30));
    struct Row {
        const char* name;
        bool inScene;
        CMTime expected;
    };
    const Row rows[] = {
        {"a 30 fps movie in a 25 fps scene", true, CMTimeMake(1, 25)},
        {"the movie outside a scene", false, CMTimeMake(1, 30)},
    };
    for (const Row& row : rows) {
        QVDocument document(false);
        qvnodetest::NodeTestScene scene(&document, CMTimeMake(1, 25));
        // Created as a raw pointer because its owner depends on the row: either the scene takes it
        // or `loose` deletes it at the end of the row.
        auto* footage = new QVFootage(nullptr, "thirty", 7402);
        std::unique_ptr<QVFootage> loose;
        if (row.inScene)
            scene.addRootNodeBefore(footage, nullptr);
        else
            loose.reset(footage);
        footage->setClip(clip);
        FLFrameRequest request;
        // Neither 1/25 nor 1/30, so a duration that was left as it came in fails both rows.
        request.frameDuration = CMTimeMake(1, 7);
        ASSERT_EQ(footage->prepareFrameRequest(paramsAt(kCMTimeZero), request), 0) << row.name;
        // CMTimeCompare compares the times themselves, so the same duration written with another
        // timescale would also pass.
        EXPECT_EQ(CMTimeCompare(request.frameDuration, row.expected), 0)
            << row.name << ": " << request.frameDuration.value << "/" << request.frameDuration.timescale;
    }
}

// One refusal, seen from several callers: preparing reports 2, the image call passes that on with
// an empty image, and the graph call returns an empty node.
TEST(FootageFrameRequest, PreparingRefusesWithoutAClipOrTheLayerAndItsCallersActOnIt)
{
    auto layered = std::make_shared<FLTestClip>(KWURL(KWString("/media/layered.psd")));
    layered->setVideo(8, 6, 1);
    FLLayerDescription one, two;
    one.width = two.width = 8;
    one.height = two.height = 6;
    layered->setLayers({one, two});
    // No setVideo here, so the clip exists but has no picture to give.
    auto silent = std::make_shared<FLTestClip>(KWURL(KWString("/media/silent.wav")));
    struct Row {
        const char* name;
        std::shared_ptr<FLClip> clip;
        std::int32_t layer, prepared;
    };
    // With two layers the valid numbers are 0 for the merged picture and 1 and 2 for the layers;
    // -1 and 3 are the nearest ones outside.
    const Row rows[] = {
        {"no clip", nullptr, 0, 2},
        {"the merged picture", layered, 0, 0},
        {"the last layer", layered, 2, 0},
        {"a layer beyond the last", layered, 3, 2},
        {"a negative layer", layered, -1, 2},
        {"a clip without picture", silent, 0, 2},
    };
    for (const Row& row : rows) {
        QVFootage footage(nullptr, "prepare", 0);
        if (row.clip)
            footage.setClip(row.clip);
        const QVRenderParams params = paramsAt(kCMTimeZero);
        FLFrameRequest request;
        request.layer = row.layer;
        // A marker that preparing overwrites when it succeeds. If it is still there afterwards,
        // the refusal came before anything was written.
        request.gamma = -7.0;
        EXPECT_EQ(footage.prepareFrameRequest(params, request), row.prepared) << row.name;
        // A refused request is left as it was.
        EXPECT_EQ(request.gamma == -7.0, row.prepared != 0) << row.name;
        // A new request, because the first one may have been filled in by the preparing above.
        FLFrameRequest asked;
        asked.layer = row.layer;
        std::int32_t result = -1;
        const std::shared_ptr<KWImage> image = footage.getKWImage(params, asked, KWColorSpaceHandle(), result);
        EXPECT_EQ(result, row.prepared) << row.name;
        EXPECT_EQ(image != nullptr, row.prepared == 0) << row.name;
        // Playback calls answer 0 without a clip, else what preparing says.
        EXPECT_EQ(footage.prerollBegin(params, asked, 1.0, nullptr), row.clip ? row.prepared : 0) << row.name;
        EXPECT_EQ(footage.setRate(params, asked, 1.0), row.clip ? row.prepared : 0) << row.name;
        // A graph for a request the clip cannot serve is empty (an item
        // without a clip is missing and shows its placeholder).
        if (!row.clip)
            continue;
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        const NBRef<NBNode> node = footage.getNimbrelGraphInternal(params, kCMTimeZero, space, transform, &asked);
        EXPECT_EQ(static_cast<bool>(node), row.prepared == 0) << row.name;
    }
}

/// A movie whose frames come alpha first, 8 bits a channel.
class AlphaFirstClip : public FLTestClip {
public:
    // The number of frames is left to the caller because it decides whether the clip is a still
    // (1) or a movie (more).
    explicit AlphaFirstClip(std::uint64_t frames) : FLTestClip(KWURL(KWString("/media/alpha-first.mov")))
    {
        setVideo(4, 3, frames);
        setChannelOrder(KWPixelFormat::kARGB8);
    }
    // Ignores the time and the request and makes a new bitmap on each call, so the tests can rely
    // on the same bytes for whatever they ask.
    std::int32_t getFrameAsBitmap(CMTime, const FLFrameRequest&, std::shared_ptr<KWBitmap>& bitmap) override
    {
        auto frame = std::make_shared<KWBitmap>(4, 3, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB(), true);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                unsigned char* pixel = frame->getRowAddress(y) + 4 * x;
                // Four different values, so that an exchange of any two components shows in the
                // result.
                pixel[0] = 255;
                pixel[1] = 10;
                pixel[2] = 20;
                pixel[3] = 30;
            }
        bitmap = frame;
        return 0;
    }
};

// The bytes are turned round only when both conditions hold, a movie and a texture render. The
// other two rows each lack one of them and keep the clip's order.
TEST(FootageFrameLoad, AlphaFirstMovieFramesComeBlueFirstForTextureRenders)
{
    struct Row {
        const char* name;
        std::uint64_t frames;
        int imageType;
        std::int32_t order;
    };
    const Row rows[] = {
        {"a movie for a texture render", 2, KWImageAttributes::kImageTypeTexture, KWPixelFormat::kBGRA8},
        {"a movie for a bitmap render", 2, KWImageAttributes::kImageTypeBitmap, KWPixelFormat::kARGB8},
        {"a still for a texture render", 1, KWImageAttributes::kImageTypeTexture, KWPixelFormat::kARGB8},
    };
    for (const Row& row : rows) {
        QVFootage footage(nullptr, "alpha first", 0);
        footage.setClip(std::make_shared<AlphaFirstClip>(row.frames));
        QVRenderParams params = paramsAt(kCMTimeZero);
        params.setImageType(row.imageType);
        // Calls the loading step directly, without a cache key, so what is checked is the bitmap
        // as loading leaves it.
        const std::shared_ptr<KWBitmap> bitmap =
            footage.loadBitmapNimbrel(params, FLFrameRequest{}, kCMTimeZero, KWColorSpaceHandle());
        ASSERT_NE(bitmap, nullptr) << row.name;
        // Fatal, because the bytes expected below are chosen by this order.
        ASSERT_EQ(bitmap->getChannelOrder(), row.order) << row.name;
        // The last pixel of the 4 by 3 frame, column 3 of row 2, so a conversion that stops short
        // of the end is noticed. Alpha, red, green, blue of 255, 10, 20, 30 becomes 30, 20, 10,
        // 255.
        const unsigned char* pixel = bitmap->getRowAddress(2) + 4 * 3;
        const std::array<unsigned char, 4> expected =
            row.order == KWPixelFormat::kBGRA8 ? std::array<unsigned char, 4>{30, 20, 10, 255}
                                               : std::array<unsigned char, 4>{255, 10, 20, 30};
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(pixel[c], expected[c]) << row.name << " component " << c;
    }
}

// All rows fail to read, so each gets a placeholder. What differs is whether the size asked for
// fits into one bitmap, and so whether the user is told and the placeholder is made smaller.
TEST(FootageFrameLoad, AFrameBeyondOneAllocationTellsTheUserAndItsPlaceholderIsHeldToTheLargestSquare)
{
    // A page asked far larger than one bitmap may be, read at a hundredth
    // of the resolution: the placeholder of a failed read is each side held
    // to the largest square of the frame's depth, at that resolution.
    struct Row {
        const char* name;
        std::int32_t order;
        std::uint32_t requested;
        bool told;
        std::int32_t side;
    };
    // The sides agree with a square of at most 2^31 bytes. At 4 bytes a pixel the side is 23170,
    // and a hundredth of it is 231.7, cut to 231. At 16 bytes it is 11585, giving 115, and at 8
    // bytes 16384, giving 163.
    const Row rows[] = {
        {"8-bit RGBA within the limit", KWPixelFormat::kRGBA8, 400, false, 400},
        {"8-bit RGBA beyond it", KWPixelFormat::kRGBA8, 40000, true, 231},
        {"float RGBA beyond it", KWPixelFormat::kRGBAFloat, 40000, true, 115},
        {"half-float RGBA beyond it", KWPixelFormat::kRGBAHalf, 40000, true, 163},
    };
    // The text is looked up the same way as the dialog's, so the count below compares translated
    // text with translated text.
    const KWString message = QVLocalizedString("Footage bitmap is too big message");
    for (const Row& row : rows) {
        // Dialog requests are counted by item name and message, so a name of its own keeps a row
        // from counting the dialogs of another.
        const KWString name = KWString((std::string("too big ") + row.name).c_str());
        QVFootage footage(nullptr, name, 0);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/too-big.pdf")));
        clip->setVideo(8, 6, 1);
        clip->setResolutionIndependent(true);
        clip->setChannelOrder(row.order);
        // Makes the read fail whatever its size, so that even the row within the limit ends in a
        // placeholder.
        clip->setFrameError(-50, "no page");
        footage.setClip(clip);
        QVRenderParams params = paramsAt(kCMTimeZero);
        params.setResolution(KWVector2<double>(0.01, 0.01));
        FLFrameRequest request;
        request.requestedWidth = request.requestedHeight = row.requested;
        const std::shared_ptr<KWBitmap> bitmap =
            footage.loadBitmapNimbrel(params, request, kCMTimeZero, KWColorSpaceHandle());
        ASSERT_NE(bitmap, nullptr) << row.name;
        EXPECT_EQ(bitmap->getWidth(), row.side) << row.name;
        EXPECT_EQ(bitmap->getHeight(), row.side) << row.name;
        EXPECT_EQ(QVErrorDialogRequestCount(name, message), row.told ? 1u : 0u) << row.name;
    }
}

// The state hash must change when the picture shown changes, and stay the same while it doesn't.
// The first part checks the frame number that is used for this, the second the hash itself.
TEST(FootageStateHash, TheFrameShownTheFieldsAndTheMissingFlagEnterIt)
{
    struct Row {
        const char* name;
        std::uint64_t frames;
        std::int32_t fields;
        double seconds;
        std::uint32_t index;
    };
    // 30 frames a second.
    const Row rows[] = {
        {"a still", 1, 0, 2.0, 0},
        {"the first frame", 10, 0, 0.0, 0},
        {"within the fourth frame", 10, 0, 0.11, 3},
        {"beyond the last frame", 10, 0, 5.0, 9},
        {"before the start", 10, 0, -1.0, 0},
        {"the seventh field", 10, 1, 0.11, 6},
        {"beyond the last field", 10, 2, 5.0, 19},
    };
    for (const Row& row : rows) {
        QVFootage footage(nullptr, "state", 0);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/state.mov")));
        clip->setVideo(8, 6, row.frames);
        footage.setClip(clip);
        // Any value other than 0 makes the index count fields instead of frames; 1 and 2 are both
        // tried.
        footage.getFieldDominanceChannel().setValue(kCMTimeZero, row.fields);
        EXPECT_EQ(footage.stateFrameIndex(CMTimeMakeWithSeconds(row.seconds, 600)), row.index) << row.name;
    }
    QVFootage unbound(nullptr, "unbound", 0);
    EXPECT_EQ(unbound.stateFrameIndex(CMTimeMakeWithSeconds(0.5, 600)), 0u) << "no clip";

    // Two times within one frame hash alike, the next frame and the missing
    // flag apart.
    QVFootage footage(nullptr, "state hash", 0);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/state-hash.mov")));
    clip->setVideo(8, 6, 10);
    footage.setClip(clip);
    // Each call has its own stream and its own list of visited objects, so nothing from one hash
    // gets into the next. The stream is closed before its hash is read.
    auto hashAt = [&](double seconds) {
        KWHashWriteStream stream;
        QVObjectList visited;
        footage.calcHashForState(stream, paramsAt(CMTimeMakeWithSeconds(seconds, 600)), visited, true);
        stream.close();
        return stream.getHash();
    };
    // At 30 frames a second 0.101 s is frame 3.03 and 0.12 s is 3.6, the same frame, while 0.14 s
    // is 4.2 and so the next one.
    const KWHash128 first = hashAt(0.101);
    EXPECT_EQ(hashAt(0.12), first);
    EXPECT_NE(hashAt(0.14), first);
    // Has the same name as the item above, so that the name can't be what sets the two hashes
    // apart.
    QVFootage missing(nullptr, "state hash", 0);
    KWHashWriteStream stream;
    QVObjectList visited;
    missing.calcHashForState(stream, paramsAt(CMTimeMakeWithSeconds(0.101, 600)), visited, true);
    stream.close();
    EXPECT_NE(stream.getHash(), first) << "missing media";
}

/// A clip that counts the calls to drop its graphics resources.
class ResourceClip : public FLTestClip {
public:
    ResourceClip() : FLTestClip(KWURL(KWString("/media/resources.mov"))) { setVideo(8, 6, 10); }
    // Only counts and doesn't call the base class, as the test needs to know just whether the item
    // passed the call on.
    void reloadResources() override { ++reloads; }
    int reloads = 0;
};

TEST(FootageResources, ReloadingAsksTheClipToo)
{
    QVFootage footage(nullptr, "resources", 0);
    // Called with no clip bound: the item must manage without one, and this call can't be among
    // those counted below.
    footage.reloadResources();
    auto clip = std::make_shared<ResourceClip>();
    footage.setClip(clip);
    footage.reloadResources();
    footage.reloadResources();
    // One for each of the two calls made after binding. A higher number would mean that binding
    // the clip or a single reload asked it more often.
    EXPECT_EQ(clip->reloads, 2);
}

} // namespace qvfootageframestest
