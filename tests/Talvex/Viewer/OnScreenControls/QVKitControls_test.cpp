// The kit's ready-made controls as the canvas makes them: the distort
// control's corners, a behaviour's and a generator's 2D positions and
// placed gradients, the animation path of a keyframed position and the 3D
// scale gizmo (and the edit tool's drag of copies out of the canvas), each
// dragged through the viewer of an offscreen window (800 x 600, film (0, 0)
// at the view's centre, zoom 1) over a window document, so that each drag is
// seen to be one undo step that undo takes back.

#include "../../CompositorObject/ElementTestSupport.h"
#include "../Tools/ViewerToolFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/OnScreenControls/QVDropShadowOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVSelectedOSC.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Viewer/OnScreenControls/QVAnimationPathOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVChannelGradientPositionedGeneratorOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVChannelPosition3DOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVChannelPositionOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVDistortOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVDropZonePanScanOSC.h>
#include <widgetry/WGCursor.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVScale3DOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVTransformOSC.h>
#include <footloom/FLTestClip.h>
#include <handlewick/HKMultiResTexture.h>
#include <handlewick/HKScale3DImpl.h>
#include <handlewick/HKTransformInfo.h>
#include <paneline/QVUIComponents.h>
#include "../../../platform/runtime/fixtures/TempFolder.h"

#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRef.h>
#include <rasterine/Context.h>
#include <runtime/Pasteboard.h>
#include <ui/DragSession.h>

#include <cmath>
#include <ui/Menu.h>
#include <ui/Responder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVFactories.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <array>
#include <vector>

namespace qvkitcontrols_test {

using V = KWVector2<double>;

/// An element of the element factory whose untransformed image is a fixed rectangle.
class KitBox : public QVElement {
public:
    KitBox(QVFactory* factory, const KWRect<double>& box) : QVElement(factory, KWString("Box"), 0), box(box) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override { rect = box; }
    KWRect<double> box;
};

class KitControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop.runUntilIdle();
        QVSceneSettings& settings = document.getScene()->getSettings();
        settings.width = 1920;
        settings.height = 1080;
        settings.pixelAspectRatio = 1.0;
        layer = dynamic_cast<QVGroup*>(
            app.createSceneNode(elementtest::classOf("QVGroup_Factory"), KWString("Layer"), 0));
        ASSERT_NE(layer, nullptr);
        scene()->addRootNode(layer);
        QVFactory* factory = QVFactories::getInstance().findFactory(elementtest::classOf("QVElement_Factory"));
        ASSERT_NE(factory, nullptr);
        box = new KitBox(factory, KWRect<double>(-100, -50, 200, 100));
        layer->addDescendantAfter(box, nullptr);
        viewer = std::make_shared<viewertooltest::CountingViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(&document);
        viewer->setViewerState(document.getViewerState(0));
        document.getViewerState(0)->setOverlayOptions(0);
        window.contentView()->addSubview(viewer);
        viewer->setCurrentToolID(QVToolClassID("QVEditTool"));
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0);
        scene()->selectObject(box, false, false);
        viewer->onScreenControlsSelectionChanged();
        window.makeKeyAndOrderFront();
        ui::offscreen::renderToImage(window);
        loop.runUntilIdle();
        document.getUndoManager()->removeAllActions();
    }
    void TearDown() override
    {
        viewer->setCurrentTool(nullptr, false);
        viewer->removeAllOnScreenControls();
        viewer->removeFromSuperview();
        viewer.reset();
        loop.runUntilIdle();
    }
    ~KitControlsTest() override
    {
        windowDocument.reset();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
        theApp = previousApp;
    }
    bool install()
    {
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        rt::MainLoop::install(&loop);
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        return true;
    }
    QVScene* scene() { return document.getScene(); }
    static ui::Event at(ui::EventType type, const V& p, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{p.x, 600 - p.y};
        e.clickCount = 1;
        e.modifierFlags = flags;
        return e;
    }
    V viewOf(double fx, double fy)
    {
        const KWVector2<float> v =
            viewer->filmToViewCoords(KWVector2<float>(static_cast<float>(fx), static_cast<float>(fy)));
        return V(v.x, v.y);
    }
    /// Hovers, presses, drags in two steps and releases, as the window would.
    void drag(const V& from, const V& to, ui::ModifierFlags flags = 0)
    {
        viewer->mouseMoved(at(ui::EventType::mouseMoved, from));
        viewer->mouseDown(at(ui::EventType::leftMouseDown, from, flags));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, V((from.x + to.x) / 2, (from.y + to.y) / 2), flags));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, to, flags));
        viewer->mouseUp(at(ui::EventType::leftMouseUp, to, flags));
    }
    std::int32_t partAt(const V& p)
    {
        viewer->mouseMoved(at(ui::EventType::mouseMoved, V(p.x + 300, p.y + 250)));
        viewer->mouseMoved(at(ui::EventType::mouseMoved, p));
        return viewer->hitActivePart();
    }
    /// The undo steps recorded (the open group closes with the loop's turn).
    std::size_t undoSteps()
    {
        loop.runUntilIdle();
        return document.getUndoManager()->undoCount();
    }
    void undo()
    {
        loop.runUntilIdle();
        document.getUndoManager()->undo();
        loop.runUntilIdle();
    }
    /// A control of the class the viewer shows alone, made as the canvas makes it.
    template <class T>
    T* show(std::unique_ptr<T> made)
    {
        T* raw = made.get();
        viewer->removeAllOnScreenControls();
        viewer->addOnScreenControl(std::move(made));
        ui::offscreen::renderToImage(window);
        return raw;
    }
    template <class T>
    std::unique_ptr<T> make(QVChannelBase* channel)
    {
        auto delegate = std::make_unique<QVOSCObjectDelegate>(channel, viewer.get(), viewer.get());
        auto control = std::make_unique<T>(viewer.get(), viewer.get(), delegate.get(), channel);
        control->retainObject(std::move(delegate));
        return control;
    }
    QVOnScreenControlComponent* component(const char* name)
    {
        return QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(QVOSCComponentClassID(name));
    }

    doctest::ScratchPreferences preferences;
    QVApplication app{nullptr};
    QVApplication* previousApp = theApp;
    rt::ManualLoop loop;
    bool installed = install();
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(100, 50, 800, 600)};
    std::unique_ptr<QVObjCDocument> windowDocument = std::make_unique<QVObjCDocument>();
    QVDocument& document = *windowDocument->getDocument();
    QVGroup* layer = nullptr;
    KitBox* box = nullptr;
    std::shared_ptr<viewertooltest::CountingViewer> viewer;
};

// The distort component makes the control; dragging the top-right corner
// by (30, 20) film units pins the corners and offsets that corner alone, in
// one undo step that undo takes back.
TEST_F(KitControlsTest, TheDistortControlMovesOneCornerInOneUndoStep)
{
    viewer->setCurrentOSCClass(QVOSCComponentClassID("QVDistortOSC_UIComponent"));
    viewer->updateOnScreenControls();
    ui::offscreen::renderToImage(window);
    ASSERT_EQ(viewer->onScreenControls().size(), 1u);
    auto* distort = dynamic_cast<QVDistortOSC*>(viewer->onScreenControls()[0]);
    ASSERT_NE(distort, nullptr) << "the distort row makes a real control";
    V corners[4];
    ASSERT_TRUE(distort->getCorners(corners));
    EXPECT_EQ(corners[0], V(-100, -50));
    EXPECT_EQ(corners[2], V(100, 50));
    EXPECT_EQ(partAt(viewOf(100, 50)), HKDistort::kTopRight);
    EXPECT_EQ(partAt(viewOf(-100, -50)), HKDistort::kBottomLeft);

    drag(viewOf(100, 50), viewOf(130, 70));
    EXPECT_TRUE(box->isFourCornerPinned());
    double dx = 0, dy = 0;
    box->getFourCornerChannel().getCorner(QVChannelQuad::kTopRight, kCMTimeZero, dx, dy);
    EXPECT_NEAR(dx, 30.0, 1e-6);
    EXPECT_NEAR(dy, 20.0, 1e-6);
    box->getFourCornerChannel().getCorner(QVChannelQuad::kBottomLeft, kCMTimeZero, dx, dy);
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(dy, 0.0);
    ASSERT_TRUE(distort->getCorners(corners));
    EXPECT_NEAR(corners[2].x, 130.0, 1e-6);
    EXPECT_NEAR(corners[2].y, 70.0, 1e-6);
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_EQ(viewer->dones, 1);

    undo();
    box->getFourCornerChannel().getCorner(QVChannelQuad::kTopRight, kCMTimeZero, dx, dy);
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(dy, 0.0);
    EXPECT_FALSE(box->isFourCornerPinned());
}

