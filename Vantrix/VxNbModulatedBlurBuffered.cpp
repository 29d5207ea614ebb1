/*
 * Wires a shadow and its softness into the blur and marks the resulting output node.
 */
#include <Vantrix/VxNbModulatedBlurBuffered.h>

VxNbModulatedBlurBuffered::VxNbModulatedBlurBuffered(const NBRef<NBNode>& shadow, const NBRef<NBNode>& softness)
{
    SetInput(0, shadow);
    SetInput(1, softness);
}

VxNbModulatedBlurBuffered::~VxNbModulatedBlurBuffered() = default;

NBNode* VxNbModulatedBlurBuffered::GetOutput(NBRenderer* renderer)
{
    NBNode* out = NBModulatedBlur::GetOutput(renderer);
    // The flags go on the node the base returns; a null result is passed on.
    if (out)
        out->SetFlags(-1, 2);
    return out;
}
