#include <Vantrix/VxTextureStoreToken.h>

#include <Vantrix/VxTextureFactory.h>

#include <kernwell/KWMutex.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/RSContext.h>

#include <map>

struct VxTextureStoreToken::Impl {
    KWMutex lock;
    std::shared_ptr<VxTextureFactoryImpl> factory;
    Rasterine::TextureHandle fixed;
    std::map<int, Rasterine::TextureHandle> textures;
};

VxTextureStoreToken::VxTextureStoreToken(const Rasterine::TextureHandle& texture) : _impl(std::make_shared<Impl>())
{
    _impl->fixed = texture;
}

VxTextureStoreToken::VxTextureStoreToken(const std::shared_ptr<VxTextureFactoryImpl>& factory)
    : _impl(std::make_shared<Impl>())
{
    _impl->factory = factory;
    if (factory)
        factory->start();
}

Rasterine::TextureHandle VxTextureStoreToken::redeem() const
{
    if (!_impl)
        return Rasterine::TextureHandle();
    if (!_impl->factory)
        return _impl->fixed;
    const int screen = RSContext::getVirtualScreen(Rasterine::currentContext());
    // The lock is held while the texture waits for its loads: one texture
    // per screen, and later redeems there wait for it.
    KWLockGuard<KWMutex> hold(_impl->lock);
    const auto found = _impl->textures.find(screen);
    if (found != _impl->textures.end())
        return found->second;
    Rasterine::GL gl;
    Rasterine::TextureHandle made = _impl->factory->makeTexture(gl);
    _impl->textures.emplace(screen, made);
    return made;
}

std::size_t VxTextureStoreToken::textureCount() const
{
    if (!_impl)
        return 0;
    KWLockGuard<KWMutex> hold(_impl->lock);
    return _impl->textures.size();
}
