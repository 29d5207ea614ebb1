/*
 * Wires two light contributions into the additive program and keeps their sum in a format of at
 * least half-float precision. Domains and regions pass through unchanged for inputs 0 and 1 and
 * are null for other indexes.
 */
#include <Vantrix/VxNbRGBAdditionNode.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBOptions.h>

#include <algorithm>
#include <cmath>

VxNbRGBAdditionNode::VxNbRGBAdditionNode(const NBRef<NBNode>& first, const NBRef<NBNode>& second)
{
    SetInput(0, first);
    SetInput(1, second);
}

VxNbRGBAdditionNode::~VxNbRGBAdditionNode() = default;

NBFormat VxNbRGBAdditionNode::IntermediateFormat(NBFormat format)
{
    // The comparison relies on the order of the format enumerators.
    return format < kNBFormatRGBAHalf ? kNBFormatRGBAHalf : format;
}

NBRect VxNbRGBAdditionNode::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input == 0 || input == 1 ? rect : NBRectNull();
}

NBRect VxNbRGBAdditionNode::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input == 0 || input == 1 ? rect : NBRectNull();
}
