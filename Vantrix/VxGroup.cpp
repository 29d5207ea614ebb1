/*
 * Implements the inner node of the scene tree, where most operations loop over the shared children
 * and recurse with a combined transform. The caller must know which frame applies: boundingBox
 * expects a matrix that already contains this group's transform, while widenBounds multiplies it
 * in and cast goes through its inverse. A null child raises an exception in the traversals, but
 * createCopyWithJustLights merely passes over it.
 */
#include <Vantrix/VxGroup.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxSceneInstance.h>
#include <Vantrix/detail/VxArrayOps.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <ostream>

namespace {

// Turns a null entry into an exception where it is used, so callers can work with a plain
// reference.
const VxSceneObject& childObject(const KWPtr<VxSceneObject>& p)
{
    if (!p)
        throw_KWNullPointerException(false);
    return *p;
}

/// Unites box into the union u: an empty box is skipped; an empty union
/// becomes the box.
void unite(KWBox<double>& u, const KWBox<double>& box)
{
    if (box.isEmpty())
        return;
    // The first non-empty box must be copied whole; taking min and max against an empty union
    // would mix in corner values that describe no volume.
    if (u.isEmpty()) {
        u = box;
        return;
    }
    u.minX = std::min(u.minX, box.minX);
    u.minY = std::min(u.minY, box.minY);
    u.minZ = std::min(u.minZ, box.minZ);
    u.maxX = std::max(u.maxX, box.maxX);
    u.maxY = std::max(u.maxY, box.maxY);
    u.maxZ = std::max(u.maxZ, box.maxZ);
}

} // namespace

VxGroup::VxGroup() { _blendMode = 34; }
VxGroup::VxGroup(const VxGroup& other) = default;
VxGroup& VxGroup::operator=(const VxGroup& other) = default;
VxGroup::~VxGroup() = default;

void VxGroup::localBoundingBox(KWBox<double>& box) const
{
    // The union is gathered in a local, so whatever box held before has no influence and it stays
    // unchanged if a child throws.
    KWBox<double> u;
    for (const KWPtr<VxSceneObject>& c : _children) {
        const VxSceneObject& child = childObject(c);
        KWBox<double> b;
        child.boundingBox(b, child.transform);
        unite(u, b);
    }
    box = u;
}

void VxGroup::boundingBox(KWBox<double>& box, const KWMatrix44Tmpl<double>& m) const
{
    KWBox<double> u;
    for (const KWPtr<VxSceneObject>& c : _children) {
        const VxSceneObject& child = childObject(c);
        KWBox<double> b;
        // A nested group receives this product as its own m and multiplies its children's
        // transforms onto it, so the matrix gains one factor per level.
        child.boundingBox(b, m * child.transform);
        unite(u, b);
    }
    box = u;
}

KWVector4<double> VxGroup::plane() const
{
    return _project ? KWVector4<double>(0, 0, 1, 0) : KWVector4<double>(0, 0, 0, 0);
}

VxRayHit VxGroup::cast(const KWRay3<double>& ray, VxSceneInstance* instance)
{
    VxRayHit result;
    KWMatrix44Tmpl<double> inverse;
    // A transform that cannot be inverted, such as one scaling an axis to zero, counts as a miss,
    // and no child is asked.
    if (!inverse.invert(transform, 0))
        return result;
    // Works on a copy because the untransformed origin is needed again for the final distance.
    KWRay3<double> local = ray;
    local.transform(inverse);
    for (const KWPtr<VxSceneObject>& c : _children) {
        if (!c)
            throw_KWNullPointerException(false);
        // The child is on the instance's path while its own cast runs. Every push is matched by
        // one pop, on the exception path too, so the path is balanced when the caller gets it
        // back.
        if (instance)
            instance->push(c);
        VxRayHit hit;
        try {
            hit = c->cast(local, instance);
        } catch (...) {
            if (instance)
                instance->pop();
            throw;
        }
        if (instance)
            instance->pop();
        // Children all receive the same local ray, so their distances are comparable. The strict
        // comparison keeps the earlier child: for distances 5, 3, 3 the second child wins.
        if (hit.hit && (!result.hit || hit.distance < result.distance))
            result = hit;
    }
    if (result.hit) {
        // Brings the hit back into the space of the incoming ray. The distance has to be measured
        // anew because the transform may scale: under a uniform scale of 2, a local distance of 3
        // becomes 6.
        result.point = transform.transform(result.point);
        result.distance = (result.point - ray.origin).length();
    }
    return result;
}

void VxGroup::printHeader(std::ostream& out, int indent, const char* name) const
{
    for (int i = 0; i < indent; ++i)
        out << "  ";
    // The parameter name hides the member, so the object's own name needs the explicit this.
    out << name << "(\"" << this->name.c_str() << "\"";
    out << ", compositeOrder=";
    printCompositeOrder(out);
    if (!doesReflect)
        out << ", doesReflect=false";
    if (!visibleOutsideReflection)
        out << ", visibleOutsideReflection=false";
    out << ", " << "layerOrder=" << (_layerOrder ? "true" : "false");
    out << ", " << "is360=" << (_is360 ? "true" : "false");
    if (_project)
        out << ", " << "project=" << "true";
    const int n = _children.count();
    out << ", " << n << " child";
    if (n != 1)
        out << "ren";
    out << ")\n";
}

