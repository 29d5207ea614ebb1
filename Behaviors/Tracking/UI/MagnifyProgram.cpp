/*
 * Supplies the two GLSL sources of the magnifier and one shared handle to the program built from
 * them.
 */
#include "MagnifyProgram.h"

MagnifyProgram::MagnifyProgram() { addSampler("texture", kSampler2DRect); }

MagnifyProgram::~MagnifyProgram() = default;

std::string MagnifyProgram::vertexSource() const
{
    // The texture coordinate is the vertex through the first texture matrix.
    return "varying vec2 tc;\n"
           "void main()\n"
           "{\n"
           "   vec4 t = gl_TextureMatrix[0] * gl_Vertex;\n"
           "   tc = t.xy / t.w;\n"
           "   gl_Position = ftransform();\n"
           "}\n";
}

std::string MagnifyProgram::fragmentSource() const
{
    // Blends the four texels around the nearest texel corner c. At scale 4, tc 10.1 gives c = 10
    // and a weight of 0.9, inside the blended band; tc 10.3 gives 1.7, clamped to 1, a flat texel.
    return "uniform float scale;\n"
           "varying vec2 tc;\n"
           "void main()\n"
           "{\n"
           "   vec2 c = floor(tc + 0.5);\n"
           "   vec4 bl = texture2DRect(texture, c + vec2(-0.5, -0.5));\n"
           "   vec4 br = texture2DRect(texture, c + vec2(0.5, -0.5));\n"
           "   vec4 tl = texture2DRect(texture, c + vec2(-0.5, 0.5));\n"
           "   vec4 tr = texture2DRect(texture, c + vec2(0.5, 0.5));\n"
           "   vec2 w = clamp((tc - c) * scale + 0.5, 0.0, 1.0);\n"
           "   gl_FragColor = mix(mix(bl, br, w.x), mix(tl, tr, w.x), w.y);\n"
           "}\n";
}

Rasterine::ProgramHandle MagnifyProgram::instance()
{
    // Statics are initialised in order on the first call, so `init` exists before the handle is
    // made.
    static Rasterine::Init init;
    static const Rasterine::ProgramHandle handle = Rasterine::makeProgramHandle<MagnifyProgram>();
    return handle;
}
