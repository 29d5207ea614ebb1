/*
 * Turns a light into image-graph nodes that add its shading and shadows to a receiving surface.
 * buildNimbrelGraphSurface starts from a zero colour, passes it through the surface node for the
 * light's type and feeds that result into the shadow step. Shadows are gathered upwards from the
 * stored maps: map, then cube face, then light, followed by blur and a blend with shadowColor.
 * setShadowMaps must have filled shadowMaps before that, and it relies on the type, the spot
 * angles and elementID being set.
 */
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
#include <Vantrix/VxNbMaxBlend.h>
#include <Vantrix/VxNbModulatedBlurBuffered.h>
#include <Vantrix/VxNbPointLightStencil.h>
#include <Vantrix/VxNbShadowBlendAdd.h>
#include <Vantrix/VxNbShadowSoft.h>
#include <Vantrix/VxNbSpotLightStencil.h>
#include <Vantrix/VxSoftShadow.h>

#include <nimbrel/nodes/NBBlur.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWVector4.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>

VxLight::VxLight() : spotAngle(std::numbers::pi / 2) {}

// Runs the default constructor first, then assigns, so the list of copied fields is kept in one
// place; a new field has to be added to operator=.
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
    // The flag survives for the three kinds that can cast. An ambient light with castsShadows set
    // yields a copy with it cleared, so a copy may differ from its source.
    castsShadows = other.castsShadows && (other.type == kDirectional || other.type == kPoint || other.type == kSpot);
    shadowColor = other.shadowColor;
    shadowSoftness = other.shadowSoftness;
    uniformSoftness = other.uniformSoftness;
    shadowMaps = other.shadowMaps;
    solidSceneID = other.solidSceneID;
    return *this;
}

VxLight::~VxLight() = default;

void VxLight::localBoundingBox(KWBox<double>& box) const
{
    // A light has no extent, so the box shrinks to the single point of its position.
    box = KWBox<double>(position.x, position.x, position.y, position.y, position.z, position.z);
}

KWVector4<double> VxLight::plane() const { return KWVector4<double>(0, 0, 0, 0); }

VxRayHit VxLight::cast(const KWRay3<double>&, VxSceneInstance*) { return VxRayHit(); }

void VxLight::transformBy(const KWMatrix44Tmpl<double>& m)
{
    const KWVector4<double> p = m.transform(KWVector4<double>(position.x, position.y, position.z, 1));
    position = KWVector3<double>(p.x, p.y, p.z);
    // A perspective matrix leaves w other than 1, and (4, 6, 8) with w = 2 becomes (2, 3, 4). With
    // w = 0 the division is skipped and the raw coordinates stay.
    if (p.w != 0 && p.w != 1)
        position = KWVector3<double>(p.x / p.w, p.y / p.w, p.z / p.w);
    // With w = 0 the translation has no effect on the direction. Its length is not restored after
    // a scale; eyeVector normalises it when nodes are built.
    const KWVector4<double> d = m.transform(KWVector4<double>(direction.x, direction.y, direction.z, 0));
    direction = KWVector3<double>(d.x, d.y, d.z);
}

int VxLight::numShadowCubeFaces() const
{
    switch (type) {
    case kPoint: return 6;
    // Inner angle and penumbra count together, in radians. A spot with the constructor's angle of
    // π/2, about 1.571, is already over the limit without any penumbra and gets six faces.
    case kSpot: return spotAngle + spotPenumbraAngle > 1.0471975511965976 ? 6 : 1;
    case kDirectional: return 1;
    default: return 0;
    }
}

double VxLight::shadowAngleOfView() const
{
    // Must come before the face count: a directional light also has one face and would otherwise
    // be given the spot angles.
    if (type == kDirectional)
        return 0;
    const int faces = numShadowCubeFaces();
    if (faces > 1)
        return 0.7853981633974483;
    if (faces == 1)
        return spotAngle + spotPenumbraAngle;
    return 0;
}

// A light leaves no line in a scene print.
void VxLight::print(std::ostream&, int) const {}

KWWorkingColorVector VxLight::lightColor() const
{
    KWWorkingColorVector c = color;
    // Intensity scales the first three components without clamping, so 0.5 at intensity 4 gives
    // 2.0; the fourth component is left as it is.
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
    // The type is tested again because castsShadows is a plain field that can be set on any light.
    return light.castsShadows
           && (light.type == VxLight::kDirectional || light.type == VxLight::kPoint || light.type == VxLight::kSpot);
}

