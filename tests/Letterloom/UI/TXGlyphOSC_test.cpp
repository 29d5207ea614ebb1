// The glyph control on a "HOUSE" layer of the text tool's viewer (an
// 800 x 600 offscreen view over a 1920 x 1080 scene): its object delegate
// answers for the focused glyph, the hit test tells glyphs from empty
// canvas, box selections replace or toggle against the selection at their
// start, a handle's scale keeps the opposite side (or the pivot) in place,
// and the 3D scale control's drag is one undo step that undo takes back
// whole, the style runs it split included.

#include "TextToolFixture.h"
#include "support/GLBlendChecks.h"
#include "support/GLRecorder.h"

#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/TXGlyphOSC.h>
#include <Letterloom/UI/TXGlyphOSCObjectDelegate.h>
#include <Letterloom/UI/TXGlyphScale3D.h>
#include <Letterloom/UI/TXSequenceOSC.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxSimpleCamera.h>

#include <handlewick/HKMove3DOSC.h>
#include <handlewick/HKRotate3DOSC.h>
#include <handlewick/HKTransformInfo.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <numbers>
#include <utility>
#include <vector>

namespace txglyphosc_test {

constexpr double kDeg = std::numbers::pi / 180;

/// Reaches the box corners the press and drag would set.
struct GlyphBoxProbe final : TXGlyphOSC {
    using TXGlyphOSC::TXGlyphOSC;
    void setBox(double x0, double y0, double x1, double y1)
    {
        _startX = x0, _startY = y0, _mouseX = x1, _mouseY = y1;
    }
    void setViewBox(double x0, double y0, double x1, double y1)
    {
        _startViewX = x0, _startViewY = y0, _mouseViewX = x1, _mouseViewY = y1;
    }
};

/// Records the info bar's readouts, and presses a given part.
struct ReadoutProbe final : TXGlyphOSC {
    using TXGlyphOSC::TXGlyphOSC;
    void press(std::int32_t part, const ui::Event& e)
    {
        _activePart = part;
        _mActivePart = part;
        mouseDown(e);
    }
    static std::string whole(double v) { return std::to_string(static_cast<long>(std::floor(v + 0.5 + 1e-7))); }
    std::string updateInfoBarWithPosition(const KWVector3<double>& p, const KWVector3<double>& c) override
    {
        shown.push_back("position " + whole(p.x) + " " + whole(p.y) + " " + whole(p.z) + " " + whole(c.x) + " " +
                        whole(c.y) + " " + whole(c.z));
        return TXGlyphOSC::updateInfoBarWithPosition(p, c);
    }
    std::string updateInfoBarWithRotation(const KWVector3<double>& r, const KWVector3<double>& c) override
    {
        const double k = 180 / std::numbers::pi;
        shown.push_back("rotation " + whole(r.x * k) + " " + whole(r.y * k) + " " + whole(r.z * k) + " " +
                        whole(c.x * k) + " " + whole(c.y * k) + " " + whole(c.z * k));
        return TXGlyphOSC::updateInfoBarWithRotation(r, c);
    }
    std::string updateInfoBarWithCornerScale(const KWVector2<double>& s, const KWVector2<double>& c) override
    {
        shown.push_back("corner " + whole(s.x) + " " + whole(s.y) + " " + whole(c.x) + " " + whole(c.y));
        return TXGlyphOSC::updateInfoBarWithCornerScale(s, c);
    }
    std::vector<std::string> shown;
};

/// Presses a given part, and keeps the glyphs its transform information is
/// asked for; with `described` set the information describes that glyph
/// instead.
struct TransformInfoProbe final : TXGlyphOSC {
    using TXGlyphOSC::TXGlyphOSC;
    void press(std::int32_t part, const ui::Event& e)
    {
        _activePart = part;
        _mActivePart = part;
        mouseDown(e);
    }
    TXGlyphTransformInfo getGlyphTransformInfo(std::shared_ptr<TXTextObject> glyph, const QVRenderState& state) override
    {
        asked.push_back(glyph.get());
        states.push_back(state);
        if (namesViewer)
            return TXGlyphTransformInfo(described ? described : std::move(glyph), eyeViewer, state, nullptr);
        return TXGlyphOSC::getGlyphTransformInfo(described ? described : std::move(glyph), state);
    }
    std::vector<const TXTextObject*> asked;
    std::vector<QVRenderState> states;
    std::shared_ptr<TXTextObject> described;
    /// When set, the information names eyeViewer (none when null).
    bool namesViewer = false;
    QVGLViewer* eyeViewer = nullptr;
};

/// A viewer whose camera stands at (500, 0, 0) looking down the world's -X
/// (turned a quarter about Y): its right axis is the world's -Z, its up the
/// world's Y, its backward axis the world's X.
struct SideEyeViewer final : QVGLViewer {
    using QVGLViewer::QVGLViewer;
    void getWorldToEye(KWMatrix44Tmpl<double>& m) override
    {
        m.setIdentity();
        m(0, 0) = 0, m(0, 2) = -1;
        m(2, 0) = 1, m(2, 2) = 0, m(2, 3) = -500;
    }
};

class TXGlyphOSCTest : public texttooltest::TextToolFixture {
protected:
    /// A single click's event at p in the viewer's GL pixels (y up).
    ui::Event atView(ui::EventType type, const KWVector2<double>& p) const
    {
        const double scale = viewer->backingScale() > 0 ? viewer->backingScale() : 1.0;
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{p.x / scale, 600 - p.y / scale};
        e.clickCount = 1;
        return e;
    }
    void SetUp() override
    {
        TextToolFixture::SetUp();
        click(0, 0);
        type("HOUSE");
        layer = tool->text();
        ASSERT_NE(layer, nullptr);
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->getStyleList().front()->setSize(100);
        // Ten seconds long: a click selects only glyphs of an active layer.
        layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
        layer->doLayout(hostState());
        ASSERT_EQ(layer->getTextObjects().size(), 5u);
        endEvent();
        undo().removeAllActions();
        objects = std::make_unique<QVOSCObjectDelegate>(layer->getRootChannel(), viewer.get(), viewer.get());
    }
    void TearDown() override
    {
        objects.reset();
        TextToolFixture::TearDown();
    }

    QVRenderState hostState() { return viewer->renderState() ? *viewer->renderState() : QVRenderState(); }
    std::unique_ptr<GlyphBoxProbe> makeControl()
    {
        return std::make_unique<GlyphBoxProbe>(viewer.get(), viewer.get(), objects.get(), layer->getRootChannel());
    }
    std::shared_ptr<TXTextObject> glyph(unsigned i) { return layer->getTextObjectWithIndex(i); }
    /// A glyph's frame point (fx, fy of its typographic bounds) in the layer's world.
    KWVector3<double> framePoint(TXGlyphOSC& control, unsigned i, double fx, double fy, bool atFace = false)
    {
        const std::shared_ptr<TXTextObject> g = glyph(i);
        const KWRect<double>& b = g->getTypographicBounds();
        KWMatrix44Tmpl<double> m;
        control.getTransformMatrix(m, *g, QVRenderParams(hostState()), true);
        double front = 0, back = 0;
        if (atFace)
            g->getFacePositionsInLocalSpace(kCMTimeZero, &front, &back);
        return apply(m, KWVector3<double>(b.x + fx * b.width, b.y + fy * b.height, front));
    }
    static KWVector3<double> apply(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p)
    {
        double r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = m(i, 0) * p.x + m(i, 1) * p.y + m(i, 2) * p.z + m(i, 3);
        return KWVector3<double>(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    }
    /// A film point of glyph i's frame that the control hits as the glyph:
    /// the 3D tools at the focused glyph's pivot take presses before the
    /// glyphs under them.
    KWVector3<double> onGlyph(TXGlyphOSC& control, unsigned i)
    {
        for (const auto& [fx, fy] : {std::pair{0.5, 0.4}, {0.2, 0.6}, {0.8, 0.6}, {0.2, 0.3}, {0.8, 0.3}}) {
            const KWVector3<double> p = framePoint(control, i, fx, fy);
            if (control.hitCheck(at(ui::EventType::mouseMoved, p.x, p.y)) == TXGlyphOSC::kOnGlyph)
                return p;
        }
        ADD_FAILURE() << "every point tried of glyph " << i << " lies under the 3D tools";
        return framePoint(control, i, 0.5, 0.4);
    }
    std::vector<std::uint32_t> selection() const { return layer->getGlyphSelection(); }
    KWVector3<double> offsetOf(unsigned i)
    {
        KWVector3<double> v;
        glyph(i)->styleRun->style->getOffsetChannel().getValue(kCMTimeZero, v.x, v.y, v.z);
        return v;
    }
    KWVector3<double> rotationOf(unsigned i)
    {
        KWVector3<double> v;
        glyph(i)->styleRun->style->getRotation3DChannel().getValue(kCMTimeZero, v.x, v.y, v.z);
        return v;
    }
    /// Press, drag in steps to (x1, y1), release, as the canvas sends them.
    void dragControl(TXGlyphOSC& control, double x0, double y0, double x1, double y1, ui::ModifierFlags flags = 0,
                     int steps = 3)
    {
        control.hitCheck(at(ui::EventType::leftMouseDown, x0, y0));
        control.mouseDown(at(ui::EventType::leftMouseDown, x0, y0, 1, flags));
        for (int i = 1; i <= steps; ++i)
            control.mouseDragged(at(ui::EventType::leftMouseDragged, x0 + (x1 - x0) * i / steps,
                                    y0 + (y1 - y0) * i / steps, 1, flags));
        control.mouseUp(at(ui::EventType::leftMouseUp, x1, y1, 1, flags));
        endEvent();
    }
    void select(const std::vector<std::uint32_t>& offsets, std::uint32_t focused)
    {
        layer->clearGlyphSelection();
        for (std::uint32_t o : offsets)
            layer->addToGlyphSelection(o);
        layer->setFocusedGlyphSelection(focused);
    }

    TXTextInput* layer = nullptr;
    std::unique_ptr<QVOSCObjectDelegate> objects;
};

TEST_F(TXGlyphOSCTest, TheGlyphDelegateAnswersForTheFocusedGlyphThroughTheControlsHooks)
{
    select({2}, 2);
    auto control = makeControl();
    TXGlyphOSCObjectDelegate* d = control->glyphObjectDelegate();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->glyphOSC(), control.get());
    EXPECT_EQ(control->scale3D()->objectDelegate(), d);
    ASSERT_EQ(d->focusedTextObject(), glyph(2));
    EXPECT_EQ(d->textLayer(), layer);

    // The matrix is the control's for the host's state, with the character scale.
    KWMatrix44Tmpl<double> expected, got;
    control->getTransformMatrix(expected, *glyph(2), QVRenderParams(hostState()), true);
    d->getLocalToWorld(got);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got(r, c), expected(r, c), 1e-9) << r << c;

    // Position and scale are the style's Offset and Scale channels.
    TXTextStyle& style = *glyph(2)->styleRun->style;
    d->setPosition(KWVector3<double>(12, -7, 3));
    double x = 0, y = 0, z = 0;
    style.getOffsetChannel().getValue(kCMTimeZero, x, y, z);
    EXPECT_EQ(KWVector3<double>(x, y, z), KWVector3<double>(12, -7, 3));
    EXPECT_EQ(d->getPosition(), KWVector3<double>(12, -7, 3));
    d->setPosition(KWVector3<double>(0, 0, 0));

    // The volume: unchanged while scale leaves the layout alone; its
    // extents divided by the Scale where the scale takes part.
    KWBox<double> volume;
    glyph(2)->getBoundingVolumeForOSC(volume, kCMTimeZero);
    ASSERT_FALSE(volume.isEmpty());
    layer->setScaleAffectsLayoutOverride(false);
    KWBox<double> v = d->getLocalVolume();
    EXPECT_DOUBLE_EQ(v.maxX - v.minX, volume.maxX - volume.minX);
    layer->setScaleAffectsLayoutOverride(true);
    d->setScale(KWVector3<double>(2, 4, 1));
    EXPECT_EQ(d->getScale(), KWVector3<double>(2, 4, 1));
    glyph(2)->getBoundingVolumeForOSC(volume, kCMTimeZero);
    v = d->getLocalVolume();
    EXPECT_NEAR(v.maxX - v.minX, (volume.maxX - volume.minX) / 2, 1e-9);
    EXPECT_NEAR(v.maxY - v.minY, (volume.maxY - volume.minY) / 4, 1e-9);
    EXPECT_NEAR(v.maxZ - v.minZ, volume.maxZ - volume.minZ, 1e-9);
    layer->clearScaleAffectsLayoutOverride();

