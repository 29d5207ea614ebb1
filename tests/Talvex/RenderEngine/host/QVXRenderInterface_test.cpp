// The host render interface: the engine's start and stop, documents, the
// preparation of a request, the renderer's depth, host inputs and the red
// frame of a failed render.

#include <Talvex/RenderEngine/Host/QVXRecentScenes.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <footloom/FLMediaManager.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWSingleton.h>
#include <nimbrel/core/NBNode.h>
#include <rasterine/RSContext.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace qvxrenderinterface_test {

namespace fs = std::filesystem;

// PLEXA_TEST_DATA_DIR has to be a string literal, because it is joined to the literal beside it at
// compile time.
std::string sample(const char* name)
{
    return std::string(PLEXA_TEST_DATA_DIR "/../../samples/").append(name);
}

/// A scratch folder of the test, removed afterwards.
class ScratchFolder {
public:
    // The folder name holds the process id and the running test's name, so parallel processes and
    // different tests do not share one. Leftovers are removed first, since process ids get reused.
    // It can only be built while a test runs, because current_test_info() is null otherwise.
    ScratchFolder()
        : _path(fs::temp_directory_path() / ("qvx-host-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::remove_all(_path);
        fs::create_directories(_path);
    }
    // Deletes the whole tree, so documents that tests copy or save into the folder need no
    // clean-up of their own.
    ~ScratchFolder() { fs::remove_all(_path); }
    const fs::path& path() const { return _path; }

private:
    fs::path _path;
};

/// Each test starts the engine itself and stops it again.
class QVXRenderInterfaceTest : public ::testing::Test {
protected:
    // Silences the log and installs the scripted interaction before any engine call. The engine is
    // not started here, so a test can look at the state before the start or put its own
    // application in place first.
    QVXRenderInterfaceTest()
    {
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&_interaction);
    }
    ~QVXRenderInterfaceTest() override
    {
        // Runs for every test of the fixture, including those that have already stopped the
        // engine. The stop comes first, while the interaction and the silent log are still
        // installed.
        QVXCleanup();
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }

    /// A loaded sample; fails the test when it does not load.
    QVXDocumentRef* load(const std::string& path)
    {
        // A failed load is recorded but does not end the test, so callers check the returned
        // handle for null before using it. The caller also has to free it.
        QVXDocumentRef* doc = nullptr;
        EXPECT_EQ(QVXLoadDocument(path.c_str(), &doc, nullptr, 0, 0), QVX_SUCCESS) << path;
        return doc;
    }

    // Installed by address, and therefore uninstalled in the destructor's body, before this member
    // is destroyed.
    rt::ScriptedInteraction _interaction;
    // What setSink returned in the constructor, handed back in the destructor.
    rt::Log::Sink _sink;
};

// ---- the engine ----

TEST_F(QVXRenderInterfaceTest, CleanupFirstDoesNothingAndInitialisingTwiceMakesOneApplication)
{
    // Holds only if no earlier test in the process has left an application behind.
    ASSERT_EQ(theApp, nullptr);
    QVXCleanup();
    EXPECT_EQ(theApp, nullptr);

    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    QVApplication* first = theApp;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->noUI);
    EXPECT_TRUE(first->hosted);
    EXPECT_TRUE(FLMediaManager::_isRenderEngine.load());
    // A second start through another entry point must succeed and keep the running application,
    // which the pointer comparison below proves.
    EXPECT_EQ(QVXInitializeWithPath(), QVX_SUCCESS);
    EXPECT_EQ(theApp, first);

    QVXCleanup();
    EXPECT_EQ(theApp, nullptr);
    // Started again after a stop.
    EXPECT_EQ(QVXInitializeWithDelegateAndBundlePath(nullptr), QVX_SUCCESS);
    EXPECT_NE(theApp, nullptr);
    EXPECT_EQ(QVXVersion(), 131072);
}

