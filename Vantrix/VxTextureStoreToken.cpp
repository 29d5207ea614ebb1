#include <Vantrix/VxTextureStoreToken.h>

VxTextureStoreToken::VxTextureStoreToken(const Rasterine::TextureHandle& texture)
    : _texture(std::make_shared<const Rasterine::TextureHandle>(texture))
{
}

Rasterine::TextureHandle VxTextureStoreToken::redeem() const
{
    return _texture ? *_texture : Rasterine::TextureHandle();
}
