// The render source of an image node: what the node sees of the parameters
// while it draws, what the pull leaves behind in the agent and in the
// source's parameter copy, pixel aspect ratios, and golden frames of a
// 200 x 100 gradient node on the processor and with GL.

#include "RenderSourceTestKit.h"

#include "../../support/GradientImageNode.h"

#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/RenderEngine/QVImageNodeRender.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <nimbrel/core/NBNode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>

namespace qvimagenoderendertest {

using namespace rendersourcetest;
using plexa::test::GradientImageNode;

/// A node without bounds that records what it was handed and applies nothing
/// of the transform (it says so by setting it to the identity).
class UnboundedNode : public QVImageNode {
public:
    KWColorSpaceHandle getWorkingColorSpace() const override { return linearSpace(); }
    double getBlendingGamma() const override { return 1.0; }
    NBRef<NBNode> getNimbrelGraph(const QVRenderParams& params, NBRenderer*, KWColorSpaceHandle& space,
                                  KWMatrix44Tmpl<double>& m) override
    {
        width = params.getWidth();
        height = params.getHeight();
        m.setIdentity();
        space = sRGB();
        return NBRef<NBNode>();
    }
    int width = 0, height = 0;
};

Matrix scaleTranslate(double sx, double sy, double tx, double ty)
{
    Matrix m;
    m[0][0] = sx;
    m[1][1] = sy;
    m[0][3] = tx;
    m[1][3] = ty;
    return m;
}

QVRenderParams sourceParams()
{
    QVRenderParams params;
    params.setWidth(640);
    params.setHeight(360);
    params.setImageType(KWImageAttributes::kImageTypeBitmap);
    params.setImageRequest(false);
    params.setWorkingColorSpace(sRGB());
    params.setBlendingGamma(2.2f);
    return params;
}

class QVImageNodeRenderTest : public RenderSourceFixture {};

TEST_F(QVImageNodeRenderTest, ThePullBorrowsTheParametersAndPutsThemBack)
{
    struct Case {
        const char* name;
        bool cpu;
        int imageType;
    };
    for (const Case& c : {Case{"processor", true, 1}, Case{"GL", false, 2}}) {
        GradientImageNode node(KWRect<double>(-100.25, -50, 200.5, 100));
        QVRenderParams params = sourceParams();
        QVImageNodeRender source(&node, params);
        VxRenderParameters vx(linearSpace(), 1.0f);
        vx.getRenderingTechnology().setIsCPU(c.cpu);
        const Matrix pixel = scaleTranslate(0.5, -0.5, 10, 20);
        VxAgent agent(vx, &pixel, true);
        agent.setRequestedColorSpace(sRGB());

        ASSERT_TRUE(source.getNimbrel(agent)) << c.name;
        const GradientImageNode::Seen seen = node.seen();
        // ceil(100.25) - floor(-100.25 + 1e-7) = 101 + 101.
        EXPECT_EQ(seen.width, 202) << c.name;
        EXPECT_EQ(seen.height, 100) << c.name;
        EXPECT_EQ(seen.imageType, c.imageType) << c.name;
        EXPECT_TRUE(seen.imageRequest) << c.name;
        EXPECT_TRUE(seen.hashesClear) << c.name;
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(seen.workingSpace, linearSpace())) << c.name;
        EXPECT_FLOAT_EQ(seen.blendingGamma, 1.0f) << c.name;
        EXPECT_TRUE(seen.pixelTransform == pixel) << c.name;

        // The copy is as it was, its hashes forgotten.
        const QVRenderParams& after = source.getParams();
        EXPECT_EQ(after.getWidth(), 640) << c.name;
        EXPECT_EQ(after.getHeight(), 360) << c.name;
        EXPECT_EQ(after.getImageType(), KWImageAttributes::kImageTypeBitmap) << c.name;
        EXPECT_FALSE(after.getImageRequest()) << c.name;
        EXPECT_EQ(after.getCachedHashWithTime(), KWHash128()) << c.name;
        EXPECT_EQ(after.getCachedHashWithoutTime(), KWHash128()) << c.name;
        // The node drew at the transform it was given, in the working space.
        EXPECT_TRUE(*agent.pixelTransform == pixel) << c.name;
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(agent.actualColorSpace, linearSpace())) << c.name;
    }
}

