// Stand-in for the layer renderer's light-set accessors until the renderer's
// own bodies provide them. The definitions are weak: the renderer's strong
// ones take their place as soon as they exist, and this file goes then.
// (The set made here is not freed with the renderer.)

#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxRenderer.h>

__attribute__((weak)) VxLightSet& VxRenderer::getLightSet()
{
    if (lightSet == nullptr)
        lightSet = new VxLightSet();
    return *lightSet;
}

__attribute__((weak)) const VxLightSet& VxRenderer::getLightSet() const
{
    return const_cast<VxRenderer*>(this)->getLightSet();
}

__attribute__((weak)) void VxRenderer::setLightSet(const VxLightSet& lights) { getLightSet() = lights; }
