/*
 * Supplies a fragment shader that adds four offset samples of one rectangle texture, and hands out
 * one shared handle to it.
 */
#include <Vantrix/VxSumProgram.h>

VxSumProgram::VxSumProgram() { addSampler("texIn", kSampler2DRect); }
VxSumProgram::~VxSumProgram() = default;

std::string VxSumProgram::vertexSource() const
{
    return std::string();
}

std::string VxSumProgram::fragmentSource() const
{
    // The sum is not divided: four samples of 0.25 give 1.0. The name texIn must match the sampler
    // added in the constructor.
    return "uniform vec2 offset[4];\n"
           "void main()\n"
           "{\n"
           "   vec2 uv = gl_TexCoord[0].st;\n"
           "   vec4 sum = texture2DRect(texIn,uv+offset[0]);\n"
           "   sum += texture2DRect(texIn,uv+offset[1]);\n"
           "   sum += texture2DRect(texIn,uv+offset[2]);\n"
           "   sum += texture2DRect(texIn,uv+offset[3]);\n"
           "   gl_FragColor = sum;\n"
           "}\n";
}

Rasterine::ProgramHandle VxSumProgram::instance()
{
    // Initialised before the handle below, on the first call only.
    static Rasterine::Init init;
    static const Rasterine::ProgramHandle handle = Rasterine::makeProgramHandle<VxSumProgram>();
    return handle;
}
