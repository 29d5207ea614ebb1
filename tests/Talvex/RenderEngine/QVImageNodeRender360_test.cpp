// The 360 view of an element: the projection record it fills (with and
// without a render camera), the element's graph as the projection's input,
// and the reduced pixel transform.

#include "RenderSourceTestKit.h"

#include "../../support/GradientImageNode.h"

#include <Talvex/RenderEngine/QVImageNodeRender360.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWQuat.h>

#include <nimbrel/nodes/NBEquirectProject.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qvimagenoderender360test {

using namespace rendersourcetest;
using plexa::test::GradientImageNode;

// Most tests here wrap an element in a render source, pull it once through a VxAgent and read back
// the parameters of the projection node that comes out. Those parameters come from three places:
// the source's own QVRenderParams give the output size, the camera in the VxRenderParameters gives
// rotation and angle, and the element gives the input size and the graph. The agent also carries
// results back, namely the actual colour space and the pixel transform. The last test makes no
// pull and calls the transform reduction directly on matrices of its own.
class QVImageNodeRender360Test : public RenderSourceFixture {};

/// A plain element (no footage) that draws a solid colour.
class SolidElement : public QVElement {
public:
    explicit SolidElement(const KWRect<double>& box) : QVElement(nullptr, KWString("solid"), 0), box(box) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override { rect = box; }
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = box; }
    // The matrix argument is left unwritten, so the pull has no change to pass on to the agent's
    // pixel transform.
    NBRef<NBNode> getNimbrelGraph(const QVRenderParams&, NBRenderer*, KWColorSpaceHandle& space,
                                  KWMatrix44Tmpl<double>&) override
    {
        ++calls;
        // Linear is reported whatever space was asked for; the test requests sRGB, so finding
        // linear in the agent proves that the element's answer was passed on.
        space = linearSpace();
        return NBRef<NBNode>(new NBSolidColor(0, 1, 0, 1));
    }
    KWRect<double> box;
    int calls = 0;
};

// Holds the fields that must come out the same with and without a camera; angles[0] and the
// rotation depend on the camera and are checked by each test.
void expectCommonFields(const NBEquirectProjectParams& p, const char* what)
{
    EXPECT_FLOAT_EQ(p.angles[1], 45.0f) << what;
    EXPECT_FALSE(p.flipY) << what;
    EXPECT_FALSE(p.wrap) << what;
    const float groups[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(p.groups[g][k], groups[g][k]) << what << " group " << g;
}

TEST_F(QVImageNodeRender360Test, WithoutACameraItLooksAheadNinetyDegreesWide)
{
    // The width 129.9 tells truncation from its alternatives: truncating gives 129, rounding gives
    // 130, and counting the whole pixels touched from -64.5 to 65.4 gives 131.
    SolidElement element(KWRect<double>(-64.5, -32, 129.9, 64));
    QVRenderParams params;
    params.setWidth(320);
    params.setHeight(180);
    QVImageNodeRender360 source(&element, params);
    VxRenderParameters vx(linearSpace(), 1.5f);
    VxAgent agent(vx, true);
    agent.setRequestedColorSpace(sRGB());
    // Taken by value, because the agent holds its matrix behind a pointer and a change made during
    // the pull would show through a mere reference.
    const Matrix before = *agent.pixelTransform;
    NBRef<NBNode> node = source.getNimbrel(agent);
    auto* projection = dynamic_cast<NBEquirectProject*>(node.get());
    ASSERT_NE(projection, nullptr);
    const NBEquirectProjectParams& p = projection->GetParams();
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(p.rotation[i], identity[i]) << i;
    EXPECT_FLOAT_EQ(p.angles[0], 90.0f);
    EXPECT_EQ(p.texWidth, 129); // truncated
    EXPECT_EQ(p.texHeight, 64);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 180);
    expectCommonFields(p, "no camera");
    EXPECT_TRUE(projection->GetInput(0)); // the element's graph
    EXPECT_EQ(element.calls, 1);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(agent.actualColorSpace, linearSpace()));
    EXPECT_TRUE(*agent.pixelTransform == before);
    // The copy took the agent's space and gamma.
    EXPECT_FLOAT_EQ(source.getParams().getBlendingGamma(), 1.5f);

    // The boundary keeps the fractions that the input size drops: 129.9 here against a texWidth of
    // 129.
    KWRect<double> boundary;
    EXPECT_TRUE(source.getBoundary(agent, &boundary));
    EXPECT_TRUE(boundary == KWRect<double>(-64.5, -32, 129.9, 64));
    EXPECT_FALSE(source.filteredEdges());
    EXPECT_EQ(source.pixelTransformSupport(vx), 3);
}

