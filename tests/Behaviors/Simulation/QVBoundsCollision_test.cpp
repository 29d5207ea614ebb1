// Edge collision: the frame size taken once, the point and corner tests
// (an element kept in by its corners, an axis it does not fit let through),
// strict edges, elasticity, Width 0, the collision base's array form, and a
// layer falling under gravity in a 1920 × 1080 scene bouncing off the
// bottom edge, read from its simulated channels.

#include "Talvex/Behaviors/SystemSimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWRect.h>
#include <kernwell/KWXMLReadStream.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <cmath>

namespace bhboundstest {
namespace {

using namespace simtest;

// Sets up a 1920 × 1080 scene with one layer, so a collision behaviour put on that layer takes a
// box reaching from -960 to 960 in X and from -540 to 540 in Y, unless a test sets other sizes.
class BoundsTest : public SimulationFixture {
protected:
    // `_app` belongs to the base fixture, so it exists before `_bundle` is built on it and
    // outlives it.
    BoundsTest() : _bundle(&_app)
    {
        // The frame size has to be in place before a test calls `edges(layer())`, because the
        // behaviour copies it when it is attached and doesn't follow later changes.
        scene().getSettings().width = 1920;
        scene().getSettings().height = 1080;
        layer()->setTimeExtent(KWTimeRange(frame(0), frame(300)));
    }
    // Makes a collision behaviour and, given a node, attaches it there. Without a node the caller
    // has to delete the result or add it to a node later.
    QVBoundsCollisionBehavior* edges(QVSceneNode* node = nullptr)
    {
        auto* b = dynamic_cast<QVBoundsCollisionBehavior*>(
            QVBoundsCollisionBehavior_Factory::_instance->createBehavior(KWString("Edges"), 0));
        if (node)
            node->addBehavior(b, nullptr);
        return b;
    }