// A behaviour's or a filter's 2D positions: the position rows apply to a
// folder with a shown 2D position; the handle sits at the point on the
// canvas and a drag moves it there, in one undo step. A percent position is
// a share of the element's bounds.
TEST_F(KitControlsTest, APositionHandleIsDrawnAtItsPointAndDraggedThere)
{
    QVOnScreenControlComponent* rows[] = {component("QVChannelPositionBehaviorOSC_UIComponent"),
                                          component("QVChannelPositionEffectOSC_UIComponent")};
    for (QVOnScreenControlComponent* row : rows) {
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->validate(box->getRootChannel())) << "no 2D position yet";
    }
    auto* point = new QVChannelPosition(KWString("Point"), box->getRootChannel(), 7101, 0);
    point->setPosition(kCMTimeZero, 20, 10);
    auto* share = new QVChannelPositionPercent(KWString("Share"), box->getRootChannel(), 7102, 0);
    share->setPosition(kCMTimeZero, 0.75, 0.25);
    auto* offset = new QVChannelPosition(KWString("Offset"), box->getRootChannel(), 7103, 0);
    offset->setShowsMotionPath(false);
    for (QVOnScreenControlComponent* row : rows)
        EXPECT_TRUE(row->validate(box->getRootChannel()));

    QVChannelPositionOSC* control = show(make<QVChannelPositionOSC>(box->getRootChannel()));
    ASSERT_EQ(control->positions().size(), 2u) << "a position whose handle is off gets none";
    V film;
    ASSERT_TRUE(control->getPositionPoint(1, film));
    EXPECT_NEAR(film.x, 50.0, 1e-9) << "75 % across the 200-wide bounds from -100";
    EXPECT_NEAR(film.y, -25.0, 1e-9);
    EXPECT_EQ(partAt(viewOf(20, 10)), 1);
    EXPECT_EQ(partAt(viewOf(50, -25)), 2);

    drag(viewOf(20, 10), viewOf(45, -20));
    double x = 0, y = 0;
    point->getValue(kCMTimeZero, x, y);
    EXPECT_NEAR(x, 45.0, 1e-6);
    EXPECT_NEAR(y, -20.0, 1e-6);
    EXPECT_EQ(undoSteps(), 1u);
    drag(viewOf(50, -25), viewOf(0, 0));
    share->getValue(kCMTimeZero, x, y);
    EXPECT_NEAR(x, 0.5, 1e-9);
    EXPECT_NEAR(y, 0.5, 1e-9);
    EXPECT_EQ(undoSteps(), 2u);

    undo();
    share->getValue(kCMTimeZero, x, y);
    EXPECT_NEAR(x, 0.75, 1e-12);
    EXPECT_NEAR(y, 0.25, 1e-12);
    point->getValue(kCMTimeZero, x, y);
    EXPECT_NEAR(x, 45.0, 1e-6) << "the first drag stays";
}

// A generator's own positions are points of its image, which the element's
// transform carries onto the canvas: with the generator moved by (100, 50)
// and scaled by 2, its point (10, 5) lies at film (120, 60), and a drag to
// (150, 80) stores (25, 15).
TEST_F(KitControlsTest, AGeneratorsPositionFollowsTheGeneratorsTransform)
{
    auto* generator = dynamic_cast<QVImageGenerator*>(
        app.createSceneNode(elementtest::classOf("QVSolid_Factory"), KWString("Solid"), 0));
    ASSERT_NE(generator, nullptr);
    layer->addDescendantAfter(generator, nullptr);
    QVOnScreenControlComponent* row = component("QVChannelPositionGeneratorOSC_UIComponent");
    ASSERT_NE(row, nullptr);
    const bool before = row->validate(generator->getRootChannel());
    auto* centre = new QVChannelPosition(KWString("Centre"), &generator->getGeneratorFolder(), 7201, 0);
    centre->setPosition(kCMTimeZero, 10, 5);
    EXPECT_FALSE(before && !QVChannelPositionGeneratorOSC::validate(generator->getRootChannel()));
    EXPECT_TRUE(row->validate(generator->getRootChannel()));
    EXPECT_FALSE(row->validate(box->getRootChannel())) << "not a generator";
    generator->setTranslation(100, 50, 0, kCMTimeZero);
    generator->setScale(2, 2, 1, kCMTimeZero);

    auto* control = show(make<QVChannelPositionGeneratorOSC>(generator->getRootChannel()));
    std::size_t index = control->positions().size();
    for (std::size_t i = 0; i < control->positions().size(); ++i)
        if (control->positions()[i] == centre)
            index = i;
    ASSERT_LT(index, control->positions().size());
    V film;
    ASSERT_TRUE(control->getPositionPoint(static_cast<int>(index), film));
    EXPECT_NEAR(film.x, 120.0, 1e-9);
    EXPECT_NEAR(film.y, 60.0, 1e-9);
    control->setActivePart(static_cast<std::int32_t>(index) + 1);
    viewer->mouseDown(at(ui::EventType::leftMouseDown, viewOf(120, 60)));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, viewOf(150, 80)));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, viewOf(150, 80)));
    double x = 0, y = 0;
    centre->getValue(kCMTimeZero, x, y);
    EXPECT_NEAR(x, 25.0, 1e-6);
    EXPECT_NEAR(y, 15.0, 1e-6);
    EXPECT_EQ(undoSteps(), 1u);
    undo();
    centre->getValue(kCMTimeZero, x, y);
    EXPECT_NEAR(x, 10.0, 1e-9);
    EXPECT_NEAR(y, 5.0, 1e-9);
}

// The animation-path row accepts every transform node: the edit tool's
// selection makes the path beside the transform control, and the path shows
// only while the position has two keyframes, so it appears with the second
// keyframe without the controls being made again. Its keyframe handles sit
// at the keyed points (through the parent layer's offset) and a drag of one
// moves that key alone, in one undo step.
TEST_F(KitControlsTest, TheAnimationPathsKeyframeHandlesMoveTheirKeys)
{
    QVOnScreenControlComponent* row = component("QVAnimationPathOSC_UIComponent");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->validate(box->getRootChannel())) << "the row accepts every transform node";
    viewer->updateOnScreenControls();
    QVAnimationPathOSC* made = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* p = dynamic_cast<QVAnimationPathOSC*>(c))
            made = p;
    ASSERT_NE(made, nullptr) << "the animation-path row makes a real control";
    ui::offscreen::renderToImage(window);
    EXPECT_TRUE(made->pathPoints().empty()) << "an unanimated position shows no path";
    EXPECT_TRUE(made->keyframePoints().empty());

    layer->setTranslation(10, 0, 0, kCMTimeZero);
    QVChannelPosition3D& position = box->getPositionChannel();
    const CMTime one = CMTimeMake(1, 1), two = CMTimeMake(2, 1);
    position.getX().addKeypointAt(kCMTimeZero);
    position.getY().addKeypointAt(kCMTimeZero);
    EXPECT_FALSE(QVAnimationPathOSC::validate(box->getRootChannel(), made->objectDelegate())) << "one keyframe is no path";
    ui::offscreen::renderToImage(window);
    EXPECT_TRUE(made->pathPoints().empty()) << "one keyframe is no path";
    position.getX().setValueAndIgnoreRecordOption(two, 200.0, true);
    position.getY().setValueAndIgnoreRecordOption(two, 100.0, true);
    EXPECT_TRUE(QVAnimationPathOSC::validate(box->getRootChannel(), made->objectDelegate()));
    EXPECT_EQ(QVAnimationPathOSC::keyframeTimes(position).size(), 2u);
    ui::offscreen::renderToImage(window);
    EXPECT_EQ(made->keyframePoints().size(), 2u) << "the control made before shows the path now";

    auto* path = show(make<QVAnimationPathOSC>(box->getRootChannel()));
    ui::offscreen::renderToImage(window);
    ASSERT_EQ(path->keyframePoints().size(), 2u);
    EXPECT_NEAR(path->keyframePoints()[1].x, 210.0, 1e-9) << "through the layer's offset";
    EXPECT_NEAR(path->keyframePoints()[1].y, 100.0, 1e-9);
    ASSERT_EQ(path->pathPoints().size(), static_cast<std::size_t>(QVAnimationPathOSC::kSamplesPerSegment + 1));
    EXPECT_NEAR(path->pathPoints().front().x, 10.0, 1e-9);
    EXPECT_EQ(partAt(viewOf(210, 100)), HKAnimationPath::kKeyframePartBase + 1);

    drag(viewOf(210, 100), viewOf(240, 60));
    double x = 0, y = 0, z = 0;
    position.getValue(two, x, y, z);
    EXPECT_NEAR(x, 230.0, 1e-6);
    EXPECT_NEAR(y, 60.0, 1e-6);
    position.getValue(kCMTimeZero, x, y, z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    position.getValue(one, x, y, z);
    EXPECT_NEAR(x, 115.0, 20.0) << "between the keys";
    EXPECT_EQ(undoSteps(), 1u);
    undo();
    position.getValue(two, x, y, z);
    EXPECT_NEAR(x, 200.0, 1e-9);
    EXPECT_NEAR(y, 100.0, 1e-9);
}

