#pragma once

#include <Contourkit/ContourkitExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// An image times two colours: parameter 0 times input 0 times parameter
/// 1, the input read at each pixel's projected position (the identity
/// projection: the pixel itself, between texels bilinearly). Its domain is
/// the input's grown by one pixel on every side, and it asks for the
/// region grown likewise. Shape drawing keeps it beside its other edge
/// nodes; nothing draws through it.
class CK_EXPORT NbcShapeSoftEdgeClrInPlace : public NBGeneratedNode {
public:
    NbcShapeSoftEdgeClrInPlace();
    ~NbcShapeSoftEdgeClrInPlace() override;
    const char* GetClassName() const override { return "NbcShapeSoftEdgeClrInPlace"; }
    const char* GetGLSLText() const override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
