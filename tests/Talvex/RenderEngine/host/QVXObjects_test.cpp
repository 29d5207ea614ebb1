// Scene-wide changes, queries and object control through the host
// interface, on a new document with a top-level group holding a shape.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qvxobjects_test {

// Passed to theApp->createSceneNode in the constructor, which casts the result to QVGroup.
const KWUUID kGroupClass{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u};

// Counts thirtieths of a second. This fixture does not set the scene's frame rate, so n matches a
// scene frame only if the new document runs at 30.
CMTime frames(std::int64_t n)
{
    return CMTimeMake(n, 30);
}

// Builds one group at the root with a shape inside. shape is the last pointer to be set, so a test
// that finds it non-null also has the document, scene and group; that is why the tests open with
// this check.
class QVXObjectsTest : public ::testing::Test {
protected:
    QVXObjectsTest()
    {
        // Installed ahead of QVXInitialize so that start-up already runs with a silent log and
        // scripted answers; the former sink is kept for the destructor.
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&_interaction);
        EXPECT_EQ(QVXInitialize(), QVX_SUCCESS);
        EXPECT_EQ(QVXNewDocument(&doc), QVX_SUCCESS);
        scene = doc ? doc->document->getScene() : nullptr;
        if (!scene)
            return;
        group = dynamic_cast<QVGroup*>(theApp->createSceneNode(kGroupClass, KWString("group"), 0));
        scene->addRootNode(group);
        shape = dynamic_cast<QVRotoshape*>(theApp->createSceneNode(qvChanRefClassID::kRotoshape, KWString("s"), 0));
        group->addDescendantBefore(shape, nullptr);
        // A rectangle of 20 by 10, closed by closeCurve and not by repeating the first vertex.
        shape->addVertices(kCMTimeZero, {{0, 0}, {20, 0}, {20, 10}, {0, 10}});
        shape->closeCurve();
    }
    // The document has to go while the engine is still up, so QVXCleanup follows it. The
    // interaction is uninstalled before the member it points to is destroyed.
    ~QVXObjectsTest() override
    {
        // A new document was never counted as loaded: free it without the count.
        QVXFreeDocument(doc, 1, 0);
        QVXCleanup();
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }

    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    // Freed in the destructor. The three pointers below lead into this document and are not
    // deleted separately.
    QVXDocumentRef* doc = nullptr;
    QVScene* scene = nullptr;
    QVGroup* group = nullptr;
    QVRotoshape* shape = nullptr;
};

TEST_F(QVXObjectsTest, PosterFrameAndTopLevelGroup)
{
    ASSERT_NE(shape, nullptr);
    CMTime poster = kCMTimeInvalid;
    // Without a poster marker the answer is QVX_NOT_FOUND, which differs from the
    // QVX_INVALID_ARGUMENT for a null result pointer.
    EXPECT_EQ(QVXGetPosterFrameTime(doc, &poster), QVX_NOT_FOUND);
    EXPECT_EQ(QVXGetPosterFrameTime(doc, nullptr), QVX_INVALID_ARGUMENT);
    auto* markers = new QVTimeMarkerSet;
    // The standard marker at frame 5 comes before the poster marker at 40, so a search that took
    // the first marker without looking at its type would return the wrong time.
    markers->insert(QVTimeMarker(KWTimeRange(frames(5), kCMTimeZero), KWString("a"), KWString(), 1, kQVMarkerStandard));
    markers->insert(QVTimeMarker(KWTimeRange(frames(40), kCMTimeZero), KWString("p"), KWString(), 1, kQVMarkerPosterFrame));
    // The set is passed to the root channel and not deleted by the test.
    scene->getRootChannel()->setTimeMarkers(markers);
    ASSERT_EQ(QVXGetPosterFrameTime(doc, &poster), QVX_SUCCESS);
    EXPECT_EQ(CMTimeCompare(poster, frames(40)), 0);

    std::uint32_t id = 0;
    ASSERT_EQ(QVXGetTopLevelGroupID(doc, id), QVX_SUCCESS);
    EXPECT_EQ(id, group->getInstanceID());
    ASSERT_EQ(QVXMakeTopLevelGroup3D(doc), QVX_SUCCESS);
    // The dimension type is read from the group itself, where 1 is the value expected after the
    // change to 3D.
    EXPECT_EQ(group->getDimensionType(), 1);
}

