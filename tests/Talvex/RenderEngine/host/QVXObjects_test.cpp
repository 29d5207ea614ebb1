// Scene-wide changes, queries and object control through the host
// interface, on a new document with a top-level group holding a shape.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/detail/QVXDocumentRef.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVTimeMarker.h>
#include <Talvex/UI/QVTimeMarkerSet.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <string>

namespace qvxobjects_test {

const KWUUID kGroupClass{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u};

CMTime frames(std::int64_t n)
{
    return CMTimeMake(n, 30);
}

class QVXObjectsTest : public ::testing::Test {
protected:
    QVXObjectsTest()
    {
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&_interaction);
        EXPECT_EQ(QVXInitialize(), 0);
        EXPECT_EQ(QVXNewDocument(&doc), 0);
        scene = doc ? doc->document->getScene() : nullptr;
        if (!scene)
            return;
        group = dynamic_cast<QVGroup*>(theApp->createSceneNode(kGroupClass, KWString("group"), 0));
        scene->addRootNode(group);
        shape = dynamic_cast<QVRotoshape*>(theApp->createSceneNode(qvChanRefClassID::kRotoshape, KWString("s"), 0));
        group->addDescendantBefore(shape, nullptr);
        shape->addVertices(kCMTimeZero, {{0, 0}, {20, 0}, {20, 10}, {0, 10}});
        shape->closeCurve();
    }
    ~QVXObjectsTest() override
    {
        QVXFreeDocument(doc, 1, 1);
        QVXCleanup();
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }

    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    QVXDocumentRef* doc = nullptr;
    QVScene* scene = nullptr;
    QVGroup* group = nullptr;
    QVRotoshape* shape = nullptr;
};

TEST_F(QVXObjectsTest, PosterFrameAndTopLevelGroup)
{
    ASSERT_NE(shape, nullptr);
    CMTime poster = kCMTimeInvalid;
    EXPECT_EQ(QVXGetPosterFrameTime(doc, &poster), 13);
    EXPECT_EQ(QVXGetPosterFrameTime(doc, nullptr), 7);
    auto* markers = new QVTimeMarkerSet;
    markers->insert(QVTimeMarker(KWTimeRange(frames(5), kCMTimeZero), KWString("a"), KWString(), 1, kQVMarkerStandard));
    markers->insert(QVTimeMarker(KWTimeRange(frames(40), kCMTimeZero), KWString("p"), KWString(), 1, kQVMarkerPosterFrame));
    scene->getRootChannel()->setTimeMarkers(markers);
    ASSERT_EQ(QVXGetPosterFrameTime(doc, &poster), 0);
    EXPECT_EQ(CMTimeCompare(poster, frames(40)), 0);

    std::uint32_t id = 0;
    ASSERT_EQ(QVXGetTopLevelGroupID(doc, id), 0);
    EXPECT_EQ(id, group->getInstanceID());
    ASSERT_EQ(QVXMakeTopLevelGroup3D(doc), 0);
    EXPECT_EQ(group->getDimensionType(), 1);
}

TEST_F(QVXObjectsTest, BoundsOpacityAndRenderCache)
{
    ASSERT_NE(shape, nullptr);
    const std::uint32_t id = shape->getInstanceID();
    for (bool flag : {false, true}) {
        KWRect<double> bounds, editing;
        ASSERT_EQ(QVXGetObjectBounds(doc, kCMTimeZero, id, flag ? 1 : 0, bounds), 0);
        ASSERT_EQ(QVXGetTextEditingBounds(doc, kCMTimeZero, id, editing, flag), 0);
        EXPECT_EQ(bounds.x, editing.x);
        EXPECT_EQ(bounds.y, editing.y);
        EXPECT_EQ(bounds.width, editing.width);
        EXPECT_EQ(bounds.height, editing.height);
    }
    EXPECT_EQ(QVXSetObjectOpacity(doc, kCMTimeZero, id, 0.25), 0);
    double opacity = 0;
    ASSERT_EQ(QVXGetObjectOpacity(doc, kCMTimeZero, id, opacity), 0);
    EXPECT_DOUBLE_EQ(opacity, 0.25);
    EXPECT_EQ(QVXSetUseRenderCache(doc, id, true), 0);
    EXPECT_TRUE(shape->shouldCacheRenders());
    EXPECT_EQ(QVXClearCachedRender(doc, id), 0);
    KWRect<double> none;
    EXPECT_EQ(QVXGetObjectBounds(doc, kCMTimeZero, 987654, 0, none), 11);
    EXPECT_EQ(QVXSetUseRenderCache(nullptr, id, true), 7);
}

TEST_F(QVXObjectsTest, CutawayFadesNeedTheKeyframeBesideTheEnd)
{
    ASSERT_NE(shape, nullptr);
    QVCurve& curve = *group->getOpacityChannel().getCurve();
    // A single keyframe: no next or previous one, the channel stays.
    curve.setKeyframe(frames(10), 1.0);
    ASSERT_TRUE(group->getOpacityChannel().isAnimated());
    EXPECT_EQ(QVXSetCutawayFadeInOut(doc, frames(15), frames(15)), 0);
    ASSERT_EQ(curve.getKeyframes().size(), 1u);
    EXPECT_EQ(curve.getKeyframes()[0].value, 1.0);
    EXPECT_EQ(CMTimeCompare(curve.getKeyframes()[0].time, frames(10)), 0);

    // Four keyframes: in fades from 0 at the first to the second moved to 15;
    // out fades to 0 at the last from the one before moved 15 before it.
    curve.setKeyframe(frames(0), 1.0);
    curve.setKeyframe(frames(200), 1.0);
    curve.setKeyframe(frames(300), 1.0);
    EXPECT_EQ(QVXSetCutawayFadeInOut(doc, frames(15), frames(15)), 0);
    const std::vector<QVKeyframe> keys = curve.getKeyframes();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].value, 0.0);
    EXPECT_EQ(CMTimeCompare(keys[1].time, frames(15)), 0);
    EXPECT_EQ(CMTimeCompare(keys[2].time, frames(285)), 0);
    EXPECT_EQ(keys[3].value, 0.0);
}

TEST_F(QVXObjectsTest, BorderScaleAndTranslationOfEveryShape)
{
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(QVXSetBorderScaleAndTranslation(doc, 2.0, 3.0, 10.0, -5.0), 0);
    double x = 0, y = 0;
    shape->getTranslation(&x, &y, kCMTimeZero);
    EXPECT_EQ(x, 10.0);
    EXPECT_EQ(y, -5.0);
    EXPECT_EQ(shape->getScaleChannel().getX().getValueAsDouble(kCMTimeZero), 2.0);
    EXPECT_EQ(shape->getScaleChannel().getY().getValueAsDouble(kCMTimeZero), 3.0);
    QVXFxFilter found;
    EXPECT_EQ(QVXFindFilter(doc, KWString("nothing"), &found), 11);
    EXPECT_EQ(found.filter, nullptr);
}

} // namespace qvxobjects_test
