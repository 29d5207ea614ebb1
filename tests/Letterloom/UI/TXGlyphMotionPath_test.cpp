// The motion paths of selected glyphs on a "HOUSE" layer of the text tool's
// viewer: one path per selected glyph in selection order, only the focused
// glyph's showing keyframes and taking presses; its first press gives the
// glyph a run of its own (undone whole); a keyframe drag moves the key as
// far as the pointer, in one undo step; a sweep selects keyframes. The
// sequence behaviour's variant shows the behaviour's Position keys in
// custom sequencing alone.

#include "TextToolFixture.h"
#include "support/GLBlendChecks.h"
#include "support/GLRecorder.h"

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/TXGlyphMotionPathOnScreenControl.h>
#include <Letterloom/UI/TXGlyphOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Viewer/OnScreenControls/QVAnimationPathOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <Vantrix/VxCamera.h>

#include <handlewick/HKBrush.h>
#include <kernwell/KWPlane.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <ui/Menu.h>
#include <ui/Responder.h>

#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace txglyphmotionpath_test {

using Paths = TXGlyphMotionPathOnScreenControl;
using Path = TXGlyphAnimationPathOnScreenControl;

/// A path that counts the keyframe moves it is asked for.
struct CountingPath final : TXGlyphAnimationPathOnScreenControl {
    using TXGlyphAnimationPathOnScreenControl::TXGlyphAnimationPathOnScreenControl;
    void moveKeyframe(int index, double dx, double dy) override
    {
        ++moves;
        TXGlyphAnimationPathOnScreenControl::moveKeyframe(index, dx, dy);
    }
    int moves = 0;
};

/// The glyph paths made as counting paths.
struct CountingPaths final : TXGlyphMotionPathOnScreenControl {
    using TXGlyphMotionPathOnScreenControl::TXGlyphMotionPathOnScreenControl;
    std::unique_ptr<TXGlyphAnimationPathOnScreenControl> makePath(QVChannelPosition3D* channel) override
    {
        return std::make_unique<CountingPath>(hostDelegate(), viewDelegate(), _objDelegate, channel, this);
    }
};

class TXGlyphMotionPathTest : public texttooltest::TextToolFixture {
protected:
    void SetUp() override
    {
        TextToolFixture::SetUp();
        click(0, 0);
        type("HOUSE");
        layer = tool->text();
        ASSERT_NE(layer, nullptr);
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->getStyleList().front()->setSize(100);
        layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
        layer->doLayout(hostState());
        ASSERT_EQ(layer->getTextObjects().size(), 5u);
        endEvent();
        undo().removeAllActions();
        objects = std::make_unique<QVOSCObjectDelegate>(layer->getRootChannel(), viewer.get(), viewer.get());
        std::string why;
        ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
        gl = Rasterine::makeSharedContext();
        ASSERT_TRUE(gl->makeCurrent());
        HKSetPickMode(HKPickMode::cpu);
    }
    void TearDown() override
    {
        HKSetPickMode(HKPickMode::automatic);
        control.reset();
        if (gl) {
            Rasterine::Context::clearCurrent();
            gl.reset();
        }
        objects.reset();
        TextToolFixture::TearDown();
    }

    QVRenderState hostState() { return viewer->renderState() ? *viewer->renderState() : QVRenderState(); }
    std::shared_ptr<TXTextObject> glyph(unsigned i) { return layer->getTextObjectWithIndex(i); }
    void select(const std::vector<std::uint32_t>& indices, std::uint32_t focused)
    {
        layer->clearGlyphSelection();
        for (std::uint32_t i : indices)
            layer->addToGlyphSelection(i);
        layer->setFocusedGlyphSelection(focused);
    }
    /// The offset of the (shared) first style keyed at 0 s and at 2 s.
    void keyOffsets(QVChannelPosition3D& offset)
    {
        offset.getX().addKeypointAt(kCMTimeZero);
        offset.getY().addKeypointAt(kCMTimeZero);
        offset.getX().setValueAndIgnoreRecordOption(two, 200.0, true);
        offset.getY().setValueAndIgnoreRecordOption(two, 100.0, true);
        undo().removeAllActions();
    }
    /// The shared offset keyed, glyph 2 alone selected and focused, in a
    /// style run of its own, and the layer laid out again.
    void keyAndSetGlyphTwoApart()
    {
        keyOffsets(layer->getStyleList().front()->getOffsetChannel());
        select({2}, 2);
        layer->splitStyleRunsInRange(KWRange{glyph(2)->charIndex, 1});
        layer->doLayout(hostState());
    }
    void make()
    {
        control = std::make_unique<Paths>(viewer.get(), viewer.get(), objects.get(), layer->getRootChannel());
    }
    Path* focusedPath()
    {
        for (const auto& p : control->paths())
            if (control->isFocusedPath(*p))
                return p.get();
        return nullptr;
    }
    /// A pointer event at a film point, through the viewer's film-to-view
    /// transform.
    ui::Event event(ui::EventType type, const KWVector3<double>& film, ui::ModifierFlags flags = 0)
    {
        const double scale = viewer->backingScale() > 0 ? viewer->backingScale() : 1.0;
        const KWVector2<float> v = viewer->filmToViewCoords(KWVector2<float>(float(film.x), float(film.y)));
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{v.x / scale, 600 - v.y / scale};
        e.clickCount = 1;
        e.modifierFlags = flags;
        return e;
    }
    void press(const KWVector3<double>& film, ui::ModifierFlags flags = 0)
    {
        control->hitCheck(event(ui::EventType::leftMouseDown, film, flags));
        control->mouseDown(event(ui::EventType::leftMouseDown, film, flags));
    }
    /// Press, three drag steps to `to`, release, as the canvas sends them.
    void drag(const KWVector3<double>& from, const KWVector3<double>& to, ui::ModifierFlags flags = 0)
    {
        press(from, flags);
        for (int i = 1; i <= 3; ++i)
            control->mouseDragged(event(ui::EventType::leftMouseDragged,
                                        KWVector3<double>(from.x + (to.x - from.x) * i / 3,
                                                          from.y + (to.y - from.y) * i / 3, 0),
                                        flags));
        control->mouseUp(event(ui::EventType::leftMouseUp, to, flags));
        endEvent();
    }

    const CMTime two = CMTimeMake(2, 1);
    TXTextInput* layer = nullptr;
    std::unique_ptr<QVOSCObjectDelegate> objects;
    std::unique_ptr<Paths> control;
    Rasterine::ContextPtr gl;
};

