/*
 * Allocates renderbuffers, assembles framebuffers from textures and renderbuffers, and copies
 * pixels between framebuffers. Every new GL name goes into an ObjectHandle, which releases it with
 * its last copy. The attach methods bind the framebuffer to GL_FRAMEBUFFER and leave it bound, so
 * callers that go on to draw elsewhere need unbind or another bind.
 */
#include <rasterine/Framebuffer.h>

#include <rasterine/GL.h>

#include "ContextImpl.h"

#include <kernwell/KWException.h>

#include <epoxy/gl.h>

#include <algorithm>

namespace Rasterine {

RenderbufferHandle RenderbufferHandle::create(GL& gl, int internalFormat, int width, int height, int samples)
{
    if (width < 1 || height < 1)
        KW_THROW(KWIllegalArgumentException, "RenderbufferHandle::create: empty size");
    int maxSamples = 0;
    gl.getIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // With a limit of 8, a request for 16 becomes 8 and a request for -1 becomes 0, which selects
    // the plain storage call below.
    samples = std::clamp(samples, 0, maxSamples);
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    gl.bindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, static_cast<GLenum>(internalFormat), width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, static_cast<GLenum>(internalFormat), width, height);
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);

    RenderbufferHandle handle;
    handle._object = ObjectHandle(ObjectKind::renderbuffer, name);
    handle._width = width;
    handle._height = height;
    handle._samples = samples;
    handle._internalFormat = internalFormat;
    return handle;
}

Framebuffer::Framebuffer(GL& /*gl*/)
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    _object = ObjectHandle(ObjectKind::framebuffer, name);
}

void Framebuffer::bind(GL& gl, unsigned target) const
{
    gl.bindFramebuffer(target, name());
}

void Framebuffer::unbind(GL& gl)
{
    gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Framebuffer::attachTexture(GL& gl, unsigned attachment, const TextureHandle& texture, int level,
                                unsigned faceTarget)
{
    bind(gl);
    // A faceTarget of 0 means the texture's own target; a cube map needs the target of a single
    // face instead.
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, faceTarget ? faceTarget : texture.getTarget(),
                           texture.getName(), level);
    _textures.push_back(texture);
}

void Framebuffer::attachRenderbuffer(GL& gl, unsigned attachment, const RenderbufferHandle& renderbuffer)
{
    bind(gl);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer.name());
    // The stored copy keeps the renderbuffer alive while this framebuffer refers to it. Attaching
    // another at the same point adds an entry and leaves the earlier one held.
    _renderbuffers.push_back(renderbuffer);
}

unsigned Framebuffer::status(GL& gl) const
{
    GLint previous = 0;
    gl.getIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    bind(gl);
    // GL checks whichever framebuffer is bound, hence the bind before this call.
    const unsigned result = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gl.bindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(previous));
    return result;
}

void Framebuffer::blit(GL& gl, const Framebuffer& from, const Framebuffer& to, int width, int height,
                       unsigned mask, unsigned filter)
{
    // Source and destination rectangles are equal, so nothing is scaled. Both bindings end at 0.
    from.bind(gl, GL_READ_FRAMEBUFFER);
    to.bind(gl, GL_DRAW_FRAMEBUFFER);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, mask, filter);
    gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace Rasterine
