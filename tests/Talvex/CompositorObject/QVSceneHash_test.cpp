// The scene's static and state hashes, the active camera they use, and the
// diagnostics that print the scene.

#include "QVSceneHashTestKit.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/Effects/QVEffect.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <barrier>
#include <set>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace qvhashtest;

namespace {

// Start and duration, so nodes given this extent are active from 0 to 10 s, which covers the 1, 2
// and 6 s at which the state hashes are asked for.
const KWTimeRange kSceneHashExtent{kCMTimeZero, CMTimeMakeWithSeconds(10, 600)};

// Gives each test a scene and stream of its own. The cache manager is shared by the whole process,
// so its state has to be reset around each test.
class QVSceneHashTest : public ::testing::Test {
protected:
    QVSceneHashTest()
    {
        scene.getSettings().setFrameRate(30.0, false);
        // Entries left by an earlier test could answer a request here, and the tests that count
        // computations would then see too few.
        QVCacheManager::Instance()->clearHashCache();
        QVCacheManager::Instance()->setInhibited(false);
    }
    // Runs even when a failed ASSERT leaves a test early, so a test that switched caching off
    // can't pass that on to the next one.
    ~QVSceneHashTest() override { QVCacheManager::Instance()->setInhibited(false); }

    // Creates a node and appends it as the last root. Call order is therefore scene order, on
    // which the order hash and the choice between equal cameras depend.
    template <class T>
    T* root(const char* name, std::uint32_t weight)
    {
        auto* node = new T(name, weight);
        node->setTimeExtent(kSceneHashExtent, true);
        scene.addRootNodeBefore(node, nullptr);
        return node;
    }

    // A new scene already holds this one root, and root() only appends, so it stays at the front.
    // The list must not be empty: fetch the pointer before removing the node.
    QVSceneNode* project() { return scene.getRootNodes().front(); }

    QVScene scene{nullptr};
    // Reused for several calls within a test. The expectations rely on a second call giving the
    // same hash although the stream was used before.
    KWHashWriteStream stream;
};

// A scene-node reference with the value records of an unsigned channel.
class NodeRef : public QVChanSceneNodeRef {
public:
    // Hooks itself into the parent folder, so a caller can create one with new and drop the
    // pointer. The info and impl are borrowed from the unsigned channel and must be set before the
    // reference is given a value.
    NodeRef(QVChannelFolder* parent, std::uint32_t id) : QVChanSceneNodeRef(nullptr, KWString("Target"), id)
    {
        setupInfo(QVChannelUint32::getSharedInfo());
        setupImpl(QVChannelUint32::getSharedImpl());
        parent->push_back(this);
    }
};

// Lowercase digits without a 0x prefix, as the scene dump prints addresses. The conversion to void
// pointer keeps the address of whichever base the argument is typed as, so callers cast to the
// base the dump uses first.
std::string hex(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pointer)));
    return text;
}

} // namespace

// --- Static hash -------------------------------------------------------------------------------------

TEST_F(QVSceneHashTest, ACachedStaticHashAnswersAnyStreamUntilInvalidated)
{
    auto* element = root<HashElement>("E", 1);
    const KWHash128 hash = scene.getStaticHash(stream);
    // Zero stands for "not computed", so with a zero hash the cache checks below would prove
    // nothing.
    ASSERT_FALSE(hash.isZero());
    EXPECT_EQ(stream.getHash(), hash);

    // Serves as a probe for the cache: a stored hash is returned whatever the stream's type, while
    // a computation needs a hash stream and throws std::bad_cast. Below, a throw therefore means
    // that nothing was stored.
    NullWriteStream notAHashStream;
    EXPECT_EQ(scene.getStaticHash(notAHashStream), hash);

    scene.invalidateStaticHash();
    EXPECT_THROW(scene.getStaticHash(notAHashStream), std::bad_cast);
    // A failed computation leaves the lock free and nothing stored.
    EXPECT_EQ(scene.getStaticHash(stream), hash);

    // Any object's change reaches the scene.
    element->weight = 2;
    // The weight is a plain field, so writing it notifies nobody. Without this call the scene
    // would go on answering with the old hash.
    element->invalidateStaticHash();
    EXPECT_THROW(scene.getStaticHash(notAHashStream), std::bad_cast);
    EXPECT_NE(scene.getStaticHash(stream), hash);
}