TEST_F(QVImageNodeRenderTest, TheNodeIsSizedToTheWholePixelsItsBoundsTouch)
{
    // The size handed to the node: ceil(far edge) minus floor(near edge +
    // 1e-7), whole pixels, for edges on, near and between whole pixels, on
    // both sides of zero and far out.
    const auto span = [](double origin, double size) {
        return static_cast<int>(std::ceil(origin + size)) - static_cast<int>(std::floor(origin + 0.0000001));
    };
    const double origins[] = {0.0,          -0.0,         0.5,           -0.5,          -100.25,
                              0.99999999,   -0.00000005,  -0.0000001,    -0.00000011,   1e-12,
                              -1e-12,       3.0000000001, -2.9999999999, 1048575.75,    -1048576.25,
                              2147483000.5, -2147483000.5, 2147483646.5, -2147483646.5, 4e9};
    const double sizes[] = {0.0, 1.0, 0.25, 10.5, 199.99999999, 1e-9, 640.0, 1000.0};
    // Whether ints hold both rounded edges and the span.
    const auto fits = [](double origin, double size) {
        const double right = std::ceil(origin + size), left = std::floor(origin + 0.0000001);
        return std::fabs(right) <= 2147483647.0 && std::fabs(left) <= 2147483647.0 &&
               std::fabs(right - left) <= 2147483647.0;
    };
    VxRenderParameters vx(linearSpace(), 1.0f);
    for (const double x : origins) {
        for (const double w : sizes) {
            if (!fits(x, w) || !fits(-x, w))
                continue;
            GradientImageNode node(KWRect<double>(x, -x, w, w));
            QVImageNodeRender source(&node, sourceParams());
            VxAgent agent(vx, true);
            source.getNimbrel(agent);
            const GradientImageNode::Seen seen = node.seen();
            EXPECT_EQ(seen.width, span(x, w)) << x << " + " << w;
            EXPECT_EQ(seen.height, span(-x, w)) << -x << " + " << w;
        }
    }
}

TEST_F(QVImageNodeRenderTest, ANodeWithoutBoundsIsAskedForMinusOnePixels)
{
    UnboundedNode node;
    QVImageNodeRender source(&node, sourceParams());
    VxRenderParameters vx(linearSpace(), 1.0f);
    const Matrix pixel = scaleTranslate(2, 2, 5, 5);
    VxAgent agent(vx, &pixel, true);
    EXPECT_FALSE(source.getNimbrel(agent));
    EXPECT_EQ(node.width, -1);
    EXPECT_EQ(node.height, -1);
    EXPECT_EQ(source.getParams().getWidth(), 640);
    // What the node reports reaches the agent, even without an image.
    EXPECT_TRUE(agent.pixelTransform->is2Didentity());
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(agent.actualColorSpace, sRGB()));

    KWRect<double> boundary(1, 2, 3, 4);
    EXPECT_TRUE(source.getBoundary(agent, &boundary));
    EXPECT_EQ(boundary.width, -1.0);
    EXPECT_EQ(boundary.x, 1.0);
}

TEST_F(QVImageNodeRenderTest, PixelAspectRatioScalesTheFirstColumn)
{
    struct Case {
        double aspect;
        double factor;
    };
    for (const Case& c : {Case{1.0, 1.0}, Case{2.0, 2.0}, Case{0.9, 0.9}}) {
        GradientImageNode node;
        node.setPixelAspectRatio(c.aspect);
        QVImageNodeRender source(&node, sourceParams());
        VxRenderParameters vx(linearSpace(), 1.0f);
        Matrix pixel = scaleTranslate(3, 5, 7, 11);
        pixel[3][0] = 0.125; // a perspective term in the first column too
        pixel[2][0] = 0.5;
        VxAgent agent(vx, &pixel, true);
        ASSERT_TRUE(source.getNimbrel(agent));
        const Matrix& got = *agent.pixelTransform;
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_DOUBLE_EQ(got[r][col], pixel[r][col] * (col == 0 ? c.factor : 1.0))
                    << "aspect " << c.aspect << " element " << r << "," << col;
    }
}

