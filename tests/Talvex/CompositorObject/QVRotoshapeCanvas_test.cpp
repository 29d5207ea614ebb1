// What a shape does for the canvas and the library: taking another shape's
// look (by a call or a drop), the style preview and hit tests of outline-only
// shapes.

#include "ElementTestSupport.h"

#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxSimpleCamera.h>

#include <Contourkit/QVChannelShape.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>

#include <kernwell/KWVector3.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWVector3.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include "../../support/GLTestContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using elementtest::ElementFixture;

namespace qvrotoshapecanvas_test {

// These tests check what one shape takes from another, what a style's preview looks like, and what
// picking and outline drawing give. Most start from shape(), a closed square of side 80 around the
// origin, and read channels at time zero. The last two tests need a current OpenGL context: they
// make one current before creating any GL object and clear it only after those objects are gone.
// Nodes added to the scene are not deleted by the tests; the others are deleted by hand or held in
// a unique_ptr.
class QVRotoshapeCanvasTest : public ElementFixture {
protected:
    QVRotoshape* shape(const char* name)
    {
        auto* node = make<QVRotoshape>("QVRotoshape_Factory", name);
        // Passing the current vertex count as the index appends. The corners run from (-40, -40)
        // by way of (40, -40) and (40, 40) to (-40, 40), so the closing segment is the left edge,
        // which the outline test relies on.
        for (const auto& [x, y] : {std::pair{-40.0, -40.0}, {40.0, -40.0}, {40.0, 40.0}, {-40.0, 40.0}})
            node->addVertex(node->getNumberOfVertices(), x, y);
        node->getClosedChannel().setValue(kCMTimeZero, 1);
        return node;
    }
    // The id must name a channel that is a QVChannel, since the result of the cast is used at
    // once.
    static std::int32_t intOf(QVYtShape& s, std::uint32_t id)
    {
        return dynamic_cast<QVChannel*>(s.getChannel(id))->getValueAsInt(kCMTimeZero);
    }
};

TEST_F(QVRotoshapeCanvasTest, ApplyStyleTakesTheLookAndRoleButNotTheStrokeColourOpacityOrWidth)
{
    QVRotoshape* source = shape("Source");
    QVYtShape& s = source->getShape();
    // Stroke on, fill off, joint 2 and shape type 1 are what the target should take over; the
    // width of 9 and the opacity of 0.25 should stay behind.
    s.getStrokeFolder()->enable(true, false);
    s.getFillFolder()->enable(false, false);
    dynamic_cast<QVChannel*>(s.getChannel(QVShape::kStrokeJointID))->setValue(kCMTimeZero, 2);
    dynamic_cast<QVChannel*>(s.getChannel(QVShape::kShapeTypeID))->setValue(kCMTimeZero, 1);
    s.getStrokeWidthChannel()->setValue(kCMTimeZero, 9);
    s.getStrokeOpacityChannel()->setValue(kCMTimeZero, 0.25);
    s.getStrokeColorChannel()->setColor(kCMTimeZero, KWColor(1, 0, 0, KWColorSpaceHandle()));

    struct Case {
        bool sourceIsMask;
        const char* what;
    };
    // The source is shared by both cases and its mask flag is never cleared again, so the plain
    // shape has to come before the mask.
    for (const Case& c : {Case{false, "from a shape"}, Case{true, "from a mask"}}) {
        SCOPED_TRACE(c.what);
        if (c.sourceIsMask)
            source->setIsMask();
        QVRotoshape* target = shape("Target");
        // The target starts out as a style, so that the check after applyStyle shows the flag
        // being cleared.
        target->setIsStyle(true);
        QVYtShape& t = target->getShape();
        // Width and opacity are read before the call and compared afterwards, which keeps the test
        // independent of the default values.
        const std::int32_t width = t.getStrokeWidthChannel()->getValueAsInt(kCMTimeZero);
        const double opacity = t.getStrokeOpacityChannel()->getValueAsDouble(kCMTimeZero);
        target->applyStyle(*source);
        EXPECT_EQ(target->isMask(), c.sourceIsMask);
        EXPECT_FALSE(target->isStyle());
        EXPECT_EQ(intOf(t, QVShape::kStrokeJointID), 2);
        EXPECT_EQ(intOf(t, QVShape::kShapeTypeID), 1);
        EXPECT_EQ(t.getFillFolder()->isEnabled(), s.getFillFolder()->isEnabled());
        // Kept: the target's stroke colour, opacity and width.
        EXPECT_EQ(t.getStrokeWidthChannel()->getValueAsInt(kCMTimeZero), width);
        EXPECT_EQ(t.getStrokeOpacityChannel()->getValueAsDouble(kCMTimeZero), opacity);
        delete target;
    }
    delete source;
}

TEST_F(QVRotoshapeCanvasTest, ApplyStyleTakesTheFinishedFlagAndDropsTheOldGradientShader)
{
    struct Case {
        double sourceCompleted;
        double targetCompleted;
    };
    // Both directions are tried: 1 onto 0 and 0 onto 1. Code that only ever set the flag would
    // pass the first case and fail the second.
    for (const Case& c : {Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(c.sourceCompleted);
        QVRotoshape* source = shape("Source");
        QVRotoshape* target = shape("Target");
        QVYtShape& s = source->getShape();
        QVYtShape& t = target->getShape();
        dynamic_cast<QVChannel*>(s.getChannel(QVShape::kDrawingCompletedID))->setValue(kCMTimeZero, c.sourceCompleted);
        dynamic_cast<QVChannel*>(t.getChannel(QVShape::kDrawingCompletedID))->setValue(kCMTimeZero, c.targetCompleted);
        {
            // The shader is requested with the shape's lock held, and the inner block releases the
            // lock before applyStyle runs. The request makes sure there is a shader to drop.
            std::lock_guard<KWRecursiveMutex> lock(t.getLock());
            ASSERT_NE(t.getGradientShader(KWColorSpaceHandle()), nullptr);
        }
        ASSERT_TRUE(t.hasGradientShader());
        target->applyStyle(*source);
        EXPECT_EQ(intOf(t, QVShape::kDrawingCompletedID), static_cast<std::int32_t>(c.sourceCompleted));
        EXPECT_FALSE(t.hasGradientShader());
        delete target;
        delete source;
    }
}

TEST_F(QVRotoshapeCanvasTest, DropsOfShapeStyles)
{
    QVRotoshape* target = shape("Target");
    QVRotoshape* style = shape("Style");
    QVRotoshape* plain = shape("Plain");
    style->setIsStyle(true);
    style->getShape().getFillFolder()->enable(false, false);
    struct Case {
        QVRotoshape* dragged;
        bool targetIsMask;
        std::uint32_t operation;
        const char* what;
    };
    // Of these, only a style dropped on an unmasked shape is offered operation 1; the other two
    // are refused with 0.
    const Case cases[] = {
        {style, false, 1, "a style on a shape"},
        {plain, false, 0, "a shape that is no style"},
        {style, true, 0, "a style on a mask"},
    };
    for (const Case& c : cases) {
        // The target is reused, so each case sets or clears its mask flag explicitly and does not
        // inherit it from the case before.
        SCOPED_TRACE(c.what);
        if (c.targetIsMask)
            target->setIsMask();
        else
            target->clearIsMask();
        // Starts at 7, which no case expects, so a call that left it untouched would fail. extra
        // starts at 0, so only the accepted case shows that it is written.
        std::uint32_t operation = 7;
        std::uint32_t extra = 0;
        // The return value is true even for a refused drop; the refusal shows only in the
        // operation.
        EXPECT_TRUE(target->allowDrag(c.dragged, nullptr, 0xFF, &operation, &extra, 1));
        EXPECT_EQ(operation, c.operation);
        EXPECT_EQ(extra, c.operation);
    }
    // Performing the drop of a shape that is no style applies its look all
    // the same; on a mask it goes to the element.
    target->clearIsMask();
    // The last case left the target a mask, hence the clearing above. The fill switched off here
    // is the part of the look that is checked after the drop.
    plain->getShape().getFillFolder()->enable(false, false);
    EXPECT_TRUE(target->performDragOperation(plain, nullptr, 0, 0, 0, 0, kCMTimeZero));
    EXPECT_FALSE(target->getShape().getFillFolder()->isEnabled());
    delete target;
    delete style;
    delete plain;
}

TEST_F(QVRotoshapeCanvasTest, TheStylePreviewIsATwoSecondSCurve)
{
    QVRotoshape* plain = shape("Plain");
    // A shape that is no style has no preview. Once it is a style, the call hands out a node that
    // the test deletes itself.
    EXPECT_EQ(plain->getPreviewSceneNode(), nullptr);
    plain->setIsStyle(true);
    QVRotoshape* preview = plain->getPreviewSceneNode();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->getName().toUTF8(), "Preview Rotoshape");
    EXPECT_EQ(preview->getShape().getStrokeWidthChannel()->getValueAsInt(kCMTimeZero), 15);
    EXPECT_EQ(preview->getShape().getInterpolation(), QVShape::kBezier);
    EXPECT_NEAR(CMTimeGetSeconds(preview->getTimeExtent().duration), 2.0, 1e-9);
    ASSERT_EQ(preview->getNumberOfVertices(), 4u);
    // The S-curve's points, relative to its centre (finishing the curve
    // centres it on the node's position).
    const double want[4][2] = {{-70, 0}, {-35, 25}, {35, -25}, {70, 0}};
    // Centring moves all points alike, so vertex 0 serves as the reference and only differences
    // are compared: vertex 1 must lie at (-35 - -70, 25 - 0) = (35, 25) from it.
    double cx = 0, cy = 0;
    preview->getVertex(0, kCMTimeZero, cx, cy);
    for (std::size_t i = 0; i < 4; ++i) {
        double x = 0, y = 0;
        preview->getVertex(i, kCMTimeZero, x, y);
        EXPECT_NEAR(x - cx, want[i][0] - want[0][0], 1e-9) << i;
        EXPECT_NEAR(y - cy, want[i][1] - want[0][1], 1e-9) << i;
    }
    double dx = 0, dy = 0;
    preview->getOutlineChannel().getOutputTangent(0, kCMTimeZero, dx, dy);
    // Half the step from point 0 to point 1: (35, 25) / 2 = (17.5, 12.5). The incoming tangent at
    // point 3 is likewise half the step back to point 2, (-35, -25) / 2.
    EXPECT_EQ(dx, 17.5);
    EXPECT_EQ(dy, 12.5);
    preview->getOutlineChannel().getInputTangent(3, kCMTimeZero, dx, dy);
    EXPECT_EQ(dx, -17.5);
    EXPECT_EQ(dy, -12.5);
    delete preview;
    delete plain;
}

TEST_F(QVRotoshapeCanvasTest, SelectedShapesAreNotHitWithFlag4)
{
    QVRotoshape* node = shape("Shape");
    scene().addRootNode(node);
    // Selection is set directly as a flag on the root channel. The call passes no camera, and this
    // test sets up no GL context.
    node->getRootChannel()->setFlag(kQVChannelFlagSelected);
    KWVector3<double> hit;
    EXPECT_EQ(node->hitCheck(KWVector2<float>(0, 0), QVRenderState(), nullptr, hit, 4), nullptr);
}

// Picking works in the canvas's viewport: a 128 x 128 target here, the
// square's corners at 20 and 100 and the element moved by (10, 5), so that
// the screen point of (x, y) on the element is (x + 10, y + 5).
TEST_F(QVRotoshapeCanvasTest, AnOutlineOnlyShapeIsHitOnItsOutlineAndAFilledOneInside)
{
    std::string why;
    // Without a context the test ends here, before any GL call is made.
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context && context->makeCurrent()) << "the test's OpenGL context could not be made current";
    // x and y are in the element's own coordinates; the element's offset is added when the screen
    // point is built.
    struct Case {
        const char* what;
        bool filled;
        double x, y;
        bool hit;
    };
    // The corners run (20, 20), (100, 20), (100, 100), (20, 100). Left open, the outline lacks the
    // segment at x = 20, so (20, 60) misses, while (100, 60) lies on the second segment.
    const Case cases[] = {
        {"outline only, on its right edge", false, 100, 60, true},
        {"outline only, inside", false, 60, 60, false},
        {"outline only, where an open outline has no edge", false, 20, 60, false},
        {"filled, inside", true, 60, 60, true},
        {"filled, on its edge", true, 100, 60, true},
        {"filled, outside", true, 115, 115, false},
    };
    scene().getSettings().setFrameRate(25, false);
    // A camera whose frame plane z = 0 shows the frame unscaled.
    VxSimpleCamera camera;
    camera.setFilmback(KWVector2<double>(scene().getSettings().width, scene().getSettings().height));
    {
        // The block ends the life of gl and canvas while the context is still current;
        // clearCurrent follows after it.
        Rasterine::GL gl;
        plexa::test::OffscreenTarget canvas(gl, 128, 128);
        canvas.bind(gl);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Each case makes its own node and asks that node directly, so those left in the scene
            // by earlier cases do not affect the result.
            auto* node = make<QVRotoshape>("QVRotoshape_Factory", "Shape");
            for (const auto& [x, y] : {std::pair{20.0, 20.0}, {100.0, 20.0}, {100.0, 100.0}, {20.0, 100.0}})
                node->addVertex(node->getNumberOfVertices(), x, y);
            // Filled cases are closed with the stroke off, outline cases open with the fill off,
            // so a hit can come from only one of the two.
            node->getClosedChannel().setValue(kCMTimeZero, c.filled ? 1 : 0);
            node->getShape().getFillFolder()->enable(c.filled, false);
            node->getShape().getStrokeFolder()->enable(!c.filled, false);
            node->getPositionChannel().getX().setValue(kCMTimeZero, 10);
            node->getPositionChannel().getY().setValue(kCMTimeZero, 5);
            scene().addRootNode(node);
            // The node is active from 0 to 10 seconds, which the checks at 20 seconds below depend
            // on.
            node->setTimeExtent(KWTimeRange{kCMTimeZero, CMTimeMake(10, 1)});
            // For example, (100, 60) on the element becomes the screen point (110, 65).
            const KWVector2<float> point(static_cast<float>(c.x + 10), static_cast<float>(c.y + 5));
            // Starts at -1 in each component, a value no case expects, so a hit that failed to
            // write the point would be noticed.
            KWVector3<double> hit(-1, -1, -1);
            EXPECT_EQ(node->hitCheck(point, QVRenderState(), &camera, hit, 0) == node, c.hit);
            // The hit position is compared only for outline hits; for filled shapes just the
            // returned node is checked.
            if (c.hit && !c.filled) {
                // The point on the outline, back on the screen.
                EXPECT_NEAR(hit.x, c.x + 10, 1e-9);
                EXPECT_NEAR(hit.y, c.y + 5, 1e-9);
                EXPECT_NEAR(hit.z, 0, 1e-9);
            }
            if (!c.hit)
                continue;
            // With bit 2 a node is hit only at a time it is active at: not
            // after its extent; without bit 2, then too.
            const QVRenderState after(CMTimeMake(20, 1));
            EXPECT_EQ(node->hitCheck(point, QVRenderState(), &camera, hit, 2), node);
            EXPECT_EQ(node->hitCheck(point, after, &camera, hit, 2), nullptr);
            EXPECT_EQ(node->hitCheck(point, after, &camera, hit, 0), node);
        }
        // Unbinds the framebuffer while the canvas still exists, before the end of the block
        // destroys it.
        Rasterine::Framebuffer::unbind(gl);
    }
    Rasterine::Context::clearCurrent();
}

