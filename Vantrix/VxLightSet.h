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

    std::vector<VxLight> lights;
    /// Set when some light of the scene is switched off.
    bool hasDisabledLights = false;
};
