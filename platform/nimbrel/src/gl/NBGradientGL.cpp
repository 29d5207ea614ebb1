// GL sides of NBGradient and NBTextureWrap.

#include "NBGLInternal.h"

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/nodes/NBGradient.h>
#include <nimbrel/nodes/NBTextureWrap.h>

#include <string>

namespace {

// Parameters: 0 = (aspect, mode, has lookup row, 0), 1 start, 2 end or
// radius, 3-5 map rows, 6 = lookup row (x0, x1, y0, 0) in its page's
// pixels; 7 = sampling slot of the lookup row.
const char* gradientProgram()
{
    // The matrix rows take the position into gradient space, with a divide by w for perspective.
    // Zero-length linear gradients give t = 0 and a radius of 0 or less gives t = 1, so neither
    // divides by zero. Lookup blends between texel centres: for x0 = 10, x1 = 14, t = 0.5, u is
    // 11.5, so texels 11 and 12 mix equally. At t = 0, u is 9.5, below x0, so texel 10 is taken
    // unblended; at t = 1 both indices are 13.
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
varying highp vec4 nb_TexCoord1;
void main()
{
    vec3 c = vec3(nb_TexCoord1.xy, 1.0);
    float w = dot(nb_ProgramLocal5.xyw, c);
    vec2 q = vec2(dot(nb_ProgramLocal3.xyw, c), dot(nb_ProgramLocal4.xyw, c)) / w;
    vec2 s = nb_ProgramLocal1.xy;
    float t;
    if (nb_ProgramLocal0.y < 0.5) {
        vec2 d = nb_ProgramLocal2.xy - s;
        float dd = dot(d, d);
        t = dd > 0.0 ? dot(q - s, d) / dd : 0.0;
    } else {
        vec2 v = vec2(nb_ProgramLocal0.x * q.x - s.x, q.y - s.y);
        t = nb_ProgramLocal2.x > 0.0 ? length(v) / nb_ProgramLocal2.x : 1.0;
    }
    t = clamp(t, 0.0, 1.0);
    if (nb_ProgramLocal0.z < 0.5) {
        gl_FragColor = vec4(t);
        return;
    }
    float x0 = nb_ProgramLocal6.x;
    float x1 = nb_ProgramLocal6.y;
    float y0 = nb_ProgramLocal6.z;
    float u = x0 + t * (x1 - x0) - 0.5;
    float i = clamp(floor(u), x0, x1 - 1.0);
    float j = min(i + 1.0, x1 - 1.0);
    float f = clamp(u - floor(u), 0.0, 1.0);
    vec4 a = nb_texel(nb_Texture0, nb_ProgramLocal7, vec2(i, y0));
    vec4 b = nb_texel(nb_Texture0, nb_ProgramLocal7, vec2(u < x0 ? i : j, y0));
    float k = u < x0 ? 0.0 : f;
    gl_FragColor = a + (b - a) * k;
}
)"));
    // The string is allocated once and never destroyed, so this pointer stays valid even during
    // static destruction.
    return text.c_str();
}

int gradientPage(NBNode& n, NBPage* page)
{
    auto& g = static_cast<NBGradient&>(n);
    // No inputs and a null first input are treated alike: the shader then writes t itself to all
    // four channels.
    NBGLTexture* lut = page->inputs.empty() ? nullptr : page->inputs[0].get();
    // The callback captures locals by reference, so it must run before this function returns.
    return nbgl::Draw(page, gradientProgram(), page->target.get(), page->rect, {lut}, [&](NBHandler& h) {
        nbgl::BindPosition(h, 1);
        // Mode is compared with 0.5 in the shader: 0 selects linear, larger values radial.
        h.SetProgramLocal(0, nbgl::Param(n, 0).x, static_cast<float>(g.GetMode()), lut ? 1.0f : 0.0f, 0);
        for (int i = 1; i <= 5; ++i)
            nbgl::SetLocal(h, i, nbgl::Param(n, i));
        // Without a lookup row, slots 6 and 7 can stay unset because the shader returns before
        // reading them.
        if (lut) {
            h.SetProgramLocal(6, static_cast<float>(lut->rect.x0), static_cast<float>(lut->rect.x1),
                              static_cast<float>(lut->rect.y0), 0);
            nbgl::BindSampled(h, 0, 7);
        }
    });
}
const NBGLPathRegistrar nbGradientGL("NBGradient", {.renderPage = &gradientPage});

// Parameters: 0 = crop (x0, y0, x1, y1), 1 = (mode, 0, 0, 0), 2 sampling slot.
const char* textureWrapProgram()
{
    // Indices inside the crop pass through unchanged. For a crop from 10 to 14, index 15 becomes
    // 13 in mode 1 (clamp), 11 in mode 2 (repeat) and 12 in mode 3 (mirror, period 8, edge texels
    // doubled). The two adjustments of m keep it within one period if the division rounds badly.
    // Mode 0 gives transparent black outside the crop.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
varying highp vec4 nb_TexCoord1;
float nb_wrapIndex(float i, float lo, float hi, float mode)
{
    float n = hi - lo;
    if (i >= lo && i < hi)
        return i;
    if (mode < 1.5)
        return clamp(i, lo, hi - 1.0);
    float period = mode < 2.5 ? n : 2.0 * n;
    float m = (i - lo) - period * floor((i - lo) / period);
    if (m < 0.0) m += period;
    if (m >= period) m -= period;
    if (mode < 2.5)
        return lo + m;
    return lo + (m < n ? m : period - 1.0 - m);
}
void main()
{
    vec2 p = floor(nb_TexCoord1.xy);
    vec4 c = nb_ProgramLocal0;
    float mode = nb_ProgramLocal1.x;
    bool inside = p.x >= c.x && p.x < c.z && p.y >= c.y && p.y < c.w;
    if (c.x >= c.z || c.y >= c.w || (!inside && mode < 0.5)) {
        gl_FragColor = vec4(0.0);
        return;
    }
    vec2 q = vec2(nb_wrapIndex(p.x, c.x, c.z, mode), nb_wrapIndex(p.y, c.y, c.w, mode));
    gl_FragColor = nb_texel(nb_Texture0, nb_ProgramLocal2, q);
}
)"));
    return text.c_str();
}

int textureWrapPage(NBNode& n, NBPage* page)
{
    auto& w = static_cast<NBTextureWrap&>(n);
    const NBRect crop = w.GetCropRect(page->renderer);
    NBGLTexture* src = page->inputs.empty() ? nullptr : page->inputs[0].get();
    // Returns before Draw, so the target is not touched here when there is nothing to sample.
    if (NBRectIsNull(crop) || !src)
        return 0;
    return nbgl::Draw(page, textureWrapProgram(), page->target.get(), page->rect, {src}, [&](NBHandler& h) {
        nbgl::BindPosition(h, 1);
        // x1 and y1 are exclusive: the shader tests p < c.zw and clamps to hi - 1.
        h.SetProgramLocal(0, static_cast<float>(crop.x0), static_cast<float>(crop.y0), static_cast<float>(crop.x1),
                          static_cast<float>(crop.y1));
        h.SetProgramLocal(1, static_cast<float>(w.GetMode()), 0, 0, 0);
        nbgl::BindSampled(h, 0, 2);
    });
}
const NBGLPathRegistrar nbTextureWrapGL("NBTextureWrap", {.renderPage = &textureWrapPage});

} // namespace