TEST_F(QVXRenderInterfaceTest, TheHostsLoadCallbackAndAudioCacheGoWithItsApplication)
{
    // Only the address of marker matters, as a recognisable non-null pointer; its value is never
    // read.
    int marker = 0;
    // Before the engine starts there is no application to keep it.
    ASSERT_EQ(theApp, nullptr);
    QVXSetLoadCallbackPtr(&marker);
    EXPECT_EQ(theApp, nullptr);

    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    ASSERT_NE(theApp, nullptr);
    // The pointer given before the start was dropped, not kept for later: a host has to set its
    // callback after initialising.
    EXPECT_EQ(theApp->loadCallback, nullptr);
    EXPECT_EQ(QVCacheManager::Instance()->getAudioCacheLimit(), 1048576u);
    QVXSetLoadCallbackPtr(&marker);
    EXPECT_EQ(theApp->loadCallback, &marker);
    QVXSetLoadCallbackPtr(nullptr);
    EXPECT_EQ(theApp->loadCallback, nullptr);
}

TEST_F(QVXRenderInterfaceTest, InsideAnApplicationItsObjectAndModesStay)
{
    // Plays the part of an application that already runs when the interface starts. Both modes are
    // set to false, the opposite of what a start without an application gives, so a start that
    // changed them would show.
    QVApplication application(nullptr);
    application.noUI = false;
    application.hosted = false;
    theApp = &application;
    EXPECT_EQ(QVXInitialize(), QVX_SUCCESS);
    EXPECT_EQ(theApp, &application);
    EXPECT_FALSE(application.noUI);
    EXPECT_FALSE(application.hosted);
    // Stopping leaves the application's object alone.
    QVXCleanup();
    EXPECT_EQ(theApp, &application);
    // The application is a local, and the fixture's destructor calls QVXCleanup after it is gone,
    // so the global must not keep pointing at it.
    theApp = nullptr;
}

// ---- documents ----

TEST_F(QVXRenderInterfaceTest, AMissingFileIsFourWithTheLoadTime)
{
    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    // Starts as a non-null pointer that is never dereferenced, so finding null afterwards proves
    // that the failed load wrote the handle.
    QVXDocumentRef* doc = reinterpret_cast<QVXDocumentRef*>(this);
    // A negative start value shows that the time is written even when the load fails. The upper
    // bound of 60 is only a loose check for a sensible number.
    double seconds = -1.0;
    EXPECT_EQ(QVXLoadDocument("/nonexistent/missing.plxn", &doc, &seconds, 0, 0), QVX_DOCUMENT_FAILED);
    EXPECT_EQ(doc, nullptr);
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 60.0);
}

TEST_F(QVXRenderInterfaceTest, TheDocumentTypeFollowsTheFileName)
{
    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    const ScratchFolder scratch;
    struct Case {
        const char* name;
        QVDocumentType type;
    };
    // All the files are copies of one sample, so only the path can make the types differ. A .plxn
    // file is a composition, unless it lies in the Generators.localized folder.
    const Case cases[] = {
        {"a.plxt", kQVDocumentTypeTransition},
        {"a.plxe", kQVDocumentTypeEffect},
        {"a.plxi", kQVDocumentTypeTitle},
        {"Generators.localized/a.plxn", kQVDocumentTypeGenerator},
        // The extension comes first.
        {"Generators.localized/a.plxi", kQVDocumentTypeTitle},
        {"a.plxn", kQVDocumentTypeComposition},
    };
    for (const Case& c : cases) {
        const fs::path file = scratch.path() / c.name;
        // Creates the Generators.localized folder for the cases that need it. For a bare file name
        // the parent is the scratch folder, which already exists and is left as it is.
        fs::create_directories(file.parent_path());
        fs::copy_file(sample("hello/hello.plxn"), file, fs::copy_options::overwrite_existing);
        QVXDocumentRef* doc = load(file.string());
        ASSERT_NE(doc, nullptr) << c.name;
        EXPECT_EQ(doc->document->getDocumentType(), c.type) << c.name;
        QVXFreeDocument(doc, 1, 1);
    }
}