TEST_F(QVImageNodeRender360Test, AnImageElementGivesItsFootageBoundsAsTheInputSize)
{
    GradientImageNode element; // 200 x 100, but no footage
    QVImageNodeRender360 source(&element, QVRenderParams());
    VxRenderParameters vx(linearSpace(), 1.5f);
    VxAgent agent(vx, true);
    NBRef<NBNode> node = source.getNimbrel(agent);
    auto* projection = dynamic_cast<NBEquirectProject*>(node.get());
    ASSERT_NE(projection, nullptr);
    // The -1 shows that the input size does not come from the node's 200 x 100 bounds, although
    // those are present; a plain element's bounds are used instead.
    EXPECT_EQ(projection->GetParams().texWidth, -1);
    EXPECT_EQ(projection->GetParams().texHeight, -1);
    EXPECT_EQ(element.seen().calls, 1);
    EXPECT_FLOAT_EQ(element.seen().blendingGamma, 1.5f);
}

TEST_F(QVImageNodeRender360Test, WithACameraItTakesItsRotationColumnByColumnAndItsAngle)
{
    GradientImageNode element;
    QVImageNodeRender360 source(&element, QVRenderParams());
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    // A turn of 0.6 radians about the axis (0.2, 0.4, sqrt(0.8)). The squares 0.04 + 0.16 + 0.8
    // add up to 1, so the quaternion has unit length and the matrix is a pure rotation.
    const double half = 0.6 / 2;
    camera->setRotation(KWQuat<double>(std::cos(half), 0.2 * std::sin(half), 0.4 * std::sin(half),
                                       std::sqrt(0.8) * std::sin(half)));
    camera->setAngleOfView(63.0);
    VxRenderParameters vx(linearSpace(), 1.0f);
    // Only a raw pointer goes in here; the KWPtr above keeps the camera alive through the pull.
    vx.camera = camera.get();
    VxAgent agent(vx, true);
    NBRef<NBNode> node = source.getNimbrel(agent);
    auto* projection = dynamic_cast<NBEquirectProject*>(node.get());
    ASSERT_NE(projection, nullptr);
    const NBEquirectProjectParams& p = projection->GetParams();
    const Matrix l = camera->localToWorldMatrix();
    // Walks down each column in turn, so want[1] is l[1][0] and want[3] is l[0][1]. The narrowing
    // to float happens here too, which lets the comparison below be exact.
    const float want[9] = {float(l[0][0]), float(l[1][0]), float(l[2][0]), float(l[0][1]), float(l[1][1]),
                           float(l[2][1]), float(l[0][2]), float(l[1][2]), float(l[2][2])};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(p.rotation[i], want[i]) << i;
    // With equal values at these mirrored places, a copy made row by row could pass the loop above
    // unnoticed.
    EXPECT_NE(want[1], want[3]) << "the test rotation must not be symmetric";
    EXPECT_FLOAT_EQ(p.angles[0], static_cast<float>(camera->getAngleOfView()));
    expectCommonFields(p, "camera");
}

TEST_F(QVImageNodeRender360Test, FixPixelTransformKeepsResolutionAndWhereTheOriginWent)
{
    GradientImageNode element;
    QVRenderParams params;
    // Two different factors, so that swapping the axes would show.
    params.state.resolution = KWVector2<double>(0.5, 0.25);
    QVImageNodeRender360 source(&element, params);
    VxRenderParameters vx(linearSpace(), 1.0f);
    VxAgent agent(vx, true);
    struct Case {
        const char* name;
        double m00, m03, m13, m33;
        double tx, ty;
    };
    // The origin lands at (m03, m13) / m33, so the second row gives 10 / 2 = 5 and -4 / 2 = -2.
    // When m33 is too close to zero the translation becomes 0: this happens at 5e-8 but not at
    // 2e-7, where 1e-6 / 2e-7 = 5 and -4e-6 / 2e-7 = -20.
    const Case cases[] = {
        {"plain translation", 3, 10, -4, 1, 10, -4},
        {"homogeneous scale", 3, 10, -4, 2, 5, -2},
        {"no translation", 3, 0, 0, 1, 0, 0},
        {"origin at infinity", 3, 10, -4, 0, 0, 0},
        {"almost at infinity", 3, 10, -4, 5e-8, 0, 0},
        {"just finite", 3, 1e-6, -4e-6, 2e-7, 5, -20},
    };
    for (const Case& c : cases) {
        Matrix m;
        m[0][0] = c.m00;
        m[0][3] = c.m03;
        m[1][3] = c.m13;
        m[3][3] = c.m33;
        source.fixPixelTransform(agent, &m, vx);
        // Elements not set below keep the default value, so the reduction must also reset m33,
        // which goes in as 2 in the second row, and replace the 3 in m00 by the resolution.
        Matrix want;
        want[0][0] = 0.5;
        want[1][1] = 0.25;
        want[0][3] = c.tx;
        want[1][3] = c.ty;
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(m[r][col], want[r][col], 1e-9) << c.name << " " << r << "," << col;
    }
}

} // namespace qvimagenoderender360test
