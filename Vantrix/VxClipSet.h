#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWVector4.h>

#include <cstdint>

/// A convex region of space as a list of half-spaces a·x + b·y + c·z + d ≥ 0,
/// each with the edge kind that a polygon clipped by it gives the new edge.
/// Adding a plane keeps the set minimal. A set without planes is the whole
/// space; the empty set (nothing survives) is the one plane (0, 0, 0, −1)
/// with kind 0. A plain value type.
class VX_EXPORT VxClipSet {
public:
    // Inline: every render agent holds a set, most of them without planes,
    // and making or dropping an empty set then costs no call.
    VxClipSet() noexcept = default;
    VxClipSet(const VxClipSet& other) = default;
    VxClipSet& operator=(const VxClipSet& other) = default;
    ~VxClipSet() = default;

    /// Both arrays equal element by element (planes compared exactly).
    bool operator==(const VxClipSet& other) const;
    bool operator!=(const VxClipSet& other) const { return !(*this == other); }

    int count() const { return _planes.count(); }
    const KWArray<KWVector4<double>>& planes() const { return _planes; }
    const KWArray<std::int32_t>& kinds() const { return _kinds; }
    const KWVector4<double>& plane(int i) const { return _planes[i]; }
    std::int32_t kind(int i) const { return _kinds[i]; }

    /// The equation (n, −n·p) of a plane given by point and normal; nothing
    /// for a zero normal.
    void add(const KWPlane<double>& plane, std::int32_t kind);
    /// Adds the half-space unless the set already lies within it; drops the
    /// planes it makes redundant; disjoint half-spaces make the set empty.
    /// Nothing changes for the empty set.
    /// @throws KWAssertionException "bad value" for a comparison code outside
    ///         0 … 8.
    void add(const KWVector4<double>& equation, std::int32_t kind);
    /// Adds each plane of other with its kind, in order.
    void add(const VxClipSet& other);

    /// Exactly one plane, which keeps nothing.
    bool isEmpty() const;
    /// Becomes the empty set.
    void setEmpty();
    /// Removes every plane: the whole space.
    void clear();
    void removeIndex(int index);

    /// Transforms the set by the matrix that projects points onto the plane
    /// along its own normal.
    void flatten(const KWVector4<double>& plane);

    /// Whether the box (under m) may reach into the region: false exactly
    /// when, for some plane, all eight corners lie below it (and for the
    /// empty set); true for a set without planes.
    bool containsBox(const KWBox<double>& box, const KWMatrix44Tmpl<double>& m) const;

private:
    friend VX_EXPORT void transform(const KWMatrix44Tmpl<double>& m, VxClipSet& set);

    KWArray<KWVector4<double>> _planes;
    KWArray<std::int32_t> _kinds;
};

/// Carries the planes of set from the space m maps into to the space it maps
/// from (each equation as a row vector times m). Planes that become the
/// whole space are dropped; one that keeps nothing makes the set empty. The
/// empty set stays as it is.
VX_EXPORT void transform(const KWMatrix44Tmpl<double>& m, VxClipSet& set);