TEST_F(QVXObjectsTest, BoundsOpacityAndRenderCache)
{
    ASSERT_NE(shape, nullptr);
    const std::uint32_t id = shape->getInstanceID();
    // The two calls must give the same rectangle for either value of the flag. They take it
    // differently: one as an integer before the result, the other as a bool after it.
    for (bool flag : {false, true}) {
        KWRect<double> bounds, editing;
        ASSERT_EQ(QVXGetObjectBounds(doc, kCMTimeZero, id, flag ? 1 : 0, bounds), QVX_SUCCESS);
        ASSERT_EQ(QVXGetTextEditingBounds(doc, kCMTimeZero, id, editing, flag), QVX_SUCCESS);
        EXPECT_EQ(bounds.x, editing.x);
        EXPECT_EQ(bounds.y, editing.y);
        EXPECT_EQ(bounds.width, editing.width);
        EXPECT_EQ(bounds.height, editing.height);
    }
    EXPECT_EQ(QVXSetObjectOpacity(doc, kCMTimeZero, id, 0.25), QVX_SUCCESS);
    double opacity = 0;
    ASSERT_EQ(QVXGetObjectOpacity(doc, kCMTimeZero, id, opacity), QVX_SUCCESS);
    EXPECT_DOUBLE_EQ(opacity, 0.25);
    EXPECT_EQ(QVXSetUseRenderCache(doc, id, true), QVX_SUCCESS);
    // The setting is read from the node, so this shows that the ID led to the right object. For
    // clearing the cache just the return code is checked.
    EXPECT_TRUE(shape->shouldCacheRenders());
    EXPECT_EQ(QVXClearCachedRender(doc, id), QVX_SUCCESS);
    KWRect<double> none;
    EXPECT_EQ(QVXGetObjectBounds(doc, kCMTimeZero, 987654, 0, none), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetUseRenderCache(nullptr, id, true), QVX_INVALID_ARGUMENT);
}

TEST_F(QVXObjectsTest, CutawayFadesNeedTheKeyframeBesideTheEnd)
{
    ASSERT_NE(shape, nullptr);
    // The reference stays in use across the calls below, so the test sees what the host call did
    // to the group's own curve.
    QVCurve& curve = *group->getOpacityChannel().getCurve();
    // A single keyframe: no next or previous one, the channel stays.
    curve.setKeyframe(frames(10), 1.0);
    ASSERT_TRUE(group->getOpacityChannel().isAnimated());
    EXPECT_EQ(QVXSetCutawayFadeInOut(doc, frames(15), frames(15)), QVX_SUCCESS);
    ASSERT_EQ(curve.getKeyframes().size(), 1u);
    EXPECT_EQ(curve.getKeyframes()[0].value, 1.0);
    EXPECT_EQ(CMTimeCompare(curve.getKeyframes()[0].time, frames(10)), 0);

    // Four keyframes: in fades from 0 at the first to the second moved to 15;
    // out fades to 0 at the last from the one before moved 15 before it.
    curve.setKeyframe(frames(0), 1.0);
    curve.setKeyframe(frames(200), 1.0);
    curve.setKeyframe(frames(300), 1.0);
    EXPECT_EQ(QVXSetCutawayFadeInOut(doc, frames(15), frames(15)), QVX_SUCCESS);
    const std::vector<QVKeyframe> keys = curve.getKeyframes();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].value, 0.0);
    // The second keyframe moves from 10 to 15, the length of the fade in. The third moves from 200
    // to 300 - 15 = 285, so the fade out ends on the last keyframe.
    EXPECT_EQ(CMTimeCompare(keys[1].time, frames(15)), 0);
    EXPECT_EQ(CMTimeCompare(keys[2].time, frames(285)), 0);
    EXPECT_EQ(keys[3].value, 0.0);
}

// The call takes no ID. Its arguments are the X and Y scale followed by the X and Y translation,
// all different here so that a mix-up would show.
TEST_F(QVXObjectsTest, BorderScaleAndTranslationOfEveryShape)
{
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(QVXSetBorderScaleAndTranslation(doc, 2.0, 3.0, 10.0, -5.0), QVX_SUCCESS);
    double x = 0, y = 0;
    shape->getTranslation(&x, &y, kCMTimeZero);
    EXPECT_EQ(x, 10.0);
    EXPECT_EQ(y, -5.0);
    EXPECT_EQ(shape->getScaleChannel().getX().getValueAsDouble(kCMTimeZero), 2.0);
    EXPECT_EQ(shape->getScaleChannel().getY().getValueAsDouble(kCMTimeZero), 3.0);
    QVXFxFilter found;
    // A name that matches no filter gives QVX_NOT_DONE, and the result holds a null filter.
    EXPECT_EQ(QVXFindFilter(doc, KWString("nothing"), &found), QVX_NOT_DONE);
    EXPECT_EQ(found.filter, nullptr);
}