    // Without a glyph the ray runs straight into the screen.
    TXGlyphOSCObjectDelegate alone(nullptr, nullptr, nullptr);
    const KWRay3<double> ray = alone.computeRay(KWVector3<double>(5, 6, 0), false);
    EXPECT_EQ(ray.origin, KWVector3<double>(5, 6, 0));
    EXPECT_EQ(ray.direction, KWVector3<double>(0, 0, -1));
    EXPECT_EQ(alone.focusedTextObject(), nullptr);
}

TEST_F(TXGlyphOSCTest, TheHitTestTellsAGlyphFromEmptyCanvas)
{
    auto control = makeControl();
    const KWVector3<double> centre = framePoint(*control, 1, 0.5, 0.5);
    const struct {
        double x, y;
        std::int32_t part;
    } cases[] = {{centre.x, centre.y, TXGlyphOSC::kOnGlyph}, {centre.x, centre.y + 400, TXGlyphOSC::kEmptyCanvas}};
    for (const auto& c : cases) {
        EXPECT_EQ(control->hitCheck(at(ui::EventType::leftMouseDown, c.x, c.y)), c.part) << c.x << " " << c.y;
        EXPECT_EQ(control->getActivePart(), c.part);
        EXPECT_EQ(control->scale3D()->getActivePart(), c.part);
    }
    QVOSCObjectDelegate none(nullptr, viewer.get(), viewer.get());
    TXGlyphOSC nothing(viewer.get(), viewer.get(), &none, nullptr);
    EXPECT_EQ(nothing.hitCheck(at(ui::EventType::leftMouseDown, centre.x, centre.y)), 0);
}

TEST_F(TXGlyphOSCTest, BoxSelectionsReplaceOrToggleAgainstTheSelectionAtTheirStart)
{
    auto control = makeControl();
    // Boxes across glyphs, in film units: from below the first glyph to
    // above the last, inset from their outer sides (neighbours' frames touch).
    const auto over = [&](unsigned first, unsigned last, bool rightToLeft) {
        const KWVector3<double> a = framePoint(*control, first, 0.3, -0.1);
        const KWVector3<double> b = framePoint(*control, last, 0.7, 1.1);
        if (rightToLeft)
            control->setBox(b.x, b.y, a.x, a.y);
        else
            control->setBox(a.x, a.y, b.x, b.y);
    };
    struct Case {
        const char* what;
        bool toggle;
        std::vector<std::uint32_t> before;
        std::uint32_t focused;
        unsigned first, last;
        bool rightToLeft, hits;
        std::vector<std::uint32_t> after;
        std::uint32_t focusAfter;
    };
    const Case cases[] = {
        {"replace", false, {0}, 0, 1, 3, false, true, {0, 1, 2, 3}, 3},
        {"replace, right to left", false, {0}, 0, 1, 3, true, true, {0, 1, 2, 3}, 3},
        {"toggle: the start copy decides", true, {1, 3}, 3, 1, 2, false, true, {3, 2}, 3},
        {"toggle away again", true, {1, 3}, 3, 4, 4, false, true, {1, 3, 4}, 3},
        {"toggle off the focus", true, {1, 3}, 3, 3, 3, false, true, {1}, 1},
    };
    for (const Case& c : cases) {
        select(c.before, c.focused);
        control->beginBoxSelection(c.toggle);
        over(c.first, c.last, c.rightToLeft);
        control->updateSelection(nullptr);
        std::vector<std::uint32_t> got = selection();
        std::vector<std::uint32_t> want = c.after;
        if (!c.toggle) {
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
        }
        EXPECT_EQ(got, want) << c.what;
        EXPECT_EQ(layer->getFocusedGlyph(), c.focusAfter) << c.what;
    }

    // A box over no glyph leaves the start copy and the focus.
    select({1, 4}, 4);
    control->beginBoxSelection(true);
    const KWVector3<double> far = framePoint(*control, 0, 0, 8);
    control->setBox(far.x, far.y, far.x + 20, far.y + 20);
    control->updateSelection(nullptr);
    EXPECT_EQ(selection(), (std::vector<std::uint32_t>{1, 4}));
    EXPECT_EQ(layer->getFocusedGlyph(), 4u);

    // The canvas's selection tool: after the press on empty canvas, a
    // rectangle in view pixels replaces.
    select({0}, 0);
    control->beginBoxSelection(false);
    const KWVector3<double> a = framePoint(*control, 2, 0.3, -0.1), b = framePoint(*control, 2, 0.7, 1.1);
    const KWVector2<float> va = viewer->filmToViewCoords(KWVector2<float>(float(a.x), float(a.y)));
    const KWVector2<float> vb = viewer->filmToViewCoords(KWVector2<float>(float(b.x), float(b.y)));
    EXPECT_TRUE(control->updateSelectionInOSC(nullptr, va.x, va.y, vb.x - va.x, vb.y - va.y));
    std::vector<std::uint32_t> got = selection();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(layer->getFocusedGlyph(), 2u);
}

// The rubber band is a box from the press to the pointer in view pixels,
// filled and outlined in the two see-through box-selection colours, both
// blended over the canvas (which draws its controls with blending off) in
// a saved group that gives the canvas its state back.
TEST_F(TXGlyphOSCTest, TheBoxSelectionIsFilledAndOutlinedBlendedInItsColours)
{
    auto control = makeControl();
    control->setViewBox(300, 200, 120, 260);
    plexa::test::GLRecorder gl;
    control->drawBoxSelection();
    const std::vector<plexa::test::GLRecorder::Primitive> drawn = gl.primitives();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].mode, Rasterine::GLenums::kQuads);
    EXPECT_EQ(drawn[1].mode, Rasterine::GLenums::kLineLoop);
    for (const plexa::test::GLRecorder::Primitive& p : drawn) {
        ASSERT_EQ(p.vertices.size(), 4u);
        const double corners[4][2] = {{300, 200}, {120, 200}, {120, 260}, {300, 260}};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(p.vertices[i].x, corners[i][0]) << i;
            EXPECT_DOUBLE_EQ(p.vertices[i].y, corners[i][1]) << i;
        }
    }
    const std::vector<plexa::test::GLRecorder::Call> colours = gl.named("color4f");
    ASSERT_EQ(colours.size(), 2u);
    for (const auto& [colour, alpha] : {std::pair{colours[0], 0.3}, {colours[1], 0.6}})
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(colour.args[c], c == 3 ? alpha : 230.0 / 255.0, 1e-6) << c;
        }
    EXPECT_EQ(plexa::test::expectSeeThroughBlendedAndRestored(gl), 2u);
    plexa::test::expectBlendedInSavedColourState(gl);
}

