#include <Letterloom/TXGlowFilter.h>

#include <Letterloom/Nodes/NbcTXGlowMix.h>

TXGlowFilter::TXGlowFilter(const std::shared_ptr<TXTextObject>& object, const QVRenderParams& p)
    : VxCachedGaussianBlur(object, p)
{
}

TXGlowFilter::~TXGlowFilter() = default;

KWPtr<VxImageSource> TXGlowFilter::clone() const
{
    auto* copy = new TXGlowFilter(textObject, params);
    KWPtr<VxImageSource> result(copy);
    copy->copyBlurFrom(*this);
    copy->glowRadius = glowRadius;
    copy->glowColor = glowColor;
    return result;
}

NBRef<NBNode> TXGlowFilter::getNimbrel(VxAgent& agent)
{
    NBRef<NBNode> blur = VxCachedGaussianBlur::getNimbrel(agent);
    if (!blur)
        return blur;
    // The strength in every lane: the mix clamps each channel's coverage
    // alike (a strength in the first lane alone would leave the others,
    // and so the whole glow, at zero).
    const float strength = static_cast<float>(1.0 + 0.1 * glowRadius);
    NBRef<NBNode> mix(new NbcTXGlowMix());
    mix->SetParameter(0, strength, strength, strength, strength);
    mix->SetParameter(1, glowColor.red(), glowColor.green(), glowColor.blue(), 1.0f);
    mix->SetInput(0, blur);
    return mix;
}
