/*
 * Groups drawers that share a plane, so that coplanar ones can be handed on as one stack. Each
 * group keeps its plane in a canonical form and each set keeps its groups sorted by plane, which
 * lets two sets be merged in one pass. A herd folds its sets into one by such merges, and
 * gatherDrawers turns the groups of a set into single or group drawers. Groups move between sets
 * by pointer, with one owner at a time.
 */
#include <Vantrix/VxPlanarGroup.h>

#include <Vantrix/VxDrawer.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxGroupDrawer.h>
#include <Vantrix/VxPlaneSplit.h>

#include <kernwell/KWPlane.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

namespace {

constexpr double kGroupLengthTol = 1.0000000116860974e-7;
constexpr double kGroupMergeTol = 1e-10;

} // namespace

int lexical_compare(const KWVector4<double>& a, const KWVector4<double>& b)
{
    for (int k = 3; k >= 0; --k) {
        if (a[k] < b[k])
            return -1;
        if (a[k] > b[k])
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// VxPlanarGroup

VxPlanarGroup::VxPlanarGroup() = default;

VxPlanarGroup::VxPlanarGroup(const KWVector4<double>& p, VxDrawer* drawer) : plane(p)
{
    _drawers.append(drawer);
    normalize();
}

// The sign rule gives a plane and its negation the same key: (0, 0, -1, 0) has w = 0, so z decides
// and it becomes (0, 0, 1, 0).
void VxPlanarGroup::normalize()
{
    plane.normalize(kGroupLengthTol);
    for (int k = 3; k >= 0; --k) {
        if (plane[k] == 0)
            continue;
        if (plane[k] < 0)
            plane = -plane;
        return;
    }
}

void VxPlanarGroup::transform(const VxPlaneTransform& t)
{
    KWVector4<double> out;
    // A flat transform gives every group the same plane; the groups stay separate until a
    // mergeFrom joins them.
    if (t(plane, out))
        plane = out;
    normalize();
}

void VxPlanarGroup::mergeFrom(const VxPlanarGroup& other)
{
    for (VxDrawer* d : other._drawers)
        _drawers.append(d);
}

void VxPlanarGroup::print() const
{
    std::ostringstream os;
    os << "VxPlanarGroup[" << _drawers.count() << "] [" << plane.x << "," << plane.y << "," << plane.z << ","
       << plane.w << "]";
    for (int i = 0; i < _drawers.count(); ++i) {
        os << (i == 0 ? " " : ", ");
        const VxString n = _drawers[i]->name();
        os << n.c_str();
    }
    os << "\n";
    std::cerr << os.str();
}

// ---------------------------------------------------------------------------
// VxPlanarGroupSet

VxPlanarGroupSet::VxPlanarGroupSet() = default;

VxPlanarGroupSet::VxPlanarGroupSet(const KWVector4<double>& plane, VxDrawer* drawer)
{
    _groups.append(new VxPlanarGroup(plane, drawer));
}

VxPlanarGroupSet::~VxPlanarGroupSet()
{
    for (VxPlanarGroup* g : _groups)
        delete g;
}

void VxPlanarGroupSet::transform(const VxPlaneTransform& t)
{
    for (int i = _groups.count() - 1; i >= 0; --i)
        _groups[i]->transform(t);
    // The new planes can sort differently, and mergeFrom needs both sets in order.
    std::sort(_groups.begin(), _groups.end(),
              [](const VxPlanarGroup* a, const VxPlanarGroup* b) { return *a < *b; });
}

// Both sets must be sorted. A joined group keeps the plane of the group met first, so repeated
// merges do not make it drift.
void VxPlanarGroupSet::mergeFrom(VxPlanarGroupSet& other)
{
    KWPtrArray<VxPlanarGroup> result;
    int start = 0;
    int i = 0, j = 0;
    const auto close = [](const KWVector4<double>& a, const KWVector4<double>& b) {
        for (int k = 0; k < 4; ++k)
            if (!(std::abs(a[k] - b[k]) < kGroupMergeTol))
                return false;
        return true;
    };
    while (i < _groups.count() || j < other._groups.count()) {
        VxPlanarGroup* g;
        if (j >= other._groups.count() || (i < _groups.count() && *_groups[i] <= *other._groups[j]))
            g = _groups[i++];
        else
            g = other._groups[j++];
        // w is the first sort key, so later groups have no smaller w and a result group passed
        // here can match none of them.
        while (start < result.count() && result[start]->plane.w < g->plane.w - kGroupMergeTol)
            ++start;
        VxPlanarGroup* target = nullptr;
        // A match need not be the last group appended: planes whose w differs by 1e-11 can have
        // quite different x, y and z, and unrelated ones sort in between.
        for (int k = start; k < result.count() && !target; ++k)
            if (close(result[k]->plane, g->plane))
                target = result[k];
        if (target) {
            target->mergeFrom(*g);
            delete g;
        } else {
            result.append(g);
        }
    }
    _groups = result;
    // These groups now belong to this set or are deleted; clearing keeps other's destructor off
    // them.
    other._groups.clear();
}

void VxPlanarGroupSet::gatherDrawers(KWPtrArray<VxDrawer>& planar, KWPtrArray<VxDrawer>& other,
                                     VxDrawerCollector* collector)
{
    for (VxPlanarGroup* g : _groups) {
        const int type = KWPlaneType(g->plane);
        if (type == kKWPlaneKeepsNone)
            continue;
        KWPtrArray<VxDrawer>& list = type == kKWPlaneKeepsAll ? other : planar;
        if (g->size() == 0)
            continue;
        if (g->size() == 1) {
            list.append(g->drawers()[0]);
            continue;
        }
        auto* stack = new VxGroupDrawer;
        if (collector)
            collector->add(stack);
        stack->add(g->drawers());
        // normalize may have negated g->plane, so the stack takes its plane from a drawer instead.
        stack->setPlane(g->drawers()[0]->getPlane());
        stack->stackSort();
        list.append(stack);
    }
}

void VxPlanarGroupSet::print() const
{
    for (int i = 0; i < _groups.count(); ++i) {
        std::ostringstream os;
        os << "  " << i << " ";
        std::cerr << os.str();
        _groups[i]->print();
    }
    std::cerr << "\n";
}

// ---------------------------------------------------------------------------
// VxPlanarGroupHerd

VxPlanarGroupHerd::VxPlanarGroupHerd() = default;

VxPlanarGroupHerd::~VxPlanarGroupHerd()
{
    for (VxPlanarGroupSet* s : _sets)
        delete s;
}

void VxPlanarGroupHerd::add(VxPlanarGroupSet* set) { _sets.push_back(set); }

// With sets A, B and C, A absorbs B, returns to the front, then absorbs C.
VxPlanarGroupSet* VxPlanarGroupHerd::condense()
{
    if (_sets.empty())
        return nullptr;
    while (_sets.size() > 1) {
        VxPlanarGroupSet* first = _sets.front();
        _sets.pop_front();
        VxPlanarGroupSet* second = _sets.front();
        _sets.pop_front();
        first->mergeFrom(*second);
        delete second;
        _sets.push_front(first);
    }
    VxPlanarGroupSet* result = _sets.front();
    // The deque holds plain pointers, so clearing deletes nothing and just keeps the destructor
    // off the result.
    _sets.clear();
    return result;
}
