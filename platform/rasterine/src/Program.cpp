/*
 * Assembles GLSL 1.20 source from the parts a derived program supplies and sets sampler uniforms
 * on the linked result. The shared varying declarations go into both stages, so the two interfaces
 * match.
 */
#include <rasterine/Program.h>

#include <rasterine/GL.h>

#include <kernwell/KWException.h>

namespace Rasterine {

Init::Init() = default;
Init::~Init() = default;

Program::Program() = default;
Program::~Program() = default;

std::string Program::vertexSource() const
{
    return std::string();
}

std::string Program::varyingSource() const
{
    return std::string();
}

void Program::addSampler(std::string name, unsigned type)
{
    if (type != kSampler2D && type != kSampler2DRect)
        KW_THROW(KWIllegalArgumentException, "Program: unknown sampler type");
    _samplers.push_back(Sampler{std::move(name), type});
}

std::string Program::header() const
{
    // GLSL wants the version line first and extension lines before other code; one rectangle
    // sampler is enough to need the extension.
    std::string text = "#version 120\n";
    for (const Sampler& s : _samplers)
        if (s.type == kSampler2DRect) {
            text += "#extension GL_ARB_texture_rectangle : enable\n";
            break;
        }
    return text;
}

std::string Program::compiledVertexSource() const
{
    const std::string own = vertexSource();
    // Tested before the header is added, so that a program without a vertex stage yields an empty
    // string.
    if (own.empty())
        return own;
    return header() + varyingSource() + own;
}

std::string Program::compiledFragmentSource() const
{
    std::string text = header();
    // Declared ahead of the body that uses them; a rectangle sampler "tex" yields "uniform
    // sampler2DRect tex;".
    for (const Sampler& s : _samplers)
        text += std::string("uniform ") + (s.type == kSampler2DRect ? "sampler2DRect " : "sampler2D ") + s.name + ";\n";
    return text + varyingSource() + fragmentSource();
}

void Program::useSampler(GL& gl, const ProgramHandle& handle, const char* name, int unit)
{
    // uniform1i writes to the program in use. A negative location, as for a uniform the linker
    // removed, is skipped.
    handle.use(gl);
    const int location = handle.uniformLocation(gl, name);
    if (location >= 0)
        gl.uniform1i(location, unit);
}

} // namespace Rasterine