TEST_F(TXGlyphOSCTest, SelectAllTakesEveryGlyphAndSelectNoneNothing)
{
    auto control = makeControl();
    select({1}, 1);
    EXPECT_TRUE(control->selectAll(nullptr));
    EXPECT_EQ(selection(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(control->selectNone(nullptr));
    EXPECT_EQ(selection().size(), 5u);
    QVOSCObjectDelegate none(nullptr, viewer.get(), viewer.get());
    TXGlyphOSC nothing(viewer.get(), viewer.get(), &none, nullptr);
    EXPECT_FALSE(nothing.selectAll(nullptr));
}

// Handle 4 (the right middle) scaled by 1.5 keeps the glyph's left side in
// place; with Option its pivot stays instead. The last glyph is scaled (a
// glyph's wider advance would move the ones after it), the others not.
TEST_F(TXGlyphOSCTest, AHandleScaleKeepsTheOppositeSideOrWithOptionThePivotInPlace)
{
    // The glyph's frame in the layer's world: its typographic box through its transform.
    const auto frame = [&](unsigned i, double& left, double& right, double& y) {
        layer->doLayout(hostState()); // the offsets place the glyphs
        KWVector3<double> quad[4];
        glyph(i)->getTransformedTypographicCorners(QVRenderParams(hostState()), quad);
        left = std::min({quad[0].x, quad[1].x, quad[2].x, quad[3].x});
        right = std::max({quad[0].x, quad[1].x, quad[2].x, quad[3].x});
        y = std::min({quad[0].y, quad[1].y, quad[2].y, quad[3].y});
    };
    const auto pivotOf = [&](TXGlyphOSC& control, unsigned i) {
        double px = 0, py = 0, pz = 0;
        glyph(i)->getUnscaledPivot(&px, &py, &pz, kCMTimeZero);
        KWMatrix44Tmpl<double> m;
        control.getTransformMatrix(m, *glyph(i), QVRenderParams(hostState()), true);
        return apply(m, KWVector3<double>(px, py, pz));
    };
    for (const bool option : {false, true}) {
        for (const std::shared_ptr<TXTextStyle>& style : layer->getStyleList()) {
            style->getScaleChannel().setValue(kCMTimeZero, 1, 1, 1);
            style->getOffsetChannel().setPosition(kCMTimeZero, 0, 0, 0);
        }
        select({4}, 4);
        auto control = makeControl();
        control->setMActivePart(TXGlyphOSC::kRight);
        control->snapshotState(nullptr);
        // Each selected glyph now has a style of its own.
        ASSERT_NE(glyph(3)->styleRun->style, glyph(4)->styleRun->style);
        double l0 = 0, r0 = 0, y0 = 0;
        frame(4, l0, r0, y0);
        const KWVector3<double> p0 = pivotOf(*control, 4);
        ui::Event e;
        e.modifierFlags = option ? ui::kOptionKeyMask : 0;
        control->scale(&e, 0, 1.5, 1, 1);
        for (unsigned i : {3u, 4u}) {
            double sx = 0, sy = 0, sz = 0;
            glyph(i)->styleRun->style->getScaleChannel().getValue(kCMTimeZero, sx, sy, sz);
            EXPECT_NEAR(sx, i == 4 ? 1.5 : 1, 1e-9) << i;
            EXPECT_NEAR(sy, 1, 1e-9) << i;
        }
        double l = 0, r = 0, y = 0;
        frame(4, l, r, y);
        EXPECT_NEAR(r - l, 1.5 * (r0 - l0), 1e-6) << option;
        EXPECT_NEAR(y, y0, 1e-6) << option;
        if (!option) {
            EXPECT_NEAR(l, l0, 1e-6);
        } else {
            const KWVector3<double> p = pivotOf(*control, 4);
            EXPECT_NEAR(p.x, p0.x, 1e-6);
            EXPECT_NEAR(p.y, p0.y, 1e-6);
            EXPECT_GT(std::abs(l - l0), 0.1); // the left side moved
        }
        undo().removeAllActions();
    }
}

// The 3D scale control drags through the glyph delegate: one undo step,
// named, that restores the scale and joins the split style runs again.
TEST_F(TXGlyphOSCTest, TheScaleControlsDragIsOneUndoStepThatUndoesTheSplitRunsToo)
{
    select({2}, 2);
    const std::size_t runs = layer->getStyleRuns().size();
    auto control = makeControl();
    TXGlyphScale3D& scale = *control->scale3D();
    HKTransformFrame info;
    ASSERT_TRUE(scale.getTransformInfo(info));
    KWMatrix44Tmpl<double> m;
    control->glyphObjectDelegate()->getLocalToWorld(m);
    double px = 0, py = 0, pz = 0;
    glyph(2)->getPivot(&px, &py, &pz, kCMTimeZero);
    const KWVector3<double> centre = apply(m, KWVector3<double>(px, py, pz));
    EXPECT_NEAR(info.centre.x, centre.x, 1e-9);
    EXPECT_NEAR(info.centre.y, centre.y, 1e-9);
    EXPECT_EQ(info.scale, KWVector3<double>(1, 1, 1));

    ASSERT_TRUE(scale.beginScale(HKScale3DImpl::kScaleX, info));
    EXPECT_TRUE(control->isMoving());
    EXPECT_GT(layer->getStyleRuns().size(), runs);
    ui::Event e;
    scale.scaleBy(KWVector3<double>(1.2, 1, 1), e);
    scale.scaleBy(KWVector3<double>(2, 1, 1), e);
    scale.endScale();
    endEvent();
    EXPECT_FALSE(control->isMoving());
    double sx = 0, sy = 0, sz = 0;
    glyph(2)->styleRun->style->getScaleChannel().getValue(kCMTimeZero, sx, sy, sz);
    EXPECT_NEAR(sx, 2, 1e-9);
    EXPECT_EQ(undo().undoCount(), 1u);
    EXPECT_EQ(undo().undoActionName(),
              QVLocalizedString(KWString("Transform On Screen Control Undo Scale Change")).toUTF8());
    undo().undo();
    layer->doLayout(hostState());
    EXPECT_EQ(layer->getStyleRuns().size(), runs);
    glyph(2)->styleRun->style->getScaleChannel().getValue(kCMTimeZero, sx, sy, sz);
    EXPECT_NEAR(sx, 1, 1e-9);
}

// Dragging a glyph moves it alone by the pointer's movement, as one undo
// step that undo takes back whole; a click without a drag records nothing.
TEST_F(TXGlyphOSCTest, DraggingAGlyphMovesItAloneAsOneUndoStep)
{
    const std::size_t runs = layer->getStyleRuns().size();
    auto control = makeControl();
    const KWVector3<double> on = framePoint(*control, 2, 0.5, 0.4);
    EXPECT_EQ(control->hitCheck(at(ui::EventType::leftMouseDown, on.x, on.y)), TXGlyphOSC::kOnGlyph);
    control->mouseDown(at(ui::EventType::leftMouseDown, on.x, on.y));
    control->mouseUp(at(ui::EventType::leftMouseUp, on.x, on.y));
    endEvent();
    EXPECT_EQ(selection(), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(undo().undoCount(), 0u);
    EXPECT_EQ(layer->getStyleRuns().size(), runs);

    dragControl(*control, on.x, on.y, on.x, on.y + 30);
    EXPECT_EQ(selection(), (std::vector<std::uint32_t>{2}));
    const KWVector3<double> moved = offsetOf(2);
    EXPECT_NEAR(moved.x, 0, 1e-6);
    EXPECT_NEAR(moved.y, 30, 1e-6);
    for (unsigned i : {0u, 1u, 3u, 4u})
        EXPECT_EQ(offsetOf(i), KWVector3<double>(0, 0, 0)) << i;
    EXPECT_FALSE(control->isMoving());
    EXPECT_EQ(undo().undoCount(), 1u);
    EXPECT_EQ(undo().undoActionName(),
              QVLocalizedString(KWString("Transform On Screen Control Undo Offset Change")).toUTF8());
    undo().undo();
    layer->doLayout(hostState());
    EXPECT_EQ(offsetOf(2), KWVector3<double>(0, 0, 0));
    EXPECT_EQ(layer->getStyleRuns().size(), runs);

    // A control removed in the middle of a drag closes the drag's step.
    undo().removeAllActions();
    auto gone = makeControl();
    gone->hitCheck(at(ui::EventType::leftMouseDown, on.x, on.y));
    gone->mouseDown(at(ui::EventType::leftMouseDown, on.x, on.y));
    gone->mouseDragged(at(ui::EventType::leftMouseDragged, on.x, on.y + 10));
    gone.reset();
    endEvent();
    EXPECT_EQ(undo().undoCount(), 1u);
    undo().undo();
    layer->doLayout(hostState());
    EXPECT_EQ(offsetOf(2), KWVector3<double>(0, 0, 0));
}

// A drag from empty canvas selects by box; the runs it splits for the
// selected glyphs are part of its one undo step. A click on empty canvas
// leaves the focused glyph alone selected and records nothing.
TEST_F(TXGlyphOSCTest, ABoxDragFromEmptyCanvasSelectsAndUndoJoinsTheRunsItSplit)
{
    const std::size_t runs = layer->getStyleRuns().size();
    select({0, 4}, 0);
    auto control = makeControl();
    const KWVector3<double> empty = framePoint(*control, 1, 0.3, -0.8);
    ASSERT_EQ(control->hitCheck(at(ui::EventType::leftMouseDown, empty.x, empty.y)), TXGlyphOSC::kEmptyCanvas);
    control->mouseDown(at(ui::EventType::leftMouseDown, empty.x, empty.y));
    control->mouseUp(at(ui::EventType::leftMouseUp, empty.x, empty.y));
    endEvent();
    EXPECT_EQ(selection(), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(undo().undoCount(), 0u);
    EXPECT_EQ(layer->getStyleRuns().size(), runs);

    const KWVector3<double> corner = framePoint(*control, 3, 0.7, 1.1);
    dragControl(*control, empty.x, empty.y, corner.x, corner.y);
    std::vector<std::uint32_t> got = selection();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(layer->getFocusedGlyph(), 3u);
    EXPECT_GT(layer->getStyleRuns().size(), runs);
    EXPECT_EQ(undo().undoCount(), 1u);
    undo().undo();
    EXPECT_EQ(layer->getStyleRuns().size(), runs);
}

// The click rules on a selection: Shift extends from the focus, Command
// toggles (focusing the nearest selected glyph when the focus goes), a
// plain click on a selected glyph keeps the selection, on another selects it.
TEST_F(TXGlyphOSCTest, ClicksSelectExtendAndToggleGlyphs)
{
    auto control = makeControl();
    struct Case {
        const char* what;
        std::vector<std::uint32_t> before;
        std::uint32_t focused, clicked;
        ui::ModifierFlags flags;
        std::vector<std::uint32_t> after;
        std::uint32_t focusAfter;
    };
    const Case cases[] = {
        {"shift", {0, 2}, 2, 4, ui::kShiftKeyMask, {0, 2, 3, 4}, 4},
        {"command off the focus", {0, 2, 4}, 4, 4, ui::kCommandKeyMask, {0, 2}, 2},
        {"command on", {0, 2}, 2, 3, ui::kCommandKeyMask, {0, 2, 3}, 3},
        {"plain on a selected glyph", {0, 2, 4}, 4, 2, 0, {0, 2, 4}, 2},
        {"plain on another glyph", {0, 2}, 2, 3, 0, {3}, 3},
    };
    for (const Case& c : cases) {
        select(c.before, c.focused);
        const KWVector3<double> on = onGlyph(*control, c.clicked);
        control->hitCheck(at(ui::EventType::leftMouseDown, on.x, on.y));
        control->mouseDown(at(ui::EventType::leftMouseDown, on.x, on.y, 1, c.flags));
        control->mouseUp(at(ui::EventType::leftMouseUp, on.x, on.y, 1, c.flags));
        std::vector<std::uint32_t> got = selection();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.after) << c.what;
        EXPECT_EQ(layer->getFocusedGlyph(), c.focusAfter) << c.what;
    }
    EXPECT_EQ(undo().undoCount(), 0u);
}

// The rotation handle turns the glyph by the pointer's angle about its
// pivot; with Shift to 45°, with Shift and Control by the change snapped.
TEST_F(TXGlyphOSCTest, TheRotationHandleTurnsAboutThePivotAndShiftSnapsTo45Degrees)
{
    struct Case {
        double startDegrees, pointerDegrees;
        ui::ModifierFlags flags;
        double expected;
    };
    const Case cases[] = {
        {0, 50, 0, 50},
        {0, 50, ui::kShiftKeyMask, 45},
        {10, 80, ui::kShiftKeyMask | ui::kControlKeyMask, 100},
    };
    for (const Case& c : cases) {
        select({4}, 4);
        layer->getStyleList().front()->getRotation3DChannel().setValue(kCMTimeZero, 0, 0, 0);
        for (const std::shared_ptr<TXTextStyle>& style : layer->getStyleList())
            style->getRotation3DChannel().setValue(kCMTimeZero, 0, 0, c.startDegrees * kDeg);
        layer->doLayout(hostState());
        auto control = makeControl();
        // The pivot where the glyph stands now (a turn about the layer's
        // anchor moves the glyph's own pivot).
        const auto pivotNow = [&] {
            double px = 0, py = 0, pz = 0;
            glyph(4)->getUnscaledPivot(&px, &py, &pz, kCMTimeZero);
            KWMatrix44Tmpl<double> m;
            control->getTransformMatrix(m, *glyph(4), QVRenderParams(hostState()), true);
            return apply(m, KWVector3<double>(px, py, pz));
        };
        const double a = c.pointerDegrees * kDeg;
        // The handle lies along the glyph's turned x axis; the pointer ends at the angle given.
        const double h = c.startDegrees * kDeg;
        control->setMActivePart(TXGlyphOSC::kRotateZ);
        control->setActivePart(TXGlyphOSC::kRotateZ);
        KWVector3<double> pivot = pivotNow();
        control->mouseDown(at(ui::EventType::leftMouseDown, pivot.x + 100 * std::cos(h), pivot.y + 100 * std::sin(h), 1,
                              c.flags));
        for (int i = 1; i <= 4; ++i) {
            const double b = h + (a - h) * i / 4;
            pivot = pivotNow();
            control->mouseDragged(at(ui::EventType::leftMouseDragged, pivot.x + 100 * std::cos(b),
                                     pivot.y + 100 * std::sin(b), 1, c.flags));
            layer->doLayout(hostState()); // the canvas draws between events
        }
        control->mouseUp(at(ui::EventType::leftMouseUp, pivot.x, pivot.y, 1, c.flags));
        endEvent();
        // Unsnapped within a degree: the pointer is placed in the canvas
        // plane, the pivot lies at the glyph's front face, and the camera's
        // perspective tells them apart a little.
        EXPECT_NEAR(rotationOf(4).z / kDeg, c.expected, c.flags ? 1e-6 : 1.0) << c.pointerDegrees << " " << c.flags;
        EXPECT_EQ(undo().undoActionName(),
                  QVLocalizedString(KWString("Transform On Screen Control Undo Rotation Change")).toUTF8());
        undo().removeAllActions();
    }
}

// A turn by a change quaternion stays within half a turn of the old angle
// (350° + 20° about X is 370°), and a pure turn about Z of a glyph turned
// a quarter about X keeps X.
TEST_F(TXGlyphOSCTest, TurningByAQuaternionUnwrapsAgainstTheOldAngle)
{
    const auto about = [](int axis, double degrees) {
        const double s = std::sin(degrees * kDeg / 2);
        return KWQuat<double>(std::cos(degrees * kDeg / 2), axis == 0 ? s : 0, axis == 1 ? s : 0, axis == 2 ? s : 0);
    };
    struct Case {
        KWVector3<double> start; // degrees
        int axis;
        double degrees;
        KWVector3<double> expected;
    };
    const Case cases[] = {
        {{350, 0, 0}, 0, 20, {370, 0, 0}},
        {{-170, 0, 0}, 0, -20, {-190, 0, 0}},
        {{90, 0, 0}, 2, 30, {90, 0, 30}},
        {{0, 0, 0}, 1, 90, {0, 90, 0}},
    };
    select({1}, 1);
    auto control = makeControl();
    control->snapshotState(nullptr);
    for (const Case& c : cases) {
        glyph(1)->styleRun->style->getRotation3DChannel().setValue(kCMTimeZero, c.start.x * kDeg, c.start.y * kDeg,
                                                                  c.start.z * kDeg);
        control->updateRotation(nullptr, about(c.axis, c.degrees));
        const KWVector3<double> r = rotationOf(1);
        EXPECT_NEAR(r.x / kDeg, c.expected.x, 1e-6) << c.start.x << " " << c.axis;
        EXPECT_NEAR(r.y / kDeg, c.expected.y, 1e-6) << c.start.x << " " << c.axis;
        EXPECT_NEAR(r.z / kDeg, c.expected.z, 1e-6) << c.start.x << " " << c.axis;
    }
}

// A drop shadow's move takes the horizontal increment over the scene's
// pixel aspect unless the source is fixed: (10, 10) at aspect 2 gives a
// shadow at (5, 10).
TEST_F(TXGlyphOSCTest, ADropShadowMoveDividesItsHorizontalStepByThePixelAspect)
{
    scene()->getSettings().pixelAspectRatio = 2.0;
    scene()->getSettings().setGlyphOSCMode(TXGlyphOSC::kFourCornerDropShadow);
    select({3}, 3);
    auto control = makeControl();
    ASSERT_EQ(control->getOSCMode(), TXGlyphOSC::kFourCornerDropShadow);
    control->setMActivePart(TXGlyphOSC::kOnGlyph);
    for (const std::shared_ptr<TXTextStyle>& each : layer->getStyleList())
        each->getDropShadowDistanceChannel().setValue(kCMTimeZero, 0);
    control->snapshotState(nullptr);
    TXTextStyle& style = *glyph(3)->styleRun->style;
    control->translate(nullptr, TXGlyphOSC::kOnGlyph, 10, 10, 0, hostState());
    EXPECT_NEAR(style.getDropShadowDistanceChannel().getValueAsDouble(kCMTimeZero), std::hypot(5.0, 10.0), 1e-9);
    EXPECT_NEAR(style.getDropShadowAngleChannel().getValueAsDouble(kCMTimeZero), std::atan2(10.0, 5.0), 1e-9);
    control->translate(nullptr, TXGlyphOSC::kOnGlyph, -10, 0, 0, hostState());
    EXPECT_NEAR(style.getDropShadowDistanceChannel().getValueAsDouble(kCMTimeZero), 10, 1e-9);
    EXPECT_NEAR(style.getDropShadowAngleChannel().getValueAsDouble(kCMTimeZero), std::numbers::pi / 2, 1e-9);
    scene()->getSettings().setGlyphOSCMode(TXGlyphOSC::kTransform);
}

// A fixed-source drop shadow stands off its glyph in view units: in the
// drop-shadow mode, at zoom 2 with distance 10 and angle 0, every handle
// sits 20 view pixels further along the view's X than with the source free.
TEST_F(TXGlyphOSCTest, AFixedSourceShadowShiftsTheHandlesByDistanceTimesZoom)
{
    scene()->getSettings().setGlyphOSCMode(TXGlyphOSC::kFourCornerDropShadow);
    select({3}, 3);
    auto control = makeControl();
    ASSERT_EQ(control->getOSCMode(), TXGlyphOSC::kFourCornerDropShadow);
    viewer->setZoom(2.0);
    TXTextStyle& style = *glyph(3)->styleRun->style;
    style.getDropShadowDistanceChannel().setValue(kCMTimeZero, 10);
    style.getDropShadowAngleChannel().setValue(kCMTimeZero, 0);
    ASSERT_NE(style.getDropShadowFixedSource(), nullptr);
    const auto handlesWith = [&](double fixed) {
        style.getDropShadowFixedSource()->setValue(kCMTimeZero, fixed);
        control->hitCheck(atView(ui::EventType::mouseMoved, KWVector2<double>(1, 1)));
        return control->handlePoints();
    };
    const std::vector<KWVector2<double>> free = handlesWith(0);
    const std::vector<KWVector2<double>> fixed = handlesWith(1);
    ASSERT_EQ(free.size(), 8u);
    ASSERT_EQ(fixed.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(fixed[i].x - free[i].x, 20.0, 1.0) << i;
        EXPECT_NEAR(fixed[i].y - free[i].y, 0.0, 1.0) << i;
    }
    style.getDropShadowFixedSource()->setValue(kCMTimeZero, 0);
    viewer->setZoom(1.0);
    scene()->getSettings().setGlyphOSCMode(TXGlyphOSC::kTransform);
}

// A move in the glow mode moves the glyph's glow from the offset it had at
// the drag's start, and switches the glow on; in the drop-shadow and face
// modes the move switches the shadow or the face on.
TEST_F(TXGlyphOSCTest, AMoveInTheGlowModeMovesTheGlowAndShowsWhatItMoves)
{
    struct Case {
        std::uint32_t mode;
        int attribute;
    };
    const Case cases[] = {
        {TXGlyphOSC::kFourCornerGlow, TXTextStyle::kGlow},
        {TXGlyphOSC::kFourCornerDropShadow, TXTextStyle::kDropShadow},
        {TXGlyphOSC::kFourCornerFace, TXTextStyle::kFace},
    };
    for (const Case& c : cases) {
        scene()->getSettings().setGlyphOSCMode(c.mode);
        select({2}, 2);
        auto control = makeControl();
        control->setMActivePart(TXGlyphOSC::kOnGlyph);
        for (const std::shared_ptr<TXTextStyle>& each : layer->getStyleList()) {
            each->getAttributeFolder(c.attribute)->enable(false, false);
            each->getGlowOffsetChannel().setPosition(kCMTimeZero, 2, 3);
        }
        control->snapshotState(nullptr);
        TXTextStyle& style = *glyph(2)->styleRun->style;
        ASSERT_FALSE(style.getAttributeFolder(c.attribute)->isEnabled()) << c.mode;
        const KWVector3<double> offsetBefore = offsetOf(2);
        control->translate(nullptr, TXGlyphOSC::kOnGlyph, 10, -4, 0, hostState());
        control->translate(nullptr, TXGlyphOSC::kOnGlyph, 10, -4, 0, hostState());
        EXPECT_TRUE(style.getAttributeFolder(c.attribute)->isEnabled()) << c.mode;
        double gx = 0, gy = 0;
        style.getGlowOffsetChannel().getValue(kCMTimeZero, gx, gy);
        if (c.mode == TXGlyphOSC::kFourCornerGlow) {
            EXPECT_NEAR(gx, 22, 1e-9);
            EXPECT_NEAR(gy, -5, 1e-9);
            EXPECT_EQ(offsetOf(2), offsetBefore) << "the glow mode leaves the glyph's own offset";
        } else {
            EXPECT_NEAR(gx, 2, 1e-9) << c.mode;
            EXPECT_NEAR(gy, 3, 1e-9) << c.mode;
        }
    }
    scene()->getSettings().setGlyphOSCMode(TXGlyphOSC::kTransform);
}

// Adds a quarter radian to the rotation: a stand-in for a behaviour.
class PlusQuarter : public QVCurveNode {
public:
    double solveNode(const CMTime&, double, double incoming) override { return incoming + 0.25; }
    QVCurveNode* cloneNode() const override { return new PlusQuarter(); }
};

// The rotation handle and the 3D rotate tool set the angle the glyph shows:
// what a behaviour adds to the rotation channel is taken off the stored value.
TEST_F(TXGlyphOSCTest, TurningAGlyphSetsTheAngleItShowsOverABehaviour)
{
    select({1}, 1);
    auto control = makeControl();
    control->snapshotState(nullptr);
    QVChannelRotation3D& rotation = glyph(1)->styleRun->style->getRotation3DChannel();
    rotation.getZ().appendCurveProcessingNode(new PlusQuarter());
    control->rotate(nullptr, 10 * kDeg);
    EXPECT_NEAR(rotation.getZ().getValueAsDouble(kCMTimeZero), 10 * kDeg, 1e-9);
    EXPECT_NEAR(rotation.getZ().getCurveValue(kCMTimeZero), 10 * kDeg - 0.25, 1e-9);
    const double s = std::sin(20 * kDeg / 2);
    control->updateRotation(nullptr, KWQuat<double>(std::cos(20 * kDeg / 2), 0, 0, s));
    EXPECT_NEAR(rotation.getZ().getValueAsDouble(kCMTimeZero), 30 * kDeg, 1e-9);
    rotation.getZ().deleteCurveProcessingNode(rotation.getZ().enumerateCurveProcessingNodes().front());
}

// A press shows the pressed part's values in the info bar: the focused
// glyph's scale for a handle (in every mode), its position for a move arrow
// and its rotation for a ring (in the transform mode); a press on a glyph
// shows nothing.
TEST_F(TXGlyphOSCTest, APressShowsThePressedPartsValuesInTheInfoBar)
{
    select({2}, 2);
    glyph(2)->styleRun->style->getScaleChannel().setValue(kCMTimeZero, 1.5, 2.0, 1.0);
    glyph(2)->styleRun->style->getOffsetChannel().setPosition(kCMTimeZero, 12, -7, 3);
    glyph(2)->styleRun->style->getRotation3DChannel().setValue(kCMTimeZero, 0, 0, 30 * kDeg);
    struct Case {
        std::uint32_t mode;
        std::int32_t part;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {TXGlyphOSC::kTransform, 3, {"corner 150 200 0 0"}},
        {TXGlyphOSC::kFourCornerOutline, 7, {"corner 150 200 0 0"}},
        {TXGlyphOSC::kTransform, 104, {"position 12 -7 3 0 0 0"}},
        {TXGlyphOSC::kTransform, 203, {"rotation 0 0 30 0 0 0"}},
        {TXGlyphOSC::kFourCornerFace, 203, {}},
        {TXGlyphOSC::kTransform, TXGlyphOSC::kOnGlyph, {}},
    };
    for (const Case& c : cases) {
        scene()->getSettings().setGlyphOSCMode(c.mode);
        ReadoutProbe control(viewer.get(), viewer.get(), objects.get(), layer->getRootChannel());
        const KWVector3<double> p = framePoint(control, 2, 0.5, 0.5);
        control.press(c.part, at(ui::EventType::leftMouseDown, p.x, p.y));
        EXPECT_EQ(control.shown, c.expected) << "mode " << c.mode << ", part " << c.part;
        control.mouseUp(at(ui::EventType::leftMouseUp, p.x, p.y));
        endEvent();
    }
    scene()->getSettings().setGlyphOSCMode(TXGlyphOSC::kTransform);
}

// The 3D tools' frame: in world scope the world's axes at the glyph's
// pivot; in local scope the glyph's own unit axes there.
TEST_F(TXGlyphOSCTest, TheToolFrameStandsAtThePivotOnTheScopesAxes)
{
    select({1}, 1);
    glyph(1)->styleRun->style->getRotation3DChannel().setValue(kCMTimeZero, 0, 0, 30 * kDeg);
    auto control = makeControl();
    QVPreferenceManager& prefs = *QVPreferenceManager::Instance();
    const unsigned scope = prefs.getTransformScope();
    double px = 0, py = 0, pz = 0;
    glyph(1)->getPivot(&px, &py, &pz, kCMTimeZero);
    QVRenderState s = hostState();
    s.localTransformOnly = 0;
    KWMatrix44Tmpl<double> m;
    control->getTransformMatrix(m, *glyph(1), QVRenderParams(s), false);
    const KWVector3<double> pivot = apply(m, KWVector3<double>(px, py, pz));
    for (unsigned sc : {TXGlyphOSC::kWorld, TXGlyphOSC::kLocal}) {
        prefs.setTransformScope(sc);
        KWMatrix44Tmpl<double> a;
        control->getAxesToWorld(*glyph(1), a, hostState());
        EXPECT_NEAR(a(0, 3), pivot.x, 1e-6) << sc;
        EXPECT_NEAR(a(1, 3), pivot.y, 1e-6) << sc;
        const double turn = sc == TXGlyphOSC::kWorld ? 0 : 30 * kDeg;
        EXPECT_NEAR(a(0, 0), std::cos(turn), 1e-9) << sc;
        EXPECT_NEAR(a(1, 0), std::sin(turn), 1e-9) << sc;
        EXPECT_NEAR(std::hypot(a(0, 1), a(1, 1)), 1, 1e-9) << sc;
    }
    prefs.setTransformScope(scope);
    const bool compensate = state()->getCompensateAspectRatio();
    control->getWorldToViewMatrix();
    EXPECT_EQ(state()->getCompensateAspectRatio(), compensate);
}

// In world scope the orientation of a local matrix is its rotation in the
// order Y·X·Z (Z first) taken after the out matrix; a local matrix that does
// not decompose is reported under the control's source name and turns
// nothing. In local scope the out matrix stays as it is.
TEST_F(TXGlyphOSCTest, TheOrientationInTheAxesIsTheLocalRotationAndAFailedDecompositionIsReported)
{
    auto control = makeControl();
    QVPreferenceManager& prefs = *QVPreferenceManager::Instance();
    const unsigned scope = prefs.getTransformScope();
    prefs.setTransformScope(TXGlyphOSC::kWorld);
    KWMatrix44Tmpl<double> local;
    local.leftRotate(0.2, KWMatrix44Tmpl<double>::kZAxis);
    local.leftRotate(0.3, KWMatrix44Tmpl<double>::kXAxis);
    local.leftRotate(0.4, KWMatrix44Tmpl<double>::kYAxis);
    KWMatrix44Tmpl<double> o;
    control->getLocalToAxesOrientation(local, o, hostState());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(o(r, c), local(r, c), 1e-12) << r << "," << c;

    KWMatrix44Tmpl<double> flat;
    flat(0, 0) = 0; // singular: no decomposition
    KWMatrix44Tmpl<double> kept;
    testing::internal::CaptureStderr();
    control->getLocalToAxesOrientation(flat, kept, hostState());
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("File TXGlyphOSC, line"), std::string::npos) << report;
    EXPECT_NE(report.find("getTransformation failed"), std::string::npos) << report;
    EXPECT_TRUE(kept == KWMatrix44Tmpl<double>());

    prefs.setTransformScope(TXGlyphOSC::kLocal);
    KWMatrix44Tmpl<double> untouched;
    control->getLocalToAxesOrientation(local, untouched, hostState());
    EXPECT_TRUE(untouched == KWMatrix44Tmpl<double>());
    prefs.setTransformScope(scope);
}

// The camera's rotation into the world: its own rotation, then its
// parent's in the order Y·X·Z (Z first); a parent that does not decompose is
// reported and adds no turn. In view scope a local rotation is expressed in
// the camera's axes: the inverse of that rotation times the local one.
TEST_F(TXGlyphOSCTest, TheCameraTurnsIntoTheWorldThroughItsParentAndAFailedParentIsReported)
{
    auto control = makeControl();
    // A free camera of the viewer's, whose parent can be set.
    const KWPtr<VxCamera> viewerCamera = state()->getCurrentCamera();
    KWPtr<VxSimpleCamera> free(new VxSimpleCamera());
    state()->setCurrentCamera(KWPtr<VxCamera>(free));
    VxCamera* camera = free.get();
    ASSERT_EQ(control->glyphObjectDelegate()->getCamera(), camera) << "the control's camera is the viewer's";
    const auto expectNear = [](const KWMatrix44Tmpl<double>& a, const KWMatrix44Tmpl<double>& b, const char* what) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(a(r, c), b(r, c), 1e-9) << what << " " << r << "," << c;
            }
    };

    // The parent alone: Ry(0.4)·Rx(0.3)·Rz(0.2) comes back whole.
    KWMatrix44Tmpl<double> parent;
    parent.leftRotate(0.2, KWMatrix44Tmpl<double>::kZAxis);
    parent.leftRotate(0.3, KWMatrix44Tmpl<double>::kXAxis);
    parent.leftRotate(0.4, KWMatrix44Tmpl<double>::kYAxis);
    camera->setRotation(KWQuat<double>(1, 0, 0, 0));
    camera->setParentTransform(parent);
    KWMatrix44Tmpl<double> a;
    control->getCameraToWorldRotation(a);
    expectNear(a, parent, "parent");

    // The camera's own half turn about X (the parent the identity) maps y to −y.
    camera->setParentTransform(KWMatrix44Tmpl<double>());
    camera->setRotation(KWQuat<double>(0, 1, 0, 0));
    KWMatrix44Tmpl<double> own;
    control->getCameraToWorldRotation(own);
    KWMatrix44Tmpl<double> halfTurn;
    halfTurn.leftRotate(std::numbers::pi, KWMatrix44Tmpl<double>::kXAxis);
    expectNear(own, halfTurn, "own rotation");

    // Both, onto a matrix that is already turned: the camera's own rotation
    // comes first, the parent's after it, and both stand before the matrix.
    camera->setParentTransform(parent);
    KWMatrix44Tmpl<double> turned;
    turned.leftRotate(0.7, KWMatrix44Tmpl<double>::kZAxis);
    turned.leftTranslate(1.0, 2.0, 3.0);
    const KWMatrix44Tmpl<double> start = turned;
    control->getCameraToWorldRotation(turned);
    expectNear(turned, parent * halfTurn * start, "parent × own × the matrix");

    // View scope: C⁻¹ × the local rotation.
    camera->setRotation(KWQuat<double>(1, 0, 0, 0));
    camera->setParentTransform(parent);
    QVPreferenceManager& prefs = *QVPreferenceManager::Instance();
    const unsigned scope = prefs.getTransformScope();
    prefs.setTransformScope(TXGlyphOSC::kView);
    KWMatrix44Tmpl<double> local;
    local.leftRotate(0.5, KWMatrix44Tmpl<double>::kZAxis);
    KWMatrix44Tmpl<double> o;
    control->getLocalToAxesOrientation(local, o, hostState());
    KWMatrix44Tmpl<double> inverse;
    ASSERT_TRUE(inverse.invert(parent, 0.0));
    expectNear(o, inverse * local, "view scope");
    prefs.setTransformScope(scope);

    // A parent that does not decompose: reported, and only the camera's own
    // rotation (the identity here) is left.
    KWMatrix44Tmpl<double> flat;
    flat(0, 0) = 0;
    camera->setParentTransform(flat);
    KWMatrix44Tmpl<double> kept;
    testing::internal::CaptureStderr();
    control->getCameraToWorldRotation(kept);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("File TXGlyphOSC, line"), std::string::npos) << report;
    EXPECT_NE(report.find("getTransformation failed"), std::string::npos) << report;
    expectNear(kept, KWMatrix44Tmpl<double>(), "failed parent");

    state()->setCurrentCamera(viewerCamera);
}

