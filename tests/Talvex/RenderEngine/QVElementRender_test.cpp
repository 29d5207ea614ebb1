// The image source of an element: its boundary is the element's original
// bounds, and it renders at the element's own pixel size placed on the
// pixel grid, whatever transform the renderer would have it use; golden
// frame of a node at a fractional position.

#include "RenderSourceTestKit.h"

#include "../../support/GradientImageNode.h"

#include <Talvex/RenderEngine/QVElementRender.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWVector3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace qvelementrendertest {

using namespace rendersourcetest;
using plexa::test::GradientImageNode;

class QVElementRenderTest : public RenderSourceFixture {};

TEST_F(QVElementRenderTest, FixPixelTransformIgnoresTheMatrixAndKeepsTheGridOffset)
{
    Matrix rotated;
    rotated.leftRotate(0.7, KWMatrix44Tmpl<double>::kZAxis);
    rotated.rightScale(3, -2, 1);
    rotated[0][3] = 12.5;
    Matrix perspective;
    perspective[3][0] = 0.01;
    perspective[3][3] = 2;
    struct Case {
        const char* name;
        KWRect<double> bounds;
        bool gridFit;
        Matrix in;
        double ox, oy;
    };
    const Case cases[] = {
        {"identity, whole bounds", KWRect<double>(-100, -50, 200, 100), true, Matrix(), 0, 0},
        {"rotation and scale", KWRect<double>(-100.25, -50.5, 200, 100), true, rotated, -0.75, -0.5},
        {"perspective", KWRect<double>(-10.5, -5, 21, 10), true, perspective, -0.5, 0},
        {"no grid fit", KWRect<double>(-100.25, -50.5, 200, 100), false, rotated, 0, 0},
    };
    for (const Case& c : cases) {
        GradientImageNode element(c.bounds);
        element.gridFit = c.gridFit;
        QVElementRender source(&element, &element, QVRenderParams());
        VxRenderParameters vx(linearSpace(), 1.0f);
        VxAgent agent(vx, true);
        Matrix m = c.in;
        source.fixPixelTransform(agent, &m, vx);
        Matrix want;
        want[0][3] = c.ox;
        want[1][3] = c.oy;
        EXPECT_TRUE(m == want) << c.name;
        // Bit for bit: the pull's later steps test the elements' bits.
        EXPECT_EQ(std::memcmp(m.data(), want.data(), sizeof(double) * 16), 0) << c.name;
    }
}

TEST_F(QVElementRenderTest, SupportLevelIsThreeWithOrWithoutAnElement)
{
    GradientImageNode element(KWRect<double>(-20, -10, 40, 20));
    VxRenderParameters vx(linearSpace(), 1.0f);
    for (QVElement* e : {static_cast<QVElement*>(&element), static_cast<QVElement*>(nullptr)}) {
        QVElementRender source(e, &element, QVRenderParams());
        EXPECT_EQ(source.pixelTransformSupport(vx), 3) << (e ? "element" : "none");
        Matrix m;
        m[0][0] = 2;
        source.fixPixelTransform(*std::make_unique<VxAgent>(vx, true), &m, vx);
        EXPECT_TRUE(m == Matrix()) << (e ? "element" : "none"); // whole bounds: no offset
    }
}

TEST_F(QVElementRenderTest, BoundaryIsTheOriginalBoundsAndPullsDrawTheShownNode)
{
    GradientImageNode element(KWRect<double>(-20, -10, 40, 20));
    GradientImageNode shown(KWRect<double>(-3, -2, 6, 4));
    QVRenderParams params;
    params.setWidth(99);
    QVElementRender source(&element, &shown, params);
    EXPECT_EQ(source.getElement(), &element);
    EXPECT_EQ(source.getNode(), &shown);
    VxRenderParameters vx(linearSpace(), 1.0f);
    VxAgent agent(vx, true);
    KWRect<double> boundary;
    EXPECT_TRUE(source.getBoundary(agent, &boundary));
    EXPECT_TRUE(boundary == KWRect<double>(-20, -10, 40, 20));
    EXPECT_EQ(source.pixelTransformSupport(vx), 3);

    ASSERT_TRUE(source.getNimbrel(agent));
    EXPECT_EQ(shown.seen().calls, 1);
    EXPECT_EQ(shown.seen().width, 6); // the shown node's own size
    EXPECT_EQ(element.seen().calls, 0);
    EXPECT_EQ(source.getParams().getWidth(), 99);

    KWPtr<VxImageSource> copy = source.clone();
    auto* twin = dynamic_cast<QVElementRender*>(copy.get());
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->getElement(), &element);
    EXPECT_EQ(twin->getNode(), &shown);
}

TEST_F(QVElementRenderTest, GoldenNodeAtAFractionalPositionOnWholePixels)
{
    for (bool cpu : {true, false}) {
        const std::string what = cpu ? "processor" : "GL";
        if (!cpu)
            requireGL();
        // A 100 x 50 ramp whose corner lies at (-50.5, -25.25) in its plane,
        // its plane placed at (20.5, -10.25): the corner falls on a whole
        // pixel of the frame. The element source draws it on its own whole
        // pixels, so only a whole-pixel move remains and no edge is blurred.
        GradientImageNode element(KWRect<double>(-50.5, -25.25, 100, 50));
        element.gridFit = true;
        QVRenderParams params = frameParams(cpu, 200, 100);
        KWPtr<VxImageSource> source(new QVElementRender(&element, &element, params));
        Matrix at;
        at[0][3] = 20.5;
        at[1][3] = -10.25;
        std::shared_ptr<KWBitmap> frame = renderWorld(params, worldOf(source, at));
        expectGolden(frame, "element_fractional_position.png", what);
        ASSERT_TRUE(frame);
        // Crisp edges: the column left of the ramp is background (red 0.2,
        // 51 of 255), its first column already the ramp's first step (no
        // half-covered pixels).
        const int leftColumn = 100 + 20 - 50 - 1; // frame centre + position + corner, minus one
        EXPECT_EQ(pixelAt(*frame, leftColumn, 50)[0], 51) << what;
        EXPECT_NE(pixelAt(*frame, leftColumn + 1, 50)[0], 51) << what;
        // The element drew itself at the identity moved by its grid offset.
        const Matrix drawn = element.seen().pixelTransform;
        EXPECT_DOUBLE_EQ(drawn[0][3], -0.5) << what;
        EXPECT_DOUBLE_EQ(drawn[1][3], -0.75) << what;
        EXPECT_DOUBLE_EQ(drawn[0][0], 1.0) << what;
    }
}

} // namespace qvelementrendertest
