/*
 * Wraps a program handle as a shader and supplies the mask edge program. The vertex stage passes
 * two coordinate sets and the colour to the fragment stage, which samples both textures.
 */
#include <Talvex/RenderEngine/QVShaderProgram.h>

#include <rasterine/GL.h>

#include <cstring>
#include <utility>

namespace {

const char* const kEdgeAAVertex = R"(#version 120
varying vec4 qv_MaskCoord;
varying vec4 qv_EdgeCoord;
varying vec4 qv_Color;
void main()
{
    qv_MaskCoord = gl_MultiTexCoord0;
    qv_EdgeCoord = gl_MultiTexCoord1;
    qv_Color = gl_Color;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";

// The product scales all four channels: mask 0.5 and edge 0.5 leave a quarter of the colour and of
// its alpha.
const char* const kEdgeAAFragment = R"(#version 120
uniform sampler2D qv_Mask;
uniform sampler2D qv_EdgeAA;
varying vec4 qv_MaskCoord;
varying vec4 qv_EdgeCoord;
varying vec4 qv_Color;
void main()
{
    float mask = texture2D(qv_Mask, qv_MaskCoord.xy).a;
    float edge = texture2D(qv_EdgeAA, qv_EdgeCoord.xy).a;
    gl_FragColor = qv_Color * (mask * edge);
}
)";

} // namespace

QVShaderProgram::QVShaderProgram(Rasterine::ProgramHandle program) : _program(std::move(program))
{
    // Tests the member, because the parameter has already been moved from.
    setRunnable(!_program.empty());
}

QVShaderProgram::~QVShaderProgram() = default;

void* QVShaderProgram::getParameter(const char* name)
{
    if (name && std::strcmp(name, "program") == 0)
        return &_program;
    return RSShader::getParameter(name);
}

QVShaderProgram* QVShaderProgram::makeBilinearMaskEdgeAA()
{
    // The caller owns the new object until it hands it to the shader manager.
    return new QVShaderProgram(Rasterine::makeProgramHandle(kEdgeAAVertex, kEdgeAAFragment));
}

void QVShaderProgram::useBilinearMaskEdgeAA(Rasterine::GL& gl) const
{
    // The program must be current first, since uniform1i writes to the program in use.
    _program.use(gl);
    const int mask = _program.uniformLocation(gl, "qv_Mask");
    const int edge = _program.uniformLocation(gl, "qv_EdgeAA");
    // A negative location means the program has no such active uniform, so it is skipped.
    if (mask >= 0)
        gl.uniform1i(mask, 0);
    if (edge >= 0)
        gl.uniform1i(edge, 1);
}
