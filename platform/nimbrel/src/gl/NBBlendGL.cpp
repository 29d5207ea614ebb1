// GL sides of the blend nodes: NBBlend, NBGLBlend (with its light wrap),
// NBGLMultiBlend and NBStencil, all on the one GLSL form of the operators.

#include "NBGLInternal.h"

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/nodes/NBBlend.h>
#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBStencil.h>

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace nbgl {

const char* BlendFunctions()
{
    // The early returns in nb_burn and nb_dodge come before their divisions and settle the 0/0
    // corners: burn with b = 1 and s = 0 is 1. Operator 20 is operator 22 with its arguments
    // swapped. nb_blend applies the exponent 1/g to straight colour, blends, then applies g to
    // come back.
    return R"(
float nb_luma(vec4 p)
{
    return 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b;
}
float nb_burn(float b, float s)
{
    if (b >= 1.0) return 1.0;
    if (s <= 0.0) return 0.0;
    return 1.0 - min(1.0, (1.0 - b) / s);
}
float nb_dodge(float b, float s)
{
    if (b <= 0.0) return 0.0;
    if (s >= 1.0) return 1.0;
    return min(1.0, b / (1.0 - s));
}
float nb_hard(float b, float s)
{
    if (s <= 0.5) return b * 2.0 * s;
    float t = 2.0 * s - 1.0;
    return b + t - b * t;
}
float nb_blendChannel(float op, float b, float s)
{
    if (op == 10.0) return max(b - s, 0.0);
    if (op == 11.0) return min(b, s);
    if (op == 12.0) return b * s;
    if (op == 13.0) return nb_burn(b, s);
    if (op == 14.0) return max(b + s - 1.0, 0.0);
    if (op == 16.0) return max(b, s);
    if (op == 17.0) return b + s - b * s;
    if (op == 18.0) return nb_dodge(b, s);
    if (op == 19.0) return min(1.0, b + s);
    if (op == 20.0) return nb_hard(s, b);
    if (op == 21.0) {
        if (s <= 0.5) return b - (1.0 - 2.0 * s) * b * (1.0 - b);
        float d = b <= 0.25 ? ((16.0 * b - 12.0) * b + 4.0) * b : sqrt(max(b, 0.0));
        return b + (2.0 * s - 1.0) * (d - b);
    }
    if (op == 22.0) return nb_hard(b, s);
    if (op == 23.0) return s <= 0.5 ? nb_burn(b, 2.0 * s) : nb_dodge(b, 2.0 * s - 1.0);
    if (op == 24.0) return clamp(b + 2.0 * s - 1.0, 0.0, 1.0);
    if (op == 25.0) return s <= 0.5 ? min(b, 2.0 * s) : max(b, 2.0 * s - 1.0);
    if (op == 26.0) return b + s >= 1.0 ? 1.0 : 0.0;
    if (op == 27.0) return abs(b - s);
    if (op == 28.0) return b + s - 2.0 * b * s;
    return s;
}
vec4 nb_blendLinear(float op, vec4 b, vec4 f, float o)
{
    vec4 s = f * o;
    float as = s.a;
    float ab = b.a;
    if (op == 15.0) return vec4(b.rgb + s.rgb, as + ab - as * ab);
    if (op == 34.0) return vec4(b.rgb + s.rgb, min(1.0, as + ab));
    if (op == 29.0) return b * (1.0 - o + o * f.a);
    if (op == 30.0) return b * (1.0 - o + o * nb_luma(f));
    if (op == 31.0) return b * (1.0 - o * f.a);
    if (op == 32.0) return b * (1.0 - o * nb_luma(f));
    if (op == 33.0) {
        float k = 1.0 - ab;
        return vec4(b.rgb + s.rgb * k, ab + as * k);
    }
    if (op == 40.0) return b * (1.0 - as);
    if (op == 41.0) return s + b * (1.0 - o);
    float both = as * ab;
    if (op == 35.0) {
        vec4 cb = ab > 0.0 ? b * (1.0 / ab) : vec4(0.0);
        vec4 cs = as > 0.0 ? s * (1.0 / as) : vec4(0.0);
        vec4 m = nb_luma(cs) > nb_luma(cb) ? cs : cb;
        return vec4(s.rgb * (1.0 - ab) + b.rgb * (1.0 - as) + both * m.rgb, as + ab - both);
    }
    bool separable = (op >= 10.0 && op <= 14.0) || (op >= 16.0 && op <= 28.0);
    if (!separable)
        return vec4(s.rgb + b.rgb * (1.0 - as), as + ab * (1.0 - as));
    float ib = ab > 0.0 ? 1.0 / ab : 0.0;
    float is = as > 0.0 ? 1.0 / as : 0.0;
    vec3 c;
    c.r = s.r * (1.0 - ab) + b.r * (1.0 - as) + both * nb_blendChannel(op, b.r * ib, s.r * is);
    c.g = s.g * (1.0 - ab) + b.g * (1.0 - as) + both * nb_blendChannel(op, b.g * ib, s.g * is);
    c.b = s.b * (1.0 - ab) + b.b * (1.0 - as) + both * nb_blendChannel(op, b.b * ib, s.b * is);
    return vec4(c, as + ab - both);
}
vec4 nb_gammaAdjust(vec4 p, float e)
{
    if (p.a <= 0.0) return p;
    return vec4(pow(max(p.rgb / p.a, vec3(0.0)), vec3(e)) * p.a, p.a);
}
vec4 nb_blend(float op, vec4 b, vec4 f, float o, float g)
{
    if (g == 1.0 || !(g > 0.0))
        return nb_blendLinear(op, b, f, o);
    vec4 r = nb_blendLinear(op, nb_gammaAdjust(b, 1.0 / g), nb_gammaAdjust(f, 1.0 / g), o);
    return nb_gammaAdjust(r, g);
}
)";
}

} // namespace nbgl

