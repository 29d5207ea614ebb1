#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxDofInfo.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/core/NBRef.h>

#include <cmath>
#include <utility>
#include <vector>

/// A lens defocus of one image (input 0) lying on a plane: every output
/// pixel averages the input over a disk whose radius grows with the pixel's
/// depth outside the sharp range, the depth coming from the screen-to-eye
/// matrix (the distance from the eye, or |z| in depth mode 1). With the
/// ignore-depth switch the blur has one fixed radius and an aperture shape
/// instead: a disk stretched by the aspect ratio from 20 sides on, else a
/// polygon of that many sides turned by the angle offset.
///
/// Program parameters: 0 (near edge, far edge, aperture, far plane); 1 the
/// extent (largest depth, largest radius), written by `GetDOD`; 2–5 the
/// columns of the screen-to-eye matrix; 6 the aspect ratio; 7 (2π / sides);
/// 8 (angle offset). Input 0 is read at computed positions (placement in
/// program slot 9), filtered linearly.
///
/// On GL one of eight programs runs (distance or z disk, fixed disk or
/// polygon, each reading texels directly or through its own bilinear
/// reads); on the processor a summed-area table of the tile's input gives
/// each disk row in four look-ups.
///
/// The weight of an input pixel at squared distance q from the output pixel
/// is 1 − clamp((q − (ρ − ½)²) / ((ρ + ½)² − (ρ − ½)²), 0, 1) (the first term
/// taken as 0 below ρ = ½), ρ the pixel's radius: it fades over the last
/// pixel of the radius. Up to 24 pixels of radius both paths read every
/// pixel of the disk; beyond, the programs read a 49 × 49 grid of it.
class VX_EXPORT VxDepthDefocus : public NBGeneratedNode {
public:
    VxDepthDefocus();
    ~VxDepthDefocus() override;
    const char* GetClassName() const override { return "VxDepthDefocus"; }

