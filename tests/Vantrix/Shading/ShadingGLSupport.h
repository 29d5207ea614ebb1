#pragma once

// Helpers of the shading tests that draw with real GL: a quad whose texture
// coordinate 0 runs from (0, 0) to (1, 1) over the target, and a program run
// through its uniform workspace.

#include "support/GLTestContext.h"

#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxGL.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shadingtest {

constexpr int kWidth = 8;
constexpr int kHeight = 6;
constexpr int kRGBA32F = Rasterine::GLenums::kRGBA32F;

/// The texture coordinate at the centre of pixel (i, j), as the rasteriser
/// interpolates it over the quad.
inline double pixelX(int i)
{
    return (i + 0.5) / kWidth;
}
inline double pixelY(int j)
{
    return (j + 0.5) / kHeight;
}

/// Draws the quad over the whole viewport, matrices identity.
inline void drawQuad(Rasterine::GL& gl)
{
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.loadIdentity();
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.loadIdentity();
    gl.begin(Rasterine::GLenums::kQuads);
    gl.multiTexCoord4f(Rasterine::GLenums::kTexture0, 0, 0, 0, 1);
    gl.vertex2f(-1, -1);
    gl.multiTexCoord4f(Rasterine::GLenums::kTexture0, 1, 0, 0, 1);
    gl.vertex2f(1, -1);
    gl.multiTexCoord4f(Rasterine::GLenums::kTexture0, 1, 1, 0, 1);
    gl.vertex2f(1, 1);
    gl.multiTexCoord4f(Rasterine::GLenums::kTexture0, 0, 1, 0, 1);
    gl.vertex2f(-1, 1);
    gl.end();
}

/// A renderer-set uniform and its value for one draw.
struct UniformSetting {
    Tintwork::Uniform uniform;
    Tintwork::Value value;
};

/// Uses program in the current context, sends its uniforms, binds its
/// textures, draws the quad into a new RGBA32F target and returns the pixels.
inline std::vector<float> drawProgram(Tintwork::Program& program, const std::vector<UniformSetting>& settings = {})
{
    Rasterine::GL gl;
    plexa::test::OffscreenTarget target(gl, kWidth, kHeight, kRGBA32F);
    target.bind(gl);
    gl.clearColor(0.25f, 0.25f, 0.25f, 0.25f);
    gl.clear(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kDepthBufferBit);
    VxGL().useProgram(&program);
    Tintwork::UniformWorkspace* ws = program.getUniformWorkspace();
    if (ws) {
        for (const auto& s : settings)
            ws->set(s.uniform.get(), s.value);
        ws->computeAllOutputs();
        ws->sendChangedUniforms();
    }
    program.bindTextures();
    drawQuad(gl);
    VxGL().useProgram(nullptr);
    gl.useProgram(0);
    std::vector<float> pixels = target.readRGBA(gl);
    Rasterine::Framebuffer::unbind(gl);
    EXPECT_EQ(gl.getError(), 0u) << "a GL call of the draw failed";
    return pixels;
}

inline Tintwork::Value floatValue(Tintwork::Shape shape, std::vector<double> values)
{
    Tintwork::Value v;
    v.set(Tintwork::TypeFloat, shape, values.data());
    return v;
}

} // namespace shadingtest

namespace shadingtest {

/// A GL dispatch that records uniform sends and counts shader compiles on
/// the calling thread while it lives; every call still reaches GL.
class RecordingDispatch {
public:
    RecordingDispatch() : _override((install(), _table)) {}

    /// "location:f v1 v2..." per float send, "location:i ..." per int send,
    /// "location:m" per matrix send.
    static std::vector<std::string>& sent()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    static int& compiles()
    {
        static int count = 0;
        return count;
    }

private:
    static Rasterine::GL::Dispatch& real()
    {
        static Rasterine::GL::Dispatch table;
        return table;
    }
    static void record(int location, const char* kind, std::vector<double> values)
    {
        std::string s = std::to_string(location) + ":" + kind;
        for (double v : values)
            s += " " + std::to_string(v);
        sent().push_back(s);
    }
    void install()
    {
        real() = Rasterine::GL::defaultDispatch();
        _table = real();
        sent().clear();
        compiles() = 0;
        _table.compileShader = [](unsigned s) {
            ++compiles();
            real().compileShader(s);
        };
        _table.uniform1f = [](int l, float a) {
            record(l, "f", {a});
            real().uniform1f(l, a);
        };
        _table.uniform2f = [](int l, float a, float b) {
            record(l, "f", {a, b});
            real().uniform2f(l, a, b);
        };
        _table.uniform3f = [](int l, float a, float b, float c) {
            record(l, "f", {a, b, c});
            real().uniform3f(l, a, b, c);
        };
        _table.uniform4f = [](int l, float a, float b, float c, float d) {
            record(l, "f", {a, b, c, d});
            real().uniform4f(l, a, b, c, d);
        };
        _table.uniform1i = [](int l, int a) {
            record(l, "i", {double(a)});
            real().uniform1i(l, a);
        };
        _table.uniformMatrix4fv = [](int l, int n, unsigned char t, const float* v) {
            record(l, t ? "mt" : "m", {v[1]});
            real().uniformMatrix4fv(l, n, t, v);
        };
    }

    Rasterine::GL::Dispatch _table;
    Rasterine::GL::DispatchOverride _override;
};

} // namespace shadingtest
