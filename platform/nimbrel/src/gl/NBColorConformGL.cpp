// GL side of NBColorConform: unpremultiply, decode, convert primaries,
// encode, premultiply.

#include "NBGLInternal.h"

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/nodes/NBColorConform.h>

#include <string>

namespace {

// Parameters: 0 = (source premultiplied, destination premultiplied,
// conversion, 0); 1 = (source transfer, destination transfer, 0, 0);
// 2, 3, 4 = rows of the linear primaries conversion.
const char* colorConformProgram(const NBNode&, NBRenderer*)
{
    static const std::string text = nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
varying highp vec4 nb_TexCoord0;
float nb_decode(float transfer, float v)
{
    float a = abs(v);
    float l = a;
    if (transfer == 8.0)
        l = a <= 0.04045 ? a / 12.92 : pow((a + 0.055) / 1.055, 2.4);
    else if (transfer == 2.0)
        l = pow(a, 2.2);
    return v < 0.0 ? -l : l;
}
float nb_encode(float transfer, float v)
{
    float a = abs(v);
    float e = a;
    if (transfer == 8.0)
        e = a <= 0.0031308 ? a * 12.92 : 1.055 * pow(a, 1.0 / 2.4) - 0.055;
    else if (transfer == 2.0)
        e = pow(a, 1.0 / 2.2);
    return v < 0.0 ? -e : e;
}
void main()
{
    vec4 p = texture2D(nb_Texture0, nb_TexCoord0.xy);
    vec3 c = p.rgb;
    if (nb_ProgramLocal0.x > 0.5)
        c *= p.a != 0.0 ? 1.0 / p.a : 0.0;
    if (nb_ProgramLocal0.z > 0.5) {
        vec3 l = vec3(nb_decode(nb_ProgramLocal1.x, c.r), nb_decode(nb_ProgramLocal1.x, c.g), nb_decode(nb_ProgramLocal1.x, c.b));
        l = vec3(dot(nb_ProgramLocal2.xyz, l), dot(nb_ProgramLocal3.xyz, l), dot(nb_ProgramLocal4.xyz, l));
        c = vec3(nb_encode(nb_ProgramLocal1.y, l.r), nb_encode(nb_ProgramLocal1.y, l.g), nb_encode(nb_ProgramLocal1.y, l.b));
    }
    gl_FragColor = vec4(c * (nb_ProgramLocal0.y > 0.5 ? p.a : 1.0), p.a);
}
)");
    return text.c_str();
}

int colorConformBind(const NBNode& n, NBHandler* h)
{
    const auto& c = static_cast<const NBColorConform&>(n);
    const NBColorGamma from = c.GetFrom(), to = c.GetTo();
    h->SetProgramLocal(0, c.IsSourcePremultiplied() ? 1.0f : 0.0f, c.IsDestinationPremultiplied() ? 1.0f : 0.0f,
                       c.HasConversion() ? 1.0f : 0.0f, 0);
    h->SetProgramLocal(1, static_cast<float>(from.transfer), static_cast<float>(to.transfer), 0, 0);
    // The primaries conversion as the node computes it: its columns are the
    // converted unit colours with linear transfers.
    float m[3][3];
    for (int col = 0; col < 3; ++col) {
        float rgb[3] = {col == 0 ? 1.0f : 0.0f, col == 1 ? 1.0f : 0.0f, col == 2 ? 1.0f : 0.0f};
        NBColorConform::Convert(NBColorGamma{from.primaries, 1, 0}, NBColorGamma{to.primaries, 1, 0}, rgb);
        for (int row = 0; row < 3; ++row)
            m[row][col] = rgb[row];
    }
    for (int row = 0; row < 3; ++row)
        h->SetProgramLocal(2 + row, m[row][0], m[row][1], m[row][2], 0);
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
