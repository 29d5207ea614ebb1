// The 360° filters: what they hand the image-graph nodes, their fixed image
// space and their copies.

#include "VxAgentTestSupport.h"

#include <Vantrix/VxEquirectProject.h>
#include <Vantrix/VxEquirectReorient.h>

#include <nimbrel/nodes/NBEquirectProject.h>
#include <nimbrel/nodes/NBFlatToEquirect.h>
#include <nimbrel/nodes/NBEquirectReorient.h>
#include <nimbrel/nodes/NBTextureWrap.h>

#include <cmath>

namespace {

using namespace vxagenttest;

// With a matrix that is its own transpose, swapped rows and columns would go unnoticed. Here entry
// (0, 1) is -1 and entry (1, 0) is 1, so a transposed hand-over shows up as a flipped sign.
KWMatrix33Tmpl<float> equirectQuarterTurn()
{
    return KWMatrix33Tmpl<float>(0, -1, 0, 1, 0, 0, 0, 0, 1);
}

TEST(VxEquirectReorient, AlwaysInFilmSpace)
{
    KWPtr<RecordingSource> source = KWMakePtr<RecordingSource>();
    VxEquirectReorient f(source, 400, 200, equirectQuarterTurn(), true);
    EXPECT_EQ(f.imageSpace(), VxImageSource::kImageSpaceFilm);
    // The setter is called with a different space on purpose: the filter has to go on reporting
    // film space afterwards.
    f.setImageSpace(VxImageSource::kImageSpaceObject);
    EXPECT_EQ(f.imageSpace(), VxImageSource::kImageSpaceFilm);
    VxRenderParameters p;
    EXPECT_EQ(f.pixelTransformSupport(p), 3);
    EXPECT_FALSE(f.filteredEdges());
    KWPtr<VxImageSource> copy = f.clone();
    auto* c = dynamic_cast<VxEquirectReorient*>(copy.get());
    ASSERT_TRUE(c);
    // The copy shares its input with the original, as the same pointer, while size, rotation and
    // wrap flag are carried over by value.
    EXPECT_EQ(c->getInput(), source.get());
    EXPECT_EQ(c->texW, 400);
    EXPECT_EQ(c->texH, 200);
    EXPECT_EQ(c->rotation(0, 1), -1.0f);
    EXPECT_TRUE(c->wrapTexture);
}

TEST(VxEquirectReorient, HandsTheNodeTheRotationAndPixelScales)
{
    KWPtr<RecordingSource> source = KWMakePtr<RecordingSource>();
    source->node = box(0, 0, 400, 200);
    VxEquirectReorient f(source, 400, 200, equirectQuarterTurn(), false);
    VxRenderParameters p;
    const Matrix pixel = scaling(2, 4);
    VxAgent root(p, &pixel, true);
    NBRef<NBNode> n = root.getNimbrel(&f);
    // The cast result is a plain pointer into the tree that n holds, so n has to outlive every use
    // of it. A failed cast ends the test before the pointer is read and prints the tree that came
    // back instead.
    auto* node = dynamic_cast<NBEquirectReorient*>(n.get());
    ASSERT_TRUE(node) << treeText(n.get());
    EXPECT_EQ(node->GetTexW(), 400);
    EXPECT_EQ(node->GetTexH(), 200);
    // Columns of the rotation.
    EXPECT_EQ(node->GetColumns()[0].y, 1.0f);
    // Column 1 of the quarter turn is (-1, 0, 0). Had rows been handed over instead, x would be 0
    // here.
    EXPECT_EQ(node->GetColumns()[1].x, -1.0f);
    EXPECT_EQ(node->GetColumns()[2].z, 1.0f);
    EXPECT_FALSE(node->GetWrapTexture());
    // Building the node once asks the input for its image once.
    EXPECT_EQ(source->pulls, 1);
    EXPECT_TRUE(node->GetInput(0));
}

TEST(VxEquirectReorient, HandsTheNodeRowsOfThePixelTransformAndItsInverse)
{
    KWPtr<RecordingSource> source = KWMakePtr<RecordingSource>();
    // The input box has the size of the scaled image: 400 * 2 by 200 * 4 gives 800 by 800.
    source->node = box(0, 0, 800, 800);
    VxEquirectReorient f(source, 400, 200, equirectQuarterTurn(), true);
    VxRenderParameters p;
    // Scale (2, 4), then move by (30, -10): the translation stays in rows 0 and 1.
    const Matrix pixel = translation(30, -10) * scaling(2, 4);
    VxAgent root(p, &pixel, true);
    NBRef<NBNode> n = root.getNimbrel(&f);
    auto* node = dynamic_cast<NBEquirectReorient*>(n.get());
    ASSERT_TRUE(node) << treeText(n.get());
    // Each row holds the factors for x, y and z, then the offset in w. Forward, x' = 2x + 30 and
    // y' = 4y - 10. Solved for the source, x = 0.5x' - 15 and y = 0.25y' + 2.5, which are the two
    // inverse rows.
    struct Row {
        const char* name;
        NBVec4f got, want;
    } rows[] = {
        {"input row 0", node->GetInputPTX(), {2, 0, 0, 30}},
        {"input row 1", node->GetInputPTY(), {0, 4, 0, -10}},
        {"inverse output row 0", node->GetInverseOutputPTX(), {0.5f, 0, 0, -15}},
        {"inverse output row 1", node->GetInverseOutputPTY(), {0, 0.25f, 0, 2.5f}},
    };
    for (const Row& r : rows) {
        EXPECT_FLOAT_EQ(r.got.x, r.want.x) << r.name;
        EXPECT_FLOAT_EQ(r.got.y, r.want.y) << r.name;
        EXPECT_FLOAT_EQ(r.got.z, r.want.z) << r.name;
        EXPECT_FLOAT_EQ(r.got.w, r.want.w) << r.name;
    }
    // The image lands where the pixel transform puts it, and is read there.
    EXPECT_EQ(node->GetDOD(nullptr, 0, NBRect{}), (NBRect{30, -10, 830, 790}));
    // A request for a single pixel still needs the whole image rectangle, even though that pixel
    // lies outside part of its range.
    EXPECT_EQ(node->GetROI(nullptr, 0, NBRect{0, 0, 1, 1}), (NBRect{30, -10, 830, 790}));
}

TEST(VxEquirectReorient, APlanarTransformFallsBackToThePlanarInverse)
{
    KWPtr<RecordingSource> source = KWMakePtr<RecordingSource>();
    source->node = box(0, 0, 400, 200);
    VxEquirectReorient f(source, 400, 200, equirectQuarterTurn(), true);
    VxRenderParameters p;
    // z flattened: no inverse, the planar one in z keeps x and y.
    Matrix pixel = translation(7, 5);
    // A zero z scale makes the determinant zero, so the full matrix cannot be inverted. The x and
    // y part is still a plain move by (7, 5), whose inverse moves by (-7, -5).
    pixel[2][2] = 0;
    VxAgent root(p, &pixel, true);
    NBRef<NBNode> n = root.getNimbrel(&f);
    auto* node = dynamic_cast<NBEquirectReorient*>(n.get());
    ASSERT_TRUE(node) << treeText(n.get());
    EXPECT_FLOAT_EQ(node->GetInverseOutputPTX().x, 1);
    EXPECT_FLOAT_EQ(node->GetInverseOutputPTX().w, -7);
    EXPECT_FLOAT_EQ(node->GetInverseOutputPTY().y, 1);
    EXPECT_FLOAT_EQ(node->GetInverseOutputPTY().w, -5);
}

// The distance is half the width divided by the tangent of half the view angle. At 90° that
// tangent is 1, so 640 gives 320; at 60° a width of 100 gives 50 / tan(30°), about 86.6. The
// tolerance absorbs the rounding of the angles to float.
TEST(VxEquirectProject, DistanceToTheImagePlane)
{
    // 90°: half the width.
    EXPECT_NEAR(VxEquirectProject::computeDistanceToImagePlane(640.0f, static_cast<float>(M_PI / 2)), 320.0f, 1e-3f);
    EXPECT_NEAR(VxEquirectProject::computeDistanceToImagePlane(100.0f, static_cast<float>(M_PI / 3)),
                50.0f / std::tan(M_PI / 6), 1e-3f);
}

TEST(VxEquirectProject, WrapsTheInputAndPassesTheView)
{
    KWPtr<RecordingSource> source = KWMakePtr<RecordingSource>();
    source->node = box(0, 0, 64, 64);
    VxEquirectProject f(source, 512, 256, 300.0f, equirectQuarterTurn(), true);
    VxRenderParameters p;
    // Unlike the reorient filter, which answers 3, this one answers 0, and the roots below are
    // made without a pixel matrix.
    EXPECT_EQ(f.pixelTransformSupport(p), 0);
    EXPECT_FALSE(f.filteredEdges());
    VxAgent root(p, true);
    NBRef<NBNode> n = root.getNimbrel(&f);
    auto* node = dynamic_cast<NBFlatToEquirect*>(n.get());
    ASSERT_TRUE(node) << treeText(n.get());
    EXPECT_EQ(node->GetTexW(), 512);
    EXPECT_EQ(node->GetTexH(), 256);
    // The distance to the image plane travels in the z lane of slot 2.
    EXPECT_EQ(node->ProgramSlot(2).z, 300.0f);
    // The view's rotation arrives transposed (world to view).
    EXPECT_EQ(node->ProgramSlot(4).x, -1.0f);
    // The mask checks one flag bit and leaves the others free to differ.
    EXPECT_EQ(node->GetFlags(0) & 2u, 2u);
    EXPECT_TRUE(dynamic_cast<NBTextureWrap*>(node->GetInput(0)));

    // The same filter is reused with the flag off. The new root is built after the change, so its
    // tree reflects the field's current value.
    f.wrapTexture = false;
    VxAgent again(p, true);
    NBRef<NBNode> plain = again.getNimbrel(&f);
    // The input must be checked for presence first: a cast of a null input also yields null, and
    // the check for a missing wrap would then pass without proving anything.
    ASSERT_TRUE(plain && plain->GetInput(0));
    EXPECT_FALSE(dynamic_cast<NBTextureWrap*>(plain->GetInput(0)));

    KWPtr<VxImageSource> copy = f.clone();
    auto* c = dynamic_cast<VxEquirectProject*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->distance, 300.0f);
    EXPECT_EQ(c->getInput(), source.get());
}

} // namespace