// With the glyph edit mode current the canvas shows the glyph control on
// the selected text layer, and a drag on a glyph through the canvas moves
// that glyph alone, one undo step.
TEST_F(TXGlyphOSCTest, TheCanvasShowsTheGlyphControlInTheGlyphModeAndDragsAGlyphThroughIt)
{
    tool->endWithDocument(document.getDocument());
    loop.runUntilIdle();
    viewer->setCurrentToolID(QVToolClassID("QVEditTool"));
    // As the canvas's control menu and the tool bar's glyph mode choose it.
    viewer->setCurrentOSCClass(TXGlyphOSC::getClassID());
    viewer->setOSCState(viewer->getOSCState() | 4u);
    scene()->selectObject(layer, false, false);
    viewer->updateOnScreenControls();
    TXGlyphOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* g = dynamic_cast<TXGlyphOSC*>(c))
            control = g;
    ASSERT_NE(control, nullptr) << "the glyph mode shows the glyph control";
    EXPECT_EQ(control->getElement(), layer);
    undo().removeAllActions();

    const KWVector3<double> on = framePoint(*control, 2, 0.5, 0.4);
    viewer->mouseMoved(at(ui::EventType::mouseMoved, on.x, on.y));
    viewer->mouseDown(at(ui::EventType::leftMouseDown, on.x, on.y));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, on.x, on.y + 15));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, on.x, on.y + 30));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, on.x, on.y + 30));
    endEvent();
    layer->doLayout(hostState());
    EXPECT_EQ(selection(), (std::vector<std::uint32_t>{2}));
    EXPECT_NEAR(offsetOf(2).y, 30, 1e-3);
    for (unsigned i : {0u, 1u, 3u, 4u})
        EXPECT_EQ(offsetOf(i), KWVector3<double>(0, 0, 0)) << i;
    EXPECT_EQ(undo().undoCount(), 1u);
    undo().undo();
    layer->doLayout(hostState());
    EXPECT_EQ(offsetOf(2), KWVector3<double>(0, 0, 0));
}