    BHBehaviorsBundle _bundle;
};

TEST_F(BoundsTest, WidthAndHeightFollowTheFirstSceneOnly)
{
    QVBoundsCollisionBehavior* loose = edges();
    // Before it has met a scene, the behaviour holds its built-in width of 100.
    EXPECT_EQ(loose->getWidthChannel()->getValueAsDouble(kCMTimeZero), 100.0);
    delete loose;
    QVBoundsCollisionBehavior* b = edges(layer());
    EXPECT_EQ(b->getWidthChannel()->getValueAsDouble(kCMTimeZero), 1920.0);
    EXPECT_EQ(b->getHeightChannel()->getValueAsDouble(kCMTimeZero), 1080.0);
    // A scene gives only a width and a height, so the depth stays at 100; later tests count on
    // this for their Z edges at -50 and 50.
    EXPECT_EQ(b->getDepthChannel()->getValueAsDouble(kCMTimeZero), 100.0);
    b->getWidthChannel()->setValue(kCMTimeZero, 300.0);
    // The reset returns to 1920, not 100: the scene's size becomes the channel's default as well
    // as its value.
    b->getWidthChannel()->reset();
    EXPECT_EQ(b->getWidthChannel()->getValueAsDouble(kCMTimeZero), 1920.0);
    // Another frame size later changes nothing.
    scene().getSettings().width = 640;
    // Calls the copy directly with a width of 640 in the scene. The channel stays at 1920 because
    // the size has been taken already.
    b->copySceneDimensionsToChans(&scene());
    EXPECT_EQ(b->getWidthChannel()->getValueAsDouble(kCMTimeZero), 1920.0);
    // The six switches live in the Active Edges folder, out of the HUD;
    // "Channel Wrap" is hidden.
    EXPECT_EQ(b->getActiveEdgesFolder()->getID(), 502u);
    // Edge numbers start at 1 and double as channel IDs. The tests below use 1 for left, 2 for
    // right, and 5 and 6 for the two depth edges.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(b->getEdgeChannel(i)->getID(), std::uint32_t(i));
        EXPECT_EQ(b->getEdgeChannel(i)->getParent(), b->getActiveEdgesFolder());
        EXPECT_FALSE(b->getEdgeChannel(i)->testFlag(kQVChannelFlagInHUD));
    }
    EXPECT_TRUE(b->getWrapChannel()->testFlag(kQVChannelFlagHidden));
}

// Passing a null node to `handleCollisions` selects the point test, where only the position is
// held against the edges. The box is centred on the origin: 100 × 60 × 100 gives edges at ±50, ±30
// and ±50.
TEST_F(BoundsTest, PointsAreKeptInside)
{
    QVBoundsCollisionBehavior* b = edges(layer());
    b->getWidthChannel()->setValue(kCMTimeZero, 100.0);
    b->getHeightChannel()->setValue(kCMTimeZero, 60.0);
    struct Case {
        const char* what;
        double elasticity, width;
        // Edge i is on when i is greater than this number, so 4 leaves just edges 5 and 6 on, and
        // an X of 500 passes untouched.
        int onlyEdgesAbove; // 0: all edges; 4: Back and Front only
        KWVector3<double> position, velocity;
        KWVector3<double> expectedPosition, expectedVelocity;
    };
    // A position past an edge is put on it, and the velocity across that edge is reversed and
    // multiplied by the elasticity; the other components stay. For "past the top, half", 31 lies
    // beyond 30, so Y becomes 30 and the velocity 8 becomes -8 × 0.5 = -4. At exactly -50 nothing
    // happens, even with an outward velocity. Width 0 puts both X edges at 0, so 12 moves to 0 and
    // 3 turns into -3.
    const Case cases[] = {
        {"past left, full bounce", 1.0, 100, 0, {-60, 0, 0}, {-10, 2, 0}, {-50, 0, 0}, {10, 2, 0}},
        {"past right, no bounce", 0.0, 100, 0, {70, 0, 0}, {10, 0, 0}, {50, 0, 0}, {0, 0, 0}},
        {"past the top, half", 0.5, 100, 0, {0, 31, 0}, {0, 8, 0}, {0, 30, 0}, {0, -4, 0}},
        {"exactly on the edge", 1.0, 100, 0, {-50, -30, 0}, {-10, -5, 0}, {-50, -30, 0}, {-10, -5, 0}},
        {"width 0", 1.0, 0, 0, {12, 0, 0}, {3, 0, 0}, {0, 0, 0}, {-3, 0, 0}},
        {"back and front only", 1.0, 100, 4, {500, 0, -80}, {0, 0, -1}, {500, 0, -50}, {0, 0, 1}},
        {"corner", 1.0, 100, 0, {-70, -40, 0}, {-1, -1, 0}, {-50, -30, 0}, {1, 1, 0}},
    };
    // The cases share one behaviour, so elasticity, width and all six switches are set anew each
    // time; otherwise one case would leak into the next.
    for (const Case& c : cases) {
        b->getElasticityChannel()->setValue(kCMTimeZero, c.elasticity);
        b->getWidthChannel()->setValue(kCMTimeZero, c.width);
        for (int i = 1; i <= 6; ++i)
            b->getEdgeChannel(i)->setValue(kCMTimeZero, i > c.onlyEdgesAbove ? 1.0 : 0.0);
        QVSimulationState before, after;
        after.position = c.position;
        after.velocity = c.velocity;
        // Starts as true so that the check for false proves the call wrote the flag.
        bool stop = true;
        b->handleCollisions(nullptr, &before, &after, false, &stop);
        EXPECT_FALSE(stop) << c.what;
        // Exact comparison works here since a corrected position is the edge value itself. A
        // velocity of -0.0 also equals the 0 expected without bounce.
        EXPECT_EQ(after.position.x, c.expectedPosition.x) << c.what;
        EXPECT_EQ(after.position.y, c.expectedPosition.y) << c.what;
        EXPECT_EQ(after.position.z, c.expectedPosition.z) << c.what;
        EXPECT_EQ(after.velocity.x, c.expectedVelocity.x) << c.what;
        EXPECT_EQ(after.velocity.y, c.expectedVelocity.y) << c.what;
        EXPECT_EQ(after.velocity.z, c.expectedVelocity.z) << c.what;
    }
}

/// A plain element with a w × h picture centred on its origin.
class Box : public QVElement {
public:
    Box(double w, double h) : QVElement(nullptr, "Box", 0), _w(w), _h(h) {}
    // The render state is ignored, so the bounds are the same at all times. The rectangle is given
    // as its lowest corner and its size: a 40 × 20 box yields (-20, -10, 40, 20).
    void getBounds(KWRect<double>* rect, const QVRenderState&) override
    {
        *rect = KWRect<double>(-_w / 2, -_h / 2, _w, _h);
    }

private:
    double _w;
    double _h;
};

TEST_F(BoundsTest, AnElementIsKeptInsideByItsCorners)
{
    // A 40 × 20 picture in a 100 × 60 × 100 box: its corners, not its
    // position, meet the edges; an axis on which it is not smaller than the
    // box is let through.
    Box box(40, 20);
    // Square pixels keep the half width at 20, which the expected X positions below are worked out
    // from.
    box.setPixelAspectRatio(1.0);
    // The cases mean nothing if the box is treated as a point: a position of -40 would then lie
    // inside the edge at -50 and never be corrected.
    ASSERT_TRUE(QVBoundsCollisionBehavior::TestsCorners(&box));
    QVBoundsCollisionBehavior* b = edges(layer());
    b->getHeightChannel()->setValue(kCMTimeZero, 60.0);
    b->getDepthChannel()->setValue(kCMTimeZero, 100.0);
    struct Case {
        const char* what;
        double elasticity, width;
        bool left, right;
        KWVector3<double> position, velocity;
        KWVector3<double> expectedPosition, expectedVelocity;
    };
    // The element is moved by as much as its corners stick out. At X = -40 the left corners are at
    // -60, 10 past the edge at -50, so the position becomes -30. With width 40 the picture is as
    // wide as the box, so X is let through at -40, while Y is still tested: 25 + 10 = 35 passes 30
    // by 5 and gives 20. The picture is flat, so in Z the position itself lands on -50.
    const Case cases[] = {
        {"left corners past the left edge", 1.0, 100, true, true, {-40, 0, 0}, {-3, 1, 0}, {-30, 0, 0}, {3, 1, 0}},
        {"right corners past the right edge, half", 0.5, 100, true, true, {45, 0, 0}, {4, 0, 0}, {30, 0, 0}, {-2, 0, 0}},
        {"top corners past the top edge", 1.0, 100, true, true, {0, 25, 0}, {0, 4, 0}, {0, 20, 0}, {0, -4, 0}},
        {"bottom corners past the bottom, no bounce", 0.0, 100, true, true, {0, -28, 0}, {1, -6, 0}, {0, -20, 0},
         {1, 0, 0}},
        {"a corner exactly on the edge", 1.0, 100, true, true, {-30, 20, 0}, {-3, 2, 0}, {-30, 20, 0}, {-3, 2, 0}},
        {"wider than the box: X passes", 1.0, 40, true, true, {-40, 25, 0}, {-3, 4, 0}, {-40, 20, 0}, {-3, -4, 0}},
        {"left edge off", 1.0, 100, false, true, {-40, 0, 0}, {-3, 0, 0}, {-40, 0, 0}, {-3, 0, 0}},
        {"behind the back edge", 1.0, 100, true, true, {0, 0, -80}, {0, 0, -5}, {0, 0, -50}, {0, 0, 5}},
    };
    for (const Case& c : cases) {
        b->getElasticityChannel()->setValue(kCMTimeZero, c.elasticity);
        b->getWidthChannel()->setValue(kCMTimeZero, c.width);
        // All edges are switched on first, then left and right are overridden from the case; this
        // undoes the "left edge off" case for the one after it.
        for (int i = 1; i <= 6; ++i)
            b->getEdgeChannel(i)->setValue(kCMTimeZero, 1.0);
        b->getEdgeChannel(1)->setValue(kCMTimeZero, c.left ? 1.0 : 0.0);
        b->getEdgeChannel(2)->setValue(kCMTimeZero, c.right ? 1.0 : 0.0);
        QVSimulationState before, after;
        after.position = c.position;
        after.velocity = c.velocity;
        bool stop = true;
        b->handleCollisions(&box, &before, &after, false, &stop);
        EXPECT_FALSE(stop) << c.what;
        EXPECT_NEAR(after.position.x, c.expectedPosition.x, 1e-9) << c.what;
        EXPECT_NEAR(after.position.y, c.expectedPosition.y, 1e-9) << c.what;
        EXPECT_NEAR(after.position.z, c.expectedPosition.z, 1e-9) << c.what;
        EXPECT_NEAR(after.velocity.x, c.expectedVelocity.x, 1e-9) << c.what;
        EXPECT_NEAR(after.velocity.y, c.expectedVelocity.y, 1e-9) << c.what;
        EXPECT_NEAR(after.velocity.z, c.expectedVelocity.z, 1e-9) << c.what;
    }
}

// An image element is tested by its corners; a layer and a null node are not, and fall back to
// their position. The falling layer in the last test relies on this.
TEST_F(BoundsTest, WhoIsTestedByCorners)
{
    auto* element = dynamic_cast<QVTransformNode*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Image"), 0));
    layer()->addDescendantAfter(element, nullptr);
    EXPECT_TRUE(QVBoundsCollisionBehavior::TestsCorners(element));
    EXPECT_FALSE(QVBoundsCollisionBehavior::TestsCorners(dynamic_cast<QVTransformNode*>(layer())));
    EXPECT_FALSE(QVBoundsCollisionBehavior::TestsCorners(nullptr));
}

TEST_F(BoundsTest, ABehaviourReadFromAFileKeepsTheSizeItWasSavedWith)
{
    // A behaviour saved with a 300 × 200 box, read on its own (as a paste or
    // a library item is) and then put on a layer of a 1920 × 1080 scene:
    // the box it was saved with stays.
    QVBoundsCollisionBehavior* b = edges();
    // IDs 503 and 504 are the width and height channels. Value and default are both given, and
    // both differ from the built-in 100 and from the scene's size, so the source of a number can
    // be told from the number.
    const std::string xml = "<behavior name=\"Edges\" id=\"10023\">"
                            "<parameter name=\"Width\" id=\"503\" flags=\"0\" value=\"300\" default=\"300\"/>"
                            "<parameter name=\"Height\" id=\"504\" flags=\"0\" value=\"200\" default=\"200\"/>"
                            "</behavior>";
    KWXMLReadStream stream(xml.data(), xml.size());
    // With the behaviour as the handler, the parser hands it the elements directly, without a
    // document or a scene around it.
    stream.pushHandler(b);
    ASSERT_TRUE(stream.parse()) << xml;
    // Checked before attaching, so a failed read is not mistaken for a size overwritten by the
    // scene.
    ASSERT_EQ(b->getWidthChannel()->getValueAsDouble(kCMTimeZero), 300.0) << "the file's width is read";
    layer()->addBehavior(b, nullptr);
    // Attaching and the notice of joining a scene are both run, and neither may replace the size
    // that was read.
    b->didAddSceneNodeToScene(&scene());
    EXPECT_EQ(b->getWidthChannel()->getValueAsDouble(kCMTimeZero), 300.0);
    EXPECT_EQ(b->getHeightChannel()->getValueAsDouble(kCMTimeZero), 200.0);

    // The same behaviour not read from a file takes the scene's size.
    QVBoundsCollisionBehavior* made = edges();
    // The counterpart: a width of 300 set by hand is replaced by 1920 on attaching. It is having
    // been read from a file that protects the size, not merely a value other than the default.
    made->getWidthChannel()->setValue(kCMTimeZero, 300.0);
    layer()->addBehavior(made, nullptr);
    EXPECT_EQ(made->getWidthChannel()->getValueAsDouble(kCMTimeZero), 1920.0);

    // A whole project saved and read back keeps the box as well.
    const std::string text = save(*_document);
    QVDocument& document = read(text);
    ASSERT_NE(document.getScene(), nullptr);
    QVSceneNode* node = document.getScene()->getNode(layer()->getObjectID());
    ASSERT_NE(node, nullptr);
    QVBoundsCollisionBehavior* again = nullptr;
    // The layer now carries two collision behaviours, `b` with width 300 and `made` with 1920, so
    // the type alone doesn't identify the right one; the object ID does.
    for (QVBehavior* behavior : node->getBehaviors())
        if (auto* found = dynamic_cast<QVBoundsCollisionBehavior*>(behavior);
            found && found->getObjectID() == b->getObjectID())
            again = found;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getWidthChannel()->getValueAsDouble(kCMTimeZero), 300.0);
    EXPECT_EQ(again->getHeightChannel()->getValueAsDouble(kCMTimeZero), 200.0);
}

