/*
 * Answers transform, bounds and equality queries about the last object of a stored root-to-object
 * path, and edits that object's transform in place. The matrix queries multiply transforms along
 * the path, while bounds, getters and setters go through getObject, which throws on an empty path.
 * A setter decomposes the object's matrix, replaces one part and rebuilds it. The edit lands in
 * the scene object itself, so other paths that hold the same object see it too.
 */
#include <Vantrix/VxSceneInstance.h>

#include <Vantrix/VxRayHit.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/detail/VxArrayOps.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Parameters.h>

namespace {

const VxSceneObject& element(const KWPtr<VxSceneObject>& p)
{
    if (!p)
        throw_KWNullPointerException(false);
    return *p;
}

/// The decomposition of m into translation, scale, shear and rotation.
struct Decomposition {
    KWMatrix44Parameters<double> params;
    KWQuat<double> rotation;
    bool ok = false;
};

Decomposition decompose(const KWMatrix44Tmpl<double>& m)
{
    Decomposition d;
    // The result is kept with the parts so that a setter can leave before it writes back a failed
    // decomposition.
    d.ok = m.getTransformation(d.params, d.rotation);
    return d;
}

void rebuild(VxSceneObject& object, const Decomposition& d)
{
    const KWMatrix44Parameters<double>& p = d.params;
    KWMatrix44Tmpl<double> m;
    m.setTransformation(p.translationX, p.translationY, p.translationZ, d.rotation, p.scaleX, p.scaleY, p.scaleZ,
                        p.shearXZ, p.shearYZ, 0, 0, 0, 1, kScaleRotateTranslate);
    object.setTransform(m);
}

} // namespace

VxSceneInstance::VxSceneInstance() = default;
VxSceneInstance::VxSceneInstance(const VxSceneInstance& other) = default;

VxSceneInstance& VxSceneInstance::operator=(const VxSceneInstance& other)
{
    _path = other._path;
    return *this;
}

VxSceneInstance::~VxSceneInstance() = default;

bool VxSceneInstance::operator==(const VxSceneInstance& other) const
{
    if (_path.count() != other._path.count())
        return false;
    for (int i = 0; i < _path.count(); ++i) {
        // Pointer identity decides: two separate objects with equal contents make the paths
        // differ.
        if (_path[i].get() != other._path[i].get())
            return false;
    }
    return true;
}

void VxSceneInstance::push(const KWPtr<VxSceneObject>& object)
{
    if (!object)
        throw_KWNullPointerException(false);
    vx_detail::append(_path, object);
}

void VxSceneInstance::pop()
{
    // Without the check, an empty path would ask for the removal of index -1.
    if (_path.count() > 0)
        vx_detail::removeAt(_path, _path.count() - 1);
}

const KWPtr<VxSceneObject>& VxSceneInstance::getObject() const
{
    if (_path.count() == 0)
        throw KWException("no path");
    return _path[_path.count() - 1];
}

void VxSceneInstance::cast(const KWRay3<double>&, VxRayHit&)
{
    throw KWUnsupportedOperationException("not implemented yet", "VxSceneInstance", 64);
}

void VxSceneInstance::worldMatrix(KWMatrix44Tmpl<double>& m) const
{
    // Built in a local so that m keeps its old value when an empty element throws. A path of A, B,
    // C gives A · B · C.
    KWMatrix44Tmpl<double> result;
    for (int i = 0; i < _path.count(); ++i)
        result.rightMult(element(_path[i]).transform);
    m = result;
}

void VxSceneInstance::parentToWorldMatrix(KWMatrix44Tmpl<double>& m) const
{
    KWMatrix44Tmpl<double> result;
    // Stopping one short leaves out the object's own transform: A, B, C gives A · B, and a lone
    // root gives the identity.
    for (int i = 0; i + 1 < _path.count(); ++i)
        result.rightMult(element(_path[i]).transform);
    m = result;
}

void VxSceneInstance::localBoundingBox(KWBox<double>& box) const { element(getObject()).localBoundingBox(box); }

void VxSceneInstance::boundingBox(KWBox<double>& box, const KWMatrix44Tmpl<double>& m) const
{
    // The path's matrices are not multiplied in here, so a world-space box needs the result of
    // worldMatrix as m.
    element(getObject()).boundingBox(box, m);
}

void VxSceneInstance::localMatrix(KWMatrix44Tmpl<double>& m) const { m = element(getObject()).transform; }

KWVector3<double> VxSceneInstance::getTranslation() const
{
    const Decomposition d = decompose(element(getObject()).transform);
    return KWVector3<double>(d.params.translationX, d.params.translationY, d.params.translationZ);
}

KWQuat<double> VxSceneInstance::getRotation() const { return decompose(element(getObject()).transform).rotation; }

KWVector3<double> VxSceneInstance::getScale() const
{
    const Decomposition d = decompose(element(getObject()).transform);
    return KWVector3<double>(d.params.scaleX, d.params.scaleY, d.params.scaleZ);
}

void VxSceneInstance::setTranslation(const KWVector3<double>& t)
{
    // The path holds pointers to non-const objects; the cast takes back the const that element
    // added, so that rebuild can write to the object.
    VxSceneObject& object = const_cast<VxSceneObject&>(element(getObject()));
    Decomposition d = decompose(object.transform);
    if (!d.ok)
        return;
    d.params.translationX = t.x;
    d.params.translationY = t.y;
    d.params.translationZ = t.z;
    rebuild(object, d);
}

void VxSceneInstance::setRotation(const KWQuat<double>& q)
{
    VxSceneObject& object = const_cast<VxSceneObject&>(element(getObject()));
    Decomposition d = decompose(object.transform);
    if (!d.ok)
        return;
    d.rotation = q;
    rebuild(object, d);
}

void VxSceneInstance::setScale(const KWVector3<double>& s)
{
    VxSceneObject& object = const_cast<VxSceneObject&>(element(getObject()));
    Decomposition d = decompose(object.transform);
    if (!d.ok)
        return;
    d.params.scaleX = s.x;
    d.params.scaleY = s.y;
    d.params.scaleZ = s.z;
    rebuild(object, d);
}
