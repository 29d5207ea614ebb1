/*
 * Zeroes the transform's pre-filter settings at construction and replaces intermediate formats
 * outside three float ones.
 */
#include <Talvex/RenderEngine/OpticalFlowXForm.h>

OpticalFlowXForm::OpticalFlowXForm() { SetPreFilter(0.0f, 0); }

OpticalFlowXForm::~OpticalFlowXForm() = default;

NBFormat OpticalFlowXForm::IntermediateFormat(NBFormat format)
{
    if (format == kNBFormatRGBAHalf || format == kNBFormatRGBAFloat || format == kNBFormatARGBFloat)
        return format;
    return kNBFormatRGBAHalf;
}
