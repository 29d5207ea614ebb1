// The motion-path behaviour's canvas control: the behaviour's channels, the
// offset its path sits at, the outline's samples and the notifications that
// re-dirty the path.

#include "../../Behaviors/PathBehaviorTestKit.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Viewer/OnScreenControls/QVMotionPathOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <paramlink/QVChannelPosition3D.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace qvmotionpathosc_test {
namespace {

using pathbehaviortest::frames;

// Builds a 1920 x 1080 scene holding one image element at (30, 40), attaches a motion path
// behaviour to it from frame 15, and puts the canvas control on that behaviour through an object
// delegate. The tests write the behaviour's channels, then either ask the control directly or mark
// it dirty, call update() and read pathPoints(). Recorded channel modifications stay pending until
// a test calls processNotifications(), which is what lets the notification test decide what the
// control sees as modified.
class MotionPathOSCTest : public pathbehaviortest::BehaviorFixture {
protected:
    MotionPathOSCTest()
    {
        // A document that records modified channels, delivering only when told.
        document = std::make_unique<QVDocument>(true);
        document->getNotificationManager()->setIsProcessingAutomatically(false);
        // Whatever is already recorded is delivered here, ahead of the edits to the scene settings
        // below and in SetUp.
        document->getNotificationManager()->processNotifications();
        scene().getSettings().width = 1920;
        scene().getSettings().height = 1080;
        scene().getSettings().setFrameRate(30, false);
        scene().getSettings().pixelAspectRatio = 1.0;
    }
    void SetUp() override
    {
        element = make<QVElement>("QVImageElement_Factory", "Moved");
        scene().addRootNode(element);
        // X and Y differ and neither is zero, so an owner offset that dropped or swapped a
        // component would not match the (30, 40, 0) expected later.
        element->getPositionChannel().getX().setValue(kCMTimeZero, 30.0);
        element->getPositionChannel().getY().setValue(kCMTimeZero, 40.0);
        path = makeBehavior<QVMotionPathBehavior>("QVMotionPathBehavior_Factory");
        attach(element, path, 15, 60);
        // The delegate starts on the behaviour's root channel and must exist first, because the
        // control takes it as a raw pointer. Constructing the control then moves it to the
        // position channel.
        delegate = std::make_unique<QVOSCObjectDelegate>(path->getRootChannel(), nullptr, nullptr);
        osc = std::make_unique<QVMotionPathOSC>(nullptr, nullptr, delegate.get(), path->getRootChannel());
    }
    void TearDown() override
    {
        // The control goes before the delegate it points to, and both go while the document, whose
        // notification manager lists the control as an observer, still exists.
        osc.reset();
        delegate.reset();
    }

    /// Whether a pass with flags dirtied the path (cleared first).
    bool dirtiedBy(std::uint32_t flags)
    {
        // Without this a mark left by an earlier pass would be read as the effect of these flags.
        osc->setDirty(false);
        // Called directly instead of through the manager, so the test picks the bits itself, while
        // anything willModifyChannel() has recorded is still pending.
        osc->notify(flags);
        return osc->isDirty();
    }

    QVElement* element = nullptr;
    QVMotionPathBehavior* path = nullptr;
    // Declared before osc, so that even implicit destruction, which runs in reverse order, removes
    // the control first.
    std::unique_ptr<QVOSCObjectDelegate> delegate;
    std::unique_ptr<QVMotionPathOSC> osc;
};

} // namespace

