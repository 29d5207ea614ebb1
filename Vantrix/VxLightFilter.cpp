#include <Vantrix/VxLightFilter.h>

#include <Vantrix/VxAgent.h>

#include <kernwell/KWException.h>

#include <nimbrel/core/NBNode.h>

VxLightFilter::VxLightFilter() = default;

VxLightFilter::VxLightFilter(const VxLightSet& set) : lights(set.lights), hasDisabledLights(set.hasDisabledLights) {}

VxLightFilter::VxLightFilter(const VxLightFilter& other)
    : KWShared_base(), VxImageFilter(other), lights(other.lights), hasDisabledLights(other.hasDisabledLights),
      material(other.material), litObjectMap(other.litObjectMap), rootTransform(other.rootTransform),
      partitionTransform(other.partitionTransform), partitioned(other.partitioned)
{
}

VxLightFilter& VxLightFilter::operator=(const VxLightFilter& other)
{
    if (&other == this)
        return *this;
    lights = other.lights;
    hasDisabledLights = other.hasDisabledLights;
    material = other.material;
    litObjectMap = other.litObjectMap;
    rootTransform = other.rootTransform;
    partitionTransform = other.partitionTransform;
    partitioned = other.partitioned;
    return *this;
}

VxLightFilter::~VxLightFilter() = default;

KWPtr<VxImageSource> VxLightFilter::clone() const
{
    return KWPtr<VxImageSource>(new VxLightFilter(*this));
}

int VxLightFilter::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

NBRef<NBNode> VxLightFilter::getNimbrel(VxAgent& agent)
{
    return input ? agent.getNimbrel(input.get()) : NBRef<NBNode>();
}

void VxLightFilter::copyFrom(const VxLightFilter* other)
{
    if (!other)
        return;
    input = other->input;
    priority = other->priority;
    *this = *other;
}

bool VxLightFilter::contains(uint32_t lightID) const
{
    for (const VxLight& light : lights)
        if (light.elementID == lightID)
            return true;
    return false;
}

void VxLightFilter::setLights(const VxLightSet& set)
{
    lights = set.lights;
    hasDisabledLights = set.hasDisabledLights;
}
