// GL side of NBColorConform: unpremultiply, decode, matrix, encode,
// premultiply, with the conversion's matrix and curves as parameters and
// table curves in a one-dimensional float texture. A full profile transform
// has no program and renders on the tile path.

#include "NBGLInternal.h"

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/nodes/NBColorConform.h>

#include <kernwell/KWColorConform.h>

#include <epoxy/gl.h>

#include <string>
#include <vector>

namespace {

// Parameters: 0 = (source premultiplied, destination premultiplied,
// conversion, 0); 1, 2, 3 = rows of the linear-light matrix; 4 + 2 c and
// 5 + 2 c = source curve of channel c as (g, a, b, c) and (d, e, f, 0);
// 10 + 2 c and 11 + 2 c = the destination's curves likewise; 16 and 17 =
// per channel 1 where the source's, the destination's curve is a table. A
// curve is y = (a x + b)^g + e for x >= d, c x + f below, odd-symmetric.
// Tables sit in nb_CurveTable (unit kTableUnit): texels 0..N-1 the
// source's decoding tables, N..2N-1 the destination's encoding tables, one
// channel each, read at texel centres and mixed as on the tile path.
constexpr int kTableUnit = 7;
constexpr int kN = KWColorConform::kTableSize;
const char* colorConformProgram(const NBNode& n, NBRenderer*)
{
    const auto& c = static_cast<const NBColorConform&>(n);
    if (const auto& conversion = c.GetConversion())
        if (conversion->usesProfileTransform())
            return nullptr;
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
uniform highp vec4 nb_ProgramLocal5;
uniform highp vec4 nb_ProgramLocal6;
uniform highp vec4 nb_ProgramLocal7;
uniform highp vec4 nb_ProgramLocal8;
uniform highp vec4 nb_ProgramLocal9;
uniform highp vec4 nb_ProgramLocal10;
uniform highp vec4 nb_ProgramLocal11;
uniform highp vec4 nb_ProgramLocal12;
uniform highp vec4 nb_ProgramLocal13;
uniform highp vec4 nb_ProgramLocal14;
uniform highp vec4 nb_ProgramLocal15;
uniform highp vec4 nb_ProgramLocal16;
uniform highp vec4 nb_ProgramLocal17;
uniform sampler1D nb_CurveTable;
varying highp vec4 nb_TexCoord0;
const float nb_N = 4096.0;
// Table base + 0 .. N - 1 at x in 0..1, the last segment continued above.
vec4 nb_table(float base, float x)
{
    float s = x * (nb_N - 1.0);
    float i = clamp(floor(s), 0.0, nb_N - 2.0);
    vec4 a = texture1D(nb_CurveTable, (base + i + 0.5) / (2.0 * nb_N));
    vec4 b = texture1D(nb_CurveTable, (base + i + 1.5) / (2.0 * nb_N));
    return a + (s - i) * (b - a);
}
vec3 nb_tables(float base, vec3 v)
{
    vec3 x = abs(v);
    vec3 y = vec3(nb_table(base, x.r).r, nb_table(base, x.g).g, nb_table(base, x.b).b);
    return vec3(v.r < 0.0 ? -y.r : y.r, v.g < 0.0 ? -y.g : y.g, v.b < 0.0 ? -y.b : y.b);
}
float nb_decode(vec4 p, vec4 q, float v)
{
    float x = abs(v);
    float y = x >= q.x ? pow(max(p.y * x + p.z, 0.0), p.x) + q.y : p.w * x + q.z;
    return v < 0.0 ? -y : y;
}
float nb_encode(vec4 p, vec4 q, float v)
{
    float y = abs(v);
    float knee = q.x > 0.0 ? pow(max(p.y * q.x + p.z, 0.0), p.x) + q.y : -1.0;
    float x;
    if (y >= knee || q.x <= 0.0)
        x = (pow(max(y - q.y, 0.0), 1.0 / p.x) - p.z) / p.y;
    else
        x = p.w != 0.0 ? (y - q.z) / p.w : q.x;
    return v < 0.0 ? -x : x;
}
void main()
{
    vec4 p = texture2D(nb_Texture0, nb_TexCoord0.xy);
    vec3 c = p.rgb;
    if (nb_ProgramLocal0.x > 0.5)
        c *= p.a != 0.0 ? 1.0 / p.a : 0.0;
    if (nb_ProgramLocal0.z > 0.5) {
        vec3 l = vec3(nb_decode(nb_ProgramLocal4, nb_ProgramLocal5, c.r), nb_decode(nb_ProgramLocal6, nb_ProgramLocal7, c.g),
                      nb_decode(nb_ProgramLocal8, nb_ProgramLocal9, c.b));
        if (dot(nb_ProgramLocal16.xyz, vec3(1.0)) > 0.0)
            l = mix(l, nb_tables(0.0, c), nb_ProgramLocal16.xyz);
        l = vec3(dot(nb_ProgramLocal1.xyz, l), dot(nb_ProgramLocal2.xyz, l), dot(nb_ProgramLocal3.xyz, l));
        c = vec3(nb_encode(nb_ProgramLocal10, nb_ProgramLocal11, l.r), nb_encode(nb_ProgramLocal12, nb_ProgramLocal13, l.g),
                 nb_encode(nb_ProgramLocal14, nb_ProgramLocal15, l.b));
        if (dot(nb_ProgramLocal17.xyz, vec3(1.0)) > 0.0)
            c = mix(c, nb_tables(nb_N, l), nb_ProgramLocal17.xyz);
    }
    gl_FragColor = vec4(c * (nb_ProgramLocal0.y > 0.5 ? p.a : 1.0), p.a);
}
)"));
    return text.c_str();
}

