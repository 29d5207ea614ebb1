/*
 * Turns the input's alpha into a clamped coverage and scales the fill colour by it.
 */
#include <Vantrix/VxNbAlphaFill.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBTile.h>

VxNbAlphaFill::VxNbAlphaFill() : NBGeneratedNode(1, 2, 1, 0, -1)
{
    // The clamp bounds of the tile path.
    MutableConstant(0) = NBVec4f{0.0f, 1.0f, 0.0f, 0.0f};
}

VxNbAlphaFill::~VxNbAlphaFill() = default;

const char* VxNbAlphaFill::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbAlphaFill");
    return text;
}

NBVec4f VxNbAlphaFill::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& bounds = ConstantSlot(0);
    // With input alpha 0.5 and parameter 1.x of 3, the product 1.5 is cut to 1 and the colour
    // comes out unscaled.
    const float coverage = std::min(std::max(in[0].w * ProgramSlot(1).x, bounds.x), bounds.y);
    return VxNodeMath::mul(ProgramSlot(0), coverage);
}
