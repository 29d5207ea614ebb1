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

#include <gtest/gtest.h>

#include <typeinfo>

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
