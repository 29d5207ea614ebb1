#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// An environment around the camera: every pixel looks up a one-row
/// gradient image (input 0) by the angle between its view direction and an
/// axis. Parameters 0, 1, 2: rows 0, 1, 2 of the pixel-to-direction matrix,
/// each given as (a, b, c, d) and kept as (a, b, d, 0) (the z column is
/// dropped, the translation takes its place); 3 the axis (x, y, z, 0); 4
/// (start angle, end angle, ·, ·). The gradient parameter of a pixel is
/// u = (θ − start) / (end − start), and the output is the gradient's texel
/// at u of its width, premultiplied. A span within 1e-7 of zero gives u = 0
/// where θ ≤ start and 1 elsewhere.
///
/// Input 0 is read at computed positions: its placement goes to program slot
/// 5 and its domain (x0, y0, width, height) to slot 6 when it is bound.
class VX_EXPORT VxNbGradientSphereShader : public NBGeneratedNode {
public:
    VxNbGradientSphereShader();
    ~VxNbGradientSphereShader() override;
    const char* GetClassName() const override { return "VxNbGradientSphereShader"; }
    const char* GetGLSLText() const override;
    int BindTexture(NBHandler* handler, int unit) override;

    /// The gradient parameter of a view direction d (unit length) under the
    /// stored axis and angles, as the program computes it.
    float GradientParameter(float dx, float dy, float dz) const;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
