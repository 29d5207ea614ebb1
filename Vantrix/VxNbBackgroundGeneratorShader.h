#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A generated node without inputs that writes parameter 0 (a premultiplied
/// colour) to every pixel; its domain is unbounded.
class VX_EXPORT VxNbBackgroundGeneratorShader : public NBGeneratedNode {
public:
    VxNbBackgroundGeneratorShader();
    ~VxNbBackgroundGeneratorShader() override;
    const char* GetClassName() const override { return "VxNbBackgroundGeneratorShader"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
