#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Lights a premultiplied surface (input 0) with accumulated light (input 1).
/// With m the mean of the light's red, green and blue: where the surface's
/// alpha is above 0 and m above 1, its colour first moves towards alpha·m by
/// the fraction 0.002·(m − 1); then colour × light, alpha the surface's.
class VX_EXPORT VxNbLightProgramSurfaceFinalPass : public NBGeneratedNode {
public:
    VxNbLightProgramSurfaceFinalPass();
    ~VxNbLightProgramSurfaceFinalPass() override;
    const char* GetClassName() const override { return "VxNbLightProgramSurfaceFinalPass"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
