#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWPtrArray.h>
#include <kernwell/KWVector4.h>

#include <deque>

class VxDrawer;
class VxDrawerCollector;
class VxPlaneTransform;

/// Lexical order of plane equations: d first, then c, b, a, compared
/// exactly; −1, 0 or 1.
VX_EXPORT int lexical_compare(const KWVector4<double>& a, const KWVector4<double>& b);

/// One plane with the drawers lying in it (referred to, not owned). The
/// plane is kept canonical: unit length as a 4-vector, and the first
/// non-zero component in the order d, c, b, a positive.
class VX_EXPORT VxPlanarGroup {
public:
    VxPlanarGroup();
    VxPlanarGroup(const KWVector4<double>& plane, VxDrawer* drawer);

    void normalize();
    /// The plane's image under the transform (unchanged when the transform
    /// is not valid), normalised.
    void transform(const VxPlaneTransform& t);
    void mergeFrom(const VxPlanarGroup& other);
    int size() const { return _drawers.count(); }
    /// "VxPlanarGroup[n] [a,b,c,d] name, name\n" on the standard error stream.
    void print() const;

    bool operator<(const VxPlanarGroup& o) const { return lexical_compare(plane, o.plane) < 0; }
    bool operator<=(const VxPlanarGroup& o) const { return lexical_compare(plane, o.plane) <= 0; }
    bool operator==(const VxPlanarGroup& o) const { return lexical_compare(plane, o.plane) == 0; }
    bool operator>=(const VxPlanarGroup& o) const { return lexical_compare(plane, o.plane) >= 0; }
    bool operator>(const VxPlanarGroup& o) const { return lexical_compare(plane, o.plane) > 0; }

    KWVector4<double> plane;
    const KWPtrArray<VxDrawer>& drawers() const { return _drawers; }

private:
    KWPtrArray<VxDrawer> _drawers;
};

/// A set of planar groups (owned) in lexical order of their planes.
class VX_EXPORT VxPlanarGroupSet {
public:
    VxPlanarGroupSet();
    VxPlanarGroupSet(const KWVector4<double>& plane, VxDrawer* drawer);
    VxPlanarGroupSet(const VxPlanarGroupSet&) = delete;
    VxPlanarGroupSet& operator=(const VxPlanarGroupSet&) = delete;
    ~VxPlanarGroupSet();

    /// Transforms and normalises every group, then sorts them.
    void transform(const VxPlaneTransform& t);
    /// Merges other's groups into this set (groups whose planes agree within
    /// 1e-10 in every component become one); other is left empty.
    void mergeFrom(VxPlanarGroupSet& other);
    /// Groups of a real plane go to planar, the others to other; a group of
    /// several drawers becomes one group drawer (given to the collector),
    /// in the plane of its first drawer.
    void gatherDrawers(KWPtrArray<VxDrawer>& planar, KWPtrArray<VxDrawer>& other, VxDrawerCollector* collector);
    /// Every group, numbered, on the standard error stream.
    void print() const;

    int count() const { return _groups.count(); }
    VxPlanarGroup* group(int i) const { return _groups[i]; }

private:
    KWPtrArray<VxPlanarGroup> _groups;
};

/// Collects the sets of several children and condenses them into one.
class VX_EXPORT VxPlanarGroupHerd {
public:
    VxPlanarGroupHerd();
    VxPlanarGroupHerd(const VxPlanarGroupHerd&) = delete;
    VxPlanarGroupHerd& operator=(const VxPlanarGroupHerd&) = delete;
    ~VxPlanarGroupHerd();

    /// Takes ownership of the set.
    void add(VxPlanarGroupSet* set);
    /// The single set that all sets fold into, left to right (owned by the
    /// caller); null for an empty herd. The herd is left empty.
    VxPlanarGroupSet* condense();
    int count() const { return static_cast<int>(_sets.size()); }

private:
    std::deque<VxPlanarGroupSet*> _sets;
};