KWVector3<double> eyeVector(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v)
{
    // With w = 0 just the linear part of the matrix acts, and normalising removes any scale it
    // brings.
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
    // A zero colour stands for "no highlight", which lets the directional light use one node class
    // where point and spot lights choose between two.
    return m.specular ? m.specularColor : KWWorkingColorVector(0, 0, 0, 0);
}

} // namespace VxLightNodes

NBRef<NBNode> VxLight::getNimbrelNodeSurface(const NodeParams& params) const
{
    const VxMaterialProperties& m = *params.material;
    // The input passes through unchanged for an unlit material, and for a shadows-only material
    // when this light casts nothing. A shadows-only material under a casting light is still
    // shaded, since the shadow step builds on that result. The material must be set here; it is
    // dereferenced without a test.
    if (!m.lit || !(VxLightNodes::castsFromAKind(*this) || !m.shadowsOnly))
        return params.input;
    switch (type) {
    case kAmbient: return getAmbientNode(params);
    case kDirectional: return getDirectionalNode(params);
    case kPoint: return getPointNodeSurface(params);
    case kSpot: return getSpotNodeSurface(params);
    // An unknown type gives an empty reference, not the input.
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
    // The half vector is worked out once for the whole node, taking the eye position's x, y, z as
    // a direction. With l = (1, 0, 0) and eye (0, 0, 1) it becomes about (0.707, 0, 0.707).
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
    // The diffuse node takes the same light, normal and attenuation values, so changes to those
    // arguments belong in both branches.
    return NBRef<NBNode>(new VxNbLightPointSurfaceDiffuse(params.input, p, lightColor(), *params.normal,
                                                          *params.eyePosition, attenuation,
                                                          static_cast<float>(attenuationStartDist),
                                                          *params.screenToEye));
}

NBRef<NBNode> VxLight::getSpotNodeSurface(const NodeParams& params) const
{
    const KWVector3<double> p = VxLightNodes::eyePoint(*params.worldToEye, position);
    // The nodes get the reversed axis, pointing back against the light's direction.
    // stencilShadowByLight negates it the same way, and the two must agree.
    const KWVector3<double> d = VxLightNodes::eyeVector(*params.worldToEye, -direction);
    const VxMaterialProperties& m = *params.material;
    const float inner = static_cast<float>(spotAngle);
    // The penumbra is added outside the inner angle: 0.6 with a penumbra of 0.2 fades between 0.6
    // and 0.8.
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

namespace VxLightNodes {

bool shadowsApply(const VxLight& light, const VxLight::NodeParams& params)
{
    // Unlike the surface path, a missing material is accepted here and means no shadows.
    return castsFromAKind(light) && params.material && params.material->receivesShadows;
}

/// The larger of two optional nodes: the one present, or their max blend.
NBRef<NBNode> maxOf(const NBRef<NBNode>& a, const NBRef<NBNode>& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return NBRef<NBNode>(new VxNbMaxBlend(a, b));
}

double sideOf(const KWPlane<double>& plane, const KWVector3<double>& p) { return plane.evaluate(p); }

} // namespace VxLightNodes

NBRef<NBNode> VxLight::getNimbrelNodeShadows(const NodeParams& params) const
{
    if (!VxLightNodes::castsFromAKind(*this))
        return params.input;
    // The three casting kinds share one path; their differences are settled per map in
    // getShadowFromMap and in stencilShadowByLight.
    return getPointNodeShadow(params);
}

NBRef<NBNode> VxLight::getDirectionalNodeShadow(const NodeParams& params) const { return getPointNodeShadow(params); }

NBRef<NBNode> VxLight::getSpotNodeShadow(const NodeParams& params) const { return getPointNodeShadow(params); }

std::vector<float> VxLight::shadowBlurRadii(double k)
{
    // Builds a rising list of blur radii that starts at 0 and ends near k. When k is 100 after the
    // clamp, count is 7 and the exponent 6, and the list is 0, 4, 14, 40, 101.
    k = VxSoftShadow::clampSoftness(k);
    std::vector<float> radii{0.0f};
    if (k < 2)
        return radii;
    const double q = (k - 100) / 100;
    const double whole = std::trunc(q);
    const double fraction = q - whole;
    const int count = static_cast<int>(whole + 7);
    // Below 100 the fraction is negative and whole is 0, so the exponent stays at 6 and count at
    // 7. At 250 they become 7.5 and 8: larger blurs get more steps, packed more tightly at the
    // small end.
    const double exponent = std::max(whole + fraction, 0.0) + 6;
    double last = 0;
    for (int i = 1; i <= count; ++i) {
        double v = std::floor(std::pow(static_cast<double>(i) / count, exponent) * k + 1 + 1e-7);
        if (v < 2)
            v = 2;
        // A radius must exceed the last one by more than 2, which drops duplicates and
        // near-duplicates. For k = 2 just the final value 3 passes, giving 0, 3.
        if (v > last + 2) {
            radii.push_back(static_cast<float>(v));
            last = v;
        }
    }
    return radii;
}

KWVector2<double> VxLight::approximateStretch(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v, double s)
{
    // Maps v, then uses the matrix jacobianPost makes for that image to measure steps of length s
    // along x and y after the divide by w. A wp of zero gives an infinity or NaN, which
    // shadowBlurSize filters out.
    const KWVector4<double> q = m.transform(KWVector4<double>(v.x, v.y, v.z, 1));
    const KWMatrix44Tmpl<double> j = m.jacobianPost(q);
    auto length = [&](double x, double y) {
        const double xp = j[0][0] * x + j[0][1] * y + j[0][3];
        const double yp = j[1][0] * x + j[1][1] * y + j[1][3];
        const double wp = j[3][0] * x + j[3][1] * y + j[3][3];
        return std::hypot(xp / wp, yp / wp);
    };
    return KWVector2<double>(length(s, 0), length(0, s));
}

KWVector2<double> VxLight::shadowBlurSize(const NodeParams& params) const
{
    const double softness = VxSoftShadow::clampSoftness(shadowSoftness);
    // This is the upper bound of the blur in both axes, and also the answer when one of the
    // matrices is missing.
    const double cap = uniformSoftness ? 15 * softness : 15;
    if (!params.objectToWorld || !params.worldToObject || !params.objectToScreenBlur)
        return KWVector2<double>(cap, cap);
    const KWMatrix44Tmpl<double>& toWorld = *params.objectToWorld;
    KWMatrix44Tmpl<double> inverse;
    KWVector3<double> n(toWorld[0][2], toWorld[1][2], toWorld[2][2]);
    // Normals follow the inverse transpose, so the receiver's normal is the third row of the
    // inverse. For a singular matrix the third column set above remains as a fallback.
    if (inverse.invert(toWorld, 0.0))
        n = KWVector3<double>(inverse[2][0], inverse[2][1], inverse[2][2]);
    n.normalize();
    const KWVector3<double> o = toWorld.transform(KWVector3<double>(0, 0, 0));
    const double d = n.dot(position - o);
    // Drops the light perpendicularly onto the receiver's plane. With an identity matrix and the
    // light at (3, 4, 5), d is 5 and the foot (3, 4, 0). It is then taken back to object
    // coordinates.
    const KWVector3<double> foot = position - n * d;
    const KWVector4<double> qh = params.worldToObject->transform(KWVector4<double>(foot.x, foot.y, foot.z, 1));
    const KWVector3<double> q(qh.x / qh.w, qh.y / qh.w, qh.z / qh.w);
    const double s = uniformSoftness ? softness : 1;
    // The stretch is sampled below the light, on both axes, halfway and at the object's origin.
    // The smallest finite value per axis wins, so perspective cannot enlarge the blur beyond any
    // sampled point.
    const KWVector3<double> points[5] = {q, {q.x, 0, 0}, {0, q.y, 0}, {q.x / 2, q.y / 2, 0}, {0, 0, 0}};
    double bx = cap, by = cap;
    for (const KWVector3<double>& p : points) {
        const KWVector2<double> st = approximateStretch(*params.objectToScreenBlur, p, s);
        // A point projected to infinity says nothing about the blur.
        if (std::isfinite(st.x))
            bx = std::min(bx, st.x);
        if (std::isfinite(st.y))
            by = std::min(by, st.y);
    }
    return KWVector2<double>(bx, by);
}

NBRef<NBNode> VxLight::getPointNodeShadow(const NodeParams& params) const
{
    if (!VxLightNodes::shadowsApply(*this, params))
        return params.input;
    const VxMaterialProperties& m = *params.material;
    NBRef<NBNode> shadow, softness;
    for (const ShadowMapsLazy& face : shadowMaps) {
        NBRef<NBNode> faceShadow, faceSoftness;
        getShadowFromFace(params, face, faceShadow, faceSoftness);
        // A face without a shadow adds no node, so a single contributing face is used directly and
        // needs no blend.
        if (!faceShadow)
            continue;
        if (!shadow) {
            shadow = faceShadow;
            softness = faceSoftness;
            continue;
        }
        // Faces are joined by maximum, not by sum, so a spot covered by two faces is not darkened
        // twice.
        shadow = NBRef<NBNode>(new VxNbMaxBlend(shadow, faceShadow));
        softness = VxLightNodes::maxOf(softness, faceSoftness);
    }
    // With nothing cast, a shadows-only surface must contribute zero rather than its shading,
    // while others keep their input.
    if (!shadow)
        return m.shadowsOnly ? NBRef<NBNode>(new VxNbLightInitPass(KWWorkingColorVector(0, 0, 0, 0))) : params.input;

    const double k = VxSoftShadow::clampSoftness(shadowSoftness);
    // Zero softness skips the blur nodes altogether and keeps the shadow as the maps gave it.
    if (k != 0) {
        const KWVector2<double> size = shadowBlurSize(params);
        if (uniformSoftness) {
            NBRef<NBNode> blur(new NBBlur());
            blur->SetInput(0, shadow);
            blur->SetParameter(0, static_cast<float>(size.x), static_cast<float>(size.y), 0, 0);
            shadow = blur;
        } else {
            // Here the softness node steers the blur radius across the picture, within the list
            // from shadowBlurRadii; the uniform branch needs just one size.
            NBRef<VxNbModulatedBlurBuffered> blur(new VxNbModulatedBlurBuffered(shadow, softness));
            blur->SetBlurList(shadowBlurRadii(k));
            blur->SetParameter(0, 1, 0, 0, 0);
            blur->SetParameter(1, static_cast<float>(size.x), static_cast<float>(size.y), 0, 0);
            shadow = blur;
        }
    }

    NBRef<NBNode> base = params.input;
    // An unlit material has no shading to limit the shadow to the light's reach, so the shadow is
    // stencilled by the light and laid on constant white. The parameters are copied because the
    // stencil takes the shadow as its input.
    if (!m.lit) {
        base = NBRef<NBNode>(new VxNbLightInitPass(KWWorkingColorVector(1, 1, 1, 0)));
        NodeParams reach = params;
        reach.input = shadow;
        shadow = stencilShadowByLight(reach);
    }
    return NBRef<NBNode>(new VxNbShadowSoft(base, shadow, shadowColor, m.shadowsOnly || !m.lit));
}

void VxLight::getShadowFromFace(const NodeParams& params, const ShadowMapsLazy& face, NBRef<NBNode>& shadow,
                                NBRef<NBNode>& softness) const
{
    if (!VxLightNodes::shadowsApply(*this, params)) {
        shadow = params.input;
        return;
    }
    NBRef<NBNode> faceShadow, faceSoftness;
    for (const ShadowMap& map : face) {
        NBRef<NBNode> mapShadow, mapSoftness;
        getShadowFromMap(params, map, mapShadow, mapSoftness);
        if (!mapShadow)
            continue;
        if (!faceShadow) {
            faceShadow = mapShadow;
            faceSoftness = mapSoftness;
            continue;
        }
        // Maps within one face are added, unlike faces, which are joined by maximum. The first map
        // found is taken as it is, without an add node.
        NBRef<NBNode> sum(new VxNbShadowBlendAdd(faceShadow, mapShadow));
        sum->SetParameter(0, 0, 0, 0, 0);
        faceShadow = sum;
        faceSoftness = VxLightNodes::maxOf(faceSoftness, mapSoftness);
    }
    // Both stay empty when no map contributed, which is how getPointNodeShadow knows to skip the
    // face.
    shadow = faceShadow;
    softness = faceSoftness;
}

void VxLight::getShadowFromMap(const NodeParams& params, const ShadowMap& map, NBRef<NBNode>& shadow,
                               NBRef<NBNode>& softness) const
{
    const VxMaterialProperties& r = *params.material;
    // Each early return leaves the outputs untouched, so the caller must pass empty references and
    // test the shadow afterwards. This first test keeps an element from shadowing itself.
    if (map.casterID == VxLightElementID::fromElement(r.elementID))
        return;
    const KWPlane<double>& receiver = r.polygon.getPlane();
    // A caster lying in nearly the same plane as the receiver is dropped as well, since it would
    // darken the surface it rests on.
    if (KWMath::equal(map.casterPolygon.getPlane(), receiver, 0.015))
        return;
    if (params.objectToWorld && r.getZExtent(map.worldToLightEye * *params.objectToWorld).second <= map.nearDepth)
        return;

    KWVector3<double> lightPoint;
    if (type == kDirectional) {
        lightPoint = KWVector3<double>(-map.worldToLightEye[0][3], -map.worldToLightEye[1][3], -map.worldToLightEye[2][3]);
    } else {
        KWMatrix44Tmpl<double> eyeToWorld;
        // The light's eye sits at the origin of its eye space, so the last column of the inverse
        // is its world position.
        if (eyeToWorld.invert(map.worldToLightEye, 0.0))
            lightPoint = KWVector3<double>(eyeToWorld[0][3], eyeToWorld[1][3], eyeToWorld[2][3]);
    }
    const double lightSide = VxLightNodes::sideOf(receiver, lightPoint);
    const double casterSide = VxLightNodes::sideOf(receiver, map.casterPolygon.getPlane().point);
    // Light and caster on opposite sides usually means the caster is behind the receiver. It is
    // still kept if it pokes through: with the light at +3 and the caster's plane point at -1, one
    // corner at +0.5 is enough.
    if ((lightSide > 0 && casterSide < 0) || (lightSide < 0 && casterSide > 0)) {
        bool cornerOnLightSide = false;
        const KWRect<double>& c = map.casterRect;
        if (c.width >= 0 && c.height >= 0) {
            const double corners[4][2] = {
                {c.x, c.y}, {c.x + c.width, c.y}, {c.x + c.width, c.y + c.height}, {c.x, c.y + c.height}};
            for (const auto& p : corners) {
                const KWVector3<double> w = map.casterToWorld.transform(KWVector3<double>(p[0], p[1], 1));
                const double side = VxLightNodes::sideOf(receiver, w);
                // A corner exactly on the plane does not count, so a caster that just touches the
                // receiver from behind is dropped.
                if ((side > 0) == (lightSide > 0) && side != 0) {
                    cornerOnLightSide = true;
                    break;
                }
            }
        }
        if (!cornerOnLightSide)
            return;
    }

    if (!params.screenToWorldScaled)
        return;
    KWMatrix44Tmpl<double> worldToCaster;
    if (!worldToCaster.invert(map.casterToWorld, 0.0))
        return;
    // The three products take scaled screen points to the caster, caster points to the light's eye
    // space, and scaled screen points to the shadow map.
    const KWMatrix44Tmpl<double> a = worldToCaster * *params.screenToWorldScaled;
    const KWMatrix44Tmpl<double> b = map.worldToLightEye * map.casterToWorld;
    const KWMatrix44Tmpl<double> c = map.worldToMap * *params.screenToWorldScaled;
    VxSoftShadow soft(map.node, uniformSoftness, shadowSoftness, type == kDirectional, a, b, c, map.rect,
                      map.filterCastShadows);
    if (!soft.shadow)
        return;
    shadow = soft.shadow;
    softness = soft.pcss;
}

NBRef<NBNode> VxLight::stencilShadowByLight(const NodeParams& params) const
{
    const KWVector3<double> p = VxLightNodes::eyePoint(*params.worldToEye, position);
    if (type == kPoint)
        return NBRef<NBNode>(new VxNbPointLightStencil(params.input, p, *params.normal, *params.screenToEye));
    if (type == kSpot) {
        const KWVector3<double> d = VxLightNodes::eyeVector(*params.worldToEye, -direction);
        return NBRef<NBNode>(new VxNbSpotLightStencil(params.input, p, d, *params.normal,
                                                      static_cast<float>(spotAngle),
                                                      static_cast<float>(spotAngle + spotPenumbraAngle),
                                                      *params.screenToEye));
    }
    // A directional light has neither a position nor a cone to cut by, so the shadow passes
    // through.
    return params.input;
}

void VxLight::setShadowMaps(const std::vector<ShadowMap>& maps)
{
    // Slots are sized from the current type and spot angles, so changing either later calls for
    // setting the maps again. Maps that belong to other lights are skipped.
    shadowMaps.init(numShadowCubeFaces());
    for (ShadowMap map : maps)
        if (map.lightID == elementID)
            shadowMaps.add(map);
}

// Changes the stored maps in place, so repeated calls accumulate.
void VxLight::mapShadows(const KWMatrix44Tmpl<double>& m) { shadowMaps *= m; }

NBRef<NBNode> VxLight::buildNimbrelGraphSurface(const NodeParams& params) const
{
    NodeParams own = params;
    // The caller's input is replaced by zero, so the result holds this light's contribution alone.
    // Shading must come before shadows, because the shadow step takes the lit colour as its base.
    own.input = NBRef<NBNode>(new VxNbLightInitPass(KWWorkingColorVector(0, 0, 0, 0)));
    own.input = getNimbrelNodeSurface(own);
    return getNimbrelNodeShadows(own);
}