TEST_F(QVSceneHashTest, AZeroSumMeansNotComputedAndIsComputedAtEveryCall)
{
    QVSceneNode* projectNode = project();
    // The project node is the only root of a new scene, so taking it out leaves a sum with no
    // terms, which is zero.
    scene.removeRootNode(projectNode);
    delete projectNode;
    ASSERT_TRUE(scene.getRootNodes().empty());

    EXPECT_TRUE(scene.getStaticHash(stream).isZero());
    NullWriteStream notAHashStream;
    // Throws although the line before computed successfully: a zero result can't be told from a
    // missing one, so it never counts as cached.
    EXPECT_THROW(scene.getStaticHash(notAHashStream), std::bad_cast);
    EXPECT_TRUE(scene.getStaticHash(stream).isZero());
}

TEST_F(QVSceneHashTest, RootElementsThenRootLightsCamerasAndTheProjectNodeEachEnterOnce)
{
    auto* first = root<HashElement>("First", 1);
    auto* group = root<HashGroup>("Group", 2);
    auto* light = root<HashLight>("Light", 3);
    auto* camera = root<HashCamera>("Camera", 4);
    auto* inner = new HashLight("Inner", 5);
    // The inner light hangs below the group and is not a root. Were it also counted as a light,
    // the light hash would differ from that of the root light alone.
    group->addDescendantAfter(inner, nullptr);

    // A light inside a group enters through its group only.
    EXPECT_EQ(scene.getStaticLightHash(), staticHashOf(*light));
    EXPECT_EQ(scene.getStaticCameraHash(), staticHashOf(*camera));
    EXPECT_EQ(scene.getStaticProjectNodeHash(), staticHashOf(*project()));

    // The scene's hash is the plain sum of its roots' own hashes, each taken with a fresh stream
    // and visited list so that no term influences another.
    KWHash128 expected = staticHashOf(*first);
    expected += staticHashOf(*group);
    expected += staticHashOf(*light);
    expected += staticHashOf(*camera);
    expected += staticHashOf(*project());
    EXPECT_EQ(scene.getStaticHash(stream), expected);

    // The render-node face answers the same.
    QVRenderNode::ObjectList unused;
    // The cast selects the render-node interface, which has to lead to the same sum as the direct
    // call.
    EXPECT_EQ(static_cast<QVRenderNode&>(scene).getStaticHashRN(stream, unused), expected);
}

TEST_F(QVSceneHashTest, NoLightOrCameraGivesZeroTerms)
{
    // The project node is present too, so this also shows that it adds nothing to the light or
    // camera term.
    root<HashElement>("E", 1);
    EXPECT_TRUE(scene.getStaticLightHash().isZero());
    EXPECT_TRUE(scene.getStaticCameraHash().isZero());
}

// --- State hash --------------------------------------------------------------------------------------

