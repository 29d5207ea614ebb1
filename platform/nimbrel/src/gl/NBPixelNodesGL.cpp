// GL sides of the nodes that compute each pixel from the same pixel of
// their inputs: solid colour, premultiply, unpremultiply, colour clamp,
// channel duplicate, colour matrix, gamma and crop.

#include "NBGLInternal.h"

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/core/NBNode.h>

#include <string>

namespace {

// Shared by the single-input nodes below. Unit 0 is bound so that nb_TexCoord0 addresses the
// matching input pixel; other units return -1, since their programs declare just one sampler.
int pixelBindInput0(const NBNode&, NBHandler* h, int unit)
{
    if (unit != 0)
        return -1;
    nbgl::BindAligned(*h, 0);
    return 0;
}

// ---- NBSolidColor
const char* solidColorProgram(const NBNode&, NBRenderer*)
{
    // The colour is written exactly as given, with no clamping or multiplication by alpha. No
    // sampler is declared, so the node registers no bindTexture callback. As with each program
    // here, the string is built once and not freed, which keeps the returned pointer valid.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform highp vec4 nb_ProgramLocal0;
void main()
{
    gl_FragColor = nb_ProgramLocal0;
}
)"));
    return text.c_str();
}
int solidColorBind(const NBNode& n, NBHandler* h)
{
    nbgl::SetLocal(*h, 0, nbgl::Param(n, 0));
    return 0;
}
const NBGLPathRegistrar nbSolidColorGL("NBSolidColor", {.program = &solidColorProgram, .bind = &solidColorBind});

// ---- NBPremultiply
const char* premultiplyProgram(const NBNode&, NBRenderer*)
{
    // Only the colour is scaled; alpha passes through. (0.8, 0.4, 0.2, 0.5) becomes (0.4, 0.2,
    // 0.1, 0.5).
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
varying highp vec4 nb_TexCoord0;
void main()
{
    vec4 p = texture2D(nb_Texture0, nb_TexCoord0.xy);
    gl_FragColor = vec4(p.rgb * p.a, p.a);
}
)"));
    return text.c_str();
}
const NBGLPathRegistrar nbPremultiplyGL("NBPremultiply", {.program = &premultiplyProgram, .bindTexture = &pixelBindInput0});

// ---- NBUnpremultiply
const char* unpremultiplyProgram(const NBNode&, NBRenderer*)
{
    // The alpha test comes first because the colour is multiplied by 1 / alpha. A pixel with alpha
    // 0 becomes all zero, so any colour it held is dropped; (0.4, 0.2, 0.1, 0.5) becomes (0.8,
    // 0.4, 0.2, 0.5).
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
varying highp vec4 nb_TexCoord0;
void main()
{
    vec4 p = texture2D(nb_Texture0, nb_TexCoord0.xy);
    gl_FragColor = p.a == 0.0 ? vec4(0.0) : vec4(p.rgb * (1.0 / p.a), p.a);
}
)"));
    return text.c_str();
}
const NBGLPathRegistrar nbUnpremultiplyGL("NBUnpremultiply",
                                          {.program = &unpremultiplyProgram, .bindTexture = &pixelBindInput0});

// ---- NBColorClamp
const char* colorClampProgram(const NBNode&, NBRenderer*)
{
    // Alpha must be clamped before the colour, as it is the colour's upper limit; this keeps the
    // result valid as premultiplied. (1.2, 0.5, -0.1, 0.8) becomes (0.8, 0.5, 0.0, 0.8).
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
varying highp vec4 nb_TexCoord0;
void main()
{
    vec4 p = texture2D(nb_Texture0, nb_TexCoord0.xy);
    float a = clamp(p.a, 0.0, 1.0);
    gl_FragColor = vec4(clamp(p.rgb, vec3(0.0), vec3(a)), a);
}
)"));
    return text.c_str();
}
const NBGLPathRegistrar nbColorClampGL("NBColorClamp", {.program = &colorClampProgram, .bindTexture = &pixelBindInput0});

// ---- NBChannelDuplicate
const char* channelDuplicateProgram(const NBNode&, NBRenderer*)
{
    // The dot product with a vector holding a single 1 picks one channel without branching, and
    // the constructor spreads it to all four outputs, alpha included.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
void main()
{
    vec4 p = texture2D(nb_Texture0, nb_TexCoord0.xy);
    gl_FragColor = vec4(dot(p, nb_ProgramLocal0));
}
)"));
    return text.c_str();
}
int channelDuplicateBind(const NBNode& n, NBHandler* h)
{
    // The channel index arrives as a float and is cut toward zero, then held to 0..3: 2.9 selects
    // channel 2 (blue) and 7 selects channel 3 (alpha).
    int c = static_cast<int>(nbgl::Param(n, 0).x);
    c = c < 0 ? 0 : c > 3 ? 3 : c;
    h->SetProgramLocal(0, c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f, c == 3 ? 1.0f : 0.0f);
    return 0;
}
const NBGLPathRegistrar nbChannelDuplicateGL("NBChannelDuplicate", {.program = &channelDuplicateProgram,
                                                                    .bind = &channelDuplicateBind,
                                                                    .bindTexture = &pixelBindInput0});

