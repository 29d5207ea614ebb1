#include <Vantrix/VxLight.h>

#include <numbers>
#include <ostream>

VxLight::VxLight() : coneAngle(std::numbers::pi / 2) {}
VxLight::VxLight(const VxLight& other) = default;
VxLight& VxLight::operator=(const VxLight& other) = default;
VxLight::~VxLight() = default;

void VxLight::localBoundingBox(KWBox<double>& box) const { box = KWBox<double>(); }

KWVector4<double> VxLight::plane() const { return KWVector4<double>(0, 0, 0, 0); }

VxRayHit VxLight::cast(const KWRay3<double>&, VxSceneInstance*) { return VxRayHit(); }

void VxLight::print(std::ostream& out, int indent) const
{
    for (int i = 0; i < indent; ++i)
        out << "  ";
    out << "VxLight(\"" << name.c_str() << "\"" << ", compositeOrder=";
    printCompositeOrder(out);
    out << ", type=" << type << ")\n";
    printTransform(out, indent);
}
