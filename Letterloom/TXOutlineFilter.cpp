/*
 * Builds the render nodes that turn a glyph's image into its outline band. The agent renders the
 * input, two min/max nodes widen and narrow it by the same radii, and a subtract node joins them.
 * fixPixelTransform settles the scale the glyph is drawn at, and getNimbrel sizes the radii to
 * match that scale.
 */
#include <Letterloom/TXOutlineFilter.h>

#include <Letterloom/TXTextObject.h>
#include <Letterloom/Nodes/NbcTXSubtract.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/nodes/NBMinMax.h>

#include <algorithm>

TXOutlineFilter::TXOutlineFilter(std::shared_ptr<TXTextObject> object, const QVRenderParams& params, bool& flag)
    : textObject(std::move(object)),
      renderParams(params),
      outlineColor(0.0f, 0.0f, 0.0f, 1.0f,
                   params.getWorkingColorSpace().isNull() ? KWColorSpaceCache::linearRec709()
                                                          : params.getWorkingColorSpace()),
      callerFlag(flag)
{
}

TXOutlineFilter::~TXOutlineFilter() = default;

KWPtr<VxImageSource> TXOutlineFilter::clone() const
{
    // The constructor takes only the glyph, parameters and flag, so the remaining state is copied
    // by hand; a new field that affects the drawing must be added here too.
    auto* copy = new TXOutlineFilter(textObject, renderParams, callerFlag);
    KWPtr<VxImageSource> result(copy);
    copy->cacheKey = cacheKey;
    copy->outlineWidth = outlineWidth;
    copy->outlineColor = outlineColor;
    copy->setInput(input.get());
    return result;
}

int TXOutlineFilter::pixelTransformSupport(const VxRenderParameters&)
{
    return 0;
}

void TXOutlineFilter::fixPixelTransform(VxAgent&, KWMatrix44Tmpl<double>* m, const VxRenderParameters&)
{
    if (!m || !textObject)
        return;
    const int quality = renderParams.getTextRenderQuality();
    double sx = 1.0, sy = 1.0;
    if (quality == 0 || quality == 2) {
        double sz = 1.0;
        textObject->getScale(renderParams, sx, sy, sz, true, true);
    } else if (quality == 6) {
        KWRect<int> rect;
        // The incoming matrix is an input here, so it must be read before it is overwritten below.
        textObject->getScaleAndHashForPixelTransform(renderParams, sx, sy, m, 1, rect);
    } else {
        return;
    }
    KWMatrix44Tmpl<double> scale;
    scale(0, 0) = sx;
    scale(1, 1) = sy;
    *m = scale;
}

uint64_t TXOutlineFilter::estimateRenderMemory(std::set<KWHash128>&)
{
    return 0;
}

void TXOutlineFilter::radiiFor(double width, double scale, double resolutionX, double resolutionY, float& rx,
                               float& ry)
{
    const double e = scale * width;
    // Width 3 at scale 2 and resolution 0.5 gives a radius of 3 pixels; width 0 still gives 1, so
    // the band never vanishes.
    rx = static_cast<float>(std::max(resolutionX * e, 1.0));
    ry = static_cast<float>(std::max(resolutionY * e, 1.0));
}

NBRef<NBNode> TXOutlineFilter::getNimbrel(VxAgent& agent)
{
    NBRef<NBNode> node = agent.getNimbrelInColorSpace(input.get(), renderParams.getWorkingColorSpace());
    double s = 1.0;
    if (renderParams.getTextRenderQuality() == 6 && textObject && agent.pixelTransform) {
        double sx = 1.0, sy = 1.0, sz = 1.0;
        textObject->getScale(renderParams, sx, sy, sz, true, true);
        // The ratio of the drawn scale to the glyph's own: a transform of 4 over a glyph scale of
        // 2 doubles the radii. A zero glyph scale keeps s at 1 and avoids the division.
        if (sx != 0.0)
            s = (*agent.pixelTransform)(0, 0) / sx;
    }
    if (!node)
        return node;
    float rx = 1.0f, ry = 1.0f;
    const KWVector2<double>& resolution = renderParams.getResolution();
    radiiFor(outlineWidth, s, resolution.x, resolution.y, rx, ry);
    NBRef<NBNode> grow(new NBMinMax());
    grow->SetParameter(0, 1.0f, 0.0f, 0.0f, 0.0f);
    grow->SetParameter(1, rx, ry, 0.0f, 0.0f);
    grow->SetInput(0, node);
    // Same input and radii as the grown image, with the first parameter 0 to take the minimum
    // instead of the maximum.
    NBRef<NBNode> shrink(new NBMinMax());
    shrink->SetParameter(0, 0.0f, 0.0f, 0.0f, 0.0f);
    shrink->SetParameter(1, rx, ry, 0.0f, 0.0f);
    shrink->SetInput(0, node);
    NBRef<NBNode> band(new NbcTXSubtract());
    band->SetInput(0, grow);
    band->SetInput(1, shrink);
    return band;
}