TEST_F(QVSceneHashTest, TheStateSumTakesActiveRootElementsAndLightsAndTheActiveCameraAnywhere)
{
    auto* active = root<HashElement>("Active", 1);
    auto* disabled = root<HashElement>("Disabled", 2);
    disabled->disable(false);
    auto* later = root<HashElement>("Later", 3);
    // Starts at 5 s and lasts 5 s: inactive at the 1 s request, active at the 6 s one.
    later->setTimeExtent(KWTimeRange(CMTimeMakeWithSeconds(5, 600), CMTimeMakeWithSeconds(5, 600)), true);
    auto* light = root<HashLight>("Light", 4);
    auto* offLight = root<HashLight>("OffLight", 5);
    offLight->disable(false);
    auto* group = root<HashGroup>("Group", 6);
    // Placed inside the group to show that the active camera is looked up in the whole tree, while
    // elements and lights are taken from the roots only.
    auto* camera = new HashCamera("Camera", 7);
    camera->setTimeExtent(kSceneHashExtent, true);
    group->addDescendantAfter(camera, nullptr);

    // The active elements' order (the order they are drawn in), which the
    // sum does not see.
    auto order = [](std::initializer_list<QVSceneNode*> nodes) {
        // All IDs go into one stream, so the result depends on their sequence. Adding up separate
        // hashes would lose it.
        KWHashWriteStream ids;
        for (QVSceneNode* node : nodes)
            ids.writeValue(node->getInstanceID());
        return ids.getHash();
    };
    const QVRenderParams params = paramsAt(1.0);
    KWHash128 expected = stateHashOf(*active, params);
    expected += stateHashOf(*group, params);
    expected += stateHashOf(*light, params);
    expected += stateHashOf(*camera, params);
    // Only the active elements count for the order. The light and the camera have terms in the sum
    // but no place in this list.
    expected += order({active, group});
    EXPECT_EQ(scene.getHashForState(stream, params), expected);
    EXPECT_EQ(stream.getHash(), expected);
    // The disabled light is a root as well, so equality with the single light's hash shows that it
    // is skipped.
    EXPECT_EQ(scene.getLightHashForState(params), stateHashOf(*light, params));

    // At 6 s the later element is active too.
    const QVRenderParams at6 = paramsAt(6.0);
    EXPECT_EQ(scene.getHashForState(stream, at6),
              stateHashOf(*active, at6) + stateHashOf(*later, at6) + stateHashOf(*group, at6) +
                  stateHashOf(*light, at6) + stateHashOf(*camera, at6) + order({active, later, group}));
}

TEST_F(QVSceneHashTest, AnEqualRequestIsServedFromTheHashCache)
{
    auto* element = root<HashElement>("E", 1);
    const QVRenderParams params = paramsAt(1.0);
    const KWHash128 first = scene.getHashForState(stream, params);
    // Remembers the count instead of assuming one, since the check below only needs it to stay
    // unchanged by the second request.
    const int computed = element->stateComputations.load();
    EXPECT_EQ(scene.getStateHashComputationCount(), 1u);

    KWHashWriteStream other;
    // A separate object with equal contents: the cache has to recognise the parameters by value,
    // not by address.
    const QVRenderParams copy(params);
    EXPECT_EQ(scene.getHashForState(other, copy), first);
    // A cache hit must also leave the hash in the caller's stream, just as a computation does.
    EXPECT_EQ(other.getHash(), first);
    EXPECT_EQ(scene.getStateHashComputationCount(), 1u);
    EXPECT_EQ(element->stateComputations.load(), computed);

    // Another time is another key.
    scene.getHashForState(other, paramsAt(2.0));
    EXPECT_EQ(scene.getStateHashComputationCount(), 2u);
}

TEST_F(QVSceneHashTest, ANonHashStreamIsRefusedBeforeAnythingIsDone)
{
    root<HashElement>("E", 1);
    NullWriteStream notAHashStream;
    EXPECT_THROW(scene.getHashForState(notAHashStream, paramsAt(1.0)), std::bad_cast);
    // Both counters still at zero show that the stream's type is checked before a computation is
    // counted or registered as pending. A later check could leave a pending entry behind.
    EXPECT_EQ(scene.getStateHashComputationCount(), 0u);
    EXPECT_EQ(scene.getPendingStateHashCount(), 0u);
}

namespace {

/// Eight threads ask at once with equal parameters (each its own copy).
std::vector<KWHash128> askFromEightThreads(QVScene& scene, const QVRenderParams& params)
{
    constexpr int kThreads = 8;
    // Sized in advance so that each thread writes only its own slot and no lock is needed.
    std::vector<KWHash128> results(kThreads);
    // Holds the threads until all eight have made their parameter copy and stream, so that the
    // requests overlap as closely as possible.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            const QVRenderParams own(params);
            KWHashWriteStream stream;
            start.arrive_and_wait();
            results[i] = scene.getHashForState(stream, own);
        });
    // The threads refer to the locals of this function, so all of them must have ended before it
    // returns.
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

} // namespace

