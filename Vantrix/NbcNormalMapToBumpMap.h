#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Unit normals from an encoded normal map (input 0): n = (2r − 1, 2g − 1,
/// b), x and y negated when parameter 0's x is above 0 (kept as (−x, −x, 0,
/// 0)), output (n / |n|, 1).
class VX_EXPORT NbcNormalMapToBumpMap : public NBGeneratedNode {
public:
    NbcNormalMapToBumpMap();
    ~NbcNormalMapToBumpMap() override;
    const char* GetClassName() const override { return "NbcNormalMapToBumpMap"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
