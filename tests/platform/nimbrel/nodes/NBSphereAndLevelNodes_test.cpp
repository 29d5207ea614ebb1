/*
 * Checks colour conversion, depth properties, mip levels, anisotropic shrinking, a distance fade
 * and equirectangular mapping against known values or short formulas. NBColorConform::Convert is
 * tested on bare numbers first and then serves as the expectation for the rendered node. The
 * renders follow one path: a node is configured, gets an image as input, and its pixels are
 * compared by nbtest::maxError or picked out singly, with a tolerance that suits the sampling
 * involved.
 */
#include <nimbrel/nodes/NBAnisotropicXForm.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBEquirectProject.h>
#include <nimbrel/nodes/NBEquirectReorient.h>
#include <nimbrel/nodes/NBMipmap.h>
#include <nimbrel/nodes/NBNode3D.h>
#include <nimbrel/nodes/NBReflectionClip.h>

#include "../NBTestSupport.h"

#include <cmath>
#include <numbers>

namespace nbsphereandlevelnodes_test {

using nbtest::Image;

TEST(NBColorConformNode, TransferAndPrimariesTable)
{
    struct Case {
        // The first number picks the primaries and the second the transfer curve: by the cases
        // below, 0 is Rec. 709, 12 P3 and 3 Rec. 2020, while 13 is the sRGB curve, 8 linear and 4
        // a 2.2 power.
        NBColorGamma from, to;
        float in, out;
    } cases[] = {
        {{0, 13, 0}, {0, 8, 0}, 0.5f, 0.21404114f},  // sRGB curve to linear
        {{0, 8, 0}, {0, 13, 0}, 0.21404114f, 0.5f},
        {{0, 8, 0}, {0, 4, 0}, 0.25f, std::pow(0.25f, 1 / 2.2f)},
        {{0, 13, 0}, {0, 13, 0}, 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        // Equal channels and equal primaries leave only the curve at work, so one channel is
        // enough to check. For 0.5 the sRGB curve gives ((0.5 + 0.055) / 1.055)^2.4 = 0.214.
        float rgb[3] = {c.in, c.in, c.in};
        NBColorConform::Convert(c.from, c.to, rgb);
        EXPECT_NEAR(rgb[0], c.out, 2e-6f);
    }
    // Grey stays grey between the primaries; pure red of P3 leaves Rec. 709.
    float grey[3] = {0.4f, 0.4f, 0.4f};
    NBColorConform::Convert({12, 8, 0}, {0, 8, 0}, grey);
    EXPECT_NEAR(grey[0], 0.4f, 1e-5f);
    EXPECT_NEAR(grey[2], 0.4f, 1e-5f);
    float red[3] = {1, 0, 0};
    NBColorConform::Convert({12, 8, 0}, {0, 8, 0}, red);
    // Convert must not clamp: values above 1 and below 0 are how a colour outside the target
    // primaries is carried on.
    EXPECT_GT(red[0], 1.2f);
    EXPECT_LT(red[1], 0.0f);

    NBRef<NBColorConform> n = NBMakeRef<NBColorConform>();
    EXPECT_FALSE(n->SetConversion({5, 8, 0}, {0, 8, 0}));
    EXPECT_FALSE(n->HasConversion());
    // Rec. 2020 green into Rec. 709 (BT.2087), and P3 to 2020 through 709.
    float green[3] = {0, 1, 0};
    NBColorConform::Convert({3, 8, 0}, {0, 8, 0}, green);
    EXPECT_NEAR(green[0], -0.5876f, 1e-4f);
    EXPECT_NEAR(green[1], 1.1329f, 1e-4f);
    EXPECT_NEAR(green[2], -0.1006f, 1e-4f);
    float white[3] = {1, 1, 1};
    NBColorConform::Convert({12, 8, 0}, {3, 8, 0}, white);
    for (const float c : white)
        EXPECT_NEAR(c, 1.0f, 1e-4f);
    ASSERT_TRUE(n->SetConversion({0, 13, 0}, {0, 8, 0}));
    n->SetPremultiplyState(true, false);
    n->SetOutputPixelFormat(26);
    EXPECT_EQ(n->IntermediateFormat(kNBFormatRGBAFloat), kNBFormatRGBAHalf);
    const Image in = nbtest::randomImage(NBRectMake4i(0, 0, 17, 9), 51);
    n->SetInput(0, nbtest::source(in));
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    r->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    // Format 26 brought a half-float intermediate even though float was asked for. Half floats
    // just below 1 are about 0.0005 apart, too coarse for the 1e-5 tolerance of this render.
    n->SetOutputPixelFormat(27);
    const Image out = nbtest::render(n.get(), NBRectMake4i(0, 0, 17, 9), r.get());
    EXPECT_LE(nbtest::maxError(out, [&](int x, int y) {
                  const NBVec4f p = in.at(x, y);
                  if (p.w == 0)
                      return NBVec4f{};
                  float rgb[3] = {p.x / p.w, p.y / p.w, p.z / p.w};
                  NBColorConform::Convert({0, 13, 0}, {0, 8, 0}, rgb);
                  return NBVec4f{rgb[0], rgb[1], rgb[2], p.w};
              }),
              1e-5f);
}

TEST(NBNode3DKinds, DepthNodesAnswerPropertyOne)
{
    NBRef<NBNode> d = NBMakeRef<NBNodeWithDepth>(1, 0);
    NBRef<NBNode> f = NBMakeRef<NBNode3D>(2, 1);
    EXPECT_EQ(d->GetProperty(kNBNodePropertyWritesDepth), 1u);
    EXPECT_EQ(f->GetProperty(kNBNodePropertyWritesDepth), 0u);
    EXPECT_EQ(f->GetNumInputs(), 2);
}

TEST(NBMipmapNodes, LevelsAverageBlocks)
{
    const Image in = nbtest::randomImage(NBRectMake4i(-3, 1, 30, 20), 52, 0);
    NBRef<NBMipmap> m = NBMakeRef<NBMipmap>();
    m->SetInput(0, nbtest::source(in));
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(m->getNumMips(r.get()), 7); // 33 -> 17 -> 9 -> 5 -> 3 -> 2 -> 1
    // The rectangle is divided by 4 and rounded outwards: -3 / 4 to -1, 1 / 4 to 0, 30 / 4 to 8
    // and 20 / 4 to 5.
    EXPECT_EQ(m->GetRect(r.get(), 2), NBRectMake4i(-1, 0, 8, 5));
    // The level is the base-two logarithm of the shrinking, so a scale of 0.25 gives 2. Enlarging
    // has no finer level to use and stays at 0.
    EXPECT_FLOAT_EQ(NBMipmap::GetLevelOfDetail(0.25f), 2.0f);
    EXPECT_FLOAT_EQ(NBMipmap::GetLevelOfDetail(3.0f), 0.0f);
    NBRef<NBTransform> t(m->GetTransform(2));
    double x, y;
    t->Map(1, 1, &x, &y);
    EXPECT_DOUBLE_EQ(x, 4.0);
    NBRef<NBNode> level = m->GetLevel(2);
    const Image out = nbtest::render(level.get(), NBRectMake4i(-1, 0, 8, 5));
    EXPECT_LE(nbtest::maxError(out, [&](int X, int Y) {
                  NBVec4f acc{};
                  for (int j = 0; j < 4; ++j)
                      for (int i = 0; i < 4; ++i) {
                          // Blocks at the border reach past the image, as X = -1 covers columns -4
                          // to -1 while the image starts at -3. Such pixels count as transparent,
                          // and the sum is still divided by 16.
                          const NBVec4f p = in.at(X * 4 + i, Y * 4 + j);
                          acc = NBVec4f{acc.x + p.x / 16, acc.y + p.y / 16, acc.z + p.z / 16, acc.w + p.w / 16};
                      }
                  return acc;
              }),
              1e-6f);
    EXPECT_GT(m->totalSize(r.get()), 33LL * 19 * 16);
}

TEST(NBMipmapNodes, AnisotropicTransformAveragesWhereItShrinks)
{
    Image in{NBRectMake4i(0, 0, 64, 8), std::vector<NBVec4f>(64 * 8)};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
            in.ref(x, y) = (x % 2) ? NBVec4f{1, 1, 1, 1} : NBVec4f{0, 0, 0, 1};
    NBRef<NBAnisotropicXForm> a = NBMakeRef<NBAnisotropicXForm>();
    NBTransform t;
    const double h[9] = {0.125, 0, 0, 0, 1, 0, 0, 0, 1}; // shrink along x only
    t.SetH(h);
    a->SetTransform(t);
    EXPECT_EQ(a->SetParameter(0, 3, 0, 6, 16), 1);
    a->SetInput(0, nbtest::source(in));
    // Eight input columns fall on one output pixel, four black and four white, so the mean is 0.5.
    const Image out = nbtest::render(a.get(), NBRectMake4i(1, 1, 7, 7));
    EXPECT_LE(nbtest::maxError(out, [](int, int) { return NBVec4f{0.5f, 0.5f, 0.5f, 1}; }), 0.02f);
}

TEST(NBReflectionClipNode, FadesInWithDistance)
{
    // Rows X and W as (m0, m1, m2, m3) of the pixel centre (x, y, 0, 1);
    // the third terms meet z = 0 and change nothing.
    struct Case {
        const char* name;
        NBVec4f x, w;
        float exponent;
        float (*t)(float y);
    } cases[] = {
        {"t = y / 10 - 1, squared: in from row 10 to row 20", {0, 0.1f, 7, -1}, {0, 0, 0, 1}, 2,
         [](float y) { return y / 10 - 1; }},
        {"a W row halves it", {0, 0.1f, 0, -1}, {0, 0, 5, 2}, 3, [](float y) { return (y / 10 - 1) / 2; }},
        {"W = 0 clears", {0, 0.1f, 0, -1}, {0, 0, 1, 0}, 1, [](float) { return 0.0f; }},
    };
    for (const Case& c : cases) {
        NBRef<NBReflectionClip> clip = NBMakeRef<NBReflectionClip>();
        clip->SetParameter(0, c.x.x, c.x.y, c.x.z, c.x.w);
        clip->SetParameter(1, c.w.x, c.w.y, c.w.z, c.w.w);
        clip->SetParameter(2, c.exponent, 0, 0, 0);
        clip->SetInput(0,
                       nbtest::source(Image{NBRectMake4i(0, 0, 4, 30), std::vector<NBVec4f>(120, NBVec4f{1, 1, 1, 1})}));
        const Image out = nbtest::render(clip.get(), NBRectMake4i(0, 0, 4, 30));
        EXPECT_LE(nbtest::maxError(out,
                                   [&](int, int y) {
                                       // Clamping comes before the power: in row 0 the first case
                                       // has t = 0.05 - 1 = -0.95, which squared would give 0.9
                                       // instead of 0. Row 14 has t = 0.45 and fades to 0.2025.
                                       const float k = std::pow(std::clamp(c.t(y + 0.5f), 0.0f, 1.0f), c.exponent);
                                       return NBVec4f{k, k, k, k};
                                   }),
                  1e-6f)
            << c.name;
    }
    // Without a W row the pixel is its X row's fade.
    NBRef<NBReflectionClip> plain = NBMakeRef<NBReflectionClip>();
    plain->SetParameter(0, 0.5f, 0, 0, 0);
    EXPECT_FLOAT_EQ(plain->FadeAt(1, 3), 0.5f);
}

TEST(NBEquirectNodes, ReorientAndProject)
{
    const int W = 64, H = 32;
    const Image in = nbtest::randomImage(NBRectMake4i(0, 0, W, H), 53, 0);
    NBRef<NBEquirectReorient> r = NBMakeRef<NBEquirectReorient>();
    r->SetTexW(W);
    r->SetTexH(H);
    r->SetInput(0, nbtest::source(in));
    // No turn: the image itself; half a turn about the vertical: half a width along.
    EXPECT_LE(nbtest::maxError(nbtest::render(r.get(), NBRectMake4i(0, 0, W, H)), in), 1e-4f);
    // Reversing the first and third axes makes the half turn, and the picture wraps at its sides:
    // output column 40 reads (40 + 32) % 64 = 8.
    r->SetCol0(NBVec3f{-1, 0, 0});
    r->SetCol2(NBVec3f{0, 0, -1});
    EXPECT_LE(nbtest::maxError(nbtest::render(r.get(), NBRectMake4i(0, 0, W, H)),
                               [&](int x, int y) { return in.at((x + W / 2) % W, y); }),
              1e-4f);

    // Under a moved pixel transform the image sits, and is read, where the
    // rows put it: half a turn reads half the extent's width along.
    const Image moved = nbtest::randomImage(NBRectMake4i(5, 3, 5 + W, 3 + H), 54, 0);
    r->SetInput(0, nbtest::source(moved));
    r->SetInputPTX(NBVec4f{1, 0, 0, 5});
    r->SetInputPTY(NBVec4f{0, 1, 0, 3});
    // The inverse output rows take the offset off again that the input rows add, so the two pairs
    // have to match. Column 50 reads 5 + (45 + 32) % 64 = 18.
    r->SetInverseOutputPTX(NBVec4f{1, 0, 0, -5});
    r->SetInverseOutputPTY(NBVec4f{0, 1, 0, -3});
    EXPECT_EQ(r->GetDOD(nullptr, 0, NBRectNull()), NBRectMake4i(5, 3, 5 + W, 3 + H));
    // After a turn the pixels wanted may lie anywhere in the input, so even a request of one pixel
    // asks for the whole image.
    EXPECT_EQ(r->GetROI(nullptr, 0, NBRectMake4i(0, 0, 1, 1)), NBRectMake4i(5, 3, 5 + W, 3 + H));
    EXPECT_LE(nbtest::maxError(nbtest::render(r.get(), NBRectMake4i(5, 3, 5 + W, 3 + H)),
                               [&](int x, int y) { return moved.at(5 + (x - 5 + W / 2) % W, y); }),
              1e-4f);

    NBEquirectProjectParams p;
    // Odd sizes put a pixel centre exactly on the view axis: 16.5 / 33 and 10.5 / 21 are both 0.5.
    p.width = 33;
    p.height = 21;
    p.texWidth = W;
    p.texHeight = H;
    p.angles[0] = 90;
    p.angles[1] = 60;
    NBRef<NBNode> view = NewEquirectProjectNode(p, nbtest::source(in).get());
    const Image out = nbtest::render(view.get(), NBRectMake4i(0, 0, 33, 21));
    // The centre pixel looks along +z: longitude 0, latitude 0, the input's centre.
    const NBVec4f c = out.at(16, 10);
    // The centre of a 64 by 32 image is a corner shared by four pixels, so bilinear sampling takes
    // a quarter of each.
    const NBVec4f a = in.at(W / 2 - 1, H / 2 - 1), b = in.at(W / 2, H / 2 - 1), d = in.at(W / 2 - 1, H / 2),
                  e = in.at(W / 2, H / 2);
    EXPECT_NEAR(c.w, (a.w + b.w + d.w + e.w) / 4, 1e-4f);
    EXPECT_NEAR(computeDistanceToEquirectImagePlane(100, 90), 50.0, 1e-9);
    auto* node = static_cast<NBEquirectProject*>(view.get());
    double dx, dy, dz;
    // At 90 degrees the half width has a tangent of 1, and this pixel's centre stands at 32.5 / 33
    // * 2 - 1 = 0.97 of it, about 44.1 degrees. Only the ratio of dx to dz counts, whatever the
    // vector's length.
    node->Direction(32, 10, &dx, &dy, &dz); // the right edge's last pixel: about 45 degrees
    EXPECT_NEAR(std::atan2(dx, dz), std::atan((32.5 / 33 * 2 - 1)), 1e-6);
}

} // namespace nbsphereandlevelnodes_test