/// A text layer's stand-in: an element whose factory is the text layer's
/// class, a simulation group whose glyphs are the bodies of `system` (none
/// when null), 40 × 20 in size.
class TextStandIn : public QVElement {
public:
    // Both pointers are borrowed: the caller keeps the factory and the system alive for as long as
    // the element is used.
    TextStandIn(QVFactory* factory, QVSimulatedSystem* system)
        : QVElement(factory, "Text", 0), _system(system)
    {
    }
    // True even when there is no system, so the cases with a null system still go through the
    // decision for simulation groups.
    bool isSimulationGroup() override { return true; }
    QVSimulatedSystem* getSimulatedSystem() override { return _system; }
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = KWRect<double>(-20, -10, 40, 20); }

private:
    QVSimulatedSystem* _system;
};

TEST_F(BoundsTest, ATextLayerIsTestedByItsCornersUnlessAnotherVisibleBehaviourMovesItsGlyphs)
{
    const KWUUID textLayout{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};
    // The two factories differ in their class ID alone, which is what separates a text layer from
    // another simulation group here.
    QVFactory textFactory(textLayout, KWUUID(), 0);
    QVFactory groupFactory(KWUUID{0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u}, KWUUID(), 0);
    auto* gravity = dynamic_cast<QVGravityBehavior*>(
        QVGravityBehavior_Factory::_instance->createBehavior(KWString("Gravity"), 0));
    auto* hiddenGravity = dynamic_cast<QVGravityBehavior*>(
        QVGravityBehavior_Factory::_instance->createBehavior(KWString("Hidden Gravity"), 0));
    // Hiding is done by a flag on the behaviour's root channel; a behaviour marked this way
    // doesn't count as moving the glyphs.
    hiddenGravity->getRootChannel()->setFlag(kQVChannelFlagHidden);
    QVBoundsCollisionBehavior* own = edges();
    systest::TestSystem onlyEdges({}), onlyHidden({}), driven({});
    onlyEdges.collisions = {own};
    onlyHidden.forces = {hiddenGravity};
    onlyHidden.collisions = {own};
    // The hidden gravity comes first, so the visible one has to be found behind it; a search that
    // gave up at the first force would miss it.
    driven.forces = {hiddenGravity, gravity};
    driven.collisions = {own};

    struct Case {
        const char* what;
        QVFactory* factory;
        QVSimulatedSystem* system;
        bool corners;
        // By corners, -45 - 20 = -65 is 15 past the edge at -50, so X becomes -30 and the velocity
        // turns from -3 to 3. By position, -45 is still inside, so both stay as they were.
        double wantX; // of a state at x = -45 in a 100-wide box
    };
    const Case cases[] = {
        {"a text layer without a system", &textFactory, nullptr, true, -30},
        {"a text layer with only edge collisions", &textFactory, &onlyEdges, true, -30},
        {"a text layer with only hidden behaviours besides", &textFactory, &onlyHidden, true, -30},
        {"a text layer whose glyphs a visible gravity moves", &textFactory, &driven, false, -45},
        {"a simulation group of another kind", &groupFactory, nullptr, false, -45},
    };
    // This behaviour does the correcting; `own` serves only as a member of the systems' collision
    // lists.
    QVBoundsCollisionBehavior* b = edges(layer());
    b->getWidthChannel()->setValue(kCMTimeZero, 100.0);
    for (const Case& c : cases) {
        TextStandIn text(c.factory, c.system);
        text.setPixelAspectRatio(1.0);
        EXPECT_EQ(QVBoundsCollisionBehavior::TestsCorners(&text), c.corners) << c.what;
        QVSimulationState before, after;
        after.position = KWVector3<double>(-45, 0, 0);
        after.velocity = KWVector3<double>(-3, 0, 0);
        bool stop = true;
        b->handleCollisions(&text, &before, &after, false, &stop);
        EXPECT_NEAR(after.position.x, c.wantX, 1e-9) << c.what;
        EXPECT_NEAR(after.velocity.x, c.corners ? 3.0 : -3.0, 1e-9) << c.what;
    }
    // These three were never added to a node, so the test deletes them itself.
    delete own;
    delete hiddenGravity;
    delete gravity;
}

