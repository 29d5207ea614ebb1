#pragma once

#include <Vantrix/Shading/VxMaterialLayer.h>
#include <Vantrix/Shading/VxMaterialLayerOperator.h>

#include <kernwell/KWPtr.h>

class VxLightProperties;

/// What the specular and Fresnel layers share: the glossiness and
/// reflectivity operators, the grain model and its switches, and the
/// highlight models (expressions of one light, before the callers' clamps).
class VX_EXPORT SpecularMaterialLayerBase : public VxMaterialLayer {
public:
    /// How the grain direction of anisotropic highlights is found.
    enum AnisotropicModel : std::int32_t { Linear = 0, Cylindrical = 1, AnisotropicAngleMap = 2, Isotropic = 3 };

    explicit SpecularMaterialLayerBase(std::intptr_t sourceID);
    ~SpecularMaterialLayerBase() override;

    /// The layer base's hash, the set operators, the grain model and the two
    /// switches.
    void writeHash(KWHashWriteStream& out) override;

    using Var = Tintwork::VarT<Tintwork::Node>;

    /// The mirror of the light about the normal against the view, to the
    /// power n / 4; 0 where they turn apart.
    static Var isoPhongShader(VxLightProperties& light, const Var& n);
    /// N·H to the power n; 0 where the surface faces away from H.
    static Var isoBlinnPhongShader(VxLightProperties& light, const Var& n);
    /// Ward's highlight of roughness a, its normalisation widened by the
    /// light's size; at most 1.
    static Var isoWardShader(VxLightProperties& light, const Var& a);
    /// Ward's highlight of the roughness pair along the grain frame (with the
    /// surface's LEAN moments when it has them); isotropic as the grain
    /// follows the normal; at most 1, and 0 for a degenerate LEAN spread.
    static Var anisoWardShader(VxLightProperties& light, const Var& roughness);
    /// Blinn-Phong with the exponent pair along the grain frame.
    static Var anisoBlinnPhongShader(VxLightProperties& light, const Var& exponents);
    /// Schlick's factor of the view against the half vector, times N·L.
    static Var simpleFresnel(const SurfaceProperties& surface, const Var& lightVector);

    KWPtr<VxMaterialLayerOperator> glossinessOperator;
    KWPtr<VxMaterialLayerOperator> reflectivityOperator;
    std::int32_t anisotropicModel = Linear;
    bool cylindricalPerGlyph = true;
    bool shininessUsesIntensity = false;
};
