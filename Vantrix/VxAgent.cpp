#include <Vantrix/VxAgent.h>

#include <Vantrix/VxRenderParameters.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>

VxAgentData::VxAgentData() = default;
VxAgentData::~VxAgentData()
{
    delete next;
}
VxAgentTransformData::VxAgentTransformData() = default;
VxAgentTransformData::~VxAgentTransformData() = default;
VxAgentMatrixData::VxAgentMatrixData(const KWMatrix44Tmpl<double>& matrix) : m(matrix) {}
VxAgentMatrixData::~VxAgentMatrixData() = default;

VxAgent::VxAgent(const VxRenderParameters& parameters, bool noCrop)
    : cropMode(noCrop ? kCropNone : kCropToPolygon), renderParameters(&parameters)
{
}

VxAgent::VxAgent(VxImageSource* s, const VxRenderParameters& parameters) : source(s), renderParameters(&parameters) {}

VxAgent::~VxAgent()
{
    delete transform;
    delete dataStack;
}

NBRef<NBNode> VxAgent::getNimbrel(VxImageSource*)
{
    return NBRef<NBNode>();
}