// The two path brushes: a line one point wide over a shadow two points wide,
// the focused glyph's in the player's red, the others' in the deselected
// path colour, both over the keyframe path's shadow.
TEST(TXGlyphMotionPathBrushes, AreALineOfOnePointOverAShadowOfTwoInTheirNamedColours)
{
    const struct {
        const HKOutlineBrush& brush;
        const char* line;
    } cases[] = {{TXGlyphMotionPathOSCBrushes::gTextPathOutlineBrush, "playerOSCRed"},
                 {TXGlyphMotionPathOSCBrushes::gDeselectedTextPathOutlineBrush, "playerOSCDeselectedTextMotionPath"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_FLOAT_EQ(c.brush.lineWidth, 1.0f);
        EXPECT_FLOAT_EQ(c.brush.outlineWidth, 2.0f);
        EXPECT_EQ(c.brush.lineTexture, c.line);
        EXPECT_EQ(c.brush.outlineTexture, "playerOSCKeyframePathShadow");
    }
}

// Three selected glyphs give three paths in selection order (an index
// without a glyph none); the focused glyph's is drawn in the focused brush
// with its keyframes, the others as plain curves in the other brush.
TEST_F(TXGlyphMotionPathTest, EachSelectedGlyphHasAPathOnlyTheFocusedOneShowsItsKeys)
{
    QVChannelPosition3D& offset = layer->getStyleList().front()->getOffsetChannel();
    keyOffsets(offset);
    select({3, 1, 9, 4}, 1);
    make();
    ASSERT_EQ(control->paths().size(), 3u);
    const std::uint32_t order[] = {3, 1, 4};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(control->paths()[i]->getGlyphIndex(), order[i]);
        EXPECT_EQ(control->paths()[i]->getPosition(), &offset) << "one run: one channel for all";
        EXPECT_EQ(control->paths()[i]->getTextObject(), glyph(order[i]));
    }
    control->draw();
    for (const auto& p : control->paths()) {
        const bool focused = p->getGlyphIndex() == 1;
        EXPECT_EQ(&p->pathBrush(), focused ? &TXGlyphMotionPathOSCBrushes::gTextPathOutlineBrush
                                           : &TXGlyphMotionPathOSCBrushes::gDeselectedTextPathOutlineBrush);
        ASSERT_EQ(p->keyframePoints().size(), 2u);
        EXPECT_EQ(p->pathPoints().size(), static_cast<std::size_t>(Path::kSamplesPerSegment + 1));
    }
    // The path runs from the glyph's pivot by the keyed offsets: its second
    // key stands (200, 100) from its first on the film.
    const Path& p = *control->paths()[1];
    EXPECT_NEAR(p.keyframePoints()[1].x - p.keyframePoints()[0].x, 200.0, 1e-6);
    EXPECT_NEAR(p.keyframePoints()[1].y - p.keyframePoints()[0].y, 100.0, 1e-6);
    // Each glyph's path starts at its own pivot.
    EXPECT_GT(control->paths()[0]->keyframePoints()[0].x, p.keyframePoints()[0].x);

    // A new selection rebuilds the paths.
    select({0}, 0);
    control->notify(0x4);
    EXPECT_EQ(control->paths().size(), 3u);
    control->notify(0x200000);
    ASSERT_EQ(control->paths().size(), 1u);
    EXPECT_EQ(control->glyphSelection(), std::vector<std::uint32_t>{0});
}

// The other glyphs' curves, their key points and the sweep rectangle are
// drawn in see-through colours: blended over the canvas (which draws its
// controls with blending off), in saved groups that give the canvas its
// blending and line width back.
TEST_F(TXGlyphMotionPathTest, TheCurvesKeyPointsAndSweepRectangleBlendAndLeaveTheStateAsItWas)
{
    QVChannelPosition3D& offset = layer->getStyleList().front()->getOffsetChannel();
    keyOffsets(offset);
    select({3, 1}, 1);
    make();
    ASSERT_EQ(control->paths().size(), 2u);
    Path& other = *control->paths()[0];
    ASSERT_FALSE(control->isFocusedPath(other));
    KWMatrix44Tmpl<double> worldToFilm;
    viewer->getWorldToFilm(worldToFilm);
    for (const bool keyPoints : {false, true}) {
        SCOPED_TRACE(keyPoints ? "with key points" : "the curve alone");
        plexa::test::GLRecorder recorder;
        other.drawCurve(hostState(), worldToFilm, 0, keyPoints, &offset);
        std::size_t lines = 0;
        for (const plexa::test::BlendReplay::Primitive& p : plexa::test::replayBlend(recorder).primitives)
            lines += p.mode == Rasterine::GLenums::kLines;
        EXPECT_EQ(lines, 1u);
        EXPECT_GE(plexa::test::expectSeeThroughBlendedAndRestored(recorder), 1u) << "the stroke is see-through";
        EXPECT_EQ(recorder.named("pushAttrib").size(), recorder.named("popAttrib").size());
        ASSERT_FALSE(recorder.named("pushAttrib").empty());
        EXPECT_NE(static_cast<unsigned>(recorder.named("pushAttrib")[0].args[0]) & Rasterine::GLenums::kLineBit, 0u)
            << "the line width comes back";
    }
    plexa::test::GLRecorder recorder;
    other.drawSelectionRect(-50, -40, 60, 70);
    ASSERT_EQ(recorder.primitives().size(), 1u);
    EXPECT_EQ(recorder.primitives()[0].mode, Rasterine::GLenums::kLineLoop);
    EXPECT_EQ(plexa::test::expectSeeThroughBlendedAndRestored(recorder), 1u);
    plexa::test::expectBlendedInSavedColourState(recorder);
}

