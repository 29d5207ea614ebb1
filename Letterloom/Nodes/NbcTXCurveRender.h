#pragma once

#include <Letterloom/LetterloomExport.h>

#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/nodes/NBGLNode.h>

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
/// As the fragment stage of a drawing node (`NBGLNode::addFragmentShader`)
/// it shades the node's triangles, each carrying six coordinate sets per
/// vertex: 0 its curve coordinates (u, v, ·, ·), 1 its pixel position, 2
/// (curve, sign, aa, 0), 3 invx, 4 invy, 5 invw. Both renderers evaluate the
/// function at the pixel centre (x + 0.5, y + 0.5, 0, 1) with the triangle's
/// sets 2 to 5, and paint the primitive's colour: with aa > 0 (colour.rgb ·
/// colour.a · coverage, colour.a · coverage), else the premultiplied colour.
///
/// On its own, the node draws one such function over the plane: parameters
/// 0 colour (1, 1, 1, 1 at construction), 1 (curve, sign, aa, ·) (0, 1, 0,
/// 0), 2 invx, 3 invy, 4 invw (the identity's rows at construction), the
/// output as above with parameter 0 as the colour. No inputs; the domain is
/// unbounded. Property 20 answers 0.
class TX_EXPORT NbcTXCurveRender : public NBGeneratedNode, public NBGLFragmentProgram {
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
    /// The colour painted: premultiplied by its alpha, times the coverage
    /// when curveSignAA's aa is above 0.
    static NBVec4f Paint(float px, float py, const NBVec4f& colour, const NBVec4f& curveSignAA, const NBVec4f& invx,
                         const NBVec4f& invy, const NBVec4f& invw);

    // The fragment stage of drawn triangles.
    NBVec4f Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const override;
    NBVec4f ShadeSets(const NBTile& tile, int x, int y, const NBVec4f* sets, int count,
                      const NBVec4f& colour) const override;
    const char* ShadeGLSL() const override;
    using NBGeneratedNode::RenderTile;

protected:
    using NBGLFragmentProgram::Shade;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
