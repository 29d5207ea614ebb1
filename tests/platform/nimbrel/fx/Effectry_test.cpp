/*
 * Builds small effect graphs through the Effectry helper functions, renders them to float images
 * and compares the pixels with values the tests work out themselves. Most tests follow one path:
 * make a source from bytes, random pixels or a solid colour, wrap it in the effect's node, render
 * a chosen rectangle, then check single pixels or the largest error against a formula. Tolerances
 * follow the arithmetic: zero where pixels are merely copied, small bounds where they are blended
 * or interpolated. The tests share no state, so each can run alone.
 */
#include <nimbrel/fx/Effectry.h>
#include <nimbrel/fx/HFatPixel.h>
#include <nimbrel/fx/NBCubeToEquirect.h>
#include <nimbrel/fx/NBDither.h>
#include <nimbrel/nodes/NBBlendOperators.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <rasterine/TextureHandle.h>

#include "../NBTestSupport.h"

#include <cmath>
#include <numbers>

namespace effectry_test {

using nbtest::Image;

TEST(Effectry, FormatsOfChannelOrders)
{
    // The numbers are written out, so renumbering a format breaks this test even if the function
    // and its constants change together. kRGB16 has to give 0.
    EXPECT_EQ(makeNimbrelFormat(KWPixelFormat::kRGBA8), 23);
    EXPECT_EQ(makeNimbrelFormat(KWPixelFormat::kARGB8), 22);
    EXPECT_EQ(makeNimbrelFormat(KWPixelFormat::kRGBAHalf), 26);
    EXPECT_EQ(makeNimbrelFormat(KWPixelFormat::kRGBAFloat), 27);
    EXPECT_EQ(makeNimbrelFormat(KWPixelFormat::kARGBFloat), 28);
    EXPECT_EQ(makeNimbrelFormat(KWPixelFormat::kRGB16), 0);
}

TEST(Effectry, BitmapNodesReadTheBitmapAtItsSize)
{
    auto bm = std::make_shared<KWBitmap>(3, 2, KWPixelFormat::kRGBA8, KWColorSpaceHandle());
    auto* p = static_cast<unsigned char*>(bm->getData());
    // The 24 bytes run from 0 to 230 and so never wrap; each channel of each pixel has its own
    // value.
    for (int i = 0; i < 3 * 2 * 4; ++i)
        p[i] = static_cast<unsigned char>(i * 10);
    NBRef<NBNode> n = createBitmapNode(bm, KWVector2<int>(3, 2));
    ASSERT_TRUE(n);
    const Image out = nbtest::render(n.get(), NBRectMake4i(-1, 0, 4, 2));
    // Pixel (1, 1) is the fifth of the 3 x 2 bitmap, index 4, so its green is byte 17, holding
    // 170. A flipped row order would read byte 5 instead. Column -1 lies outside the bitmap and
    // must come out transparent.
    EXPECT_FLOAT_EQ(out.at(1, 1).y, (4 * 4 + 1) * 10 / 255.0f);
    EXPECT_EQ(out.at(-1, 0).w, 0.0f);
    NBRef<NBNode> twice = createBitmapNode(bm, KWVector2<int>(6, 4));
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(r->GetDOD(twice.get()), NBRectMake4i(-1, -1, 7, 5)); // bilinear magnification bleeds one pixel
    // Unusable input gives a null node: no bitmap, a zero width or an empty texture handle.
    // Callers have to test the result before using it.
    EXPECT_FALSE(createBitmapNode(nullptr, KWVector2<int>(3, 2)));
    EXPECT_FALSE(createBitmapNode(bm, KWVector2<int>(0, 2)));
    EXPECT_FALSE(createTextureHandleNode(Rasterine::TextureHandle(), kNBFormatRGBA8, nullptr, KWVector2<int>(4, 4)));
}

TEST(Effectry, DitherStaysWithinHalfAStep)
{
    NBRef<NBNode> d = makeDither(NBMakeRef<NBSolidColor>(0.5f, 0.5f, 0.5f, 1.0f).get());
    const Image out = nbtest::render(d.get(), NBRectMake4i(0, 0, 8, 8));
    float lo = 1, hi = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_NEAR(out.at(x, y).x, 0.5f + NBDither::Offset(x, y) / 255.0f, 1e-7f);
            lo = std::min(lo, out.at(x, y).x);
            hi = std::max(hi, out.at(x, y).x);
        }
    // Over an 8 x 8 block the offsets must spread across nearly a whole 8-bit step yet stay short
    // of one: more than 0.9 and less than 1 part in 255.
    EXPECT_LT(hi - lo, 1.0f / 255.0f);
    EXPECT_GT(hi - lo, 0.9f / 255.0f);
}