// The whole control: the focused glyph's path is drawn in its brush's
// colours, the solid red line over the see-through dark shadow, which
// blends over the canvas like the other glyphs' curves; the drawing keeps
// the current, enable and texture state and both matrices in saved groups,
// so blending is off again after it.
TEST_F(TXGlyphMotionPathTest, TheFocusedPathBlendsAndTheControlGivesTheCanvasItsStateBack)
{
    QVChannelPosition3D& offset = layer->getStyleList().front()->getOffsetChannel();
    keyOffsets(offset);
    select({3, 1}, 1);
    make();
    ASSERT_EQ(control->paths().size(), 2u);
    Path* focused = focusedPath();
    ASSERT_NE(focused, nullptr);
    plexa::test::GLRecorder recorder;
    control->draw();
    ASSERT_GE(focused->pathPoints().size(), 2u) << "the focused path was drawn";
    // The focused path's two strips, each in the colour its brush names:
    // the shadow first, then the line over it.
    std::vector<std::vector<double>> stripColours;
    std::vector<double> current;
    for (const plexa::test::GLRecorder::Call& c : recorder.calls()) {
        if (c.name == "color4f")
            current = c.args;
        if (c.name == "begin" && (c.args.at(0) == double(Rasterine::GLenums::kLineStrip) ||
                                  c.args.at(0) == double(Rasterine::GLenums::kLineLoop)))
            stripColours.push_back(current);
    }
    ASSERT_EQ(stripColours.size(), 2u) << "the focused path's shadow and line";
    const auto expectNamed = [](const std::vector<double>& got, const char* name) {
        const HKColor want = HKColorNamed(name);
        ASSERT_TRUE(want.set) << name;
        ASSERT_EQ(got.size(), 4u) << name;
        EXPECT_NEAR(got[0], want.r, 1e-6) << name;
        EXPECT_NEAR(got[1], want.g, 1e-6) << name;
        EXPECT_NEAR(got[2], want.b, 1e-6) << name;
        EXPECT_NEAR(got[3], want.a, 1e-6) << name;
    };
    expectNamed(stripColours[0], "playerOSCKeyframePathShadow");
    expectNamed(stripColours[1], "playerOSCRed");
    // The shadow and the other glyph's curve are see-through.
    std::size_t strips = 0;
    for (const plexa::test::BlendReplay::Primitive& p : plexa::test::replayBlend(recorder).seeThrough())
        strips += p.mode == Rasterine::GLenums::kLineStrip || p.mode == Rasterine::GLenums::kLineLoop;
    EXPECT_EQ(strips, 1u) << "the focused path's shadow";
    EXPECT_GE(plexa::test::expectSeeThroughBlendedAndRestored(recorder), 2u);
    const std::vector<plexa::test::GLRecorder::Call> pushes = recorder.named("pushAttrib");
    ASSERT_FALSE(pushes.empty());
    const unsigned outer = static_cast<unsigned>(pushes.front().args[0]);
    namespace GLe = Rasterine::GLenums;
    for (const unsigned bit : {GLe::kCurrentBit, GLe::kEnableBit, GLe::kTextureBit, GLe::kColorBufferBit}) {
        EXPECT_NE(outer & bit, 0u) << std::hex << bit;
    }
    EXPECT_EQ(pushes.size(), recorder.named("popAttrib").size());
    // Both matrices pushed first and popped last.
    std::vector<double> modes;
    for (const plexa::test::GLRecorder::Call& c : recorder.calls())
        if (c.name == "matrixMode")
            modes.push_back(c.args[0]);
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(modes.front(), double(GLe::kTexture));
    EXPECT_EQ(modes.back(), double(GLe::kModelview));
    EXPECT_TRUE(recorder.balanced());
}

// The canvas makes the glyphs' own paths for a text layer from their
// component, under the glyph control's rule (one selected object), and
// they show the glyphs' offset paths outside any sequence.
TEST_F(TXGlyphMotionPathTest, TheCanvasMakesTheGlyphPathsForATextLayerFromTheirComponent)
{
    QVChannelPosition3D& offset = layer->getStyleList().front()->getOffsetChannel();
    keyOffsets(offset);
    select({2}, 2);
    auto* component = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(
        TXGlyphMotionPathOnScreenControl::getClassID());
    ASSERT_NE(component, nullptr) << "registered with the text controls";
    EXPECT_EQ(component->validate(layer->getRootChannel()), TXGlyphOSC::validate(layer->getRootChannel()));
    std::unique_ptr<QVUIObject> made =
        component->create(viewer.get(), layer->getRootChannel(), viewer.get(), viewer.get(), objects.get());
    auto* paths = dynamic_cast<TXGlyphMotionPathOnScreenControl*>(made.get());
    ASSERT_NE(paths, nullptr);
    ASSERT_EQ(paths->paths().size(), 1u);
    EXPECT_EQ(paths->paths()[0]->getPosition(), &offset);
    paths->draw();
    EXPECT_EQ(paths->paths()[0]->keyframePoints().size(), 2u);
}

// A press on another glyph's path is ignored. The focused glyph's first
// press gives it a run of its own (one undo step that joins the runs
// again) and acts as a press on empty canvas; the next press takes its key,
// and the drag moves that key exactly as far as the pointer moved (each
// path hears each drag once), as one undo step.
TEST_F(TXGlyphMotionPathTest, AKeyframeDragMovesTheFocusedGlyphsKeyAsFarAsThePointerInOneUndoStep)
{
    QVChannelPosition3D& shared = layer->getStyleList().front()->getOffsetChannel();
    keyOffsets(shared);
    select({1, 2}, 2);
    make();
    control->draw();
    const std::size_t runs = layer->getStyleRuns().size();
    ASSERT_EQ(runs, 1u);

    Path* other = control->paths()[0].get();
    ASSERT_FALSE(control->isFocusedPath(*other));
    press(other->keyframePoints()[1]);
    EXPECT_FALSE(control->isStartingDrag()) << "another glyph's path takes no press";
    EXPECT_TRUE(control->selectedPaths().empty());
    control->mouseUp(event(ui::EventType::leftMouseUp, other->keyframePoints()[1]));

    Path* focused = focusedPath();
    ASSERT_NE(focused, nullptr);
    const KWVector3<double> key = focused->keyframePoints()[1];
    press(key);
    control->mouseUp(event(ui::EventType::leftMouseUp, key));
    endEvent();
    EXPECT_GT(layer->getStyleRuns().size(), runs) << "the focused glyph has a run of its own";
    EXPECT_TRUE(control->selectedPaths().empty()) << "the split press acts on empty canvas";
    ASSERT_EQ(undo().undoCount(), 1u);
    focused = focusedPath();
    ASSERT_NE(focused, nullptr);
    QVChannelPosition3D* own = focused->getPosition();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &shared);
    EXPECT_EQ(own, &glyph(2)->styleRun->getStyle()->getOffsetChannel());

    control->draw();
    ASSERT_EQ(focused->keyframePoints().size(), 2u);
    const KWVector3<double> from = focused->keyframePoints()[1];
    EXPECT_NEAR(from.x, key.x, 1e-6) << "the split moves nothing";
    drag(from, KWVector3<double>(from.x + 40, from.y - 30, 0));
    EXPECT_EQ(control->selectedPaths().size(), 1u);
    control->draw();
    EXPECT_NEAR(focused->keyframePoints()[1].x, from.x + 40, 1e-6);
    EXPECT_NEAR(focused->keyframePoints()[1].y, from.y - 30, 1e-6);
    double x = 0, y = 0, z = 0;
    own->getValue(two, x, y, z);
    EXPECT_NEAR(x, 240.0, 1e-6);
    EXPECT_NEAR(y, 70.0, 1e-6);
    shared.getValue(two, x, y, z);
    EXPECT_EQ(x, 200.0) << "the other glyphs keep their offsets";
    ASSERT_EQ(undo().undoCount(), 2u);
    EXPECT_EQ(undo().undoActionName(),
              QVLocalizedString(KWString("Animation Path On Screen Control Undo")).toUTF8());

    undo().undo();
    own->getValue(two, x, y, z);
    EXPECT_NEAR(x, 200.0, 1e-9);
    EXPECT_NEAR(y, 100.0, 1e-9);
    undo().undo();
    layer->doLayout(hostState());
    EXPECT_EQ(layer->getStyleRuns().size(), runs) << "undo joins the runs again";
    // The path drawn before the next rebuild still finds its (now unused) style.
    EXPECT_EQ(focused->getStyle() ? &focused->getStyle()->getOffsetChannel() : nullptr, own);
    control->draw();
    control->notify(0x200000);
    ASSERT_NE(focusedPath(), nullptr);
    EXPECT_EQ(focusedPath()->getPosition(), &shared) << "the rebuild follows the joined run";
}