TEST_F(QVXObjectsTest, AnObjectsTransformReadsBackThroughItsParts)
{
    ASSERT_NE(shape, nullptr);
    const std::uint32_t id = shape->getInstanceID();
    KWMatrix44Tmpl<double> m, withOptions;
    m.setIdentity();
    // Translation (10, -20), a turn of 0.3 about Z and scale 2.
    const double c = std::cos(0.3), s = std::sin(0.3);
    // Column-vector layout: the translation is in the last column and the scaled turn in the upper
    // left. The Z row and column stay as in the identity, so the scale of 2 applies to X and Y,
    // and Z keeps 1.
    m[0][0] = 2 * c;
    m[0][1] = -2 * s;
    m[1][0] = 2 * s;
    m[1][1] = 2 * c;
    m[0][3] = 10.0;
    m[1][3] = -20.0;
    // The call gets a copy, so m is still as built for the null-document check at the end.
    KWMatrix44Tmpl<double> asSet = m;
    ASSERT_EQ(QVXSetObjectTransform(doc, kCMTimeZero, id, asSet), QVX_SUCCESS);
    double x = 0, y = 0, z = 0;
    shape->getTranslation(&x, &y, &z, kCMTimeZero);
    EXPECT_NEAR(x, 10.0, 1e-9);
    EXPECT_NEAR(y, -20.0, 1e-9);
    EXPECT_NEAR(z, 0.0, 1e-9);
    KWMatrix44Tmpl<double> back;
    ASSERT_EQ(QVXGetObjectTransform(doc, kCMTimeZero, id, back), QVX_SUCCESS);
    ASSERT_EQ(QVXGetObjectTransform(doc, kCMTimeZero, 1ul, id, withOptions), QVX_SUCCESS);
    // Both forms must return the same matrix, so the elements are compared exactly, without a
    // tolerance.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(back[r][k], withOptions[r][k]) << "the short call passes options 1";
    // The scale drops out of the angle: the first column holds 2 cos 0.3 and 2 sin 0.3, whose
    // ratio gives 0.3 again, in radians.
    EXPECT_NEAR(shape->getRotationZ(kCMTimeZero), 0.3, 1e-9);
    EXPECT_NEAR(shape->getRotationX(kCMTimeZero), 0.0, 1e-9);
    // The transform read with the flattening has no depth: it does not
    // decompose, and setting it leaves the element alone.
    KWMatrix44Tmpl<double> flat = back;
    EXPECT_EQ(QVXSetObjectTransform(doc, kCMTimeZero, id, flat), QVX_NOT_DONE);
    // Translation and rotation are read once more to show that the refused call changed neither.
    shape->getTranslation(&x, &y, &z, kCMTimeZero);
    EXPECT_NEAR(x, 10.0, 1e-9);
    EXPECT_NEAR(shape->getRotationZ(kCMTimeZero), 0.3, 1e-9);

    EXPECT_EQ(QVXGetObjectTransform(doc, kCMTimeZero, 987654u, back), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetObjectTransform(nullptr, kCMTimeZero, id, m), QVX_INVALID_ARGUMENT);
}

TEST_F(QVXObjectsTest, TheActiveCameraTakesAQuaternionsAngles)
{
    ASSERT_NE(shape, nullptr);
    // About Y by 90 degrees.
    KWQuat<double> q(std::cos(M_PI / 4), 0.0, std::sin(M_PI / 4), 0.0);
    EXPECT_EQ(QVXSetCameraQuaternion(doc, kCMTimeZero, q), QVX_NOT_DONE) << "no camera";
    auto* camera = dynamic_cast<QVCamera*>(theApp->createSceneNode(qvChanRefClassID::kCamera, KWString("cam"), 0));
    ASSERT_NE(camera, nullptr);
    // The camera has to be in the scene before the call can find it; until then the answer is
    // QVX_NOT_DONE, as above.
    scene->addRootNode(camera);
    ASSERT_EQ(QVXSetCameraQuaternion(doc, frames(10), q), QVX_SUCCESS);
    // The rotation was set at frame 10 and is read at time zero, so it must hold there too. The
    // angles are in radians: 90 degrees is pi / 2.
    EXPECT_NEAR(camera->getRotationX(kCMTimeZero), 0.0, 1e-9);
    EXPECT_NEAR(camera->getRotationY(kCMTimeZero), M_PI / 2, 1e-9);
    EXPECT_NEAR(camera->getRotationZ(kCMTimeZero), 0.0, 1e-9);
    EXPECT_EQ(QVXSetCameraQuaternion(nullptr, kCMTimeZero, q), QVX_INVALID_ARGUMENT);
}

