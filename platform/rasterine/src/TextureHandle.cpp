/*
 * Implements a shared handle to a GL texture, with a registry that finds the live texture for a
 * share group and name. wrap() takes an existing name, while create() allocates storage through
 * allocateTexture(); both register the new TextureImpl. The registry keeps weak pointers, so
 * handles alone decide how long a TextureImpl lives. An empty handle is allowed: its getters
 * return 0, but texImage2D() throws.
 */
#include <rasterine/TextureHandle.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/TextureImpl.h>

#include "ContextImpl.h"
#include "TextureRegistry.h"

#include <kernwell/KWException.h>

#include <epoxy/gl.h>

#include <map>
#include <mutex>

namespace Rasterine {

namespace Private {

namespace {

struct Registered {
    // Only compared, never followed: it identifies the owner of the entry when the weak pointer
    // may have expired.
    const TextureImpl* raw;
    std::weak_ptr<TextureImpl> weak;
};

struct TextureRegistry {
    std::mutex mutex;
    std::map<std::pair<std::uint64_t, unsigned>, Registered> byName;
};

TextureRegistry& textureRegistry()
{
    // Never destroyed, so that a texture released during static teardown can still be
    // unregistered.
    static auto* instance = new TextureRegistry;
    return *instance;
}

} // namespace

void registerTexture(const std::shared_ptr<TextureImpl>& texture)
{
    if (!texture || texture->getName() == 0)
        return;
    TextureRegistry& r = textureRegistry();
    std::lock_guard<std::mutex> guard(r.mutex);
    // A later registration of the same name replaces the earlier one, so find() returns the newest
    // TextureImpl.
    r.byName[{texture->shareGroup(), texture->getName()}] = Registered{texture.get(), texture};
}

void unregisterTexture(const TextureImpl* texture)
{
    TextureRegistry& r = textureRegistry();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.byName.find({texture->shareGroup(), texture->getName()});
    // The entry may already belong to a newer TextureImpl with the same name; erasing it would
    // hide that one from find().
    if (it != r.byName.end() && it->second.raw == texture)
        r.byName.erase(it);
}

} // namespace Private

using Private::TextureImpl;
using Private::TextureInfo;

// Copies share one TextureImpl, so a change made through one handle, such as taking ownership,
// shows in all of them. A moved-from handle is empty.
TextureHandle::TextureHandle() = default;
TextureHandle::TextureHandle(std::shared_ptr<Private::TextureImpl> impl) : _impl(std::move(impl)) {}
TextureHandle::TextureHandle(const TextureHandle& other) = default;
TextureHandle::TextureHandle(TextureHandle&& other) noexcept = default;
TextureHandle& TextureHandle::operator=(const TextureHandle& other) = default;
TextureHandle& TextureHandle::operator=(TextureHandle&& other) noexcept = default;
TextureHandle::~TextureHandle() = default;

TextureHandle TextureHandle::wrap(unsigned name)
{
    auto impl = std::make_shared<TextureImpl>(name);
    Private::registerTexture(impl);
    return TextureHandle(std::move(impl));
}

// The description is taken at its word, with no check against GL, and the size and upload methods
// rely on it. Release::keep makes ownsName() false at first.
TextureHandle TextureHandle::wrap(unsigned name, const TextureDescription& description)
{
    TextureInfo info{name, description.target, description.width, description.height, description.levels,
                     description.internalFormat};
    auto impl = std::make_shared<TextureImpl>(info, TextureImpl::Release::keep);
    Private::registerTexture(impl);
    return TextureHandle(std::move(impl));
}

namespace Private {

// Makes the texture in the current context, allocates each level without data, and sets linear
// filtering and edge clamping. It leaves the target bound to 0, so a caller with its own texture
// bound there must bind it again.
TextureInfo allocateTexture(GL& gl, const TextureDescription& description)
{
    // Checked before a name is generated, so a refused description leaves no texture behind.
    if (description.width < 1 || description.height < 1 || description.levels < 1)
        KW_THROW(KWIllegalArgumentException, "TextureHandle::create: empty size");

    GLuint name = 0;
    glGenTextures(1, &name);
    const unsigned target = description.target;
    gl.bindTexture(target, name);
    unsigned format = 0;
    unsigned type = 0;
    // GL checks that format and type suit the internal format even when no pixels are passed.
    Private::uploadFormatFor(description.internalFormat, format, type);
    const bool rectangle = target == GL_TEXTURE_RECTANGLE;
    // Each level halves the one before and stops at 1: a 5 by 2 texture with 3 levels gets 5 by 2,
    // 2 by 1 and 1 by 1. Rectangle textures can't have mipmaps, so they get one level whatever was
    // asked for.
    for (int level = 0; level < (rectangle ? 1 : description.levels); ++level) {
        const int w = std::max(1, description.width >> level);
        const int h = std::max(1, description.height >> level);
        if (target == GL_TEXTURE_1D) {
            glTexImage1D(target, level, description.internalFormat, w, 0, format, type, nullptr);
        } else if (target == GL_TEXTURE_CUBE_MAP) {
            for (unsigned face = 0; face < 6; ++face)
                gl.texImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, description.internalFormat, w, h, 0,
                              format, type, nullptr);
        } else {
            gl.texImage2D(target, level, description.internalFormat, w, h, 0, format, type, nullptr);
        }
    }
    const bool mipmapped = description.levels > 1 && !rectangle;
    // GL's default minifying filter needs mipmaps, so a texture with one level would be incomplete
    // without this.
    gl.texParameteri(target, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    gl.texParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.texParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.texParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (target == GL_TEXTURE_CUBE_MAP)
        gl.texParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // GL otherwise expects a chain down to 1 by 1, and a shorter one would be incomplete under a
    // mipmap filter.
    if (!rectangle)
        gl.texParameteri(target, GL_TEXTURE_MAX_LEVEL, description.levels - 1);
    gl.bindTexture(target, 0);

    // Reports the levels really allocated, so a rectangle texture's size in bytes counts one
    // level.
    return TextureInfo{name, target, description.width, description.height, rectangle ? 1 : description.levels,
                       description.internalFormat};
}

} // namespace Private

TextureHandle TextureHandle::create(GL& gl, const TextureDescription& description)
{
    // Switches context only if the description names another one than gl's. The sentry lasts to
    // the end of the function, so the TextureImpl is also constructed and registered under it.
    std::unique_ptr<CurrentContextSentry> sentry;
    if (description.context && description.context != gl.context())
        sentry = std::make_unique<CurrentContextSentry>(description.context);
    const TextureInfo info = Private::allocateTexture(gl, description);
    auto impl = std::make_shared<TextureImpl>(info, TextureImpl::Release::destroy);
    Private::registerTexture(impl);
    return TextureHandle(std::move(impl));
}

// A null context means the current one, and group 0 if there is none. An unknown name gives an
// empty handle.
TextureHandle TextureHandle::find(unsigned name, const Context* context)
{
    if (!context)
        context = currentContext();
    const std::uint64_t group = context ? context->shareGroup() : 0;
    Private::TextureRegistry& r = Private::textureRegistry();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.byName.find({group, name});
    if (it == r.byName.end())
        return {};
    // lock() returns null if the last handle has just gone, and the result is then an empty handle
    // as well.
    return TextureHandle(it->second.weak.lock());
}

// An empty handle answers 2; otherwise TextureImpl decides the result.
int TextureHandle::takeOwnershipOfTexture()
{
    return _impl ? _impl->takeOwnership() : 2;
}

unsigned TextureHandle::getName() const
{
    return _impl ? _impl->getName() : 0;
}

unsigned TextureHandle::getTarget() const
{
    return _impl ? _impl->info().target : 0;
}

int TextureHandle::getWidth() const
{
    return _impl ? _impl->info().width : 0;
}

int TextureHandle::getHeight() const
{
    return _impl ? _impl->info().height : 0;
}

int TextureHandle::getLevels() const
{
    return _impl ? _impl->info().levels : 0;
}

int TextureHandle::getInternalFormat() const
{
    return _impl ? _impl->info().internalFormat : 0;
}

// Sums all levels: 256 by 256 with 3 levels has 65536 + 16384 + 4096 = 86016 texels, or 344064
// bytes at 4 bytes each. Cube maps count six faces. The casts widen each factor before
// multiplying, so large textures don't overflow an int.
std::size_t TextureHandle::getSizeInBytes() const
{
    if (!_impl)
        return 0;
    const TextureInfo& info = _impl->info();
    std::size_t texels = 0;
    for (int level = 0; level < info.levels; ++level)
        texels += std::size_t(std::max(1, info.width >> level)) * std::size_t(std::max(1, info.height >> level));
    if (info.target == GL_TEXTURE_CUBE_MAP)
        texels *= 6;
    return texels * Private::bytesPerTexel(info.internalFormat);
}

bool TextureHandle::ownsName() const
{
    return _impl && _impl->release() != TextureImpl::Release::keep;
}

std::uint64_t TextureHandle::getContextGeneration() const
{
    return _impl ? _impl->contextGeneration() : 0;
}

std::uint64_t TextureHandle::getShareGroup() const
{
    return _impl ? _impl->shareGroup() : 0;
}

// Replaces one whole level, so pixels must cover its full size: level 2 of a 256 by 64 texture
// takes 64 by 16 texels. Like allocateTexture(), it leaves the target bound to 0.
void TextureHandle::texImage2D(GL& gl, int level, unsigned format, unsigned type, const void* pixels,
                               unsigned faceTarget) const
{
    if (!_impl)
        throw KWNullPointerException();
    const TextureInfo& info = _impl->info();
    gl.bindTexture(info.target, info.name);
    // A cube map is bound by its own target but filled face by face, so faceTarget names the face;
    // 0 uses the texture's target.
    gl.texImage2D(faceTarget ? faceTarget : info.target, level, info.internalFormat,
                  std::max(1, info.width >> level), std::max(1, info.height >> level), 0, format, type, pixels);
    gl.bindTexture(info.target, 0);
}

Private::TextureMetaDataMap& TextureHandle::getMetaDataMap()
{
    // Never destroyed: textures may be released during teardown at exit.
    static auto* map = new Private::TextureMetaDataMap;
    return *map;
}

} // namespace Rasterine