// Each drag event reaches each selected path once: a key moved through
// three drag events is moved three times, each from where it stood at the
// press, and ends as far from there as the pointer.
TEST_F(TXGlyphMotionPathTest, EachDragEventMovesTheSelectedKeyOnce)
{
    keyAndSetGlyphTwoApart();
    auto counting = std::make_unique<CountingPaths>(viewer.get(), viewer.get(), objects.get(), layer->getRootChannel());
    counting->notify(0x200000);
    ASSERT_EQ(counting->paths().size(), 1u);
    auto* path = dynamic_cast<CountingPath*>(counting->paths()[0].get());
    ASSERT_NE(path, nullptr);
    counting->draw();
    ASSERT_EQ(path->keyframePoints().size(), 2u);
    const KWVector3<double> from = path->keyframePoints()[1];
    counting->hitCheck(event(ui::EventType::leftMouseDown, from));
    counting->mouseDown(event(ui::EventType::leftMouseDown, from));
    ASSERT_EQ(counting->selectedPaths().size(), 1u);
    for (int i = 1; i <= 3; ++i)
        counting->mouseDragged(
            event(ui::EventType::leftMouseDragged, KWVector3<double>(from.x + 10 * i, from.y, 0)));
    EXPECT_EQ(path->moves, 3) << "one move per drag event";
    counting->mouseUp(event(ui::EventType::leftMouseUp, KWVector3<double>(from.x + 30, from.y, 0)));
    endEvent();
    counting->draw();
    EXPECT_NEAR(path->keyframePoints()[1].x, from.x + 30, 1e-6);
    EXPECT_EQ(undo().undoCount(), 1u);
}

// The path menu's Add keys the position at the host's time (one undo
// step); Delete removes the selected keys; each first gives the glyph a
// run of its own.
TEST_F(TXGlyphMotionPathTest, ThePathMenusAddAndDeleteKeysAfterSplittingTheRun)
{
    // Keys at 1 s and 2 s: the host's time (0 s) has none.
    QVChannelPosition3D& shared = layer->getStyleList().front()->getOffsetChannel();
    shared.getX().addKeypointAt(CMTimeMake(1, 1));
    shared.getY().addKeypointAt(CMTimeMake(1, 1));
    shared.getX().setValueAndIgnoreRecordOption(two, 200.0, true);
    shared.getY().setValueAndIgnoreRecordOption(two, 100.0, true);
    undo().removeAllActions();
    select({2}, 2);
    make();
    Path* focused = focusedPath();
    ASSERT_NE(focused, nullptr);
    const std::size_t runs = layer->getStyleRuns().size();
    ASSERT_EQ(viewer->getTime(), kCMTimeZero);
    focused->menuAdd(nullptr);
    endEvent();
    EXPECT_GT(layer->getStyleRuns().size(), runs) << "the glyph's run split first";
    QVChannelPosition3D* own = focused->getPosition();
    ASSERT_NE(own, &shared);
    EXPECT_EQ(QVAnimationPathOSC::keyframeTimes(*own).size(), 3u);
    EXPECT_EQ(QVAnimationPathOSC::keyframeTimes(shared).size(), 2u);
    control->notify(0x200000);
    focused = focusedPath();
    ASSERT_NE(focused, nullptr);
    control->draw();
    ASSERT_EQ(focused->keyframePoints().size(), 3u);
    focused->selectKeyframeAtPart(HKAnimationPath::kKeyframePartBase + 1, false);
    focused->menuDelete(nullptr);
    endEvent();
    EXPECT_EQ(QVAnimationPathOSC::keyframeTimes(*own).size(), 2u);
    turnOnDebugObjects();
}

// A press on empty canvas clears the keyframe selection; the sweep then
// selects the focused path's keys inside its rectangle, and the paths with
// selected keys become the selected paths; delete removes those keys.
TEST_F(TXGlyphMotionPathTest, ASweepSelectsTheKeysInItsRectangleAndDeleteRemovesThem)
{
    keyAndSetGlyphTwoApart();
    make();
    EXPECT_FALSE(control->deleteSelection()) << "nothing selected";
    control->draw();
    Path* focused = focusedPath();
    ASSERT_NE(focused, nullptr);
    ASSERT_EQ(focused->keyframePoints().size(), 2u);
    const KWVector3<double> k1 = focused->keyframePoints()[1];
    const KWVector3<double> corner(k1.x + 20, k1.y + 20, 0);
    press(corner);
    EXPECT_TRUE(control->selectedPaths().empty());
    control->mouseDragged(event(ui::EventType::leftMouseDragged, KWVector3<double>(k1.x - 20, k1.y - 20, 0)));
    EXPECT_TRUE(control->isSelecting());
    ASSERT_EQ(control->selectedPaths().size(), 1u);
    EXPECT_EQ(control->selectedPaths()[0], focused);
    EXPECT_EQ(focused->getSelection(), std::vector<int>{1});
    control->draw();
    control->mouseUp(event(ui::EventType::leftMouseUp, KWVector3<double>(k1.x - 20, k1.y - 20, 0)));
    EXPECT_FALSE(control->isSelecting());
    endEvent();
    EXPECT_EQ(undo().undoCount(), 0u) << "a sweep changes no value";

    EXPECT_TRUE(control->deleteSelection());
    EXPECT_EQ(QVAnimationPathOSC::keyframeTimes(*focused->getPosition()).size(), 1u);
    control->draw();
    EXPECT_TRUE(focused->pathPoints().empty()) << "one key is no path";
}

