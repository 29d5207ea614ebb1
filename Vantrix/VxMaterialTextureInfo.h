#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/Shading/YDTexture.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector4.h>

/// The texture the solid renderer made for one image source of a material
/// in one render: its GL name, wrap mode, texture matrix and rectangle.
class VX_EXPORT VxMaterialTextureInfo {
public:
    VxMaterialTextureInfo() = default;
    VxMaterialTextureInfo(unsigned textureID, Tintwork::WrapMode wrapMode, const KWMatrix44Tmpl<double>& matrix,
                          const KWVector4<float>& rect);

    unsigned getTextureID() const { return textureID; }

    unsigned textureID = 0;
    Tintwork::WrapMode wrapMode = Tintwork::WrapNone;
    KWMatrix44Tmpl<double> textureMatrix;
    /// The sampler's rectangle (x, y, width, height).
    KWVector4<float> rect{0.0f, 0.0f, 1.0f, 1.0f};
};
