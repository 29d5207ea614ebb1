/*
 * Blends a premultiplied background pixel with a premultiplied foreground pixel by operator
 * number. NBBlendPixel can wrap the blend in a gamma conversion, while nbopLinear does the
 * compositing: it handles operators that need alpha or the whole colour itself and passes
 * separable ones to nbopChannel channel by channel. Numbers that neither knows blend as over.
 * NBBlendOperatorForMode translates mode numbers into these operator numbers.
 */
#include <nimbrel/nodes/NBBlendOperators.h>

#include <nimbrel/core/NBOptions.h>

#include <algorithm>
#include <cmath>

float NBLuma(const NBVec4f& p) { return 0.2126f * p.x + 0.7152f * p.y + 0.0722f * p.z; }

// Mode numbers come in runs with gaps; the offset drops by one at each gap so the results stay
// contiguous: 2 to 6 give 10 to 14, 8 to 12 give 15 to 19. Modes in a gap, such as 7, become over.
int NBBlendOperatorForMode(int mode)
{
    if (mode >= 2 && mode <= 6)
        return mode + 8;
    if (mode >= 8 && mode <= 12)
        return mode + 7;
    if (mode >= 14 && mode <= 20)
        return mode + 6;
    if (mode == 22 || mode == 23)
        return mode + 5;
    if (mode >= 25 && mode <= 29)
        return mode + 4;
    if (mode == 31 || mode == 32)
        return mode + 3;
    if (mode == 48)
        return kNBBlendReplace;
    return kNBBlendOver;
}