void setCurve(NBHandler* h, int slot, const KWColorConform::Curve& c)
{
    h->SetProgramLocal(slot, static_cast<float>(c.g), static_cast<float>(c.a), static_cast<float>(c.b),
                       static_cast<float>(c.c));
    h->SetProgramLocal(slot + 1, static_cast<float>(c.d), static_cast<float>(c.e), static_cast<float>(c.f), 0);
}

int colorConformBind(const NBNode& n, NBHandler* h)
{
    const auto& c = static_cast<const NBColorConform&>(n);
    const KWColorConform* conversion = c.GetConversion().get();
    h->SetProgramLocal(0, c.IsSourcePremultiplied() ? 1.0f : 0.0f, c.IsDestinationPremultiplied() ? 1.0f : 0.0f,
                       conversion ? 1.0f : 0.0f, 0);
    const KWColorConform::Curve identity;
    static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double* m = conversion ? conversion->getMatrix() : kIdentity;
    for (int row = 0; row < 3; ++row)
        h->SetProgramLocal(1 + row, static_cast<float>(m[3 * row]), static_cast<float>(m[3 * row + 1]),
                           static_cast<float>(m[3 * row + 2]), 0);
    float tables[2][4] = {};
    for (int ch = 0; ch < 3; ++ch) {
        const KWColorConform::Curve& from = conversion ? conversion->getSourceCurve(ch) : identity;
        const KWColorConform::Curve& to = conversion ? conversion->getDestinationCurve(ch) : identity;
        setCurve(h, 4 + 2 * ch, from.table ? identity : from);
        setCurve(h, 10 + 2 * ch, to.inverse ? identity : to);
        tables[0][ch] = from.table ? 1.0f : 0.0f;
        tables[1][ch] = to.inverse ? 1.0f : 0.0f;
    }
    h->SetProgramLocal(16, tables[0][0], tables[0][1], tables[0][2], 0);
    h->SetProgramLocal(17, tables[1][0], tables[1][1], tables[1][2], 0);
    // The table sampler always names its own unit: a one-dimensional and a
    // two-dimensional sampler on one unit would fail the draw.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (const GLint loc = glGetUniformLocation(static_cast<GLuint>(program), "nb_CurveTable"); loc >= 0)
        glUniform1i(loc, kTableUnit);
    if (!conversion || !conversion->hasTables())
        return 0;
    std::vector<float> texels(static_cast<std::size_t>(8 * kN), 0.0f);
    for (int ch = 0; ch < 3; ++ch) {
        const auto& from = conversion->getSourceCurve(ch).table;
        const auto& to = conversion->getDestinationCurve(ch).inverse;
        for (int i = 0; i < kN; ++i) {
            if (from)
                texels[static_cast<std::size_t>(4 * i + ch)] = (*from)[static_cast<std::size_t>(i)];
            if (to)
                texels[static_cast<std::size_t>(4 * (kN + i) + ch)] = (*to)[static_cast<std::size_t>(i)];
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0 + kTableUnit);
    glBindTexture(GL_TEXTURE_1D, texture);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA32F, 2 * kN, 0, GL_RGBA, GL_FLOAT, texels.data());
    glActiveTexture(GL_TEXTURE0);
    return 0;
}

// Drops the table texture after the draw.
int colorConformUnbind(const NBNode& n, NBHandler*)
{
    const auto& c = static_cast<const NBColorConform&>(n);
    if (!c.GetConversion() || !c.GetConversion()->hasTables())
        return 0;
    glActiveTexture(GL_TEXTURE0 + kTableUnit);
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_1D, &texture);
    glBindTexture(GL_TEXTURE_1D, 0);
    glActiveTexture(GL_TEXTURE0);
    if (texture) {
        const GLuint name = static_cast<GLuint>(texture);
        glDeleteTextures(1, &name);
    }
    return 0;
}

int colorConformTexture(const NBNode&, NBHandler* h, int unit)
{
    if (unit != 0)
        return -1;
    nbgl::BindAligned(*h, 0);
    return 0;
}

const NBGLPathRegistrar nbColorConformGL("NBColorConform", {.program = &colorConformProgram,
                                                            .bind = &colorConformBind,
                                                            .bindTexture = &colorConformTexture,
                                                            .unbind = &colorConformUnbind});

} // namespace
