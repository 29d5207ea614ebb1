// GL sides of the neighbourhood nodes: NBBlur, NBBlurGroup, NBModulatedBlur
// and NBMinMax, on separable two-pass programs.

#include "NBGLInternal.h"

#include "nodes/NBGaussian.h"

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBBlurGroup.h>
#include <nimbrel/nodes/NBMinMax.h>
#include <nimbrel/nodes/NBModulatedBlur.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <cmath>
#include <string>

namespace {

// One direction of a Gaussian: parameter 1 = (step x, step y, reach,
// -0.5 / sigma^2), parameter 2 = (1 / sum of the weights, 0, 0, 0).
const char* gaussPassProgram()
{
    // Built on the first call and never freed, so the returned pointer stays valid for the life of
    // the process. The shader makes 2 r + 1 reads around the pixel's integer position and works
    // out each weight on the spot; a reach of 0 leaves a single read of weight 1.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
varying highp vec4 nb_TexCoord1;
void main()
{
    vec2 p = floor(nb_TexCoord1.xy);
    vec4 acc = vec4(0.0);
    float r = nb_ProgramLocal1.z;
    for (float k = -r; k <= r; k += 1.0) {
        float w = exp(k * k * nb_ProgramLocal1.w) * nb_ProgramLocal2.x;
        acc += w * nb_texel(nb_Texture0, nb_ProgramLocal0, p + k * nb_ProgramLocal1.xy);
    }
    gl_FragColor = acc;
}
)"));
    return text.c_str();
}

// One direction of a box minimum (parameter 1 = (step x, step y, reach,
// 1 for a maximum)).
const char* minMaxPassProgram()
{
    // The accumulator starts from the sample at -r rather than from a neutral value, so the loop
    // begins at -r + 1. Reach 2 seeds with -2 and loops over -1, 0, 1, 2; reach 0 skips the loop
    // and copies the pixel.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
varying highp vec4 nb_TexCoord1;
void main()
{
    vec2 p = floor(nb_TexCoord1.xy);
    float r = nb_ProgramLocal1.z;
    vec4 acc = nb_texel(nb_Texture0, nb_ProgramLocal0, p - r * nb_ProgramLocal1.xy);
    for (float k = -r + 1.0; k <= r; k += 1.0) {
        vec4 v = nb_texel(nb_Texture0, nb_ProgramLocal0, p + k * nb_ProgramLocal1.xy);
        acc = nb_ProgramLocal1.w > 0.5 ? max(acc, v) : min(acc, v);
    }
    gl_FragColor = acc;
}
)"));
    return text.c_str();
}

// Linear mix of two textures for nbgl::Mix: a fraction of 0 gives the first, 1 the second.
const char* mixProgram()
{
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
void main()
{
    vec4 a = texture2D(nb_Texture0, nb_TexCoord0.xy);
    vec4 b = texture2D(nb_Texture1, nb_TexCoord1.xy);
    gl_FragColor = a + (b - a) * nb_ProgramLocal0.x;
}
)"));
    return text.c_str();
}

// A pass from `source` into a new float texture (or `target`) over `rect`.
NBRef<NBGLTexture> blurPass(NBPage* page, const char* program, NBGLTexture* source, NBRect rect,
                            NBGLTexture* target, const NBVec4f& p1, const NBVec4f& p2)
{
    // The given target is drawn into directly; otherwise the result is a fresh float texture, so
    // values between passes are not rounded to 8 bits.
    NBRef<NBGLTexture> out = target ? NBRef<NBGLTexture>(target) : nbgl::NewTexture(page, rect, kNBFormatRGBAFloat);
    if (!out)
        return nullptr;
    // The programs take their integer position from coordinate set 1 and read the source through
    // nb_texel, hence these two bindings. Parameter 2 is set for every program, though only the
    // looping Gaussian declares it.
    if (nbgl::Draw(page, program, out.get(), rect, {source}, [&](NBHandler& h) {
            nbgl::BindPosition(h, 1);
            nbgl::BindSampled(h, 0, 0);
            nbgl::SetLocal(h, 1, p1);
            nbgl::SetLocal(h, 2, p2);
        }) != 0)
        return nullptr;
    return out;
}