// Excluding and including are both repeatable: asking for the state the object already has
// succeeds and changes nothing.
TEST_F(QVXObjectsTest, ExcludingFromRendersKeepsOneEntry)
{
    ASSERT_NE(shape, nullptr);
    const std::uint32_t id = shape->getInstanceID();
    EXPECT_EQ(QVXDisableRenderingObject(doc, id, false), QVX_SUCCESS) << "not excluded: nothing to do";
    EXPECT_TRUE(scene->getUnrenderedElements().empty());
    EXPECT_EQ(QVXDisableRenderingObject(doc, id, true), QVX_SUCCESS);
    // The second request adds no further entry, so the single call with false below is enough to
    // render the shape again.
    EXPECT_EQ(QVXDisableRenderingObject(doc, id, true), QVX_SUCCESS);
    EXPECT_EQ(scene->getUnrenderedElements().size(), 1u);
    // The entry is the node itself, not its ID.
    EXPECT_EQ(scene->getUnrenderedElements().count(shape), 1u);
    EXPECT_EQ(QVXDisableRenderingObject(doc, id, false), QVX_SUCCESS);
    EXPECT_TRUE(scene->getUnrenderedElements().empty());
    EXPECT_EQ(QVXDisableRenderingObject(doc, 987654u, true), QVX_NOT_DONE);
    EXPECT_EQ(QVXDisableRenderingObject(nullptr, id, true), QVX_INVALID_ARGUMENT);
}

TEST_F(QVXObjectsTest, SeedsOfEveryBehaviourTakeTheHostsValue)
{
    ASSERT_NE(shape, nullptr);
    // A behaviour on the shape and one on the group, each with a seed right
    // inside its root; the shape's also has a hidden seed, a seed one folder
    // down and a plain unsigned channel, which keep their values.
    auto* onShape = new qvnodetest::TestBehavior("wander");
    auto* onGroup = new qvnodetest::TestBehavior("jitter");
    shape->addBehavior(onShape, nullptr);
    group->addBehavior(onGroup, nullptr);
    QVChannelFolder* root = onShape->getRootChannel();
    // Naming the parent folder in the constructor is what attaches a channel; there is no separate
    // call to add it. The numbers differ within one behaviour, while 900 is used again on the
    // other one, which has its own root.
    auto* seed = new QVChannelSeed(KWString("seed"), root, 900, 0);
    auto* hidden = new QVChannelSeed(KWString("hidden seed"), root, 901, kQVChannelFlagHidden);
    auto* folder = new QVChannelFolder(nullptr, KWString("inner"), root, 902, 0);
    auto* nested = new QVChannelSeed(KWString("inner seed"), folder, 903, 0);
    auto* plain = new QVChannelUint32(KWString("count"), root, 904, 0);
    auto* groupSeed = new QVChannelSeed(KWString("seed"), onGroup->getRootChannel(), 900, 0);
    // The casts give the list one element type. The starting value 5 differs from the new seed, so
    // an untouched channel can be told from a changed one.
    for (QVChannel* channel : {static_cast<QVChannel*>(seed), static_cast<QVChannel*>(hidden),
                               static_cast<QVChannel*>(nested), static_cast<QVChannel*>(plain),
                               static_cast<QVChannel*>(groupSeed)})
        channel->setValue(kCMTimeZero, 5.0);

    // The value fits in 32 unsigned bits but exceeds the signed limit of 2147483647; passed
    // through a signed integer it would come back as -294967296. A double holds it exactly, so the
    // checks below need no tolerance.
    EXPECT_EQ(QVXSetSeedValue(doc, 4000000000u), QVX_SUCCESS);
    EXPECT_EQ(seed->getValueAsDouble(kCMTimeZero), 4000000000.0);
    EXPECT_EQ(groupSeed->getValueAsDouble(kCMTimeZero), 4000000000.0);
    // These three keep 5 for different reasons: one is hidden, one sits in an inner folder, and
    // one is an unsigned channel but not a seed.
    EXPECT_EQ(hidden->getValueAsDouble(kCMTimeZero), 5.0);
    EXPECT_EQ(nested->getValueAsDouble(kCMTimeZero), 5.0);
    EXPECT_EQ(plain->getValueAsDouble(kCMTimeZero), 5.0);
    EXPECT_EQ(QVXSetSeedValue(nullptr, 1u), QVX_INVALID_ARGUMENT);
}

} // namespace qvxobjects_test
