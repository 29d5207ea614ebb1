#include <Vantrix/VxNbEdgeNodeFragment.h>

#include <nimbrel/core/NBTile.h>

#include <algorithm>
#include <cmath>
#include <string>

VxNbEdgeNodeFragment::VxNbEdgeNodeFragment() : NBNode(0, 1)
{
    InitParameter(0, 1.0f, 0.0f, 0.0f, 0.0f);
}

float VxNbEdgeNodeFragment::edgeCoverage(const NBTile& tile, int input, float s, float t)
{
    if (input >= tile.numInputs || !tile.input[input])
        return 1.0f;
    const NBRect r = tile.inputRect[input];
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return 1.0f;
    // Linear between texel centres, clamped to the edge texels.
    const double u = std::clamp(double(s), r.x0 + 0.5, r.x1 - 0.5) - 0.5;
    const double v = std::clamp(double(t), r.y0 + 0.5, r.y1 - 0.5) - 0.5;
    const int i0 = static_cast<int>(std::floor(u)), j0 = static_cast<int>(std::floor(v));
    const int i1 = std::min(i0 + 1, r.x1 - 1), j1 = std::min(j0 + 1, r.y1 - 1);
    const float fx = static_cast<float>(u - i0), fy = static_cast<float>(v - j0);
    const float a = tile.InputPixel(input, i0, j0).w, b = tile.InputPixel(input, i1, j0).w;
    const float c = tile.InputPixel(input, i0, j1).w, d = tile.InputPixel(input, i1, j1).w;
    return (a + (b - a) * fx) * (1.0f - fy) + (c + (d - c) * fx) * fy;
}

const char* VxNbEdgeNodeFragment::edgeCoverageGLSL()
{
    // Texel by texel as above (the texture samples nearest).
    return R"(float vx_edgeCoverage(vec2 st)
{
    vec4 r = nb_Rect1;
    if (r.z <= r.x || r.w <= r.y)
        return 1.0;
    vec2 u = clamp(st, r.xy + 0.5, r.zw - 0.5) - 0.5;
    vec2 i0 = floor(u);
    vec2 i1 = min(i0 + 1.0, r.zw - 1.0);
    vec2 f = u - i0;
    float a = nb_texel(nb_Texture1, nb_Slot1, i0).w;
    float b = nb_texel(nb_Texture1, nb_Slot1, vec2(i1.x, i0.y)).w;
    float c = nb_texel(nb_Texture1, nb_Slot1, vec2(i0.x, i1.y)).w;
    float d = nb_texel(nb_Texture1, nb_Slot1, i1).w;
    return (a + (b - a) * f.x) * (1.0 - f.y) + (c + (d - c) * f.x) * f.y;
}
)";
}

const char* VxNbEdgeNodeFragment::ShadeGLSL() const
{
    static const std::string& text =
        *new const std::string(std::string(edgeCoverageGLSL()) + R"(vec4 nb_shade(vec2 pixel, vec2 st, vec4 colour)
{
    float k = vx_edgeCoverage(st) * nb_Param0.x;
    return colour * nb_texel(nb_Texture0, nb_Slot0, pixel) * k;
}
)");
    return text.c_str();
}

NBVec4f VxNbEdgeNodeFragment::Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const
{
    const float k = edgeCoverage(tile, 1, s, t) * Param(0).x;
    const NBVec4f p = tile.numInputs > 0 && tile.input[0] ? tile.InputPixel(0, x, y) : NBVec4f{};
    return NBVec4f{colour.x * p.x * k, colour.y * p.y * k, colour.z * p.z * k, colour.w * p.w * k};
}

// Alone, the fragment has nothing to shade.
int VxNbEdgeNodeFragment::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    for (int y = r.y0; y < r.y1; ++y)
        std::fill(tile->OutputRow(y), tile->OutputRow(y) + r.Width(), NBVec4f{});
    return 0;
}

NBRect VxNbEdgeNodeFragment::GetDOD(NBRenderer*, int, NBRect) { return NBRectNull(); }

NBRect VxNbEdgeNodeFragment::GetROI(NBRenderer*, int, NBRect) { return NBRectNull(); }