// The 3D scale gizmo writes the node's scale: its X cube dragged outwards
// scales X alone, one undo step.
TEST_F(KitControlsTest, TheScaleGizmoScalesAlongItsAxisInOneUndoStep)
{
    auto* gizmo = show(make<QVScale3DOSC>(box->getRootChannel()));
    HKTransformFrame info;
    ASSERT_TRUE(gizmo->getTransformInfo(info));
    EXPECT_EQ(info.scale, KWVector3<double>(1, 1, 1));
    // The X cube, where the kit puts it, found by hovering along the X axis.
    KWVector2<double> centre;
    ASSERT_TRUE(info.toView(info.centre, centre));
    std::int32_t part = 0;
    double reach = 0;
    for (double d = 20; d <= 200 && part == 0; d += 1) {
        const std::int32_t p = partAt(V(centre.x + d, centre.y));
        if (p == HKScale3DImpl::kScaleX) {
            part = p;
            reach = d;
        }
    }
    ASSERT_EQ(part, HKScale3DImpl::kScaleX);
    drag(V(centre.x + reach, centre.y), V(centre.x + 2 * reach, centre.y));
    QVOSCObjectDelegate values(box->getRootChannel(), nullptr, nullptr);
    EXPECT_NEAR(values.getScale().x, 2.0, 0.02);
    EXPECT_NEAR(values.getScale().y, 1.0, 1e-9);
    EXPECT_FALSE(gizmo->isScaling());
    EXPECT_EQ(undoSteps(), 1u);
    undo();
    EXPECT_NEAR(values.getScale().x, 1.0, 1e-9);
}

// A drop zone holding a 400 x 200 still fitted at half size into its
// 200 x 100 frame, through the viewer: its handles are the kit's images at
// the content's corners and edge middles (the active one's rectangle about
// its point), the right edge's drag by 100 view pixels doubles the content
// about its left edge in one undo step, and the rotation rod's helpers stand
// on the pan position.
/// An effect that draws a frame of its own, so that its element's bounds
/// are not outlined.
class FramingEffect : public QVEffect {
public:
    FramingEffect() : QVEffect(nullptr, KWString("Frame"), 0) {}
    bool shouldDrawOSCBounds() override { return false; }
};

// The selection outline drawn through the object delegate lies on the
// box's bounds in white; while an enabled effect of the box draws a frame
// of its own the delegate outlines nothing, and once the effect is switched
// off the outline is back.
TEST_F(KitControlsTest, AnEffectThatDrawsItsOwnFrameKeepsTheElementOutlineAway)
{
    show(make<QVSelectedOSC>(box->getRootChannel()));
    const auto whiteNear = [](const ui::Image& shot, const V& p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::uint8_t* q = shot.row(static_cast<int>(600 - p.y) - 1 + dy) + 4 * (static_cast<int>(p.x) + dx);
                if (q[0] > 200 && q[1] > 200 && q[2] > 200)
                    return true;
            }
        return false;
    };
    // On the box's top edge (the box is (-100, -50) to (100, 50)), clear of
    // any handle.
    const V top = viewOf(50, 50);
    EXPECT_TRUE(whiteNear(ui::offscreen::renderToImage(window), top)) << "the outline along the top";
    auto* effect = new FramingEffect();
    ASSERT_TRUE(box->addEffect(effect, nullptr));
    ASSERT_FALSE(box->shouldDrawBounds());
    EXPECT_FALSE(whiteNear(ui::offscreen::renderToImage(window), top)) << "the effect's own frame stands in";
    effect->disable();
    ASSERT_TRUE(box->shouldDrawBounds());
    EXPECT_TRUE(whiteNear(ui::offscreen::renderToImage(window), top)) << "a switched-off effect frames nothing";
}

// The drop shadow's blur handles are the kit's round handle images, white
// inside their black edge, where the blur puts them off the shadow's
// corners (the rolled-over, pale blue one under the pointer), and each is
// picked over its image; the body is picked inside the shadow. The shadow's
// outline runs along each edge but stops short of the corners by half a
// handle and a point.
TEST_F(KitControlsTest, TheDropShadowsBlurHandlesAreTheRoundImagesAndItsOutlineStopsShortOfTheCorners)
{
    const CMTime t = kCMTimeZero;
    box->setDropShadowEnable(true, t);
    box->setDropShadowDistance(30, t);
    box->setDropShadowAngle(0, t);
    box->setDropShadowBlur(20, t);
    viewer->setCurrentOSCClass(QVOSCComponentClassID("QVDropShadowOSC_UIComponent"));
    viewer->updateOnScreenControls();
    ASSERT_EQ(viewer->onScreenControls().size(), 1u);
    auto* shadow = dynamic_cast<QVDropShadowOSC*>(viewer->onScreenControls()[0]);
    ASSERT_NE(shadow, nullptr);
    std::array<V, 4> corners, handles;
    ASSERT_TRUE(shadow->geometry(corners, handles));
    ASSERT_EQ(corners[0], V(-70, 50)) << "the bounds moved 30 to the right";

    const auto rounded = [&](const V& film) {
        const V v = viewOf(film.x, film.y);
        return V(std::floor(v.x + 0.5 + 1e-7), std::floor(v.y + 0.5 + 1e-7));
    };
    // Whether some pixel within one of (x, y) passes test.
    const auto near = [](const ui::Image& shot, const V& p, auto test) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::uint8_t* q = shot.row(static_cast<int>(600 - p.y) - 1 + dy) + 4 * (static_cast<int>(p.x) + dx);
                if (test(q))
                    return true;
            }
        return false;
    };
    const auto white = [](const std::uint8_t* q) { return q[0] > 200 && q[1] > 200 && q[2] > 200; };
    const auto paleBlue = [](const std::uint8_t* q) { return q[2] > 200 && q[2] > q[0] + 20; };
    const auto dark = [](const std::uint8_t* q) { return q[0] < 60 && q[1] < 60 && q[2] < 60; };

    ui::Image shot = ui::offscreen::renderToImage(window);
    for (std::size_t k = 0; k < 4; ++k) {
        const V hv = rounded(handles[k]);
        EXPECT_TRUE(near(shot, hv, white)) << "the white face of handle " << k + 1;
        EXPECT_TRUE(near(shot, V(hv.x - 4, hv.y), dark)) << "the black edge of handle " << k + 1;
        EXPECT_FALSE(near(shot, hv, paleBlue)) << "handle " << k + 1 << " is not rolled over";
    }
    // The top edge from (-70, 50) to (130, 50): drawn in its middle, not
    // within the five points next to its corners.
    ASSERT_EQ(viewer->oscMode() & 5u, 5u) << "the viewer shows the controls with their outlines";
    EXPECT_TRUE(near(shot, rounded(V(30, 50)), white)) << "the outline along the top edge";
    EXPECT_FALSE(near(shot, rounded(V(-67, 50)), white)) << "the outline stops short of the corner";
    EXPECT_FALSE(near(shot, rounded(V(127, 50)), white));
    for (std::size_t k = 0; k < 4; ++k) {
        const V hv = rounded(handles[k]);
        EXPECT_EQ(partAt(V(hv.x + 1, hv.y + 1)), static_cast<std::int32_t>(k + 1)) << "over handle " << k + 1;
    }
    EXPECT_EQ(partAt(viewOf(30, 0)), 5) << "inside the shadow: its body";

    // The pointer over the first handle rolls it over.
    const V first = rounded(handles[0]);
    ASSERT_EQ(partAt(first), 1);
    shot = ui::offscreen::renderToImage(window);
    EXPECT_TRUE(near(shot, first, paleBlue)) << "the rolled-over image under the pointer";
    EXPECT_FALSE(near(shot, rounded(handles[1]), paleBlue));
}

