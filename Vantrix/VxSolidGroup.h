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
};
