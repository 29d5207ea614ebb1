#include <Vantrix/VxRenderParameters.h>

#include <nimbrel/core/NBRenderer.h>

VxRenderParameters::VxRenderParameters() = default;
VxRenderParameters::VxRenderParameters(const VxRenderParameters& other) = default;
VxRenderParameters& VxRenderParameters::operator=(const VxRenderParameters& other) = default;
VxRenderParameters::~VxRenderParameters() = default;

NBRenderer* VxRenderParameters::getNimbrelRenderer() const
{
    return renderer.get();
}

void VxRenderParameters::setNimbrelRenderer(NBRenderer* r)
{
    renderer = r;
}