TEST_F(QVSceneHashTest, EightThreadsWithEqualParametersShareOneComputation)
{
    auto* element = root<HashElement>("E", 1);
    // Keeps the first computation running while the other threads arrive, so they meet it in
    // progress. A thread that comes later still finds the result in the cache, and the count stays
    // at one.
    element->delayMilliseconds = 20;
    root<HashLight>("L", 2);
    const QVRenderParams params = paramsAt(1.0);

    const std::vector<KWHash128> results = askFromEightThreads(scene, params);
    for (const KWHash128& result : results)
        EXPECT_EQ(result, results.front());
    EXPECT_FALSE(results.front().isZero());
    EXPECT_EQ(scene.getStateHashComputationCount(), 1u);
    // The pending entry must go once the result is delivered.
    EXPECT_EQ(scene.getPendingStateHashCount(), 0u);
}

TEST_F(QVSceneHashTest, WithCachingOffEveryThreadComputesAndAllAgree)
{
    auto* element = root<HashElement>("E", 1);
    element->delayMilliseconds = 2;
    const QVRenderParams params = paramsAt(1.0);
    QVCacheManager::Instance()->setInhibited(true);

    const std::vector<KWHash128> results = askFromEightThreads(scene, params);
    for (const KWHash128& result : results)
        EXPECT_EQ(result, results.front());
    // One computation for each of the eight threads: with caching inhibited, requests neither read
    // a stored result nor join one in progress.
    EXPECT_EQ(scene.getStateHashComputationCount(), 8u);
    EXPECT_EQ(scene.getPendingStateHashCount(), 0u);

    QVCacheManager::Instance()->setInhibited(false);
    KWHashWriteStream stream2;
    // With caching on again the value must be the same, so the switch affects only the work done,
    // not the hash.
    EXPECT_EQ(scene.getHashForState(stream2, params), results.front());
}

// --- Active camera --------------------------------------------------------------------------------------

TEST_F(QVSceneHashTest, TheActiveCameraIsTheFirstActiveElseTheLatestEndingEnabledOne)
{
    const auto at = [](double s) { return CMTimeMakeWithSeconds(s, 600); };
    // Zero is the answer for "no camera".
    EXPECT_EQ(scene.getActiveCamera(at(1)), 0u);

    auto* early = root<HashCamera>("Early", 1);
    early->setTimeExtent(KWTimeRange(at(0), at(2)), true);
    auto* group = root<HashGroup>("Group", 2);
    auto* inGroup = new HashCamera("InGroup", 3);
    inGroup->setTimeExtent(KWTimeRange(at(3), at(2)), true);
    group->addDescendantAfter(inGroup, nullptr);
    auto* tied = root<HashCamera>("Tied", 4);
    tied->setTimeExtent(KWTimeRange(at(4), at(1)), true);
    auto* disabled = root<HashCamera>("Disabled", 5);
    // Covers every time asked for below and ends last, at 100 s. It would win the fallback if
    // disabled cameras were considered.
    disabled->setTimeExtent(KWTimeRange(at(0), at(100)), true);
    disabled->disable(false);

    // The extents are Early 0 to 2 s, InGroup 3 to 5 s and Tied 4 to 5 s, so at 1 s and at 3.5 s
    // exactly one enabled camera is active.
    EXPECT_EQ(scene.getActiveCamera(at(1)), early->getInstanceID());
    EXPECT_EQ(scene.getActiveCamera(at(3.5)), inGroup->getInstanceID());
    // Between and after the cameras: the latest last frame wins, the first
    // in scene order of equal ones (InGroup and Tied both end at 5 s).
    EXPECT_EQ(scene.getActiveCamera(at(2.5)), inGroup->getInstanceID());
    EXPECT_EQ(scene.getActiveCamera(at(50)), inGroup->getInstanceID());

    // Only disabled cameras: none.
    for (QVSceneNode* camera : std::vector<QVSceneNode*>{early, inGroup, tied})
        camera->disable(false);
    // Early's extent still contains 1 s, so being disabled rules a camera out of the active choice
    // as well as the fallback.
    EXPECT_EQ(scene.getActiveCamera(at(1)), 0u);
}

