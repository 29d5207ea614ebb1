#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/nodes/NBGLNode.h>

#include <mutex>

/// Edge coverage of an image seen through a coordinate matrix: with tc0 the
/// pixel centre (x + 0.5, y + 0.5, 0, 1) mapped by the matrix and q =
/// tc0.xy / tc0.w, colour = input 0 at q (read through its sampling slot 5,
/// with the node's filter mode) × input 1 at the pixel itself (linear) ×
/// parameter 0.x, in all four channels.
///
/// Block: 0 parameter 0 as (x, x, x, x); 1–4 the rows of the coordinate
/// matrix; 5–8 the identity rows; 9 and 10 the lane masks (x, y, z) and
/// (x, y, w); 11 the reciprocal factor 1.0002443; 12 and 13 the clamp bounds
/// (± the largest float in x and y); 14 (2, 2, 0, 0); 15 the caller's
/// parameter 0. Every change of a parameter marks the matrix, and the next
/// `GetOutput` makes its rows again from the identity rows and the masks,
/// lane by lane: they stay the identity.
///
/// As the fragment of the polygon rasterizer (when the drawing's transform
/// is folded in) it shades as the plain coverage fragment, reading the
/// drawing node's input 0 anywhere asked of it.
class VX_EXPORT VxNbEdgeNodeWithXFormFragment : public NBGeneratedNode, public NBGLFragmentProgram {
public:
    VxNbEdgeNodeWithXFormFragment();
    ~VxNbEdgeNodeWithXFormFragment() override;
    const char* GetClassName() const override { return "VxNbEdgeNodeWithXFormFragment"; }
    const char* GetGLSLText() const override;
    /// Marks the matrix when a value changed.
    int SetParameter(int index, float x, float y, float z, float w) override;
    /// Makes the matrix rows again when marked.
    NBNode* GetOutput(NBRenderer* renderer) override;
    /// Coordinate set 0 is the pixel position mapped by the matrix; uploads
    /// block slots 0–4.
    int Bind(NBHandler* handler) override;
    /// Input 0: the rectangle grown by one, through the inverse of the
    /// matrix; input 1: the rectangle grown by one; other inputs null.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// Input 0: the rectangle through the matrix, grown by one; input 1: the
    /// rectangle grown by one; other inputs null.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

    /// Block slot `i` (0 … 15).
    NBVec4f BlockSlot(int i) const;
    /// Whether a change waits for `GetOutput`.
    bool MatrixChanged() const;

    // The fragment form.
    NBVec4f Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const override;
    const char* ShadeGLSL() const override;
    bool ReadsInputAtThePixelOnly() const override { return false; }

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;

private:
    mutable std::mutex _lock;
    bool _changed = true;
};
