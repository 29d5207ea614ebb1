#include <nimbrel/nodes/NBGLBlend.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/nodes/NBBlendOperators.h>

#include "NBGaussian.h"
#include "NBPixelLoop.h"

#include <vector>

bool NBBlendKeepsBackgroundDomain(int op)
{
    return (op >= kNBBlendStencilAlpha && op <= kNBBlendSilhouetteLuma) || op == kNBBlendMaskIn;
}

NBGLBlend::NBGLBlend() : NBNode(2, 6)
{
    InitParameter(0, static_cast<float>(kNBBlendOver), 0, 0, 0);
    InitParameter(1, 1, 0, 0, 0);
    InitParameter(5, 1, 0, 0, 0);
}

int NBGLBlend::SetParameter(int index, float x, float y, float z, float w)
{
    return NBNode::SetParameter(index, x, y, z, w);
}

void NBGLBlend::SetLightWrapParams(float amount, float intensity, float op, float opacity)
{
    NBNode::SetParameter(3, amount, intensity, op, opacity);
}

int NBGLBlend::GetLightWrapReach() const { return HasLightWrap() ? nbgauss::reach(Param(3).x) : 0; }

NBRect NBGLBlend::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input == 0)
        return rect;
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
    nbgauss::blur(*tile, 0, lw.x, lw.x, bgBlur.data(), w);
    nbgauss::blur(*tile, 1, lw.x, lw.x, fgBlur.data(), w);
    const int wrapOp = static_cast<int>(lw.z);
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        const std::size_t i = static_cast<std::size_t>(y - r.y0) * w + (x - r.x0);
        const float fa = nbpixel::same(tile, 1, x, y).w;
        const float k = lw.y * fa * (1.0f - fgBlur[i].w);
        const NBVec4f& b = bgBlur[i];
        out = NBBlendPixel(wrapOp, out, NBVec4f{b.x * k, b.y * k, b.z * k, b.w * k}, lw.w, gamma);
    });
    return 0;
}
