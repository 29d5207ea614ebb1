/*
 * Plain value record plus a depth query. Copy assignment goes field by field, while the copy
 * constructor is defaulted. The member getZExtent passes `bounds` to the static one, which
 * transforms the corners and keeps the extremes.
 */
#include <Vantrix/VxMaterialProperties.h>

#include <algorithm>

VxMaterialProperties::VxMaterialProperties() = default;
VxMaterialProperties::VxMaterialProperties(const VxMaterialProperties& other) = default;

VxMaterialProperties& VxMaterialProperties::operator=(const VxMaterialProperties& other)
{
    // A field added to the class must be added to this list too, or assignment leaves the old
    // value while copy construction carries the new one.
    colorA = other.colorA;
    reservedA = other.reservedA;
    colorB = other.colorB;
    reservedB = other.reservedB;
    colorC = other.colorC;
    specularColor = other.specularColor;
    reservedC = other.reservedC;
    shininess = other.shininess;
    flagA = other.flagA;
    specular = other.specular;
    lit = other.lit;
    flagB = other.flagB;
    ignoreAlpha = other.ignoreAlpha;
    castsShadows = other.castsShadows;
    receivesShadows = other.receivesShadows;
    shadowsOnly = other.shadowsOnly;
    filterCastShadows = other.filterCastShadows;
    shadowScale = other.shadowScale;
    bounds = other.bounds;
    polygon = other.polygon;
    elementID = other.elementID;
    if (&other != this)
        matrix = other.matrix;
    return *this;
}

VxMaterialProperties::~VxMaterialProperties() = default;

std::pair<double, double> VxMaterialProperties::getZExtent(const KWMatrix44Tmpl<double>& m, const KWRect<double>& r)
{
    const double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    const double corners[4][2] = {{x0, y1}, {x1, y1}, {x0, y0}, {x1, y0}};
    double nearest = 1.7976931348623157e308;
    double farthest = 2.2250738585072014e-308;
    for (const auto& c : corners) {
        // The minus sign turns z into distance along the negative axis: corners landing at z = -5
        // and z = -12 give (5, 12). Under an affine matrix z varies linearly over the rectangle,
        // so the corners hold its extremes.
        const double d = -m.transform(KWVector3<double>(c[0], c[1], 0)).z;
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
    }
    return {nearest, farthest};
}

std::pair<double, double> VxMaterialProperties::getZExtent(const KWMatrix44Tmpl<double>& m) const
{
    return getZExtent(m, bounds);
}
