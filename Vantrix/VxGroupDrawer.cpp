/*
 * Stacks drawers of one plane so that they can be split and drawn as a unit. Bounds are built
 * lazily: add marks them stale, getBounds unites the members' rectangles, and setPlane projects
 * what exists onto the new plane. When intersect cuts the group, members are sorted to the two
 * sides of the pivot, and each side becomes nothing, a single member or a new group. If a member
 * straddles the pivot and the common blend mode is associative, the whole group is flattened into
 * one image instead, and later calls to intersect go to that image's drawer.
 */
#include <Vantrix/VxGroupDrawer.h>

#include <Vantrix/VxBlender.h>
#include <Vantrix/VxDepthSorter.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxNodeDrawer.h>
#include <Vantrix/VxPlaneSplit.h>
#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWBlend.h>

#include <memory>

#include <kernwell/KWException.h>
#include <kernwell/KWRect.h>

#include <algorithm>
#include <cmath>

VxGroupDrawer::VxGroupDrawer() = default;

VxGroupDrawer::~VxGroupDrawer() = default;

void VxGroupDrawer::add(VxDrawer* drawer)
{
    _drawers.append(drawer);
    _boundsValid = false;
    // Keeps the largest value among the members, so the group asks for at least as much as its
    // most demanding one.
    _filterIntersections = std::max(_filterIntersections, drawer->getFilterIntersections());
}

void VxGroupDrawer::add(const KWPtrArray<VxDrawer>& drawers)
{
    prepareToAdd(drawers.count());
    for (VxDrawer* d : drawers)
        add(d);
}

void VxGroupDrawer::prepareToAdd(int n)
{
    // Raises only the capacity, and only when the new members would not fit; the count is
    // unchanged.
    if (n > 0 && _drawers.count() + n > _drawers.capacity())
        _drawers.resize(_drawers.count(), _drawers.count() + n);
}

void VxGroupDrawer::draw(VxBlender& blender)
{
    for (int i = _drawers.count() - 1; i >= 0; --i)
        _drawers[i]->draw(blender);
}

VxPolygon* VxGroupDrawer::getBounds()
{
    if (_boundsValid)
        return &_bounds;
    KWRect<double> all;
    for (VxDrawer* d : _drawers) {
        VxPolygon* b = d->getBounds();
        // A member without bounds adds nothing to the union.
        if (!b)
            continue;
        KWRect<double> r;
        bounds(b->pos(), r);
        all |= r;
    }
    // The union is a flat rectangle, so it must still be moved onto the group's plane before it is
    // returned.
    _bounds.set(all);
    _boundsValid = true;
    projectBounds();
    return &_bounds;
}

bool VxGroupDrawer::isPlanar()
{
    // The plane (0, 0, 1, 0) passes, while an all-zero plane means there is none and stops
    // projectBounds from projecting.
    const auto small = [](double v) { return std::abs(v) < 1e-7; };
    return !(small(_plane.x) && small(_plane.y) && small(_plane.z) && small(_plane.w));
}

void VxGroupDrawer::setPlane(const KWVector4<double>& plane)
{
    _plane = plane;
    projectBounds();
}

void VxGroupDrawer::projectBounds()
{
    if (isPlanar() && _bounds.size() > 0)
        _bounds.projectToPlane(_plane, KWVector3<double>(0, 0, 1));
}

