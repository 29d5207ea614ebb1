#pragma once

#include <Letterloom/VxCachedImageFilter.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWColor.h>

#include <memory>

class TXTextObject;

/// A glyph's outline made from its image: the coverage grown by the
/// outline width (an `NBMinMax` maximum) less the coverage shrunk by it (a
/// minimum), through `NbcTXSubtract`, which leaves a band along every edge.
/// Both radii are at least one pixel and follow the render resolution.
class TX_EXPORT TXOutlineFilter : public VxCachedImageFilter {
public:
    TXOutlineFilter(std::shared_ptr<TXTextObject> textObject, const QVRenderParams& params, bool& callerFlag);
    ~TXOutlineFilter() override;

    /// The same glyph, parameters, flag reference, key, width, colour and
    /// input; `layoutFlag` is left false.
    KWPtr<VxImageSource> clone() const override;
    /// Empty when the input draws nothing.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// 0: drawn in its own scaled space; the agent applies the rest.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Quality 0 and 2: the glyph's scale; quality 6: the scale its image
    /// would be drawn at under the transform; else unchanged.
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    bool filteredEdges() override { return true; }
    using VxImageSource::filteredEdges;
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    /// The min/max radii in pixels for a width at a scale and resolution.
    static void radiiFor(double width, double scale, double resolutionX, double resolutionY, float& rx, float& ry);

    std::shared_ptr<TXTextObject> textObject;
    QVRenderParams renderParams;
    double outlineWidth = 0.0;
    /// Set and copied, not used by the drawing.
    KWColor outlineColor;
    bool layoutFlag = false;
    /// The creator's flag, handed on to clones; never read here.
    bool& callerFlag;
};
