#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// What the wrap nodes share: they tile their input (a picture) across the
/// plane, each by its own fold of a coordinate into the rectangle.
///
/// Each output position p is mapped by the forward matrix F (parameters 1–4,
/// one column each) into the plane of the rectangle (parameter 0: x, y,
/// width, height), divided by its guarded homogeneous part, folded into the
/// rectangle, mapped back by the inverse G (parameters 5–7 its x, y and z
/// columns, of which lanes x, y and w are used; parameter 8 its translation,
/// lanes x, y and w), divided again and sampled bilinearly there. A
/// homogeneous part of magnitude below 0.01 counts as ±0.01 (0 as 0.01).
/// Parameter 9 is the input's placement.
class QV_EXPORT NbcWrapNode : public NBGeneratedNode {
public:
    NbcWrapNode();
    ~NbcWrapNode() override;
    /// Input 0: the infinite rectangle; others null.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// Input 0: the input's domain grown by a pixel; others null.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

protected:
    /// The fold of one coordinate u (relative to the rectangle's origin)
    /// into [0, size].
    virtual float foldCoordinate(float u, float size) const = 0;
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
