#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxMaterialTextureInfo.h>

#include <map>

class VxImageSource;

/// The textures the solid renderer made for the image sources of the
/// materials of one render.
class VX_EXPORT VxTextureCoordinator {
public:
    VxTextureCoordinator();
    virtual ~VxTextureCoordinator();

    /// The texture made for the source in this render, or null.
    virtual const VxMaterialTextureInfo* textureForImage(const VxImageSource* source) const;
    /// Records the texture made for the source.
    void setTextureForImage(const VxImageSource* source, const VxMaterialTextureInfo& info);
    /// Whether one of the render's textures has transparent texels.
    bool anyTextureWithTransparency() const { return _anyTextureWithTransparency; }
    void setAnyTextureWithTransparency(bool any) { _anyTextureWithTransparency = any; }

private:
    bool _anyTextureWithTransparency = false;
    std::map<const VxImageSource*, VxMaterialTextureInfo> _textures;
};
