#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/YDNode.h>
#include <Vantrix/Shading/YDTexture.h>

class VxLight;
class VxLightInfo;

/// The lighting expressions of one light at one surface point of a
/// material program: the direction towards the light (and the one turned
/// towards the mirror direction for lights with a size), the attenuation
/// with the spot cone, and the light colour after shadowing. Built while a
/// program is made; each call builds new nodes.
class VX_EXPORT VxLightProperties {
public:
    using Var = Tintwork::VarT<Tintwork::Node>;

    VxLightProperties(const VxLight& light, VxLightInfo& lightInfo, SurfaceProperties& surface, bool shadows);

    /// 1 for ambient and directional lights; else the distance falloff
    /// (never above 1), times the cone for spot lights.
    Var getAttenuation();
    /// The light's colour, shadowed where the object receives shadows.
    Var getLightColor();
    /// The view vector mirrored about the normal.
    Var reflectedViewDir();
    /// The angular radius of the light seen from the surface.
    Var lightAngle();

    const VxLight& light;
    VxLightInfo& lightInfo;
    SurfaceProperties& surface;
    bool shadows;
    Var lightVector;
    Var lightDirection;
    Var specularLightDirection;
};

/// pow(x, e) that gives 1 where e is 0, whatever x (the GPU's pow(0, 0) may
/// give 0).
VX_EXPORT Tintwork::VarT<Tintwork::Node> vxPowZeroIsOne(const Tintwork::VarT<Tintwork::Node>& x,
                                                        const Tintwork::VarT<Tintwork::Node>& e);

/// The mean of an n × n region of a summed-area table at corner p with
/// texel size t.
VX_EXPORT Tintwork::VarT<Tintwork::Node> satMapRegion(const Tintwork::VarT<Tintwork::Node>& p,
                                                      const Tintwork::VarT<Tintwork::Node>& t,
                                                      const Tintwork::Sampler& sampler, double n);
