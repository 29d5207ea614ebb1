/*
 * Divides a pixel's lanes by its alpha on the processor and looks up the matching GLSL text once,
 * on first use.
 */
#include <Talvex/RenderEngine/Nodes/NbcStraight.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

NbcStraight::NbcStraight() : NBGeneratedNode(1, 0, 0, 0) {}

NbcStraight::~NbcStraight() = default;

const char* NbcStraight::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcStraight");
    return text;
}

NBVec4f NbcStraight::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& a = in[0];
    // Nothing to unpremultiply where the pixel is transparent (dividing
    // would give NaN).
    if (a.w == 0.0f)
        return NBVec4f{};
    // Alpha goes through the same multiplication, so it comes out at about 1.
    const float r = ReciprocalEstimate(a.w);
    return NBVec4f{a.x * r, a.y * r, a.z * r, a.w * r};
}