TEST_F(QVImageNodeRenderTest, SlotsAnswersAndDefaultConstruction)
{
    GradientImageNode node;
    QVImageNodeRender source(&node, sourceParams());
    VxRenderParameters vx(linearSpace(), 1.0f);
    VxAgent agent(vx, true);
    EXPECT_EQ(source.pixelTransformSupport(vx), 3);
    EXPECT_FALSE(source.filteredEdges());
    EXPECT_EQ(source.imageSpace(), VxImageSource::kImageSpaceObject);
    KWRect<double> boundary;
    EXPECT_TRUE(source.getBoundary(agent, &boundary));
    EXPECT_TRUE(boundary == KWRect<double>(-100, -50, 200, 100));

    std::ostringstream printed;
    source.print(printed, 1);
    const std::string text = printed.str();
    EXPECT_EQ(text.rfind("  QVImageNodeRender:\n    _imageNode = 0x", 0), 0u) << text;
    EXPECT_NE(text.find(", type = "), std::string::npos) << text;
    EXPECT_NE(text.find(", name = gradient node\n"), std::string::npos) << text;

    // Without a node: nothing to draw, nothing changed.
    QVImageNodeRender empty;
    EXPECT_EQ(empty.imageSpace(), VxImageSource::kImageSpaceObject);
    const Matrix pixel = scaleTranslate(2, 2, 1, 1);
    VxAgent other(vx, &pixel, true);
    EXPECT_FALSE(empty.getNimbrel(other));
    EXPECT_TRUE(*other.pixelTransform == pixel);
    std::set<KWHash128> counted;
    EXPECT_EQ(empty.estimateRenderMemory(counted), 0u);
    std::ostringstream none;
    empty.print(none, 0);
    EXPECT_EQ(none.str(), "QVImageNodeRender:\n  _imageNode = 0\n");
}

TEST_F(QVImageNodeRenderTest, MemoryOfAnImageElementWithoutFootageIsItsOutputFrame)
{
    GradientImageNode node;
    QVRenderParams params = sourceParams();
    params.setDepth(16);
    params.setNumChannels(4);
    QVImageNodeRender source(&node, params);
    std::set<KWHash128> counted;
    EXPECT_EQ(source.estimateRenderMemory(counted), 640u * 360u * 2u * 4u);
}

// ---- Golden frames ----------------------------------------------------------------------------------------

TEST_F(QVImageNodeRenderTest, GoldenGradientNodeAndPixelAspectTwo)
{
    struct Case {
        double aspect;
        const char* golden;
    };
    for (const Case& c : {Case{1.0, "image_node_gradient.png"}, Case{2.0, "image_node_gradient_aspect2.png"}}) {
        for (bool cpu : {true, false}) {
            const std::string what = std::string(c.golden) + (cpu ? " processor" : " GL");
            if (!cpu)
                requireGL();
            GradientImageNode node;
            node.setPixelAspectRatio(c.aspect);
            QVRenderParams params = frameParams(cpu, 200, 100);
            KWPtr<VxImageSource> source(new QVImageNodeRender(&node, params));
            std::shared_ptr<KWBitmap> frame = renderWorld(params, worldOf(source));
            expectGolden(frame, c.golden, what);
            ASSERT_TRUE(frame);
            // The ramp runs from transparent (the background shows) to white
            // across 200 object units; with pixel aspect 2 the node's pixels
            // count half, so it spans the middle 100 pixels of the frame.
            const int left = c.aspect == 1.0 ? 0 : 50, right = c.aspect == 1.0 ? 199 : 149;
            EXPECT_NEAR(pixelAt(*frame, left, 50)[0], 53, 4) << what;
            EXPECT_GE(pixelAt(*frame, right, 50)[0], 245) << what;
            if (c.aspect != 1.0) {
                EXPECT_NEAR(pixelAt(*frame, 20, 50)[0], 50, 2) << what;
                EXPECT_NEAR(pixelAt(*frame, 180, 50)[0], 50, 2) << what;
            }
        }
    }
}

} // namespace qvimagenoderendertest
