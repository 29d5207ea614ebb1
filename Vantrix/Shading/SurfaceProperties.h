#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/Shading/YDNode.h>

/// The surface being shaded while a layered material's program is built:
/// expression handles that the layers read and rewrite one after the other
/// (empty until something writes them), and the LEAN flag of the building
/// code. Copies share the expression nodes.
struct VX_EXPORT SurfaceProperties {
    using Var = Tintwork::VarT<Tintwork::Node>;

    Var vertex;               ///< vec4 object-space position
    Var originalVertex;       ///< vec4 the vertex attribute as delivered
    Var position;             ///< vec3 eye-space position
    Var eyeVector;            ///< vec3 unit vector towards the eye
    Var normal;               ///< vec3 eye-space shading normal
    Var geometricNormal;      ///< vec3 normal before bumping
    Var normalOffset;         ///< vec3
    Var specularShininess;    ///< float
    Var envShininess;         ///< float
    Var specularIntensity;    ///< float
    Var envIntensity;         ///< float
    Var anisoTangent;         ///< vec3
    Var anisoBitangent;       ///< vec3
    Var anisoExponents;       ///< vec2
    Var anisoNormalAlignment; ///< float
    Var anisotropy;           ///< float
    Var diffuseColor;         ///< vec4 premultiplied
    Var blendedDiffuseColor;  ///< vec4
    Var specularColor;        ///< vec3
    Var layerMask;            ///< float
    Var ambientAccum;         ///< vec3
    Var diffuseAccum;         ///< vec4 (alpha: opacity so far)
    Var specularAccum;        ///< vec3
    Var emissionAccum;        ///< vec4
    bool hasLeanMoments = false;
    Var leanMoment1; ///< vec2
    Var leanMoment2; ///< vec3 (xx, yy, xy)
};
