#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxPerContext.h>
#include <Vantrix/Shading/YDNode.h>
#include <Vantrix/Shading/YDTexture.h>

#include <kernwell/KWPtr.h>

#include <cstdint>

namespace Tintwork {
class Snippet;
}
class VxLight;

/// The shader inputs of one light of the solid renderer, found by the
/// light's solid-scene ID. Named uniforms carry the ID ("position_2"), so a
/// program built for light 2 reads the values the solid renderer sets up
/// for light 2. Records are made on demand, never move and never die.
class VX_EXPORT VxLightInfo {
public:
    explicit VxLightInfo(std::int32_t id);
    VxLightInfo(const VxLightInfo&) = delete;
    VxLightInfo& operator=(const VxLightInfo&) = delete;

    /// The record of the ID, made (with every missing record below it) when
    /// missing. Safe from any thread.
    /// @throws KWBadIndexException for a negative ID.
    static VxLightInfo& get(std::int32_t solidSceneID, bool unused = false);
    static VxLightInfo& get(const VxLight& light);
    /// As get; the solid renderer calls it while it prepares a page's lights.
    static VxLightInfo& setup(const VxLight& light);
    /// The "shadow" snippet with the lights' and depth peeling's functions.
    static KWPtr<Tintwork::Snippet> loadShadowSnippet();
    /// The solid renderer's jitter texture sampler, shared by every light.
    static const Tintwork::Sampler2D& jitterSampler();

    std::int32_t id;
    Tintwork::Uniform position;       ///< vec4 "position_%d"
    Tintwork::Uniform ambient;        ///< vec4 "ambient_%d"
    Tintwork::Uniform diffuse;        ///< vec4 "diffuse_%d"
    Tintwork::Uniform specular;       ///< vec4 "specular_%d"
    Tintwork::Uniform radius;         ///< float, anonymous
    Tintwork::Sampler2D shadowMap;
    Tintwork::SamplerCubeShadow shadowCubeMap;
    const Tintwork::Sampler2D* jitter;
    Tintwork::Sampler2D shadowBlurMap;
    Tintwork::Uniform eyeToShadow;           ///< mat4 "eyeToShadow_%d"
    Tintwork::Uniform lightProjectionMatrix; ///< mat4, anonymous
    Tintwork::Uniform shadowBlurScale;       ///< float, anonymous
    Tintwork::Uniform shadowColor;           ///< vec4, anonymous
    Tintwork::Uniform spotCosUmbraCutoff;    ///< float "spotCosUmbraCutoff_%d"
    Tintwork::Uniform spotCosPenumbraCutoff; ///< float "spotCosPenumbraCutoff_%d"
    Tintwork::Uniform spotDirection;         ///< vec3 "spotDirection_%d"
    Tintwork::Uniform spotExponent;          ///< float "spotExponent_%d"
    Tintwork::Uniform attenuationStartDist;  ///< float "attenuationStartDist_%d"
    Tintwork::Uniform attenuation;           ///< vec3 "attenuation_%d"
    /// Per GL context: this point light's shadow was drawn into a 2-D map.
    VxPerContext<bool> pointShadowIn2D;
};
