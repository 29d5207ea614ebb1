// The wrap nodes: the fold of each, their guard, their rectangles and the
// programs against the tile path; and the image-mask render's wrap nodes.

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/RenderEngine/Nodes/NbcWrapMirror.h>
#include <Talvex/RenderEngine/Nodes/NbcWrapRepeat.h>
#include <Talvex/Shapes/NbWrapMirror.h>
#include <Talvex/Shapes/NbWrapRepeat.h>
#include <Talvex/Shapes/QVImageMaskRender.h>

#include <nimbrel/gl/NBGLRenderer.h>

#include <support/GLTestContext.h>

namespace {

using namespace vxnodetest;

// A 10 × 10 picture whose pixel in column i holds i / 10 in every lane.
Pixels columnRamp()
{
    Pixels p;
    p.rect = NBRectMake4i(0, 0, 10, 10);
    p.v.resize(100);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            p.v[static_cast<std::size_t>(y * 10 + x)] = NBVec4f{x / 10.0f, x / 10.0f, x / 10.0f, x / 10.0f};
    return p;
}

// Identity F and G over the rectangle (0, 0, 10, 10), the forward matrix
// shifted by (dx, dy).
void setIdentity(NBNode& node, float dx = 0, float dy = 0)
{
    node.SetParameter(0, 0, 0, 10, 10);
    node.SetParameter(1, 1, 0, 0, 0);
    node.SetParameter(2, 0, 1, 0, 0);
    node.SetParameter(3, 0, 0, 1, 0);
    node.SetParameter(4, dx, dy, 0, 1);
    node.SetParameter(5, 1, 0, 0, 0);
    node.SetParameter(6, 0, 1, 0, 0);
    node.SetParameter(7, 0, 0, 1, 0);
    node.SetParameter(8, 0, 0, 0, 1);
}

template <class Node> Pixels wrapped(Pixels& picture, NBRect out, NBRenderer* renderer = nullptr, float dx = 0)
{
    NBRef<NBNode> node = NBMakeRef<Node>();
    setIdentity(*node, dx);
    NBRef<NBNode> source = sourceOf(picture);
    node->SetInput(0, source.get());
    return renderer ? renderPixels(renderer, node.get(), out) : renderPixelsCPU(node.get(), out);
}

} // namespace

