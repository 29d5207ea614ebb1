/*
 * Mixes two colours by a coverage value and, for tiles with a depth output, also writes the depth
 * of a plane. RenderTile lets the base class produce the colour through Shade, then fills in depth
 * from depthAt.
 */
#include <Vantrix/VxNbDepthEdgeMixShader.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBTile.h>

#include <limits>

VxNbDepthEdgeMixShader::VxNbDepthEdgeMixShader() : NBGeneratedNode(3, 3, 4, 0, 0)
{
    SampleAt(0, 3, true);
    FilterInput(1);
    FilterInput(2);
    const float big = std::numeric_limits<float>::max();
    MutableConstant(0) = NBVec4f{1.0002443f, 1.0002443f, 1.0002443f, 1.0002443f};
    MutableConstant(1) = NBVec4f{0.0f, big, 0.0f, 0.0f};
    MutableConstant(2) = NBVec4f{0.0f, -big, 0.0f, 0.0f};
    MutableConstant(3) = NBVec4f{0.0f, 2.0f, 0.0f, 0.0f};
}

VxNbDepthEdgeMixShader::~VxNbDepthEdgeMixShader() = default;

const char* VxNbDepthEdgeMixShader::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbDepthEdgeMixShader");
    return text;
}

unsigned VxNbDepthEdgeMixShader::GetProperty(int property)
{
    return property == kNBNodePropertyWritesDepth ? 1u : NBGeneratedNode::GetProperty(property);
}

NBRect VxNbDepthEdgeMixShader::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input < 0 || input > 2)
        return NBRectNull();
    // When filtering, a rectangle from (0, 0) to (10, 10) becomes (-1, -1) to (11, 11), making
    // room for neighbouring samples.
    return GetFilter(renderer) < 1 ? rect : NBRectGrow(rect, NBRectMake4i(-1, -1, 1, 1));
}

NBRect VxNbDepthEdgeMixShader::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    return GetDOD(renderer, input, rect);
}

float VxNbDepthEdgeMixShader::depthAt(float px, float py) const
{
    using namespace VxNodeMath;
    // With z = 0 and w = 1, only the x, y and w components of the two rows matter, and the final
    // factor p.w leaves the value as it is.
    const NBVec4f p{px, py, 0.0f, 1.0f};
    return dot4(p, ProgramSlot(1)) * Reciprocal(dot4(p, ProgramSlot(2))) * p.w;
}

NBVec4f VxNbDepthEdgeMixShader::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const
{
    using namespace VxNodeMath;
    const NBVec4f a = SampleInput(tile, 0, p.x, p.y);
    // w is not clamped here; 0 gives the background and 1 the foreground.
    const float w = in[2].x * ProgramSlot(0).x;
    return mix(in[1], a, w);
}

int VxNbDepthEdgeMixShader::RenderTile(NBTile* tile)
{
    NBGeneratedNode::RenderTile(tile);
    const NBRect r = tile->rect;
    // Without a depth buffer the colour pass is all there is to do.
    if (!tile->depth)
        return 0;
    for (int y = r.y0; y < r.y1; ++y) {
        // Rows are counted from the tile's top edge and the stride in floats: the third row at
        // stride 64 starts at offset 128.
        float* d = tile->depth + static_cast<long>(y - r.y0) * tile->depthStride;
        for (int x = r.x0; x < r.x1; ++x)
            d[x - r.x0] = depthAt(x + 0.5f, y + 0.5f);
    }
    return 0;
}
