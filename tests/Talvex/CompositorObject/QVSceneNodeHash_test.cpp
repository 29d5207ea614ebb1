// A scene node's static and state hashes, with and without its effects.

#include "QVSceneHashTestKit.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVCacheManager.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVCurve.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace qvhashtest;

namespace {

const KWTimeRange kNodeHashExtent{kCMTimeZero, CMTimeMakeWithSeconds(10, 600)};

class QVSceneNodeHashTest : public ::testing::Test {
protected:
    QVSceneNodeHashTest()
    {
        scene.getSettings().setFrameRate(30.0, false);
        QVCacheManager::Instance()->clearHashCache();
        QVCacheManager::Instance()->setInhibited(false);
        element->setTimeExtent(kNodeHashExtent, true);
        scene.addRootNode(element);
    }

    QVScene scene{nullptr};
    HashElement* element = new HashElement("E", 1);
    KWHashWriteStream stream;
    QVObjectList visited;
};

} // namespace

TEST_F(QVSceneNodeHashTest, TheHashesNeedAHashStream)
{
    NullWriteStream notAHashStream;
    EXPECT_THROW(element->calcStaticHash(notAHashStream, visited, true), std::bad_cast);
    EXPECT_THROW(element->calcHashForState(notAHashStream, paramsAt(0), visited, false), std::bad_cast);
    EXPECT_THROW(element->getStaticHashWithoutEffects(notAHashStream, visited), std::bad_cast);
    EXPECT_THROW(element->getHashForStateWithoutEffects(notAHashStream, paramsAt(0), visited), std::bad_cast);
}

// A render thread asks for the hash without effects while the main thread
// invalidates it (a tracker writing keys during playback): the store is
// shared under its own guard, and what is left afterwards is the hash of the
// node as it stands.
TEST_F(QVSceneNodeHashTest, TheHashWithoutEffectsIsAskedOnOneThreadWhileAnotherInvalidatesIt)
{
    const KWHash128 bare = staticHashOf(*element);
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        KWHashWriteStream own;
        while (!done.load()) {
            QVObjectList seen;
            element->getStaticHashWithoutEffects(own, seen);
        }
    });
    for (int i = 0; i < 2000; ++i)
        element->invalidateStaticHash();
    done = true;
    renderer.join();
    element->invalidateStaticHash();
    EXPECT_EQ(element->getStaticHashWithoutEffects(stream, visited), bare);
    EXPECT_EQ(element->getStaticHashWithoutEffects(stream, visited), bare) << "kept";
}

TEST_F(QVSceneNodeHashTest, TheStaticHashIsTheBodyPlusEffectsBehaviorsAndReferencedNodes)
{
    const KWHash128 bare = staticHashOf(*element);
    EXPECT_EQ(element->getStaticHashWithoutEffects(stream, visited), bare);

    auto* effect = new QVEffect(nullptr, "Effect", 0);
    element->addEffect(effect, nullptr);
    auto* behavior = new QVBehavior(nullptr, "Behavior", 0);
    element->addBehavior(behavior, nullptr);
    const KWHash128 withBoth = staticHashOf(*element);
    EXPECT_EQ(withBoth, bare + staticHashOf(*effect) + staticHashOf(*behavior));
    EXPECT_EQ(element->getStaticHashWithoutEffects(stream, visited), bare + staticHashOf(*behavior));

    // The body is the virtual one: a subclass's addition changes the hash.
    element->weight = 9;
    element->invalidateStaticHash();
    EXPECT_NE(staticHashOf(*element), withBoth);

    // A group's children are nodes it refers to.
    auto* group = new HashGroup("G", 2);
    scene.addRootNode(group);
    const KWHash128 empty = staticHashOf(*group);
    auto* child = new HashElement("C", 3);
    group->addDescendantAfter(child, nullptr);
    EXPECT_EQ(staticHashOf(*group), empty + staticHashOf(*child));
}

