// GL side of NBColorConform: unpremultiply, decode, matrix, encode,
// premultiply, with the conversion's matrix and curves as parameters. A
// conversion with table curves or a full profile transform has no program
// and renders on the tile path.

#include "NBGLInternal.h"

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/nodes/NBColorConform.h>

#include <kernwell/KWColorConform.h>

#include <string>

namespace {

// Parameters: 0 = (source premultiplied, destination premultiplied,
// conversion, 0); 1, 2, 3 = rows of the linear-light matrix; 4 + 2 c and
// 5 + 2 c = source curve of channel c as (g, a, b, c) and (d, e, f, 0);
// 10 + 2 c and 11 + 2 c = the destination's curves likewise. A curve is
// y = (a x + b)^g + e for x >= d, c x + f below, odd-symmetric.
const char* colorConformProgram(const NBNode& n, NBRenderer*)
{
    const auto& c = static_cast<const NBColorConform&>(n);
    if (const auto& conversion = c.GetConversion())
        if (conversion->hasTables() || conversion->usesProfileTransform())
            return nullptr;
    static const std::string text = nbgl::StockProgram(R"(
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
varying highp vec4 nb_TexCoord0;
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
        l = vec3(dot(nb_ProgramLocal1.xyz, l), dot(nb_ProgramLocal2.xyz, l), dot(nb_ProgramLocal3.xyz, l));
        c = vec3(nb_encode(nb_ProgramLocal10, nb_ProgramLocal11, l.r), nb_encode(nb_ProgramLocal12, nb_ProgramLocal13, l.g),
                 nb_encode(nb_ProgramLocal14, nb_ProgramLocal15, l.b));
    }
    gl_FragColor = vec4(c * (nb_ProgramLocal0.y > 0.5 ? p.a : 1.0), p.a);
}
)");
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
    for (int ch = 0; ch < 3; ++ch) {
        setCurve(h, 4 + 2 * ch, conversion ? conversion->getSourceCurve(ch) : identity);
        setCurve(h, 10 + 2 * ch, conversion ? conversion->getDestinationCurve(ch) : identity);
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
                                                            .bindTexture = &colorConformTexture});

} // namespace
