#pragma once

#include <Contourkit/ContourkitExport.h>

#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/nodes/NBGLNode.h>

/// The colour of a shape's drawing node: a covered pixel gets the edge
/// texture (input 1 of the drawing node, read linearly at the interpolated
/// coordinates, in texels and clamped to its texels) times parameter 0, the
/// premultiplied colour, times the primitive's colour. A drawing node
/// without an edge texture covers fully. (Input 0 of a drawing node is read
/// at each pixel's own position; inputs beyond it are the textures a
/// program samples by coordinate.)
///
/// As a node of its own (input 0 an image), it multiplies that image by
/// parameter 0 (a generated node: the same product in GLSL and on tiles).
class CK_EXPORT NbcShapeSoftEdgeClr : public NBGeneratedNode, public NBGLFragmentProgram {
public:
    /// The drawing node's input that holds the edge texture.
    static constexpr int kEdgeInput = 1;

    NbcShapeSoftEdgeClr();
    ~NbcShapeSoftEdgeClr() override;

    NBVec4f Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const override;
    const char* ShadeGLSL() const override;
    const char* GetGLSLText() const override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NbcShapeSoftEdgeClr"; }

    /// The fragment program text: the colour times parameter 0 times the
    /// edge coverage at the interpolated coordinates.
    static const char* coverageProgram();
    /// The edge coverage of a drawing node's tile at (s, t) in texels of its
    /// edge-texture input; 1 without an edge texture.
    static float edgeCoverage(const NBTile& tile, float s, float t);

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
