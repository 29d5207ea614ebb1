/*
 * Supplies the shaders that blur a picture by distance at a cost that does not grow with the blur,
 * since four corner lookups in a summed-area table give the sum over a box. The vertex stage hands
 * on both texture coordinate sets; the fragment stage turns the length of set 1 into the box size
 * and reads round set 0.
 */
#include <Vantrix/VxSATBlurProgram.h>

// The fragment source uses texIn without declaring it, so the name given here must match the one
// there.
VxSATBlurProgram::VxSATBlurProgram() { addSampler("texIn", kSampler2DRect); }
VxSATBlurProgram::~VxSATBlurProgram() = default;

std::string VxSATBlurProgram::vertexSource() const
{
    return "void main()\n"
           "{\n"
           "   gl_TexCoord[0] = gl_MultiTexCoord0;\n"
           "   gl_TexCoord[1] = gl_MultiTexCoord1;\n"
           "   gl_Position = ftransform();\n"
           "}\n";
}

// Between focalDistanceNear and focalDistanceFar both differences are negative and the radius is
// 0. With a far distance of 10, an aperture of 30 and a depth of 15 it is 5 * 30 / 15 = 10, so the
// corner sum is divided by 20 * 20 = 400. The lower limit of 0.01 on depth keeps the division
// finite.
std::string VxSATBlurProgram::fragmentSource() const
{
    // sat_bilinear mixes the pair that differs in y by the x fraction and the
    // pair that differs in x by the y fraction; at pixel centres (both
    // fractions equal) that is the bilinear value.
    return "uniform vec2 offset;\n"
           "uniform float aperture;\n"
           "uniform float focalDistanceNear;\n"
           "uniform float focalDistanceFar;\n"
           "vec4 sat_bilinear(vec2 uv)\n"
           "{\n"
           "   vec4 p00 = texture2DRect(texIn, floor(uv));\n"
           "   vec4 p01 = texture2DRect(texIn, vec2(floor(uv).x, ceil(uv).y));\n"
           "   vec4 p10 = texture2DRect(texIn, vec2(ceil(uv).x, floor(uv).y));\n"
           "   vec4 p11 = texture2DRect(texIn, ceil(uv));\n"
           "   vec2 frc = fract(uv);\n"
           "   vec4 t0 = mix(p00, p01, frc.x);\n"
           "   vec4 t1 = mix(p10, p11, frc.x);\n"
           "   return mix(t0, t1, frc.y);\n"
           "}\n"
           "void main()\n"
           "{\n"
           "   float depth = max(0.01, length(gl_TexCoord[1].xyz));\n"
           "   float radius = max(0.0, max(focalDistanceNear - depth, depth - focalDistanceFar)) * aperture / depth;\n"
           "   vec2 uv = gl_TexCoord[0].st;\n"
           "   vec4 sum;\n"
           "   if (radius > 1.0) {\n"
           "       sum = (sat_bilinear(uv + vec2(radius, radius)) - sat_bilinear(uv + vec2(-radius, radius))\n"
           "              - sat_bilinear(uv + vec2(radius, -radius)) + sat_bilinear(uv + vec2(-radius, -radius)))\n"
           "             * (1.0 / ((2.0 * radius) * (2.0 * radius)));\n"
           "   } else {\n"
           "       sum = sat_bilinear(uv) - sat_bilinear(uv + vec2(-1.0, 0.0)) - sat_bilinear(uv + vec2(0.0, -1.0))\n"
           "             + sat_bilinear(uv + vec2(-1.0, -1.0));\n"
           "   }\n"
           "   gl_FragColor = vec4(sum.rgb, 1.0);\n"
           "}\n";
}

Rasterine::ProgramHandle VxSATBlurProgram::instance()
{
    // Constructed before the handle, so at exit it is destroyed after it.
    static Rasterine::Init init;
    static const Rasterine::ProgramHandle handle = Rasterine::makeProgramHandle<VxSATBlurProgram>();
    return handle;
}
