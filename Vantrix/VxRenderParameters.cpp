/*
 * Builds the settings a render carries, holds a reference to its graph renderer while lending it
 * out as a raw pointer, and searches the borrowed list of omitted objects.
 */
#include <Vantrix/VxRenderParameters.h>

#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWRenderModel.h>

#include <nimbrel/core/NBRenderer.h>

VxRenderParameters::VxRenderParameters() : blendingGamma(KWRenderModel::getDefaultBlendingGamma()) {}

VxRenderParameters::VxRenderParameters(const KWColorSpaceHandle& space)
    : colorSpace(space), blendingGamma(KWRenderModel::getDefaultBlendingGamma())
{
}

VxRenderParameters::VxRenderParameters(const KWColorSpaceHandle& space, float gamma)
    : colorSpace(space), blendingGamma(gamma)
{
}

// Copies share the camera, root transform and omitted list by raw pointer, so those must outlive
// any copy still in use.
VxRenderParameters::VxRenderParameters(const VxRenderParameters& other) = default;
VxRenderParameters& VxRenderParameters::operator=(const VxRenderParameters& other) = default;
VxRenderParameters::~VxRenderParameters() = default;

NBRenderer* VxRenderParameters::getNimbrelRenderer() const
{
    return nbRenderer.get();
}

void VxRenderParameters::setNimbrelRenderer(NBRenderer* r)
{
    nbRenderer = r;
}

bool VxRenderParameters::shouldOmit(const VxSceneObject* object) const
{
    // No list means nothing is omitted, the same answer an empty list gives.
    if (!omitted)
        return false;
    for (const KWPtr<VxSceneObject>& entry : *omitted)
        if (entry.get() == object)
            return true;
    return false;
}
