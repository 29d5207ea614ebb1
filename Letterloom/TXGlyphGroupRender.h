#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageSource.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <memory>
#include <vector>

class TXTextLayout;
class VxGeode;
class VxLightSet;
class TXTextObject;

/// One attribute of one glyph of a glyph group, with the glyph's transform
/// in the layer.
struct TX_EXPORT TXGlyphRender {
    unsigned attribute = 0;
    std::shared_ptr<TXTextObject> textObject;
    KWMatrix44Tmpl<double> transform;
};

/// The glyphs of one glyph plane as one source: each glyph's attribute is
/// built by the layer's node builders (its attribute source drawn at the
/// cache scale, from the layer's image cache when it is there) under the
/// agent's pixel transform, relative to the group's transform, times the
/// glyph's own, and the images are stacked in
/// one multi-layer blend (glows added, everything else over), in the order
/// the glyphs were added.
///
/// Threads: a pull holds the layer's lock throughout, so the glyphs do not
/// change while the group is drawn.
class TX_EXPORT TXGlyphGroupRender : public VxImageSource {
public:
    TXGlyphGroupRender(TXTextLayout* layout, const QVRenderParams& params, std::size_t expectedGlyphs);
    ~TXGlyphGroupRender() override;

    KWPtr<VxImageSource> clone() const override;
    bool filteredEdges() override { return true; }
    using VxImageSource::filteredEdges;
    /// 0 when the render parameters fix the scale, else 6.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Leaves the transform as it is.
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    void addGlyph(unsigned attribute, const std::shared_ptr<TXTextObject>& glyph,
                  const KWMatrix44Tmpl<double>& transform);
    void setGroupTransform(const KWMatrix44Tmpl<double>& m) { groupTransform = m; }
    const std::vector<TXGlyphRender>& getGlyphs() const { return glyphs; }
    /// The union of the glyphs' image bounds for their attributes at the
    /// render state; (0, 0, -1, -1) for no glyphs.
    KWRect<double> getLightingBounds() const;

    /// The layer's lighting first; then, when the geode needs lights (or
    /// there are lights and the layer is lit), the light filter's object map
    /// becomes its own times the geode's transform and the geode is lit.
    /// Nothing without a layout.
    void buildLighting(VxGeode& geode, const VxLightSet& lights, const QVRenderParams& renderParams);
    /// One glyph's attribute through the layer's node builders, placed by
    /// pixel (the layer's space to the agent's pixels) times the glyph's
    /// transform.
    NBRef<NBNode> buildGlyphNode(VxAgent& agent, const TXGlyphRender& glyph, const KWMatrix44Tmpl<double>& pixel,
                                 unsigned index);

    /// Blend operators of the multi-blend: glows are added, the rest over.
    static int blendModeFor(unsigned attribute);

    TXTextLayout* layout = nullptr;
    QVRenderParams params;
    std::vector<TXGlyphRender> glyphs;
    KWMatrix44Tmpl<double> groupTransform;
};
