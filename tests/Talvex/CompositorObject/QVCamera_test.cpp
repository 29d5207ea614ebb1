/*
 * Tests the camera node first through its own channels and then through QVSceneCamera, the adaptor
 * that finds the node by scene and instance ID and reads or writes those channels. Small scenes
 * supply the frame size, pixel aspect ratio and parent that the results depend on. Most tests set
 * channels, act on the node or adaptor, and read the result back from the other side. Keyframes
 * are written only while the scene's animate flag is on, so tests switch it on around the writes
 * that need it. The render graph tests build the scene through the camera into a group.
 */
#include "ChannelTableSupport.h"
#include "GeneratorTestKit.h"

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <kernwell/KWException.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVCoreGlobals.h>
#include <paramlink/QVCurveNode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
#include <typeinfo>

namespace {

// The timescale of 600 keeps whole seconds exact: at(1) is 600/600.
CMTime at(double s) { return CMTimeMakeWithSeconds(s, 600); }

// A 1920 by 1080 project with square pixels and a default camera at the root. The camera is handed
// to the scene and kept here as a plain pointer, so it is not deleted by the fixture.
struct CameraScene {
    CameraScene()
    {
        scene.getSettings().width = 1920;
        scene.getSettings().height = 1080;
        scene.getSettings().pixelAspectRatio = 1.0;
        camera = new QVCamera(nullptr, "Camera", 0);
        scene.addRootNodeBefore(camera, nullptr);
    }
    QVScene scene{nullptr};
    QVCamera* camera = nullptr;
};

// A scene that records the document notifications posted through it.
class RecordingScene : public QVScene {
public:
    RecordingScene() : QVScene(nullptr) {}
    // Notes the flags and then passes them on, so the scene still reacts as it would without the
    // recording.
    void postNotification(std::uint32_t flags) override
    {
        posted.push_back(flags);
        QVScene::postNotification(flags);
    }
    std::vector<std::uint32_t> posted;
};

// A transform node that is not a camera, for the assignment that has to fail.
class PlainNode : public QVTransformNode {
public:
    PlainNode() : QVTransformNode(nullptr, "Plain", 0) {}
};

/// A behaviour's share of a channel: adds a fixed amount to what it meets.
class OffsetNode : public QVCurveNode {
public:
    // The using-declaration below keeps the base class's other solveNode overloads visible, which
    // the override would otherwise hide.
    explicit OffsetNode(double amount) : _amount(amount) {}
    using QVCurveNode::solveNode;
    // Time and the second argument are ignored; only the incoming value counts. With an amount of
    // 0.25, an incoming 0.05 becomes 0.3.
    double solveNode(const CMTime&, double, double incoming) override { return incoming + _amount; }
    QVCurveNode* cloneNode() const override { return new OffsetNode(*this); }

private:
    double _amount;
};

/// A camera in a 3D group of its own.
struct ParentedCameraScene {
    // The group is made 3D and put in the scene before the camera goes into it. Both pixel aspect
    // ratios are set to 1 last, so that a position is stretched only in tests that change one of
    // them.
    ParentedCameraScene()
    {
        scene.getSettings().width = 1920;
        scene.getSettings().height = 1080;
        scene.getSettings().pixelAspectRatio = 1.0;
        parent = new QVGroup(nullptr, KWString("Group"), 0);
        parent->setDimensionType(QVGroup::kDimension3D, false);
        scene.addRootNodeBefore(parent, nullptr);
        camera = new QVCamera(nullptr, "Camera", 0);
        parent->addDescendantAfter(camera, nullptr);
        parent->setPixelAspectRatio(1);
        camera->setPixelAspectRatio(1);
    }
    QVScene scene{nullptr};
    QVGroup* parent = nullptr;
    QVCamera* camera = nullptr;
};

/// An adaptor whose camera space cannot be formed, as for a camera whose
/// local matrix has no inverse.
class UnplaceableSceneCamera : public QVSceneCamera {
public:
    using QVSceneCamera::QVSceneCamera;
    // Throws in place of answering a matrix, which drives the pivot rotation into its fallback.
    // Everything else still works on the real node.
    KWMatrix44Tmpl<double> worldToLocalMatrix() const override
    {
        throw KWException("singular camera local matrix");
    }
};

// The tolerance is absolute and applies to each component by itself, not to the distance between
// the points.
void expectNear(const KWVector3<double>& a, const KWVector3<double>& b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

TEST(QVCamera, ChannelTableMatchesTheFixture)
{
    std::vector<std::string> keys;
    // The fixture has to be read before the rows are asked for: it fills keys, and rows() takes
    // them to know what to list.
    const auto expected =
        channeltable::fixture(std::string(PLEXA_TEST_DATA_DIR "/Talvex/QVCamera-channels.txt"), &keys);
    QVCamera camera(nullptr, "Camera", 0);
    channeltable::expectTable(channeltable::rows(camera.getObjectFolder(), keys), expected);
}

// Changing a default changes what a new camera looks like, so the values are compared exactly. A
// failure prints the channel's ID, since the rows have no names.
TEST(QVCamera, ANewCameraHasItsDefaults)
{
    QVCamera camera(nullptr, "Camera", 0);
    const CMTime t = kCMTimeZero;
    struct Row { QVChannel* channel; double value; };
    const Row rows[] = {
        {&camera.getCameraTypeChannel(), 1},   {&camera.getAngleOfViewChannel(), 45},
        {&camera.getNearPlaneChannel(), 10},   {&camera.getFarPlaneChannel(), 10000},
        {&camera.getNearFadeChannel(), 10},    {&camera.getFarFadeChannel(), 100},
        {&camera.getApertureChannel(), 10},    {&camera.getDOFOffsetChannel(), 0},
        {&camera.getDOFNearChannel(), 0},      {&camera.getDOFFarChannel(), 0},
        {&camera.getDOFFarInfiniteChannel(), 0}, {&camera.getDOFFilterChannel(), 0},
        {&camera.getDOFFilterShapeChannel(), 0}, {&camera.getDOFFilterSidesChannel(), 3},
        {&camera.getDOFDepthModeChannel(), 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.channel->getValueAsDouble(t), r.value) << r.channel->getID();
    KWVector3<double> position;
    camera.getTranslation(&position, t);
    EXPECT_EQ(position.x, 0);
    EXPECT_EQ(position.y, 0);
    EXPECT_EQ(position.z, 0);
    // Both start disabled because the filter and the shape default to 0: the shape channel comes
    // on with filter 1, the sides with shape 1.
    EXPECT_FALSE(camera.getDOFFilterShapeChannel().isEnabled());
    EXPECT_FALSE(camera.getDOFFilterSidesChannel().isEnabled());
    EXPECT_TRUE(camera.getShearChannel().testFlag(0x2));
    EXPECT_FALSE(camera.getRootChannel()->testFlag(0x80000));
    EXPECT_DOUBLE_EQ(camera.getScaleChannel().getX().getMin(), 0.01);
    EXPECT_FALSE(camera.canHaveEffects());
    EXPECT_TRUE(camera.canBeExported());
    EXPECT_TRUE(camera.canIsolateInViewer());
    EXPECT_FALSE(camera.getSolo());
}

// The shape is set first, then the starting filter, then the filter change under test. In the row
// {1, 1, 0}, shape 1 enables the sides, filter 1 enables the shape channel, and going back to 0
// disables both.
TEST(QVCamera, DepthOfFieldFilterSwitchesItsShapeChannels)
{
    struct Row { int shape; int from; int to; bool shapeOn; bool sidesOn; };
    const Row rows[] = {
        {0, 0, 1, true, false},  // the shape channel comes on, sides only with shape 1
        {1, 0, 1, true, true},
        {1, 1, 0, false, false}, // back from 1: both off
        {0, 0, 2, false, false}, // neither value 1: nothing
        {1, 2, 0, false, true},  // sides came on with shape 1; the filter change touches nothing
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "shape " << r.shape << " filter " << r.from << " -> " << r.to);
        QVCamera camera(nullptr, "Camera", 0);
        camera.getDOFFilterShapeChannel().setValue(kCMTimeZero, r.shape);
        // For a starting value of 0 this repeats the default, so the filter switch does not act
        // yet.
        camera.getDOFFilterChannel().setValue(kCMTimeZero, r.from);
        // Makes sure the shape channel was on beforehand, so that finding it off afterwards is the
        // work of the change back from 1.
        if (r.from == 1) {
            EXPECT_TRUE(camera.getDOFFilterShapeChannel().isEnabled());
        }
        camera.getDOFFilterChannel().setValue(kCMTimeZero, r.to);
        EXPECT_EQ(camera.getDOFFilterShapeChannel().isEnabled(), r.shapeOn);
        EXPECT_EQ(camera.getDOFFilterSidesChannel().isEnabled(), r.sidesOn);
    }
}

// The sides follow the shape alone: the filter stays at 0 throughout, yet shape 1 enables them and
// shape 2 disables them again.
TEST(QVCamera, FilterShapeOneEnablesTheSides)
{
    QVCamera camera(nullptr, "Camera", 0);
    camera.getDOFFilterShapeChannel().setValue(kCMTimeZero, 1);
    EXPECT_TRUE(camera.getDOFFilterSidesChannel().isEnabled());
    camera.getDOFFilterShapeChannel().setValue(kCMTimeZero, 2);
    EXPECT_FALSE(camera.getDOFFilterSidesChannel().isEnabled());
}

// The depth-of-field switches tell the document once for a change that
// matters and not at all for an unchanged value or a filter change that
// involves neither value 1.
TEST(QVCamera, DepthOfFieldChangesThatMatterPostTheNotificationOnce)
{
    struct Row {
        const char* what;
        bool shapeChannel; // else the filter channel
        int from;
        int to;
        long posts;
    };
    const Row rows[] = {
        {"shape 0 -> 1", true, 0, 1, 1},  {"shape 1 -> 2", true, 1, 2, 1},  {"shape 2 -> 2", true, 2, 2, 0},
        {"filter 0 -> 1", false, 0, 1, 1}, {"filter 1 -> 0", false, 1, 0, 1}, {"filter 0 -> 2", false, 0, 2, 0},
        {"filter 2 -> 0", false, 2, 0, 0}, {"filter 1 -> 1", false, 1, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RecordingScene scene;
        auto* camera = new QVCamera(nullptr, "Camera", 0);
        scene.addRootNodeBefore(camera, nullptr);
        // The casts give both branches of the conditional one common type to bind the reference
        // to.
        QVChannel& channel = r.shapeChannel ? static_cast<QVChannel&>(camera->getDOFFilterShapeChannel())
                                            : static_cast<QVChannel&>(camera->getDOFFilterChannel());
        channel.setValue(kCMTimeZero, r.from);
        // Setting the starting value can post by itself, as 0 to 1 does on the way to the row
        // "shape 1 -> 2", so the record is emptied before the change that is counted.
        scene.posted.clear();
        channel.setValue(kCMTimeZero, r.to);
        // Counts entries equal to exactly 0x80000; notifications posted with other flags do not
        // disturb the result.
        EXPECT_EQ(std::count(scene.posted.begin(), scene.posted.end(), 0x80000u), r.posts);
        // The value is stored even in the rows where nothing is posted.
        EXPECT_EQ(channel.getValueAsInt(kCMTimeZero), r.to);
    }
    // Without a scene there is no document to tell; the switches still work.
    QVCamera alone(nullptr, "Camera", 0);
    alone.getDOFFilterChannel().setValue(kCMTimeZero, 1);
    EXPECT_TRUE(alone.getDOFFilterShapeChannel().isEnabled());
}

// A frame-model camera's position is where its frame lies, with the eye one focal distance further
// along z. A viewpoint camera's position is the eye itself. Changing the model therefore has to
// add the focal distance to z, and to the far plane so that it ends at the same depth.
TEST(QVCamera, ChangingTheModelKeepsTheView)
{
    CameraScene s;
    QVCamera& camera = *s.camera;
    camera.setTranslation(10, 20, 500, kCMTimeZero);
    // Recording is on so that the position write inside the model change would leave keyframes if
    // it did not suspend recording. With the flag off, the keyframe count below would prove
    // nothing.
    s.scene.getSettings().setAnimateFlag(true);
    KWPtr<QVSceneCamera> before = camera.cameraAtTime(kCMTimeZero);
    // Kept as a number before the change, because the adaptor reads the node's channels at each
    // call and would then answer for the new model.
    const double focal = before->getFocalDistance();
    ASSERT_GT(focal, 0);
    const double farBefore = camera.getFarPlaneChannel().getValueAsDouble(kCMTimeZero);

    camera.getCameraTypeChannel().setValue(kCMTimeZero, 0);

    KWVector3<double> p;
    camera.getTranslation(&p, kCMTimeZero);
    EXPECT_NEAR(p.x, 10, 1e-9);
    EXPECT_NEAR(p.y, 20, 1e-9);
    EXPECT_NEAR(p.z, 500 + focal, 1e-6); // the eye of the frame model
    EXPECT_NEAR(camera.getFarPlaneChannel().getValueAsDouble(kCMTimeZero), farBefore + focal, 1e-6);
    EXPECT_EQ(camera.getCameraTypeChannel().getValueAsInt(kCMTimeZero), 0);
    // Recording was off for the two writes and is back on.
    EXPECT_EQ(camera.getPositionChannel().getX().getNumberOfKeyframes(), 0u);
    EXPECT_TRUE(s.scene.getSettings().getAnimateFlag());
    s.scene.getSettings().setAnimateFlag(false);
}

TEST(QVCamera, AssignmentFromANonCameraFails)
{
    QVCamera camera(nullptr, "Camera", 0);
    PlainNode plain;
    // The cast to the base class selects the assignment that takes any scene node and checks the
    // real type at run time, answering a wrong one with std::bad_cast.
    EXPECT_THROW(camera = static_cast<const QVSceneNode&>(plain), std::bad_cast);
}

// The source values, 30 and 7, differ from the defaults 45 and 0, so a target left untouched would
// be noticed. Assignment goes through the base-class form again, this time with a real camera.
TEST(QVCamera, AssignmentAndCopyTakeTheChannels)
{
    QVCamera source(nullptr, "Camera", 0);
    source.getAngleOfViewChannel().setValue(kCMTimeZero, 30);
    source.getDOFNearChannel().setValue(kCMTimeZero, 7);
    QVCamera assigned(nullptr, "Other", 0);
    assigned = static_cast<const QVSceneNode&>(source);
    EXPECT_EQ(assigned.getAngleOfViewChannel().getValueAsDouble(kCMTimeZero), 30);
    EXPECT_EQ(assigned.getDOFNearChannel().getValueAsDouble(kCMTimeZero), 7);

    QVCamera copy(source, 0);
    EXPECT_EQ(copy.getAngleOfViewChannel().getValueAsDouble(kCMTimeZero), 30);
    EXPECT_EQ(copy.getDOFNearChannel().getValueAsDouble(kCMTimeZero), 7);
    // The copy's channels must hang in the copy's own folders. A pointer left on the source's
    // folder would still give the right values above, but would tie the copy to another object.
    EXPECT_EQ(copy.getDOFNearChannel().getParent(), &copy.getDOFFolder());
    EXPECT_EQ(copy.getObjectFolder().getChildWithID(QVCamera::kAngleOfViewID), &copy.getAngleOfViewChannel());
    std::vector<std::string> keys;
    // Read only for its keys here; the count then shows that the copy has a row for each of them.
    channeltable::fixture(std::string(PLEXA_TEST_DATA_DIR "/Talvex/QVCamera-channels.txt"), &keys);
    EXPECT_EQ(channeltable::rows(copy.getObjectFolder(), keys).size(), keys.size());
}

// The rectangle is centred on the origin: 1920 / 2 gives x = -960 and 1080 / 2 gives y = -540.
// Without a scene there is no frame size, and a width of 100 starting at -50 takes its place.
TEST(QVCamera, BoundsAreTheProjectFrame)
{
    CameraScene s;
    KWRect<double> r;
    s.camera->getBounds(r, QVRenderState());
    EXPECT_EQ(r.x, -960);
    EXPECT_EQ(r.y, -540);
    EXPECT_EQ(r.width, 1920);
    EXPECT_EQ(r.height, 1080);
    QVCamera alone(nullptr, "Camera", 0);
    alone.getBounds(r, QVRenderState());
    EXPECT_EQ(r.x, -50);
    EXPECT_EQ(r.width, 100);
}

TEST(QVCamera, A360ProjectGivesViewpointDefaults)
{
    CameraScene s;
    s.scene.getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    s.camera->adjustDefaultValuesFor360Projection();
    EXPECT_EQ(s.camera->getAngleOfViewChannel().getValueAsDouble(kCMTimeZero), 90);
    EXPECT_EQ(s.camera->getCameraTypeChannel().getValueAsInt(kCMTimeZero), 0);
    // The reset shows that 90 became the channel's default and is not just its present value.
    s.camera->getAngleOfViewChannel().reset();
    EXPECT_EQ(s.camera->getAngleOfViewChannel().getValueAsDouble(kCMTimeZero), 90);
}

// The frame camera at the origin looks at the frame from its eye; the
// viewpoint camera made for a 360 project is put at that eye, 960 in front of
// the 1920-wide frame at 90 degrees, and its far plane moves back by as much,
// so that it sees what the frame camera saw. Both are the new defaults.
TEST(QVCamera, A360ProjectMovesThePositionAndFarPlaneDefaultsToTheViewpoint)
{
    CameraScene s;
    s.scene.getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    s.camera->adjustDefaultValuesFor360Projection();
    QVChannelPosition3D& position = s.camera->getPositionChannel();
    QVChannel& farPlane = s.camera->getFarPlaneChannel();
    // The first pass checks what the adjustment left behind, then writes unrelated values and
    // resets the channels. The second pass therefore succeeds only if the defaults themselves
    // moved, not merely the current values.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as adjusted" : "after a reset to the defaults");
        EXPECT_NEAR(position.getX().getDefaultValue(), 0, 1e-9);
        EXPECT_NEAR(position.getY().getDefaultValue(), 0, 1e-9);
        EXPECT_NEAR(position.getZ().getDefaultValue(), 960, 1e-6);
        EXPECT_NEAR(farPlane.getDefaultValue(), 10000 + 960, 1e-6);
        KWVector3<double> p;
        s.camera->getTranslation(&p, kCMTimeZero);
        EXPECT_NEAR(p.z, 960, 1e-6);
        EXPECT_NEAR(farPlane.getValueAsDouble(kCMTimeZero), 10960, 1e-6);
        position.setValue(kCMTimeZero, 1, 2, 3);
        farPlane.setValue(kCMTimeZero, 500);
        position.reset();
        farPlane.reset();
    }

    // Outside a 360 project, and without a scene, nothing changes.
    CameraScene flat;
    // This scene is in no 360 mode and the next camera has no scene; both calls must return
    // quietly and leave the frame model (1), 45 degrees, z = 0 and the far plane at 10000.
    flat.camera->adjustDefaultValuesFor360Projection();
    QVCamera alone(nullptr, "Camera", 0);
    alone.adjustDefaultValuesFor360Projection();
    for (QVCamera* camera : {flat.camera, &alone}) {
        EXPECT_EQ(camera->getAngleOfViewChannel().getDefaultValue(), 45);
        EXPECT_EQ(camera->getCameraTypeChannel().getDefaultValue(), 1);
        EXPECT_EQ(camera->getPositionChannel().getZ().getDefaultValue(), 0);
        EXPECT_EQ(camera->getFarPlaneChannel().getDefaultValue(), 10000);
    }
}

// --- The renderer adaptor -------------------------------------------------------------------------------

TEST(QVSceneCamera, PinnedAdaptorsKeepTheirTime)
{
    CameraScene s;
    s.scene.getSettings().setAnimateFlag(true);
    s.camera->getAngleOfViewChannel().setValue(at(0), 30);
    s.camera->getAngleOfViewChannel().setValue(at(1), 60);
    s.scene.getSettings().setAnimateFlag(false);
    ASSERT_EQ(s.camera->getAngleOfViewChannel().getNumberOfKeyframes(), 2u);
    KWPtr<QVSceneCamera> pinned = s.camera->cameraAtTime(at(0));
    // Built from the scene and an instance ID, not from a node pointer, so the node is looked up
    // through the scene.
    QVSceneCamera following(&s.scene, s.camera->getInstanceID());
    s.scene.setCurrentTime(at(1));
    EXPECT_NEAR(pinned->getAngleOfView(), 30, 1e-9);
    EXPECT_NEAR(following.getAngleOfView(), 60, 1e-9);
    following.setTime(at(0)); // does not pin by itself
    EXPECT_NEAR(following.getAngleOfView(), 60, 1e-9);
    // The time given to setTime takes effect only now that the adaptor stops using the scene's
    // current time, so both calls are needed to pin it.
    following.setCurrentTime(false);
    EXPECT_NEAR(following.getAngleOfView(), 30, 1e-9);
    EXPECT_TRUE(following.isValid());
}

// No node has this ID, so reads answer fixed values instead of failing. Many of them equal a new
// camera's defaults, such as 45 degrees and planes at 10 and 10000.
TEST(QVSceneCamera, FallbacksWithoutTheNode)
{
    QVScene scene(nullptr);
    QVSceneCamera adaptor(&scene, 12345);
    EXPECT_FALSE(adaptor.isValid());
    EXPECT_EQ(adaptor.getAngleOfView(), 45);
    EXPECT_EQ(adaptor.getNearPlane(), 10);
    EXPECT_EQ(adaptor.getNearPlaneFade(), 10);
    EXPECT_EQ(adaptor.getFarPlane(), 10000);
    EXPECT_EQ(adaptor.getFarPlaneFade(), 100);
    EXPECT_EQ(adaptor.getCameraModel(), kCameraModelFrame);
    EXPECT_EQ(adaptor.getAperture(), 10);
    EXPECT_EQ(adaptor.getScale(), 1);
    EXPECT_TRUE(adaptor.getFarCrop());
    EXPECT_EQ(adaptor.getDOFFilterSides(), 0);
    EXPECT_FALSE(adaptor.getDOFFarInfinite());
    // Starts away from zero so that the adaptor has to write the result, not leave the argument
    // alone.
    KWVector3<double> t(1, 2, 3);
    adaptor.getTranslation(&t);
    EXPECT_EQ(t.z, 0);
    adaptor.setAngleOfView(10); // ignored
    EXPECT_EQ(adaptor.getAngleOfView(), 45);
    // An instance ID of 0 and a null scene are both accepted by the constructor and give an
    // invalid adaptor.
    EXPECT_FALSE(QVSceneCamera(&scene, 0).isValid());
    EXPECT_FALSE(QVSceneCamera(nullptr, 1).isValid());
}

TEST(QVSceneCamera, ScaleFarCropAndModel)
{
    CameraScene s;
    QVSceneCamera adaptor(&s.scene, s.camera->getInstanceID());
    adaptor.setScale(2);
    EXPECT_EQ(s.camera->getScaleChannel().getX().getValueAsDouble(kCMTimeZero), 2);
    EXPECT_EQ(s.camera->getScaleChannel().getY().getValueAsDouble(kCMTimeZero), 2);
    EXPECT_EQ(adaptor.getScale(), 2);
    // The three axes now differ, and the adaptor's single scale answers 3, not the 1 that X and Y
    // hold.
    s.camera->setScale(1, 1, 3, kCMTimeZero);
    EXPECT_EQ(adaptor.getScale(), 3);

    // The limit itself counts as uncropped: 250000 switches the far crop off, and 249999 switches
    // it back on.
    s.camera->getFarPlaneChannel().setValue(kCMTimeZero, 250000);
    EXPECT_FALSE(adaptor.getFarCrop());
    s.camera->getFarPlaneChannel().setValue(kCMTimeZero, 249999);
    EXPECT_TRUE(adaptor.getFarCrop());

    // With recording on, even writing the same model again would add a keyframe, so a count of 0
    // shows that the adaptor skipped the write.
    s.scene.getSettings().setAnimateFlag(true);
    adaptor.setCameraModel(kCameraModelFrame); // the current model: no write, no key
    EXPECT_EQ(s.camera->getCameraTypeChannel().getNumberOfKeyframes(), 0u);
    s.scene.getSettings().setAnimateFlag(false);

    EXPECT_EQ(adaptor.getRotationOrder(), kRotationOrderZYX);
    EXPECT_TRUE(adaptor.getCrop());
    EXPECT_FALSE(adaptor.getApplyDOF());
    // The render switches depth of field on for the adaptor it renders
    // through; a new adaptor starts with it off.
    adaptor.setApplyDOF(true);
    EXPECT_TRUE(adaptor.getApplyDOF());
    EXPECT_FALSE(QVSceneCamera(&s.scene, s.camera->getInstanceID()).getApplyDOF());
    adaptor.setApplyDOF(false);
    EXPECT_FALSE(adaptor.getApplyDOF());
    EXPECT_EQ(adaptor.getFilmback().x, 1920);
    // Written and read back in both directions, since false alone would equal the default.
    adaptor.setDOFFarInfinite(true);
    EXPECT_TRUE(adaptor.getDOFFarInfinite());
    adaptor.setDOFFarInfinite(false);
    EXPECT_FALSE(adaptor.getDOFFarInfinite());
}

// The angles become a quaternion and are turned back into angles. The channels are zeroed in
// between, so the values read at the end can only come from the quaternion.
TEST(QVSceneCamera, RotationRoundTripsThroughTheChannels)
{
    CameraScene s;
    QVSceneCamera adaptor(&s.scene, s.camera->getInstanceID());
    const KWVector3<double> angles(0.3, -0.2, 0.5);
    adaptor.setEulerRotation(angles);
    KWQuat<double> q;
    adaptor.getRotation(&q);
    s.camera->setRotation(0, 0, 0, kCMTimeZero);
    adaptor.setRotation(q);
    EXPECT_NEAR(s.camera->getRotationX(kCMTimeZero), 0.3, 1e-9);
    EXPECT_NEAR(s.camera->getRotationY(kCMTimeZero), -0.2, 1e-9);
    EXPECT_NEAR(s.camera->getRotationZ(kCMTimeZero), 0.5, 1e-9);
}

// However much the scene contains, the requester's group gains a single child, and that child
// carries the camera's instance ID as its first element ID.
TEST(QVCamera, AsAnImageItAddsTheSceneSeenThroughItAsOneFlatGroupOfItsOwn)
{
    CameraScene s;
    KWPtr<VxGroup> root(new VxGroup());
    VxGraphBuilder builder(root, VxAASettings());
    QVRenderParams params;
    params.setTime(at(1));
    QVRenderGraphState state;
    s.camera->buildRenderGraph(params, builder, state);
    ASSERT_EQ(root->numChildren(), 1);
    auto* group = dynamic_cast<VxGroup*>(root->child(0).get());
    ASSERT_NE(group, nullptr) << "the scene's render graph";
    EXPECT_EQ(group->elementID[0], s.camera->getInstanceID());

    // Without a scene there is no render graph to add.
    QVCamera alone(nullptr, "Camera", 0);
    // The builder and parameters are the ones that worked just before, so the exception comes from
    // the camera having no scene.
    EXPECT_THROW(alone.buildRenderGraph(params, builder, state), KWNullPointerException);
}

TEST(QVSceneCamera, RotationWritesLeaveTheBehavioursShareOnTop)
{
    // A behaviour adds 0.25 to X and -0.1 to Z: the camera shows the angles
    // asked for, and the channels keep the angles less those shares.
    CameraScene s;
    QVChannelRotation3D& rotation = s.camera->getRotationChannel();
    rotation.getX().appendCurveProcessingNode(new OffsetNode(0.25));
    rotation.getZ().appendCurveProcessingNode(new OffsetNode(-0.1));
    QVSceneCamera adaptor(&s.scene, s.camera->getInstanceID());

    adaptor.setEulerRotation(KWVector3<double>(0.3, -0.2, 0.5));
    // getCurveValue reads the channel without the added nodes, getRotationX with them. X keeps 0.3
    // - 0.25 = 0.05 and Z keeps 0.5 + 0.1 = 0.6; Y has no added node, so it keeps the full -0.2.
    EXPECT_NEAR(rotation.getX().getCurveValue(kCMTimeZero), 0.05, 1e-12);
    EXPECT_NEAR(rotation.getY().getCurveValue(kCMTimeZero), -0.2, 1e-12);
    EXPECT_NEAR(rotation.getZ().getCurveValue(kCMTimeZero), 0.6, 1e-12);
    EXPECT_NEAR(s.camera->getRotationX(kCMTimeZero), 0.3, 1e-12);
    EXPECT_NEAR(s.camera->getRotationZ(kCMTimeZero), 0.5, 1e-12);

    // The quaternion form: what getRotation answered comes back as the
    // same shown angles, whatever the channels held before.
    KWQuat<double> q;
    adaptor.getRotation(&q);
    // Other angles are put in first, so that the quaternion write has to replace all three
    // channels.
    s.camera->setRotation(1, 1, 1, kCMTimeZero);
    adaptor.setRotation(q);
    EXPECT_NEAR(s.camera->getRotationX(kCMTimeZero), 0.3, 1e-9);
    EXPECT_NEAR(s.camera->getRotationY(kCMTimeZero), -0.2, 1e-9);
    EXPECT_NEAR(s.camera->getRotationZ(kCMTimeZero), 0.5, 1e-9);
    EXPECT_NEAR(rotation.getX().getCurveValue(kCMTimeZero), 0.05, 1e-9);
    EXPECT_NEAR(rotation.getZ().getCurveValue(kCMTimeZero), 0.6, 1e-9);
}

TEST(QVSceneCamera, TurningAboutAPivotKeepsThePivotInPlace)
{
    // Under no parent and under a parent that is moved and turned, the
    // pivot has the same place in the camera's space before and after.
    const KWVector3<double> pivot(20, -30, 40);
    const KWVector3<double> angles(0.3, -0.5, 0.25);
    for (const bool parented : {false, true}) {
        SCOPED_TRACE(parented ? "under a moved and turned parent" : "at the root");
        ParentedCameraScene s;
        if (parented) {
            // With the parent turned, a move worked out in the scene's axes would be wrong in the
            // camera's translation channels; it has to be expressed in the parent's space.
            s.parent->setTranslation(30, -20, 10, kCMTimeZero);
            s.parent->setRotation(0, 0.4, 0, kCMTimeZero);
        }
        s.camera->setTranslation(100, 50, -800, kCMTimeZero);
        s.camera->setRotation(0.1, 0.2, 0, kCMTimeZero);
        QVSceneCamera adaptor(&s.scene, s.camera->getInstanceID());
        // The pivot as the camera sees it before turning. The same transform is taken again
        // afterwards, and equal results mean that the pivot kept its place in the view.
        const KWVector3<double> before = adaptor.worldToLocalMatrix().transform(pivot);

        adaptor.setEulerRotation(angles, pivot);
        expectNear(adaptor.getEulerRotation(), angles, 1e-12);
        // Looser than the check on the angles, because this result passes through matrix products
        // and an inverse with coordinates in the hundreds.
        expectNear(adaptor.worldToLocalMatrix().transform(pivot), before, 1e-7);
        KWVector3<double> t;
        s.camera->getTranslation(&t, kCMTimeZero);
        EXPECT_GT(std::abs(t.x - 100) + std::abs(t.y - 50) + std::abs(t.z + 800), 1.0) << "the camera moved";
    }
}

TEST(QVSceneCamera, TurningAboutAPivotOutsideTheCameraSpaceStillMovesByThePivot)
{
    // The camera space cannot be formed: the angles are applied, the pivot
    // counts as moved to the origin and the parent transform, not inverted
    // (a scale of 2 here), carries the pivot into the translation.
    ParentedCameraScene s;
    s.parent->setTranslation(500, 600, 700, kCMTimeZero);
    s.parent->setScale(2, 2, 2, kCMTimeZero);
    s.camera->setTranslation(100, 50, -800, kCMTimeZero);
    UnplaceableSceneCamera adaptor(&s.scene, s.camera->getInstanceID());
    adaptor.setEulerRotation(KWVector3<double>(0.3, -0.5, 0.25), KWVector3<double>(20, -30, 40));
    expectNear(adaptor.getEulerRotation(), KWVector3<double>(0.3, -0.5, 0.25), 1e-12);
    KWVector3<double> t;
    s.camera->getTranslation(&t, kCMTimeZero);
    // The pivot (20, -30, 40) times the parent's scale of 2 is (40, -60, 80), added to (100, 50,
    // -800). The parent's own translation of (500, 600, 700) has no part in it, so the pivot is
    // carried as an offset, not as a point.
    expectNear(t, KWVector3<double>(140, -10, -720), 1e-9);
}

// Reading multiplies x by the parent's ratio, 100 * 2 = 200, and writing divides by it, 300 / 2 =
// 150. The two must stay inverse to each other, or reading a position and writing it back would
// shift the camera. Y and z pass through unchanged.
TEST(QVSceneCamera, APositionIsStretchedByTheParentsPixelAspectRatio)
{
    ParentedCameraScene s;
    s.parent->setPixelAspectRatio(2);
    s.camera->setTranslation(100, 5, -300, kCMTimeZero);
    QVSceneCamera adaptor(&s.scene, s.camera->getInstanceID());
    KWVector3<double> t;
    adaptor.getTranslation(&t);
    expectNear(t, KWVector3<double>(200, 5, -300), 1e-12);

    // Writes back what was just read, which has to leave the channel at 100.
    adaptor.setTranslation(KWVector3<double>(200, 5, -300));
    s.camera->getTranslation(&t, kCMTimeZero);
    expectNear(t, KWVector3<double>(100, 5, -300), 1e-12);
    adaptor.setTranslation(KWVector3<double>(300, 7, -250));
    s.camera->getTranslation(&t, kCMTimeZero);
    expectNear(t, KWVector3<double>(150, 7, -250), 1e-12);

    // At the root the scene's pixel aspect ratio stretches instead.
    CameraScene root;
    root.scene.getSettings().pixelAspectRatio = 0.9;
    root.camera->setTranslation(100, 0, 0, kCMTimeZero);
    QVSceneCamera rootAdaptor(&root.scene, root.camera->getInstanceID());
    rootAdaptor.getTranslation(&t);
    EXPECT_NEAR(t.x, 90, 1e-9);
}

TEST(QVSceneCamera, TheParentTransformIsTheParentsMatrixOverTheCamerasOwnAspect)
{
    ParentedCameraScene s;
    s.parent->setTranslation(30, -20, 10, kCMTimeZero);
    s.parent->setScale(2, 3, 4, kCMTimeZero);
    QVSceneCamera adaptor(&s.scene, s.camera->getInstanceID());
    KWMatrix44Tmpl<double> expected;
    s.parent->getTransformMatrix(&expected, QVRenderState(kCMTimeZero));
    // Exact equality holds because the camera's own ratio is 1 here and so leaves the parent's
    // matrix as it is.
    EXPECT_EQ(adaptor.getParentTransform(), expected);

    // A camera of pixel aspect ratio 2 takes half of the first column.
    s.camera->setPixelAspectRatio(2);
    const KWMatrix44Tmpl<double> halved = adaptor.getParentTransform();
    for (int r = 0; r < 4; ++r) {
        // Only the x column is divided by the camera's ratio; the translation in column 3 stays
        // whole.
        EXPECT_DOUBLE_EQ(halved(r, 0), expected(r, 0) * 0.5) << "row " << r;
        EXPECT_DOUBLE_EQ(halved(r, 3), expected(r, 3)) << "row " << r;
    }

    // At the root: the identity.
    CameraScene root;
    EXPECT_EQ(QVSceneCamera(&root.scene, root.camera->getInstanceID()).getParentTransform(), KWMatrix44Tmpl<double>());
}

// Euler reads ignore the pinned time and the quaternion read honours it, so on an animated camera
// the two can describe different moments. Code that combines them has to allow for this.
TEST(QVSceneCamera, EulerAnglesAreReadAtTheScenesCurrentTimeEvenWhenPinned)
{
    CameraScene s;
    s.scene.getSettings().setAnimateFlag(true);
    s.camera->setRotation(0.1, 0.2, 0.3, at(0));
    s.camera->setRotation(0.4, 0.5, 0.6, at(1));
    s.scene.getSettings().setAnimateFlag(false);
    KWPtr<QVSceneCamera> pinned = s.camera->cameraAtTime(at(0));
    // Moves the scene to the second set of angles while the adaptor stays pinned to the first.
    s.scene.setCurrentTime(at(1));
    expectNear(pinned->getEulerRotation(), KWVector3<double>(0.4, 0.5, 0.6), 1e-9);
    KWQuat<double> q;
    pinned->getRotation(&q); // the pinned time for every other read
    EXPECT_NEAR(q.w, s.camera->getRotationChannel().getValueAsQuatd(at(0)).w, 1e-12);
}

namespace {

// A generator that notes the pixel aspect ratio of the render state the
// scene is built with.
class AspectProbe : public QVImageGenerator {
public:
    AspectProbe() : QVImageGenerator(gentest::factoryOf(gentest::kImageGeneratorClass), KWString("Probe"), 0) {}
    // Adds nothing to the graph; it only notes the ratio. One entry is made per build, so the
    // length of the list also tells how often the scene was built.
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder&, QVRenderGraphState&) override
    {
        seen.push_back(params.getRenderState().getPixelAspectRatio());
    }
    std::vector<double> seen;
};

} // namespace

// The scene seen through the camera is built at the scene's own pixel aspect
// ratio, whatever the requester's render state says; the requester's
// parameters are left as they were.
TEST(QVCamera, AsAnImageTheSceneIsBuiltAtItsOwnPixelAspectRatio)
{
    CameraScene s;
    s.scene.getSettings().pixelAspectRatio = 2.0;
    s.scene.getSettings().frameRate = 30;
    s.scene.getSettings().duration = 300;
    auto* probe = new AspectProbe();
    s.scene.addRootNodeBefore(probe, nullptr);
    // The extent covers time zero, the time at which the scene is rendered below, so the probe is
    // active and gets asked.
    probe->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)));
    // Two of the requester's ratios differ from the scene's 2.0 and one equals it; the probe has
    // to see 2.0 in all three passes.
    for (double requester : {1.0, 0.9, 2.0}) {
        SCOPED_TRACE(testing::Message() << "requester's ratio " << requester);
        KWPtr<VxGroup> root(new VxGroup());
        VxGraphBuilder builder(root, VxAASettings());
        QVRenderParams params;
        params.setTime(kCMTimeZero);
        params.getRenderState().setPixelAspectRatio(requester);
        params.clearHashes();
        QVRenderGraphState state;
        // Emptied for each pass, so that the expected size of 1 counts this build alone.
        probe->seen.clear();
        s.camera->buildRenderGraph(params, builder, state);
        ASSERT_EQ(probe->seen.size(), 1u) << "the scene's element is built once";
        EXPECT_EQ(probe->seen[0], 2.0);
        // The scene's ratio must not be written into the requester's own state, which the caller
        // goes on using after this call.
        EXPECT_EQ(params.getRenderState().getPixelAspectRatio(), requester);
    }
}
