#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxLight.h>

#include <vector>

class VxLayeredMaterial;

/// What the layers of a layered material may look at while its program is
/// built: the context's lights, whether shadows are looked up, and the
/// material itself (for uniform records, sampler infos and placement).
struct VX_EXPORT LayerContext {
    std::vector<VxLight> lights;
    /// The light set's flag: some light of the scene is switched off.
    bool hasDisabledLights = false;
    bool shadows = false;
    VxLayeredMaterial* material = nullptr;
};
