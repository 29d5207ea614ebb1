/*
 * Blurs a text glyph by turning its two blur amounts into pixel radii and wrapping the input's
 * node in a Gaussian blur node. fixPixelTransform first reduces the pixel transform to a pure
 * scale; at quality 6, getNimbrel then divides the agent's transform by the glyph's own scale to
 * see how much larger it is rendered. That ratio, the amounts and the resolution go through
 * radiusFor, and the radii also decide how far the input region grows.
 */
#include <Letterloom/VxCachedGaussianBlur.h>

#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/VxCachedImageFilter.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWMatrix33Tmpl.h>
#include <nimbrel/nodes/NBBlur.h>
#include <rasterine/RSInfo.h>

#include <algorithm>
#include <cmath>

namespace {

// The exponent of the text blur curve and its inverse, by which the scale
// factor enters so that the radius grows linearly with the pixel scale.
constexpr float kBlurPower = 0.65f;
// This is 1 / 0.65, so raising a scale ratio to it cancels the curve's exponent: a ratio of 2
// becomes about 2.9, and 2.9^0.65 is 2 again, which doubles the radius. Change both constants
// together.
constexpr double kInversePower = 1.5384615384615383;

} // namespace

VxCachedGaussianBlur::VxCachedGaussianBlur(std::shared_ptr<TXTextObject> object, const QVRenderParams& p)
    : textObject(std::move(object)), params(p)
{
}

VxCachedGaussianBlur::~VxCachedGaussianBlur() = default;

// Leaves out the text object and render parameters, which clone hands to the constructor instead.
void VxCachedGaussianBlur::copyBlurFrom(const VxCachedGaussianBlur& other)
{
    blurX = other.blurX;
    blurY = other.blurY;
    baseFlag = other.baseFlag;
    seedKey = other.seedKey;
    radiusX = other.radiusX;
    radiusY = other.radiusY;
    setInput(other.input.get());
}

KWPtr<VxImageSource> VxCachedGaussianBlur::clone() const
{
    auto* copy = new VxCachedGaussianBlur(textObject, params);
    KWPtr<VxImageSource> result(copy);
    copy->copyBlurFrom(*this);
    return result;
}

int VxCachedGaussianBlur::pixelTransformSupport(const VxRenderParameters&)
{
    return 1;
}

void VxCachedGaussianBlur::fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters&)
{
    if (!m || !textObject)
        return;
    const int quality = params.getTextRenderQuality();
    if (quality != 0 && quality != 2 && quality != 6)
        return;
    double sx = 1.0, sy = 1.0, sz = 1.0;
    textObject->getScale(params, sx, sy, sz, true, true);
    double c = 1.0;
    // One factor multiplies both axes, so the glyph keeps its proportions. With sx = 2, sy = 1 and
    // a rendered scale s of 4, c is max(4, 2) = 4 and the result is 8 by 4. A zero scale on either
    // axis leaves c at 1, avoiding a division by zero.
    if (quality == 6) {
        const KWRect<int>& roi = agent.getROI();
        const KWRect<double> clip(roi.x, roi.y, roi.width, roi.height);
        const KWMatrix33Tmpl<double> T = textObject->getRenderedGlyphTransform(params, *m, clip, blurX, blurY);
        const double s = std::max(T(1, 1), T(0, 0));
        if (sx != 0.0 && sy != 0.0)
            c = std::max(s / sy, s / sx);
    }
    KWMatrix44Tmpl<double> scale;
    scale(0, 0) = sx * c;
    scale(1, 1) = sy * c;
    *m = scale;
}

double VxCachedGaussianBlur::radiusLimit()
{
    const int side = RSInfo::getMaxTextureSize(0, 8);
    return side > 0 ? static_cast<double>(side) : TXTextStyle::kSizeMaximumWithoutContext;
}

double VxCachedGaussianBlur::radiusFor(double amount, double c, double resolution)
{
    // Written as a negation so that a NaN amount also gives 0.
    if (!(amount > 0.0))
        return 0.0;
    const float x = static_cast<float>(amount * c / 1675.0);
    const double radius = 575.0 * static_cast<double>(std::pow(x, kBlurPower)) * resolution;
    // Tested before the cap, because std::min with NaN as its first argument would return NaN. An
    // infinite radius passes this test and is cut to the limit.
    if (std::isnan(radius))
        return 0.0;
    return std::min(radius, radiusLimit());
}

NBRef<NBNode> VxCachedGaussianBlur::getNimbrel(VxAgent& agent)
{
    double cx = 1.0, cy = 1.0;
    if (params.getTextRenderQuality() == 6 && textObject && agent.pixelTransform) {
        double sx = 1.0, sy = 1.0, sz = 1.0;
        textObject->getScale(params, sx, sy, sz, true, true);
        const KWMatrix44Tmpl<double>& A = *agent.pixelTransform;
        // The absolute value keeps a mirrored glyph working: a negative base with a fractional
        // exponent would give NaN.
        if (sx != 0.0)
            cx = std::pow(std::abs(A(0, 0) / sx), kInversePower);
        if (sy != 0.0)
            cy = std::pow(std::abs(A(1, 1) / sy), kInversePower);
    }
    const KWVector2<double>& resolution = params.getResolution();
    radiusX = radiusFor(blurX, cx, resolution.x);
    radiusY = radiusFor(blurY, cy, resolution.y);
    // The blur reads pixels beyond its output, so the input region grows on both sides before the
    // input's node is requested. An extent of 6 turns a width of 100 into 112, starting 6 pixels
    // earlier.
    if (agent.haveROI()) {
        const KWRect<int>& roi = agent.getROI();
        const int ex = VxNimbrel::getBlurExtent(static_cast<float>(radiusX));
        const int ey = VxNimbrel::getBlurExtent(static_cast<float>(radiusY));
        agent.setInputROI(KWRect<int>(roi.x - ex, roi.y - ey, roi.width + 2 * ex, roi.height + 2 * ey));
    }
    NBRef<NBNode> in = agent.getNimbrelInColorSpace(input.get(), agent.getRequestedColorSpace());
    if (!in)
        return in;
    NBRef<NBNode> blur(new NBBlur(static_cast<float>(radiusX), static_cast<float>(radiusY)));
    blur->SetInput(0, in);
    return blur;
}

KWHash128 VxCachedGaussianBlur::getCacheHash(const KWMatrix44Tmpl<double>& pixelTransform,
                                             const KWRect<int>&) const
{
    // Nothing in the text framework seeds the key, so blurred glyphs are
    // not cached; a seeded blur is keyed as the cached filters are, without
    // changing its seed.
    return VxCachedImageFilter::keyForScale(seedKey, pixelTransform);
}
