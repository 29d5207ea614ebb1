#pragma once

// Drawing a material's program with real GL the way the solid renderer
// does: the standard uniforms go into the context's uniform data, the
// material uploads its own values and textures, and a quad at a chosen
// depth covers the target.

#include "Shading/ShadingGLSupport.h"

#include <Vantrix/VxContext.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <functional>
#include <vector>
#include <rasterine/GLConstants.h>

namespace materialtest {

/// The standard matrices of one draw.
struct StandardMatrices {
    KWMatrix44Tmpl<double> projection;
    KWMatrix44Tmpl<double> view;
    KWMatrix44Tmpl<double> model;
};

/// Links the material's program for the context, sets the standard
/// matrices, lets the material upload its uniforms, and runs `geometry`
/// (immediate-mode drawing) into an RGBA32F target of width × height with a
/// depth buffer. Returns the pixels, row by row from the bottom. Other
/// renderer-set uniforms keep the values the caller gave the current
/// context's uniform data.
inline std::vector<float> drawMaterialWith(VxMaterial& material, const StandardMatrices& m, std::int32_t preference,
                                           const VxContext& context, int width, int height,
                                           const std::function<void(Rasterine::GL&)>& geometry)
{
    Rasterine::GL gl;
    KWPtr<Tintwork::Program> program = material.getProgram(context, preference);
    program->link();
    plexa::test::OffscreenTarget target(gl, width, height, shadingtest::kRGBA32F);
    target.bind(gl);
    gl.clearColor(0.25f, 0.25f, 0.25f, 0.25f);
    gl.clear(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kDepthBufferBit);
    VxGL().useProgram(program.get());
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::projectionMatrix(), m.projection);
    data.set(VxMaterial::viewMatrix(), m.view);
    data.set(VxMaterial::modelMatrix(), m.model);
    material.setUniforms(nullptr);
    if (Tintwork::UniformWorkspace* ws = program->getUniformWorkspace()) {
        data.setWorkspaceGlobals(*ws);
        ws->computeAllOutputs();
        ws->sendChangedUniforms();
    }
    program->bindTextures();
    geometry(gl);
    VxGL().useProgram(nullptr);
    gl.useProgram(0);
    std::vector<float> pixels = target.readRGBA(gl);
    Rasterine::Framebuffer::unbind(gl);
    EXPECT_EQ(gl.getError(), 0u) << "a GL call of the draw failed";
    return pixels;
}

/// The quad x, y in [−1, 1] at object depth z, into a target of
/// shadingtest::kWidth × kHeight; the program is the one of `drawContext`
/// when given, else of a fresh context.
inline std::vector<float> drawMaterial(VxMaterial& material, const StandardMatrices& m, double z = 0.0,
                                       std::int32_t preference = 0, const VxContext* drawContext = nullptr)
{
    const VxContext freshContext;
    return drawMaterialWith(material, m, preference, drawContext ? *drawContext : freshContext, shadingtest::kWidth,
                            shadingtest::kHeight, [z](Rasterine::GL& gl) {
                                gl.begin(Rasterine::GLenums::kQuads);
                                gl.vertex3f(-1, -1, static_cast<float>(z));
                                gl.vertex3f(1, -1, static_cast<float>(z));
                                gl.vertex3f(1, 1, static_cast<float>(z));
                                gl.vertex3f(-1, 1, static_cast<float>(z));
                                gl.end();
                            });
}

} // namespace materialtest
