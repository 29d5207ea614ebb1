#pragma once

// A test fixture with an OpenGL context current, and an offscreen target to
// draw into. When no context can be made the test fails (never skips) with a
// message naming what is missing.

#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

namespace plexa::test {

/// Makes a context shared with the master context (so the context of one
/// test sees what the master holds) and makes it current on the test's
/// thread; releases it at the end.
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!Rasterine::contextsAvailable(&why))
            FAIL() << "no OpenGL context can be made: " << why;
        try {
            _context = Rasterine::makeSharedContext();
        } catch (const std::exception& error) {
            FAIL() << "no OpenGL context can be made: " << error.what();
        }
        ASSERT_TRUE(_context->makeCurrent()) << "the test's OpenGL context could not be made current";
    }

    void TearDown() override
    {
        Rasterine::Context::clearCurrent();
        _context.reset();
    }

    Rasterine::Context& context() const { return *_context; }
    const Rasterine::ContextPtr& contextPtr() const { return _context; }

private:
    Rasterine::ContextPtr _context;
};

/// A framebuffer with a colour texture (and a 24-bit depth renderbuffer) of
/// width × height; bound and with the viewport set by bind.
class OffscreenTarget {
public:
    OffscreenTarget(Rasterine::GL& gl, int width, int height, int colorFormat = Rasterine::GLenums::kRGBA8)
        : _width(width), _height(height),
          _color(Rasterine::TextureHandle::create(gl, {Rasterine::GLenums::kTexture2D, width, height, colorFormat})),
          _depth(Rasterine::RenderbufferHandle::create(gl, Rasterine::GLenums::kDepthComponent24, width, height)),
          _framebuffer(gl)
    {
        _framebuffer.attachTexture(gl, Rasterine::GLenums::kColorAttachment0, _color);
        _framebuffer.attachRenderbuffer(gl, Rasterine::GLenums::kDepthAttachment, _depth);
        Rasterine::Framebuffer::unbind(gl);
    }

    void bind(Rasterine::GL& gl) const
    {
        _framebuffer.bind(gl);
        gl.viewport(0, 0, _width, _height);
    }

    /// The colour buffer as RGBA floats, bottom row first.
    std::vector<float> readRGBA(Rasterine::GL& gl) const
    {
        std::vector<float> pixels(std::size_t(_width) * std::size_t(_height) * 4);
        _framebuffer.bind(gl);
        gl.readPixels(0, 0, _width, _height, Rasterine::GLenums::kRGBA, Rasterine::GLenums::kFloat, pixels.data());
        return pixels;
    }

    const Rasterine::Framebuffer& framebuffer() const { return _framebuffer; }
    const Rasterine::TextureHandle& color() const { return _color; }
    int width() const { return _width; }
    int height() const { return _height; }

private:
    int _width;
    int _height;
    Rasterine::TextureHandle _color;
    Rasterine::RenderbufferHandle _depth;
    Rasterine::Framebuffer _framebuffer;
};

} // namespace plexa::test
