/*
 * Stores a light colour as the node's parameter and keeps the intermediate pages in a half or
 * float format.
 */
#include <Vantrix/VxNbLightAmbient.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBOptions.h>

#include <algorithm>
#include <cmath>

VxNbLightAmbient::VxNbLightAmbient(const NBRef<NBNode>& input, const KWWorkingColorVector& color)
{
    SetInput(0, input);
    setColor(color);
}

VxNbLightAmbient::~VxNbLightAmbient() = default;

void VxNbLightAmbient::setColor(const KWWorkingColorVector& color)
{
    // The fourth component is dropped, so the light adds nothing to alpha.
    SetParameter(0, color[0], color[1], color[2], 0.0f);
}

NBFormat VxNbLightAmbient::IntermediateFormat(NBFormat format)
{
    // Other formats become RGBA half, since a fixed-point page would clip light sums above 1.
    return format == kNBFormatRGBAHalf || format == kNBFormatRGBAFloat || format == kNBFormatARGBFloat ? format
                                                                                                        : kNBFormatRGBAHalf;
}