// In the glyph mode a click on a text layer that is not selected selects the
// layer and, through the glyph control made for it at once, the glyph under
// the pointer: one click, not one to select and another to pick.
TEST_F(TXGlyphOSCTest, InTheGlyphModeAClickOnAnUnselectedTextLayerPicksTheGlyphUnderThePointer)
{
    tool->endWithDocument(document.getDocument());
    loop.runUntilIdle();
    viewer->setCurrentToolID(QVToolClassID("QVEditTool"));
    viewer->setCurrentOSCClass(TXGlyphOSC::getClassID());
    viewer->setOSCState(viewer->getOSCState() | 4u);
    const std::unique_ptr<GlyphBoxProbe> probe = makeControl();
    const KWVector3<double> on = framePoint(*probe, 3, 0.5, 0.4);
    scene()->clearSelection();
    layer->clearGlyphSelection();
    viewer->updateOnScreenControls();
    for (HKOnScreenControl* c : viewer->onScreenControls())
        ASSERT_EQ(dynamic_cast<TXGlyphOSC*>(c), nullptr) << "no glyph control before the click";
    double x0 = 0, y0 = 0;
    layer->getTranslation(&x0, &y0, kCMTimeZero);

    // The press on the layer, as the canvas's hit test hands it to the tool.
    auto* edit = dynamic_cast<QVEditTool*>(viewer->currentTool());
    ASSERT_NE(edit, nullptr);
    const ui::Event press = at(ui::EventType::leftMouseDown, on.x, on.y);
    edit->mouseDownWithNode(press, layer);
    edit->mouseUp(at(ui::EventType::leftMouseUp, on.x, on.y));
    endEvent();
    EXPECT_TRUE(layer->isSelected());
    EXPECT_EQ(selection(), (std::vector<std::uint32_t>{3}));
    TXGlyphOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* g = dynamic_cast<TXGlyphOSC*>(c))
            control = g;
    ASSERT_NE(control, nullptr) << "the click made the glyph control";
    EXPECT_EQ(control->getElement(), layer);
    double x1 = 0, y1 = 0;
    layer->getTranslation(&x1, &y1, kCMTimeZero);
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(y1, y0);
}

// The info bar's four readouts: integers rounded half up, rotations in degrees.
TEST_F(TXGlyphOSCTest, TheInfoBarReadoutsRoundTheirNumbers)
{
    auto control = makeControl();
    EXPECT_EQ(control->updateInfoBarWithPosition({1.4, -2.6, 0.5}, {0, -0.5, 10}), "X: 1  Y: -3  Z: 1  (0, 0, 10)");
    EXPECT_EQ(control->updateInfoBarWithRotation({0, 0, 45 * kDeg}, {0, 0, -30 * kDeg}),
              "X: 0°  Y: 0°  Z: 45°  (0°, 0°, -30°)");
    EXPECT_EQ(control->updateInfoBarWithSideScale(150.0f, 49.6f), "Scale: 150%  (50%)");
    EXPECT_EQ(control->updateInfoBarWithCornerScale({150, 80}, {50, -20}), "Width: 150%  Height: 80%  (50%, -20%)");
}

