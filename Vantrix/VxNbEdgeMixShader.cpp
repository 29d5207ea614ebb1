/*
 * Blends a foreground over a background by a coverage value, in two forms. As a node, RenderTile
 * hands three pixel-aligned inputs to the protected Shade; as a rasterizer fragment, the public
 * Shade takes its coverage from the drawing node's edge texture and mixes from a zero background.
 * Both scale the coverage by parameter 0.x and end in edgeMix. The GLSL fragment repeats the
 * arithmetic of the C++ fragment, so the two must change together.
 */
#include <Vantrix/VxNbEdgeMixShader.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>
#include <Vantrix/VxNbEdgeNodeFragment.h>

#include <nimbrel/core/NBTile.h>

#include <string>

VxNbEdgeMixShader::VxNbEdgeMixShader() : NBGeneratedNode(3, 1, 0, 0)
{
    OrFlags(kNBFlagPointwise);
    for (int i = 0; i < 3; ++i)
        FilterInput(i, true);
    InitProgramSlot(0, 1.0f, 0.0f, 0.0f, 0.0f);
}

VxNbEdgeMixShader::~VxNbEdgeMixShader() = default;

const char* VxNbEdgeMixShader::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbEdgeMixShader");
    return text;
}

int VxNbEdgeMixShader::RenderTile(NBTile* tile)
{
    return VxNodeMath::renderPixelAligned(tile, 3, [this, tile](const NBVec4f& p, const NBVec4f* in) {
        return Shade(*tile, p, in);
    });
}

NBRect VxNbEdgeMixShader::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input < 0 || input > 2)
        return NBRectNull();
    // The one-pixel margin covers the neighbours that linear filtering can touch.
    return NBRectGrow(rect, NBRectMake4i(-1, -1, 1, 1));
}

NBRect VxNbEdgeMixShader::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    return GetDOD(renderer, input, rect);
}

NBVec4f VxNbEdgeMixShader::edgeMix(const NBVec4f& background, const NBVec4f& foreground, float k)
{
    // The weight is not clamped here: 0 gives the background, 1 the foreground, and values beyond
    // extrapolate. Background 0.2, foreground 0.6 and k 0.25 give 0.3.
    return NBVec4f{background.x + (foreground.x - background.x) * k, background.y + (foreground.y - background.y) * k,
                   background.z + (foreground.z - background.z) * k, background.w + (foreground.w - background.w) * k};
}

NBVec4f VxNbEdgeMixShader::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    return edgeMix(in[1], in[0], in[2].x * ProgramSlot(0).x);
}

NBVec4f VxNbEdgeMixShader::Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const
{
    const float k = VxNbEdgeNodeFragment::edgeCoverage(tile, 1, s, t) * ProgramSlot(0).x;
    const NBVec4f p = tile.numInputs > 0 && tile.input[0] ? tile.InputPixel(0, x, y) : NBVec4f{};
    // From a zero background the mix reduces to p × k, the product the GLSL form writes directly.
    const NBVec4f m = edgeMix(NBVec4f{}, p, k);
    return NBVec4f{colour.x * m.x, colour.y * m.y, colour.z * m.z, colour.w * m.w};
}

const char* VxNbEdgeMixShader::ShadeGLSL() const
{
    // The background of the drawing node is transparent: mix(0, p, k).
    static const std::string& text = *new const std::string(std::string(VxNbEdgeNodeFragment::edgeCoverageGLSL()) +
                                    R"(vec4 nb_shade(vec2 pixel, vec2 st, vec4 colour)
{
    float k = vx_edgeCoverage(st) * nb_Param0.x;
    return colour * (nb_texel(nb_Texture0, nb_Slot0, pixel) * k);
}
)");
    // The string is allocated once and never freed, so the returned pointer stays valid.
    return text.c_str();
}