// The delegate's two deletions, through a host that counts its aborts:
// the selection's goes as one undo step named "Undo Delete Scene Object",
// the renders stopped (waiting) first, and a selected element the canvas
// showed untransformed is shown so no more; the edited object's own goes
// likewise, an ignored element other than it staying ignored; undo brings
// each back; without a scene nothing happens.
TEST_F(KitControlsTest, TheDelegatesDeletionsStopTheRendersReleaseTheIgnoredElementAndCanBeUndone)
{
    struct AbortCountingViewer : viewertooltest::CountingViewer {
        using viewertooltest::CountingViewer::CountingViewer;
        void abort(bool wait) override
        {
            aborts.push_back(wait);
            viewertooltest::CountingViewer::abort(wait);
        }
        std::vector<bool> aborts;
    };
    auto host = std::make_shared<AbortCountingViewer>(ui::Rect(0, 0, 200, 200));
    host->setRenderQueueEnabled(false);
    host->setDocument(&document);
    QVFactory* factory = QVFactories::getInstance().findFactory(elementtest::classOf("QVElement_Factory"));
    ASSERT_NE(factory, nullptr);
    auto* other = new KitBox(factory, KWRect<double>(0, 0, 10, 10));
    layer->addDescendantAfter(other, box);
    const std::uint32_t boxID = box->getInstanceID(), otherID = other->getInstanceID();
    ASSERT_TRUE(box->isSelected());
    ASSERT_FALSE(other->isSelected());
    QVRenderState* state = host->renderState();
    ASSERT_NE(state, nullptr);

    QVOSCObjectDelegate onBox(box->getRootChannel(), host.get(), host.get());
    state->setLocalOriginNode(box);
    onBox.deleteSelectedObjects();
    EXPECT_EQ(host->aborts, std::vector<bool>{true}) << "the renders stopped first, waiting";
    EXPECT_EQ(state->getLocalOriginNode(), nullptr) << "the selected element is shown untransformed no more";
    EXPECT_EQ(scene()->getNode(boxID), nullptr);
    EXPECT_NE(scene()->getNode(otherID), nullptr) << "only the selection goes";
    document.getUndoManager()->closeEventGroup();
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_EQ(document.getUndoManager()->undoActionName(), QVLocalizedString(KWString("Undo Delete Scene Object")).toUTF8());
    undo();
    ASSERT_NE(scene()->getNode(boxID), nullptr) << "undo brings the selection back";
    box = dynamic_cast<KitBox*>(scene()->getNode(boxID));
    document.getUndoManager()->removeAllActions();

    // An ignored element that is not selected stays ignored.
    host->aborts.clear();
    scene()->clearSelection();
    scene()->selectObject(box, false, false);
    state->setLocalOriginNode(other);
    QVOSCObjectDelegate again(box->getRootChannel(), host.get(), host.get());
    again.deleteSelectedObjects();
    EXPECT_EQ(state->getLocalOriginNode(), other);
    undo();
    box = dynamic_cast<KitBox*>(scene()->getNode(boxID));
    ASSERT_NE(box, nullptr);
    document.getUndoManager()->removeAllActions();

    // The edited object deletes itself: the ignored element is released
    // only when it is that object.
    host->aborts.clear();
    scene()->clearSelection();
    QVOSCObjectDelegate onOther(other->getRootChannel(), host.get(), host.get());
    state->setLocalOriginNode(box);
    onOther.deleteObject();
    EXPECT_EQ(host->aborts, std::vector<bool>{true});
    EXPECT_EQ(state->getLocalOriginNode(), box) << "another element stays ignored";
    EXPECT_EQ(scene()->getNode(otherID), nullptr) << "unselected, the object goes all the same";
    EXPECT_NE(scene()->getNode(boxID), nullptr);
    document.getUndoManager()->closeEventGroup();
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_EQ(document.getUndoManager()->undoActionName(), QVLocalizedString(KWString("Undo Delete Scene Object")).toUTF8());
    undo();
    ASSERT_NE(scene()->getNode(otherID), nullptr) << "undo brings the object back";
    document.getUndoManager()->removeAllActions();
    QVOSCObjectDelegate onBoxAgain(box->getRootChannel(), host.get(), host.get());
    onBoxAgain.deleteObject();
    EXPECT_EQ(state->getLocalOriginNode(), nullptr) << "the ignored element is the deleted object";
    EXPECT_EQ(scene()->getNode(boxID), nullptr);
    undo();
    box = dynamic_cast<KitBox*>(scene()->getNode(boxID));
    ASSERT_NE(box, nullptr);

    host->aborts.clear();
    QVOSCObjectDelegate none(nullptr, host.get(), host.get());
    none.deleteSelectedObjects();
    none.deleteObject();
    EXPECT_TRUE(host->aborts.empty()) << "no scene, nothing done";
    host->setDocument(nullptr);
}

// With the viewer showing only the controls' outlines (outline flag on,
// handles off) the drop shadow's control draws the white outline of its
// element where the element is, neither the moved shadow's outline nor its
// handles, and offers nothing for picking.
TEST_F(KitControlsTest, InOutlineOnlyModeTheDropShadowControlOutlinesItsElementAndOffersNothing)
{
    const CMTime t = kCMTimeZero;
    box->setDropShadowEnable(true, t);
    box->setDropShadowDistance(30, t);
    box->setDropShadowAngle(0, t);
    box->setDropShadowBlur(20, t);
    viewer->setCurrentOSCClass(QVOSCComponentClassID("QVDropShadowOSC_UIComponent"));
    viewer->updateOnScreenControls();
    ASSERT_EQ(viewer->onScreenControls().size(), 1u);
    auto* shadow = dynamic_cast<QVDropShadowOSC*>(viewer->onScreenControls()[0]);
    ASSERT_NE(shadow, nullptr);
    std::array<V, 4> corners, handles;
    ASSERT_TRUE(shadow->geometry(corners, handles));
    const auto rounded = [&](const V& film) {
        const V v = viewOf(film.x, film.y);
        return V(std::floor(v.x + 0.5 + 1e-7), std::floor(v.y + 0.5 + 1e-7));
    };
    const auto whiteNear = [](const ui::Image& shot, const V& p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::uint8_t* q = shot.row(static_cast<int>(600 - p.y) - 1 + dy) + 4 * (static_cast<int>(p.x) + dx);
                if (q[0] > 200 && q[1] > 200 && q[2] > 200)
                    return true;
            }
        return false;
    };
    // The box is (-100, -50) to (100, 50); its shadow 30 to the right.
    const V elementLeft = rounded(V(-100, 0)), shadowRight = rounded(V(130, 0));

    ui::Image shot = ui::offscreen::renderToImage(window);
    ASSERT_EQ(viewer->oscMode() & 5u, 5u);
    EXPECT_TRUE(whiteNear(shot, shadowRight)) << "the full control: the shadow's outline";
    EXPECT_TRUE(whiteNear(shot, rounded(handles[0]))) << "and its handles";
    EXPECT_FALSE(whiteNear(shot, elementLeft)) << "but not the element's own outline";
    EXPECT_EQ(partAt(rounded(handles[0])), 1);

    QVViewerState* state = document.getViewerState(0);
    state->setOSCOptions((state->getOSCOptions() & ~0x2u) | 0x4u);
    ASSERT_EQ(viewer->oscMode() & 5u, 4u) << "outline-only mode";
    viewer->updateOnScreenControls();
    ASSERT_EQ(viewer->onScreenControls().size(), 1u) << "the control stays";
    shot = ui::offscreen::renderToImage(window);
    EXPECT_TRUE(whiteNear(shot, elementLeft)) << "the element's left edge in white";
    EXPECT_TRUE(whiteNear(shot, rounded(V(0, 50)))) << "and its top edge";
    EXPECT_FALSE(whiteNear(shot, shadowRight)) << "no shadow outline";
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_FALSE(whiteNear(shot, rounded(handles[k]))) << "no handle " << k + 1;
        EXPECT_EQ(partAt(rounded(handles[k])), 0) << "nothing to pick at handle " << k + 1;
    }
    EXPECT_EQ(partAt(viewOf(30, 0)), 0) << "nor in the shadow's body";
}

// A modifier pressed or released during a drag of the shadow's body repeats
// the last drag step from the snapshot (a value changed meanwhile goes back
// to what the drag gives) and is taken; outside a drag it is not taken.
TEST_F(KitControlsTest, AFlagsChangeDuringAShadowDragRepeatsTheLastStep)
{
    const CMTime t = kCMTimeZero;
    box->setDropShadowEnable(true, t);
    box->setDropShadowDistance(30, t);
    box->setDropShadowAngle(0, t);
    box->setDropShadowBlur(0, t);
    viewer->setCurrentOSCClass(QVOSCComponentClassID("QVDropShadowOSC_UIComponent"));
    viewer->updateOnScreenControls();
    ASSERT_EQ(viewer->onScreenControls().size(), 1u);
    auto* shadow = dynamic_cast<QVDropShadowOSC*>(viewer->onScreenControls()[0]);
    ASSERT_NE(shadow, nullptr);
    ui::offscreen::renderToImage(window);
    const V body = viewOf(30, 0), to = viewOf(50, 0);
    ASSERT_EQ(partAt(body), 5);
    ui::Event flags;
    flags.type = ui::EventType::flagsChanged;
    flags.modifierFlags = ui::kShiftKeyMask;
    EXPECT_FALSE(shadow->oscFlagsChanged(flags)) << "no drag going";

    viewer->mouseDown(at(ui::EventType::leftMouseDown, body));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, to));
    const double dragged = box->getDropShadowDistance(t);
    EXPECT_NEAR(dragged, 50, 0.5) << "the body 20 film pixels further right";
    box->setDropShadowDistance(99, t);
    EXPECT_TRUE(shadow->oscFlagsChanged(flags)) << "taken while the drag goes on";
    EXPECT_NEAR(box->getDropShadowDistance(t), dragged, 1e-9) << "the last step again, from the snapshot";
    EXPECT_NEAR(box->getDropShadowAngle(t), 0, 1e-9);
    viewer->mouseUp(at(ui::EventType::leftMouseUp, to));
    EXPECT_FALSE(shadow->oscFlagsChanged(flags)) << "the drag is over";
    EXPECT_NEAR(box->getDropShadowDistance(t), dragged, 1e-9);
}