    static NBRef<VxDepthDefocus> buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                            const KWMatrix44Tmpl<double>& screenToEye);

    void SetParams(const VxDofInfo& info);
    void SetScreenToEyeTransform(const KWMatrix44Tmpl<double>& m);
    void SetIgnoreDepth(bool ignore) { _ignoreDepth = ignore; }
    void SetStaticRadius(float radius) { _staticRadius = radius; }
    void SetAspectRatio(float x, float y);
    void SetAngleOffset(float radians);
    void SetNumberOfSides(int sides);

    const VxDofInfo& dofInfo() const { return _info; }
    bool ignoreDepth() const { return _ignoreDepth; }
    int numberOfSides() const { return _sides; }
    /// The name of the program `GetProgram` answers for a GLSL renderer.
    const char* ProgramName() const;

    const char* GetGLSLText() const override;
    int BindTexture(NBHandler* handler, int unit) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    int RenderTile(NBTile* tile) override;

    /// The blur radius ρ of the output pixel centred at (x, y).
    float Radius(float x, float y) const;

    /// An edge of the aperture polygon, from (x0, y0) to (x1, y1).
    struct LineSegment {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    /// One row of the aperture's span table: the whole pixels strictly
    /// between `left` and `right`, and those two pixels at their weights.
    struct ApertureSpan {
        bool empty = true;
        int left = 0, right = 0;
        float leftWeight = 0, rightWeight = 0;
    };
    /// The edges of the aperture polygon of radius R: the vertices
    /// (R ax cos(θ + i 2π/n), R ay sin(θ + i 2π/n)) joined in order, then the
    /// last back to the first. None below two sides.
    static std::vector<LineSegment> apertureEdges(int R, int sides, float angle, float ax, float ay);
    /// The span of the edges on the row at offset dy: the edges are walked in
    /// order for the points where they cross the row (a level edge on the row
    /// gives both its ends and ends the walk; the walk stops at the second
    /// crossing). One crossing alone stands for the first point of its edge.
    static ApertureSpan apertureSpan(const std::vector<LineSegment>& edges, int dy);

    /// (n − a) k clamped to [0, 1]: the rim fade of the programs' weights.
    static float straightstep(float a, float k, float n)
    {
        const float t = (n - a) * k;
        return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    /// The bilinear read of the programs that do not rely on the texture's
    /// own filtering: with p0 = floor(pos − ½) + ½, p1 = p0 + 1 and
    /// f = fract(pos − ½), the texels at p0 and (p1.x, p0.y) mixed by f.x,
    /// those at (p0.x, p1.y) and p1 likewise, the two mixed by f.y. `texel`
    /// reads the texel whose centre is at the point it is given.
    template <class Texel>
    static NBVec4f sampleBilinear(Texel&& texel, float px, float py);

    /// The weighted disk average of `sat_disk`: around pixel (x, y) of an
    /// image held as `pixel(i, j)` and whose row sums come from
    /// `rowSum(j, i0, i1)` (pixels i0 … i1 of row j), over a disk of whole
    /// radius R ≥ 1 with the weights fading from r2min to r2max. `rows`, if
    /// given, receives the (v, half-width) pairs the disk is made of.
    template <class Pixel, class RowSum>
    static NBVec4f satDisk(int x, int y, int R, float r2min, float r2max, Pixel&& pixel, RowSum&& rowSum,
                           std::vector<std::pair<int, int>>* rows = nullptr);

    /// The disk of `satDisk` as steps that do not depend on the pixel:
    /// `rim(dx, v, w)` adds w times the two pixels (±dx, v); `centre(v, w)`
    /// adds w times pixel (0, v); `span(v, h)` adds the whole pixels −h … h
    /// of row v; each adds its weight to the total.
    template <class Rim, class Centre, class Span>
    static void planDisk(int R, float r2min, float r2max, Rim&& rim, Centre&& centre, Span&& span,
                         std::vector<std::pair<int, int>>* rows = nullptr);

private:
    VxDofInfo _info;
    KWMatrix44Tmpl<double> _screenToEye;
    bool _ignoreDepth = false;
    float _staticRadius = 1.0f;
    float _aspect[2] = {1.0f, 1.0f};
    float _angle = 0.0f;
    int _sides = 3;
};

template <class Rim, class Centre, class Span>
void VxDepthDefocus::planDisk(int R, float r2min, float r2max, Rim&& rim, Centre&& centre, Span&& span,
                              std::vector<std::pair<int, int>>* rows)
{
    const float span2 = r2max - r2min;
    auto weight = [&](int dx, int v) {
        const float q = static_cast<float>(dx * dx + v * v);
        const float t = span2 > 0.0f ? (q - r2min) / span2 : (q > r2min ? 1.0f : 0.0f);
        return 1.0f - std::min(std::max(t, 0.0f), 1.0f);
    };
    auto addRow = [&](int v, int h) {
        if (rows)
            rows->emplace_back(v, h);
        int left = h;
        if (weight(h, v) < 1.0f) {
            for (int dx = h; dx >= 1; --dx) {
                rim(dx, v, weight(dx, v));
                left = dx - 1;
                if (dx == 1 || weight(dx - 1, v) >= 1.0f)
                    break;
            }
        }
        if (left > 0)
            span(v, left);
        else
            centre(v, weight(0, v));
    };
    addRow(0, R);
    if (R <= 1)
        return;
    int X = R, Y = 0, S = 1 - R, V = -2 * R, A = 1;
    bool first = true;
    int prevX = 0, prevY = 0;
    while (X > Y) {
        const bool stepX = S >= 0;
        if (stepX)
            --X;
        ++Y;
        if ((first || stepX) && X > 0 && (first || X != prevY)) {
            addRow(X, Y);
            addRow(-X, Y);
        }
        if (Y != X && (first || Y != prevX)) {
            addRow(Y, X);
            addRow(-Y, X);
        }
        A += 2;
        if (!stepX) {
            S += A;
        } else {
            S += V + 2 + A;
            V += 2;
        }
        prevX = X;
        prevY = Y;
        first = false;
    }
}

template <class Texel>
NBVec4f VxDepthDefocus::sampleBilinear(Texel&& texel, float px, float py)
{
    const float ax = px - 0.5f, ay = py - 0.5f;
    const float x0 = std::floor(ax) + 0.5f, y0 = std::floor(ay) + 0.5f;
    const float x1 = x0 + 1.0f, y1 = y0 + 1.0f;
    const float fx = ax - std::floor(ax), fy = ay - std::floor(ay);
    auto mix = [](const NBVec4f& a, const NBVec4f& b, float f) {
        const float g = 1.0f - f;
        return NBVec4f{a.x * g + b.x * f, a.y * g + b.y * f, a.z * g + b.z * f, a.w * g + b.w * f};
    };
    const NBVec4f top = mix(texel(x0, y0), texel(x1, y0), fx);
    const NBVec4f bottom = mix(texel(x0, y1), texel(x1, y1), fx);
    return mix(top, bottom, fy);
}

template <class Pixel, class RowSum>
NBVec4f VxDepthDefocus::satDisk(int x, int y, int R, float r2min, float r2max, Pixel&& pixel, RowSum&& rowSum,
                                std::vector<std::pair<int, int>>* rows)
{
    double sum[4] = {0, 0, 0, 0};
    double total = 0;
    planDisk(
        R, r2min, r2max,
        [&](int dx, int v, float w) {
            const NBVec4f a = pixel(x - dx, y + v);
            const NBVec4f b = pixel(x + dx, y + v);
            sum[0] += w * (double(a.x) + b.x);
            sum[1] += w * (double(a.y) + b.y);
            sum[2] += w * (double(a.z) + b.z);
            sum[3] += w * (double(a.w) + b.w);
            total += 2.0 * w;
        },
        [&](int v, float w) {
            const NBVec4f c = pixel(x, y + v);
            sum[0] += w * double(c.x);
            sum[1] += w * double(c.y);
            sum[2] += w * double(c.z);
            sum[3] += w * double(c.w);
            total += w;
        },
        [&](int v, int h) {
            const double* s = rowSum(y + v, x - h, x + h);
            for (int c = 0; c < 4; ++c)
                sum[c] += s[c];
            total += 2 * h + 1;
        },
        rows);
    if (total == 0)
        total = 1;
    return NBVec4f{static_cast<float>(sum[0] / total), static_cast<float>(sum[1] / total),
                   static_cast<float>(sum[2] / total), static_cast<float>(sum[3] / total)};
}
