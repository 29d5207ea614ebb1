#pragma once

#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWVector4.h>

/// The program of the fallback materials: the standard position and one
/// constant colour; no textures, lights or layers, so it builds wherever
/// the standard uniforms build.
inline KWPtr<Tintwork::Program> makeFlatColorProgram(const KWVector4<double>& color)
{
    using Var = Tintwork::VarT<Tintwork::Node>;
    KWPtr<Tintwork::Program> program(new Tintwork::Program());
    program->vertexProgram.gl_Position = VxMaterial::modelViewProjectionMatrix() * Var(Tintwork::vertex.gl_Vertex);
    program->fragmentProgram.gl_FragColor = Tintwork::Vec4(Var(color[0]), Var(color[1]), Var(color[2]), Var(color[3]));
    return program;
}
