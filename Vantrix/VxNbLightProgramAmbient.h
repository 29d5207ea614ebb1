#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Adds parameter 0's red, green and blue to the input's; the input's alpha
/// stays.
class VX_EXPORT VxNbLightProgramAmbient : public NBGeneratedNode {
public:
    VxNbLightProgramAmbient();
    ~VxNbLightProgramAmbient() override;
    const char* GetClassName() const override { return "VxNbLightProgramAmbient"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
