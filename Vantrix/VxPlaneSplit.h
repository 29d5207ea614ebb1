#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxGeometryUtil.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtrArray.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <map>
#include <vector>

class VxDrawer;
class VxDrawerCollector;
class VxSeam;
template <class T> class KWPlane;

/// A closed interval [lo, hi]; empty when lo > hi.
template <class T>
class VxInterval {
public:
    T lo = 1;
    T hi = 0;

    VxInterval() = default;
    VxInterval(T lo_, T hi_) : lo(lo_), hi(hi_) {}

    bool isEmpty() const { return lo > hi; }
    /// The nearest point of the interval: lo when x < lo, else min(hi, x).
    /// @throws KWException "empty interval"
    T closest(T x) const
    {
        if (isEmpty())
            throw KWException("empty interval");
        return x < lo ? lo : (x < hi ? x : hi);
    }
};

/// One side of a split target: its outline, which points are vertices of
/// the target's bounds, and what each edge from a point to the next is:
/// 0 an edge of the target, 1 a seam (the cut where the pivot really is),
/// 2 a cut along the line outside the pivot.
class VX_EXPORT VxShard {
public:
    VxShard();
    ~VxShard();

    /// Builds the shard from a split index list (entries ≥ 0 vertices of the
    /// facet, −1 split point 1, −2 split point 2). a and b are the line
    /// parameters of the split points; the closing edge back to the first
    /// point is a seam inside the interval and a plain cut outside it.
    void build(const VxPolygon::PosFacet& facet, const KWVector3<double>& linePoint, const KWVector3<double>& lineDir,
               const VxChannelT<int>& list, const KWVector3<double>& split1, const KWVector3<double>& split2, double a,
               double b, const VxInterval<double>& interval, VxDrawer* pivot, double tolerance);

    VxDrawer* source = nullptr;
    VxDrawer* result = nullptr;
    std::vector<KWVector3<double>> points;
    std::vector<int> vertexIndices;
    std::vector<int> edgeCodes;
    std::vector<VxDrawer*> cutters;
};

/// On which side (+1 or −1) of numbered planes an object lies.
class VX_EXPORT VxPlaneSide {
public:
    void add(int plane, int side) { _sides[plane] = side; }
    /// The side recorded for the plane, 0 when none.
    int operator[](int plane) const;
    /// Whether some plane recorded in both has opposite sides.
    bool disjoint(const VxPlaneSide& other) const;

private:
    std::map<int, int> _sides;
};

/// Maps plane equations through a 4x4 point transform, also one that
/// flattens space onto a plane (every plane then maps to that plane).
class VX_EXPORT VxPlaneTransform {
public:
    VxPlaneTransform();
    VxPlaneTransform(const KWMatrix44Tmpl<double>& m, bool rightHanded);
    VxPlaneTransform& operator=(const KWMatrix44Tmpl<double>& m);

    /// The plane matrix (the inverse transposed), or the flat plane when the
    /// matrix has no inverse (negated when not right-handed).
    void compute();
    bool operator()(const KWVector4<double>& in, KWVector4<double>& out) const;
    /// False, leaving out untouched, when the transform is not valid or the
    /// image has no normal.
    bool operator()(const KWPlane<double>& in, KWPlane<double>& out) const;
    bool isValid() const { return _invertible || _flatValid; }
    void setRightHanded(bool rightHanded);

    const KWMatrix44Tmpl<double>& matrix() const { return _m; }
    bool isInvertible() const { return _invertible; }
    bool hasFlatPlane() const { return _flatValid; }
    const KWVector4<double>& flatPlane() const { return _flatPlane; }

private:
    KWMatrix44Tmpl<double> _m;
    KWMatrix44Tmpl<double> _planeMatrix;
    bool _invertible = false;
    KWVector4<double> _flatPlane;
    bool _flatValid = false;
    bool _rightHanded = true;
};

/// Classifies a target drawer against a pivot drawer's plane and, when the
/// target crosses it, cuts the target into two shards along the line where
/// the planes meet, marking the seam (where the pivot really is) and the
/// plain cut; files the drawers into positive-side, negative-side and
/// coplanar lists.
class VX_EXPORT VxPlaneSplit {
public:
    VxPlaneSplit();
    VxPlaneSplit(const VxPlaneSplit&) = delete;
    VxPlaneSplit& operator=(const VxPlaneSplit&) = delete;
    ~VxPlaneSplit();

    /// @throws KWIllegalArgumentException "_pivot", "_target", "no pivot plane"
    void compute();
    /// Files the target by _order; a spanning target is split through its
    /// intersect, with a seam when asked for.
    void store();
    /// Empties the three drawer lists and the seam list.
    void clear();

    VxDrawerCollector* collector = nullptr;
    VxDrawer* _pivot = nullptr;
    VxDrawer* _target = nullptr;
    bool makeSeams = false;
    bool flip = false;
    VxPolyOrder _order = static_cast<VxPolyOrder>(0);
    bool splitValid = false;
    KWVector3<double> linePoint;
    KWVector3<double> lineDirection;
    VxInterval<double> interval;
    VxShard shards[2];
    KWPtrArray<VxDrawer> positive;
    KWPtrArray<VxDrawer> negative;
    KWPtrArray<VxDrawer> coplanar;
    KWPtrArray<VxSeam> seams;
    VxSeam* lastSeam = nullptr;
};