TEST_F(QVSceneNodeHashTest, AGroupOfManyMembersAddsEachMembersHashOnce)
{
    // Enough members that their trees are asked for ahead of the hashing;
    // some hashes stored already, some not, in and out of a scene.
    for (bool inScene : {true, false}) {
        SCOPED_TRACE(inScene ? "in a scene" : "out of a scene");
        auto* group = new HashGroup("G", 2);
        std::unique_ptr<HashGroup> owned;
        if (inScene)
            scene.addRootNode(group);
        else
            owned.reset(group);
        const KWHash128 empty = staticHashOf(*group);
        std::vector<HashElement*> members;
        QVSceneNode* last = nullptr;
        for (std::uint32_t i = 0; i < 23; ++i) {
            auto* member = new HashElement("M", 10 + i);
            member->setTranslation(double(i), -double(i), 0, kCMTimeZero);
            group->addDescendantAfter(member, last);
            last = member;
            members.push_back(member);
        }
        KWHash128 expected = empty;
        for (std::size_t i = 0; i < members.size(); ++i) {
            members[i]->invalidateStaticHash();
            expected += staticHashOf(*members[i]);
            if (i % 3 != 0)
                members[i]->invalidateStaticHash();
        }
        group->invalidateStaticHash();
        EXPECT_EQ(staticHashOf(*group), expected);
    }
}

TEST_F(QVSceneNodeHashTest, AnyInvalidAttachmentMakesTheNodesHashesInvalid)
{
    auto* effect = new QVEffect(nullptr, "Effect", 0);
    element->addEffect(effect, nullptr);
    staticHashOf(*element);
    EXPECT_FALSE(element->areStaticHashesInvalid());
    // Invalidating the effect alone (its own hash; the node is not told).
    effect->QVObjectManipulator::invalidateStaticHash();
    EXPECT_TRUE(element->areStaticHashesInvalid());
}

TEST_F(QVSceneNodeHashTest, TheWrittenMarkNeverEntersTheStateHash)
{
    const QVRenderParams params = paramsAt(1.0);
    element->setFlags(0x9);
    stream.reset();
    element->calcHashForState(stream, params, visited, true);
    const KWHash128 plain = stream.getHash();
    element->setFlags(0x10009);
    stream.reset();
    element->calcHashForState(stream, params, visited, true);
    EXPECT_EQ(stream.getHash(), plain);
    element->setFlags(0x8);
    stream.reset();
    element->calcHashForState(stream, params, visited, true);
    EXPECT_NE(stream.getHash(), plain);
}

TEST_F(QVSceneNodeHashTest, InactiveEffectsAndChildrenStayOutOfTheStateHash)
{
    auto* group = new HashGroup("G", 2);
    group->setTimeExtent(kNodeHashExtent, true);
    scene.addRootNode(group);
    auto* child = new HashElement("C", 3);
    child->setTimeExtent(KWTimeRange(CMTimeMakeWithSeconds(5, 600), CMTimeMakeWithSeconds(5, 600)), true);
    group->addDescendantAfter(child, nullptr);

    const QVRenderParams early = paramsAt(1.0);
    const QVRenderParams late = paramsAt(6.0);
    const int before = child->stateComputations.load();
    stateHashOf(*group, early);
    EXPECT_EQ(child->stateComputations.load(), before);
    stateHashOf(*group, late);
    EXPECT_EQ(child->stateComputations.load(), before + 1);
}

TEST_F(QVSceneNodeHashTest, TheStateHashWithoutEffectsIsServedFromTheCacheTheSecondTime)
{
    auto* effect = new QVEffect(nullptr, "Effect", 0);
    element->addEffect(effect, nullptr);
    const QVRenderParams params = paramsAt(1.0);

    const KWHash128 first = element->getHashForStateWithoutEffects(stream, params, visited);
    EXPECT_EQ(element->stateComputations.load(), 1);
    const KWHash128 second = element->getHashForStateWithoutEffects(stream, params, visited);
    EXPECT_EQ(second, first);
    EXPECT_EQ(element->stateComputations.load(), 1);

    // It is the state without the effect.
    stream.reset();
    element->calcHashForState(stream, params, visited, false);
    EXPECT_EQ(stream.getHash(), first);

    // With caching off the stored hash is still served; a new request is
    // computed every time, to the same value, and not stored.
    QVCacheManager::Instance()->setInhibited(true);
    EXPECT_EQ(element->getHashForStateWithoutEffects(stream, params, visited), first);
    EXPECT_EQ(element->stateComputations.load(), 2);
    const QVRenderParams later = paramsAt(2.0);
    const KWHash128 third = element->getHashForStateWithoutEffects(stream, later, visited);
    EXPECT_EQ(element->getHashForStateWithoutEffects(stream, later, visited), third);
    EXPECT_EQ(element->stateComputations.load(), 4);
    QVCacheManager::Instance()->setInhibited(false);
}