TEST(Effectry, GradientRequestAndRetimeBlend)
{
    Image row{NBRectMake4i(0, 0, 2, 1), {NBVec4f{1, 0, 0, 1}, NBVec4f{0, 0, 1, 1}}};
    const Image in = nbtest::randomImage(NBRectMake4i(0, 0, 20, 10), 41);
    NBRef<NBNode> g = FxApplyGradientBlendRequest(nbtest::source(in).get(), nbtest::source(row).get());
    const Image out = nbtest::render(g.get(), NBRectMake4i(0, 0, 20, 10));
    EXPECT_LE(nbtest::maxError(out, [&](int x, int y) {
                  const NBVec4f p = in.at(x, y);
                  // Pixels are premultiplied, so luma is divided by alpha before the lookup; zero
                  // alpha is answered first to avoid dividing by zero.
                  if (p.w <= 0)
                      return NBVec4f{};
                  const float t = std::clamp(NBLuma(p) / p.w, 0.0f, 1.0f);
                  // Position in a two-pixel row with centres at 0.25 and 0.75: t = 0.25 or less
                  // gives pure red, 0.5 an even mix, 0.75 or more pure blue.
                  const float f = std::clamp(2 * t - 0.5f, 0.0f, 1.0f);
                  return NBVec4f{(1 - f) * p.w, 0, f * p.w, p.w};
              }),
              1e-5f);

    const Image a = nbtest::randomImage(NBRectMake4i(0, 0, 20, 10), 42);
    const Image b = nbtest::randomImage(NBRectMake4i(5, 0, 25, 10), 43);
    // The sources overlap only in columns 5 to 19 while the render spans 0 to 24, so the same
    // weighted sum is also checked where just one of them has pixels.
    NBRef<NBNode> mix = FxSupport::makeRetimeAddBlend2({nbtest::source(a), 0.25f}, {nbtest::source(b), 0.75f});
    const Image m = nbtest::render(mix.get(), NBRectMake4i(0, 0, 25, 10));
    EXPECT_LE(nbtest::maxError(m, [&](int x, int y) {
                  const NBVec4f p = a.at(x, y), q = b.at(x, y);
                  return NBVec4f{0.25f * p.x + 0.75f * q.x, 0.25f * p.y + 0.75f * q.y, 0.25f * p.z + 0.75f * q.z,
                                 0.25f * p.w + 0.75f * q.w};
              }),
              1e-6f);
}

TEST(Effectry, FatPixelsMagnifySharply)
{
    const Image in = nbtest::randomImage(NBRectMake4i(0, 0, 8, 8), 44, 0);
    NBTransform t;
    const double h[9] = {4, 0, 0, 0, 4, 0, 0, 0, 1};
    t.SetH(h);
    NBRef<HFatPixel> f = NBMakeRef<HFatPixel>(t, false);
    f->SetInput(0, nbtest::source(in));
    const Image out = nbtest::render(f.get(), NBRectMake4i(0, 0, 32, 32));
    // Integer division maps output columns 0 to 3 to source column 0, 4 to 7 to column 1, and so
    // on. Zero error rules out any interpolation between source pixels.
    EXPECT_EQ(nbtest::maxError(out, [&](int x, int y) { return in.at(x / 4, y / 4); }), 0.0f);
}

