#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxLight.h>

#include <vector>

/// An array of lights (values) and one flag, hasDisabledLights.
class VX_EXPORT VxLightSet {
public:
    VxLightSet();
    VxLightSet(const VxLightSet& other);
    VxLightSet& operator=(const VxLightSet& other);
    ~VxLightSet();

    /// Appends the other set's lights and ORs its hasDisabledLights into this one.
    void add(const VxLightSet& other);
    /// Appends a copy of an enabled light; a disabled one only sets
    /// hasDisabledLights.
    void add(const VxLight& light);
    int count() const { return static_cast<int>(lights.size()); }

    /// The lighting of a surface by every light of the set (see
    /// getNimbrelGraphSurface).
    NBRef<NBNode> getNimbrelGraph(const VxLight::NodeParams& params) const;
    /// An empty set answers the input. A surface that is unlit or shows only
    /// shadows, and receives them, gets the lights' shadows summed and
    /// stencilled by its own image (blended over the image unless it shows
    /// only shadows). Any other surface is multiplied by the sum of the
    /// lights' contributions.
    NBRef<NBNode> getNimbrelGraphSurface(const VxLight::NodeParams& params) const;

    std::vector<VxLight> lights;
    /// Set when some light of the scene is switched off.
    bool hasDisabledLights = false;
};
