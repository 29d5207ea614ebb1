#pragma once

#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBPage.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>

namespace tx::detail {

inline constexpr unsigned kFramebufferBinding = Rasterine::GLenums::kFramebufferBinding;
inline constexpr unsigned kAllAttribBits = 0x000FFFFF;

/// Keeps the caller's framebuffer, program, viewport and attributes over a
/// node's drawing: saves them, pushes the attributes and draws with no
/// program and no depth test; puts everything back when it goes.
class SavedDrawingState {
public:
    explicit SavedDrawingState(Rasterine::GL& gl) : _gl(gl)
    {
        using namespace Rasterine::GLenums;
        _gl.getIntegerv(kFramebufferBinding, &_framebuffer);
        _gl.getIntegerv(kCurrentProgram, &_program);
        _gl.getIntegerv(kViewport, _viewport);
        _gl.pushAttrib(kAllAttribBits);
        _gl.useProgram(0);
        _gl.disable(kDepthTest);
    }
    ~SavedDrawingState()
    {
        using namespace Rasterine::GLenums;
        _gl.popAttrib();
        _gl.bindFramebuffer(kFramebuffer, static_cast<unsigned>(_framebuffer));
        _gl.useProgram(static_cast<unsigned>(_program));
        _gl.viewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
    }
    SavedDrawingState(const SavedDrawingState&) = delete;
    SavedDrawingState& operator=(const SavedDrawingState&) = delete;

private:
    Rasterine::GL& _gl;
    int _framebuffer = 0;
    int _program = 0;
    int _viewport[4] = {};
};

/// Binds the framebuffer over the page's target texture, puts pixel
/// positions straight onto its texels and clears the page's rectangle (and
/// nothing else: the scissor stays on it) to transparent black.
inline void beginDrawingIntoPage(Rasterine::GL& gl, Rasterine::Framebuffer& framebuffer, const NBPage& page)
{
    using namespace Rasterine::GLenums;
    const NBGLTexture& target = *page.target;
    const int tw = target.rect.x1 - target.rect.x0, th = target.rect.y1 - target.rect.y0;
    const Rasterine::TextureHandle handle = Rasterine::TextureHandle::wrap(
        target.name, Rasterine::TextureDescription(target.target, tw, th, static_cast<int>(target.internalFormat)));
    framebuffer.attachTexture(gl, kColorAttachment0, handle);
    gl.bindFramebuffer(kFramebuffer, framebuffer.name());
    gl.viewport(0, 0, tw, th);
    const NBRect& rect = page.rect;
    gl.scissor(rect.x0 + target.offsetX, rect.y0 + target.offsetY, rect.x1 - rect.x0, rect.y1 - rect.y0);
    gl.enable(kScissorTest);
    gl.clearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.clear(kColorBufferBit);
}

} // namespace tx::detail
