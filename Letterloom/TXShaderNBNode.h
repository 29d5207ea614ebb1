#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBNode.h>

#include <rasterine/Program.h>

#include <string>

class TXCoreTextGlyph;

/// The program of the diagnostic drawing of the curve shader: the vertex
/// stage takes texture coordinate 0 through texture matrix 0 (the
/// triangle's curve matrix) and passes set 1 (the pixel position); the
/// fragment stage computes the curve coordinates (u, v) at the pixel from
/// the rows "invx", "invy" and "invw" and the function's "curve" and
/// "sign", and writes (u, v, 0, opacity): the opacity 1 below a signed
/// distance of −1.5 pixels, 0 above 1.5, 0.5 − distance between.
class TX_EXPORT CurveProgram : public Rasterine::Program {
public:
    std::string vertexSource() const override;
    std::string fragmentSource() const override;
    std::string varyingSource() const override;
};

/// A self-drawing node that shows a glyph's curve-shader triangulation on
/// GL, for looking at: the triangles as faint white outlines with the
/// glyph's outline over them (green curves, red control polygons), or the
/// glyph itself, each triangle flat (marked 2 green, 1 blue, others white)
/// or, where it computes coverage, through `CurveProgram`. The processor
/// draws nothing of it. No path of the text renderer makes one.
///
/// The creator sets `pixelTransform` (the glyph's units to pixels),
/// `inversePixelTransform`, `glyphScale` (font size over the path size) and
/// the domain (`SetDOD`).
class TX_EXPORT TXShaderNBNode : public NBNode {
public:
    explicit TXShaderNBNode(TXCoreTextGlyph* glyph);
    ~TXShaderNBNode() override;

    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// The renderer's domain of the node's input at that index.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    /// Stores the domain and clears the cached results.
    void SetDOD(const NBRect& rect);
    /// Accepts and ignores every slot: 0.
    int SetParameter(int index, float x, float y, float z, float w) override;
    int RenderPage(NBPage* page) override;
    const char* GetClassName() const override { return "TXShaderNBNode"; }

    /// The drawings, in the current GL context under the current matrices.
    void drawTriangulation();
    void drawGlyphOutline();
    void drawGlyph(const KWMatrix44Tmpl<double>& pixel, const KWMatrix44Tmpl<double>& inversePixel, float scale);

    /// The pixel whose triangles `drawTriangulation` writes to standard
    /// error.
    static constexpr double kProbeX = 1158.0, kProbeY = 659.0;

    TXCoreTextGlyph* glyph;
    KWMatrix44Tmpl<double> pixelTransform;
    KWMatrix44Tmpl<double> inversePixelTransform;
    float glyphScale = 1.0f;
    bool showGlyph = true;
    bool showCurves = true;
    bool showControlPolygons = false;
    bool showTriangulation = true;
    bool curveNeighbourAA = true;

private:
    NBRect _dod;
};