TEST_F(QVXRenderInterfaceTest, FreeingTheLastLoadedDocumentPurgesOnce)
{
    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    // Static, so that the lambda can use it without a capture and the counter still exists if the
    // purge is called after this test; nothing here removes the registration.
    static std::atomic<int> purges{0};
    RSAddPurge([] { purges.fetch_add(1); }, 1000);
    QVXDocumentRef* first = load(sample("hello/hello.plxn"));
    QVXDocumentRef* second = load(sample("render/layers2d.plxn"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Read after both loads, so purges during loading do not count. Freeing the first document
    // must leave this number alone, and freeing the second must raise it by exactly one.
    const int before = purges.load();
    QVXFreeDocument(first, 1, 1);
    EXPECT_EQ(purges.load(), before);
    QVXFreeDocument(second, 1, 1);
    EXPECT_EQ(purges.load(), before + 1);
}

TEST_F(QVXRenderInterfaceTest, DocumentCallsAnswerTheirCodes)
{
    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    QVXDocumentRef empty; // a handle without document
    QVXDocumentRef* copy = reinterpret_cast<QVXDocumentRef*>(this);
    // Copying a null handle counts as success and yields null, which overwrites the non-null start
    // value.
    EXPECT_EQ(QVXCopyDocument(nullptr, &copy), QVX_SUCCESS);
    EXPECT_EQ(copy, nullptr);

    // The text in call both labels a failure and selects the function to run, so its wording
    // matters to the chain below.
    struct Case {
        const char* call;
        QVXDocumentRef* doc;
        int expected;
    };
    QVXDocumentRef* fresh = nullptr;
    ASSERT_EQ(QVXNewDocument(&fresh), QVX_SUCCESS);
    ASSERT_NE(fresh, nullptr);
    const ScratchFolder scratch;
    const std::string saved = (scratch.path() / "saved.plxn").string();
    const Case cases[] = {
        {"open media, null handle", nullptr, 7},
        {"open media, no document", &empty, 7},
        {"close media, null handle", nullptr, 7},
        {"close media, no document", &empty, 7},
        {"close media, no media layer", fresh, 1},
        {"save, null handle", nullptr, 7},
        {"save, unwritable", fresh, 7},
        {"save", fresh, 0},
        {"abort function, null handle", nullptr, 7},
        {"abort function, no document", &empty, 7},
        {"abort function", fresh, 0},
    };
    for (const Case& c : cases) {
        const std::string call = c.call;
        // No case expects -1, so it cannot pass for an answer.
        int got = -1;
        // The order of the tests matters: "save, unwritable" also begins with "save" and has to be
        // matched before the general prefix. The null handle case takes that general branch, with
        // a path that could be written. Whatever matches nothing goes to the abort function.
        if (call.rfind("open media", 0) == 0)
            got = QVXOpenDocumentMedia(c.doc);
        else if (call.rfind("close media", 0) == 0)
            got = QVXCloseDocumentMedia(c.doc);
        else if (call == "save, unwritable")
            got = QVXSaveDocument(c.doc, "/proc/qvx-host-test/unwritable.plxn");
        else if (call.rfind("save", 0) == 0)
            got = QVXSaveDocument(c.doc, saved.c_str());
        else
            got = QVXSetAbortFunction(c.doc, [] { return 0; });
        EXPECT_EQ(got, c.expected) << c.call;
    }
    // The success code alone would not show that a file was written.
    EXPECT_TRUE(fs::exists(saved));

    ASSERT_EQ(QVXCopyDocument(fresh, &copy), QVX_SUCCESS);
    ASSERT_NE(copy, nullptr);
    // The copy has a document of its own, so each handle is freed separately.
    EXPECT_NE(copy->document, fresh->document);
    QVXFreeDocument(copy, 1, 0);
    QVXFreeDocument(fresh, 1, 0);
    QVXFreeDocument(nullptr, 1, 1);
}

// ---- requests ----

TEST(QVXRecentScenesTest, TheNinthSceneGivesTheFirstOneBackButRepeatsGiveNothing)
{
    // Made-up, distinct addresses from 0x1000 to 0x1800. They are never dereferenced here, so the
    // list may only store and compare them.
    QVScene* scenes[9];
    for (int i = 0; i < 9; ++i)
        scenes[i] = reinterpret_cast<QVScene*>(static_cast<std::uintptr_t>(0x1000 + 0x100 * i));
    QVXRecentScenes distinct;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(distinct.push(scenes[i]), nullptr) << i;
    // Eight entries fit. The ninth pushes out the oldest, and as that scene is nowhere else in the
    // list, it is handed back.
    EXPECT_EQ(distinct.push(scenes[8]), scenes[0]);
    EXPECT_EQ(distinct.size(), QVXRecentScenes::kCapacity);

    // Here too the ninth push drops the oldest entry, but the same scene still fills the others,
    // so nothing is handed back.
    QVXRecentScenes same;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(same.push(scenes[0]), nullptr) << i;

    // A scene still in the list after its oldest entry drops is kept.
    QVXRecentScenes mixed;
    mixed.push(scenes[0]);
    for (int i = 1; i < 8; ++i)
        mixed.push(scenes[i]);
    // The list held scenes 0 to 7. This push drops the old entry of scene 0 and adds a new one,
    // leaving 1 to 7 and 0, so scene 0 has not left the list.
    EXPECT_EQ(mixed.push(scenes[0]), nullptr);
    // scenes[0] dropped its oldest entry but is still at the front.
    EXPECT_TRUE(mixed.contains(scenes[0]));
    // Scene 1 is now the oldest and has no second entry, so it is the one given back.
    EXPECT_EQ(mixed.push(scenes[8]), scenes[1]);
    mixed.forget(scenes[0]);
    EXPECT_FALSE(mixed.contains(scenes[0]));
}

TEST_F(QVXRenderInterfaceTest, QualityFiveIsDraftAndAHostDocumentTakesNoCamera)
{
    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    QVXDocumentRef* doc = load(sample("hello/hello.plxn"));
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(doc->document->isEncodraDoc());
    const KWColorSpaceHandle space = KWColorSpaceCache::sRGB();
    struct Row {
        int quality;
        int renderQuality;
        bool highQualityResampling;
        bool shapeAntialiasing;
        bool intersectionAntialiasing;
    };
    // Qualities 5 and -1 give the same as 0: render quality 0 with everything off. Quality 1 gives
    // 2 and turns on shape antialiasing alone, while 2 gives 6 and turns on all three.
    const Row rows[] = {
        {0, 0, false, false, false}, {5, 0, false, false, false}, {-1, 0, false, false, false},
        {1, 2, false, true, false},  {2, 6, true, true, true},
    };
    for (const Row& row : rows) {
        // Fresh parameters for each row, so a setting from the row before cannot make this one
        // pass.
        QVRenderParams params;
        QVX_prepareForRender(doc, kCMTimeZero, row.quality, false, 1.0f, 1.0f, 0, space, space, 0, true, 0, params);
        EXPECT_EQ(static_cast<int>(params.getRenderQuality()), row.renderQuality) << row.quality;
        EXPECT_EQ(static_cast<int>(params.getTextRenderQuality()), row.renderQuality) << row.quality;
        EXPECT_EQ(params.getDoHighQualityResampling(), row.highQualityResampling) << row.quality;
        EXPECT_EQ(params.getDoShapeAntialiasing(), row.shapeAntialiasing) << row.quality;
        EXPECT_EQ(params.getDo3DIntersectionAntialiasing(), row.intersectionAntialiasing) << row.quality;
        EXPECT_FALSE(params.getCamera()) << "the export camera is an encoding document's";
        EXPECT_TRUE(params.getRenderingTechnology().getIsCPU());
    }
    // Preparing a request also leaves a scene renderer in the document's handle.
    EXPECT_NE(doc->sceneRenderer, nullptr);

    // Depths: 1 is half float, 7 is 8 bits.
    QVRenderParams half;
    // Same request as in the loop except for quality 0 and the depth argument, so the pixel format
    // checked next follows from the depth.
    QVX_prepareForRender(doc, kCMTimeZero, 0, false, 1.0f, 1.0f, 1, space, space, 0, true, 0, half);
    EXPECT_EQ(half.getImageAttr().channelOrder, KWPixelFormat::kRGBAHalf);
    QVRenderParams other;
    QVX_prepareForRender(doc, kCMTimeZero, 0, false, 1.0f, 1.0f, 7, space, space, 0, true, 0, other);
    EXPECT_EQ(other.getImageAttr().channelOrder, KWPixelFormat::kARGB8);
    EXPECT_EQ(other.getImageAttr().bitsPerChannel, 8);
    QVXFreeDocument(doc, 1, 1);
}

TEST_F(QVXRenderInterfaceTest, AnEncodingDocumentTakesItsExportQualityWhateverTheHostAsks)
{
    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    QVXDocumentRef* doc = load(sample("hello/hello.plxn"));
    ASSERT_NE(doc, nullptr);
    QVScene& scene = *doc->document->getScene();
    QVExportSettings exportSettings;
    // The settings are read into a local object, changed there and written back, because changing
    // the local one alone would not reach the scene.
    scene.getExportSettings(exportSettings);
    exportSettings.setRenderQuality(6);
    scene.setExportSettings(&exportSettings);
    // Turns the document into an encoding one, which the next assertion confirms. The export
    // quality has been stored in the scene by then.
    doc->document->modalExportBegin();
    ASSERT_TRUE(doc->document->isEncodraDoc());
    const KWColorSpaceHandle space = KWColorSpaceCache::sRGB();
    // The same qualities gave 0, 2 or 6 for a host document in the test above; here each must give
    // 6 with all three switches on.
    for (const int quality : {0, 1, 2, 5, -1}) {
        QVRenderParams params;
        QVX_prepareForRender(doc, kCMTimeZero, quality, false, 1.0f, 1.0f, 0, space, space, 0, true, 0, params);
        EXPECT_EQ(static_cast<int>(params.getRenderQuality()), 6) << quality;
        EXPECT_EQ(static_cast<int>(params.getTextRenderQuality()), 6) << quality;
        EXPECT_TRUE(params.getDoHighQualityResampling()) << quality;
        EXPECT_TRUE(params.getDoShapeAntialiasing()) << quality;
        EXPECT_TRUE(params.getDo3DIntersectionAntialiasing()) << quality;
    }
    // Ends the export before the document is freed, to match the begin above.
    doc->document->modalExportEnd();
    QVXFreeDocument(doc, 1, 1);
}

TEST(QVXRendererFormatTest, TheRenderersOutputFormatSetsTheDepth)
{
    struct Row {
        int outputFormat;
        KWBitDepth::Type bitDepth;
        KWPixelFormat::ChannelOrder format;
        int bits;
    };
    // Parameters asking for 32-bit float first: the renderer's format wins.
    const Row rows[] = {
        {23, KWBitDepth::k8Bit, KWPixelFormat::kRGBA8, 8},
        {26, KWBitDepth::k16Bit, KWPixelFormat::kRGBAHalf, 16},
        {27, KWBitDepth::k32Bit, KWPixelFormat::kRGBAFloat, 32},
        {22, KWBitDepth::k32Bit, KWPixelFormat::kARGB8, 8},
    };
    for (const Row& row : rows) {
        QVRenderParams params;
        VxRenderingTechnology technology;
        // The depth starts at 32 bits, so rows 23 and 26 show a real change. Row 22 ends with 32
        // bits as well, although its image has 8 bits per channel: the technology's depth and the
        // pixel format are separate values and need not agree.
        technology.setBitDepth(KWBitDepth::k32Bit);
        params.setRenderingTechnology(technology);
        QVX_setDepthFromOutputFormat(row.outputFormat, params);
        EXPECT_EQ(params.getRenderingTechnology().getBitDepth(), row.bitDepth) << row.outputFormat;
        EXPECT_EQ(params.state._renderFormat, row.format) << row.outputFormat;
        EXPECT_EQ(params.getImageAttr().channelOrder, row.format) << row.outputFormat;
        EXPECT_EQ(params.getImageAttr().bitsPerChannel, row.bits) << row.outputFormat;
    }
}

TEST(QVXFieldModeTest, SceneFieldOrdersBecomeHostFieldModes)
{
    // Only 1 and 2 have a host mode, 3 and 4. Any other value tried gives 0, including 4000000000,
    // which is too large for a signed 32-bit integer.
    const std::pair<unsigned, int> rows[] = {{0, 0}, {1, 3}, {2, 4}, {3, 0}, {4000000000u, 0}};
    for (const auto& [scene, host] : rows)
        EXPECT_EQ(QVXGetFieldRenderingModeForReelbase(scene), host) << scene;
}

TEST(QVXThreadRendererTest, EachThreadHasASlotOfItsOwn)
{
    // A made-up address used only for comparison; no renderer lies behind it.
    auto* mine = reinterpret_cast<NBRenderer*>(static_cast<std::uintptr_t>(0x4000));
    EXPECT_EQ(QVXGetThreadRenderer(), nullptr);
    QVXSetThreadRenderer(mine);
    // Starts as this thread's pointer, so null afterwards proves that the other thread ran and
    // found its own slot empty.
    NBRenderer* seenElsewhere = mine;
    std::thread other([&] { seenElsewhere = QVXGetThreadRenderer(); });
    other.join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_EQ(QVXGetThreadRenderer(), mine);
    // The slot belongs to the thread and would outlast the test, leaving the made-up pointer for
    // later tests on this thread.
    QVXSetThreadRenderer(nullptr);
    EXPECT_EQ(QVXGetThreadRenderer(), nullptr);
}

TEST(QVXRenderEngineLockTest, TheInterfacesLockIsTheRecursiveSingletonNumberZero)
{
    KWRecursiveMutex* lock = QVX_getRenderEngineMutex();
    ASSERT_NE(lock, nullptr);
    // The function and the singleton must give out the same mutex; with two, callers using one
    // would not keep out callers using the other.
    EXPECT_EQ(lock, &QVXRenderEngineLock::object());
    EXPECT_EQ(QVX_getRenderEngineMutex(), lock);
    EXPECT_TRUE(lock->isRecursive());
    ASSERT_NE(QVXRenderEngineLock::instance(), nullptr);
    EXPECT_EQ(QVXRenderEngineLock::instance()->order(), 0u);
    // Kept until the process ends: the exit teardown does not meet it.
    EXPECT_FALSE(QVXRenderEngineLock::instance()->isRegistered());
}

TEST(QVXRenderEngineLockTest, TakenTwiceByOneThreadAndReleasedTwiceIsFreeAgain)
{
    KWRecursiveMutex* lock = QVX_getRenderEngineMutex();
    // Probes from a new thread, because a recursive mutex would let its holder in again and tell
    // nothing. A lock gained is released by the same thread, and the join settles the answer
    // before it is returned.
    const auto otherThreadGetsIt = [lock] {
        bool got = false;
        std::thread([&] {
            got = lock->tryLock();
            if (got)
                lock->unlock();
        }).join();
        return got;
    };
    // As the interface's calls take it: an outer call and one it makes.
    QVX_getRenderEngineMutex()->lock();
    QVX_getRenderEngineMutex()->lock(); // the same thread again: no deadlock
    EXPECT_FALSE(otherThreadGetsIt());
    // Two locks need two unlocks: after this one the count goes from 2 to 1, and other threads are
    // still kept out.
    QVX_getRenderEngineMutex()->unlock();
    EXPECT_FALSE(otherThreadGetsIt()); // still held once
    QVX_getRenderEngineMutex()->unlock();
    EXPECT_TRUE(otherThreadGetsIt());
}

namespace {

// Runs as the body of the death test, in a child process, since it destroys the process's
// singletons. It takes the lock, runs the teardown and then checks that the mutex is the same
// object, still held, and free after one unlock.
[[noreturn]] void holdTheEngineLockThroughTheTeardown()
{
    KWRecursiveMutex* lock = QVX_getRenderEngineMutex();
    lock->lock();
    KWSingleton::destroyAll();
    // Compares all three ways of reaching the lock with the pointer taken before the teardown, so
    // a newly made replacement would be noticed.
    const bool same = QVXRenderEngineLock::instance() != nullptr && QVX_getRenderEngineMutex() == lock &&
                      &QVXRenderEngineLock::object() == lock;
    // Both flags start at the failing value, so a probe that wrote nothing could not count as a
    // pass.
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = lock->tryLock(); }).join();
    lock->unlock();
    bool freeAgain = false;
    std::thread([&] {
        freeAgain = lock->tryLock();
        if (freeAgain)
            lock->unlock();
    }).join();
    // Written to stderr because that is the stream the death test matches its expected text
    // against.
    std::fprintf(stderr, "%s\n", same && !otherGotIt && freeAgain ? "kept and held" : "lost");
    std::fflush(stderr);
    // Everything else has been torn down already.
    std::_Exit(0);
}

} // namespace