// The frame's eight handles stand at the focused glyph's frame corners and
// edge middles as the layout and the film-to-view transform give them, are
// picked as parts 1 to 8 before the glyph under them, and handle 4 dragged
// to half the width further scales the glyph by 1.5 about its left side.
TEST_F(TXGlyphOSCTest, TheHandlesStandOnTheFrameArePickedAndScaleTheGlyph)
{
    select({4}, 4);
    auto control = makeControl();
    HKSetPickMode(HKPickMode::cpu);
    const auto viewOf = [&](const KWVector3<double>& film) {
        const KWVector2<float> v = viewer->filmToViewCoords(KWVector2<float>(float(film.x), float(film.y)));
        return KWVector2<double>(v.x, v.y);
    };
    const KWVector2<double> inside = viewOf(onGlyph(*control, 4));
    EXPECT_EQ(control->hitCheck(atView(ui::EventType::mouseMoved, inside)), TXGlyphOSC::kOnGlyph);
    const struct {
        double fx, fy;
        std::int32_t part;
    } handles[] = {{0, 1, 1}, {0.5, 1, 2}, {1, 1, 3}, {1, 0.5, 4}, {1, 0, 5}, {0.5, 0, 6}, {0, 0, 7}, {0, 0.5, 8}};
    for (const auto& h : handles) {
        // The frame stands on the layer's plane (2D text is flat; 3D text's
        // frame stands at the front face).
        const KWVector3<double> world = framePoint(*control, 4, h.fx, h.fy, layer->is3D());
        KWMatrix44Tmpl<double> worldToView;
        viewer->getWorldToView(worldToView);
        const KWVector3<double> v = apply(worldToView, world);
        const KWVector2<double> want(v.x, v.y);
        const KWVector2<double>& got = control->handlePoints().at(h.part - 1);
        EXPECT_NEAR(got.x, want.x, 1.0) << h.part;
        EXPECT_NEAR(got.y, want.y, 1.0) << h.part;
        EXPECT_TRUE(control->handleVisible().at(h.part - 1)) << h.part;
        EXPECT_EQ(control->hitCheck(atView(ui::EventType::mouseMoved, got)), h.part) << h.part;
    }

    // Handle 4 dragged right by half the frame's width.
    const KWVector2<double> grip = control->handlePoints().at(3);
    const double width = control->handlePoints().at(2).x - control->handlePoints().at(0).x;
    const KWVector2<double> to(grip.x + width / 2, grip.y);
    const double left = framePoint(*control, 4, 0, 0.5).x;
    control->hitCheck(atView(ui::EventType::mouseMoved, grip));
    control->mouseDown(atView(ui::EventType::leftMouseDown, grip));
    for (int i = 1; i <= 3; ++i)
        control->mouseDragged(atView(ui::EventType::leftMouseDragged,
                                     KWVector2<double>(grip.x + width / 2 * i / 3, grip.y)));
    control->mouseUp(atView(ui::EventType::leftMouseUp, to));
    endEvent();
    HKSetPickMode(HKPickMode::automatic);
    layer->doLayout(hostState());
    double sx = 0, sy = 0, sz = 0;
    glyph(4)->styleRun->style->getScaleChannel().getValue(kCMTimeZero, sx, sy, sz);
    EXPECT_NEAR(sx, 1.5, 0.02);
    EXPECT_NEAR(sy, 1, 1e-9);
    EXPECT_NEAR(framePoint(*control, 4, 0, 0.5).x, left, 0.5);
    EXPECT_EQ(undo().undoCount(), 1u);
    EXPECT_EQ(undo().undoActionName(),
              QVLocalizedString(KWString("Transform On Screen Control Undo Scale Change")).toUTF8());
}

// In a four-corner mode the frame handles warp the focused glyph through
// the mode's four-corner channel: the bottom-right corner handle moves
// corner 1 with the pointer on the glyph's plane, the top edge handle moves
// corners 3 and 2 by the pointer's x alone; each drag is one undo step of
// the four-corner name.
TEST_F(TXGlyphOSCTest, InAFourCornerModeTheHandlesMoveACornerAndShearAnEdge)
{
    scene()->getSettings().setGlyphOSCMode(TXGlyphOSC::kFourCornerFace);
    select({4}, 4);
    auto control = makeControl();
    ASSERT_EQ(control->getOSCMode(), TXGlyphOSC::kFourCornerFace);
    HKSetPickMode(HKPickMode::cpu);
    const auto film = [&](const KWVector2<double>& v) {
        const KWVector2<float> f = viewer->viewToFilmCoords(KWVector2<float>(float(v.x), float(v.y)));
        return KWVector2<double>(f.x, f.y);
    };
    const KWVector2<float> centre = viewer->filmToViewCoords(
        KWVector2<float>(float(framePoint(*control, 4, 0.5, 0.5).x), float(framePoint(*control, 4, 0.5, 0.5).y)));
    control->hitCheck(atView(ui::EventType::mouseMoved, KWVector2<double>(centre.x, centre.y)));
    // Drags the handle of part by (dx, dy) view pixels in three steps; answers
    // the pointer's movement on the film.
    const auto drag = [&](std::int32_t part, double dx, double dy) {
        const KWVector2<double> grip = control->handlePoints().at(static_cast<std::size_t>(part - 1));
        EXPECT_EQ(control->hitCheck(atView(ui::EventType::mouseMoved, grip)), part);
        control->mouseDown(atView(ui::EventType::leftMouseDown, grip));
        for (int i = 1; i <= 3; ++i)
            control->mouseDragged(atView(ui::EventType::leftMouseDragged,
                                         KWVector2<double>(grip.x + dx * i / 3, grip.y + dy * i / 3)));
        const KWVector2<double> to(grip.x + dx, grip.y + dy);
        control->mouseUp(atView(ui::EventType::leftMouseUp, to));
        endEvent();
        const KWVector2<double> a = film(grip), b = film(to);
        return KWVector2<double>(b.x - a.x, b.y - a.y);
    };
    const auto corner = [&](std::uint32_t i) {
        double x = 0, y = 0;
        glyph(4)->styleRun->style->getFourCornerChannel(TXTextStyle::kFace).getCorner(i, kCMTimeZero, x, y);
        return KWVector2<double>(x, y);
    };

    const KWVector2<double> moved = drag(TXGlyphOSC::kBottomRight, 30, -20);
    ASSERT_GT(std::hypot(moved.x, moved.y), 5.0);
    EXPECT_NEAR(corner(1).x, moved.x, 0.5);
    EXPECT_NEAR(corner(1).y, moved.y, 0.5);
    for (std::uint32_t i : {0u, 2u, 3u}) {
        EXPECT_EQ(corner(i).x, 0.0) << i;
        EXPECT_EQ(corner(i).y, 0.0) << i;
    }
    // The other glyphs keep their styles' corners.
    double x = 0, y = 0;
    glyph(3)->styleRun->style->getFourCornerChannel(TXTextStyle::kFace).getCorner(1, kCMTimeZero, x, y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(undo().undoCount(), 1u);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString(KWString("Four Corner On Screen Control Undo")).toUTF8());

    layer->doLayout(hostState());
    control->hitCheck(atView(ui::EventType::mouseMoved, KWVector2<double>(centre.x, centre.y)));
    const KWVector2<double> sheared = drag(TXGlyphOSC::kTop, 12, 9);
    ASSERT_GT(std::abs(sheared.x), 2.0);
    EXPECT_NEAR(corner(3).x, sheared.x, 0.5);
    EXPECT_NEAR(corner(2).x, sheared.x, 0.5);
    EXPECT_EQ(corner(3).y, 0.0);
    EXPECT_EQ(corner(2).y, 0.0);
    EXPECT_NEAR(corner(1).x, moved.x, 0.5) << "the bottom corners stay";
    EXPECT_EQ(undo().undoCount(), 2u);

    // One undo takes the shear back, the next the corner move.
    undo().undo();
    EXPECT_NEAR(corner(3).x, 0.0, 1e-9);
    HKSetPickMode(HKPickMode::automatic);
    scene()->getSettings().setGlyphOSCMode(TXGlyphOSC::kTransform);
}

// On 3D text each other selected glyph is outlined by the 3D scale
// control's box: twelve edges round the glyph's volume, in the view, about
// where the layout puts that glyph's pivot; another glyph gets another box.
TEST_F(TXGlyphOSCTest, OnThreeDTextTheOtherSelectedGlyphsGetTheScaleControlsBoxes)
{
    layer->didToggleIs3D(true, true);
    ASSERT_TRUE(layer->is3D());
    layer->doLayout(hostState());
    select({1, 3, 4}, 4);
    auto control = makeControl();
    ASSERT_NE(control->scale3D(), nullptr);
    KWMatrix44Tmpl<double> W;
    viewer->getWorldToView(W);
    double left[2] = {};
    for (unsigned i : {1u, 3u}) {
        SCOPED_TRACE(i);
        const std::vector<KWVector2<double>> ends = control->scale3D()->drawBoundingBox(*glyph(i));
        ASSERT_EQ(ends.size(), 24u);
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const KWVector2<double>& p : ends) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        EXPECT_GT(x1 - x0, 5.0) << "a box, not a point";
        EXPECT_GT(y1 - y0, 5.0);
        KWMatrix44Tmpl<double> m;
        control->getTransformMatrix(m, *glyph(i), QVRenderParams(hostState()), true);
        double px = 0, py = 0, pz = 0;
        glyph(i)->getPivot(&px, &py, &pz, kCMTimeZero);
        const KWVector3<double> pivot = apply(W * m, KWVector3<double>(px, py, pz));
        EXPECT_GE(pivot.x, x0 - 1);
        EXPECT_LE(pivot.x, x1 + 1);
        left[i == 1 ? 0 : 1] = x0;
    }
    EXPECT_LT(left[0] + 20, left[1]) << "each glyph's own box";
    // Without an object delegate: an all-zero box at the world's origin.
    TXGlyphScale3D bare(viewer.get(), viewer.get(), nullptr, layer->getRootChannel());
    const std::vector<KWVector2<double>> ends = bare.drawBoundingBox(*glyph(1));
    ASSERT_EQ(ends.size(), 24u);
    EXPECT_EQ(ends.front(), ends.back());
}

// On 3D text the move arrows and rotate rings stand at the focused glyph's
// pivot: the X arrow moves the glyph along X, the Z ring turns it about Z,
// each drag one undo step.
TEST_F(TXGlyphOSCTest, OnThreeDTextTheToolsMoveAndTurnTheFocusedGlyph)
{
    layer->didToggleIs3D(true, true);
    ASSERT_TRUE(layer->is3D());
    layer->doLayout(hostState());
    select({4}, 4);
    auto control = makeControl();
    HKSetPickMode(HKPickMode::cpu);
    const auto dragView = [&](const KWVector2<double>& from, const KWVector2<double>& to) {
        control->hitCheck(atView(ui::EventType::mouseMoved, from));
        control->mouseDown(atView(ui::EventType::leftMouseDown, from));
        for (int i = 1; i <= 4; ++i)
            control->mouseDragged(atView(ui::EventType::leftMouseDragged,
                                         KWVector2<double>(from.x + (to.x - from.x) * i / 4,
                                                           from.y + (to.y - from.y) * i / 4)));
        control->mouseUp(atView(ui::EventType::leftMouseUp, to));
        endEvent();
        layer->doLayout(hostState());
    };
    HKTransformFrame info;
    ASSERT_TRUE(control->toolTransformInfo(info));
    double px = 0, py = 0, pz = 0;
    glyph(4)->getPivot(&px, &py, &pz, kCMTimeZero);
    QVRenderState s = hostState();
    s.localTransformOnly = 0;
    KWMatrix44Tmpl<double> m;
    control->getTransformMatrix(m, *glyph(4), QVRenderParams(s), false);
    const KWVector3<double> pivot = apply(m, KWVector3<double>(px, py, pz));
    EXPECT_NEAR(info.centre.x, pivot.x, 1e-6);
    EXPECT_NEAR(info.centre.y, pivot.y, 1e-6);

    // The X arrow, 80 % along, dragged 30 view pixels along the view's x.
    KWVector2<double> centre, tip;
    ASSERT_TRUE(info.toView(info.centre, centre));
    const double length = info.worldLength(HKMove3DOSC::kArrowLength) * 0.8;
    ASSERT_TRUE(info.toView(KWVector3<double>(info.centre.x + info.axes[0].x * length, info.centre.y + info.axes[0].y * length,
                                              info.centre.z + info.axes[0].z * length),
                            tip));
    EXPECT_EQ(control->hitCheck(atView(ui::EventType::mouseMoved, tip)), 103) << "the X arrow";
    dragView(tip, KWVector2<double>(tip.x + 30, tip.y + 20));
    const KWVector3<double> moved = offsetOf(4);
    EXPECT_NEAR(moved.x, 30 * info.pixelSize, 0.5);
    EXPECT_NEAR(moved.y, 0, 1e-6);
    EXPECT_NEAR(moved.z, 0, 1e-6);
    for (unsigned i : {0u, 1u, 2u, 3u})
        EXPECT_EQ(offsetOf(i), KWVector3<double>(0, 0, 0)) << i;
    EXPECT_EQ(undo().undoCount(), 1u);
    EXPECT_EQ(undo().undoActionName(),
              QVLocalizedString(KWString("Transform On Screen Control Undo Offset Change")).toUTF8());

    // The Z ring turned a quarter about the centre.
    ASSERT_TRUE(control->toolTransformInfo(info));
    ASSERT_TRUE(info.toView(info.centre, centre));
    const double radius = HKRotate3DOSC::kSphereRadius * info.backingScale;
    const KWVector2<double> grip(centre.x + radius * 0.7071, centre.y - radius * 0.7071);
    EXPECT_EQ(control->hitCheck(atView(ui::EventType::mouseMoved, grip)), 204) << "the Z ring";
    dragView(grip, KWVector2<double>(centre.x + radius * 0.7071, centre.y + radius * 0.7071));
    EXPECT_NEAR(std::abs(rotationOf(4).z) / kDeg, 90, 1.0) << rotationOf(4).x << " " << rotationOf(4).y << " " << rotationOf(4).z;
    EXPECT_NEAR(rotationOf(4).x, 0, 1e-6);
    EXPECT_EQ(undo().undoCount(), 2u);
    EXPECT_EQ(undo().undoActionName(),
              QVLocalizedString(KWString("Transform On Screen Control Undo Rotation Change")).toUTF8());
    HKSetPickMode(HKPickMode::automatic);
}

