// GL side of NBXForm: each output pixel reads the input at the preimage of
// its centre, nearest, bilinear, or averaged over its footprint. The map is
// folded with the page origins in double precision so the program works on
// small page-local numbers.

#include "NBGLInternal.h"

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBTransform.h>

#include <string>

namespace {

// Parameters: 1, 2, 3 = rows of the inverse map from page-local output
// positions to input-page-local positions; 4 = (mode, min w, 0, 0) with
// mode 0 nearest, 1 bilinear, 2 averaged footprint; 0 = sampling slot.
const char* xformProgram()
{
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
varying highp vec4 nb_TexCoord1;
void main()
{
    vec3 c = vec3(nb_TexCoord1.xy, 1.0);
    vec3 h0 = nb_ProgramLocal1.xyz;
    vec3 h1 = nb_ProgramLocal2.xyz;
    vec3 h2 = nb_ProgramLocal3.xyz;
    float w = dot(h2, c);
    float mode = nb_ProgramLocal4.x;
    if (w < nb_ProgramLocal4.y) {
        gl_FragColor = vec4(0.0);
        return;
    }
    float nu = dot(h0, c);
    float nv = dot(h1, c);
    vec2 q = vec2(nu, nv) / w;
    if (mode < 0.5) {
        gl_FragColor = nb_nearest(nb_Texture0, nb_ProgramLocal0, q);
        return;
    }
    if (mode < 1.5) {
        gl_FragColor = nb_bilinear(nb_Texture0, nb_ProgramLocal0, q);
        return;
    }
    float w2 = w * w;
    vec2 dx = vec2(h0.x * w - nu * h2.x, h1.x * w - nv * h2.x) / w2;
    vec2 dy = vec2(h0.y * w - nu * h2.y, h1.y * w - nv * h2.y) / w2;
    float n = clamp(ceil(length(dx) - 1e-9), 1.0, 16.0);
    float m = clamp(ceil(length(dy) - 1e-9), 1.0, 16.0);
    if (n == 1.0 && m == 1.0) {
        gl_FragColor = nb_sample(nb_Texture0, nb_ProgramLocal0, q, nb_ProgramLocal4.z);
        return;
    }
    float weight = 1.0 / (n * m);
    vec4 acc = vec4(0.0);
    for (float j = 0.0; j < m; j += 1.0)
        for (float i = 0.0; i < n; i += 1.0) {
            float sx = (i + 0.5) / n - 0.5;
            float sy = (j + 0.5) / m - 0.5;
            acc += nb_bilinear(nb_Texture0, nb_ProgramLocal0, q + sx * dx + sy * dy) * weight;
        }
    gl_FragColor = acc;
}
)"));
    return text.c_str();
}

} // namespace

int nbgl::XFormPage(NBNode& n, NBPage* page)
{
    auto& x = static_cast<NBXForm&>(n);
    NBGLTexture* src = page->inputs.empty() ? nullptr : page->inputs[0].get();
    if (!x.IsInvertible() || !src)
        return 0; // transparent
    const NBTransform& inv = x.GetInverse();
    const bool grid = inv.IsGridPreserving();
    const bool flippedInput = (x.GetFlags(0) & kNBInputFlipped) != 0;
    const float linear = !grid && x.GetFilter(page->renderer) > 0 ? 1.0f : 0.0f;
    const float mode = grid ? 0.0f : x.Averages() ? 2.0f : x.GetFilter(page->renderer) > 0 ? 1.0f : 0.0f;
    // M = T(-in.x0, -in.y0) * H * T(out.x0, out.y0), rows in double.
    const double* h = inv.H();
    const double ox = page->rect.x0, oy = page->rect.y0;
    const double ix = src->rect.x0, iy = src->rect.y0;
    double r[3][3];
    for (int row = 0; row < 3; ++row) {
        r[row][0] = h[3 * row + 0];
        r[row][1] = h[3 * row + 1];
        r[row][2] = h[3 * row + 0] * ox + h[3 * row + 1] * oy + h[3 * row + 2];
    }
    if (flippedInput) {
        // A bottom-up input is read mirrored about its domain's middle row.
        const NBRect dod = page->renderer->GetDOD(x.GetInput(0));
        const double mirror = static_cast<double>(dod.y0) + dod.y1;
        for (int c = 0; c < 3; ++c)
            r[1][c] = mirror * r[2][c] - r[1][c];
    }
    for (int c = 0; c < 3; ++c) {
        r[0][c] -= ix * r[2][c];
        r[1][c] -= iy * r[2][c];
    }
    return nbgl::Draw(page, xformProgram(), page->target.get(), page->rect, {src}, [&](NBHandler& hd) {
        hd.TexCoord(1, -page->rect.x0, -page->rect.y0, nullptr);
        hd.ActiveTexture(0, 0);
        hd.SetFilter(0, 0);
        hd.SetProgramLocal(0, 0.0f, 0.0f, 1.0f / static_cast<float>(src->rect.Width()),
                           1.0f / static_cast<float>(src->rect.Height()));
        for (int row = 0; row < 3; ++row)
            hd.SetProgramLocal(1 + row, static_cast<float>(r[row][0]), static_cast<float>(r[row][1]),
                               static_cast<float>(r[row][2]), 0.0f);
        hd.SetProgramLocal(4, mode, static_cast<float>(NBTransformUtils::MinW()), linear, 0);
    });
}

namespace {

const NBGLPathRegistrar nbXFormGL("NBXForm", {.renderPage = &nbgl::XFormPage});

} // namespace