namespace {

// The two-input blend program of one operator (parameter 0 = (operator,
// opacity, gamma, 0)): the operator is written into the text so the
// compiler drops every other operator's code, and so is whether the gamma
// is 1.
const char* blendProgramFor(int op, bool linear)
{
    // Mutex and map are allocated once and not destroyed, so they stay usable while other statics
    // are torn down at exit.
    static std::mutex& mutex = *new std::mutex;
    // Returned c_str pointers stay valid as the map grows: std::map does not move its elements,
    // and no entry is erased or changed. A container that relocates its strings would break
    // callers.
    static auto& texts = *new std::map<std::pair<int, bool>, std::string>;
    std::lock_guard lock(mutex);
    const auto key = std::make_pair(op, linear);
    if (auto it = texts.find(key); it != texts.end())
        return it->second.c_str();
    std::string body = R"(
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
void main()
{
    vec4 b = texture2D(nb_Texture0, nb_TexCoord0.xy);
    vec4 f = texture2D(nb_Texture1, nb_TexCoord1.xy);
)";
    // GLSL ES does not convert int to float implicitly, hence the appended ".0": operator 12
    // becomes "const float op = 12.0;".
    body += "    const float op = " + std::to_string(op) + ".0;\n";
    // The linear form calls nb_blendLinear directly and so avoids the pow steps of the gamma form.
    body += linear ? "    gl_FragColor = nb_blendLinear(op, b, f, nb_ProgramLocal0.y);\n}\n"
                   : "    gl_FragColor = nb_blend(op, b, f, nb_ProgramLocal0.y, nb_ProgramLocal0.z);\n}\n";
    return texts.emplace(key, nbgl::StockProgram(nbgl::BlendFunctions(), body)).first->second.c_str();
}

// Must mirror the guard at the top of nb_blend, so that choosing the linear program does not
// change the picture. Written as !(g > 0), it also catches NaN, along with zero and negative
// gammas.
bool blendGammaIsOne(float g) { return g == 1.0f || !(g > 0.0f); }

// Serves two node classes and tells them apart by class name. Anything not named NBBlend is cast
// to NBGLBlend, so registering this for a third class would make the cast invalid.
const char* blendTwoProgram(const NBNode& n, NBRenderer*)
{
    if (std::string_view(n.GetClassName()) == "NBBlend") {
        const auto& b = static_cast<const NBBlend&>(n);
        // NBBlend has no gamma to pass here, so it always gets the linear program.
        return blendProgramFor(b.GetOperator(), true);
    }
    const auto& b = static_cast<const NBGLBlend&>(n);
    return blendProgramFor(b.GetOperator(), blendGammaIsOne(b.GetGamma()));
}

// Shared by the two-input programs, the stencil's included; units other than 0 and 1 are refused.
int blendBindTwo(const NBNode&, NBHandler* h, int unit)
{
    if (unit != 0 && unit != 1)
        return -1;
    nbgl::BindAligned(*h, unit);
    return 0;
}

// ---- NBBlend
int blendBind(const NBNode& n, NBHandler* h)
{
    const auto& b = static_cast<const NBBlend&>(n);
    // The mix takes the opacity slot, y, that the program reads. The operator in x is not read by
    // it, being already a constant in the program text.
    h->SetProgramLocal(0, static_cast<float>(b.GetOperator()), b.GetMix(), 1.0f, 0.0f);
    return 0;
}
const NBGLPathRegistrar nbBlendGL("NBBlend", {.program = &blendTwoProgram, .bind = &blendBind, .bindTexture = &blendBindTwo});

// ---- NBGLBlend
int glBlendBind(const NBNode& n, NBHandler* h)
{
    const auto& b = static_cast<const NBGLBlend&>(n);
    // Slots match blendProgramFor: opacity in y, and gamma in z, which only the non-linear variant
    // reads.
    h->SetProgramLocal(0, static_cast<float>(b.GetOperator()), b.GetOpacity(), b.GetGamma(), 0.0f);
    return 0;
}

// Adds blurred background light just inside the foreground's edge. The factor k needs foreground
// alpha but fades where the blurred alpha is full: with amount 0.5, alpha 1 and blurred alpha 0.6,
// k is 0.5 * 1 * 0.4 = 0.2. Deep inside, or outside the foreground, it is 0. The operator is a
// uniform here, so one text serves them all.
const char* lightWrapProgram()
{
    static const std::string& text = *new const std::string(nbgl::StockProgram(nbgl::BlendFunctions(), R"(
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
    vec4 blended = texture2D(nb_Texture0, nb_TexCoord0.xy);
    float fa = texture2D(nb_Texture1, nb_TexCoord1.xy).a;
    vec4 bgBlur = texture2D(nb_Texture2, nb_TexCoord2.xy);
    float fgBlurA = texture2D(nb_Texture3, nb_TexCoord3.xy).a;
    float k = nb_ProgramLocal0.y * fa * (1.0 - fgBlurA);
    gl_FragColor = nb_blend(nb_ProgramLocal0.z, blended, bgBlur * k, nb_ProgramLocal0.w, nb_ProgramLocal1.x);
}
)"));
    return text.c_str();
}

// With light wrap on, the page takes several passes: the plain blend into a temporary, a blur of
// each input, then the wrap over the blend into the page's target.
int glBlendPage(NBNode& n, NBPage* page)
{
    auto& b = static_cast<NBGLBlend&>(n);
    if (!b.HasLightWrap())
        return -1; // one quad with the blend program
    const std::vector<NBGLTexture*> in = nbgl::PageInputs(page);
    // Inputs that are absent stay null, so the list's length is checked before indexing.
    NBGLTexture* bg = in.size() > 0 ? in[0] : nullptr;
    NBGLTexture* fg = in.size() > 1 ? in[1] : nullptr;
    // The wrap pass samples the blend while writing the target, so the blend needs a texture of
    // its own. Float format avoids rounding to 8 bits between passes.
    NBRef<NBGLTexture> blended = nbgl::NewTexture(page, page->rect, kNBFormatRGBAFloat);
    if (!blended)
        return -1;
    // This draw sets its parameters through glBlendBind, the same function registered as .bind, so
    // both routes blend alike.
    if (nbgl::Draw(page, blendTwoProgram(n, nullptr), blended.get(), page->rect, {bg, fg},
                   [&](NBHandler& h) { glBlendBind(n, &h); }) != 0)
        return -1;
    const NBVec4f lw = b.GetLightWrap();
    // lw.x sizes both blurs, so the background light and the foreground's soft edge spread equally
    // far.
    NBRef<NBGLTexture> bgBlur = nbgl::GaussianBlur(page, bg, page->rect, lw.x, lw.x);
    NBRef<NBGLTexture> fgBlur = nbgl::GaussianBlur(page, fg, page->rect, lw.x, lw.x);
    return nbgl::Draw(page, lightWrapProgram(), page->target.get(), page->rect,
                      {blended.get(), fg, bgBlur.get(), fgBlur.get()}, [&](NBHandler& h) {
                          // The whole light-wrap vector goes in as local 0: y is the amount, z the
                          // operator and w the opacity. That leaves no room for gamma, which
                          // travels in local 1.
                          nbgl::SetLocal(h, 0, lw);
                          h.SetProgramLocal(1, b.GetGamma(), 0, 0, 0);
                      });
}
const NBGLPathRegistrar nbGLBlendGL("NBGLBlend", {.program = &blendTwoProgram,
                                                  .bind = &glBlendBind,
                                                  .bindTexture = &blendBindTwo,
                                                  .renderPage = &glBlendPage});

// ---- NBGLMultiBlend: every layer blended over what is drawn, one pass a layer.

// Operators whose result is the picture below wherever the layer is
// transparent, exactly (no gamma step): a layer of such an operator changes
// only the pixels under its own rectangle.
bool keepsBelowWhereTransparent(int op)
{
    // Set the layer to zero in nb_blendLinear to check an entry: 31 leaves b * (1 - 0) = b, so it
    // qualifies. 29, 30 and 41 leave b * (1 - o), which dims the picture even where the layer is
    // clear, and 34 clamps alpha to 1.
    switch (op) {
    case 15: case 31: case 32: case 33: case 35:
        return true;
    case 29: case 30: case 34: case 40: case 41:
        return false;
    default:
        break;
    }
    // Must list the same numbers as the separable test in nb_blendLinear. What remains is
    // source-over, which gives 0 + b * (1 - 0) = b under a clear layer; separable operators take
    // the full-page pass instead.
    const bool separable = (op >= 10 && op <= 14) || (op >= 16 && op <= 28);
    return !separable;
}

// The default operator over a transparent layer gives the picture below bit
// for bit: the copy of one region of a texture.
constexpr int kCopyOperator = 9;

// Draws the layers in the order GetOrder gives, with acc holding the picture so far. With three
// layers, the first fills a new page-sized texture, the second may be blended into it in place,
// and the third goes to the page's target.
int multiBlendPage(NBNode& n, NBPage* page)
{
    auto& m = static_cast<NBGLMultiBlend&>(n);
    const std::vector<int> order = m.GetOrder();
    const std::vector<NBGLTexture*> in = nbgl::PageInputs(page);
    const bool linear = blendGammaIsOne(m.GetGamma());
    NBRef<NBGLTexture> acc;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        const NBGLMultiBlend::Layer& l = m.GetLayers()[static_cast<std::size_t>(i)];
        // A layer whose index has no matching input gets a null texture rather than an
        // out-of-range read.
        NBGLTexture* layer = i < static_cast<int>(in.size()) ? in[static_cast<std::size_t>(i)] : nullptr;
        const bool last = k + 1 == order.size();
        const auto setup = [&](NBHandler& h) {
            h.SetProgramLocal(0, static_cast<float>(l.op), l.opacity, m.GetGamma(), 0.0f);
        };
        // All four conditions count: there must be a picture to draw into, the last layer has to
        // end up in the target, a gamma round trip through pow would alter pixels outside the
        // layer, and the operator must leave those pixels alone.
        if (acc && !last && linear && keepsBelowWhereTransparent(l.op)) {
            // Blend in place under the layer's rectangle only, reading what
            // was there from a copy of that region.
            const NBRect r = layer ? NBRectIntersection(layer->rect, page->rect) : NBRect{};
            // Skipping is right only because such an operator would leave the picture as it is. A
            // last layer does not come this way, so its pass still carries acc into the target.
            if (!layer || NBRectIsNull(r))
                continue;
            // GL leaves the result undefined when a texture is sampled while being drawn into, so
            // the region under the layer is copied out of acc first.
            NBRef<NBGLTexture> below = nbgl::NewTexture(page, r, kNBFormatRGBAFloat);
            if (!below)
                return -1;
            if (nbgl::Draw(page, blendProgramFor(kCopyOperator, true), below.get(), r, {acc.get(), nullptr},
                           [](NBHandler& h) { h.SetProgramLocal(0, float(kCopyOperator), 1.0f, 1.0f, 0.0f); }) != 0)
                return -1;
            // Here acc is the destination and the copy is the backdrop. Only r is redrawn, so a
            // small layer on a large page costs little.
            if (nbgl::Draw(page, blendProgramFor(l.op, true), acc.get(), r, {below.get(), layer}, setup) != 0)
                return -1;
            continue;
        }
        // Full-page route: the result goes to a fresh texture, or to the target for the last
        // layer, so acc can be sampled in the same pass.
        NBRef<NBGLTexture> next = last ? page->target : nbgl::NewTexture(page, page->rect, kNBFormatRGBAFloat);
        if (!next)
            return -1;
        if (nbgl::Draw(page, blendProgramFor(l.op, linear), next.get(), page->rect, {acc.get(), layer}, setup) != 0)
            return -1;
        // Replaces the reference only after the draw that read the old picture.
        acc = next;
    }
    return 0; // no layers: the page stays transparent
}
const NBGLPathRegistrar nbGLMultiBlendGL("NBGLMultiBlend", {.renderPage = &multiBlendPage});

