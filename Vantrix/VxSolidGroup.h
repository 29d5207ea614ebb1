#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxGroup.h>

#include <cstdint>

/// The group that holds an extruded (solid) scene for the solid renderer,
/// which takes the render mode of the first solid group it meets.
class VX_EXPORT VxSolidGroup : public VxGroup {
public:
    VxSolidGroup();
    VxSolidGroup(const VxSolidGroup& other);
    ~VxSolidGroup() override;

    static KWPtr<VxSolidGroup> make();

    const char* className() const override;

    std::int32_t renderMode = 0;
    /// The shadow options of the solids in the group: whether they cast and
    /// receive shadows, and whether only their shadows show.
    bool castShadows = false;
    bool receiveShadows = false;
    bool shadowsOnly = false;
    /// Whether the group's solids are lit by its lights (an unlit group
    /// holds one white ambient light).
    bool lit = true;
};