TEST(NbcWrap, RepeatAndMirrorFoldIntoTheRectangle)
{
    Pixels picture = columnRamp();
    const NBRect out = NBRectMake4i(-1, 5, 26, 6);
    const Pixels repeat = wrapped<NbcWrapRepeat>(picture, out);
    const Pixels mirror = wrapped<NbcWrapMirror>(picture, out);
    struct Case {
        int x;
        float repeat, mirror; // the picture column each samples, over 10
    };
    // Pixel centres 12.5, 25.5 and −0.5 (floor, not truncation).
    const Case cases[] = {{12, 0.2f, 0.7f}, {25, 0.5f, 0.5f}, {-1, 0.9f, 0.0f}, {3, 0.3f, 0.3f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(repeat.at(c.x, 5).x, c.repeat, 1e-5) << "repeat at " << c.x;
        EXPECT_NEAR(mirror.at(c.x, 5).x, c.mirror, 1e-5) << "mirror at " << c.x;
    }
}

TEST(NbcWrap, GuardsAndRectangles)
{
    EXPECT_FLOAT_EQ(NbcWrapRepeat::Fold(-0.5f, 10), 9.5f);
    EXPECT_FLOAT_EQ(NbcWrapMirror::Fold(-0.5f, 10), 0.5f);
    EXPECT_FLOAT_EQ(NbcWrapMirror::Fold(12.5f, 10), 7.5f);

    // A homogeneous part of 0 counts as 0.01, −0.001 as −0.01.
    Pixels picture = columnRamp();
    const auto withW = [&](float w) {
        NBRef<NBNode> node = NBMakeRef<NbcWrapMirror>();
        setIdentity(*node);
        node->SetParameter(4, 0.03f, 0.02f, 0, w);
        NBRef<NBNode> source = sourceOf(picture);
        node->SetInput(0, source.get());
        return renderPixelsCPU(node.get(), NBRectMake4i(0, 0, 4, 2));
    };
    EXPECT_EQ(maxDifference(withW(0.0f), withW(0.01f)), 0.0f);
    EXPECT_EQ(maxDifference(withW(-0.001f), withW(-0.01f)), 0.0f);

    NbcWrapRepeat plain;
    EXPECT_TRUE(NBRectIsInfinite(plain.GetDOD(nullptr, 0, NBRectMake4i(0, 0, 1, 1))));
    EXPECT_TRUE(NBRectIsNull(plain.GetDOD(nullptr, 1, NBRectMake4i(0, 0, 1, 1))));
    EXPECT_EQ(plain.SetParameter(9, 0, 0, 0, 0), -1);

    // Both read their picture beyond its domain at computed positions.
    NbcWrapMirror mirror;
    for (NBNode* n : {static_cast<NBNode*>(&plain), static_cast<NBNode*>(&mirror)}) {
        EXPECT_EQ(n->GetFlags(-1) & 0x0E01u, 0x0E01u) << n->GetClassName();
        EXPECT_EQ(n->GetFlags(0) & 1u, 1u) << n->GetClassName();
    }
}

TEST(NbcWrap, ThePictureIsSampledBilinearlyWhateverTheFilterMode)
{
    // Shifted by half a pixel, each pixel centre lands on the edge between
    // two columns: bilinear sampling gives their mean, (x + 0.5) / 10.
    Pixels picture = columnRamp();
    const NBRect out = NBRectMake4i(0, 5, 8, 6);
    for (int filter : {1, 0}) {
        NBRef<NBNode> repeat = NBMakeRef<NbcWrapRepeat>();
        NBRef<NBNode> mirror = NBMakeRef<NbcWrapMirror>();
        for (NBNode* n : {repeat.get(), mirror.get()}) {
            setIdentity(*n, 0.5f);
            n->SetFilter(filter);
            NBRef<NBNode> source = sourceOf(picture);
            n->SetInput(0, source.get());
            const Pixels got = renderPixelsCPU(n, out);
            for (int x = 0; x < 8; ++x) {
                EXPECT_NEAR(got.at(x, 5).x, (x + 0.5f) / 10.0f, 1e-5)
                    << n->GetClassName() << " filter " << filter << " at " << x;
            }
        }
    }
}

TEST(NbcWrap, WhateverIsAskedThePictureIsNeededWholeAndAPixelMore)
{
    // The picture's domain grown by one pixel on every side, for any output
    // rectangle and whatever the filter mode (the sampling is always
    // bilinear); no other input is read.
    Pixels picture = columnRamp();
    picture.rect = NBRectMake4i(3, -2, 13, 8);
    NBRef<NBNode> source = sourceOf(picture);
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    for (bool mirror : {false, true}) {
        NBRef<NBNode> node =
            mirror ? NBRef<NBNode>(NBMakeRef<NbcWrapMirror>()) : NBRef<NBNode>(NBMakeRef<NbcWrapRepeat>());
        setIdentity(*node);
        node->SetInput(0, source.get());
        for (int filter : {1, 0}) {
            node->SetFilter(filter);
            for (const NBRect& asked : {NBRectMake4i(0, 0, 1, 1), NBRectMake4i(-500, 40, 900, 41)}) {
                EXPECT_EQ(node->GetROI(cpu.get(), 0, asked), NBRectMake4i(2, -3, 14, 9))
                    << node->GetClassName() << " filter " << filter;
            }
            EXPECT_TRUE(NBRectIsNull(node->GetROI(cpu.get(), 1, NBRectMake4i(0, 0, 1, 1))));
        }
    }
}

TEST(NbWrap, TheMaskRectangleBoundsWhatIsReadAndAnEmptyOneDrawsNothing)
{
    NbWrapRepeat wrap;
    wrap.setMaskRect(KWRect<double>(2, 3, 10, 20));
    KWMatrix44Tmpl<double> inverse;
    wrap.setInvMatrix(inverse);
    // Grown by 1.1 px: floor(0.9), floor(1.9), ceil(13.1), ceil(24.1).
    EXPECT_EQ(wrap.GetROI(nullptr, 0, NBRectMake4i(0, 0, 1, 1)), NBRectMake4i(0, 1, 14, 25));
    EXPECT_TRUE(NBRectIsNull(wrap.GetROI(nullptr, 1, NBRectMake4i(0, 0, 1, 1))));
    EXPECT_TRUE(NBRectIsInfinite(wrap.GetDOD(nullptr, 0, NBRectMake4i(0, 0, 1, 1))));
    EXPECT_TRUE(NBRectIsNull(wrap.GetDOD(nullptr, 0, NBRectNull())));
    float p[4] = {};
    wrap.GetParameter(0, p);
    EXPECT_EQ(p[2], 10.0f);

    NbWrapMirror empty;
    empty.setMaskRect(KWRect<double>(0, 0, 0, 5));
    EXPECT_TRUE(NBRectIsNull(empty.GetDOD(nullptr, 0, NBRectMake4i(0, 0, 1, 1))));
    EXPECT_TRUE(NBRectIsNull(empty.GetROI(nullptr, 0, NBRectMake4i(0, 0, 1, 1))));
    Pixels picture = columnRamp();
    NBRef<NBNode> source = sourceOf(picture);
    NBRef<NbWrapMirror> node = NBMakeRef<NbWrapMirror>();
    node->setMaskRect(KWRect<double>(0, 0, 0, 0));
    node->SetInput(0, source.get());
    const Pixels none = renderPixelsCPU(node.get(), NBRectMake4i(0, 0, 3, 1));
    for (const NBVec4f& v : none.v)
        EXPECT_EQ(v.w, 0.0f);
}

TEST(NbWrap, ThePlanarInverseUsesTheXYAndHomogeneousParts)
{
    KWMatrix44Tmpl<double> m;
    m(0, 0) = 2;
    m(0, 3) = 4;
    m(2, 2) = 7; // z plays no part
    const KWMatrix44Tmpl<double> n = qvPlanarInverse(m);
    EXPECT_DOUBLE_EQ(n(0, 0), 0.5);
    EXPECT_DOUBLE_EQ(n(0, 3), -2);
    EXPECT_DOUBLE_EQ(n(2, 2), 0);
    KWMatrix44Tmpl<double> singular;
    singular(0, 0) = 0;
    EXPECT_TRUE(qvPlanarInverse(singular).isIdentity()) << "singular: the identity";
}

class NbcWrapGL : public plexa::test::GLContextTest {};

TEST_F(NbcWrapGL, ProgramsMatchTheTilePath)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    Pixels picture = randomPixels(NBRectMake4i(0, 0, 10, 10), 61);
    const NBRect out = NBRectMake4i(-13, -7, 27, 23);
    for (float dx : {0.0f, 3.0f, -14.0f}) {
        EXPECT_LE(maxDifference(wrapped<NbcWrapRepeat>(picture, out, gl.get(), dx),
                                wrapped<NbcWrapRepeat>(picture, out, nullptr, dx)),
                  1e-3f)
            << "repeat " << dx;
        EXPECT_LE(maxDifference(wrapped<NbcWrapMirror>(picture, out, gl.get(), dx),
                                wrapped<NbcWrapMirror>(picture, out, nullptr, dx)),
                  1e-3f)
            << "mirror " << dx;
    }
    // With nearest filtering asked for, the programs still sample
    // bilinearly, as the tile path does: shifted by a quarter pixel, nearest
    // sampling would read whole pixels instead of mixing neighbours (and
    // no position lands on a seam of the tiling, where the two paths may
    // round to either side).
    const auto make = [](bool mirror) {
        return mirror ? NBRef<NBNode>(NBMakeRef<NbcWrapMirror>()) : NBRef<NBNode>(NBMakeRef<NbcWrapRepeat>());
    };
    NBRef<NBNode> source = sourceOf(picture);
    for (bool mirror : {false, true}) {
        const char* what = mirror ? "mirror" : "repeat";
        NBRef<NBNode> nearest = make(mirror);
        setIdentity(*nearest, 0.25f);
        nearest->SetFilter(0);
        nearest->SetInput(0, source.get());
        NBRef<NBNode> linear = make(mirror);
        setIdentity(*linear, 0.25f);
        linear->SetInput(0, source.get());
        const Pixels cpu = renderPixelsCPU(linear.get(), out);
        EXPECT_LE(maxDifference(renderPixels(gl.get(), nearest.get(), out), cpu), 1e-3f) << what << " at filter 0";
        EXPECT_EQ(maxDifference(renderPixelsCPU(nearest.get(), out), cpu), 0.0f) << what << " at filter 0";
    }
}
