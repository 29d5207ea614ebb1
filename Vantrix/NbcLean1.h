#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The first LEAN map of a normal map (input 0): (n.x, n.y, n.z,
/// (n.x / n.z) · (n.y / n.z)).
class VX_EXPORT NbcLean1 : public NBGeneratedNode {
public:
    NbcLean1();
    ~NbcLean1() override;
    const char* GetClassName() const override { return "NbcLean1"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
