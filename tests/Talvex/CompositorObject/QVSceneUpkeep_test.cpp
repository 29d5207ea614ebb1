// Missing footage, unfreezing and the optical-flow cache: which files are
// deleted (only inside the preference store's cache folders), which alerts
// are shown and what the media search is handed.

#include "QVSceneCanvasTestKit.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVMissingFootageSearch.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <footloom/FLTestClip.h>
#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

using namespace qvcanvastest;
namespace fs = std::filesystem;

namespace {

/// Two cache folders and a folder outside them, with the preferences
/// pointing at the cache folders, a scripted interaction and a log sink for
/// the length of a test.
class QVSceneUpkeep : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process ID and the test's name keep runs side by side, and the tests of one run, out
        // of each other's folders.
        _root = fs::temp_directory_path() /
                ("qvsceneupkeep-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before its TearDown may have left under the same name.
        fs::remove_all(_root);
        fs::create_directories(flow());
        fs::create_directories(freezes());
        fs::create_directories(outside());
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        // The preference manager is shared by the whole process, so the old paths are saved here
        // and put back in TearDown.
        _savedFlow = prefs->getOpticalFlowCachePath();
        _savedFreeze = prefs->getFreezeCacheVaultPath();
        prefs->setOpticalFlowCachePath(KWString(flow().c_str()));
        prefs->setFreezeCacheVaultPath(KWString(freezes().c_str()));
        rt::Interaction::install(&interaction);
        // setSink returns the sink it replaces, which is kept for TearDown. The new one captures
        // this fixture and must not stay installed after it.
        _savedSink = rt::Log::setSink([this](rt::LogLevel level, const std::string& message) {
            if (level >= rt::LogLevel::Warning)
                warnings.push_back(message);
        });
    }
    void TearDown() override
    {
        // The sink and the interaction both refer to members of the fixture, so they are taken out
        // before it is destroyed. The folders go last, once the preferences no longer point into
        // them.
        rt::Log::setSink(_savedSink);
        rt::Interaction::install(nullptr);
        QVPreferenceManager::Instance()->setOpticalFlowCachePath(_savedFlow);
        QVPreferenceManager::Instance()->setFreezeCacheVaultPath(_savedFreeze);
        fs::remove_all(_root);
    }

    fs::path flow() const { return _root / "flow"; }
    fs::path freezes() const { return _root / "freezes"; }
    fs::path outside() const { return _root / "outside"; }
    // Makes a file of one byte and returns its path. The stream is a temporary, so the file is
    // written and closed before the path is returned.
    static KWString touch(const fs::path& path)
    {
        std::ofstream(path) << "x";
        return KWString(path.c_str());
    }

    // Records the alerts shown and gives the answers a test has queued.
    rt::ScriptedInteraction interaction;
    // Messages of level Warning and above; lower ones are dropped.
    std::vector<std::string> warnings;

private:
    fs::path _root;
    KWString _savedFlow;
    KWString _savedFreeze;
    rt::Log::Sink _savedSink;
};

// Adds a root element that uses optical flow with the given cache file. An empty path makes an
// element that uses it without having a file.
StubImageElement* upkAddFlowElement(QVScene& scene, const KWString& file)
{
    auto* element = new StubImageElement("flow", nullptr);
    element->setRetimeSamplingValue(3); // optical flow
    element->setOpticalFlowFile(file);
    scene.addRootNodeBefore(element, nullptr);
    return element;
}

} // namespace

TEST_F(QVSceneUpkeep, CacheVersionsBeforeAndFrom5_9)
{
    struct Row {
        std::uint32_t major, minor;
        bool opticalFlow;
        bool incompatible;
    };
    // Versions are compared by major and then by minor number. 5.10 is later than 5.9, though as a
    // decimal it would be smaller, and 4.12 is earlier although 12 is more than 9. The last row is
    // old enough but has no element using optical flow, so there is no cache to be incompatible.
    const Row rows[] = {{5, 8, true, true}, {5, 10, true, false}, {5, 9, true, false},
                        {4, 12, true, true}, {6, 0, true, false}, {5, 8, false, false}};
    for (const Row& row : rows) {
        QVDocument document(false);
        document.setFileVersion(row.major, row.minor);
        auto* element = upkAddFlowElement(*document.getScene(), KWString());
        if (!row.opticalFlow)
            element->setRetimeSamplingValue(1); // frame blending
        EXPECT_EQ(document.getScene()->incompatibleOpticalFlowCache(), row.incompatible)
            << row.major << "." << row.minor;
    }
}

TEST_F(QVSceneUpkeep, InvalidFreezeIDsAreKeptOnceEachAndUpdatingLeavesThem)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    EXPECT_TRUE(scene.getInvalidFreezeNodeIDs().empty());
    // 7 and 3 come twice and must be kept once. The largest 32-bit value is kept like the others
    // and gets no special meaning.
    for (std::uint32_t id : {7u, 3u, 7u, 0xFFFFFFFFu, 3u})
        scene.addInvalidFreezeNodeID(id);
    const std::set<std::uint32_t> expected{3u, 7u, 0xFFFFFFFFu};
    EXPECT_EQ(scene.getInvalidFreezeNodeIDs(), expected);
    scene.updateInvalidFreezeNodeIDs();
    EXPECT_EQ(scene.getInvalidFreezeNodeIDs(), expected);
}

