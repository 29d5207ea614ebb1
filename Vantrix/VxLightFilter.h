#pragma once

#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxMaterialProperties.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <cstdint>

class VxLightSet;

/// The light filter of one geode: it sits on the geode's image and lights
/// it with the lights that reach the geode, the geode's material and the
/// matrices that place it in the world. Until the layer renderer's lighting
/// is built it passes its input through unchanged.
class VX_EXPORT VxLightFilter : public VxImageFilter {
public:
    /// An empty filter: no lights, default material, identity matrices.
    VxLightFilter();
    /// Copies the lights and the set's hasDisabledLights.
    explicit VxLightFilter(const VxLightSet& lights);
    /// The image-filter part, then every field.
    VxLightFilter(const VxLightFilter& other);
    /// Every field (not the input or priority).
    VxLightFilter& operator=(const VxLightFilter& other);
    ~VxLightFilter() override;

    KWPtr<VxImageSource> clone() const override;
    /// 6.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The input pulled through the agent.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;

    /// Does nothing for null; else copies input, priority and every field.
    void copyFrom(const VxLightFilter* other);
    /// True when one of the lights has this identifier.
    bool contains(uint32_t lightID) const;

    /// The lights of the geode.
    VxLightSet& getLights();
    const VxLightSet& getLights() const;
    /// Replaces the lights and hasDisabledLights by the set's.
    void setLights(const VxLightSet& lights);
    bool getHasDisabledLights() const { return hasDisabledLights; }
    void setHasDisabledLights(bool on) { hasDisabledLights = on; }

    VxMaterialProperties material;
    /// The geode's object-to-world matrix (third column replaced by the
    /// geode's plane when the matrix is flat).
    KWMatrix44Tmpl<double> litObjectMap;
    /// The render's root transform, set on the copy made for a render.
    KWMatrix44Tmpl<double> rootTransform;
    /// Inverse transform of the world-partitioning group holding the geode.
    KWMatrix44Tmpl<double> partitionTransform;
    /// The geode lies inside a group that partitions the world.
    bool partitioned = false;

private:
    VxLightSet* lights = nullptr; // owned
    bool hasDisabledLights = false;
};