void VxGroup::printBody(std::ostream& out, int indent) const
{
    printTransform(out, indent);
    // The camera is indented two levels and the children one, which sets it apart from them in the
    // output.
    if (_camera)
        _camera->print(out, indent + 2);
    for (const KWPtr<VxSceneObject>& c : _children)
        childObject(c).print(out, indent + 1);
}

void VxGroup::print(std::ostream& out, int indent) const
{
    // className is virtual, so a subclass that overrides it gets its own name in the header
    // without overriding print.
    printHeader(out, indent, className());
    printBody(out, indent);
}

void VxGroup::widenBounds(KWArray<KWPlane<double>>& planes, const KWMatrix44Tmpl<double>& m, bool& initialised,
                          bool includeDegenerate) const
{
    // Here m stops short of this group's transform, unlike in boundingBox; each child group
    // appends its own in turn.
    const KWMatrix44Tmpl<double> full = m * transform;
    for (const KWPtr<VxSceneObject>& c : _children)
        childObject(c).widenBounds(planes, full, initialised, includeDegenerate);
}

int VxGroup::numChildren() const { return _children.count(); }

const KWPtr<VxSceneObject>& VxGroup::child(int index) const { return _children[index]; }

void VxGroup::addChild(const KWPtr<VxSceneObject>& object) { vx_detail::append(_children, object); }

void VxGroup::insertChild(int index, const KWPtr<VxSceneObject>& object)
{
    vx_detail::insertAt(_children, index, object);
}

KWPtr<VxSceneObject> VxGroup::removeChild(int index)
{
    // This copy of the pointer holds the object while its slot is removed, so the caller receives
    // it even if the list held the last reference.
    KWPtr<VxSceneObject> removed = _children[index];
    vx_detail::removeAt(_children, index);
    return removed;
}

void VxGroup::removeChild(const KWPtr<VxSceneObject>& object)
{
    // Runs backwards so that a removal shifts only entries already visited. Going forwards through
    // A, A, B, removing index 0 would move the second A into a slot already passed.
    for (int i = _children.count() - 1; i >= 0; --i) {
        if (_children[i].get() == object.get())
            vx_detail::removeAt(_children, i);
    }
}

bool VxGroup::layerOrder() const { return _layerOrder; }
void VxGroup::setLayerOrder(bool layerOrder) { _layerOrder = layerOrder; }
bool VxGroup::project() const { return _project; }
void VxGroup::setProject(bool project) { _project = project; }

void VxGroup::setCamera(const KWPtr<VxCamera>& camera)
{
    // The camera is stored first because setProject is virtual: an override already sees the new
    // camera.
    _camera = camera;
    setProject(true);
}

KWPtr<VxCamera> VxGroup::camera() const { return _camera; }

KWPtr<VxGroup> VxGroup::createCopyWithJustLights(bool) const
{
    KWPtr<VxGroup> copy(new VxGroup());
    // Assigns only the base class part. The group's fields follow one by one, so the child list
    // stays empty for the lights to be added.
    static_cast<VxSceneObject&>(*copy) = static_cast<const VxSceneObject&>(*this);
    copy->_layerOrder = _layerOrder;
    copy->_is360 = _is360;
    copy->_project = _project;
    copy->_camera = _camera;
    copy->_attributes = _attributes;
    copy->groupIdentifier = groupIdentifier;
    copy->letsLightsIn = letsLightsIn;
    copy->letsLightsOut = letsLightsOut;
    for (const KWPtr<VxSceneObject>& c : _children) {
        // Only direct children are tested; a light inside a nested group is not collected. The
        // cast yields null for a null entry, which is skipped as well.
        if (dynamic_cast<const VxLight*>(c.get()))
            copy->addChild(c);
    }
    return copy;
}

const VxAttributesPerRenderInstance& VxGroup::getAttributesPerRenderInstance() const { return _attributes; }
VxAttributesPerRenderInstance& VxGroup::getAttributesPerRenderInstance() { return _attributes; }

void VxGroup::setAttributesPerRenderInstance(const VxAttributesPerRenderInstance& attributes)
{
    _attributes = attributes;
}

const char* VxGroup::className() const { return "VxGroup"; }

void VxGroup::viewProjectionTransform(KWMatrix44Tmpl<double>& out) const
{
    if (!_camera) {
        out.setIdentity();
        return;
    }
    // A local copy is scaled, never the camera's own matrix.
    KWMatrix44Tmpl<double> worldToEye = _camera->worldToEyeMatrix();
    const double a = _camera->getPixelAspectRatio();
    if (a != 1.0) {
        // Scaling column 0 multiplies the incoming world x before the view transform acts: with a
        // ratio of 2, x = 3 is treated as 6.
        for (int r = 0; r < 4; ++r)
            worldToEye(r, 0) *= a;
    }
    out = _camera->eyeToFilmMatrix() * worldToEye;
}

KWMatrix44Tmpl<double> VxGroup::viewProjectionTransform() const
{
    KWMatrix44Tmpl<double> m;
    viewProjectionTransform(m);
    return m;
}