TEST_F(MotionPathOSCTest, TheControlEditsTheBehavioursPositionAndObservesItsDocument)
{
    EXPECT_EQ(delegate->getChannel(), path->getPositionChannel()) << "re-targeted at its making";
    EXPECT_EQ(osc->getPosition(), path->getPositionChannel());
    EXPECT_EQ(osc->behavior(), path);
    EXPECT_TRUE(osc->isObserving());
    // The cast selects the observer base of the control, whose address may differ from that of the
    // whole object. The lookup goes by that pointer.
    EXPECT_TRUE(document->getNotificationManager()->hasObjCObserver(
        static_cast<QVNotificationManager::QVInterfaceObserver*>(osc.get())));
    // Both sides are held as QVChannelBase pointers, so channels of different classes fit in one
    // table and are compared by identity.
    struct Row {
        QVChannelBase* got;
        QVChannelBase* want;
    } rows[] = {
        {osc->getEndPointChan(), &path->getWaveEndChannel()},
        {osc->getGeometryChan(), &path->getShapeRefChannel()},
        {osc->getOffsetChan(), &path->getOffsetChannel()},
        {osc->getRadiusChan(), &path->getCircleRadiusChannel()},
        {osc->getRectSizeChan(), &path->getRectSizeChannel()},
        {osc->getWaveAmplitudeChan(), &path->getWaveAmplitudeChannel()},
        {osc->getWaveFrequencyChan(), &path->getWaveFrequencyChannel()},
        {osc->getWavePhaseChan(), &path->getWavePhaseChannel()},
        {osc->getWaveDampingChan(), &path->getWaveDampingChannel()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.got, row.want);
    // The scene node is the element the behaviour sits on, whereas the object manipulator is the
    // behaviour itself.
    EXPECT_EQ(osc->getSceneNode(), element);
    EXPECT_EQ(osc->getAssociatedSceneNode(), element);
    EXPECT_EQ(osc->getObjectManipulator(), path);
    // CMTimeCompare treats equal instants with different timescales as equal, which comparing the
    // fields would not.
    EXPECT_EQ(CMTimeCompare(osc->getTimeOffset(), frames(15)), 0);

    // Gone: no longer an observer.
    auto* observer = static_cast<QVNotificationManager::QVInterfaceObserver*>(osc.get());
    osc.reset();
    EXPECT_FALSE(document->getNotificationManager()->hasObjCObserver(observer));

    // Without a motion path behaviour every channel is none.
    QVOSCObjectDelegate plain(element->getRootChannel(), nullptr, nullptr);
    // The element's root channel leads to a node and not to a motion path behaviour, so the
    // getters have to answer null, 0 or false.
    QVMotionPathOSC other(nullptr, nullptr, &plain, element->getRootChannel());
    EXPECT_EQ(other.getPosition(), nullptr);
    EXPECT_EQ(other.getRadiusChan(), nullptr);
    EXPECT_EQ(other.getShape(), 0);
    EXPECT_FALSE(other.transformPath());
}

TEST_F(MotionPathOSCTest, TheOwnerOffsetFollowsTheCurveOrTheNodeByShapeAndSpeed)
{
    struct Case {
        std::uint32_t shape;
        bool transform;
        std::int32_t speed;
        KWVector3<double> want;
    } cases[] = {
        // Outline with the transform switch on: none.
        {QVMotionPathBehavior::kShapeOutline, true, 0, {0, 0, 0}},
        // A geometric shape follows the curve below the path: the element's own position.
        {QVMotionPathBehavior::kShapeEllipse, false, 0, {30, 40, 0}},
        {QVMotionPathBehavior::kShapeWave, false, 0, {30, 40, 0}},
    };
    // Each row writes shape, transform switch and speed, so no row depends on what the previous
    // one left behind.
    for (const Case& c : cases) {
        path->getPathShapeChannel().setValue(kCMTimeZero, c.shape);
        path->getTransformChannel().setValue(kCMTimeZero, c.transform ? 1.0 : 0.0);
        path->getSpeedChannel().setValue(kCMTimeZero, c.speed);
        const KWVector3<double> got = osc->calculateOwnerOffset();
        EXPECT_NEAR(got.x, c.want.x, 1e-9) << c.shape;
        EXPECT_NEAR(got.y, c.want.y, 1e-9) << c.shape;
        EXPECT_NEAR(got.z, c.want.z, 1e-9) << c.shape;
    }
    // A closed spline at a speed other than custom: the node's translation
    // at the behaviour's start, where the path has moved it.
    path->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeClosedSpline);
    // The transform switch is still 0 here, as the last row of the table set it.
    path->getSpeedChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kSpeedConstant);
    double x = 0, y = 0, z = 0;
    element->getTranslation(&x, &y, &z, frames(15));
    const KWVector3<double> got = osc->calculateOwnerOffset();
    EXPECT_NEAR(got.x, x, 1e-9);
    EXPECT_NEAR(got.y, y, 1e-9);
}

