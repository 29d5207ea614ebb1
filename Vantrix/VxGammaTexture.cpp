/*
 * Builds a gamma ramp as a texture on demand: getTexture fills and caches it, and a changed gamma
 * drops the cached handle so that the next request builds it anew.
 */
#include <Vantrix/VxGammaTexture.h>

#include <rasterine/GL.h>
#include <rasterine/RSTexture1D.h>

#include <algorithm>
#include <cmath>
#include <vector>

VxGammaTexture::VxGammaTexture() = default;

VxGammaTexture::~VxGammaTexture() = default;

void VxGammaTexture::setGamma(double gamma)
{
    // Setting the same gamma again keeps the texture already uploaded.
    if (gamma == _gamma)
        return;
    _gamma = gamma;
    resetTexture();
}

unsigned char VxGammaTexture::texel(int i, int size, double gamma)
{
    // A ramp of one texel would divide by zero, so its position is taken as 0.
    const double t = size > 1 ? double(i) / double(size - 1) : 0.0;
    // Rounds to the nearest byte: texel 32 of 64 at gamma 2 gives (32/63)² · 255 ≈ 65.79, stored
    // as 66.
    const double v = std::floor(std::pow(t, gamma) * 255.0 + 0.5 + 1e-7);
    return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
}

Rasterine::TextureHandle VxGammaTexture::getTexture()
{
    if (!_texture.isNull())
        return _texture;
    Rasterine::GL gl;
    _texture = Rasterine::TextureHandle::create(gl, {0x0DE0 /* GL_TEXTURE_1D */, _size, 1, 0x8058 /* GL_RGBA8 */});
    // The bytes go up as floats of exactly byte / 255, which the 8-bit
    // texels hold unchanged.
    std::vector<float> rgba(static_cast<std::size_t>(_size) * 4);
    for (int i = 0; i < _size; ++i)
        std::fill_n(rgba.begin() + 4 * i, 4, texel(i, _size, _gamma) / 255.0f);
    RSTexture1D::make(_texture)->uploadRGBA(gl, rgba.data(), _size);
    return _texture;
}

void VxGammaTexture::resetTexture() { _texture = Rasterine::TextureHandle(); }