namespace {

// The separable blend function B(cb, cs) of unpremultiplied values.
float nbopChannel(int op, float b, float s)
{
    switch (op) {
    case kNBBlendSubtract: return std::max(b - s, 0.0f);
    case kNBBlendDarken: return std::min(b, s);
    case kNBBlendMultiply: return b * s;
    case kNBBlendColorBurn:
        // Tested before the source, so a full background stays 1 even when s is 0; the next test
        // then keeps the division from meeting zero.
        if (b >= 1.0f) return 1.0f;
        if (s <= 0.0f) return 0.0f;
        return 1.0f - std::min(1.0f, (1.0f - b) / s);
    case kNBBlendLinearBurn: return std::max(b + s - 1.0f, 0.0f);
    case kNBBlendLighten: return std::max(b, s);
    case kNBBlendScreen: return b + s - b * s;
    case kNBBlendColorDodge:
        // Mirror case of the burn: an empty background stays 0 even when s is 1, and the next test
        // guards the division by 1 - s.
        if (b <= 0.0f) return 0.0f;
        if (s >= 1.0f) return 1.0f;
        return std::min(1.0f, b / (1.0f - s));
    case kNBBlendLinearDodge: return std::min(1.0f, b + s);
    // Hard light with the layers swapped, so the background chooses between multiply and screen.
    case kNBBlendOverlay: return nbopChannel(kNBBlendHardLight, s, b);
    case kNBBlendSoftLight: {
        if (s <= 0.5f)
            return b - (1.0f - 2.0f * s) * b * (1.0f - b);
        // The two pieces of d meet at b = 0.25, where both give 0.5.
        const float d = b <= 0.25f ? ((16.0f * b - 12.0f) * b + 4.0f) * b : std::sqrt(std::max(b, 0.0f));
        return b + (2.0f * s - 1.0f) * (d - b);
    }
    case kNBBlendHardLight:
        return s <= 0.5f ? b * 2.0f * s : nbopChannel(kNBBlendScreen, b, 2.0f * s - 1.0f);
    case kNBBlendVividLight:
        // The source is stretched to the full range in each half: 0.25 burns with 0.5, and 0.75
        // dodges with 0.5.
        return s <= 0.5f ? nbopChannel(kNBBlendColorBurn, b, 2.0f * s) : nbopChannel(kNBBlendColorDodge, b, 2.0f * s - 1.0f);
    case kNBBlendLinearLight: return std::clamp(b + 2.0f * s - 1.0f, 0.0f, 1.0f);
    case kNBBlendPinLight: return s <= 0.5f ? std::min(b, 2.0f * s) : std::max(b, 2.0f * s - 1.0f);
    case kNBBlendHardMix: return b + s >= 1.0f ? 1.0f : 0.0f;
    case kNBBlendDifference: return std::fabs(b - s);
    case kNBBlendExclusion: return b + s - 2.0f * b * s;
    default: return s;
    }
}

bool nbopSeparable(int op)
{
    return (op >= kNBBlendSubtract && op <= kNBBlendLinearBurn) || (op >= kNBBlendLighten && op <= kNBBlendExclusion);
}

NBVec4f nbopScaled(const NBVec4f& p, float k) { return NBVec4f{p.x * k, p.y * k, p.z * k, p.w * k}; }

// Unpremultiplied colour raised to e, premultiplied again.
NBVec4f nbopGamma(const NBVec4f& p, float e)
{
    // Without alpha there is no colour to recover, and the division below would fail.
    if (p.w <= 0.0f)
        return p;
    // Negative colour is cut to 0 because pow gives NaN for a negative base with a fractional
    // exponent.
    auto f = [&](float c) { return std::pow(std::max(c / p.w, 0.0f), e) * p.w; };
    return NBVec4f{f(p.x), f(p.y), f(p.z), p.w};
}

NBVec4f nbopLinear(int op, const NBVec4f& b, const NBVec4f& f, float o)
{
    // The foreground's colour and alpha both carry the opacity from here on, so cases using s must
    // not apply o again.
    const NBVec4f s = nbopScaled(f, o);
    const float as = s.w;
    const float ab = b.w;
    switch (op) {
    case kNBBlendAdd:
        return NBVec4f{b.x + s.x, b.y + s.y, b.z + s.z, as + ab - as * ab};
    case kNBBlendAlphaAdd:
        return NBVec4f{b.x + s.x, b.y + s.y, b.z + s.z, std::min(1.0f, as + ab)};
    case kNBBlendStencilAlpha:
        // Opacity fades the stencil towards leaving b alone: o = 0.5 and f.w = 0.2 scale b by 0.6.
        return nbopScaled(b, 1.0f - o + o * f.w);
    case kNBBlendStencilLuma:
        return nbopScaled(b, 1.0f - o + o * NBLuma(f));
    case kNBBlendSilhouetteAlpha:
        return nbopScaled(b, 1.0f - o * f.w);
    case kNBBlendSilhouetteLuma:
        return nbopScaled(b, 1.0f - o * NBLuma(f));
    case kNBBlendBehind: {
        const float k = 1.0f - ab;
        return NBVec4f{b.x + s.x * k, b.y + s.y * k, b.z + s.z * k, ab + as * k};
    }
    case kNBBlendMaskOut:
        return nbopScaled(b, 1.0f - as);
    case kNBBlendReplace: {
        const float k = 1.0f - o;
        return NBVec4f{s.x + b.x * k, s.y + b.y * k, s.z + b.z * k, s.w + b.w * k};
    }
    case kNBBlendLighterColor: {
        // Brightness is compared on unpremultiplied colours, so low alpha doesn't make a bright
        // colour count as dark. A tie keeps the background.
        const NBVec4f cb = ab > 0.0f ? nbopScaled(b, 1.0f / ab) : NBVec4f{};
        const NBVec4f cs = as > 0.0f ? nbopScaled(s, 1.0f / as) : NBVec4f{};
        const NBVec4f& m = NBLuma(cs) > NBLuma(cb) ? cs : cb;
        const float both = as * ab;
        return NBVec4f{s.x * (1 - ab) + b.x * (1 - as) + both * m.x, s.y * (1 - ab) + b.y * (1 - as) + both * m.y,
                       s.z * (1 - ab) + b.z * (1 - as) + both * m.z, as + ab - both};
    }
    default:
        break;
    }
    if (!nbopSeparable(op)) // over, and numbers without a meaning of their own
        return NBVec4f{s.x + b.x * (1 - as), s.y + b.y * (1 - as), s.z + b.z * (1 - as), as + ab * (1 - as)};
    const float ib = ab > 0.0f ? 1.0f / ab : 0.0f;
    const float is = as > 0.0f ? 1.0f / as : 0.0f;
    const float both = as * ab;
    auto ch = [&](float cb, float cs) {
        // Sums the foreground alone, the background alone and their overlap. Multiply with both
        // alphas 0.5, cb = 0.25 and cs = 0.5 gives 0.25 + 0.125 + 0.25 * 0.5 = 0.5.
        return cs * (1.0f - ab) + cb * (1.0f - as) + both * nbopChannel(op, cb * ib, cs * is);
    };
    return NBVec4f{ch(b.x, s.x), ch(b.y, s.y), ch(b.z, s.z), as + ab - both};
}

} // namespace

NBVec4f NBBlendPixel(int op, const NBVec4f& bg, const NBVec4f& fg, float opacity, float gamma)
{
    // The negated test also catches NaN, so an unusable gamma blends the values as they are.
    if (gamma == 1.0f || !(gamma > 0.0f))
        return nbopLinear(op, bg, fg, opacity);
    const NBVec4f out = nbopLinear(op, nbopGamma(bg, 1.0f / gamma), nbopGamma(fg, 1.0f / gamma), opacity);
    return nbopGamma(out, gamma);
}