// The box keeps the scene's size, with edges at ±960 and ±540. Bodies 0 and 2 lie outside on
// different axes with a body inside between them, which shows that each is corrected by itself and
// that an untouched one doesn't end the pass.
TEST_F(BoundsTest, TheArrayFormCorrectsEveryBody)
{
    QVBoundsCollisionBehavior* b = edges(layer());
    QVSimStateArray before(3), after(3);
    after.elements[0].position = KWVector3<double>(-2000, 0, 0);
    after.elements[0].velocity = KWVector3<double>(-5, 0, 0);
    after.elements[1].position = KWVector3<double>(0, 0, 0);
    after.elements[2].position = KWVector3<double>(0, 600, 0);
    after.elements[2].velocity = KWVector3<double>(0, 7, 0);
    bool stop = true;
    b->handleCollisions(nullptr, &before, &after, false, &stop);
    EXPECT_FALSE(stop);
    EXPECT_EQ(after.elements[0].position.x, -960.0);
    EXPECT_EQ(after.elements[0].velocity.x, 5.0);
    EXPECT_EQ(after.elements[1].position.x, 0.0);
    EXPECT_EQ(after.elements[2].position.y, 540.0);
    EXPECT_EQ(after.elements[2].velocity.y, -7.0);
    // Empty arrays: no call, the flag stays.
    QVSimStateArray none(0), none2(0);
    // Set back to true, since the call above left it false; only then does a true flag show that
    // nothing wrote to it.
    stop = true;
    b->handleCollisions(nullptr, &none, &none2, false, &stop);
    EXPECT_TRUE(stop);
}