TEST_F(QVSceneUpkeep, ASharedCacheFileIsDeletedOnceAndAnOutsidePathIsKept)
{
    QVScene scene(nullptr);
    const KWString shared = touch(flow() / "shared.flow");
    const KWString stranger = touch(outside() / "precious.txt");
    // a and b name the same file, c names one outside the cache folders and none has no file at
    // all. Together they cover a second delete, a refused one and one with nothing to do.
    auto* a = upkAddFlowElement(scene, shared);
    auto* b = upkAddFlowElement(scene, shared);
    auto* c = upkAddFlowElement(scene, stranger);
    auto* none = upkAddFlowElement(scene, KWString());
    auto* blending = upkAddFlowElement(scene, KWString());
    blending->setRetimeSamplingValue(1); // frame blending
    const KWString unused = touch(flow() / "unused.flow");
    // This file lies inside the cache folder and could be deleted. It stays because its element
    // does not use optical flow.
    blending->setOpticalFlowFile(unused);
    // The counter belongs to the process and not to this test, so the difference is checked rather
    // than the total.
    const std::uint64_t refusedBefore = rt::FileSystem::refusedDeletionCount();

    scene.removeOpticalFlowCache();

    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].buttons.size(), 2u);
    EXPECT_FALSE(fs::exists(shared.toUTF8()));
    EXPECT_TRUE(fs::exists(stranger.toUTF8()));
    EXPECT_TRUE(fs::exists(flow() / "unused.flow"));
    // One refusal, for the file outside. The empty path of none is not counted as an attempt.
    EXPECT_EQ(rt::FileSystem::refusedDeletionCount(), refusedBefore + 1);
    // The shared file was deleted once: no second, failed attempt was logged.
    for (const std::string& message : warnings)
        EXPECT_EQ(message.find("shared.flow"), std::string::npos) << message;
    // c is reset like the others although its file was kept: leaving optical flow does not depend
    // on the deletion.
    for (StubImageElement* element : {a, b, c, none}) {
        EXPECT_FALSE(element->isUsingOpticalFlow());
        EXPECT_TRUE(element->getOpticalFlowFile().empty());
    }
    EXPECT_EQ(blending->getOpticalFlowFile(), unused) << "not using optical flow: untouched";
}

TEST_F(QVSceneUpkeep, CancellingTheAlertChangesNothing)
{
    QVScene scene(nullptr);
    const KWString file = touch(flow() / "kept.flow");
    auto* element = upkAddFlowElement(scene, file);
    // The answer has to be queued before the command, which asks while it runs. The second button
    // is the one that cancels.
    interaction.queueAnswer(rt::kAlertSecondButton);
    scene.removeOpticalFlowCache();
    EXPECT_TRUE(fs::exists(file.toUTF8()));
    EXPECT_TRUE(element->isUsingOpticalFlow());
    EXPECT_EQ(element->getOpticalFlowFile(), file);
}

TEST_F(QVSceneUpkeep, UnfreezingDeletesFreezeFilesInsideTheCacheOnly)
{
    QVScene scene(nullptr);
    // Builds an element with its freeze footage, both as root nodes. The check inside is an EXPECT
    // because an ASSERT can't be used in a function that returns a value.
    auto makeFrozen = [&](const char* name, const KWString& file) {
        auto* element = new StubElement(name, nullptr);
        auto* footage = new StubFootage(std::string(name) + " freeze", nullptr);
        footage->setURL(KWURL(file));
        scene.addRootNodeBefore(footage, nullptr);
        scene.addRootNodeBefore(element, nullptr);
        element->setFreezeFootage(footage); // freezes the element too
        EXPECT_TRUE(element->isFrozen());
        return element;
    };
    const KWString inside = touch(freezes() / "a.png");
    const KWString stranger = touch(outside() / "b.png");
    auto* a = makeFrozen("a", inside);
    auto* b = makeFrozen("b", stranger);
    auto* thawed = new StubElement("thawed", nullptr);
    scene.addRootNodeBefore(thawed, nullptr);
    // Counted once all nodes are in place, so that the loss of the two footage items shows as a
    // difference of two.
    const std::size_t rootsBefore = scene.getRootNodes().size();

    std::set<std::uint32_t> ids{thawed->getInstanceID()};
    scene.unfreeze(&ids, true); // not frozen: nothing
    EXPECT_EQ(scene.getRootNodes().size(), rootsBefore);

    ids = {a->getInstanceID(), b->getInstanceID()};
    scene.unfreeze(&ids, true);
    EXPECT_FALSE(a->isFrozen());
    EXPECT_FALSE(b->isFrozen());
    EXPECT_EQ(a->getFreezeFootage(), nullptr);
    EXPECT_EQ(b->getFreezeFootage(), nullptr);
    EXPECT_EQ(scene.getRootNodes().size(), rootsBefore - 2); // both footage items deleted
    EXPECT_FALSE(fs::exists(inside.toUTF8()));
    EXPECT_TRUE(fs::exists(stranger.toUTF8()));
    // One alert, for b's file outside the cache. The deletion of a's file raised none, and b is
    // unfrozen and loses its footage item all the same.
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].message, QVLocalizedString(KWString("Unfreeze File Deletion Failed")).toUTF8());
    EXPECT_TRUE(interaction.alerts()[0].title.empty());

    // An empty set and a null pointer are both accepted and do nothing, so the alert count stays
    // at one.
    std::set<std::uint32_t> empty;
    scene.unfreeze(&empty, true);
    scene.unfreeze(nullptr, true);
    EXPECT_EQ(interaction.alerts().size(), 1u);
}

