#include <Vantrix/VxMaterialProperties.h>

VxMaterialProperties::VxMaterialProperties() = default;
VxMaterialProperties::VxMaterialProperties(const VxMaterialProperties& other) = default;

VxMaterialProperties& VxMaterialProperties::operator=(const VxMaterialProperties& other)
{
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
