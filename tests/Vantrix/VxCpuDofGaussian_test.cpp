// The processor's separable depth blur: one white pixel spread by the
// parabolic window of its circle of confusion (worked out here by hand),
// along the chosen axis only, and the cases that copy the input.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxCpuDofGaussian.h>

#include <nimbrel/core/NBTile.h>

#include <limits>

namespace vxcpudofgaussian_test {

using namespace vxnodetest;
using Matrix = KWMatrix44Tmpl<double>;

const NBRect kRect = NBRectMake4i(0, 0, 41, 21);

/// Every pixel at eye position (15, 0, −20): distance √626 ≈ 25.02 from
/// the eye, planar depth 20.
Matrix flatEye()
{
    Matrix m;
    m[0][0] = 0.0;
    m[1][1] = 0.0;
    m[0][3] = 15.0;
    m[2][3] = -20.0;
    return m;
}

/// Focus range 10 … 10, aperture 8: radius (d − 10) · 8 / d, times 1.25.
VxDofInfo info(float aperture = 8.0f, float near = 10.0f, float far = 10.0f)
{
    VxDofInfo i;
    i.aperture = aperture;
    i.focalDistanceNear = near;
    i.focalDistanceFar = far;
    return i;
}

Pixels dot()
{
    Pixels p;
    p.rect = kRect;
    p.v.assign(std::size_t(kRect.Width() * kRect.Height()), NBVec4f{});
    p.v[std::size_t(10 * 41 + 20)] = NBVec4f{1, 1, 1, 1};
    return p;
}

NBRef<VxCpuDofGaussian> blur(const NBRef<NBNode>& input, const VxDofInfo& i, bool horizontal, bool planar)
{
    NBRef<VxCpuDofGaussian> n = NBMakeRef<VxCpuDofGaussian>();
    n->setDofInfo(i);
    n->setRegionMatrix(flatEye());
    n->setScreenToEye(flatEye());
    n->setHorizontal(horizontal);
    n->setPlanar(planar);
    n->SetInput(0, input);
    return n;
}

/// The window's share of offset k under radius r (the centre counted on
/// both sides).
double share(int k, int r)
{
    double total = 0;
    for (int j = -r; j <= r; ++j)
        total += 1.0 - double(j * j) / double(r * r);
    total += 1.0; // the centre once more
    const double w = 1.0 - double(k * k) / double(r * r);
    return (k == 0 ? 2.0 * w : w) / total;
}

TEST(VxCpuDofGaussian, SpreadsAPixelByItsCircleOfConfusionAlongOneAxis)
{
    struct Case {
        const char* what;
        bool horizontal;
        bool planar;
        int radius; // floor(1.25 · (d − 10) · 8 / d)
    };
    // Planar: d = 20, 1.25 · 4 = 5. Distance: d = √626, 1.25 · 4.803 = 6.
    for (const Case& c : {Case{"horizontal, planar", true, true, 5}, Case{"vertical, planar", false, true, 5},
                          Case{"horizontal, distance", true, false, 6}}) {
        SCOPED_TRACE(c.what);
        Pixels in = dot();
        NBRef<VxCpuDofGaussian> n = blur(sourceOf(in), info(), c.horizontal, c.planar);
        const Pixels out = renderPixelsCPU(n.get(), kRect);
        EXPECT_NEAR(n->getLargestRadius(), 1.25 * (std::sqrt(626.0) - 10.0) * 8.0 / std::sqrt(626.0), 1e-4);
        for (int k = -8; k <= 8; ++k) {
            const int x = c.horizontal ? 20 + k : 20, y = c.horizontal ? 10 : 10 + k;
            if (y < 0 || y >= 21)
                continue;
            const double want = std::abs(k) < c.radius ? share(std::abs(k), c.radius) : 0.0;
            EXPECT_NEAR(out.at(x, y).x, want, 1e-5) << "offset " << k;
            EXPECT_NEAR(out.at(x, y).w, want, 1e-5) << "offset " << k;
        }
        // Nothing across the axis.
        const int x = c.horizontal ? 20 : 21, y = c.horizontal ? 11 : 10;
        EXPECT_EQ(out.at(x, y).w, 0.0f);
    }
}

TEST(VxCpuDofGaussian, InFocusOrNotANumberCopiesTheInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const VxDofInfo& i : {info(8.0f, 0.0f, 1000.0f), info(nan), info(8.0f, nan, nan), info(0.0f)}) {
        Pixels in = randomPixels(kRect, 7);
        NBRef<VxCpuDofGaussian> n = blur(sourceOf(in), i, true, true);
        const Pixels out = renderPixelsCPU(n.get(), kRect);
        EXPECT_EQ(maxDifference(out, in), 0.0f) << i.aperture << " " << i.focalDistanceNear;
    }
}

