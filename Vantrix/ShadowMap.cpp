/*
 * Holds the record of one shadow map and moves it along when the world it was made for is
 * transformed, keeping its matrices and caster plane in step.
 */
#include <Vantrix/ShadowMap.h>

#include <nimbrel/core/NBNode.h>

// Carries a plane by multiplying its equation, as a row, with the inverse matrix. out is written
// only on success, so it may be the same object as plane, as in operator*= below.
bool transformPlane(const KWMatrix44Tmpl<double>& m, const KWPlane<double>& plane, KWPlane<double>& out)
{
    KWMatrix44Tmpl<double> inverse;
    if (!inverse.invert(m, 0.0))
        return false;
    const KWVector4<double> e = inverse.transform_row(plane.getEquation());
    KWPlane<double> carried;
    if (!carried.setImplicit(e))
        return false;
    out = carried;
    return true;
}

ShadowMap::ShadowMap() = default;

ShadowMap::ShadowMap(std::uint32_t lightID_, std::uint32_t face_, const VxLightElementID& casterID_,
                     const NBRef<NBNode>& node_, const KWMatrix44Tmpl<double>& casterToWorld_,
                     const KWMatrix44Tmpl<double>& worldToMap_, const KWMatrix44Tmpl<double>& worldToLightEye_,
                     double nearDepth_, double farDepth_, const KWRect<double>& rect_, const VxPolygon& casterPolygon_,
                     const KWRect<double>& casterRect_, bool filterCastShadows_)
    : lightID(lightID_), face(face_), casterID(casterID_), node(node_), casterToWorld(casterToWorld_),
      worldToMap(worldToMap_), worldToLightEye(worldToLightEye_), nearDepth(nearDepth_), farDepth(farDepth_),
      rect(rect_), casterPolygon(casterPolygon_), casterRect(casterRect_), filterCastShadows(filterCastShadows_)
{
}

ShadowMap::ShadowMap(const ShadowMap& other) = default;
ShadowMap& ShadowMap::operator=(const ShadowMap& other) = default;
ShadowMap::~ShadowMap() = default;

ShadowMap& ShadowMap::operator*=(const KWMatrix44Tmpl<double>& m)
{
    // An identity matrix changes nothing, so the inversion is skipped.
    if (m == KWMatrix44Tmpl<double>())
        return *this;
    KWMatrix44Tmpl<double> inverse;
    const bool invertible = inverse.invert(m, 0.0);
    casterToWorld = m * casterToWorld;
    // Appending the inverse keeps map coordinates the same for moved points: if m shifts x by 5, a
    // point at 2 moves to 7, and the inverse takes it back to 2 before worldToMap applies. Without
    // an inverse, both matrices stay as they were.
    if (invertible) {
        worldToMap = worldToMap * inverse;
        worldToLightEye = worldToLightEye * inverse;
    }
    KWPlane<double> plane = casterPolygon.getPlane();
    if (transformPlane(m, plane, plane))
        casterPolygon.setPlane(plane);
    return *this;
}