TEST(QVXRenderEngineLockDeathTest, TheTeardownLeavesTheLockAndItsHolderAlone)
{
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // bare fork, which suits a body that starts threads. The teardown happens in the child, so
    // this process keeps its singletons.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(holdTheEngineLockThroughTheTeardown(), ::testing::ExitedWithCode(0), "kept and held");
}

TEST_F(QVXRenderInterfaceTest, FrameCallsWithoutDocumentOrSceneAnswerSeven)
{
    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    QVXDocumentRef empty;
    // A document made while nothing makes scenes has none.
    const QVDocumentSceneHooks previous = QVDocument::getSceneHooks();
    // Only the create hook is taken away, on a copy. The previous hooks are put back as soon as
    // the document is built, so nothing made later goes without a scene.
    QVDocumentSceneHooks withoutScenes = previous;
    withoutScenes.create = nullptr;
    QVDocument::setSceneHooks(withoutScenes);
    QVDocument document(false);
    QVDocument::setSceneHooks(previous);
    ASSERT_EQ(document.getScene(), nullptr);
    QVXDocumentRef noScene;
    noScene.document = &document;
    // Three stages of something missing: no handle, a handle without a document, and a document
    // without a scene. Each must give the same code and leave the output pointer null.
    for (QVXDocumentRef* doc : {static_cast<QVXDocumentRef*>(nullptr), &empty, &noScene}) {
        _QVXBitmap* bitmap = nullptr;
        _QVXTexture* texture = nullptr;
        EXPECT_EQ(QVXGetFrameAsBitmap(doc, 0, 0, 0, 3, 0, 1.0f, 1.0f, kCMTimeZero, &bitmap), QVX_INVALID_ARGUMENT);
        EXPECT_EQ(bitmap, nullptr);
        EXPECT_EQ(QVXGetFrameAsTexture(doc, 0, 0, 0, 3, 0, 1.0f, 1.0f, kCMTimeZero, &texture), QVX_INVALID_ARGUMENT);
        EXPECT_EQ(texture, nullptr);
        NBRef<NBNode> node;
        EXPECT_EQ(QVXGetFrameAsNimbrelNode(doc, kCMTimeZero, 0, 0, 1.0f, 1.0f, KWMatrix44Tmpl<double>(), 0, nullptr,
                                           nullptr, node),
                  7);
        EXPECT_FALSE(node);
    }
    EXPECT_EQ(QVXOpenDocumentMedia(&noScene), QVX_MEDIA_NOT_OPEN);
    EXPECT_EQ(QVXCloseDocumentMedia(&noScene), QVX_MEDIA_NOT_OPEN);
}

