#pragma once

#include <Vantrix/VantrixExport.h>

#include <rasterine/TextureHandle.h>

/// A one-dimensional gamma ramp texture: texel i of `size` holds
/// (i / (size − 1))^gamma as a byte in all four channels.
class VX_EXPORT VxGammaTexture {
public:
    VxGammaTexture();
    ~VxGammaTexture();
    VxGammaTexture(const VxGammaTexture&) = delete;
    VxGammaTexture& operator=(const VxGammaTexture&) = delete;

    /// A different gamma frees the texture, to be made again on request.
    void setGamma(double gamma);
    double getGamma() const { return _gamma; }
    int getSize() const { return _size; }
    /// The ramp as a GL_TEXTURE_1D texture (linear filters, clamped), made
    /// on first request in the current GL context.
    Rasterine::TextureHandle getTexture();
    void resetTexture();

    /// Texel i's byte: floor((i / (size − 1))^gamma · 255 + 0.5 + 1e-7).
    static unsigned char texel(int i, int size, double gamma);

private:
    Rasterine::TextureHandle _texture;
    int _size = 64;
    double _gamma = 1.0;
};
