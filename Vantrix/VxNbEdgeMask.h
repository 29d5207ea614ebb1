#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/detail/VxEdgeLines.h>

#include <nimbrel/core/NBNode.h>

/// The coverage of a convex polygon given as edge lines (see VxNbEdge) as a
/// mask with no input: (1, 1, 1, 1) inside, fading across soft edges.
class VX_EXPORT VxNbEdgeMask : public NBNode {
public:
    VxNbEdgeMask();

    void setLines(const NBArray<NBVec3f>& lines) { _e.set(lines); }
    void setThickness(const NBRef<NBArray<float>>& thickness) { _e.thickness = thickness; }
    void setFilter(const NBRef<NBArray<float>>& filter) { _e.filter = filter; }
    int lineCount() const { return static_cast<int>(_e.lines.size()); }

    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "VxNbEdgeMask"; }

private:
    vxedge::Lines _e;
};
