/*
 * Supplies the GLSL source of a one-pass disc blur whose radius follows depth, and one shared
 * handle to the program. The vertex stage forwards the texture coordinates; the fragment stage
 * turns set 0 into an eye-space position, derives a radius from its distance and averages the
 * texels inside that disc.
 */
#include <Vantrix/VxDepthDefocusProgram.h>

namespace {
// The vertex stage of the depth blurs: both coordinate sets passed on.
const char* const kDepthBlurVertex = "void main()\n"
                                     "{\n"
                                     "   gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                                     "   gl_TexCoord[1] = gl_MultiTexCoord1;\n"
                                     "   gl_Position = ftransform();\n"
                                     "}\n";
} // namespace

// The fragment text uses texIn without declaring it, so the two names must stay the same.
VxDepthDefocusProgram::VxDepthDefocusProgram() { addSampler("texIn", kSampler2DRect); }
VxDepthDefocusProgram::~VxDepthDefocusProgram() = default;

std::string VxDepthDefocusProgram::vertexSource() const
{
    return kDepthBlurVertex;
}

// With near 10, far 20 and aperture 50, a depth of 40 gives r = 20 * 50 / 40 = 25, while depths
// from 10 to 20 give 0 and stay sharp. At the cap of 64 the loops fetch 128 x 128 texels for one
// pixel. As r is above 1 there, some offset near the centre always lies in the disc, so total is
// not 0.
std::string VxDepthDefocusProgram::fragmentSource() const
{
    return "uniform float aperture;\n"
           "uniform float focalDistanceNear;\n"
           "uniform float focalDistanceFar;\n"
           "uniform vec4 m0;\n"
           "uniform vec4 m1;\n"
           "uniform vec4 m2;\n"
           "uniform vec4 m3;\n"
           "void main()\n"
           "{\n"
           "   mat4 screenToEye = mat4(m0,m1,m2,m3);\n"
           "   vec2 uv = gl_TexCoord[0].st;\n"
           "   vec4 eyePos = screenToEye * gl_TexCoord[0];\n"
           "   float depth = max(0.01, length(eyePos.xyz / eyePos.w));\n"
           "   float r = max(0.0, max(focalDistanceNear - depth, depth - focalDistanceFar)) * aperture / depth;\n"
           "   vec4 result;\n"
           "   if (r > 1.0) {\n"
           "       r = min(64.0, r);\n"
           "       vec4 sum = vec4(0.0);\n"
           "       float total = 0.0;\n"
           "       for (float y = -r; y < r; y += 1.0) {\n"
           "           for (float x = -r; x < r; x += 1.0) {\n"
           "               float w = (x * x + y * y <= r * r) ? 1.0 : 0.0;\n"
           "               sum += w * texture2DRect(texIn, uv + vec2(x, y));\n"
           "               total += w;\n"
           "           }\n"
           "       }\n"
           "       result = sum / total;\n"
           "   } else {\n"
           "       result = texture2DRect(texIn, uv);\n"
           "   }\n"
           "   gl_FragColor = result;\n"
           "}\n";
}

Rasterine::ProgramHandle VxDepthDefocusProgram::instance()
{
    // Declared before the handle so that it is constructed first and destroyed last.
    static Rasterine::Init init;
    static const Rasterine::ProgramHandle handle = Rasterine::makeProgramHandle<VxDepthDefocusProgram>();
    return handle;
}