// ---- NBColorMatrix
const char* colorMatrixProgram(const NBNode&, NBRenderer*)
{
    // Each vector is what one input channel contributes to all four outputs, so the vectors are
    // the matrix's columns when the pixel is a column vector. There is no constant term and no
    // clamp, and the texel is used as read, without dividing by alpha.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
varying highp vec4 nb_TexCoord0;
void main()
{
    vec4 p = texture2D(nb_Texture0, nb_TexCoord0.xy);
    gl_FragColor = p.r * nb_ProgramLocal0 + p.g * nb_ProgramLocal1 + p.b * nb_ProgramLocal2 + p.a * nb_ProgramLocal3;
}
)"));
    return text.c_str();
}
int colorMatrixBind(const NBNode& n, NBHandler* h)
{
    // The order must match the shader: parameters 0 to 3 weight red, green, blue and alpha.
    for (int i = 0; i < 4; ++i)
        nbgl::SetLocal(*h, i, nbgl::Param(n, i));
    return 0;
}
const NBGLPathRegistrar nbColorMatrixGL("NBColorMatrix", {.program = &colorMatrixProgram,
                                                          .bind = &colorMatrixBind,
                                                          .bindTexture = &pixelBindInput0});

// ---- NBGamma
const char* gammaProgram(const NBNode&, NBRenderer*)
{
    // Colour is divided by the old alpha, raised to its exponent, and multiplied by the new alpha.
    // Red 0.25 at alpha 0.5 with exponents 2 and 1 gives 0.5 squared times 0.5, or 0.125.
    // Exponents that are all 1 return the texel untouched, without rounding, even where alpha is
    // 0. Otherwise alpha at or below 0 gives zero before the division, and max keeps negative
    // bases out of pow, where they are undefined.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
float nb_gammaChannel(float c, float k, float e, float a)
{
    return pow(max(c * k, 0.0), e) * a;
}
void main()
{
    vec4 p = texture2D(nb_Texture0, nb_TexCoord0.xy);
    vec4 g = nb_ProgramLocal0;
    if (g == vec4(1.0)) {
        gl_FragColor = p;
    } else if (p.a <= 0.0) {
        gl_FragColor = vec4(0.0);
    } else {
        float a = pow(max(p.a, 0.0), g.a);
        float k = 1.0 / p.a;
        gl_FragColor = vec4(nb_gammaChannel(p.r, k, g.r, a), nb_gammaChannel(p.g, k, g.g, a),
                            nb_gammaChannel(p.b, k, g.b, a), a);
    }
}
)"));
    return text.c_str();
}
int gammaBind(const NBNode& n, NBHandler* h)
{
    nbgl::SetLocal(*h, 0, nbgl::Param(n, 0));
    return 0;
}
const NBGLPathRegistrar nbGammaGL("NBGamma", {.program = &gammaProgram, .bind = &gammaBind, .bindTexture = &pixelBindInput0});

// ---- NBCrop
const char* cropProgram(const NBNode&, NBRenderer*)
{
    // nb_cover measures how much of the pixel from i to i + 1 lies between a and b, so fractional
    // edges fade. With a left edge at 2.25, pixel 2 is covered by 0.75 and pixel 1 by 0; the two
    // axes multiply. At zero coverage the output is a constant zero, so an infinite or NaN texel
    // cannot leak through a multiplication by 0.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
float nb_cover(float i, float a, float b)
{
    return clamp(min(b, i + 1.0) - max(a, i), 0.0, 1.0);
}
void main()
{
    vec2 i = floor(nb_TexCoord1.xy);
    vec4 c = nb_ProgramLocal0;
    float k = nb_cover(i.x, c.x, c.z) * nb_cover(i.y, c.y, c.w);
    gl_FragColor = k == 0.0 ? vec4(0.0) : texture2D(nb_Texture0, nb_TexCoord0.xy) * k;
}
)"));
    return text.c_str();
}
int cropBind(const NBNode& n, NBHandler* h)
{
    // Coverage depends on the pixel's own position, so nb_TexCoord1 is needed besides the texture
    // coordinate that pixelBindInput0 provides.
    nbgl::BindPosition(*h, 1);
    // The rectangle is passed in x0, y0, x1, y1 order and not rounded, which is what lets partly
    // covered edge pixels be weighted.
    nbgl::SetLocal(*h, 0, nbgl::Param(n, 0));
    return 0;
}
const NBGLPathRegistrar nbCropGL("NBCrop", {.program = &cropProgram, .bind = &cropBind, .bindTexture = &pixelBindInput0});
// A kept result draws as the crop to its rectangle it is.
const NBGLPathRegistrar nbKeptResultGL("NBKeptResult",
                                        {.program = &cropProgram, .bind = &cropBind, .bindTexture = &pixelBindInput0});

} // namespace