TEST(VxCpuDofGaussian, ATileWhoseInputIsNoWiderIsCopied)
{
    Pixels in = randomPixels(kRect, 3);
    NBRef<VxCpuDofGaussian> n = blur(NBRef<NBNode>(), info(), true, true);
    n->GetDOD(nullptr, 0, kRect); // the largest radius, 6
    ASSERT_GT(n->getLargestRadius(), 5.0f);
    std::vector<NBVec4f> out(in.v.size());
    NBTile tile;
    tile.rect = kRect;
    tile.output = out.data();
    tile.outputStride = kRect.Width();
    tile.numInputs = 1;
    tile.input[0] = in.v.data();
    tile.inputStride[0] = kRect.Width();
    tile.inputRect[0] = kRect;
    tile.inputDOD[0] = kRect;
    ASSERT_EQ(n->RenderTile(&tile), 0);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i].x, in.v[i].x) << i;
}

TEST(VxCpuDofGaussian, DomainAndRegionGrowAlongTheAxis)
{
    NBRef<VxCpuDofGaussian> h = blur(NBRef<NBNode>(), info(), true, true);
    NBRef<VxCpuDofGaussian> v = blur(NBRef<NBNode>(), info(), false, true);
    // Largest radius 4.803 · 1.25 = 6.004: grown by 7. Region: 1.25 · ceil(4.803) = 6.25: 7.
    EXPECT_EQ(h->GetDOD(nullptr, 0, kRect), NBRectMake4i(-7, 0, 48, 21));
    EXPECT_EQ(v->GetDOD(nullptr, 0, kRect), NBRectMake4i(0, -7, 41, 28));
    EXPECT_EQ(h->GetROI(nullptr, 0, kRect), NBRectMake4i(-7, 0, 48, 21));
    EXPECT_EQ(v->GetROI(nullptr, 0, kRect), NBRectMake4i(0, -7, 41, 28));
    EXPECT_TRUE(NBRectIsNull(h->GetDOD(nullptr, 1, kRect)));
    EXPECT_TRUE(NBRectIsNull(h->GetROI(nullptr, 1, kRect)));
}

TEST(VxCpuDofGaussian, ThePixelsDepthIsTakenAtItsCoordinates)
{
    // Planar depth 10.8 + x: the radius 1.25 · (d − 10) · 8 / d is 5.97 at
    // pixel x = 14 (d = 24.8), so that pixel is spread over 5, not over the
    // 6 that its centre (d = 25.3) would give.
    Matrix ramp;
    ramp[0][0] = 0.0;
    ramp[1][1] = 0.0;
    ramp[2][0] = -1.0;
    ramp[2][2] = 0.0;
    ramp[2][3] = -10.8;
    Pixels in = dot();
    in.v.assign(in.v.size(), NBVec4f{});
    in.v[std::size_t(10 * 41 + 14)] = NBVec4f{1, 1, 1, 1};
    NBRef<VxCpuDofGaussian> n = blur(sourceOf(in), info(), true, true);
    n->setRegionMatrix(ramp);
    n->setScreenToEye(ramp);
    const Pixels out = renderPixelsCPU(n.get(), kRect);
    EXPECT_NEAR(out.at(14, 10).x, share(0, 5), 1e-5);
}

} // namespace vxcpudofgaussian_test