// The sweep's rectangle, from the press to the pointer, is drawn by the
// first selected path while the sweep runs: none while it has caught no
// keyframe (no path is selected yet), one once a key lies inside it, none
// after the release although the swept path stays selected, and none while
// a press on a selected key drags it.
TEST_F(TXGlyphMotionPathTest, TheFirstSelectedPathDrawsTheSweepRectangleWhileTheSweepRuns)
{
    keyAndSetGlyphTwoApart();
    make();
    control->draw();
    Path* focused = focusedPath();
    ASSERT_NE(focused, nullptr);
    ASSERT_EQ(focused->keyframePoints().size(), 2u);
    const KWVector3<double> k1 = focused->keyframePoints()[1];
    // The film point each event stands for, as the control reads it.
    const auto film = [&](const KWVector3<double>& p) {
        const ui::Event e = event(ui::EventType::leftMouseDragged, p);
        return viewer->filmCoords2DForEvent(&e);
    };
    // The four-cornered line loops of one drawing of the control, and of
    // those the ones that run round the rectangle from `a` to `b`.
    const auto sweepRects = [&](const KWVector3<double>& a, const KWVector3<double>& b) {
        const KWVector2<float> p = film(a), q = film(b);
        const double corners[4][2] = {{p.x, p.y}, {q.x, p.y}, {q.x, q.y}, {p.x, q.y}};
        plexa::test::GLRecorder recorder;
        control->draw();
        std::pair<int, int> found{0, 0};
        for (const plexa::test::GLRecorder::Primitive& prim : recorder.primitives()) {
            if (prim.mode != Rasterine::GLenums::kLineLoop || prim.vertices.size() != 4)
                continue;
            ++found.first;
            bool round = true;
            for (int i = 0; i < 4; ++i)
                round = round && std::abs(prim.vertices[i].args.at(0) - corners[i][0]) < 1e-3 &&
                        std::abs(prim.vertices[i].args.at(1) - corners[i][1]) < 1e-3;
            found.second += round;
        }
        return found;
    };
    using Found = std::pair<int, int>;
    const KWVector3<double> corner(k1.x + 20, k1.y + 20, 0);
    const KWVector3<double> partWay(k1.x + 10, k1.y + 10, 0), past(k1.x - 20, k1.y - 20, 0);
    press(corner);
    control->mouseDragged(event(ui::EventType::leftMouseDragged, partWay));
    ASSERT_TRUE(control->isSelecting());
    ASSERT_TRUE(control->selectedPaths().empty()) << "no key inside yet";
    EXPECT_EQ(sweepRects(corner, partWay), Found(0, 0)) << "no selected path draws it";
    control->mouseDragged(event(ui::EventType::leftMouseDragged, past));
    ASSERT_EQ(control->selectedPaths().size(), 1u);
    EXPECT_EQ(sweepRects(corner, past), Found(1, 1)) << "the swept path draws the rectangle once";
    control->mouseUp(event(ui::EventType::leftMouseUp, past));
    endEvent();
    ASSERT_EQ(control->selectedPaths().size(), 1u) << "the swept path stays selected";
    EXPECT_EQ(sweepRects(corner, past), Found(0, 0)) << "the sweep is over";

    // A key of the selected path pressed and dragged: no rectangle.
    const KWVector3<double> to(k1.x + 30, k1.y - 30, 0);
    press(k1);
    control->mouseDragged(event(ui::EventType::leftMouseDragged, to));
    EXPECT_FALSE(control->isSelecting());
    ASSERT_FALSE(control->selectedPaths().empty());
    EXPECT_EQ(sweepRects(k1, to), Found(0, 0)) << "a drag of keys draws no rectangle";
    control->mouseUp(event(ui::EventType::leftMouseUp, to));
    endEvent();
}

// The path is cut at the camera's near plane: points in the scene's plane
// give whole visible edges, the last one closing back to the first; edges
// wholly behind the camera are not visible, one crossing the plane is cut
// to its part in front.
TEST_F(TXGlyphMotionPathTest, ThePathIsCutAtTheCamerasNearPlane)
{
    keyOffsets(layer->getStyleList().front()->getOffsetChannel());
    select({2}, 2);
    make();
    Path& path = *control->paths().at(0);
    KWPlane<double> near;
    ASSERT_TRUE(viewer->getCamera() && viewer->getCamera()->getNearClip(&near)) << "a perspective camera";
    // A point well behind the camera: along the plane's normal, backwards.
    const double len = std::sqrt(near.normal.x * near.normal.x + near.normal.y * near.normal.y +
                                 near.normal.z * near.normal.z);
    ASSERT_GT(len, 0.0);
    const KWVector3<double> n(near.normal.x / len, near.normal.y / len, near.normal.z / len);
    const KWVector3<double> p0 = near.point;
    const KWVector3<double> behind(p0.x - 1000 * n.x, p0.y - 1000 * n.y, p0.z - 1000 * n.z);
    const KWVector3<double> behind2(behind.x + 50, behind.y, behind.z);
    std::vector<KWVector3<double>> edges;
    std::vector<bool> visible;
    const std::vector<KWVector3<double>> front = {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}};
    path.clipPath(front, edges, visible);
    ASSERT_EQ(visible.size(), 3u);
    ASSERT_EQ(edges.size(), 6u);
    EXPECT_EQ(visible, std::vector<bool>(3, true));
    EXPECT_EQ(edges[4], front[2]);
    EXPECT_EQ(edges[5], front[0]) << "the closing edge";
    const std::vector<KWVector3<double>> mixed = {{0, 0, 0}, behind, behind2};
    path.clipPath(mixed, edges, visible);
    ASSERT_EQ(visible.size(), 3u);
    EXPECT_TRUE(visible[0]) << "crossing the plane: cut, visible";
    EXPECT_FALSE(visible[1]) << "wholly behind";
    EXPECT_TRUE(visible[2]);
    EXPECT_TRUE(KWClipPointToPlane(near, edges[1])) << "the crossing edge ends at the plane";
    // The drawn path of keys in front of the camera keeps every sample.
    control->draw();
    EXPECT_EQ(path.pathPoints().size(), static_cast<std::size_t>(Path::kSamplesPerSegment + 1));
}