TEST_F(KitControlsTest, TheDropZonesHandlesAreImagesAndTheirDragIsOneUndoStep)
{
    auto* footage = new QVFootage(nullptr, "media", 7401);
    auto* zone = dynamic_cast<QVImageElement*>(
        app.createSceneNode(elementtest::classOf("QVImageElement_Factory"), KWString("zone"), 7402));
    ASSERT_NE(zone, nullptr);
    scene()->addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/source.png")));
    clip->setVideo(400, 200);
    footage->setClip(clip);
    scene()->addRootNodeBefore(zone, nullptr);
    zone->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)));
    zone->setFootage(footage, false, 0);
    zone->setIsDropZone(1);
    zone->setDropZoneType(QVImageElement::kDropZonePlain);
    zone->getDropWidthChannel().setValue(kCMTimeZero, 200.0);
    zone->getDropHeightChannel().setValue(kCMTimeZero, 100.0);
    zone->getDropFitFactorChannel().setValue(kCMTimeZero, 0.5, 0.5);
    zone->getDropScaleChannel().setValue(kCMTimeZero, 1.0, 1.0);
    scene()->selectObject(zone, false, false);
    viewer->onScreenControlsSelectionChanged();
    viewer->setCurrentOSCClass(QVOSCComponentClassID("QVDropZonePanScanOSC_UIComponent"));
    viewer->updateOnScreenControls();
    ASSERT_EQ(viewer->onScreenControls().size(), 1u);
    auto* osc = dynamic_cast<QVDropZonePanScanOSC*>(viewer->onScreenControls()[0]);
    ASSERT_NE(osc, nullptr);
    const ui::Image shot = ui::offscreen::renderToImage(window);
    loop.runUntilIdle();
    document.getUndoManager()->removeAllActions();

    // The handles where the content's corners and edge middles lie.
    const KWRect<double> b = osc->getBounds();
    ASSERT_NEAR(b.width, 200, 1e-9);
    const std::array<V, 8> points = QVDropZonePanScanOSC::handlePoints(b);
    for (std::size_t k = 0; k < 8; ++k) {
        const V expected = viewOf(points[k].x, points[k].y);
        EXPECT_NEAR(osc->viewCorners()[k].x, expected.x, 1e-6) << k;
        EXPECT_NEAR(osc->viewCorners()[k].y, expected.y, 1e-6) << k;
        ASSERT_GT(osc->visibleCorners().size(), k);
        EXPECT_TRUE(osc->visibleCorners()[k]);
    }
    const V right = viewOf(points[3].x, points[3].y);
    // Drawn: the handle image's white inside its black edge, 9 pixels across.
    const auto pixel = [&](double x, double y) {
        return shot.row(static_cast<int>(600 - y)) + 4 * static_cast<int>(x);
    };
    const std::uint8_t* inside = pixel(right.x, right.y - 1);
    EXPECT_GT(inside[0], 200);
    EXPECT_GT(inside[2], 200);
    EXPECT_LT(pixel(right.x - 4, right.y - 1)[0], 60) << "the image's edge";
    // The content's preview under half-transparent white, and the canvas
    // beyond it (the viewer here renders no picture of its own).
    const V in = viewOf(-40, 20), out = viewOf(160, 0);
    // (half white over the dark test frame: well above the canvas's 31).
    EXPECT_GE(pixel(in.x, in.y)[0], 90) << "the preview";
    EXPECT_GE(pixel(in.x, in.y)[1], 90);
    EXPECT_LT(pixel(out.x, out.y)[0], 60) << "no preview beyond the content";
    EXPECT_EQ(partAt(V(right.x, right.y - 1)), 4);
    const std::shared_ptr<HKMultiResTexture> normal = osc->getCurrentHandlesTexture(3);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->width(), 9) << "the normal scale-handle image";
    EXPECT_NE(osc->getCurrentHandlesTexture(2), nullptr);
    const KWRect<double> r = osc->activeHandleRect();
    EXPECT_EQ(r.width, normal->width());
    EXPECT_NEAR(r.x + (r.width - 1) / 2, std::round(right.x), 1e-9) << "centred on the handle";
    EXPECT_EQ(osc->getCurrentPivotTexture()->width(), 13);
    EXPECT_EQ(osc->getPivotSize(), V(7, 7)) << "the rotation image less 4";

    // The rod has not been placed: its direction is nothing and its handle
    // stands on the pan position (the view's centre) at no distance.
    EXPECT_EQ(osc->getHandleDirection(), V(0, 0));
    const V pan = viewOf(0, 0);
    EXPECT_NEAR(osc->getRotHandlePosAtDist(30).x, pan.x, 1e-6);
    EXPECT_NEAR(osc->getRotHandlePosAtDist(30).y, pan.y + 30, 1e-6) << "up the element's own y";

    drag(V(right.x, right.y - 1), V(right.x + 100, right.y - 1));
    EXPECT_NEAR(osc->getScale().x, 1.5, 1e-6) << "the 200-wide content to 300 about its left edge";
    EXPECT_NEAR(osc->getBounds().x, b.x, 1e-6);
    EXPECT_EQ(undoSteps(), 1u);
    undo();
    EXPECT_NEAR(osc->getScale().x, 1.0, 1e-9);
    EXPECT_NEAR(osc->getBounds().x, b.x, 1e-9);

    // Inside an editing host the release reaches the kit under the host
    // effect's read lock, once the drag has ended; the preview shows the
    // host's component time. The host is held weakly.
    struct Host : QFDropZonePanScanOSC, QFDropZonePanScanOSC::Effect {
        QVDropZonePanScanOSC* control = nullptr;
        std::vector<std::string> calls;
        QFDropZonePanScanOSC::Effect* plexaEffect() override { return this; }
        std::optional<CMTime> componentTime() override { return CMTimeMake(3, 1); }
        void readLock() override { calls.push_back(control->isMoving() ? "lock while moving" : "lock"); }
        void readUnlock() override { calls.push_back("unlock"); }
    };
    auto host = std::make_shared<Host>();
    host->control = osc;
    EXPECT_EQ(CMTimeCompare(osc->previewTime(), viewer->getTime()), 0) << "no host: the canvas's time";
    osc->setQfDropZonePanScanOSC(host);
    EXPECT_EQ(osc->qfDropZonePanScanOSC(), host);
    EXPECT_EQ(CMTimeCompare(osc->previewTime(), CMTimeMake(3, 1)), 0);
    drag(V(right.x, right.y - 1), V(right.x + 100, right.y - 1));
    EXPECT_EQ(host->calls, (std::vector<std::string>{"lock", "unlock"}));
    EXPECT_EQ(undoSteps(), 1u) << "one step still";
    undo();
    host.reset();
    EXPECT_EQ(osc->qfDropZonePanScanOSC(), nullptr);
    EXPECT_EQ(CMTimeCompare(osc->previewTime(), viewer->getTime()), 0);
    drag(V(right.x, right.y - 1), V(right.x + 100, right.y - 1));
    EXPECT_NEAR(osc->getScale().x, 1.5, 1e-6) << "the host gone, the release runs unlocked";
    undo();

    // A turn is offered to the object's motion path first: an element has
    // none, so the turn is written; a delegate whose path takes it leaves
    // the element's rotation alone.
    struct PathTakesTurns : QVOSCObjectDelegate {
        using QVOSCObjectDelegate::QVOSCObjectDelegate;
        bool updateMotionPath(const KWVector3<double>& position, const KWVector3<double>& rotation,
                              const KWVector3<double>& scale, const KWVector3<double>&) override
        {
            offered.push_back({position, rotation, scale});
            return true;
        }
        std::vector<std::array<KWVector3<double>, 3>> offered;
    };
    QVOSCObjectDelegate plain(zone->getRootChannel(), viewer.get(), viewer.get());
    EXPECT_FALSE(plain.updateMotionPath({1, 2, 3}, {0, 0, 1}, {1, 1, 1}, {0, 0, 0}));
    const double before = plain.getRotation().z;
    osc->rotate(0.25);
    EXPECT_NEAR(plain.getRotation().z, before + 0.25, 1e-9);
    PathTakesTurns taking(zone->getRootChannel(), viewer.get(), viewer.get());
    QVDropZonePanScanOSC own(viewer.get(), viewer.get(), &taking, zone->getRootChannel());
    const double turned = plain.getRotation().z;
    own.rotate(0.5);
    EXPECT_NEAR(plain.getRotation().z, turned, 1e-12);
    ASSERT_EQ(taking.offered.size(), 1u);
    EXPECT_EQ(taking.offered[0][0], KWVector3<double>(0, 0, 0));
    EXPECT_NEAR(taking.offered[0][1].z, 0.5, 1e-12) << "the turn from the control's start";
    EXPECT_EQ(taking.offered[0][2], plain.getScale());
}