// Packs one axis for gaussPassProgram and hands back the normalising factor. The sum runs over the
// same -r..r as the shader's loop, so the weights there add up to 1. With a sigma of 2 and a
// nonzero reach the exponent factor is -0.125, and offset 2 weighs exp(-0.5), about 0.607, before
// normalising.
NBVec4f gaussAxis(float sigma, float dx, float dy, float* invSum)
{
    const int r = nbgauss::reach(sigma);
    double sum = 0.0;
    for (int k = -r; k <= r; ++k)
        sum += r == 0 ? 1.0 : std::exp(-0.5 * k * k / (static_cast<double>(sigma) * sigma));
    *invSum = static_cast<float>(1.0 / sum);
    // Reach 0 can come with a sigma of 0, where the division would give an infinity that turns
    // into NaN once the shader multiplies it by k * k = 0. The sum above avoids 0 / 0 the same
    // way.
    const float e = r == 0 ? 0.0f : static_cast<float>(-0.5 / (static_cast<double>(sigma) * sigma));
    return NBVec4f{dx, dy, static_cast<float>(r), e};
}

// Kernels up to this reach are written out with the tile path's own
// weights as constants (one program per sigma); longer ones loop.
constexpr int kUnrolledReach = 24;

// Returns the cached program for exactly this sigma, writing it on first use. Entries are never
// removed and std::map does not move its nodes, so the pointer remains valid after the lock is
// released.
const char* unrolledGaussProgram(float sigma)
{
    static std::mutex& mutex = *new std::mutex;
    static auto& texts = *new std::map<float, std::string>;
    std::lock_guard lock(mutex);
    auto it = texts.find(sigma);
    if (it != texts.end())
        return it->second.c_str();
    // The weights are centred: 7 of them give r = 3, with w[0] at offset -3 and w[6] at +3. They
    // go into the text as they are; no normalising factor is applied in the shader.
    const std::vector<float> w = nbgauss::weights(sigma);
    const int r = static_cast<int>(w.size() / 2);
    std::string body = R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
varying highp vec4 nb_TexCoord1;
void main()
{
    vec2 p = floor(nb_TexCoord1.xy);
    vec2 d = nb_ProgramLocal1.xy;
    vec4 acc = vec4(0.0);
)";
    char line[160];
    for (int k = -r; k <= r; ++k) {
        // Ten significant digits are enough to bring back the exact float. The ".0" makes the
        // offset a float literal, as GLSL without implicit conversions requires; k = -3 is written
        // as "p + -3.0 * d".
        std::snprintf(line, sizeof line, "    acc += %.9e * nb_texel(nb_Texture0, nb_ProgramLocal0, p + %d.0 * d);\n",
                      static_cast<double>(w[static_cast<std::size_t>(k + r)]), k);
        body += line;
    }
    body += "    gl_FragColor = acc;\n}\n";
    return texts.emplace(sigma, nbgl::StockProgram(body)).first->second.c_str();
}

// Both kinds of program take the step from parameter 1, so blurInto binds them alike; the unrolled
// one ignores the reach, the exponent and parameter 2. Reach 24 is still unrolled, into 49 reads,
// and 25 loops.
const char* gaussProgramFor(float sigma)
{
    return nbgauss::reach(sigma) <= kUnrolledReach ? unrolledGaussProgram(sigma) : gaussPassProgram();
}

// Blurs along x into an intermediate texture, then along y into `target`, or into a new texture
// when that is null. Null comes back for an empty rect or a failed pass, which the page functions
// turn into -1.
NBRef<NBGLTexture> blurInto(NBPage* page, NBGLTexture* source, NBRect rect, float sx, float sy, NBGLTexture* target)
{
    if (NBRectIsNull(rect))
        return nullptr;
    const int ry = nbgauss::reach(sy);
    float invX = 1.0f, invY = 1.0f;
    const NBVec4f ax = gaussAxis(sx, 1, 0, &invX);
    const NBVec4f ay = gaussAxis(sy, 0, 1, &invY);
    // The second pass reads ry rows above and below `rect`, so the first must produce them too: a
    // rect of 0,0..100,50 with ry = 3 needs a middle of 0,-3..100,53. The width stays as it is,
    // since only the first pass reads sideways, and it does so from the source.
    const NBRect mid{rect.x0, rect.y0 - ry, rect.x1, rect.y1 + ry};
    NBRef<NBGLTexture> m = blurPass(page, gaussProgramFor(sx), source, mid, nullptr, ax, NBVec4f{invX, 0, 0, 0});
    if (!m)
        return nullptr;
    return blurPass(page, gaussProgramFor(sy), m.get(), rect, target, ay, NBVec4f{invY, 0, 0, 0});
}

