#include <Vantrix/VxGroupDrawer.h>

#include <Vantrix/VxGeometryUtil.h>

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
        if (!b)
            continue;
        KWRect<double> r;
        bounds(b->pos(), r);
        all |= r;
    }
    _bounds.set(all);
    _boundsValid = true;
    projectBounds();
    return &_bounds;
}

bool VxGroupDrawer::isPlanar()
{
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

void VxGroupDrawer::intersect(VxIntersection&) { throw KWUnsupportedOperationException("not implemented yet"); }

VxString VxGroupDrawer::name() { return VxString::format("group [%d]", _drawers.count()); }

void VxGroupDrawer::dump(const VxString& prefix)
{
    VxDrawer::dump(prefix);
    VxString inner(prefix);
    inner.append("  ", 2);
    for (VxDrawer* d : _drawers)
        d->dump(inner);
}

KWBlendMode VxGroupDrawer::getBlendMode() { throw KWUnsupportedOperationException("not implemented yet"); }

bool VxGroupDrawer::defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info)
{
    return _drawers.count() > 0 && _drawers[0]->defocus(matrix, info);
}

void VxGroupDrawer::stackSort() {}
