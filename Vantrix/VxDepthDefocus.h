#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxDofInfo.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/core/NBRef.h>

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
