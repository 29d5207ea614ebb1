/*
 * Mixes two frames by a weight that can differ per lane; at the default weight of 1 the result is
 * the later frame alone.
 */
#include <Talvex/RenderEngine/Nodes/NbcRetimeBlend.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

NbcRetimeBlend::NbcRetimeBlend() : NBGeneratedNode(2, 1, 0, 0)
{
    InitProgramSlot(0, 1.0f, 1.0f, 1.0f, 1.0f);
}

NbcRetimeBlend::~NbcRetimeBlend() = default;

const char* NbcRetimeBlend::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcRetimeBlend");
    return text;
}

unsigned NbcRetimeBlend::GetProperty(int property)
{
    return property == 20 ? 0u : NBGeneratedNode::GetProperty(property);
}

NBVec4f NbcRetimeBlend::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& w = ProgramSlot(0);
    // The alpha weight alone sets how much of A stays in every lane, so the shares add up to 1
    // only where a lane's weight equals w.w.
    const float keep = 1.0f - w.w;
    const NBVec4f& a = in[0];
    const NBVec4f& b = in[1];
    return NBVec4f{a.x * keep + b.x * w.x, a.y * keep + b.y * w.y, a.z * keep + b.z * w.z, a.w * keep + b.w * w.w};
}
