#include <Vantrix/VxLight.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWVector4.h>

#include <numbers>
#include <ostream>

VxLight::VxLight() : spotAngle(std::numbers::pi / 2) {}

VxLight::VxLight(const VxLight& other) : VxLight() { *this = other; }

VxLight& VxLight::operator=(const VxLight& other)
{
    if (&other == this)
        return *this;
    VxSceneObject::operator=(other);
    elementID = other.elementID;
    attenuation = other.attenuation;
    attenuationStartDist = other.attenuationStartDist;
    color = other.color;
    direction = other.direction;
    intensity = other.intensity;
    type = other.type;
    position = other.position;
    radius = other.radius;
    spotAngle = other.spotAngle;
    spotPenumbraAngle = other.spotPenumbraAngle;
    spotExponent = other.spotExponent;
    enabled = other.enabled;
    castsShadows = other.castsShadows && (other.type == kDirectional || other.type == kPoint || other.type == kSpot);
    shadowColor = other.shadowColor;
    shadowSoftness = other.shadowSoftness;
    uniformSoftness = other.uniformSoftness;
    solidSceneID = other.solidSceneID;
    return *this;
}

VxLight::~VxLight() = default;

void VxLight::localBoundingBox(KWBox<double>& box) const
{
    box = KWBox<double>(position.x, position.x, position.y, position.y, position.z, position.z);
}

KWVector4<double> VxLight::plane() const { return KWVector4<double>(0, 0, 0, 0); }

VxRayHit VxLight::cast(const KWRay3<double>&, VxSceneInstance*) { return VxRayHit(); }

void VxLight::transformBy(const KWMatrix44Tmpl<double>& m)
{
    const KWVector4<double> p = m.transform(KWVector4<double>(position.x, position.y, position.z, 1));
    position = KWVector3<double>(p.x, p.y, p.z);
    if (p.w != 0 && p.w != 1)
        position = KWVector3<double>(p.x / p.w, p.y / p.w, p.z / p.w);
    const KWVector4<double> d = m.transform(KWVector4<double>(direction.x, direction.y, direction.z, 0));
    direction = KWVector3<double>(d.x, d.y, d.z);
}

int VxLight::numShadowCubeFaces() const
{
    switch (type) {
    case kPoint: return 6;
    case kSpot: return spotAngle + spotPenumbraAngle > 1.0471975511965976 ? 6 : 1;
    case kDirectional: return 1;
    default: return 0;
    }
}

double VxLight::shadowAngleOfView() const
{
    if (type == kDirectional)
        return 0;
    const int faces = numShadowCubeFaces();
    if (faces > 1)
        return 0.7853981633974483;
    if (faces == 1)
        return spotAngle + spotPenumbraAngle;
    return 0;
}

void VxLight::print(std::ostream& out, int indent) const
{
    for (int i = 0; i < indent; ++i)
        out << "  ";
    out << "VxLight(\"" << name.c_str() << "\"" << ", compositeOrder=";
    printCompositeOrder(out);
    out << ", type=" << type << ")\n";
    printTransform(out, indent);
}