// The pointer's cursor over each part of the pan-and-scan control: the
// corner handles the diagonal resize cursors, the edge handles the straight
// ones, the rotation handle the special select cursor, the content and its
// rod the open hand (the move cursor while option is held), and the arrow
// anywhere else.
TEST_F(KitControlsTest, TheDropZonesCursorFollowsThePartAndTheOptionKey)
{
    auto* zone = dynamic_cast<QVImageElement*>(
        app.createSceneNode(elementtest::classOf("QVImageElement_Factory"), KWString("zone"), 7412));
    ASSERT_NE(zone, nullptr);
    scene()->addRootNodeBefore(zone, nullptr);
    zone->setIsDropZone(1);
    QVOSCObjectDelegate delegate(zone->getRootChannel(), viewer.get(), viewer.get());
    QVDropZonePanScanOSC osc(viewer.get(), viewer.get(), &delegate, zone->getRootChannel());
    const std::string topLeft = WGCursor::resizeTopLeftCursor(), upDown = WGCursor::resizeUpDownCursor(),
                      topRight = WGCursor::resizeTopRightCursor(), leftRight = WGCursor::resizeLeftRightCursor(),
                      select = WGCursor::JXCursorWithName(JXCursorSpecialSelect),
                      move = WGCursor::JXCursorWithName(JXCursorMove), hand = WGCursor::openHandCursor(),
                      arrow = WGCursor::arrowCursor();
    struct Row {
        std::int32_t part;
        std::string plain, withOption;
    };
    const Row rows[] = {
        {1, topLeft, topLeft},     {5, topLeft, topLeft},     {2, upDown, upDown},
        {6, upDown, upDown},       {3, topRight, topRight},   {7, topRight, topRight},
        {4, leftRight, leftRight}, {8, leftRight, leftRight}, {9, select, select},
        {10, hand, move},          {11, hand, move},          {0, arrow, arrow},
        {12, arrow, arrow},        {-1, arrow, arrow},
    };
    ui::Event plain;
    ui::Event option;
    option.modifierFlags = ui::kOptionKeyMask;
    for (const Row& row : rows) {
        osc.setActivePart(row.part);
        EXPECT_EQ(osc.getCursorWithEvent(plain), row.plain) << "part " << row.part;
        EXPECT_EQ(osc.getCursorWithEvent(option), row.withOption) << "part " << row.part << " with option";
    }
    EXPECT_EQ(osc.getDefaultCursor(), arrow);
    // The names are cursors the window layer knows (a shared name outside
    // the set would have come back as the arrow).
    EXPECT_NE(select, arrow);
    EXPECT_NE(move, arrow);
}

// A generator's placed gradient: its start and end points are points of
// the generator's image, carried onto the canvas by the element's
// transform; the gradient row of generators makes the control, each end is
// a part of its own (1 the start, 2 the end) and a drag of the end moves it
// alone, in one undo step. A gradient that hides its handles shows none.
TEST_F(KitControlsTest, AGeneratorsGradientEndsAreDrawnWhereTheyLieAndDraggedThere)
{
    auto* generator = dynamic_cast<QVImageGenerator*>(
        app.createSceneNode(elementtest::classOf("QVSolid_Factory"), KWString("Solid"), 0));
    ASSERT_NE(generator, nullptr);
    layer->addDescendantAfter(generator, nullptr);
    QVOnScreenControlComponent* row = component("QVChannelGradientPositionedGeneratorOSC_UIComponent");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(QVChannelGradientPositionedGeneratorOSC::validate(generator->getRootChannel()));
    auto* ramp = new QVChannelGradientPositioned(KWString("Ramp"), &generator->getGeneratorFolder(), 7301, 0);
    ramp->getStartChannel().setValue(kCMTimeZero, 10, 5);
    ramp->getEndChannel().setValue(kCMTimeZero, 40, 5);
    EXPECT_TRUE(QVChannelGradientPositionedGeneratorOSC::validate(generator->getRootChannel()));
    EXPECT_TRUE(row->validate(generator->getRootChannel()));
    EXPECT_FALSE(QVChannelGradientPositionedGeneratorOSC::validate(box->getRootChannel())) << "not a generator";
    generator->setTranslation(100, 50, 0, kCMTimeZero);
    generator->setScale(2, 2, 1, kCMTimeZero);

    auto* control = show(make<QVChannelGradientPositionedGeneratorOSC>(generator->getRootChannel()));
    ASSERT_EQ(control->numberOfGradients(), 1u);
    EXPECT_EQ(control->gradientAt(0), ramp);
    EXPECT_TRUE(control->shouldShowOSC());
    V film;
    ASSERT_TRUE(control->pointToFilm(V(40, 5), film));
    EXPECT_NEAR(film.x, 180.0, 1e-9);
    EXPECT_NEAR(film.y, 60.0, 1e-9);
    EXPECT_EQ(partAt(viewOf(120, 60)), 1) << "the start point";
    EXPECT_EQ(partAt(viewOf(180, 60)), 2) << "the end point";

    drag(viewOf(180, 60), viewOf(200, 80));
    double x = 0, y = 0;
    ramp->getEndChannel().getValue(kCMTimeZero, x, y);
    EXPECT_NEAR(x, 50.0, 1e-6);
    EXPECT_NEAR(y, 15.0, 1e-6);
    ramp->getStartChannel().getValue(kCMTimeZero, x, y);
    EXPECT_EQ(x, 10.0) << "the other end stays";
    EXPECT_EQ(undoSteps(), 1u);
    undo();
    ramp->getEndChannel().getValue(kCMTimeZero, x, y);
    EXPECT_NEAR(x, 40.0, 1e-9);
    EXPECT_NEAR(y, 5.0, 1e-9);

    ramp->setHidesOnScreenControl(true);
    EXPECT_FALSE(control->shouldShowOSC());
    ui::offscreen::renderToImage(window);
    EXPECT_EQ(partAt(viewOf(120, 60)), 0) << "a hidden gradient shows no handles";
    ramp->setHidesOnScreenControl(false);
    EXPECT_TRUE(control->shouldShowOSC());
}

// A generator's own 3D positions: the generators' row makes the gizmo over
// the generator's parameter folder only (a position elsewhere in the object
// gets none), drawn through the generator's transform; its X arrow moves the
// point along X alone, in one undo step.
TEST_F(KitControlsTest, AGeneratorsOwn3DPositionsGetTheGizmoAndItsArrowMovesThem)
{
    auto* generator = dynamic_cast<QVImageGenerator*>(
        app.createSceneNode(elementtest::classOf("QVSolid_Factory"), KWString("Solid"), 0));
    ASSERT_NE(generator, nullptr);
    layer->addDescendantAfter(generator, nullptr);
    QVOnScreenControlComponent* row = component("QVChannelPosition3DGeneratorOSC_UIComponent");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(QVChannelPosition3DGeneratorOSC::validate(generator->getRootChannel()));
    auto* outside = new QVChannelPosition3D(KWString("Outside"), generator->getRootChannel(), 7401, 0);
    EXPECT_FALSE(QVChannelPosition3DGeneratorOSC::validate(generator->getRootChannel()))
        << "only the generator's own parameters count";
    auto* light = new QVChannelPosition3D(KWString("Light"), &generator->getGeneratorFolder(), 7402, 0);
    light->setPosition(kCMTimeZero, 10, 5, 0);
    EXPECT_TRUE(QVChannelPosition3DGeneratorOSC::validate(generator->getRootChannel()));
    EXPECT_TRUE(row->validate(generator->getRootChannel()));
    EXPECT_FALSE(QVChannelPosition3DGeneratorOSC::validate(box->getRootChannel())) << "not a generator";
    light->setShowsMotionPath(false);
    EXPECT_FALSE(QVChannelPosition3DGeneratorOSC::validate(generator->getRootChannel())) << "switched off";
    light->setShowsMotionPath(true);
    generator->setTranslation(100, 50, 0, kCMTimeZero);

    auto* gizmo = show(make<QVChannelPosition3DGeneratorOSC>(generator->getRootChannel()));
    ASSERT_EQ(gizmo->positionCount(), 1u) << "the generator's light, not the outside position";
    V centre, ends[3];
    ASSERT_TRUE(gizmo->viewPoints(0, centre, ends));
    EXPECT_NEAR(centre.x, viewOf(110, 55).x, 1.0);
    EXPECT_NEAR(centre.y, viewOf(110, 55).y, 1.0);
    // On whole view pixels, as events come.
    const V onX(std::round(centre.x + (ends[0].x - centre.x) * 0.8), std::round(centre.y + (ends[0].y - centre.y) * 0.8));
    EXPECT_EQ(partAt(onX), 1) << "the first position's X arrow";
    drag(onX, V(onX.x + 30, onX.y));
    double x = 0, y = 0, z = 0;
    light->getValue(kCMTimeZero, x, y, z);
    EXPECT_NEAR(x, 40.0, 0.05);
    EXPECT_NEAR(y, 5.0, 1e-6);
    EXPECT_EQ(undoSteps(), 1u);
    undo();
    light->getValue(kCMTimeZero, x, y, z);
    EXPECT_NEAR(x, 10.0, 1e-9);
    (void)outside;
}

