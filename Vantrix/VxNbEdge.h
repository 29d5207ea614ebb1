#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/detail/VxEdgeLines.h>

#include <nimbrel/nodes/NBNode3D.h>

/// Multiplies its input by the coverage of a convex polygon given as edge
/// lines, each with its own soft width, sampled from a falloff profile
/// (outside to inside). Parameter 0: its x is the opacity applied to all
/// four channels. Renders on the processor only.
class VX_EXPORT VxNbEdge : public NBNode3D {
public:
    VxNbEdge();

    void setLines(const NBArray<NBVec3f>& lines);
    void setThickness(const NBRef<NBArray<float>>& thickness) { _e.thickness = thickness; }
    void setFilter(const NBRef<NBArray<float>>& filter) { _e.filter = filter; }
    /// Whether the input is read only within the outline's box (grown by
    /// the reach of filtering) rather than over all that is asked for.
    void setReadWithinBox(bool on) { _readWithinBox = on; }
    /// The box grown by the reach of filtering: all of the input a crop to
    /// an outline of that box reads.
    static NBRect boxReadLimit(NBRect box);
    int lineCount() const { return static_cast<int>(_e.lines.size()); }
    const HLine& line(int i) const { return _e.lines[static_cast<std::size_t>(i)]; }

    int SetParameter(int index, float x, float y, float z, float w) override;
    int GetParameter(int index, float* out) override;
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "VxNbEdge"; }

private:
    vxedge::Lines _e;
    float _param[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    bool _readWithinBox = false;
};