// Static hashes key the caches and are kept as freeze keys: the values below
// change only with what a node writes into them (its saved channel flags
// included), never from run to run. Plain elements and groups with every
// channel at its class's value, some moved and animated, built from exact
// arithmetic only.
TEST(QVSceneNodeHashFrozen, StaticHashesOfElementsAndGroups)
{
    auto hashOf = [](QVObjectManipulator& object) {
        object.invalidateStaticHash();
        return staticHashOf(object).getUTF8String();
    };

    QVElement plain(nullptr, KWString("Square"), 0);

    QVElement moved(nullptr, KWString("Carr\xC3\xA9 \xE2\x80\x94 1"), 0);
    moved.setTranslation(12.5, -40.25, 3, kCMTimeZero);
    moved.setRotation(0, 0, 0.75, kCMTimeZero);
    moved.setOpacity(0.5, kCMTimeZero);
    QVCurve* x = moved.getPositionChannel().getX().getCurve();
    for (int k = 0; k < 40; ++k)
        x->setKeyframe(CMTimeMake(k * 7, 30), double(k * k % 97) / 8.0 - 6.0);

    // Out of a scene a group adds its members itself.
    QVGroup group(nullptr, KWString("Group"), 0);
    QVSceneNode* last = nullptr;
    for (int i = 0; i < 3; ++i) {
        auto* member = new QVElement(nullptr, KWString("Member"), 0);
        member->setTranslation(double(i) * 10.5, double(-i) / 4.0, 0, kCMTimeZero);
        group.addDescendantAfter(member, last);
        last = member;
    }

    EXPECT_EQ(hashOf(plain), "E41C5028B41EEA65E3892DF5787C1068") << "a plain element";
    EXPECT_EQ(hashOf(moved), "4D0A8617582EB20D14F328B99DE01EA3") << "moved, turned, animated";
    EXPECT_EQ(hashOf(group), "593A3945A9909C0ECF68C8A91772A673") << "a group of three";
    EXPECT_EQ(hashOf(*last), "7D4D24BE091C150426514F2E25493C7D") << "its last member";
}

// A file written before a group's mode hid a row holds that row shown: read
// as stored, the group's hashes are those of that state, and once the mode
// hides the row again they are those of a group that never showed it. The
// stored hash and the state hash kept under it are made again at each
// change, never served from the state before.
TEST(QVSceneNodeHashFrozen, AGroupsHashesFollowTheRowsItsModeHides)
{
    QVCacheManager::Instance()->clearHashCache();
    QVCacheManager::Instance()->setInhibited(false);
    const QVRenderParams params = paramsAt(1.0);
    auto hashesOf = [&params](QVGroup& group) {
        KWHashWriteStream stream;
        QVObjectList visited;
        const KWHash128 stored = group.getStaticHash(stream, visited);
        const KWHash128 state = group.getHashForStateWithoutEffects(stream, params, visited);
        // What a computation from nothing gives.
        group.invalidateStaticHash();
        EXPECT_EQ(staticHashOf(group), stored) << "the stored static hash is the current one";
        stream.reset();
        visited.clear();
        group.calcHashForState(stream, params, visited, false);
        EXPECT_EQ(stream.getHash(), state) << "the state hash is the current one";
        return stored;
    };

    QVGroup never(nullptr, KWString("Group"), 0);
    never.setDimensionType(QVGroup::kDimension3D, false);
    ASSERT_TRUE(never.getFourCornerChannel().testFlag(kQVChannelFlagHidden));
    const KWHash128 current = hashesOf(never);

    QVGroup read(nullptr, KWString("Group"), 0);
    read.setDimensionType(QVGroup::kDimension3D, false);
    EXPECT_EQ(hashesOf(read), current);
    // The rows as an older file stores them, set without an announcement.
    read.getFourCornerChannel().resetFlag(kQVChannelFlagHidden, false);
    read.getCropChannel().resetFlag(kQVChannelFlagHidden, false);
    const KWHash128 older = hashesOf(read);
    EXPECT_NE(older, current);
    EXPECT_TRUE(read.updateHiddenChannels(false));
    EXPECT_EQ(hashesOf(read), current);
}
