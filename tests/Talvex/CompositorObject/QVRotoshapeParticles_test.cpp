// A shape's paint-stroke emitter (a stand-in emitter here: no emitter type
// is registered in this system) and the shape's image cache: the feature
// gates, forwarders, precomposition and particles-only sources; the cache
// key, when an image is cached and when it is dropped.

#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>
#include "Talvex/CompositorObject/ElementTestSupport.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/CompositorObject/QVParticlePaintIF.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Shapes/QVRotoshapeRender.h>

#include <support/TestParticleEmitter.h>

#include <Contourkit/QVShapeRenderState.h>

#include <Talvex/CompositorObject/QVFolderElementShadows.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxRendererBase.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVFactories.h>
#include <footloom/FLFrameRequest.h>
#include <pictora/RSNimbrel.h>
#include <support/GLTestContext.h>
#include "platform/nimbrel/gl/NBGLTestSupport.h"
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <cstring>
#include <thread>
#include <map>
#include <string>
#include <vector>

using elementtest::ElementFixture;

namespace qvrotoshapeparticles_test {

using TestEmitter = plexa::test::TestParticleEmitter;

// Drives a shape whose stroke can paint particles, with a test emitter that records the calls and
// states it is given. A test builds a closed square, may set its stroke to particles with or
// without a fill, attaches an emitter and compares what the node answers with what the emitter
// received. The fill decides much of it: a paint-only stroke needs the emitter for its bounds and
// transform, a filled one uses the element's. The cache tests derive from this fixture and draw
// repeatedly, since an image is cached on the second request of a key.
class QVRotoshapeParticlesTest : public ElementFixture {
protected:
    // The corners stand at plus and minus half the side, so 40 gives −20 to 20 on both axes, and
    // shift moves x alone. The contour is closed once its four vertices are in.
    QVRotoshape* square(double side, double shift = 0)
    {
        auto* shape = make<QVRotoshape>("QVRotoshape_Factory", "Square");
        const double h = side / 2;
        for (const auto& [x, y] : {std::pair{-h, -h}, {h, -h}, {h, h}, {-h, h}})
            shape->addVertex(shape->getNumberOfVertices(), x + shift, y);
        shape->getClosedChannel().setValue(kCMTimeZero, 1);
        return shape;
    }
    /// Stroke mode 1 (particles) with the outline on; the fill as asked.
    static void paint(QVRotoshape& shape, bool fill)
    {
        shape.getShape().getStrokeFolder()->enable(true, false);
        shape.getShape().getStrokeModeChannel()->setValue(kCMTimeZero, 1);
        // With fill false the stroke is all the shape draws, the paint-only case in which bounds,
        // transform and precomposition depend on the emitter.
        shape.getShape().getFillFolder()->enable(fill, false);
    }
    static TestEmitter* attach(QVRotoshape& shape)
    {
        auto* emitter = new TestEmitter();
        // The shape takes the emitter over: no test deletes one, and the pointer returned is for
        // looking at its records while the shape still has it. The identifier passed here becomes
        // that of the emitter's root channel.
        shape.getShape().setParticlePaint(emitter, 9001);
        return emitter;
    }
};

// With no factory registered for the emitter, creating the shape leaves it without one, and the
// calls that would be passed on must cope with that. The tests below that need an emitter attach
// it by hand or register a factory first.
TEST_F(QVRotoshapeParticlesTest, NoEmitterIsRegisteredSoShapesHaveNone)
{
    QVRotoshape* shape = square(40);
    EXPECT_EQ(shape->getShape().getParticleNode(), nullptr);
    EXPECT_EQ(shape->getShape().getParticlePaint(), nullptr);
    // Every forwarder does nothing and answers 0.
    EXPECT_EQ(shape->getShape().openMedia(), 0);
    shape->getShape().pruneAllTokens("test");
    shape->getShape().beginInteractive();
    EXPECT_FALSE(shape->areEffectsAppliedInScreenSpace());
    EXPECT_FALSE(shape->isSimulationGroup());
    delete shape;
}

// The emitter type as a plug-in would register it.
class TestEmitterFactory : public QVSceneNodeFactory {
public:
    TestEmitterFactory() : QVSceneNodeFactory(QVYtShape::kParticleFactoryID, KWUUID(), 0)
    {
        // Constructing the factory is enough to register it, so a test only declares it before it
        // makes its first shape. Emitters are made with a pointer to it and must go before it
        // does.
        QVFactories::getInstance().addFactory(this);
    }
    QVSceneNode* createNode(const KWString&, std::uint32_t id) override
    {
        auto* emitter = new TestEmitter(this);
        // The emitter's identifier is the one on its root channel, so the number asked for is
        // written there.
        emitter->getRootChannel()->setID(id);
        return emitter;
    }
    QVSceneNode* createNodeCopy(QVSceneNode*, std::uint32_t) override { return new TestEmitter(this); }
    QVSceneNode* createNodeInstance(QVSceneNode*) override { return nullptr; }
};

// A shape read without an emitter gets one when its scene is complete; a
// quiet host (rendering inside the host application) makes one only where
// the stroke mode could ever draw particles: animated by behaviours,
// published, or drawing them at time zero.
TEST_F(QVRotoshapeParticlesTest, LoadingMakesTheEmitterAQuietHostOnlyWhereItCanDraw)
{
    TestEmitterFactory factory;
    struct Case {
        bool hosted, particles, published, behavior;
        bool made;
        const char* what;
    };
    // The flags are set one at a time over the plain hosted row, so each later hosted row shows
    // that its condition is enough by itself.
    const Case cases[] = {
        {true, false, false, false, false, "a quiet host, a plain shape: none"},
        {true, true, false, false, true, "a quiet host, a particle stroke"},
        {true, false, true, false, true, "a quiet host, a published stroke mode"},
        {true, false, false, true, true, "a quiet host, a stroke mode under a behaviour"},
        {false, false, false, false, true, "the application: always"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the shape is made, because creation already depends on it: in the application
        // a new shape comes with an emitter, in a quiet host without.
        theApp->hosted = c.hosted;
        QVRotoshape* shape = square(40);
        scene().addRootNode(shape);
        if (!c.hosted) {
            ASSERT_NE(shape->getShape().getParticleNode(), nullptr) << "made with the shape";
            // The emitter that came with the shape is dropped, so that one found after loading was
            // made by completeLoading.
            shape->getShape().resetParticlePaint();
        }
        ASSERT_EQ(shape->getShape().getParticleNode(), nullptr) << "a quiet host's new shape has none";
        if (c.particles)
            paint(*shape, false);
        if (c.published)
            scene().publishChannel(shape->getShape().getStrokeModeChannel(), true);
        if (c.behavior) {
            auto* behavior = new QVSingleChannelBehavior(nullptr, KWString("Stroke Mode Driver"), 0);
            behavior->addToChannel(shape->getShape().getStrokeModeChannel());
            // Checked first, since the row would prove nothing if the behaviour had not taken hold
            // of the channel.
            ASSERT_TRUE(QVBehavior::IsChannelAffectedByBehaviors(shape->getShape().getStrokeModeChannel(), true));
        }
        shape->getShape().completeLoading(5);
        QVSceneNode* emitter = shape->getShape().getParticleNode();
        EXPECT_EQ(emitter != nullptr, c.made);
        if (emitter) {
            EXPECT_EQ(scene().getNode(emitter->getInstanceID()), emitter) << "registered in the scene";
            EXPECT_TRUE(emitter->getRootChannel()->testFlag(kQVChannelFlagNotSaved)) << "not saved until chosen";
        }
        if (c.published)
            scene().publishChannel(shape->getShape().getStrokeModeChannel(), false);
    }
    theApp->hosted = false;
    // The emitters go with the document, before the factory that made them.
    document.reset();
}

TEST_F(QVRotoshapeParticlesTest, TheOnscreenControlsReadTheEmittersStrokeChannels)
{
    QVRotoshape* shape = square(40);
    QVYtShape& s = shape->getShape();
    using Getter = QVChannelBase* (QVYtShape::*)() const;
    // The getters and the channel array below are in the same order, width, spacing, jitter,
    // rotation, and are compared by index.
    const Getter getters[4] = {&QVYtShape::getStrokeWidthOSChan, &QVYtShape::getStrokeSpacingOSChan,
                               &QVYtShape::getStrokeJitterOSChan, &QVYtShape::getStrokeRotationOSChan};
    for (Getter g : getters)
        EXPECT_EQ((s.*g)(), nullptr) << "no emitter, no channel";
    TestEmitter* emitter = attach(*shape);
    // Four different channels are borrowed from the shape, so a getter that read another one's
    // field would return a different pointer.
    QVChannelBase* channels[4] = {s.getStrokeWidthChannel(), s.getStrokeOpacityChannel(), s.getStrokeColorChannel(),
                                  s.getFillColorChannel()};
    emitter->widthChannel = channels[0];
    emitter->spacingChannel = channels[1];
    emitter->jitterChannel = channels[2];
    emitter->rotationChannel = channels[3];
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((s.*getters[i])(), channels[i]) << i;
    delete shape;
}

TEST_F(QVRotoshapeParticlesTest, TheShapesIntrinsicMovesReachItsElement)
{
    // The element's position is offset and its rotation set; the shape's
    // own defaults answer nothing of their own.
    QVRotoshape* shape = square(40);
    QVYtShape& s = shape->getShape();
    const CMTime t = kCMTimeZero;
    const double x0 = shape->getPositionChannel().getX().getValueAsDouble(t);
    const double y0 = shape->getPositionChannel().getY().getValueAsDouble(t);
    s.offsetIntrinsicPosition(t, 5, -3);
    EXPECT_DOUBLE_EQ(shape->getPositionChannel().getX().getValueAsDouble(t), x0 + 5);
    EXPECT_DOUBLE_EQ(shape->getPositionChannel().getY().getValueAsDouble(t), y0 - 3);
    // Offsets add up: 5 and then 1 make 6 over the start. The rotation set next is absolute
    // instead.
    s.offsetIntrinsicPosition(t, 1, 1);
    EXPECT_DOUBLE_EQ(shape->getPositionChannel().getX().getValueAsDouble(t), x0 + 6);
    s.setIntrinsicRotation(t, 0.5);
    EXPECT_DOUBLE_EQ(shape->getRotation(t), 0.5);
    // The variables start at 7 so that a write can be told from no write: the position comes back
    // as 0, while the angle must still be 7.
    double px = 7, py = 7, angle = 7;
    s.getIntrinsicPosition(t, &px, &py);
    EXPECT_EQ(px, 0.0);
    EXPECT_EQ(py, 0.0);
    // A null x is accepted when only y is wanted.
    s.getIntrinsicPosition(t, nullptr, &py);
    s.getIntrinsicRotation(t, &angle);
    EXPECT_EQ(angle, 7.0) << "left untouched";
    EXPECT_FALSE(s.intrinsicRotationHasKeypoints());
    EXPECT_FALSE(s.intrinsicTranslationHasKeypoints());
    // Edge-texture kernels 1 to 6 pass, anything else is the linear ramp.
    const std::pair<int, int> kernels[] = {{0, 0}, {1, 1}, {3, 3}, {6, 6}, {7, 0}};
    // The pairs sit at the edges of the range: 1 and 6 pass through, 0 and 7 just outside it both
    // give 0.
    for (const auto& k : kernels)
        EXPECT_EQ(QVYtShape::shapeKernelToVxKernel(static_cast<QVShape::EdgeTextureKernel>(k.first)), k.second)
            << k.first;
    delete shape;
}

TEST_F(QVRotoshapeParticlesTest, TheEmitterHangsInTheParticleFolderAndFollowsTheShape)
{
    QVRotoshape* shape = square(40);
    TestEmitter* emitter = attach(*shape);
    QVChannelFolder* folder = shape->getShape().getParticleFolder();
    ASSERT_NE(folder, nullptr);
    ASSERT_GE(folder->getNumberOfChildren(), 1u);
    EXPECT_EQ(folder->getChild(0), emitter->getRootChannel());
    EXPECT_EQ(emitter->getRootChannel()->getID(), 9001u);
    EXPECT_EQ(emitter->owner, shape);
    EXPECT_EQ(shape->getShape().getParticlePaint(), emitter);

    // Time placement follows the shape.
    const KWTimeRange extent{CMTimeMake(10, 30), CMTimeMake(60, 30)};
    // A start of 10/30 s and a length of 2 s are set on the node alone; the emitter must show the
    // same pair without a call of its own.
    shape->setTimeExtent(extent);
    EXPECT_TRUE(emitter->getTimeExtent().start == extent.start);
    EXPECT_TRUE(emitter->getTimeExtent().duration == extent.duration);

    // Media, preroll and token calls reach the emitter once each.
    shape->openMedia();
    shape->pruneTokensAtTime(kCMTimeZero, "t");
    shape->pruneTokensExceptAtTime(kCMTimeZero, "t");
    shape->pruneAllTokens("t");
    shape->getShape().beginInteractive();
    shape->getShape().endInteractive();
    // A count of exactly 1 also says that attaching the emitter and setting the extent did not
    // make these calls already, and that the node and the inner shape do not both pass a call on.
    for (const char* what : {"openMedia", "pruneTokensAtTime", "pruneTokensExceptAtTime", "pruneAllTokens",
                             "beginInteractive", "endInteractive"})
        EXPECT_EQ(emitter->calls[what], 1) << what;

    // A second emitter replaces the first, which leaves the folder.
    TestEmitter* second = attach(*shape);
    EXPECT_EQ(shape->getShape().getParticleNode(), second);
    EXPECT_EQ(folder->getChild(0), second->getRootChannel());
    // Both emitters were given the identifier 9001, so a first root left in the folder would be
    // counted as well and make this 2.
    std::size_t roots = 0;
    for (QVChannelBase* child : folder->getChildren())
        roots += child->getID() == 9001u;
    EXPECT_EQ(roots, 1u);
    shape->getShape().resetParticlePaint();
    EXPECT_EQ(shape->getShape().getParticleNode(), nullptr);
    delete shape;
}

TEST_F(QVRotoshapeParticlesTest, AnEmitterReadUnderATakenIdentifierIsRenumberedIntoTheScene)
{
    QVRotoshape* other = square(10);
    scene().addRootNode(other);
    QVRotoshape* shape = square(40);
    scene().addRootNode(shape);
    const std::uint32_t taken = other->getInstanceID();
    TestEmitter* emitter = new TestEmitter();
    // An identifier that another node already has is accepted at this point, as the next check
    // shows. The clash is settled in completeLoading.
    shape->getShape().setParticlePaint(emitter, taken);
    ASSERT_EQ(emitter->getInstanceID(), taken);
    shape->getShape().completeLoading(5);
    EXPECT_NE(emitter->getInstanceID(), taken);
    EXPECT_EQ(scene().getNode(emitter->getInstanceID()), emitter) << "registered under its new identifier";
    EXPECT_EQ(scene().getNode(taken), other) << "the other keeps its own";
    // Completing again changes nothing more.
    const std::uint32_t renumbered = emitter->getInstanceID();
    shape->getShape().completeLoading(5);
    EXPECT_EQ(emitter->getInstanceID(), renumbered);
}

TEST_F(QVRotoshapeParticlesTest, HiddenChannelsFollowTheStrokeAndTheEmitter)
{
    struct Case {
        bool emitter;
        bool particles;
        bool screenSpace;
        bool saved;        // the emitter's do-not-save mark cleared
        bool shadowHidden;
        const char* what;
    };
    const Case cases[] = {
        {false, true, false, false, false, "no emitter: the shadow is shown"},
        {true, false, false, false, false, "an emitter the stroke does not use stays unsaved"},
        {true, true, false, true, false, "a particle stroke saves its emitter"},
        {true, true, true, true, true, "in screen space the shadow is hidden"},
        {true, false, true, false, true, "hidden in screen space even without particles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVRotoshape* shape = square(40);
        if (c.particles)
            paint(*shape, true);
        TestEmitter* emitter = c.emitter ? attach(*shape) : nullptr;
        if (emitter) {
            emitter->screenSpace = c.screenSpace;
            // Marked by hand, so that a cleared mark is the work of updateHiddenChannels and a
            // mark still set means the emitter stays out of the saved document.
            emitter->getRootChannel()->setFlag(kQVChannelFlagNotSaved);
        }
        shape->updateHiddenChannels(false);
        if (emitter) {
            EXPECT_EQ(!emitter->getRootChannel()->testFlag(kQVChannelFlagNotSaved), c.saved);
        }
        // The shadow depends on the emitter's space and not on the stroke mode: the last row has
        // no particle stroke and hides it all the same.
        EXPECT_EQ(shape->getDropShadowFolder().testFlag(kQVChannelFlagHidden), c.shadowHidden);
        // Back out of screen space, the shadow shows again.
        if (emitter) {
            // The hidden flag must be cleared again, not just set, or the shadow controls would
            // stay away after the emitter returns to object space.
            emitter->screenSpace = false;
            shape->updateHiddenChannels(false);
            EXPECT_FALSE(shape->getDropShadowFolder().testFlag(kQVChannelFlagHidden));
        }
        delete shape;
    }
}

TEST_F(QVRotoshapeParticlesTest, TheFeatureGatesCloseForParticlesInScreenSpace)
{
    struct Case {
        bool emitter;
        bool particles;
        bool screenSpace;
        bool simulation;
        bool canPin, canCrop, canReflect, acceptsMasks, isSimulation;
    };
    // Pinning, cropping and shape masks close on screen space alone, while reflection closes only
    // when the stroke paints particles too. The simulation answer is more than the emitter's own
    // flag: the last row has a simulating emitter but answers false.
    const Case cases[] = {
        {false, false, false, false, true, true, true, true, false},
        {false, true, false, false, true, true, true, true, false},
        {true, true, false, true, true, true, true, true, true},
        {true, true, true, false, false, false, false, false, false},
        // Screen space without particles: reflection stays open.
        {true, false, true, true, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "emitter " << c.emitter << " particles " << c.particles << " screen "
                                        << c.screenSpace);
        QVRotoshape* shape = square(40);
        if (c.particles)
            paint(*shape, true);
        if (c.emitter) {
            TestEmitter* emitter = attach(*shape);
            emitter->screenSpace = c.screenSpace;
            emitter->simulation = c.simulation;
        }
        EXPECT_EQ(shape->canFourCorner(), c.canPin);
        EXPECT_EQ(shape->canCrop(), c.canCrop);
        EXPECT_EQ(shape->canReflect(), c.canReflect);
        EXPECT_EQ(shape->acceptsShapeMasks(), c.acceptsMasks);
        EXPECT_EQ(shape->isSimulationGroup(), c.isSimulation);
        shape->getFourCornerChannel().enable(true, false);
        // The qualified call goes past the shape's override to the element's answer, which is the
        // raw switch. The override has to combine that switch with the gate, so the fourth row is
        // pinned by its channel but reports that it is not.
        EXPECT_TRUE(shape->QVElement::isFourCornerPinned());
        EXPECT_EQ(shape->isFourCornerPinned(), c.canPin);
        delete shape;
    }
}

TEST_F(QVRotoshapeParticlesTest, AMaskOfAnOwnerTakingNoShapeMasksCannotBeSwitchedOn)
{
    // The owner paints particles; in screen space it takes no shape masks,
    // so switching one of its masks on leaves it off. A shape that is no
    // mask, and a mask of an owner painting in its own space, switch on.
    for (bool screenSpace : {false, true}) {
        SCOPED_TRACE(screenSpace ? "screen space" : "object space");
        QVRotoshape* owner = square(40);
        paint(*owner, true);
        attach(*owner)->screenSpace = screenSpace;
        QVRotoshape* mask = square(20);
        owner->addMaskBefore(mask, nullptr);
        ASSERT_TRUE(mask->isMask());
        // Switched off first, so that the mask's state after enable is the outcome of that call
        // and not of how it was created.
        mask->disable(false);
        mask->enable(false);
        EXPECT_EQ(mask->isEnabled(), !screenSpace);
        QVRotoshape* shape = square(20);
        shape->disable(false);
        shape->enable(false);
        EXPECT_TRUE(shape->isEnabled());
        // The plain shape belongs to nobody and is deleted here; the mask went to its owner and
        // goes with it.
        delete shape;
        delete owner;
    }
}

TEST_F(QVRotoshapeParticlesTest, OnlyShapesWithAnEmitterPrecomposeTheirParticles)
{
    struct Case {
        bool emitter;
        bool fill;
        bool screenSpace;
        bool faded;
        bool precompose;
        const char* what;
    };
    // With an emitter, a filled stroke precomposes when something such as a changed opacity calls
    // for it, and a paint-only stroke when its particles are in screen space. The fourth row shows
    // that a changed opacity is not enough for the paint-only one.
    const Case cases[] = {
        {true, true, false, true, true, "fill and particles, opacity changed"},
        {true, true, false, false, false, "fill and particles, nothing precomposes"},
        {true, false, true, true, true, "particles only in screen space"},
        {true, false, false, true, false, "particles only on the shape's plane"},
        {false, true, false, true, false, "no emitter: never"},
        {false, false, true, true, false, "particles only without emitter: never"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVRotoshape* shape = square(40);
        paint(*shape, c.fill);
        if (c.emitter)
            attach(*shape)->screenSpace = c.screenSpace;
        if (c.faded)
            shape->getOpacityChannel().setValue(kCMTimeZero, 0.5);
        EXPECT_EQ(shape->shouldPrecompose(QVRenderState()), c.precompose);
        delete shape;
    }
    // A shape that draws nothing but particles: without an emitter its
    // source has empty bounds and no image, and its frame goes on.
    QVRotoshape* shape = square(40);
    paint(*shape, false);
    QVRenderParams params;
    QVRotoshapeRender source(shape, params);
    EXPECT_TRUE(source.isParticlesOnly());
    VxRenderParameters vx;
    VxAgent agent(vx, true);
    // A rectangle with positive size goes in, so the negative width and height checked below were
    // written by the call. The call still answers true: having nothing to draw is not a failure.
    KWRect<double> bounds(1, 2, 3, 4);
    EXPECT_TRUE(source.getBoundary(agent, &bounds));
    EXPECT_LT(bounds.width, 0);
    EXPECT_LT(bounds.height, 0);
    EXPECT_FALSE(source.getNimbrel(agent));
    delete shape;
}

TEST_F(QVRotoshapeParticlesTest, DescriptionFollowsTheRole)
{
    QVRotoshape* shape = square(40);
    EXPECT_EQ(shape->description().toUTF8(), "Shape");
    shape->setIsMask();
    EXPECT_EQ(shape->description().toUTF8(), "Shape Mask");
    delete shape;
}

// ---- The shape in the renderer's graph -----------------------------------------------------------

namespace {

using KWMath::translation;

/// The geodes below `object`, depth first.
void collectGeodes(const KWPtr<VxSceneObject>& object, std::vector<VxGeode*>& out)
{
    // The two tests are separate, so an object that was both a geode and a group would be listed
    // and then searched. Children are visited in stored order, which lets the caller read the
    // drawing order, bottom first, from the list.
    if (auto* geode = dynamic_cast<VxGeode*>(object.get()))
        out.push_back(geode);
    if (auto* group = dynamic_cast<VxGroup*>(object.get()))
        for (const KWPtr<VxSceneObject>& child : group->children())
            collectGeodes(child, out);
}

VxGroup* findGroup(const KWPtr<VxSceneObject>& object, std::uint32_t id)
{
    auto* group = dynamic_cast<VxGroup*>(object.get());
    if (!group)
        return nullptr;
    if (group->elementID[0] == id)
        return group;
    for (const KWPtr<VxSceneObject>& child : group->children())
        if (VxGroup* found = findGroup(child, id))
            return found;
    return nullptr;
}

} // namespace

TEST_F(QVRotoshapeParticlesTest, APrecomposedStrokeGathersItsFillAndParticlesInAGroupOfItsOwn)
{
    struct Case {
        bool fill;
        std::int32_t shapeType;
        const char* order; // 's' the shape's geode, 'p' the particles, bottom first
        int lit;           // times the emitter lit the shape's geode
        const char* what;
    };
    const Case cases[] = {
        {true, 1, "sp", 1, "shape type 1: particles over the fill"},
        {true, 0, "ps", 1, "shape type 0: the fill over the particles"},
        {false, 1, "p", 0, "paint only: the particles alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVRotoshape* shape = square(40);
        paint(*shape, c.fill);
        TestEmitter* emitter = attach(*shape);
        // The two kinds of stroke precompose for different reasons: the filled one through its
        // opacity, the paint-only one through screen space. Each row gets what its kind needs, and
        // the assertion below confirms it.
        emitter->screenSpace = !c.fill;
        auto* type = dynamic_cast<QVChannelEnum*>(shape->getShape().getChannel(QVShape::kShapeTypeID));
        ASSERT_NE(type, nullptr);
        type->setValue(kCMTimeZero, c.shapeType);
        shape->getOpacityChannel().setValue(kCMTimeZero, 0.5);
        shape->setTranslation(10, 20, kCMTimeZero);
        ASSERT_TRUE(shape->shouldPrecompose(QVRenderState()));

        QVRenderParams params;
        QVRenderGraphState state;
        state.transform = translation(100, 0);
        // Off in the incoming state, so that the emitter seeing it on proves that the private
        // group sets its own value.
        state.depthClip = false;
        KWPtr<VxImageSource> source = shape->makeRenderImageSource(params, state, false);
        auto* renderer = dynamic_cast<VxRendererBase*>(source.get());
        ASSERT_NE(renderer, nullptr) << "a private graph's renderer";
        VxGroup* own = findGroup(renderer->getScene(), shape->getInstanceID());
        ASSERT_NE(own, nullptr) << "a group named after the node";
        EXPECT_TRUE(own->layerOrder());
        // The graph state's transform, then the node's own.
        EXPECT_DOUBLE_EQ(own->transform(0, 3), 110);
        // 100 from the state plus 10 from the node gives 110 in x; y has only the node's 20.
        EXPECT_DOUBLE_EQ(own->transform(1, 3), 20);
        EXPECT_TRUE(emitter->graphDepthClip) << "the particles are depth-clipped in the group";

        std::vector<VxGeode*> geodes;
        collectGeodes(renderer->getScene(), geodes);
        std::string order;
        // A particle geode is known by its element identifier, the shape's by its texture being a
        // QVRotoshapeRender. Other geodes add no letter, so the string holds just the order of
        // these two.
        for (VxGeode* geode : geodes) {
            if (geode->elementID[0] == TestEmitter::kParticleGeodeID)
                order += 'p';
            else if (auto* drawn = dynamic_cast<QVRotoshapeRender*>(geode->texture().get())) {
                EXPECT_EQ(drawn->getShape(), shape);
                order += 's';
            }
        }
        EXPECT_EQ(order, c.order);
        // The emitter lights the shape's geode, so with paint only, where there is no such geode,
        // the count is 0; the particle graph itself is built once in each row.
        EXPECT_EQ(emitter->calls["buildLighting"], c.lit);
        EXPECT_EQ(emitter->calls["buildRenderGraph"], 1);
        delete shape;
    }

    // Nothing precomposes without the conditions or without an emitter.
    for (bool withEmitter : {true, false}) {
        QVRotoshape* shape = square(40);
        paint(*shape, true);
        // One round has an emitter but an unchanged opacity, the other a changed opacity but no
        // emitter. Either way the plain shape source must come back instead of a renderer with a
        // graph of its own.
        if (withEmitter)
            attach(*shape);
        else
            shape->getOpacityChannel().setValue(kCMTimeZero, 0.5);
        QVRenderGraphState state;
        KWPtr<VxImageSource> source = shape->makeRenderImageSource(QVRenderParams(), state, false);
        EXPECT_NE(dynamic_cast<QVRotoshapeRender*>(source.get()), nullptr) << withEmitter;
        delete shape;
    }
}

TEST_F(QVRotoshapeParticlesTest, APaintOnlyStrokeTakesTheEmittersTransformAndBounds)
{
    QVRotoshape* shape = square(40);
    paint(*shape, false);
    shape->setTranslation(10, 20, kCMTimeZero);
    const QVRenderParams params;
    const KWMatrix44Tmpl<double> view = translation(0, 5);

    // Without an emitter: the element's transform, and no bounds at all.
    VxGroup object;
    shape->setVantrixTransform(object, params);
    EXPECT_DOUBLE_EQ(object.transform(0, 3), 10);
    KWRect<double> rect(1, 2, 3, 4);
    // The result and the rectangle both report the absence of bounds: false, and a negative width
    // written over the 3 it held.
    EXPECT_FALSE(shape->getProjectedBounds(&rect, view, params.getRenderState()));
    EXPECT_LT(rect.width, 0);

    // With one: T1 × T2, and the emitter's bounds through the view times
    // the node's transform.
    TestEmitter* emitter = attach(*shape);
    KWMatrix44Tmpl<double> t2 = translation(1, 2);
    // The factor of 3 makes the order of the product visible. With the node's transform first the
    // x offset is 10 + 1 = 11; the other order would give 3 × 10 + 1 = 31.
    t2(0, 0) = 3;
    emitter->own = t2;
    shape->setVantrixTransform(object, params);
    EXPECT_DOUBLE_EQ(object.transform(0, 0), 3);
    EXPECT_DOUBLE_EQ(object.transform(0, 3), 11);
    EXPECT_DOUBLE_EQ(object.transform(1, 3), 22);
    EXPECT_TRUE(shape->getProjectedBounds(&rect, view, params.getRenderState()));
    EXPECT_DOUBLE_EQ(rect.x, emitter->bounds.x);
    EXPECT_DOUBLE_EQ(rect.width, emitter->bounds.width);
    // The matrix handed over is the view times the node's transform, 5 + 20 = 25 in y. The
    // emitter's own offset (1, 2) is not in it, or x would be 11.
    EXPECT_DOUBLE_EQ(emitter->projectedThrough(0, 3), 10);
    EXPECT_DOUBLE_EQ(emitter->projectedThrough(1, 3), 25);

    // The emitter decides whether the stroke goes to screen space.
    EXPECT_FALSE(shape->doesTransformFromLocalToScreenSpace(params));
    emitter->toScreen = true;
    EXPECT_TRUE(shape->doesTransformFromLocalToScreenSpace(params));

    // A filled stroke is the element's: its own transform and outline.
    shape->getShape().getFillFolder()->enable(true, false);
    emitter->toScreen = false;
    shape->setVantrixTransform(object, params);
    // The emitter still holds its factor of 3; reading 1 here shows that a filled stroke does not
    // multiply it in.
    EXPECT_DOUBLE_EQ(object.transform(0, 0), 1);
    EXPECT_DOUBLE_EQ(object.transform(0, 3), 10);
    EXPECT_TRUE(shape->getProjectedBounds(&rect, view, params.getRenderState()));
    EXPECT_NEAR(rect.width, 40, 6) << "the square with its fringe";
    EXPECT_FALSE(shape->doesTransformFromLocalToScreenSpace(params));
    // Precomposed, it is always drawn into screen space.
    shape->getOpacityChannel().setValue(kCMTimeZero, 0.5);
    EXPECT_TRUE(shape->doesTransformFromLocalToScreenSpace(params));
    delete shape;
}

TEST_F(QVRotoshapeParticlesTest, ParticlesInScreenSpaceAreNeitherLitNorShadowedAsTheShape)
{
    VxLightSet lights;
    VxLight light;
    light.type = 2;
    lights.add(light);
    struct Case {
        bool emitter, screenSpace, depthBlur;
        bool lit, uniformBlur;
        const char* what;
    };
    // The uniform blur takes both conditions: the second row has the emitter's blur without screen
    // space, the last has screen space without the blur, and both expect false.
    const Case cases[] = {
        {false, false, false, true, false, "no emitter: lit as an element"},
        {true, false, true, true, false, "particles on the shape's plane: lit, no uniform blur"},
        {true, true, true, false, true, "screen space: unlit, the emitter's blur"},
        {true, true, false, false, false, "screen space without the emitter's blur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVRotoshape* shape = square(40);
        paint(*shape, true);
        shape->setIsLit(kCMTimeZero, QVElement::kLightingLit);
        if (c.emitter) {
            TestEmitter* emitter = attach(*shape);
            emitter->screenSpace = c.screenSpace;
            emitter->depthBlur = c.depthBlur;
        }
        const QVRenderParams params;
        VxGeode geode;
        // Starts unlit, so the rows that expect light need buildLighting to have set it.
        geode.setLit(false);
        shape->buildLighting(geode, lights, params);
        EXPECT_EQ(geode.isLit(), c.lit);
        // Starts as the opposite of what the row expects, so the property has to be written in
        // both directions, cleared as well as set.
        geode.uniformDepthBlur = !c.uniformBlur;
        shape->setGeodeProperties3D(params, QVRenderGraphState(), geode);
        EXPECT_EQ(geode.uniformDepthBlur, c.uniformBlur);
        delete shape;
    }
}

TEST_F(QVRotoshapeParticlesTest, ShadowScaleAndFilteringFollowPrecompositionAndQuality)
{
    VxLightSet lights;
    VxLight light;
    light.type = 2;
    lights.add(light);
    struct Case {
        bool precomposed;
        int quality;
        double scale;
        bool filtered;
    };
    // The scale follows precomposition first: 1.0 at both qualities without it, 2.0 and 5.0 with
    // it. Filtering follows the quality alone and is on at 6 in both cases.
    for (const Case& c : {Case{false, 2, 1.0, false}, Case{false, 6, 1.0, true}, Case{true, 2, 2.0, false},
                          Case{true, 6, 5.0, true}}) {
        SCOPED_TRACE(testing::Message() << "precomposed " << c.precomposed << " quality " << c.quality);
        QVRotoshape* shape = square(40);
        auto& shadows = dynamic_cast<QVFolderElementShadows&>(shape->getElementShadowsFolder());
        shadows.cast().setValue(kCMTimeZero, 1, false);
        if (c.precomposed)
            shape->getOpacityChannel().setValue(kCMTimeZero, 0.5);
        // A changed opacity is enough for isPrecomposed, although this shape has no emitter and
        // shouldPrecompose asks for one.
        ASSERT_EQ(shape->isPrecomposed(kCMTimeZero), c.precomposed);
        QVRenderParams params;
        params.setRenderQuality(c.quality);
        EXPECT_DOUBLE_EQ(shape->castShadowMaxScale(params), c.scale);
        VxGeode geode;
        const VxMaterialProperties m = shape->buildMaterials(params, lights, geode);
        EXPECT_TRUE(m.castsShadows);
        EXPECT_EQ(m.filterCastShadows, c.filtered);
        delete shape;
    }
}

// ---- Image cache -------------------------------------------------------------------------------

class QVRotoshapeCacheTest : public QVRotoshapeParticlesTest {
protected:
    /// The shape drawn for a processor agent that places its centre at
    /// (offset, offset).
    NBRef<NBNode> draw(QVRotoshape& shape, double offset, const QVRenderState& state = QVRenderState())
    {
        // Two entries are written into a fresh matrix, the x and y offsets; the drawing size stays
        // one pixel to a unit.
        KWMatrix44Tmpl<double> pixel;
        pixel[0][3] = offset;
        pixel[1][3] = offset;
        VxRenderParameters vx;
        VxAgent agent(vx, &pixel, true);
        // The sentry ties the fixture's renderer to the agent for the length of this call. The
        // renderer is a member, so the repeated draws of a test go through the same one.
        VxAgentRendererSentry sentry(agent, cpu.get());
        return shape.getNimbrel(state, agent, true, params);
    }
    int domainWidth(const NBRef<NBNode>& node)
    {
        const NBRect dod = cpu->GetDOD(node.get());
        return dod.x1 - dod.x0;
    }
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    QVRenderParams params;
};

TEST_F(QVRotoshapeCacheTest, AKeyIsCachedTheSecondTimeItIsAskedAndDroppedWhenItChanges)
{
    QVRotoshape* shape = square(40);
    NBRef<NBNode> first = draw(*shape, 50);
    ASSERT_TRUE(first);
    // The key exists after the first request, but the image does not: the first draw records the
    // key, and the second one finds it unchanged and keeps the bitmap.
    const KWHash128 key = shape->getShape().getCacheKey();
    EXPECT_FALSE(key == KWHash128{});
    EXPECT_FALSE(shape->getShape().hasCachedBitmap()) << "the first request is drawn uncached";

    NBRef<NBNode> second = draw(*shape, 50);
    ASSERT_TRUE(second);
    EXPECT_TRUE(shape->getShape().getCacheKey() == key);
    EXPECT_TRUE(shape->getShape().hasCachedBitmap()) << "the second request of the key is cached";
    EXPECT_EQ(domainWidth(second), domainWidth(first));
    NBRef<NBNode> third = draw(*shape, 50);
    EXPECT_TRUE(shape->getShape().hasCachedBitmap());

    // Another placement is another key: the cache is dropped.
    draw(*shape, 60);
    // One draw at the new place replaces the key and drops the old image. The request after it is
    // the second for the new key and caches again.
    EXPECT_FALSE(shape->getShape().getCacheKey() == key);
    EXPECT_FALSE(shape->getShape().hasCachedBitmap());
    // So is another colour.
    draw(*shape, 60);
    EXPECT_TRUE(shape->getShape().hasCachedBitmap());
    shape->getShape().getFillColorChannel()->setColor(kCMTimeZero, KWColor(1, 0, 0, KWColorSpaceHandle()));
    draw(*shape, 60);
    EXPECT_FALSE(shape->getShape().hasCachedBitmap());

    // An emitter that asks not to be cached gives the zero key.
    paint(*shape, true);
    attach(*shape)->skipCache = true;
    // Two draws, because a single uncached request would look the same for a shape that does
    // cache.
    draw(*shape, 60);
    draw(*shape, 60);
    EXPECT_TRUE(shape->getShape().getCacheKey() == KWHash128{});
    EXPECT_FALSE(shape->getShape().hasCachedBitmap());
    delete shape;
}

TEST_F(QVRotoshapeCacheTest, ProcessorImagesAreCachedUpTo2047PixelsASide)
{
    // The drawn domain grows with the square by a fixed fringe: one probe
    // finds the side that gives the width asked for.
    QVRotoshape* probe = square(1000);
    // The fringe is whatever the drawn width has over the 1000 of the outline; it is then taken
    // off the wanted width to find where the search starts.
    const int fringe = domainWidth(draw(*probe, 1200)) - 1000;
    delete probe;
    struct Case {
        int width;
        bool cached;
    };
    for (const Case& c : {Case{2047, true}, Case{2048, false}, Case{8, true}}) {
        SCOPED_TRACE(c.width);
        // A domain 2048 wide centred here starts at about 1200 − 1024 = 176, still in positive
        // pixels.
        const double offset = 1200;
        QVRotoshape* shape = nullptr;
        // Centred on a pixel corner the domain grows two pixels at a time;
        // half a pixel off it, one.
        for (double side = c.width - fringe - 3; side <= c.width - fringe + 3 && !shape; side += 0.5) {
            if (side < 1)
                continue;
            QVRotoshape* candidate = square(side, 0.25);
            if (domainWidth(draw(*candidate, offset)) == c.width)
                shape = candidate;
            else
                delete candidate;
        }
        ASSERT_NE(shape, nullptr) << "no square has a domain this wide";
        // The search already drew this shape once at the same place, so this is the second request
        // of its key, the one that caches if the width allows it: 2047 does, 2048 does not.
        draw(*shape, offset);
        EXPECT_EQ(shape->getShape().hasCachedBitmap(), c.cached);
        delete shape;
    }
}

TEST_F(QVRotoshapeCacheTest, TheAlternateParameterSetPassesByTheCache)
{
    QVRotoshape* shape = square(40);
    KWMatrix44Tmpl<double> pixel;
    pixel[0][3] = 50;
    pixel[1][3] = 50;
    VxRenderParameters vx;
    VxAgent agent(vx, &pixel, true);
    VxAgentRendererSentry sentry(agent, cpu.get());
    QVShapeRenderState state;
    state.renderer = cpu.get();
    state.polygonFill = true;
    state.alternateSet = true;
    KWMatrix44Tmpl<double> a = pixel;
    KWMatrix44Tmpl<double> b;
    // Three equal requests, one more than an ordinary key needs to be cached. With the alternate
    // set the key stays zero and no image is kept.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(shape->getShape().getCachedNimbrel(state, a, b, true, params, agent));
    EXPECT_TRUE(shape->getShape().getCacheKey() == KWHash128{});
    EXPECT_FALSE(shape->getShape().hasCachedBitmap());
    delete shape;
}

// Thumbnails and previews (the lists, the timeline, drag images) draw the
// shape without touching the image the canvas keeps of it.
TEST_F(QVRotoshapeCacheTest, PreviewRendersPassByTheImageCache)
{
    QVRotoshape* shape = square(40);
    const NBRef<NBNode> canvas = draw(*shape, 50);
    draw(*shape, 50);
    ASSERT_TRUE(shape->getShape().hasCachedBitmap());
    const KWHash128 key = shape->getShape().getCacheKey();

    QVRenderState preview;
    preview._isPreview = true;
    // The preview is asked for at the canvas's own placement and at another. A canvas draw at 70
    // would change the key and drop the image, so the second pass is the one that shows the cache
    // being left out.
    for (const double offset : {50.0, 70.0}) {
        SCOPED_TRACE(offset);
        const NBRef<NBNode> thumbnail = draw(*shape, offset, preview);
        ASSERT_TRUE(thumbnail) << "a preview still draws the shape";
        EXPECT_EQ(domainWidth(thumbnail), domainWidth(canvas));
        EXPECT_TRUE(shape->getShape().getCacheKey() == key) << "the cache is not re-keyed";
        EXPECT_TRUE(shape->getShape().hasCachedBitmap()) << "the canvas's image stays cached";
    }
    // One request is enough here: had a preview changed the key, this would have been the first
    // request of a new one and nothing would be cached.
    draw(*shape, 50);
    EXPECT_TRUE(shape->getShape().hasCachedBitmap()) << "the canvas's next request is still a hit";
    delete shape;
}

// ---- Snaps ----------------------------------------------------------------------------------------

TEST_F(QVRotoshapeParticlesTest, TheParameterSetTakesTheElementsFourCornerPin)
{
    QVRotoshape* shape = square(40);
    QVYtShape& s = shape->getShape();
    const QVShapeRenderState state(kCMTimeZero);
    struct Case {
        bool pinned;
        bool store;
        bool expected;
    };
    // Only a validation that stores takes the pin.
    for (const Case& c : {Case{true, false, false}, Case{true, true, true}, Case{false, true, false}}) {
        SCOPED_TRACE(::testing::Message() << c.pinned << c.store);
        shape->setFourCorner(c.pinned);
        // The same parameter object is used in all three rows, so what a row stores is there for
        // the next one. The second row leaves the pin set, and the third must clear it, not merely
        // leave it out.
        QVShapeRenderParams& params = s.getMainRenderParams();
        s.validateChannels(state, params, false, c.store);
        EXPECT_EQ(params.fourCornerPinned, c.expected);
    }
    delete shape;
}

TEST_F(QVRotoshapeParticlesTest, SnapsOfTheBoundsOrOfTheOtherVertices)
{
    // An irregular quadrilateral: every vertex on lines of its own.
    auto* shape = make<QVRotoshape>("QVRotoshape_Factory", "Quad");
    const std::vector<std::pair<double, double>> points = {{-40, -30}, {50, -20}, {30, 40}, {-20, 25}};
    for (const auto& [x, y] : points)
        shape->addVertex(shape->getNumberOfVertices(), x, y);
    shape->getClosedChannel().setValue(kCMTimeZero, 1);
    // Twice the size, moved by (100, 200).
    KWMatrix44Tmpl<double> m;
    // The matrix maps x to 2x + 100 and y to 2y + 200, so the contour spans 20 to 200 in x and 140
    // to 280 in y.
    m[0][0] = 2;
    m[1][1] = 2;
    m[0][3] = 100;
    m[1][3] = 200;
    const QVShapeRenderState state;
    QVYtShape& s = shape->getShape();

    QVSnapSet snaps;
    s.createSnapSet(m, snaps, state, true, true, true);
    ASSERT_EQ(snaps.size(), 6u);
    // The contour spans x −40 … 50 and y −30 … 40.
    const std::set<QVSnap> bounds = {
        QVSnap(0x102, 100 + 10, 200 - 60, 200 + 80), QVSnap(0x202, 200 + 10, 100 - 80, 100 + 100),
        QVSnap(0x101, 100 - 80, 140, 280),           QVSnap(0x104, 100 + 100, 140, 280),
        QVSnap(0x201, 200 - 60, 20, 200),            QVSnap(0x204, 200 + 80, 20, 200)};
    // The centre of x is 5, which lands at 2 × 5 + 100 = 110 on a line running from 140 to 280;
    // the centre of y gives 210 in the same way. The other four lines lie on the edges of the
    // span.
    for (const QVSnap& want : bounds)
        EXPECT_EQ(snaps.count(want), 1u) << std::hex << want.kind << std::dec << " at " << want.position;
    snaps.clear();
    s.createSnapSet(m, snaps, state, true, false, true);
    EXPECT_EQ(snaps.size(), 2u) << "centre lines only";

    // Dragging vertex 1: two lines through each of the other three.
    s.willSnapVertex(true);
    // The dragged vertex is left out, or it would snap to its own lines. Three remaining vertices
    // with two lines each make 6, the same count as for the bounds, so the positions are checked
    // as well.
    s.excludeVertexFromSnaps(shape->getOutlineChannel().getVertex(1));
    snaps.clear();
    s.createSnapSet(m, snaps, state, true, true, true);
    EXPECT_EQ(snaps.size(), 6u);
    for (std::size_t i : {0u, 2u, 3u}) {
        // Vertex 0 at (−40, −30) gives an x line at 20 and a y line at 140.
        EXPECT_EQ(snaps.count(QVSnap(0x102, 100 + 2 * points[i].first, 140, 280)), 1u) << i;
        EXPECT_EQ(snaps.count(QVSnap(0x202, 200 + 2 * points[i].second, 20, 200)), 1u) << i;
    }
    snaps.clear();
    s.createSnapSet(m, snaps, state, true, true, false);
    EXPECT_TRUE(snaps.empty()) << "vertex snapping without vertex lines";
    // Vertex snapping is a mode kept by the shape, so it is ended before the bounds are asked for
    // again.
    s.willSnapVertex(false);

    // Fewer than four vertices: a spline offers nothing, a geometric shape
    // snaps all the same.
    shape->removeVertex(3);
    struct Case {
        std::int32_t mode;
        std::size_t count;
    };
    // Three vertices are left. Whether that is enough depends on the mode: the linear mode and
    // mode 3 give nothing, the two geometric ones the full six lines of the bounds.
    for (const Case& c : {Case{QVShape::kLinear, 0}, Case{3, 0}, Case{QVShape::kEllipse, 6}, Case{QVShape::kRectangle, 6}}) {
        SCOPED_TRACE(c.mode);
        shape->getInterpolationModeChannel().setValue(kCMTimeZero, c.mode);
        shape->setDirty(true, true);
        snaps.clear();
        s.createSnapSet(m, snaps, state, true, true, true);
        EXPECT_EQ(snaps.size(), c.count);
    }
    delete shape;
}

// ---- Legacy layout -----------------------------------------------------------------------------

TEST_F(QVRotoshapeParticlesTest, TheLegacyLayoutMovesTwentyTwoChannelsAndBack)
{
    QVRotoshape* shape = square(40);
    QVChannelFolder* root = shape->getShape().getRootFolder();
    QVChannelFolder& object = shape->getObjectFolder();
    const std::vector<std::uint32_t>& ids = QVYtShape::legacyLayoutIDs();
    ASSERT_EQ(ids.size(), 22u);
    // The channel objects themselves are remembered, so the checks after each move show that they
    // were moved and not replaced by copies.
    std::map<std::uint32_t, QVChannelBase*> before;
    for (std::uint32_t id : ids)
        before[id] = root->getChildWithID(id);
    QVChannelBase* isMask = root->getChildWithID(QVShape::kIsMaskID);
    root->getChildWithID(QVShape::kCurveID)->setFlag(0x40000000);

    shape->getShape().reparentChannels(&object, true);
    for (std::uint32_t id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(root->getChildWithID(id), nullptr);
        // The identifiers gain 200 in the object folder, so 102 becomes 302, and lose it on the
        // way back.
        EXPECT_EQ(object.getChildWithID(id + 200), before[id]);
    }
    // "Shape Is Mask" keeps its identifier, after the soft-edge radius.
    const auto& children = object.getChildren();
    const auto at = [&](std::uint32_t id) {
        return std::find(children.begin(), children.end(), object.getChildWithID(id)) - children.begin();
    };
    EXPECT_EQ(object.getChildWithID(QVShape::kIsMaskID), isMask);
    EXPECT_EQ(at(QVShape::kIsMaskID), at(302) + 1);
    EXPECT_EQ(at(303), at(QVShape::kIsMaskID) + 1);
    // The folders' children are renumbered with them.
    auto* fill = dynamic_cast<QVChannelFolder*>(object.getChildWithID(313));
    auto* stroke = dynamic_cast<QVChannelFolder*>(object.getChildWithID(308));
    ASSERT_TRUE(fill && stroke);
    EXPECT_NE(fill->getChildWithID(314), nullptr);
    EXPECT_NE(fill->getChildWithID(304), nullptr);
    EXPECT_NE(stroke->getChildWithID(339), nullptr);
    EXPECT_NE(stroke->getChildWithID(338), nullptr);

    shape->getShape().reparentChannels(&object, false);
    for (std::uint32_t id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(root->getChildWithID(id), before[id]);
        EXPECT_EQ(object.getChildWithID(id + 200), nullptr);
    }
    EXPECT_EQ(root->getChildWithID(QVShape::kIsMaskID), isMask);
    EXPECT_EQ(object.getChildWithID(QVShape::kIsMaskID), nullptr);
    // fill and stroke point to the same folders as before, now under the root again, and their
    // children have their old numbers back.
    EXPECT_NE(fill->getChildWithID(114), nullptr);
    EXPECT_NE(stroke->getChildWithID(139), nullptr);
    EXPECT_FALSE(root->getChildWithID(QVShape::kCurveID)->testFlag(0x40000000));
    // The shape still draws and reads its channels.
    EXPECT_EQ(shape->getShape().getStrokeModeChannel()->getValueAsInt(kCMTimeZero), 0);
    delete shape;
}

// ---- Bounds, state hash, resources and tokens --------------------------------------------------

namespace {

/// Whether another thread can take the shape's lock now (the probe joins
/// before this returns).
bool otherThreadGetsShapeLock(QVRotoshape& shape)
{
    bool got = false;
    std::thread probe([&] {
        // Asked from another thread because a thread that already holds a recursive lock would be
        // let in again. tryLock does not wait, so a held lock gives false instead of a deadlock
        // with the caller, and a lock that was taken is released on the same thread.
        got = shape.getShape().getLock().tryLock();
        if (got)
            shape.getShape().getLock().unlock();
    });
    probe.join();
    return got;
}

KWHash128 stateHash(QVRotoshape& shape, const QVRenderParams& params)
{
    KWHashWriteStream stream;
    // A new list for each call, so that objects visited for an earlier hash do not change this
    // one.
    QVObjectList visited;
    shape.calcHashForState(stream, params, visited, true);
    return stream.getHash();
}

} // namespace

TEST_F(QVRotoshapeParticlesTest, BoundsComeFromTheGeometryOrFromTheParticlesOfAPaintOnlyStroke)
{
    // The emitter's bounds are much smaller than the 40-wide square, so the two sources cannot be
    // mistaken for each other, and the negative size stands for no bounds at all.
    const KWRect<double> emitterBounds(-5, -5, 10, 10);
    const KWRect<double> empty(0, 0, -1, -1);
    struct Case {
        const char* what;
        bool particles;
        bool fill;
        bool emitter;
        bool geometry; // else the emitter's bounds (or empty without one)
    };
    for (const Case& c : {Case{"filled shape", false, true, false, true},
                          Case{"filled shape with an emitter", false, true, true, true},
                          Case{"fill and particles", true, true, true, true},
                          Case{"particles only", true, false, true, false},
                          Case{"particles only without an emitter", true, false, false, false}}) {
        SCOPED_TRACE(c.what);
        QVRotoshape* shape = square(40);
        TestEmitter* emitter = c.emitter ? attach(*shape) : nullptr;
        if (c.particles)
            paint(*shape, c.fill);
        QVRenderState state;
        // A time other than zero, so that an emitter asked at a default time would be noticed.
        state.time = CMTimeMake(12, 30);
        KWRect<double> original, ui, noLock;
        shape->getOriginalBounds(original, state);
        shape->getUIBounds(&ui, state);
        QVShapeRenderParams shapeParams;
        shape->getOriginalBoundsNoLock(noLock, state, shapeParams);
        // Three ways to ask, one answer: the image bounds, the interface bounds and the variant
        // without the lock must agree. They differ in locking, which a later test checks.
        EXPECT_EQ(ui, original);
        EXPECT_EQ(noLock, original);
        if (c.geometry) {
            // The square, with at most a few pixels of fringe around it.
            EXPECT_LE(original.x, -20);
            EXPECT_LE(original.y, -20);
            EXPECT_GE(original.x + original.width, 20);
            EXPECT_GE(original.y + original.height, 20);
            EXPECT_LE(original.width, 48);
            EXPECT_LE(original.height, 48);
            if (emitter) {
                // While the fill is on the emitter is not asked, even when the stroke paints
                // particles; a call not yet recorded counts as 0.
                EXPECT_EQ(emitter->calls["boundsForState"], 0);
            }
        } else if (emitter) {
            EXPECT_EQ(original, emitterBounds);
            // One request for each of the three calls above, so none of them reuses another's
            // answer.
            EXPECT_EQ(emitter->calls["boundsForState"], 3);
            EXPECT_TRUE(emitter->boundsTime == state.time) << "the emitter is asked at the state's time";
        } else {
            EXPECT_EQ(original, empty);
        }
        delete shape;
    }
}

// What the shape is asked for carries the render state's preview and
// four-corner switches, and so does the emitter's bounds request.
TEST_F(QVRotoshapeParticlesTest, TheShapeStateTakesTheRenderStatesPreviewAndFourCornerSwitches)
{
    QVRotoshape* shape = square(40);
    TestEmitter* emitter = attach(*shape);
    paint(*shape, false);
    struct Case {
        bool preview, pinned;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "preview " << c.preview << " pinned " << c.pinned);
        QVRenderState state(CMTimeMake(7, 30));
        state._isPreview = c.preview;
        state.applyFourCornerPin = c.pinned;
        state.resolution = KWVector2<double>(0.5, 0.25);
        // The conversion renames the switches: the preview flag arrives as alternateSet, the set
        // that passes by the image cache, and the four-corner flag as flag3.
        const QVShapeRenderState s = QVRotoshape::shapeRenderState(state);
        EXPECT_TRUE(s.time == state.time);
        EXPECT_EQ(s.alternateSet, c.preview);
        EXPECT_EQ(s.flag3, c.pinned);
        EXPECT_FALSE(s.polygonFill);
        EXPECT_DOUBLE_EQ(s.scaleX, 0.5);
        EXPECT_DOUBLE_EQ(s.scaleY, 0.25);
        EXPECT_EQ(s.roundnessQuality, 1);

        KWRect<double> rect;
        using Bounds = std::function<void()>;
        for (const Bounds& bounds : {Bounds([&] { shape->getOriginalBounds(rect, state); }),
                                     Bounds([&] { shape->getUIBounds(&rect, state); })}) {
            // Cleared before each request, or the state recorded for the previous one could
            // satisfy the checks.
            emitter->boundsState = QVRenderState();
            bounds();
            const QVRenderState& asked = emitter->boundsState;
            EXPECT_TRUE(asked.time == state.time);
            EXPECT_EQ(asked._isPreview, c.preview);
            EXPECT_EQ(asked.applyFourCornerPin, c.pinned) << "particles are measured for the state as it is";
            EXPECT_DOUBLE_EQ(asked.resolution.x, 0.5);
            EXPECT_DOUBLE_EQ(asked.resolution.y, 0.25);
        }
    }
    delete shape;
}

TEST_F(QVRotoshapeParticlesTest, ImageBoundsHoldTheElementsLockAndInterfaceBoundsNone)
{
    // A paint-only stroke: the shape lets go of its own lock before asking
    // the emitter, so what is still held then is the element's lock.
    QVRotoshape* shape = square(40);
    TestEmitter* emitter = attach(*shape);
    paint(*shape, false);
    bool heldByCaller = false;
    // Runs while the emitter is being asked for its bounds and notes whether another thread is
    // shut out of the shape's lock at that moment.
    emitter->onBounds = [&] { heldByCaller = !otherThreadGetsShapeLock(*shape); };
    KWRect<double> rect;
    shape->getOriginalBounds(rect, QVRenderState());
    EXPECT_TRUE(heldByCaller) << "image bounds are taken under the element's lock";
    shape->getUIBounds(&rect, QVRenderState());
    // The flag was true after the call above, so false here also proves that the emitter was asked
    // again.
    EXPECT_FALSE(heldByCaller) << "interface bounds take no lock over the emitter";
    QVShapeRenderParams shapeParams;
    shape->getOriginalBoundsNoLock(rect, QVRenderState(), shapeParams);
    EXPECT_FALSE(heldByCaller);
    EXPECT_TRUE(otherThreadGetsShapeLock(*shape)) << "nothing is left held";
    delete shape;
}

TEST_F(QVRotoshapeParticlesTest, TheStateHashTakesTheImageDepthThenTheNodesState)
{
    QVRotoshape* shape = square(40);
    QVRenderParams eight;
    QVRenderParams sixteen;
    // The attributes are taken as a copy, changed and set again, so the two parameter sets differ
    // in the bits per channel and nothing else.
    KWImageAttributes attributes = sixteen.getImageAttr();
    attributes.bitsPerChannel = 16;
    sixteen.setImageAttr(attributes);
    const KWHash128 first = stateHash(*shape, eight);
    // This comparison has to come first: the inequalities below mean something only if repeating
    // the hash gives the same value.
    EXPECT_TRUE(stateHash(*shape, eight) == first) << "the same state gives the same hash";
    EXPECT_FALSE(stateHash(*shape, sixteen) == first) << "another image depth is another hash";
    // The node's own state still counts.
    shape->getShape().getStrokeWidthChannel()->setValue(kCMTimeZero, 9);
    EXPECT_FALSE(stateHash(*shape, eight) == first);
    std::ostringstream text;
    KWXMLWriteStream xml(text, 1, 0);
    QVObjectList visited;
    // The stream has to be a hash stream. Another kind is refused with std::bad_cast, which the
    // XML stream here brings about.
    EXPECT_THROW(shape->calcHashForState(xml, eight, visited, true), std::bad_cast);
    delete shape;
}

TEST_F(QVRotoshapeParticlesTest, TheShapesOwnHashFollowsWhatChangesItsImageButNotWhereItStands)
{
    const auto selfHash = [](QVRotoshape& shape) {
        KWHashWriteStream stream;
        shape.calcHashForStateSelfOnly(stream, QVRenderParams());
        return stream.getHash();
    };
    struct Case {
        const char* what;
        std::function<void(QVRotoshape&)> change;
        bool changesHash;
    };
    // Scale, opacity, the object folder's flag and the fill colour count as part of the image. The
    // position does not, so a shape that is only moved keeps its hash.
    const std::vector<Case> cases = {
        {"scale", [](QVRotoshape& s) { s.getScaleChannel().setValue(kCMTimeZero, 2, 2, 1); }, true},
        {"opacity", [](QVRotoshape& s) { s.getOpacityChannel().setValue(kCMTimeZero, 0.5); }, true},
        {"object folder switched off", [](QVRotoshape& s) { s.getObjectFolder().setFlag(0x8000); }, true},
        {"fill colour",
         [](QVRotoshape& s) {
             s.getShape().getFillColorChannel()->setColor(kCMTimeZero, KWColor(1, 0, 0, KWColorSpaceHandle()));
         },
         true},
        {"position", [](QVRotoshape& s) { s.getPositionChannel().setPosition(kCMTimeZero, 30, 40, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVRotoshape* shape = square(40);
        const KWHash128 before = selfHash(*shape);
        EXPECT_TRUE(selfHash(*shape) == before) << "the same state, the same hash";
        c.change(*shape);
        EXPECT_EQ(!(selfHash(*shape) == before), c.changesHash);
        delete shape;
    }
}

TEST_F(QVRotoshapeParticlesTest, PaintInScreenSpaceKeepsImageMasksStencilledAndSaysWhyMasksAreOff)
{
    QVRotoshape* shape = square(40);
    EXPECT_FALSE(shape->restrictImageMaskToStencil()) << "no emitter";
    TestEmitter* emitter = attach(*shape);
    paint(*shape, false);
    EXPECT_FALSE(shape->restrictImageMaskToStencil()) << "particles in object space";
    // Screen space is the one thing that changes here, so it is what ties image masks to the
    // stencil and closes the shape masks.
    emitter->screenSpace = true;
    EXPECT_TRUE(shape->restrictImageMaskToStencil());
    EXPECT_FALSE(shape->acceptsShapeMasks());

    // The alert goes to the canvas of the document's window.
    std::vector<std::map<std::string, std::string>> shown;
    // The hooks are set for the class, not for one document, so the present ones are kept and put
    // back at the end; the replacement captures the local list and must not outlast it.
    const QVDocumentInterfaceHooks saved = QVObjCDocument::interfaceHooks();
    QVDocumentInterfaceHooks hooks = saved;
    hooks.showAlert = [&](QVObjCDocument&, const std::map<std::string, std::string>& alert) { shown.push_back(alert); };
    QVObjCDocument::setInterfaceHooks(hooks);
    {
        QVObjCDocument window;
        // Adding the shape to the window's scene is what gives its alert a document to go to. The
        // scene takes the shape over, so there is no delete in this test.
        window.getDocument()->getScene()->addRootNode(shape);
        shape->displayMaskAlert();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].at("info"), QVLocalizedString("Disabled paint masks information").toUTF8());
        EXPECT_NE(shown[0].at("info"), "Disabled paint masks information") << "a text of its own";
        EXPECT_EQ(shown[0].at("title"), QVLocalizedString("Disabled masks title").toUTF8());
    }
    QVObjCDocument::setInterfaceHooks(saved);
}

TEST_F(QVRotoshapeParticlesTest, TheCanvasAsksWhereAPointFallsAndWhetherToDrawTheGradient)
{
    QVRotoshape* shape = square(40);
    EXPECT_FALSE(shape->shouldDrawGradientOSC());
    shape->getShape().getFillModeChannel()->setValue(kCMTimeZero, 1);
    EXPECT_TRUE(shape->shouldDrawGradientOSC()) << "a gradient fill";
    // The fill covers the square; the outline, 6 wide, its edge.
    shape->getShape().getStrokeFolder()->enable(true, false);
    shape->getShape().getStrokeModeChannel()->setValue(kCMTimeZero, 0);
    // A stroke 6 wide on the edge at x = 20 covers 17 to 23, so (20, 5) is on it, (5, 5) is well
    // inside it and (30, 5) lies beyond it.
    shape->getShape().getStrokeWidthChannel()->setValue(kCMTimeZero, 6);
    // The shape answers by drawing, in a context of the test's own.
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context && context->makeCurrent()) << "the test's OpenGL context could not be made current";
    {
        // The canvas's viewport, which picking works in.
        Rasterine::GL gl;
        // The target lives in a scope of its own, so it goes while the context is still current;
        // the framebuffer is unbound before that and the context released after it.
        plexa::test::OffscreenTarget canvas(gl, 64, 64);
        canvas.bind(gl);
        const QVRenderState state;
        EXPECT_TRUE(shape->pointInShape(state, 5, 5));
        EXPECT_FALSE(shape->pointInShape(state, 30, 5));
        EXPECT_TRUE(shape->pointOnStroke(state, 20, 5));
        EXPECT_FALSE(shape->pointOnStroke(state, 5, 5));
        Rasterine::Framebuffer::unbind(gl);
    }
    Rasterine::Context::clearCurrent();
    EXPECT_TRUE(shape->prepareForDragOperation(nullptr, nullptr, 0, 0));
    delete shape;
}

// On the graphics processor the second request of a key comes from the
// shape's cached texture: drawn where the uncached image was, not turned
// upside down (a triangle with its point at the top shows which way up).
TEST_F(QVRotoshapeCacheTest, TheCachedTextureShowsTheShapeTheRightWayUp)
{
    auto* shape = make<QVRotoshape>("QVRotoshape_Factory", "Triangle");
    for (const auto& [x, y] : {std::pair{-20.0, -15.0}, {20.0, -15.0}, {-20.0, 25.0}})
        shape->addVertex(shape->getNumberOfVertices(), x, y);
    shape->getClosedChannel().setValue(kCMTimeZero, 1);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    KWMatrix44Tmpl<double> pixel;
    pixel[0][3] = 50;
    pixel[1][3] = 50;
    VxRenderParameters vx;
    // Without this the agent would ask for a processor image, and the shape would keep a bitmap
    // instead of a texture.
    vx.getRenderingTechnology().setIsCPU(false);
    const auto drawOnGL = [&] {
        VxAgent agent(vx, &pixel, true);
        VxAgentRendererSentry sentry(agent, gl.get());
        return shape->getNimbrel(QVRenderState(), agent, true, params);
    };
    const NBRect rect = NBRectMake4i(0, 0, 100, 100);
    const NBRef<NBNode> first = drawOnGL();
    ASSERT_TRUE(first);
    // Rendered before the second request, while the shape has no cached texture, so that this is
    // the uncached image.
    const nbtest::Image drawn = nbtest::renderGL(first.get(), rect, gl.get());
    ASSERT_FALSE(shape->getShape().hasCachedTexture());
    const NBRef<NBNode> second = drawOnGL();
    ASSERT_TRUE(second);
    ASSERT_TRUE(shape->getShape().hasCachedTexture()) << "the second request of the key is cached";
    const nbtest::Image cached = nbtest::renderGL(second.get(), rect, gl.get());
    // The uncached image is the triangle as given: its right angle at
    // (30, 35), its long side from (70, 35) to (30, 75).
    for (const auto& [x, y] : {std::pair{36, 60}, {60, 38}, {32, 72}})
        EXPECT_GT(drawn.at(x, y).w, 0.9f) << x << ", " << y;
    // The long side runs along x + y = 105, which puts (60, 60) outside. Upside down, with corners
    // (30, 75), (70, 75) and (30, 35), the triangle would cover (60, 72).
    for (const auto& [x, y] : {std::pair{60, 60}, {36, 30}, {60, 72}})
        EXPECT_EQ(drawn.at(x, y).w, 0.0f) << x << ", " << y;
    // The alpha of every pixel in the rectangle is compared, which catches a shift or a flip the
    // sample points could miss; one step of an 8-bit channel is allowed.
    float worst = 0;
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x)
            worst = std::max(worst, std::fabs(drawn.at(x, y).w - cached.at(x, y).w));
    EXPECT_LE(worst, 1.0f / 255) << nbtest::worstPixel(cached, drawn);
    delete shape;
}

TEST_F(QVRotoshapeCacheTest, ReloadingResourcesLetsGoOfTheCachedImageOutlinesAndGradient)
{
    QVRotoshape* shape = square(40);
    // A gradient fill, so that drawing makes the gradient shader.
    shape->getShape().getFillModeChannel()->setValue(kCMTimeZero, 1);
    draw(*shape, 50);
    NBRef<NBNode> cached = draw(*shape, 50);
    QVYtShape& s = shape->getShape();
    // The three are asserted first, as finding them empty after the reload would mean nothing had
    // they not been filled.
    ASSERT_TRUE(s.hasCachedBitmap());
    ASSERT_GT(s.getContourCacheSize(), 0u);
    ASSERT_TRUE(s.hasGradientShader());
    const KWHash128 key = s.getCacheKey();

    shape->reloadResources(nullptr);
    EXPECT_FALSE(s.hasCachedBitmap());
    EXPECT_EQ(s.getContourCacheSize(), 0u);
    EXPECT_FALSE(s.hasGradientShader());
    EXPECT_TRUE(s.getCacheKey() == key) << "the key is kept";

    // The next request of the key draws and caches the image again, the
    // same as before.
    NBRef<NBNode> again = draw(*shape, 50);
    // One draw is enough because the key was kept: to the cache this is a repeated request, not
    // the first of a new key.
    EXPECT_TRUE(s.hasCachedBitmap());
    EXPECT_TRUE(s.hasGradientShader());
    EXPECT_EQ(domainWidth(again), domainWidth(cached));
    const NBRect dod = cpu->GetDOD(cached.get());
    const KWRect<int> rect(dod.x0, dod.y0, dod.x1 - dod.x0, dod.y1 - dod.y0);
    auto pixels = [&](const NBRef<NBNode>& node) {
        return RSNimbrel::renderNodeToBitmap(cpu.get(), node.get(), rect, params.getImagePixelFormat(),
                                             params.getWorkingColorSpace(), params.getRenderingTechnology());
    };
    // The old node is still held here and can be rendered although the shape has let go of its
    // cache.
    std::shared_ptr<KWBitmap> before = pixels(cached);
    std::shared_ptr<KWBitmap> after = pixels(again);
    ASSERT_TRUE(before && after);
    // Equal sizes are required first, since memcmp reads that many bytes from both buffers.
    ASSERT_EQ(before->getSize(), after->getSize());
    EXPECT_EQ(std::memcmp(before->getData(), after->getData(), before->getSize()), 0);
    delete shape;
}

namespace {

/// A shape whose media lie ten frames later than its own times.
class LaterMediaShape : public QVRotoshape {
public:
    using QVRotoshape::QVRotoshape;
    std::int64_t remapTokens(std::vector<CMTime>& times) override
    {
        for (CMTime& t : times)
            t = CMTimeAdd(t, CMTimeMake(10, 30));
        return 0;
    }
};

} // namespace

TEST_F(QVRotoshapeParticlesTest, TokenCallsReachTheEmitterWithTheNodesRemappedTimes)
{
    // Made directly instead of by the factory, which would give a plain QVRotoshape without the
    // remapping.
    auto* shape = new LaterMediaShape(nullptr, KWString("Later"), 0);
    TestEmitter* emitter = attach(*shape);
    const QVTokenRequestList requests = {{CMTimeMake(1, 30), {CMTimeMake(1, 30), CMTimeMake(2, 30)}},
                                         {CMTimeMake(5, 30), {CMTimeMake(5, 30)}}};
    // Only the inner lists move: 1 and 2 become 11 and 12, and 5 becomes 15. The time that heads
    // an entry stays as requested.
    const QVTokenRequestList expected = {{CMTimeMake(1, 30), {CMTimeMake(11, 30), CMTimeMake(12, 30)}},
                                         {CMTimeMake(5, 30), {CMTimeMake(15, 30)}}};
    QVRenderParams params;
    FLFrameRequest request;
    shape->scheduleTokens(params, requests, request, nullptr);
    shape->hintTokensWillImage(params, requests, request);
    shape->getTokensImage(params, requests, request);
    for (const char* what : {"scheduleTokens", "hintTokensWillImage", "getTokensImage"}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(emitter->calls[what], 1);
        const QVTokenRequestList& got = emitter->tokenRequests[what];
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i].first == expected[i].first) << "an entry's own time stays";
            ASSERT_EQ(got[i].second.size(), expected[i].second.size());
            for (std::size_t k = 0; k < got[i].second.size(); ++k)
                EXPECT_TRUE(got[i].second[k] == expected[i].second[k]) << i << "/" << k;
        }
    }
    // The remapping works on a copy; the same request list went into three calls, and times
    // shifted in place would have reached frame 31 by the last of them.
    EXPECT_TRUE(requests[0].second[0] == CMTimeMake(1, 30)) << "the caller's list is left as it is";
    delete shape;
}

} // namespace qvrotoshapeparticles_test