// --- Diagnostics ------------------------------------------------------------------------------------------

TEST_F(QVSceneHashTest, TheCalculatedMapListsContainmentAndReferencesByTarget)
{
    // Fixed IDs, because they are the keys and values expected in the map: group 5, child 20,
    // target 7, referrer 12.
    auto* group = new HashGroup("Group", 1, 5);
    auto* child = new HashElement("Child", 2, 20);
    auto* target = new HashElement("Target", 3, 7);
    auto* referrer = new HashElement("Referrer", 4, 12);
    group->addDescendantAfter(child, nullptr);
    scene.addRootNodeBefore(group, nullptr);
    scene.addRootNodeBefore(target, nullptr);
    scene.addRootNodeBefore(referrer, nullptr);
    auto* reference = new NodeRef(&referrer->getPropertiesFolder(), 40000);
    // The channel stores the target's ID as a number, so 7.0 refers to the node with ID 7.
    reference->setValue(kCMTimeZero, 7.0);
    // An empty reference counts for nothing.
    new NodeRef(&referrer->getPropertiesFolder(), 40001);

    // Keys are the nodes pointed at or contained, values the nodes that refer to or contain them:
    // 7 gives {12} through the reference, 20 gives {5} through the group.
    const auto map = scene.calcDependencyMap();
    ASSERT_EQ(map.count(7), 1u);
    EXPECT_EQ(map.at(7), (std::set<std::uint32_t>{12}));
    ASSERT_EQ(map.count(20), 1u);
    EXPECT_EQ(map.at(20), (std::set<std::uint32_t>{5}));
    EXPECT_EQ(map.count(0), 0u);
}

