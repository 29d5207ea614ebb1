#pragma once

#include <Letterloom/LetterloomExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The fragment stage of glyphs drawn from their outlines: the one-pixel
/// anti-aliased coverage of an implicit curve function in curve space (u,
/// v), f = sign · (curve · u² − v + u · (1 − curve)) (the parabola u² − v for
/// a curve, the line u − v for a straight edge; f < 0 is filled), divided by
/// the length of its gradient in pixels:
///     coverage = clamp(0.5 − f / |∇f|, 0, 1).
/// The pixel position p = (x, y, 0, 1) is taken to curve space by the rows
/// of C (pixels to curve space): u = invx·p / invw·p, v = invy·p / invw·p,
/// and the derivatives of u and v in x and y are those of these quotients.
///
/// Parameters: 0 colour (1, 1, 1, 1 at construction), 1 (curve, sign, aa,
/// ·) (0, 1, 0, 0), 2 invx, 3 invy, 4 invw (rows 0, 1 and 3 of C; the
/// identity's at construction). Output: with aa > 0 (colour.rgb · colour.a
/// · coverage, colour.a · coverage), else the premultiplied colour. Our
/// drawing node carries one coordinate set, so the values that are constant
/// over a triangle (sets 2 to 5 of a drawn triangle) are parameters here.
/// No inputs; the domain is unbounded. Property 20 answers 0.
class TX_EXPORT NbcTXCurveRender : public NBGeneratedNode {
public:
    NbcTXCurveRender();
    ~NbcTXCurveRender() override;
    const char* GetClassName() const override { return "NbcTXCurveRender"; }
    const char* GetGLSLText() const override;
    unsigned GetProperty(int property) override;

    /// The coverage of the function at pixel position (px, py) for the
    /// given values (what both paths compute).
    static float Coverage(float px, float py, const NBVec4f& curveSignAA, const NBVec4f& invx, const NBVec4f& invy,
                          const NBVec4f& invw);

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
