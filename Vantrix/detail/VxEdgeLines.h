#pragma once

// Shared tile logic of the edge nodes (VxNbEdge, VxNbEdgeMask).

#include <Vantrix/HLine.h>
#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBArray.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/region/NBRect.h>

#include <vector>

namespace vxedge {

/// A line whose band crosses the tile: half-width t, profile scale s.
struct ActiveLine {
    float a, b, c, t, s;
};

/// Lines of a polygon with their soft widths and falloff profile.
struct VX_EXPORT Lines {
    std::vector<HLine> lines;
    NBRef<NBArray<float>> thickness;
    NBRef<NBArray<float>> filter;

    float thicknessOf(std::size_t i) const;
    /// False when the tile lies wholly outside one line; otherwise fills
    /// active with the lines whose band reaches into the tile.
    bool classify(const NBRect& tile, std::vector<ActiveLine>& active) const;
    /// Profile value at a signed distance d inside the band of l.
    float profile(const ActiveLine& l, float d) const;
    /// Bounds of the polygon grown by every line's full thickness; infinite
    /// for fewer than three lines.
    NBRect box() const;
    void set(const NBArray<NBVec3f>& v);
};

} // namespace vxedge
