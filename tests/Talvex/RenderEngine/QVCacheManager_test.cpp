/*
 * Tests the one shared QVCacheManager through its image, hash and audio caches: how large each may
 * grow, what gets evicted or refused, and how memory is freed on demand. Image limits are checked
 * on both sides, through the manager and through the FL bitmap cache functions beneath it. Free
 * memory is simulated by overriding KWInfo, so guaranteeMemory can be driven down its shrinking
 * path without using real memory. Since the manager, its mode flags and the override outlive a
 * single test, the fixture sets a known state before each test and resets the flags afterwards.
 * Elements that log their reload show which scenes were asked to drop resources, and in what
 * order.
 */
#include <Talvex/RenderEngine/QVCacheManager.h>

#include "support/InstalledApp.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <extenda/FxTypes.h>
#include <footloom/FLBitmapCache.h>
#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWInfo.h>
#include <kernwell/KWMutex.h>
#include <runtime/Bundle.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace qvcachemanager_test {

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;

// The kind separates key families that share an id: keyOf(1), keyOf(1, 2) and keyOf(1, 9) are
// three different keys. Tests use it to give a stored hash a different value from the key it is
// stored under.
KWHash128 keyOf(std::uint32_t id, std::uint32_t kind = 0) { return KWHash128(kind, id, 0x5eed, 1); }

// A grey bitmap of exactly bytes bytes.
std::shared_ptr<KWBitmap> bitmapOf(std::uint64_t bytes)
{
    // One row of one-byte pixels makes the width equal the byte count. The width is an int, so
    // requests must stay below 2 GiB.
    return std::make_shared<KWBitmap>(static_cast<int>(bytes), 1, KWPixelFormat::kGray8, KWColorSpaceHandle());
}

// A small audio block (4 stereo frames).
QVAudioRef audioBuffer() { return std::make_shared<KWAudioBuffer>(4, 2); }

KWInfo::MemoryInfo memory(std::uint64_t physical, std::uint64_t available)
{
    // Value initialisation zeroes the entries that are not set below, so the result does not
    // depend on the machine running the test.
    KWInfo::MemoryInfo info{};
    info[KWInfo::kPhysicalMemory] = physical;
    info[KWInfo::kAvailableMemory] = available;
    return info;
}

class QVCacheManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The override has to come first: clearAudioCache derives its limit from the reported
        // memory, and a manager created here should already see 8 GiB. The 64 MiB image limit
        // replaces the far larger derived one, which keeps the eviction tests small.
        KWInfo::setMemoryInfoOverride(memory(8 * kGiB, 8 * kGiB));
        manager = QVCacheManager::Instance();
        manager->inhibit(false);
        manager->setImageCache(64 * kMiB);
        manager->clearImageCache();
        manager->clearAudioCache();
        manager->clearHashCache();
    }
    void TearDown() override
    {
        // Hosted and conservative are static flags, so a value left behind would change how later
        // tests size and shrink the cache. The memory override goes last, which keeps the
        // simulated figures in place during the other resets.
        QVCacheManager::setHosted(false);
        QVCacheManager::setConservative(false);
        manager->inhibit(false);
        KWInfo::setMemoryInfoOverride(std::nullopt);
    }

    QVCacheManager* manager = nullptr;
};

// --- Before the manager exists ------------------------------------------------------------------------

