// The outline of an element drawn on a real context (Mesa) into a 64 x 64
// target whose pixels are the view's: which edges the clipping flags keep,
// and corners half-way between pixels rounding up.

#include "../../CompositorObject/QVSceneCanvasTestKit.h"

#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <handlewick/HKOnScreenControl.h>
#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qvoscelementoutline_test {

namespace GLe = Rasterine::GLenums;
constexpr int kSize = 64;

// An element whose clipping against the camera answers the flags it is
// given (the edges themselves unclipped); without flags it clips as every
// element does.
class ClippedElement : public qvcanvastest::StubElement {
public:
    ClippedElement() : qvcanvastest::StubElement("outlined", nullptr) { s.bounds = KWRect<double>(10, 10, 40, 40); }
    void clipOutline(const VxCamera* camera, const QVRenderState& state, const KWVector2<double>* points, int count,
                     KWVector2<double>* segments, std::vector<bool>& visible) override
    {
        ++clipCalls;
        if (!flags) {
            qvcanvastest::StubElement::clipOutline(camera, state, points, count, segments, visible);
            return;
        }
        for (int i = 0; i < count; ++i) {
            segments[2 * i] = points[i];
            segments[2 * i + 1] = points[(i + 1) % count];
            visible[static_cast<std::size_t>(i)] = (*flags)[static_cast<std::size_t>(i)];
        }
    }
    std::optional<std::array<bool, 4>> flags;
    int clipCalls = 0;
};

class OutlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!Rasterine::contextsAvailable(&why))
            FAIL() << "no OpenGL context can be made: " << why;
        context = Rasterine::makeSharedContext();
        ASSERT_TRUE(context && context->makeCurrent()) << "the test's OpenGL context could not be made current";
        gl.emplace();
        target.emplace(*gl);
        colour = Rasterine::RenderbufferHandle::create(*gl, GLe::kRGBA8, kSize, kSize);
        target->attachRenderbuffer(*gl, GLe::kColorAttachment0, colour);
        ASSERT_TRUE(target->isComplete(*gl)) << "the 64 x 64 target is not complete";
        gl->viewport(0, 0, kSize, kSize);
        gl->matrixMode(GLe::kProjection);
        gl->loadIdentity();
        gl->ortho(0, kSize, 0, kSize, -1, 1);
        gl->matrixMode(GLe::kModelview);
        gl->loadIdentity();
    }
    void TearDown() override
    {
        if (gl) {
            Rasterine::Framebuffer::unbind(*gl);
            target.reset();
            colour = Rasterine::RenderbufferHandle();
            gl.reset();
        }
        Rasterine::Context::clearCurrent();
    }
    /// The pixels after drawing the element's outline in red through view.
    std::vector<std::uint8_t> draw(const KWMatrix44Tmpl<double>& view)
    {
        gl->clearColor(0, 0, 0, 0);
        gl->clear(GLe::kColorBufferBit);
        QVOSCObjectDelegate::drawElementOutline(nullptr, &element, state, view, QVOSCColor{1, 0, 0, 1});
        std::vector<std::uint8_t> pixels(4 * kSize * kSize);
        gl->readPixels(0, 0, kSize, kSize, GLe::kRGBA, GLe::kUnsignedByte, pixels.data());
        return pixels;
    }
    static bool red(const std::vector<std::uint8_t>& p, int x, int y)
    {
        const std::uint8_t* q = &p[static_cast<std::size_t>(4 * (y * kSize + x))];
        return q[0] > 128 && q[1] < 64 && q[2] < 64;
    }
    /// Whether an edge has red along its middle half (within a pixel of it).
    static bool edgeDrawn(const std::vector<std::uint8_t>& p, bool horizontal, int at)
    {
        int hits = 0;
        for (int t = 20; t <= 40; ++t) {
            bool near = false;
            for (int d = -1; d <= 1; ++d)
                near = near || (horizontal ? red(p, t, at + d) : red(p, at + d, t));
            hits += near ? 1 : 0;
        }
        return hits == 21;
    }

    Rasterine::ContextPtr context;
    std::optional<Rasterine::GL> gl;
    std::optional<Rasterine::Framebuffer> target;
    Rasterine::RenderbufferHandle colour;
    ClippedElement element;
    QVRenderState state;
};

// The corners run (x, y + h), (x + w, y + h), (x + w, y), (x, y): segment 0
// is the top edge, 1 the right, 2 the bottom and 3 the left. Segment i is
// drawn when flag i or flag i + 1 is set.
TEST_F(OutlineTest, TheClippingFlagsChooseTheEdgesDrawn)
{
    using F = std::array<bool, 4>;
    struct Case {
        const char* what;
        std::optional<F> flags;
        bool top, right, bottom, left;
    };
    const Case cases[] = {
        {"no near clipping plane: every edge", std::nullopt, true, true, true, true},
        {"every corner in front", F{true, true, true, true}, true, true, true, true},
        {"only corner 0 (top left) in front: top and left", F{true, false, false, false}, true, false, false, true},
        {"only corner 2 (bottom right): right and bottom", F{false, false, true, false}, false, true, true, false},
        {"corners 1 and 3: every edge touches one", F{false, true, false, true}, true, true, true, true},
        {"every corner behind the camera: nothing", F{false, false, false, false}, false, false, false, false},
    };
    const KWMatrix44Tmpl<double> identity;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        element.flags = c.flags;
        const std::vector<std::uint8_t> p = draw(identity);
        // Lines are drawn half a pixel right of and below their whole-pixel
        // ends: an edge at y = 50 lights row 49, one at x = 10 column 10.
        EXPECT_EQ(edgeDrawn(p, true, 49), c.top);
        EXPECT_EQ(edgeDrawn(p, false, 50), c.right);
        EXPECT_EQ(edgeDrawn(p, true, 9), c.bottom);
        EXPECT_EQ(edgeDrawn(p, false, 10), c.left);
    }
    EXPECT_EQ(element.clipCalls, 6) << "clipped once per drawing";
}

TEST_F(OutlineTest, CornersHalfWayBetweenPixelsRoundUp)
{
    // The left edge at x = 10 + shift: half-way (and a hair under it, which
    // the 1e-7 guard still takes up) rounds to 11; below that to 10.
    struct Case {
        double shift;
        int column;
    };
    const Case cases[] = {{0.5, 11}, {0.5 - 5e-8, 11}, {0.49, 10}, {-0.5, 10}, {0.0, 10}};
    element.flags.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        KWMatrix44Tmpl<double> view;
        view(0, 3) = c.shift;
        const std::vector<std::uint8_t> p = draw(view);
        int lit = -1;
        for (int x = 5; x < 16 && lit < 0; ++x)
            if (red(p, x, 30))
                lit = x;
        EXPECT_EQ(lit, c.column);
    }
}

} // namespace qvoscelementoutline_test