TEST_F(QVSceneHashTest, TheSceneDumpPrintsTreeNodeMapAndBothDependencyMaps)
{
    auto* group = new HashGroup("Group", 1, 5);
    auto* child = new HashElement("Child", 2, 20);
    group->addDescendantAfter(child, nullptr);
    scene.addRootNodeBefore(group, nullptr);
    QVSceneNode* projectNode = project();
    // With the built-in factories registered (by any earlier test in the
    // process) the project node holds its aspect-ratio widget, three levels
    // down its channel tree and depending on the project node.
    QVSceneNode* widget = nullptr;
    // The widget may be absent, depending on which tests ran before in this process, so the
    // expected text is built for both cases.
    if (auto* projectOwner = dynamic_cast<QVProjectNode*>(projectNode))
        widget = projectOwner->getAspectRatioWidget();

    std::string expected = "\nScene:\n";
    // Printing an empty string with a width of depth times two makes the indentation: depth 3
    // gives six spaces. The address is that of the node's root channel, not of the node.
    const auto line = [](int depth, QVSceneNode* node) {
        char text[256];
        std::snprintf(text, sizeof text, "%*s%s %u %s\n", depth * 2, "", node->getName().toUTF8().c_str(),
                      node->getInstanceID(), hex(static_cast<QVChannelBase*>(node->getRootChannel())).c_str());
        return std::string(text);
    };
    expected += line(0, projectNode);
    if (widget)
        expected += line(3, widget);
    expected += line(0, group);
    expected += line(1, child);
    expected += "\n\n\n\nNode Map:\n";
    // Ascending IDs: the child (20) and group (5) beside the project node.
    std::vector<QVSceneNode*> byID{group, child, projectNode};
    if (widget)
        byID.push_back(widget);
    // Sorted at run time because the IDs of the project node and the widget are not fixed here.
    std::sort(byID.begin(), byID.end(),
              [](QVSceneNode* a, QVSceneNode* b) { return a->getInstanceID() < b->getInstanceID(); });
    for (QVSceneNode* node : byID)
        expected += std::to_string(node->getInstanceID()) + " " + hex(static_cast<QVObjectManipulator*>(node)) + "\n";
    // Maps each dependent node to the one it depends on. The ordered map yields the lines by
    // ascending ID, and both dependency sections must show the same ones.
    std::map<std::uint32_t, std::uint32_t> dependencies{{20, 5}};
    if (widget)
        dependencies[widget->getInstanceID()] = projectNode->getInstanceID();
    std::string dependencyLines;
    for (const auto& [dependent, on] : dependencies)
        dependencyLines += std::to_string(dependent) + ": " + std::to_string(on) + " \n";
    expected += "\nDependency Map:\n" + dependencyLines;
    expected += "\nCalculated Dependency Map:\n" + dependencyLines;

    ::testing::internal::CaptureStdout();
    scene.dumpSceneInfo();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);

    ::testing::internal::CaptureStdout();
    scene.dumpSceneInfoIfDependencyGraphDoesNotMatchCalculatedDependencyGraph();
    // The stored and the calculated graph agree, so the check stays silent.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    // An edge no channel explains: the check prints the whole dump, framed.
    scene.addNodeDependency(5, 20);
    ::testing::internal::CaptureStdout();
    scene.dumpSceneInfoIfDependencyGraphDoesNotMatchCalculatedDependencyGraph();
    const std::string framed = ::testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(framed.rfind("\nDependencies != Calculated Dependencies\n\nScene:\n", 0), 0u) << framed;
    // The calculated map's heading ends in the same words, but the added edge from 5 to 20 has no
    // channel behind it, so only the stored graph can supply this match.
    EXPECT_NE(framed.find("Dependency Map:\n5: 20 \n20: 5 \n"), std::string::npos) << framed;
    EXPECT_EQ(framed.substr(framed.size() - 3), " \n\n");
}

TEST_F(QVSceneHashTest, TheStaticHashListingPrintsSceneNodesEffectsAndBehaviors)
{
    auto* group = new HashGroup("Group", 1, 5);
    auto* child = new HashElement("Child", 2, 20);
    group->addDescendantAfter(child, nullptr);
    scene.addRootNodeBefore(group, nullptr);
    auto* effect = new QVEffect(nullptr, "Blur", 30);
    child->addEffect(effect, nullptr);
    auto* behavior = new QVBehavior(nullptr, "Spin", 31);
    child->addBehavior(behavior, nullptr);
    QVSceneNode* projectNode = project();

    // Taken before the listing runs, since the listing discards the stored hashes.
    const KWHash128 sceneHash = scene.getStaticHash(stream);
    std::string expected = "scene hash - " + sceneHash.getUTF8String() + " \n";
    // Nodes come in tree order, parent before child. Effects and behaviors follow after all the
    // nodes, indented by a tab, not directly below their owner.
    for (QVSceneNode* node : std::vector<QVSceneNode*>{projectNode, group, child}) {
        expected += "node hash - " + staticHashOf(*node).getUTF8String() + " - " + node->getName().toUTF8() + " - " +
                    std::to_string(node->getInstanceID()) + "\n";
    }
    expected += "\teffect hash - " + staticHashOf(*effect).getUTF8String() + " - Blur - 30\n";
    expected += "\tbehavior hash - " + staticHashOf(*behavior).getUTF8String() + " - Spin - 31\n";
    expected += "\n";

    ::testing::internal::CaptureStdout();
    writeOutStaticHashesOfSceneContents(&scene);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);

    // Every node was invalidated after the scene hash was printed.
    NullWriteStream notAHashStream;
    EXPECT_THROW(scene.getStaticHash(notAHashStream), std::bad_cast);
}
