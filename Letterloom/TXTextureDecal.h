#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

/// A texture fill of a glyph attribute (face, outline, glow or drop shadow):
/// the texture, centred on its own boundary (unless `keepPosition`), moved
/// to (`offsetX`, `offsetY`) in the glyph source's space and scaled by
/// (`scaleX`, `scaleY`) about (`pivotX`, `pivotY`), continued over the plane
/// by its wrap setting (0 clamp, 1 mirror, 2 repeat) and cut out by the
/// input's alpha (`NbcTXModulate` with colour (1, 1, 1, 1)). The input is the
/// glyph source.
class TX_EXPORT TXTextureDecal : public VxImageFilter {
public:
    explicit TXTextureDecal(const KWPtr<VxImageSource>& texture);
    ~TXTextureDecal() override;

    KWPtr<VxImageSource> clone() const override;
    bool filteredEdges() override { return true; }
    using VxImageSource::filteredEdges;
    /// 6: any pixel transform.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The input pulled through the agent (in its requested colour space),
    /// then `blend`; the input's node alone without a texture.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// The texture cut out by `in` (a node in the agent's pixel space): null
    /// when the texture yields nothing; `in` when there is no texture.
    /// @throws KWException "TXTextureDecal::getNimbrel: _texture->getBoundary
    ///         failed" when the texture has no boundary.
    NBRef<NBNode> blend(VxAgent& agent, const NBRef<NBNode>& in);
    /// The input's estimate plus the texture's.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    /// The matrix that places the texture of boundary b in the glyph
    /// source's space.
    KWMatrix44Tmpl<double> placement(const KWRect<double>& b) const;
    /// The image-graph wrap mode of a wrap setting: 1 → 3 (mirror), 2 → 2
    /// (repeat), anything else → 1 (clamp).
    static int wrapModeFor(int setting);

    KWPtr<VxImageSource> texture;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double pivotX = 0.0;
    double pivotY = 0.0;
    int wrapMode = 0;
    bool keepPosition = false;
};
