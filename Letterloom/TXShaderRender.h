#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextObjectRender.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <memory>

class TXCoreTextGlyph;
class NBGLNode;

/// The glyph source of best text quality: glyphs whose texture would be
/// wider or taller than 512 pixels are drawn straight from their outline's
/// triangles by the curve shader (`NbcTXCurveRender`), sharp at any scale
/// and under any projective pixel transform; every other glyph is drawn as
/// the standard source draws it.
///
/// The curve path is taken outside 360° renders, for a glyph whose font the
/// curve shader may draw (no colour glyph, no stroke) with an outline that
/// built and tessellated, when its texture at the agent's pixel transform
/// would pass 512 pixels; or whenever the render parameters hold the entry
/// `kForceCurvePathKey`, whatever its value.
///
/// Each triangle of the outline becomes one triangle of the drawing node,
/// its vertices carrying six coordinate sets: the curve coordinates, the
/// pixel position, (curve, sign, aa, 0) and the three rows of C = T · R′
/// (R′: pixels back to path units) that take a pixel to curve space.
/// Triangles with a vertex behind the eye are left out.
///
/// Oblique views: where the glyph's projected axes come within about 14°
/// of parallel, the node is drawn s times finer in x and y and resampled,
/// s = floor(0.5 / B + 1e-7) for the angle B between them, at most what
/// keeps the glyph within the largest image side; a glyph seen edge-on (B
/// below 1e-7) or through a degenerate projection draws nothing.
///
/// Threads: pulls run on render threads; the glyph is shared and builds its
/// outline once (`TXCoreTextGlyph::init`).
class TX_EXPORT TXShaderRender : public TXTextObjectRender {
public:
    TXShaderRender(std::shared_ptr<TXTextObject> textObject, const QVRenderParams& params);
    ~TXShaderRender() override;

    KWPtr<VxImageSource> clone() const override;
    /// 6: any pixel transform.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// The drawing node of the glyph's triangles under the agent's pixel
    /// transform; null when the glyph has no usable outline or the
    /// transform cannot be inverted.
    NBRef<NBNode> getNimbrelShader(VxAgent& agent);
    /// 0.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    /// Whether a pull under the agent's pixel transform takes the curve path.
    bool takesCurvePath(const VxAgent& agent);

    /// The values a triangle is drawn with, from its kind (0 inside, 1 and 2
    /// curve triangles, 3 outside) and edge mode (3 none, 4 a straight
    /// edge, 1 or 2 a neighbouring curve's function).
    struct Shading {
        bool drawn = false;
        float curve = 0.0f;
        float sign = 0.0f;
        float aa = 0.0f;
    };
    static Shading shadingOf(int kind, int edgeMode, bool curveNeighbourAA);

    /// The factor the node is drawn finer by under m: 0 when the glyph's
    /// projected axes are parallel within 1e-7 radians or not finite (draw
    /// nothing), else s ≥ 1, at most limit / side (side: the glyph's larger
    /// side in pixels under m, limit: the largest image side) when that
    /// allows more than 1.
    static int obliqueSupersampling(const KWMatrix44Tmpl<double>& m, double side, double limit);

    /// The render-parameters entry that forces the curve path.
    static constexpr const char* kForceCurvePathKey = "mZWUeZsvyBnqjPfxbLjiz";

    /// The glyph last fetched for drawing (not owned), null before.
    TXCoreTextGlyph* curveGlyph = nullptr;
    /// False: the node is made and cleared, nothing is drawn into it.
    bool drawTriangles = true;
    /// Triangles outside a curve triangle carry its function, so that the
    /// anti-aliasing ramp reaches beyond it.
    bool curveNeighbourAA = true;

private:
    // The glyph's outline ready to draw (built and tessellated), or null.
    TXCoreTextGlyph* readyGlyph();
    // The glyph's larger side in pixels under m.
    double glyphSide(const KWMatrix44Tmpl<double>& m);
};