// ---- NBBlur
int blurPage(NBNode& n, NBPage* page)
{
    const auto& b = static_cast<const NBBlur&>(n);
    NBGLTexture* src = page->inputs.empty() ? nullptr : page->inputs[0].get();
    // The returned reference is only tested here: the pixels are already in the page's target.
    return blurInto(page, src, page->rect, b.GetRadiusX(), b.GetRadiusY(), page->target.get()) ? 0 : -1;
}
const NBGLPathRegistrar nbBlurGL("NBBlur", {.renderPage = &blurPage});

// ---- NBBlurGroup
int blurGroupPage(NBNode& n, NBPage* page)
{
    const auto& b = static_cast<const NBBlurGroup&>(n);
    NBGLTexture* src = page->inputs.empty() ? nullptr : page->inputs[0].get();
    const float level = b.GetLevel();
    // Level 2.25 becomes lo = 2 and f = 0.25, a quarter of the way from level 2's blur to level
    // 3's. Floor rather than truncation keeps f within 0..1 for negative levels as well.
    const int lo = static_cast<int>(std::floor(level));
    const float f = level - static_cast<float>(lo);
    const float rlo = NBBlurGroup::LevelRadius(lo);
    // A whole level needs one blur, drawn straight into the target without the mix.
    if (f == 0.0f)
        return blurInto(page, src, page->rect, rlo, rlo, page->target.get()) ? 0 : -1;
    const float rhi = NBBlurGroup::LevelRadius(lo + 1);
    // Both blurs need textures of their own, because the mix reads them while it writes the page's
    // target.
    NBRef<NBGLTexture> a = blurInto(page, src, page->rect, rlo, rlo, nullptr);
    NBRef<NBGLTexture> c = blurInto(page, src, page->rect, rhi, rhi, nullptr);
    if (!a || !c)
        return -1;
    return nbgl::Mix(page, page->target.get(), page->rect, a.get(), c.get(), f);
}
const NBGLPathRegistrar nbBlurGroupGL("NBBlurGroup", {.renderPage = &blurGroupPage});

// ---- NBMinMax
int minMaxPage(NBNode& n, NBPage* page)
{
    const auto& m = static_cast<const NBMinMax&>(n);
    NBGLTexture* src = page->inputs.empty() ? nullptr : page->inputs[0].get();
    // The rect passed is the page's own, which makes BoxMinMax write into the page's target.
    return nbgl::BoxMinMax(page, src, page->rect, m.GetReachX(), m.GetReachY(), m.IsMax()) ? 0 : -1;
}
const NBGLPathRegistrar nbMinMaxGL("NBMinMax", {.renderPage = &minMaxPage});

// ---- NBModulatedBlur: a blur per radius of the list, then per pixel the two
// around the modulated radius mixed. The choice is made in passes over
// pairs of neighbouring levels, each writing only where its pair applies.
const char* modulatedPickProgram()
{
    // The ranges are half open, so in an ascending list a radius belongs to one pair. With radii
    // 2, 5, 9 and a modulated radius of 6.5, the pair (2, 5) keeps `sofar` and the pair (5, 9)
    // mixes with f = 1.5 / 4 = 0.375. Radii below the first or from the last upwards take the end
    // level unmixed. Equal neighbours form an empty range, so r1 - r0 is never a zero divisor.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform defaultp sampler2D nb_Texture2;
uniform defaultp sampler2D nb_Texture3;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
varying highp vec4 nb_TexCoord2;
varying highp vec4 nb_TexCoord3;
void main()
{
    // 0: what is chosen so far, 1: modulation, 2: level k, 3: level k + 1;
    // parameter 0 = (scale, offset, radius k, radius k + 1), parameter 1 =
    // (1 when k is the first level, 1 when k + 1 is the last level).
    vec4 sofar = texture2D(nb_Texture0, nb_TexCoord0.xy);
    float rad = nb_ProgramLocal0.x * texture2D(nb_Texture1, nb_TexCoord1.xy).a + nb_ProgramLocal0.y;
    float r0 = nb_ProgramLocal0.z;
    float r1 = nb_ProgramLocal0.w;
    vec4 a = texture2D(nb_Texture2, nb_TexCoord2.xy);
    vec4 b = texture2D(nb_Texture3, nb_TexCoord3.xy);
    bool first = nb_ProgramLocal1.x > 0.5;
    bool last = nb_ProgramLocal1.y > 0.5;
    if (rad < r0 && first) {
        gl_FragColor = a;
    } else if (rad >= r1 && last) {
        gl_FragColor = b;
    } else if (rad >= r0 && rad < r1) {
        if (rad <= r0) {
            gl_FragColor = a;
        } else {
            float f = (rad - r0) / (r1 - r0);
            gl_FragColor = a + (b - a) * f;
        }
    } else {
        gl_FragColor = sofar;
    }
}
)"));
    return text.c_str();
}

