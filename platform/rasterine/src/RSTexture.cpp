/*
 * Pairs a texture handle with default texture coordinates and lets code find the RSTexture object
 * for a GL name. The make functions enter each new object in a process-wide registry, keyed by
 * share group and name because a name has a meaning only within its group. The registry holds weak
 * pointers, so it keeps no texture alive; the destructor removes the object's own entry.
 */
#include <rasterine/RSTexture.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>

#include <map>
#include <mutex>
#include <rasterine/GLConstants.h>

namespace {

constexpr unsigned kTextureRectangle = Rasterine::GLenums::kTextureRectangle;

struct Registry {
    std::mutex mutex;
    // The raw pointer tells whose entry it is: inside the destructor the weak pointer has already
    // expired and can't be compared.
    std::map<std::pair<std::uint64_t, unsigned>, std::pair<const RSTexture*, std::weak_ptr<RSTexture>>> byID;
};

Registry& registry()
{
    // Never destroyed, so textures released during static teardown can still lock it.
    static auto* instance = new Registry;
    return *instance;
}

} // namespace

RSTexture::RSTexture(const Rasterine::TextureHandle& handle) : _handle(handle)
{
    const bool rectangle = handle.getTarget() == kTextureRectangle;
    _texCoords[0] = 0.0f;
    _texCoords[1] = 0.0f;
    // Rectangle textures are addressed in texels, other targets from 0 to 1: a 640 by 480
    // rectangle gets {0, 0, 640, 480}.
    _texCoords[2] = rectangle ? float(handle.getWidth()) : 1.0f;
    _texCoords[3] = rectangle ? float(handle.getHeight()) : 1.0f;
}

RSTexture::~RSTexture()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.byID.find({_handle.getShareGroup(), _handle.getName()});
    // A newer object for the same name may have taken over the entry, and that one must stay.
    if (it != r.byID.end() && it->second.first == this)
        r.byID.erase(it);
}

RSTexturePtr RSTexture::make(const Rasterine::TextureHandle& handle)
{
    RSTexturePtr texture(new RSTexture(handle));
    registerTexture(texture);
    return texture;
}

void RSTexture::registerTexture(const RSTexturePtr& texture)
{
    if (texture->getID() == 0)
        return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    r.byID[{texture->_handle.getShareGroup(), texture->getID()}] = {texture.get(), texture};
}

RSTexturePtr RSTexture::findRSTextureForID(unsigned id, const Rasterine::Context* context)
{
    // A null context means the current one; with none current, group 0 is searched.
    if (!context)
        context = Rasterine::currentContext();
    const std::uint64_t group = context ? context->shareGroup() : 0;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.byID.find({group, id});
    // Null also comes back when the last reference is gone but the destructor hasn't yet removed
    // the entry.
    return it == r.byID.end() ? nullptr : it->second.second.lock();
}

void RSTexture::getTexCoords(float out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = _texCoords[i];
}

void RSTexture::setTexCoords(const float values[4])
{
    for (int i = 0; i < 4; ++i)
        _texCoords[i] = values[i];
}

std::shared_ptr<RSTextureRect> RSTextureRect::make(const Rasterine::TextureHandle& handle)
{
    std::shared_ptr<RSTextureRect> texture(new RSTextureRect(handle));
    registerTexture(texture);
    return texture;
}

std::shared_ptr<RSTextureRect> RSMakeRectTexture(int width, int height, int internalFormat, unsigned format,
                                                 unsigned type, const void* pixels)
{
    if (width < 1 || height < 1 || !Rasterine::currentContext())
        return nullptr;
    Rasterine::GL gl;
    Rasterine::TextureHandle handle = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(kTextureRectangle, width, height, internalFormat));
    // Without pixels the storage is allocated but its contents are undefined until something is
    // drawn or uploaded.
    if (pixels)
        handle.texImage2D(gl, 0, format, type, pixels);
    return RSTextureRect::make(handle);
}