TEST_F(QVXRenderInterfaceTest, HostInputKeysAreVisitedAndTheMapsStayAsGiven)
{
    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    QVXDocumentRef* doc = load(sample("hello/hello.plxn"));
    ASSERT_NE(doc, nullptr);
    // There are no input nodes, while the other maps do carry keys, one of them 4000000000, which
    // does not fit a signed 32-bit integer and so shows that keys are taken as unsigned.
    const std::map<unsigned, NBRef<NBNode>> inputs;
    const std::map<unsigned, unsigned> ids{{0u, 7u}, {4000000000u, 9u}};
    const std::map<unsigned, KWRect<double>> rects{{0u, KWRect<double>(0, 0, 4, 4)},
                                                   {4000000000u, KWRect<double>(1, 1, 2, 2)}};
    const std::map<unsigned, KWMatrix44Tmpl<double>> transforms{{4000000000u, KWMatrix44Tmpl<double>()}};
    NBRef<NBNode> out;
    EXPECT_EQ(QVXGetFrameAsNimbrelNodeWithInputs(doc, kCMTimeZero, inputs, ids, rects, transforms, 0, 0, 1.0f, 1.0f,
                                                 1.0f, 1, KWMatrix44Tmpl<double>(), 0, nullptr, nullptr, out),
              0);
    EXPECT_TRUE(out);
    // The sizes would reveal a lookup that inserts missing keys: transforms has no key 0, so such
    // a lookup would make it grow from 1 to 2.
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(rects.size(), 2u);
    EXPECT_EQ(transforms.size(), 1u);
    QVXFreeDocument(doc, 1, 1);
}

