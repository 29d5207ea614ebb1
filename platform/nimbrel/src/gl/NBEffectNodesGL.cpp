// GL sides of the plug-in helper nodes: ordered dither, gradient map and
// weighted add.

#include "NBGLInternal.h"

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/fx/NBDither.h>
#include <nimbrel/fx/NBGradientMap.h>
#include <nimbrel/fx/NBWeightedAdd.h>

#include <map>
#include <mutex>
#include <string>

namespace {

// ---- NBDither: the 4 x 4 Bayer offset, built from the 2 x 2 one.
const char* ditherProgram(const NBNode&, NBRenderer*)
{
    // The low bits of the position weigh 4 and the high bits 1: cell (1, 0) gives 4 * 2 + 0 = 8
    // and an offset of 0.03125 / 255. Over the 16 cells the offsets run from -0.46875 to 0.46875
    // of an 8-bit step and average to zero. Clamping to p.a keeps the colour valid as
    // premultiplied.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
float nb_bayer2(float x, float y)
{
    return y < 0.5 ? (x < 0.5 ? 0.0 : 2.0) : (x < 0.5 ? 3.0 : 1.0);
}
void main()
{
    vec4 p = texture2D(nb_Texture0, nb_TexCoord0.xy);
    vec2 q = mod(floor(nb_TexCoord1.xy), 4.0);
    float b = 4.0 * nb_bayer2(mod(q.x, 2.0), mod(q.y, 2.0)) + nb_bayer2(floor(q.x / 2.0), floor(q.y / 2.0));
    float d = ((b + 0.5) / 16.0 - 0.5) / 255.0;
    gl_FragColor = p.a <= 0.0 ? p : vec4(clamp(p.rgb + d, vec3(0.0), vec3(p.a)), p.a);
}
)"));
    return text.c_str();
}
int ditherBind(const NBNode&, NBHandler* h)
{
    // Set 0 belongs to the image's coordinates, so the position travels in set 1. It ties the
    // pattern to pixel positions, which lets it continue across pages.
    nbgl::BindPosition(*h, 1);
    return 0;
}
int ditherTexture(const NBNode&, NBHandler* h, int unit)
{
    if (unit != 0)
        return -1;
    nbgl::BindAligned(*h, 0);
    return 0;
}
// Dither needs just its own pixel and position, so it registers a program with bindings; the two
// nodes below draw their pages themselves.
const NBGLPathRegistrar nbDitherGL("NBDither", {.program = &ditherProgram, .bind = &ditherBind, .bindTexture = &ditherTexture});

// ---- NBGradientMap: parameters 0 = (has row, x0, x1, y0) of the row's
// page, 1 = the row's sampling slot.
const char* gradientMapProgram()
{
    // Brightness is divided by alpha to undo the premultiplication, then mapped to texel centres.
    // For a row from 0 to 256, t = 0.5 gives u = 127.5 and an even mix of texels 127 and 128; t =
    // 0 gives u = -0.5 and texel 0 alone, t = 1 texel 255 alone. Without a row the result is the
    // grey value t.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
varying highp vec4 nb_TexCoord0;
void main()
{
    vec4 p = texture2D(nb_Texture0, nb_TexCoord0.xy);
    if (p.a <= 0.0) {
        gl_FragColor = vec4(0.0);
        return;
    }
    float t = clamp((0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b) / p.a, 0.0, 1.0);
    vec4 c = vec4(t, t, t, 1.0);
    if (nb_ProgramLocal0.x > 0.5) {
        float x0 = nb_ProgramLocal0.y;
        float x1 = nb_ProgramLocal0.z;
        float y0 = nb_ProgramLocal0.w;
        float u = x0 + t * (x1 - x0) - 0.5;
        float i = clamp(floor(u), x0, x1 - 1.0);
        float j = min(i + 1.0, x1 - 1.0);
        float f = u < x0 ? 0.0 : clamp(u - floor(u), 0.0, 1.0);
        vec4 a = nb_texel(nb_Texture1, nb_ProgramLocal1, vec2(i, y0));
        vec4 b = nb_texel(nb_Texture1, nb_ProgramLocal1, vec2(j, y0));
        c = a + (b - a) * f;
    }
    gl_FragColor = c * p.a;
}
)"));
    return text.c_str();
}
int gradientMapPage(NBNode&, NBPage* page)
{
    std::vector<NBGLTexture*> in = nbgl::PageInputs(page);
    // The second input is optional: padding makes in[1] readable, null meaning no row.
    in.resize(2, nullptr);
    NBGLTexture* row = in[1];
    return nbgl::Draw(page, gradientMapProgram(), page->target.get(), page->rect, in, [&](NBHandler& h) {
        if (row) {
            h.SetProgramLocal(0, 1.0f, static_cast<float>(row->rect.x0), static_cast<float>(row->rect.x1),
                              static_cast<float>(row->rect.y0));
            nbgl::BindSampled(h, 1, 1);
        } else {
            // A zero flag makes the shader skip the branch that samples the row, so its slot can
            // stay unset.
            h.SetProgramLocal(0, 0, 0, 0, 0);
        }
    });
}
const NBGLPathRegistrar nbGradientMapGL("NBGradientMap", {.renderPage = &gradientMapPage});

// ---- NBWeightedAdd: one program per input count (up to six, the
// coordinate sets there are); parameter i = (weight of input i, 0, 0, 0).
constexpr int kWeightedAddMax = 6;

// The text depends only on the input count; the weights are parameters. The cache therefore holds
// few entries, and as none is removed the pointer outlives the lock.
const char* weightedAddProgram(int n)
{
    static std::mutex& mutex = *new std::mutex;
    static auto& texts = *new std::map<int, std::string>;
    std::lock_guard lock(mutex);
    if (auto it = texts.find(n); it != texts.end())
        return it->second.c_str();
    std::string decl, sum;
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        decl += "uniform defaultp sampler2D nb_Texture" + k + ";\nuniform highp vec4 nb_ProgramLocal" + k +
                ";\nvarying highp vec4 nb_TexCoord" + k + ";\n";
        // A weight of 0 skips its input altogether, so an infinity or NaN there cannot reach the
        // sum, as 0 times it would.
        sum += "    if (nb_ProgramLocal" + k + ".x != 0.0)\n        acc += nb_ProgramLocal" + k +
               ".x * texture2D(nb_Texture" + k + ", nb_TexCoord" + k + ".xy);\n";
    }
    return texts.emplace(n, nbgl::StockProgram(decl, "void main()\n{\n    vec4 acc = vec4(0.0);\n" + sum +
                                                         "    gl_FragColor = acc;\n}\n"))
        .first->second.c_str();
}
int weightedAddPage(NBNode& n, NBPage* page)
{
    const auto& w = static_cast<const NBWeightedAdd&>(n);
    const int count = static_cast<int>(page->inputs.size());
    if (count > kWeightedAddMax)
        return -1; // more inputs than coordinate sets: the tile path
    // With no inputs there is nothing to add: success is reported without a draw.
    if (count == 0)
        return 0;
    return nbgl::Draw(page, weightedAddProgram(count), page->target.get(), page->rect, nbgl::PageInputs(page),
                      [&](NBHandler& h) {
                          for (int i = 0; i < count; ++i)
                              h.SetProgramLocal(i, w.GetWeight(i), 0, 0, 0);
                      });
}
const NBGLPathRegistrar nbWeightedAddGL("NBWeightedAdd", {.renderPage = &weightedAddPage});

} // namespace