// The gradient rows of behaviours and effects make the base control over
// the folder itself; a hidden gradient is left out, and the generator form
// reads only the generator's own folder.
TEST_F(KitControlsTest, TheGradientControlsFindTheShownGradientsOfTheirFolder)
{
    QVOnScreenControlComponent* rows[] = {component("QVChannelGradientPositionedBehaviorOSC_UIComponent"),
                                          component("QVChannelGradientPositionedEffectOSC_UIComponent")};
    for (QVOnScreenControlComponent* r : rows) {
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->validate(box->getRootChannel()));
    }
    auto* inner = new QVChannelFolder(nullptr, KWString("Inner"), box->getRootChannel(), 7310, 0);
    auto* shown = new QVChannelGradientPositioned(KWString("Shown"), inner, 7311, 0);
    auto* hidden = new QVChannelGradientPositioned(KWString("Hidden"), box->getRootChannel(), 7312, 0);
    hidden->setFlag(kQVChannelFlagHidden);
    for (QVOnScreenControlComponent* r : rows)
        EXPECT_TRUE(r->validate(box->getRootChannel()));
    std::vector<std::unique_ptr<QVChannelRef>> found;
    QVChannelGradientPositionedOSC::findChannelGradientPositioned(box->getRootChannel(), found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->getChannel(box->getRootChannel()), shown);

    auto* control = show(make<QVChannelGradientPositionedOSC>(box->getRootChannel()));
    ASSERT_EQ(control->numberOfGradients(), 1u);
    EXPECT_EQ(control->gradientAt(0), shown);
    EXPECT_EQ(control->gradientAt(1), nullptr);
    EXPECT_FALSE(QVChannelGradientPositionedGeneratorOSC::validate(box->getRootChannel()));
}

// A right click on a gradient's point offers the library's gradient
// presets there: the canvas asks the control, which fills its menu from the
// library, each preset aimed at loading into that gradient. Elsewhere the
// control offers nothing, and neither does it while the library holds no
// gradient preset.
TEST_F(KitControlsTest, ARightClickOnAGradientsPointOffersTheLibrarysGradientPresets)
{
    rt::test::TempFolder library;
    const std::string saved[] = {QVLibraryEntry::kUserRootPath, QVLibraryEntry::kPreTollanUserRootPath,
                                 QVLibraryEntry::kGlobalRootPath, QVLibraryEntry::kAppBundleRootPath};
    QVLibraryEntry::kUserRootPath = library.path() + "/";
    QVLibraryEntry::kPreTollanUserRootPath = library / "none-legacy/";
    QVLibraryEntry::kGlobalRootPath = library / "none-global/";
    QVLibraryEntry::kAppBundleRootPath = library / "none-bundle/";
    QVLibraryModule::cleanup();

    auto* ramp = new QVChannelGradientPositioned(KWString("Ramp"), box->getRootChannel(), 7340, 0);
    ramp->getStartChannel().setValue(kCMTimeZero, 10, 5);
    ramp->getEndChannel().setValue(kCMTimeZero, 40, 5);
    auto* control = show(make<QVChannelGradientPositionedOSC>(box->getRootChannel()));
    ASSERT_EQ(control->gradientAt(0), ramp);
    const auto rightClick = [&](const V& p) {
        EXPECT_EQ(partAt(p), 2) << "over the end point";
        return viewer->menuForEvent(at(ui::EventType::rightMouseDown, p));
    };
    const V end = viewOf(40, 5);
    EXPECT_EQ(control->menuForEvent(at(ui::EventType::rightMouseDown, end)), nullptr)
        << "no gradient preset in the library";

    ASSERT_TRUE(QVLibraryModule::savePreset(QVLibraryModule::kGradientType, "Sunset", nullptr, false, layer));
    QVLibraryModule::cleanup();
    const std::shared_ptr<ui::Menu> menu = rightClick(end);
    ASSERT_NE(menu, nullptr) << "the canvas shows the control's menu";
    ASSERT_EQ(menu->items().size(), 1u);
    EXPECT_EQ(menu->items()[0]->title(), "Sunset");
    EXPECT_EQ(menu->items()[0]->command(), "_presetLoadNotify:");
    ASSERT_NE(menu->items()[0]->target(), nullptr);
    EXPECT_TRUE(menu->items()[0]->target()->respondsToCommand("_presetLoadNotify:"));

    EXPECT_EQ(partAt(viewOf(-80, -40)), 0);
    EXPECT_EQ(control->menuForEvent(at(ui::EventType::rightMouseDown, viewOf(-80, -40))), nullptr)
        << "away from the gradient's points";

    QVLibraryEntry::kUserRootPath = saved[0];
    QVLibraryEntry::kPreTollanUserRootPath = saved[1];
    QVLibraryEntry::kGlobalRootPath = saved[2];
    QVLibraryEntry::kAppBundleRootPath = saved[3];
    QVLibraryModule::cleanup();
}

// The gradient presets' menu: the library's presets by name, a folder as a
// submenu filled the same way, each preset aimed at the delegate's
// "_presetLoadNotify:". Choosing one loads it only on the loop's next pass,
// and a preset the library cannot read changes nothing and leaves no step.
TEST_F(KitControlsTest, TheGradientPresetMenuListsThePresetsAndLoadsAChoiceOnTheNextPass)
{
    auto* ramp = new QVChannelGradientPositioned(KWString("Ramp"), box->getRootChannel(), 7320, 0);
    QVLibraryEntry blue(nullptr, "Blue"), warm(nullptr, "Warm"), red(nullptr, "Red");
    auto presets = std::make_shared<QVLibraryPresetsMap>();
    auto* folder = new QVLibraryPresetsMap();
    folder->insert(KWString("Red"), QVLibraryPresetsMapDatum(&red));
    presets->insert(KWString("Warm"), QVLibraryPresetsMapDatum(folder));
    presets->insert(KWString("Blue"), QVLibraryPresetsMapDatum(&blue));

    QVOSCObjectDelegate delegate(box->getRootChannel(), viewer.get(), viewer.get());
    ui::Menu menu;
    menu.addItem("Old", "old:");
    delegate.buildGradientPresetMenu(menu, ramp);
    for (const auto& item : menu.items())
        EXPECT_NE(item->title(), "Old") << "the menu is emptied first";
    menu.removeAllItems();
    delegate._buildPreset(presets, menu, ramp);
    ASSERT_EQ(menu.items().size(), 2u);
    EXPECT_EQ(menu.items()[0]->title(), "Blue");
    EXPECT_EQ(menu.items()[0]->command(), "_presetLoadNotify:");
    EXPECT_EQ(menu.items()[0]->target(), &delegate.presetTarget());
    EXPECT_EQ(menu.items()[0]->state(), ui::ControlState::off);
    EXPECT_EQ(menu.items()[1]->title(), "Warm");
    ASSERT_NE(menu.items()[1]->submenu(), nullptr);
    ASSERT_EQ(menu.items()[1]->submenu()->items().size(), 1u);
    EXPECT_EQ(menu.items()[1]->submenu()->items()[0]->title(), "Red");
    EXPECT_EQ(menu.items()[1]->submenu()->items()[0]->target(), &delegate.presetTarget());

    std::vector<std::string> read;
    QVLibraryModule::setPresetReader([&](QVLibraryEntry& entry) {
        read.push_back(entry.getDisplayName());
        return std::unique_ptr<QVPasteList>();
    });
    const std::size_t before = undoSteps();
    ui::MenuItem* chosen = menu.items()[1]->submenu()->items()[0].get();
    EXPECT_TRUE(delegate.presetTarget().perform(chosen->command(), chosen));
    EXPECT_TRUE(read.empty()) << "not while the menu is up";
    loop.runUntilIdle();
    QVLibraryModule::setPresetReader(nullptr);
    EXPECT_EQ(read, std::vector<std::string>{"Red"});
    EXPECT_EQ(undoSteps(), before);
}