// Faces of distinct colours, the front face a ramp that shows its orientation.
TEST(Effectry, EquirectProbesFollowViewDirections)
{
    const int S = 16, W = 128, H = 64;
    NBRef<NBNode> faces[6];
    const NBVec4f colours[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 0, 0, 1}, {1, 0, 1, 1}};
    Image ramp{NBRectMake4i(0, 0, S, S), std::vector<NBVec4f>(S * S)};
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x)
            ramp.ref(x, y) = NBVec4f{(x + 0.5f) / S, (y + 0.5f) / S, 0, 1};
    for (int i = 0; i < 6; ++i) {
        faces[i] = i == NBCubeToEquirect::kFront ? nbtest::source(ramp) : NBRef<NBNode>(new NBSolidColor());
        if (i != NBCubeToEquirect::kFront)
            faces[i]->SetParameter(0, colours[i].x, colours[i].y, colours[i].z, colours[i].w);
    }
    NBRef<NBNode> e = fx_RenderToEquirect(faces[0].get(), faces[1].get(), faces[2].get(), faces[3].get(), faces[4].get(),
                                          faces[5].get(), S, W, H, nullptr);
    const Image out = nbtest::render(e.get(), NBRectMake4i(0, 0, W, H));
    // Probes: the output pixel looking along each axis shows that face.
    auto pixelOf = [&](double lon, double lat) {
        // Longitude -pi is the left edge and 0 the middle column, 64; latitude pi/2 is the top
        // row. The probes' 0.01 offsets keep them off pixel boundaries, where rounding could pick
        // the neighbour: pi/2 falls exactly on column 96.
        const int x = int(std::floor((lon + std::numbers::pi) / (2 * std::numbers::pi) * W));
        const int y = int(std::floor((std::numbers::pi / 2 - lat) / std::numbers::pi * H));
        return out.at(std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1));
    };
    EXPECT_EQ(pixelOf(std::numbers::pi / 2 + 0.01, 0).x, 1.0f);   // right
    EXPECT_EQ(pixelOf(-std::numbers::pi / 2 + 0.01, 0).y, 1.0f);  // left
    EXPECT_EQ(pixelOf(0, std::numbers::pi / 2 - 0.01).z, 1.0f);   // top
    EXPECT_EQ(pixelOf(0.3, -std::numbers::pi / 2 + 0.01).y, 1.0f); // bottom (yellow)
    EXPECT_EQ(pixelOf(std::numbers::pi - 0.01, 0).z, 1.0f);       // back
    // Front: every probe reads the ramp where its direction meets the face.
    NBRef<NBCubeToEquirect> node(static_cast<NBCubeToEquirect*>(e.get()));
    // The front face reaches 45 degrees either side of the centre, columns 48 to 80 and, at the
    // middle column, rows 16 to 48. Starting 4 pixels inside keeps the probes away from the seams.
    for (int y = H / 4 + 4; y < 3 * H / 4 - 4; y += 3)
        for (int x = 3 * W / 8 + 4; x < 5 * W / 8 - 4; x += 3) {
            double dx, dy, dz, u, v;
            node->Direction(x, y, &dx, &dy, &dz);
            if (NBCubeToEquirect::FaceOf(dx, dy, dz, S, &u, &v) != NBCubeToEquirect::kFront)
                continue;
            // Sampling stops at the outermost texel centres, so the ramp never reads below 0.5 /
            // 16 or above 15.5 / 16.
            const double su = std::clamp(u, 0.5, S - 0.5) / S, sv = std::clamp(v, 0.5, S - 0.5) / S;
            // The ramp is linear, so bilinear sampling returns the position itself.
            EXPECT_NEAR(out.at(x, y).x, su, 1e-4) << x << "," << y;
            EXPECT_NEAR(out.at(x, y).y, sv, 1e-4) << x << "," << y;
            // Checks FaceOf against the plain projection: dx / dz = 0.5 lands at 0.75 of the
            // face's width. dy is negated because rows count downwards while directions point up.
            EXPECT_NEAR(su, std::clamp(dx / dz * 0.5 + 0.5, 0.5 / S, 1 - 0.5 / S), 1e-9);
            EXPECT_NEAR(sv, std::clamp(-dy / dz * 0.5 + 0.5, 0.5 / S, 1 - 0.5 / S), 1e-9);
        }
}

} // namespace effectry_test
