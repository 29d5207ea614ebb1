// Keys of rendered frames in the RAM cache.

#include "../CompositorObject/QVSceneHashTestKit.h"

#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRAMCacheKey.h>

#include <cmtime/KWTimeRange.h>

#include <gtest/gtest.h>

#include <functional>

using namespace qvhashtest;

namespace {

class QVRAMCacheKeyTest : public ::testing::Test {
protected:
    QVRAMCacheKeyTest()
    {
        scene.getSettings().setFrameRate(30.0, false);
        // The cache manager is shared by the whole process, so hashes kept by earlier tests are
        // dropped and caching is switched on before the scene is built up.
        QVCacheManager::Instance()->clearHashCache();
        QVCacheManager::Instance()->setInhibited(false);
        element = new HashElement("element", 5);
        element->setTimeExtent(KWTimeRange{kCMTimeZero, CMTimeMakeWithSeconds(10, 600)}, true);
        scene.addRootNodeBefore(element, nullptr);
    }

    // Params with fixed static values; `dynamic` then changes only the
    // dynamic ones.
    static QVRenderParams make(const std::function<void(QVRenderParams&)>& dynamic)
    {
        QVRenderParams p = paramsAt(1.0);
        p.setWidth(320);
        p.setHeight(180);
        p.setResolution({0.5, 0.5});
        // These static values differ from the dynamic ones the tests set, for example 4 against 0
        // or 1 here, so a key that read a dynamic value would come out different.
        p.setRenderQuality(4);
        p.setTextRenderQuality(4);
        p.setDoHighQualityResampling(true);
        p.setDoShapeAntialiasing(true);
        p.setDo3DIntersectionAntialiasing(true);
        // Runs last so that it can also replace a static value set above, as
        // keysFollowStaticValues does with a quality of 6 instead of 4.
        dynamic(p);
        return p;
    }

    QVScene scene{nullptr};
    HashElement* element = nullptr;
};

} // namespace

TEST_F(QVRAMCacheKeyTest, keysEqualAcrossDynamicValues)
{
    const std::function<void(QVRenderParams&)> variants[] = {
        [](QVRenderParams&) {},
        [](QVRenderParams& p) { p.setResolutionDynamic({0.25, 0.25}); },
        [](QVRenderParams& p) { p.setRenderQualityDynamic(0); },
        [](QVRenderParams& p) { p.setTextRenderQualityDynamic(0); },
        [](QVRenderParams& p) { p.setDoHighQualityResamplingDynamic(false); },
        [](QVRenderParams& p) { p.setDoShapeAntialiasingDynamic(false); },
        [](QVRenderParams& p) { p.setDo3DIntersectionAntialiasingDynamic(false); },
        [](QVRenderParams& p) {
            // Several dynamic values at once, together with the reduced media flag, which must not
            // reach the key either.
            p.setResolutionDynamic({0.1, 0.1});
            p.setRenderQualityDynamic(0);
            p.setReducedResolutionMedia(true);
        },
        // Disabled already, same static values.
        [](QVRenderParams& p) { p.disableDynamic(); },
        [](QVRenderParams& p) {
            // The dynamic 1 is set and then disabled, so the static 4 is in force again and the
            // key is the reference's.
            p.setRenderQualityDynamic(1);
            p.disableDynamic();
        },
    };
    const QVRenderParams reference = make(variants[0]);
    const KWHash128 sceneKey = QVGetRAMCacheKey(reference, &scene);
    // The cast picks the overload for render nodes; both overloads are checked, as each has its
    // own key for the same params.
    const KWHash128 nodeKey = QVGetRAMCacheKey(reference, static_cast<QVRenderNode*>(element));
    // Without these two checks the comparisons below would also pass if each key were zero, the
    // value that stands for no key.
    EXPECT_FALSE(sceneKey.isZero());
    EXPECT_FALSE(nodeKey.isZero());
    for (std::size_t i = 0; i < std::size(variants); ++i) {
        SCOPED_TRACE(i);
        const QVRenderParams p = make(variants[i]);
        EXPECT_EQ(QVGetRAMCacheKey(p, &scene), sceneKey);
        EXPECT_EQ(QVGetRAMCacheKey(p, static_cast<QVRenderNode*>(element)), nodeKey);
    }
}

TEST_F(QVRAMCacheKeyTest, keysFollowStaticValues)
{
    const QVRenderParams reference = make([](QVRenderParams&) {});
    // The counterpart of the test above: each entry changes one static value, and both the scene's
    // and the node's key must move with it.
    const std::function<void(QVRenderParams&)> changes[] = {
        [](QVRenderParams& p) { p.setResolution({0.25, 0.25}); },
        [](QVRenderParams& p) { p.setRenderQuality(6); },
        [](QVRenderParams& p) { p.setDoShapeAntialiasing(false); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        QVRenderParams p = make(changes[i]);
        EXPECT_NE(QVGetRAMCacheKey(p, &scene), QVGetRAMCacheKey(reference, &scene));
        EXPECT_NE(QVGetRAMCacheKey(p, static_cast<QVRenderNode*>(element)),
                  QVGetRAMCacheKey(reference, static_cast<QVRenderNode*>(element)));
    }
}

TEST_F(QVRAMCacheKeyTest, renderNodeThatIsNoSceneNodeHasTheZeroKey)
{
    const QVRenderParams p = make([](QVRenderParams& q) { q.setRenderQualityDynamic(0); });
    // The same scene has a key through the scene overload, but passed as a render node it is no
    // scene node and gets zero, just as a null pointer does.
    EXPECT_TRUE(QVGetRAMCacheKey(p, static_cast<QVRenderNode*>(&scene)).isZero());
    EXPECT_TRUE(QVGetRAMCacheKey(p, static_cast<QVRenderNode*>(nullptr)).isZero());
    EXPECT_TRUE(QVGetRAMCacheKey(p, static_cast<QVScene*>(nullptr)).isZero());
}

TEST_F(QVRAMCacheKeyTest, keysLeaveTheCallersParamsAlone)
{
    QVRenderParams p = make([](QVRenderParams& q) {
        q.setResolutionDynamic({0.25, 0.25});
        q.setRenderQualityDynamic(0);
    });
    // Asking for the hash also leaves it cached in the params, which gives the check further down
    // something to compare with.
    const KWHash128 hash = p.getHash();
    (void)QVGetRAMCacheKey(p, &scene);
    (void)QVGetRAMCacheKey(p, static_cast<QVRenderNode*>(element));
    EXPECT_TRUE(p.getDynamicEnabled());
    // The getters return the dynamic values while these are enabled, so 0.25 and 0 show that the
    // key was worked out without switching them off in the caller's object.
    EXPECT_EQ(p.getResolution(), KWVector2<double>(0.25, 0.25));
    EXPECT_EQ(p.getRenderQuality(), 0);
    // A key function that changed the caller's params and cleared their hashes would leave zero
    // here.
    EXPECT_EQ(p.getCachedHashWithTime(), hash);

    // In contrast to the key functions, this one changes the params it is given: the dynamic
    // values are switched off and the getters fall back to the static 0.5 and 4.
    QVFixRenderParamsForRAMCache(p);
    EXPECT_FALSE(p.getDynamicEnabled());
    EXPECT_EQ(p.getResolution(), KWVector2<double>(0.5, 0.5));
    EXPECT_EQ(p.getRenderQuality(), 4);
    // The cached hash was taken with the dynamic values in force, so it no longer fits the params
    // and has to be gone.
    EXPECT_TRUE(p.getCachedHashWithTime().isZero());
}
