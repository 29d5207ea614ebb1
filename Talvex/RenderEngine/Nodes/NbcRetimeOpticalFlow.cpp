/*
 * Builds an in-between frame by moving two frames along motion vectors and mixing them. Shade
 * scales the vectors from input 2, finds one clamped position in each frame, samples inputs 0 and
 * 1 there and blends the samples. For GPU rendering, GetProgram picks the program text from the
 * target and filter, and BindTexture sets up the units that program reads.
 */
#include <Talvex/RenderEngine/Nodes/NbcRetimeOpticalFlow.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

#include <nimbrel/core/NBHandler.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBTile.h>

#include <algorithm>

namespace {

constexpr int kFlowTargetFloor = 0x60320;
constexpr int kFlowTargetFiltered = 0x60600;

} // namespace

NbcRetimeOpticalFlow::NbcRetimeOpticalFlow() : NBGeneratedNode(3, 3, 0, 0, 0)
{
    // The frames are read at computed positions; their placements go to
    // program parameters 3 and 4. The GLSL text filters in the program, so
    // the units themselves sample nearest.
    SampleAt(0, 3, false);
    SampleAt(1, 4, false);
}

NbcRetimeOpticalFlow::~NbcRetimeOpticalFlow() = default;

const char* NbcRetimeOpticalFlow::GLSLFor(int filter) const
{
    static const char* const nearest = qvNodeProgramGLSL("NbcRetimeOpticalFlow");
    static const char* const bilinear = qvNodeProgramGLSL("NbcRetimeOpticalFlowBilinear");
    // Any filter above 0 takes the bilinear text; 0 and negative values take the nearest one.
    return filter > 0 ? bilinear : nearest;
}

const char* NbcRetimeOpticalFlow::GetGLSLText() const { return GLSLFor(0); }

int NbcRetimeOpticalFlow::EffectiveTarget(int target, int filter)
{
    // Only filter 0 on a target below kFlowTargetFiltered is replaced, and then by the same fixed
    // target whatever was asked for.
    return target >= kFlowTargetFiltered || filter != 0 ? target : kFlowTargetFloor;
}

const char* NbcRetimeOpticalFlow::GetProgram(NBRenderer* renderer)
{
    const int t = renderer ? renderer->GetTarget(kNBTargetKey) : kNBTargetGLSL;
    const int filter = GetFilter(renderer);
    const int e = EffectiveTarget(t, filter);
    if (e == kNBTargetMetal)
        return GetMetalText();
    const int pixelAddressed = renderer ? renderer->GetProperty(kNBPropertyRectangleTextures) : 0;
    // The GLSL texts serve normalised texture coordinates only; with rectangle textures the choice
    // falls through to the ARB text.
    if (e >= kNBTargetGLSL && pixelAddressed == 0)
        return GLSLFor(filter);
    return GetARBText(e);
}

int NbcRetimeOpticalFlow::BindTexture(NBHandler* handler, int unit)
{
    if (!handler || unit < 0 || unit >= 3)
        return -1;
    // The two frames need the placements registered by SampleAt, so the base binds them.
    if (unit != 2)
        return NBGeneratedNode::BindTexture(handler, unit);
    // The vectors are read at the output position through coordinate set 1.
    NBRenderer* r = handler->Renderer();
    const int pixelAddressed = r ? r->GetProperty(kNBPropertyRectangleTextures) : 0;
    handler->ActiveTexture(2, 0);
    handler->SetFilter(0, 0);
    handler->TexCoord(1, 0, 0, nullptr);
    if (pixelAddressed == 0)
        handler->NormalizeTexCoord();
    return 0;
}

NBVec4f NbcRetimeOpticalFlow::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const
{
    const NBVec4f& k = ProgramSlot(0);
    const NBVec4f& clampRect = ProgramSlot(1);
    const NBVec4f& scale = ProgramSlot(2);
    const NBVec4f v{in[2].x * scale.x, in[2].y * scale.y, in[2].z * scale.z, in[2].w * scale.w};
    // A negative k.z selects the second vector pair (z, w) instead of (x, y).
    const float dx = k.z < 0.0f ? v.z : v.x;
    const float dy = k.z < 0.0f ? v.w : v.y;
    // The frames move in opposite directions: with k.x = 0.25, k.y = 0.75 and dx = 8, A is read at
    // p.x + 2 and B at p.x − 6, a full vector apart. Clamping keeps both reads within clampRect,
    // so long vectors repeat its border instead of reaching past it.
    const float ax = std::min(std::max(p.x + k.x * dx, clampRect.x), clampRect.z);
    const float ay = std::min(std::max(p.y + k.x * dy, clampRect.y), clampRect.w);
    const float bx = std::min(std::max(p.x - k.y * dx, clampRect.x), clampRect.z);
    const float by = std::min(std::max(p.y - k.y * dy, clampRect.y), clampRect.w);
    const NBVec4f a = SampleInput(tile, 0, ax, ay);
    const NBVec4f b = SampleInput(tile, 1, bx, by);
    // k.x is also the blend weight: 0 gives A read at p itself, and 0.25 gives three quarters of A
    // and one quarter of B.
    return NBVec4f{a.x + k.x * (b.x - a.x), a.y + k.x * (b.y - a.y), a.z + k.x * (b.z - a.z), a.w + k.x * (b.w - a.w)};
}
