#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxGaussianBlur.h>

#include <kernwell/KWHash128.h>

#include <memory>

class TXTextObject;

/// The blur of a glyph attribute: a Gaussian blur whose radius comes from
/// the style's blur amounts (`blurX`, `blurY`) through the text blur curve
/// 575 × (amount / 1675)^0.65 and the glyph's rendered scale, so a blurred
/// glyph looks the same at every render scale and text quality.
class TX_EXPORT VxCachedGaussianBlur : public VxGaussianBlur {
public:
    VxCachedGaussianBlur(std::shared_ptr<TXTextObject> textObject, const QVRenderParams& params);
    ~VxCachedGaussianBlur() override;

    /// The same glyph, parameters, amounts, flag, input and seed.
    KWPtr<VxImageSource> clone() const override;
    /// 1: scale only.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Quality 0 and 2: the glyph's own scale; quality 6: that scale grown
    /// uniformly to the scale the glyph is rendered at; else unchanged.
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    /// An `NBBlur` of the input at the radii `radiusFor` gives.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// The zero key while `seedKey` is zero (nothing sets it: no caching);
    /// else the seed plus the hash of the transform's x and y scale.
    KWHash128 getCacheHash(const KWMatrix44Tmpl<double>& pixelTransform, const KWRect<int>& rect) const;

    /// The text blur curve of one amount with a pixel-scale factor c and a
    /// resolution factor: 575 × ((amount × c) / 1675)^0.65 × resolution, the
    /// power taken in single precision; 0 for an amount that is not above 0.
    /// A radius is never larger than the largest texture side (amounts may
    /// be as large as any double: an infinite radius would give infinite
    /// blurred bounds).
    static double radiusFor(double amount, double c, double resolution);
    /// The largest radius: the GL layer's texture side, 16384 before any
    /// context was made.
    static double radiusLimit();

    void copyBlurFrom(const VxCachedGaussianBlur& other);

    double blurX = 0.0;
    double blurY = 0.0;
    /// Set on by the base's construction; the text layer's blur maker sets
    /// it off. Nothing here reads it.
    bool baseFlag = true;
    KWHash128 seedKey;
    std::shared_ptr<TXTextObject> textObject;
    QVRenderParams params;
};
