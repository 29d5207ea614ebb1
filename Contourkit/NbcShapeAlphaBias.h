#pragma once

#include <Contourkit/ContourkitExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The soft-edge falloff of a shape: alpha raised to the exponent in the
/// first value of parameter 0, colours scaled with it (premultiplied stays
/// premultiplied). Pixels with alpha at or below 1e-6 pass unchanged. Only
/// the first value counts: setting the others alone is no change.
class CK_EXPORT NbcShapeAlphaBias : public NBGeneratedNode {
public:
    NbcShapeAlphaBias();
    ~NbcShapeAlphaBias() override;
    const char* GetClassName() const override { return "NbcShapeAlphaBias"; }
    const char* GetGLSLText() const override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

protected:
    /// The program reads the exponent in lane w.
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
