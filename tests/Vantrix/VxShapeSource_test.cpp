// The flat polygon source: its boundary, the drawing node it makes (cleared
// only without points) and the pixels it fills.

#include "VxAgentTestSupport.h"
#include "VxNodeTestSupport.h"

#include <Vantrix/VxShapeSource.h>

#include <nimbrel/nodes/NBGLNode.h>

namespace {

using namespace vxagenttest;

TEST(VxShapeSource, BoundaryOfThePoints)
{
    VxShapeSource s;
    VxRenderParameters p;
    VxAgent agent(p, true);
    KWRect<double> r;
    r.width = 5;
    EXPECT_TRUE(s.getBoundary(agent, &r));
    EXPECT_EQ(r.width, -1.0);
    EXPECT_EQ(r.height, -1.0);
    s.points.append(KWVector2<double>(4, 2));
    s.points.append(KWVector2<double>(-1, 7));
    s.points.append(KWVector2<double>(3, 5));
    EXPECT_TRUE(s.getBoundary(agent, &r));
    EXPECT_EQ(rectText(KWRect<int>(int(r.x), int(r.y), int(r.width), int(r.height))),
              rectText(KWRect<int>(-1, 2, 5, 5)));
    std::set<KWHash128> counted;
    EXPECT_EQ(s.estimateRenderMemory(counted), 0u);
    EXPECT_EQ(s.pixelTransformSupport(p), 6);
    EXPECT_EQ(s.color, KWWorkingColorVector(1.0f, 1.0f, 1.0f, 1.0f));
}

TEST(VxShapeSource, WithoutPointsOnlyTheClearedNode)
{
    VxShapeSource s;
    VxRenderParameters p;
    VxAgent agent(p, true);
    NBRef<NBNode> n = s.getNimbrel(agent);
    auto* node = dynamic_cast<NBGLNode*>(n.get());
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->ClearsFirst());
    EXPECT_TRUE(node->GetPrimitives().empty());
}

TEST(VxShapeSource, FillsThePolygonUnderThePixelTransform)
{
    VxShapeSource s;
    s.color = KWWorkingColorVector(1.0f, 0.5f, 0.0f, 0.5f);
    s.points.append(KWVector2<double>(0, 0));
    s.points.append(KWVector2<double>(4, 0));
    s.points.append(KWVector2<double>(4, 3));
    s.points.append(KWVector2<double>(0, 3));
    VxRenderParameters p;
    const Matrix pixel = translation(2, 1) * scaling(2, 2);
    VxAgent agent(p, &pixel, true);
    NBRef<NBNode> n = s.getNimbrel(agent);
    auto* node = dynamic_cast<NBGLNode*>(n.get());
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->GetPrimitives().empty());
    const vxnodetest::Pixels px = vxnodetest::renderPixelsCPU(node, NBRectMake4i(0, 0, 12, 10));
    // The rectangle (2, 1)–(10, 7) in the premultiplied colour with a soft
    // edge 1.7 pixels wide centred on its sides; clear beyond it.
    EXPECT_EQ(vxnodetest::px(px.at(5, 4)), vxnodetest::px(NBVec4f{0.5f, 0.25f, 0.0f, 0.5f}));
    EXPECT_EQ(vxnodetest::px(px.at(0, 4)), vxnodetest::px(NBVec4f{0, 0, 0, 0}));
    EXPECT_EQ(vxnodetest::px(px.at(5, 9)), vxnodetest::px(NBVec4f{0, 0, 0, 0}));
    // Pixel centres half a pixel outside and inside the left side.
    const struct {
        int x;
        float coverage;
    } edge[] = {{1, 0.35f / 1.7f}, {2, 1.35f / 1.7f}};
    for (const auto& e : edge)
        EXPECT_NEAR(px.at(e.x, 4).w, 0.5f * e.coverage, 0.003f) << e.x;
}

} // namespace
