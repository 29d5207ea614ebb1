#pragma once

// Renderbuffers and framebuffer objects. Headless contexts have no default
// framebuffer: every drawing goes to one of these.

#include <rasterine/ObjectHandle.h>
#include <rasterine/RasterineExport.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include <vector>

namespace Rasterine {

class GL;

/// A renderbuffer: storage for one attachment, multisampled when samples > 0.
class RS_EXPORT RenderbufferHandle {
public:
    RenderbufferHandle() = default;
    /// samples is clamped to the context's GL_MAX_SAMPLES.
    /// @throws KWIllegalArgumentException for a size below 1.
    static RenderbufferHandle create(GL& gl, int internalFormat, int width, int height, int samples = 0);

    unsigned name() const { return _object.name(); }
    int width() const { return _width; }
    int height() const { return _height; }
    int samples() const { return _samples; }
    int internalFormat() const { return _internalFormat; }
    bool empty() const { return _object.empty(); }

private:
    ObjectHandle _object;
    int _width = 0;
    int _height = 0;
    int _samples = 0;
    int _internalFormat = 0;
};

/// A framebuffer object of the context that made it (framebuffers are not
/// shared between contexts). It keeps its attachments alive.
class RS_EXPORT Framebuffer {
public:
    /// A new framebuffer object in the call object's context.
    explicit Framebuffer(GL& gl);

    unsigned name() const { return _object.name(); }
    /// The shared handle on the framebuffer object's name.
    const ObjectHandle& handle() const { return _object; }

    /// Binds it to target (GL_FRAMEBUFFER 0x8D40, GL_READ_FRAMEBUFFER 0x8CA8,
    /// GL_DRAW_FRAMEBUFFER 0x8CA9).
    void bind(GL& gl, unsigned target = Rasterine::GLenums::kFramebuffer) const;
    /// Binds framebuffer 0 to GL_FRAMEBUFFER.
    static void unbind(GL& gl);

    /// Attaches a level of a texture (faceTarget selects a cube face) at
    /// attachment (GL_COLOR_ATTACHMENT0 0x8CE0 + i, GL_DEPTH_ATTACHMENT
    /// 0x8D00). Leaves this framebuffer bound.
    void attachTexture(GL& gl, unsigned attachment, const TextureHandle& texture, int level = 0,
                       unsigned faceTarget = 0);
    void attachRenderbuffer(GL& gl, unsigned attachment, const RenderbufferHandle& renderbuffer);

    /// glCheckFramebufferStatus of this framebuffer (0x8CD5 when complete).
    unsigned status(GL& gl) const;
    bool isComplete(GL& gl) const { return status(gl) == 0x8CD5; }

    /// Copies a w × h rectangle from one framebuffer's colour (and depth, by
    /// mask) to another's, resolving multisampled sources. Leaves framebuffer
    /// 0 bound.
    static void blit(GL& gl, const Framebuffer& from, const Framebuffer& to, int width, int height,
                     unsigned mask = Rasterine::GLenums::kColorBufferBit, unsigned filter = Rasterine::GLenums::kNearest);

private:
    ObjectHandle _object;
    std::vector<TextureHandle> _textures;
    std::vector<RenderbufferHandle> _renderbuffers;
};

} // namespace Rasterine

/// The graphics library's framebuffer under the name its callers give it.
using RSFramebuffer = Rasterine::Framebuffer;
