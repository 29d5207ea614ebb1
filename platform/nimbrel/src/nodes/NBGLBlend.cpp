/*
 * Blends a foreground, input 1, onto a background, input 0, with a chosen operator, opacity and
 * gamma. RenderTile takes a vector path for the plain over and goes pixel by pixel through
 * NBBlendPixel otherwise. An optional light wrap follows as a second pass over the first result,
 * letting blurred background spill onto the foreground's edges; it is why GetROI grows the
 * rectangle and SetParameter keeps the pointwise flag up to date.
 */
#include <nimbrel/nodes/NBGLBlend.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/nodes/NBBlendOperators.h>

#include "NBGaussian.h"
#include "NBPixelLoop.h"

#include <cstring>
#include <vector>

bool NBBlendKeepsBackgroundDomain(int op)
{
    // A range test: it relies on the operators from kNBBlendStencilAlpha to kNBBlendSilhouetteLuma
    // keeping consecutive values.
    return (op >= kNBBlendStencilAlpha && op <= kNBBlendSilhouetteLuma) || op == kNBBlendMaskOut;
}

namespace {

typedef float BlendV4 __attribute__((vector_size(16)));

// Premultiplied over at an opacity, row by row: out = s + b (1 - s.a) with
// s = fg * opacity; the same arithmetic as NBBlendPixel's over.
void overRows(NBTile* t, float opacity)
{
    const NBRect r = t->rect;
    const int w = r.x1 - r.x0;
    const bool hasB = t->numInputs > 0 && t->input[0];
    const bool hasF = t->numInputs > 1 && t->input[1];
    for (int y = r.y0; y < r.y1; ++y) {
        float* out = reinterpret_cast<float*>(t->OutputRow(y));
        const float* b = hasB ? reinterpret_cast<const float*>(t->InputRow(0, y)) : nullptr;
        const float* f = hasF ? reinterpret_cast<const float*>(t->InputRow(1, y)) : nullptr;
        for (int i = 0; i < w; ++i) {
            // A missing input stays zero, so without a foreground the background comes through
            // unchanged. memcpy asks for no 16-byte alignment of the rows.
            BlendV4 bv{}, fv{};
            if (b)
                std::memcpy(&bv, b + 4L * i, sizeof bv);
            if (f)
                std::memcpy(&fv, f + 4L * i, sizeof fv);
            const BlendV4 s = fv * opacity;
            const BlendV4 o = s + bv * (1.0f - s[3]);
            std::memcpy(out + 4L * i, &o, sizeof o);
        }
    }
}

} // namespace

NBGLBlend::NBGLBlend() : NBNode(2, 6)
{
    OrFlags(kNBFlagPointwise);
    InitParameter(0, static_cast<float>(kNBBlendOver), 0, 0, 0);
    InitParameter(1, 1, 0, 0, 0);
    InitParameter(5, 1, 0, 0, 0);
}

int NBGLBlend::SetParameter(int index, float x, float y, float z, float w)
{
    // The base call comes first so that HasLightWrap judges the values just set.
    const int changed = NBNode::SetParameter(index, x, y, z, w);
    // Light wrap reads around each pixel.
    if (HasLightWrap())
        ClearFlagBits(kNBFlagPointwise);
    else
        OrFlags(kNBFlagPointwise);
    return changed;
}

void NBGLBlend::SetLightWrapParams(float amount, float intensity, float op, float opacity)
{
    SetParameter(3, amount, intensity, op, opacity);
}

int NBGLBlend::GetLightWrapReach() const { return HasLightWrap() ? nbgauss::reach(Param(3).x) : 0; }

NBRect NBGLBlend::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input == 0)
        return rect;
    // Stencil-like operators show nothing beyond the background, so the foreground adds no area
    // for them.
    if (input == 1)
        return NBBlendKeepsBackgroundDomain(GetOperator()) ? NBRectNull() : rect;
    return NBRectNull();
}

NBRect NBGLBlend::GetROI(NBRenderer*, int input, NBRect rect)
{
    if (input != 0 && input != 1)
        return NBRectNull();
    const int g = GetLightWrapReach();
    return NBRectGrow(rect, NBRect{-g, -g, g, g});
}

int NBGLBlend::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return 0;
    const int op = GetOperator();
    const float opacity = GetOpacity();
    const float gamma = GetGamma();
    // A gamma that is zero, negative or NaN counts as no gamma, just like 1.
    if (op == kNBBlendOver && (gamma == 1.0f || !(gamma > 0.0f)) && !HasLightWrap()) {
        overRows(tile, opacity);
        return 0;
    }
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        out = NBBlendPixel(op, nbpixel::same(tile, 0, x, y), nbpixel::same(tile, 1, x, y), opacity, gamma);
    });
    if (!HasLightWrap())
        return 0;
    const NBVec4f lw = GetLightWrap();
    const int w = r.x1 - r.x0;
    const int h = r.y1 - r.y0;
    std::vector<NBVec4f> bgBlur(static_cast<std::size_t>(w) * h);
    std::vector<NBVec4f> fgBlur(static_cast<std::size_t>(w) * h);
    // Both blurs read the inputs and not `out`, so the first pass does not disturb them.
    nbgauss::blur(*tile, 0, lw.x, lw.x, bgBlur.data(), w);
    nbgauss::blur(*tile, 1, lw.x, lw.x, fgBlur.data(), w);
    const int wrapOp = static_cast<int>(lw.z);
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        const std::size_t i = static_cast<std::size_t>(y - r.y0) * w + (x - r.x0);
        const float fa = nbpixel::same(tile, 1, x, y).w;
        // Strongest just inside the foreground's edge: with intensity 1, alpha 1 and blurred alpha
        // 0.6, k is 0.4. Deep inside the blurred alpha is 1 and outside fa is 0, and k vanishes in
        // both places.
        const float k = lw.y * fa * (1.0f - fgBlur[i].w);
        const NBVec4f& b = bgBlur[i];
        out = NBBlendPixel(wrapOp, out, NBVec4f{b.x * k, b.y * k, b.z * k, b.w * k}, lw.w, gamma);
    });
    return 0;
}
