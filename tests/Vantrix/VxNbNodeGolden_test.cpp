// Golden pictures of the depth-of-field, seam and shadow nodes: one image per
// scene for both renderers, each with an independent check of chosen pixels
// against the scene's formula in double precision (within 2/255).

#include "VxNodeTestSupport.h"

#include <Vantrix/VxDepthDefocus.h>
#include <Vantrix/VxEdgeTexture.h>
#include <Vantrix/VxNbDepthCompareProgram.h>
#include <Vantrix/VxNbDepthGaussianPlanar.h>
#include <Vantrix/VxNbGradientMix.h>
#include <Vantrix/VxNbShadowSoft.h>

#include <kernwell/KWBitmap.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>

#include <functional>

namespace vxnbnodegolden_test {

using namespace vxnodetest;

constexpr int kW = 96, kH = 64;
const NBRect kPicture = NBRectMake4i(0, 0, kW, kH);

/// A checkerboard of 8-pixel squares, light grey and dark blue, reaching 16
/// pixels beyond the picture on every side.
Pixels checker()
{
    Pixels p;
    p.rect = NBRectMake4i(-16, -16, kW + 16, kH + 16);
    for (int y = p.rect.y0; y < p.rect.y1; ++y)
        for (int x = p.rect.x0; x < p.rect.x1; ++x)
            p.v.push_back(((x + 16) / 8 + (y + 16) / 8) % 2 ? NBVec4f{0.9f, 0.9f, 0.9f, 1} : NBVec4f{0.1f, 0.2f, 0.4f, 1});
    return p;
}

/// Screen to eye: the depth grows from 10 at the left to about 58 at the
/// right (w stays 1).
const double kDepthRow[4] = {0.5, 0.0, 0.0, 10.0};

std::shared_ptr<KWBitmap> render8(NBRenderer* r, NBNode* node)
{
    auto got = std::make_shared<KWBitmap>(kW, kH, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    NBRendererOutput out;
    out.node = node;
    out.rect = kPicture;
    out.format = kNBFormatRGBA8;
    out.bitmap = NBMakeRef<NBBitmap>(got->getData(), got->getBytesPerRow(), out.rect, kNBFormatRGBA8);
    EXPECT_EQ(r->RenderNode(out), 0);
    return got;
}

/// The picture on both renderers against the one golden, and chosen pixels
/// against `want` (straight 0..1 values).
void checkScene(NBNode* node, const std::string& name, const std::vector<std::pair<int, int>>& probes,
                const std::function<std::array<double, 4>(int, int)>& want)
{
    const std::string path = std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/").append(name).append(".png");
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    cpu->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    const auto c = render8(cpu.get(), node);
    plexa::test::expectGoldenImage(c, path, name + " on the processor");
    const auto g = render8(gl.get(), node);
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << name;
    if (!plexa::test::updatingGoldenImages())
        plexa::test::expectGoldenImage(g, path, name + " on GL");
    for (const auto& [x, y] : probes) {
        const std::array<double, 4> w = want(x, y);
        const unsigned char* p = c->getRowAddress(y) + 4 * x;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(p[k] / 255.0, w[std::size_t(k)], 2.0 / 255) << name << " at " << x << ", " << y << " channel " << k;
    }
}

std::array<double, 4> checkerAt(const Pixels& c, int x, int y)
{
    const NBVec4f& v = c.at(x, y);
    return {v.x, v.y, v.z, v.w};
}

class VxNbNodeGoldenGL : public plexa::test::GLContextTest {};

TEST_F(VxNbNodeGoldenGL, CheckerboardThroughThePlanarDepthGaussian)
{
    Pixels board = checker();
    NBRef<VxNbDepthGaussianPlanar> g = NBMakeRef<VxNbDepthGaussianPlanar>();
    g->SetInput(0, sourceOf(board));
    const float taps[8][2] = {{-3, 0}, {3, 0}, {0, -3}, {0, 3}, {-2, -2}, {2, 2}, {-2, 2}, {2, -2}};
    for (int k = 0; k < 8; ++k)
        g->SetParameter(k, taps[k][0], taps[k][1], 0, 0);
    g->SetParameter(8, 0, 20, 60, 0); // sharp to depth 20 (x < 20), then ever more blurred
    g->SetParameter(9, 0, 0, float(kDepthRow[0]), 0);
    g->SetParameter(10, 0, 0, float(kDepthRow[1]), 0);
    g->SetParameter(11, 0, 0, 0, 0);
    g->SetParameter(12, 0, 0, float(kDepthRow[3]), 1);
    g->SetParameter(13, 1000, 1000, 0, 0);
    g->SetFilter(1);
    // Independent check: the sharp part is the checker itself; further right
    // the mean of the eight bilinear taps of radius (d − 20)·60/d/24.
    auto want = [&](int x, int y) -> std::array<double, 4> {
        const double px = x + 0.5, py = y + 0.5;
        const double d = std::max(kDepthRow[0] * px + kDepthRow[3], 1.0);
        const double r = std::min(std::max(d - 20, 0.0) * 60 / d, 60.0) / 24;
        std::array<double, 4> s{};
        for (const auto& t : taps) {
            const double u = px + r * t[0] - 0.5, v = py + r * t[1] - 0.5;
            const int i = int(std::floor(u)), j = int(std::floor(v));
            const double fx = u - i, fy = v - j;
            for (int c = 0; c < 4; ++c) {
                auto at = [&](int a, int b) { return checkerAt(board, a, b)[std::size_t(c)]; };
                s[std::size_t(c)] += ((at(i, j) * (1 - fx) + at(i + 1, j) * fx) * (1 - fy) +
                                      (at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx) * fy) /
                                     8;
            }
        }
        return s;
    };
    checkScene(g.get(), "depth_gaussian_planar", {{3, 5}, {12, 40}, {40, 20}, {70, 33}, {93, 60}}, want);
}

TEST_F(VxNbNodeGoldenGL, CheckerboardThroughTheSummedAreaDefocus)
{
    Pixels board = checker();
    VxDofInfo info;
    info.focalDistanceNear = 0;
    info.focalDistanceFar = 20;
    info.aperture = 12;
    info.depthMode = 1; // |z|: sharp at the left, blurred to the right
    KWMatrix44Tmpl<double> m;
    m[2][0] = kDepthRow[0];
    m[2][2] = 0;
    m[2][3] = kDepthRow[3];
    NBRef<VxDepthDefocus> n = VxDepthDefocus::buildGraph(sourceOf(board), info, m);
    auto want = [&](int x, int y) -> std::array<double, 4> {
        const double px = x + 0.5;
        const double d = kDepthRow[0] * px + kDepthRow[3];
        const double rho = std::min(std::max(d - 20, 0.0) * 12 / d, double(n->ProgramSlot(1).y));
        const double lo = std::max(0.0, rho - 0.5), hi = rho + 0.5;
        std::array<double, 4> s{};
        double total = 0;
        for (int dy = -12; dy <= 12; ++dy)
            for (int dx = -12; dx <= 12; ++dx) {
                const double w = 1 - std::clamp((dx * dx + dy * dy - lo * lo) / (hi * hi - lo * lo), 0.0, 1.0);
                const auto v = checkerAt(board, x + dx, y + dy);
                for (int c = 0; c < 4; ++c)
                    s[std::size_t(c)] += w * v[std::size_t(c)];
                total += w;
            }
        for (double& c : s)
            c /= total;
        return s;
    };
    checkScene(n.get(), "depth_defocus", {{2, 3}, {10, 50}, {45, 20}, {80, 30}, {94, 62}}, want);
}

TEST_F(VxNbNodeGoldenGL, SoftSeamThroughTheGradientMix)
{
    // Two images meeting along the line 0.6·x + 0.8·y − 40 = 0: a cool
    // ramp (input 1) on the negative side, a warm one (input 0) on the
    // positive side, where the ramp coordinate falls to its minimum; joined by
    // the erfc edge texture over 1.7 pixels times 6.
    Pixels a, b;
    a.rect = b.rect = kPicture;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            a.v.push_back(NBVec4f{0.9f, 0.3f + 0.5f * x / kW, 0.1f, 1});
            b.v.push_back(NBVec4f{0.1f, 0.4f, 0.5f + 0.4f * y / kH, 1});
        }
    NBRef<VxNbGradientMix> n = NBMakeRef<VxNbGradientMix>();
    n->SetInput(0, sourceOf(a));
    n->SetInput(1, sourceOf(b));
    n->SetInput(2, VxEdgeTexture::getNimbrelNode(nullptr, VxEdgeTexture::erfc_filter));
    const int R = VxEdgeTexture::getDefaultResolution();
    const double line[4] = {0.6 / 6, 0.8 / 6, 0, -40.0 / 6}; // a seam six times as wide
    const double w = 1.7, o = R - 1.002;
    n->SetParameter(0, float(-line[0] * o / w), float(-line[1] * o / w), 0, float(o * (0.5 - line[3] / w) + 0.501));
    n->SetParameter(1, 0.501f, R - 0.501f, 0, 0);
    n->SetFilter(1);
    // Independent check: far on either side the image of that side; on the
    // line the ramp's middle, erfc's 0.5, so the mean of the two.
    auto want = [&](int x, int y) -> std::array<double, 4> {
        const double s = 0.6 * (x + 0.5) + 0.8 * (y + 0.5) - 40;
        const NBVec4f& va = a.at(x, y);
        const NBVec4f& vb = b.at(x, y);
        const double f = s < -20 ? 1.0 : s > 20 ? 0.0 : 0.5; // the weight of the cool image
        return {va.x + f * (vb.x - va.x), va.y + f * (vb.y - va.y), va.z + f * (vb.z - va.z), 1};
    };
    // (40, 20): 0.6·40.5 + 0.8·20.5 − 40 = 0.7, near enough the line that
    // the ramp reads within 0.01 of its middle.
    checkScene(n.get(), "gradient_mix_seam", {{2, 2}, {90, 60}, {5, 10}, {80, 55}}, want);
    const NBVec4f mid = renderPixelsCPU(n.get(), kPicture).at(15, 38);
    // 0.6·15.5 + 0.8·38.5 − 40 = 0.1: a tenth of a pixel from the line.
    EXPECT_NEAR(mid.x, 0.5 * (a.at(15, 38).x + b.at(15, 38).x), 0.02);
}

TEST_F(VxNbNodeGoldenGL, ShadowOverAWhiteLayer)
{
    // A disc of radius 14 casts a shadow through depth compare (the disc's
    // alpha where the receiver lies behind its plane: everywhere here),
    // blurred by a planar depth Gaussian, applied to white light.
    Pixels disc;
    disc.rect = NBRectMake4i(-16, -16, kW + 16, kH + 16);
    for (int y = disc.rect.y0; y < disc.rect.y1; ++y)
        for (int x = disc.rect.x0; x < disc.rect.x1; ++x) {
            const double d = std::hypot(x + 0.5 - 40, y + 0.5 - 30);
            const float a = float(std::clamp(14.5 - d, 0.0, 1.0));
            disc.v.push_back(NBVec4f{a, a, a, a});
        }
    NBRef<VxNbDepthCompareProgram> compare = NBMakeRef<VxNbDepthCompareProgram>();
    compare->SetInput(0, sourceOf(disc));
    compare->SetParameter(0, 1, 0, 0, 0);
    compare->SetParameter(1, 0, 1, 0, 0);
    compare->SetParameter(3, 0, 0, 5, 1); // the receiver 5 behind the caster
    compare->SetParameter(4, 1, 0, 0, 0);
    compare->SetParameter(5, 0, 1, 0, 0);
    compare->SetParameter(6, 0, 0, -1, 0);
    compare->SetParameter(7, 0, 0, -20, 1);
    compare->SetParameter(8, 0, 0, -20, 1);
    NBRef<VxNbDepthGaussianPlanar> blur = NBMakeRef<VxNbDepthGaussianPlanar>();
    blur->SetInput(0, compare);
    const float taps[8][2] = {{-3, 0}, {3, 0}, {0, -3}, {0, 3}, {-2, -2}, {2, 2}, {-2, 2}, {2, -2}};
    for (int k = 0; k < 8; ++k)
        blur->SetParameter(k, taps[k][0], taps[k][1], 0, 0);
    blur->SetParameter(8, 0, 0, 24, 0); // blur = 24 at every depth: radius 1
    blur->SetParameter(12, 0, 0, 10, 1);
    blur->SetParameter(13, 10, 1000, 0, 0);
    blur->SetFilter(1);
    NBRef<VxNbShadowSoft> soft =
        NBMakeRef<VxNbShadowSoft>(NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1)), blur, KWWorkingColorVector(0, 0, 0.2f, 1), false);
    // Independent check: white far from the disc; inside it, the shadow
    // colour scaled by the light's intensity 1: (0, 0, 0.2).
    auto want = [&](int x, int y) -> std::array<double, 4> {
        const double d = std::hypot(x + 0.5 - 40, y + 0.5 - 30);
        if (d < 8)
            return {0, 0, 0.2, 1};
        return {1, 1, 1, 1};
    };
    checkScene(soft.get(), "shadow_soft", {{40, 30}, {35, 27}, {2, 2}, {90, 60}, {70, 30}}, want);
}

} // namespace vxnbnodegolden_test
