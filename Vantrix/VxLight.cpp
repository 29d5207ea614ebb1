#include <Vantrix/VxLight.h>

#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxNbLightAmbient.h>
#include <Vantrix/VxNbLightDirectional.h>
#include <Vantrix/VxNbLightInitPass.h>
#include <Vantrix/VxNbLightMath.h>
#include <Vantrix/VxNbLightPointSurface.h>
#include <Vantrix/VxNbLightPointSurfaceDiffuse.h>
#include <Vantrix/VxNbLightSpotSurface.h>
#include <Vantrix/VxNbLightSpotSurfaceDiffuse.h>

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

KWWorkingColorVector VxLight::lightColor() const
{
    KWWorkingColorVector c = color;
    for (int i = 0; i < 3; ++i)
        c[i] = static_cast<float>(c[i] * intensity);
    return c;
}

void VxLight::copyPCMatrixToVec4(const KWMatrix44Tmpl<double>& m, NBNode& node, int first)
{
    VxNbLightMath::setMatrixColumns(node, first, m);
}

namespace VxLightNodes {

bool castsFromAKind(const VxLight& light)
{
    return light.castsShadows
           && (light.type == VxLight::kDirectional || light.type == VxLight::kPoint || light.type == VxLight::kSpot);
}

KWVector3<double> eyeVector(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v)
{
    const KWVector4<double> e = m.transform(KWVector4<double>(v.x, v.y, v.z, 0));
    KWVector3<double> r(e.x, e.y, e.z);
    r.normalize();
    return r;
}

KWVector3<double> eyePoint(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p)
{
    return m.transform(p);
}

KWWorkingColorVector specularOf(const VxMaterialProperties& m)
{
    return m.specular ? m.specularColor : KWWorkingColorVector(0, 0, 0, 0);
}

} // namespace VxLightNodes

NBRef<NBNode> VxLight::getNimbrelNodeSurface(const NodeParams& params) const
{
    const VxMaterialProperties& m = *params.material;
    if (!m.lit || !(VxLightNodes::castsFromAKind(*this) || !m.shadowsOnly))
        return params.input;
    switch (type) {
    case kAmbient: return getAmbientNode(params);
    case kDirectional: return getDirectionalNode(params);
    case kPoint: return getPointNodeSurface(params);
    case kSpot: return getSpotNodeSurface(params);
    default: return NBRef<NBNode>();
    }
}

NBRef<NBNode> VxLight::getAmbientNode(const NodeParams& params) const
{
    return NBRef<NBNode>(new VxNbLightAmbient(params.input, lightColor()));
}

NBRef<NBNode> VxLight::getDirectionalNode(const NodeParams& params) const
{
    const KWVector3<double> l = VxLightNodes::eyeVector(*params.worldToEye, direction);
    const KWVector4<double>& e = *params.eyePosition;
    KWVector3<double> h = l + KWVector3<double>(e.x, e.y, e.z);
    h.normalize();
    const VxMaterialProperties& m = *params.material;
    return NBRef<NBNode>(
        new VxNbLightDirectional(params.input, l, h, lightColor(), VxLightNodes::specularOf(m), m.shininess, *params.normal));
}

NBRef<NBNode> VxLight::getPointNodeSurface(const NodeParams& params) const
{
    const KWVector3<double> p = VxLightNodes::eyePoint(*params.worldToEye, position);
    const VxMaterialProperties& m = *params.material;
    if (m.specular)
        return NBRef<NBNode>(new VxNbLightPointSurface(
            params.input, p, lightColor(), m.specularColor, static_cast<float>(m.shininess), *params.normal,
            *params.eyePosition, attenuation, static_cast<float>(attenuationStartDist), *params.screenToEye));
    return NBRef<NBNode>(new VxNbLightPointSurfaceDiffuse(params.input, p, lightColor(), *params.normal,
                                                          *params.eyePosition, attenuation,
                                                          static_cast<float>(attenuationStartDist),
                                                          *params.screenToEye));
}

NBRef<NBNode> VxLight::getSpotNodeSurface(const NodeParams& params) const
{
    const KWVector3<double> p = VxLightNodes::eyePoint(*params.worldToEye, position);
    const KWVector3<double> d = VxLightNodes::eyeVector(*params.worldToEye, -direction);
    const VxMaterialProperties& m = *params.material;
    const float inner = static_cast<float>(spotAngle);
    const float outer = static_cast<float>(spotAngle + spotPenumbraAngle);
    const float exponent = static_cast<float>(spotExponent);
    const float start = static_cast<float>(attenuationStartDist);
    if (m.specular)
        return NBRef<NBNode>(new VxNbLightSpotSurface(params.input, p, d, lightColor(), m.specularColor,
                                                      static_cast<float>(m.shininess), *params.normal,
                                                      *params.eyePosition, attenuation, start, inner, outer, exponent,
                                                      *params.screenToEye));
    return NBRef<NBNode>(new VxNbLightSpotSurfaceDiffuse(params.input, p, d, lightColor(), *params.normal,
                                                         *params.eyePosition, attenuation, start, inner, outer,
                                                         exponent, *params.screenToEye));
}

NBRef<NBNode> VxLight::getNimbrelNodeShadows(const NodeParams& params) const
{
    return params.input;
}

NBRef<NBNode> VxLight::buildNimbrelGraphSurface(const NodeParams& params) const
{
    NodeParams own = params;
    own.input = NBRef<NBNode>(new VxNbLightInitPass(KWWorkingColorVector(0, 0, 0, 0)));
    own.input = getNimbrelNodeSurface(own);
    return getNimbrelNodeShadows(own);
}