TEST_F(QVSceneUpkeep, TheMediaSearchIsHandedItsListsEvenEmpty)
{
    // The search is a shared instance that records its requests, so earlier records are dropped
    // before the lists are counted.
    QVMissingFootageSearch& search = QVMissingFootageSearch::sharedInstance();
    search.clearRecords();
    QVScene scene(nullptr);
    auto* present = new StubFootage("present", nullptr);
    // Having a clip is what makes this footage present. The two without one count as missing.
    present->setClip(std::make_shared<FLTestClip>(KWURL(KWString("present.png"))));
    auto* missing = new StubFootage("missing", nullptr); // no clip: missing
    auto* missingToo = new StubFootage("missingToo", nullptr);
    for (StubFootage* footage : {present, missing, missingToo})
        scene.addRootNodeBefore(footage, nullptr);

    EXPECT_TRUE(scene.isMissingFootage());
    // The search is asked even with nothing to look for, which gives the empty first list.
    scene.reconnectMissingFootageSelected(); // nothing selected
    present->select();
    missingToo->select();
    // The selection holds present and missingToo, and the three calls differ in what they filter.
    // This one keeps the selected footage that is missing, the next takes all missing footage
    // whatever is selected, and the last takes the selected footage whether missing or not.
    scene.reconnectMissingFootageSelected();
    scene.reconnectMissingFootageAll();
    scene.reconnectFootageSelected();
    const auto& lists = search.getAskedLists();
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_TRUE(lists[0].empty());
    EXPECT_EQ(lists[1], std::vector<QVFootage*>{missingToo});
    EXPECT_EQ(lists[2], (std::vector<QVFootage*>{missing, missingToo}));
    EXPECT_EQ(lists[3], (std::vector<QVFootage*>{present, missingToo}));

    scene.findAllMissingItems(KWURL(), true);
    ASSERT_EQ(search.getFindRequests().size(), 1u);
    // The request holds a pointer to the scene, not a copy.
    EXPECT_EQ(search.getFindRequests()[0].scene, &scene);
    // The records point at the scene and footage of this test, so they are cleared before those go
    // away.
    search.clearRecords();
}

TEST_F(QVSceneUpkeep, FreezingAndUnfreezingStopTheWindowDocumentsPlayback)
{
    int stops = 0;
    const QVDocumentInterfaceHooks saved = QVObjCDocument::interfaceHooks();
    // A copy of the current hooks with one replaced, so the others keep working as before.
    QVDocumentInterfaceHooks hooks = saved;
    // The hook counts in a local variable by reference, so the saved hooks must be back before the
    // test returns.
    hooks.stopPlayback = [&](QVObjCDocument&) { ++stops; };
    QVObjCDocument::setInterfaceHooks(hooks);
    {
        // The window has a document with a scene of its own, which gives the commands a playback
        // to stop. The block ends its life before the hooks are restored.
        QVObjCDocument window;
        QVScene& scene = *window.getDocument()->getScene();
        auto* element = new StubElement("frozen", nullptr);
        scene.addRootNodeBefore(element, nullptr);
        const std::set<std::uint32_t> ids{element->getInstanceID()};
        const std::set<std::uint32_t> none;

        // An empty set and a null pointer return before playback is touched.
        scene.freeze(&none);
        scene.unfreeze(&none, true);
        scene.freeze(nullptr);
        EXPECT_EQ(stops, 0) << "nothing to freeze or unfreeze leaves playback alone";
        scene.freeze(&ids);
        EXPECT_EQ(stops, 1);
        // Playback is stopped because an ID was given, before it matters whether that node is
        // frozen.
        scene.unfreeze(&ids, true);
        EXPECT_EQ(stops, 2) << "even for a node that is not frozen";
    }
    // A scene of no document has no playback to stop.
    QVScene scene(nullptr);
    auto* element = new StubElement("alone", nullptr);
    scene.addRootNodeBefore(element, nullptr);
    const std::set<std::uint32_t> ids{element->getInstanceID()};
    scene.freeze(&ids);
    scene.unfreeze(&ids, true);
    // Both commands ran on a scene without a document, and the count is still the two from the
    // window's scene.
    EXPECT_EQ(stops, 2);
    QVObjCDocument::setInterfaceHooks(saved);
}