TEST_F(BoundsTest, AFallingLayerBouncesOffTheBottomEdge)
{
    auto* g = dynamic_cast<QVGravityBehavior*>(
        QVGravityBehavior_Factory::_instance->createBehavior(KWString("Gravity"), 0));
    layer()->addBehavior(g, nullptr);
    g->getAccelerationChannel()->setValue(kCMTimeZero, 600.0);
    edges(layer());
    // Drops cached simulation states, so the frames read below are simulated with the gravity and
    // edges just set.
    simulator()->flushCache(true);
    double lowest = 0;
    bool rose = false;
    double previous = 0;
    for (int f = 1; f <= 120; ++f) {
        const double y = posY()->getValueAsDouble(frame(f));
        lowest = std::min(lowest, y);
        // Frame 1 is left out because `previous` doesn't hold a sampled height yet. Any later
        // frame higher than the one before counts as the bounce.
        rose = rose || (f > 1 && y > previous);
        previous = y;
    }
    // The layer is tested by its position, so Y itself must not go below -1080 / 2 = -540. Frames
    // are samples and may miss the moment of contact, so getting below -500 is enough to show the
    // layer reached the edge region.
    EXPECT_GE(lowest, -540.0);
    EXPECT_LT(lowest, -500.0);
    EXPECT_TRUE(rose);
}

} // namespace
} // namespace bhboundstest