// The sequence variant edits the behaviour's Position at every glyph, draws
// in custom sequencing alone, and reduces a selection that lacks the
// focused glyph to that glyph.
TEST_F(TXGlyphMotionPathTest, TheSequencePathsShowTheBehavioursPositionInCustomSequencingAlone)
{
    auto* sequence =
        dynamic_cast<TXSequenceBehavior*>(TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    ASSERT_NE(sequence, nullptr);
    sequence->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->addBehavior(sequence, nullptr);
    layer->doLayout(hostState());
    auto* position = dynamic_cast<QVChannelPosition3D*>(
        sequence->getSequenceChannels().findChannel(TXSequenceChannels::kPositionID, 0, 0));
    ASSERT_NE(position, nullptr);
    keyOffsets(*position);
    QVOSCObjectDelegate behavior(sequence->getRootChannel(), viewer.get(), viewer.get());
    // The canvas makes it for sequence behaviours from its component.
    auto* component = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(
        TXSequenceMotionPathOSC::getClassID());
    ASSERT_NE(component, nullptr);
    std::unique_ptr<QVUIObject> made =
        component->create(viewer.get(), sequence->getRootChannel(), viewer.get(), viewer.get(), &behavior);
    EXPECT_NE(dynamic_cast<TXSequenceMotionPathOSC*>(made.get()), nullptr);
    made.reset();
    const struct {
        std::vector<std::uint32_t> selection;
        std::vector<std::uint32_t> after;
    } cases[] = {
        {{0, 1}, {3}},
        {{1, 3}, {1, 3}},
    };
    for (const auto& c : cases) {
        select(c.selection, 3);
        if (c.after.size() == 1)
            layer->removeFromGlyphSelection(3);
        TXSequenceMotionPathOSC paths(viewer.get(), viewer.get(), &behavior, sequence->getRootChannel());
        EXPECT_EQ(layer->getGlyphSelection(), c.after);
        ASSERT_EQ(paths.paths().size(), c.after.size());
        EXPECT_EQ(paths.getTextLayout(), layer);
        for (const auto& p : paths.paths())
            EXPECT_EQ(p->getPosition(), position);
        for (int mode : {0, 3}) {
            sequence->getParameter(TXSequenceBehavior::kSequencingID)->setValue(kCMTimeZero, mode);
            paths.draw();
            EXPECT_TRUE(paths.paths().front()->pathPoints().empty()) << mode;
        }
        sequence->getParameter(TXSequenceBehavior::kSequencingID)->setValue(kCMTimeZero, TXSequenceBehavior::kCustom);
        paths.draw();
        EXPECT_EQ(paths.paths().front()->keyframePoints().size(), 2u);
    }
}

// Two glyphs with runs of their own: a sweep from empty canvas runs over
// every path, so both glyphs' keys inside the rectangle are selected and
// both paths become the selected paths in path order; a press on the
// focused glyph's swept key then drags every swept key by the pointer's
// offset, in one undo step. The release reaches each path at the point in
// its own glyph's space.
TEST_F(TXGlyphMotionPathTest, ASweepSelectsTheKeysOfEveryPathAndTheNextDragMovesThemAll)
{
    select({1, 2}, 2);
    layer->splitStyleRunsInRange(KWRange{glyph(1)->charIndex, 1});
    layer->splitStyleRunsInRange(KWRange{glyph(2)->charIndex, 1});
    layer->doLayout(hostState());
    QVChannelPosition3D& first = glyph(1)->styleRun->getStyle()->getOffsetChannel();
    QVChannelPosition3D& second = glyph(2)->styleRun->getStyle()->getOffsetChannel();
    ASSERT_NE(&first, &second);
    keyOffsets(first);
    keyOffsets(second);
    make();
    control->draw();
    ASSERT_EQ(control->paths().size(), 2u);
    Path* other = control->paths()[0].get();
    Path* focused = control->paths()[1].get();
    ASSERT_TRUE(control->isFocusedPath(*focused));
    ASSERT_EQ(other->keyframePoints().size(), 2u);
    ASSERT_EQ(focused->keyframePoints().size(), 2u);
    const KWVector3<double> a = other->keyframePoints()[1], b = focused->keyframePoints()[1];
    const KWVector3<double> low(std::min(a.x, b.x) - 20, std::min(a.y, b.y) - 20, 0);
    const KWVector3<double> high(std::max(a.x, b.x) + 20, std::max(a.y, b.y) + 20, 0);
    press(high);
    EXPECT_TRUE(control->selectedPaths().empty());
    control->mouseDragged(event(ui::EventType::leftMouseDragged, low));
    EXPECT_TRUE(control->isSelecting());
    ASSERT_EQ(control->selectedPaths().size(), 2u) << "the sweep runs over every path";
    EXPECT_EQ(control->selectedPaths()[0], other) << "in path order";
    EXPECT_EQ(control->selectedPaths()[1], focused);
    EXPECT_EQ(other->getSelection(), std::vector<int>{1});
    EXPECT_EQ(focused->getSelection(), std::vector<int>{1});
    control->mouseUp(event(ui::EventType::leftMouseUp, low));
    endEvent();
    EXPECT_EQ(undo().undoCount(), 0u) << "a sweep changes no value";

    drag(b, KWVector3<double>(b.x + 40, b.y - 30, 0));
    ASSERT_EQ(control->selectedPaths().size(), 2u);
    EXPECT_EQ(control->selectedPaths()[0], focused) << "the pressed path comes first";
    double x = 0, y = 0, z = 0;
    for (QVChannelPosition3D* c : {&first, &second}) {
        c->getValue(two, x, y, z);
        EXPECT_NEAR(x, 240.0, 1e-6);
        EXPECT_NEAR(y, 70.0, 1e-6);
    }
    EXPECT_EQ(undo().undoCount(), 1u) << "one undo step for both paths";

    // The release point (the drag's end) in each glyph's own space: the
    // glyph's transform takes it back to the film point, and the two glyphs
    // see it at different places.
    const KWVector3<double> end(b.x + 40, b.y - 30, 0);
    const ui::Event up = event(ui::EventType::leftMouseUp, end);
    const KWVector2<float> film = viewer->filmCoords2DForEvent(&up);
    for (const auto& p : control->paths()) {
        KWMatrix44Tmpl<double> forward;
        control->getTransformMatrix(forward, p->getTextObject().get(), hostState());
        const KWVector3<double> r = p->releasePoint();
        const double w = forward(3, 0) * r.x + forward(3, 1) * r.y + forward(3, 3);
        EXPECT_NEAR((forward(0, 0) * r.x + forward(0, 1) * r.y + forward(0, 3)) / w, film.x, 1e-3);
        EXPECT_NEAR((forward(1, 0) * r.x + forward(1, 1) * r.y + forward(1, 3)) / w, film.y, 1e-3);
    }
    EXPECT_GT(std::abs(other->releasePoint().x - focused->releasePoint().x), 1.0);
}

// A Shift press on empty canvas whose first drag event lies over another
// glyph's path: that path joins the selection and nothing is swept, though
// the press itself was not on the focused glyph's path.
TEST_F(TXGlyphMotionPathTest, AShiftDragStartingOverAnotherGlyphsPathSelectsThatPath)
{
    select({1, 2}, 2);
    layer->splitStyleRunsInRange(KWRange{glyph(1)->charIndex, 1});
    layer->splitStyleRunsInRange(KWRange{glyph(2)->charIndex, 1});
    layer->doLayout(hostState());
    keyOffsets(glyph(1)->styleRun->getStyle()->getOffsetChannel());
    keyOffsets(glyph(2)->styleRun->getStyle()->getOffsetChannel());
    make();
    control->draw();
    ASSERT_EQ(control->paths().size(), 2u);
    Path* other = control->paths()[0].get();
    ASSERT_FALSE(control->isFocusedPath(*other));
    ASSERT_EQ(other->keyframePoints().size(), 2u);
    const KWVector3<double> on = other->keyframePoints()[1];
    const KWVector3<double> away(on.x + 400, on.y + 400, 0);
    ASSERT_EQ(control->hitCheck(event(ui::EventType::leftMouseDown, away)), 0) << "the press meets no path";
    ASSERT_EQ(control->hitCheck(event(ui::EventType::leftMouseDown, on)), 1) << "the other glyph's path is under the drag";

    for (const bool shift : {true, false}) {
        SCOPED_TRACE(shift ? "Shift" : "no Shift");
        const ui::ModifierFlags flags = shift ? ui::kShiftKeyMask : 0;
        press(away, flags);
        control->mouseDragged(event(ui::EventType::leftMouseDragged, on, flags));
        if (shift) {
            ASSERT_EQ(control->selectedPaths().size(), 1u);
            EXPECT_EQ(control->selectedPaths()[0], other);
            EXPECT_FALSE(control->isSelecting()) << "nothing swept";
        } else {
            EXPECT_TRUE(control->isSelecting()) << "without Shift the drag sweeps";
        }
        control->mouseUp(event(ui::EventType::leftMouseUp, on, flags));
        endEvent();
    }
    EXPECT_EQ(undo().undoCount(), 0u) << "no key moved";
}

// The key points of a plain curve: at samples 0 to n - 2 only, none where a
// sample equals the next one or is not visible, named from the first
// sample's time rounded (then 4), 10 by 10 pixels in mode 2 and 2 by 2
// otherwise; none for a single sample. Its lines skip the closing edge.
TEST(TXGlyphMotionPathKeyPoints, KeyPointsAndLinesOfAPlainCurve)
{
    const std::vector<KWVector3<double>> samples = {
        {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}};
    std::vector<KWVector3<double>> drawn;
    for (const KWVector3<double>& p : samples)
        drawn.emplace_back(p.x * 100 + 10, p.y * 100 + 20, 0);
    struct Case {
        std::vector<bool> visible;
        int mode;
        double minU;
        std::vector<std::uint32_t> names;
        double half;
    } cases[] = {
        {{true, true, true, true, true}, 0, 2.4, {2, 4, 5}, 1.0},      // sample 1 equals 2; 4 is the last
        {{true, true, true, true, true}, 2, 2.5, {3, 5, 6}, 5.0},      // mode 2: 10 by 10
        {{true, false, true, false, true}, 0, 0.0, {0, 2}, 1.0},      // hidden samples have none
    };
    for (const Case& c : cases) {
        const auto rects = Path::keyPointRects(samples, drawn, c.visible, c.minU, c.mode, 1.0);
        std::vector<std::uint32_t> names;
        for (const auto& r : rects) {
            names.push_back(r.name);
            EXPECT_DOUBLE_EQ(r.x1 - r.x0, 2 * c.half);
            EXPECT_DOUBLE_EQ(r.y1 - r.y0, 2 * c.half);
        }
        EXPECT_EQ(names, c.names) << c.mode << " " << c.minU;
        ASSERT_FALSE(rects.empty());
        EXPECT_DOUBLE_EQ((rects[0].x0 + rects[0].x1) / 2, drawn[c.names[0] - static_cast<std::uint32_t>(
                                                                     std::floor(c.minU + 0.5 + 1e-7))].x);
    }
    EXPECT_TRUE(Path::keyPointRects({{0, 0, 0}}, {{0, 0, 0}}, {true}, 0.0, 2, 1.0).empty()) << "one sample";
    // Two pixels of the drawing space per pixel give a square twice as big.
    const auto big = Path::keyPointRects(samples, drawn, std::vector<bool>(5, true), 0.0, 2, 2.0);
    ASSERT_FALSE(big.empty());
    EXPECT_DOUBLE_EQ(big[0].x1 - big[0].x0, 20.0);

    // Lines: n - 1 of the n edges when all is visible (the closing edge is
    // built but not drawn); an edge with one visible end is drawn.
    std::vector<KWVector3<double>> edges;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        edges.push_back(samples[i]);
        edges.push_back(samples[(i + 1) % samples.size()]);
    }
    EXPECT_EQ(Path::curveLines(edges, std::vector<bool>(5, true)).size(), 4u);
    const auto some = Path::curveLines(edges, {false, false, true, false, false});
    ASSERT_EQ(some.size(), 2u) << "edges 1 and 2 touch the visible sample";
    EXPECT_EQ(some[0].first.x, 1.0);
    EXPECT_EQ(some[1].first.x, 1.0);
    EXPECT_EQ(some[1].second.x, 2.0);
}