TEST(QVCacheManagerBeforeUseTest, ThePurgeBeforeTheManagerExistsDoesNothing)
{
    // In a process of its own, so that no manager was made yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The result must travel through the exit code, as the child's variables are lost with it. The
    // threadsafe style starts the test program again for the child, and this test avoids the
    // fixture because SetUp would create the manager. std::_Exit ends the child without running
    // static destructors.
    EXPECT_EXIT(
        {
            const KWHash128 key(1, 2, 3, 4);
            FLCacheBitmap(key, bitmapOf(16), 200);
            QVCacheManager::purge();
            const bool untouched = QVCacheManager::existingInstance() == nullptr && FLIsBitmapInCache(key);
            std::_Exit(untouched ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// --- Sizing -----------------------------------------------------------------------------------------

TEST_F(QVCacheManagerTest, ImageCacheSizeIsThreeQuartersOfMemoryTimesAClampedPercentage)
{
    struct Row {
        std::uint64_t memory;
        int percentage;
        std::uint64_t expected;
    };
    // The quarter to subtract is truncated before the percentage is applied. For 8 GiB, 8589934592
    // less a quarter is 6442450944, and 80 % of that is 5153960755.2, cut to 5153960755. In the
    // 2^62 row, multiplying three quarters by 100 before dividing would exceed 64 bits.
    const Row rows[] = {
        {8 * kGiB, 80, 5153960755ull},
        {8 * kGiB, 100, 6442450944ull},
        {8 * kGiB, 0, 0},
        {8 * kGiB, 150, 6442450944ull}, // above 100 counts as 100
        {8 * kGiB, -20, 0},             // below 0 counts as 0, not as a huge unsigned value
        {3, 80, 2},                     // trunc(0.75) = 0, then 3 × 80 / 100
        {1ull << 62, 100, 3ull << 60},  // no 64-bit overflow in the product
        {0, 80, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.memory << " bytes at " << row.percentage << " %");
        EXPECT_EQ(QVCacheManager::calcImageCacheSize(row.memory, row.percentage), row.expected);
    }
}

TEST_F(QVCacheManagerTest, AudioCacheSizeStepsAtOneAndTwoGiB)
{
    // Each step belongs to the larger size: one byte under 1 GiB still gives 20 MiB, exactly 1 GiB
    // gives 50 MiB, and exactly 2 GiB gives 100 MiB, which 8 GiB does not raise further.
    const std::pair<std::uint64_t, std::uint32_t> rows[] = {
        {512 * kMiB, 20971520}, {kGiB - 1, 20971520},       {kGiB, 52428800},
        {2 * kGiB - 1, 52428800}, {2 * kGiB, 104857600}, {8 * kGiB, 104857600},
    };
    for (const auto& [bytes, expected] : rows)
        EXPECT_EQ(QVCacheManager::calcAudioCacheSize(bytes), expected) << bytes;
}

TEST_F(QVCacheManagerTest, EightGiBWithTheDefaultPreferenceGivesTheDocumentedLimits)
{
    EXPECT_EQ(manager->getImageCacheSize(), 5153960755ull);
    EXPECT_EQ(manager->getAudioCacheSize(), 104857600u);
    // The size derived from memory and the limit in force are separate values. SetUp left the
    // limit at 64 MiB, and it is this call that applies the derived size to the manager and to the
    // FL cache together.
    manager->resizeImageCache();
    EXPECT_EQ(manager->getImageCacheLimit(), 5153960755ull);
    EXPECT_EQ(FLGetBitmapCacheSize(), 5153960755ull);
    manager->setImageCache(64 * kMiB);
    EXPECT_EQ(FLGetBitmapCacheSize(), 64 * kMiB);
}

TEST_F(QVCacheManagerTest, ClearingTheAudioCacheRestoresTheMemoryDerivedLimit)
{
    manager->setAudioCache(1048576);
    EXPECT_EQ(manager->getAudioCacheLimit(), 1048576u);
    manager->clearAudioCache();
    EXPECT_EQ(manager->getAudioCacheLimit(), 104857600u);
}

// --- Storing ----------------------------------------------------------------------------------------

TEST_F(QVCacheManagerTest, WhileInhibitedHashesAndAudioAreNotStoredButImagesAre)
{
    manager->inhibit(true);
    // addHash takes the hash first and the key second, so a lookup has to use keyOf(2). The false
    // return tells the caller that nothing was stored, whereas addImage goes through despite the
    // inhibition.
    EXPECT_FALSE(manager->addHash(keyOf(1), keyOf(2), 1));
    EXPECT_FALSE(manager->addAudio(audioBuffer(), keyOf(3), 2, 4096, 64));
    manager->addImage(bitmapOf(100), keyOf(4), 200);
    KWHash128 out;
    EXPECT_FALSE(manager->getHashForKey(keyOf(2), &out));
    EXPECT_EQ(manager->getAudioForKey(keyOf(3)), nullptr);
    EXPECT_TRUE(manager->isImageCachedForKey(keyOf(4)));

    // What was stored before is still found.
    manager->inhibit(false);
    EXPECT_TRUE(manager->addHash(keyOf(5), keyOf(6), 1));
    manager->inhibit(true);
    // Inhibiting stops new entries but leaves lookups working, so this finds the entry added while
    // storing was allowed.
    ASSERT_TRUE(manager->getHashForKey(keyOf(6), &out));
    EXPECT_EQ(out, keyOf(5));
}

TEST_F(QVCacheManagerTest, AudioBlocksCountTheirBytesAndTheTotalsFollowTheLiveBlocks)
{
    // Each block counts as 456 against the limit: two take 912 and fit, three would take 1368. The
    // reported totals leave out the extra 56 per block, hence 800 bytes and not 912.
    manager->setAudioCache(1000); // room for two blocks of 400 + 56
    const QVAudioRef a = audioBuffer();
    EXPECT_TRUE(manager->addAudio(a, keyOf(1), 2, 0, 400));
    EXPECT_TRUE(manager->addAudio(audioBuffer(), keyOf(2), 2, 4096, 400));
    EXPECT_EQ(manager->getAudioTotals().getCount(), 2u);
    EXPECT_EQ(manager->getAudioTotals().getBytes(), 800u);

    QVAudioRef found;
    // Starts at 1 so that the expected 0 proves the lookup wrote the value.
    std::uint64_t first = 1;
    // This lookup also marks block 1 as recently used. Without it, block 1 would be the oldest and
    // the third block would push it out instead of block 2.
    ASSERT_TRUE(manager->getAudioForKey(keyOf(1), &found, &first));
    EXPECT_EQ(found, a);
    EXPECT_EQ(first, 0u);

    // A third block pushes out the least recently used one (block 2).
    EXPECT_TRUE(manager->addAudio(audioBuffer(), keyOf(3), 2, 8192, 400));
    EXPECT_EQ(manager->getAudioForKey(keyOf(2)), nullptr);
    EXPECT_EQ(manager->getAudioForKey(keyOf(1)), a);
    EXPECT_EQ(manager->getAudioTotals().getCount(), 2u);

    // A block larger than the limit is not kept.
    EXPECT_TRUE(manager->addAudio(audioBuffer(), keyOf(4), 2, 0, 1000));
    EXPECT_EQ(manager->getAudioForKey(keyOf(4)), nullptr);

    manager->clearAudioCache();
    // The totals follow what the cache holds and not the lifetime of the buffers: a and found
    // still keep one buffer alive here, yet the count is zero.
    EXPECT_EQ(manager->getAudioTotals().getCount(), 0u);
    EXPECT_EQ(manager->getAudioTotals().getBytes(), 0u);
}

TEST_F(QVCacheManagerTest, AnAudioBlockCountsItsOwnSampleBytesPlus56)
{
    // 4096 stereo frames of 4-byte samples: 32,768 bytes, counted as 32,824.
    manager->setAudioCache(32824);
    const QVAudioRef block = std::make_shared<KWAudioBuffer>(4096, 2);
    // No byte count is passed, so the size comes from the buffer itself: 4096 frames × 2 channels
    // × 4 bytes.
    EXPECT_TRUE(manager->addAudio(block, keyOf(1), 2, 4096));
    EXPECT_EQ(manager->getAudioForKey(keyOf(1)), block);
    EXPECT_EQ(manager->getAudioTotals().getBytes(), 32768u);

    // One byte less and the block no longer fits.
    manager->setAudioCache(32823);
    EXPECT_EQ(manager->getAudioForKey(keyOf(1)), nullptr);
    EXPECT_TRUE(manager->addAudio(block, keyOf(1), 2, 4096));
    EXPECT_EQ(manager->getAudioForKey(keyOf(1)), nullptr);
    // A null buffer is refused with false, unlike a block that is merely too large, which reports
    // true.
    EXPECT_FALSE(manager->addAudio(nullptr, keyOf(2), 2, 0));
}

TEST_F(QVCacheManagerTest, HashesCountSixteenBytesAndTheHashCacheHoldsTwoMiB)
{
    const std::uint64_t capacity = QVCacheManager::kHashCacheSize / QVCacheManager::kHashItemSize;
    // Ten adds beyond the capacity push out ids 0 to 9, leaving ids 10 to capacity + 9. The stored
    // hashes are of kind 9 and the keys of kind 0, so mixing up the two arguments would show in
    // the final comparison.
    for (std::uint32_t i = 0; i < capacity + 10; ++i)
        manager->addHash(keyOf(i, 9), keyOf(i), 1);
    EXPECT_EQ(manager->getHashCount(), capacity);
    EXPECT_EQ(manager->getKeyTotals().getCount(), capacity);
    EXPECT_EQ(manager->getKeyTotals().getBytes(), QVCacheManager::kHashCacheSize);
    KWHash128 out;
    EXPECT_FALSE(manager->getHashForKey(keyOf(0), &out)); // the oldest went first
    ASSERT_TRUE(manager->getHashForKey(keyOf(capacity + 9), &out));
    EXPECT_EQ(out, keyOf(capacity + 9, 9));

    manager->clearHashCache();
    EXPECT_EQ(manager->getHashCount(), 0u);
    EXPECT_EQ(manager->getKeyTotals().getBytes(), 0u);
}

TEST_F(QVCacheManagerTest, ServesTheObjectsStateHashMemo)
{
    QVStateHashCache& memo = *manager;
    // storeHash takes the key first and the hash second, the reverse of addHash. Code that moves
    // between the two interfaces has to swap the arguments.
    memo.storeHash(keyOf(1), keyOf(2), 1);
    KWHash128 out;
    ASSERT_TRUE(memo.findHash(keyOf(1), out));
    EXPECT_EQ(out, keyOf(2));
    // hasImage answers from the same image cache that addImage fills, so its result flips once the
    // manager stores the bitmap.
    EXPECT_FALSE(memo.hasImage(keyOf(3)));
    manager->addImage(bitmapOf(10), keyOf(3), 200);
    EXPECT_TRUE(memo.hasImage(keyOf(3)));

    QVRenderParams params;
    EXPECT_EQ(memo.getParamsHashWithTime(params), params.getHash());
    EXPECT_EQ(memo.getParamsHashWithoutTime(params), params.getHashWithoutTime());
}

TEST_F(QVCacheManagerTest, LockedImagesSurviveThePurgeAndOthersDoNot)
{
    // The returned handle is what locks the image. For key 3 the handle is dropped at once,
    // leaving that image open to the purge. Key 2 gets its lock afterwards through lockImage,
    // which shows that both ways of locking count.
    KWNSRef locked = manager->addImage(bitmapOf(100), keyOf(1), 200);
    manager->addImage(bitmapOf(100), keyOf(2), 200);
    KWNSRef later = manager->lockImage(keyOf(2));
    manager->addImage(bitmapOf(100), keyOf(3), 200);
    manager->addHash(keyOf(4), keyOf(4), 1);
    manager->addAudio(audioBuffer(), keyOf(5), 2, 0, 64);

    manager->purgeAll();
    EXPECT_TRUE(manager->isImageCachedForKey(keyOf(1)));
    EXPECT_TRUE(manager->isImageCachedForKey(keyOf(2)));
    EXPECT_FALSE(manager->isImageCachedForKey(keyOf(3)));
    EXPECT_EQ(manager->getHashCount(), 0u);
    EXPECT_EQ(manager->getAudioForKey(keyOf(5)), nullptr);
    // Locking a key that is no longer cached gives a null handle and does not bring the image
    // back.
    EXPECT_TRUE(manager->lockImage(keyOf(3)).isNull());

    // Both locks must go before the final purge, or the images would survive it as they did above.
    // Image 1 is removed by key and image 2 is left to the static purge, so the zero count covers
    // both routes.
    locked.reset();
    later.reset();
    manager->removeImage(keyOf(1));
    QVCacheManager::purge();
    EXPECT_EQ(manager->getImageCount(), 0u);
}

// --- Hosted mode ------------------------------------------------------------------------------------

TEST_F(QVCacheManagerTest, HostedTheImageCacheSizeIsLeftToTheHost)
{
    QVCacheManager::setHosted(true);
    ASSERT_TRUE(QVCacheManager::isHosted());
    // Sets the size directly in the FL cache, as a host would. The value differs from every size
    // the manager might write, so any write by the manager would show.
    FLSetBitmapCacheSize(777 * kMiB);
    manager->setImageCache(5 * kMiB);
    manager->resizeImageCache();
    EXPECT_EQ(FLGetBitmapCacheSize(), 777 * kMiB);

    // Neither the conservative 10 MiB nor the end of the memory guarantee
    // writes a size.
    KWInfo::setMemoryInfoOverride(memory(8 * kGiB, 0));
    // Both branches of the guarantee are covered: conservative mode, and the ordinary path with no
    // memory available. Outside hosted mode each would end by setting the cache back to the
    // manager's own limit.
    for (bool conservative : {true, false}) {
        QVCacheManager::setConservative(conservative);
        EXPECT_TRUE(QVCacheManager::guaranteeMemory(kMiB));
        EXPECT_EQ(FLGetBitmapCacheSize(), 777 * kMiB) << conservative;
    }
}

TEST_F(QVCacheManagerTest, InsideTheApplicationsOwnBundleSetHostedIsIgnored)
{
    // The process id in the folder name keeps test processes running at the same time from
    // sharing, or deleting, each other's bundle.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvcachemanager-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "App.bundle");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the bundle is opened.
    std::ofstream(folder / "App.bundle" / "Info.json") << R"({"Identifier": "org.plexa.Plexa"})";
    rt::Bundle::setMainBundle(rt::Bundle::open((folder / "App.bundle").string()));
    ASSERT_TRUE(rt::Bundle::mainBundle());

    QVCacheManager::setHosted(true);
    EXPECT_FALSE(QVCacheManager::isHosted());

    // The main bundle is global state. It is cleared before its folder is deleted, so later tests
    // neither see this identifier nor refer to a removed folder.
    rt::Bundle::setMainBundle(nullptr);
    std::filesystem::remove_all(folder);
}

// --- Memory guarantee -------------------------------------------------------------------------------

TEST_F(QVCacheManagerTest, WithMemoryAvailableTheGuaranteeOnlyResetsTheImageCacheSize)
{
    manager->addImage(bitmapOf(kMiB), keyOf(1), 200);
    // Puts the FL size out of step with the manager's 64 MiB limit. The guarantee returns it to
    // the manager's limit, not to the value it found, and evicts nothing on the way.
    FLSetBitmapCacheSize(123 * kMiB);
    EXPECT_TRUE(QVCacheManager::guaranteeMemory(kMiB));
    EXPECT_EQ(FLGetBitmapCacheSize(), 64 * kMiB);
    EXPECT_TRUE(manager->isImageCachedForKey(keyOf(1)));
}

TEST_F(QVCacheManagerTest, WithoutMemoryTheImageCacheShrinksToTheFloorInStepsOfTenTimesTheRequest)
{
    // Six images of 8 MiB in a 64 MiB cache; image 1 is locked.
    KWNSRef locked = manager->addImage(bitmapOf(8 * kMiB), keyOf(1), 200);
    for (std::uint32_t id = 2; id <= 6; ++id)
        manager->addImage(bitmapOf(8 * kMiB), keyOf(id), 200);
    KWInfo::setMemoryInfoOverride(memory(8 * kGiB, 0));

    // Ten times this request does not fit 32 bits: a step computed in 32
    // bits would be 4 bytes, and 1,000 of them would free nothing.
    EXPECT_TRUE(QVCacheManager::guaranteeMemory(429496730u));
    EXPECT_EQ(FLGetBitmapCacheSize(), 64 * kMiB);
    EXPECT_TRUE(manager->isImageCachedForKey(keyOf(1)));
    // The locked image alone takes 8 MiB. A second one would make 16 MiB, above the floor, so even
    // the most recent unlocked images go. The small size applies only during the shrinking, and 64
    // MiB is back in force afterwards.
    EXPECT_EQ(manager->getImageCount(), 1u);
    EXPECT_LE(manager->getImageBytes(), QVCacheManager::kImageCacheFloor);
}

TEST_F(QVCacheManagerTest, ConservativeModeShrinksTheImageCacheToTheFloorEvenWithMemoryAvailable)
{
    for (std::uint32_t id = 1; id <= 3; ++id)
        manager->addImage(bitmapOf(8 * kMiB), keyOf(id), 200);
    // All three images, 24 MiB together, fit the normal limit, and SetUp reports plenty of free
    // memory. The eviction below is therefore due to this flag alone.
    QVCacheManager::setConservative(true);
    EXPECT_TRUE(QVCacheManager::guaranteeMemory(kMiB));
    EXPECT_EQ(manager->getImageCount(), 1u); // the newest: 8 MiB fit in 10
    EXPECT_TRUE(manager->isImageCachedForKey(keyOf(3)));
    EXPECT_EQ(FLGetBitmapCacheSize(), 64 * kMiB);
}

// An element that notes when it is asked to drop its GPU resources.
class ReloadingElement : public QVElement {
public:
    // The log is kept by reference, so the vector must outlive the element. Several elements share
    // one log, which makes their relative order visible.
    ReloadingElement(const char* name, std::vector<std::string>& log)
        : QVElement(nullptr, KWString(name), 0), _name(name), _log(log)
    {
    }
    void reloadResources(RSContext*) override { _log.push_back(_name); }

private:
    std::string _name;
    std::vector<std::string>& _log;
};

TEST_F(QVCacheManagerTest, TheScenesDropTheirResourcesOnlyWhenFreeingCachesIsNotEnough)
{
    // Declared before the scenes and so destroyed after them, since their elements refer to this
    // log.
    std::vector<std::string> log;
    QVScene first{nullptr};
    QVScene second{nullptr};
    first.addRootNode(new ReloadingElement("a", log));
    first.addRootNode(new ReloadingElement("b", log));
    second.addRootNode(new ReloadingElement("c", log));

    EXPECT_TRUE(QVCacheManager::guaranteeMemory(kMiB));
    EXPECT_TRUE(log.empty());

    KWInfo::setMemoryInfoOverride(memory(8 * kGiB, 0));
    EXPECT_TRUE(QVCacheManager::guaranteeMemory(kMiB));
    // Scenes are visited in address order, which can differ from run to run. Sorting leaves the
    // check with one question: was every element reloaded exactly once?
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));

    // Conservative: every scene, without asking what is available.
    log.clear();
    KWInfo::setMemoryInfoOverride(memory(8 * kGiB, 8 * kGiB));
    QVCacheManager::setConservative(true);
    EXPECT_TRUE(QVCacheManager::guaranteeMemory(kMiB));
    EXPECT_EQ(log.size(), 3u);
}

// An element that notes its reload and, when it is the one named in
// `freeing`, frees enough memory for every later request.
class FreeingElement : public ReloadingElement {
public:
    // The name is stored again because the base class keeps its own copy private. The freeing
    // string is held by reference, so a test can choose the element that frees memory after all of
    // them have been built.
    FreeingElement(const char* name, std::vector<std::string>& log, const std::string& freeing)
        : ReloadingElement(name, log), _name(name), _freeing(freeing)
    {
    }
    void reloadResources(RSContext* context) override
    {
        // Logs first and frees afterwards, so the element that ends the shortage is still recorded
        // as reloaded.
        ReloadingElement::reloadResources(context);
        if (_name == _freeing)
            KWInfo::setMemoryInfoOverride(memory(8 * kGiB, 8 * kGiB));
    }

private:
    std::string _name;
    const std::string& _freeing;
};

TEST_F(QVCacheManagerTest, TheCurrentDocumentsSceneDropsItsResourcesLastAndOnlyWhenStillShort)
{
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    // Keeps the former application in previousApp so that theApp can be restored at the end. The
    // guarantee needs an application with a current document to tell which scene comes last.
    plexatest::installApp(app, previousApp);
    std::vector<std::string> log;
    std::string freeing;
    {
        // The inner block destroys the document and the scenes while this application is still
        // installed and the log and freeing strings still exist.
        QVDocument current(false);
        current.getScene()->addRootNode(new FreeingElement("current", log, freeing));
        QVScene a{nullptr}, b{nullptr}, c{nullptr};
        a.addRootNode(new FreeingElement("a", log, freeing));
        b.addRootNode(new FreeingElement("b", log, freeing));
        c.addRootNode(new FreeingElement("c", log, freeing));
        app.setCurrentDoc(&current);
        // The other scenes in the scene list's order (it orders them by
        // address, so the test reads it rather than assume one).
        std::vector<std::string> others;
        {
            QVSceneList* list = QVSceneList::instance();
            // The list is walked under its iteration mutex. The surrounding braces release the
            // mutex before guaranteeMemory runs, so the lock is not held while the scenes are told
            // to drop resources.
            KWLockGuard<KWMutex> guard(list->getIterationMutex());
            for (QVScene* scene : *list) {
                if (scene == &a)
                    others.push_back("a");
                else if (scene == &b)
                    others.push_back("b");
                else if (scene == &c)
                    others.push_back("c");
            }
        }
        ASSERT_EQ(others.size(), 3u);
        std::vector<std::string> othersThenCurrent = others;
        othersThenCurrent.push_back("current");

        // Still short after every other scene: all of them in list order,
        // then the current one.
        KWInfo::setMemoryInfoOverride(memory(8 * kGiB, 0));
        EXPECT_TRUE(QVCacheManager::guaranteeMemory(kMiB));
        EXPECT_EQ(log, othersThenCurrent);

        // Room after the second other scene: the third and the current one
        // keep their resources.
        log.clear();
        // If the order is b, a, c, this names a. Reloading a then raises the available memory to 8
        // GiB, and the log stops at b, a. The name can be chosen only now, because the order was
        // read at run time.
        freeing = others[1];
        KWInfo::setMemoryInfoOverride(memory(8 * kGiB, 0));
        EXPECT_TRUE(QVCacheManager::guaranteeMemory(kMiB));
        EXPECT_EQ(log, (std::vector<std::string>{others[0], others[1]}));

        // Conservative: every other scene and then the current one, although
        // the memory is there all along.
        log.clear();
        freeing.clear();
        KWInfo::setMemoryInfoOverride(memory(8 * kGiB, 8 * kGiB));
        QVCacheManager::setConservative(true);
        EXPECT_TRUE(QVCacheManager::guaranteeMemory(kMiB));
        EXPECT_EQ(log, othersThenCurrent);
        QVCacheManager::setConservative(false);
        // The application holds a pointer to a document on this block's stack, so the pointer is
        // cleared before the document is destroyed.
        app.setCurrentDoc(nullptr);
    }
    theApp = previousApp;
}

TEST_F(QVCacheManagerTest, TheImageCallbackIsTheGuarantee)
{
    EXPECT_EQ(KWImage::getGuaranteeMemoryCallback(), &QVCacheManager::guaranteeMemory);
    // This variant returns the int 1 where guaranteeMemory returns true. It is the one registered
    // as the FxBitmap callback.
    EXPECT_EQ(QVCacheManager::guaranteeMemoryExtenda(1024), 1);
}

TEST_F(QVCacheManagerTest, APlugInBitmapsAllocationMakesRoomThroughTheGuarantee)
{
    EXPECT_EQ(FxBitmap::getGuaranteeMemoryCallback(), &QVCacheManager::guaranteeMemoryExtenda);
    // Without memory, asking for a plug-in bitmap's pixels empties the image
    // cache down to its floor (of six 8 MiB images, the locked one stays).
    KWNSRef locked = manager->addImage(bitmapOf(8 * kMiB), keyOf(1), 200);
    for (std::uint32_t id = 2; id <= 6; ++id)
        manager->addImage(bitmapOf(8 * kMiB), keyOf(id), 200);
    KWInfo::setMemoryInfoOverride(memory(8 * kGiB, 0));
    // The request enters through FxBitmap and reaches the manager by way of the registered
    // callback. The test never calls the manager's guarantee directly.
    FxBitmap::guaranteeMemory(kMiB);
    EXPECT_EQ(FLGetBitmapCacheSize(), 64 * kMiB) << "set back to its normal size";
    EXPECT_TRUE(manager->isImageCachedForKey(keyOf(1)));
    EXPECT_EQ(manager->getImageCount(), 1u);
}

// --- Status -----------------------------------------------------------------------------------------

TEST_F(QVCacheManagerTest, StatusSizesChangeUnitAboveEachPowerOf1024)
{
    // A unit changes only above its power of 1024, so 1024 itself stays a bare number and 1048576
    // reads 1024.00KB. Plain byte counts carry neither decimals nor a suffix.
    const std::pair<std::uint64_t, const char*> rows[] = {
        {0, "0"},
        {1024, "1024"},
        {1025, "1.00KB"},
        {1536, "1.50KB"},
        {1048576, "1024.00KB"},
        {1048577, "1.00MB"},
        {1073741824, "1024.00MB"},
        {1073741825, "1.00GB"},
        {5153960755ull, "4.80GB"},
    };
    for (const auto& [bytes, text] : rows)
        EXPECT_EQ(QVCacheManager::formatSize(bytes), text) << bytes;
}

TEST_F(QVCacheManagerTest, StatusListsImagesSamplesAndKeys)
{
    manager->addImage(bitmapOf(2048), keyOf(1), 200);
    manager->addHash(keyOf(1), keyOf(1), 1);
    manager->addHash(keyOf(2), keyOf(2), 1);
    // The string is compared whole, including the padding before each label. Two keys at 16 bytes
    // each give the size of 32.
    EXPECT_EQ(manager->getStatus(), "Cached  Images: 1  size: 2.00KB\n"
                                    "Cached Samples: 0  size: 0\n"
                                    "Cached    keys: 2  size: 32\n");
}

// --- Threads ----------------------------------------------------------------------------------------

// Adds, finds, locks and purges from several threads at once; meant to run
// under ThreadSanitizer as well.
TEST_F(QVCacheManagerTest, ConcurrentAddFindAndPurgeKeepTheCachesAndTotalsConsistent)
{
    // Each block counts as 1024 + 56 = 1080 bytes, so 65536 holds 60 of them. With 200 keys in
    // use, audio blocks are evicted for lack of room as well as purged.
    manager->setAudioCache(64 * 1024);
    constexpr int kWorkers = 4;
    constexpr std::uint32_t kRounds = 1500;
    // One buffer and bitmap per key, shared by the threads: whichever thread
    // stores a key first, a find hands back that key's own.
    constexpr std::uint32_t kKeys = 200;
    std::vector<QVAudioRef> buffers;
    std::vector<std::shared_ptr<KWBitmap>> bitmaps;
    for (std::uint32_t id = 0; id < kKeys; ++id) {
        buffers.push_back(audioBuffer());
        bitmaps.push_back(bitmapOf(4096));
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kWorkers; ++t) {
        threads.emplace_back([this, t, &buffers, &bitmaps] {
            for (std::uint32_t i = 0; i < kRounds; ++i) {
                // Because 13 shares no factor with 200, each worker reaches all 200 keys in every
                // 200 rounds. The offset of 7 per worker gives them different starting points:
                // worker 0 begins 0, 13, 26 and worker 1 begins 7, 20, 33.
                const std::uint32_t id = (i * 13 + std::uint32_t(t) * 7) % kKeys;
                const QVAudioRef& buffer = buffers[id];
                const std::shared_ptr<KWBitmap>& bitmap = bitmaps[id];
                manager->addHash(keyOf(id, 1), keyOf(id), 1);
                KWHash128 out;
                // A miss is legitimate, because another thread may purge or evict the entry
                // between the add and the lookup. Only the value of a hit is checked, here and in
                // the audio and image lookups below.
                if (manager->getHashForKey(keyOf(id), &out)) {
                    EXPECT_EQ(out, keyOf(id, 1));
                }
                manager->addAudio(buffer, keyOf(id), 2, id * 4096ull, 1024);
                if (const QVAudioRef found = manager->getAudioForKey(keyOf(id))) {
                    EXPECT_EQ(found, buffer);
                }
                // The handle and the neighbour's lock below last until the end of the round, so
                // purges run against images that are being locked and released all the time.
                KWNSRef handle = manager->addImage(bitmap, keyOf(id, 2), 200);
                if (const auto image = manager->getImageForKey(keyOf(id, 2))) {
                    EXPECT_EQ(image, bitmap);
                }
                KWNSRef lock = manager->lockImage(keyOf((id + 1) % kKeys, 2));
                (void)manager->isImageCachedForKey(keyOf(id, 2));
                if (i % 100 == 0)
                    (void)manager->getStatus();
            }
        });
    }
    threads.emplace_back([this, &stop] {
        while (!stop.load()) {
            manager->purgeAll();
            std::this_thread::yield();
        }
    });
    for (int t = 0; t < kWorkers; ++t)
        threads[std::size_t(t)].join();
    // The flag is raised only after the workers have finished, so purging overlaps their whole
    // run. It must be set before the last join, because the purging thread, added last, loops
    // until it sees it.
    stop = true;
    threads.back().join();

    EXPECT_LE(manager->getHashCount(), kKeys);
    // Compared once every thread has been joined, as the two counts are read by separate calls and
    // could differ while others are still adding.
    EXPECT_EQ(manager->getKeyTotals().getCount(), manager->getHashCount());
    manager->purgeAll();
    EXPECT_EQ(manager->getKeyTotals().getCount(), 0u);
    EXPECT_EQ(manager->getKeyTotals().getBytes(), 0u);
    EXPECT_EQ(manager->getAudioTotals().getCount(), 0u);
    EXPECT_EQ(manager->getAudioTotals().getBytes(), 0u);
    // Reaching zero also shows that no lock from the workers is left over, since a locked image
    // would have survived the purge.
    EXPECT_EQ(manager->getImageCount(), 0u);
}

} // namespace qvcachemanager_test
