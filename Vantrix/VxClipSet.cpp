/*
 * Maintains a convex region as two parallel arrays, plane equations and edge kinds, in which index
 * i of one belongs to index i of the other. New planes go through the equation form of add, which
 * compares them with the stored ones and decides what to drop. The empty set is a special
 * one-plane state that add and transform test for first and leave alone; only clear or assignment
 * leads out of it.
 */
#include <Vantrix/VxClipSet.h>

#include <Vantrix/detail/VxArrayOps.h>

#include <kernwell/KWException.h>
#include <kernwell/KWVector3.h>

namespace {

// 0·x + 0·y + 0·z − 1 is −1 at any point, so the test ≥ 0 fails everywhere.
const KWVector4<double> kEmptyPlane(0, 0, 0, -1);

} // namespace

bool VxClipSet::operator==(const VxClipSet& other) const
{
    // Equality depends on order: the same planes added in a different sequence may compare
    // unequal.
    if (_planes.count() != other._planes.count())
        return false;
    for (int i = 0; i < _planes.count(); ++i) {
        const KWVector4<double>& a = _planes[i];
        const KWVector4<double>& b = other._planes[i];
        // Written as a negated conjunction so that a NaN coefficient counts as a difference.
        if (!(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) || _kinds[i] != other._kinds[i])
            return false;
    }
    return true;
}

void VxClipSet::add(const KWPlane<double>& plane, std::int32_t kind)
{
    const KWVector3<double>& n = plane.normal;
    if (n.x == 0 && n.y == 0 && n.z == 0)
        return;
    add(plane.getEquation(), kind);
}

void VxClipSet::add(const KWVector4<double>& e, std::int32_t kind)
{
    if (isEmpty())
        return;
    int i = 0;
    while (i < _planes.count()) {
        // The code decides the outcome: 1 and 7 empty the set, 2 and 4 drop the stored plane, 6
        // and 8 keep both, and 0, 3 and 5 drop the new plane.
        const int r = KWComparePlanes(e, _planes[i]);
        switch (r) {
        case 1:
        case 7:
            setEmpty();
            return;
        case 2:
        case 4:
            // The next plane slides into slot i, so i must not advance here or that plane would go
            // uncompared.
            removeIndex(i);
            break;
        case 6:
        case 8:
            ++i;
            break;
        case 0:
        case 3:
        case 5:
            return;
        default:
            throw KWAssertionException("bad value", "VxClipSet", __LINE__);
        }
    }
    // Reached only when no stored plane made the new one redundant or contradicted it. Both arrays
    // grow together to keep their indices paired.
    vx_detail::append(_planes, e);
    vx_detail::append(_kinds, kind);
}

void VxClipSet::add(const VxClipSet& other)
{
    // A copy, so that adding a set to itself walks its original planes.
    const VxClipSet source(other);
    for (int i = 0; i < source.count(); ++i)
        add(source._planes[i], source._kinds[i]);
}

bool VxClipSet::isEmpty() const { return _planes.count() == 1 && KWPlaneType(_planes[0]) == kKWPlaneKeepsNone; }

void VxClipSet::setEmpty()
{
    _planes.resize(0, _planes.capacity());
    _kinds.resize(0, _kinds.capacity());
    // The marker plane takes kind 0, so two emptied sets compare equal whatever they held before.
    vx_detail::append(_planes, kEmptyPlane);
    vx_detail::append(_kinds, 0);
}

void VxClipSet::clear()
{
    _planes.resize(0, _planes.capacity());
    _kinds.resize(0, _kinds.capacity());
}

void VxClipSet::removeIndex(int index)
{
    vx_detail::removeAt(_planes, index);
    vx_detail::removeAt(_kinds, index);
}

void VxClipSet::flatten(const KWVector4<double>& plane)
{
    KWMatrix44Tmpl<double> m;
    m.flatten(plane, KWVector3<double>(plane.x, plane.y, plane.z));
    transform(m, *this);
}

bool VxClipSet::containsBox(const KWBox<double>& box, const KWMatrix44Tmpl<double>& m) const
{
    if (_planes.count() == 0)
        return true;
    if (isEmpty())
        return false;
    for (int i = 0; i < _planes.count(); ++i) {
        // Moving the plane into the box's own space allows a test against the untransformed box.
        const KWVector4<double> p = m.transform_row(_planes[i]);
        bool below = false, onOrAbove = false;
        box.intersectsWithPlane(p, &below, &onOrAbove);
        // Every corner lies outside this half-space: nothing of the box is
        // inside the region.
        if (!onOrAbove)
            return false;
    }
    return true;
}

void transform(const KWMatrix44Tmpl<double>& m, VxClipSet& set)
{
    // The clip-everything set stays what it is under any matrix.
    if (set.isEmpty())
        return;
    int i = 0;
    while (i < set._planes.count()) {
        const KWVector4<double> p = m.transform_row(set._planes[i]);
        // The new equation is stored before it is classified; the branches below then remove it,
        // replace the whole set or move on.
        set._planes[i] = p;
        const int type = KWPlaneType(p);
        if (type == kKWPlaneKeepsAll) {
            // No increment, because the following plane now sits at i.
            set.removeIndex(i);
        } else if (type == kKWPlaneKeepsNone) {
            set.setEmpty();
            return;
        } else {
            ++i;
        }
    }
}
