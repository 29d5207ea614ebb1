#pragma once

#include <extenda/FxTypes.h>

#include <rasterine/TextureHandle.h>

/// A plug-in texture the host made or wraps: it holds the texture handle, so
/// a texture the host made for the plug-in lives as long as this object.
class QVExtendaFxTexture : public FxTexture {
public:
    QVExtendaFxTexture(const FxImageInfo& info, const Rasterine::TextureHandle& handle) : _handle(handle)
    {
        setInfo(info);
        textureID = handle.getName();
        target = handle.getTarget();
    }
    const Rasterine::TextureHandle& handle() const { return _handle; }

private:
    Rasterine::TextureHandle _handle;
};
