#pragma once

#include <roofline/RooflineExport.h>

#include <cstdint>
#include <vector>

namespace roofline {

/// A corner of a polygon on an integer grid (coordinates scaled by the caller).
struct IntPoint {
    std::int64_t X = 0;
    std::int64_t Y = 0;
};
using IntPolygon = std::vector<IntPoint>;

/// The union of the polygons under the non-zero fill rule, as simple polygons
/// (none crosses itself or another): what covers a point of the plane when
/// the polygons' windings there do not sum to zero. Outer polygons turn one
/// way, holes the other.
RL_EXPORT std::vector<IntPolygon> simplifyPolygons(const std::vector<IntPolygon>& polygons);

} // namespace roofline
