/*
 * Ties a GL texture name to an object's lifetime and to the context current when the object was
 * made. The constructor records that context's generation and share group; the destructor needs
 * both to destroy the name or hand it to the pool, as the release mode says. The free functions
 * below map internal formats to texel sizes and upload formats.
 */
#include <rasterine/TextureImpl.h>

#include <rasterine/TextureHandle.h>
#include <rasterine/TextureMetaData.h>

#include "ContextImpl.h"
#include "TextureRegistry.h"

#include <epoxy/gl.h>

namespace Rasterine::Private {

// A bare name is only borrowed: it outlives this object unless takeOwnership succeeds first.
TextureImpl::TextureImpl(unsigned name) : TextureImpl(TextureInfo{name}, Release::keep) {}

TextureImpl::TextureImpl(const TextureInfo& info, Release release) : _info(info), _release(release)
{
    if (const Context* context = currentContext()) {
        _generation = context->generation();
        _group = context->shareGroup();
    }
}

TextureImpl::~TextureImpl()
{
    // Keys hold this object's address, so an entry left behind could match a later texture
    // allocated at the same place.
    TextureHandle::getMetaDataMap().eraseIf([this](const TextureMetaDataKey& key) { return key.second == this; });
    unregisterTexture(this);
    switch (_release) {
    case Release::keep:
        break;
    case Release::destroy:
        releaseGLObject(_generation, _group, ObjectKind::texture, _info.name);
        break;
    case Release::toPool:
        returnToPool(_info, _generation, _group);
        break;
    }
}

// Makes a borrowed name die with this object. Returns 0 on success, 1 if it is already owned or
// pooled, 2 for name 0.
int TextureImpl::takeOwnership()
{
    if (_info.name == 0)
        return 2;
    if (_release != Release::keep)
        return 1;
    _release = Release::destroy;
    return 0;
}

std::size_t bytesPerTexel(int internalFormat)
{
    switch (internalFormat) {
    case GL_ALPHA8:
    case GL_LUMINANCE8:
    case GL_R8:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_RED:
        return 1;
    case GL_R16F:
    case GL_RG8:
    case GL_LUMINANCE8_ALPHA8:
    case GL_DEPTH_COMPONENT16:
        return 2;
    case GL_RGB8:
    case GL_RGB:
        return 3;
    case GL_RGB16F:
        return 6;
    case GL_RGBA16F:
    case GL_RGBA16:
    case GL_RG32F:
        return 8;
    case GL_RGB32F:
        return 12;
    case GL_RGBA32F:
        return 16;
    // Any format not listed counts as 4 bytes, GL_RGBA8 among them; no error is reported.
    default:
        return 4;
    }
}

void uploadFormatFor(int internalFormat, unsigned& format, unsigned& type)
{
    switch (internalFormat) {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
        format = GL_DEPTH_COMPONENT;
        type = GL_FLOAT;
        return;
    case GL_DEPTH_STENCIL:
    case GL_DEPTH24_STENCIL8:
        format = GL_DEPTH_STENCIL;
        type = GL_UNSIGNED_INT_24_8;
        return;
    case GL_RGBA16F:
    case GL_RGBA32F:
    case GL_RGB16F:
    case GL_RGB32F:
    case GL_R16F:
    case GL_R32F:
        format = GL_RGBA;
        type = GL_FLOAT;
        return;
    default:
        format = GL_RGBA;
        type = GL_UNSIGNED_BYTE;
        return;
    }
}

} // namespace Rasterine::Private
