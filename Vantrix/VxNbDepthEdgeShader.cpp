/*
 * Draws a product of two inputs and writes a planar depth for the same pixels. Parameters reach
 * the program slots through ProgramForm, and both results are computed from those slots: colour in
 * Shade, depth in depthAt. RenderTile runs the base node's pass first, then fills the depth plane
 * if the tile carries one.
 */
#include <Vantrix/VxNbDepthEdgeShader.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBTile.h>

#include <limits>

// Constants of the tile path: the reciprocal correction, the clamp bounds
// and the Newton step's 2.
VxNbDepthEdgeShader::VxNbDepthEdgeShader() : NBGeneratedNode(2, 3, 4, 1, 2)
{
    KeepRaw(0, 0);
    const float big = std::numeric_limits<float>::max();
    MutableConstant(0) = NBVec4f{1.0002443f, 1.0002443f, 1.0002443f, 1.0002443f};
    MutableConstant(1) = NBVec4f{0.0f, big, 0.0f, 0.0f};
    MutableConstant(2) = NBVec4f{0.0f, -big, 0.0f, 0.0f};
    MutableConstant(3) = NBVec4f{0.0f, 2.0f, 0.0f, 0.0f};
}

VxNbDepthEdgeShader::~VxNbDepthEdgeShader() = default;

const char* VxNbDepthEdgeShader::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbDepthEdgeShader");
    return text;
}

unsigned VxNbDepthEdgeShader::GetProperty(int property)
{
    return property == kNBNodePropertyWritesDepth ? 1u : NBGeneratedNode::GetProperty(property);
}

NBVec4f VxNbDepthEdgeShader::ProgramForm(int index, const NBVec4f& v) const
{
    // Spreading x lets Shade scale all four channels with one mul: 0.5 is held as (0.5, 0.5, 0.5,
    // 0.5).
    return index == 0 ? NBVec4f{v.x, v.x, v.x, v.x} : v;
}

float VxNbDepthEdgeShader::depthAt(float px, float py) const
{
    using namespace VxNodeMath;
    const NBVec4f p{px, py, 0.0f, 1.0f};
    // With rows (0.01, 0, 0, 0) and (0, 0, 0, 1), pixel column 50 has px = 50.5 and gets a depth
    // of about 0.505.
    return dot4(p, ProgramSlot(1)) * Reciprocal(dot4(p, ProgramSlot(2)));
}

NBVec4f VxNbDepthEdgeShader::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    using namespace VxNodeMath;
    return mul(mul(in[0], in[1]), ProgramSlot(0));
}

int VxNbDepthEdgeShader::RenderTile(NBTile* tile)
{
    NBGeneratedNode::RenderTile(tile);
    const NBRect r = tile->rect;
    if (!tile->depth)
        return 0;
    for (int y = r.y0; y < r.y1; ++y) {
        // The depth buffer begins at the tile's own corner, so rows and columns are taken relative
        // to r; the stride counts floats, not bytes.
        float* d = tile->depth + static_cast<long>(y - r.y0) * tile->depthStride;
        for (int x = r.x0; x < r.x1; ++x)
            d[x - r.x0] = depthAt(x + 0.5f, y + 0.5f);
    }
    return 0;
}