/// The item of a menu (or its submenus) that sends command with tag.
ui::MenuItem* menuItem(const ui::Menu& menu, const std::string& command, long tag = -1)
{
    for (const auto& item : menu.items()) {
        if (item->command() == command && (tag < 0 || item->tag() == tag))
            return item.get();
        if (item->submenu())
            if (ui::MenuItem* found = menuItem(*item->submenu(), command, tag))
                return found;
    }
    return nullptr;
}

// The focused glyph's path offers its seven actions on a right press over
// one of its keys. The request gives the glyph a run of its own first and
// rebuilds the paths; each chosen action then edits that key on the glyph's
// own offset, as one undo step: the interpolation of the chosen code, lock
// and unlock (a locked key does not follow a drag), disable, broken
// tangents, and tangents aligned again.
TEST_F(TXGlyphMotionPathTest, ThePathMenuOffersTheSevenActionsAndEachEditsTheKeyUnderThePointer)
{
    QVChannelPosition3D& shared = layer->getStyleList().front()->getOffsetChannel();
    keyOffsets(shared);
    select({2}, 2);
    make();
    control->draw();
    const KWVector3<double> key = focusedPath()->keyframePoints()[1];
    const ui::Event right = event(ui::EventType::rightMouseDown, key);
    EXPECT_EQ(control->menuForEvent(right), nullptr) << "no path under the pointer at the last hit test";
    control->hitCheck(right);
    const std::shared_ptr<ui::Menu> menu = control->menuForEvent(right);
    ASSERT_NE(menu, nullptr);
    endEvent();
    ASSERT_EQ(layer->getStyleRuns().size(), 3u) << "the request split the run";
    QVChannelPosition3D* own = &glyph(2)->styleRun->getStyle()->getOffsetChannel();
    ASSERT_NE(own, &shared);
    ASSERT_NE(focusedPath(), nullptr);
    EXPECT_EQ(focusedPath()->getPosition(), own);
    EXPECT_EQ(focusedPath()->getSelection(), std::vector<int>{1}) << "the key under the pointer";

    std::vector<std::string> commands;
    for (const auto& item : menu->items())
        commands.push_back(item->submenu() ? "submenu" : item->command());
    EXPECT_EQ(commands, (std::vector<std::string>{"menuAdd:", "menuDelete:", "submenu", "menuLock:", "menuDisable:",
                                                  "menuBreakTangent:", "menuAlignTangents:"}));
    const auto choose = [&](const std::string& command, long tag = -1) {
        ui::MenuItem* item = menuItem(*menu, command, tag);
        ASSERT_NE(item, nullptr) << command;
        ASSERT_NE(item->target(), nullptr) << command << " has a target";
        EXPECT_TRUE(item->isEnabled()) << command;
        EXPECT_TRUE(item->target()->perform(item->command(), item)) << command;
        endEvent();
    };
    const auto keyAt2 = [&](QVChannelDouble& c) {
        QVKeyframe k;
        EXPECT_TRUE(c.getCurve()->getKeyframeAt(two, k));
        return k;
    };
    const std::size_t steps = undo().undoCount();
    const std::uint32_t sharedCode = keyAt2(shared.getX()).interpolation;

    struct Case {
        long code;
    };
    for (const Case c : {Case{kQVInterpolationConstant}, Case{kQVInterpolationBezier}, Case{kQVInterpolationEaseIn},
                         Case{kQVInterpolationEaseOut}, Case{kQVInterpolationLinear}}) {
        choose("menuSetInterpolation:", c.code);
        for (QVChannelDouble* ch : {&own->getX(), &own->getY()})
            EXPECT_EQ(keyAt2(*ch).interpolation, static_cast<std::uint32_t>(c.code)) << c.code;
        EXPECT_EQ(keyAt2(shared.getX()).interpolation, sharedCode) << "the other glyphs' run is untouched";
    }
    EXPECT_EQ(undo().undoCount(), steps + 5) << "one undo step each";

    choose("menuLock:");
    EXPECT_TRUE(keyAt2(own->getX()).locked);
    EXPECT_TRUE(keyAt2(own->getY()).locked);
    control->draw();
    Path* path = focusedPath();
    const KWVector3<double> from = path->keyframePoints()[1];
    drag(from, KWVector3<double>(from.x + 40, from.y, 0));
    double x = 0, y = 0, z = 0;
    own->getValue(two, x, y, z);
    EXPECT_NEAR(x, 200.0, 1e-9) << "a locked key stays";
    choose("menuLock:");
    EXPECT_FALSE(keyAt2(own->getX()).locked);

    choose("menuDisable:");
    EXPECT_FALSE(keyAt2(own->getX()).enabled);
    choose("menuDisable:");
    EXPECT_TRUE(keyAt2(own->getX()).enabled);

    QVKeyframe k = keyAt2(own->getX());
    k.inTangentTime = -0.25;
    k.inTangentValue = -10.0;
    k.outTangentTime = 0.5;
    k.outTangentValue = 30.0;
    ASSERT_TRUE(own->getX().getCurve()->setKeyframe(k));
    choose("menuBreakTangent:");
    EXPECT_EQ(keyAt2(own->getX()).flags & Path::kBrokenTangentFlag, Path::kBrokenTangentFlag);
    choose("menuAlignTangents:");
    const QVKeyframe aligned = keyAt2(own->getX());
    EXPECT_EQ(aligned.flags & Path::kBrokenTangentFlag, 0u);
    EXPECT_DOUBLE_EQ(aligned.inTangentTime, -0.5);
    EXPECT_DOUBLE_EQ(aligned.inTangentValue, -30.0);

    choose("menuDelete:");
    EXPECT_EQ(QVAnimationPathOSC::keyframeTimes(*own).size(), 1u);
    // Add keys the host's time, which holds the remaining key already.
    choose("menuAdd:");
    EXPECT_EQ(QVAnimationPathOSC::keyframeTimes(*own).size(), 1u);
}

} // namespace txglyphmotionpath_test
