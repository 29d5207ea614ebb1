#include <Vantrix/VxLightSet.h>

VxLightSet::VxLightSet() = default;
VxLightSet::VxLightSet(const VxLightSet& other) = default;
VxLightSet& VxLightSet::operator=(const VxLightSet& other) = default;
VxLightSet::~VxLightSet() = default;

void VxLightSet::add(const VxLightSet& other)
{
    lights.insert(lights.end(), other.lights.begin(), other.lights.end());
    hasDisabledLights = hasDisabledLights || other.hasDisabledLights;
}

void VxLightSet::add(const VxLight& light)
{
    if (light.enabled)
        lights.push_back(light);
    else
        hasDisabledLights = true;
}