int modulatedBlurPage(NBNode& n, NBPage* page)
{
    auto& m = static_cast<NBModulatedBlur&>(n);
    const std::vector<float>& radii = m.GetBlurList();
    NBGLTexture* src = page->inputs.empty() ? nullptr : page->inputs[0].get();
    NBGLTexture* mod = page->inputs.size() > 1 ? page->inputs[1].get() : nullptr;
    // With a single radius there is nothing to choose, and the modulation input is not read.
    if (radii.size() == 1)
        return blurInto(page, src, page->rect, radii[0], radii[0], page->target.get()) ? 0 : -1;
    const NBVec4f scale = nbgl::Param(n, 0);
    const NBVec4f offset = nbgl::Param(n, 1);
    NBRef<NBGLTexture> lo = blurInto(page, src, page->rect, radii[0], radii[0], nullptr);
    NBRef<NBGLTexture> acc;
    // Each level is blurred once and serves two pairs, first as `hi`, then as `lo`: three radii
    // take three blurs and two picks. `acc` is still null in the first pick; a pixel that keeps
    // `sofar` there lies beyond the pair and is written by a later one.
    for (std::size_t k = 0; k + 1 < radii.size(); ++k) {
        NBRef<NBGLTexture> hi = blurInto(page, src, page->rect, radii[k + 1], radii[k + 1], nullptr);
        const bool last = k + 2 == radii.size();
        // Only the last pick goes to the page's target. Earlier ones need a new texture each, as a
        // pass cannot read `acc` and write to the same texture.
        NBRef<NBGLTexture> next = last ? page->target : nbgl::NewTexture(page, page->rect, kNBFormatRGBAFloat);
        if (!lo || !hi || !next)
            return -1;
        // Equal neighbouring radii: the later level wins, as the tile path's scan does.
        if (nbgl::Draw(page, modulatedPickProgram(), next.get(), page->rect, {acc.get(), mod, lo.get(), hi.get()},
                       [&](NBHandler& h) {
                           h.SetProgramLocal(0, scale.x, offset.x, radii[k], radii[k + 1]);
                           h.SetProgramLocal(1, k == 0 ? 1.0f : 0.0f, last ? 1.0f : 0.0f, 0, 0);
                       }) != 0)
            return -1;
        acc = next;
        lo = hi;
    }
    return 0;
}
const NBGLPathRegistrar nbModulatedBlurGL("NBModulatedBlur", {.renderPage = &modulatedBlurPage});

} // namespace

namespace nbgl {

// Always draws into a new float texture, even when `rect` is the page's own, so the page's target
// is left alone.
NBRef<NBGLTexture> GaussianBlur(NBPage* page, NBGLTexture* source, NBRect rect, float sx, float sy)
{
    return blurInto(page, source, rect, sx, sy, nullptr);
}

NBRef<NBGLTexture> BoxMinMax(NBPage* page, NBGLTexture* source, NBRect rect, int rx, int ry, bool max)
{
    if (NBRectIsNull(rect))
        return nullptr;
    // A negative reach counts as 0, which makes that pass a plain copy. Otherwise the box is 2 rx
    // + 1 by 2 ry + 1 pixels.
    rx = std::max(rx, 0);
    ry = std::max(ry, 0);
    const NBRect mid{rect.x0, rect.y0 - ry, rect.x1, rect.y1 + ry};
    const float m = max ? 1.0f : 0.0f;
    NBRef<NBGLTexture> t =
        blurPass(page, minMaxPassProgram(), source, mid, nullptr, NBVec4f{1, 0, static_cast<float>(rx), m}, NBVec4f{});
    if (!t)
        return nullptr;
    // For the page's own rect the result is the page's target itself, drawn over; for any other
    // rect it is a new texture. A caller that needs the target untouched must not ask for exactly
    // the page's rect.
    NBGLTexture* target = page->rect == rect ? page->target.get() : nullptr;
    return blurPass(page, minMaxPassProgram(), t.get(), rect, target, NBVec4f{0, 1, static_cast<float>(ry), m},
                    NBVec4f{});
}

int Mix(NBPage* page, NBGLTexture* target, NBRect rect, NBGLTexture* a, NBGLTexture* b, float f)
{
    // The inputs' order matters: `a` is unit 0, the result at f = 0, and `b` is unit 1.
    return Draw(page, mixProgram(), target, rect, {a, b}, [&](NBHandler& h) { h.SetProgramLocal(0, f, 0, 0, 0); });
}

} // namespace nbgl
