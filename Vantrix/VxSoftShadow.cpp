/*
 * Builds the nodes for one shadow map entirely in the constructor: a grown crop feeds a transform,
 * whose output feeds the depth comparison. A separate penumbra node is made only for positive,
 * non-uniform softness. The crop's margin comes from readMargin, which clamps softness by the same
 * rule as the constructor.
 */
#include <Vantrix/VxSoftShadow.h>

#include <Vantrix/VxNbDepthCompare.h>
#include <Vantrix/VxNbShadowPCSS.h>
#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWVector2.h>

#include <nimbrel/nodes/NBCrop.h>

#include <cmath>

double VxSoftShadow::clampSoftness(double softness)
{
    // The finite test catches NaN, which would pass both comparisons; infinity gives 0, not the
    // upper limit.
    if (!std::isfinite(softness) || softness < 0)
        return 0;
    return softness > 99500 ? 99500 : softness;
}

VxSoftShadow::VxSoftShadow(const NBRef<NBNode>& map, bool uniformSoftness, double softness, bool directional,
                           const KWMatrix44Tmpl<double>& a, const KWMatrix44Tmpl<double>& b,
                           const KWMatrix44Tmpl<double>& c, const KWRect<double>& rect, bool filterFlag)
{
    const int grow = readMargin(uniformSoftness, softness);
    softness = clampSoftness(softness);
    const int x = static_cast<int>(rect.x);
    const int y = static_cast<int>(rect.y);
    int x0 = x, y0 = y, x1 = x + static_cast<int>(rect.width), y1 = y + static_cast<int>(rect.height);
    x0 -= grow;
    y0 -= grow;
    x1 += grow;
    y1 += grow;
    NBRef<NBNode> crop(new NBCrop(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                                  static_cast<float>(y1)));
    crop->SetInput(0, map);

    KWMatrix44Tmpl<double> t;
    // Without an inverse, both shadow and pcss stay null.
    if (!t.planarInverseZ(c, 0.0))
        return;
    // Scales the bottom row to unit length; a common factor leaves the projected points unchanged.
    // A tiny norm is left alone.
    const double w = std::sqrt(t[3][0] * t[3][0] + t[3][1] * t[3][1] + t[3][2] * t[3][2] + t[3][3] * t[3][3]);
    if (w > 0.001)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                t[i][j] /= w;
    const NBRef<NBNode> warped =
        VxNimbrel::createTransformNode(t, crop, filterFlag, filterFlag, KWVector2<float>(1, 1), false);
    shadow = NBRef<NBNode>(new VxNbDepthCompare(warped, directional, b, a));
    if (softness > 0 && !uniformSoftness)
        pcss = NBRef<NBNode>(new VxNbShadowPCSS(softness, directional, b, a));
}

VxSoftShadow::~VxSoftShadow() = default;

int VxSoftShadow::readMargin(bool uniformSoftness, double softness)
{
    softness = clampSoftness(softness);
    int grow = 10;
    // Softness 40 gives 10 + 20 = 30 pixels, or 10 when uniform; fractions are truncated.
    if (softness != 0 && !uniformSoftness)
        grow += static_cast<int>(softness / 2);
    return grow;
}
