#pragma once

#include <Letterloom/VxCachedGaussianBlur.h>

#include <kernwell/KWWorkingColorVector.h>

/// A glyph's glow: the blurred glyph coloured by `NbcTXGlowMix` at strength
/// 1 + 0.1 × `glowRadius` in `glowColor`.
class TX_EXPORT TXGlowFilter : public VxCachedGaussianBlur {
public:
    TXGlowFilter(const std::shared_ptr<TXTextObject>& textObject, const QVRenderParams& params);
    ~TXGlowFilter() override;

    /// The blur's copy plus the glow radius and colour.
    KWPtr<VxImageSource> clone() const override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;

    double glowRadius = 0.0;
    KWWorkingColorVector glowColor;
};
