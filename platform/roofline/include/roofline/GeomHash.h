#pragma once

#include <roofline/Rect.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace roofline {

/// A spatial hash over a rectangle cut into resolution × resolution cells.
///
/// Objects (ids, or pointers to points) are registered in every cell that a
/// rectangle touches; `getObjectsAt` gives back the objects of the cells a
/// query rectangle touches, cell by cell (rows from the bottom, cells from
/// the left) and, within a cell, in the order they were added; an object in
/// several of those cells is listed once. Only occupied cells are stored,
/// so a fine resolution costs nothing for empty space. Whatever lies outside
/// the hash's rectangle counts for the border cells nearest to it, and a
/// rectangle of zero width or height is a single cell along that axis.
/// The cells' storage comes from `Alloc` (all of it from copies of the one
/// given at construction).
template <class T, class Alloc = std::allocator<T>>
class GeomHash {
public:
    GeomHash(const Rect& bounds, unsigned long resolution, const Alloc& alloc = Alloc())
        : _bounds(bounds), _resolution(std::max<unsigned long>(1, resolution)), _alloc(alloc),
          _cells(0, std::hash<std::uint64_t>(), std::equal_to<std::uint64_t>(), CellMapAlloc(alloc))
    {
    }

    void addObjectAt(const T& object, const Rect& where)
    {
        const Range r = range(where);
        for (unsigned long j = r.y0; j <= r.y1; ++j)
            for (unsigned long i = r.x0; i <= r.x1; ++i) {
                auto it = _cells.find(key(i, j));
                if (it == _cells.end())
                    it = _cells.emplace(key(i, j), Cell(_alloc)).first;
                it->second.push_back(object);
            }
    }

    std::vector<T> getObjectsAt(const Rect& where) const
    {
        std::vector<T> out;
        std::unordered_set<T> seen;
        const Range r = range(where);
        for (unsigned long j = r.y0; j <= r.y1; ++j)
            for (unsigned long i = r.x0; i <= r.x1; ++i) {
                const auto it = _cells.find(key(i, j));
                if (it == _cells.end())
                    continue;
                for (const T& object : it->second)
                    if (seen.insert(object).second)
                        out.push_back(object);
            }
        return out;
    }

    /// The number of cells holding at least one object.
    std::size_t occupiedCells() const { return _cells.size(); }
    unsigned long resolution() const { return _resolution; }

private:
    using Cell = std::vector<T, Alloc>;
    using CellMapAlloc =
        typename std::allocator_traits<Alloc>::template rebind_alloc<std::pair<const std::uint64_t, Cell>>;

    struct Range {
        unsigned long x0, x1, y0, y1;
    };

    unsigned long cell(double v, double lo, double extent) const
    {
        if (!(extent > 0))
            return 0;
        const double f = std::floor((v - lo) / extent * static_cast<double>(_resolution));
        if (!(f > 0)) // also NaN
            return 0;
        if (f >= static_cast<double>(_resolution - 1))
            return _resolution - 1;
        return static_cast<unsigned long>(f);
    }

    Range range(const Rect& r) const
    {
        const double w = _bounds.width(), h = _bounds.height();
        Range out{cell(r.xmin, _bounds.xmin, w), cell(r.xmax, _bounds.xmin, w), cell(r.ymin, _bounds.ymin, h),
                  cell(r.ymax, _bounds.ymin, h)};
        if (out.x1 < out.x0)
            std::swap(out.x0, out.x1);
        if (out.y1 < out.y0)
            std::swap(out.y0, out.y1);
        return out;
    }

    std::uint64_t key(unsigned long i, unsigned long j) const
    {
        return static_cast<std::uint64_t>(j) * static_cast<std::uint64_t>(_resolution) + i;
    }

    Rect _bounds;
    unsigned long _resolution;
    Alloc _alloc;
    std::unordered_map<std::uint64_t, Cell, std::hash<std::uint64_t>, std::equal_to<std::uint64_t>, CellMapAlloc>
        _cells;
};

} // namespace roofline