// A gradient preset chosen from the menu is dropped on the gradient on the
// loop's next pass: the ramp takes the preset's colours and ends in one
// "Undo Load Preset" step, and undo gives the ramp back.
TEST_F(KitControlsTest, AChosenGradientPresetLoadsIntoTheGradientInOneUndoStep)
{
    using Stop = QVChannelGradient::ColorStop;
    auto* ramp = new QVChannelGradientPositioned(KWString("Ramp"), box->getRootChannel(), 7330, 0);
    ramp->getStartChannel().setValue(kCMTimeZero, 10, 5);
    ramp->getEndChannel().setValue(kCMTimeZero, 40, 5);
    const std::vector<Stop> before = ramp->getColorStops();
    const std::vector<Stop> blue = {Stop{0.0, 0.0f, 0.0f, 1.0f}, Stop{1.0, 0.5f, 0.5f, 1.0f}};
    ASSERT_NE(before, blue);
    QVLibraryEntry entry(nullptr, "Blue");
    auto presets = std::make_shared<QVLibraryPresetsMap>();
    presets->insert(KWString("Blue"), QVLibraryPresetsMapDatum(&entry));
    QVOSCObjectDelegate delegate(box->getRootChannel(), viewer.get(), viewer.get());
    ui::Menu menu;
    delegate._buildPreset(presets, menu, ramp);
    ASSERT_EQ(menu.items().size(), 1u);

    QVLibraryModule::setPresetReader([&](QVLibraryEntry&) {
        auto* preset = new QVChannelGradientPositioned(KWString("Blue"), nullptr, 7331, 0);
        preset->setColorStops(blue);
        preset->getStartChannel().setValue(kCMTimeZero, 70, 80);
        preset->getEndChannel().setValue(kCMTimeZero, 90, 10);
        auto list = std::make_unique<QVPasteList>();
        list->append(new QVPasteEntry(preset, preset, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
        return list;
    });
    const std::size_t steps = undoSteps();
    ui::MenuItem* chosen = menu.items()[0].get();
    EXPECT_TRUE(delegate.presetTarget().perform(chosen->command(), chosen));
    EXPECT_EQ(ramp->getColorStops(), before) << "not while the menu is up";
    loop.runUntilIdle();
    QVLibraryModule::setPresetReader(nullptr);
    EXPECT_EQ(ramp->getColorStops(), blue);
    double x = 0, y = 0;
    ramp->getStartChannel().getValue(kCMTimeZero, x, y);
    EXPECT_EQ(V(x, y), V(70, 80));
    ASSERT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(document.getUndoManager()->undoActionName(), QVLocalizedString(KWString("Undo Load Preset")).toUTF8());
    undo();
    EXPECT_EQ(ramp->getColorStops(), before);
    ramp->getStartChannel().getValue(kCMTimeZero, x, y);
    EXPECT_EQ(V(x, y), V(10, 5));
}

// A context sentry makes the shared context current until it goes; null
// is let go quietly.
TEST_F(KitControlsTest, AContextSentryHoldsAContextCurrentUntilItIsDestroyed)
{
    Rasterine::PerThreadContextSentry* sentry = QVOSCObjectDelegate::createContextSentry();
    ASSERT_NE(sentry, nullptr);
    EXPECT_NE(sentry->context(), nullptr);
    QVOSCObjectDelegate::destroyContextSentry(sentry);
    QVOSCObjectDelegate::destroyContextSentry(nullptr);
}

// Option-dragged copies taken past the canvas's edge leave as a drag: the
// drag pasteboard holds a paste list of them, the copies are gone from the
// scene again (not reachable by identifier), the original is selected and
// unmoved, nothing more moves in that press and no undo step is left.
TEST_F(KitControlsTest, CopiesDraggedPastTheCanvasEdgeLeaveAsADragAndTheSceneIsAsBefore)
{
    // A shape its factory can copy, selected in place of the fixture's box
    // (a test class no factory copies), over the same rectangle.
    auto* shape = dynamic_cast<QVRotoshape*>(
        app.createSceneNode(elementtest::classOf("QVRotoshape_Factory"), KWString("Shape"), 0));
    ASSERT_NE(shape, nullptr);
    const V corners[] = {V(-100, -50), V(100, -50), V(100, 50), V(-100, 50)};
    for (std::size_t i = 0; i < 4; ++i)
        shape->addVertex(i, corners[i].x, corners[i].y);
    shape->closeCurve();
    layer->addDescendantAfter(shape, box);
    scene()->selectObject(shape, false, false);
    viewer->onScreenControlsSelectionChanged();
    ui::offscreen::renderToImage(window);
    loop.runUntilIdle();
    document.getUndoManager()->removeAllActions();

    const std::uint32_t elementsBefore = layer->numberOfDescendants();
    // On the body, clear of the anchor point's handle at the centre (that
    // handle moves the anchor point and makes no copy).
    const V centre = viewOf(40, 0);
    ASSERT_EQ(partAt(centre), QVTransformOSC::kBody);
    viewer->mouseDown(at(ui::EventType::leftMouseDown, centre, ui::kOptionKeyMask));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, V(centre.x + 40, centre.y), ui::kOptionKeyMask));
    auto* tool = dynamic_cast<QVEditTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->cloned()) << "the Option-drag made a copy";
    ASSERT_EQ(layer->numberOfDescendants(), elementsBefore + 1);
    QVSceneNode* copy = nullptr;
    for (auto it = layer->begin_descendants(); it != layer->end_descendants(); ++it)
        if (*it != shape && (*it)->isSelected())
            copy = *it;
    ASSERT_NE(copy, nullptr);
    const std::uint32_t copyID = copy->getInstanceID();

    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, V(860, centre.y), ui::kOptionKeyMask));
    EXPECT_TRUE(tool->draggedOut());
    EXPECT_FALSE(tool->cloned());
    ASSERT_NE(viewer->dragOutSession(), nullptr);
    EXPECT_TRUE(viewer->dragOutSession()->isActive());
    EXPECT_TRUE(QVPasteList::pasteBoardHasQVPasteEntries(rt::Pasteboard::drag()));
    std::unique_ptr<QVPasteList> carried = QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag());
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->size(), 1u);
    // The image is the whole copy (204 x 104 with its edge) scaled to
    // 128 across, and its antialiased rim: opaque fill in the middle, the
    // corners clear.
    const ui::Image& image = viewer->dragOutSession()->image();
    EXPECT_GE(image.pixelWidth(), 128);
    EXPECT_LE(image.pixelWidth(), 130);
    EXPECT_NEAR(image.pixelHeight(), image.pixelWidth() * 104.0 / 204.0, 2.0);
    if (!image.isNull()) {
        const std::uint8_t* middle = image.row(image.pixelHeight() / 2) + 4 * (image.pixelWidth() / 2);
        EXPECT_EQ(middle[3], 255) << "the shape's fill";
        EXPECT_EQ(image.row(0)[3], 0) << "outside the shape";
    }
    EXPECT_EQ(layer->numberOfDescendants(), elementsBefore) << "the copy is gone again";
    EXPECT_EQ(scene()->getNode(copyID), nullptr);
    EXPECT_TRUE(shape->isSelected());
    double tx = 1, ty = 1;
    shape->getTranslation(&tx, &ty, kCMTimeZero);
    EXPECT_EQ(tx, 0.0);
    EXPECT_EQ(ty, 0.0);

    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, V(880, centre.y + 30), ui::kOptionKeyMask));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, V(880, centre.y + 30), ui::kOptionKeyMask));
    shape->getTranslation(&tx, &ty, kCMTimeZero);
    EXPECT_EQ(tx, 0.0) << "nothing moves after the drag left";
    EXPECT_EQ(layer->numberOfDescendants(), elementsBefore);
    EXPECT_EQ(undoSteps(), 0u);

    viewer->dragOutSession()->cancel();
    EXPECT_EQ(viewer->dragOutSession(), nullptr);
    EXPECT_FALSE(QVPasteList::pasteBoardHasQVPasteEntries(rt::Pasteboard::drag())) << "the board's copy went with it";
}

} // namespace qvkitcontrols_test