void VxGroupDrawer::intersect(VxIntersection& intersection)
{
    // Once flattened, the group is no longer split member by member.
    if (_precompDrawer) {
        precompIntersect(intersection);
        return;
    }
    VxPlaneSplit splitter;
    splitter.collector = intersection.collector;
    splitter._pivot = intersection.pivot;
    splitter.flip = intersection.pivot->getPlane().z > 0.0;
    bool straddled = false;
    for (VxDrawer* member : _drawers) {
        member->setPlane(_plane);
        splitter._target = member;
        splitter.compute();
        // The blend mode is examined only at the first straddling member. If it is not
        // associative, the loop goes on and splits members individually.
        if (splitter._order == kVxSpanning && !straddled) {
            straddled = true;
            const KWBlendMode mode = getBlendMode();
            if (KWBlend::isAssociative(mode)) {
                makePrecomp(mode, intersection.collector);
                precompIntersect(intersection);
                // No shard has been written yet, so leaving here merely abandons the pieces
                // gathered in the local splitter.
                return;
            }
        }
        splitter.store();
    }
    // Shard 0 receives the positive side and shard 1 the negative; a side whose shard is missing
    // or null is dropped.
    KWPtrArray<VxDrawer>* sides[2] = {&splitter.positive, &splitter.negative};
    for (int i = 0; i < 2 && i < intersection.shards.count(); ++i) {
        VxShard* shard = intersection.shards[i];
        if (!shard)
            continue;
        KWPtrArray<VxDrawer>& side = *sides[i];
        if (side.count() == 0) {
            shard->result = nullptr;
        } else if (side.count() == 1) {
            // A lone piece is handed over directly, without a group around it.
            side[0]->setPlane(_plane);
            shard->result = side[0];
        } else {
            auto* piece = new VxGroupDrawer();
            piece->setParent(this);
            piece->_sceneObject = _sceneObject;
            piece->_matrix = _matrix;
            piece->add(side);
            piece->setPlane(_plane);
            if (intersection.collector)
                intersection.collector->add(piece);
            shard->result = piece;
        }
    }
}

void VxGroupDrawer::makePrecomp(KWBlendMode mode, VxDrawerCollector* collector)
{
    std::unique_ptr<VxBlender> blender(
        VxBlender::makeBlender(collector ? collector->getRenderer() : nullptr,
                               collector ? collector->getBlendingGamma() : 1.0f));
    draw(*blender);
    // The output is taken before the blender is destroyed, and the member reference keeps the node
    // alive for the drawer built on it.
    _precompNode = blender->getOutput();
    blender.reset();
    auto* drawer = new VxNodeDrawer(_precompNode, *getBounds(), 1.0, mode, false, this);
    drawer->setPlane(_plane);
    if (collector)
        collector->add(drawer);
    _precompDrawer = drawer;
}

void VxGroupDrawer::precompIntersect(VxIntersection& intersection)
{
    _precompDrawer->intersect(intersection);
}

VxString VxGroupDrawer::name()
{
    // A named scene object replaces the word group: "floor" with three members gives "floor [3]".
    if (_sceneObject && !_sceneObject->name.empty())
        return VxString::format("%s [%d]", _sceneObject->name.c_str(), _drawers.count());
    return VxString::format("group [%d]", _drawers.count());
}

void VxGroupDrawer::dump(const VxString& prefix)
{
    VxDrawer::dump(prefix);
    VxString inner(prefix);
    inner.append("  ", 2);
    for (VxDrawer* d : _drawers)
        d->dump(inner);
}

KWBlendMode VxGroupDrawer::getBlendMode()
{
    // Crop-replace serves as the neutral start value and is ignored in members. With associative
    // modes A and B, members crop-replace, A, A give A, while A, B give 34. An empty group reports
    // crop-replace.
    KWBlendMode common = kKWBlendModeCropReplace;
    for (VxDrawer* member : _drawers) {
        const KWBlendMode mode = member->getBlendMode();
        if (mode == kKWBlendModeCropReplace)
            continue;
        if (!KWBlend::isAssociative(mode))
            return static_cast<KWBlendMode>(34);
        if (common == kKWBlendModeCropReplace)
            common = mode;
        else if (common != mode)
            return static_cast<KWBlendMode>(34);
    }
    return common;
}

bool VxGroupDrawer::defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info)
{
    return _drawers.count() > 0 && _drawers[0]->defocus(matrix, info);
}

void VxGroupDrawer::stackSort()
{
    VxDepthSorter::stackSort(_drawers);
}
