#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The second LEAN map of a normal map (input 0): with the slope b =
/// (n.x / n.z, n.y / n.z), (b.x, b.y, b.x², b.y²).
class VX_EXPORT NbcLean2 : public NBGeneratedNode {
public:
    NbcLean2();
    ~NbcLean2() override;
    const char* GetClassName() const override { return "NbcLean2"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