// ---- NBStencil
const char* stencilProgram(const NBNode&, NBRenderer*)
{
    // Scales the premultiplied pixel, alpha included, by k, which strength moves from 1 towards
    // the mask value. At strength 0.5 and a mask alpha of 0.2, k = 0.5 + 0.5 * 0.2 = 0.6; at
    // strength 0 the picture passes unchanged.
    static const std::string& text = *new const std::string(nbgl::StockProgram(nbgl::BlendFunctions(), R"(
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
void main()
{
    vec4 p = texture2D(nb_Texture0, nb_TexCoord0.xy);
    vec4 c = texture2D(nb_Texture1, nb_TexCoord1.xy);
    float s = nb_ProgramLocal0.y;
    float k = 1.0 - s + s * (nb_ProgramLocal0.x > 0.5 ? nb_luma(c) : c.a);
    gl_FragColor = p * k;
}
)"));
    return text.c_str();
}
int stencilBind(const NBNode& n, NBHandler* h)
{
    const auto& s = static_cast<const NBStencil&>(n);
    // The channel goes over as a float that the program compares with 0.5: 0 reads the mask's
    // alpha and 1 its luma.
    h->SetProgramLocal(0, static_cast<float>(s.GetChannel()), s.GetStrength(), 0, 0);
    return 0;
}
const NBGLPathRegistrar nbStencilGL("NBStencil", {.program = &stencilProgram, .bind = &stencilBind, .bindTexture = &blendBindTwo});

} // namespace
