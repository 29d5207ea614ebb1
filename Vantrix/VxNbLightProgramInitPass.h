#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Yields parameter 0, the colour, at every pixel; no inputs. Its domain is
/// infinite for index 0 and empty otherwise.
class VX_EXPORT VxNbLightProgramInitPass : public NBGeneratedNode {
public:
    VxNbLightProgramInitPass();
    ~VxNbLightProgramInitPass() override;
    const char* GetClassName() const override { return "VxNbLightProgramInitPass"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