// The move arrows follow the transform scope. On 3D text turned a quarter
// about Z, the focused glyph's X arrow moves it along its own X in local
// scope (the layer's Y), along the world's X in world scope and along the
// view's x in view scope, each by the drag; in view scope the Z arrow,
// which points along the view, does not move it, and the move tool's
// centre and plane squares (101, 102) move nothing in any scope.
TEST_F(TXGlyphOSCTest, TheMoveArrowsMoveAlongTheAxesOfTheTransformScope)
{
    layer->didToggleIs3D(true, true);
    const double s = std::sqrt(0.5);
    layer->getStyleList().front()->getRotation3DChannel().setValueAsQuatd(kCMTimeZero, KWQuat<double>(s, 0, 0, s));
    layer->doLayout(hostState());
    select({4}, 4);
    ReadoutProbe control(viewer.get(), viewer.get(), objects.get(), layer->getRootChannel());
    control.hitCheck(atView(ui::EventType::mouseMoved, KWVector2<double>(0, 0)));
    QVPreferenceManager& preferences = *QVPreferenceManager::Instance();
    const unsigned scopeBefore = preferences.getTransformScope();
    struct Case {
        const char* name;
        unsigned scope;
        std::int32_t part;
        int axis; // the arrow dragged along, -1: along the view's x
        KWVector3<double> change;
    } cases[] = {
        {"local, the X arrow", TXGlyphOSC::kLocal, 103, 0, {0, 1, 0}},
        {"world, the X arrow", TXGlyphOSC::kWorld, 103, 0, {1, 0, 0}},
        {"world, the Y arrow", TXGlyphOSC::kWorld, 104, 1, {0, 1, 0}},
        {"view, the X arrow", TXGlyphOSC::kView, 103, 0, {1, 0, 0}},
        {"view, the Z arrow along the view", TXGlyphOSC::kView, 105, -1, {0, 0, 0}},
        {"local, the centre", TXGlyphOSC::kLocal, 101, -1, {0, 0, 0}},
        {"world, a plane square", TXGlyphOSC::kWorld, 102, -1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.setTransformScope(c.scope);
        HKTransformFrame info;
        ASSERT_TRUE(control.toolTransformInfo(info));
        KWVector2<double> centre, tip;
        ASSERT_TRUE(info.toView(info.centre, centre));
        KWVector2<double> from = centre, along(1, 0);
        if (c.axis >= 0) {
            const KWVector3<double>& a = info.axes[c.axis];
            const double l = info.worldLength(HKMove3DOSC::kArrowLength) * 0.8;
            ASSERT_TRUE(info.toView(KWVector3<double>(info.centre.x + a.x * l, info.centre.y + a.y * l,
                                                      info.centre.z + a.z * l),
                                    tip));
            from = tip;
            const double n = std::hypot(tip.x - centre.x, tip.y - centre.y);
            ASSERT_GT(n, 10) << "the arrow stands across the view";
            along = KWVector2<double>((tip.x - centre.x) / n, (tip.y - centre.y) / n);
        }
        const KWVector3<double> before = offsetOf(4);
        control.press(c.part, atView(ui::EventType::leftMouseDown, from));
        control.shown.clear();
        for (int i = 1; i <= 4; ++i)
            control.mouseDragged(atView(ui::EventType::leftMouseDragged,
                                        KWVector2<double>(from.x + along.x * 30 * i / 4, from.y + along.y * 30 * i / 4)));
        if (c.part >= 103 && c.part <= 105) {
            // The readouts are taken before each step's change: the first
            // shows none yet.
            ASSERT_EQ(control.shown.size(), 4u);
            EXPECT_EQ(control.shown.front().substr(control.shown.front().size() - 6), " 0 0 0");
        }
        control.mouseUp(atView(ui::EventType::leftMouseUp, KWVector2<double>(from.x + along.x * 30, from.y + along.y * 30)));
        endEvent();
        layer->doLayout(hostState());
        const KWVector3<double> after = offsetOf(4);
        const double k = 30 * (c.scope == TXGlyphOSC::kView ? 1.0 : info.pixelSize);
        EXPECT_NEAR(after.x - before.x, c.change.x * k, 0.5);
        EXPECT_NEAR(after.y - before.y, c.change.y * k, 0.5);
        EXPECT_NEAR(after.z - before.z, c.change.z * k, 0.5);
    }
    preferences.setTransformScope(scopeBefore);
}

// The rotate tool's view ring turns the glyph about the view's direction
// in every transform scope: a glyph turned 30° about Y, turned a quarter
// anticlockwise on the view ring, has its X axis (cos 30°, 0, −sin 30°)
// swung to (0, cos 30°, −sin 30°) and its Y axis from the world's Y to −X,
// one undo step each.
TEST_F(TXGlyphOSCTest, TheViewRingTurnsTheGlyphAboutTheViewInEveryScope)
{
    layer->didToggleIs3D(true, true);
    QVPreferenceManager& preferences = *QVPreferenceManager::Instance();
    const unsigned scopeBefore = preferences.getTransformScope();
    const auto axis = [&](int k) {
        KWMatrix44Tmpl<double> m;
        ReadoutProbe probe(viewer.get(), viewer.get(), objects.get(), layer->getRootChannel());
        QVRenderState unflattened = hostState();
        unflattened.setIncludeFlattenTransform(false);
        probe.getTransformMatrix(m, *glyph(4), QVRenderParams(unflattened), true);
        const KWVector3<double> v(m(0, k), m(1, k), m(2, k));
        const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return KWVector3<double>(v.x / l, v.y / l, v.z / l);
    };
    for (unsigned scope : {TXGlyphOSC::kLocal, TXGlyphOSC::kWorld, TXGlyphOSC::kView}) {
        SCOPED_TRACE(scope);
        preferences.setTransformScope(scope);
        // The glyph's own style (its runs were split by the previous turn).
        layer->doLayout(hostState());
        glyph(4)->styleRun->style->getRotation3DChannel().setValueAsQuatd(
            kCMTimeZero, KWQuat<double>(std::cos(std::numbers::pi / 12), 0, std::sin(std::numbers::pi / 12), 0));
        layer->doLayout(hostState());
        select({4}, 4);
        ReadoutProbe control(viewer.get(), viewer.get(), objects.get(), layer->getRootChannel());
        const KWVector3<double> x0 = axis(0), y0 = axis(1);
        ASSERT_NEAR(x0.x, std::cos(std::numbers::pi / 6), 1e-6);
        ASSERT_NEAR(x0.z, -0.5, 1e-6);
        ASSERT_NEAR(y0.y, 1, 1e-6);
        undo().removeAllActions();
        HKTransformFrame info;
        ASSERT_TRUE(control.toolTransformInfo(info));
        KWVector2<double> centre;
        ASSERT_TRUE(info.toView(info.centre, centre));
        const double r = HKRotate3DOSC::kSphereRadius * HKRotate3DOSC::kViewRingFactor * info.backingScale;
        const auto onRing = [&](double degrees) {
            const double a = degrees * std::numbers::pi / 180;
            return KWVector2<double>(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
        };
        control.press(201, atView(ui::EventType::leftMouseDown, onRing(45)));
        for (int i = 1; i <= 6; ++i)
            control.mouseDragged(atView(ui::EventType::leftMouseDragged, onRing(45 + 15 * i)));
        control.mouseUp(atView(ui::EventType::leftMouseUp, onRing(135)));
        endEvent();
        layer->doLayout(hostState());
        const KWVector3<double> x1 = axis(0), y1 = axis(1);
        EXPECT_NEAR(x1.x, 0, 1e-3);
        EXPECT_NEAR(x1.y, std::cos(std::numbers::pi / 6), 1e-3) << "X swung a quarter, anticlockwise as seen";
        EXPECT_NEAR(x1.z, -0.5, 1e-3);
        EXPECT_NEAR(y1.x, -1, 1e-3);
        EXPECT_NEAR(y1.y, 0, 1e-3);
        EXPECT_NEAR(y1.z, 0, 1e-3);
        EXPECT_EQ(undo().undoCount(), 1u);
    }
    preferences.setTransformScope(scopeBefore);
}

// What the glyph control tells the 3D tools of a glyph moved (10, 20, 30)
// on a layer moved (100, -50, 0), then turned a quarter about Z and scaled
// (2, 3): the style's values, its place (the pivot moved by the layer's and
// the glyph's offsets), its axes (turned and scaled), the layer between it
// and the world (each transform and its inverse taking a point of the
// layer's plane there and back), the viewer's film, view and eye, and the
// pointer's ray through the pivot; and no sequence control.
TEST_F(TXGlyphOSCTest, TheGlyphTransformInfoDescribesTheGlyphWhereItStands)
{
    layer->didToggleIs3D(true, true);
    layer->doLayout(hostState());
    auto control = makeControl();
    // Through to the world, without the flat layer's flattening (as the
    // 3D tools take it).
    QVRenderState whole = hostState();
    whole.localTransformOnly = 0;
    whole.setIncludeFlattenTransform(false);
    const auto column = [](const KWMatrix44Tmpl<double>& m, int k) { return KWVector3<double>(m(0, k), m(1, k), m(2, k)); };
    const auto length = [](const KWVector3<double>& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
    const auto expectSame = [](const KWMatrix44Tmpl<double>& a, const KWMatrix44Tmpl<double>& b, const char* what) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(a(r, c), b(r, c), 1e-9) << what << " (" << r << ", " << c << ")";
            }
    };
    const auto expectBack = [&](const KWMatrix44Tmpl<double>& there, const KWMatrix44Tmpl<double>& back,
                                const KWVector3<double>& p, const char* what) {
        const KWVector3<double> q = apply(back, apply(there, p));
        EXPECT_NEAR(q.x, p.x, 1e-6) << what;
        EXPECT_NEAR(q.y, p.y, 1e-6) << what;
        EXPECT_NEAR(q.z, p.z, 1e-6) << what;
    };
    KWMatrix44Tmpl<double> restLocal, restLayer;
    control->getGlyphTransformInfo(glyph(4), whole).getLocalToWorld(restLocal);
    control->getGlyphTransformInfo(glyph(4), whole).getParentToWorld(restLayer);
    KWVector3<double> layerAt;
    layer->getTranslation(&layerAt, kCMTimeZero);
    const KWVector3<double> restPivot = control->getGlyphTransformInfo(glyph(4), whole).getPivot();
    const KWVector3<double> restAt = apply(restLocal, restPivot);

    // Moved: the pivot follows the layer's and the glyph's offsets.
    layer->setTranslation(layerAt.x + 100, layerAt.y - 50, layerAt.z, kCMTimeZero);
    TXTextStyle& style = *glyph(4)->styleRun->style;
    style.getOffsetChannel().setPosition(kCMTimeZero, 10, 20, 30);
    layer->doLayout(hostState());
    {
        const TXGlyphTransformInfo moved = control->getGlyphTransformInfo(glyph(4), whole);
        EXPECT_EQ(moved.getPosition(), KWVector3<double>(10, 20, 30));
        KWMatrix44Tmpl<double> local;
        moved.getLocalToWorld(local);
        const KWVector3<double> at = apply(local, moved.getPivot());
        EXPECT_NEAR(at.x - restAt.x, 110, 1e-6) << "the layer's 100 and the glyph's 10";
        EXPECT_NEAR(at.y - restAt.y, -30, 1e-6) << "the layer's -50 and the glyph's 20";
        EXPECT_NEAR(at.z - restAt.z, 30, 1e-6);
    }

    // Turned and scaled.
    style.getRotation3DChannel().setValue(kCMTimeZero, 0, 0, std::numbers::pi / 2);
    style.getScaleChannel().setValue(kCMTimeZero, 2, 3, 1);
    layer->doLayout(hostState());
    const TXGlyphTransformInfo info = control->getGlyphTransformInfo(glyph(4), whole);
    EXPECT_EQ(info.textObject(), glyph(4));
    EXPECT_EQ(info.viewer(), viewer.get());
    EXPECT_EQ(info.sequenceControl(), nullptr);
    EXPECT_EQ(info.getPosition(), KWVector3<double>(10, 20, 30));
    EXPECT_NEAR(info.getRotation().z, std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(info.getRotation().x, 0.0);
    EXPECT_EQ(info.getScale(), KWVector3<double>(2, 3, 0));
    const KWVector3<double> pivot = info.getPivot();
    double px = 0, py = 0, pz = 0;
    glyph(4)->getPivot(&px, &py, &pz, kCMTimeZero);
    EXPECT_EQ(pivot, KWVector3<double>(px, py, pz));

    KWMatrix44Tmpl<double> local, parent, parentToWorld, worldToParent, worldToLocal, parentToLocal;
    info.getLocalToWorld(local);
    const KWVector3<double> at = apply(local, pivot);
    // The glyph's X axis turned onto the world's Y, twice as long; its Y
    // onto the world's -X, three times as long.
    const KWVector3<double> x = column(local, 0), y = column(local, 1);
    EXPECT_NEAR(length(x), 2 * length(column(restLocal, 0)), 1e-9);
    EXPECT_NEAR(length(y), 3 * length(column(restLocal, 1)), 1e-9);
    EXPECT_NEAR(x.x / length(x), 0, 1e-9);
    EXPECT_NEAR(x.y / length(x), 1, 1e-9);
    EXPECT_NEAR(y.x / length(y), -1, 1e-9);
    EXPECT_NEAR(y.y / length(y), 0, 1e-9);
    info.getLocalToParent(parent);
    info.getParentToWorld(parentToWorld);
    expectSame(parentToWorld * parent, local, "parent to world after local to parent");
    const KWVector3<double> layerOrigin = apply(parentToWorld, KWVector3<double>(0, 0, 0));
    const KWVector3<double> restLayerOrigin = apply(restLayer, KWVector3<double>(0, 0, 0));
    EXPECT_NEAR(layerOrigin.x - restLayerOrigin.x, 100, 1e-6) << "the layer's place";
    EXPECT_NEAR(layerOrigin.y - restLayerOrigin.y, -50, 1e-6);
    info.getWorldToParent(worldToParent);
    expectBack(parentToWorld, worldToParent, KWVector3<double>(30, -40, 0), "parent to world and back");
    info.getWorldToLocal(worldToLocal);
    expectBack(local, worldToLocal, pivot, "local to world and back");
    expectBack(local, worldToLocal, KWVector3<double>(pivot.x + 5, pivot.y - 7, pivot.z), "local to world and back");
    info.getParentToLocal(parentToLocal);
    expectBack(parent, parentToLocal, KWVector3<double>(pivot.x + 5, pivot.y - 7, pivot.z), "local to parent and back");

    KWMatrix44Tmpl<double> film, filmToView, view, eye, expected;
    info.getWorldToFilm(film);
    viewer->getWorldToFilm(expected);
    expectSame(film, expected, "the viewer's world to film");
    info.getFilmToView(filmToView);
    viewer->getFilmToView(expected);
    expectSame(filmToView, expected, "the viewer's film to view");
    info.getWorldToView(view);
    expectSame(view, filmToView * film, "world to view through the film");
    info.getWorldToEye(eye);
    ASSERT_NE(viewer->getCamera(), nullptr);
    expectSame(eye, viewer->getCamera()->worldToLocalMatrix(), "the camera's world to eye");

    // The pointer over the pivot: the ray, in the glyph's space, runs
    // through the pivot.
    const KWVector3<double> onFilm = apply(film, at);
    const KWRay3<double> ray = info.getRay(KWVector3<double>(onFilm.x, onFilm.y, 0));
    const KWVector3<double> d = ray.direction, o(pivot.x - ray.origin.x, pivot.y - ray.origin.y, pivot.z - ray.origin.z);
    const double along = (o.x * d.x + o.y * d.y + o.z * d.z) / (d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_NEAR(o.x - d.x * along, 0, 1e-6);
    EXPECT_NEAR(o.y - d.y * along, 0, 1e-6);
    EXPECT_NEAR(o.z - d.z * along, 0, 1e-6);
}

// The rotate tool follows its drag through the control's transform
// information hook: a quarter turn on the view ring about the focused
// glyph turns it a quarter; a subclass whose information describes the
// first glyph far to the left turns it by the far smaller angle the
// pointer sweeps about that glyph. The hook is asked for the focused glyph.
TEST_F(TXGlyphOSCTest, TheRotateToolTurnsThroughTheTransformInformationHook)
{
    layer->didToggleIs3D(true, true);
    QVPreferenceManager& preferences = *QVPreferenceManager::Instance();
    const unsigned scopeBefore = preferences.getTransformScope();
    preferences.setTransformScope(TXGlyphOSC::kLocal);
    const auto turn = [&](int described) {
        layer->doLayout(hostState());
        glyph(4)->styleRun->style->getRotation3DChannel().setValue(kCMTimeZero, 0, 0, 0);
        layer->doLayout(hostState());
        select({4}, 4);
        TransformInfoProbe control(viewer.get(), viewer.get(), objects.get(), layer->getRootChannel());
        if (described >= 0)
            control.described = glyph(static_cast<unsigned>(described));
        HKTransformFrame frame;
        EXPECT_TRUE(control.toolTransformInfo(frame));
        KWVector2<double> centre;
        EXPECT_TRUE(frame.toView(frame.centre, centre));
        const double r = HKRotate3DOSC::kSphereRadius * HKRotate3DOSC::kViewRingFactor * frame.backingScale;
        const auto onRing = [&](double degrees) {
            const double a = degrees * std::numbers::pi / 180;
            return KWVector2<double>(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
        };
        control.press(201, atView(ui::EventType::leftMouseDown, onRing(45)));
        control.asked.clear();
        for (int i = 1; i <= 6; ++i)
            control.mouseDragged(atView(ui::EventType::leftMouseDragged, onRing(45 + 15 * i)));
        control.mouseUp(atView(ui::EventType::leftMouseUp, onRing(135)));
        endEvent();
        layer->doLayout(hostState());
        EXPECT_FALSE(control.asked.empty());
        for (const TXTextObject* g : control.asked) {
            EXPECT_EQ(g, glyph(4).get());
        }
        return rotationOf(4);
    };
    const KWVector3<double> own = turn(-1);
    EXPECT_NEAR(own.z / kDeg, 90, 1.0) << "a quarter anticlockwise as seen";
    EXPECT_NEAR(own.x, 0, 1e-6);
    const KWVector3<double> fromFirst = turn(0);
    EXPECT_GT(fromFirst.z / kDeg, 5);
    EXPECT_LT(fromFirst.z / kDeg, 60) << "turned about the first glyph's pivot";
    preferences.setTransformScope(scopeBefore);
}

// The 3D tools' eye is the camera of the viewer that the glyph's
// transform information names: asked for the focused glyph through to the
// world with the flattening on, information naming a side viewer turns the
// tools' eye axes to that viewer's camera; information naming no viewer
// leaves the view's own eye.
TEST_F(TXGlyphOSCTest, TheThreeDToolsSeeThroughTheEyeOfTheViewerTheTransformInformationNames)
{
    layer->didToggleIs3D(true, true);
    layer->doLayout(hostState());
    select({4}, 4);
    TransformInfoProbe control(viewer.get(), viewer.get(), objects.get(), layer->getRootChannel());
    const auto expectAxis = [](const KWVector3<double>& a, const KWVector3<double>& b, const char* what) {
        EXPECT_NEAR(a.x, b.x, 1e-9) << what;
        EXPECT_NEAR(a.y, b.y, 1e-9) << what;
        EXPECT_NEAR(a.z, b.z, 1e-9) << what;
    };

    const auto side = std::make_shared<SideEyeViewer>(ui::Rect(0, 0, 800, 600));
    control.namesViewer = true;
    control.eyeViewer = side.get();
    HKTransformFrame seen;
    ASSERT_TRUE(control.toolTransformInfo(seen));
    ASSERT_EQ(control.asked.size(), 1u);
    EXPECT_EQ(control.asked[0], glyph(4).get());
    EXPECT_EQ(control.states[0].localTransformOnly, 0u) << "through to the world";
    EXPECT_TRUE(control.states[0].getIncludeFlattenTransform());
    expectAxis(seen.eyeAxes[0], {0, 0, -1}, "the side camera's right");
    expectAxis(seen.eyeAxes[1], {0, 1, 0}, "the side camera's up");
    expectAxis(seen.eyeAxes[2], {1, 0, 0}, "the side camera's backward axis");

    // Information naming no viewer: the view's own camera.
    control.eyeViewer = nullptr;
    HKTransformFrame own;
    ASSERT_TRUE(control.toolTransformInfo(own));
    KWMatrix44Tmpl<double> eyeToWorld;
    viewer->getEyeToWorld(eyeToWorld);
    for (int k = 0; k < 3; ++k) {
        KWVector3<double> c(eyeToWorld(0, k), eyeToWorld(1, k), eyeToWorld(2, k));
        const double l = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        ASSERT_GT(l, 0.0);
        expectAxis(own.eyeAxes[k], {c.x / l, c.y / l, c.z / l}, "the view's own eye");
    }
    EXPECT_GT(own.eyeAxes[2].z, 0.99) << "the fixture's camera looks down the world's -Z";
}

TEST_F(TXGlyphOSCTest, TheGlyphComponentMakesTheControlForTextLayersAndListsItWhileItLives)
{
    auto* component = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(TXGlyphOSC::getClassID());
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->validate(layer->getRootChannel()));
    std::unique_ptr<QVUIObject> made =
        component->create(viewer.get(), layer->getRootChannel(), viewer.get(), viewer.get(), objects.get());
    auto* control = dynamic_cast<TXGlyphOSC*>(made.get());
    ASSERT_NE(control, nullptr);
    std::vector<HKOnScreenControl*> listed;
    component->getActiveControllers(viewer.get(), listed);
    EXPECT_NE(std::find(listed.begin(), listed.end(), control), listed.end());
    made.reset();
    listed.clear();
    component->getActiveControllers(viewer.get(), listed);
    EXPECT_TRUE(listed.empty());
}

TEST_F(TXGlyphOSCTest, TheDocumentsChangeNotificationsReachTheControlWhileItLives)
{
    QVNotificationManager* notifications = document.getDocument()->getNotificationManager();
    ASSERT_NE(notifications, nullptr);
    auto control = makeControl();
    void* observer = static_cast<QVNotificationManager::QVInterfaceObserver*>(control.get());
    EXPECT_TRUE(notifications->hasObjCObserver(observer));
    // 4: a change under way; 8: the change done. What was pending before
    // (and what the other observers post while it is delivered) goes first.
    for (const auto& [flags, underWay] : {std::pair{0x4u, true}, std::pair{0x8u, false}, std::pair{0x4u, true}}) {
        notifications->processNotifications();
        notifications->processNotifications();
        document.getDocument()->postNotification(flags);
        notifications->processNotifications();
        EXPECT_EQ(control->isChanDelta(), underWay) << flags;
    }
    control.reset();
    EXPECT_FALSE(notifications->hasObjCObserver(observer));
    document.getDocument()->postNotification(0x8);
    notifications->processNotifications();
}

} // namespace txglyphosc_test
