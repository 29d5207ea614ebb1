/*
 * Turns a token into a texture, making it on demand and keeping it per virtual screen. A token
 * holds either a ready texture or a factory; both redeem calls settle that first, then find the
 * screen number and meet in redeemOn, where the mutex covers lookup, creation and storage.
 */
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
    // Answered when there is no factory. It is written just in the constructor, so redeem reads it
    // without the lock.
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

namespace {

Rasterine::TextureHandle redeemOn(VxTextureStoreToken::Impl& impl, int screen, Rasterine::GL* given);

} // namespace

Rasterine::TextureHandle VxTextureStoreToken::redeem() const
{
    if (!_impl)
        return Rasterine::TextureHandle();
    if (!_impl->factory)
        return _impl->fixed;
    return redeemOn(*_impl, RSContext::getVirtualScreen(Rasterine::currentContext()), nullptr);
}

Rasterine::TextureHandle VxTextureStoreToken::redeem(Rasterine::GL& gl) const
{
    if (!_impl)
        return Rasterine::TextureHandle();
    if (!_impl->factory)
        return _impl->fixed;
    return redeemOn(*_impl, RSContext::getVirtualScreen(gl.context()), &gl);
}

namespace {

Rasterine::TextureHandle redeemOn(VxTextureStoreToken::Impl& impl, int screen, Rasterine::GL* given)
{
    // The lock is held while the texture waits for its loads: one texture
    // per screen, and later redeems there wait for it.
    KWLockGuard<KWMutex> hold(impl.lock);
    const auto found = impl.textures.find(screen);
    if (found != impl.textures.end())
        return found->second;
    Rasterine::TextureHandle made;
    if (given) {
        made = impl.factory->makeTexture(*given);
    } else {
        Rasterine::GL gl;
        made = impl.factory->makeTexture(gl);
    }
    // An empty handle is stored too, so a factory with nothing to make is asked once per screen.
    // If makeTexture throws, nothing is stored and the next redeem tries again.
    impl.textures.emplace(screen, made);
    return made;
}

} // namespace

std::size_t VxTextureStoreToken::textureCount() const
{
    if (!_impl)
        return 0;
    // Waits for a redeem in progress. A token of a fixed texture answers 0, since only redeemOn
    // fills the map.
    KWLockGuard<KWMutex> hold(_impl->lock);
    return _impl->textures.size();
}
