/*
 * Resolves self-crossings and overlaps in a set of polygons with Clipper's simplification, copying
 * the coordinates into Clipper's integer type and back.
 */
#include <roofline/PolygonSimplify.h>

#include <polyclipping/clipper.hpp>

namespace roofline {

std::vector<IntPolygon> simplifyPolygons(const std::vector<IntPolygon>& polygons)
{
    ClipperLib::Paths in;
    in.reserve(polygons.size());
    for (const IntPolygon& polygon : polygons) {
        ClipperLib::Path path;
        path.reserve(polygon.size());
        for (const IntPoint& p : polygon)
            path.emplace_back(static_cast<ClipperLib::cInt>(p.X), static_cast<ClipperLib::cInt>(p.Y));
        in.push_back(std::move(path));
    }
    ClipperLib::Paths out;
    // Non-zero filling merges overlapping loops of the same direction, while a loop of the
    // opposite direction can cut a hole. The number of loops may differ from the input.
    ClipperLib::SimplifyPolygons(in, out, ClipperLib::pftNonZero);
    std::vector<IntPolygon> simple;
    simple.reserve(out.size());
    for (const ClipperLib::Path& path : out) {
        IntPolygon polygon;
        polygon.reserve(path.size());
        for (const ClipperLib::IntPoint& p : path)
            polygon.push_back({static_cast<std::int64_t>(p.X), static_cast<std::int64_t>(p.Y)});
        simple.push_back(std::move(polygon));
    }
    return simple;
}

} // namespace roofline
