#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <rasterine/TextureHandle.h>

#include <cstdint>

/// The shadow camera of one light in one solid render: the bounds of the
/// geometry that receives its shadow (world space, filled by the caller),
/// the matrices that take world points to its shadow map (lookup = light
/// projection × light view, row-major), the map's textures and whether a
/// point light uses one 2-D map instead of a cube map.
struct VX_EXPORT LightShadowInfo {
    KWBox<double> bounds;
    KWMatrix44Tmpl<double> lightViewMatrix;
    KWMatrix44Tmpl<double> lightProjectionMatrix;
    Rasterine::TextureHandle shadowTextures[2];
    bool singleMap = false;
    std::uint64_t reserved = 0;
    /// The camera a 2-D map is drawn with (eye space of the light, and its
    /// picture), as written into the material uniforms.
    KWMatrix44Tmpl<double> cameraProjection;
    KWMatrix44Tmpl<double> cameraView;

    /// Light projection × light view.
    KWMatrix44Tmpl<double> lookupMatrix() const { return lightProjectionMatrix * lightViewMatrix; }
};