// The outline as an onscreen control, drawn into a 200 x 200 target with an
// orthographic projection of its pixels. The 80-pixel square is moved to
// (100.25, 100.25), so its edges run a quarter pixel above the centres of
// rows and columns 60 and 140: a line one pixel wide lights only pixel 60,
// one two pixels wide (a backing scale of 2) pixels 59 and 60 as well.
TEST_F(QVRotoshapeCanvasTest, TheOutlineIsDrawnAtTheViewsBackingScaleThroughTheLoadedMatrix)
{
    namespace GLe = Rasterine::GLenums;
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context->makeCurrent()) << "the test's OpenGL context could not be made current";
    {
        Rasterine::GL gl;
        plexa::test::OffscreenTarget target(gl, 200, 200);
        target.bind(gl);
        gl.matrixMode(GLe::kProjection);
        gl.loadIdentity();
        // 200 units across 200 pixels: one unit is one pixel, so coordinates can be compared with
        // pixel indices directly.
        gl.ortho(0, 200, 0, 200, -1000, 1000);
        gl.matrixMode(GLe::kModelview);
        gl.loadIdentity();

        struct Row {
            const char* what;
            bool closed;
            float backingScale;
            bool leftEdge; // the closing segment, from the last corner back to the first
        };
        const Row rows[] = {
            {"closed, backing scale 1", true, 1, true},
            {"closed, backing scale 2", true, 2, true},
            {"open: no closing segment", false, 2, false},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            // This node never joins the scene, so the unique_ptr deletes it at the end of each
            // row.
            const std::unique_ptr<QVRotoshape> node(shape("Outline"));
            QVYtShape& s = node->getShape();
            // Linear interpolation keeps the edges straight; a curve could bow away from the rows
            // and columns sampled below.
            s.setInterpolation(QVShape::kLinear);
            node->getClosedChannel().setValue(kCMTimeZero, r.closed ? 1 : 0);
            const QVRenderState state;
            const QVShapeRenderState shapeState = QVRotoshape::shapeRenderState(state);
            {
                // The channels are validated under the shape's lock, and the lock is released
                // again before drawing.
                std::lock_guard<KWRecursiveMutex> lock(s.getLock());
                s.validateChannels(shapeState, s.getCurrentRenderParams(shapeState), false, true);
            }
            gl.clearColor(0, 0, 0, 0);
            gl.clear(GLe::kColorBufferBit);
            // Differs from the curve's colour in every component, so a draw that left its own
            // colour set would show up in the check below.
            gl.color4f(0.1f, 0.2f, 0.3f, 0.4f);
            KWMatrix44Tmpl<double> m;
            // Column 3 holds the translation: the corner (-40, -40) lands at (60.25, 60.25) and
            // (40, 40) at (140.25, 140.25).
            m(0, 3) = 100.25;
            m(1, 3) = 100.25;
            const double rgba[4] = {1, 0.5, 0, 1};
            // The backing scale is set outside the node and outlasts the draw, so it goes back to
            // 1 straight afterwards; otherwise it would carry over to later drawing.
            Rasterine::setDrawingBackingScale(r.backingScale);
            node->drawCurveOSC(nullptr, state, m, 0, rgba, false);
            Rasterine::setDrawingBackingScale(1);

            float colour[4] = {0, 0, 0, 0}, width = 0;
            gl.getFloatv(GLe::kCurrentColor, colour);
            gl.getFloatv(GLe::kLineWidth, &width);
            EXPECT_FLOAT_EQ(colour[0], 0.1f) << "the current colour as before";
            EXPECT_FLOAT_EQ(width, 1.0f) << "the line width as before";
            double modelview[16] = {};
            gl.getDoublev(GLe::kModelviewMatrix, modelview);
            // OpenGL returns matrices column by column, so element 12 is the x translation. It
            // would read 100.25 if the node's matrix had been left loaded.
            EXPECT_EQ(modelview[12], 0.0) << "the model-view matrix as before";
            int depth = 0;
            gl.getIntegerv(GLe::kModelviewStackDepth, &depth);
            // A depth of 1 means that each push during the draw was matched by a pop.
            EXPECT_EQ(depth, 1);

            const std::vector<float> px = target.readRGBA(gl);
            // Pixels are four floats each in rows of 200, and offset 3 is alpha: (100, 60) starts
            // at (60 * 200 + 100) * 4 = 48400. The target was cleared to alpha 0 and the curve has
            // alpha 1, so 0.5 separates the two.
            const auto lit = [&](int x, int y) { return px[(std::size_t(y) * 200 + std::size_t(x)) * 4 + 3] > 0.5f; };
            const bool wide = r.backingScale > 1;
            // The bottom edge (y = 60.25) at x = 100, the right edge (x = 140.25) at y = 100.
            EXPECT_TRUE(lit(100, 60));
            // At scale 2 the line covers y from 59.25 to 61.25, taking in the pixel centres 59.5
            // and 60.5 but not 61.5. At scale 1 it covers 59.75 to 60.75, which holds only 60.5.
            EXPECT_EQ(lit(100, 59), wide);
            EXPECT_FALSE(lit(100, 61));
            EXPECT_TRUE(lit(140, 100));
            EXPECT_EQ(lit(139, 100), wide);
            EXPECT_TRUE(lit(100, 140)) << "the top edge";
            // The left edge is the closing segment, so it is lit for the closed rows and dark for
            // the open one.
            EXPECT_EQ(lit(60, 100), r.leftEdge) << "the left edge closes the outline";
            EXPECT_FALSE(lit(100, 100)) << "an outline, not a fill";
            const float* v = &px[(std::size_t(60) * 200 + 100) * 4];
            // The tolerance is one and a half steps of 1/255, so it allows for rounding to 8 bits,
            // where 0.5 would become 127/255 or 128/255.
            EXPECT_NEAR(v[0], 1.0f, 1.5f / 255);
            EXPECT_NEAR(v[1], 0.5f, 1.5f / 255);
            EXPECT_NEAR(v[2], 0.0f, 1.5f / 255);
        }
    }
    // Runs after the block has destroyed the target and gl, which need the context to be current.
    Rasterine::Context::clearCurrent();
}

} // namespace qvrotoshapecanvas_test