TEST_F(MotionPathOSCTest, AnOutlinesSamplesCountOneMoreWhenClosed)
{
    auto* shape = make<QVRotoshape>("QVRotoshape_Factory", "Outline");
    scene().addRootNode(shape);
    // The vertices are (-100, -50), (100, -50), (-100, 50) and (100, 50) in that order, so the
    // closed outline crosses itself. That does no harm here, since the test looks at sample counts
    // and not at the form.
    for (std::size_t i = 0; i < 4; ++i)
        shape->addVertex(i, i % 2 ? 100.0 : -100.0, i < 2 ? -50.0 : 50.0);
    path->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeOutline);
    std::vector<double> xs, ys, zs, ts;
    EXPECT_EQ(osc->getShapeSamples(xs, ys, zs, ts), 0) << "no shape referenced";
    path->getShapeRefChannel().setNode(shape);
    // The closed case comes last on purpose: the checks after the loop need the shape closed and
    // xs holding the samples of the closed outline.
    for (bool closed : {false, true}) {
        shape->getClosedChannel().setValue(kCMTimeZero, closed ? 1.0 : 0.0);
        xs.clear(), ys.clear();
        const int n = osc->getShapeSamples(xs, ys, zs, ts);
        ASSERT_GT(xs.size(), 1u);
        EXPECT_EQ(ys.size(), xs.size());
        // The returned count includes the return to the start, which the arrays do not store. If
        // the arrays hold 40 samples, an open outline answers 40 and a closed one 41.
        EXPECT_EQ(n, static_cast<int>(xs.size()) + (closed ? 1 : 0)) << closed;
    }
    // The kit's path is those samples, moved by the behaviour's initial translation.
    osc->setDirty(true);
    osc->update();
    // Like the sample arrays, the stored path leaves out the repeated first point. Closure is
    // reported by isPathClosed() instead.
    EXPECT_EQ(osc->pathPoints().size(), xs.size());
    EXPECT_TRUE(osc->isPathClosed());
}

TEST_F(MotionPathOSCTest, ThePathIsDrawnFromTheBehavioursOwnValues)
{
    // Results come back through references because ASSERT_ macros need a function returning void.
    // If the path is empty, the lambda returns early and both outputs keep their former values.
    auto extent = [&](double& width, double& height) {
        // Forces the rebuild, so the measurement does not depend on a notification having reported
        // the channel edits.
        osc->setDirty(true);
        osc->update();
        const auto& points = osc->pathPoints();
        ASSERT_FALSE(points.empty());
        // Starting from the first point, and not from zero, keeps the box right for a path lying
        // wholly to one side of the origin.
        double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
        for (const KWVector3<double>& p : points) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        width = x1 - x0, height = y1 - y0;
    };
    double w = 0, h = 0;
    // The default open path: a line of 1536 pixels.
    extent(w, h);
    EXPECT_NEAR(w, 1536, 1e-6);
    EXPECT_NEAR(h, 0, 1e-6);
    EXPECT_FALSE(osc->isPathClosed());
    // An ellipse of the circle radius, a rectangle of the rectangle size.
    path->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeEllipse);
    // Radii reach from the centre, so 120 and 80 give a box of 240 by 160. The rectangle below
    // takes full sizes, and 300 by 100 comes out unchanged.
    path->getCircleRadiusChannel().setValue(kCMTimeZero, 120, 80);
    extent(w, h);
    EXPECT_NEAR(w, 240, 1e-6);
    EXPECT_NEAR(h, 160, 1e-6);
    EXPECT_TRUE(osc->isPathClosed());
    path->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeRectangle);
    path->getRectSizeChannel().setValue(kCMTimeZero, 300, 100);
    extent(w, h);
    EXPECT_NEAR(w, 300, 1e-6);
    EXPECT_NEAR(h, 100, 1e-6);
}

TEST_F(MotionPathOSCTest, NotificationsDirtyThePathOnlyForWhatItDraws)
{
    QVNotificationManager* manager = document->getNotificationManager();
    manager->processNotifications(); // the set-up's edits delivered
    EXPECT_FALSE(dirtiedBy(0x1));
    // This bit and 0x1000 dirty the path with no modification recorded, whereas 0x4 and 0x8 do so
    // only when a channel the path depends on was modified.
    EXPECT_TRUE(dirtiedBy(0x800));
    EXPECT_TRUE(dirtiedBy(0x1000));
    EXPECT_FALSE(dirtiedBy(0x4)) << "nothing it draws was modified";
    // Recorded but deliberately not delivered, since the control has to find the modification
    // pending when it is notified.
    manager->willModifyChannel(&path->getPathShapeChannel(), 1);
    EXPECT_TRUE(dirtiedBy(0x8));
    EXPECT_FALSE(dirtiedBy(0x1)) << "only the channel bits ask";
    // Clears the recorded shape channel, so that the next positive answer can only come from the
    // element's position.
    manager->processNotifications();
    manager->willModifyChannel(&element->getPositionChannel(), 1);
    EXPECT_TRUE(dirtiedBy(0x4)) << "the node's position";
    manager->processNotifications();
}

} // namespace qvmotionpathosc_test
