/*
 * Rasterises a polygonal aperture into weighted taps and spreads them over a chain of nodes of up
 * to 23 taps each. buildDefocusGraph gives every pass the same source on input 0 and the pass
 * before it on input 1, so the node it returns stands for the whole sum. Weights are normalised
 * over the entire kernel, not within a pass, so no pass is a finished image on its own except in a
 * chain of one. The region queries rely on the info and first-pass flag stored on each node while
 * the chain is built.
 */
#include <Vantrix/VxDepthDefocusMP.h>

#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBPage.h>
#include <nimbrel/gl/NBGLRenderer.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDefocusTwoPi = 6.283185307179586;
constexpr int kDefocusTapsPerPass = 23;
} // namespace

VxDepthDefocusMP::VxDepthDefocusMP() = default;
VxDepthDefocusMP::~VxDepthDefocusMP() = default;

// A NaN fails the comparison and comes back as NaN, so callers must reject it first, as
// buildDefocusGraph does.
float VxDepthDefocusMP::kernelRadius(float aperture)
{
    return aperture < 1.0f ? 1.0f : std::min(aperture, 32.0f);
}

float VxDepthDefocusMP::outlineSides(float sides)
{
    // The negated test also catches NaN, which a plain "sides <= 0" would let through.
    if (!(sides > 0.0f))
        return 100.0f;
    return std::min(sides, 1000.0f);
}

VxDepthDefocusMP::Kernel VxDepthDefocusMP::makeKernel(float aperture, float sides)
{
    Kernel k;
    const double R = kernelRadius(aperture);
    k.radius = static_cast<float>(R);
    // Sub-rows are eighths of a pixel, and the outline fills only the middle half of them. With R
    // = 2 there are n = 64 rows, the centre is row 32 and the outline reaches s = 16 rows to
    // either side.
    const int n = static_cast<int>(32.0 * R);
    const int o = static_cast<int>(16.0 * R);
    const double s = 8.0 * R;
    std::vector<double> L(static_cast<size_t>(n), 0.0), Rt(static_cast<size_t>(n), 0.0);
    // Rounds to the nearest sub-row; the tiny bias keeps a half that came out slightly low from
    // dropping to the row below.
    auto row = [&](double y) { return static_cast<int>(std::floor(y + 0.5 + 1e-7)) + o; };
    auto inside = [&](int r) { return r >= 0 && r < n; };

    // The outline, one edge at a time, into the left and right ends of each
    // sub-row.
    const double step = kDefocusTwoPi / outlineSides(sides);
    double theta = 0.0;
    double next = 0.0;
    do {
        next = theta + step;
        const double theta2 = next < kDefocusTwoPi ? next : next - kDefocusTwoPi;
        const double x0 = s * std::cos(theta), y0 = s * std::sin(theta);
        const double x1 = s * std::cos(theta2), y1 = s * std::sin(theta2);
        const int r0 = row(y0), r1 = row(y1);
        // A flat edge writes its start to both ends of the row. A following edge that leaves this
        // row then overwrites the end on its own side, which gives the row its width.
        if (r0 == r1) {
            if (inside(r0))
                L[static_cast<size_t>(r0)] = Rt[static_cast<size_t>(r0)] = x0;
        } else {
            // The angle grows from 0, so rising edges lie on the right of the outline and falling
            // ones on the left.
            std::vector<double>& side = y1 > y0 ? Rt : L;
            const int dir = r1 > r0 ? 1 : -1;
            // The end row is left out because the next edge starts there. From r0 = 32 to r1 = 36,
            // row 33 has t = 0.75 and so takes three quarters of x0 and one quarter of x1.
            for (int r = r0; r != r1; r += dir) {
                const double t = double(r1 - r) / double(r1 - r0);
                if (inside(r))
                    side[static_cast<size_t>(r)] = t * x0 + (1.0 - t) * x1;
            }
        }
        theta = next;
    } while (next < kDefocusTwoPi);

    // Coverage: eight sub-rows make a pixel row, eight sub-pixels a column.
    const int W = static_cast<int>(2.0 * R + 1.0);
    std::vector<int> count(static_cast<size_t>(W));
    for (int base = 0; base < n; base += 8) {
        std::fill(count.begin(), count.end(), 0);
        for (int sub = base; sub < std::min(base + 8, n); ++sub) {
            const int from = static_cast<int>(std::floor(L[static_cast<size_t>(sub)]));
            // The right end is exclusive: ends 0 and 8 cover sub-pixels 0 to 7. Rows the outline
            // never reached hold 0 at both ends, giving from = 0 and to = -1, so they count
            // nothing.
            const int to = static_cast<int>(std::ceil(Rt[static_cast<size_t>(sub)])) - 1;
            for (int x = from; x <= to; ++x) {
                // With R = 2, sub-pixel -16 falls in column 0 and sub-pixel 15 in column 3; a
                // tap's count can reach 8 x 8 = 64.
                const int c = static_cast<int>(std::floor(x * 0.125 + R));
                if (c >= 0 && c < W)
                    ++count[static_cast<size_t>(c)];
            }
        }
        const float y = static_cast<float>(std::trunc(double(base - o) / 8.0));
        for (int c = 0; c < W; ++c)
            if (count[static_cast<size_t>(c)] > 0)
                k.taps.push_back({static_cast<float>(c - R), y, static_cast<float>(count[static_cast<size_t>(c)])});
    }
    return k;
}

