/*
 * Joins two field renders under one node: combine picks the node type from the field height, then
 * wires the inputs as inputsFor decides.
 */
#include <Talvex/RenderEngine/Nodes/QVFieldCombiner.h>

#include <Talvex/RenderEngine/Nodes/NbcCombineFields.h>
#include <Talvex/RenderEngine/Nodes/NbcCombineFullHeightFields.h>

QVFieldCombiner::Inputs QVFieldCombiner::inputsFor(int fieldMode, long long outputHeight)
{
    bool firstOnZero = fieldMode != 2;
    // Mode 1 gives {0, 1} at height 1080 and {1, 0} at 1079; mode 2 gives the opposite in both
    // cases.
    if (outputHeight % 2 != 0)
        firstOnZero = !firstOnZero;
    return firstOnZero ? Inputs{0, 1} : Inputs{1, 0};
}

NBRef<NBNode> QVFieldCombiner::combine(NBNode* firstField, NBNode* secondField, int fieldMode,
                                       long long outputHeight, bool halfHeightFields)
{
    NBRef<NBNode> node;
    if (halfHeightFields)
        node = NBMakeRef<NbcCombineFields>();
    else
        node = NBMakeRef<NbcCombineFullHeightFields>();
    const Inputs inputs = inputsFor(fieldMode, outputHeight);
    node->SetInput(inputs.first, firstField);
    node->SetInput(inputs.second, secondField);
    return node;
}
