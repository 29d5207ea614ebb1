#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageSource.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <typeset/TSGlyphRaster.h>

#include <cstdint>
#include <memory>

class QVGradient1D;
class TXTextLayout;
class TXTextObject;
class TSFontData;

/// One attribute (0 face, 1 outline, 2 glow, 3 drop shadow) of one glyph as
/// a source of the renderer's scene (the face-camera objects of a text
/// layer). It takes the whole pixel transform and draws the attribute
/// through its layer's node builders (`TXTextLayout::buildNBNodeForFace`
/// and the others) under it, so its images come from the layer's image
/// cache and the standard glyph source like every other glyph's.
///
/// `drawFromOutline` is the same attribute rasterised straight from the
/// face's outline under the agent's pixel transform (its colour bitmap for
/// colour glyphs), without the layer's builders: what a glyph without its
/// layer draws, and an independent reference of the builders' pictures.
class TX_EXPORT TXCachedGlyphRender : public VxImageSource {
public:
    TXCachedGlyphRender(TXTextLayout* layout, std::shared_ptr<TXTextObject> textObject, const QVRenderParams& params,
                        unsigned attribute);
    ~TXCachedGlyphRender() override;

    KWPtr<VxImageSource> clone() const override;
    /// The glyph's typographic bounds; always true.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    bool filteredEdges() override { return true; }
    using VxImageSource::filteredEdges;
    /// 0 when the render parameters fix the scale, else 6.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The attribute through the layer's node builder (under the layer's
    /// lock) with the glyph's four-corner matrix, no glyph transform (the
    /// agent's pixel transform holds it) and no record; without a layer
    /// drawFromOutline.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// The attribute rasterised from the face's outline under the agent's
    /// pixel transform (see the class comment).
    NBRef<NBNode> drawFromOutline(VxAgent& agent);
    /// 0: the glyph images live in the glyph cache, outside the renderer's
    /// estimate.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    /// Whether the attribute of the glyph can be drawn for these parameters
    /// (a style and an attribute of 0 to 3).
    static bool canDraw(const TXTextObject& glyph, const QVRenderParams& params, unsigned attribute);

    /// What one attribute of a glyph draws with: the face's data, the
    /// glyph, the size, the stroke width (0: filled), the premultiplied
    /// colour in the working colour space and whether the glyph carries its
    /// own colours.
    struct Appearance {
        std::shared_ptr<TSFontData> font;
        std::uint16_t glyph = 0;
        double size = 0.0;
        double strokeWidth = 0.0;
        float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        bool ownColors = false;
        /// A gradient fill: the gradient and where it runs in the glyph's
        /// space (the colour is then white).
        std::shared_ptr<QVGradient1D> gradient;
        KWVector2<double> gradientStart{0.0, 0.0};
        KWVector2<double> gradientEnd{0.0, 0.0};
        /// Where the glow or the drop shadow stands in the glyph's space
        /// (scaled about the pivot, moved by the offset); the identity for
        /// the face and the outline.
        KWMatrix44Tmpl<double> placement;
        /// The style's blur amounts (0: sharp).
        double blurX = 0.0;
        double blurY = 0.0;
        /// A glow: white coverage, blurred, then coloured by the glow mix
        /// at strength 1 + 0.1 × radius.
        bool glow = false;
        double glowRadius = 0.0;
        /// A texture fill: white coverage that cuts the style's texture out
        /// (`TXTextLayout::makeTextureDecal`).
        bool texture = false;
    };
    /// The blur radius in pixels (the Gaussian's standard deviation) of a
    /// style's blur amount at a pixel scale of 1: 575 × (amount / 1675)^0.65.
    static double blurRadiusOf(double amount);
    /// The appearance at the parameters' time; false when the glyph has no
    /// face or no style.
    static bool getAppearance(const TXTextObject& glyph, const QVRenderParams& params, unsigned attribute,
                              Appearance& out);

    /// The premultiplied floating-point node of a rasterised glyph in the
    /// given colour (a colour glyph in its own colours, from sRGB into the
    /// working space), placed at its pixel rectangle; an empty reference
    /// for an empty image; moved by whole pixels.
    static NBRef<NBNode> makeGlyphNode(const TSGlyphImage& image, const float rgba[4], bool ownColors,
                                       const KWColorSpaceHandle& working, int moveX = 0, int moveY = 0);

    TXTextLayout* layout = nullptr;
    std::shared_ptr<TXTextObject> textObject;
    QVRenderParams params;
    unsigned attribute = 0;
    /// Handed to the outline builder, which sets it when it drew the
    /// outline through the outline filter; a flag of the render's own, false
    /// until a pull sets it.
    bool outlineDrawn = false;
};