NBRef<NBNode> VxDepthDefocusMP::buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                           const KWMatrix44Tmpl<double>& screenToEye)
{
    return buildDefocusGraph(input, NBRef<NBNode>(), info, screenToEye);
}

NBRef<NBNode> VxDepthDefocusMP::buildDefocusGraph(const NBRef<NBNode>& input, const NBRef<NBNode>& depth,
                                                  const VxDofInfo& info, const KWMatrix44Tmpl<double>& screenToEye)
{
    // An aperture or focus that is not a number would make the radius, and
    // every region grown by it, meaningless: such a layer stays sharp.
    if (!input || !std::isfinite(info.aperture) || !std::isfinite(info.focalDistanceNear) ||
        !std::isfinite(info.focalDistance))
        return input;
    const Kernel k = makeKernel(info.aperture, info.filterSides);
    if (k.taps.empty())
        return input;
    double total = 0.0;
    for (const Tap& t : k.taps)
        total += t.weight;

    NBRef<NBNode> previous = input;
    // Rounds up: 50 taps need (50 + 22) / 23 = 3 passes, the last with 4 real taps.
    const size_t passes = (k.taps.size() + kDefocusTapsPerPass - 1) / kDefocusTapsPerPass;
    for (size_t p = 0; p < passes; ++p) {
        NBRef<VxDepthDefocusMP> pass = NBMakeRef<VxDepthDefocusMP>();
        pass->SetInput(0, input);
        pass->SetInput(1, previous);
        if (depth)
            pass->SetInput(2, depth);
        pass->_firstPass = p == 0;
        // The first pass has no earlier sum, so its input 1 is just the source and its blend is 0;
        // later passes use 1.
        const float blend = p == 0 ? 0.0f : 1.0f;
        pass->SetParameter(23, blend, blend, blend, blend);
        float xs[7] = {0, 0, 0, 0, 0, 0, 0}, ys[7] = {0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < kDefocusTapsPerPass; ++i) {
            const size_t index = p * kDefocusTapsPerPass + static_cast<size_t>(i);
            // Slots past the last tap keep weight 0, so all 23 tap parameters are set in every
            // pass.
            Tap t{0.0f, 0.0f, 0.0f};
            if (index < k.taps.size()) {
                t = k.taps[index];
                t.weight = static_cast<float>(t.weight / total);
            }
            // Taps take parameters 0 to 22, ahead of the blend at 23, the focus values at 24 and
            // the matrix at 25 to 28; a larger tap count per pass would collide with these.
            pass->SetParameter(i, t.x, t.y, 0.0f, t.weight);
            if (i < 7) {
                xs[i] = t.x;
                ys[i] = t.y;
            }
        }
        pass->SetDOFParams(info, k.radius);
        pass->SetScreenToEyeTransform(screenToEye);
        pass->SetOffsets(xs, ys);
        previous = pass;
    }
    return previous;
}

void VxDepthDefocusMP::SetDOFParams(const VxDofInfo& info, float radius)
{
    SetParameter(24, info.focalDistanceNear, info.focalDistanceFar, info.aperture, radius);
    _info = info;
    _radius = radius;
}

void VxDepthDefocusMP::SetScreenToEyeTransform(const KWMatrix44Tmpl<double>& m)
{
    _screenToEye = m;
    // Parameter 25 + k gathers entry k of all four m[i], so the matrix goes out transposed
    // relative to its indexing.
    for (int k = 0; k < 4; ++k)
        SetParameter(25 + k, static_cast<float>(m[0][k]), static_cast<float>(m[1][k]), static_cast<float>(m[2][k]),
                     static_cast<float>(m[3][k]));
}

void VxDepthDefocusMP::SetOffsets(const float* xs, const float* ys)
{
    std::copy(xs, xs + 7, _xs);
    std::copy(ys, ys + 7, _ys);
}

NBRect VxDepthDefocusMP::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input == 1)
        return rect;
    if (input != 0)
        return NBRectNull();
    // Later passes need no growth on input 0, because the domain coming through input 1 was
    // already widened by the first pass. There an aperture of 2.3 grows the rectangle by 3 pixels.
    if (!_firstPass)
        return rect;
    const int g = static_cast<int>(std::ceil(_info.aperture));
    return NBRectGrow(rect, NBRect{-g, -g, g, g});
}

NBRect VxDepthDefocusMP::GetROI(NBRenderer*, int input, NBRect rect)
{
    if (input == 1)
        return rect;
    if (input != 0)
        return NBRectNull();
    // Unlike the domain, this grows in every pass, since each one samples the source around the
    // pixel. The previous sum is needed only at the pixel itself.
    const int g = static_cast<int>(std::ceil(_info.aperture));
    return NBRectGrow(rect, NBRect{-g, -g, g, g});
}

int VxDepthDefocusMP::RenderPage(NBPage* page)
{
    if (!page || !page->target)
        return -1;
    const NBFormat f = page->target->format;
    if (f == kNBFormatRGBAHalf || f == kNBFormatRGBAFloat || f == kNBFormatARGBFloat)
        return -1; // drawn as usual, with the node's program
    return NBGLRenderer::DrawPageInFormat(*this, page, kNBFormatRGBAFloat);
}