// A non-zero answer asks for a stop, which gives the tests below a reliable way to make a render
// fail.
int alwaysAbort()
{
    return 1;
}

TEST_F(QVXRenderInterfaceTest, AFailedBitmapRenderHandsOutTheRedFrameOfTheScenesSize)
{
    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    QVXDocumentRef* doc = load(sample("render/layers2d.plxn"));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(QVXSetAbortFunction(doc, &alwaysAbort), QVX_SUCCESS);
    _QVXBitmap* frame = nullptr;
    // Half size asked: the red frame has the scene's own size.
    EXPECT_EQ(QVXGetFrameAsBitmap(doc, 0, 0, 0, 3, 0, 0.5f, 0.5f, kCMTimeZero, &frame), QVX_RENDER_FAILED);
    ASSERT_NE(frame, nullptr);
    const QVSceneSettings& settings = doc->document->getScene()->getSettings();
    EXPECT_EQ(frame->width, settings.width);
    EXPECT_EQ(frame->height, settings.height);
    EXPECT_EQ(frame->bitsPerChannel, 8);
    EXPECT_EQ(frame->channels, 4);
    // The working space is linear Rec. 709: the red is 204 as it stands.
    ASSERT_EQ(KWColorSpaceCache::identifyColorSpace(doc->document->getScene()->getWorkingColorSpace()),
              KWColorSpaceCache::kLinearRec709);
    // Checks the four corner pixels, which would show a fill that stopped short of the last row or
    // column. Rows are reached through bytesPerRow, as they may be padded.
    for (int y : {0, frame->height - 1}) {
        const auto* row = static_cast<const unsigned char*>(frame->pixels) + y * frame->bytesPerRow;
        for (int x : {0, frame->width - 1}) {
            const unsigned char* p = row + 4 * x;
            // The bytes of a pixel come as alpha, red, green, blue, so this is opaque red with a
            // red value of 204.
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], 204);
            EXPECT_EQ(p[2], 0);
            EXPECT_EQ(p[3], 0);
        }
    }
    QVXFreeBitmap(frame);

    // The texture request of the same failure hands out nothing.
    _QVXTexture* texture = nullptr;
    EXPECT_EQ(QVXGetFrameAsTexture(doc, 0, 0, 0, 3, 0, 1.0f, 1.0f, kCMTimeZero, &texture), QVX_RENDER_FAILED);
    EXPECT_EQ(texture, nullptr);

    // Without the abort the frame renders.
    ASSERT_EQ(QVXSetAbortFunction(doc, nullptr), QVX_SUCCESS);
    EXPECT_EQ(QVXGetFrameAsBitmap(doc, 0, 0, 0, 3, 0, 0.5f, 0.5f, kCMTimeZero, &frame), QVX_SUCCESS);
    ASSERT_NE(frame, nullptr);
    // Half of an odd width is rounded up: 5 would give 3, and 6 gives 3 as well.
    EXPECT_EQ(frame->width, (settings.width + 1) / 2);
    QVXFreeBitmap(frame);
    // Freeing null is allowed, so a host can free whatever it was handed without checking first.
    QVXFreeBitmap(nullptr);
    // And a texture request hands out a rectangle texture of the frame.
    texture = nullptr;
    EXPECT_EQ(QVXGetFrameAsTexture(doc, 0, 0, 0, 3, 0, 1.0f, 1.0f, kCMTimeZero, &texture), QVX_SUCCESS);
    ASSERT_NE(texture, nullptr);
    // Asked for at full scale, so the texture has the scene's own size, unlike the half-size
    // bitmap above.
    EXPECT_EQ(texture->width, settings.width);
    EXPECT_EQ(texture->height, settings.height);
    EXPECT_NE(texture->textureName, 0u);
    QVXFreeTexture(texture);
    QVXFreeTexture(nullptr);
    QVXFreeDocument(doc, 1, 1);
}

} // namespace qvxrenderinterface_test
