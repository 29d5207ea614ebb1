#pragma once

#include <roofline/PolychainVector.h>
#include <roofline/RooflineExport.h>

namespace roofline {

/// A step that cleans chains before they are skeletonised. Filters are
/// chained: `applyAll` runs the inner filter (and its inner ones) first,
/// then this one.
class RL_EXPORT PolychainsFilter {
public:
    explicit PolychainsFilter(PolychainsFilter* inner = nullptr) : _inner(inner) {}
    virtual ~PolychainsFilter();

    void applyAll(PolychainVector& chains);
    virtual void apply(PolychainVector& chains) = 0;

private:
    PolychainsFilter* _inner;
};

/// Drops every vertex within `tolerance` of the vertex before it (the first
/// against the last in a closed chain) and chains left with fewer than three
/// vertices.
class RL_EXPORT PolychainsUniqueFilter : public PolychainsFilter {
public:
    PolychainsUniqueFilter(PolychainsFilter* inner, double tolerance) : PolychainsFilter(inner), _tolerance(tolerance) {}
    void apply(PolychainVector& chains) override;

private:
    double _tolerance;
};

/// Orients closed chains by nesting: a chain inside an even number of others
/// (an outer boundary, an island) runs counter-clockwise, the others (holes)
/// clockwise. The region on the left of every chain is then the inside.
class RL_EXPORT PolychainsOrientationFilter : public PolychainsFilter {
public:
    explicit PolychainsOrientationFilter(PolychainsFilter* inner) : PolychainsFilter(inner) {}
    void apply(PolychainVector& chains) override;
};

/// Maps all chains into the unit square (aspect kept) with
/// p' = (p − offset) / scale; `margin` is left free on every side, as a
/// fraction of the unit.
class RL_EXPORT PolychainsScaleFilter : public PolychainsFilter {
public:
    PolychainsScaleFilter(PolychainsFilter* inner, double margin) : PolychainsFilter(inner), _margin(margin) {}
    void apply(PolychainVector& chains) override;

    const Vector& getOffset() const { return _offset; }
    double getScale() const { return _scale; }

private:
    double _margin;
    Vector _offset;
    double _scale = 1;
};

} // namespace roofline
